// The progress of a block upload in the line's status.
#include "BlockUpload.h"
#include "FakeWindow.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(BlockUpload, ProgressAfterEachBlockAndAtTheEnd) {
    const struct {
        int size;
        QStringList statuses;
    } cases[] = {
        {0, {"Loaded 0 byte - OK"}},
        {256, {"Loaded 256 byte", "Loaded 256 byte - OK"}},
        {257, {"Loaded 256 byte", "Loaded 257 byte", "Loaded 257 byte - OK"}},
    };
    for (const auto& c : cases) {
        FakeWindow w;
        w.addLine(QStringLiteral("127.0.0.2"), 70);
        QByteArray sent;
        sendBlocks(w, 0, QStringLiteral("Loaded"), uploadBlocks(QByteArray(c.size, 'x'), 256),
                   [&](const UploadBlock& b) { sent += b.bytes.mid(1); });
        EXPECT_EQ(w.lines[0].statuses, c.statuses);
        EXPECT_EQ(sent.size(), c.size);
        EXPECT_EQ(w.pauses, std::vector<int>(size_t(c.statuses.size() - 1), 1));
        EXPECT_EQ(w.eventRounds, c.statuses.size());
    }
}

TEST(BlockUpload, AFailedBlockEndsTheUpload) {
    FakeWindow w;
    w.addLine(QStringLiteral("127.0.0.2"), 17);
    int calls = 0;
    EXPECT_THROW(sendBlocks(w, 0, QStringLiteral("Lang_ru.bin"),
                            uploadBlocks(QByteArray(600, 'x'), 256, QByteArray(1, '\x01')),
                            [&](const UploadBlock&) {
                                if (++calls == 2)
                                    throw std::runtime_error("lost");
                            }),
                 std::runtime_error);
    EXPECT_EQ(w.lines[0].statuses, QStringList({"Lang_ru.bin 256 byte"}));
}

} // namespace
