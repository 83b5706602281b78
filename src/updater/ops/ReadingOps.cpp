/*
 * Reads the firmware versions and default addresses of listed controllers, one reading session per
 * line. Each operation first clears every line's shown results and the TCtrl fields that mirror
 * them, then reads line by line through readOneLine. A failure caught there is written into that
 * line's status, and the loop goes on with the next line. For types 67..96, version reading also
 * reads the hardware version and derives the update type again from the one the line was listed
 * with.
 */
#include "ReadingOps.h"

#include "CtrlSession.h"
#include "TcpClient.h"
#include "updHardware64r.h"
#include "updSockets.h"

#include <functional>

uint8_t UpdCtrlTypeForHardware(uint8_t listed, int hardware) {
    // Examples: listed 40 with hardware 0 or 1 gives 40, with 2 gives 41, and with 3 or 5 gives
    // 42. The byte cast wraps, so 255 with hardware 3 gives 1.
    if (hardware <= 1)
        return listed;
    return static_cast<uint8_t>(listed + (hardware == 2 ? 1 : 2));
}

namespace {

// The address or version text as the 32-bit number of its parse, zero-extended.
int64_t parsedText(const QString& text) {
    return static_cast<int64_t>(TSocketJRV::StrToIP(text));
}

// One line of a reading: the session and, when it opened, `read`; a failure of any step is the
// line's, shown as "Connection failure, " + m. The connection is closed in every case.
void readOneLine(const OperationContext& context, int line,
                 const std::function<void(CtrlSession&, TCtrl&)>& read) {
    OperationWindow& w = context.window;
    TCtrl& ctrl = *w.lineCtrl(line);
    // The session is declared outside the try so the catch can close it as well. Close also runs
    // when open() fails and read is skipped.
    CtrlSession session(context, ReadingSession, line);
    try {
        session.connect();
        if (session.open())
            read(session, ctrl);
        session.close();
    } catch (const std::exception& e) {
        w.setStatus(line, lineFailureStatus(FailureTexts::Reading, failureOf(e)));
        session.close();
    }
    // Lets the line's new status show before the next line is read.
    w.processEvents();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Firmware versions
// ---------------------------------------------------------------------------------------------
bool ReadFirmwareVersions::ready() {
    return !refuseEmptyList(FContext.window);
}

void ReadFirmwareVersions::run() {
    OperationWindow& w = FContext.window;
    for (int line = 0; line < w.lineCount(); ++line) {
        // Lines with no more than one sub-item are not written, but their TCtrl fields are cleared
        // all the same.
        if (w.subItemCount(line) > 1) {
            w.setSubItem(line, SubItemStatus, QString());
            w.setSubItem(line, SubItemVersion, QString());
            w.setSubItem(line, SubItemFactoryIP, QString());
        }
        TCtrl& c = *w.lineCtrl(line);
        c.FFactoryIPInteger = 0;
        c.FFactoryIPAddress.clear();
        c.FVersionInteger = 0;
        c.FVersion.clear();
    }
    // Clearing is a separate pass, so no later line still shows an earlier result while the first
    // lines are read.
    for (int line = 0; line < w.lineCount(); ++line) {
        w.selectLine(line);
        ReadCtrlFirmwareVersion(line);
    }
    w.pause(1000);
}

void ReadFirmwareVersions::ReadCtrlFirmwareVersion(int line) {
    OperationWindow& w = FContext.window;
    readOneLine(FContext, line, [&](CtrlSession& session, TCtrl& c) {
        const QString v = TCtrl::DGN_READ_CONFIG(session.client(), CtrlResFirmwareVersion, 0,
                                                 session.commandType())
                              .toString();
        w.setStatus(line, LoadStr(sFirmwareVersionOk));
        w.setSubItem(line, SubItemVersion, v);
        c.FVersion = v;
        c.FVersionInteger = parsedText(v);
        if (ReadsHardwareVersion(c.FCtrlType)) {
            // The listed type is recorded only once, so each reading derives from it and not from
            // an already shifted value. With listed 40 and hardware 2, every reading gives 41, not
            // 41 and then 42.
            if (c.listedUpdCtrlType == 0)
                c.listedUpdCtrlType = c.FUpdCtrlType;
            const int h = TCtrl::DGN_READ_CONFIG(session.client(), CtrlResHardwareVersion, 0,
                                                 session.commandType())
                              .toInt();
            c.FHWCtrlVersion = h;
            c.FUpdCtrlType = UpdCtrlTypeForHardware(c.listedUpdCtrlType, h);
        }
    });
}

// ---------------------------------------------------------------------------------------------
// Default IP addresses
// ---------------------------------------------------------------------------------------------
bool ReadFactoryIPAddresses::ready() {
    OperationWindow& w = FContext.window;
    if (refuseEmptyList(w))
        return false;
    for (int line = 0; line < w.lineCount(); ++line) {
        // The check stops at the first line whose version column is empty.
        if (w.subItem(line, SubItemVersion).isEmpty()) {
            w.messageBox(LoadStr(sVersionsRequired), LoadStr(sMessage), BoxInformation);
            // Selected only: the group boxes follow it, the focus and the view stay.
            w.selectLine(line, LineSelection::Only);
            return false;
        }
    }
    return true;
}

void ReadFactoryIPAddresses::run() {
    OperationWindow& w = FContext.window;
    struct PauseAtEnd {
        OperationWindow& w;
        // The destructor also runs during unwinding, so the 500 ms pause follows an exception that
        // leaves the loop.
        ~PauseAtEnd() { w.pause(500); }
    } pauseAtEnd{w};
    for (int line = 0; line < w.lineCount(); ++line) {
        if (w.subItemCount(line) > 1) {
            w.setSubItem(line, SubItemStatus, QString());
            w.setSubItem(line, SubItemFactoryIP, QString());
        }
        // The integer goes with the text, so that an address that does not convert leaves 0
        // and never the value of an earlier reading.
        TCtrl& c = *w.lineCtrl(line);
        c.FFactoryIPAddress.clear();
        c.FFactoryIPInteger = 0;
    }
    // Unlike the version reading, the selection is never moved here.
    for (int line = 0; line < w.lineCount(); ++line)
        ReadCtrlFactoryIPAddress(line);
}

void ReadFactoryIPAddresses::ReadCtrlFactoryIPAddress(int line) {
    OperationWindow& w = FContext.window;
    readOneLine(FContext, line, [&](CtrlSession& session, TCtrl& c) {
        const QString a = TCtrl::DGN_READ_CONFIG(session.client(), CtrlResFactoryIPAddress, 0,
                                                 session.commandType())
                              .toString();
        w.setStatus(line, LoadStr(sFactoryIPAddressOk));
        w.setSubItem(line, SubItemFactoryIP, a);
        c.FFactoryIPAddress = a;
        c.FFactoryIPInteger = parsedText(a);
    });
}
