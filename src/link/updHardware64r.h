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

// Unit start (after InitUpdCommon) and end.
void InitUpdHardware64r();
void FinalizeUpdHardware64r();
