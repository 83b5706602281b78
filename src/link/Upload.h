// What the uploads send: files cut into blocks, and the firmware image's version field and
// network settings.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Blocks
// ---------------------------------------------------------------------------------------------
// The position flag of a block.
constexpr uint8_t BlockFlagMiddle = 0;
constexpr uint8_t BlockFlagFirst = 1;
constexpr uint8_t BlockFlagLast = 2; // also a lone block

struct UploadBlock {
    QByteArray bytes;  // the lead bytes, the position flag, the block's file bytes
    int fileBytes = 0; // how many file bytes it carries
    int sentAfter = 0; // file bytes sent once it has gone, this block's included
};

// Cuts `data` into blocks of at most `blockDataSize` file bytes (> 0), each led by `lead` (none
// for firmware, {1} for WEB data, {font number} for fonts) and its position flag: the first 1,
// the middle ones 0, the last 2; a lone block has 2. Empty data give no block.
std::vector<UploadBlock> uploadBlocks(const QByteArray& data, int blockDataSize,
                                      const QByteArray& lead = {});

// ---------------------------------------------------------------------------------------------
// Firmware images
// ---------------------------------------------------------------------------------------------
// Where the four version bytes of an image lie, by the update type of the row it was chosen in.
constexpr int FirmwareVersionOffsetOld = 0x1444; // update types 1..38
constexpr int FirmwareVersionOffset = 0x7014;    // update types 39..47
// The offset of the version field for an update type; -1 when its images carry none (48..61 and
// every code outside 1..47).
constexpr int firmwareVersionOffset(int updCtrlType) {
    if (updCtrlType >= 1 && updCtrlType <= 38)
        return FirmwareVersionOffsetOld;
    if (updCtrlType >= 39 && updCtrlType <= 47)
        return FirmwareVersionOffset;
    return -1;
}

struct ImageVersion {
    bool holdsField = true; // false: the image ends before the end of its version field
    int neededSize = 0;     // the smallest image that holds the field (0: no field)
    QString text;           // bytes b+3, b+2, b+1, b in decimal joined by "."; empty without field
    bool operator==(const ImageVersion&) const = default;
};
// The version text of `image` for update type `updCtrlType`. Never reads past the image's end.
ImageVersion firmwareImageVersion(const QByteArray& image, int updCtrlType);

// The network settings that the older controllers take from their image: three addresses in the
// parsed-text form (first number in the lowest byte), each stored most significant byte first
// (192.168.1.10 becomes 0A 01 A8 C0) at `base`, `base` + 4 and `base` + 8.
struct NetworkSettings {
    uint32_t factoryIP = 0;
    uint32_t router = 0;
    uint32_t netMask = 0;
};
constexpr int NetworkSettingsSize = 12;
// Writes the settings into `image`; false, with the image unchanged, when it is shorter than
// `base` + 12.
bool patchNetworkSettings(QByteArray& image, int base, const NetworkSettings& settings);
