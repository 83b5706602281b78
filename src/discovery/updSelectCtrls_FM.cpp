/*
 * Implements the Find controllers window. It broadcasts discovery requests on the chosen network
 * interfaces or asks one typed address, stores each decoded answer in the found-controllers table
 * cdsCtrls, builds the grouped list lvCtrls from that table and hands the chosen controllers'
 * records to FHandle. A search runs inside a SearchScope, which sets FSearch and refreshes the
 * action rules. While the search lets queued events run, a false FConfiguration is the stop signal
 * that the exchanges poll, and a close asked for meanwhile waits until the scope ends. ActionRules
 * recomputes the enabled states through updateActions; settings are read on first activation and
 * written on destruction.
 */
#include "updSelectCtrls_FM.h"

#include "Actions.h"
#include "CtrlListView.h"
#include "FindAnswers.h"
#include "Guard.h"
#include "MessageBox.h"
#include "PortStateQuery.h"
#include "gmvIpEdit.h"
#include "updCommon.h"
#include "updHardware64r.h"
#include "updPortsState_FM.h"
#include "updSockets.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <span>

// Global pointer to the window; the destructor clears it only while it still points at this
// window.
TSelectCtrlFM* SelectCtrlFM = nullptr;

namespace {

const QString SettingsSection = QStringLiteral("Brimvale");
const QString KeyNetInterfaceIndex = QStringLiteral("NetInterfaceIndex");
const QString KeyUDPTimeOut = QStringLiteral("UDPTimeOut");
const QString KeyTypeCtrlsIndex = QStringLiteral("TypeCtrlsIndex");

// The progress bar counts answers from 0 to 20 and starts over at 0 when full, as
// showExchangeProgress does.
constexpr int ProgressMax = 20;
// The limited broadcast address, the target of every discovery request sent by broadcastFind.
constexpr uint32_t BroadcastAddress = 0xFFFFFFFFu;

QPushButton* makeButton(const QString& name, const QString& caption, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}

QLabel* makeLabel(const QString& name, const QString& caption, QWidget* parent) {
    auto* l = new QLabel(caption, parent);
    l->setObjectName(name);
    return l;
}

QWidget* makePanel(const QString& name, int height, QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    w->setFixedHeight(height);
    return w;
}

} // namespace

// UDPTimeOutSec is in seconds, so scaledMs gets milliseconds: a 3-second time-out passes 3000.
int DiscoveryWaitMs() {
    return scaledMs(UDPTimeOutSec * 1000);
}

// ---------------------------------------------------------------------------------------------
// The search state: set for the whole of a search, so that the actions keep the states that the
// search needs while it lets queued events be handled. A close asked for meanwhile takes effect
// when the search has ended.
// ---------------------------------------------------------------------------------------------
class TSelectCtrlFM::SearchScope {
public:
    // Marks the search before refreshing the rules, so the actions have the search's states from
    // the first queued event on.
    SearchScope(TSelectCtrlFM* fm, SelectCtrlSearch search) : FFm(fm) {
        FFm->FSearch = search;
        FFm->FRules->update();
    }
    // Clears the search first, so the rules see no search; a close asked for during the search is
    // then carried out last.
    ~SearchScope() {
        FFm->FSearch = SelectCtrlSearch::None;
        FFm->FRules->update();
        FFm->finishDeferredClose();
    }
    SearchScope(const SearchScope&) = delete;
    SearchScope& operator=(const SearchScope&) = delete;

private:
    TSelectCtrlFM* FFm;
};

// ---------------------------------------------------------------------------------------------
// Creation and destruction
// ---------------------------------------------------------------------------------------------
TSelectCtrlFM::TSelectCtrlFM(QWidget* parent, InterfaceLister listInterfaces)
    : QDialog(parent), FInterfaceList(std::make_unique<QList<NetInterfaceLine>>()),
      FListInterfaces(std::move(listInterfaces)) {
    setObjectName(QStringLiteral("SelectCtrlFM"));
    // buildLayout must come first, because FormCreate uses the panels, buttons and combo boxes it
    // creates.
    buildLayout();
    FormCreate();
}

TSelectCtrlFM::~TSelectCtrlFM() {
    // The settings are written while the child widgets still exist; the QDialog destructor frees
    // them only after this body.
    FormDestroy();
    if (SelectCtrlFM == this)
        SelectCtrlFM = nullptr;
}

void TSelectCtrlFM::buildLayout() {
    setWindowTitle(QStringLiteral("Find controllers"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(14);
    setFont(font);
    resize(946, 572);
    setMinimumSize(800, 350);

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);

    // The hint bar.
    Panel2 = makeLabel(QStringLiteral("Panel2"),
                       QStringLiteral("Allow to execute this program in your FireWall, if the "
                                      "controller is not found!"),
                       this);
    Panel2->setFixedHeight(41);
    Panel2->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel2->setAlignment(Qt::AlignCenter);
    QFont hintFont(QStringLiteral("Tahoma"));
    hintFont.setPixelSize(17);
    hintFont.setBold(true);
    Panel2->setFont(hintFont);
    QPalette hintPalette = Panel2->palette();
    hintPalette.setColor(QPalette::WindowText, QColor(0, 128, 0));
    Panel2->setPalette(hintPalette);
    main->addWidget(Panel2);

    // The search bar.
    pnlMainFind = makePanel(QStringLiteral("pnlMainFind"), 56, this);
    auto* find = new QHBoxLayout(pnlMainFind);
    Label1 = makeLabel(QStringLiteral("Label1"), QStringLiteral("Net interface"), pnlMainFind);
    cbNetInterfaces = new QComboBox(pnlMainFind);
    cbNetInterfaces->setObjectName(QStringLiteral("cbNetInterfaces"));
    cbNetInterfaces->addItem(QStringLiteral("All"));
    Label2 = makeLabel(QStringLiteral("Label2"), QStringLiteral("Type"), pnlMainFind);
    cbCtrlTypes = new QComboBox(pnlMainFind);
    cbCtrlTypes->setObjectName(QStringLiteral("cbCtrlTypes"));
    cbCtrlTypes->addItems(CtrlKindCaptions());
    laTimeOut = makeLabel(QStringLiteral("laTimeOut"), QStringLiteral("Response time-out (sec)  "),
                          pnlMainFind);
    speTimeOut = new QSpinBox(pnlMainFind);
    speTimeOut->setObjectName(QStringLiteral("speTimeOut"));
    speTimeOut->setRange(1, 30);
    // The value 1 only lasts until FormActivate shows the saved time-out.
    speTimeOut->setValue(1);
    if (auto* edit = speTimeOut->findChild<QLineEdit*>())
        edit->setReadOnly(true); // changed by its arrows only
    btRefreshFind =
        makeButton(QStringLiteral("btRefreshFind"), QStringLiteral("Search"), pnlMainFind);
    // btStop is left without a caption here; it takes its action's text once acStop exists.
    btStop = makeButton(QStringLiteral("btStop"), QString(), pnlMainFind);
    find->addWidget(Label1);
    find->addWidget(cbNetInterfaces, 1);
    find->addWidget(Label2);
    find->addWidget(cbCtrlTypes, 1);
    find->addWidget(laTimeOut);
    find->addWidget(speTimeOut);
    find->addStretch();
    find->addWidget(btRefreshFind);
    find->addWidget(btStop);
    main->addWidget(pnlMainFind);

    // The address bar; the address box is placed by placeAddressEdit().
    pnlAddressFind = makePanel(QStringLiteral("pnlAddressFind"), 44, this);
    auto* address = new QHBoxLayout(pnlAddressFind);
    bFindOnIPAddress = makeButton(QStringLiteral("bFindOnIPAddress"),
                                  QStringLiteral("Search by IP-address"), pnlAddressFind);
    address->addWidget(bFindOnIPAddress);
    address->addStretch();
    main->addWidget(pnlAddressFind);

    // The list.
    lvCtrls = new CtrlListView(this);
    lvCtrls->setObjectName(QStringLiteral("lvCtrls"));
    lvCtrls->setColumns({{QStringLiteral("IP-address"), 100, 50},
                         {QStringLiteral("Model"), 500, 100},
                         {QStringLiteral("Network mask"), 120, 50},
                         {QStringLiteral("Gate"), 100, 50}});
    lvCtrls->setMultiSelect(true);
    lvCtrls->setGroupView(true);
    lvCtrls->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvCtrls->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvCtrls->header()->setSectionsClickable(false);
    main->addWidget(lvCtrls, 1);

    // The button bar.
    pnlButtons = makePanel(QStringLiteral("pnlButtons"), 48, this);
    auto* buttons = new QHBoxLayout(pnlButtons);
    btSelect = makeButton(QStringLiteral("btSelect"), QStringLiteral("Add"), pnlButtons);
    bAddAllCtrls =
        makeButton(QStringLiteral("bAddAllCtrls"), QStringLiteral("Add all"), pnlButtons);
    laCtrlCount = makeLabel(QStringLiteral("laCtrlCount"), QStringLiteral("Number of controllers"),
                            pnlButtons);
    btConnectUDP =
        makeButton(QStringLiteral("btConnectUDP"), QStringLiteral("TCP/IP port state"), pnlButtons);
    btCancel = makeButton(QStringLiteral("btCancel"), QStringLiteral("Close"), pnlButtons);
    buttons->addWidget(btSelect);
    buttons->addWidget(bAddAllCtrls);
    buttons->addWidget(laCtrlCount);
    buttons->addStretch();
    buttons->addWidget(btConnectUDP);
    buttons->addWidget(btCancel);
    main->addWidget(pnlButtons);

    // The status bar.
    Panel1 = makePanel(QStringLiteral("Panel1"), 26, this);
    auto* status = new QHBoxLayout(Panel1);
    status->setContentsMargins(0, 0, 0, 0);
    StatusBar = new QStatusBar(Panel1);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(false);
    StatusPanel0 = makeLabel(QStringLiteral("StatusPanel0"), QStringLiteral("  Status"), StatusBar);
    StatusPanel0->setFixedWidth(60);
    StatusPanel1 = makeLabel(QStringLiteral("StatusPanel1"), QString(), StatusBar);
    StatusPanel1->setMinimumWidth(50);
    StatusBar->addWidget(StatusPanel0);
    StatusBar->addWidget(StatusPanel1, 1);
    ProgressBar = new QProgressBar(Panel1);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setFixedWidth(229);
    ProgressBar->setRange(0, ProgressMax);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
    ProgressBar->hide();
    status->addWidget(StatusBar, 1);
    status->addWidget(ProgressBar);
    main->addWidget(Panel1);

    // The actions and their buttons. Every button shows its own caption but btStop, which shows
    // its action's; an action's enabled state carries over to its button.
    auto action = [this](const QString& name, const QString& caption, bool enabled,
                         QPushButton* button, void (TSelectCtrlFM::*handler)()) {
        auto* a = new QAction(caption, this);
        a->setObjectName(name);
        a->setEnabled(enabled);
        // The button is set at once, because QAction::changed fires only on later changes.
        button->setEnabled(enabled);
        connect(a, &QAction::changed, button, [a, button] { button->setEnabled(a->isEnabled()); });
        connect(button, &QPushButton::clicked, a, &QAction::trigger);
        connect(a, &QAction::triggered, this, guarded([this, handler] { (this->*handler)(); }));
        return a;
    };
    acAddCurrentCtrl = action(QStringLiteral("acAddCurrentCtrl"), QStringLiteral("Добавить"), false,
                              btSelect, &TSelectCtrlFM::acAddCurrentCtrlExecute);
    acStop = action(QStringLiteral("acStop"), QStringLiteral("Stop search"), true, btStop,
                    &TSelectCtrlFM::acStopExecute);
    btStop->setText(acStop->text());
    acCancel = action(QStringLiteral("acCancel"), QStringLiteral("Закрыть"), true, btCancel,
                      &TSelectCtrlFM::acCancelExecute);
    acFind = action(QStringLiteral("acFind"), QStringLiteral("Поиск"), true, btRefreshFind,
                    &TSelectCtrlFM::acFindExecute);
    acOtherConnUDP = action(QStringLiteral("acOtherConnUDP"), QStringLiteral("Подключение по UDP"),
                            true, btConnectUDP, &TSelectCtrlFM::acOtherConnUDPExecute);
    acAddAllCtrls = action(QStringLiteral("acAddAllCtrls"), QStringLiteral("Добавить все"), false,
                           bAddAllCtrls, &TSelectCtrlFM::acAddAllCtrlsExecute);
    acFindOnIPAddress =
        action(QStringLiteral("acFindOnIPAddress"), QStringLiteral("Найти по IP-адресу"), true,
               bFindOnIPAddress, &TSelectCtrlFM::acFindOnIPAddressExecute);

    // Each change of the spin box sets the time-out in force at once, through speTimeOutChange.
    connect(speTimeOut, &QSpinBox::valueChanged, this, guarded([this] { speTimeOutChange(); }));
}

void TSelectCtrlFM::FormCreate() {
    // The address box, beside the button of the search by address.
    FIPAddressEdit = new TIPEdit(pnlAddressFind);
    FIPAddressEdit->setObjectName(QStringLiteral("FIPAddressEdit"));
    // Tab focus only, so a click on the frame itself does not focus it; clicks still focus the
    // fields inside, whose policy is ClickFocus.
    FIPAddressEdit->setFocusPolicy(Qt::TabFocus);
    QWidget::setTabOrder(FIPAddressEdit, bFindOnIPAddress);
    // The address box sits outside every layout. Moves and resizes of these three widgets call
    // placeAddressEdit through eventFilter, so the box follows the Search button's x and the
    // address button's height.
    btRefreshFind->installEventFilter(this);
    pnlAddressFind->installEventFilter(this);
    bFindOnIPAddress->installEventFilter(this);
    placeAddressEdit();

    Panel2->setText(LoadStr(sFireWallHint));
    cdsCtrls = std::make_unique<FoundCtrlTable>();

    // Each watched signal makes the rules call updateActions.
    FRules = new ActionRules(this, [this] { updateActions(); });
    FRules->watch(lvCtrls, &CtrlListView::changed);
    FRules->watch(lvCtrls, &CtrlListView::itemsChanged);
    FRules->watch(FIPAddressEdit, &TCustomlPEdit::changed);
    FRules->watch(cbNetInterfaces, &QComboBox::currentIndexChanged);

    // A failed listing is shown; the window still opens, with "All" as its only interface.
    runGuarded([this] {
        // Without a lister the list stays empty. Combo entry i + 1 is interface line i, since
        // "All" is entry 0.
        if (FListInterfaces)
            FListInterfaces(*FInterfaceList);
        for (const NetInterfaceLine& line : *FInterfaceList)
            cbNetInterfaces->addItem(line.Text);
    });
}

void TSelectCtrlFM::FormDestroy() {
    // A refused write must not stop the window from closing.
    auto write = [](const QString& key, int value) {
        // Without a settings file nothing is written, and the window still closes.
        if (!IniFile)
            return;
        try {
            IniFile->WriteInteger(SettingsSection, key, value);
        } catch (const std::exception&) {
        }
    };
    write(KeyNetInterfaceIndex, cbNetInterfaces->currentIndex());
    write(KeyTypeCtrlsIndex, cbCtrlTypes->currentIndex());
    write(KeyUDPTimeOut, speTimeOut->value());
}

// ---------------------------------------------------------------------------------------------
// Activation, closing, the time-out box
// ---------------------------------------------------------------------------------------------
void TSelectCtrlFM::placeOver(QWidget& owner) {
    FOwner = &owner;
    centreOverOwner();
}

void TSelectCtrlFM::centreOverOwner() {
    if (FOwner)
        move(CentredOver(FOwner->frameGeometry(), frameGeometry().size()));
}

void TSelectCtrlFM::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Its layout may have changed its size since it was placed.
    if (!FActivated)
        centreOverOwner();
    placeAddressEdit();
    // FormActivate is queued, so it runs after the show has finished; FActivated makes its body
    // run once per window even if several calls were queued.
    if (!FActivated)
        QMetaObject::invokeMethod(
            this, [this] { runGuarded([this] { FormActivate(); }); }, Qt::QueuedConnection);
}

void TSelectCtrlFM::FormActivate() {
    if (FActivated)
        return;
    FActivated = true;
    FAdding = false;
    auto read = [](const QString& key, int def) {
        return IniFile ? IniFile->ReadInteger(SettingsSection, key, def) : def;
    };
    int interfaceIndex = read(KeyNetInterfaceIndex, 0);
    // The time-out in force is the one the box shows.
    UDPTimeOutSec = ClampUDPTimeOut(read(KeyUDPTimeOut, 3));
    speTimeOut->setValue(UDPTimeOutSec);
    // Clamped against the number of interface lines; a negative result clears the combo's choice,
    // which the rules read as no interface chosen.
    interfaceIndex =
        ClampNetInterfaceIndex(interfaceIndex, static_cast<int>(FInterfaceList->size()));
    cbNetInterfaces->setCurrentIndex(interfaceIndex >= 0 ? interfaceIndex : -1);
    const int kind = ClampTypeCtrlsIndex(read(KeyTypeCtrlsIndex, 0));
    cbCtrlTypes->setCurrentIndex(kind >= 0 ? kind : -1);

    // The window moves to 50 pixels from the top and becomes 100 pixels shorter than the screen,
    // but not shorter than its minimum. A 1080-pixel screen gives 980; a 400-pixel screen, or no
    // screen at all, gives 350.
    const int screenHeight = screen() ? screen()->geometry().height() : 0;
    move(x(), 50);
    resize(width(), std::max(minimumHeight(), screenHeight - 100));
    laCtrlCount->clear();
    FRules->update();
    // The first search runs at once on the restored interface index.
    FindCtrls(interfaceIndex);
}

void TSelectCtrlFM::acCancelExecute() {
    if (FConfiguration)
        FConfiguration = false;
    // reject only records the wish while a search runs.
    reject();
}

void TSelectCtrlFM::reject() {
    // While a search runs, a close only sets FCloseRequested. finishDeferredClose carries it out
    // when the SearchScope ends, so the window does not close while the search still uses it.
    if (FSearch != SelectCtrlSearch::None) {
        FCloseRequested = true;
        return;
    }
    QDialog::reject();
}

void TSelectCtrlFM::closeEvent(QCloseEvent* event) {
    if (FSearch != SelectCtrlSearch::None) {
        FCloseRequested = true;
        // Ignoring the event keeps the window open when its title bar close is used during a
        // search.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TSelectCtrlFM::finishDeferredClose() {
    if (!FCloseRequested)
        return;
    FCloseRequested = false;
    // Calls QDialog::reject directly; by this point FSearch is already None.
    QDialog::reject();
}

void TSelectCtrlFM::speTimeOutChange() {
    UDPTimeOutSec = speTimeOut->value();
}

bool TSelectCtrlFM::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == btRefreshFind || watched == pnlAddressFind || watched == bFindOnIPAddress) &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        placeAddressEdit();
    return QDialog::eventFilter(watched, event);
}

void TSelectCtrlFM::placeAddressEdit() {
    if (!FIPAddressEdit)
        return;
    // Maps the Search button's top-left corner into the address panel, so the box starts at the
    // same x. The box sits 4 pixels inside the address button at top and bottom: a 30-pixel button
    // gives a 22-pixel box, and the height never drops below 1.
    const QPoint buttonLeft = pnlAddressFind->mapFrom(this, btRefreshFind->mapTo(this, QPoint()));
    FIPAddressEdit->setGeometry(buttonLeft.x(), bFindOnIPAddress->y() + 4, FIPAddressEdit->width(),
                                std::max(1, bFindOnIPAddress->height() - 8));
}

// ---------------------------------------------------------------------------------------------
// Enable rules
// ---------------------------------------------------------------------------------------------
void TSelectCtrlFM::updateActions() {
    // Gathers the window's state into one input record and applies the result of
    // SelectCtrlEnableRules to six actions; the buttons follow through the changed connections
    // made in buildLayout.
    SelectCtrlEnableInput in;
    in.Search = FSearch;
    in.Adding = FAdding;
    in.InterfaceChosen = cbNetInterfaces->currentIndex() >= 0;
    const CtrlListItem* sel = lvCtrls->firstSelected();
    in.HasSelection = sel != nullptr;
    // A selected item without a record counts as type 0.
    in.SelectedCtrlType = (sel && sel->ctrl()) ? sel->ctrl()->FCtrlType : 0;
    in.ItemCount = lvCtrls->count();
    in.AddressBlank = FIPAddressEdit->IsBlank();
    const SelectCtrlEnableState s = SelectCtrlEnableRules(in);
    acStop->setEnabled(s.Stop);
    acFind->setEnabled(s.Find);
    acAddCurrentCtrl->setEnabled(s.AddCurrentCtrl);
    acAddAllCtrls->setEnabled(s.AddAllCtrls);
    acOtherConnUDP->setEnabled(s.OtherConnUDP);
    acFindOnIPAddress->setEnabled(s.FindOnIPAddress);
}

QString TSelectCtrlFM::statusText() const {
    return StatusPanel1->text();
}

void TSelectCtrlFM::setStatusText(const QString& text) {
    StatusPanel1->setText(text);
}

// ---------------------------------------------------------------------------------------------
// Hand-back
// ---------------------------------------------------------------------------------------------
void TSelectCtrlFM::acAddCurrentCtrlExecute() {
    addResult(false);
}

void TSelectCtrlFM::acAddAllCtrlsExecute() {
    addResult(true);
}

void TSelectCtrlFM::addResult(bool all) {
    // Nothing is handed back during a search or while another hand-back is running.
    if (FSearch != SelectCtrlSearch::None || FAdding)
        return;
    if (all ? lvCtrls->count() == 0 : lvCtrls->firstSelected() == nullptr)
        return;
    // BusyScope takes FAdding and the rules for the rest of this call.
    BusyScope busy(FAdding, FRules);
    WaitCursor cursor;
    // Without a receiver nothing is handed back, although the checks and the cursor have already
    // run.
    if (!FHandle)
        return;
    // The chosen items' records, in index order: every item, or every selected one.
    HandedCtrls ctrls;
    for (int i = 0; i < lvCtrls->count(); ++i) {
        const CtrlListItem* item = lvCtrls->item(i);
        // Items without a record are skipped in both modes.
        if (item->ctrl() && (all || item->isSelected()))
            ctrls.push_back(item->ctrl());
    }
    if (all)
        FHandle->WMAddAllCtrls(ctrls);
    else
        FHandle->WMAddCurrentCtrl(ctrls);
}

// The port-state query for the first selected controller, and the "Controller state" window when
// its answer holds at least one port block. The request always goes to the controller itself;
// the table row of its address, when there is one, lends the texts.
void TSelectCtrlFM::acOtherConnUDPExecute() {
    if (FSearch != SelectCtrlSearch::None || FAdding)
        return;
    const CtrlListItem* sel = lvCtrls->firstSelected();
    const TCtrl* ctrl = sel ? sel->ctrl() : nullptr;
    if (!ctrl || !IsPortStateCtrlType(ctrl->FCtrlType))
        return;
    // The row is found by the controller's integer address; when none matches, the controller's
    // own address text serves as both the message text and the caption.
    const FoundCtrlRow* row = cdsCtrls->Locate(ctrl->FIPInteger);
    const QString ip = row ? row->IP : ctrl->FIPAddress;
    const QString ipReal = row ? row->IP_Real : ctrl->FIPAddress;
    // The request always goes to the controller's own address, with UDPPort and the scaled wait;
    // run takes the text used in its messages. Exceptions it raises leave this method.
    const TUDP_RD_OTHER_CONNECT answer =
        PortStateQuery(TSocketJRV::StrToIP(ctrl->FIPAddress), 0, static_cast<uint16_t>(UDPPort),
                       PortStateWaitMs())
            .run(ip);
    if (PortStateBlockCount(answer) > 0)
        TPPKOPState_FM::Show_ConnectUDP(answer, ipReal);
}

// ---------------------------------------------------------------------------------------------
// Search drivers
// ---------------------------------------------------------------------------------------------
void TSelectCtrlFM::acFindExecute() {
    if (FSearch != SelectCtrlSearch::None || FAdding)
        return;
    // Empties the table and the list before a fresh search on the interface chosen now.
    cdsCtrls->EmptyDataSet();
    lvCtrls->clearItems();
    FindCtrls(cbNetInterfaces->currentIndex());
}

void TSelectCtrlFM::acStopExecute() {
    // A cleared FConfiguration is the stop signal that RunBroadcastSearch and the exchanges poll.
    // The status then tells whether the table holds rows; FindCtrls also calls this at the end of
    // a search that was not stopped.
    FConfiguration = false;
    setStatusText(FindEndStatus(cdsCtrls->IsEmpty()));
}

void TSelectCtrlFM::addKindGroup(int id) {
    lvCtrls->addGroup(id, CtrlKindCaption(id));
}

void TSelectCtrlFM::makeGroups() {
    const int kind = cbCtrlTypes->currentIndex();
    // Kind CtrlKindAll makes one group for each kind from 1 to CtrlKindLast. Any other valid index
    // makes only that kind's group, and an index outside the range throws.
    if (kind < CtrlKindAll || kind > CtrlKindLast)
        throw Exception(QStringLiteral("No controller kind is chosen"));
    if (kind == CtrlKindAll) {
        for (int id = 1; id <= CtrlKindLast; ++id)
            addKindGroup(id);
    } else {
        addKindGroup(kind);
    }
}

void TSelectCtrlFM::FindCtrls(int interfaceIndex) {
    setStatusText(LoadStr(sSearchingCtrls));
    // A true FConfiguration means the search may go on; Stop clears it.
    FConfiguration = true;
    SearchScope search(this, SelectCtrlSearch::Broadcast);
    ProgressBar->show();
    FCursor = std::make_unique<WaitCursor>();
    laCtrlCount->setText(
        Format(QStringLiteral("%s - 0"), LoadStr(sControllers).toUtf8().constData()));
    // Lets the status, the progress bar and the cursor show before the first exchange blocks.
    processQueuedEvents();
    // Whether the search ended at a stop test, before an exchange that was due.
    bool stopped = false;
    {
        CtrlListView::UpdateScope update(lvCtrls);
        try {
            lvCtrls->clearGroups();
            makeGroups();
            const int count = static_cast<int>(FInterfaceList->size());
            // The valid range is 0 to the line count, one more than the number of lines, matching
            // the combo, whose entry 0 is "All".
            if (interfaceIndex < 0 || interfaceIndex > count)
                throw Exception(QStringLiteral("No interface is chosen"));
            // RunBroadcastSearch gets the stop test and a callback that runs one exchange for a
            // line in the short or the long answer form; a false result means a stop test ended
            // it.
            stopped = !RunBroadcastSearch(
                count, interfaceIndex, [this] { return !FConfiguration; },
                [this](int line, FindAnswerForm form) {
                    const QString& address = FInterfaceList->at(line).Text;
                    if (form == FindAnswerForm::Short)
                        BroadcastFind(address);
                    else
                        BroadcastFindLong(address);
                });
            // A search stopped before its last exchange lists nothing; the table keeps its rows.
            if (!stopped) {
                buildCtrlList(false);
                // The headers get their counts only after the whole list is built.
                for (int g = 0; g < lvCtrls->groupCount(); ++g) {
                    ListGroup* group = lvCtrls->group(g);
                    group->setHeader(GroupHeaderWithCount(group->header(), group->count()));
                }
            }
        } catch (const std::exception&) {
            // A broadcast search reports nothing; the status tells by the table.
        }
        laCtrlCount->setText(CtrlCountText(lvCtrls->count()));
    }
    // The cursor ends and queued events run before the status changes. The SearchScope destructor
    // at the end of this method then clears the search and carries out any deferred close.
    FCursor.reset();
    processQueuedEvents();
    // After a stop the status stays as Stop set it.
    if (!stopped)
        acStopExecute();
}

void TSelectCtrlFM::acFindOnIPAddressExecute() {
    if (FSearch != SelectCtrlSearch::None || FAdding)
        return;
    setStatusText(LoadStr(sSearchingCtrl));
    cdsCtrls->EmptyDataSet();
    setStatusText(LoadStr(sSearchingCtrl));
    FConfiguration = true;
    {
        // The inner block ends the SearchScope before the method returns, after FConfiguration is
        // cleared.
        SearchScope search(this, SelectCtrlSearch::ByAddress);
        FCursor = std::make_unique<WaitCursor>();
        processQueuedEvents();
        {
            CtrlListView::UpdateScope update(lvCtrls);
            try {
                // Groups are made only when the list has none and a kind is chosen; buildCtrlList
                // in address mode adds any further group a found kind needs.
                if (lvCtrls->groupCount() == 0 && cbCtrlTypes->currentIndex() >= 0)
                    makeGroups();
                FindByIPAddress();
                // The table was emptied above, so only the rows of this search are added to the
                // list.
                buildCtrlList(true);
            } catch (const std::exception& e) {
                // Unlike the broadcast search, a failure here is shown in a message box.
                messageBox(exceptionText(e), LoadStr(sError), MB_ICONERROR);
            }
        }
        laCtrlCount->setText(CtrlCountText(lvCtrls->count()));
        FCursor.reset();
        processQueuedEvents();
        setStatusText(QString());
        FConfiguration = false;
    }
}

void TSelectCtrlFM::clearListSelection() {
    // Deselects item by item through the list's own call, then clears the view's selection as
    // well.
    for (CtrlListItem* item : lvCtrls->selectedCtrlItems())
        lvCtrls->setItemSelected(item, false);
    lvCtrls->clearSelection();
}

// ---------------------------------------------------------------------------------------------
// The list, built from the table
// ---------------------------------------------------------------------------------------------
void TSelectCtrlFM::buildCtrlList(bool byAddress) {
    for (const FoundCtrlRow& row : *cdsCtrls) {
        // In broadcast mode, rows whose kind has no group are skipped; in address mode the missing
        // group is added.
        const int groupId = CtrlKindGroup(row.CtrlTypeAsInteger());
        if (!lvCtrls->findGroup(groupId)) {
            if (!byAddress)
                continue;
            addKindGroup(groupId);
        }
        auto ctrl = std::make_unique<TCtrl>();
        FillCtrlFromRow(*ctrl, row);
        CtrlListItem* item = lvCtrls->addItem(
            ctrl->FIPAddress, {ctrl->FModelName, ctrl->FIPNetMask, ctrl->FIPRouter}, groupId);
        // Every group with this id has its count raised by one.
        for (int g = 0; g < lvCtrls->groupCount(); ++g) {
            ListGroup* group = lvCtrls->group(g);
            if (group->id() == groupId)
                group->setCount(group->count() + 1);
        }
        // In address mode each new item becomes the only selected, focused and visible one, so the
        // item of the last row stays selected.
        if (byAddress)
            clearListSelection();
        item->setCtrl(std::move(ctrl));
        if (byAddress) {
            lvCtrls->setItemSelected(item, true);
            lvCtrls->setFocusedItem(item);
            lvCtrls->makeVisible(item);
        }
    }
    if (byAddress) {
        // Each header anew from its kind, so that repeated searches do not pile up counts.
        for (int g = 0; g < lvCtrls->groupCount(); ++g) {
            ListGroup* group = lvCtrls->group(g);
            group->setHeader(GroupHeaderWithCount(CtrlKindCaption(group->id()), group->count()));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Exchanges
// ---------------------------------------------------------------------------------------------
void TSelectCtrlFM::showExchangeProgress(ExchangeProgress step) {
    switch (step) {
    case ExchangeProgress::DatagramWaiting:
        if (ProgressBar->isHidden())
            ProgressBar->show();
        break;
    case ExchangeProgress::AnswerCounted:
        // When full, the bar restarts from 0 before the step: with ProgressMax 20, the 21st answer
        // shows 1.
        if (ProgressBar->value() >= ProgressBar->maximum())
            ProgressBar->setValue(0);
        ProgressBar->setValue(ProgressBar->value() + 1);
        break;
    case ExchangeProgress::Full:
        ProgressBar->setValue(ProgressBar->maximum());
        break;
    case ExchangeProgress::Ended:
        ProgressBar->hide();
        break;
    }
}

BroadcastCallbacks TSelectCtrlFM::broadcastCallbacks(FindAnswerForm form) {
    BroadcastCallbacks c;
    // The form is captured, so each answer is decoded in the form that was asked for, and the stop
    // test reads FConfiguration at each call.
    c.progress = [this](ExchangeProgress step) { showExchangeProgress(step); };
    c.handleEvents = [] { processQueuedEvents(); };
    c.answerTaken = [this, form](std::span<const uint8_t> answer) {
        if (form == FindAnswerForm::Short)
            AddFoundCtrl(answer);
        else
            AddFoundCtrlLong(answer);
    };
    c.stopRequested = [this] { return !FConfiguration; };
    return c;
}

void TSelectCtrlFM::BroadcastFind(const QString& address) {
    broadcastFind(address, FindAnswerForm::Short);
}

void TSelectCtrlFM::BroadcastFindLong(const QString& address) {
    broadcastFind(address, FindAnswerForm::Long);
}

// The 38-byte form goes to UDPPort, the 151-byte form to UDPPortEx.
void TSelectCtrlFM::broadcastFind(const QString& address, FindAnswerForm form) {
    const int port = form == FindAnswerForm::Short ? UDPPort : UDPPortEx;
    // The interface line's address text becomes the local address through StrToIP; the request
    // goes to the limited broadcast address on the port of the chosen form.
    BroadcastExchange(form, TSocketJRV::StrToIP(address), BroadcastAddress,
                      static_cast<uint16_t>(port), DiscoveryWaitMs())
        .run(broadcastCallbacks(form));
}

void TSelectCtrlFM::FindByIPAddress() {
    const int wait = DiscoveryWaitMs();
    // However the exchange ends, the list takes the focus when it can.
    struct FocusList {
        CtrlListView* list;
        ~FocusList() {
            if (list->isVisible() && list->isEnabled())
                list->setFocus();
        }
    } focus{lvCtrls};
    // Text gives four numbers whatever the fields hold, with empty fields as 0.
    const QString text = FIPAddressEdit->Text();
    AddressCallbacks c;
    c.answerTaken = [this](std::span<const uint8_t> answer, FindAnswerForm form) {
        if (form == FindAnswerForm::Short)
            AddFoundCtrl(answer);
        else
            AddFoundCtrlLong(answer);
    };
    // Captures text by reference, which holds because run finishes before this method returns; the
    // cursor ends before the message box.
    c.noAnswer = [this, &text] {
        FCursor.reset();
        messageBox(FmtLoadStr(sNoAnswerFromIP, text.toUtf8().constData()), LoadStr(sInformation),
                   MB_ICONINFORMATION);
    };
    // Both ports are passed: UDPPort for the short form and UDPPortEx for the long one;
    // answerTaken learns which form arrived.
    AddressExchange(TSocketJRV::StrToIP(text), 0, static_cast<uint16_t>(UDPPort),
                    static_cast<uint16_t>(UDPPortEx), wait)
        .run(c);
}

// ---------------------------------------------------------------------------------------------
// Answers
// ---------------------------------------------------------------------------------------------
void TSelectCtrlFM::showDuplicate(int index) {
    // The cursor ends before the message. The duplicate becomes the only selected item and is
    // brought into view, and the list gets the focus after the message.
    FCursor.reset();
    clearListSelection();
    CtrlListItem* item = lvCtrls->item(index);
    lvCtrls->setItemSelected(item, true);
    lvCtrls->setFocusedItem(item);
    lvCtrls->makeVisible(item);
    messageBox(LoadStr(sCtrlAlreadyInList), LoadStr(sInformation), MB_ICONINFORMATION);
    lvCtrls->setFocus();
}

void TSelectCtrlFM::AddFoundCtrl(std::span<const uint8_t> answer) {
    addAnswer(answer, FindAnswerForm::Short);
}

void TSelectCtrlFM::AddFoundCtrlLong(std::span<const uint8_t> answer) {
    addAnswer(answer, FindAnswerForm::Long);
}

void TSelectCtrlFM::addAnswer(std::span<const uint8_t> answer, FindAnswerForm form) {
    // An answer that does not decode is dropped without a message.
    const std::optional<FoundCtrlRow> row = DecodeFindAnswer(answer, form);
    if (!row)
        return;
    int index = -1;
    // An address already in the list is shown and not stored again, so the table never gets a
    // second row for it.
    if (FindCtrlInList(*lvCtrls, index, row->IPIntAsLargeInt())) {
        showDuplicate(index);
        return;
    }
    StoreFoundCtrl(*cdsCtrls, *row);
}
