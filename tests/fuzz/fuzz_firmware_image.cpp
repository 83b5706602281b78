// Firmware images: the version field read for an update type, the network-settings patch and
// the cutting of a file into upload blocks.
//
// Input: the update type, the patch's base (signed 16 bits), the three addresses (32 bits
// each), the block size (signed 16 bits), the lead's length (0..3) and its bytes, a filler
// length (modulo a little more than 0x7014), then the image's bytes after that many filler bytes: a
// short input reaches the version fields at 0x1444 and 0x7014.
#include "Bytes.h"
#include "FuzzInput.h"
#include "Upload.h"
#include "updHardware64r.h"

#include <cstring>

namespace {

using fuzz::check;

// Enough filler to reach past the later version field.
constexpr size_t MaxFiller = FirmwareVersionOffset + 0x100;

void checkVersion(const std::vector<uint8_t>& bytes, int updCtrlType) {
    const QByteArray image = fuzz::rawArray(bytes);
    const ImageVersion v = firmwareImageVersion(image, updCtrlType);
    const int at = firmwareVersionOffset(updCtrlType);
    if (at < 0) {
        check(v == ImageVersion{}, "a version for a type whose images carry none");
        return;
    }
    check(v.neededSize == at + 4, "needed size");
    check(v.holdsField == (bytes.size() >= static_cast<size_t>(at) + 4), "field held");
    if (!v.holdsField) {
        check(v.text.isEmpty(), "a version without its field", v.text);
        return;
    }
    // The text's numbers are the field's bytes, last first.
    const uint8_t reversed[4] = {bytes[size_t(at) + 3], bytes[size_t(at) + 2],
                                 bytes[size_t(at) + 1], bytes[size_t(at)]};
    const uint32_t parsed = StrToIPBytes(v.text);
    check(std::memcmp(&parsed, reversed, 4) == 0, "version text", v.text);
}

void checkPatch(const std::vector<uint8_t>& bytes, int base, const NetworkSettings& settings) {
    const QByteArray before(reinterpret_cast<const char*>(bytes.data()),
                            static_cast<qsizetype>(bytes.size()));
    QByteArray image = before;
    image.detach();
    const bool fits = base >= 0 && image.size() >= qsizetype(base) + NetworkSettingsSize;
    const bool patched = patchNetworkSettings(image, base, settings);
    check(patched == fits, "patch refused or taken wrongly");
    check(image.size() == before.size(), "the patch changed the size");
    check(image.constData()[image.size()] == '\0', "the patch wrote past the image");
    if (!patched) {
        check(image == before, "a refused patch changed the image");
        return;
    }
    // Exactly the twelve bytes at the base change, to the three addresses most significant first.
    for (qsizetype i = 0; i < image.size(); ++i)
        if (i < base || i >= base + NetworkSettingsSize)
            check(image[i] == before[i], "the patch changed a byte outside its field");
    uint8_t want[NetworkSettingsSize];
    writeBe32(want, settings.factoryIP);
    writeBe32(want + 4, settings.router);
    writeBe32(want + 8, settings.netMask);
    check(std::memcmp(image.constData() + base, want, NetworkSettingsSize) == 0, "patched bytes");
}

void checkBlocks(const std::vector<uint8_t>& bytes, int blockSize, const QByteArray& lead) {
    const QByteArray data = fuzz::rawArray(bytes);
    const std::vector<UploadBlock> blocks = uploadBlocks(data, blockSize, lead);
    if (blockSize <= 0 || data.isEmpty()) {
        check(blocks.empty(), "blocks of nothing");
        return;
    }
    const size_t count = (bytes.size() + size_t(blockSize) - 1) / size_t(blockSize);
    check(blocks.size() == count, "block count");
    QByteArray joined;
    for (size_t i = 0; i < blocks.size(); ++i) {
        const UploadBlock& b = blocks[i];
        const uint8_t flag = i + 1 == count ? BlockFlagLast
                             : i == 0       ? BlockFlagFirst
                                            : BlockFlagMiddle;
        check(b.fileBytes > 0 && b.fileBytes <= blockSize, "file bytes of a block");
        check(b.bytes.size() == lead.size() + 1 + b.fileBytes, "block length");
        check(b.bytes.startsWith(lead), "block lead");
        check(uint8_t(b.bytes[lead.size()]) == flag, "block flag");
        joined += b.bytes.mid(lead.size() + 1);
        check(b.sentAfter == joined.size(), "bytes sent after a block");
    }
    check(joined == data, "the blocks joined are not the data");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const int updCtrlType = in.u8();
    const int base = static_cast<int16_t>(in.u16());
    NetworkSettings settings;
    settings.factoryIP = in.u32();
    settings.router = in.u32();
    settings.netMask = in.u32();
    const int blockSize = static_cast<int16_t>(in.u16());
    const std::vector<uint8_t> leadBytes = in.bytes(in.u8() % 4);
    const QByteArray lead(reinterpret_cast<const char*>(leadBytes.data()),
                          static_cast<qsizetype>(leadBytes.size()));
    std::vector<uint8_t> built(in.u16() % MaxFiller, 0x5A);
    const std::vector<uint8_t> tail = in.rest();
    built.insert(built.end(), tail.begin(), tail.end());
    const std::vector<uint8_t> image = fuzz::exactCopy(built);

    checkVersion(image, updCtrlType);
    checkPatch(image, base, settings);
    checkBlocks(image, blockSize, lead);
    return 0;
}
