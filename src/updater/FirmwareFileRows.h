// The firmware-file rows of the main window: one row per update model whose firmware the window
// offers to flash, with the chosen file's path, a "..." button and the version label.
#pragma once

#include "FlashingOps.h"

#include <QFrame>
#include <QSize>
#include <QWidget>

class QLabel;
class TOpenDialog;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

// One row (its panel, named "Panel<n>"): the file edit "LabeledEdit<n>" with its model label
// above it, the button "SpeedButton_<n>" and, for update types 1..47, the version label
// "Label_<n>". Every part carries the update type in its "Tag" property.
class FirmwareFileRow : public QFrame {
    Q_OBJECT
public:
    FirmwareFileRow(int updCtrlType, const QString& modelName, const QString& expectedFile,
                    QSize buttonSize, QWidget* parent = nullptr);

    int updCtrlType() const { return FType; }
    // The file name the row expects (kept in the button's "HelpKeyword" property).
    QString expectedFile() const;
    QLineEdit* fileEdit() const { return FEdit; }
    // The model label above the edit, whose font is the row's highlight.
    QLabel* editLabel() const { return FEditLabel; }
    QToolButton* button() const { return FButton; }
    QLabel* versionLabel() const { return FVersionLabel; }
    // The model label bold, red and size 10, or back to normal.
    void setHighlighted(bool on);
    // Lets the operator choose the row's file in `dialog`, limited to the expected file name.
    // A chosen file's version is read and stored for the row's update type and shown in the
    // version label; the path goes into the edit and the highlight goes.
    void pickFile(TOpenDialog& dialog);

signals:
    void chooseFile(int updCtrlType);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    int FType;
    QSize FButtonSize;
    QLineEdit* FEdit = nullptr;
    QLabel* FEditLabel = nullptr;
    QToolButton* FButton = nullptr;
    QLabel* FVersionLabel = nullptr;
};

// The rows, stacked from the top; each new row goes above the rows made before it.
class FirmwareFileRowsWidget : public QWidget, public FirmwareFileRows {
    Q_OBJECT
public:
    explicit FirmwareFileRowsWidget(QWidget* parent = nullptr);

    FirmwareFileRow* addRow(int updCtrlType, QSize buttonSize);
    // The row of an update type, or nullptr.
    FirmwareFileRow* row(int updCtrlType) const;

    bool hasRow(int updCtrlType) const override { return row(updCtrlType) != nullptr; }
    QString path(int updCtrlType) const override;
    void resetHighlights() override;
    void highlight(int updCtrlType) override;

signals:
    void chooseFile(int updCtrlType);

private:
    QVBoxLayout* FLayout;
};
