/*
 * Sends and deletes the WEB-interface data of the controllers listed in an operation window. The
 * file sent to a controller is chosen by the row its type falls in: registration, monitor or
 * other. ready() checks the list first; run() then closes the client18902 connection and handles
 * the lines in order, selecting each and running one service session per WEB-data line, skipping
 * lines of other types.
 */
#include "WebDataOps.h"

#include "BlockUpload.h"
#include "CtrlSession.h"
#include "ReadingOps.h"
#include "UploadFile.h"
#include "updHardware64r.h"

// Other breaks out of the switch to the shared return below, so the other file is also what any
// value outside the three cases gets.
const QString& WebDataFiles::of(int ctrlType) const {
    switch (webDataRowOf(ctrlType)) {
    case WebDataRow::Registration:
        return registration;
    case WebDataRow::Monitor:
        return monitor;
    case WebDataRow::Other:
        break;
    }
    return other;
}

// ---------------------------------------------------------------------------------------------
// Transfer
// ---------------------------------------------------------------------------------------------
bool SendWebData::ready() {
    OperationWindow& w = FContext.window;
    if (refuseEmptyList(w))
        return false;
    // Every line needs the file of its row, whatever its type; the texts as they stand.
    for (int line = 0; line < w.lineCount(); ++line) {
        // Checked for every line, even those of types run() skips, so a missing file stops the
        // operation before any session starts; the first such line is selected and reported.
        if (FFiles.of(w.lineCtrl(line)->FCtrlType).isEmpty()) {
            w.selectLine(line);
            w.messageBox(LoadStr(sDataFileNotSpecified), LoadStr(sInformation), BoxInformation);
            return false;
        }
    }
    return true;
}

void SendWebData::run() {
    OperationWindow& w = FContext.window;
    closeConnection(FContext.client18902);
    for (int line = 0; line < w.lineCount(); ++line) {
        w.selectLine(line);
        const uint8_t type = w.lineCtrl(line)->FCtrlType;
        if (!IsWEBDataCtrlType(type))
            continue;
        // Trimmed here though ready() tested the untrimmed text, so a name of blanks only passes
        // ready() and its line is skipped here without a message.
        const QString path = TrimBlanks(FFiles.of(type));
        if (path.isEmpty())
            continue;
        runServiceLine(
            FContext, ServiceSession, line,
            [&](CtrlSession& session) {
                // Read after the session: a file that cannot be read fails this line only.
                uploadingFile(path, [&] {
                    const QByteArray data = readUploadFile(path);
                    // Each block goes out through this session's client with its command type;
                    // sendBlocks gets the line and the file's status name.
                    sendBlocks(w, line, statusFileName(path),
                               uploadBlocks(data, WebDataBlockSize, QByteArray(1, '\x01')),
                               [&](const UploadBlock& b) {
                                   TCtrl::CNFG_UPL_WEB_DATA(session.client(), b.bytes,
                                                            int(b.bytes.size()),
                                                            session.commandType());
                               });
                });
                w.pause(100);
            },
            100);
    }
}

// ---------------------------------------------------------------------------------------------
// Delete
// ---------------------------------------------------------------------------------------------
bool DeleteWebData::ready() {
    return !refuseEmptyList(FContext.window);
}

void DeleteWebData::run() {
    OperationWindow& w = FContext.window;
    closeConnection(FContext.client18902);
    for (int line = 0; line < w.lineCount(); ++line) {
        w.selectLine(line);
        if (!IsWEBDataCtrlType(w.lineCtrl(line)->FCtrlType))
            continue;
        runServiceLine(
            FContext, WaitingServiceSession, line,
            [&](CtrlSession& session) {
                // The status is set and events are processed as soon as the clear returns, so each
                // line's result shows before the next line starts.
                TCtrl::CNFG_CLEAR_WEB_DATA(session.client(), session.commandType());
                w.setStatus(line, LoadStr(sClearWEBDataOk));
                w.processEvents();
            },
            0);
    }
}
