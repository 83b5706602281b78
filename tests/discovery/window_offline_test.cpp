// The Find controllers window without the network: a machine without local IPv4 addresses, so
// its broadcast searches send nothing. Creation, activation, settings, the enable rules that do
// not need a found controller, and closing.
#include "CtrlListView.h"
#include "Datagrams.h"
#include "gmvIpEdit.h"
#include "updCommon.h"
#include "updSelectCtrls_FM.h"
#include "widgets.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <memory>

namespace {

const QString Section = QStringLiteral("Brimvale");

class OfflineFindWindow : public ::testing::Test {
protected:
    void SetUp() override { QFile::remove(IniFile->FileName()); }

    // The window of a machine without local addresses, as the main window opens it: its
    // activation runs the first search, which has no interface to send from.
    void open() {
        fm = std::make_unique<TSelectCtrlFM>(nullptr, [](QList<NetInterfaceLine>&) {});
        fm->show();
        fm->FormActivate();
    }
    QAction* action(const char* name) const { return child<QAction>(fm, name); }

    std::unique_ptr<TSelectCtrlFM> fm;
};

TEST_F(OfflineFindWindow, ActivationRunsOnceWhenTheWindowOpens) {
    fm = std::make_unique<TSelectCtrlFM>(nullptr, [](QList<NetInterfaceLine>&) {});
    EXPECT_EQ(fm->objectName(), "SelectCtrlFM");
    EXPECT_EQ(fm->windowTitle(), "Find controllers");
    EXPECT_EQ(child<QLabel>(fm, "Panel2")->text(),
              "Allow to execute this program in your FireWall if the controller is not found!");
    EXPECT_EQ(child<QComboBox>(fm, "cbNetInterfaces")->count(), 1);
    fm->show();
    // The activation is queued from the first show.
    for (int i = 0; i < 20 && fm->statusText().isEmpty(); ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(fm->statusText(), "Controllers are not found");
    EXPECT_EQ(child<QLabel>(fm, "laCtrlCount")->text(), "Controllers - 0");
    EXPECT_EQ(fm->y(), 50);

    // The operator's choices are not undone by a later activation.
    child<QComboBox>(fm, "cbCtrlTypes")->setCurrentIndex(4);
    child<QLabel>(fm, "laCtrlCount")->setText("unchanged");
    fm->hide();
    fm->show();
    fm->FormActivate();
    QCoreApplication::processEvents();
    EXPECT_EQ(child<QComboBox>(fm, "cbCtrlTypes")->currentIndex(), 4);
    EXPECT_EQ(child<QLabel>(fm, "laCtrlCount")->text(), "unchanged");
}

struct SettingsCase {
    const char* what;
    int iface, timeOut, kind; // stored; INT_MIN: not stored
    int shownIface, shownTimeOut, shownKind;
};

// The interface indexes that need local addresses are the rig's (FindWindow tests).
TEST_F(OfflineFindWindow, SettingsAreReadClampedAndWritten) {
    const int none = INT_MIN;
    const SettingsCase cases[] = {
        {"nothing stored", none, none, none, 0, 3, 0},
        {"interface beyond the list", 1, 1, 0, 0, 1, 0},
        {"long time-out, kind beyond the list", 0, 45, 6, 0, 30, 0},
        {"time-out below 1", 0, 0, 1, 0, 1, 1},
        {"negative indexes", -1, 2, -2, -1, 2, -1},
    };
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(IniFile->FileName());
        if (c.iface != none)
            IniFile->WriteInteger(Section, QStringLiteral("NetInterfaceIndex"), c.iface);
        if (c.timeOut != none)
            IniFile->WriteInteger(Section, QStringLiteral("UDPTimeOut"), c.timeOut);
        if (c.kind != none)
            IniFile->WriteInteger(Section, QStringLiteral("TypeCtrlsIndex"), c.kind);
        open();
        EXPECT_EQ(child<QComboBox>(fm, "cbNetInterfaces")->currentIndex(), c.shownIface);
        EXPECT_EQ(child<QSpinBox>(fm, "speTimeOut")->value(), c.shownTimeOut);
        EXPECT_EQ(UDPTimeOutSec, c.shownTimeOut);
        EXPECT_EQ(child<QComboBox>(fm, "cbCtrlTypes")->currentIndex(), c.shownKind);
        EXPECT_FALSE(fm->configuration());
        EXPECT_EQ(action("acFind")->isEnabled(), c.shownIface >= 0);
        fm.reset();
    }

    // Changes reach the file when the window is destroyed, in the settings' order.
    QFile::remove(IniFile->FileName());
    open();
    child<QComboBox>(fm, "cbCtrlTypes")->setCurrentIndex(4);
    child<QSpinBox>(fm, "speTimeOut")->stepBy(6);
    EXPECT_EQ(UDPTimeOutSec, 9);
    EXPECT_EQ(IniFile->ReadInteger(Section, QStringLiteral("TypeCtrlsIndex"), -9), -9);
    fm.reset();
    EXPECT_EQ(IniFile->ReadInteger(Section, QStringLiteral("NetInterfaceIndex"), -9), 0);
    EXPECT_EQ(IniFile->ReadInteger(Section, QStringLiteral("TypeCtrlsIndex"), -9), 4);
    EXPECT_EQ(IniFile->ReadInteger(Section, QStringLiteral("UDPTimeOut"), -9), 9);
}

TEST_F(OfflineFindWindow, EnableRulesOfAnEmptyListAndTheAddressBox) {
    open();
    EXPECT_FALSE(action("acAddCurrentCtrl")->isEnabled());
    EXPECT_FALSE(action("acAddAllCtrls")->isEnabled());
    EXPECT_TRUE(action("acFind")->isEnabled());
    EXPECT_FALSE(action("acStop")->isEnabled());
    EXPECT_FALSE(action("acOtherConnUDP")->isEnabled());
    EXPECT_FALSE(action("acFindOnIPAddress")->isEnabled());
    EXPECT_TRUE(action("acCancel")->isEnabled());
    EXPECT_EQ(child<QPushButton>(fm, "btStop")->text(), "Stop search");

    // One field of the address box is enough; clearing all four disables the search again.
    fm->ipAddressEdit()->Field(0)->setText(QStringLiteral("10"));
    EXPECT_TRUE(action("acFindOnIPAddress")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(fm, "bFindOnIPAddress")->isEnabled());
    fm->ipAddressEdit()->Clear();
    EXPECT_FALSE(action("acFindOnIPAddress")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(fm, "bFindOnIPAddress")->isEnabled());

    // "Add" and "Add all" do nothing on an empty list, also past their disabled actions.
    fm->acAddCurrentCtrlExecute();
    fm->acAddAllCtrlsExecute();
    EXPECT_FALSE(fm->adding());
}

// Opened by the main window, the window is centred over it, also without a window manager; its
// activation then moves its top edge to 50 and leaves the left edge where it is.
TEST_F(OfflineFindWindow, PlacedCentredOverTheMainWindow) {
    QWidget owner;
    owner.setGeometry(160, 120, 1214, 762);
    owner.show();
    fm = std::make_unique<TSelectCtrlFM>(nullptr, [](QList<NetInterfaceLine>&) {});
    fm->placeOver(owner);
    fm->show();
    const QRect frame = fm->frameGeometry();
    const QRect ownerFrame = owner.frameGeometry();
    EXPECT_EQ(frame.center().x() - ownerFrame.center().x(), 0);
    EXPECT_LE(std::abs(frame.center().y() - ownerFrame.center().y()), 1);
    EXPECT_EQ(frame.left(), 160 + (1214 - frame.width()) / 2);

    fm->FormActivate();
    EXPECT_EQ(fm->frameGeometry().left(), frame.left());
    EXPECT_EQ(fm->y(), 50);
}

TEST_F(OfflineFindWindow, CloseWithoutASearchClosesAtOnce) {
    open();
    EXPECT_TRUE(fm->isVisible());
    child<QPushButton>(fm, "btCancel")->click();
    EXPECT_FALSE(fm->isVisible());
    EXPECT_EQ(fm->result(), QDialog::Rejected);
}

} // namespace
