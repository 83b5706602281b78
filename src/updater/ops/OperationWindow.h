// What an operation of the main window sees of the window: the lines of the controller list,
// their statuses and selection, the handling of queued events, message boxes and pauses. The
// main window implements it over its widgets; tests implement it with plain data.
#pragma once

#include <QString>

#include <cstdint>

class TCtrl;
class TcpClient;

// Sub-items of a line (the columns after the model name).
constexpr int SubItemCurrentIP = 0;
constexpr int SubItemStatus = 1;    // "Command execution"
constexpr int SubItemVersion = 2;   // "Firmware version"
constexpr int SubItemFactoryIP = 3; // "Default IP-address"

// What selecting a line does besides selecting it.
enum class LineSelection {
    Only,            // nothing else
    FocusedAndShown, // the line is also the focused one and scrolled into view
};

class OperationWindow {
public:
    virtual ~OperationWindow() = default;

    // --- The controller list; a line is its index in list order ---------------------------------
    virtual int lineCount() const = 0;
    // The controller of a line (never null for a line of the main list).
    virtual TCtrl* lineCtrl(int line) const = 0;
    // The model name the line shows.
    virtual QString lineCaption(int line) const = 0;
    virtual int subItemCount(int line) const = 0;
    virtual QString subItem(int line, int index) const = 0;
    virtual void setSubItem(int line, int index, const QString& text) = 0;
    // The first selected line, or -1.
    virtual int selectedLine() const = 0;
    // Makes `line` the selected line; by default also the focused one, scrolled into view.
    virtual void selectLine(int line, LineSelection how = LineSelection::FocusedAndShown) = 0;

    // --- The rest of the window ------------------------------------------------------------------
    // The text of the password field as the operator typed it.
    virtual QString password() const = 0;
    // Lets the events queued so far be handled.
    virtual void processEvents() = 0;
    // A message box (style values 0x40, 0x10, 0x14, 0x124); returns 1 (OK), 6 (Yes) or 7 (No).
    virtual int messageBox(const QString& text, const QString& caption, unsigned flags) = 0;
    // A blocking pause.
    virtual void pause(int ms) = 0;
    // A message box that waits for the operator in the middle of an operation: while it is
    // shown the mouse cursor is the normal one, also when the operation shows the hourglass.
    virtual int operatorBox(const QString& text, const QString& caption, unsigned flags) {
        return messageBox(text, caption, flags);
    }

    // Writes a line's "Command execution" status.
    void setStatus(int line, const QString& text) { setSubItem(line, SubItemStatus, text); }
};

// What every operation works with: the window, the two TCP clients and the outcome of the
// latest session opening (the window's FConnectCtrlErrorCode).
struct OperationContext {
    OperationWindow& window;
    TcpClient& client18902;
    TcpClient& client19902;
    uint8_t& connectCtrlErrorCode;
};

// The message-box style values and answers the operations use.
constexpr unsigned BoxInformation = 0x40; // information icon, OK
constexpr unsigned BoxError = 0x10;       // stop icon, OK
constexpr unsigned BoxYesNoStop = 0x14;   // stop icon, Yes and No, Yes the default
constexpr unsigned BoxYesNoAsk = 0x124;   // question icon, Yes and No, No the default
constexpr int AnswerYes = 6;
constexpr int AnswerNo = 7;
