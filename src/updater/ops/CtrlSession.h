// The session with one controller that every operation of the main window opens: the client by
// the port rule, the connection, the session command with the operator's password, the status
// texts of each step and of a failure, and the closing of the connection.
#pragma once

#include "OperationWindow.h"

#include <QString>

#include <cstdint>
#include <exception>
#include <functional>

class TcpClient;

// ---------------------------------------------------------------------------------------------
// Where the operations differ
// ---------------------------------------------------------------------------------------------
// The status texts of a failure.
enum class FailureTexts {
    // The session's own texts ("... - formating", "... - invalid password", "Connection failure, "
    // + m), for the session and for the line's later failures (formatting, WEB data, fonts).
    Standard,
    // The session's own texts; a later failure of the line reads "Connection failure, " + m
    // (reading versions and default addresses).
    Reading,
    // After a session refused with another controller error code its message is lower-cased with
    // its line breaks left in it, any other failure's message is taken unchanged; a later failure
    // of the line reads "Controller is not upgraded - " + the lower-cased message (flashing).
    Flashing,
};

struct SessionStyle {
    bool portByType = false; // Client19902 for types 10..12, Client18902 for the others
    FailureTexts texts = FailureTexts::Standard;
    // After a session refused with a controller error code (but 255) the work goes on.
    bool goOnAfterCtrlError = false;
    // The later commands get the session's type code (which the answer may have replaced)
    // instead of the record's FCtrlType.
    bool commandsTakeSessionType = false;
    // "Start session - OK" is written before the queued events are handled rather than after,
    // so that it shows while the next command waits for its answer.
    bool okStatusBeforeEvents = false;
};

constexpr SessionStyle ReadingSession{true, FailureTexts::Reading, false, false, false};
constexpr SessionStyle FlashingSession{true, FailureTexts::Flashing, true, false, false};
// Sending WEB-interface data and fonts.
constexpr SessionStyle ServiceSession{false, FailureTexts::Standard, false, true, false};
// Formatting and deleting WEB-interface data.
constexpr SessionStyle WaitingServiceSession{false, FailureTexts::Standard, false, true, true};

// ---------------------------------------------------------------------------------------------
// Texts
// ---------------------------------------------------------------------------------------------
// What a caught exception tells the status texts.
struct Failure {
    bool ctrlError = false; // a TExCtrlError: the controller answered with an error code
    uint8_t code = 0;       // its ErrorCode
    QString message;
};
Failure failureOf(const std::exception& e);

// The message text m of a failure: every CR becomes ", ", every LF goes, then lower case.
QString failureMessageText(const QString& message);
// The status after a failed session command.
QString sessionFailureStatus(FailureTexts texts, const Failure& failure);
// The status after a later failure of the line (connecting, a command, a file).
QString lineFailureStatus(FailureTexts texts, const Failure& failure);
// A text without leading and trailing blanks and control characters: the password as it is
// sent, a chosen path as it is used.
QString TrimBlanks(const QString& text);
// The box "List of controllers is empty" that every operation shows instead of starting; true
// when it was shown.
bool refuseEmptyList(OperationWindow& window);

// ---------------------------------------------------------------------------------------------
// The session
// ---------------------------------------------------------------------------------------------
class CtrlSession {
public:
    // The session with the controller of `line`; its client is chosen by the port rule of
    // `style`. Nothing is connected yet.
    CtrlSession(const OperationContext& context, const SessionStyle& style, int line);
    // Closes the connection (see close()).
    ~CtrlSession();
    CtrlSession(const CtrlSession&) = delete;
    CtrlSession& operator=(const CtrlSession&) = delete;

    // Sets the client's host to the controller's current address and connects it unless it is
    // connected. A failure to connect raises.
    void connect();
    // Opens the session: "Connecting...", the session command, "Start session - OK". A failure
    // of the session command does not raise: its status is written and the outcome kept in
    // FConnectCtrlErrorCode. Returns whether the operation's work on the line goes on.
    bool open();
    // Closes the connection (see closeConnection()).
    void close();

    TcpClient& client() const { return FClient; }
    // The type code for the later commands.
    uint8_t commandType() const;
    // Records the failure of a later step: a controller error code goes to FConnectCtrlErrorCode.
    void noteFailure(const Failure& failure) const;

private:
    OperationContext FContext;
    SessionStyle FStyle;
    int FLine;
    TcpClient& FClient;
    uint8_t FSessionType = 0;
};

// Empties the input buffer of `client` when it is connected, and closes its socket in any case
// (also when the controller has closed the connection first).
void closeConnection(TcpClient& client);

// ---------------------------------------------------------------------------------------------
// One line of formatting, WEB-interface data or fonts
// ---------------------------------------------------------------------------------------------
// Works on the controller of `line` under one failure handler: connects Client18902, opens the
// session in `style` (ServiceSession or WaitingServiceSession) and, when it opened, runs `work`. A
// failure of any of these steps shows the line's failure text (the session's texts) and records a
// controller error code in FConnectCtrlErrorCode; the operation then pauses `failurePauseMs` (none
// for 0). The connection is closed in every case, after `work` or before the pause. Returns whether
// `work` ran to its end.
bool runServiceLine(const OperationContext& context, const SessionStyle& style, int line,
                    const std::function<void(CtrlSession&)>& work, int failurePauseMs);
