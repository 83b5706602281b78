// The list of controllers built through the Find controllers window, with simulated controllers
// answering its broadcast search in the UDP rig.
#include "MessageBox.h"
#include "SimUdp.h"
#include "netrig.h"
#include "updMain_FM.h"
#include "updSelectCtrls_FM.h"
#include "widgets.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

sim::UdpCtrl udpCtrl(const QString& address, uint8_t type, uint8_t lastMacByte) {
    sim::UdpCtrl c;
    c.address = address;
    c.ctrlType = type;
    c.mac[5] = lastMacByte;
    return c;
}

// The controller list of either window.
CtrlListView* listOf(const QObject* window) {
    return child<CtrlListView>(window, "lvCtrls");
}

// Runs the main window's "Create a list of controllers" and, while the Find controllers window
// is open, plays `steps` on it one by one, each once the window is idle (no search, no
// hand-back) and lists `expectedFound` controllers. The window is closed after the last step,
// or after `limitMs` at the latest.
void runFindWindow(TUpdaterFM& fm, int expectedFound,
                   const std::vector<std::function<void(TSelectCtrlFM&)>>& steps,
                   int limitMs = 30000) {
    size_t next = 0;
    bool gaveUp = false;
    QElapsedTimer clock;
    clock.start();
    QTimer driver;
    driver.setInterval(20);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        TSelectCtrlFM* w = SelectCtrlFM;
        if (!w)
            return;
        if (clock.elapsed() > limitMs) {
            if (!gaveUp)
                ADD_FAILURE() << "the Find controllers window did not get through its steps";
            gaveUp = true;
            w->acCancelExecute();
            w->reject();
            return;
        }
        if (w->configuration() || w->adding())
            return;
        if (listOf(w)->count() < expectedFound) {
            // A search that missed an answer on a busy machine: search again.
            if (next == 0)
                child<QPushButton>(w, "btRefreshFind")->click();
            return;
        }
        if (next < steps.size()) {
            steps[next++](*w);
            return;
        }
        child<QPushButton>(w, "btCancel")->click();
    });
    driver.start();
    child<QAction>(&fm, "acGetCtrls")->trigger();
    driver.stop();
    EXPECT_EQ(SelectCtrlFM, nullptr);
}

CtrlListItem* foundItem(TSelectCtrlFM& w, const QString& address) {
    const CtrlListView* list = listOf(&w);
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->ctrl() && list->item(i)->ctrl()->FIPAddress == address)
            return list->item(i);
    ADD_FAILURE() << "not found: " << address.toStdString();
    return nullptr;
}

void selectOnly(TSelectCtrlFM& w, std::initializer_list<const char*> addresses) {
    listOf(&w)->clearSelection();
    for (const char* a : addresses)
        listOf(&w)->setItemSelected(foundItem(w, QLatin1StringView(a)), true);
}

QStringList listedAddresses(const TUpdaterFM& fm) {
    QStringList out;
    for (int i = 0; i < listOf(&fm)->count(); ++i)
        out << listOf(&fm)->item(i)->subItem(0);
    return out;
}

TEST(HandBack, FindControllersWindowFillsTheList) {
    NETRIG_GET(rig);
    QString why;
    ASSERT_TRUE(rig->setLinks({{{QStringLiteral("10.77.1.1/24")},
                                {QStringLiteral("10.77.1.10/24"), QStringLiteral("10.77.1.11/24"),
                                 QStringLiteral("10.77.1.12/24")}}},
                              &why))
        << why.toStdString();
    sim::SimUdp udp(*rig);
    udp.setControllers({udpCtrl(QStringLiteral("10.77.1.10"), 17, 0x10),
                        udpCtrl(QStringLiteral("10.77.1.11"), 16, 0x11),
                        udpCtrl(QStringLiteral("10.77.1.12"), 31, 0x12)});
    ASSERT_TRUE(udp.start(&why)) << why.toStdString();
    setTimeScale(0.2); // answer waits of 600 ms
    const auto restoreTimeScale = qScopeGuard([] { setTimeScale(1); });

    MessageBoxScript boxes; // an error box is recorded, never left open
    TUpdaterFM fm;
    fm.show();
    QApplication::processEvents();

    // First opening: "Add" of one, "Add" of two of which one is listed, then "Add all" twice.
    std::vector<int> linesAfterStep;
    runFindWindow(fm, 3,
                  {[&](TSelectCtrlFM& w) {
                       // The window is centred over the main window.
                       const QRect f = w.frameGeometry();
                       const QRect o = fm.frameGeometry();
                       EXPECT_EQ(f.left(), o.left() + (o.width() - f.width()) / 2);
                       selectOnly(w, {"10.77.1.11"});
                       child<QPushButton>(&w, "btSelect")->click();
                       linesAfterStep.push_back(listOf(&fm)->count());
                   },
                   [&](TSelectCtrlFM& w) {
                       selectOnly(w, {"10.77.1.11", "10.77.1.10"});
                       child<QPushButton>(&w, "btSelect")->click();
                       linesAfterStep.push_back(listOf(&fm)->count());
                   },
                   [&](TSelectCtrlFM& w) {
                       child<QPushButton>(&w, "bAddAllCtrls")->click();
                       linesAfterStep.push_back(listOf(&fm)->count());
                   },
                   [&](TSelectCtrlFM& w) {
                       child<QPushButton>(&w, "bAddAllCtrls")->click();
                       linesAfterStep.push_back(listOf(&fm)->count());
                   }});
    EXPECT_EQ(linesAfterStep, (std::vector<int>{1, 2, 3, 3}));
    ASSERT_EQ(listOf(&fm)->count(), 3);
    EXPECT_EQ(listedAddresses(fm).mid(0, 2),
              (QStringList{QStringLiteral("10.77.1.11"), QStringLiteral("10.77.1.10")}));
    EXPECT_EQ(listedAddresses(fm).at(2), QStringLiteral("10.77.1.12"));
    for (int i = 0; i < 3; ++i) {
        const CtrlListItem* line = listOf(&fm)->item(i);
        ASSERT_NE(line->ctrl(), nullptr);
        EXPECT_EQ(line->caption(), line->ctrl()->FModelName);
        EXPECT_FALSE(line->caption().isEmpty());
        EXPECT_EQ(line->subItem(1), QString());
        EXPECT_EQ(line->subItem(2), QString());
        EXPECT_EQ(line->subItem(3), QString());
    }
    EXPECT_EQ(listOf(&fm)->item(0)->ctrl()->FCtrlType, 16);
    EXPECT_EQ(listOf(&fm)->item(0)->ctrl()->FMACAddress, QStringLiteral("00:1b:2c:3d:4e:11"));
    // Line 0 (type 16) is selected and the groups follow it: WEB data only.
    EXPECT_EQ(listOf(&fm)->firstSelected(), listOf(&fm)->item(0));
    EXPECT_TRUE(child<WebDataGroup>(&fm, "gbWEBData")->isVisible());
    EXPECT_FALSE(child<FontsGroup>(&fm, "gbFonts")->isVisible());

    // Second opening: line 1 selected before; the hand-back adds nothing, and line 0 is
    // selected again when the window closes.
    listOf(&fm)->clearSelection();
    listOf(&fm)->setItemSelected(listOf(&fm)->item(1), true);
    ASSERT_TRUE(child<FontsGroup>(&fm, "gbFonts")->isVisible());
    runFindWindow(fm, 3,
                  {[&](TSelectCtrlFM& w) { child<QPushButton>(&w, "bAddAllCtrls")->click(); }});
    EXPECT_EQ(listOf(&fm)->count(), 3);
    EXPECT_EQ(listOf(&fm)->firstSelected(), listOf(&fm)->item(0));
    EXPECT_FALSE(child<FontsGroup>(&fm, "gbFonts")->isVisible());
    EXPECT_TRUE(boxes.boxes().empty());
}

} // namespace
