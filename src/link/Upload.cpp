// Upload blocks and firmware images.
#include "Upload.h"

#include "Bytes.h"
#include "Ctrl.h"

#include <QStringList>

#include <algorithm>

// Walks `data` in strides of `blockDataSize`: 10 bytes with size 4 give blocks of 4, 4 and 2 file
// bytes, flags 1, 0, 2 and sentAfter 4, 8, 10.
std::vector<UploadBlock> uploadBlocks(const QByteArray& data, int blockDataSize,
                                      const QByteArray& lead) {
    std::vector<UploadBlock> blocks;
    if (blockDataSize <= 0)
        return blocks;
    const qsizetype total = data.size();
    // Ceiling division gives exactly the number of blocks the loop makes, so the vector never
    // reallocates.
    blocks.reserve(static_cast<size_t>((total + blockDataSize - 1) / blockDataSize));
    for (qsizetype at = 0; at < total; at += blockDataSize) {
        const qsizetype n = std::min<qsizetype>(blockDataSize, total - at);
        const bool last = at + n == total;
        UploadBlock b;
        b.bytes.reserve(lead.size() + 1 + n);
        b.bytes.append(lead);
        // The last-block test comes first, so a block that is both first and last gets 2.
        b.bytes.append(char(last ? BlockFlagLast : at == 0 ? BlockFlagFirst : BlockFlagMiddle));
        b.bytes.append(data.constData() + at, n);
        b.fileBytes = static_cast<int>(n);
        b.sentAfter = static_cast<int>(at + n);
        blocks.push_back(std::move(b));
    }
    return blocks;
}

ImageVersion firmwareImageVersion(const QByteArray& image, int updCtrlType) {
    ImageVersion v;
    const int at = firmwareVersionOffset(updCtrlType);
    // An update type without a version field returns the default: holdsField true, neededSize 0
    // and empty text.
    if (at < 0)
        return v;
    v.neededSize = at + 4;
    // All four bytes of the field must lie inside the image; a short image still reports
    // neededSize.
    if (image.size() < v.neededSize) {
        v.holdsField = false;
        return v;
    }
    const auto* p = reinterpret_cast<const uint8_t*>(image.constData()) + at;
    // The bytes are read unsigned, so each part prints as 0..255, with the highest-addressed byte
    // first.
    v.text = QStringLiteral("%1.%2.%3.%4").arg(p[3]).arg(p[2]).arg(p[1]).arg(p[0]);
    return v;
}

bool patchNetworkSettings(QByteArray& image, int base, const NetworkSettings& settings) {
    // The length check comes before any write, so a short image is left untouched.
    if (base < 0 || image.size() < qsizetype(base) + NetworkSettingsSize)
        return false;
    auto* p = reinterpret_cast<uint8_t*>(image.data()) + base;
    writeBe32(p, IPToCtrlOrder(settings.factoryIP));
    writeBe32(p + 4, IPToCtrlOrder(settings.router));
    writeBe32(p + 8, IPToCtrlOrder(settings.netMask));
    return true;
}
