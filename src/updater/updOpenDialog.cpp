/*
 * Shows Qt's own (non-native) open dialog set up from the object's options, filters, filter index
 * and preselected file, and on acceptance stores the first chosen path in FileName.
 */
#include "updOpenDialog.h"

#include "updMainRules.h"

#include <QFileDialog>

bool TOpenDialog::Execute(QWidget* parent) {
    QFileDialog dialog(parent);
    dialog.setObjectName(objectName());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(hasOption(ofFileMustExist) ? QFileDialog::ExistingFile
                                                  : QFileDialog::AnyFile);
    dialog.setSizeGripEnabled(hasOption(ofEnableSizing));
    // The converted filter text is split at ";;" into one entry per filter.
    const QStringList filters = QtFileDialogFilter(Filter).split(QStringLiteral(";;"));
    dialog.setNameFilters(filters);
    // FilterIndex counts from 1: with filters "A;;B" and FilterIndex 2, "B" is preselected; 0 or
    // an index past the list leaves Qt's default.
    if (FilterIndex >= 1 && FilterIndex <= filters.size())
        dialog.selectNameFilter(filters.at(FilterIndex - 1));
    if (!FileName.isEmpty())
        dialog.selectFile(FileName);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return false;
    FileName = chosen.first();
    return true;
}
