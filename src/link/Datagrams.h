// The UDP datagrams of the controller search and the port-state request, the text converters
// behind them, the UDP ports and the list of local IPv4 interfaces.
#pragma once

#include <QList>
#include <QString>

#include <bit>
#include <cstdint>

// All multi-byte numbers are little-endian; addresses are four bytes, first number of the dotted
// text first; a MAC address is six bytes, first pair of the text first. The records are packed:
// read their multi-byte fields by value (a reference to one would be misaligned).
static_assert(std::endian::native == std::endian::little,
              "the datagram records are laid out for a little-endian host");

// The signature of a request datagram, and of the port-state answer.
constexpr uint16_t UdpSignatureRequest = 0x00F1;
constexpr uint16_t UdpSignatureAnswer = 0x00F2;

#pragma pack(push, 1)
struct TUDP_HEADER {
    uint16_t Signature; // UdpSignatureRequest in requests
    uint8_t Facility;   // 1 discovery, 2 port state
    uint8_t CmdType;    // 1
    uint16_t DataSize;  // data bytes after the header
};

// Request and answer on UDPPort.
struct TUDP_FIND_CTRL {
    uint16_t Signature;
    uint8_t Facility;
    uint8_t CmdType;
    uint8_t IPAddress[4];
    uint8_t NetMask[4];
    uint8_t Router[4];
    uint8_t MACAddress[6];
    uint8_t CtrlType;
    uint8_t Reserved1[7];
    uint32_t CardCapacity;
    uint32_t Reserved2;
};

// Request and answer on UDPPortEx.
struct TUDP_FIND_CTRL_EX {
    uint16_t Signature;
    uint8_t Facility;
    uint8_t CmdType;
    uint8_t IPAddress[4];
    uint8_t NetMask[4];
    uint8_t Router[4];
    uint8_t MACAddress[6];
    uint8_t CtrlType;
    uint8_t Reserved[128];
};
#pragma pack(pop)

static_assert(sizeof(TUDP_HEADER) == 6);
static_assert(sizeof(TUDP_FIND_CTRL) == 38);
static_assert(sizeof(TUDP_FIND_CTRL_EX) == 151);

// Fill a request: signature, controller type, facility, command type, MAC text and the three
// address texts. For type 0xFF bytes 23..37 become FF, for type 0 they become 00; any other type
// leaves them as the buffer held them.
void MakeFindCtrlRequest(uint16_t signature, uint8_t ctrlType, uint8_t facility, uint8_t cmdType,
                         const QString& mac, const QString& ip, const QString& mask,
                         const QString& router, TUDP_FIND_CTRL& buf);
// The same for the long request; bytes 23..150 always become FF.
void MakeFindCtrlRequestEx(uint16_t signature, uint8_t ctrlType, uint8_t facility, uint8_t cmdType,
                           const QString& mac, const QString& ip, const QString& mask,
                           const QString& router, TUDP_FIND_CTRL_EX& buf);
void MakeUDPHeader(uint16_t signature, uint8_t facility, uint8_t cmdType, uint16_t dataSize,
                   TUDP_HEADER& buf);

// Dotted text to a value whose bytes in memory are the four numbers in text order. Reads each
// number through a fixed window of up to three characters; a number that does not parse ends the
// parse and leaves it and the later ones 0. Never raises.
uint32_t StrToIPBytes(const QString& text);
// "aa:bb:cc:dd:ee:ff" to "aabbccddeeff": every third character dropped, separators not looked at.
QString MACStrToHex(const QString& mac);
// Twelve hexadecimal digits to six bytes; a pair that is not two hexadecimal digits gives 0.
void HexToMACBytes(const QString& hex, uint8_t (&mac)[6]);
// An address in network byte order to its dotted text.
QString IPIntToStr(uint32_t address);

// One line of the local interface list: the dotted address and the address itself (network
// byte order).
struct NetInterfaceLine {
    QString Text;
    uint32_t Address = 0;
};
// Appends one line per local IPv4 address of an interface that is up and not a loopback, in the
// system's order. Raises TExSocketJRV when the system cannot list them.
void EnumNetInterfaces(QList<NetInterfaceLine>& AList);

// Seconds to wait for each discovery answer; 0 until the Find controllers window sets it.
extern int32_t UDPTimeOutSec;

// The UDP ports of the search and the port-state query (18900 and 19900 from unit start).
extern int32_t UDPPort;
extern int32_t UDPPortEx;
