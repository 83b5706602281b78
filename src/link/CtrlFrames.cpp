// The request frames of the controller commands and the checks of an answer's header.
#include "Bytes.h"
#include "CtrlProtocol.h"

#include <cstring>

namespace {

// A request of `headerLength` + `dataSize` bytes, zero-filled, with its header.
QByteArray frame(int headerLength, uint16_t sessionWord, uint8_t family, uint8_t type,
                 uint16_t dataSize, uint16_t realSize) {
    // The whole frame starts zero-filled, so every data byte a builder does not write goes out as
    // 0. A short header has no room for RealSize.
    QByteArray f(headerLength + dataSize, '\0');
    auto* p = reinterpret_cast<uint8_t*>(f.data());
    // The multi-byte fields are written little-endian: the signature at 0 and the check word at 2
    // (family and type xor-ed with the session word). Then come the family at 4, the type at 5 and
    // DataSize at 6.
    writeLe16(p, CmdSignatureRequest);
    writeLe16(p + 2, CmdCheckWord(family, type, sessionWord));
    p[4] = family;
    p[5] = type;
    writeLe16(p + 6, dataSize);
    // Only the 16-byte header carries RealSize, at offset 8. For the 8-byte header the value
    // passed in is ignored.
    if (headerLength == int(sizeof(TCtrlCmdHeaderEx)))
        writeLe16(p + 8, realSize); // the six reserved bytes stay 0
    return f;
}

// The short form has no RealSize field, so 0 is passed and dropped.
QByteArray shortFrame(uint16_t sessionWord, uint8_t family, uint8_t type, uint16_t dataSize) {
    return frame(sizeof(TCtrlCmdHeader), sessionWord, family, type, dataSize, 0);
}

// The long form with a data area of `dataSize` bytes of which `realSize` count.
QByteArray longFrame(uint16_t sessionWord, uint8_t family, uint8_t type, uint16_t dataSize,
                     uint16_t realSize) {
    return frame(sizeof(TCtrlCmdHeaderEx), sessionWord, family, type, dataSize, realSize);
}

// The frame of a command that every controller type takes, in the form of its header group: the
// long form with `longData` bytes of which `longReal` count, or the short form with `shortData`.
QByteArray typedFrame(uint16_t sessionWord, uint8_t ctrlType, uint8_t family, uint8_t type,
                      uint16_t longData, uint16_t longReal, uint16_t shortData) {
    // This check comes first because CmdHeaderLength gives 16 for any type outside 1..14. Without
    // it, a type in neither group would get an 8-byte frame while the builders place their data 16
    // bytes in.
    requireHeaderGroup(ctrlType);
    if (IsLongHeaderType(ctrlType))
        return longFrame(sessionWord, family, type, longData, longReal);
    return shortFrame(sessionWord, family, type, shortData);
}

// Rejects a negative count, a count beyond the command's limit and a count beyond the bytes the
// block holds. This keeps the copy that follows from ever reading past `block`.
void checkBlock(const QByteArray& block, int realSize, int limit) {
    if (realSize < 0 || realSize > limit || realSize > block.size())
        throw Exception(FmtLoadStr(sUploadBlockSize, realSize, int(block.size()), limit));
}

// A long-form upload of one block: the data area is 272 bytes, RealSize says how many count.
QByteArray longUpload(uint16_t sessionWord, uint8_t family, uint8_t type, const QByteArray& block,
                      int realSize) {
    // For example, a 300-byte block with realSize 100 gives a 288-byte frame. The frame holds 100
    // copied bytes, the other 172 bytes of the data area left 0, and RealSize 100.
    checkBlock(block, realSize, UploadDataAreaLong);
    QByteArray f =
        longFrame(sessionWord, family, type, UploadDataAreaLong, static_cast<uint16_t>(realSize));
    std::memcpy(f.data() + sizeof(TCtrlCmdHeaderEx), block.constData(),
                static_cast<size_t>(realSize));
    return f;
}

} // namespace

void requireHeaderGroup(uint8_t ctrlType) {
    if (!IsShortHeaderType(ctrlType) && !IsLongHeaderType(ctrlType))
        throw TExCtrl(FmtLoadStr(sCtrlTypeOutOfGroups, int(ctrlType)));
}

SessionTime sessionTimeOf(const QDateTime& when) {
    const QDate date = when.date();
    const QTime time = when.time();
    // Adding 100 before the second modulo keeps the year byte in 0..99 even for a negative year,
    // where % gives a negative remainder: year -5 gives 95.
    return {uint8_t(time.second()),
            uint8_t(time.minute()),
            uint8_t(time.hour()),
            uint8_t(date.dayOfWeek()), // Monday 1 .. Sunday 7
            uint8_t(date.day()),
            uint8_t(date.month()),
            uint8_t(((date.year() % 100) + 100) % 100)};
}

QByteArray sessionRequest(uint16_t sessionWord, uint8_t ctrlType, const SessionTime& when,
                          const TCtrlPassword& password) {
    // The 7 time bytes plus the 31-byte password record make 38, the short form's DataSize, for a
    // 46-byte request. The long form's 64 data bytes give 80.
    constexpr int sessionData = int(std::tuple_size_v<SessionTime>) + int(sizeof(TCtrlPassword));
    // The long form has 64 data bytes: the 38 of the session, then zeros.
    QByteArray f =
        typedFrame(sessionWord, ctrlType, CmdFamilyCnfg, CmdTypeStartsSession, 64, 64, sessionData);
    // The data goes after whichever header typedFrame chose: the time first, then the password
    // record byte for byte as it lies in memory.
    char* data = f.data() + CmdHeaderLength(ctrlType);
    std::memcpy(data, when.data(), when.size());
    std::memcpy(data + when.size(), &password, sizeof password);
    return f;
}

QByteArray readConfigRequest(uint16_t sessionWord, uint8_t ctrlType, uint8_t resType,
                             uint8_t resNum) {
    // The long form has 16 data bytes, of which RealSize 4 count; the short form has 2 data bytes.
    // Only the resource type and number are written, and the rest stays 0.
    QByteArray f = typedFrame(sessionWord, ctrlType, CmdFamilyDgn, CmdTypeReadConfig, 16, 4, 2);
    const int at = CmdHeaderLength(ctrlType);
    f[at] = char(resType);
    f[at + 1] = char(resNum);
    return f;
}

QByteArray formatRequest(uint16_t sessionWord, uint8_t ctrlType) {
    // The short form has no data, 8 bytes in all. The long form has a zeroed 16-byte data area
    // with RealSize 0.
    return typedFrame(sessionWord, ctrlType, CmdFamilyDgn, CmdTypeFormat, 16, 0, 0);
}

QByteArray clearWebDataRequest(uint16_t sessionWord) {
    // Bytes 16 and 17 are the first two of the data area, the two that RealSize 2 counts.
    QByteArray f = longFrame(sessionWord, CmdFamilyCnfg, CmdTypeClearWebData, 16, 2);
    f[16] = char(0x24);
    f[17] = char(0x01);
    return f;
}

QByteArray firmwareRequest(uint16_t sessionWord, const QByteArray& block, int realSize) {
    return longUpload(sessionWord, CmdFamilyUpl, CmdTypeUplFirmware, block, realSize);
}

QByteArray webDataRequest(uint16_t sessionWord, const QByteArray& block, int realSize) {
    return longUpload(sessionWord, CmdFamilyCnfg, CmdTypeUplWebData, block, realSize);
}

QByteArray fontRequest(uint16_t sessionWord, const QByteArray& block, int realSize) {
    return longUpload(sessionWord, CmdFamilyCnfg, CmdTypeUplOrvanFont, block, realSize);
}

QByteArray firmwareOldRequest(uint16_t sessionWord, const QByteArray& block, int realSize) {
    // The short form has no fixed data area: DataSize is realSize itself, so the frame is 8 +
    // realSize bytes, at most 1024.
    checkBlock(block, realSize, UploadBlockMaxShort);
    QByteArray f =
        shortFrame(sessionWord, CmdFamilyUpl, CmdTypeUplFirmware, static_cast<uint16_t>(realSize));
    std::memcpy(f.data() + sizeof(TCtrlCmdHeader), block.constData(),
                static_cast<size_t>(realSize));
    return f;
}

// Neither the signature nor the check word is read, only the fields that the answer checks use.
// RealSize stays 0 for an 8-byte header.
CmdAnswerHeader decodeAnswerHeader(const uint8_t* bytes, int headerLength) {
    CmdAnswerHeader h;
    h.family = bytes[4];
    h.type = bytes[5];
    h.dataSize = readLe16(bytes + 6);
    if (headerLength >= int(sizeof(TCtrlCmdHeaderEx)))
        h.realSize = readLe16(bytes + 8);
    return h;
}

// The family is compared before the type, so an answer that is wrong in both reports the family.
void checkAnswerCommand(const CmdAnswerHeader& h, uint8_t expectedFamily, uint8_t expectedType) {
    if (h.family != expectedFamily)
        throw TExCtrl(FmtLoadStr(sUnexpectedCmdFamily, int(expectedFamily), int(h.family)));
    if (h.type != expectedType)
        throw TExCtrl(FmtLoadStr(sUnexpectedCmdType, int(expectedType), int(h.type)));
}
