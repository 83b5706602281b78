/*
 * Formats the selected line's controller. run() opens a waiting service session on that line,
 * sends the format command with the session's command type and reports progress in the line's
 * status.
 */
#include "FormatOp.h"

#include "CtrlSession.h"
#include "ReadingOps.h"
#include "updHardware64r.h"

bool FormatController::ready() {
    OperationWindow& w = FContext.window;
    return !refuseEmptyList(w) && w.selectedLine() >= 0;
}

void FormatController::run() {
    OperationWindow& w = FContext.window;
    const int line = w.selectedLine();
    // run() checks the selection again and does nothing without one.
    if (line < 0)
        return;
    runServiceLine(
        FContext, WaitingServiceSession, line,
        [&](CtrlSession& session) {
            w.setStatus(line, LoadStr(sFormatingCtrl));
            w.processEvents();
            TCtrl::CTRL_FORMAT(session.client(), session.commandType());
            w.pause(5000);
            w.setStatus(line, LoadStr(sFormatCtrlOk));
            w.processEvents();
        },
        0);
}
