// The controller record with its commands, the controller error exception, the model tables and
// the look-up of a controller in a list.
#pragma once

#include "CtrlProtocol.h"
#include "updCommon.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <cstdint>

class TcpClient;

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
    int64_t FIPInteger = 0; // first octet most significant, widened with its sign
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
    // The update type the controller had when it was listed in the main window; the hardware
    // version moves FUpdCtrlType on from it. 0 until it is kept.
    uint8_t listedUpdCtrlType = 0;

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
    static void Write(TcpClient& ATCPClient, const QByteArray& request);
    // Waits for the answer whose expected header AAnswer holds on entry and reads it into
    // AAnswer (AAnswerSize bytes). Returns how many data bytes were stored: never more than the
    // room after the header; data beyond it are read and dropped.
    static int ReadCtrlAnswer(TcpClient& ATCPClient, uint8_t* AAnswer, int AAnswerSize,
                              uint8_t& CtrlType, const ReadAnswerOptions& options = {});
    // Examines an answer's data (result code first, the controller's type second).
    static void CheckCtrlAnswer(const uint8_t* AData, int ADataSize, bool ARaiseOnError,
                                uint8_t& CtrlType, bool CheckType);
    static TCtrlPassword StrToCtrlPassword(const QByteArray& APassword);
    static TCtrlPassAsk StrToCtrlPassAsk(const QByteArray& APassword);
    static int getPasswordLength();
    // Reads an answer the older way: one wait of ATimeOut ms, then the header (AHeaderSize
    // bytes) and its data over it. Returns the number of bytes stored in ABuffer.
    static int ReadCtrlData(TcpClient& ATCPClient, uint8_t* ABuffer, int bufferSize,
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

constexpr int CtrlModelsHigh = 97;    // CtrlModels[1..97]; index 0 is not a row
constexpr int UpdCtrlModelsHigh = 61; // UpdCtrlModels[1..61]; index 0 is not a row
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
class CtrlList {
public:
    virtual ~CtrlList() = default;
    virtual int CtrlCount() const = 0;
    // The controller of item `index`, or nullptr when the item carries none.
    virtual TCtrl* CtrlAt(int index) const = 0;
};

// Finds the first item whose controller has FIPInteger == AIP; stores its index in AIndex.
// Items without a controller are passed over.
bool FindCtrlInList(const CtrlList& AListView, int& AIndex, int64_t AIP);

// An address in parsed-text form to the byte order of a firmware image (the same order).
constexpr uint32_t IPToCtrlOrder(uint32_t AIP) {
    return AIP;
}

// Unit start (after InitUpdCommon) and end: the model tables, the session word, the UDP ports.
void InitUpdHardware64r();
void FinalizeUpdHardware64r();
