// The Find controllers window against simulated controllers in the UDP rig: broadcast searches
// over one and two interfaces, groups and counts, Stop, the search by address, faulty datagrams,
// the settings, the enable rules and the hand-back.
#include "FindWindowTest.h"
#include "SimUdp.h"
#include "netrig.h"
#include "updSelectCtrls_FM.h"
#include "widgets.h"

#include "CtrlListView.h"
#include "Guard.h"
#include "MessageBox.h"
#include "gmvIpEdit.h"
#include "updCommon.h"
#include "updHardware64r.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>

namespace {

// The settings section the window reads and writes; every stored setting below goes through it.
const QString Section = QStringLiteral("Brimvale");

// Builds a simulated controller at the given address; the gateway is fixed and only the last MAC
// byte varies, so controllers in one search can get distinct MACs, as the progress bar test does
// with its loop index.
sim::UdpCtrl ctrl(const QString& address, uint8_t type, uint8_t macLast = 0x5F) {
    sim::UdpCtrl c;
    c.address = address;
    c.ctrlType = type;
    c.gateway = QStringLiteral("10.77.1.1");
    c.mac[5] = macLast;
    return c;
}

// One rig link: the program's address and each controller's get a /24 prefix, so 10.77.1.x and
// 10.77.2.x addresses sit on separate links.
netrig::Link link(const QString& program, const QStringList& ctrls) {
    netrig::Link l;
    l.programAddrs << program + QStringLiteral("/24");
    for (const QString& c : ctrls)
        l.ctrlAddrs << c + QStringLiteral("/24");
    return l;
}

// One datagram as the simulator received it: its length, the sending address, the destination port
// and the destination address.
struct Sent {
    int size;
    QString from;
    uint16_t port;
    QString to;
};

class FindWindow : public FindWindowTest {
protected:
    void SetUp() override { setUpWindowTest(600); }

    void setLinks(const std::vector<netrig::Link>& links) {
        QString why;
        ASSERT_TRUE(rig->setLinks(links, &why)) << why.toStdString();
    }

    // The list keeps the simulator's order of arrival, which the tests use to check the order of
    // the exchanges.
    QList<Sent> sent() const {
        QList<Sent> out;
        for (const sim::UdpReceived& r : sim->received())
            out.append({static_cast<int>(r.data.size()), r.from, r.port, r.to});
        return out;
    }

    // Each item's caption is its address, so this gives the list's order of addresses.
    QStringList itemAddresses() const {
        QStringList out;
        for (int i = 0; i < list()->count(); ++i)
            out << list()->item(i)->caption();
        return out;
    }

    // Headers carry a count suffix only once a list has been built at the end of a search.
    QStringList headers() const {
        QStringList out;
        for (int i = 0; i < list()->groupCount(); ++i)
            out << list()->group(i)->header();
        return out;
    }

    // Opens the window and runs `press` when the first answer of the `exchange`-th exchange
    // (counted from 1, among those that get answers) has been counted, so that the press is
    // handled in the search's event handling. Returns whether it was run.
    bool openAndPressAtFirstAnswer(const std::function<void()>& press, int exchange = 1) {
        fm = std::make_unique<TSelectCtrlFM>();
        stopPressed = false;
        // The counter sits behind a shared pointer so the copy in the lambda keeps one count
        // across every valueChanged signal.
        auto firstAnswers = std::make_shared<int>(0);
        QObject::connect(child<QProgressBar>(fm, "ProgressBar"), &QProgressBar::valueChanged,
                         fm.get(), [this, press, exchange, firstAnswers](int v) {
                             // A value of 1 marks the first answer of an exchange, because the bar
                             // restarts for each; counting them gives the exchange number, and
                             // stopPressed keeps the press to one.
                             if (v == 1 && ++*firstAnswers == exchange && !stopPressed) {
                                 stopPressed = true;
                                 // Queued, the press runs when the search next handles events, not
                                 // inside the progress bar's own signal.
                                 QMetaObject::invokeMethod(fm.get(), press, Qt::QueuedConnection);
                             }
                         });
        fm->show();
        fm->FormActivate();
        // FormActivate returns only after the search has ended, so this tells whether the press
        // was queued during it.
        return stopPressed;
    }
    // The same with Stop, through its action, as the button does.
    bool openAndStopAtFirstAnswer(int exchange = 1) {
        // Triggering the action takes the same path as clicking the button.
        return openAndPressAtFirstAnswer([this] { action("acStop")->trigger(); }, exchange);
    }

    void deselectAll() {
        for (CtrlListItem* item : list()->selectedCtrlItems())
            list()->setItemSelected(item, false);
    }

    // SetText fills all four fields of the address box at once.
    void typeAddress(const QString& text) { fm->ipAddressEdit()->SetText(text); }

    // Records the message boxes the window raises so their text, caption and flags can be checked;
    // it stays empty when no box should appear.
    MessageBoxScript boxes;
    bool stopPressed = false;
};

// ---------------------------------------------------------------------------------------------
// Broadcast search
// ---------------------------------------------------------------------------------------------
TEST_F(FindWindow, SearchOverTwoInterfacesRunsAllShortExchangesFirst) {
    // The first interface reaches one controller and the second two.
    setLinks({link(QStringLiteral("10.77.1.1"), {QStringLiteral("10.77.1.10")}),
              link(QStringLiteral("10.77.2.1"),
                   {QStringLiteral("10.77.2.10"), QStringLiteral("10.77.2.11")})});
    sim::UdpCtrl panel = ctrl(QStringLiteral("10.77.2.11"), 12);
    // The panel answers only the long request, so it is found in the second round of exchanges.
    panel.answersShort = false;
    panel.answersLong = true;
    sim->setControllers(
        {ctrl(QStringLiteral("10.77.1.10"), 16), ctrl(QStringLiteral("10.77.2.10"), 3), panel});
    open();

    ASSERT_EQ(fm->interfaceList().size(), 2);
    EXPECT_EQ(child<QComboBox>(fm, "cbNetInterfaces")->count(), 3);
    EXPECT_EQ(child<QComboBox>(fm, "cbNetInterfaces")->itemText(0), "All");
    const QList<Sent> s = sent();
    // Short requests go to port 18900 and long ones to port 19900, all to the broadcast address,
    // one of each per interface.
    ASSERT_EQ(s.size(), 4);
    const Sent expected[] = {{38, "10.77.1.1", 18900, "255.255.255.255"},
                             {38, "10.77.2.1", 18900, "255.255.255.255"},
                             {151, "10.77.1.1", 19900, "255.255.255.255"},
                             {151, "10.77.2.1", 19900, "255.255.255.255"}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s[i].size, expected[i].size);
        EXPECT_EQ(s[i].from, expected[i].from);
        EXPECT_EQ(s[i].port, expected[i].port);
        EXPECT_EQ(s[i].to, expected[i].to);
    }
    // The request bytes as they went out.
    const QList<sim::UdpReceived> raw = sim->received();
    // After the common four-byte head the broadcast requests are filled with 0xFF bytes; the
    // request by address further down is filled with zeros instead.
    EXPECT_EQ(raw[0].data, QByteArray("\xF1\x00\x01\x01", 4) + QByteArray(34, '\xFF'));
    EXPECT_EQ(raw[2].data, QByteArray("\xF1\x00\x01\x01", 4) + QByteArray(147, '\xFF'));

    // Items follow address order, whichever interface or exchange found them.
    EXPECT_EQ(itemAddresses(), QStringList({"10.77.1.10", "10.77.2.10", "10.77.2.11"}));
    const TCtrl* p = list()->item(2)->ctrl();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->FCtrlType, 12);
    // The long answer gives the panel a FUpdCtrlType, and its model name is taken from that entry
    // of UpdCtrlModels.
    EXPECT_EQ(p->FUpdCtrlType, 59);
    EXPECT_EQ(p->FModelName, UpdCtrlModels[59].ModelName);
    EXPECT_EQ(list()->item(1)->ctrl()->FUpdCtrlType, 0); // type 3 without a capacity
    EXPECT_EQ(fm->statusText(), "Select controllers");
    EXPECT_EQ(child<QLabel>(fm, "laCtrlCount")->text(), "Controllers - 3");
    EXPECT_FALSE(fm->configuration());
    EXPECT_TRUE(child<QProgressBar>(fm, "ProgressBar")->isHidden());
    EXPECT_FALSE(WaitCursor::shown());
    EXPECT_TRUE(boxes.boxes().empty());

    // Search from the second interface alone.
    sim->clearReceived();
    // Index 2 is the second interface, since index 0 is "All".
    child<QComboBox>(fm, "cbNetInterfaces")->setCurrentIndex(2);
    action("acFind")->trigger();
    const QList<Sent> one = sent();
    ASSERT_EQ(one.size(), 2);
    EXPECT_EQ(one[0].size, 38);
    EXPECT_EQ(one[0].from, "10.77.2.1");
    EXPECT_EQ(one[1].size, 151);
    EXPECT_EQ(one[1].from, "10.77.2.1");
    EXPECT_EQ(itemAddresses(), QStringList({"10.77.2.10", "10.77.2.11"}));
    EXPECT_EQ(child<QLabel>(fm, "laCtrlCount")->text(), "Controllers - 2");
}

// An interface that went away since the window listed it: its exchanges fail, the others run
// and what they found is listed, without a message.
TEST_F(FindWindow, AFailingExchangeDoesNotEndTheOthers) {
    setLinks({link(QStringLiteral("10.77.1.1"), {QStringLiteral("10.77.1.10")}),
              link(QStringLiteral("10.77.2.1"), {QStringLiteral("10.77.2.10")})});
    // The panel's address is on neither link yet; it joins the second link when the links change
    // below.
    sim::UdpCtrl panel = ctrl(QStringLiteral("10.77.2.11"), 11);
    panel.answersShort = false;
    panel.answersLong = true;
    sim->setControllers(
        {ctrl(QStringLiteral("10.77.1.10"), 16), ctrl(QStringLiteral("10.77.2.10"), 17), panel});
    open();
    // The window lists its interfaces when it opens; the later search still works from that list.
    ASSERT_EQ(fm->interfaceList().size(), 2);

    // The first interface's address is gone: binding to it fails.
    setLinks({link(QStringLiteral("10.77.3.1"), {QStringLiteral("10.77.1.10")}),
              link(QStringLiteral("10.77.2.1"),
                   {QStringLiteral("10.77.2.10"), QStringLiteral("10.77.2.11")})});
    sim->clearReceived();
    action("acFind")->trigger();
    const QList<Sent> s = sent();
    // Only the second interface's two requests arrived; the failing one sent nothing.
    ASSERT_EQ(s.size(), 2);
    EXPECT_EQ(s[0].size, 38);
    EXPECT_EQ(s[0].from, "10.77.2.1");
    EXPECT_EQ(s[1].size, 151);
    EXPECT_EQ(s[1].from, "10.77.2.1");
    EXPECT_EQ(itemAddresses(), QStringList({"10.77.2.10", "10.77.2.11"}));
    // Of the two found, only type 17 falls in the first group; the type-11 panel counts under its
    // own group.
    EXPECT_EQ(headers().first(), "Access controllers MH/D37 (1)");
    EXPECT_EQ(fm->statusText(), "Select controllers");
    EXPECT_EQ(child<QLabel>(fm, "laCtrlCount")->text(), "Controllers - 2");
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_FALSE(fm->configuration());
}

TEST_F(FindWindow, ItemsCarryTheDecodedAnswerInAddressOrder) {
    setLinks({link(QStringLiteral("10.77.1.1"),
                   {QStringLiteral("10.77.1.10"), QStringLiteral("192.168.1.10")})});
    // 0x10 is type 16, whose model name fills the first column below.
    sim::UdpCtrl example = ctrl(QStringLiteral("192.168.1.10"), 0x10);
    const uint8_t mac[6] = {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};
    std::copy(std::begin(mac), std::end(mac), example.mac);
    example.gateway = QStringLiteral("192.168.1.1");
    sim::UdpCtrl positive = ctrl(QStringLiteral("10.77.1.10"), 5);
    // With this capacity the type-5 controller gets FUpdCtrlType 55, checked at the end.
    positive.cardCapacity = 50000;
    sim->setControllers({positive, example});
    open();

    // 192.168.1.10 has a negative number and comes first.
    ASSERT_EQ(itemAddresses(), QStringList({"192.168.1.10", "10.77.1.10"}));
    const CtrlListItem* item = list()->item(0);
    EXPECT_EQ(item->subItem(0), "Lock controller Ravex-MD38");
    EXPECT_EQ(item->subItem(1), "255.255.255.0");
    EXPECT_EQ(item->subItem(2), "192.168.1.1");
    const TCtrl* c = item->ctrl();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->FIPAddress, "192.168.1.10");
    // The address is kept as its signed 32-bit value widened to 64 bits.
    EXPECT_EQ(c->FIPInteger, static_cast<int64_t>(static_cast<int32_t>(0xC0A8010Au)));
    EXPECT_EQ(c->FIPNetMask, "255.255.255.0");
    EXPECT_EQ(c->FIPRouter, "192.168.1.1");
    EXPECT_EQ(c->FMACAddress, "0a:1b:2c:3d:4e:5f");
    // The MAC's first byte is the most significant in the integer.
    EXPECT_EQ(c->FMACAddressInt, 0x0A1B2C3D4E5FLL);
    EXPECT_EQ(c->FCtrlType, 16);
    EXPECT_EQ(c->FUpdCtrlType, 1);
    EXPECT_EQ(c->FShortModelName, "Ravex-MD38");
    EXPECT_EQ(c->FHWCtrlVersion, 0);
    const TCtrl* d = list()->item(1)->ctrl();
    EXPECT_EQ(d->FUpdCtrlType, 55);
    EXPECT_EQ(d->FIPInteger, 0x0A4D010A);
    // The found table holds a row for each answer taken.
    EXPECT_EQ(fm->foundCtrls().RecordCount(), 2);
}

struct GroupCase {
    const char* what;
    int kind; // item of the "Type" box
    QStringList headers;
    QStringList items;
    const char* status;
};

TEST_F(FindWindow, GroupsWithHeadersAndCounts) {
    QStringList addrs;
    for (int i = 10; i <= 17; ++i)
        addrs << QStringLiteral("10.77.1.%1").arg(i);
    setLinks({link(QStringLiteral("10.77.1.1"), addrs)});
    sim::UdpCtrl panel = ctrl(QStringLiteral("10.77.1.13"), 10);
    panel.answersLong = true; // answers both exchanges: its 38-byte row stays
    sim::UdpCtrl driver = ctrl(QStringLiteral("10.77.1.14"), 11);
    driver.answersShort = false;
    driver.answersLong = true;
    // Types 97 and 8 belong to no group; they are found but never listed in a broadcast search,
    // not even under "All".
    sim->setControllers(
        {ctrl(QStringLiteral("10.77.1.10"), 16), ctrl(QStringLiteral("10.77.1.11"), 70),
         ctrl(QStringLiteral("10.77.1.12"), 4), panel, driver,
         ctrl(QStringLiteral("10.77.1.15"), 14), ctrl(QStringLiteral("10.77.1.16"), 97),
         ctrl(QStringLiteral("10.77.1.17"), 8)});
    // With "All" every group header shows, types 16 and 70 counting together in the first;
    // choosing one kind shows only that kind's header.
    const GroupCase cases[] = {
        {"All",
         0,
         {"Access controllers MH/D37 (2)", "Access controllers (1)", "Fire alarm panels (1)",
          "Alarm loop drivers (1)", "Ravex-ZN36, Ravex-MW36 controllers (1)"},
         {"10.77.1.10", "10.77.1.11", "10.77.1.12", "10.77.1.13", "10.77.1.14", "10.77.1.15"},
         "Select controllers"},
        {"fire alarm panels", 3, {"Fire alarm panels (1)"}, {"10.77.1.13"}, "Select controllers"},
        {"ZN36/MW36",
         5,
         {"Ravex-ZN36, Ravex-MW36 controllers (1)"},
         {"10.77.1.15"},
         "Select controllers"},
    };
    open();
    for (const GroupCase& c : cases) {
        SCOPED_TRACE(c.what);
        child<QComboBox>(fm, "cbCtrlTypes")->setCurrentIndex(c.kind);
        action("acFind")->trigger();
        EXPECT_EQ(headers(), c.headers);
        EXPECT_EQ(itemAddresses(), c.items);
        EXPECT_EQ(child<QLabel>(fm, "laCtrlCount")->text(),
                  CtrlCountText(static_cast<int>(c.items.size())));
        EXPECT_EQ(fm->statusText(), c.status);
        // Types without a kind and kinds filtered out stay in the table.
        EXPECT_EQ(fm->foundCtrls().RecordCount(), 8);
        // Each listed item sits in the group CtrlKindGroup gives for its type.
        for (int i = 0; i < list()->count(); ++i)
            EXPECT_EQ(list()->item(i)->groupId(),
                      CtrlKindGroup(list()->item(i)->ctrl()->FCtrlType));
    }
    const FoundCtrlRow* panelRow = fm->foundCtrls().Locate(0x0A4D010D);
    ASSERT_NE(panelRow, nullptr);
    // The panel answered the short request as well, and its row keeps that answer: no FUpd type,
    // and a model name from CtrlModels rather than UpdCtrlModels.
    EXPECT_FALSE(panelRow->UPD_CTRL_TYPE);
    EXPECT_EQ(panelRow->MODEL_NAME, CtrlModels[10].ModelName);
    EXPECT_EQ(fm->foundCtrls().Locate(0x0A4D010E)->UPD_CTRL_TYPE, 58);
}

// The groups show once, at the end of a search: while it runs, the list shows no group row, not
// even those of the search before.
TEST_F(FindWindow, GroupsShowOnceAtTheEndOfASearch) {
    sim->setControllers({ctrl(QStringLiteral("10.77.1.10"), 16)});
    fm = std::make_unique<TSelectCtrlFM>();
    // -1 tells a search that never reported an answer apart from one that showed no rows.
    int rowsDuring = -1;
    QObject::connect(child<QProgressBar>(fm, "ProgressBar"), &QProgressBar::valueChanged, fm.get(),
                     [&](int v) {
                         if (v == 1)
                             rowsDuring = list()->topLevelItemCount();
                     });
    fm->show();
    fm->FormActivate();
    // When the first answer arrived the view had no top-level row at all.
    EXPECT_EQ(rowsDuring, 0);
    EXPECT_EQ(headers(), QStringList({"Access controllers MH/D37 (1)", "Access controllers (0)",
                                      "Fire alarm panels (0)", "Alarm loop drivers (0)",
                                      "Ravex-ZN36, Ravex-MW36 controllers (0)"}));
    // With "All" the five group headers are the only top-level rows; the items sit under them.
    EXPECT_EQ(list()->topLevelItemCount(), 5);

    rowsDuring = -1;
    action("acFind")->trigger();
    // The second search also starts from an empty view, though the first one left five groups.
    EXPECT_EQ(rowsDuring, 0);
    EXPECT_EQ(list()->topLevelItemCount(), 5);
    EXPECT_EQ(itemAddresses(), QStringList({"10.77.1.10"}));
}

TEST_F(FindWindow, EmptyGroupAndNoAnswerAtAll) {
    sim->setControllers({ctrl(QStringLiteral("10.77.1.10"), 16)});
    // Stored kind 3 is "Fire alarm panels", so the type-16 controller is found but not listed.
    IniFile->WriteInteger(Section, QStringLiteral("TypeCtrlsIndex"), 3);
    open();
    EXPECT_EQ(headers(), QStringList({"Fire alarm panels (0)"}));
    EXPECT_EQ(list()->count(), 0);
    EXPECT_EQ(child<QLabel>(fm, "laCtrlCount")->text(), "Controllers - 0");
    EXPECT_EQ(fm->statusText(), "Select controllers"); // the table holds the row

    sim->setControllers({});
    // With no controller at all the table stays empty, and only then does the status say none were
    // found.
    action("acFind")->trigger();
    EXPECT_EQ(fm->statusText(), "Controllers are not found");
    EXPECT_EQ(child<QLabel>(fm, "laCtrlCount")->text(), "Controllers - 0");
}

TEST_F(FindWindow, NoLocalAddressSendsNothing) {
    // No links leave the program without a local address to send from.
    setLinks({});
    open();
    EXPECT_EQ(child<QComboBox>(fm, "cbNetInterfaces")->count(), 1);
    EXPECT_EQ(child<QComboBox>(fm, "cbNetInterfaces")->currentText(), "All");
    // Waits up to 100 for a single datagram, and none comes.
    EXPECT_FALSE(sim->waitReceived(1, 100));
    EXPECT_EQ(child<QLabel>(fm, "laCtrlCount")->text(), "Controllers - 0");
    EXPECT_EQ(fm->statusText(), "Controllers are not found");
    EXPECT_FALSE(fm->configuration());
    // Find stays on because "All", index 0, is still the chosen interface.
    EXPECT_TRUE(action("acFind")->isEnabled());
}

TEST_F(FindWindow, BadDatagramsInTheMiddleOfASearchArePassedOver) {
    QStringList addrs{QStringLiteral("10.77.1.10"), QStringLiteral("10.77.1.11"),
                      QStringLiteral("10.77.1.12"), QStringLiteral("10.77.1.13"),
                      QStringLiteral("10.77.1.14")};
    setLinks({link(QStringLiteral("10.77.1.1"), addrs)});
    // The delays stagger the answers 40 apart, so each bad one arrives between the good first and
    // last answers.
    sim::UdpCtrl first = ctrl(addrs[0], 16);
    sim::UdpCtrl shortOne = ctrl(addrs[1], 17);
    // Lengths 37 and 39 make these two answers the wrong size.
    shortOne.shortLength = 37;
    shortOne.delayMs = 40;
    sim::UdpCtrl longOne = ctrl(addrs[2], 18);
    longOne.shortLength = 39;
    longOne.delayMs = 80;
    sim::UdpCtrl broken = ctrl(addrs[3], 19);
    // This answer comes from the broadcast address rather than the controller's own.
    broken.answerAddress = QStringLiteral("255.255.255.255");
    broken.delayMs = 120;
    sim::UdpCtrl last = ctrl(addrs[4], 20);
    last.delayMs = 160;
    sim->setControllers({first, shortOne, longOne, broken, last});
    open();
    // Only the first and last are listed; the bad ones in between raise no box and do not end the
    // search.
    EXPECT_EQ(itemAddresses(), QStringList({"10.77.1.10", "10.77.1.14"}));
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(fm->statusText(), "Select controllers");
    EXPECT_TRUE(child<QProgressBar>(fm, "ProgressBar")->isHidden());
}

TEST_F(FindWindow, ProgressBarCountsAnswersAndWrapsAtTwenty) {
    QStringList addrs;
    QList<sim::UdpCtrl> ctrls;
    for (int i = 0; i < 25; ++i) {
        addrs << QStringLiteral("10.77.1.%1").arg(100 + i);
        // The loop index as the last MAC byte gives each of the 25 controllers a distinct MAC.
        ctrls << ctrl(addrs.last(), 16, static_cast<uint8_t>(i));
    }
    setLinks({link(QStringLiteral("10.77.1.1"), addrs)});
    sim->setControllers(ctrls);
    fm = std::make_unique<TSelectCtrlFM>();
    QList<int> values;
    QObject::connect(child<QProgressBar>(fm, "ProgressBar"), &QProgressBar::valueChanged, fm.get(),
                     [&](int v) { values << v; });
    fm->show();
    fm->FormActivate();
    // After 20 the bar goes back to 0 and the 21st answer counts as 1, so answers 21 to 25 show 1
    // to 5.
    QList<int> expected;
    for (int v = 1; v <= 20; ++v)
        expected << v;
    expected << 0;
    for (int v = 1; v <= 5; ++v)
        expected << v;
    expected << 20; // full at the end of the exchange, then hidden
    EXPECT_EQ(values, expected);
    EXPECT_TRUE(child<QProgressBar>(fm, "ProgressBar")->isHidden());
    EXPECT_EQ(list()->count(), 25);
}

TEST_F(FindWindow, StopOverAllInterfacesEndsBeforeTheNextExchange) {
    setLinks({link(QStringLiteral("10.77.1.1"),
                   {QStringLiteral("10.77.1.10"), QStringLiteral("10.77.1.11")}),
              link(QStringLiteral("10.77.2.1"), {QStringLiteral("10.77.2.10")})});
    // The late answer, 250 after the first, is still pending when Stop runs.
    sim::UdpCtrl late = ctrl(QStringLiteral("10.77.1.11"), 17);
    late.delayMs = 250;
    sim->setControllers(
        {ctrl(QStringLiteral("10.77.1.10"), 16), late, ctrl(QStringLiteral("10.77.2.10"), 18)});
    // Stop is pressed at the first answer of the first exchange, on the first interface.
    ASSERT_TRUE(openAndStopAtFirstAnswer());
    const QList<Sent> s = sent();
    ASSERT_EQ(s.size(), 1); // no further exchange started
    EXPECT_EQ(s[0].from, "10.77.1.1");
    // No list is built: the groups keep their plain headers, and the table its row.
    EXPECT_EQ(list()->count(), 0);
    // Without a built list the headers keep their plain text, with no count.
    EXPECT_EQ(headers().first(), "Access controllers MH/D37");
    // The answer that came with Stop was still stored in the table.
    EXPECT_EQ(fm->foundCtrls().RecordCount(), 1);
    // The status is the one Stop set from the table, before the answer it came with was stored.
    EXPECT_EQ(fm->statusText(), "Controllers are not found");
    // The count label agrees with the status set before that answer was stored.
    EXPECT_EQ(child<QLabel>(fm, "laCtrlCount")->text(), "Controllers - 0");
    EXPECT_FALSE(fm->configuration());
    EXPECT_FALSE(WaitCursor::shown());
    EXPECT_TRUE(child<QProgressBar>(fm, "ProgressBar")->isHidden());
}

// Stop during the last exchange (the 151-byte one on the last address) ends the search as usual:
// what was found is listed.
TEST_F(FindWindow, StopDuringTheLastExchangeListsWhatWasFound) {
    sim::UdpCtrl panel = ctrl(QStringLiteral("10.77.1.11"), 11);
    panel.answersShort = false;
    panel.answersLong = true;
    sim->setControllers({ctrl(QStringLiteral("10.77.1.10"), 16), panel});
    ASSERT_TRUE(openAndStopAtFirstAnswer(2));
    // Both requests went out, so Stop did not cut the long exchange short.
    EXPECT_EQ(sent().size(), 2);
    EXPECT_EQ(itemAddresses(), QStringList({"10.77.1.10", "10.77.1.11"}));
    EXPECT_EQ(headers().first(), "Access controllers MH/D37 (1)");
    EXPECT_EQ(fm->statusText(), "Select controllers");
    EXPECT_EQ(child<QLabel>(fm, "laCtrlCount")->text(), "Controllers - 2");
    EXPECT_FALSE(fm->configuration());
}

TEST_F(FindWindow, StopOnOneInterfaceStillRunsItsLongExchangeOnce) {
    sim::UdpCtrl late = ctrl(QStringLiteral("10.77.1.11"), 17);
    late.delayMs = 250;
    late.answersLong = false;
    sim::UdpCtrl panel = ctrl(QStringLiteral("10.77.1.10"), 11);
    panel.answersLong = true;
    sim->setControllers({panel, late});
    // Stored index 1 picks the first interface alone rather than "All".
    IniFile->WriteInteger(Section, QStringLiteral("NetInterfaceIndex"), 1);
    // Stop comes at the panel's short answer, before the late answer arrives.
    ASSERT_TRUE(openAndStopAtFirstAnswer());
    const QList<Sent> s = sent();
    // The long request still goes out once after Stop.
    ASSERT_EQ(s.size(), 2);
    EXPECT_EQ(s[0].size, 38);
    EXPECT_EQ(s[1].size, 151);
    EXPECT_EQ(itemAddresses(), QStringList({"10.77.1.10"}));
    EXPECT_EQ(fm->foundCtrls().RecordCount(), 1); // the late answer was never read
    EXPECT_EQ(fm->statusText(), "Select controllers");
}

// ---------------------------------------------------------------------------------------------
// Search by address
// ---------------------------------------------------------------------------------------------
TEST_F(FindWindow, SearchByAddressListsTheAnswerSelected) {
    sim::UdpCtrl wild = ctrl(QStringLiteral("10.77.1.11"), 8); // a type without a kind
    sim->setControllers({ctrl(QStringLiteral("10.77.1.10"), 16), wild});
    IniFile->WriteInteger(Section, QStringLiteral("TypeCtrlsIndex"), 2); // "Access controllers"
    open();
    EXPECT_EQ(list()->count(), 0);
    // The type-16 controller belongs to the first group, so only the chosen group's empty header
    // shows.
    EXPECT_EQ(headers(), QStringList({"Access controllers (0)"}));

    sim->clearReceived();
    typeAddress(QStringLiteral("10.77.1.10"));
    // A typed address is enough to turn the search by address on.
    EXPECT_TRUE(action("acFindOnIPAddress")->isEnabled());
    action("acFindOnIPAddress")->trigger();
    const QList<sim::UdpReceived> got = sim->received();
    ASSERT_EQ(got.size(), 1); // answered: no 151-byte request
    // The request goes straight to the typed address, from port 18900 to port 18900.
    EXPECT_EQ(got[0].to, "10.77.1.10");
    EXPECT_EQ(got[0].port, 18900);
    EXPECT_EQ(got[0].fromPort, 18900);
    // The request by address is zero-filled after its head, unlike the 0xFF fill of the broadcast.
    EXPECT_EQ(got[0].data, QByteArray("\xF1\x00\x01\x01", 4) + QByteArray(34, '\0'));
    EXPECT_EQ(itemAddresses(), QStringList({"10.77.1.10"}));
    // The found item's group header is added after the chosen one, with its count.
    EXPECT_EQ(headers(), QStringList({"Access controllers (0)", "Access controllers MH/D37 (1)"}));
    EXPECT_EQ(list()->firstSelected(), list()->item(0));
    // A search by address leaves the status empty.
    EXPECT_EQ(fm->statusText(), "");
    EXPECT_EQ(child<QLabel>(fm, "laCtrlCount")->text(), "Controllers - 1");
    EXPECT_TRUE(boxes.boxes().empty());

    // A type without a kind is listed under "All"; the new item is the only one selected.
    typeAddress(QStringLiteral("10.77.1.11"));
    // Type 8 has no group, so it is listed under an "All" header added last.
    action("acFindOnIPAddress")->trigger();
    EXPECT_EQ(itemAddresses(), QStringList({"10.77.1.10", "10.77.1.11"}));
    EXPECT_EQ(headers(),
              QStringList({"Access controllers (0)", "Access controllers MH/D37 (1)", "All (1)"}));
    // The earlier item loses its selection.
    EXPECT_EQ(list()->selectedCtrlItems(), std::vector<CtrlListItem*>({list()->item(1)}));
    EXPECT_EQ(fm->foundCtrls().RecordCount(), 1); // the table holds this search's row only
    EXPECT_FALSE(fm->configuration());
    EXPECT_FALSE(WaitCursor::shown());
}

// The silent controller ignores the short request, so the search waits out the short exchange and
// then sends the long one.
TEST_F(FindWindow, SearchByAddressWithoutAnswerWaitsTwiceAndSaysSo) {
    sim::UdpCtrl silent = ctrl(QStringLiteral("10.77.1.10"), 16);
    silent.answersShort = false;
    sim::UdpCtrl rogue = ctrl(QStringLiteral("10.77.1.11"), 17);
    rogue.answersEverything = true;
    rogue.answersLong = true;
    open();
    // Set after opening, so the opening search does not meet these two.
    sim->setControllers({silent, rogue});
    sim->clearReceived();
    typeAddress(QStringLiteral("10.77.1.10"));
    action("acFindOnIPAddress")->trigger();

    const QList<sim::UdpReceived> got = sim->received();
    // Without an answer the short request to port 18900 is followed by a long one to port 19900,
    // both to the typed address.
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0].port, 18900);
    EXPECT_EQ(got[0].data.size(), 38);
    EXPECT_EQ(got[1].port, 19900);
    EXPECT_EQ(got[1].fromPort, 19900);
    // The long request by address has 19 zero bytes after the head, then 128 of 0xFF.
    EXPECT_EQ(got[1].data,
              QByteArray("\xF1\x00\x01\x01", 4) + QByteArray(19, '\0') + QByteArray(128, '\xFF'));
    // The rogue answered both requests, and its answers were ignored.
    EXPECT_EQ(sim->sentCount(), 2);
    EXPECT_EQ(list()->count(), 0);
    EXPECT_TRUE(fm->foundCtrls().IsEmpty());
    ASSERT_EQ(boxes.boxes().size(), 1u);
    // The message keeps its trailing space after the address.
    EXPECT_EQ(boxes.boxes()[0].text, "No answer from controller with IP-address 10.77.1.10 ");
    EXPECT_EQ(boxes.boxes()[0].caption, "Information");
    EXPECT_EQ(boxes.boxes()[0].flags, MB_ICONINFORMATION);
    EXPECT_EQ(child<QLabel>(fm, "laCtrlCount")->text(), "Controllers - 0");
}

TEST_F(FindWindow, SearchByAddressForAListedControllerSelectsIt) {
    sim->setControllers(
        {ctrl(QStringLiteral("10.77.1.10"), 16), ctrl(QStringLiteral("10.77.1.11"), 17)});
    open();
    ASSERT_EQ(list()->count(), 2);
    // This selection is dropped when the search finds a listed controller.
    list()->setItemSelected(list()->item(1), true);
    typeAddress(QStringLiteral("10.77.1.10"));
    action("acFindOnIPAddress")->trigger();
    EXPECT_EQ(list()->count(), 2);
    // The found controller becomes the only selected item and also the focused one.
    EXPECT_EQ(list()->selectedCtrlItems(), std::vector<CtrlListItem*>({list()->item(0)}));
    EXPECT_EQ(list()->focusedItem(), list()->item(0));
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "Controller is already in the list.");
    EXPECT_EQ(boxes.boxes()[0].caption, "Information");
    // Nothing enters the table for a controller already in the list.
    EXPECT_TRUE(fm->foundCtrls().IsEmpty());
    EXPECT_EQ(headers().first(), "Access controllers MH/D37 (2)"); // counts stay
}

// An answer of the right length counts as one even when it is not taken: no row, no box, and
// no 151-byte request.
TEST_F(FindWindow, SearchByAddressAnswerThatIsNotTakenEndsTheSearchQuietly) {
    open();
    // Type 0 answers with the right length but is not taken.
    sim->setControllers({ctrl(QStringLiteral("10.77.1.10"), 0)});
    sim->clearReceived();
    typeAddress(QStringLiteral("10.77.1.10"));
    action("acFindOnIPAddress")->trigger();
    // A counted answer means no long request follows.
    ASSERT_EQ(sim->received().size(), 1);
    EXPECT_EQ(sim->received()[0].port, 18900);
    EXPECT_GE(sim->sentCount(), 1);
    EXPECT_EQ(list()->count(), 0);
    EXPECT_TRUE(fm->foundCtrls().IsEmpty());
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(child<QLabel>(fm, "laCtrlCount")->text(), "Controllers - 0");
}

TEST_F(FindWindow, SearchByAddressErrorsAreShown) {
    open();
    // The broadcast address is refused with an error box whose text starts as checked below.
    typeAddress(QStringLiteral("255.255.255.255"));
    action("acFindOnIPAddress")->trigger();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].caption, "Error");
    EXPECT_EQ(boxes.boxes()[0].flags, MB_ICONERROR);
    EXPECT_TRUE(boxes.boxes()[0].text.startsWith(
        QStringLiteral("Указанная строка не является синтаксически правильным IP адресом")));

    // A short answer from the address asked.
    boxes.clear();
    sim::UdpCtrl cut = ctrl(QStringLiteral("10.77.1.10"), 16);
    // A 30-byte answer from the address asked gives the wrong-length box, not the no-answer one.
    cut.shortLength = 30;
    sim->setControllers({cut});
    typeAddress(QStringLiteral("10.77.1.10"));
    action("acFindOnIPAddress")->trigger();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "Wrong length of the response");
    EXPECT_EQ(boxes.boxes()[0].caption, "Error");
    EXPECT_FALSE(fm->configuration());
    // The status is left empty after the error.
    EXPECT_EQ(fm->statusText(), "");
}

// ---------------------------------------------------------------------------------------------
// Settings, activation, enable rules, closing
// ---------------------------------------------------------------------------------------------
// The stored interface index against the local addresses; the other settings are tested
// without the network (OfflineFindWindow).
TEST_F(FindWindow, StoredInterfaceIndexAgainstTheLocalAddresses) {
    setLinks({link(QStringLiteral("10.77.1.1"), {QStringLiteral("10.77.1.10")}),
              link(QStringLiteral("10.77.2.1"), {QStringLiteral("10.77.2.10")})});
    setTimeScale(0.01);
    // Index 2 is the second interface alone; 3 lies beyond the two interfaces and falls back to 0,
    // "All", with both short requests before both long ones; -1 keeps no item chosen and sends
    // nothing.
    const struct {
        int stored;
        int shown;
        QStringList sentFrom;
    } cases[] = {
        {2, 2, {"10.77.2.1", "10.77.2.1"}},                           // the last address
        {3, 0, {"10.77.1.1", "10.77.2.1", "10.77.1.1", "10.77.2.1"}}, // beyond: all of them
        {-1, -1, {}}, // no chosen item: the search ends before any exchange
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        IniFile->WriteInteger(Section, QStringLiteral("NetInterfaceIndex"), c.stored);
        sim->clearReceived();
        open();
        EXPECT_EQ(child<QComboBox>(fm, "cbNetInterfaces")->currentIndex(), c.shown);
        QStringList from;
        for (const Sent& s : sent())
            from << s.from;
        EXPECT_EQ(from, c.sentFrom);
        // The window is destroyed before the next case stores its own index and opens a new one.
        fm.reset();
    }

    // The chosen interface reaches the file when the window is destroyed.
    open();
    child<QComboBox>(fm, "cbNetInterfaces")->setCurrentIndex(1);
    fm.reset();
    EXPECT_EQ(IniFile->ReadInteger(Section, QStringLiteral("NetInterfaceIndex"), -9), 1);
}

// The search when the window opens; a later activation searches no more.
TEST_F(FindWindow, ActivationSearchesOnceWhenTheWindowOpens) {
    sim->setControllers({ctrl(QStringLiteral("10.77.1.10"), 16)});
    fm = std::make_unique<TSelectCtrlFM>();
    // No FormActivate here: the first show queues the activation itself.
    fm->show();
    // The activation is queued from the first show.
    for (int i = 0; i < 20 && sim->received().isEmpty(); ++i)
        QCoreApplication::processEvents();
    // The opening search sent its short and its long request.
    EXPECT_EQ(sim->received().size(), 2);
    EXPECT_EQ(list()->count(), 1);

    fm->hide();
    fm->show();
    fm->FormActivate();
    QCoreApplication::processEvents();
    // A later activation sends nothing more and keeps the list.
    EXPECT_EQ(sim->received().size(), 2);
    EXPECT_EQ(list()->count(), 1);
}

TEST_F(FindWindow, EnableRulesFollowSelectionAndSearch) {
    sim->setControllers(
        {ctrl(QStringLiteral("10.77.1.10"), 12), ctrl(QStringLiteral("10.77.1.11"), 16)});
    open();
    ASSERT_EQ(list()->count(), 2);
    // No current item yet, so Add is off, while Add all needs only a listed item.
    EXPECT_FALSE(action("acAddCurrentCtrl")->isEnabled());
    EXPECT_TRUE(action("acAddAllCtrls")->isEnabled());
    EXPECT_TRUE(action("acFind")->isEnabled());
    EXPECT_FALSE(action("acStop")->isEnabled());
    EXPECT_FALSE(action("acOtherConnUDP")->isEnabled());

    // The operator picks an item (the view's current item, as a click makes it).
    list()->setCurrentItem(list()->item(0)); // type 12
    // Setting the current item is enough to turn Add and its button on.
    EXPECT_TRUE(action("acAddCurrentCtrl")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(fm, "btSelect")->isEnabled());
    // Type 12 lies outside both port state ranges, so port state stays off until type 16 is
    // current.
    EXPECT_FALSE(action("acOtherConnUDP")->isEnabled());
    list()->setCurrentItem(list()->item(1)); // type 16
    EXPECT_TRUE(action("acOtherConnUDP")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(fm, "btConnectUDP")->isEnabled());

    // While a search runs only Stop is on; its states were captured at the first answer.
    typeAddress(QStringLiteral("10.77.1.10"));
    // The states are read in the first progress signal, while the search is running.
    SelectCtrlEnableState during{};
    bool seen = false;
    QObject::connect(child<QProgressBar>(fm, "ProgressBar"), &QProgressBar::valueChanged, fm.get(),
                     [&](int v) {
                         if (v == 1 && !seen) {
                             seen = true;
                             during = {action("acStop")->isEnabled(),
                                       action("acFind")->isEnabled(),
                                       action("acAddCurrentCtrl")->isEnabled(),
                                       action("acAddAllCtrls")->isEnabled(),
                                       action("acOtherConnUDP")->isEnabled(),
                                       action("acFindOnIPAddress")->isEnabled()};
                         }
                     });
    action("acFind")->trigger();
    ASSERT_TRUE(seen);
    // Only Stop is on, though an address is typed and an item is current.
    EXPECT_EQ(during, (SelectCtrlEnableState{true, false, false, false, false, false}));
    // After the search Stop is off and Find is on again.
    EXPECT_FALSE(action("acStop")->isEnabled());
    EXPECT_TRUE(action("acFind")->isEnabled());
}

TEST_F(FindWindow, CloseDuringASearchTakesEffectWhenItEnds) {
    sim::UdpCtrl late = ctrl(QStringLiteral("10.77.1.11"), 17);
    // The late answer, 150 after the first, is still pending when Close is pressed.
    late.delayMs = 150;
    sim->setControllers({ctrl(QStringLiteral("10.77.1.10"), 16), late});
    ASSERT_TRUE(openAndPressAtFirstAnswer([this] { child<QPushButton>(fm, "btCancel")->click(); }));
    EXPECT_EQ(sim->received().size(), 1); // Close stopped the search too
    EXPECT_FALSE(fm->isVisible());
    // Close rejects the dialog once the search has ended.
    EXPECT_EQ(fm->result(), QDialog::Rejected);
}

// The frame's close box does not stop a search: it runs to its end, and the window then closes.
TEST_F(FindWindow, CloseBoxDuringASearchLetsItRunToItsEnd) {
    // The late answer keeps the search running past the close box, so both exchanges finish first.
    sim::UdpCtrl late = ctrl(QStringLiteral("10.77.1.11"), 17);
    late.delayMs = 150;
    sim->setControllers({ctrl(QStringLiteral("10.77.1.10"), 16), late});
    ASSERT_TRUE(openAndPressAtFirstAnswer([this] { fm->close(); }));
    EXPECT_EQ(sim->received().size(), 2); // both exchanges ran
    EXPECT_EQ(itemAddresses(), QStringList({"10.77.1.10", "10.77.1.11"}));
    EXPECT_FALSE(fm->configuration());
    EXPECT_FALSE(fm->isVisible());
    EXPECT_EQ(fm->result(), QDialog::Rejected);
}

// ---------------------------------------------------------------------------------------------
// Hand-back
// ---------------------------------------------------------------------------------------------
class TestReceiver : public SelectCtrlReceiver {
public:
    // Records each hand-back call and the window's state during it.
    explicit TestReceiver(TSelectCtrlFM* fm) : FFm(fm) {}
    void WMAddCurrentCtrl(const HandedCtrls& ctrls) override { take(false, ctrls); }
    void WMAddAllCtrls(const HandedCtrls& ctrls) override { take(true, ctrls); }

    QList<bool> calls; // true: "Add all"
    QStringList taken;
    bool busyDuringCall = false;
    bool cursorDuringCall = false;
    bool addDisabledDuringCall = false;
    bool fail = false;
    // Stays true only while every handed record is an item's own.
    bool itemsOwnRecords = true;

private:
    void take(bool all, const HandedCtrls& ctrls) {
        calls << all;
        // During the call the window should report adding, show the wait cursor and have both Add
        // actions off.
        busyDuringCall = FFm->adding();
        cursorDuringCall = WaitCursor::shown();
        addDisabledDuringCall = !child<QAction>(FFm, "acAddCurrentCtrl")->isEnabled() &&
                                !child<QAction>(FFm, "acAddAllCtrls")->isEnabled();
        for (const TCtrl* c : ctrls) {
            taken << c->FIPAddress;
            // The records are the items' own, unchanged.
            int index = -1;
            // FindCtrlInList looks the record up by its address number; pointer equality then
            // shows the handed record is the item's own.
            itemsOwnRecords =
                itemsOwnRecords &&
                FindCtrlInList(*child<CtrlListView>(FFm, "lvCtrls"), index, c->FIPInteger) &&
                child<CtrlListView>(FFm, "lvCtrls")->item(index)->ctrl() == c;
        }
        // Throwing TExCtrl drives the window's error path: a stop box with this message.
        if (fail)
            throw TExCtrl(QStringLiteral("receiver failed"));
    }
    TSelectCtrlFM* FFm;
};

TEST_F(FindWindow, AddAndAddAllCallTheReceiver) {
    sim->setControllers(
        {ctrl(QStringLiteral("10.77.1.10"), 16), ctrl(QStringLiteral("10.77.1.11"), 17)});
    open();
    TestReceiver receiver(fm.get());

    // No receiver: nothing happens, and the flags come back.
    list()->setItemSelected(list()->item(0), true);
    // With no receiver set, Add does nothing, and adding and the wait cursor are cleared again.
    action("acAddCurrentCtrl")->trigger();
    EXPECT_FALSE(fm->adding());
    EXPECT_FALSE(WaitCursor::shown());

    fm->FHandle = &receiver;
    list()->setItemSelected(list()->item(1), true);
    child<QPushButton>(fm, "btSelect")->click();
    EXPECT_EQ(receiver.calls, QList<bool>({false}));
    // Item 0 is still selected from before, so both go over in one call.
    EXPECT_EQ(receiver.taken, QStringList({"10.77.1.10", "10.77.1.11"})); // every selected one
    EXPECT_TRUE(receiver.itemsOwnRecords);
    EXPECT_TRUE(receiver.busyDuringCall);
    EXPECT_TRUE(receiver.cursorDuringCall);
    EXPECT_TRUE(receiver.addDisabledDuringCall);
    EXPECT_FALSE(fm->adding());
    EXPECT_FALSE(WaitCursor::shown());
    EXPECT_TRUE(action("acAddCurrentCtrl")->isEnabled());

    // Only the selected ones.
    receiver.taken.clear();
    deselectAll();
    list()->setItemSelected(list()->item(1), true);
    child<QPushButton>(fm, "btSelect")->click();
    EXPECT_EQ(receiver.taken, QStringList({"10.77.1.11"}));

    receiver.taken.clear();
    deselectAll();
    child<QPushButton>(fm, "bAddAllCtrls")->click();
    // Add all hands over every item, selected or not, in one call.
    EXPECT_EQ(receiver.calls, QList<bool>({false, false, true}));
    EXPECT_EQ(receiver.taken, QStringList({"10.77.1.10", "10.77.1.11"}));
    // "Add" without a selection does nothing.
    fm->acAddCurrentCtrlExecute();
    // Without a selection Add makes no call.
    EXPECT_EQ(receiver.calls.size(), 3);

    // A failing receiver: its message in a stop box, the flags back.
    receiver.fail = true;
    child<QPushButton>(fm, "bAddAllCtrls")->click();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "receiver failed");
    // The stop box takes the application's title as its caption.
    EXPECT_EQ(boxes.boxes()[0].caption, applicationTitle());
    EXPECT_EQ(boxes.boxes()[0].flags, MB_ICONSTOP);
    EXPECT_FALSE(fm->adding());
    EXPECT_FALSE(WaitCursor::shown());
    // After the failure Add all is on again.
    EXPECT_TRUE(action("acAddAllCtrls")->isEnabled());
}

TEST_F(FindWindow, ListItemsAreFreedWithSearchAndWindow) {
    sim->setControllers({ctrl(QStringLiteral("10.77.1.10"), 16)});
    open();
    ASSERT_EQ(list()->count(), 1);
    sim->setControllers({ctrl(QStringLiteral("10.77.1.11"), 17)});
    action("acFind")->trigger();
    // The second search frees the items of the first.
    EXPECT_EQ(itemAddresses(), QStringList({"10.77.1.11"})); // earlier items gone
    EXPECT_EQ(fm->foundCtrls().RecordCount(), 1);
    // The global points at the window, so its destruction can be seen clearing it.
    SelectCtrlFM = fm.get();
    fm.reset();
    EXPECT_EQ(SelectCtrlFM, nullptr);
}

} // namespace
