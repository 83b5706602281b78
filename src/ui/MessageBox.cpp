/*
 * Sends every box either to the installed hook or to a QMessageBox that makeMessageBox builds from
 * the style value. messageBoxStyle reads the icon, button and default-button bits, and
 * messageBoxAnswer maps the pressed button back to IDOK, IDYES or IDNO. The hook lives in one
 * function-local static. setMessageBoxHook swaps it, and MessageBoxScript installs its own hook
 * for its lifetime and puts the previous one back in its destructor.
 */
#include "MessageBox.h"

#include <QApplication>
#include <QWidget>

namespace {
MessageBoxHook& hookSlot() {
    // A function-local static is built on first use, so the hook works even when it is set before
    // any other static of the program exists.
    static MessageBoxHook hook;
    return hook;
}

bool isYesNo(unsigned flags) {
    // The low four bits choose the buttons; for 0x124 they are 0x4, a Yes/No box.
    return (flags & 0x0F) == MB_YESNO;
}
} // namespace

MessageBoxStyle messageBoxStyle(unsigned flags) {
    MessageBoxStyle style;
    // Bits 0xF0 choose the icon: 0x124 gives 0x20, a question icon; 0x10 gives a stop icon; any
    // value not listed gives no icon.
    switch (flags & 0xF0) {
    case MB_ICONSTOP:
        style.icon = QMessageBox::Critical;
        break;
    case MB_ICONQUESTION:
        style.icon = QMessageBox::Question;
        break;
    case MB_ICONWARNING:
        style.icon = QMessageBox::Warning;
        break;
    case MB_ICONINFORMATION:
        style.icon = QMessageBox::Information;
        break;
    default:
        style.icon = QMessageBox::NoIcon;
        break;
    }
    if (isYesNo(flags)) {
        style.buttons = QMessageBox::Yes | QMessageBox::No;
        // For 0x124, 0x124 & 0xF00 is 0x100, so No is the default button; for 0x14 it is 0 and Yes
        // is the default.
        style.defaultButton = (flags & 0xF00) == MB_DEFBUTTON2 ? QMessageBox::No : QMessageBox::Yes;
    } else {
        style.buttons = QMessageBox::Ok;
        style.defaultButton = QMessageBox::Ok;
    }
    return style;
}

int messageBoxAnswer(unsigned flags, QMessageBox::StandardButton clicked) {
    switch (clicked) {
    case QMessageBox::Ok:
        return IDOK;
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    default:
        // A box closed without a standard button gets its escape answer: IDNO for Yes/No, IDOK
        // otherwise.
        return isYesNo(flags) ? IDNO : IDOK;
    }
}

QString messageBoxText(const QString& text) {
    QString shown = text;
    // "\r\n" must be replaced before the lone '\r', or each CR LF pair would become two line
    // breaks.
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

std::unique_ptr<QMessageBox> makeMessageBox(const QString& text, const QString& caption,
                                            unsigned flags, QWidget* owner) {
    const MessageBoxStyle style = messageBoxStyle(flags);
    auto box = std::make_unique<QMessageBox>(owner);
    box->setTextFormat(Qt::PlainText);
    box->setText(messageBoxText(text));
    box->setWindowTitle(caption);
    box->setIcon(style.icon);
    box->setStandardButtons(style.buttons);
    box->setDefaultButton(style.defaultButton);
    box->setEscapeButton(isYesNo(flags) ? QMessageBox::No : QMessageBox::Ok);
    box->setWindowModality(Qt::ApplicationModal);
    return box;
}

int messageBox(const QString& text, const QString& caption, unsigned flags) {
    if (const MessageBoxHook& hook = hookSlot())
        return hook(text, caption, flags);

    QWidget* owner = QApplication::activeModalWidget();
    // A modal box that is already open owns the new box first; when neither a modal widget nor an
    // active window exists, the box has no owner.
    if (!owner)
        owner = QApplication::activeWindow();
    std::unique_ptr<QMessageBox> box = makeMessageBox(text, caption, flags, owner);
    box->exec();
    QAbstractButton* clicked = box->clickedButton();
    // When no button is reported, NoButton makes messageBoxAnswer fall back to the escape answer.
    return messageBoxAnswer(flags, clicked ? box->standardButton(clicked) : QMessageBox::NoButton);
}

MessageBoxHook setMessageBoxHook(MessageBoxHook hook) {
    // The old hook is moved out before the new one is stored, so the caller gets it back
    // unchanged.
    MessageBoxHook previous = std::move(hookSlot());
    hookSlot() = std::move(hook);
    return previous;
}

MessageBoxScript::MessageBoxScript() {
    // The hook calls onBox on this object, and copying is deleted so it cannot point at a copy;
    // the destructor removes it.
    FPrevious = setMessageBoxHook([this](const QString& text, const QString& caption,
                                         unsigned flags) { return onBox(text, caption, flags); });
}

MessageBoxScript::~MessageBoxScript() {
    setMessageBoxHook(std::move(FPrevious));
}

int MessageBoxScript::onBox(const QString& text, const QString& caption, unsigned flags) {
    FBoxes.push_back({text, caption, flags});
    if (!FAnswers.empty()) {
        const int result = FAnswers.front();
        FAnswers.pop_front();
        return result;
    }
    // With no scripted answers left, 0x124 gives IDNO (its default is No) and 0x40 gives IDOK.
    return messageBoxAnswer(flags, messageBoxStyle(flags).defaultButton);
}
