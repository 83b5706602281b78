// Upload blocks, the version field of a firmware image and its network-settings patch.
#include "Upload.h"
#include "printers.h"
#include "updSockets.h"

#include <gtest/gtest.h>

namespace {

// Byte i is (i * 7 + 3) mod 256, so i = 0 gives 3 and i = 1 gives 10. Because 7 is odd, any 256
// consecutive bytes are all different, so a block that is shifted, repeated or out of order breaks
// the comparison of the joined data.
QByteArray pattern(int n) {
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char((i * 7 + 3) & 0xFF);
    return b;
}

// Per the table, the flag byte is 1 on the first block, 0 on middle blocks and 2 on the last. A
// file that fits in one block gets only 2, and an empty file yields no blocks at all.
TEST(UploadBlocks, SizesAndFlags) {
    struct Case {
        int size;
        int blockDataSize;
        std::vector<int> fileBytes; // per block
        std::vector<uint8_t> flags; // per block
    } const cases[] = {
        {0, 256, {}, {}},
        {1, 256, {1}, {2}},
        {255, 256, {255}, {2}},
        {256, 256, {256}, {2}},
        {257, 256, {256, 1}, {1, 2}},
        {512, 256, {256, 256}, {1, 2}},
        {600, 256, {256, 256, 88}, {1, 0, 2}},
        {512, 512, {512}, {2}},
        {600, 512, {512, 88}, {1, 2}},
    };
    // Every case runs once with each lead: none, 0x01 and 0x04. Each block is then the lead, one
    // flag byte, and the file bytes.
    for (const QByteArray& lead : {QByteArray(), QByteArray(1, '\x01'), QByteArray(1, '\x04')}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.size << " bytes in blocks of " << c.blockDataSize
                                            << ", lead " << lead.toHex().toStdString());
            const QByteArray data = pattern(c.size);
            // Example: 600 bytes in blocks of 256 give 256 + 256 + 88 file bytes, flagged 1, 0, 2.
            const std::vector<UploadBlock> blocks = uploadBlocks(data, c.blockDataSize, lead);
            ASSERT_EQ(blocks.size(), c.fileBytes.size());
            QByteArray joined;
            int sent = 0;
            for (size_t i = 0; i < blocks.size(); ++i) {
                const UploadBlock& b = blocks[i];
                EXPECT_EQ(b.fileBytes, c.fileBytes[i]);
                sent += b.fileBytes;
                // sentAfter is the running total including this block, so the 600-byte case
                // expects 256, 512 and 600.
                EXPECT_EQ(b.sentAfter, sent);
                ASSERT_EQ(b.bytes.size(), lead.size() + 1 + b.fileBytes);
                EXPECT_EQ(b.bytes.left(lead.size()), lead);
                EXPECT_EQ(uint8_t(b.bytes[lead.size()]), c.flags[i]) << "block " << i;
                // Dropping the lead and the flag byte and then concatenating must give back the
                // whole file, with no byte lost or repeated at a block boundary.
                joined += b.bytes.mid(lead.size() + 1);
            }
            EXPECT_EQ(joined, data);
        }
    }
}

// 16,400 bytes in 512-byte blocks: 32 full blocks, the first flagged 1, then 16 bytes flagged 2.
TEST(UploadBlocks, LargeImageOfAnOlderController) {
    // With no lead argument the flag is the first byte of each block, which is where the checks
    // below read it. 16400 = 32 × 512 + 16.
    const std::vector<UploadBlock> blocks = uploadBlocks(pattern(16400), 512);
    ASSERT_EQ(blocks.size(), 33u);
    EXPECT_EQ(uint8_t(blocks[0].bytes[0]), BlockFlagFirst);
    for (size_t i = 1; i < 32; ++i) {
        EXPECT_EQ(uint8_t(blocks[i].bytes[0]), BlockFlagMiddle);
        EXPECT_EQ(blocks[i].fileBytes, 512);
    }
    EXPECT_EQ(uint8_t(blocks[32].bytes[0]), BlockFlagLast);
    EXPECT_EQ(blocks[32].fileBytes, 16);
    EXPECT_EQ(blocks[32].sentAfter, 16400);
}

// An image of `size` bytes with `field` at `at`.
QByteArray imageWith(int size, int at, const QByteArray& field) {
    // The 0x55 filler sets the field apart. In every case here at + field.size() is within size,
    // so replace overwrites bytes without growing the image.
    QByteArray image(size, '\x55');
    image.replace(at, field.size(), field);
    return image;
}

TEST(FirmwareImage, VersionField) {
    const QByteArray v1234 = QByteArray::fromHex("01020304");
    struct Case {
        const char* name;
        QByteArray image;
        int updType;
        ImageVersion expected;
    } const cases[] = {
        {"row 39", imageWith(0x8000, 0x7014, v1234), 39, {true, 0x7018, "4.3.2.1"}},
        {"row 47, the field at the very end",
         imageWith(0x7018, 0x7014, v1234),
         47,
         {true, 0x7018, "4.3.2.1"}},
        {"row 39, high byte",
         imageWith(0x7018, 0x7014, QByteArray::fromHex("c0000000")),
         39,
         {true, 0x7018, "0.0.0.192"}},
        {"row 42, zeros",
         imageWith(0x7018, 0x7014, QByteArray(4, '\0')),
         42,
         {true, 0x7018, "0.0.0.0"}},
        {"row 45, all ones",
         imageWith(0x7018, 0x7014, QByteArray(4, '\xFF')),
         45,
         {true, 0x7018, "255.255.255.255"}},
        {"row 1, the older offset", imageWith(0x1448, 0x1444, v1234), 1, {true, 0x1448, "4.3.2.1"}},
        {"row 38, one byte short", QByteArray(0x1447, '\x01'), 38, {false, 0x1448, ""}},
        {"row 39, one byte short", QByteArray(0x7017, '\x01'), 39, {false, 0x7018, ""}},
        {"row 39, empty file", QByteArray(), 39, {false, 0x7018, ""}},
        {"row 39 reads not the older offset",
         imageWith(0x1448, 0x1444, v1234),
         39,
         {false, 0x7018, ""}},
        {"row 48: no field", imageWith(0x8000, 0x7014, v1234), 48, {true, 0, ""}},
        {"row 61: no field", QByteArray(), 61, {true, 0, ""}},
        {"code 0: no field", imageWith(0x8000, 0x7014, v1234), 0, {true, 0, ""}},
        {"code 62: no field", imageWith(0x8000, 0x7014, v1234), 62, {true, 0, ""}},
    };
    // There is no SCOPED_TRACE in this loop, so the case name is streamed onto each failure
    // instead.
    for (const Case& c : cases)
        EXPECT_EQ(firmwareImageVersion(c.image, c.updType), c.expected) << c.name;
}

TEST(FirmwareImage, NetworkSettingsPatch) {
    const NetworkSettings s{TSocketJRV::StrToIP(QStringLiteral("192.168.1.10")),
                            TSocketJRV::StrToIP(QStringLiteral("192.168.1.1")),
                            TSocketJRV::StrToIP(QStringLiteral("255.255.255.0"))};
    const QByteArray fields = QByteArray::fromHex("0a01a8c0"
                                                  "0101a8c0"
                                                  "00ffffff");
    // A patch fits only when base + 12 <= size: 0x4000 + 12 = 16396 fits and 16395 does not;
    // 0x1040 + 12 = 4172 fits and 4171 does not.
    struct Case {
        int size;
        int base;
        bool fits;
    } const cases[] = {
        {0x5000, 0x4000, true}, {16396, 0x4000, true}, {16395, 0x4000, false}, {4172, 0x1040, true},
        {4171, 0x1040, false},  {0, 0x1040, false},    {0x5000, 0x1040, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes, base " << c.base);
        const QByteArray original = pattern(c.size);
        QByteArray image = original;
        EXPECT_EQ(patchNetworkSettings(image, c.base, s), c.fits);
        if (c.fits) {
            // Only the twelve bytes at base may change; the bytes before and after are compared
            // with the original.
            EXPECT_EQ(image.mid(c.base, 12).toHex(), fields.toHex());
            EXPECT_EQ(image.left(c.base), original.left(c.base));
            EXPECT_EQ(image.mid(c.base + 12), original.mid(c.base + 12));
        } else {
            EXPECT_EQ(image, original); // a refused image is left as it was
        }
    }
}

} // namespace
