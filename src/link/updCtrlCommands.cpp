// The controller commands: session, configuration read, uploads, WEB-data deletion, format.
#include "TcpClient.h"
#include "updHardware64r.h"

#include <cmath>
#include <cstring>

namespace {

// The controller type as which the font upload's answer is read.
constexpr uint8_t FontAnswerCtrlType = 17;

// Builds the short header from the request signature, a check value made from family and type, the
// family, the type and the data size, then copies its bytes to the start of p. The caller's buffer
// must hold at least sizeof(TCtrlCmdHeader) bytes.
void putHeader(uint8_t* p, uint8_t family, uint8_t type, uint16_t dataSize) {
    const TCtrlCmdHeader h{CmdSignatureRequest, MakeCmdCheck(family, type), family, type, dataSize};
    std::memcpy(p, &h, sizeof h);
}

// Builds the long header the same way, with DataSize for the data area sent and RealSize for how
// many of its bytes count. The trailing {} value-initialises the remaining field, so it goes out
// as zeros.
void putHeaderEx(uint8_t* p, uint8_t family, uint8_t type, uint16_t dataSize, uint16_t realSize) {
    const TCtrlCmdHeaderEx h{
        CmdSignatureRequest, MakeCmdCheck(family, type), family, type, dataSize, realSize, {}};
    std::memcpy(p, &h, sizeof h);
}

// The expected answer header: the request's header with the answer signature.
void expectAnswer(uint8_t* answer, const uint8_t* request, int headerLen) {
    // The answer buffer starts as a byte copy of the request header, so family, type and sizes
    // match the request.
    std::memcpy(answer, request, static_cast<size_t>(headerLen));
    // Only the first two bytes change, with the answer signature stored low byte first.
    answer[0] = CmdSignatureAnswer & 0xFF;
    answer[1] = CmdSignatureAnswer >> 8;
}

[[noreturn]] void raiseTypeOutOfGroups(uint8_t ctrlType) {
    throw TExCtrl(FmtLoadStr(sCtrlTypeOutOfGroups, int(ctrlType)));
}

// Refuses a negative size, one over the data area and one longer than the buffer, so the memcpy
// that follows never reads past the buffer or writes past the request. For example, realSize 300
// with limit 272 raises before anything is sent.
void checkBlock(const QByteArray& buffer, int realSize, int limit) {
    if (realSize < 0 || realSize > limit || realSize > buffer.size())
        throw Exception(FmtLoadStr(sUploadBlockSize, realSize, int(buffer.size()), limit));
}

// A long-form upload of one block: the data area is 272 bytes, RealSize says how many count.
void uploadLong(TcpClient& client, uint8_t family, uint8_t type, const QByteArray& buffer,
                int realSize, uint8_t answerCtrlType) {
    checkBlock(buffer, realSize, UploadDataAreaLong);
    // The zero fill matters because the whole data area is always sent: with realSize 100, the
    // request carries 100 data bytes followed by 172 zero bytes, and RealSize tells the controller
    // to use 100.
    uint8_t request[sizeof(TCtrlCmdHeaderEx) + UploadDataAreaLong] = {};
    putHeaderEx(request, family, type, UploadDataAreaLong, static_cast<uint16_t>(realSize));
    std::memcpy(request + sizeof(TCtrlCmdHeaderEx), buffer.constData(),
                static_cast<size_t>(realSize));
    TCtrl::Write(client, request, sizeof request);
    uint8_t answer[AnswerSizeUploadLong] = {};
    expectAnswer(answer, request, sizeof(TCtrlCmdHeaderEx));
    TCtrl::ReadCtrlAnswer(client, answer, sizeof answer, CtrlPollTimeMs, true, answerCtrlType,
                          false, false, false);
}

} // namespace

// Each call stores a new SessionWord, then sends the controller's clock values and the scrambled
// password.
void TCtrl::CNFG_STARTS_SESSION(TcpClient& ATCPClient, const QString& APassword, uint8_t& CtrlType,
                                bool CheckType) {
    Pause(100);
    // The product is floored and capped at 65534, so even a random value of exactly 1 gives 65534
    // and not 65535.
    SessionWord = static_cast<uint16_t>(std::min(std::floor(ctrlRandom() * 65535.0), 65534.0));

    const QDateTime now = ctrlNow();
    const QDate date = now.date();
    const QTime time = now.time();
    // Seven bytes, seconds first. The double modulo keeps the year byte in 0..99 even if the year
    // is negative, and a year ending in 07 gives 7.
    const uint8_t when[7] = {uint8_t(time.second()),
                             uint8_t(time.minute()),
                             uint8_t(time.hour()),
                             uint8_t(date.dayOfWeek()), // Monday 1 .. Sunday 7
                             uint8_t(date.day()),
                             uint8_t(date.month()),
                             uint8_t(((date.year() % 100) + 100) % 100)};

    // The type chooses the header form. A type in neither group raises here, before the password
    // is scrambled and before anything is sent.
    const bool longForm = IsLongHeaderType(CtrlType);
    if (!longForm && !IsShortHeaderType(CtrlType))
        raiseTypeOutOfGroups(CtrlType);

    // Scrambling refuses a password that is too long, before anything is sent.
    const TCtrlPassword password = StrToCtrlPassword(toAnsiCodePage(APassword));
    // Because when is 7 bytes, the 38 means TCtrlPassword takes 31.
    constexpr int sessionData = sizeof when + sizeof(TCtrlPassword); // 38

    uint8_t request[80] = {};
    int requestSize;
    int headerLen;
    // The long form declares a 64-byte data area and sends 80 bytes: the 16-byte header, the 38
    // session bytes, then 26 zero bytes from the zero-initialised request.
    if (longForm) {
        headerLen = sizeof(TCtrlCmdHeaderEx);
        putHeaderEx(request, CmdFamilyCnfg, CmdTypeStartsSession, 64, 64);
        requestSize = 80;
    } else {
        headerLen = sizeof(TCtrlCmdHeader);
        putHeader(request, CmdFamilyCnfg, CmdTypeStartsSession, sessionData);
        // The short form sends just what it has: an 8-byte header plus 38 bytes, 46 in all.
        requestSize = headerLen + sessionData;
    }
    std::memcpy(request + headerLen, when, sizeof when);
    std::memcpy(request + headerLen + sizeof when, &password, sizeof password);
    Write(ATCPClient, request, requestSize);

    // Sized for the long answer. The short form reads fewer bytes into the same buffer.
    uint8_t answer[AnswerSizeSessionLong] = {};
    expectAnswer(answer, request, headerLen);
    ReadCtrlAnswer(ATCPClient, answer, longForm ? AnswerSizeSessionLong : AnswerSizeSessionShort,
                   CtrlPollTimeMs, true, CtrlType, CheckType, false, false);
}

QVariant TCtrl::DGN_READ_CONFIG(TcpClient& ATCPClient, uint8_t AResType, uint8_t AResNum,
                                uint8_t CtrlType) {
    uint8_t answer[AnswerSizeConfigLong] = {};
    // The long request is 32 bytes: a 16-byte header and a 16-byte data area whose RealSize says
    // 4, though only resource type and number at offsets 16 and 17 are set.
    if (IsLongHeaderType(CtrlType)) {
        uint8_t request[32] = {};
        putHeaderEx(request, CmdFamilyDgn, CmdTypeReadConfig, 16, 4);
        request[16] = AResType;
        request[17] = AResNum;
        Write(ATCPClient, request, sizeof request);
        expectAnswer(answer, request, sizeof(TCtrlCmdHeaderEx));
        const int stored = ReadCtrlAnswer(ATCPClient, answer, AnswerSizeConfigLong, CtrlPollTimeMs,
                                          true, CtrlType, false, true, false);
        // The header is read back from the answer so the decoder gets the DataSize and RealSize
        // the controller sent, not the ones requested.
        TCtrlCmdHeaderEx h;
        std::memcpy(&h, answer, sizeof h);
        return DecodeCtrlConfig(AResType, true, answer + sizeof h, stored, h.DataSize, h.RealSize);
    }
    if (IsShortHeaderType(CtrlType)) {
        // The short request is 10 bytes: an 8-byte header and the two argument bytes.
        uint8_t request[10] = {};
        putHeader(request, CmdFamilyDgn, CmdTypeReadConfig, 2);
        request[8] = AResType;
        request[9] = AResNum;
        Write(ATCPClient, request, sizeof request);
        expectAnswer(answer, request, sizeof(TCtrlCmdHeader));
        // The short form does not look at the result code.
        const int stored = ReadCtrlAnswer(ATCPClient, answer, AnswerSizeConfigShort, CtrlPollTimeMs,
                                          false, CtrlType, true, true, false);
        TCtrlCmdHeader h;
        std::memcpy(&h, answer, sizeof h);
        // A short header has no RealSize, so 0 is passed.
        return DecodeCtrlConfig(AResType, false, answer + sizeof h, stored, h.DataSize, 0);
    }
    // raiseTypeOutOfGroups never returns, so no value is needed after it.
    raiseTypeOutOfGroups(CtrlType);
}

void TCtrl::CNFG_UPL_FIRMWARE_MHD37(TcpClient& ATCPClient, const QByteArray& AFirmwareBuffer,
                                    int ARealSize, uint8_t CtrlType) {
    uploadLong(ATCPClient, CmdFamilyUpl, CmdTypeUplFirmware, AFirmwareBuffer, ARealSize, CtrlType);
}

void TCtrl::CNFG_UPL_ORVAN_FONT(TcpClient& ATCPClient, const QByteArray& AFirmwareBuffer,
                                int ARealSize, uint8_t /*AFontNumber: the block starts with it*/) {
    // The answer is read as controller type 17 whatever type is connected.
    uploadLong(ATCPClient, CmdFamilyCnfg, CmdTypeUplOrvanFont, AFirmwareBuffer, ARealSize,
               FontAnswerCtrlType);
}

void TCtrl::CNFG_UPL_WEB_DATA(TcpClient& ATCPClient, const QByteArray& AFirmwareBuffer,
                              int ARealSize, uint8_t CtrlType) {
    uploadLong(ATCPClient, CmdFamilyCnfg, CmdTypeUplWebData, AFirmwareBuffer, ARealSize, CtrlType);
}

// Unlike the long uploads, DataSize is the real size and only header plus data is written. With
// ARealSize 100, 8 + 100 = 108 bytes go out.
void TCtrl::CNFG_UPL_FIRMWARE_OLD_CTRLS(TcpClient& ATCPClient, const QByteArray& AFirmwareBuffer,
                                        int ARealSize, uint8_t CtrlType) {
    checkBlock(AFirmwareBuffer, ARealSize, UploadBlockMaxShort);
    uint8_t request[sizeof(TCtrlCmdHeader) + UploadBlockMaxShort] = {};
    putHeader(request, CmdFamilyUpl, CmdTypeUplFirmware, static_cast<uint16_t>(ARealSize));
    std::memcpy(request + sizeof(TCtrlCmdHeader), AFirmwareBuffer.constData(),
                static_cast<size_t>(ARealSize));
    Write(ATCPClient, request, static_cast<int>(sizeof(TCtrlCmdHeader)) + ARealSize);
    uint8_t answer[AnswerSizeUploadShort] = {};
    expectAnswer(answer, request, sizeof(TCtrlCmdHeader));
    ReadCtrlAnswer(ATCPClient, answer, sizeof answer, CtrlPollTimeMs, true, CtrlType, false, false,
                   false);
}

void TCtrl::CNFG_CLEAR_WEB_DATA(TcpClient& ATCPClient, uint8_t CtrlType) {
    uint8_t request[32] = {};
    // Always sent in long form, whatever CtrlType is: a 16-byte data area whose RealSize 2 covers
    // the two fixed argument bytes that follow.
    putHeaderEx(request, CmdFamilyCnfg, CmdTypeClearWebData, 16, 2);
    request[16] = 0x24;
    request[17] = 0x01;
    Write(ATCPClient, request, sizeof request);
    uint8_t answer[AnswerSizeUploadLong] = {};
    expectAnswer(answer, request, sizeof(TCtrlCmdHeaderEx));
    ReadCtrlAnswer(ATCPClient, answer, sizeof answer, CtrlPollTimeMs, true, CtrlType, false, false,
                   false);
}

// The long form sends 32 bytes with an empty 16-byte area and RealSize 0; the short form sends the
// 8-byte header alone. The answer sizes are those of the session answers.
void TCtrl::CTRL_FORMAT(TcpClient& ATCPClient, uint8_t CtrlType) {
    uint8_t request[32] = {};
    int requestSize;
    int headerLen;
    int answerSize;
    if (IsLongHeaderType(CtrlType)) {
        putHeaderEx(request, CmdFamilyDgn, CmdTypeFormat, 16, 0);
        requestSize = 32;
        headerLen = sizeof(TCtrlCmdHeaderEx);
        answerSize = AnswerSizeSessionLong;
    } else if (IsShortHeaderType(CtrlType)) {
        putHeader(request, CmdFamilyDgn, CmdTypeFormat, 0);
        requestSize = 8;
        headerLen = sizeof(TCtrlCmdHeader);
        answerSize = AnswerSizeSessionShort;
    } else {
        // Never returns, so the sizes are always set before Write.
        raiseTypeOutOfGroups(CtrlType);
    }
    Write(ATCPClient, request, requestSize);
    uint8_t answer[AnswerSizeSessionLong] = {};
    expectAnswer(answer, request, headerLen);
    // Formatting takes as long as it takes: no time limit, but a lost connection ends the wait.
    ReadCtrlAnswer(ATCPClient, answer, answerSize, CtrlPollTimeMs, true, CtrlType, false, false,
                   true);
}
