// The discovery datagrams: builders byte for byte, the text converters, the interface list.
#include "netrig.h"
#include "updHardware64r.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>

namespace {

// Copies the object's bytes as they lie in memory, padding included, so each comparison checks the
// exact layout a datagram would carry.
template <class T> QByteArray bytesOf(const T& rec) {
    return QByteArray(reinterpret_cast<const char*>(&rec), sizeof rec);
}

// Spaces are removed first so expected bytes can be grouped by field; fromHex then reads the
// remaining digits in pairs.
QByteArray hex(const char* h) {
    return QByteArray::fromHex(QByteArray(h).replace(' ', ""));
}

QByteArray ipBytes(const QString& text) {
    const uint32_t v = StrToIPBytes(text);
    return QByteArray(reinterpret_cast<const char*>(&v), 4);
}

// --- Builders ----------------------------------------------------------------------------------

TEST(Datagrams, RecordLayout) {
    // Pins the packed layout: three 4-byte addresses run from offset 4 to 16, the 6-byte MAC ends
    // at 22 where the one-byte type sits, and the long record's Reserved follows right after it at
    // 23, so no padding is inserted between these fields.
    EXPECT_EQ(offsetof(TUDP_FIND_CTRL, IPAddress), 4u);
    EXPECT_EQ(offsetof(TUDP_FIND_CTRL, MACAddress), 16u);
    EXPECT_EQ(offsetof(TUDP_FIND_CTRL, CtrlType), 22u);
    EXPECT_EQ(offsetof(TUDP_FIND_CTRL, CardCapacity), 30u);
    EXPECT_EQ(offsetof(TUDP_FIND_CTRL, Reserved2), 34u);
    EXPECT_EQ(offsetof(TUDP_FIND_CTRL_EX, Reserved), 23u);
    EXPECT_EQ(offsetof(TUDP_HEADER, DataSize), 4u);
}

// Each buffer is filled with 0x33 first, so any byte a builder leaves unwritten would show up in
// the comparison. The first argument is stored low byte first (0xF1 gives F1 00), the third and
// fourth become single bytes, hence the common prefix F1 00 01 01, and the second argument is the
// byte at offset 22.
TEST(Datagrams, RequestsOnTheWire) {
    const QString ffMac = QStringLiteral("FF:FF:FF:FF:FF:FF");
    const QString ffIP = QStringLiteral("255.255.255.255");
    const QString zeroMac = QStringLiteral("00:00:00:00:00:00");
    const QString zeroIP = QStringLiteral("0.0.0.0");

    // Whatever the buffers held before must not matter.
    TUDP_FIND_CTRL shortReq;
    TUDP_FIND_CTRL_EX longReq;

    std::memset(&shortReq, 0x33, sizeof shortReq);
    // Type 0xFF with all-ones texts: the 34 bytes after the prefix are all FF, so the 15 bytes
    // behind the type byte are overwritten too, unlike type 5 in the next test.
    MakeFindCtrlRequest(0xF1, 0xFF, 1, 1, ffMac, ffIP, ffIP, ffIP, shortReq);
    EXPECT_EQ(bytesOf(shortReq), hex("F1000101") + QByteArray(34, '\xFF'));

    std::memset(&shortReq, 0x33, sizeof shortReq);
    // Type 0 with all-zero texts clears the whole body, the tail behind the type byte included.
    MakeFindCtrlRequest(0xF1, 0, 1, 1, zeroMac, zeroIP, zeroIP, zeroIP, shortReq);
    EXPECT_EQ(bytesOf(shortReq), hex("F1000101") + QByteArray(34, '\0'));

    std::memset(&longReq, 0x33, sizeof longReq);
    MakeFindCtrlRequestEx(0xF1, 0xFF, 1, 1, ffMac, ffIP, ffIP, ffIP, longReq);
    EXPECT_EQ(bytesOf(longReq), hex("F1000101") + QByteArray(147, '\xFF'));

    std::memset(&longReq, 0x33, sizeof longReq);
    // Type 0 in the long record gives 19 zero bytes (12 address bytes, 6 MAC bytes, the type byte)
    // followed by a 128-byte tail of FF.
    MakeFindCtrlRequestEx(0xF1, 0, 1, 1, zeroMac, zeroIP, zeroIP, zeroIP, longReq);
    EXPECT_EQ(bytesOf(longReq), hex("F1000101") + QByteArray(19, '\0') + QByteArray(128, '\xFF'));

    TUDP_HEADER header;
    std::memset(&header, 0x33, sizeof header);
    // All six bytes are written and none of the 0x33 fill survives; the first and last arguments
    // are 16-bit values stored low byte first, so 0x1234 and 0x0102 become 34 12 and 02 01.
    MakeUDPHeader(0xF1, 2, 1, 0, header);
    EXPECT_EQ(bytesOf(header), hex("F1 00 02 01 00 00"));
    MakeUDPHeader(0x1234, 7, 8, 0x0102, header);
    EXPECT_EQ(bytesOf(header), hex("34 12 07 08 02 01"));
}

// With type 5 the short builder writes only up to and including the type byte at offset 22; the
// remaining 15 bytes keep their 0x55 fill.
TEST(Datagrams, OtherTypesKeepTheBufferTail) {
    TUDP_FIND_CTRL req;
    std::memset(&req, 0x55, sizeof req);
    MakeFindCtrlRequest(0xABCD, 5, 3, 4, QStringLiteral("0a:1b:2c:3d:4e:5f"),
                        QStringLiteral("192.168.1.10"), QStringLiteral("255.255.255.0"),
                        QStringLiteral("192.168.1.1"), req);
    EXPECT_EQ(bytesOf(req),
              hex("CD AB 03 04  C0 A8 01 0A  FF FF FF 00  C0 A8 01 01  0A 1B 2C 3D 4E 5F  05") +
                  QByteArray(15, '\x55'));

    // The long request fills its tail whatever the type.
    TUDP_FIND_CTRL_EX ex;
    std::memset(&ex, 0x55, sizeof ex);
    MakeFindCtrlRequestEx(0xF1, 5, 1, 1, QStringLiteral("00:11:22:33:44:55"),
                          QStringLiteral("10.0.0.5"), QStringLiteral("255.0.0.0"),
                          QStringLiteral("10.0.0.1"), ex);
    EXPECT_EQ(bytesOf(ex),
              hex("F1 00 01 01  0A 00 00 05  FF 00 00 00  0A 00 00 01  00 11 22 33 44 55  05") +
                  QByteArray(128, '\xFF'));
}

// --- Converters --------------------------------------------------------------------------------

TEST(Datagrams, StrToIPBytesReadsFixedWindows) {
    // The rows show the rule: up to three digits per octet, one character after each octet skipped
    // unread, a failed number stops the parse and leaves the later octets 0, only the low 8 bits
    // kept (300 is 0x12C, stored as 2C), text beyond four octets ignored, and leading zeros read
    // as decimal.
    const struct {
        const char* text;
        const char* bytes;
    } cases[] = {
        {"192.168.1.10", "C0 A8 01 0A"},
        {"255.255.255.255", "FF FF FF FF"},
        {"0.0.0.0", "00 00 00 00"},
        {"1.2.3", "01 02 03 00"},      // the fourth window is empty
        {"10.0.x.1", "0A 00 00 00"},   // a non-number ends the parse
        {"1.2.3.300", "01 02 03 2C"},  // the low 8 bits
        {"1234.1.1.1", "7B 00 00 00"}, // the dots are never tested: "4" is skipped, "." fails
        {"", "00 00 00 00"},
        {"1.2.3.4.5", "01 02 03 04"},
        {"01.002.3.4", "01 02 03 04"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ipBytes(QString::fromLatin1(c.text)), hex(c.bytes)) << c.text;
}

// MACStrToHex drops the separators without looking at them and keeps the pairs unchecked ("zz"
// passes through); in every row HexToMACBytes writes all six bytes, so none of the 0x77 fill
// survives and missing pairs become 00.
TEST(Datagrams, MACTextToBytes) {
    const struct {
        const char* text;
        const char* hexText;
        const char* bytes;
    } cases[] = {
        {"FF:FF:FF:FF:FF:FF", "FFFFFFFFFFFF", "FF FF FF FF FF FF"},
        {"00:11:22:33:44:55", "001122334455", "00 11 22 33 44 55"},
        {"00-11-22-33-44-55", "001122334455", "00 11 22 33 44 55"}, // separators not read
        {"0a:1b:2c:3d:4e:5f", "0a1b2c3d4e5f", "0A 1B 2C 3D 4E 5F"},
        {"00:11", "0011", "00 11 00 00 00 00"}, // short text
        {"", "", "00 00 00 00 00 00"},
        {"zz:11:22:33:44:55", "zz1122334455", "00 11 22 33 44 55"},
    };
    for (const auto& c : cases) {
        const QString h = MACStrToHex(QString::fromLatin1(c.text));
        EXPECT_EQ(h, QString::fromLatin1(c.hexText)) << c.text;
        uint8_t mac[6];
        std::memset(mac, 0x77, sizeof mac);
        HexToMACBytes(h, mac);
        EXPECT_EQ(QByteArray(reinterpret_cast<char*>(mac), 6), hex(c.bytes)) << c.text;
    }
    // Digits of either case are accepted, each pair fills its own byte by position so a bad pair
    // leaves a 00 gap, and digits past the twelfth are ignored.
    const struct {
        const char* text;
        const char* bytes;
    } pairs[] = {
        {"0011aabbCCdd", "00 11 AA BB CC DD"},
        {"00GG22", "00 00 22 00 00 00"}, // a bad pair gives 0, the next pair still counts
        {"0011a", "00 11 00 00 00 00"},  // half a pair
        {"0011223344556677", "00 11 22 33 44 55"},
    };
    for (const auto& c : pairs) {
        uint8_t mac[6];
        std::memset(mac, 0x77, sizeof mac);
        HexToMACBytes(QString::fromLatin1(c.text), mac);
        EXPECT_EQ(QByteArray(reinterpret_cast<char*>(mac), 6), hex(c.bytes)) << c.text;
    }
}

// StrToIPBytes and IPIntToStr use the same byte order, so the text survives the round trip;
// all-ones and zero cover both ends of the range.
TEST(Datagrams, IPIntToStr) {
    EXPECT_EQ(IPIntToStr(StrToIPBytes(QStringLiteral("192.168.1.10"))),
              QStringLiteral("192.168.1.10"));
    EXPECT_EQ(IPIntToStr(0xFFFFFFFFu), QStringLiteral("255.255.255.255"));
    EXPECT_EQ(IPIntToStr(0), QStringLiteral("0.0.0.0"));
}

// Expects the port and timeout globals at their initial values, so this fails if earlier code in
// the same process has changed them.
TEST(Datagrams, GlobalsAtUnitStart) {
    EXPECT_EQ(UDPPort, 18900);
    EXPECT_EQ(UDPPortEx, 19900);
    EXPECT_EQ(UDPTimeOutSec, 0);
}

// --- The interface list (in the rig) -----------------------------------------------------------

TEST(EnumNetInterfaces, SeesExactlyTheRigsAddresses) {
    NETRIG_GET(rig);
    ASSERT_TRUE(rig->setLinks({{{QStringLiteral("10.77.1.1/24"), QStringLiteral("10.77.3.1/24")},
                                {QStringLiteral("10.77.1.10/24")}},
                               {{QStringLiteral("10.77.2.1/24")}, {QStringLiteral("10.77.2.10")}},
                               {{QStringLiteral("10.77.4.1/24")}, {}}}));
    ASSERT_TRUE(rig->setProgramLinkUp(2, false));

    // The expected size 4 is this entry plus the three addresses found.
    QList<NetInterfaceLine> list{{QStringLiteral("kept"), 7}}; // appended to, not cleared
    EnumNetInterfaces(list);
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list[0].Text, QStringLiteral("kept"));
    QStringList texts;
    for (qsizetype i = 1; i < list.size(); ++i) {
        texts << list[i].Text;
        // Address holds the same 32-bit value inet_addr returns for the text, i.e. network byte
        // order.
        EXPECT_EQ(list[i].Address, ::inet_addr(list[i].Text.toLatin1().constData()));
    }
    // Sorted because enumeration order is not part of what is checked; both addresses of the first
    // link appear as separate entries.
    texts.sort();
    // Loopback, the interface that is down and the IPv6 link-local addresses are left out.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("10.77.1.1"), QStringLiteral("10.77.2.1"),
                                  QStringLiteral("10.77.3.1")}));

    ASSERT_TRUE(rig->setLinks(netrig::defaultLinks()));
    list.clear();
    EnumNetInterfaces(list);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].Text, QStringLiteral("10.77.1.1"));
}

} // namespace
