/*
 * Prepares and runs firmware flashing for each line of the operation window. ready() checks the
 * factory addresses and each line's chosen file for its model, storing the trimmed path and the
 * model's file version in the line's record. run() clears every status and flashes the lines in
 * order. A line may be skipped; otherwise its file is re-read and confirmed, its network settings
 * are patched in when the plan asks for it, and it is sent block by block in a flashing session.
 * After a failure the operator decides whether the remaining lines go on.
 */
#include "FlashingOps.h"

#include "BlockUpload.h"
#include "CtrlSession.h"
#include "RegularFile.h"
#include "TcpClient.h"
#include "Upload.h"
#include "UploadFile.h"
#include "updHardware64r.h"
#include "updSockets.h"

#include <QFileInfo>

// ---------------------------------------------------------------------------------------------
// Firmware files
// ---------------------------------------------------------------------------------------------
QString FirmwareVersionCaption(int updCtrlType, const QString& fileName, const QString& version) {
    QString caption =
        updCtrlType >= 39 ? fileName + QStringLiteral(". ") + LoadStr(sVersion) : LoadStr(sVersion);
    if (!version.isNull())
        caption += QLatin1Char(' ') + version;
    return caption;
}

QString ReadImageVersion(const QString& path, int updCtrlType) {
    // Only as far as the end of the version field: a shorter file ends before it.
    const int at = firmwareVersionOffset(updCtrlType);
    // A negative offset reads nothing, leaving firmwareImageVersion to decide on an empty buffer;
    // an offset of 0x100 reads 0x104 bytes.
    const QByteArray head = readRegularFile(path, at < 0 ? 0 : at + 4);
    const ImageVersion v = firmwareImageVersion(head, updCtrlType);
    if (!v.holdsField)
        throw Exception(FmtLoadStr(sImageTooShortForVersion, path, int(head.size()), v.neededSize));
    return v.text;
}

void StoreFileVersion(int updCtrlType, const QString& version) {
    // Types outside 1..UpdCtrlModelsHigh are ignored; an empty version stores 0 as its integer.
    if (updCtrlType < 1 || updCtrlType > UpdCtrlModelsHigh)
        return;
    TCtrlModelFirmwareInfo& row = UpdCtrlModels[updCtrlType];
    row.VersionPO = version;
    row.VersionPOInt = version.isEmpty() ? 0 : static_cast<int32_t>(TSocketJRV::StrToIP(version));
}

// ---------------------------------------------------------------------------------------------
// Decisions
// ---------------------------------------------------------------------------------------------
FileCheck CheckFirmwareFile(const QString& editText, const QString& expected,
                            const std::function<bool(const QString&)>& fileExists) {
    const QString path = TrimBlanks(editText);
    if (path.isEmpty())
        return FileCheck::NotSpecified;
    // The model's file name may appear anywhere in the path, ignoring case. The checks run in
    // order, so an empty path is reported before a wrong model, and a wrong model before a missing
    // file.
    if (!path.contains(expected, Qt::CaseInsensitive))
        return FileCheck::WrongModel;
    if (!fileExists(path))
        return FileCheck::NotFound;
    return FileCheck::Ok;
}

bool IsRefusedBatch(int ctrlType, int64_t macAddress, int64_t versionInteger) {
    const bool type = ctrlType >= 16 && ctrlType <= 53 && ctrlType != 17;
    const bool mac = macAddress >= 0x027D4E00AE00LL && macAddress <= 0x027D4E00C6FELL;
    // Only the upper half of the version integer is compared. For 0x11040203 it is 0x1104, so with
    // a matching type and a MAC in the range the line is refused.
    const int64_t third4th = versionInteger >> 16;
    return type && mac && (third4th == 0x1104 || third4th == 0x1107);
}

bool ImageIsAsChosen(const QByteArray& image, int updCtrlType, const QString& chosenVersion) {
    const ImageVersion v = firmwareImageVersion(image, updCtrlType);
    return v.holdsField && v.text == chosenVersion;
}

bool FileIsOlder(uint32_t fileVersion, uint32_t ctrlVersion) {
    return fileVersion < ctrlVersion;
}

FlashPlan FlashPlanFor(int ctrlType) {
    // Types in no listed range get a default plan; burnImage returns at once for any plan whose
    // served flag is false.
    if (ctrlType >= 1 && ctrlType <= 6)
        return {true, 0x4000, 512, true, false};
    if (ctrlType >= 10 && ctrlType <= 12)
        return {true, 0x4000, 512, true, true};
    if (ctrlType >= 13 && ctrlType <= 14)
        return {true, 0x1040, 256, true, false};
    if (ctrlType >= 16 && ctrlType <= 53)
        return {true, 0x1040, 256, false, false};
    if (ctrlType >= 64 && ctrlType <= 96)
        return {true, -1, 256, false, false};
    return {};
}

// ---------------------------------------------------------------------------------------------
// The run
// ---------------------------------------------------------------------------------------------
bool FlashFirmware::ready() {
    OperationWindow& w = FContext.window;
    if (refuseEmptyList(w))
        return false;
    const auto refuse = [&](int line, int text) {
        w.messageBox(LoadStr(text), LoadStr(sMessage), BoxInformation);
        w.selectLine(line);
        return false;
    };
    for (int line = 0; line < w.lineCount(); ++line)
        if (w.subItem(line, SubItemFactoryIP).isEmpty())
            return refuse(line, sFactoryIPRequired);
    for (int line = 0; line < w.lineCount(); ++line)
        if (w.subItem(line, SubItemFactoryIP) == QLatin1String("0.0.0.0"))
            return refuse(line, sInvalidIPAddress);
    // Highlights from an earlier check are cleared first. Each line is then selected while its
    // file is checked, so a refusal points at its line.
    FRows.resetHighlights();
    for (int line = 0; line < w.lineCount(); ++line) {
        w.selectLine(line);
        if (!checkFile(line))
            return false;
    }
    return true;
}

bool FlashFirmware::checkFile(int line) {
    OperationWindow& w = FContext.window;
    TCtrl& c = *w.lineCtrl(line);
    const int n = c.FUpdCtrlType;
    const auto box = [&](int text) {
        w.messageBox(FmtLoadStr(text, w.lineCaption(line)), LoadStr(sMessage), BoxInformation);
        w.selectLine(line);
        return false;
    };
    // A model with no file row is refused before any path is read.
    if (!FRows.hasRow(n))
        return box(sFileRowMissing);
    const TCtrlModelFirmwareInfo& model = UpdCtrlModel(n);
    const QString path = FRows.path(n);
    const FileCheck check = CheckFirmwareFile(
        path, model.FileName, [](const QString& p) { return QFileInfo(p).isFile(); });
    if (check != FileCheck::Ok) {
        FRows.highlight(n);
        return box(check == FileCheck::NotSpecified ? sFileNotSpecified
                   : check == FileCheck::WrongModel ? sFileWrongModel
                                                    : sFileNotFound);
    }
    // The record keeps the trimmed path that chosenImage and burnImage read later, together with
    // copies of the model's version.
    c.FFullFileName = TrimBlanks(path);
    c.FFileVersion = model.VersionPO;
    c.FFileVersionInteger = model.VersionPOInt;
    return true;
}

void FlashFirmware::run() {
    OperationWindow& w = FContext.window;
    for (int line = 0; line < w.lineCount(); ++line)
        w.setStatus(line, QString());
    bool noticeShown = false;
    for (int line = 0; line < w.lineCount(); ++line) {
        w.selectLine(line);
        try {
            flashLine(line, noticeShown);
        } catch (const std::exception& e) {
            // A false result from lineFailed ends the whole run. On the last line it returns true,
            // which only lets the loop finish.
            if (!lineFailed(line, e))
                return;
        }
    }
}

void FlashFirmware::flashLine(int line, bool& noticeShown) {
    OperationWindow& w = FContext.window;
    const TCtrl& c = *w.lineCtrl(line);
    if (IsRefusedBatch(c.FCtrlType, c.FMACAddressInt, c.FVersionInteger)) {
        w.setStatus(line, LoadStr(sImpossibleToReflash));
        // The notice box appears once per run however many lines are refused, and each refused
        // line still gets its own status.
        if (!noticeShown) {
            w.messageBox(LoadStr(sReflashNotice), LoadStr(sInformation), BoxInformation);
            noticeShown = true;
        }
        return;
    }
    // The image is read and checked before any version question, so a changed or unreadable file
    // fails the line without asking.
    QByteArray image = chosenImage(line);
    if (IsLongHeaderType(c.FCtrlType)) {
        const TCtrlModelFirmwareInfo& model = UpdCtrlModel(c.FUpdCtrlType);
        const QString ctrlVersion = w.subItem(line, SubItemVersion);
        const uint32_t ctrlInteger = TSocketJRV::StrToIP(ctrlVersion);
        // This applies only to long-header types: when the model's file version integer is below
        // the controller's, any answer but Yes refuses the line.
        if (FileIsOlder(uint32_t(model.VersionPOInt), ctrlInteger) &&
            w.messageBox(FmtLoadStr(sOlderFirmwareAsk, ctrlVersion, model.VersionPO),
                         LoadStr(sConfirmation), BoxYesNoAsk) != AnswerYes) {
            w.setStatus(line, LoadStr(sRefuseOlderFirmware));
            return;
        }
    }
    burnImage(line, std::move(image));
}

bool FlashFirmware::lineFailed(int line, const std::exception& e) {
    OperationWindow& w = FContext.window;
    const Failure failure = failureOf(e);
    w.setStatus(line, lineFailureStatus(FailureTexts::Flashing, failure));
    if (line < w.lineCount() - 1)
        return w.messageBox(failure.message + QStringLiteral("\r\r") + LoadStr(sUpgradeOthersAsk),
                            LoadStr(sConfirmation), BoxYesNoStop) != AnswerNo;
    w.messageBox(failure.message, LoadStr(sError), BoxError);
    return true;
}

QByteArray FlashFirmware::chosenImage(int line) {
    const TCtrl& c = *FContext.window.lineCtrl(line);
    QByteArray image = readUploadFile(c.FFullFileName);
    // The file is read again at flashing time. The line fails if the file is too short for its
    // version field or that field no longer equals the model's stored version.
    if (!ImageIsAsChosen(image, c.FUpdCtrlType, UpdCtrlModel(c.FUpdCtrlType).VersionPO))
        throw Exception(FmtLoadStr(sFileChangedSinceChosen, c.FFullFileName));
    return image;
}

void FlashFirmware::BurnCtrl(int line) {
    burnImage(line, chosenImage(line));
}

void FlashFirmware::burnImage(int line, QByteArray image) {
    OperationWindow& w = FContext.window;
    const TCtrl& c = *w.lineCtrl(line);
    const FlashPlan plan = FlashPlanFor(c.FCtrlType);
    if (!plan.served)
        return;
    if (plan.patchBase >= 0) {
        // An address that did not convert reads 0 and is never written into an image.
        if (c.FFactoryIPInteger == 0)
            throw Exception(FmtLoadStr(sFactoryIPNotConverted, c.FFactoryIPAddress));
        const NetworkSettings settings{static_cast<uint32_t>(c.FFactoryIPInteger),
                                       TSocketJRV::StrToIP(c.FIPRouter),
                                       TSocketJRV::StrToIP(c.FIPNetMask)};
        if (!patchNetworkSettings(image, plan.patchBase, settings))
            throw Exception(
                FmtLoadStr(sImageTooShortForPatch, int(image.size()), unsigned(plan.patchBase)));
    }
    CtrlSession session(FContext, FlashingSession, line);
    session.connect();
    if (!session.open())
        return;
    w.pause(1000);
    TcpClient& client = session.client();
    const uint8_t type = session.commandType();
    uploadingFile(c.FFullFileName, [&] {
        sendBlocks(w, line, LoadStr(sLoaded), uploadBlocks(image, plan.blockSize),
                   [&](const UploadBlock& b) {
                       const int size = static_cast<int>(b.bytes.size());
                       // The plan's command flag chooses between the two upload commands. Both
                       // receive the block's byte count and the session's command type.
                       if (plan.oldCommand)
                           TCtrl::CNFG_UPL_FIRMWARE_OLD_CTRLS(client, b.bytes, size, type);
                       else
                           TCtrl::CNFG_UPL_FIRMWARE_MHD37(client, b.bytes, size, type);
                   });
    });
    w.pause(1);
}
