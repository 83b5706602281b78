// A component that lets the user pick a folder with the shell's folder-browse dialog, and adds to
// it: centring on the monitor of the active window, an optional restricted root (printers,
// network or internet folder), events for the dialog's initialisation, its selection changes and
// a typed path that is not valid, OK disabled for a selection without a file-system path, and an
// optional trailing separator on the result.
#pragma once

#include "EnumSet.h"
#include "ShellBrowse.h"

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>

class QWidget;

enum TqvBrowseOption {
    qvboRestrictedRoot,
    qvboBrowseNetWork,
    qvboBrowsePrinter,
    qvboBrowseFiles,
    qvboBrowseURLs,
    qvboDontGoBelowDomain,
    qvboEditBox,
    qvboReturnAncestors,
    qvboReturnOnlyFileSysDirs,
    qvboReturnOnlyResolvedPaths,
    qvboStatusText,
    qvboUseNewUI,
    qvboValidate,
    qvboIncludeBackSlash,
};
using TqvBrowseOptions = EnumSet<TqvBrowseOption>;

// The shell flags that a set of options asks for.
unsigned browseFlags(TqvBrowseOptions options);

class TqvBrowseDialog;
using TNotifyEvent = std::function<void(QObject* Sender)>;
using TqvSelectedChangedEvent =
    std::function<void(TqvBrowseDialog* Sender, const QString& ASelection)>;
using TqvValidateFailedEvent =
    std::function<void(TqvBrowseDialog* Sender, const QString& AUserText, bool& ACloseDialog)>;

// Where a window of size `window` goes on a monitor with the bounds `monitor`: centred
// horizontally, one third down, each division truncating towards zero.
QPoint centredBrowsePosition(const QRect& monitor, const QSize& window);

// Moves `window`, keeping its size, to that place on the monitor of the active window (else of
// the main window); without a main window, on the first monitor.
void CenterBrowseWindow(QWidget* window);

class TqvBrowseDialog : public QObject {
    Q_OBJECT
public:
    explicit TqvBrowseDialog(QObject* AOwner = nullptr) : QObject(AOwner) {}

    // Shows the dialog modally. True when the user chose a folder (Path then holds it); false
    // when the user cancelled, or when the dialog could not be prepared (a restricted root that
    // does not exist), in which case nothing is shown.
    virtual bool Execute();

    TqvBrowseOptions Options() const { return FOptions; }
    void SetOptions(TqvBrowseOptions options) { FOptions = options; }
    const QString& Caption() const { return FCaption; }
    void SetCaption(const QString& caption) { FCaption = caption; }
    // The selection when the dialog opens; the chosen folder after it closed with OK.
    const QString& Path() const { return FPath; }
    void SetPath(const QString& path) { FPath = path; }
    const TNotifyEvent& OnInitialized() const { return FOnInit; }
    void SetOnInitialized(TNotifyEvent handler) { FOnInit = std::move(handler); }
    const TqvSelectedChangedEvent& OnSelectedChanged() const { return FOnSelectedChanged; }
    void SetOnSelectedChanged(TqvSelectedChangedEvent handler) {
        FOnSelectedChanged = std::move(handler);
    }
    const TqvValidateFailedEvent& OnValidateFailed() const { return FOnValidateFailed; }
    void SetOnValidateFailed(TqvValidateFailedEvent handler) {
        FOnValidateFailed = std::move(handler);
    }

    // The open dialog's window; null when no dialog is open.
    BrowseFolderWindow* Handle() const { return FHandle; }
    bool DialogShowing() const { return FDialogShowing; }

    // Sent to the open dialog; nothing happens while none is open.
    void SetDialogEnabled(bool AValue);
    void SetDialogSelection(const QString& AValue);
    void SetDialogStatusText(const QString& AValue);

protected:
    // The dialog's window exists: it is centred, the network-neighbourhood path is read, Path is
    // selected and OnInitialized runs.
    virtual void DoInitialized(BrowseFolderWindow* window);
    // The selection changed to `item` (null: none).
    virtual void DoSelectedChanged(const ShellItem* item);
    // The user typed a path that is not valid; true closes the dialog.
    virtual bool DoValidateFailed(const QString& userText);

private:
    friend int BrowseCallbackProc(BrowseFolderWindow* window, unsigned message,
                                  const BrowseMessageParam& param, TqvBrowseDialog* data);

    BrowseFolderWindow* FHandle = nullptr;
    TqvBrowseOptions FOptions;
    QString FCaption;
    QString FPath;
    QString FNetHoodPath;
    TNotifyEvent FOnInit;
    TqvSelectedChangedEvent FOnSelectedChanged;
    TqvValidateFailedEvent FOnValidateFailed;
    bool FDialogShowing = false;
};

// The callback handed to the dialog, with the component as its data (null: nothing happens).
int BrowseCallbackProc(BrowseFolderWindow* window, unsigned message,
                       const BrowseMessageParam& param, TqvBrowseDialog* data);
