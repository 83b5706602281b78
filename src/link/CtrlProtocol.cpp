// The controller command protocol: check words, the scrambled password, writing requests and
// reading and examining answers.
#include "Bytes.h"
#include "Ctrl.h"
#include "TcpClient.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>
#include <random>
#include <vector>

#include <iconv.h>

// ---------------------------------------------------------------------------------------------
// Check word, ANSI text
// ---------------------------------------------------------------------------------------------
uint16_t MakeCmdCheck(uint8_t CmdFamily, uint8_t CmdType) {
    // Uses the program-wide SessionWord, so the same family and type give a different word after
    // each session start.
    return CmdCheckWord(CmdFamily, CmdType, SessionWord);
}

QByteArray toAnsiCodePage(const QString& text) {
    QByteArray out;
    // An empty text returns at once, without opening a converter.
    if (text.isEmpty())
        return out;
    iconv_t cd = ::iconv_open("CP1251", "UTF-32LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // No converter: keep what is plain ASCII.
        for (const QChar c : text)
            out.append(c.unicode() < 0x80 ? char(c.unicode()) : '?');
        return out;
    }
    // One character at a time, so that a character the code page lacks becomes '?'.
    for (const char32_t ch : text.toUcs4()) {
        // The input is the character as four bytes; on a little-endian host, copying the char32_t
        // gives exactly the UTF-32LE order the converter was opened for.
        char in[4];
        std::memcpy(in, &ch, 4);
        char res[8];
        char* inp = in;
        size_t inLeft = 4;
        char* outp = res;
        size_t outLeft = sizeof res;
        const size_t n = ::iconv(cd, &inp, &inLeft, &outp, &outLeft);
        // A failed conversion, or one that produced nothing, yields '?'. The reset call then
        // clears any conversion state, so the next character starts clean.
        if (n == static_cast<size_t>(-1) || outp == res) {
            out.append('?');
            ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
        } else {
            out.append(res, outp - res);
        }
    }
    ::iconv_close(cd);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Random source, clock, answer limit
// ---------------------------------------------------------------------------------------------
namespace {

std::mutex GSeamLock;
CtrlRandomSource GRandomSource;
CtrlClock GClock;

double productRandom() {
    // Seeded once, on first use, from eight draws of std::random_device. The only caller holds
    // GSeamLock, which serialises use of this shared generator.
    static std::mt19937_64 gen = [] {
        std::random_device rd;
        std::seed_seq seq{rd(), rd(), rd(), rd(), rd(), rd(), rd(), rd()};
        return std::mt19937_64(seq);
    }();
    // The top 53 bits of the 64-bit draw, times 2^-53, give a double in [0, 1) in which every step
    // is exactly representable.
    return static_cast<double>(gen() >> 11) * 0x1.0p-53;
}

// A random byte: r x 255, rounded to the nearest integer with halves to even.
uint8_t randomByte() {
    // The result spans 0..255; 255 comes only for r of at least 254.5 / 255.
    return static_cast<uint8_t>(std::lrint(ctrlRandom() * 255.0));
}

// Writes the n characters into `pw` from index `offset` on, xor-ed with the session word, and
// shifts them right by 3 bits as one little-endian number (the bits that fall out go to the top
// of the byte before them).
void scramble(uint8_t* pw, int offset, const QByteArray& chars) {
    const int n = static_cast<int>(chars.size());
    for (int i = 1; i <= n; ++i) {
        // Odd positions (the first, third, ... character) are xor-ed with the low byte of
        // SessionWord and even ones with the high byte. With SessionWord 0x1234, the first
        // character gets 0x34 and the second 0x12.
        const uint8_t key = (i % 2 == 1) ? uint8_t(SessionWord & 0xFF) : uint8_t(SessionWord >> 8);
        pw[offset + i - 1] = static_cast<uint8_t>(uint8_t(chars[i - 1]) ^ key);
    }
    // Walking upward matters: each byte first hands its low 3 bits to the top of the byte before
    // it, and only then shifts right. So the filler byte at offset - 1 keeps its low 5 bits and
    // takes the first character's low 3. The last character keeps only its high 5 bits.
    for (int j = offset; j <= offset + n - 1; ++j) {
        pw[j - 1] = static_cast<uint8_t>((pw[j - 1] & 0x1F) | ((pw[j] & 0x07) << 5));
        pw[j] = static_cast<uint8_t>(pw[j] >> 3);
    }
}

[[noreturn]] void raiseTimedOut() {
    throw TExTimeOut(LoadStr(sCtrlRespondTimedOut));
}

// Reads exactly `size` bytes, bounded by the answer limit.
void readBounded(TcpClient& client, uint8_t* dst, int size) {
    // A zero size reads nothing. A read that does not complete within the answer limit is treated
    // as the controller not answering.
    if (size > 0 && !client.ReadBytes(dst, static_cast<size_t>(size), ctrlAnswerTimeLimitMs()))
        raiseTimedOut();
}

} // namespace

void setCtrlRandomSource(CtrlRandomSource source) {
    // The lock keeps a replacement from racing a draw or a clock read in another thread.
    std::lock_guard lock(GSeamLock);
    GRandomSource = std::move(source);
}

double ctrlRandom() {
    double r;
    {
        std::lock_guard lock(GSeamLock);
        // An empty source function falls back to the product generator.
        r = GRandomSource ? GRandomSource() : productRandom();
    }
    // Written as !(r >= 0) so that NaN, like any negative value, becomes 0. A value of 1 or more
    // becomes the largest double below 1, so the result stays in [0, 1) whatever a test source
    // returns.
    if (!(r >= 0.0))
        r = 0.0;
    if (r >= 1.0)
        r = std::nextafter(1.0, 0.0);
    return r;
}

uint16_t newSessionWord() {
    // Since r < 1, r x 65535 stays below 65535 and its floor is at most 65534; the min is a second
    // bound. For example, r = 0.5 gives 32767.
    return static_cast<uint16_t>(std::min(std::floor(ctrlRandom() * 65535.0), 65534.0));
}

void setCtrlClock(CtrlClock clock) {
    std::lock_guard lock(GSeamLock);
    GClock = std::move(clock);
}

QDateTime ctrlNow() {
    std::lock_guard lock(GSeamLock);
    return GClock ? GClock() : QDateTime::currentDateTime();
}

int ctrlAnswerTimeLimitMs() {
    return scaledMs(CtrlAnswerTimeLimitMs);
}

// ---------------------------------------------------------------------------------------------
// Passwords
// ---------------------------------------------------------------------------------------------
namespace {
// Length, offset and the random filler of a scrambled password record, then the characters.
template <typename Record> void fillPassword(Record& p, const QByteArray& chars, int maxLength) {
    const int n = static_cast<int>(chars.size());
    // A too-long text raises before any random draw and before the record is touched.
    if (n > maxLength)
        throw Exception(FmtLoadStr(sPasswordTooLong, maxLength));
    p.Length = static_cast<uint8_t>(n);
    // Offset runs 1..maxLength - n + 1, so the n characters end at index maxLength at most, inside
    // Password, and the byte at offset - 1 that the shift writes is never before index 0. For
    // maxLength 25, n 5 and r 0.5: lrint(10) + 1 = 11.
    p.Offset = static_cast<uint8_t>(std::lrint(ctrlRandom() * (maxLength - n)) + 1);
    // The whole array gets random bytes first. Scramble then overwrites the character positions,
    // so the bytes around them stay random filler.
    for (uint8_t& b : p.Password)
        b = randomByte();
    scramble(p.Password, p.Offset, chars);
}
} // namespace

TCtrlPassword TCtrl::StrToCtrlPassword(const QByteArray& APassword) {
    // Checked here as well, so a too-long password raises before the Trash bytes draw from the
    // random source.
    if (APassword.size() > CtrlPasswordMaxLength)
        throw Exception(FmtLoadStr(sPasswordTooLong, CtrlPasswordMaxLength));
    TCtrlPassword p{};
    for (uint8_t& b : p.Trash)
        b = randomByte();
    fillPassword(p, APassword, CtrlPasswordMaxLength);
    return p;
}

TCtrlPassAsk TCtrl::StrToCtrlPassAsk(const QByteArray& APassword) {
    TCtrlPassAsk p{};
    fillPassword(p, APassword, CtrlPassAskMaxLength);
    return p;
}

int TCtrl::getPasswordLength() {
    return 30;
}

// ---------------------------------------------------------------------------------------------
// Requests and answers
// ---------------------------------------------------------------------------------------------
void TCtrl::Write(TcpClient& ATCPClient, const void* ABuffer, int ASizeOfBuffer) {
    // A controller that stops taking bytes fails the command as one that does not answer.
    ATCPClient.WriteBlock(ABuffer, static_cast<size_t>(std::max(ASizeOfBuffer, 0)),
                          ctrlAnswerTimeLimitMs());
}

// Sends the whole request in one block, with the answer limit as the write timeout.
void TCtrl::Write(TcpClient& ATCPClient, const QByteArray& request) {
    Write(ATCPClient, request.constData(), static_cast<int>(request.size()));
}

int TCtrl::ReadCtrlAnswer(TcpClient& ATCPClient, uint8_t* AAnswer, int AAnswerSize,
                          uint8_t& CtrlType, const ReadAnswerOptions& options) {
    // The header length follows the caller's controller type, not anything in the answer.
    const int headerLen = CmdHeaderLength(CtrlType);
    if (AAnswerSize < headerLen)
        throw Exception(FmtLoadStr(sAnswerBufferTooSmall, AAnswerSize, headerLen));
    // The caller must have put the request's header into the buffer beforehand. Its family and
    // type bytes name the command that the answer must carry.
    const uint8_t expFamily = AAnswer[4];
    const uint8_t expType = AAnswer[5];

    // Empty polls are counted, not timed; still-working headers do not reset the count.
    int waited = 0;
    CmdAnswerHeader header;
    for (;;) {
        if (!ATCPClient.CheckForDataOnSource(options.pollTimeMs)) {
            // Without a limit nothing is counted, so a wait of any length cannot overflow.
            if (options.noTimeLimit)
                continue;
            // Only empty polls add up. With 150 ms steps and a 30000 ms limit, the 201st empty
            // poll (30150 ms) raises, while polls that read a still-working header add nothing.
            waited += options.pollTimeMs;
            if (waited > ctrlAnswerTimeLimitMs())
                raiseTimedOut();
            continue;
        }
        readBounded(ATCPClient, AAnswer, headerLen);
        header = decodeAnswerHeader(AAnswer, headerLen);
        // A still-working header is read, dropped and polling goes on; any other header ends the
        // loop.
        if (!isStillWorking(header))
            break;
    }
    checkAnswerCommand(header, expFamily, expType);

    const int dataSize = header.dataSize;
    // An answer without data raises, since the result code is its first data byte.
    if (dataSize == 0)
        throw TExCtrl(LoadStr(sCtrlAnswerNoData));
    // All DataSize bytes are read even when the buffer holds fewer, so the stream stays at the
    // start of the next answer; only the first `stored` bytes reach the caller. For example, a
    // 24-byte buffer, a 16-byte header and DataSize 2 give stored 2.
    std::vector<uint8_t> data(static_cast<size_t>(dataSize));
    readBounded(ATCPClient, data.data(), dataSize);
    const int stored = std::min(dataSize, AAnswerSize - headerLen);
    std::memcpy(AAnswer + headerLen, data.data(), static_cast<size_t>(stored));

    // The result code is examined on the full data, not just the stored part. The one exception is
    // the port whose answers skip this check.
    if (ATCPClient.Port() != CtrlTcpPortNoCodeCheck)
        CheckCtrlAnswer(data.data(), dataSize, options.raiseOnError, CtrlType, options.checkType);
    // Without keepHeader, the stored data moves to the front of the buffer over the header.
    // memmove is used because the two ranges overlap.
    if (!options.keepHeader)
        std::memmove(AAnswer, AAnswer + headerLen, static_cast<size_t>(stored));
    return stored;
}

void TCtrl::CheckCtrlAnswer(const uint8_t* AData, int ADataSize, bool ARaiseOnError,
                            uint8_t& CtrlType, bool CheckType) {
    // With no data there is no result code to check.
    if (ADataSize < 1)
        return;
    const uint8_t oldType = CtrlType;
    const uint8_t code = AData[0];
    if (code != 0) {
        if (!ARaiseOnError)
            return;
        TExCtrlError e(LoadStr(sCtrlResponseCode) +
                       Format(QStringLiteral("%d (%s)"), int(code),
                              TExCtrlError::GetErrorDescription(code).toUtf8().constData()));
        e.ErrorCode = code;
        // In a long-form error answer, the second byte is kept as the controller's type.
        if (IsLongHeaderType(CtrlType) && ADataSize >= 2)
            e.CtrlTypeOnJumper = AData[1];
        throw e;
    }
    // A successful two-byte answer carries the controller's type. CtrlType is updated before the
    // comparison, so the caller sees the reported type even when a mismatch raises. A caller type
    // of EmptyModelCtrlType accepts any type.
    if (ADataSize == 2 && ARaiseOnError) {
        CtrlType = AData[1];
        if (CheckType && oldType != EmptyModelCtrlType && AData[1] != oldType) {
            TExCtrlError e{QString()};
            e.ErrorCode = 0;
            e.CtrlTypeOnJumper = AData[1];
            throw e;
        }
    }
}

int TCtrl::ReadCtrlData(TcpClient& ATCPClient, uint8_t* ABuffer, int bufferSize, int AHeaderSize,
                        int ATimeOut, uint8_t CtrlType, const uint8_t (&AExpectedHeader)[8]) {
    if (AHeaderSize < static_cast<int>(sizeof(TCtrlCmdHeader)) || bufferSize < AHeaderSize)
        throw Exception(FmtLoadStr(sAnswerBufferTooSmall, bufferSize, AHeaderSize));
    // Only the first wait uses ATimeOut. Once data has appeared, headers are read back to back
    // under the answer limit, and still-working ones are skipped.
    if (!ATCPClient.CheckForDataOnSource(ATimeOut))
        raiseTimedOut();
    CmdAnswerHeader header;
    do {
        readBounded(ATCPClient, ABuffer, AHeaderSize);
        header = decodeAnswerHeader(ABuffer, AHeaderSize);
    } while (isStillWorking(header));
    checkAnswerCommand(header, AExpectedHeader[4], AExpectedHeader[5]);
    if (!IsShortHeaderType(CtrlType) && !IsLongHeaderType(CtrlType))
        return AHeaderSize;
    // The data goes to the start of ABuffer, over the header, and the return value counts data
    // bytes only.
    const int dataSize = header.dataSize;
    std::vector<uint8_t> data(static_cast<size_t>(dataSize));
    readBounded(ATCPClient, data.data(), dataSize);
    const int stored = std::min(dataSize, bufferSize);
    if (stored > 0)
        std::memcpy(ABuffer, data.data(), static_cast<size_t>(stored));
    return stored;
}

// ---------------------------------------------------------------------------------------------
// Configuration values
// ---------------------------------------------------------------------------------------------
QVariant DecodeCtrlConfig(uint8_t resType, bool longForm, const uint8_t* data, int stored,
                          int dataSize, int realSize) {
    const auto need = [&](int n) {
        if (stored < n)
            throw TExCtrl(FmtLoadStr(sCtrlAnswerTooShort, stored, n));
    };
    // Value bytes from p3 on: RealSize (long form) is trusted only up to DataSize, and no byte
    // is used that the answer did not carry.
    int m = (longForm ? std::min(realSize, dataSize) : dataSize) - 3;
    // m counts the value bytes from index 3 on. In the short form, DataSize 7 with 7 bytes stored
    // gives m = 4. In the long form, RealSize 5 with DataSize 16 gives m = 2.
    m = std::min(m, stored - 3);
    switch (resType) {
    case 0x01:
        need(7);
        return QStringLiteral("%1.%2.%3.%4").arg(data[3]).arg(data[4]).arg(data[5]).arg(data[6]);
    case 0x20: {
        QStringList parts;
        // The value bytes are joined last byte first: with m 4, data[6].data[5].data[4].data[3].
        // With m 0 or less, the loop does not run and the text is empty.
        for (int i = m + 2; i >= 3; --i)
            parts << QString::number(data[i]);
        return parts.join(QLatin1Char('.'));
    }
    case 0x21:
        // In the short form, this resource is left unassigned.
        if (!longForm)
            return {};
        need(4);
        return int(data[3]);
    case 0x19:
        if (!longForm)
            return {};
        if (m <= 0)
            return -1;
        // Takes the last value byte: with m 2, that is data[4].
        return QString::number(data[m + 2]);
    default:
        return {};
    }
}
