// The controller's answers to its commands, through the functions that read them apart from any
// socket: an answer header of either form, the check of an answer's data (result code, the
// controller's type) and the value of a configuration read.
//
// Input: a flag byte (bit 0 long form, bit 1 raise on error, bit 2 check the type), the
// controller type, the configuration resource type, DataSize and RealSize (16 bits each), then
// the answer bytes.
#include "AnswerModel.h"
#include "FuzzInput.h"
#include "updHardware64r.h"

#include <QStringList>

namespace {

using fuzz::check;

void checkHeader(const std::vector<uint8_t>& answer, bool longForm) {
    const size_t length = longForm ? 16 : 8;
    if (answer.size() < length)
        return;
    const auto bytes = fuzz::exactCopy(std::span(answer).first(length));
    const CmdAnswerHeader h = decodeAnswerHeader(bytes.data(), static_cast<int>(length));
    check(h.family == bytes[4] && h.type == bytes[5], "command of the header");
    check(h.dataSize == (bytes[6] | (bytes[7] << 8)), "DataSize");
    check(h.realSize == (longForm ? bytes[8] | (bytes[9] << 8) : 0), "RealSize");
    checkAnswerCommand(h, bytes[4], bytes[5]);
    try {
        checkAnswerCommand(h, bytes[4], uint8_t(bytes[5] + 1));
        check(false, "an answer of another command type passes");
    } catch (const TExCtrl&) {
    }
}

void checkData(const std::vector<uint8_t>& data, uint8_t ctrlType, bool raise, bool checkType) {
    const fuzz::DataVerdict expected = fuzz::expectedDataVerdict(data, ctrlType, raise, checkType);
    uint8_t type = ctrlType;
    try {
        TCtrl::CheckCtrlAnswer(data.data(), static_cast<int>(data.size()), raise, type, checkType);
        check(!expected.refused, "a refused answer passes");
    } catch (const TExCtrlError& e) {
        check(expected.refused, "an answer is refused without cause", e.Message());
        check(e.ErrorCode == expected.errorCode, "error code");
        check(e.CtrlTypeOnJumper == expected.jumper, "type on the jumper");
        if (e.ErrorCode != 0)
            check(e.Message().contains(TExCtrlError::GetErrorDescription(e.ErrorCode)),
                  "the message names the error", e.Message());
    }
    check(type == expected.typeAfter, "controller type after the check");
}

void checkConfig(const std::vector<uint8_t>& data, uint8_t resType, bool longForm,
                 uint16_t dataSize, uint16_t realSize) {
    const int stored = static_cast<int>(data.size());
    QVariant v;
    try {
        v = DecodeCtrlConfig(resType, longForm, data.data(), stored, dataSize, realSize);
    } catch (const TExCtrl& e) {
        const bool short01 = resType == 0x01 && stored < 7;
        const bool short21 = resType == 0x21 && longForm && stored < 4;
        check(short01 || short21, "a configuration answer is refused", e.Message());
        return;
    }
    // The value bytes that count: from the fourth on, no more than the answer says and holds.
    const int m = std::min(longForm ? std::min<int>(realSize, dataSize) : dataSize, stored) - 3;
    switch (resType) {
    case 0x01:
        check(v.toString() ==
                  QStringLiteral("%1.%2.%3.%4").arg(data[3]).arg(data[4]).arg(data[5]).arg(data[6]),
              "default address");
        break;
    case 0x20: {
        // The version's numbers are the value bytes, last first.
        const QString text = v.toString();
        const QStringList parts = text.isEmpty() ? QStringList() : text.split(QLatin1Char('.'));
        check(parts.size() == std::max(m, 0), "version numbers", text);
        for (qsizetype k = 0; k < parts.size(); ++k)
            check(parts[k] == QString::number(data[static_cast<size_t>(m + 2 - k)]),
                  "version number", text);
        break;
    }
    case 0x21:
        check(longForm ? v == QVariant(int(data[3])) : !v.isValid(), "hardware version");
        break;
    case 0x19:
        if (!longForm)
            check(!v.isValid(), "short form reads no 0x19");
        else if (m <= 0)
            check(v == QVariant(-1), "an empty 0x19");
        else
            check(v.toString() == QString::number(data[static_cast<size_t>(m + 2)]), "0x19 value");
        break;
    default:
        check(!v.isValid(), "a resource that is not read has a value");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const uint8_t flags = in.u8();
    const bool longForm = flags & 1;
    const uint8_t ctrlType = in.u8();
    const uint8_t resType = in.u8();
    const uint16_t dataSize = in.u16();
    const uint16_t realSize = in.u16();
    const std::vector<uint8_t> answer = in.rest();
    try {
        checkHeader(answer, longForm);
        checkData(answer, ctrlType, flags & 2, flags & 4);
        checkConfig(answer, resType, longForm, dataSize, realSize);
    } catch (const std::exception& e) {
        check(false, "unexpected exception", QString::fromUtf8(e.what()));
    }
    return 0;
}
