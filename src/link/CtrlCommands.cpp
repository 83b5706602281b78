// The controller commands: each builds its request, writes it as one block and reads its answer.
#include "Ctrl.h"
#include "TcpClient.h"

#include <cstring>

namespace {

// The controller type as which the font upload's answer is read.
constexpr uint8_t FontAnswerCtrlType = 17;

// Reads the answer to `request` into `answer` (at least `answerSize` bytes): the expected
// header is the request's with the answer signature.
int readAnswerTo(TcpClient& client, const QByteArray& request, uint8_t* answer, int answerSize,
                 uint8_t& ctrlType, const ReadAnswerOptions& options = {}) {
    const int headerLength = CmdHeaderLength(ctrlType);
    std::memcpy(answer, request.constData(),
                static_cast<size_t>(std::min<qsizetype>(headerLength, request.size())));
    answer[0] = CmdSignatureAnswer & 0xFF;
    answer[1] = CmdSignatureAnswer >> 8;
    return TCtrl::ReadCtrlAnswer(client, answer, answerSize, ctrlType, options);
}

// Sends `request` and reads its answer, whose data nobody looks at beyond the result code.
void exchange(TcpClient& client, const QByteArray& request, int answerSize, uint8_t ctrlType,
              const ReadAnswerOptions& options = {}) {
    TCtrl::Write(client, request);
    uint8_t answer[AnswerSizeMax] = {};
    readAnswerTo(client, request, answer, answerSize, ctrlType, options);
}

} // namespace

void TCtrl::CNFG_STARTS_SESSION(TcpClient& ATCPClient, const QString& APassword, uint8_t& CtrlType,
                                bool CheckType) {
    Pause(100);
    SessionWord = newSessionWord();
    const SessionTime when = sessionTimeOf(ctrlNow());
    requireHeaderGroup(CtrlType);
    // Scrambling refuses a password that is too long, before anything is sent.
    const TCtrlPassword password = StrToCtrlPassword(toAnsiCodePage(APassword));
    const QByteArray request = sessionRequest(SessionWord, CtrlType, when, password);
    Write(ATCPClient, request);
    uint8_t answer[AnswerSizeMax] = {};
    readAnswerTo(ATCPClient, request, answer,
                 IsLongHeaderType(CtrlType) ? AnswerSizeSessionLong : AnswerSizeSessionShort,
                 CtrlType, {.checkType = CheckType});
}

QVariant TCtrl::DGN_READ_CONFIG(TcpClient& ATCPClient, uint8_t AResType, uint8_t AResNum,
                                uint8_t CtrlType) {
    const QByteArray request = readConfigRequest(SessionWord, CtrlType, AResType, AResNum);
    Write(ATCPClient, request);
    const bool longForm = IsLongHeaderType(CtrlType);
    const int headerLength = CmdHeaderLength(CtrlType);
    uint8_t answer[AnswerSizeMax] = {};
    // The short form does not look at the result code.
    const ReadAnswerOptions options{
        .raiseOnError = longForm, .checkType = !longForm, .keepHeader = true};
    const int stored =
        readAnswerTo(ATCPClient, request, answer,
                     longForm ? AnswerSizeConfigLong : AnswerSizeConfigShort, CtrlType, options);
    const CmdAnswerHeader h = decodeAnswerHeader(answer, headerLength);
    return DecodeCtrlConfig(AResType, longForm, answer + headerLength, stored, h.dataSize,
                            h.realSize);
}

void TCtrl::CNFG_UPL_FIRMWARE_MHD37(TcpClient& ATCPClient, const QByteArray& AFirmwareBuffer,
                                    int ARealSize, uint8_t CtrlType) {
    exchange(ATCPClient, firmwareRequest(SessionWord, AFirmwareBuffer, ARealSize),
             AnswerSizeUploadLong, CtrlType);
}

void TCtrl::CNFG_UPL_ORVAN_FONT(TcpClient& ATCPClient, const QByteArray& AFirmwareBuffer,
                                int ARealSize, uint8_t /*AFontNumber: the block starts with it*/) {
    exchange(ATCPClient, fontRequest(SessionWord, AFirmwareBuffer, ARealSize), AnswerSizeUploadLong,
             FontAnswerCtrlType);
}

void TCtrl::CNFG_UPL_WEB_DATA(TcpClient& ATCPClient, const QByteArray& AFirmwareBuffer,
                              int ARealSize, uint8_t CtrlType) {
    exchange(ATCPClient, webDataRequest(SessionWord, AFirmwareBuffer, ARealSize),
             AnswerSizeUploadLong, CtrlType);
}

void TCtrl::CNFG_UPL_FIRMWARE_OLD_CTRLS(TcpClient& ATCPClient, const QByteArray& AFirmwareBuffer,
                                        int ARealSize, uint8_t CtrlType) {
    exchange(ATCPClient, firmwareOldRequest(SessionWord, AFirmwareBuffer, ARealSize),
             AnswerSizeUploadShort, CtrlType);
}

void TCtrl::CNFG_CLEAR_WEB_DATA(TcpClient& ATCPClient, uint8_t CtrlType) {
    exchange(ATCPClient, clearWebDataRequest(SessionWord), AnswerSizeUploadLong, CtrlType);
}

void TCtrl::CTRL_FORMAT(TcpClient& ATCPClient, uint8_t CtrlType) {
    // Formatting takes as long as it takes: no time limit, but a lost connection ends the wait.
    exchange(ATCPClient, formatRequest(SessionWord, CtrlType),
             IsLongHeaderType(CtrlType) ? AnswerSizeSessionLong : AnswerSizeSessionShort, CtrlType,
             {.noTimeLimit = true});
}
