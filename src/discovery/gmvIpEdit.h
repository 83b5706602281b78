// The IPv4 address box: four number fields of 0 to 255 separated by dots, with the keyboard of
// an address box (digits only, moving on after three digits or on "." or a blank, Backspace at
// the start of a field and the arrow keys crossing from field to field), one tab stop for the
// whole box.
#pragma once

#include <QFrame>
#include <QString>

#include <netinet/in.h>

class QLineEdit;

class TCustomlPEdit : public QFrame {
    Q_OBJECT
public:
    // A new box is blank, 166 x 21 pixels, and takes the focus by Tab.
    explicit TCustomlPEdit(QWidget* AOwner = nullptr);

    // Empties all four fields.
    void Clear();
    // True when all four fields are empty.
    bool IsBlank() const;

    // The address in network byte order (the first field in the lowest byte); an empty field
    // counts as 0.
    in_addr IP() const;
    // Shows the address; the first byte of `Value` goes to the first field.
    void SetIP(in_addr Value);

    // The dotted form of IP(): always four numbers, empty fields as 0.
    QString Text() const;
    // Shows what inet_addr makes of `Value`, unchecked: a text that is no address shows 255 in
    // all four fields.
    void SetText(const QString& Value);

    // Field 0..3, for the focus and the tests.
    QLineEdit* Field(int i) const;

signals:
    // The content of a field changed (typed or set).
    void changed();

protected:
    void focusInEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Caret { Start, End, All };
    void goToField(int i, Caret caret);
    bool fieldKey(int i, QKeyEvent* event);
    void limitField(int i);

    mutable in_addr FAddress{};
    bool FTyping = false; // a key of ours is being put into a field
    QLineEdit* FFields[4] = {};
};

// The address box as the windows use it.
class TIPEdit : public TCustomlPEdit {
    Q_OBJECT
public:
    using TCustomlPEdit::TCustomlPEdit;
};
