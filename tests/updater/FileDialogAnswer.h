// Answers the file dialogs that a window opens, as an operator would: the next file dialog that
// becomes the active modal window gets a file name typed in and is accepted, or is cancelled.
#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QTimer>

#include <memory>

class FileDialogAnswer {
public:
    // `path` empty: cancel the dialog.
    explicit FileDialogAnswer(QString path) : FPath(std::move(path)) {
        FTimer.setInterval(10);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            FTimer.stop();
            FShown = dialog->objectName();
            FFilters = dialog->nameFilters();
            FPreset = dialog->selectedFiles();
            if (FPath.isEmpty()) {
                dialog->reject();
            } else {
                dialog->selectFile(FPath);
                static_cast<QDialog*>(dialog)->accept(); // the file dialog checks the name
            }
        });
        FTimer.start();
    }
    // The name of the dialog that was answered (empty until one was), its filters and the file
    // it showed as chosen when it opened.
    const QString& shown() const { return FShown; }
    const QStringList& filters() const { return FFilters; }
    const QStringList& preset() const { return FPreset; }

private:
    QString FPath;
    QTimer FTimer;
    QString FShown;
    QStringList FFilters;
    QStringList FPreset;
};
