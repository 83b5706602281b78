/*
 * Runs a TOpenDialog's settings as a modal, non-native Qt file dialog and copies the confirmed
 * path back into FileName.
 */
#include "OpenDialog.h"

#include "MainRules.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>

bool TOpenDialog::Execute(QWidget* parent) {
    QFileDialog dialog(parent ? parent : QApplication::activeWindow());
    dialog.setObjectName(objectName());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(hasOption(ofFileMustExist) ? QFileDialog::ExistingFile
                                                  : QFileDialog::AnyFile);
    dialog.setSizeGripEnabled(hasOption(ofEnableSizing));
    const QStringList filters =
        QtFileDialogFilter(Filter).split(QStringLiteral(";;"), Qt::SkipEmptyParts);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // FilterIndex counts from 1, and an index outside the list falls back to the first filter.
        // For example, index 3 with two filters selects the first one.
        dialog.selectNameFilter(filters.value(FilterIndex - 1, filters.first()));
    }
    if (!FileName.isEmpty())
        dialog.selectFile(FileName);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return false;
    // The path is stored with the platform's separators. A cancel or an empty selection leaves
    // FileName unchanged.
    FileName = QDir::toNativeSeparators(chosen.first());
    return true;
}
