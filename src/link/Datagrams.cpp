// The discovery datagrams: request builders, the text-to-byte converters behind them, and the
// list of local IPv4 interfaces.
#include "updHardware64r.h"
#include "updSockets.h"

#include <arpa/inet.h>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <optional>

int32_t UDPTimeOutSec = 0;

namespace {

// Bytes 4..21 of both find records: the three addresses and the MAC address.
void fillAddresses(const QString& mac, const QString& ip, const QString& mask,
                   const QString& router, uint8_t (&ipBytes)[4], uint8_t (&maskBytes)[4],
                   uint8_t (&routerBytes)[4], uint8_t (&macBytes)[6]) {
    // The MAC text goes through two steps: separators dropped, then hexadecimal pairs to bytes,
    // e.g. "00:1a:2b:3c:4d:5e" becomes "001a2b3c4d5e" and then {0x00,0x1a,0x2b,0x3c,0x4d,0x5e}.
    HexToMACBytes(MACStrToHex(mac), macBytes);
    const uint32_t a = StrToIPBytes(ip);
    const uint32_t m = StrToIPBytes(mask);
    const uint32_t r = StrToIPBytes(router);
    std::memcpy(ipBytes, &a, 4);
    std::memcpy(maskBytes, &m, 4);
    std::memcpy(routerBytes, &r, 4);
}

// A window of the dotted text as a decimal number: an optional sign and digits, nothing else.
std::optional<int> decimal(const QString& w) {
    bool ok = false;
    if (w.isEmpty())
        return std::nullopt;
    // A sign is allowed only as the first character: "+5" passes this loop and "5-" does not.
    for (qsizetype i = 0; i < w.size(); ++i) {
        const QChar c = w[i];
        const bool sign = i == 0 && (c == QLatin1Char('+') || c == QLatin1Char('-'));
        if (!sign && !(c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            return std::nullopt;
    }
    // A lone "+" or "-" passes the loop, but toInt fails on it, so it gives nullopt as well.
    const int v = w.toInt(&ok, 10);
    return ok ? std::optional<int>(v) : std::nullopt;
}

// The value 0..15 of one hexadecimal digit of either case; -1 for any other character.
int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

} // namespace

void MakeFindCtrlRequest(uint16_t signature, uint8_t ctrlType, uint8_t facility, uint8_t cmdType,
                         const QString& mac, const QString& ip, const QString& mask,
                         const QString& router, TUDP_FIND_CTRL& buf) {
    buf.Signature = signature;
    buf.CtrlType = ctrlType;
    buf.Facility = facility;
    buf.CmdType = cmdType;
    fillAddresses(mac, ip, mask, router, buf.IPAddress, buf.NetMask, buf.Router, buf.MACAddress);
    // Only types 0xFF and 0 touch bytes 23..37, and the fill byte is the type itself: all FF or
    // all 00.
    if (ctrlType == 0xFF || ctrlType == 0) {
        const uint8_t fill = ctrlType;
        std::memset(buf.Reserved1, fill, sizeof buf.Reserved1);
        // Reserved2 takes CardCapacity's value, so bytes 30..37 match the Reserved1 fill.
        buf.CardCapacity = ctrlType ? 0xFFFFFFFFu : 0;
        buf.Reserved2 = buf.CardCapacity;
    }
}

void MakeFindCtrlRequestEx(uint16_t signature, uint8_t ctrlType, uint8_t facility, uint8_t cmdType,
                           const QString& mac, const QString& ip, const QString& mask,
                           const QString& router, TUDP_FIND_CTRL_EX& buf) {
    buf.Signature = signature;
    buf.Facility = facility;
    buf.CmdType = cmdType;
    fillAddresses(mac, ip, mask, router, buf.IPAddress, buf.NetMask, buf.Router, buf.MACAddress);
    buf.CtrlType = ctrlType;
    // Unlike the short request, the fill here does not depend on ctrlType.
    std::memset(buf.Reserved, 0xFF, sizeof buf.Reserved);
}

void MakeUDPHeader(uint16_t signature, uint8_t facility, uint8_t cmdType, uint16_t dataSize,
                   TUDP_HEADER& buf) {
    buf.Signature = signature;
    buf.Facility = facility;
    buf.CmdType = cmdType;
    buf.DataSize = dataSize;
}

uint32_t StrToIPBytes(const QString& text) {
    uint8_t octets[4] = {0, 0, 0, 0};
    qsizetype pos = 0; // counted from 0 here
    for (uint8_t& octet : octets) {
        QString w = text.mid(pos, 3);
        qsizetype step = 4;
        if (w.contains(QLatin1Char('.'))) {
            w = text.mid(pos, 2);
            step = 3;
            if (w.contains(QLatin1Char('.'))) {
                w = text.mid(pos, 1);
                step = 2;
            }
        }
        const std::optional<int> v = decimal(w);
        // Stopping here leaves this octet and all later ones 0, e.g. "10.x.0.1" gives 10,0,0,0.
        if (!v)
            break;
        // Only the low byte is kept: "300" gives 44 and "-1" gives 255.
        octet = static_cast<uint8_t>(*v & 0xFF);
        pos += step;
    }
    uint32_t r;
    // The bytes in memory stay in text order, which is network byte order; the value read on this
    // little-endian host has the first octet in its low byte.
    std::memcpy(&r, octets, 4);
    return r;
}

QString MACStrToHex(const QString& mac) {
    QString r;
    // p takes the values 0, 3, 6, 9, 12 and 15: six two-character pairs. A shorter text gives
    // fewer or empty pairs.
    for (qsizetype p = 0; p < 16; p += 3)
        r += mac.mid(p, 2);
    return r;
}

void HexToMACBytes(const QString& hex, uint8_t (&mac)[6]) {
    for (int k = 0; k < 6; ++k) {
        mac[k] = 0;
        // A hex text too short for this pair leaves the byte 0, so an empty text gives six zero
        // bytes.
        if (2 * k + 1 >= hex.size())
            continue;
        const int hi = hexDigit(hex[2 * k]);
        const int lo = hexDigit(hex[2 * k + 1]);
        if (hi >= 0 && lo >= 0)
            mac[k] = static_cast<uint8_t>(hi * 16 + lo);
    }
}

QString IPIntToStr(uint32_t address) {
    return TSocketJRV::IPToStr(static_cast<int32_t>(address));
}

void EnumNetInterfaces(QList<NetInterfaceLine>& AList) {
    ifaddrs* list = nullptr;
    // On failure it raises before anything is appended.
    if (::getifaddrs(&list) != 0)
        TSocketJRV::ThrowSocketError(QStringLiteral("Unable to enumerate network interfaces."));
    QList<NetInterfaceLine> lines;
    for (const ifaddrs* i = list; i; i = i->ifa_next) {
        // Entries without an address, and entries that are not IPv4, are skipped.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET)
            continue;
        if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK))
            continue;
        sockaddr_in sa;
        // The address is copied into a local sockaddr_in rather than read through a cast pointer.
        std::memcpy(&sa, i->ifa_addr, sizeof sa);
        lines.append({IPIntToStr(sa.sin_addr.s_addr), sa.sin_addr.s_addr});
    }
    ::freeifaddrs(list);
    // AList grows only after the whole walk, and only after the system list is freed.
    AList.append(lines);
}
