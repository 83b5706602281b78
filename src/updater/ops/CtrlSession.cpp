/*
 * Implements the per-controller session that the operations share: choosing the client by the port
 * rule, connecting, starting the session with the trimmed password, and closing. It also provides
 * the helpers that turn a caught exception into a Failure and a status text. open() and
 * runServiceLine() write progress and failure texts into the operation line. They keep the last
 * controller error code in the shared context, where 255 marks a session command that failed
 * without a controller code and 0 marks success.
 */
#include "CtrlSession.h"

#include "TcpClient.h"
#include "updHardware64r.h"

Failure failureOf(const std::exception& e) {
    Failure f;
    // The two casts are independent: a controller error also takes its text from Message() when it
    // is an Exception, and from what() otherwise.
    if (const auto* ctrl = dynamic_cast<const TExCtrlError*>(&e)) {
        f.ctrlError = true;
        f.code = ctrl->ErrorCode;
    }
    if (const auto* own = dynamic_cast<const Exception*>(&e))
        f.message = own->Message();
    else
        f.message = QString::fromUtf8(e.what());
    return f;
}

QString failureMessageText(const QString& message) {
    QString m = message;
    // Example: "Timeout\r\nretry" becomes "timeout, retry", because CR is replaced before LF is
    // removed.
    m.replace(QLatin1Char('\r'), QStringLiteral(", "));
    m.remove(QLatin1Char('\n'));
    return m.toLower();
}

QString sessionFailureStatus(FailureTexts texts, const Failure& failure) {
    // The two recognised error codes take precedence over the texts style, so they read the same
    // in every operation.
    if (failure.ctrlError && failure.code == 0x3A)
        return LoadStr(sConnFailureFormating);
    if (failure.ctrlError && failure.code == 0x80)
        return LoadStr(sConnFailurePassword);
    if (texts == FailureTexts::Flashing)
        return LoadStr(sConnFailure) +
               (failure.ctrlError ? failure.message.toLower() : failure.message);
    return LoadStr(sConnFailure) + failureMessageText(failure.message);
}

QString lineFailureStatus(FailureTexts texts, const Failure& failure) {
    switch (texts) {
    case FailureTexts::Standard:
        return sessionFailureStatus(texts, failure);
    case FailureTexts::Reading:
        break;
    case FailureTexts::Flashing:
        return LoadStr(sNotUpgraded) + QStringLiteral(" - ") + failure.message.toLower();
    }
    return LoadStr(sConnFailure) + failureMessageText(failure.message);
}

QString TrimBlanks(const QString& text) {
    // Every code point up to 0x20 counts as blank, so spaces, tabs, CR and LF are all cut; an
    // all-blank text yields an empty string.
    const auto blank = [](QChar c) { return c.unicode() <= 0x20; };
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && blank(text[from]))
        ++from;
    while (to > from && blank(text[to - 1]))
        --to;
    return text.mid(from, to - from);
}

bool refuseEmptyList(OperationWindow& window) {
    if (window.lineCount() > 0)
        return false;
    window.messageBox(LoadStr(sListEmpty), LoadStr(sInformation), BoxInformation);
    return true;
}

void closeConnection(TcpClient& client) {
    if (client.Connected())
        client.ClearInputBuffer();
    // Also when the controller closed first and nothing is left to read: the socket is closed
    // here and does not wait for the next connection.
    client.Disconnect();
}

namespace {
TcpClient& clientFor(const OperationContext& context, const SessionStyle& style, int line) {
    const TCtrl* c = context.window.lineCtrl(line);
    const bool alarm = c && c->FCtrlType >= 10 && c->FCtrlType <= 12;
    // Only styles with portByType send types 10..12 to the second client; a line without a record
    // falls back to the first client.
    return style.portByType && alarm ? context.client19902 : context.client18902;
}
} // namespace

CtrlSession::CtrlSession(const OperationContext& context, const SessionStyle& style, int line)
    : FContext(context), FStyle(style), FLine(line), FClient(clientFor(context, style, line)) {}

CtrlSession::~CtrlSession() {
    try {
        close();
    } catch (...) {
        // A connection that cannot even be closed is gone.
    }
}

void CtrlSession::connect() {
    FClient.SetHost(FContext.window.lineCtrl(FLine)->FIPAddress);
    if (!FClient.Connected())
        FClient.Connect();
}

bool CtrlSession::open() {
    OperationWindow& w = FContext.window;
    const QString password = TrimBlanks(w.password());
    FSessionType = w.lineCtrl(FLine)->FCtrlType;
    // The code stays 255 when the session command fails with anything but a controller error,
    // since noteFailure writes only controller codes. The return below therefore goes on only
    // after a controller-coded refusal, and only for styles that allow it.
    FContext.connectCtrlErrorCode = 255;
    w.setStatus(FLine, LoadStr(sConnecting));
    w.processEvents();
    try {
        TCtrl::CNFG_STARTS_SESSION(FClient, password, FSessionType, false);
    } catch (const std::exception& e) {
        const Failure failure = failureOf(e);
        noteFailure(failure);
        w.setStatus(FLine, sessionFailureStatus(FStyle.texts, failure));
        w.processEvents();
        return FStyle.goOnAfterCtrlError && FContext.connectCtrlErrorCode != 255;
    }
    // The order decides whether the OK text is painted before or after queued events are handled.
    if (FStyle.okStatusBeforeEvents) {
        w.setStatus(FLine, LoadStr(sStartSessionOk));
        w.processEvents();
    } else {
        w.processEvents();
        w.setStatus(FLine, LoadStr(sStartSessionOk));
    }
    FContext.connectCtrlErrorCode = 0;
    return true;
}

void CtrlSession::close() {
    closeConnection(FClient);
}

uint8_t CtrlSession::commandType() const {
    return FStyle.commandsTakeSessionType ? FSessionType
                                          : FContext.window.lineCtrl(FLine)->FCtrlType;
}

void CtrlSession::noteFailure(const Failure& failure) const {
    if (failure.ctrlError)
        FContext.connectCtrlErrorCode = failure.code;
}

bool runServiceLine(const OperationContext& context, const SessionStyle& style, int line,
                    const std::function<void(CtrlSession&)>& work, int failurePauseMs) {
    OperationWindow& w = context.window;
    CtrlSession session(context, style, line);
    bool done = false;
    try {
        session.connect();
        if (session.open()) {
            work(session);
            done = true;
        }
    } catch (const std::exception& e) {
        const Failure failure = failureOf(e);
        session.noteFailure(failure);
        w.setStatus(line, lineFailureStatus(FailureTexts::Standard, failure));
        w.processEvents();
    }
    session.close();
    // The pause follows a refused session as well as a raised failure, and always comes after the
    // connection is closed.
    if (!done && failurePauseMs > 0)
        w.pause(failurePauseMs);
    return done;
}
