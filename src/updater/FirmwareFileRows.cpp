/*
 * Builds the firmware-file rows of the main window, one per controller type. Each row has a
 * read-only path edit, a model label above it and a "..." button beside it; rows for types up to
 * 47 also get a version label below. A button click emits chooseFile(type), which the rows widget
 * passes on. pickFile then runs the open dialog, reads and stores the image version, and shows the
 * chosen path. The rows widget stacks the rows in a vertical layout and finds a row by its type
 * among its children. It can also highlight one row, focus it and scroll the nearest enclosing
 * scroll area to it.
 */
#include "FirmwareFileRows.h"

#include "OpenDialog.h"
#include "updHardware64r.h"

#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int EditLeft = 10;
constexpr int EditTop = 24;
constexpr int EditRightGap = 41;
constexpr int LabelSpacing = 3;

// The object name is set only when it is given, and the "Tag" property is always set, so each
// child carries its row's type.
template <class W> W* tagged(W* w, const QString& name, int tag) {
    if (!name.isEmpty())
        w->setObjectName(name);
    w->setProperty("Tag", tag);
    return w;
}

} // namespace

FirmwareFileRow::FirmwareFileRow(int updCtrlType, const QString& modelName,
                                 const QString& expectedFile, QSize buttonSize, QWidget* parent)
    : QFrame(parent), FType(updCtrlType), FButtonSize(buttonSize) {
    // Type 12, for example, gives the name Panel12 and the Tag 12.
    tagged(this, QStringLiteral("Panel%1").arg(updCtrlType), updCtrlType);
    setFrameShape(QFrame::NoFrame);
    setFixedHeight(FirmwareRowHeight(updCtrlType));
    setFocusPolicy(Qt::ClickFocus); // it can be the window's active control

    FEdit =
        tagged(new QLineEdit(this), QStringLiteral("LabeledEdit%1").arg(updCtrlType), updCtrlType);
    FEdit->setReadOnly(true);
    QPalette p = FEdit->palette();
    p.setColor(QPalette::Base, p.color(QPalette::Button)); // the button face
    FEdit->setPalette(p);
    FEditLabel = new QLabel(modelName, this);
    FEditLabel->setAutoFillBackground(true); // not transparent

    FButton = tagged(new QToolButton(this), QStringLiteral("SpeedButton_%1").arg(updCtrlType),
                     updCtrlType);
    FButton->setText(QStringLiteral("..."));
    // The expected file name is kept only in this property; expectedFile() reads it back from
    // here.
    FButton->setProperty("HelpKeyword", expectedFile);
    // The row is the context of the connection, so the lambda cannot run after the row is
    // destroyed.
    connect(FButton, &QToolButton::clicked, this, [this] { emit chooseFile(FType); });

    // Rows of other types have no version label; pickFile and place test FVersionLabel before they
    // use it.
    if (updCtrlType <= 47)
        FVersionLabel = tagged(new QLabel(FirmwareVersionCaption(updCtrlType, expectedFile), this),
                               QStringLiteral("Label_%1").arg(updCtrlType), updCtrlType);
    // This also sets the label font and does the first layout of the children.
    setHighlighted(false);
}

QString FirmwareFileRow::expectedFile() const {
    return FButton->property("HelpKeyword").toString();
}

void FirmwareFileRow::pickFile(TOpenDialog& dialog) {
    const QString expected = expectedFile();
    // For an expected file "fw.bin", the filter becomes "fw.bin|fw.bin" and the proposed name is
    // "fw.bin".
    dialog.Filter = expected + QLatin1Char('|') + expected;
    dialog.FileName = expected;
    // A cancelled dialog leaves the path, the label and the stored version unchanged.
    if (!dialog.Execute(window()))
        return;
    // The version is read from the chosen image and stored for this type before the label shows
    // it.
    const QString version = ReadImageVersion(dialog.FileName, FType);
    StoreFileVersion(FType, version);
    if (FVersionLabel)
        FVersionLabel->setText(FirmwareVersionCaption(FType, expected, version));
    FEdit->setText(dialog.FileName);
    setHighlighted(false);
}

void FirmwareFileRow::setHighlighted(bool on) {
    QFont f = FEditLabel->font();
    f.setBold(on);
    // A highlighted label is 10 point and bold, otherwise 8 point, so place() must measure it
    // again.
    f.setPointSize(on ? 10 : 8);
    FEditLabel->setFont(f);
    QPalette p = FEditLabel->palette();
    // Unhighlighted, the label takes the row's own text colour.
    p.setColor(QPalette::WindowText, on ? QColor(Qt::red) : palette().color(QPalette::WindowText));
    FEditLabel->setPalette(p);
    place();
}

void FirmwareFileRow::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    place();
}

// The edit anchored left and right, the button flush to its right edge, the model label above
// and the version label below it.
void FirmwareFileRow::place() {
    const int editHeight = FEdit->sizeHint().height();
    // A row 400 wide gives an edit 359 wide starting at x 10, and the button at x 369. Narrow rows
    // are clamped to width 0.
    const int editWidth = std::max(0, width() - EditRightGap);
    FEdit->setGeometry(EditLeft, EditTop, editWidth, editHeight);
    FEditLabel->adjustSize();
    // The label's bottom sits 3 pixels above the edit; a label 13 high is placed at y 8.
    FEditLabel->move(EditLeft, EditTop - LabelSpacing - FEditLabel->height());
    FButton->setGeometry(EditLeft + editWidth, EditTop, FButtonSize.width(),
                         FButtonSize.height() - 1);
    if (FVersionLabel) {
        FVersionLabel->adjustSize();
        // The version label starts 4 pixels below the edit.
        FVersionLabel->move(EditLeft, EditTop + editHeight + 4);
    }
}

FirmwareFileRowsWidget::FirmwareFileRowsWidget(QWidget* parent) : QWidget(parent) {
    FLayout = new QVBoxLayout(this);
    FLayout->setContentsMargins(0, 0, 0, 0);
    FLayout->setSpacing(0);
    // The stretch takes the spare height. Because addRow inserts at position 0, each new row goes
    // on top, so rows show in the reverse order of adding.
    FLayout->addStretch(1);
}

FirmwareFileRow* FirmwareFileRowsWidget::addRow(int updCtrlType, QSize buttonSize) {
    // The model record supplies the label text and the expected file name of the row.
    const TCtrlModelFirmwareInfo& model = UpdCtrlModel(updCtrlType);
    auto* r =
        new FirmwareFileRow(updCtrlType, model.ShortModelName, model.FileName, buttonSize, this);
    FLayout->insertWidget(0, r);
    connect(r, &FirmwareFileRow::chooseFile, this, &FirmwareFileRowsWidget::chooseFile);
    return r;
}

FirmwareFileRow* FirmwareFileRowsWidget::row(int updCtrlType) const {
    // Only direct children are searched; when two rows have the same type, the first child found
    // wins.
    for (QObject* child : children()) {
        auto* r = qobject_cast<FirmwareFileRow*>(child);
        if (r && r->updCtrlType() == updCtrlType)
            return r;
    }
    return nullptr;
}

QString FirmwareFileRowsWidget::path(int updCtrlType) const {
    const FirmwareFileRow* r = row(updCtrlType);
    // A type without a row gives an empty path.
    return r ? r->fileEdit()->text() : QString();
}

void FirmwareFileRowsWidget::resetHighlights() {
    for (QObject* child : children())
        if (auto* r = qobject_cast<FirmwareFileRow*>(child))
            r->setHighlighted(false);
}

void FirmwareFileRowsWidget::highlight(int updCtrlType) {
    FirmwareFileRow* r = row(updCtrlType);
    if (!r)
        return;
    r->setFocus(Qt::OtherFocusReason);
    r->setHighlighted(true);
    // The climb starts at the parent and stops at the first scroll area found. With no scroll
    // area, the row is only focused and highlighted.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
            scroll->ensureWidgetVisible(r);
            break;
        }
}
