// Address and MAC texts: the two address parses (the socket layer's, which refuses what is no
// address, and the discovery requests', which never refuses), the MAC text to its hexadecimal
// digits and to bytes, and the texts the program makes of bytes, read back.
//
// Input: six MAC bytes, four address bytes, then a text (read as UTF-8 and as Latin-1).
#include "FindAnswers.h"
#include "FuzzInput.h"
#include "updHardware64r.h"
#include "updSockets.h"

#include <QRegularExpression>

#include <cstring>

namespace {

using fuzz::check;

int hexValue(QChar c) {
    bool ok = false;
    const int v = QString(c).toInt(&ok, 16);
    return ok && c.unicode() < 0x80 ? v : -1;
}

void checkAddressText(const QString& text) {
    const uint32_t loose = StrToIPBytes(text);
    // Whatever it gave reads back from its dotted text.
    check(StrToIPBytes(IPIntToStr(loose)) == loose, "loose parse round trip", text);

    uint32_t strict = 0;
    try {
        strict = TSocketJRV::StrToIP(text);
    } catch (const TExSocketJRV& e) {
        check(e.ErrCode() == 0, "a refused address names a system error", text);
        return;
    }
    check(strict != 0xFFFFFFFFu, "the broadcast address is taken", text);
    const QString dotted = TSocketJRV::IPToStr(static_cast<int32_t>(strict));
    check(TSocketJRV::StrToIP(dotted) == strict, "address round trip", text);
    check(StrToIPBytes(dotted) == strict, "the two parses differ on a dotted address", dotted);
    // On four plain decimal numbers, and nothing else, the two parses agree (a leading zero makes
    // an octal number for the socket layer's parse, as for inet_addr).
    static const QRegularExpression plain(
        QStringLiteral("\\A(0|[1-9][0-9]{0,2})(\\.(0|[1-9][0-9]{0,2})){3}\\z"));
    if (plain.match(text).hasMatch())
        check(StrToIPBytes(text) == strict, "the two parses differ", text);
}

void checkMacText(const QString& text) {
    const QString hex = MACStrToHex(text);
    QString expected;
    for (qsizetype p = 0; p < 16; p += 3)
        expected += text.mid(p, 2);
    check(hex == expected, "hexadecimal digits of a MAC text", text);
    uint8_t mac[6];
    std::memset(mac, 0xEE, sizeof mac);
    HexToMACBytes(hex, mac);
    for (int k = 0; k < 6; ++k) {
        const qsizetype at = 2 * k;
        const int hi = at + 1 < hex.size() ? hexValue(hex[at]) : -1;
        const int lo = at + 1 < hex.size() ? hexValue(hex[at + 1]) : -1;
        check(mac[k] == (hi >= 0 && lo >= 0 ? hi * 16 + lo : 0), "MAC byte", text);
    }
}

void checkMacBytes(const std::vector<uint8_t>& bytes) {
    if (bytes.size() < 6)
        return;
    // The discovery list's text of a MAC address reads back as its bytes, in either case.
    const QString text = MacText(bytes.data());
    for (const QString& t : {text, text.toUpper()}) {
        uint8_t mac[6];
        HexToMACBytes(MACStrToHex(t), mac);
        check(std::memcmp(mac, bytes.data(), 6) == 0, "MAC round trip", t);
    }
}

void checkAddressBytes(const std::vector<uint8_t>& bytes) {
    if (bytes.size() < 4)
        return;
    uint32_t address;
    std::memcpy(&address, bytes.data(), 4);
    const QString dotted = DottedText(bytes.data());
    check(dotted == IPIntToStr(address), "two texts of one address", dotted);
    check(StrToIPBytes(dotted) == address, "dotted text round trip", dotted);
    if (address != 0xFFFFFFFFu)
        check(TSocketJRV::StrToIP(dotted) == address, "address round trip", dotted);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    checkMacBytes(in.bytes(6));
    checkAddressBytes(in.bytes(4));
    const std::vector<uint8_t> rest = in.rest();
    const QByteArray raw = fuzz::rawArray(rest);
    for (const QString& text : {QString::fromUtf8(raw), QString::fromLatin1(raw)}) {
        try {
            checkAddressText(text);
            checkMacText(text);
        } catch (const std::exception& e) {
            check(false, "unexpected exception", QString::fromUtf8(e.what()));
        }
    }
    return 0;
}
