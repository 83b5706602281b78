/*
 * Emulates the shell's folder-browse dialog with a non-native QFileDialog in directory mode.
 * browseForFolder runs a BrowseFolderWindow modally and hands back the item that accept stored.
 * The window sends BFFM_INITIALIZED on its first show and then BFFM_SELCHANGED through
 * selectionChanged for each real change of selection. With BIF_VALIDATE it asks the callback about
 * typed names it cannot use. FOkEnabled alone decides the OK button's state, because an event
 * filter undoes any change the file dialog makes to it.
 */
#include "ShellBrowse.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

std::unique_ptr<ShellItem> itemOf(const QString& path) {
    const QFileInfo info(path);
    const QString absolute = info.absoluteFilePath();
    const QString name = info.fileName();
    // A path with no file-name part, such as the root "/", is displayed by its absolute path.
    return std::make_unique<ShellItem>(ShellItem{absolute, name.isEmpty() ? absolute : name});
}

} // namespace

// Every lookup fails, whatever the folder number, so callers always get null.
std::unique_ptr<ShellItem> specialFolderLocation(int) {
    return nullptr;
}

QString pathFromItem(const ShellItem* item) {
    return item ? item->path : QString();
}

std::unique_ptr<ShellItem> browseForFolder(const BrowseInfo& info) {
    BrowseFolderWindow window(info);
    window.setWindowModality(Qt::ApplicationModal);
    if (window.exec() != QDialog::Accepted)
        return nullptr;
    std::unique_ptr<ShellItem> chosen = window.takeChosen();
    // The display name is written only when an item was chosen; on cancel the caller's string
    // keeps its value.
    if (chosen && info.displayName)
        *info.displayName = chosen->displayName;
    return chosen;
}

BrowseFolderWindow::BrowseFolderWindow(const BrowseInfo& info)
    : FCallback(info.callback), FFlags(info.flags) {
    setObjectName(QStringLiteral("BrowseFolderWindow"));
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::Directory);
    // Files are listed next to folders only with BIF_BROWSEINCLUDEFILES.
    setOption(QFileDialog::ShowDirsOnly, !(FFlags & BIF_BROWSEINCLUDEFILES));
    setWindowTitle(info.title);
    const QString start = pathFromItem(info.root);
    // With no root item, or a root without a path, the dialog starts at the home folder.
    setDirectory(start.isEmpty() ? QDir::homePath() : start);

    // The edit box only with BIF_EDITBOX.
    if (!(FFlags & BIF_EDITBOX)) {
        if (QLineEdit* edit = editBox())
            edit->hide();
        // If a lookup finds nothing, that part simply stays shown.
        if (auto* label = findChild<QLabel*>(QStringLiteral("fileNameLabel")))
            label->hide();
    }
    // The status text below the rest, with BIF_STATUSTEXT.
    FStatus = new QLabel(this);
    FStatus->setObjectName(QStringLiteral("statusText"));
    FStatus->setVisible((FFlags & BIF_STATUSTEXT) != 0);
    // The label is added as a new full-width row under the dialog's grid; if the layout is not a
    // grid, the label is left unplaced.
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(FStatus, grid->rowCount(), 0, 1, grid->columnCount());

    // The file dialog sets its OK button as it judges the typed text; here the button follows
    // the state given last.
    if (QPushButton* ok = okButton())
        ok->installEventFilter(this);

    connect(this, &QFileDialog::currentChanged, this, &BrowseFolderWindow::selectionChanged);
    connect(this, &QFileDialog::directoryEntered, this, &BrowseFolderWindow::selectionChanged);
}

void BrowseFolderWindow::enableOk(bool enabled) {
    FOkEnabled = enabled;
    if (QPushButton* ok = okButton())
        ok->setEnabled(enabled);
}

void BrowseFolderWindow::setSelection(const QString& path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return;
    if (info.isDir()) {
        setDirectory(info.absoluteFilePath());
    } else {
        setDirectory(info.absolutePath());
        selectFile(info.absoluteFilePath());
    }
    if (QLineEdit* edit = editBox())
        edit->clear();
    // The change is reported with the absolute path, so selectionChanged compares like with like.
    selectionChanged(info.absoluteFilePath());
}

void BrowseFolderWindow::setStatusText(const QString& text) {
    FStatus->setText(text);
}

QString BrowseFolderWindow::statusText() const {
    return FStatus->text();
}

QLineEdit* BrowseFolderWindow::editBox() const {
    return findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

QPushButton* BrowseFolderWindow::okButton() const {
    const auto* box = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    return box ? box->button(QDialogButtonBox::Open) : nullptr;
}

void BrowseFolderWindow::showEvent(QShowEvent* event) {
    QFileDialog::showEvent(event);
    // BFFM_INITIALIZED goes out on the first show only, and selectionChanged stays silent until
    // then.
    if (FInitialized)
        return;
    FInitialized = true;
    notify(BFFM_INITIALIZED, {});
}

void BrowseFolderWindow::accept() {
    // A disabled OK, set through enableOk, also blocks Enter and any other route to accept.
    if (!FOkEnabled)
        return;
    const QString chosen = selectedFiles().value(0);
    const QFileInfo info(chosen);
    // For example, with files excluded an existing file is unusable, and so is a typed name that
    // does not exist.
    const bool usable =
        !chosen.isEmpty() && info.exists() && (info.isDir() || (FFlags & BIF_BROWSEINCLUDEFILES));
    if (!usable) {
        // A typed name that names no folder: with BIF_VALIDATE the callback decides whether the
        // dialog stays open; when it closes, nothing has been chosen. Without, it is ignored.
        if ((FFlags & BIF_VALIDATE) &&
            notify(BFFM_VALIDATEFAILEDW, {nullptr, editBox() ? editBox()->text() : chosen}) == 0)
            reject();
        return;
    }
    FChosen = itemOf(chosen);
    QDialog::accept();
}

bool BrowseFolderWindow::eventFilter(QObject* watched, QEvent* event) {
    // This runs on every enabled-state change of OK, including the file dialog's own. Setting the
    // state back raises one more event, which then matches FOkEnabled and ends the loop.
    if (event->type() == QEvent::EnabledChange && watched == okButton()) {
        auto* ok = static_cast<QPushButton*>(watched);
        if (ok->isEnabled() != FOkEnabled)
            ok->setEnabled(FOkEnabled);
    }
    return QFileDialog::eventFilter(watched, event);
}

int BrowseFolderWindow::notify(unsigned message, const BrowseMessageParam& param) {
    // Without a callback every message answers 0. With BIF_VALIDATE, that answer to a failed
    // validation closes the dialog.
    return FCallback ? FCallback(this, message, param) : 0;
}

void BrowseFolderWindow::selectionChanged(const QString& path) {
    if (!FInitialized)
        return;
    // For example, an empty path after entering /tmp reports /tmp itself.
    const std::unique_ptr<ShellItem> item = itemOf(path.isEmpty() ? directory().path() : path);
    // Only a change is reported: selecting the item already selected again (as a handler of the
    // change may do) tells the callback nothing.
    if (item->path == FSelection)
        return;
    FSelection = item->path;
    // OK is enabled before the callback runs, so a callback that calls enableOk(false) has the
    // last word.
    enableOk(true);
    notify(BFFM_SELCHANGED, {item.get(), QString()});
}
