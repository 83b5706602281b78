// Message boxes of the tool: one function taking the style values the windows use, and a hook by
// which tests answer the boxes without showing them.
#pragma once

#include <QMessageBox>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

// Style values (combinations used by the windows: 0x40, 0x10, 0x14, 0x124).
constexpr unsigned MB_OK = 0x00;
constexpr unsigned MB_YESNO = 0x04;
constexpr unsigned MB_ICONSTOP = 0x10; // also MB_ICONERROR
constexpr unsigned MB_ICONERROR = 0x10;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONWARNING = 0x30;
constexpr unsigned MB_ICONINFORMATION = 0x40;
constexpr unsigned MB_DEFBUTTON2 = 0x100;

// Answers.
constexpr int IDOK = 1;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// What a style value asks for.
struct MessageBoxStyle {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton defaultButton = QMessageBox::Ok;
};
MessageBoxStyle messageBoxStyle(unsigned flags);

// The answer that a pressed button gives; a box closed without a button (Escape) gives the
// answer of its escape button: OK for an OK box, No for a Yes/No box.
int messageBoxAnswer(unsigned flags, QMessageBox::StandardButton clicked);

// The text as it is shown: "\r\n" and a lone "\r" become line breaks.
QString messageBoxText(const QString& text);

// Builds the box (plain text, caption, icon, buttons, default button) without showing it.
std::unique_ptr<QMessageBox> makeMessageBox(const QString& text, const QString& caption,
                                            unsigned flags, QWidget* owner = nullptr);

// Shows a modal box owned by the active window and returns IDOK, IDYES or IDNO.
// While a hook is installed, the hook answers instead and nothing is shown.
int messageBox(const QString& text, const QString& caption, unsigned flags);

// ---------------------------------------------------------------------------------------------
// Test hook
// ---------------------------------------------------------------------------------------------
using MessageBoxHook =
    std::function<int(const QString& text, const QString& caption, unsigned flags)>;
// Installs `hook` (an empty function removes it); returns the hook that was installed before.
MessageBoxHook setMessageBoxHook(MessageBoxHook hook);

// One box as the code asked for it.
struct MessageBoxRecord {
    QString text;
    QString caption;
    unsigned flags = 0;
};

// While it lives, every box is recorded and answered from a script instead of shown. Without a
// scripted answer left, a box gets its default answer (OK, or the default button of a Yes/No
// box). The hook in force before is put back at the end.
class MessageBoxScript {
public:
    MessageBoxScript();
    ~MessageBoxScript();
    MessageBoxScript(const MessageBoxScript&) = delete;
    MessageBoxScript& operator=(const MessageBoxScript&) = delete;

    // Answers for the next boxes, in order.
    void answer(int result) { FAnswers.push_back(result); }
    const std::vector<MessageBoxRecord>& boxes() const { return FBoxes; }
    void clear() { FBoxes.clear(); }

private:
    int onBox(const QString& text, const QString& caption, unsigned flags);

    std::vector<MessageBoxRecord> FBoxes;
    std::deque<int> FAnswers;
    MessageBoxHook FPrevious;
};
