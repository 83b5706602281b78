// The main window: its layout, the list of controllers, the group boxes, the enable rules and
// the password field.
#include "ColorButton.h"
#include "MainRules.h"
#include "Program.h"
#include "ProgramFile.h"
#include "TcpClient.h"
#include "qvLogFile.h"
#include "qvVerInfo.h"
#include "updCommon.h"
#include "updHardware64r.h"
#include "updMain_FM.h"
#include "widgets.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QSplitter>
#include <QToolButton>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

namespace {

// A controller as the Find controllers window describes it.
std::unique_ptr<TCtrl> foundCtrl(const QString& ip, int type, const QString& model) {
    // Every field is filled so the hand-back tests can check which fields a list line copies.
    auto c = std::make_unique<TCtrl>();
    c->FIPAddress = ip;
    const QStringList o = ip.split(QLatin1Char('.'));
    c->FIPInteger = static_cast<int32_t>((o[0].toUInt() << 24) | (o[1].toUInt() << 16) |
                                         (o[2].toUInt() << 8) | o[3].toUInt());
    c->FIPNetMask = QStringLiteral("255.255.255.0");
    c->FIPRouter = QStringLiteral("10.0.0.1");
    // The last octet's text is padded to two characters, so "7" gives "00:12:34:56:78:07".
    c->FMACAddress = QStringLiteral("00:12:34:56:78:") + o[3].rightJustified(2, QLatin1Char('0'));
    c->FMACAddressInt = 0x001234567800LL + o[3].toInt();
    c->FModelName = model;
    // Takes the first four characters of the model name.
    c->FShortModelName = model.left(4);
    c->FCtrlType = static_cast<uint8_t>(type);
    // This is one above FCtrlType, so 17 gives 18, and a copy that mixed the two fields up would
    // fail.
    c->FUpdCtrlType = static_cast<uint8_t>(type + 1);
    // Fields that the main window's lines must not take over.
    c->FVersion = QStringLiteral("1.2.3.4");
    // These nonzero values let AddAllCopiesEveryControllerInOrder show that the copies start with
    // them empty or zero.
    c->FVersionInteger = 77;
    c->FFactoryIPAddress = QStringLiteral("192.168.1.1");
    c->FFactoryIPInteger = 99;
    c->FFullFileName = QStringLiteral("/x.bin");
    c->FHWCtrlVersion = 5;
    return c;
}

// Each test gets a new, shown TUpdaterFM. foundCtrls owns every record handed to the window and
// keeps it alive for the whole test, so the window's copies can be compared with the originals.
class MainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        fm = std::make_unique<TUpdaterFM>();
        fm->show();
        // Showing the window and then processing events lets layout and visibility settle before
        // any geometry or isVisible check.
        QApplication::processEvents();
    }

    // A controller as the Find controllers window would hand it back.
    const TCtrl* found(const QString& ip, int type, const QString& model = QString()) {
        foundCtrls.push_back(
            foundCtrl(ip, type, model.isEmpty() ? QStringLiteral("Model ") + ip : model));
        // The pointer stays valid when the vector grows, because only the unique_ptrs move, not
        // the records.
        return foundCtrls.back().get();
    }
    // Every controller found so far.
    HandedCtrls allFound() const {
        // These are raw pointers in the order the records were found; foundCtrls keeps ownership.
        HandedCtrls all;
        for (const auto& c : foundCtrls)
            all.push_back(c.get());
        return all;
    }
    // Lines of the given types, handed over by "Add all".
    void lines(std::initializer_list<int> types) {
        int n = 1;
        for (int t : types)
            found(QStringLiteral("10.0.0.%1").arg(n++), t);
        fm->WMAddAllCtrls(allFound());
    }
    void selectLine(int i) {
        // The list selects a single line, so it is cleared first. Selecting then drives the
        // window's group boxes and enable rules.
        list()->clearSelection();
        list()->setItemSelected(list()->item(i), true);
    }
    int selectedIndex() const {
        const CtrlListItem* sel = list()->firstSelected();
        // -1 means no line is selected.
        return sel ? sel->index() : -1;
    }
    bool enabled(const char* name) const {
        // The object is looked up by its object name and read through its "enabled" property, so
        // this works for QActions and widgets alike. A missing name fails the test and returns
        // false.
        QObject* o = fm->findChild<QObject*>(QLatin1StringView(name));
        EXPECT_NE(o, nullptr) << name;
        return o && o->property("enabled").toBool();
    }

    // The window's list of controllers, found by its name.
    CtrlListView* list() const { return child<CtrlListView>(fm, "lvCtrls"); }

    std::unique_ptr<TUpdaterFM> fm;
    std::vector<std::unique_ptr<TCtrl>> foundCtrls;
};

// ---------------------------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------------------------
TEST_F(MainWindow, LayoutFacts) {
    struct Fact {
        const char* name;
        const char* property;
        QVariant expected;
    };
    const Fact facts[] = {
        {"UpdaterFM", "windowTitle", QStringLiteral("Firmware Update Program")},
        {"UpdaterFM", "minimumSize", QSize(600, 300)},
        {"gbFiles", "title", QStringLiteral(" Firmware files ")},
        {"tbGetCtrls", "toolTip", QStringLiteral("Create a list of controllers")},
        {"tbDelCurrent", "toolTip", QStringLiteral("Delete from list")},
        {"tbDelAll", "toolTip", QStringLiteral("Clear list")},
        {"tbSetFactoryIPAddress", "toolTip", QStringLiteral("Set factory IP-address")},
        {"tbSetFactoryIPAddress", "visible", false},
        {"ToolButton1", "visible", false},
        {"ToolButton2", "visible", true},
        {"acGetCtrls", "toolTip", QStringLiteral("Сформировать список контроллеров")},
        {"acDelCurrent", "toolTip", QStringLiteral("Удалить из списка")},
        {"acDelAll", "toolTip", QStringLiteral("Очистить список")},
        {"acSetFactoryIPAddress", "text", QStringLiteral("acSetFactoryIPAddress")},
        {"acSetFactoryIPAddress", "toolTip", QStringLiteral("Задать заводской IP-адрес")},
        {"acGetFactoryIPAddress", "text", QStringLiteral("Заводские IP-адреса")},
        {"laPassword", "text", QStringLiteral("  Password  ")},
        {"edPassword", "text", QString()},
        {"edPassword", "maxLength", 10},
        {"edPassword", "width", 98},
        {"gbWEBData", "visible", false},
        {"gbFonts", "visible", false},
        {"pnlActions", "height", 59},
        {"bFirmwareVersions", "text", QStringLiteral("Firmware versions")},
        {"bFirmwareVersions", "geometry", QRect(6, 12, 170, 41)},
        {"bFactoryIPAddresses", "text", QStringLiteral("Default IP-addresses")},
        {"bFactoryIPAddresses", "geometry", QRect(195, 12, 189, 41)},
        {"bBurn", "text", QStringLiteral("Flash")},
        {"bBurn", "geometry", QRect(404, 12, 170, 41)},
        {"bBurn", "visible", true},
        {"bBurn", "BackColor", QColor(Qt::red)},
        {"bBurn", "HoverColor", QColor(Qt::red)},
        {"bBurn", "ForeColor", clWindow()},
        {"bFormat", "text", QStringLiteral("Format")},
        {"bFormat", "geometry", QRect(594, 12, 170, 41)},
        {"bFormat", "visible", true},
        {"bFormat", "BackColor", QColor(Qt::red)},
        {"bFormat", "HoverColor", QColor(Qt::red)},
        {"bFormat", "ForeColor", clWindow()},
    };
    for (const Fact& f : facts) {
        SCOPED_TRACE(std::string(f.name) + "." + f.property);
        // The window itself is named "UpdaterFM". findChild searches only its children, so the
        // window is taken directly.
        QObject* o = f.name == std::string("UpdaterFM")
                         ? fm.get()
                         : fm->findChild<QObject*>(QLatin1StringView(f.name));
        // ASSERT_NE returns from the test, so facts after a missing object are not checked.
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->property(f.property), f.expected);
    }
    // Fonts: Tahoma, in pixels as the form gives them, or in points for the red buttons.
    const struct {
        const char* name;
        int pixelSize;
        int pointSize;
        bool bold;
    } fonts[] = {
        {"UpdaterFM", 13, -1, false},
        {"laPassword", 13, -1, false}, // the window's font, not the tool bar's
        {"edPassword", 13, -1, false},
        {"bFirmwareVersions", 17, -1, false},
        {"bFactoryIPAddresses", 17, -1, false},
        {"gbWEBData", 15, -1, true},
        {"gbFonts", 15, -1, true},
        {"bBurn", -1, 10, true},
        {"bFormat", -1, 10, true},
    };
    for (const auto& f : fonts) {
        SCOPED_TRACE(f.name);
        const QWidget* w =
            f.name == std::string("UpdaterFM") ? fm.get() : child<QWidget>(fm, f.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->font().family(), QStringLiteral("Tahoma"));
        // -1 marks the unit that is not used, so each font is checked in pixels or in points.
        if (f.pixelSize > 0)
            EXPECT_EQ(w->font().pixelSize(), f.pixelSize);
        else
            EXPECT_EQ(w->font().pointSize(), f.pointSize);
        EXPECT_EQ(w->font().bold(), f.bold);
    }
    // The window's size once shown, before any resize.
    EXPECT_EQ(fm->size(), QSize(1214, 762));
    // Equal minimum and maximum heights fix each group box's height.
    EXPECT_EQ(child<QWidget>(fm, "gbWEBData")->minimumHeight(), 223);
    EXPECT_EQ(child<QWidget>(fm, "gbWEBData")->maximumHeight(), 223);
    EXPECT_EQ(child<QWidget>(fm, "gbFonts")->minimumHeight(), 201);
    EXPECT_EQ(child<QWidget>(fm, "gbFonts")->maximumHeight(), 201);

    // The open dialogs as the form sets them up.
    const QString webData = QStringLiteral("Локализованные данные WEB-интерфейса|");
    const struct {
        TOpenDialog* dialog;
        QString filter;
        int filterIndex;
        unsigned options;
    } dialogs[] = {
        {child<TOpenDialog>(fm, "odFirmwareFile"), QString(), 3,
         TOpenDialog::ofReadOnly | TOpenDialog::ofPathMustExist | TOpenDialog::ofFileMustExist |
             TOpenDialog::ofEnableSizing},
        {child<TOpenDialog>(fm, "odORVANFont"),
         QStringLiteral("Фонты контроллеров регистрации|UTFarial*.bin;UTFgazeta*.bin"), 1,
         TOpenDialog::ofReadOnly | TOpenDialog::ofHideReadOnly | TOpenDialog::ofAllowMultiSelect |
             TOpenDialog::ofEnableSizing},
        {child<TOpenDialog>(fm, "odOrvanWEBDataFile"), webData + QStringLiteral("MG36_Lang*.bin"),
         1, TOpenDialog::ofReadOnly | TOpenDialog::ofHideReadOnly | TOpenDialog::ofEnableSizing},
        {child<TOpenDialog>(fm, "odVisualCtrlWEBDataFile"),
         webData + QStringLiteral("MQ36_Lang*.bin"), 1,
         TOpenDialog::ofReadOnly | TOpenDialog::ofHideReadOnly | TOpenDialog::ofEnableSizing},
        {child<TOpenDialog>(fm, "odWEBDataFile"), webData + QStringLiteral("Lang_*.bin"), 1,
         TOpenDialog::ofHideReadOnly | TOpenDialog::ofEnableSizing},
    };
    for (const auto& d : dialogs) {
        ASSERT_NE(d.dialog, nullptr);
        SCOPED_TRACE(d.dialog->objectName().toStdString());
        // The dialog found by its own name must be this one, so no other child with that name
        // comes first.
        EXPECT_EQ(fm->findChild<TOpenDialog*>(d.dialog->objectName()), d.dialog);
        EXPECT_EQ(d.dialog->Filter, d.filter);
        EXPECT_EQ(d.dialog->FilterIndex, d.filterIndex);
        EXPECT_EQ(d.dialog->Options, d.options);
    }
    // The two clients are told apart by port, and neither is connected when the window opens.
    EXPECT_EQ(fm->client18902().Port(), 18902);
    EXPECT_EQ(fm->client19902().Port(), 19902);
    EXPECT_FALSE(fm->client18902().Connected());
    EXPECT_EQ(child<TOpenDialog>(fm, "odORVANFont")->FileName, QStringLiteral("Выбор папки"));
}

TEST_F(MainWindow, ListColumns) {
    struct Column {
        const char* caption;
        int width;
        int minWidth;
        Qt::Alignment alignment;
    };
    const Column columns[] = {
        {"Model", 250, 100, Qt::AlignLeft},
        {"Current IP-address", 130, 50, Qt::AlignRight},
        {"Command execution", 180, 100, Qt::AlignLeft},
        {"Firmware version", 90, 50, Qt::AlignRight},
        {"Default IP-address", 130, 50, Qt::AlignRight},
    };
    CtrlListView* lv = list();
    ASSERT_EQ(lv->columnCount(), 5);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lv->headerItem()->text(i), QString::fromUtf8(columns[i].caption));
        EXPECT_EQ(lv->header()->sectionSize(i), columns[i].width);
        EXPECT_EQ(lv->columnAlignment(i) & Qt::AlignHorizontal_Mask, columns[i].alignment);
        // Shrinking each section to 10 pixels shows that it stops at its minimum width, for
        // example 100 for "Model".
        lv->header()->resizeSection(i, 10);
        EXPECT_EQ(lv->header()->sectionSize(i), columns[i].minWidth);
    }
    EXPECT_EQ(lv->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(lv->count(), 0);
}

TEST_F(MainWindow, HiddenToolButtonsTakeNoRoom) {
    auto* delAll = child<QToolButton>(fm, "tbDelAll");
    auto* sep = child<QWidget>(fm, "ToolButton2");
    // Only the tool bar's spacing lies between "Clear list" and the visible separator.
    EXPECT_LT(sep->x() - (delAll->x() + delAll->width()), 8);
    EXPECT_GT(child<QWidget>(fm, "laPassword")->x(), sep->x());
    EXPECT_GT(child<QWidget>(fm, "edPassword")->x(), child<QWidget>(fm, "laPassword")->x());
}

TEST_F(MainWindow, MinimumSizeAndSplitter) {
    // Resizing below the minimum is clamped to 600 by 300.
    fm->resize(100, 100);
    QApplication::processEvents();
    EXPECT_GE(fm->width(), 600);
    EXPECT_GE(fm->height(), 300);

    auto* splitter = child<QSplitter>(fm, "Splitter1");
    EXPECT_EQ(splitter->handleWidth(), 8);
    fm->resize(1214, 762);
    QApplication::processEvents();
    // The main panel's width in the window's default size of 1214 by 762.
    EXPECT_EQ(child<QWidget>(fm, "pnlMain")->width(), 785);
    // Pushing the splitter to each extreme leaves the squeezed pane at least 150 pixels wide.
    splitter->setSizes({10, 2000});
    EXPECT_GE(child<QWidget>(fm, "pnlMain")->width(), 150);
    splitter->setSizes({2000, 10});
    EXPECT_GE(child<QGroupBox>(fm, "gbFiles")->width(), 150);
}

TEST(Program, PrepareApplication) {
    PrepareApplication(*qApp);
    EXPECT_EQ(QApplication::applicationName(), QStringLiteral("Прошиватель"));
    struct sigaction sa {};
    // A null new action makes sigaction only read the current SIGPIPE handler, which must be
    // ignored.
    ASSERT_EQ(sigaction(SIGPIPE, nullptr, &sa), 0);
    EXPECT_EQ(sa.sa_handler, SIG_IGN);
}

// The units start and end as main() runs them: the version and log-file units first, then the
// message texts and settings, then the controller unit, and they end in the reverse order. The
// version unit reads the program file before the settings exist. The program file is a link to
// this test program, which carries the version block that the build embeds in every program of
// the project.
TEST(Program, UnitsStartAndStop) {
    const QString program = ProgramFileName();
    // Creating the link fails if the file already exists.
    ASSERT_TRUE(QFile::link(QCoreApplication::applicationFilePath(), program));
    // The link units were started by the test program's main(); end them, run the program's
    // start and end, and start them again for the other tests.
    FinalizeUpdHardware64r();
    FinalizeUpdCommon();
    // The guard runs when the test leaves, even through a failed ASSERT. It removes the link and
    // restarts both units so later tests find them running.
    const auto restore = qScopeGuard([&] {
        QFile::remove(program);
        InitUpdCommon();
        InitUpdHardware64r();
    });

    // Which units are running: the version unit (V), the log-file unit (L), the texts and
    // settings (C), the controller unit (H).
    const auto running = [] {
        // Each letter is added only while the global that its unit sets is present.
        std::string units;
        if (AppVersionInfo)
            units += 'V';
        if (LogFileLocks[0])
            units += 'L';
        if (IniFile)
            units += 'C';
        if (!UpdCtrlModels[1].ModelName.isEmpty())
            units += 'H';
        return units;
    };
    // Nothing may still be running before StartUnits.
    ASSERT_EQ(running(), "");
    std::vector<std::string> steps;
    // The callback runs after each unit starts, so the recorded states grow one letter at a time.
    StartUnits([&] { steps.push_back(running()); });
    EXPECT_EQ(steps, (std::vector<std::string>{"V", "VL", "VLC", "VLCH"}));

    EXPECT_EQ(ProgramFileName(), program);
    ASSERT_NE(IniFile, nullptr);
    // The settings file is the program file's name plus ".ini".
    EXPECT_EQ(IniFile->FileName(), program + QStringLiteral(".ini"));
    ASSERT_NE(AppVersionInfo, nullptr);
    EXPECT_EQ(AppVersionInfo->FileName(), program);
    EXPECT_EQ(AppVersionInfo->GetMajorVersion(), UPD_VERSION_MAJOR);
    EXPECT_EQ(AppVersionInfo->GetMinorVersion(), UPD_VERSION_MINOR);
    EXPECT_EQ(AppVersionInfo->GetRelease(), UPD_VERSION_PATCH);
    EXPECT_EQ(AppVersionInfo->GetBuild(), UPD_VERSION_BUILD);
    EXPECT_FALSE(IsWow64);
    for (const auto& lock : LogFileLocks)
        EXPECT_NE(lock, nullptr);
    EXPECT_EQ(LogFileLineBreak, QStringLiteral("\r\n"));

    steps.clear();
    // The callback runs after each unit stops, so the letters drop away in reverse order.
    StopUnits([&] { steps.push_back(running()); });
    EXPECT_EQ(steps, (std::vector<std::string>{"VLC", "VL", "V", ""}));
    // Stopping clears every log-file lock.
    for (const auto& lock : LogFileLocks)
        EXPECT_EQ(lock, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Hand-back
// ---------------------------------------------------------------------------------------------
TEST_F(MainWindow, AddAllCopiesEveryControllerInOrder) {
    // The addresses are handed out of numeric order, and the list must keep the order they were
    // handed in.
    found(QStringLiteral("10.0.0.7"), 17, QStringLiteral("Registration controller Ravex-MG36"));
    found(QStringLiteral("10.0.0.3"), 10, QStringLiteral("Fire alarm panel Ravex-ZX39"));
    found(QStringLiteral("192.168.5.200"), 64, QStringLiteral("MH/D37.2"));
    fm->WMAddAllCtrls(allFound());

    ASSERT_EQ(list()->count(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const CtrlListItem* line = list()->item(i);
        const TCtrl* s = foundCtrls[i].get();
        const TCtrl* c = line->ctrl();
        ASSERT_NE(c, nullptr);
        // The line owns its own copy, not the handed record.
        EXPECT_NE(c, s);
        EXPECT_EQ(line->caption(), s->FModelName);
        // There is one sub-item per column after the caption: the address, then three blank ones.
        ASSERT_EQ(line->subItemCount(), 4);
        EXPECT_EQ(line->subItem(0), s->FIPAddress);
        for (int k = 1; k < 4; ++k)
            EXPECT_EQ(line->subItem(k), QString());
        EXPECT_EQ(c->FIPAddress, s->FIPAddress);
        EXPECT_EQ(c->FIPInteger, s->FIPInteger);
        EXPECT_EQ(c->FIPNetMask, s->FIPNetMask);
        EXPECT_EQ(c->FIPRouter, s->FIPRouter);
        EXPECT_EQ(c->FMACAddress, s->FMACAddress);
        EXPECT_EQ(c->FMACAddressInt, s->FMACAddressInt);
        EXPECT_EQ(c->FModelName, s->FModelName);
        EXPECT_EQ(c->FShortModelName, s->FShortModelName);
        EXPECT_EQ(c->FCtrlType, s->FCtrlType);
        EXPECT_EQ(c->FUpdCtrlType, s->FUpdCtrlType);
        // Only the identity fields are copied. Version, factory address, file name and hardware
        // version start out zero or empty, even though foundCtrl set them.
        EXPECT_EQ(c->FHWCtrlVersion, 0);
        EXPECT_TRUE(c->FVersion.isEmpty());
        EXPECT_EQ(c->FVersionInteger, 0);
        EXPECT_TRUE(c->FFactoryIPAddress.isEmpty());
        EXPECT_EQ(c->FFactoryIPInteger, 0);
        EXPECT_TRUE(c->FFullFileName.isEmpty());
        // The handed record stays as it was.
        EXPECT_EQ(s->FHWCtrlVersion, 5);
    }
}

TEST_F(MainWindow, HandBackSkipsListedAddresses) {
    const TCtrl* a = found(QStringLiteral("10.0.0.1"), 16);
    const TCtrl* b = found(QStringLiteral("10.0.0.2"), 17);
    const TCtrl* c = found(QStringLiteral("10.0.0.3"), 31);
    // Each call hands an initializer list of record pointers, and a record is skipped when its
    // address is already listed.
    fm->WMAddCurrentCtrl({a});
    ASSERT_EQ(list()->count(), 1);

    // Two handed, one of them listed already: one new line.
    fm->WMAddCurrentCtrl({a, c});
    ASSERT_EQ(list()->count(), 2);
    EXPECT_EQ(list()->item(1)->subItem(0), QStringLiteral("10.0.0.3"));

    // The same controllers again: nothing new.
    fm->WMAddCurrentCtrl({a, c});
    EXPECT_EQ(list()->count(), 2);
    // "Add all" adds only b, which was never listed, and appends it after the other two.
    fm->WMAddAllCtrls(allFound());
    ASSERT_EQ(list()->count(), 3);
    EXPECT_EQ(list()->item(2)->caption(), b->FModelName);
    // A second "Add all" changes nothing, because every address is now listed.
    fm->WMAddAllCtrls(allFound());
    EXPECT_EQ(list()->count(), 3);
}

// The same address twice in one hand-back: the first record (type 16) is kept, and the second is
// dropped.
TEST_F(MainWindow, DuplicatesWithinOneWalkAreSkipped) {
    found(QStringLiteral("10.0.0.1"), 16);
    found(QStringLiteral("10.0.0.1"), 17);
    found(QStringLiteral("10.0.0.2"), 17);
    fm->WMAddAllCtrls(allFound());
    ASSERT_EQ(list()->count(), 2);
    EXPECT_EQ(list()->item(0)->ctrl()->FCtrlType, 16);
    EXPECT_EQ(list()->item(1)->ctrl()->FIPAddress, QStringLiteral("10.0.0.2"));
}

// ---------------------------------------------------------------------------------------------
// Deletion
// ---------------------------------------------------------------------------------------------
TEST_F(MainWindow, DeleteSelectsTheLineAbove) {
    struct Case {
        int lines;
        int deleted;
        int selectedAfter; // -1: none
    };
    const Case cases[] = {{3, 0, 0}, {3, 1, 0}, {3, 2, 1}, {1, 0, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lines << " lines, delete " << c.deleted);
        // Each case starts from an empty list and new records, so allFound hands over only this
        // case's lines.
        fm->acDelAllExecute();
        foundCtrls.clear();
        for (int i = 0; i < c.lines; ++i)
            found(QStringLiteral("10.0.1.%1").arg(i + 1), 17);
        fm->WMAddAllCtrls(allFound());
        selectLine(c.deleted);
        // Type 17 shows the fonts group, so the later check really sees it change.
        ASSERT_TRUE(child<FontsGroup>(fm, "gbFonts")->isVisible());
        // The deleted line's address, used to check that no line keeps it.
        const QString gone = list()->item(c.deleted)->subItem(0);

        // The deletion is triggered through the action, as the menu and tool bar would trigger it.
        child<QAction>(fm, "acDelCurrent")->trigger();

        ASSERT_EQ(list()->count(), c.lines - 1);
        EXPECT_EQ(selectedIndex(), c.selectedAfter);
        for (int i = 0; i < list()->count(); ++i)
            EXPECT_NE(list()->item(i)->subItem(0), gone);
        if (c.selectedAfter >= 0) {
            // The focus moves with the selection.
            EXPECT_EQ(list()->focusedItem(), list()->item(c.selectedAfter));
        }
        // The groups follow the new selection (type 17: both), or hide with the last line.
        EXPECT_EQ(child<WebDataGroup>(fm, "gbWEBData")->isVisible(), c.selectedAfter >= 0);
        EXPECT_EQ(child<FontsGroup>(fm, "gbFonts")->isVisible(), c.selectedAfter >= 0);
    }
}

TEST_F(MainWindow, DeleteAllHidesTheGroups) {
    lines({17, 31, 16});
    selectLine(0);
    ASSERT_TRUE(child<FontsGroup>(fm, "gbFonts")->isVisible());
    child<QAction>(fm, "acDelAll")->trigger();
    EXPECT_EQ(list()->count(), 0);
    EXPECT_FALSE(child<FontsGroup>(fm, "gbFonts")->isVisible());
    EXPECT_FALSE(child<WebDataGroup>(fm, "gbWEBData")->isVisible());
    // With no lines, the rules turn DelAll off.
    EXPECT_FALSE(child<QAction>(fm, "acDelAll")->isEnabled());
}

// ---------------------------------------------------------------------------------------------
// Group boxes by the selected line
// ---------------------------------------------------------------------------------------------
TEST_F(MainWindow, GroupBoxesFollowTheSelection) {
    lines({17, 31, 16, 64, 10});
    struct Case {
        int line;
        bool web, fonts;
        const char16_t* caption; // nullptr: not looked at
        const char16_t* filter;
        bool webButtons;
    };
    // Type 64 shows the WEBData group with its buttons disabled. Type 10 shows neither group.
    const Case cases[] = {
        {0, true, true, u"Ravex-MG36 controller fonts ",
         u"Registration controller fonts|UTFarial*.bin;UTFgazeta*.bin", true},
        {1, true, true, u"Ravex-MQ36 YJF Monitor fonts", u"YJF Monitor fonts|UTFarial*.bin", true},
        {2, true, false, nullptr, nullptr, true},
        {3, true, false, nullptr, nullptr, false},
        {4, false, false, nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(list()->item(c.line)->ctrl()->FCtrlType);
        selectLine(c.line);
        EXPECT_EQ(child<WebDataGroup>(fm, "gbWEBData")->isVisible(), c.web);
        EXPECT_EQ(child<FontsGroup>(fm, "gbFonts")->isVisible(), c.fonts);
        // A null caption skips the caption and filter check for types that set none.
        if (c.caption) {
            EXPECT_EQ(child<FontsGroup>(fm, "gbFonts")->title(), QString::fromUtf16(c.caption));
            EXPECT_EQ(child<TOpenDialog>(fm, "odORVANFont")->Filter, QString::fromUtf16(c.filter));
        }
        EXPECT_EQ(child<QPushButton>(fm, "bSendWEBData")->isEnabled(), c.webButtons);
        EXPECT_EQ(child<QPushButton>(fm, "bDeleteWEBData")->isEnabled(), c.webButtons);
    }
    // Types without a caption of their own keep the last one.
    selectLine(1);
    selectLine(2);
    selectLine(3);
    EXPECT_EQ(child<FontsGroup>(fm, "gbFonts")->title(),
              QStringLiteral("Ravex-MQ36 YJF Monitor fonts"));
    // No selection hides both.
    list()->clearSelection();
    EXPECT_FALSE(child<WebDataGroup>(fm, "gbWEBData")->isVisible());
    EXPECT_FALSE(child<FontsGroup>(fm, "gbFonts")->isVisible());
}

// ---------------------------------------------------------------------------------------------
// Enable rules on the window
// ---------------------------------------------------------------------------------------------
// Every command's component is enabled exactly as the rules say for the window's state: the
// wiring of the rules (their cases are in the rules' own tests).
TEST_F(MainWindow, EnableRulesAreWiredToEveryCommand) {
    using Field = bool MainEnableState::*;
    const std::pair<const char*, Field> wiring[] = {
        {"acGetCtrls", &MainEnableState::GetCtrls},
        {"tbGetCtrls", &MainEnableState::GetCtrls},
        {"acDelCurrent", &MainEnableState::DelCurrent},
        {"tbDelCurrent", &MainEnableState::DelCurrent},
        {"acDelAll", &MainEnableState::DelAll},
        {"tbDelAll", &MainEnableState::DelAll},
        {"bFirmwareVersions", &MainEnableState::FirmwareVersions},
        {"bFactoryIPAddresses", &MainEnableState::FactoryIPAddress},
        {"bBurn", &MainEnableState::BurnFormat},
        {"bFormat", &MainEnableState::BurnFormat},
        {"bSendWEBData", &MainEnableState::WEBData},
        {"bDeleteWEBData", &MainEnableState::WEBData},
        {"bSendOrvanFonts", &MainEnableState::SendFonts},
    };
    // The rules' inputs are rebuilt from the window's live state, and each wired component's
    // enabled state is compared with the flag the rules give for that state.
    const auto check = [&](const char* what) {
        SCOPED_TRACE(what);
        MainEnableInput in;
        in.Busy = fm->commandExecute();
        in.LineCount = list()->count();
        const CtrlListItem* sel = list()->firstSelected();
        in.HasSelection = sel != nullptr;
        // Type 0 is used when there is no selection or the line has no controller.
        in.SelCtrlType = sel && sel->ctrl() ? sel->ctrl()->FCtrlType : 0;
        in.FontFileCount = child<QListWidget>(fm, "lbORVAKFontFiles")->count();
        const MainEnableState expected = MainEnableRules(in);
        for (const auto& [name, field] : wiring)
            EXPECT_EQ(enabled(name), expected.*field) << name;
    };
    // States that turn each field on and off.
    check("empty list");
    lines({17, 16});
    check("lines, no selection");
    selectLine(0);
    check("type 17 selected");
    child<QListWidget>(fm, "lbORVAKFontFiles")->addItem(QStringLiteral("/f/UTFarial26.bin"));
    check("type 17 selected, font files");
    {
        // The window is busy only while the scope lives. The check after the block shows the busy
        // state is cleared when the scope ends.
        auto scope = fm->CommandExecuteScope();
        check("busy");
    }
    check("no longer busy");
    selectLine(1);
    check("type 16 selected");
    fm->acDelAllExecute();
    check("list emptied");
}

TEST_F(MainWindow, BusyRefusesCommandsAndClosing) {
    lines({17, 16});
    selectLine(0);
    {
        auto scope = fm->CommandExecuteScope();
        // While busy, hand-back, delete current and delete all are ignored, so the list keeps its
        // 2 lines.
        fm->WMAddAllCtrls({found(QStringLiteral("10.0.0.9"), 16)});
        fm->acDelCurrentExecute();
        fm->acDelAllExecute();
        EXPECT_EQ(list()->count(), 2);
        // Closing is refused while busy, and the window stays shown.
        EXPECT_FALSE(fm->close());
        EXPECT_TRUE(fm->isVisible());
    }
    EXPECT_TRUE(child<QAction>(fm, "acDelAll")->isEnabled());
    // Once the scope has ended, closing is allowed again.
    EXPECT_TRUE(fm->close());
}

// ---------------------------------------------------------------------------------------------
// Password field
// ---------------------------------------------------------------------------------------------
struct Key {
    int key;
    Qt::KeyboardModifiers mods;
    quint32 scan;
    // The text the key event carries, as the platform would send it for this key.
    const char16_t* text;
};

void press(QLineEdit* ed, const Key& k) {
    const QString text = QString::fromUtf16(k.text);
    // The key code goes in the native scan-code argument, and the native virtual key stays 0, so
    // the window must judge keys as PasswordVirtualKey does from the key code. sendEvent delivers
    // synchronously.
    QKeyEvent down(QEvent::KeyPress, k.key, k.mods, k.scan, 0, 0, text);
    QApplication::sendEvent(ed, &down);
    QKeyEvent up(QEvent::KeyRelease, k.key, k.mods, k.scan, 0, 0, text);
    QApplication::sendEvent(ed, &up);
}

TEST_F(MainWindow, PasswordKeyFilter) {
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const Qt::KeyboardModifiers keypad = Qt::KeypadModifier;
    struct Case {
        const char* what;
        const char16_t* before;
        int caret;
        Key key;
        const char16_t* after;
    };
    // A refused key leaves the text unchanged. Backspace at caret 3 removes "c", Delete at caret 0
    // removes "a", and an eleventh character is refused by the field's maximum length of 10.
    const Case cases[] = {
        {"letter", u"", 0, {Qt::Key_A, none, 38, u"a"}, u"a"},
        {"capital letter", u"", 0, {Qt::Key_A, shift, 38, u"A"}, u"A"},
        {"Cyrillic letter on a letter key", u"", 0, {0x0424, none, 38, u"\u0444"}, u"\u0444"},
        {"Cyrillic letter on the [ key", u"", 0, {0x0425, none, 34, u"\u0445"}, u""},
        {"French layout: letter on the ; key", u"", 0, {Qt::Key_M, none, 47, u"m"}, u"m"},
        {"French layout: comma on the M key", u"", 0, {Qt::Key_Comma, none, 58, u","}, u""},
        {"digit", u"1", 1, {Qt::Key_7, none, 16, u"7"}, u"17"},
        {"Shift+digit gives that key's character", u"", 0, {Qt::Key_Exclam, shift, 10, u"!"}, u"!"},
        {"keypad digit", u"", 0, {Qt::Key_5, keypad, 84, u"5"}, u"5"},
        {"space", u"ab", 2, {Qt::Key_Space, none, 65, u" "}, u"ab"},
        {"minus", u"ab", 2, {Qt::Key_Minus, none, 20, u"-"}, u"ab"},
        {"keypad minus", u"ab", 2, {Qt::Key_Minus, keypad, 82, u"-"}, u"ab"},
        {"Backspace", u"abc", 3, {Qt::Key_Backspace, none, 22, u"\b"}, u"ab"},
        {"Delete", u"abc", 0, {Qt::Key_Delete, none, 119, u"\x7f"}, u"bc"},
        {"eleventh character", u"abcdefghij", 10, {Qt::Key_K, none, 45, u"k"}, u"abcdefghij"},
    };
    QLineEdit* ed = child<QLineEdit>(fm, "edPassword");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The starting text and caret are set anew for each case, so the cases do not depend on
        // each other.
        ed->setText(QString::fromUtf16(c.before));
        ed->setCursorPosition(c.caret);
        press(ed, c.key);
        EXPECT_EQ(ed->text(), QString::fromUtf16(c.after));
    }
}

TEST_F(MainWindow, PasswordCaretKeysStillMove) {
    QLineEdit* ed = child<QLineEdit>(fm, "edPassword");
    ed->setText(QStringLiteral("abc"));
    ed->setCursorPosition(3);
    // Home moves the caret to 0, Right to 1 and End to 3. Left then moves it to 2, so "x" is
    // inserted there, giving "abxc".
    press(ed, {Qt::Key_Home, Qt::NoModifier, 110, u""});
    EXPECT_EQ(ed->cursorPosition(), 0);
    press(ed, {Qt::Key_Right, Qt::NoModifier, 114, u""});
    EXPECT_EQ(ed->cursorPosition(), 1);
    press(ed, {Qt::Key_End, Qt::NoModifier, 115, u""});
    EXPECT_EQ(ed->cursorPosition(), 3);
    press(ed, {Qt::Key_Left, Qt::NoModifier, 113, u""});
    press(ed, {Qt::Key_X, Qt::NoModifier, 53, u"x"});
    EXPECT_EQ(ed->text(), QStringLiteral("abxc"));
    // Pasted text is not filtered.
    ed->clear();
    // insert() sends no key events, so the filter does not see it, and space and minus stay in the
    // text.
    ed->insert(QStringLiteral("a b-c"));
    EXPECT_EQ(ed->text(), QStringLiteral("a b-c"));
}

} // namespace
