// The controller record, the model tables, the controller command protocol and the discovery
// datagram builders.
#pragma once

#include "updCommon.h"

#include <QString>

#include <cstdint>

class TcpClient;

// ---------------------------------------------------------------------------------------------
// Controller type groups
// ---------------------------------------------------------------------------------------------
// Types 1..14: the older controllers, 8-byte command header.
constexpr bool IsShortHeaderType(int ctrlType) { return ctrlType >= 1 && ctrlType <= 14; }
// Types 16..53 and 64..96: the newer controllers, 16-byte command header.
constexpr bool IsLongHeaderType(int ctrlType) {
    return (ctrlType >= 16 && ctrlType <= 53) || (ctrlType >= 64 && ctrlType <= 96);
}

// ---------------------------------------------------------------------------------------------
// Exceptions
// ---------------------------------------------------------------------------------------------
// The controller answered with an error code (or, on request, reported another type).
class TExCtrlError : public TExCtrl {
public:
    using TExCtrl::TExCtrl;
    uint8_t ErrorCode = 0;
    uint8_t CtrlTypeOnJumper = 0;

    // The text of a controller error code: the first match in CtrlErrors, otherwise
    // "Unknown error. Code 0x%.2x" filled with the code.
    static QString GetErrorDescription(int AError);
};

// ---------------------------------------------------------------------------------------------
// One controller
// ---------------------------------------------------------------------------------------------
class TCtrl {
public:
    QString FVersion;
    int64_t FVersionInteger = 0;
    QString FFileVersion;
    int64_t FFileVersionInteger = 0;
    QString FFactoryIPAddress;
    int64_t FFactoryIPInteger = 0;
    QString FIPAddress;
    int64_t FIPInteger = 0;   // first octet most significant, widened with its sign
    QString FIPNetMask;
    QString FIPRouter;
    QString FMACAddress;
    int64_t FMACAddressInt = 0;
    QString FModelName;
    QString FShortModelName;
    uint8_t FCtrlType = 0;
    uint8_t FUpdCtrlType = 0;
    QString FFullFileName;
    int32_t FHWCtrlVersion = 0;

    // --- Controller commands (class operations) ----------------------------------------------
};

// ---------------------------------------------------------------------------------------------
// Model tables
// ---------------------------------------------------------------------------------------------
struct TCtrlModelFirmwareInfo {
    QString ShortModelName;
    QString ModelName;
    int32_t HardwareVersion = 0;
    QString FileName;
    uint8_t CtrlType = 0;
    uint8_t UpdCtrlType = 0;
    QString VersionPO;
    int32_t VersionPOInt = 0;
};

constexpr int CtrlModelsHigh = 97;     // CtrlModels[1..97]; index 0 is not a row
constexpr int UpdCtrlModelsHigh = 61;  // UpdCtrlModels[1..61]; index 0 is not a row
constexpr uint8_t EmptyModelCtrlType = 97;

extern TCtrlModelFirmwareInfo CtrlModels[CtrlModelsHigh + 1];
extern TCtrlModelFirmwareInfo UpdCtrlModels[UpdCtrlModelsHigh + 1];

// Bounded look-ups: a code outside the table gives an empty row.
const TCtrlModelFirmwareInfo& CtrlModel(int ctrlType);
const TCtrlModelFirmwareInfo& UpdCtrlModel(int updCtrlType);

// ---------------------------------------------------------------------------------------------
// Lists of controllers
// ---------------------------------------------------------------------------------------------
// What FindCtrlInList needs of a list: its item count and the TCtrl that each item carries.
class ICtrlList {
public:
    virtual ~ICtrlList() = default;
    virtual int CtrlCount() const = 0;
    // The controller of item `index`, or nullptr when the item carries none.
    virtual TCtrl* CtrlAt(int index) const = 0;
};

// Finds the first item whose controller has FIPInteger == AIP; stores its index in AIndex.
// Items without a controller are passed over.
bool FindCtrlInList(const ICtrlList& AListView, int& AIndex, int64_t AIP);

// An address in parsed-text form to the byte order of a firmware image (the same order).
constexpr uint32_t IPToCtrlOrder(uint32_t AIP) { return AIP; }

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------
extern uint16_t SessionWord;
extern int32_t UDPPort;
extern int32_t UDPPortEx;

// ---------------------------------------------------------------------------------------------
// --- Discovery datagrams ---
// ---------------------------------------------------------------------------------------------
// The UDP datagrams of the controller search and the port-state request. All multi-byte numbers
// are little-endian; addresses are four bytes, first number of the dotted text first; a MAC
// address is six bytes, first pair of the text first. The records are packed: read their
// multi-byte fields by value (a reference to one would be misaligned).
#include <QList>

#include <bit>

static_assert(std::endian::native == std::endian::little,
              "the datagram records are laid out for a little-endian host");

#pragma pack(push, 1)
struct TUDP_HEADER {
    uint16_t Signature;   // 0x00F1 in requests
    uint8_t Facility;     // 1 discovery, 2 port state
    uint8_t CmdType;      // 1
    uint16_t DataSize;    // data bytes after the header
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
void MakeFindCtrlRequest(uint16_t ASignature, uint8_t ACtrlType, uint8_t AFacility,
                         uint8_t ACmdType, const QString& AMACAddress, const QString& AIPAddress,
                         const QString& ANetMask, const QString& ARouter, TUDP_FIND_CTRL& ABuf);
// The same for the long request; bytes 23..150 always become FF.
void MakeFindCtrlRequestEx(uint16_t ASignature, uint8_t ACtrlType, uint8_t AFacility,
                           uint8_t ACmdType, const QString& AMACAddress, const QString& AIPAddress,
                           const QString& ANetMask, const QString& ARouter,
                           TUDP_FIND_CTRL_EX& ABuf);
void MakeUDPHeader(uint16_t ASignature, uint8_t AFacility, uint8_t ACmdType, uint16_t ADataSize,
                   TUDP_HEADER& ABuf);

// Dotted text to a value whose bytes in memory are the four numbers in text order. Reads each
// number through a fixed window of up to three characters; a number that does not parse ends the
// parse and leaves it and the later ones 0. Never raises.
uint32_t StrToIPBytes(const QString& AIP);
// "aa:bb:cc:dd:ee:ff" to "aabbccddeeff": every third character dropped, separators not looked at.
QString MACStrToHex(const QString& AMAC);
// Twelve hexadecimal digits to six bytes; a pair that is not two hexadecimal digits gives 0.
void HexToMACBytes(const QString& AHex, uint8_t (&AMAC)[6]);
// An address in network byte order to its dotted text.
QString IPIntToStr(uint32_t AIP);

// One line of the local interface list: the dotted address and the address itself (network
// byte order).
struct TNetInterfaceLine {
    QString Text;
    uint32_t Address = 0;
};
// Appends one line per local IPv4 address of an interface that is up and not a loopback, in the
// system's order. Raises TExSocketJRV when the system cannot list them.
void EnumNetInterfaces(QList<TNetInterfaceLine>& AList);

// Seconds to wait for each discovery answer; 0 until the Find controllers window sets it.
extern int32_t UDPTimeOutSec;

// ---------------------------------------------------------------------------------------------
// --- Port-state answer ---
// ---------------------------------------------------------------------------------------------
// The answer to the port-state request: a TUDP_HEADER (signature 0x00F2, facility 2, command
// type 1) whose DataSize counts the port blocks that follow, 16 bytes each (DataSize >> 4 blocks;
// its low four bits are not looked at), and room for six blocks.
#include <cstddef>

#pragma pack(push, 1)
struct RND_BLOC_OTHERCONN {
    uint16_t StateSoc;     // 4 available, 12 not available, 0xF0FF closed; else no information
    uint8_t RemoteMAC[6];  // the client's MAC address, first byte first
    uint8_t RemoteIP[4];   // the client's IPv4 address, first octet first
    uint16_t RemotePort;   // the client's TCP port
    uint16_t localPort;    // the controller's own TCP port that the block describes
};

struct TUDP_RD_OTHER_CONNECT {
    uint16_t Signature;
    uint8_t Facility;
    uint8_t CmdType;
    uint16_t DataSize;
    RND_BLOC_OTHERCONN Bloc_1;
    RND_BLOC_OTHERCONN Bloc_2;
    RND_BLOC_OTHERCONN Bloc_3;
    RND_BLOC_OTHERCONN Bloc_4;
    RND_BLOC_OTHERCONN Bloc_5;
    RND_BLOC_OTHERCONN Bloc_6;
};
#pragma pack(pop)

static_assert(sizeof(RND_BLOC_OTHERCONN) == 16);
static_assert(sizeof(TUDP_RD_OTHER_CONNECT) == 102);
static_assert(offsetof(RND_BLOC_OTHERCONN, RemoteMAC) == 2);
static_assert(offsetof(RND_BLOC_OTHERCONN, RemoteIP) == 8);
static_assert(offsetof(RND_BLOC_OTHERCONN, RemotePort) == 12);
static_assert(offsetof(RND_BLOC_OTHERCONN, localPort) == 14);
static_assert(offsetof(TUDP_RD_OTHER_CONNECT, DataSize) == 4);
static_assert(offsetof(TUDP_RD_OTHER_CONNECT, Bloc_1) == 6);
static_assert(offsetof(TUDP_RD_OTHER_CONNECT, Bloc_6) == 86);

// Unit start (after InitUpdCommon) and end.
void InitUpdHardware64r();
void FinalizeUpdHardware64r();
