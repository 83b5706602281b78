// The main window's formatting, WEB-data and font commands and their groups, wired to their
// operations: each run against simulated controllers on loopback through the real window.
#include "MainOperationsFixture.h"
#include "MessageBox.h"
#include "TcpClient.h"
#include "widgets.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

// Adds to the main-window fixture a temporary folder for the files a test writes, and helpers that
// select one line, report the selected line and read the font list.
class ServiceCommands : public MainOperations {
protected:
    void SetUp() override {
        MainOperations::SetUp();
        // Files are created inside folder, so a temporary directory that could not be made ends
        // the test before any step depends on it.
        ASSERT_TRUE(folder.isValid());
    }
    QPushButton* formatButton() const { return fm->findChild<QPushButton*>("bFormat"); }
    // Clears first, so that exactly one line is selected: the one given.
    void select(int line) {
        list()->clearSelection();
        list()->setItemSelected(list()->item(line), true);
    }
    int selectedLine() const {
        // Returns -1 when no line is selected, so a lost selection shows up as a distinct value in
        // the checks.
        const CtrlListItem* sel = list()->firstSelected();
        return sel ? sel->index() : -1;
    }
    QString file(const QString& name, int size) {
        const QString path = folder.path() + QLatin1Char('/') + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // Fills the file with size bytes, each one the low seven bits of size. Only the length
        // matters here, since the status texts report it.
        f.write(QByteArray(size, char(size & 0x7F)));
        return path;
    }
    // Returns the text of every entry in the font file list, top to bottom.
    QStringList fontList() const {
        QStringList out;
        for (int i = 0; i < child<QListWidget>(fm, "lbORVAKFontFiles")->count(); ++i)
            out << child<QListWidget>(fm, "lbORVAKFontFiles")->item(i)->text();
        return out;
    }

    // Removes itself, and the files written into it, when the fixture is destroyed.
    QTemporaryDir folder;
};

// ---------------------------------------------------------------------------------------------
// Format
// ---------------------------------------------------------------------------------------------
TEST_F(ServiceCommands, FormatButtonFormatsTheSelectedLine) {
    // Two lines: the command acts only on the selected one, here the second.
    sim::SimController& other = controller(2, 17);
    sim::SimController& panel = controller(3, 11);
    listThem();
    QPushButton* format = formatButton();
    ASSERT_NE(format, nullptr);

    // Lines but none selected: nothing happens.
    list()->clearSelection();
    // Both status texts stay empty, and neither simulated controller is connected to.
    format->click();
    EXPECT_EQ(column(1), QStringList({"", ""}));
    EXPECT_EQ(other.connections() + panel.connections(), 0);

    select(1);
    watchDuring();
    format->click();
    EXPECT_EQ(column(1), QStringList({"", "Format controller - OK"}));
    // The panel sees two requests, the last on port 18902; the other controller sees no connection
    // at all.
    ASSERT_EQ(panel.requests().size(), 2u);
    EXPECT_EQ(panel.requests().back().port, 18902);
    EXPECT_EQ(other.connections(), 0);
    ASSERT_TRUE(during().seen);
    EXPECT_TRUE(during().busy);
    // Unlike the WEB-data transfer, formatting shows the hourglass while it runs, and hides it
    // again afterwards.
    EXPECT_TRUE(during().hourglass);
    EXPECT_FALSE(during().closed);
    EXPECT_FALSE(fm->commandExecute());
    EXPECT_FALSE(WaitCursor::shown());
    // Formatting keeps the selection on the line it acted on instead of moving it to the first
    // line, and it leaves the client on port 18902 disconnected.
    EXPECT_EQ(selectedLine(), 1);
    EXPECT_FALSE(fm->client18902().Connected());
}

// ---------------------------------------------------------------------------------------------
// WEB-interface data
// ---------------------------------------------------------------------------------------------
TEST_F(ServiceCommands, WEBDataGroupRows) {
    WebDataGroup* g = child<WebDataGroup>(fm, "gbWEBData");
    // Each row of the group: its label, the label's caption, its browse button and its path edit,
    // all found by object name inside the group.
    const struct {
        const char* label;
        const char* caption;
        const char* button;
        const char* edit;
    } rows[] = {
        {"laOrvanWEBFileName", "File for Ravex-MG36", "sbLoadOrvanWEBFileName",
         "edOrvanWEBFileName"},
        {"laVisualCtrlWEBFileName", "File for Ravex-MQ36", "sbLoadVisualCtrlWEBFileName",
         "edVisualCtrlWEBFileName"},
        {"laWEBFileName", "File for other controllers", "sbLoadWEBFileName", "edWEBDataFileName"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        auto* label = g->findChild<QLabel*>(r.label);
        auto* button = g->findChild<QToolButton*>(r.button);
        auto* edit = g->findChild<QLineEdit*>(r.edit);
        ASSERT_TRUE(label && button && edit);
        EXPECT_EQ(label->text(), r.caption);
        EXPECT_EQ(button->text(), "...");
        // Each edit is disabled and starts empty, so a path gets in only through its browse
        // button.
        EXPECT_FALSE(edit->isEnabled());
        EXPECT_TRUE(edit->text().isEmpty());
        // Since the edits are always disabled, this pair of palette colours decides how every path
        // field looks.
        EXPECT_EQ(edit->palette().color(QPalette::Disabled, QPalette::Base),
                  edit->palette().color(QPalette::Disabled, QPalette::Button));
    }
    // The group's member pointer and the window-wide lookup by name must give the same widget, so
    // code using either one reaches the same button.
    EXPECT_EQ(g->bSendWEBData, child<QPushButton>(fm, "bSendWEBData"));
    EXPECT_EQ(child<QPushButton>(fm, "bSendWEBData")->text(), "Transfer");
    EXPECT_EQ(child<QPushButton>(fm, "bDeleteWEBData")->text(), "Delete");
}

TEST_F(ServiceCommands, WEBDataFilePickers) {
    controller(2, 17);
    listThem();
    select(0);
    // With the first line selected, the group is visible, so its buttons can be clicked.
    ASSERT_TRUE(child<WebDataGroup>(fm, "gbWEBData")->isVisible());
    // The common start of every filter; each row adds its own file pattern in parentheses.
    const QString web = QStringLiteral("Локализованные данные WEB-интерфейса ");
    const struct {
        QToolButton* button;
        QLineEdit* edit;
        const char* dialog;
        QString filter;
    } rows[] = {
        {child<WebDataGroup>(fm, "gbWEBData")->sbLoadOrvanWEBFileName,
         child<WebDataGroup>(fm, "gbWEBData")->edOrvanWEBFileName, "odOrvanWEBDataFile",
         web + "(MG36_Lang*.bin)"},
        {child<WebDataGroup>(fm, "gbWEBData")->sbLoadVisualCtrlWEBFileName,
         child<WebDataGroup>(fm, "gbWEBData")->edVisualCtrlWEBFileName, "odVisualCtrlWEBDataFile",
         web + "(MQ36_Lang*.bin)"},
        {child<WebDataGroup>(fm, "gbWEBData")->sbLoadWEBFileName,
         child<WebDataGroup>(fm, "gbWEBData")->edWEBDataFileName, "odWEBDataFile",
         web + "(Lang_*.bin)"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.dialog);
        // A file that does not exist is taken as well.
        const QString chosen = folder.path() + "/" + r.dialog + ".bin";
        // The dialog's answer is taken as the path, even though nothing has been written there.
        auto seen = answerFileDialog(chosen);
        r.button->click();
        // ASSERT: the name and the filters are only recorded if the dialog actually opened.
        ASSERT_TRUE(seen->opened);
        EXPECT_EQ(seen->name, r.dialog);
        EXPECT_EQ(seen->filters, QStringList({r.filter}));
        EXPECT_EQ(r.edit->text(), chosen);
        // Cancelled: the path stays.
        seen = answerFileDialog(QString());
        r.button->click();
        // A cancelled dialog still opened; only its empty answer is ignored.
        ASSERT_TRUE(seen->opened);
        EXPECT_EQ(r.edit->text(), chosen);
    }
}

// The transfer is busy like every other operation: no second command starts meanwhile.
TEST_F(ServiceCommands, WEBDataTransferButton) {
    // Three controllers, each taking one of the three files; the sizes 300, 30 and 3 show in the
    // results which file went where.
    sim::SimController& mg = controller(2, 17);
    sim::SimController& mq = controller(3, 31);
    sim::SimController& other = controller(4, 20);
    listThem();
    child<WebDataGroup>(fm, "gbWEBData")
        ->edOrvanWEBFileName->setText(file("MG36_Lang_ru.bin", 300));
    child<WebDataGroup>(fm, "gbWEBData")
        ->edVisualCtrlWEBFileName->setText(file("MQ36_Lang_ru.bin", 30));
    child<WebDataGroup>(fm, "gbWEBData")->edWEBDataFileName->setText(file("Lang_ru.bin", 3));
    // Only the first line is selected, yet the transfer goes to every line.
    select(0);
    // The callback runs while the transfer is in progress and tries to start a deletion and a
    // version read; the request check below shows that neither sent anything.
    watchDuring([this] {
        fm->bDeleteWEBDataClick();
        fm->bFirmwareVersionsClick();
    });
    child<QPushButton>(fm, "bSendWEBData")->click();

    EXPECT_EQ(column(1), QStringList({"MG36_Lang_ru.bin 300 byte - OK",
                                      "MQ36_Lang_ru.bin 30 byte - OK", "Lang_ru.bin 3 byte - OK"}));
    EXPECT_EQ(mg.files().at(0).data.size(), 300);
    EXPECT_EQ(mq.files().at(0).data.size(), 30);
    EXPECT_EQ(other.files().at(0).data.size(), 3);
    ASSERT_TRUE(during().seen);
    EXPECT_TRUE(during().busy);
    EXPECT_FALSE(during().versionsEnabled);
    // No hourglass during this transfer, and the groups are hidden while it runs.
    EXPECT_FALSE(during().hourglass);
    EXPECT_FALSE(during().groupsShown);
    EXPECT_FALSE(during().closed);
    // Every request a controller saw is either part of a session or the WEB-data upload, so no
    // clear or version request slipped in.
    for (const sim::SimController* c : {&mg, &mq, &other})
        for (const sim::SimRequest& r : c->requests())
            EXPECT_TRUE(r.session || r.type == CmdTypeUplWebData) << int(r.type);
    // The last line selected and the groups following it.
    EXPECT_EQ(selectedLine(), 2);
    EXPECT_TRUE(child<WebDataGroup>(fm, "gbWEBData")->isVisible());
    // The fonts group is hidden for the third line's controller, while the WEB-data group stays.
    EXPECT_FALSE(child<FontsGroup>(fm, "gbFonts")->isVisible());
    EXPECT_FALSE(fm->commandExecute());
    EXPECT_TRUE(child<QPushButton>(fm, "bSendWEBData")->isEnabled());

    // A line without its file: selected, with the box, and nothing sent.
    MessageBoxScript boxes;
    // Clearing the second edit leaves the second line without a file.
    child<WebDataGroup>(fm, "gbWEBData")->edVisualCtrlWEBFileName->clear();
    child<QPushButton>(fm, "bSendWEBData")->click();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "Data file is not specified for the selected controller.");
    // The command stops at the second line and selects it, and the fonts group shows for that
    // line.
    EXPECT_EQ(selectedLine(), 1);
    EXPECT_TRUE(child<FontsGroup>(fm, "gbFonts")->isVisible());
    // The second controller's one connection comes from the first transfer; the refused run opened
    // none.
    EXPECT_EQ(mq.connections(), 1);
}

TEST_F(ServiceCommands, WEBDataDeleteButton) {
    // Only the selected first line is cleared; the second controller is never connected to.
    sim::SimController& web = controller(2, 20);
    sim::SimController& old = controller(3, 5);
    listThem();
    select(0);
    watchDuring();
    child<QPushButton>(fm, "bDeleteWEBData")->click();
    EXPECT_EQ(column(1), QStringList({"Clear WEB-interface data - OK", ""}));
    // The last request the cleared controller saw is the clear command itself.
    EXPECT_EQ(web.requests().back().type, CmdTypeClearWebData);
    EXPECT_EQ(old.connections(), 0);
    ASSERT_TRUE(during().seen);
    EXPECT_TRUE(during().busy);
    EXPECT_FALSE(during().hourglass);
    EXPECT_TRUE(during().groupsShown); // the deletion leaves the groups as they are
    // The last line (type 5) selected: no group for it.
    EXPECT_EQ(selectedLine(), 1);
    // With the second line selected, the WEB-data group hides.
    EXPECT_FALSE(child<WebDataGroup>(fm, "gbWEBData")->isVisible());
    EXPECT_FALSE(fm->commandExecute());
}

// ---------------------------------------------------------------------------------------------
// Fonts
// ---------------------------------------------------------------------------------------------
TEST_F(ServiceCommands, FontsGroupParts) {
    // Each part is found inside the group, and the list and transfer button found there must be
    // the same widgets the window finds by name.
    FontsGroup* g = child<FontsGroup>(fm, "gbFonts");
    ASSERT_NE(g->findChild<QLabel*>("laLoadFontFileName"), nullptr);
    EXPECT_EQ(g->laLoadFontFileName->text(), "Fonts file list");
    EXPECT_EQ(g->findChild<QToolButton*>("sbLoadFontFileName"), g->sbLoadFontFileName);
    EXPECT_EQ(g->sbLoadFontFileName->text(), "...");
    EXPECT_EQ(g->findChild<QListWidget*>("lbORVAKFontFiles"),
              child<QListWidget>(fm, "lbORVAKFontFiles"));
    EXPECT_EQ(g->findChild<QPushButton*>("bSendOrvanFonts"),
              child<QPushButton>(fm, "bSendOrvanFonts"));
    EXPECT_EQ(child<QPushButton>(fm, "bSendOrvanFonts")->text(), "Transfer");
    // The font list shows paths that cannot be edited in place; these tests fill it through the
    // folder pick or through addItems.
    EXPECT_EQ(child<QListWidget>(fm, "lbORVAKFontFiles")->editTriggers(),
              QAbstractItemView::NoEditTriggers);
}

TEST_F(ServiceCommands, FontFolderPick) {
    controller(2, 17);
    controller(3, 31);
    listThem();
    // Five font files of 10 bytes each in the temporary folder; which of them enter the list
    // depends on the selected line's controller.
    const QStringList five = {"UTFarial26.bin", "UTFarial39.bin", "UTFgazeta54.bin",
                              "UTFgazeta104.bin", "UTFarialBD32.bin"};
    for (const QString& n : five)
        file(n, 10);
    const QString dir = folder.path() + "/";

    // The preset name confirmed inside the folder.
    select(0);
    ASSERT_TRUE(child<FontsGroup>(fm, "gbFonts")->isVisible());
    // The answer names no real file: what the pick uses is the folder part of the path.
    auto seen = answerFileDialog(dir + "Select folder");
    child<FontsGroup>(fm, "gbFonts")->sbLoadFontFileName->click();
    ASSERT_TRUE(seen->opened);
    EXPECT_EQ(seen->name, "odORVANFont");
    // The dialog offers the preset name Select folder, which the user confirms inside the chosen
    // folder.
    EXPECT_TRUE(seen->offered.endsWith("/Select folder")) << seen->offered.toStdString();
    // For the first line both name patterns are offered, and all five files enter the list in the
    // order 26, 39, gazeta54, gazeta104, BD32, not alphabetically.
    EXPECT_EQ(seen->filters,
              QStringList({"Registration controller fonts (UTFarial*.bin UTFgazeta*.bin)"}));
    QStringList expected;
    for (const QString& n : five)
        expected << dir + n;
    EXPECT_EQ(fontList(), expected);
    // A filled list enables the transfer button.
    EXPECT_TRUE(child<QPushButton>(fm, "bSendOrvanFonts")->isEnabled());

    // Any file of the folder for a monitor unit: its three files, "UTFarialbd32.bin" found as
    // "UTFarialBD32.bin".
    select(1);
    // For the second line any file in the folder will do; the list becomes the three arial files,
    // in the order 26, BD32, 39.
    seen = answerFileDialog(dir + "UTFgazeta54.bin");
    child<FontsGroup>(fm, "gbFonts")->sbLoadFontFileName->click();
    EXPECT_EQ(seen->filters, QStringList({"YJF Monitor fonts (UTFarial*.bin)"}));
    EXPECT_EQ(fontList(), QStringList({dir + "UTFarial26.bin", dir + "UTFarialBD32.bin",
                                       dir + "UTFarial39.bin"}));

    // A missing file: its box, the list kept; a cancelled dialog changes nothing either.
    MessageBoxScript boxes;
    // With one of the five files gone, the pick for the first line refuses: the box names the
    // missing file, and the three entries from the previous pick stay.
    QFile::remove(dir + "UTFgazeta54.bin");
    select(0);
    answerFileDialog(dir + "Select folder");
    child<FontsGroup>(fm, "gbFonts")->sbLoadFontFileName->click();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text,
              "Font file is not found in the selected folder UTFgazeta54.bin");
    EXPECT_EQ(boxes.boxes()[0].caption, "Information");
    EXPECT_EQ(boxes.boxes()[0].flags, 0x40u);
    EXPECT_EQ(fontList().size(), 3);
    // A cancelled dialog neither touches the list nor raises another box.
    answerFileDialog(QString());
    child<FontsGroup>(fm, "gbFonts")->sbLoadFontFileName->click();
    EXPECT_EQ(fontList().size(), 3);
    EXPECT_EQ(boxes.boxes().size(), 1u);
}

// While an operation runs, no file picker opens: the firmware rows, the WEB-data rows and the
// font folder stay as they are until it ends.
TEST_F(ServiceCommands, FilePickersRefuseWhileAnOperationRuns) {
    controller(2, 17);
    listThem();
    select(0);
    auto* web = child<WebDataGroup>(fm, "gbWEBData");
    // Two firmware rows, the three WEB-data rows and the font folder button.
    QToolButton* const buttons[] = {
        fm->findChild<QToolButton*>(QStringLiteral("SpeedButton_39")),
        fm->findChild<QToolButton*>(QStringLiteral("SpeedButton_47")),
        web->sbLoadOrvanWEBFileName,
        web->sbLoadVisualCtrlWEBFileName,
        web->sbLoadWEBFileName,
        child<FontsGroup>(fm, "gbFonts")->sbLoadFontFileName,
    };
    // Holding the scope keeps the window in the state of a running operation for the rest of the
    // test.
    auto scope = fm->CommandExecuteScope();
    for (QToolButton* button : buttons) {
        ASSERT_NE(button, nullptr);
        SCOPED_TRACE(button->objectName().toStdString());
        // The buttons stay enabled, so the refusal happens when they are clicked, and the dialog
        // never opens.
        ASSERT_TRUE(button->isEnabled());
        const auto seen = answerFileDialog(QString());
        button->click();
        EXPECT_FALSE(seen->opened);
    }
}

TEST_F(ServiceCommands, FontTransferButton) {
    // The first and third controllers share type 17; the second, type 65, takes no fonts and is
    // never connected to.
    sim::SimController& first = controller(2, 17);
    sim::SimController& newer = controller(3, 65);
    sim::SimController& second = controller(4, 17);
    listThem();
    QStringList files;
    for (const char* n : {"UTFarial26.bin", "UTFarial39.bin", "UTFgazeta54.bin", "UTFgazeta104.bin",
                          "UTFarialBD32.bin"})
        files << file(n, 20);
    // The list is filled directly, bypassing the folder pick, with five files of 20 bytes each.
    child<QListWidget>(fm, "lbORVAKFontFiles")->addItems(files);
    select(0);

    // Each confirmation box with the normal cursor, its file marked in the list.
    struct Box {
        QString text;
        bool hourglass;
        int row;
    };
    std::vector<Box> seen;
    // The hook records each confirmation's text, whether the hourglass was up and the list row
    // current at that moment, and it answers OK so the transfer continues.
    const MessageBoxHook previous =
        setMessageBoxHook([&](const QString& text, const QString&, unsigned) {
            seen.push_back({text, WaitCursor::shown(),
                            child<QListWidget>(fm, "lbORVAKFontFiles")->currentRow()});
            return IDOK;
        });
    watchDuring();
    child<QPushButton>(fm, "bSendOrvanFonts")->click();
    // Restored straight after the click, so later boxes in this test go to the previous handler
    // and not to this recorder.
    setMessageBoxHook(previous);

    // Ten boxes, one per file for each of the two receiving lines; i % 5 shows that the list row
    // runs from 0 to 4 for each line in turn.
    ASSERT_EQ(seen.size(), 10u);
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_FALSE(seen[i].hourglass) << i;
        EXPECT_EQ(seen[i].row, int(i % 5)) << i;
    }
    // The first box names the first file in the list.
    EXPECT_TRUE(seen[0].text.endsWith("UTFarial26.bin. \r\rClick OK button to continue."));
    EXPECT_EQ(first.files().size(), 5u);
    EXPECT_EQ(second.files().size(), 5u);
    EXPECT_EQ(newer.connections(), 0);
    ASSERT_TRUE(during().seen);
    EXPECT_TRUE(during().busy);
    // The hourglass is up during the transfer but hidden while each box waits for an answer.
    EXPECT_TRUE(during().hourglass);
    EXPECT_FALSE(during().groupsShown);
    EXPECT_FALSE(during().closed);
    // Each receiving line reports the last file sent, UTFarialBD32.bin of 20 bytes; the skipped
    // line stays empty.
    EXPECT_EQ(column(1),
              QStringList({"UTFarialBD32.bin 20 byte - OK", "", "UTFarialBD32.bin 20 byte - OK"}));
    EXPECT_EQ(selectedLine(), 2);
    EXPECT_TRUE(child<FontsGroup>(fm, "gbFonts")->isVisible());
    EXPECT_FALSE(WaitCursor::shown());
    EXPECT_FALSE(fm->commandExecute());

    // The list does not fit a monitor unit's set.
    MessageBoxScript boxes;
    // Only the type in the second line's record is changed, with no new read, which makes it a
    // monitor unit line for the next click.
    list()->item(1)->ctrl()->FCtrlType = 31;
    select(1);
    child<QPushButton>(fm, "bSendOrvanFonts")->click();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    // The box lists the three monitor files, the second spelled in lower case, and the check on
    // the second controller shows that nothing was sent.
    EXPECT_EQ(boxes.boxes()[0].text,
              "Font files are missing from the list. The following files should be in the "
              "list:\r\rUTFarial26.bin, UTFarialbd32.bin, UTFarial39.bin.");
    EXPECT_EQ(newer.connections(), 0);
}

} // namespace
