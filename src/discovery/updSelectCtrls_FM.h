// The "Find controllers" window: searches the local network by UDP broadcast (from all local
// IPv4 interfaces or from one) or asks one typed address, lists what answers in groups by
// controller kind, and hands the chosen controllers to its receiver (the main window).
#pragma once

#include "FindAnswers.h"
#include "FindExchanges.h"
#include "FoundCtrlTable.h"
#include "SelectCtrlReceiver.h"
#include "SelectCtrlRules.h"
#include "updHardware64r.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

class ActionRules;
class CtrlListView;
class TIPEdit;
class WaitCursor;

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QStatusBar;
class QWidget;

// Fills the list of local IPv4 addresses (EnumNetInterfaces in the program).
using InterfaceLister = std::function<void(QList<NetInterfaceLine>&)>;

// Its components are private; each carries its name as its objectName.
class TSelectCtrlFM : public QDialog {
    Q_OBJECT
public:
    // `listInterfaces` gives the local addresses that the broadcast searches start from.
    explicit TSelectCtrlFM(QWidget* parent = nullptr,
                           InterfaceLister listInterfaces = EnumNetInterfaces);
    // Writes the window's settings ("NetInterfaceIndex", "TypeCtrlsIndex", "UDPTimeOut").
    ~TSelectCtrlFM() override;

    // The receiver of "Add" and "Add all", called synchronously with the chosen controllers;
    // nullptr: nothing happens.
    SelectCtrlReceiver* FHandle = nullptr;

    // Places the window centred over `owner` (the main window), now and again when it is first
    // shown, by the frames of both; without a window manager a frame is the window itself.
    void placeOver(QWidget& owner);

    // --- Event handlers ------------------------------------------------------------------------
    // The activation steps: settings, placement, and the broadcast search. They run once, when
    // the window opens (queued from its first show); a later call does nothing.
    void FormActivate();
    void acCancelExecute();
    void acStopExecute();
    void acAddCurrentCtrlExecute();
    void acFindExecute();
    void acOtherConnUDPExecute();
    void acAddAllCtrlsExecute();
    void acFindOnIPAddressExecute();
    void speTimeOutChange();
    // Computes the enabled state of every action.
    void updateActions();

    // --- State, for the handlers of other windows and for tests --------------------------------
    const FoundCtrlTable& foundCtrls() const { return *cdsCtrls; }
    TIPEdit* ipAddressEdit() const { return FIPAddressEdit; }
    bool configuration() const { return FConfiguration; }
    bool adding() const { return FAdding; }
    SelectCtrlSearch runningSearch() const { return FSearch; }
    QString statusText() const;
    const QList<NetInterfaceLine>& interfaceList() const { return *FInterfaceList; }

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class SearchScope;

    // --- Components ----------------------------------------------------------------------------
    QLabel* Panel2 = nullptr;       // the hint bar
    QWidget* pnlMainFind = nullptr; // the search bar
    QLabel* Label1 = nullptr;
    QComboBox* cbNetInterfaces = nullptr; // "All", then one item per local address
    QLabel* Label2 = nullptr;
    QComboBox* cbCtrlTypes = nullptr; // the controller kinds; the index is the group id
    QLabel* laTimeOut = nullptr;
    QSpinBox* speTimeOut = nullptr; // 1..30 s, changed by its arrows only
    QPushButton* btRefreshFind = nullptr;
    QPushButton* btStop = nullptr;
    QWidget* pnlAddressFind = nullptr; // the address bar
    QPushButton* bFindOnIPAddress = nullptr;
    CtrlListView* lvCtrls = nullptr; // the found controllers; each item owns its TCtrl
    QWidget* pnlButtons = nullptr;
    QPushButton* btSelect = nullptr;
    QPushButton* bAddAllCtrls = nullptr;
    QLabel* laCtrlCount = nullptr;
    QPushButton* btConnectUDP = nullptr;
    QPushButton* btCancel = nullptr;
    QWidget* Panel1 = nullptr; // the status bar area
    QStatusBar* StatusBar = nullptr;
    QLabel* StatusPanel0 = nullptr;      // "  Status"
    QLabel* StatusPanel1 = nullptr;      // the status texts
    QProgressBar* ProgressBar = nullptr; // 0..20, hidden while no answer comes

    QAction* acAddCurrentCtrl = nullptr;
    QAction* acStop = nullptr;
    QAction* acCancel = nullptr;
    QAction* acFind = nullptr;
    QAction* acOtherConnUDP = nullptr;
    QAction* acAddAllCtrls = nullptr;
    QAction* acFindOnIPAddress = nullptr;

    void FormCreate();
    void FormDestroy();
    void FindCtrls(int interfaceIndex);
    // One broadcast exchange from the local address `address`: 38 bytes, and 151 bytes.
    void BroadcastFind(const QString& address);
    void BroadcastFindLong(const QString& address);
    void broadcastFind(const QString& address, FindAnswerForm form);
    // The exchange with the address of the address box.
    void FindByIPAddress();
    // One answer of each form: taken into the table, or the listed controller shown.
    void AddFoundCtrl(std::span<const uint8_t> answer);
    void AddFoundCtrlLong(std::span<const uint8_t> answer);

    void buildLayout();
    void makeGroups();
    void addKindGroup(int id);
    void showDuplicate(int index);
    void clearListSelection();
    void buildCtrlList(bool byAddress);
    void setStatusText(const QString& text);
    void placeAddressEdit();
    void centreOverOwner();
    // The progress bar as the exchanges report it.
    void showExchangeProgress(ExchangeProgress step);
    BroadcastCallbacks broadcastCallbacks(FindAnswerForm form);
    void addAnswer(std::span<const uint8_t> answer, FindAnswerForm form);
    void addResult(bool all);
    void finishDeferredClose();

    bool FConfiguration = false; // a search runs; clearing it stops a broadcast search
    std::unique_ptr<QList<NetInterfaceLine>> FInterfaceList;
    bool FAdding = false; // a hand-back runs
    std::unique_ptr<FoundCtrlTable> cdsCtrls;
    TIPEdit* FIPAddressEdit = nullptr;

    SelectCtrlSearch FSearch = SelectCtrlSearch::None;
    bool FActivated = false;
    QPointer<QWidget> FOwner;     // the window to be centred over
    bool FCloseRequested = false; // a close asked for while a search ran
    std::unique_ptr<WaitCursor> FCursor;
    ActionRules* FRules = nullptr;
    InterfaceLister FListInterfaces;
};

// The window while the main window shows it; the main window sets and clears it.
extern TSelectCtrlFM* SelectCtrlFM;

// The answer wait of the discovery exchanges: UDPTimeOutSec seconds, scaled by the time scale.
int DiscoveryWaitMs();
