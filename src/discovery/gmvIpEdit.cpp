#include "gmvIpEdit.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>

#include <arpa/inet.h>

namespace {

constexpr int kFieldCount = 4;
constexpr int kFieldDigits = 3;

// The value of one field: empty reads as 0.
uint32_t fieldValue(const QLineEdit* field) {
    bool ok = false;
    const int v = field->text().toInt(&ok);
    if (!ok || v < 0)
        return 0;
    return v > 255 ? 255u : static_cast<uint32_t>(v);
}

} // namespace

TCustomlPEdit::TCustomlPEdit(QWidget* AOwner) : QFrame(AOwner) {
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);

    // The fields and the dots between them are painted on white.
    QPalette pal = palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(g, QPalette::Base, Qt::white);
        pal.setColor(g, QPalette::Window, Qt::white);
    }
    setPalette(pal);
    setAutoFillBackground(true);

    auto* layout = new QHBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const auto* validator =
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), this);
    for (int i = 0; i < kFieldCount; ++i) {
        if (i > 0) {
            auto* dot = new QLabel(QStringLiteral("."), this);
            dot->setAlignment(Qt::AlignCenter);
            dot->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
            layout->addWidget(dot);
        }
        auto* field = new QLineEdit(this);
        field->setObjectName(QStringLiteral("Field%1").arg(i));
        field->setFrame(false);
        field->setAlignment(Qt::AlignCenter);
        field->setMaxLength(kFieldDigits);
        field->setValidator(validator);
        field->setFocusPolicy(Qt::ClickFocus);
        field->setContextMenuPolicy(Qt::NoContextMenu);
        field->setMinimumSize(0, 0);
        field->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        // White whatever colour the box is given.
        QPalette white = field->palette();
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
            white.setColor(g, QPalette::Base, Qt::white);
            white.setColor(g, QPalette::Window, Qt::white);
        }
        field->setPalette(white);
        field->setAutoFillBackground(true);
        field->installEventFilter(this);
        connect(field, &QLineEdit::textEdited, this, [this, i] {
            if (!FTyping)
                limitField(i);
        });
        connect(field, &QLineEdit::textChanged, this, [this] { emit changed(); });
        layout->addWidget(field, 1);
        FFields[i] = field;
    }
    resize(166, 21);
}

QLineEdit* TCustomlPEdit::Field(int i) const {
    return i >= 0 && i < kFieldCount ? FFields[i] : nullptr;
}

void TCustomlPEdit::Clear() {
    {
        const QSignalBlocker blockers[] = {QSignalBlocker(FFields[0]), QSignalBlocker(FFields[1]),
                                           QSignalBlocker(FFields[2]), QSignalBlocker(FFields[3])};
        for (QLineEdit* field : FFields)
            field->clear();
    }
    emit changed();
}

bool TCustomlPEdit::IsBlank() const {
    for (const QLineEdit* field : FFields)
        if (!field->text().isEmpty())
            return false;
    return true;
}

in_addr TCustomlPEdit::IP() const {
    uint32_t host = 0;
    for (const QLineEdit* field : FFields)
        host = (host << 8) | fieldValue(field);
    FAddress.s_addr = htonl(host);
    return FAddress;
}

void TCustomlPEdit::SetIP(in_addr Value) {
    FAddress = Value;
    const uint32_t host = ntohl(Value.s_addr);
    {
        const QSignalBlocker blockers[] = {QSignalBlocker(FFields[0]), QSignalBlocker(FFields[1]),
                                           QSignalBlocker(FFields[2]), QSignalBlocker(FFields[3])};
        for (int i = 0; i < kFieldCount; ++i)
            FFields[i]->setText(QString::number((host >> (8 * (3 - i))) & 0xFF));
    }
    emit changed();
}

QString TCustomlPEdit::Text() const {
    const uint32_t host = ntohl(IP().s_addr);
    return QStringLiteral("%1.%2.%3.%4")
        .arg(host >> 24)
        .arg((host >> 16) & 0xFF)
        .arg((host >> 8) & 0xFF)
        .arg(host & 0xFF);
}

void TCustomlPEdit::SetText(const QString& Value) {
    // inet_addr reads single bytes and takes only ASCII characters as parts of an address, so
    // every other character (whatever byte a code page gives it) may stand as '?' here.
    QByteArray bytes;
    bytes.reserve(Value.size());
    for (const QChar ch : Value)
        bytes.append(ch.unicode() < 0x80 ? static_cast<char>(ch.unicode()) : '?');
    in_addr value{};
    value.s_addr = inet_addr(bytes.constData());
    SetIP(value);
}

void TCustomlPEdit::focusInEvent(QFocusEvent* event) {
    QFrame::focusInEvent(event);
    goToField(0, Caret::All);
}

// Tab and Shift+Tab inside a field leave the box as a whole: while the focus chain is searched,
// neither the box nor its fields take the focus.
bool TCustomlPEdit::focusNextPrevChild(bool next) {
    const Qt::FocusPolicy policy = focusPolicy();
    setFocusPolicy(Qt::NoFocus);
    const bool moved = QFrame::focusNextPrevChild(next);
    setFocusPolicy(policy);
    return moved;
}

bool TCustomlPEdit::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        for (int i = 0; i < kFieldCount; ++i)
            if (watched == FFields[i])
                return fieldKey(i, static_cast<QKeyEvent*>(event));
    }
    return QFrame::eventFilter(watched, event);
}

void TCustomlPEdit::goToField(int i, Caret caret) {
    QLineEdit* field = FFields[i];
    field->setFocus(Qt::OtherFocusReason);
    switch (caret) {
    case Caret::Start:
        field->setCursorPosition(0);
        break;
    case Caret::End:
        field->setCursorPosition(static_cast<int>(field->text().size()));
        break;
    case Caret::All:
        field->selectAll();
        break;
    }
}

// A value above 255 becomes 255.
void TCustomlPEdit::limitField(int i) {
    bool ok = false;
    if (FFields[i]->text().toInt(&ok) > 255 && ok)
        FFields[i]->setText(QStringLiteral("255"));
}

// The keys of one field. Returns true when the key is used up here.
bool TCustomlPEdit::fieldKey(int i, QKeyEvent* event) {
    QLineEdit* field = FFields[i];
    const int length = static_cast<int>(field->text().size());
    const int caret = field->cursorPosition();
    const bool selection = field->hasSelectedText();
    const bool atStart = caret == 0 && !selection;
    const bool atEnd = caret == length && !selection;

    switch (event->key()) {
    case Qt::Key_Left:
        if (atStart && i > 0) {
            goToField(i - 1, Caret::End);
            return true;
        }
        return false;
    case Qt::Key_Right:
        if (atEnd && i < kFieldCount - 1) {
            goToField(i + 1, Caret::Start);
            return true;
        }
        return false;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // The arrow keys belong to the box; they never move the focus of a dialog.
        return true;
    case Qt::Key_Backspace:
        if (atStart && i > 0) {
            goToField(i - 1, Caret::End);
            return true;
        }
        return false;
    default:
        break;
    }

    const QString text = event->text();
    if (text.isEmpty() ||
        (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false; // editing keys and shortcuts: the field's own handling
    if (text.size() != 1 || !text[0].isPrint())
        return false; // Tab, Enter, Escape, ...

    const QChar ch = text[0];
    if (ch == QLatin1Char('.') || ch == QLatin1Char(' ')) {
        if (length > 0 && !atStart && i < kFieldCount - 1)
            goToField(i + 1, Caret::All);
        return true;
    }
    if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
        return true; // digits only

    if (length >= kFieldDigits && atEnd) {
        // A full field: the digit starts the next field.
        if (i < kFieldCount - 1) {
            goToField(i + 1, Caret::All);
            FTyping = true;
            FFields[i + 1]->insert(ch);
            FTyping = false;
            limitField(i + 1);
        }
        return true;
    }
    FTyping = true;
    field->insert(ch);
    FTyping = false;
    const bool limited = field->text().toInt() > 255;
    limitField(i);
    // Three digits typed at the end move on, unless the value had to be limited: then the
    // operator sees the corrected value first.
    if (!limited && field->text().size() == kFieldDigits &&
        field->cursorPosition() == kFieldDigits && i < kFieldCount - 1)
        goToField(i + 1, Caret::All);
    return true;
}
