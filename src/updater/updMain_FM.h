// The main window of the program: the list of controllers to work on, the firmware-file rows,
// the WEB-data and font groups and the command buttons.
#pragma once

#include "Actions.h"
#include "CtrlListView.h"
#include "FontsGroup.h"
#include "OpenDialog.h"
#include "OperationWindow.h"
#include "SelectCtrlReceiver.h"
#include "WebDataGroup.h"

#include <QIcon>
#include <QList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class QAbstractButton;
class QAction;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollArea;
class QSplitter;
class QToolBar;
class QToolButton;
class FirmwareFileRowsWidget;
class MainOperationWindow;
class TColorButton;
class TcpClient;
class TqvBrowseDialog;

// Its components are private; each carries its name as its objectName.
class TUpdaterFM : public QWidget, public SelectCtrlReceiver {
    Q_OBJECT
public:
    explicit TUpdaterFM(QWidget* parent = nullptr);
    ~TUpdaterFM() override;

    // --- Event handlers ------------------------------------------------------------------------
    void acGetCtrlsExecute();
    // The hand-back of the Find controllers window: its chosen controllers become lines.
    void WMAddCurrentCtrl(const HandedCtrls& ctrls) override;
    void WMAddAllCtrls(const HandedCtrls& ctrls) override;
    void acDelCurrentExecute();
    void acDelAllExecute();
    void acSetFactoryIPAddressExecute() {}
    // The group boxes follow `item`: shown by its controller type while it is selected.
    void lvCtrlsChange(CtrlListItem* item);
    void bFirmwareVersionsClick();
    void bFactoryIPAddressesClick();
    // Shown for the first time: the captions and the firmware-file rows.
    void FormShow();
    // The "..." button of the firmware-file row of `updCtrlType`.
    void ModelButtonClick(int updCtrlType);
    void bBurnClick();
    void bFormatClick();
    void sbLoadOrvanWEBFileNameClick();
    void sbLoadVisualCtrlWEBFileNameClick();
    void sbLoadWEBFileNameClick();
    void bSendWEBDataClick();
    void bDeleteWEBDataClick();
    void sbLoadFontFileNameClick();
    void bSendOrvanFontsClick();

    // The enable rules of every command, applied now (ActionListUpdate).
    void updateActions();

    // A controller operation runs: the commands are off and the window cannot be closed.
    bool commandExecute() const { return FCommandExecute; }
    // Sets FCommandExecute for its lifetime; the enable rules are applied when it starts and
    // when it ends.
    [[nodiscard]] BusyScope CommandExecuteScope() { return BusyScope(FCommandExecute, FRules); }

    // The firmware-file rows (the content of sbxFiles).
    FirmwareFileRowsWidget* firmwareRows() const { return FFirmwareRows; }
    // The TCP clients on the ports 18902 and 19902.
    TcpClient& client18902() const { return *Client18902; }
    TcpClient& client19902() const { return *Client19902; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // --- Components ----------------------------------------------------------------------------
    QWidget* pnlMain = nullptr;
    QSplitter* Splitter1 = nullptr;
    QGroupBox* gbFiles = nullptr;
    QScrollArea* sbxFiles = nullptr; // receives the firmware-file rows

    QToolBar* tlbUpdater = nullptr;
    QToolButton* tbGetCtrls = nullptr;
    QToolButton* tbDelCurrent = nullptr;
    QToolButton* tbDelAll = nullptr;
    QWidget* ToolButton1 = nullptr;               // separator, hidden
    QToolButton* tbSetFactoryIPAddress = nullptr; // hidden
    QWidget* ToolButton2 = nullptr;               // separator
    QLabel* laPassword = nullptr;
    QLineEdit* edPassword = nullptr;

    CtrlListView* lvCtrls = nullptr;

    WebDataGroup* gbWEBData = nullptr;
    QPushButton* bSendWEBData = nullptr; // of gbWEBData
    QPushButton* bDeleteWEBData = nullptr;
    FontsGroup* gbFonts = nullptr;
    QListWidget* lbORVAKFontFiles = nullptr; // of gbFonts
    QPushButton* bSendOrvanFonts = nullptr;

    QFrame* pnlActions = nullptr;
    QPushButton* bFirmwareVersions = nullptr;
    QPushButton* bFactoryIPAddresses = nullptr;

    QObject* ActionList = nullptr; // parent of the actions
    QAction* acGetCtrls = nullptr;
    QAction* acDelCurrent = nullptr;
    QAction* acDelAll = nullptr;
    QAction* acSetFactoryIPAddress = nullptr;
    QAction* acGetFactoryIPAddress = nullptr;
    QList<QIcon> ImageList; // the tool bar's images, indexes 0 to 4

    TOpenDialog* odFirmwareFile = nullptr;
    TOpenDialog* odORVANFont = nullptr;
    TOpenDialog* odOrvanWEBDataFile = nullptr;
    TOpenDialog* odVisualCtrlWEBDataFile = nullptr;
    TOpenDialog* odWEBDataFile = nullptr;
    TqvBrowseDialog* qvBrowseDialog = nullptr; // set up here; nothing opens it

    // The TCP clients of the controller operations, owned by the window for its whole life.
    std::unique_ptr<TcpClient> Client18902;
    std::unique_ptr<TcpClient> Client19902;

    void FormCreate();
    void buildToolBar();
    void buildList();
    void buildGroupBoxes();
    void buildActions();
    void bindButton(QAbstractButton* button, QAction* action);
    void selectLine(CtrlListItem* item);
    void addCtrls(const HandedCtrls& ctrls);
    void ActionListUpdate();

    // --- Operations on the controllers -----------------------------------------------------------
    // What the operations work with: this window, the two clients, FConnectCtrlErrorCode.
    OperationContext operationContext();
    // Runs `body` with the busy flag set, the hourglass shown (unless `hourglass` is false) and
    // the list's change handler detached, then `closing` (also after a failure of `body`, whose
    // exception then goes on).
    void runOperation(const std::function<void()>& body, const std::function<void()>& closing,
                      bool hourglass = true);
    // The group boxes brought in line with the selected line, which is scrolled into view.
    void followSelectedLine();
    // Line 0 selected, focused and in view, and the group boxes following it.
    void showFirstLine();

    // Password key filter: key-down judges the key, key-press drops what it refused.
    void edPasswordKeyDown(int qtKey, Qt::KeyboardModifiers modifiers, quint32 scanCode);
    bool edPasswordKeyPress();

    bool FAvailableSymbolEntered = false;
    bool FCommandExecute = false;
    TColorButton* bBurn = nullptr;
    TColorButton* bFormat = nullptr;
    uint8_t FConnectCtrlErrorCode = 255;
    std::unique_ptr<MainOperationWindow> FOperationWindow;
    FirmwareFileRowsWidget* FFirmwareRows = nullptr;
    bool FShown = false;

    ActionRules* FRules = nullptr;
};

// The one main window, while it exists.
extern TUpdaterFM* UpdaterFM;
