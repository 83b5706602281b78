/*
 * Builds the fonts group: the caption label and picker button on the first grid row, the file list
 * across both columns below them, and the Transfer button at the bottom right. pickFolder fills
 * the list from a folder pick, files() reads it back line by line, and highlight marks the line
 * being sent.
 */
#include "FontsGroup.h"

#include "Components.h"
#include "FontOps.h"
#include "MessageBox.h"
#include "OpenDialog.h"
#include "updCommon.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

FontsGroup::FontsGroup(QWidget* parent) : QGroupBox(parent) {
    laLoadFontFileName = new QLabel(QStringLiteral("Fonts file list"));
    laLoadFontFileName->setObjectName(QStringLiteral("laLoadFontFileName"));
    sbLoadFontFileName = pickerButton("sbLoadFontFileName");
    lbORVAKFontFiles = new QListWidget;
    lbORVAKFontFiles->setObjectName(QStringLiteral("lbORVAKFontFiles"));
    // The operator cannot edit the listed paths in place.
    lbORVAKFontFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    bSendOrvanFonts = new QPushButton(QStringLiteral("Transfer"));
    bSendOrvanFonts->setObjectName(QStringLiteral("bSendOrvanFonts"));

    auto* layout = new QGridLayout(this);
    layout->addWidget(laLoadFontFileName, 0, 0);
    layout->addWidget(sbLoadFontFileName, 0, 1, Qt::AlignRight);
    layout->addWidget(lbORVAKFontFiles, 1, 0, 1, 2);
    layout->addWidget(bSendOrvanFonts, 2, 1, Qt::AlignRight);
}

QStringList FontsGroup::files() const {
    QStringList out;
    for (int i = 0; i < lbORVAKFontFiles->count(); ++i)
        out << lbORVAKFontFiles->item(i)->text();
    return out;
}

void FontsGroup::highlight(int index) {
    lbORVAKFontFiles->setCurrentRow(index);
}

void FontsGroup::pickFolder(TOpenDialog& dialog, int ctrlType) {
    dialog.FileName = LoadStr(sSelectFolder);
    if (!dialog.Execute(window()))
        return;
    // A missing file outweighs any paths found: the box names it, and the old list stays as it
    // was.
    const FontFolderPick pick = pickFontFiles(ctrlType, dialog.FileName);
    if (!pick.missing.isEmpty()) {
        messageBox(fontFileMissingText(pick.missing), LoadStr(sInformation), MB_ICONINFORMATION);
        return;
    }
    // If nothing was found and nothing is missing, the list is left as it was, so a pick that
    // finds nothing never clears it.
    if (pick.paths.isEmpty())
        return;
    lbORVAKFontFiles->clear();
    lbORVAKFontFiles->addItems(pick.paths);
}
