// Stand-in of the shell's folder-browse dialog: a non-native QFileDialog in directory mode that
// talks to its caller as the shell's dialog does. It calls a callback with the shell's messages
// (initialised, selection changed, validation failed), and takes the three messages a caller
// sends it (enable OK, set the selection, set the status text) as calls.
//
// The shell's items stand for files and folders of the file system here; every item has a
// file-system path. The special folders the shell has beyond the file system (printers, network,
// internet, network neighbourhood) do not exist on this platform, so a lookup of one fails.
#pragma once

#include <QFileDialog>
#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

// Flags of the browse record.
constexpr unsigned BIF_RETURNONLYFSDIRS = 0x0001;
constexpr unsigned BIF_DONTGOBELOWDOMAIN = 0x0002;
constexpr unsigned BIF_STATUSTEXT = 0x0004;
constexpr unsigned BIF_RETURNFSANCESTORS = 0x0008;
constexpr unsigned BIF_EDITBOX = 0x0010;
constexpr unsigned BIF_VALIDATE = 0x0020;
constexpr unsigned BIF_NEWDIALOGSTYLE = 0x0040;
constexpr unsigned BIF_BROWSEFORCOMPUTER = 0x1000;
constexpr unsigned BIF_BROWSEFORPRINTER = 0x2000;
constexpr unsigned BIF_BROWSEINCLUDEFILES = 0x4000;

// Messages from the dialog to its callback.
constexpr unsigned BFFM_INITIALIZED = 1;
constexpr unsigned BFFM_SELCHANGED = 2;
constexpr unsigned BFFM_VALIDATEFAILEDA = 3;
constexpr unsigned BFFM_VALIDATEFAILEDW = 4;

// Special folders.
constexpr int CSIDL_INTERNET = 0x01;
constexpr int CSIDL_PRINTERS = 0x04;
constexpr int CSIDL_NETWORK = 0x12;
constexpr int CSIDL_NETHOOD = 0x13;

// An item of the shell's namespace (an item list).
struct ShellItem {
    QString path; // file-system path; empty for an item without one
    QString displayName;
};

// The item of a special folder (SHGetSpecialFolderLocation); null when the lookup fails, as it
// does for every special folder on this platform.
std::unique_ptr<ShellItem> specialFolderLocation(int folder);

// The file-system path of an item (SHGetPathFromIDListW); empty for no item or none.
QString pathFromItem(const ShellItem* item);

class BrowseFolderWindow;

// What a message to the callback carries: the selected item (BFFM_SELCHANGED; null for none) or
// the text the user typed (BFFM_VALIDATEFAILEDW).
struct BrowseMessageParam {
    const ShellItem* item = nullptr;
    QString text;
};
using BrowseCallback = std::function<int(BrowseFolderWindow* window, unsigned message,
                                         const BrowseMessageParam& param)>;

// The browse record.
struct BrowseInfo {
    const ShellItem* root = nullptr; // where the tree starts; null: the desktop (the home folder)
    QString* displayName = nullptr;  // receives the display name of the chosen item
    QString title;                   // shown as the dialog's caption
    unsigned flags = 0;
    BrowseCallback callback;
};

// Shows the dialog modally (SHBrowseForFolderW); the application's other windows take no input
// meanwhile. The chosen item, or null when the user cancelled.
std::unique_ptr<ShellItem> browseForFolder(const BrowseInfo& info);

// The dialog's window.
class BrowseFolderWindow : public QFileDialog {
    Q_OBJECT
public:
    explicit BrowseFolderWindow(const BrowseInfo& info);

    // BFFM_ENABLEOK. The dialog enables OK itself whenever the selection changes, before it
    // tells the callback; nothing else changes the button's state.
    void enableOk(bool enabled);
    bool okEnabled() const { return FOkEnabled; }
    // BFFM_SETSELECTIONW with a path: selects that folder, if it exists, and tells the callback
    // when that changed the selection.
    void setSelection(const QString& path);
    // BFFM_SETSTATUSTEXTW: the text shown with BIF_STATUSTEXT.
    void setStatusText(const QString& text);
    QString statusText() const;

    // The edit box the user may type a folder into (shown with BIF_EDITBOX) and the OK button.
    QLineEdit* editBox() const;
    QPushButton* okButton() const;

    // The item the user chose with OK; null before that.
    std::unique_ptr<ShellItem> takeChosen() { return std::move(FChosen); }

protected:
    void showEvent(QShowEvent* event) override;
    void accept() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int notify(unsigned message, const BrowseMessageParam& param);
    // The selection is now `path` (empty: the current folder); reported when it changed.
    void selectionChanged(const QString& path);

    BrowseCallback FCallback;
    unsigned FFlags = 0;
    bool FInitialized = false;
    bool FOkEnabled = true;
    QString FSelection; // the path of the selection reported last; empty before the first
    QLabel* FStatus = nullptr;
    std::unique_ptr<ShellItem> FChosen;
};
