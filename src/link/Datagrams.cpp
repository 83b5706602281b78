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
void fillAddresses(const QString& AMACAddress, const QString& AIPAddress, const QString& ANetMask,
                   const QString& ARouter, uint8_t (&ip)[4], uint8_t (&mask)[4],
                   uint8_t (&router)[4], uint8_t (&mac)[6]) {
    HexToMACBytes(MACStrToHex(AMACAddress), mac);
    const uint32_t a = StrToIPBytes(AIPAddress);
    const uint32_t m = StrToIPBytes(ANetMask);
    const uint32_t r = StrToIPBytes(ARouter);
    std::memcpy(ip, &a, 4);
    std::memcpy(mask, &m, 4);
    std::memcpy(router, &r, 4);
}

// A window of the dotted text as a decimal number: an optional sign and digits, nothing else.
std::optional<int> decimal(const QString& w) {
    bool ok = false;
    if (w.isEmpty())
        return std::nullopt;
    for (qsizetype i = 0; i < w.size(); ++i) {
        const QChar c = w[i];
        const bool sign = i == 0 && (c == QLatin1Char('+') || c == QLatin1Char('-'));
        if (!sign && !(c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            return std::nullopt;
    }
    const int v = w.toInt(&ok, 10);
    return ok ? std::optional<int>(v) : std::nullopt;
}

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

void MakeFindCtrlRequest(uint16_t ASignature, uint8_t ACtrlType, uint8_t AFacility,
                         uint8_t ACmdType, const QString& AMACAddress, const QString& AIPAddress,
                         const QString& ANetMask, const QString& ARouter, TUDP_FIND_CTRL& ABuf) {
    ABuf.Signature = ASignature;
    ABuf.CtrlType = ACtrlType;
    ABuf.Facility = AFacility;
    ABuf.CmdType = ACmdType;
    fillAddresses(AMACAddress, AIPAddress, ANetMask, ARouter, ABuf.IPAddress, ABuf.NetMask,
                  ABuf.Router, ABuf.MACAddress);
    if (ACtrlType == 0xFF || ACtrlType == 0) {
        const uint8_t fill = ACtrlType;
        std::memset(ABuf.Reserved1, fill, sizeof ABuf.Reserved1);
        ABuf.CardCapacity = ACtrlType ? 0xFFFFFFFFu : 0;
        ABuf.Reserved2 = ABuf.CardCapacity;
    }
}

void MakeFindCtrlRequestEx(uint16_t ASignature, uint8_t ACtrlType, uint8_t AFacility,
                           uint8_t ACmdType, const QString& AMACAddress, const QString& AIPAddress,
                           const QString& ANetMask, const QString& ARouter,
                           TUDP_FIND_CTRL_EX& ABuf) {
    ABuf.Signature = ASignature;
    ABuf.Facility = AFacility;
    ABuf.CmdType = ACmdType;
    fillAddresses(AMACAddress, AIPAddress, ANetMask, ARouter, ABuf.IPAddress, ABuf.NetMask,
                  ABuf.Router, ABuf.MACAddress);
    ABuf.CtrlType = ACtrlType;
    std::memset(ABuf.Reserved, 0xFF, sizeof ABuf.Reserved);
}

void MakeUDPHeader(uint16_t ASignature, uint8_t AFacility, uint8_t ACmdType, uint16_t ADataSize,
                   TUDP_HEADER& ABuf) {
    ABuf.Signature = ASignature;
    ABuf.Facility = AFacility;
    ABuf.CmdType = ACmdType;
    ABuf.DataSize = ADataSize;
}

uint32_t StrToIPBytes(const QString& AIP) {
    uint8_t octets[4] = {0, 0, 0, 0};
    qsizetype pos = 0; // counted from 0 here
    for (uint8_t& octet : octets) {
        QString w = AIP.mid(pos, 3);
        qsizetype step = 4;
        if (w.contains(QLatin1Char('.'))) {
            w = AIP.mid(pos, 2);
            step = 3;
            if (w.contains(QLatin1Char('.'))) {
                w = AIP.mid(pos, 1);
                step = 2;
            }
        }
        const std::optional<int> v = decimal(w);
        if (!v)
            break;
        octet = static_cast<uint8_t>(*v & 0xFF);
        pos += step;
    }
    uint32_t r;
    std::memcpy(&r, octets, 4);
    return r;
}

QString MACStrToHex(const QString& AMAC) {
    QString r;
    for (qsizetype p = 0; p < 16; p += 3)
        r += AMAC.mid(p, 2);
    return r;
}

void HexToMACBytes(const QString& AHex, uint8_t (&AMAC)[6]) {
    for (int k = 0; k < 6; ++k) {
        AMAC[k] = 0;
        if (2 * k + 1 >= AHex.size())
            continue;
        const int hi = hexDigit(AHex[2 * k]);
        const int lo = hexDigit(AHex[2 * k + 1]);
        if (hi >= 0 && lo >= 0)
            AMAC[k] = static_cast<uint8_t>(hi * 16 + lo);
    }
}

QString IPIntToStr(uint32_t AIP) {
    return TSocketJRV::IPToStr(static_cast<int32_t>(AIP));
}

void EnumNetInterfaces(QList<TNetInterfaceLine>& AList) {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        TSocketJRV::ThrowSocketError(QStringLiteral("Unable to enumerate network interfaces."));
    QList<TNetInterfaceLine> lines;
    for (const ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET)
            continue;
        if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK))
            continue;
        sockaddr_in sa;
        std::memcpy(&sa, i->ifa_addr, sizeof sa);
        lines.append({IPIntToStr(sa.sin_addr.s_addr), sa.sin_addr.s_addr});
    }
    ::freeifaddrs(list);
    AList.append(lines);
}
