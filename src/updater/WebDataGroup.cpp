/*
 * Builds the group box with three file-path rows and the Transfer and Delete buttons, and exposes
 * every widget as a public member for the main window to wire up. The constructor lays out each
 * row through a local lambda. files() reads the three paths back exactly as typed, without
 * trimming. pickFile() runs an open dialog and writes the confirmed path into the given edit.
 */
#include "WebDataGroup.h"

#include "Components.h"
#include "OpenDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A path edit the operator cannot type into, drawn in the button-face colour.
QLineEdit* fileEdit(const char* name) {
    auto* edit = named(new QLineEdit, name);
    // The edit is disabled so that its path can only come from the picker. Copying the Button
    // colour into Base for the Active, Inactive and Disabled groups gives the field a button-face
    // background in every state.
    edit->setEnabled(false);
    QPalette p = edit->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(group, QPalette::Base, p.color(group, QPalette::Button));
    edit->setPalette(p);
    return edit;
}

} // namespace

WebDataGroup::WebDataGroup(QWidget* parent) : QGroupBox(parent) {
    auto* rows = new QGridLayout;
    rows->setHorizontalSpacing(2);
    auto row = [&](int r, QLabel*& label, const char* labelName, const QString& caption,
                   QLineEdit*& edit, const char* editName, QToolButton*& button,
                   const char* buttonName) {
        label = named(new QLabel(caption), labelName);
        edit = fileEdit(editName);
        button = pickerButton(buttonName);
        // Each caption row r takes two grid rows: the label spans both columns of row 2r, and the
        // edit and its picker button share row 2r+1. For r = 2 that means grid rows 4 and 5.
        rows->addWidget(label, 2 * r, 0, 1, 2);
        rows->addWidget(edit, 2 * r + 1, 0);
        rows->addWidget(button, 2 * r + 1, 1);
    };
    row(0, laOrvanWEBFileName, "laOrvanWEBFileName", QStringLiteral("File for Ravex-MG36"),
        edOrvanWEBFileName, "edOrvanWEBFileName", sbLoadOrvanWEBFileName, "sbLoadOrvanWEBFileName");
    row(1, laVisualCtrlWEBFileName, "laVisualCtrlWEBFileName",
        QStringLiteral("File for Ravex-MQ36"), edVisualCtrlWEBFileName, "edVisualCtrlWEBFileName",
        sbLoadVisualCtrlWEBFileName, "sbLoadVisualCtrlWEBFileName");
    row(2, laWEBFileName, "laWEBFileName", QStringLiteral("File for other controllers"),
        edWEBDataFileName, "edWEBDataFileName", sbLoadWEBFileName, "sbLoadWEBFileName");

    bSendWEBData = named(new QPushButton(QStringLiteral("Transfer")), "bSendWEBData");
    bDeleteWEBData = named(new QPushButton(QStringLiteral("Delete")), "bDeleteWEBData");
    auto* buttons = new QHBoxLayout;
    // The stretch pushes both buttons to the right edge.
    buttons->addStretch(1);
    buttons->addWidget(bSendWEBData);
    buttons->addWidget(bDeleteWEBData);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(rows);
    // This stretch keeps the file rows at the top and the buttons at the bottom when the box is
    // taller than its contents.
    layout->addStretch(1);
    layout->addLayout(buttons);
}

WebDataFiles WebDataGroup::files() const {
    return {edOrvanWEBFileName->text(), edVisualCtrlWEBFileName->text(), edWEBDataFileName->text()};
}

void WebDataGroup::pickFile(TOpenDialog& dialog, QLineEdit& edit) {
    if (dialog.Execute(edit.window()))
        edit.setText(dialog.FileName);
}
