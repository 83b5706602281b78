/*
 * Builds and runs the updater's main window: a splitter with the controller list, its tool bar and
 * two optional group boxes on the left, the firmware-file rows on the right, and a panel of
 * operation buttons below the list. Each button and action handler returns at once while
 * FCommandExecute is set. Most long operations follow one path: the operation object's ready()
 * asks first, then run() goes through runOperation, and a closing step re-selects a line and
 * brings the group boxes in line with it. Enabled states are not set by the handlers but
 * recomputed by ActionListUpdate, run through FRules after changes to the list or the font list
 * and through updateActions after each change made here.
 */
#include "updMain_FM.h"

#include "Actions.h"
#include "ColorButton.h"
#include "Components.h"
#include "FirmwareFileRows.h"
#include "FlashingOps.h"
#include "FontOps.h"
#include "FormatOp.h"
#include "Guard.h"
#include "MainOperationWindow.h"
#include "MainRules.h"
#include "ReadingOps.h"
#include "TcpClient.h"
#include "WebDataOps.h"
#include "qvShellDialogs.h"
#include "updSelectCtrls_FM.h"

#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>
#include <optional>

// The destructor nulls it only while it still names this window; CenterBrowseWindow reads it to
// find the main window's monitor.
TUpdaterFM* UpdaterFM = nullptr;

namespace {

QFont tahoma(int pixelSize, bool bold = false) {
    // Fonts are sized in pixels, not points.
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

// The colour of a widget's caption text.
void setFontColor(QWidget* w, const QColor& color) {
    QPalette p = w->palette();
    // Both roles are set because buttons draw their caption with ButtonText and labels with
    // WindowText.
    p.setColor(QPalette::ButtonText, color);
    p.setColor(QPalette::WindowText, color);
    w->setPalette(p);
}

} // namespace

TUpdaterFM::TUpdaterFM(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("UpdaterFM"));
    setWindowTitle(QStringLiteral("Firmware Update Program"));
    setFont(tahoma(13));
    resize(1214, 762);
    setMinimumSize(600, 300);

    // ActionListUpdate is the step FRules runs to recompute the enabled states.
    FRules = new ActionRules(this, [this] { ActionListUpdate(); });

    // Scroll bars when the content does not fit.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The whole splitter sits in a scroll area, so the window can be made smaller than its content
    // down to its minimum size.
    auto* scroll = named(new QScrollArea(this), "UpdaterFMScroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);

    Splitter1 = named(new QSplitter(Qt::Horizontal), "Splitter1");
    Splitter1->setHandleWidth(8);
    Splitter1->setChildrenCollapsible(false);
    Splitter1->setOpaqueResize(true);
    scroll->setWidget(Splitter1);

    pnlMain = named(new QWidget, "pnlMain");
    pnlMain->setMinimumWidth(150);
    gbFiles = named(new QGroupBox(QStringLiteral(" Firmware files ")), "gbFiles");
    gbFiles->setMinimumWidth(150);
    Splitter1->addWidget(pnlMain);
    Splitter1->addWidget(gbFiles);
    // Only the files pane stretches, so widening the window widens the firmware-file rows and
    // leaves the main panel's width alone.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    // The first pane starts at 785 pixels; the second gets 1214 − 785 − 8 = 421, the starting
    // window width less that pane and the 8-pixel handle.
    Splitter1->setSizes({785, 1214 - 785 - 8});

    auto* filesLayout = new QVBoxLayout(gbFiles);
    filesLayout->setContentsMargins(2, 2, 2, 2);
    sbxFiles = named(new QScrollArea, "sbxFiles");
    sbxFiles->setWidgetResizable(true);
    FFirmwareRows = new FirmwareFileRowsWidget;
    sbxFiles->setWidget(FFirmwareRows);
    // Each row's choose button reports its model number, by which ModelButtonClick finds the row
    // again.
    connect(FFirmwareRows, &FirmwareFileRowsWidget::chooseFile, this,
            guarded([this](int updCtrlType) { ModelButtonClick(updCtrlType); }));
    filesLayout->addWidget(sbxFiles);

    // The actions must exist before the tool bar and the buttons, which bind to them.
    buildActions();

    auto* mainLayout = new QVBoxLayout(pnlMain);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    buildToolBar();
    mainLayout->addWidget(tlbUpdater);
    buildList();
    mainLayout->addWidget(lvCtrls, 1);
    buildGroupBoxes();
    mainLayout->addWidget(gbWEBData);
    mainLayout->addWidget(gbFonts);

    pnlActions = named(new QFrame, "pnlActions");
    pnlActions->setFrameShape(QFrame::NoFrame);
    // The panel has a fixed height and its buttons are placed by coordinates, not by a layout.
    pnlActions->setFixedHeight(59);
    mainLayout->addWidget(pnlActions);

    bFirmwareVersions = named(new QPushButton(QStringLiteral("Firmware versions"), pnlActions),
                              "bFirmwareVersions");
    bFirmwareVersions->setGeometry(6, 12, 170, 41);
    bFirmwareVersions->setFont(tahoma(17));
    connect(bFirmwareVersions, &QPushButton::clicked, this,
            guarded([this] { bFirmwareVersionsClick(); }));

    bFactoryIPAddresses = named(new QPushButton(QStringLiteral("Default IP-addresses"), pnlActions),
                                "bFactoryIPAddresses");
    bFactoryIPAddresses->setGeometry(195, 12, 189, 41);
    bFactoryIPAddresses->setFont(tahoma(17));
    // The button runs acGetFactoryIPAddress and so follows that action's enabled state.
    bindButton(bFactoryIPAddresses, acGetFactoryIPAddress);

    odFirmwareFile = new TOpenDialog(this, "odFirmwareFile");
    odFirmwareFile->FilterIndex = 3;
    odFirmwareFile->Options = TOpenDialog::ofReadOnly | TOpenDialog::ofPathMustExist |
                              TOpenDialog::ofFileMustExist | TOpenDialog::ofEnableSizing;
    odORVANFont = new TOpenDialog(this, "odORVANFont");
    odORVANFont->FileName = QStringLiteral("Выбор папки");
    odORVANFont->Filter =
        QStringLiteral("Фонты контроллеров регистрации|UTFarial*.bin;UTFgazeta*.bin");
    odORVANFont->Options = TOpenDialog::ofReadOnly | TOpenDialog::ofHideReadOnly |
                           TOpenDialog::ofAllowMultiSelect | TOpenDialog::ofEnableSizing;
    odOrvanWEBDataFile = new TOpenDialog(this, "odOrvanWEBDataFile");
    odOrvanWEBDataFile->Filter =
        QStringLiteral("Локализованные данные WEB-интерфейса|MG36_Lang*.bin");
    odOrvanWEBDataFile->Options =
        TOpenDialog::ofReadOnly | TOpenDialog::ofHideReadOnly | TOpenDialog::ofEnableSizing;
    odVisualCtrlWEBDataFile = new TOpenDialog(this, "odVisualCtrlWEBDataFile");
    odVisualCtrlWEBDataFile->Filter =
        QStringLiteral("Локализованные данные WEB-интерфейса|MQ36_Lang*.bin");
    odVisualCtrlWEBDataFile->Options = odOrvanWEBDataFile->Options;
    odWEBDataFile = new TOpenDialog(this, "odWEBDataFile");
    odWEBDataFile->Filter = QStringLiteral("Локализованные данные WEB-интерфейса|Lang_*.bin");
    odWEBDataFile->Options = TOpenDialog::ofHideReadOnly | TOpenDialog::ofEnableSizing;
    qvBrowseDialog = named(new TqvBrowseDialog(this), "qvBrowseDialog");
    // The browse dialog asks for a file-system folder through an edit box and keeps OK disabled
    // for selections without a resolved path.
    qvBrowseDialog->SetOptions(
        {qvboEditBox, qvboReturnOnlyFileSysDirs, qvboReturnOnlyResolvedPaths, qvboUseNewUI});
    qvBrowseDialog->SetCaption(QStringLiteral("Папка для файлов фотографий"));

    Client18902 = std::make_unique<TcpClient>(QString(), 18902);
    Client19902 = std::make_unique<TcpClient>(QString(), 19902);
    // The operation window needs the list and the password field, so it is made only after
    // buildToolBar and buildList created them.
    FOperationWindow = std::make_unique<MainOperationWindow>(*lvCtrls, *edPassword);

    // FormCreate reads the geometry of the two panel buttons above, so it must run after they are
    // placed.
    FormCreate();

    // The rules follow everything they read.
    FRules->watch(lvCtrls, &CtrlListView::changed);
    FRules->watch(lvCtrls, &CtrlListView::itemsChanged);
    FRules->watch(lbORVAKFontFiles->model(), &QAbstractItemModel::rowsInserted);
    FRules->watch(lbORVAKFontFiles->model(), &QAbstractItemModel::rowsRemoved);
    FRules->watch(lbORVAKFontFiles->model(), &QAbstractItemModel::modelReset);
    // The first computation runs only now, after FormCreate made bBurn and bFormat, which
    // ActionListUpdate sets.
    updateActions();
}

TUpdaterFM::~TUpdaterFM() {
    if (UpdaterFM == this)
        UpdaterFM = nullptr;
}

void TUpdaterFM::FormCreate() {
    bBurn = new TColorButton(pnlActions);
    bFormat = new TColorButton(pnlActions);

    // Both new buttons take the top and height of the factory-address button and the width of the
    // versions button.
    const QRect ip = bFactoryIPAddresses->geometry();
    const int width = bFirmwareVersions->width();
    // Both red buttons: bold captions in the window colour on red, the same red under the mouse.
    auto setUp = [&](TColorButton* b, const char* name, const QString& caption, int left,
                     QFont font) {
        b->setObjectName(QLatin1StringView(name));
        b->setGeometry(left, ip.top(), width, ip.height());
        b->setText(caption);
        // The copied font keeps its family but gets a 10-point size, which replaces any pixel size
        // it had.
        font.setPointSize(10);
        font.setBold(true);
        b->setFont(font);
        setFontColor(b, clWindow());
        b->SetBackColor(Qt::red);
        b->SetForeColor(clWindow());
        b->SetHoverColor(Qt::red);
        b->setVisible(true);
    };
    // With the factory-address button at 195 and 189 wide, bBurn starts at 195 + 189 + 20 = 404
    // and bFormat at 404 + 170 + 20 = 594.
    setUp(bBurn, "bBurn", QStringLiteral("Flash"), ip.left() + ip.width() + 20, tahoma(13));
    // Its font name comes from the panel.
    setUp(bFormat, "bFormat", QStringLiteral("Format"), bBurn->x() + bBurn->width() + 20,
          pnlActions->font());
    connect(bBurn, &QPushButton::clicked, this, guarded([this] { bBurnClick(); }));
    connect(bFormat, &QPushButton::clicked, this, guarded([this] { bFormatClick(); }));
}

void TUpdaterFM::buildActions() {
    ActionList = new QObject(this);
    ActionList->setObjectName(QStringLiteral("ActionList"));

    QStyle* st = style();
    // The order matters: the image index given to each action below picks from this list.
    ImageList = {st->standardIcon(QStyle::SP_ComputerIcon),
                 st->standardIcon(QStyle::SP_DriveNetIcon),
                 st->standardIcon(QStyle::SP_DialogDiscardButton),
                 st->standardIcon(QStyle::SP_FileDialogContentsView),
                 st->standardIcon(QStyle::SP_DialogResetButton)};

    auto make = [this](const char* name, const QString& caption, const QString& hint, int image) {
        auto* a = new QAction(caption, ActionList);
        a->setObjectName(QLatin1StringView(name));
        a->setToolTip(hint);
        // An index below 0 leaves the action without an icon.
        if (image >= 0)
            a->setIcon(ImageList.at(image));
        return a;
    };
    // The first four actions take their object name as caption; the tool bar shows their icons
    // with its own hints.
    acGetCtrls = make("acGetCtrls", QStringLiteral("acGetCtrls"),
                      QStringLiteral("Сформировать список контроллеров"), 3);
    acDelCurrent = make("acDelCurrent", QStringLiteral("acDelCurrent"),
                        QStringLiteral("Удалить из списка"), 2);
    acDelAll = make("acDelAll", QStringLiteral("acDelAll"), QStringLiteral("Очистить список"), 4);
    acSetFactoryIPAddress = make("acSetFactoryIPAddress", QStringLiteral("acSetFactoryIPAddress"),
                                 QStringLiteral("Задать заводской IP-адрес"), 0);
    acGetFactoryIPAddress =
        make("acGetFactoryIPAddress", QStringLiteral("Заводские IP-адреса"), QString(), -1);

    connect(acGetCtrls, &QAction::triggered, this, guarded([this] { acGetCtrlsExecute(); }));
    connect(acDelCurrent, &QAction::triggered, this, guarded([this] { acDelCurrentExecute(); }));
    connect(acDelAll, &QAction::triggered, this, guarded([this] { acDelAllExecute(); }));
    connect(acSetFactoryIPAddress, &QAction::triggered, this,
            guarded([this] { acSetFactoryIPAddressExecute(); }));
    connect(acGetFactoryIPAddress, &QAction::triggered, this,
            guarded([this] { bFactoryIPAddressesClick(); }));
}

// A button that runs an action: it follows the action's enabled state but keeps its own
// caption and hint.
void TUpdaterFM::bindButton(QAbstractButton* button, QAction* action) {
    // The click is dropped while the action is disabled, so a button enabled by other means still
    // cannot run it.
    connect(button, &QAbstractButton::clicked, action, [action] {
        if (action->isEnabled())
            action->trigger();
    });
    connect(action, &QAction::enabledChanged, button, &QWidget::setEnabled);
    // Copied once here because enabledChanged reports only later changes.
    button->setEnabled(action->isEnabled());
}

void TUpdaterFM::buildToolBar() {
    tlbUpdater = named(new QToolBar, "tlbUpdater");
    tlbUpdater->setMovable(false);
    tlbUpdater->setFloatable(false);
    tlbUpdater->setIconSize(QSize(16, 16));
    // Border on all four edges.
    tlbUpdater->setStyleSheet(
        QStringLiteral("QToolBar#tlbUpdater { border: 1px solid palette(mid); }"));

    auto tool = [this](const char* name, QAction* action, const QString& hint) {
        auto* b = named(new QToolButton, name);
        b->setFixedSize(29, 24);
        b->setAutoRaise(true);
        b->setIcon(action->icon());
        b->setToolTip(hint);
        bindButton(b, action);
        return b;
    };
    auto separator = [](const char* name) {
        auto* s = named(new QFrame, name);
        s->setFrameShape(QFrame::VLine);
        s->setFrameShadow(QFrame::Sunken);
        s->setFixedSize(8, 24);
        return s;
    };

    tbGetCtrls = tool("tbGetCtrls", acGetCtrls, QStringLiteral("Create a list of controllers"));
    tbDelCurrent = tool("tbDelCurrent", acDelCurrent, QStringLiteral("Delete from list"));
    tbDelAll = tool("tbDelAll", acDelAll, QStringLiteral("Clear list"));
    ToolButton1 = separator("ToolButton1");
    tbSetFactoryIPAddress = tool("tbSetFactoryIPAddress", acSetFactoryIPAddress,
                                 QStringLiteral("Set factory IP-address"));
    ToolButton2 = separator("ToolButton2");
    // The password's label and field take the window's font; in the tool bar they would get the
    // application's.
    laPassword = named(new QLabel(QStringLiteral("  Password  ")), "laPassword");
    laPassword->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    laPassword->setFont(font());
    edPassword = named(new QLineEdit, "edPassword");
    edPassword->setFont(font());
    edPassword->setFixedWidth(98);
    edPassword->setMaxLength(PasswordMaxLength);
    // A password field: what is typed is not shown.
    edPassword->setEchoMode(QLineEdit::Password);
    // eventFilter sees this field's key presses and drops characters that the password rules
    // refuse.
    edPassword->installEventFilter(this);

    tlbUpdater->addWidget(tbGetCtrls);
    tlbUpdater->addWidget(tbDelCurrent);
    tlbUpdater->addWidget(tbDelAll);
    // A widget of a tool bar is hidden through the action that holds it; hidden, it takes no room.
    tlbUpdater->addWidget(ToolButton1)->setVisible(false);
    // Hidden as well; its action keeps its enabled state.
    tlbUpdater->addWidget(tbSetFactoryIPAddress)->setVisible(false);
    tlbUpdater->addWidget(ToolButton2);
    tlbUpdater->addWidget(laPassword);
    tlbUpdater->addWidget(edPassword);
}

void TUpdaterFM::buildList() {
    lvCtrls = named(new CtrlListView, "lvCtrls");
    lvCtrls->setColumns({
        {QStringLiteral("Model"), 250, 100, Qt::AlignLeft},
        {QStringLiteral("Current IP-address"), 130, 50, Qt::AlignRight},
        {QStringLiteral("Command execution"), 180, 100, Qt::AlignLeft},
        {QStringLiteral("Firmware version"), 90, 50, Qt::AlignRight},
        {QStringLiteral("Default IP-address"), 130, 50, Qt::AlignRight},
    });
    // One selected line at most, which firstSelected and selectLine rely on.
    lvCtrls->setMultiSelect(false);
    lvCtrls->setGridLines(true);
    // The list's change handler also drives the group boxes; operations detach it while they run.
    connect(lvCtrls, &CtrlListView::changed, this,
            guarded([this](CtrlListItem* item) { lvCtrlsChange(item); }));
}

void TUpdaterFM::buildGroupBoxes() {
    // Every group-box button is connected the same way, calling a member handler through its
    // pointer.
    auto click = [this](QAbstractButton* button, void (TUpdaterFM::*handler)()) {
        connect(button, &QAbstractButton::clicked, this,
                guarded([this, handler] { (this->*handler)(); }));
    };
    gbWEBData = named(new WebDataGroup, "gbWEBData");
    gbWEBData->setFixedHeight(223);
    gbWEBData->setFont(tahoma(15, true));
    // Both groups start hidden; lvCtrlsChange shows them for the selected controller's type.
    gbWEBData->setVisible(false);
    // The buttons are kept as members so that ActionListUpdate can enable them.
    bSendWEBData = gbWEBData->bSendWEBData;
    bDeleteWEBData = gbWEBData->bDeleteWEBData;
    click(gbWEBData->sbLoadOrvanWEBFileName, &TUpdaterFM::sbLoadOrvanWEBFileNameClick);
    click(gbWEBData->sbLoadVisualCtrlWEBFileName, &TUpdaterFM::sbLoadVisualCtrlWEBFileNameClick);
    click(gbWEBData->sbLoadWEBFileName, &TUpdaterFM::sbLoadWEBFileNameClick);
    click(bSendWEBData, &TUpdaterFM::bSendWEBDataClick);
    click(bDeleteWEBData, &TUpdaterFM::bDeleteWEBDataClick);

    gbFonts = named(new FontsGroup, "gbFonts");
    gbFonts->setFixedHeight(201);
    gbFonts->setFont(tahoma(15, true));
    gbFonts->setVisible(false);
    lbORVAKFontFiles = gbFonts->lbORVAKFontFiles;
    bSendOrvanFonts = gbFonts->bSendOrvanFonts;
    click(gbFonts->sbLoadFontFileName, &TUpdaterFM::sbLoadFontFileNameClick);
    click(bSendOrvanFonts, &TUpdaterFM::bSendOrvanFontsClick);
}

// ---------------------------------------------------------------------------------------------
// Enable rules
// ---------------------------------------------------------------------------------------------
void TUpdaterFM::updateActions() {
    FRules->update();
}

void TUpdaterFM::ActionListUpdate() {
    MainEnableInput in;
    // Inputs are collected here and MainEnableRules decides; this method only applies its answer.
    in.Busy = FCommandExecute;
    in.LineCount = lvCtrls->count();
    const CtrlListItem* sel = lvCtrls->firstSelected();
    in.HasSelection = sel != nullptr;
    // A selected line without a controller leaves SelCtrlType unset.
    if (sel && sel->ctrl())
        in.SelCtrlType = sel->ctrl()->FCtrlType;
    in.FontFileCount = lbORVAKFontFiles->count();

    const MainEnableState s = MainEnableRules(in);
    acGetCtrls->setEnabled(s.GetCtrls);
    acDelCurrent->setEnabled(s.DelCurrent);
    acDelAll->setEnabled(s.DelAll);
    // Both WEB-data buttons share one rule, as do Flash and Format.
    bSendWEBData->setEnabled(s.WEBData);
    bDeleteWEBData->setEnabled(s.WEBData);
    bSendOrvanFonts->setEnabled(s.SendFonts);
    bFirmwareVersions->setEnabled(s.FirmwareVersions);
    acGetFactoryIPAddress->setEnabled(s.FactoryIPAddress);
    bBurn->setEnabled(s.BurnFormat);
    bFormat->setEnabled(s.BurnFormat);
}

// ---------------------------------------------------------------------------------------------
// The list of controllers
// ---------------------------------------------------------------------------------------------
// Selects one line (the list takes one selected line at most), focuses it and scrolls it into
// view.
void TUpdaterFM::selectLine(CtrlListItem* item) {
    if (item)
        FOperationWindow->selectLine(item->index(), LineSelection::FocusedAndShown);
}

void TUpdaterFM::acDelCurrentExecute() {
    if (FCommandExecute)
        return;
    CtrlListItem* sel = lvCtrls->firstSelected();
    if (!sel)
        return;
    // The index is taken before deleting, as the item is gone afterwards.
    const int i = sel->index();
    lvCtrls->deleteItem(sel);
    if (lvCtrls->count() > 0)
        selectLine(lvCtrls->item(i > 0 ? i - 1 : 0));
    else
        lvCtrlsChange(nullptr);
    updateActions();
}

void TUpdaterFM::acDelAllExecute() {
    if (FCommandExecute)
        return;
    lvCtrls->clearItems();
    lvCtrlsChange(nullptr); // the groups hide
    updateActions();
}

void TUpdaterFM::lvCtrlsChange(CtrlListItem* item) {
    std::optional<int> type;
    // Only a line that is still selected and holds a controller gives a type; anything else counts
    // as no selection.
    if (item && item->ctrl() && item->isSelected())
        type = item->ctrl()->FCtrlType;
    // GroupBoxesFor decides which groups show and may also give a fonts caption and a file filter
    // for the type.
    const GroupBoxState s = GroupBoxesFor(type);
    // Caption and filter change only when given, so otherwise the last ones stay.
    if (s.FontsCaption)
        gbFonts->setTitle(*s.FontsCaption);
    if (s.FontFilter)
        odORVANFont->Filter = *s.FontFilter;
    gbFonts->setVisible(s.Fonts);
    gbWEBData->setVisible(s.WEBData);
}

// Copies the handed controllers into new lines of the list, in their order. A controller whose
// address is listed already is passed over without a message.
void TUpdaterFM::addCtrls(const HandedCtrls& ctrls) {
    if (FCommandExecute)
        return;
    for (const TCtrl* s : ctrls) {
        int index = 0;
        // Null entries and addresses already in the list, compared as integers, are skipped.
        if (!s || FindCtrlInList(*lvCtrls, index, s->FIPInteger))
            continue;
        // The line gets its own copy of the controller, built field by field.
        auto c = std::make_unique<TCtrl>();
        c->FIPAddress = s->FIPAddress;
        c->FIPInteger = s->FIPInteger;
        c->FIPNetMask = s->FIPNetMask;
        c->FIPRouter = s->FIPRouter;
        c->FMACAddress = s->FMACAddress;
        c->FMACAddressInt = s->FMACAddressInt;
        c->FModelName = s->FModelName;
        c->FShortModelName = s->FShortModelName;
        c->FCtrlType = s->FCtrlType;
        c->FUpdCtrlType = s->FUpdCtrlType;
        c->listedUpdCtrlType = s->FUpdCtrlType;
        // The hardware version is not copied and starts at 0.
        c->FHWCtrlVersion = 0;
        // Only the address column is filled; the status, version and factory-address columns start
        // empty.
        CtrlListItem* line =
            lvCtrls->addItem(s->FModelName, {s->FIPAddress, QString(), QString(), QString()});
        line->setCtrl(std::move(c));
    }
    updateActions();
}

void TUpdaterFM::WMAddCurrentCtrl(const HandedCtrls& ctrls) {
    // Adding one controller and adding all differ only in what the selection window hands over.
    addCtrls(ctrls);
}

void TUpdaterFM::WMAddAllCtrls(const HandedCtrls& ctrls) {
    addCtrls(ctrls);
}

void TUpdaterFM::acGetCtrlsExecute() {
    if (FCommandExecute)
        return;
    std::unique_ptr<TSelectCtrlFM> window;
    std::exception_ptr failure;
    // An error in the selection window is kept, so the list is still brought in line below before
    // it is rethrown.
    try {
        window = std::make_unique<TSelectCtrlFM>(nullptr);
        // SelectCtrlFM names the window only while it is open and is nulled before the window is
        // destroyed.
        SelectCtrlFM = window.get();
        window->FHandle = this;
        window->placeOver(*this);
        window->exec();
    } catch (...) {
        failure = std::current_exception();
    }
    // Line 0 selected and the group boxes in line with it, whether or not lines came in.
    try {
        // The change handler is detached while showFirstLine selects, since showFirstLine calls
        // lvCtrlsChange itself.
        CtrlListView::ChangeDetach detach(lvCtrls);
        showFirstLine();
    } catch (...) {
        // The first error wins; a later one is dropped.
        if (!failure)
            failure = std::current_exception();
    }
    SelectCtrlFM = nullptr;
    window.reset();
    updateActions();
    if (failure)
        std::rethrow_exception(failure);
}

// ---------------------------------------------------------------------------------------------
// Operations on the controllers
// ---------------------------------------------------------------------------------------------
OperationContext TUpdaterFM::operationContext() {
    // Each operation gets the operation window, both clients and the shared connect-error code.
    return {*FOperationWindow, *Client18902, *Client19902, FConnectCtrlErrorCode};
}

void TUpdaterFM::runOperation(const std::function<void()>& body,
                              const std::function<void()>& closing, bool hourglass) {
    // The busy flag, the wait cursor and the detached handler are released at the end of the block
    // below, before closing runs, so closing sees an idle window with its change handler attached;
    // a failure in body is held and rethrown only after closing.
    std::exception_ptr failure;
    {
        const BusyScope busy = CommandExecuteScope();
        std::optional<WaitCursor> waitCursor;
        // Without hourglass the cursor is left as it is.
        if (hourglass)
            waitCursor.emplace();
        const CtrlListView::ChangeDetach detached(lvCtrls);
        try {
            body();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    closing();
    if (failure)
        std::rethrow_exception(failure);
}

void TUpdaterFM::showFirstLine() {
    // An empty list leaves the selection and the groups unchanged.
    if (lvCtrls->count() == 0)
        return;
    selectLine(lvCtrls->item(0));
    // Called directly because selectLine may run while the change handler is detached.
    lvCtrlsChange(lvCtrls->item(0));
}

void TUpdaterFM::bFirmwareVersionsClick() {
    if (FCommandExecute)
        return;
    ReadFirmwareVersions op(operationContext());
    // A false ready() ends the click before anything is set busy.
    if (!op.ready())
        return;
    runOperation([&] { op.run(); },
                 [&] {
                     showFirstLine();
                     // HeightForGroupBoxes gives the outer height needed for the visible groups,
                     // and the difference is added to the inner height: a frame of 800 and a
                     // result of 900 grow the window by 100.
                     const int outer = frameGeometry().height();
                     const int grown = HeightForGroupBoxes(
                         outer, gbWEBData->height(), gbWEBData->isVisibleTo(this),
                         gbFonts->height(), gbFonts->isVisibleTo(this));
                     if (grown != outer)
                         resize(width(), height() + grown - outer);
                     processQueuedEvents();
                 });
}

void TUpdaterFM::bFactoryIPAddressesClick() {
    if (FCommandExecute)
        return;
    ReadFactoryIPAddresses op(operationContext());
    if (!op.ready())
        return;
    runOperation([&] { op.run(); }, [&] { showFirstLine(); });
}

void TUpdaterFM::bBurnClick() {
    if (FCommandExecute)
        return;
    FlashFirmware op(operationContext(), *FFirmwareRows);
    if (!op.ready())
        return;
    runOperation([&] { op.run(); }, [&] { selectLine(lvCtrls->item(0)); });
}

// ---------------------------------------------------------------------------------------------
// Firmware files
// ---------------------------------------------------------------------------------------------
void TUpdaterFM::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // FormShow runs on the first show only; later shows do nothing extra.
    if (!FShown) {
        FShown = true;
        runGuarded([this] { FormShow(); });
    }
}

void TUpdaterFM::FormShow() {
    setWindowTitle(LoadStr(sFirmwareUpdateProgram));
    gbWEBData->setTitle(LoadStr(sWEBDataGroupCaption));
    gbFonts->setTitle(LoadStr(sFontsGroupCaption));
    // The rows' buttons take the size of the font-folder button.
    const auto* folderButton = findChild<QWidget*>(QStringLiteral("sbLoadFontFileName"));
    // Without that button the rows get 23 by 22.
    const QSize buttonSize = folderButton ? folderButton->size() : QSize(23, 22);
    // Rows are added from the highest model number down, and only for models that have a firmware
    // row.
    for (int n = UpdCtrlModelsHigh; n >= 1; --n) {
        if (!HasFirmwareRow(n))
            continue;
        FFirmwareRows->addRow(n, buttonSize);
        processQueuedEvents();
    }
}

void TUpdaterFM::ModelButtonClick(int updCtrlType) {
    if (FCommandExecute)
        return;
    // A model number without a row is ignored.
    if (FirmwareFileRow* row = FFirmwareRows->row(updCtrlType))
        row->pickFile(*odFirmwareFile);
}

void TUpdaterFM::followSelectedLine() {
    CtrlListItem* sel = lvCtrls->firstSelected();
    // lvCtrlsChange is run by hand because the operation's selections happened while the handler
    // was detached.
    lvCtrlsChange(sel);
    if (sel)
        lvCtrls->makeVisible(sel);
}

void TUpdaterFM::bFormatClick() {
    if (FCommandExecute)
        return;
    FormatController op(operationContext());
    if (!op.ready())
        return;
    // Formatting sets busy and the hourglass itself and, unlike runOperation, leaves the change
    // handler attached and has no closing step.
    const BusyScope busy = CommandExecuteScope();
    const WaitCursor hourglass;
    op.run();
}

// ---------------------------------------------------------------------------------------------
// WEB-interface data and fonts
// ---------------------------------------------------------------------------------------------
void TUpdaterFM::sbLoadOrvanWEBFileNameClick() {
    if (FCommandExecute)
        return;
    // Each button fills its own edit; gbWEBData->files() reads the three edits when sending.
    WebDataGroup::pickFile(*odOrvanWEBDataFile, *gbWEBData->edOrvanWEBFileName);
}

void TUpdaterFM::sbLoadVisualCtrlWEBFileNameClick() {
    if (FCommandExecute)
        return;
    WebDataGroup::pickFile(*odVisualCtrlWEBDataFile, *gbWEBData->edVisualCtrlWEBFileName);
}

void TUpdaterFM::sbLoadWEBFileNameClick() {
    if (FCommandExecute)
        return;
    WebDataGroup::pickFile(*odWEBDataFile, *gbWEBData->edWEBDataFileName);
}

// The WEB-data operations set the busy flag as every other one does, but keep the cursor.
void TUpdaterFM::bSendWEBDataClick() {
    if (FCommandExecute)
        return;
    SendWebData op(operationContext(), gbWEBData->files());
    if (!op.ready())
        return;
    // followSelectedLine shows the groups again for the line selected at the end.
    lvCtrlsChange(nullptr); // the groups hide
    runOperation([&] { op.run(); }, [&] { followSelectedLine(); }, false);
}

void TUpdaterFM::bDeleteWEBDataClick() {
    if (FCommandExecute)
        return;
    DeleteWebData op(operationContext());
    if (!op.ready())
        return;
    // Here the groups are not hidden before the operation runs.
    runOperation([&] { op.run(); }, [&] { followSelectedLine(); }, false);
}

void TUpdaterFM::sbLoadFontFileNameClick() {
    if (FCommandExecute)
        return;
    const CtrlListItem* sel = lvCtrls->firstSelected();
    // The folder dialog takes the selected controller's type; without a controller nothing opens.
    if (sel && sel->ctrl())
        gbFonts->pickFolder(*odORVANFont, sel->ctrl()->FCtrlType);
}

void TUpdaterFM::bSendOrvanFontsClick() {
    if (FCommandExecute)
        return;
    // The callback lets the operation highlight font file j in the group's list while it sends.
    SendFonts op(operationContext(), gbFonts->files(), [this](int j) { gbFonts->highlight(j); });
    if (!op.ready())
        return;
    lvCtrlsChange(nullptr); // the groups hide
    runOperation([&] { op.run(); }, [&] { followSelectedLine(); });
}

// ---------------------------------------------------------------------------------------------
// Password key filter
// ---------------------------------------------------------------------------------------------
void TUpdaterFM::edPasswordKeyDown(int qtKey, Qt::KeyboardModifiers modifiers, quint32 scanCode) {
    // The key, with its modifiers and scan code, becomes a virtual key tested against the password
    // rules; the result waits for the key-press step.
    FAvailableSymbolEntered = IsPasswordKey(PasswordVirtualKey(qtKey, modifiers, scanCode));
}

bool TUpdaterFM::edPasswordKeyPress() {
    // Decided by the last key-down, which eventFilter runs just before this.
    return FAvailableSymbolEntered;
}

bool TUpdaterFM::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edPassword && event->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(event);
        edPasswordKeyDown(ke->key(), ke->modifiers(), ke->nativeScanCode());
        // Only a key that gives a character reaches the key-press step; Tab stays the focus
        // key of the window.
        const bool givesChar =
            !ke->text().isEmpty() && ke->key() != Qt::Key_Tab && ke->key() != Qt::Key_Backtab;
        // A character the rules refuse is consumed and never reaches the field; keys without text,
        // such as arrows, always pass.
        if (givesChar && !edPasswordKeyPress())
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TUpdaterFM::closeEvent(QCloseEvent* event) {
    // The window cannot be closed while an operation runs.
    if (FCommandExecute)
        event->ignore();
    else
        event->accept();
}
