// Message boxes: the style values through the real QMessageBox, the answers, the text, and the
// test hook.
#include "MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace {

// One flag word with the icon, buttons, default button and escape button its box must get, and the
// answer a MessageBoxScript gives for it when nothing is queued.
struct StyleCase {
    unsigned flags;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton;
    QMessageBox::StandardButton escapeButton;
    int defaultAnswer;
};

// RecordsAndAnswersByScriptThenByDefault walks these rows in order, so its last recorded box has
// the flags of the last row.
const StyleCase kStyles[] = {
    {0x40, QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok, IDOK},
    {0x10, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok, IDOK},
    {0x14, QMessageBox::Critical, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes,
     QMessageBox::No, IDYES},
    {0x124, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No,
     QMessageBox::No, IDNO},
};

// Runs `onBox` on the first modal message box that opens, from inside its modal loop.
void whenBoxOpens(std::function<void(QMessageBox*)> onBox) {
    // Polling on a heap timer is needed because messageBox blocks in the box's modal loop; the
    // timer fires from that loop's own event processing.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, onBox] {
        // Any other modal widget, such as the application-modal window in
        // OwnedByTheActiveModalWindow, fails the cast, so polling goes on until a message box
        // shows.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            // Stops and frees itself before calling `onBox`, so each call answers one box only.
            timer->stop();
            timer->deleteLater();
            onBox(box);
        }
    });
    timer->start();
}

} // namespace

TEST(MessageBox, EachStyleBuildsItsIconButtonsAndDefault) {
    for (const StyleCase& c : kStyles) {
        SCOPED_TRACE(c.flags);
        // The box is built without being shown, so its setup can be read directly.
        auto box = makeMessageBox(QStringLiteral("text"), QStringLiteral("Caption"), c.flags);
        EXPECT_EQ(box->icon(), c.icon);
        EXPECT_EQ(box->standardButtons(), c.buttons);
        ASSERT_NE(box->defaultButton(), nullptr);
        EXPECT_EQ(box->standardButton(box->defaultButton()), c.defaultButton);
        ASSERT_NE(box->escapeButton(), nullptr);
        EXPECT_EQ(box->standardButton(box->escapeButton()), c.escapeButton);
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Caption"));
        // Plain-text format makes markup show as typed, as the "<b>bold</b>" case below expects.
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
    }
}

TEST(MessageBox, AnswersOfTheButtons) {
    EXPECT_EQ(messageBoxAnswer(0x40, QMessageBox::Ok), IDOK);
    EXPECT_EQ(messageBoxAnswer(0x14, QMessageBox::Yes), IDYES);
    EXPECT_EQ(messageBoxAnswer(0x14, QMessageBox::No), IDNO);
    EXPECT_EQ(messageBoxAnswer(0x124, QMessageBox::Yes), IDYES);
    EXPECT_EQ(messageBoxAnswer(0x124, QMessageBox::No), IDNO);
    // Closed without a button.
    EXPECT_EQ(messageBoxAnswer(0x10, QMessageBox::NoButton), IDOK);
    // For this style a box closed without a button answers No, its escape button.
    EXPECT_EQ(messageBoxAnswer(0x124, QMessageBox::NoButton), IDNO);
}

// Every CR LF pair and every lone CR becomes one LF; "\n\r" is two breaks, not a pair.
TEST(MessageBox, LineBreaksAndPlainText) {
    const struct {
        const char* in;
        const char* shown;
    } cases[] = {
        {"a\r\nb", "a\nb"},
        {"a\rb", "a\nb"},
        {"a\nb", "a\nb"},
        {"a\r\r\nb", "a\n\nb"},
        {"a\n\rb", "a\n\nb"},
        {"end\r", "end\n"},
        {"<b>bold</b>", "<b>bold</b>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(messageBoxText(QString::fromUtf8(c.in)), QString::fromUtf8(c.shown));
        auto box = makeMessageBox(QString::fromUtf8(c.in), QString(), 0x40);
        // makeMessageBox puts the same converted text in the box that messageBoxText returns.
        EXPECT_EQ(box->text(), QString::fromUtf8(c.shown));
    }
}

// The real box, shown modally: what it shows, and what each button answers.
TEST(MessageBox, ShownBoxAnswersTheButtonPressed) {
    const struct {
        unsigned flags;
        QMessageBox::StandardButton press;
        int answer;
    } cases[] = {
        {0x40, QMessageBox::Ok, IDOK},    {0x10, QMessageBox::Ok, IDOK},
        {0x14, QMessageBox::Yes, IDYES},  {0x14, QMessageBox::No, IDNO},
        {0x124, QMessageBox::Yes, IDYES}, {0x124, QMessageBox::No, IDNO},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString text, caption;
        // Armed before messageBox is called, since that call returns only after a button closes
        // the box; the locals captured by reference are still alive because the lambda runs inside
        // that call.
        whenBoxOpens([&](QMessageBox* box) {
            icon = box->icon();
            text = box->text();
            caption = box->windowTitle();
            box->button(c.press)->click();
        });
        const int answer =
            messageBox(QStringLiteral("line 1\r\nline 2"), QStringLiteral("Прошиватель"), c.flags);
        EXPECT_EQ(answer, c.answer);
        // Checked against messageBoxStyle, the same mapping
        // EachStyleBuildsItsIconButtonsAndDefault checks against kStyles.
        EXPECT_EQ(icon, messageBoxStyle(c.flags).icon);
        EXPECT_EQ(text, QStringLiteral("line 1\nline 2"));
        EXPECT_EQ(caption, QStringLiteral("Прошиватель"));
    }
}

TEST(MessageBox, EscapeAnswersOkOrNo) {
    for (const auto& [flags, answer] :
         {std::pair{0x40u, IDOK}, std::pair{0x124u, IDNO}, std::pair{0x14u, IDNO}}) {
        SCOPED_TRACE(flags);
        whenBoxOpens([](QMessageBox* box) {
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            // sendEvent delivers the key press synchronously inside the modal loop, and the box
            // answers it with its escape button.
            QApplication::sendEvent(box, &esc);
        });
        EXPECT_EQ(messageBox(QStringLiteral("t"), QStringLiteral("c"), flags), answer);
    }
}

TEST(MessageBox, OwnedByTheActiveModalWindow) {
    QWidget window;
    // Application-modal, so it is the active modal widget when messageBox picks the owner.
    window.setWindowModality(Qt::ApplicationModal);
    window.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &window);
    QWidget* owner = nullptr;
    whenBoxOpens([&](QMessageBox* box) {
        owner = box->parentWidget();
        box->button(QMessageBox::Ok)->click();
    });
    messageBox(QStringLiteral("t"), QStringLiteral("c"), 0x40);
    EXPECT_EQ(owner, &window);
}

TEST(MessageBoxScript, RecordsAndAnswersByScriptThenByDefault) {
    MessageBoxScript script;
    script.answer(IDNO);
    // The queued IDNO is used by the first box only; the next five boxes get each style's default
    // answer, and no box waits for a user.
    EXPECT_EQ(messageBox(QStringLiteral("first"), QStringLiteral("A"), 0x14), IDNO);
    for (const StyleCase& c : kStyles)
        EXPECT_EQ(messageBox(QStringLiteral("next"), QStringLiteral("B"), c.flags),
                  c.defaultAnswer);
    ASSERT_EQ(script.boxes().size(), 5u);
    EXPECT_EQ(script.boxes()[0].text, QStringLiteral("first"));
    EXPECT_EQ(script.boxes()[0].caption, QStringLiteral("A"));
    EXPECT_EQ(script.boxes()[0].flags, 0x14u);
    // Index 4 is the last kStyles row.
    EXPECT_EQ(script.boxes()[4].flags, 0x124u);
}

TEST(MessageBoxScript, NestedScriptsPutTheOuterOneBack) {
    MessageBoxScript outer;
    {
        MessageBoxScript inner;
        // While `inner` lives it records every box, and `outer` sees none of them.
        messageBox(QStringLiteral("inner"), QString(), 0x40);
        EXPECT_EQ(inner.boxes().size(), 1u);
    }
    // With `inner` gone, boxes are recorded by `outer` again.
    messageBox(QStringLiteral("outer"), QString(), 0x40);
    ASSERT_EQ(outer.boxes().size(), 1u);
    EXPECT_EQ(outer.boxes()[0].text, QStringLiteral("outer"));
}
