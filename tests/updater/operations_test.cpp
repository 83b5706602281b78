// The main window's commands that talk to controllers, wired to their operations: each run
// against simulated controllers on loopback through the real window.
#include "MainOperationsFixture.h"
#include "updMainRules.h"
#include "updMessageBox.h"

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

TEST_F(MainOperations, FirmwareVersionsButtonReadsEveryLine) {
    controller(2, 17);
    controller(3, 96, 45);
    listThem();
    // 600 high from the outer edge of its frame.
    fm->resize(fm->width(), 600 - (fm->frameGeometry().height() - fm->height()));
    QApplication::processEvents();
    ASSERT_EQ(fm->frameGeometry().height(), 600);
    watchDuring();
    fm->bFirmwareVersions->click();

    EXPECT_EQ(column(2), QStringList({"1.0.2.0", "1.0.3.0"}));
    EXPECT_EQ(column(1), QStringList({QString::fromUtf16(u"Firmware version - \u041E\u041A"),
                                      QString::fromUtf16(u"Firmware version - \u041E\u041A")}));
    EXPECT_EQ(fm->lvCtrls->item(1)->ctrl()->FHWCtrlVersion, 1);
    // While it ran: busy, the command off, the window not closable.
    ASSERT_TRUE(during().seen);
    EXPECT_TRUE(during().busy);
    EXPECT_FALSE(during().versionsEnabled);
    EXPECT_FALSE(during().closed);
    EXPECT_TRUE(fm->isVisible());
    // At the end: not busy, line 0 selected, its groups shown, the window grown for them.
    EXPECT_FALSE(fm->commandExecute());
    EXPECT_TRUE(fm->bFirmwareVersions->isEnabled());
    EXPECT_EQ(fm->lvCtrls->firstSelected(), fm->lvCtrls->item(0));
    EXPECT_TRUE(fm->gbWEBData->isVisible());
    EXPECT_TRUE(fm->gbFonts->isVisible());
    EXPECT_EQ(fm->frameGeometry().height(), 674);
}

TEST_F(MainOperations, DefaultAddressesButtonReadsEveryLineAfterTheVersions) {
    MessageBoxScript boxes;
    controller(2, 3);
    controller(3, 64, 45);
    listThem();
    fm->bFactoryIPAddresses->click();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text,
              "Firmware versions are required for identifying of default IP-addresses");
    EXPECT_EQ(fm->lvCtrls->firstSelected(), fm->lvCtrls->item(0));

    fm->bFirmwareVersions->click();
    fm->lvCtrls->setItemSelected(fm->lvCtrls->item(1), true);
    fm->lvCtrls->setItemSelected(fm->lvCtrls->item(0), false);
    watchDuring();
    fm->bFactoryIPAddresses->click();
    EXPECT_EQ(column(3), QStringList({"192.168.7.2", "192.168.7.3"}));
    EXPECT_EQ(column(1), QStringList({"Default IP-address - OK", "Default IP-address - OK"}));
    ASSERT_TRUE(during().seen);
    EXPECT_TRUE(during().busy);
    EXPECT_EQ(fm->lvCtrls->firstSelected(), fm->lvCtrls->item(0));
    EXPECT_EQ(boxes.boxes().size(), 1u);
}

TEST_F(MainOperations, EmptyListGivesTheBox) {
    MessageBoxScript boxes;
    fm->bFirmwareVersionsClick();
    fm->bFactoryIPAddressesClick();
    ASSERT_EQ(boxes.boxes().size(), 2u);
    EXPECT_EQ(boxes.boxes()[1].text, "List of controllers is empty");
    EXPECT_EQ(boxes.boxes()[1].caption, "Information");
}

TEST_F(MainOperations, PasswordFieldMasksWhatIsTyped) {
    EXPECT_EQ(fm->edPassword->echoMode(), QLineEdit::Password);
}

TEST(WindowHeight, GrowsForTheShownGroupBoxes) {
    const struct {
        int height;
        bool web, fonts;
        int expected;
    } cases[] = {
        {600, true, true, 674},  {600, false, true, 600},  {400, false, true, 451},
        {400, true, false, 473}, {400, false, false, 400}, {700, true, true, 700},
        {674, true, true, 674},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HeightForGroupBoxes(c.height, 223, c.web, 201, c.fonts), c.expected)
            << c.height << " " << c.web << c.fonts;
}

} // namespace
