/*
 * Drives the shell's folder-browse dialog for TqvBrowseDialog: Execute builds the browse
 * information from the options, the caption and an optional restricted root, and while the dialog
 * is open the shell calls back through BrowseCallbackProc. The callback passes its three messages
 * to DoInitialized, DoSelectedChanged and DoValidateFailed, which store the window handle, keep
 * the OK button in step with the selection and raise the user's events. FHandle is set only from
 * initialisation until Execute returns, so the SetDialog* calls do nothing outside that time.
 */
#include "qvShellDialogs.h"

#include "updMain_FM.h"

#include <QApplication>
#include <QScopeGuard>
#include <QScreen>
#include <QWidget>

#include <memory>
#include <utility>

// Each option with a shell flag adds that flag; qvboRestrictedRoot, qvboBrowseURLs,
// qvboReturnOnlyResolvedPaths and qvboIncludeBackSlash have none, as the component handles them
// itself.
unsigned browseFlags(TqvBrowseOptions options) {
    const std::pair<TqvBrowseOption, unsigned> flags[] = {
        {qvboBrowseNetWork, BIF_BROWSEFORCOMPUTER},
        {qvboBrowsePrinter, BIF_BROWSEFORPRINTER},
        {qvboBrowseFiles, BIF_BROWSEINCLUDEFILES},
        {qvboDontGoBelowDomain, BIF_DONTGOBELOWDOMAIN},
        {qvboEditBox, BIF_EDITBOX},
        {qvboReturnAncestors, BIF_RETURNFSANCESTORS},
        {qvboReturnOnlyFileSysDirs, BIF_RETURNONLYFSDIRS},
        {qvboStatusText, BIF_STATUSTEXT},
        {qvboUseNewUI, BIF_NEWDIALOGSTYLE},
        {qvboValidate, BIF_VALIDATE},
    };
    unsigned result = 0;
    for (const auto& [option, flag] : flags) {
        if (options.contains(option))
            result |= flag;
    }
    return result;
}

QPoint centredBrowsePosition(const QRect& monitor, const QSize& window) {
    // For a 1920 by 1080 monitor at the origin and a 600 by 400 window: x = (1920 − 600) / 2 = 660
    // and y = (1080 − 400) / 3 = 226.
    return {monitor.left() + (monitor.width() - window.width()) / 2,
            monitor.top() + (monitor.height() - window.height()) / 3};
}

void CenterBrowseWindow(QWidget* window) {
    QScreen* monitor = nullptr;
    if (QWidget* mainForm = UpdaterFM) {
        QWidget* active = QApplication::activeWindow();
        // The dialog itself may be the active window; then the main window's monitor is used
        // instead.
        monitor = (active && active != window ? active : mainForm)->screen();
    } else if (!QGuiApplication::screens().isEmpty()) {
        monitor = QGuiApplication::screens().first();
    }
    if (monitor)
        window->move(centredBrowsePosition(monitor->geometry(), window->frameGeometry().size()));
}

bool TqvBrowseDialog::Execute() {
    bool result = false;
    FDialogShowing = true;
    // The guard clears the showing flag and the handle on every exit, the early return for a
    // missing root included.
    const auto done = qScopeGuard([this] {
        FDialogShowing = false;
        FHandle = nullptr;
    });

    // The root: the last of the restricted roots asked for; the desktop without one.
    std::unique_ptr<ShellItem> root;
    if (FOptions.contains(qvboRestrictedRoot)) {
        const std::pair<TqvBrowseOption, int> roots[] = {
            {qvboBrowsePrinter, CSIDL_PRINTERS},
            {qvboBrowseNetWork, CSIDL_NETWORK},
            {qvboBrowseURLs, CSIDL_INTERNET},
        };
        // Each root asked for replaces the one before, so the last in this order wins, and one
        // that does not exist ends Execute before any dialog is shown.
        for (const auto& [option, folder] : roots) {
            if (!FOptions.contains(option))
                continue;
            root = specialFolderLocation(folder);
            if (!root)
                return false;
        }
    }

    QString displayName;
    BrowseInfo info;
    info.root = root.get();
    info.displayName = &displayName;
    info.title = FCaption;
    info.flags = browseFlags(FOptions);
    // The lambda passes this component as the callback's data, so BrowseCallbackProc reaches the
    // right instance.
    info.callback = [this](BrowseFolderWindow* window, unsigned message,
                           const BrowseMessageParam& param) {
        return BrowseCallbackProc(window, message, param, this);
    };
    const std::unique_ptr<ShellItem> chosen = browseForFolder(info);
    result = chosen != nullptr;
    if (result) {
        const QString path = pathFromItem(chosen.get());
        // A chosen item without a file-system path falls back to the display name the dialog
        // returned.
        FPath = path.isEmpty() ? displayName : path;
        // The separator is added only to a non-empty path that does not already end in one.
        if (!FPath.isEmpty() && FOptions.contains(qvboIncludeBackSlash) &&
            !FPath.endsWith(QLatin1Char('/')))
            FPath += QLatin1Char('/');
    }
    return result;
}

void TqvBrowseDialog::SetDialogEnabled(bool AValue) {
    if (FHandle)
        FHandle->enableOk(AValue);
}

void TqvBrowseDialog::SetDialogSelection(const QString& AValue) {
    if (FHandle)
        FHandle->setSelection(AValue);
}

void TqvBrowseDialog::SetDialogStatusText(const QString& AValue) {
    if (FHandle)
        FHandle->setStatusText(AValue);
}

void TqvBrowseDialog::DoInitialized(BrowseFolderWindow* window) {
    FNetHoodPath.clear();
    FHandle = window;
    CenterBrowseWindow(window);
    // Read each time the dialog opens, so DoSelectedChanged can recognise selections inside the
    // network neighbourhood.
    if (const std::unique_ptr<ShellItem> netHood = specialFolderLocation(CSIDL_NETHOOD))
        FNetHoodPath = pathFromItem(netHood.get());
    SetDialogSelection(FPath);
    if (FOnInit)
        FOnInit(this);
}

void TqvBrowseDialog::DoSelectedChanged(const ShellItem* item) {
    const QString selection = pathFromItem(item);
    // With resolved paths required, OK is disabled for a selection without a path or with one
    // inside the network-neighbourhood folder; this method never enables it.
    if (FOptions.contains(qvboReturnOnlyResolvedPaths) &&
        (selection.isEmpty() || (!FNetHoodPath.isEmpty() && selection.contains(FNetHoodPath))))
        SetDialogEnabled(false);
    if (!selection.isEmpty() && FOnSelectedChanged)
        FOnSelectedChanged(this, selection);
}

bool TqvBrowseDialog::DoValidateFailed(const QString& userText) {
    bool closeDialog = true;
    if (FOnValidateFailed)
        FOnValidateFailed(this, userText, closeDialog);
    return closeDialog;
}

int BrowseCallbackProc(BrowseFolderWindow* window, unsigned message,
                       const BrowseMessageParam& param, TqvBrowseDialog* data) {
    if (!data)
        return 0;
    switch (message) {
    case BFFM_INITIALIZED:
        data->DoInitialized(window);
        // The starting state is checked at once, with no item.
        data->DoSelectedChanged(nullptr);
        return 0;
    case BFFM_SELCHANGED:
        data->DoSelectedChanged(param.item);
        return 0;
    case BFFM_VALIDATEFAILEDW:
        // The handler's true closes the dialog: zero tells the shell to close it, one keeps it
        // open.
        return data->DoValidateFailed(param.text) ? 0 : 1;
    default:
        return 0;
    }
}
