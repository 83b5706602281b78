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
// --- Command protocol ---
// ---------------------------------------------------------------------------------------------
#include <QByteArray>
#include <QDateTime>
#include <QVariant>

#include <bit>
#include <functional>

static_assert(std::endian::native == std::endian::little,
              "the command records are laid out as they travel: little-endian");

// TCP ports of the command protocol.
constexpr uint16_t CtrlTcpPort = 18902;
constexpr uint16_t CtrlTcpPortEx = 19902;      // types 10..12: versions, addresses, flashing
constexpr uint16_t CtrlTcpPortNoCodeCheck = 18904;  // answers on this port: result code not examined

constexpr uint16_t CmdSignatureRequest = 0x00F1;
constexpr uint16_t CmdSignatureAnswer = 0x00F2;
// Command families and types.
constexpr uint8_t CmdFamilyCnfg = 1;
constexpr uint8_t CmdTypeStartsSession = 0x80;     // CNFG_STARTS_SESSION
constexpr uint8_t CmdTypeClearWebData = 0x81;      // CNFG_CLEAR_WEB_DATA
constexpr uint8_t CmdTypeUplOrvanFont = 0x22;      // CNFG_UPL_ORVAN_FONT
constexpr uint8_t CmdTypeUplWebData = 0x24;        // CNFG_UPL_WEB_DATA
constexpr uint8_t CmdFamilyDgn = 5;
constexpr uint8_t CmdTypeReadConfig = 3;           // DGN_READ_CONFIG
constexpr uint8_t CmdTypeFormat = 4;               // CTRL_FORMAT
constexpr uint8_t CmdFamilyUpl = 6;
constexpr uint8_t CmdTypeUplFirmware = 1;          // CNFG_UPL_FIRMWARE_MHD37, _OLD_CTRLS
// The header by which a controller says that it is still working on the command.
constexpr uint8_t CmdFamilyStillWorking = 8;
constexpr uint8_t CmdTypeStillWorking = 1;

// Every command polls for its answer in steps of this many milliseconds.
constexpr int CtrlPollTimeMs = 150;
// The answer limit of the product: empty polls adding up to more than this end the wait.
constexpr int CtrlAnswerTimeLimitMs = 30000;

#pragma pack(push, 1)
// Short command header (controller types 1..14).
struct TCtrlCmdHeader {
    uint16_t Signature;
    uint16_t CmdCheck;
    uint8_t CmdFamily;
    uint8_t CmdType;
    uint16_t DataSize;
};
// Long command header (controller types 16..53 and 64..96).
struct TCtrlCmdHeaderEx {
    uint16_t Signature;
    uint16_t CmdCheck;
    uint8_t CmdFamily;
    uint8_t CmdType;
    uint16_t DataSize;
    uint16_t RealSize;
    uint8_t Reserved[6];
};
// The scrambled password of the session request.
struct TCtrlPassword {
    uint8_t Trash[3];
    uint8_t Offset;      // index in Password of the first scrambled character
    uint8_t Length;      // number of characters, 0..25
    uint8_t Password[26];
};
// The shorter record of the same scheme.
struct TCtrlPassAsk {
    uint8_t Offset;
    uint8_t Length;      // 0..12
    uint8_t Password[13];
};
#pragma pack(pop)
static_assert(sizeof(TCtrlCmdHeader) == 8);
static_assert(sizeof(TCtrlCmdHeaderEx) == 16);
static_assert(sizeof(TCtrlPassword) == 31);
static_assert(sizeof(TCtrlPassAsk) == 15);

constexpr int CtrlPasswordMaxLength = 25;
constexpr int CtrlPassAskMaxLength = 12;

// The header length of a controller type's answers: 8 for types 1..14, 16 for any other value.
constexpr int CmdHeaderLength(int ctrlType) { return IsShortHeaderType(ctrlType) ? 8 : 16; }

// Answer buffer sizes of the commands (header included).
constexpr int AnswerSizeSessionShort = 9;      // CNFG_STARTS_SESSION, CTRL_FORMAT
constexpr int AnswerSizeSessionLong = 24;
constexpr int AnswerSizeUploadShort = 9;       // CNFG_UPL_FIRMWARE_OLD_CTRLS
constexpr int AnswerSizeUploadLong = 24;       // the long-form uploads, CNFG_CLEAR_WEB_DATA
constexpr int AnswerSizeConfigShort = 203;     // DGN_READ_CONFIG
constexpr int AnswerSizeConfigLong = 224;

// Largest block of the uploads: the data area of the long-form uploads, and the short-form
// firmware upload.
constexpr int UploadDataAreaLong = 272;
constexpr int UploadBlockMaxShort = 1016;

// ((CmdFamily * 256) + CmdType) xor SessionWord.
uint16_t MakeCmdCheck(uint8_t CmdFamily, uint8_t CmdType);

// Text in the system's ANSI code page (Windows-1251); a character that the code page lacks
// becomes '?'.
QByteArray toAnsiCodePage(const QString& text);

// The random source of the session word and the password filler: uniform numbers in [0, 1).
// The product draws from a generator seeded at start; tests may fix the source (an empty
// function restores the product's).
using CtrlRandomSource = std::function<double()>;
void setCtrlRandomSource(CtrlRandomSource source);
double ctrlRandom();
// The clock of the session data (local date and time). An empty function restores the system's.
using CtrlClock = std::function<QDateTime()>;
void setCtrlClock(CtrlClock clock);
QDateTime ctrlNow();
// The answer limit in force (CtrlAnswerTimeLimitMs unless tests lower it).
void setCtrlAnswerTimeLimitMs(int ms);
int ctrlAnswerTimeLimitMs();

// The result of a configuration read, decoded from the answer data (result code first).
// `dataSize` is the answer's DataSize, `realSize` its RealSize (long form), `stored` how many data
// bytes `data` holds. An invalid QVariant stands for "unassigned".
QVariant DecodeCtrlConfig(uint8_t AResType, bool longForm, const uint8_t* data, int stored,
                          int dataSize, int realSize);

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
    // Every command works on a connected client, raises on any failure and returns normally only
    // when the controller answered with result code 0 (see DGN_READ_CONFIG for the exception).

    // Opens a session: draws a new SessionWord and sends date, time and the scrambled password.
    // A successful two-byte answer writes the controller's own type into CtrlType.
    static void CNFG_STARTS_SESSION(TcpClient& ATCPClient, const QString& APassword,
                                    uint8_t& CtrlType, bool CheckType);
    // Reads configuration resource AResType: a text for 1 and 0x20, a number for 0x21 (and -1
    // for an empty 0x19); unassigned for anything else. The short form ignores the result code.
    static QVariant DGN_READ_CONFIG(TcpClient& ATCPClient, uint8_t AResType, uint8_t AResNum,
                                    uint8_t CtrlType);
    // Uploads of one block each; the first ARealSize bytes of AFirmwareBuffer are sent.
    static void CNFG_UPL_FIRMWARE_MHD37(TcpClient& ATCPClient, const QByteArray& AFirmwareBuffer,
                                        int ARealSize, uint8_t CtrlType);
    static void CNFG_UPL_FIRMWARE_OLD_CTRLS(TcpClient& ATCPClient,
                                            const QByteArray& AFirmwareBuffer, int ARealSize,
                                            uint8_t CtrlType);
    static void CNFG_UPL_ORVAN_FONT(TcpClient& ATCPClient, const QByteArray& AFirmwareBuffer,
                                    int ARealSize, uint8_t AFontNumber);
    static void CNFG_UPL_WEB_DATA(TcpClient& ATCPClient, const QByteArray& AFirmwareBuffer,
                                  int ARealSize, uint8_t CtrlType);
    static void CNFG_CLEAR_WEB_DATA(TcpClient& ATCPClient, uint8_t CtrlType);
    // Formats the controller; waits for the answer without time limit.
    static void CTRL_FORMAT(TcpClient& ATCPClient, uint8_t CtrlType);

    // Sends one request as one block.
    static void Write(TcpClient& ATCPClient, const void* ABuffer, int ASizeOfBuffer);
    // Waits for the answer whose expected header AAnswer holds on entry and reads it into
    // AAnswer (AAnswerSize bytes). Returns how many data bytes were stored: never more than the
    // room after the header; data beyond it are read and dropped.
    static int ReadCtrlAnswer(TcpClient& ATCPClient, uint8_t* AAnswer, int AAnswerSize,
                              int APollTime, bool ARaiseOnError, uint8_t& CtrlType,
                              bool CheckType, bool AKeepHeader, bool ANoTimeLimit);
    // Examines an answer's data (result code first, the controller's type second).
    static void CheckCtrlAnswer(const uint8_t* AData, int ADataSize, bool ARaiseOnError,
                                uint8_t& CtrlType, bool CheckType);
    static TCtrlPassword StrToCtrlPassword(const QByteArray& APassword);
    static TCtrlPassAsk StrToCtrlPassAsk(const QByteArray& APassword);
    static int getPasswordLength();
    // Reads an answer the older way: one wait of ATimeOut ms, then the header (AHeaderSize
    // bytes) and its data over it. Returns the number of bytes stored in ABuffer.
    static int ReadCtrlData(TcpClient& ATCPClient, uint8_t* ABuffer, int ABufferSize,
                            int AHeaderSize, int ATimeOut, uint8_t CtrlType,
                            const uint8_t (&AExpectedHeader)[8]);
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

// Unit start (after InitUpdCommon) and end.
void InitUpdHardware64r();
void FinalizeUpdHardware64r();
