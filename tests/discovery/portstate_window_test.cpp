// The "Controller state" window: what it shows for an answer, and the ways it closes.
#include "Guard.h"
#include "portstate_helpers.h"
#include "updPortsState_FM.h"
#include "widgets.h"

#include <gtest/gtest.h>

#include <string>

using namespace portstate;

namespace {

// The expected rows come from PortStateRows of the same answer, so only whether the window shows
// them is checked here, not their wording; a held block with three fields set plus a second block
// give the answer more than one entry.
TEST(PortStateWindow, ShowsTheRowsOfTheAnswerUnderTheAddress) {
    Block held;
    held.localPort = 18902;
    held.state = 12;
    held.remotePort = 4000;
    const TUDP_RD_OTHER_CONNECT answer = record(answerBytes({held, Block{4, 18906}}));

    // WindowWatcher collects each window shown; Show_ConnectUDP returns only once the window is
    // gone, so everything below is read after the fact.
    WindowWatcher watcher;
    TPPKOPState_FM::Show_ConnectUDP(answer, QStringLiteral("10.0.0.5"));

    ASSERT_EQ(watcher.shown.size(), 1u);
    // forced is the watcher's record that it had to close the window itself, which would mean the
    // window never closed on its own.
    EXPECT_FALSE(watcher.forced);
    const Shown& s = watcher.shown.front();
    EXPECT_EQ(s.caption, QStringLiteral("TCP/IP ports status (10.0.0.5)"));
    EXPECT_EQ(s.titles, (QStringList{QStringLiteral("Parameter"), QStringLiteral("Value")}));
    EXPECT_EQ(s.rows, PortStateRows(answer));
    EXPECT_EQ(s.currentRow, 0);
    EXPECT_FALSE(s.editable);
    EXPECT_TRUE(s.modal);
    EXPECT_FALSE(s.waitCursor) << "the hourglass shows only while the rows are built";

    // Nothing of the window is left, and the cursor is back.
    EXPECT_FALSE(WaitCursor::shown());
    // Every top-level widget is checked, so a port state window that outlived Show_ConnectUDP
    // fails here.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<TPPKOPState_FM*>(w), nullptr);
}

// Each CloseBy value becomes its own test, named through closeByName, so a failing close path
// shows in the test name.
class PortStateWindowClose : public ::testing::TestWithParam<CloseBy> {};

TEST_P(PortStateWindowClose, Closes) {
    WindowWatcher watcher(GetParam());
    // A single default block is enough: only how the window closes is under test.
    TPPKOPState_FM::Show_ConnectUDP(record(answerBytes({Block{}})), QStringLiteral("10.0.0.5"));
    EXPECT_EQ(watcher.shown.size(), 1u);
    EXPECT_FALSE(watcher.forced) << "the window did not close by itself";
}

INSTANTIATE_TEST_SUITE_P(Keys, PortStateWindowClose,
                         ::testing::Values(CloseBy::EscapeInGrid, CloseBy::EnterInGrid,
                                           CloseBy::ReturnInGrid, CloseBy::EscapeOnForm,
                                           CloseBy::OkButton),
                         [](const ::testing::TestParamInfo<CloseBy>& info) {
                             return std::string(closeByName(info.param));
                         });

TEST(PortStateWindow, OtherKeysInTheGridPass) {
    TPPKOPState_FM fm;
    // FormKeyDown returns true only for keys the form takes; Down and Space go on to the grid,
    // while Escape is taken.
    EXPECT_FALSE(fm.FormKeyDown(Qt::Key_Down, Qt::NoModifier));
    EXPECT_FALSE(fm.FormKeyDown(Qt::Key_Space, Qt::NoModifier));
    EXPECT_TRUE(fm.FormKeyDown(Qt::Key_Escape, Qt::NoModifier));
}

TEST(PortStateWindow, Layout) {
    TPPKOPState_FM fm;
    EXPECT_EQ(fm.objectName(), QStringLiteral("PPKOPState_FM"));
    EXPECT_EQ(fm.windowTitle(), QStringLiteral("Controller state"));
    EXPECT_EQ(child<QPushButton>(&fm, "bOK")->text(), QStringLiteral("OK"));
    EXPECT_TRUE(child<QPushButton>(&fm, "bOK")->isDefault());
    EXPECT_EQ(fm.minimumSize(), QSize(300, 201));
    EXPECT_FALSE(fm.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(fm.windowFlags() & Qt::WindowMaximizeButtonHint);
}

} // namespace
