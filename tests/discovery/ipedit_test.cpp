// The address box: blank start, the keyboard as a table of key sequences, Text/IP/SetText, one
// tab stop, the arrow keys kept in the box, white fields.
#include "gmvIpEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

// A window with an edit before and after the box, shown and active, so that keys go where the
// focus is, as they do for the operator.
class Window : public QWidget {
public:
    Window() {
        auto* layout = new QVBoxLayout(this);
        before = new QLineEdit(this);
        edit = new TIPEdit(this);
        after = new QLineEdit(this);
        layout->addWidget(before);
        layout->addWidget(edit);
        layout->addWidget(after);
        // Added by the layout, the box keeps its size as the windows place it.
        layout->setSizeConstraint(QLayout::SetNoConstraint);
        show();
        activateWindow();
        for (int i = 0; i < 200 && !isActiveWindow(); ++i) {
            QApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    std::vector<int> windowKeys; // keys that came up to the window
    QLineEdit* before;
    TIPEdit* edit;
    QLineEdit* after;

protected:
    void keyPressEvent(QKeyEvent* event) override { windowKeys.push_back(event->key()); }
};

void press(int key, const QString& text = QString(),
           Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &up);
}

// Types a sequence: '<' Left, '>' Right, '#' Backspace, every other character as itself.
void type(const char* keys) {
    for (const char* k = keys; *k; ++k) {
        switch (*k) {
        case '<':
            press(Qt::Key_Left);
            break;
        case '>':
            press(Qt::Key_Right);
            break;
        case '#':
            press(Qt::Key_Backspace);
            break;
        default: {
            const QString text{QLatin1Char(*k)};
            const int key = (*k >= 'a' && *k <= 'z') ? Qt::Key_A + (*k - 'a') : *k;
            press(key, text);
        }
        }
    }
}

int focusedField(const TCustomlPEdit& edit) {
    for (int i = 0; i < 4; ++i)
        if (edit.Field(i)->hasFocus())
            return i;
    return -1;
}

} // namespace

TEST(IPEdit, ANewBoxIsBlankWith166By21AndOneTabStop) {
    TIPEdit edit;
    EXPECT_TRUE(edit.IsBlank());
    EXPECT_EQ(edit.Text(), QStringLiteral("0.0.0.0"));
    EXPECT_EQ(edit.IP().s_addr, 0u);
    EXPECT_EQ(edit.size(), QSize(166, 21));
    EXPECT_TRUE(edit.focusPolicy() & Qt::TabFocus);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(edit.Field(i)->focusPolicy() & Qt::TabFocus) << i;
}

TEST(IPEdit, KeySequences) {
    const struct {
        const char* keys;
        bool blank;
        const char* text;
        int field; // the field that has the focus afterwards
    } cases[] = {
        {"", true, "0.0.0.0", 0},
        {"192.168.0.5", false, "192.168.0.5", 3},
        {"10", false, "10.0.0.0", 0},
        {"1.2.3.4", false, "1.2.3.4", 3},
        {"1 2 3 4", false, "1.2.3.4", 3},      // a blank moves on like a dot
        {"19216805", false, "192.168.5.0", 2}, // three digits move on by themselves
        {"1..2", false, "1.2.0.0", 1},         // a dot in an empty field does nothing
        {".5", false, "5.0.0.0", 0},
        {"a1-b2/", false, "12.0.0.0", 0}, // digits only
        {"300", false, "255.0.0.0", 0},   // above 255: 255, and the field stays
        {"3001", false, "255.1.0.0", 1},  // a digit in a full field starts the next
        {"256.7", false, "255.7.0.0", 1},
        {"999999999999", false, "255.255.255.255", 3},
        {"1.2.3.4.5", false, "1.2.3.45", 3}, // no field after the last
        {"12.3##", false, "12.0.0.0", 0},    // Backspace at the start goes back
        {"12.3###", false, "1.0.0.0", 0},
        {"1#", true, "0.0.0.0", 0},
        {"1.2<<5", false, "15.2.0.0", 0},    // Left at the start goes back
        {"1.2<<5>9", false, "15.92.0.0", 1}, // Right at the end goes on
        {"12<3", false, "132.0.0.0", 0},     // inside a field the arrows move the caret
        {"<<<###", true, "0.0.0.0", 0},      // nothing before the first field
        {"1.2.3.4>>>", false, "1.2.3.4", 3}, // nothing after the last
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        Window w;
        ASSERT_TRUE(w.isActiveWindow());
        w.edit->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(focusedField(*w.edit), 0);
        type(c.keys);
        EXPECT_EQ(w.edit->IsBlank(), c.blank);
        EXPECT_EQ(w.edit->Text(), QString::fromLatin1(c.text));
        EXPECT_EQ(focusedField(*w.edit), c.field);
    }
}

TEST(IPEdit, TypedAddressInMemoryOrderAndClear) {
    Window w;
    w.edit->setFocus();
    int changes = 0;
    QObject::connect(w.edit, &TCustomlPEdit::changed, w.edit, [&] { ++changes; });
    type("192.168.0.5");
    EXPECT_GT(changes, 0);
    const in_addr ip = w.edit->IP();
    unsigned char bytes[4];
    std::memcpy(bytes, &ip, 4);
    EXPECT_EQ(bytes[0], 0xC0);
    EXPECT_EQ(bytes[1], 0xA8);
    EXPECT_EQ(bytes[2], 0x00);
    EXPECT_EQ(bytes[3], 0x05);
    w.edit->Clear();
    EXPECT_TRUE(w.edit->IsBlank());
    EXPECT_EQ(w.edit->Text(), QStringLiteral("0.0.0.0"));
}

TEST(IPEdit, SetTextTakesWhatInetAddrMakesOfIt) {
    const struct {
        const char* in;
        const char* fields[4];
        const char* text;
    } cases[] = {
        {"10.1.2.3", {"10", "1", "2", "3"}, "10.1.2.3"},
        {"word", {"255", "255", "255", "255"}, "255.255.255.255"},
        {"", {"255", "255", "255", "255"}, "255.255.255.255"},
        {"1.2.3.256", {"255", "255", "255", "255"}, "255.255.255.255"},
        {"10.1", {"10", "0", "0", "1"}, "10.0.0.1"}, // the short forms of inet_addr
        {"0.0.0.0", {"0", "0", "0", "0"}, "0.0.0.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        TIPEdit edit;
        edit.SetText(QString::fromLatin1(c.in));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(edit.Field(i)->text(), QString::fromLatin1(c.fields[i])) << i;
        EXPECT_EQ(edit.Text(), QString::fromLatin1(c.text));
        EXPECT_FALSE(edit.IsBlank());
    }
    TIPEdit edit;
    edit.SetText(QStringLiteral("1.2.3.4ф")); // a letter outside ASCII spoils the address
    EXPECT_EQ(edit.Text(), QStringLiteral("255.255.255.255"));
    in_addr ip{};
    const unsigned char bytes[4] = {10, 1, 2, 3};
    std::memcpy(&ip, bytes, 4);
    edit.SetIP(ip);
    EXPECT_EQ(edit.Text(), QStringLiteral("10.1.2.3"));
}

TEST(IPEdit, TabEntersTheFirstFieldAndLeavesTheBoxAsAWhole) {
    Window w;
    w.before->setFocus();
    press(Qt::Key_Tab);
    EXPECT_EQ(focusedField(*w.edit), 0);
    type("1.2");
    press(Qt::Key_Tab);
    EXPECT_TRUE(w.after->hasFocus());
    press(Qt::Key_Backtab, QString(), Qt::ShiftModifier);
    EXPECT_EQ(focusedField(*w.edit), 0);
    press(Qt::Key_Backtab, QString(), Qt::ShiftModifier);
    EXPECT_TRUE(w.before->hasFocus());
}

TEST(IPEdit, ArrowKeysStayInTheBox) {
    Window w;
    w.edit->setFocus();
    type("1");
    for (int key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right})
        press(key);
    EXPECT_TRUE(w.windowKeys.empty());
    press(Qt::Key_Return); // a key the box has no use for goes on to the window
    EXPECT_EQ(w.windowKeys, std::vector<int>{Qt::Key_Return});
}

TEST(IPEdit, PastedTextKeepsToDigitsAndTheLimit) {
    Window w;
    w.edit->setFocus();
    QApplication::clipboard()->setText(QStringLiteral("ab"));
    press(Qt::Key_V, QString(), Qt::ControlModifier);
    EXPECT_TRUE(w.edit->IsBlank());
    QApplication::clipboard()->setText(QStringLiteral("999"));
    press(Qt::Key_V, QString(), Qt::ControlModifier);
    EXPECT_EQ(w.edit->Text(), QStringLiteral("255.0.0.0"));
}

TEST(IPEdit, FieldsArePaintedWhite) {
    Window w;
    QPalette pal = w.edit->palette();
    pal.setColor(QPalette::Window, Qt::darkGray); // whatever colour the box is given
    w.edit->setPalette(pal);
    w.edit->SetText(QStringLiteral("1.2.3.4"));
    const QImage image = w.edit->grab().toImage();
    const QPoint inField = w.edit->Field(1)->geometry().topLeft() + QPoint(1, 1);
    EXPECT_EQ(image.pixelColor(inField), QColor(Qt::white));
    EXPECT_EQ(w.edit->Field(1)->palette().color(QPalette::Active, QPalette::Base),
              QColor(Qt::white));
}
