// Firmware files and flashing: the version of a chosen image, the checks before a run, the
// refused batch, the version order, the plan by controller type, and the run itself.
#pragma once

#include "OperationWindow.h"

#include <QString>

#include <cstdint>
#include <functional>

class TCtrl;

// ---------------------------------------------------------------------------------------------
// Firmware files
// ---------------------------------------------------------------------------------------------
// Update types whose firmware the window offers to flash: each has a firmware-file row.
constexpr int FirmwareRowTypes[] = {39, 42, 45, 47};
constexpr bool HasFirmwareRow(int updCtrlType) {
    for (const int n : FirmwareRowTypes)
        if (n == updCtrlType)
            return true;
    return false;
}
// The row's height and whether it has a version label (update types 1..47).
constexpr int FirmwareRowHeight(int updCtrlType) {
    return updCtrlType <= 47 ? 78 : 56;
}
// The version label of a row: "<file>. Version" for 39..47, "Version" for 1..38, followed by
// " <version>" once a file was chosen.
QString FirmwareVersionCaption(int updCtrlType, const QString& fileName,
                               const QString& version = QString());

// Reads the version field of the image at `path` for update type `updCtrlType`, and nothing
// more of the file, and returns its text (empty for types without field). Raises Exception with
// a clear message when the file cannot be read, is too large for an upload or ends before its
// version field.
QString ReadImageVersion(const QString& path, int updCtrlType);
// Stores a chosen file's version in the update-model row: VersionPO first, then VersionPOInt
// (0 for an empty text). A text that is no dotted address raises after VersionPO was stored.
void StoreFileVersion(int updCtrlType, const QString& version);

// ---------------------------------------------------------------------------------------------
// Decisions
// ---------------------------------------------------------------------------------------------
// The firmware file chosen for a line, tested in this order.
enum class FileCheck { Ok, NotSpecified, WrongModel, NotFound };
// `editText` is the row's path as it stands, `expected` the update model's file name.
FileCheck CheckFirmwareFile(const QString& editText, const QString& expected,
                            const std::function<bool(const QString&)>& fileExists);

// The batch of controllers that cannot be re-flashed over the network: types 16..53 but 17,
// MAC addresses 02:7D:4E:00:AE:00 to 02:7D:4E:00:C6:FE, firmware x.y.4.17 or x.y.7.17.
bool IsRefusedBatch(int ctrlType, int64_t macAddress, int64_t versionInteger);

// Whether an image read for flashing is the file that was chosen: it holds its version field for
// update type `updCtrlType`, and the field reads `chosenVersion`, the version stored for the row
// when the file was chosen.
bool ImageIsAsChosen(const QByteArray& image, int updCtrlType, const QString& chosenVersion);

// Whether the operator is asked before the file goes on: the file's version is older than the
// controller's. Both are the 32-bit form of the dotted text (first number in the lowest byte),
// compared unsigned, so the fourth number weighs most and a number of 128 or more is no older.
bool FileIsOlder(uint32_t fileVersion, uint32_t ctrlVersion);

// How a controller type is flashed.
struct FlashPlan {
    bool served = false;     // types 1..6, 10..14, 16..53, 64..96; nothing is sent to others
    int patchBase = -1;      // where the network settings go into the image; -1: not patched
    int blockSize = 256;     // image bytes per block
    bool oldCommand = false; // CNFG_UPL_FIRMWARE_OLD_CTRLS instead of CNFG_UPL_FIRMWARE_MHD37
    bool secondPort = false; // Client19902 (types 10..12)
    bool operator==(const FlashPlan&) const = default;
};
FlashPlan FlashPlanFor(int ctrlType);

// ---------------------------------------------------------------------------------------------
// The run
// ---------------------------------------------------------------------------------------------
// The firmware-file rows as flashing sees them.
class FirmwareFileRows {
public:
    virtual ~FirmwareFileRows() = default;
    virtual bool hasRow(int updCtrlType) const = 0;
    // The row's path as it stands (empty until a file was chosen).
    virtual QString path(int updCtrlType) const = 0;
    // Every row's model label back to the normal font.
    virtual void resetHighlights() = 0;
    // The row's model label bold, red and larger, and the row the window's active control.
    virtual void highlight(int updCtrlType) = 0;
};

class FlashFirmware {
public:
    FlashFirmware(const OperationContext& context, FirmwareFileRows& rows)
        : FContext(context), FRows(rows) {}
    // The checks before anything is sent, each with its box; false when one failed.
    bool ready();
    // Clears every status, then flashes line by line. The window has set its busy flag and
    // detached its change handler; its closing steps follow.
    void run();
    // One controller: reads its image, which must be the file as it was chosen, patches it,
    // opens the session and sends the blocks.
    void BurnCtrl(int line);

private:
    // The image of the line's file; raises, naming the file, when it is no longer the file that
    // was chosen (see ImageIsAsChosen).
    QByteArray chosenImage(int line);
    // BurnCtrl with the image read.
    void burnImage(int line, QByteArray image);
    bool checkFile(int line);
    void flashLine(int line, bool& noticeShown);
    // The per-line failure handler; false when the run ends here.
    bool lineFailed(int line, const std::exception& e);

    OperationContext FContext;
    FirmwareFileRows& FRows;
};
