// The main window's commands that talk to controllers, wired to their operations: each run
// against simulated controllers on loopback through the real window.
#include "FirmwareFileRows.h"
#include "MainOperationsFixture.h"
#include "MainRules.h"
#include "MessageBox.h"
#include "testenv.h"
#include "widgets.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

TEST_F(MainOperations, FirmwareVersionsButtonReadsEveryLine) {
    controller(2, 17);
    controller(3, 96, 45);
    listThem();
    // 600 high from the outer edge of its frame.
    fm->resize(fm->width(), 600 - (fm->frameGeometry().height() - fm->height()));
    // The resize goes through the event loop; without processing events, the frame geometry read
    // next could still hold the old height.
    QApplication::processEvents();
    ASSERT_EQ(fm->frameGeometry().height(), 600);
    // Sampling of the window starts here, so during() reports what the window looked like while
    // the operation started by the click was in progress.
    watchDuring();
    child<QPushButton>(fm, "bFirmwareVersions")->click();

    EXPECT_EQ(column(2), QStringList({"1.0.2.0", "1.0.3.0"}));
    EXPECT_EQ(column(1), QStringList({QString::fromUtf16(u"Firmware version - \u041E\u041A"),
                                      QString::fromUtf16(u"Firmware version - \u041E\u041A")}));
    // The read fills in the controller record behind each line as well as its text, so the second
    // line's hardware version is checked directly on that record.
    EXPECT_EQ(list()->item(1)->ctrl()->FHWCtrlVersion, 1);
    // While it ran: busy, the command off, the window not closable.
    ASSERT_TRUE(during().seen);
    EXPECT_TRUE(during().busy);
    EXPECT_FALSE(during().versionsEnabled);
    EXPECT_FALSE(during().closed);
    EXPECT_TRUE(fm->isVisible());
    // At the end: not busy, line 0 selected, its groups shown, the window grown for them.
    EXPECT_FALSE(fm->commandExecute());
    EXPECT_TRUE(child<QPushButton>(fm, "bFirmwareVersions")->isEnabled());
    // The operation ends by selecting the first line, whatever was selected before; the groups
    // that then show belong to that line.
    EXPECT_EQ(list()->firstSelected(), list()->item(0));
    EXPECT_TRUE(child<WebDataGroup>(fm, "gbWEBData")->isVisible());
    EXPECT_TRUE(child<FontsGroup>(fm, "gbFonts")->isVisible());
    // 674 is what HeightForGroupBoxes gives for a 600-high window with both groups shown, as the
    // WindowHeight cases below also list.
    EXPECT_EQ(fm->frameGeometry().height(), 674);
}

TEST_F(MainOperations, DefaultAddressesButtonReadsEveryLineAfterTheVersions) {
    // Boxes the window raises are collected here rather than shown, so their number, text and
    // caption can be checked.
    MessageBoxScript boxes;
    controller(2, 3);
    controller(3, 64, 45);
    listThem();
    // Before any versions have been read, the command refuses with a single box, and the first
    // line stays selected.
    child<QPushButton>(fm, "bFactoryIPAddresses")->click();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text,
              "Firmware versions are required for identifying of default IP-addresses");
    EXPECT_EQ(list()->firstSelected(), list()->item(0));

    child<QPushButton>(fm, "bFirmwareVersions")->click();
    // Only the second line is selected, to show that the command still runs over every line and
    // afterwards selects the first.
    list()->setItemSelected(list()->item(1), true);
    list()->setItemSelected(list()->item(0), false);
    watchDuring();
    child<QPushButton>(fm, "bFactoryIPAddresses")->click();
    EXPECT_EQ(column(3), QStringList({"192.168.7.2", "192.168.7.3"}));
    EXPECT_EQ(column(1), QStringList({"Default IP-address - OK", "Default IP-address - OK"}));
    ASSERT_TRUE(during().seen);
    EXPECT_TRUE(during().busy);
    EXPECT_EQ(list()->firstSelected(), list()->item(0));
    // Still one box: the second run, with the versions known, raised none.
    EXPECT_EQ(boxes.boxes().size(), 1u);
}

TEST_F(MainOperations, EmptyListGivesTheBox) {
    MessageBoxScript boxes;
    // Both commands are called straight away with no lines listed, and each raises a box.
    fm->bFirmwareVersionsClick();
    fm->bFactoryIPAddressesClick();
    // Two boxes, one per command; only the one from the addresses command is checked.
    ASSERT_EQ(boxes.boxes().size(), 2u);
    EXPECT_EQ(boxes.boxes()[1].text, "List of controllers is empty");
    EXPECT_EQ(boxes.boxes()[1].caption, "Information");
}

TEST_F(MainOperations, PasswordFieldMasksWhatIsTyped) {
    EXPECT_EQ(child<QLineEdit>(fm, "edPassword")->echoMode(), QLineEdit::Password);
}

// ---------------------------------------------------------------------------------------------
// Firmware files and flashing
// ---------------------------------------------------------------------------------------------
QString writeImage(const QString& name, const QByteArray& versionField, int size = 0x7100) {
    // Writes a filler image of size bytes under the test's temporary folder and returns its full
    // path.
    const QString dir = testenv::tempDir() + QStringLiteral("/images");
    QDir().mkpath(dir);
    // Every byte is 0x5A except the version field. The default size 0x7100 is 28928 bytes, the
    // count the flashing test expects in its status text.
    QByteArray image(size, '\x5A');
    // The four-byte field spans 0x7014 to 0x7017, so it is written only when the image reaches
    // 0x7018 bytes. For the 100-byte files below, versionField is ignored and the file holds no
    // version.
    if (size >= 0x7018)
        image.replace(0x7014, 4, versionField);
    QFile f(dir + QLatin1Char('/') + name);
    // EXPECT, not ASSERT: gtest's fatal assertions can only be used in functions returning void.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(image);
    // f's destructor closes the file on return, so the data is written out before the caller hands
    // the path to the window.
    return f.fileName();
}

TEST_F(MainOperations, FirmwareFileRowsAfterStartUp) {
    EXPECT_EQ(fm->windowTitle(), "Firmware Update Program");
    EXPECT_EQ(child<WebDataGroup>(fm, "gbWEBData")->title(), " WEB-interface local data ");
    EXPECT_EQ(child<FontsGroup>(fm, "gbFonts")->title(), " Ravex-MG36 controller fonts  ");
    // Each firmware row is found by its tag n through the object names Panel<n>, LabeledEdit<n>,
    // Label_<n> and SpeedButton_<n>.
    const struct {
        int n;
        const char* label;
        const char* version;
    } rows[] = {
        {39, "Ravex-MD38.2", "MD38_61374.bin. Version"},
        {42, "Ravex-MG36.2", "ORVAN_61374.bin. Version"},
        {45, "Controllers Ravex-MH/D37.2 and Ravex-MH32.2", "MHD37_61374.bin. Version"},
        {47, "Controllers Ravex-MH/D37.2 and Ravex-MH32.2", "MHD37_61374_v1.bin. Version"},
    };
    int top = -1;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.n);
        auto* panel = fm->findChild<FirmwareFileRow*>(QStringLiteral("Panel%1").arg(r.n));
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->property("Tag").toInt(), r.n);
        EXPECT_EQ(panel->height(), 78);
        EXPECT_GT(panel->y(), top); // stacked from the top: 39, 42, 45, 47
        top = panel->y();
        auto* edit = fm->findChild<QLineEdit*>(QStringLiteral("LabeledEdit%1").arg(r.n));
        ASSERT_NE(edit, nullptr);
        EXPECT_TRUE(edit->text().isEmpty());
        EXPECT_TRUE(edit->isReadOnly());
        // The edit sits at (10, 24) in its panel and stops 41 pixels short of the panel's width;
        // the button starts exactly where the edit ends.
        EXPECT_EQ(edit->geometry().topLeft(), QPoint(10, 24));
        EXPECT_EQ(edit->width(), panel->width() - 41);
        EXPECT_EQ(panel->editLabel()->text(), QString::fromUtf8(r.label));
        auto* label = fm->findChild<QLabel*>(QStringLiteral("Label_%1").arg(r.n));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QString::fromUtf8(r.version));
        auto* button = fm->findChild<QWidget*>(QStringLiteral("SpeedButton_%1").arg(r.n));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->x(), edit->x() + edit->width());
    }
    // The tags are not consecutive: 46 has no row.
    EXPECT_EQ(fm->findChild<QWidget*>(QStringLiteral("Panel46")), nullptr);
}

TEST_F(MainOperations, ChoosingAFirmwareFileReadsItsVersion) {
    FirmwareFileRow* row = fm->firmwareRows()->row(39);
    ASSERT_NE(row, nullptr);
    // Marking the row first shows that choosing a file clears the mark: afterwards the label is
    // back to normal weight at 8 points.
    row->setHighlighted(true);
    const QString file =
        writeImage(QStringLiteral("MD38_61374.bin"), QByteArray::fromHex("01020304"));
    // answerFileDialog queues the answer for the next file dialog and returns a record of the
    // dialog that opened: its object name, its filters and whether it opened at all.
    const auto chosen = answerFileDialog(file);
    row->button()->click();
    EXPECT_EQ(chosen->name, "odFirmwareFile");
    // The filter admits only the file name shown in the row's label.
    EXPECT_EQ(chosen->filters, QStringList({"MD38_61374.bin (MD38_61374.bin)"}));
    EXPECT_EQ(row->fileEdit()->text(), file);
    // The field bytes 01 02 03 04, taken in file order as most significant first, give 0x01020304
    // = 16909060. The text lists the same bytes from last to first, 4.3.2.1.
    EXPECT_EQ(row->versionLabel()->text(), "MD38_61374.bin. Version 4.3.2.1");
    EXPECT_EQ(UpdCtrlModel(39).VersionPO, "4.3.2.1");
    EXPECT_EQ(UpdCtrlModel(39).VersionPOInt, 16909060);
    EXPECT_FALSE(row->editLabel()->font().bold());
    EXPECT_EQ(row->editLabel()->font().pointSize(), 8);

    // Cancelled: nothing changes. A file too short for its version field: a box, nothing changes.
    const auto cancelled = answerFileDialog(QString());
    row->button()->click();
    // The dialog did open; the checks after the short file show that the cancel kept the path and
    // the version.
    EXPECT_TRUE(cancelled->opened);
    MessageBoxScript boxes;
    // 100 bytes is below 0x7018, so this file holds no version field.
    const QString shortFile = writeImage(QStringLiteral("MD38_61374.bin.short"), {}, 100);
    answerFileDialog(shortFile);
    row->button()->click();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_TRUE(boxes.boxes()[0].text.contains("is too short to hold a firmware version"));
    // The path, the label and the model keep the values from the first choice.
    EXPECT_EQ(row->fileEdit()->text(), file);
    EXPECT_EQ(row->versionLabel()->text(), "MD38_61374.bin. Version 4.3.2.1");
    EXPECT_EQ(UpdCtrlModel(39).VersionPO, "4.3.2.1");

    // A file larger than an upload can send (3 GiB, taking no room on disk): its box at once,
    // nothing changes.
    const QString largeFile = writeImage(QStringLiteral("MD38_61374.bin.large"), {}, 100);
    // 3 << 30 is 3221225472 bytes, above the 2147483647 limit quoted in the box. A sparse file
    // spares the test from writing that much.
    ASSERT_TRUE(testenv::makeSparse(largeFile, int64_t(3) << 30));
    answerFileDialog(largeFile);
    row->button()->click();
    ASSERT_EQ(boxes.boxes().size(), 2u);
    EXPECT_EQ(boxes.boxes()[1].text,
              QStringLiteral("The file \"%1\" cannot be read: it is larger than 2147483647 bytes")
                  .arg(largeFile));
    EXPECT_EQ(row->fileEdit()->text(), file);
    EXPECT_EQ(UpdCtrlModel(39).VersionPO, "4.3.2.1");
    QFile::remove(largeFile);
}

TEST_F(MainOperations, FlashButtonFlashesEveryLine) {
    MessageBoxScript boxes;
    // Both controllers share the third argument 45, and the row checked below is the one tagged
    // 45.
    sim::SimController& first = controller(2, 64, 45);
    sim::SimController& second = controller(3, 96, 45);
    listThem();
    child<QPushButton>(fm, "bFirmwareVersions")->click();
    child<QPushButton>(fm, "bFactoryIPAddresses")->click();
    // No file yet: the row is marked, nothing is sent.
    burn();
    // One box only, naming the model of the first line; the row to fill in is then marked bold, at
    // 10 points and in red.
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "For model \"Model 64\"\r\nfirmware file is not specified.");
    FirmwareFileRow* row = fm->firmwareRows()->row(45);
    EXPECT_TRUE(row->editLabel()->font().bold());
    EXPECT_EQ(row->editLabel()->font().pointSize(), 10);
    EXPECT_EQ(row->editLabel()->palette().color(QPalette::WindowText), QColor(Qt::red));

    const QString file =
        writeImage(QStringLiteral("MHD37_61374.bin"), QByteArray::fromHex("09000000"));
    answerFileDialog(file);
    row->button()->click();
    // Choosing a file clears the mark again.
    EXPECT_FALSE(row->editLabel()->font().bold());
    watchDuring();
    burn();
    // No further box: with the file given, both lines are flashed.
    EXPECT_EQ(boxes.boxes().size(), 1u);
    ASSERT_TRUE(during().seen);
    EXPECT_TRUE(during().busy);
    EXPECT_FALSE(during().closed);
    // Each simulated controller must hold one complete upload equal, byte for byte, to the file on
    // disk.
    QFile image(file);
    ASSERT_TRUE(image.open(QIODevice::ReadOnly));
    const QByteArray bytes = image.readAll();
    for (const sim::SimController* c : {&first, &second}) {
        ASSERT_EQ(c->files().size(), 1u);
        EXPECT_TRUE(c->files()[0].complete);
        EXPECT_EQ(c->files()[0].data, bytes);
    }
    // 28928 is the default image size 0x7100 from writeImage.
    EXPECT_EQ(column(1), QStringList({"Loaded 28928 byte - OK", "Loaded 28928 byte - OK"}));
    // As with the versions command, the first line ends up selected and the busy flag is cleared.
    EXPECT_EQ(list()->firstSelected(), list()->item(0));
    EXPECT_FALSE(fm->commandExecute());
}

TEST(WindowHeight, GrowsForTheShownGroupBoxes) {
    // Each case gives a starting height, which of the two groups is shown and the expected result.
    // The group heights passed are 223 for the WEB-data group and 201 for the fonts group.
    const struct {
        int height;
        bool web, fonts;
        int expected;
    } cases[] = {
        {600, true, true, 674},  {600, false, true, 600},  {400, false, true, 451},
        {400, true, false, 473}, {400, false, false, 400}, {700, true, true, 700},
        {674, true, true, 674},
    };
    // The cases fit a floor of 250 plus the heights of the shown groups: 250 + 223 + 201 = 674,
    // 250 + 223 = 473, 250 + 201 = 451. A window already at or above its floor (700, 674, or 600
    // with only fonts) keeps its height, and with no group shown 400 stays 400.
    for (const auto& c : cases)
        EXPECT_EQ(HeightForGroupBoxes(c.height, 223, c.web, 201, c.fonts), c.expected)
            << c.height << " " << c.web << c.fonts;
}

} // namespace
