// The action "TCP/IP port state" of the Find controllers window, against simulated controllers
// in the UDP rig: the first selected controller is asked, its answer opens the "Controller state"
// window, and a failure reaches the stop box without touching the list.
#include "CtrlListView.h"
#include "FindWindowTest.h"
#include "Guard.h"
#include "MessageBox.h"
#include "PortStateQuery.h"
#include "SimUdp.h"
#include "gmvIpEdit.h"
#include "netrig.h"
#include "portstate_helpers.h"
#include "updSelectCtrls_FM.h"
#include "widgets.h"

#include <QAction>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

using namespace portstate;

namespace {

const QString Section = QStringLiteral("Brimvale");
const QString FirstIP = QStringLiteral("10.77.1.10");
const QString SecondIP = QStringLiteral("10.77.1.11");
const QByteArray Request("\xF1\x00\x02\x01\x00\x00", 6);

sim::UdpCtrl simCtrl(const QString& address, uint8_t type, QList<QByteArray> answers) {
    sim::UdpCtrl c;
    c.address = address;
    c.ctrlType = type;
    c.mac[5] = static_cast<uint8_t>(address.section(QLatin1Char('.'), 3).toInt());
    c.portStateAnswers = std::move(answers);
    return c;
}

class PortStateAction : public FindWindowTest {
protected:
    void SetUp() override { setUpWindowTest(300); }

    // Opens the window (its first search lists the controllers) and selects the items of the
    // given addresses, the first of them current.
    void openAndSelect(const QStringList& addresses) {
        open();
        for (const QString& a : addresses) {
            for (int i = 0; i < list()->count(); ++i)
                if (list()->item(i)->caption() == a)
                    list()->setItemSelected(list()->item(i), true);
        }
        sim->clearReceived();
    }

    QStringList portStateTargets() const {
        QStringList out;
        for (const sim::UdpReceived& r : sim->received())
            if (r.data == Request)
                out << r.to;
        return out;
    }
};

TEST_F(PortStateAction, ShowsThePortStatesOfTheFirstSelectedController) {
    Block control;
    control.localPort = 18902;
    control.state = 12;
    control.ip[0] = 10;
    control.ip[1] = 77;
    control.ip[2] = 1;
    control.ip[3] = 1;
    control.remotePort = 51000;
    const QByteArray answer = answerBytes({control, Block{4, 18906}});
    sim->setControllers({simCtrl(FirstIP, 16, {answer}),
                         simCtrl(SecondIP, 64, {answerBytes({Block{0xF0FF, 18902}})})});
    openAndSelect({FirstIP, SecondIP});
    ASSERT_EQ(list()->count(), 2);
    ASSERT_TRUE(action("acOtherConnUDP")->isEnabled());

    MessageBoxScript boxes;
    WindowWatcher watcher;
    action("acOtherConnUDP")->trigger();

    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(portStateTargets(), QStringList{FirstIP});
    ASSERT_EQ(watcher.shown.size(), 1u);
    EXPECT_EQ(watcher.shown[0].caption, QStringLiteral("TCP/IP ports status (10.77.1.10)"));
    EXPECT_EQ(watcher.shown[0].rows, PortStateRows(record(answer)));
    // The Find controllers window is as it was.
    EXPECT_EQ(list()->count(), 2);
    EXPECT_EQ(fm->foundCtrls().RecordCount(), 2);
    EXPECT_TRUE(fm->isVisible());
}

TEST_F(PortStateAction, AControllerOfAnotherTypeIsNotAsked) {
    sim->setControllers({simCtrl(FirstIP, 12, {answerBytes({Block{}})})});
    openAndSelect({FirstIP});
    ASSERT_EQ(list()->count(), 1);
    EXPECT_FALSE(action("acOtherConnUDP")->isEnabled());

    MessageBoxScript boxes;
    WindowWatcher watcher;
    fm->acOtherConnUDPExecute(); // also when called past the disabled action
    EXPECT_FALSE(sim->waitReceived(1, 200));
    EXPECT_TRUE(watcher.shown.empty());
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(PortStateAction, NoAnswerEndsInTheStopBox) {
    sim->setControllers({simCtrl(FirstIP, 16, {})});
    openAndSelect({FirstIP});
    ASSERT_TRUE(action("acOtherConnUDP")->isEnabled());
    setTimeScale(0.005); // a wait of 350 ms

    MessageBoxScript boxes;
    WindowWatcher watcher;
    action("acOtherConnUDP")->trigger();

    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("Controller respond timed out 10.77.1.10"));
    EXPECT_EQ(boxes.boxes()[0].caption, applicationTitle());
    EXPECT_EQ(boxes.boxes()[0].flags, MB_ICONSTOP);
    EXPECT_TRUE(watcher.shown.empty());
    EXPECT_EQ(list()->count(), 1);
    EXPECT_TRUE(action("acOtherConnUDP")->isEnabled());
}

// An answer without port blocks opens no window and shows nothing.
TEST_F(PortStateAction, AnswerWithoutBlocksShowsNothing) {
    sim->setControllers({simCtrl(FirstIP, 16, {answerBytes(0)})});
    openAndSelect({FirstIP});
    MessageBoxScript boxes;
    WindowWatcher watcher;
    action("acOtherConnUDP")->trigger();
    EXPECT_EQ(portStateTargets(), QStringList{FirstIP});
    EXPECT_TRUE(watcher.shown.empty());
    EXPECT_TRUE(boxes.boxes().empty());
}

// A search by address empties the table, so the controller listed before has no row: the
// request still goes to the controller itself, and its own address names it.
TEST_F(PortStateAction, WithoutATableRowTheControllerItselfIsAsked) {
    sim->setControllers({simCtrl(FirstIP, 64, {answerBytes({Block{}})}),
                         simCtrl(SecondIP, 16, {answerBytes({Block{}})})});
    MessageBoxScript boxes;
    open();
    ASSERT_EQ(list()->count(), 2);
    fm->ipAddressEdit()->SetText(SecondIP);
    action("acFindOnIPAddress")->trigger(); // already listed: the table is left empty
    ASSERT_TRUE(fm->foundCtrls().IsEmpty());
    list()->clearSelection();
    list()->setItemSelected(list()->item(0), true);
    ASSERT_EQ(list()->item(0)->caption(), FirstIP);
    sim->clearReceived();

    WindowWatcher watcher;
    action("acOtherConnUDP")->trigger();
    EXPECT_EQ(portStateTargets(), QStringList{FirstIP});
    ASSERT_EQ(watcher.shown.size(), 1u);
    EXPECT_EQ(watcher.shown[0].caption, QStringLiteral("TCP/IP ports status (10.77.1.10)"));
}

} // namespace
