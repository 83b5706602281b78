// The progress of a block upload in the line's status.
#include "BlockUpload.h"
#include "FakeWindow.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Each block: sent, its progress, the queued events, 1 ms; at the end the OK status and a last
// round of events.
TEST(BlockUpload, ProgressAfterEachBlockAndAtTheEnd) {
    // Each case pairs a payload size with the journal that sendBlocks must produce through
    // FakeWindow and the sender: the sender's "sent N", the line's status, the events and a 1 ms
    // pause per block, then the OK status and events. With 256-byte blocks, 257 bytes gives a
    // block of 256 and one of 1, so two pauses come before the OK; 0 bytes gives no block at all,
    // only the OK status and one round of events.
    const struct {
        int size;
        QStringList journal;
    } cases[] = {
        {0, {"status 0: Loaded 0 byte - OK", "events"}},
        {256,
         {"sent 256", "status 0: Loaded 256 byte", "events", "pause 1",
          "status 0: Loaded 256 byte - OK", "events"}},
        {257,
         {"sent 256", "status 0: Loaded 256 byte", "events", "pause 1", "sent 1",
          "status 0: Loaded 257 byte", "events", "pause 1", "status 0: Loaded 257 byte - OK",
          "events"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        FakeWindow w;
        w.addLine(QStringLiteral("127.0.0.2"), 70);
        QByteArray sent;
        sendBlocks(w, 0, QStringLiteral("Loaded"), uploadBlocks(QByteArray(c.size, 'x'), 256),
                   [&](const UploadBlock& b) {
                       // The first byte of each block is left out here, both from the collected
                       // data and from the logged count, so the rest of the blocks joined in order
                       // must equal the input exactly.
                       sent += b.bytes.mid(1);
                       w.journal << QStringLiteral("sent %1").arg(b.bytes.size() - 1);
                   });
        EXPECT_EQ(w.journal, c.journal);
        EXPECT_EQ(sent, QByteArray(c.size, 'x'));
    }
}

TEST(BlockUpload, AFailedBlockEndsTheUpload) {
    FakeWindow w;
    w.addLine(QStringLiteral("127.0.0.2"), 17);
    int calls = 0;
    EXPECT_THROW(sendBlocks(w, 0, QStringLiteral("Lang_ru.bin"),
                            uploadBlocks(QByteArray(600, 'x'), 256, QByteArray(1, '\x01')),
                            [&](const UploadBlock&) {
                                // The second block's sender throws; the exception has to leave
                                // sendBlocks, and only the first block's status, without " - OK",
                                // may remain on the line.
                                if (++calls == 2)
                                    throw std::runtime_error("lost");
                            }),
                 std::runtime_error);
    EXPECT_EQ(w.lines[0].statuses, QStringList({"Lang_ru.bin 256 byte"}));
}

} // namespace
