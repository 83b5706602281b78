// Font sets, the folder pick and the font upload, against simulated controllers on loopback.
#include "FontOps.h"
#include "ServiceFixture.h"

#include <QDir>

namespace {

// The five-file set expected for types 17 and 65, in the order fontSetOf returns it; the last name
// is spelled with a capital "BD".
const QStringList Five = {"UTFarial26.bin", "UTFarial39.bin", "UTFgazeta54.bin", "UTFgazeta104.bin",
                          "UTFarialBD32.bin"};
// The three-file set for types 31 and 66: "bd32" in lower case, and arial39 comes last rather than
// second.
const QStringList Three = {"UTFarial26.bin", "UTFarialbd32.bin", "UTFarial39.bin"};

// Gathers the names in set order, so a whole set is compared with Five or Three in one
// expectation.
QStringList namesOf(const FontSet& set) {
    QStringList out;
    for (const FontFile& f : set.files)
        out << f.name;
    return out;
}

// Collects the long-box flags in set order, matched position by position against the names from
// namesOf.
std::vector<bool> longBoxesOf(const FontSet& set) {
    std::vector<bool> out;
    for (const FontFile& f : set.files)
        out.push_back(f.longBox);
    return out;
}

// Expected text of a box for a file whose longBox flag is set; it differs from shortBox only by
// the tail after the name.
QString longBox(const QString& name) {
    return "Fonts have been successfully loaded from file " + name +
           ". \r\rClick OK button to continue.";
}
QString shortBox(const QString& name) {
    return "Fonts have been successfully loaded from file " + name + ".";
}

// ---------------------------------------------------------------------------------------------
// Decisions
// ---------------------------------------------------------------------------------------------
TEST(FontDecisions, SetOfAType) {
    // Types 17 and 65 share one set, and its first three files get the long box.
    for (const int type : {17, 65}) {
        EXPECT_EQ(namesOf(fontSetOf(type)), Five);
        EXPECT_EQ(longBoxesOf(fontSetOf(type)),
                  std::vector<bool>({true, true, true, false, false}));
        EXPECT_EQ(fontListMissingText(type),
                  "Font files are missing from the list. The following files should be in the "
                  "list:\r\rUTFarial26.bin, UTFarial39.bin, UTFgazeta54.bin, UTFgazeta104.bin, "
                  "UTFarialBD32.bin.");
    }
    // Types 31 and 66 share the three-file set; only its first two files get the long box.
    for (const int type : {31, 66}) {
        EXPECT_EQ(namesOf(fontSetOf(type)), Three);
        EXPECT_EQ(longBoxesOf(fontSetOf(type)), std::vector<bool>({true, true, false}));
        EXPECT_EQ(fontListMissingText(type),
                  "Font files are missing from the list. The following files should be in the "
                  "list:\r\rUTFarial26.bin, UTFarialbd32.bin, UTFarial39.bin.");
    }
    // The neighbours of every set type and both ends of the byte range have no set.
    for (const int type : {0, 16, 18, 30, 32, 64, 67, 255})
        EXPECT_TRUE(fontSetOf(type).files.empty()) << type;
    // Over all 256 values IsFontCtrlType agrees with having a non-empty set, so the two decisions
    // cannot drift apart.
    for (int type = 0; type < 256; ++type)
        EXPECT_EQ(IsFontCtrlType(type), !fontSetOf(type).files.empty()) << type;
}

// The cases show "Select folder" removed in any letter case wherever it occurs, and otherwise the
// last component dropped; for example "/home/Select folder/x/Select folder" gives "/home//x/", and
// a bare file name gives "/".
TEST(FontDecisions, FolderOfADialogPath) {
    const struct {
        const char* path;
        const char* folder;
    } cases[] = {
        {"/home/op/fonts/Select folder", "/home/op/fonts/"},
        {"/home/op/fonts/UTFarial26.bin", "/home/op/fonts/"},
        {"/home/op/fonts/select folder", "/home/op/fonts/"},
        {"/home/Select folder/x/Select folder", "/home//x/"},
        {"/UTFarial26.bin", "/"},
        {"UTFarial26.bin", "/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fontFolderOf(QString::fromUtf8(c.path)), QString::fromUtf8(c.folder)) << c.path;
}

TEST(FontDecisions, ListCheck) {
    // Builds list lines as a folder prefix plus each set name, in the given order.
    const auto paths = [](const QString& folder, const QStringList& names) {
        QStringList out;
        for (const QString& n : names)
            out << folder + n;
        return out;
    };
    const QStringList five = paths("/f/", Five);
    const QStringList three = paths("/f/", Three);
    // Each case pairs a controller type and list lines with whether the list fits that type's set.
    const struct {
        int type;
        QStringList lines;
        bool fits;
    } cases[] = {
        {17, five, true},
        {65, five, true},
        {31, five, false},
        {31, three, true},
        {66, three, true},
        {17, three, false},
        {17, five.mid(0, 4), false},
        {17, five + QStringList{"/f/x.bin"}, false},
        {17, {five[1], five[0], five[2], five[3], five[4]}, false},
        {17,
         paths("/F/", {"UTFARIAL26.BIN", "utfarial39.bin", "UTFGazeta54.bin", "UTFgazeta104.bin",
                       "utfarialbd32.bin"}),
         true},
        // The key is sought anywhere in the line, folder included.
        {31, {"/arial26/a", "/arialbd32/b", "/arial39/c"}, true},
        {16, {}, true},
        {16, five, false},
    };
    // The cases show that a list fits only with exactly the set's count, in set order and with
    // letter case ignored; a type without a set fits only an empty list.
    for (const auto& c : cases)
        EXPECT_EQ(fontListMatches(c.type, c.lines), c.fits)
            << c.type << " " << c.lines.join(' ').toStdString();
}

// Each expected box is written as "L name" or "S name": the letter gives the box kind, and the
// rest is the set's spelling of the name, not the line's (so "UTFARIALBD32.BIN" gives
// "UTFarialBD32.bin").
TEST(FontDecisions, ConfirmationBoxOfAListLine) {
    const struct {
        int type;
        const char* line;
        const char* box; // nullptr: none
    } cases[] = {
        {17, "/f/UTFarial26.bin", "L UTFarial26.bin"},
        {17, "/f/UTFarial39.bin", "L UTFarial39.bin"},
        {65, "/f/UTFgazeta54.bin", "L UTFgazeta54.bin"},
        {17, "/f/UTFgazeta104.bin", "S UTFgazeta104.bin"},
        {17, "/f/UTFARIALBD32.BIN", "S UTFarialBD32.bin"},
        {31, "/f/UTFarial26.bin", "L UTFarial26.bin"},
        {66, "/f/UTFarialBD32.bin", "L UTFarialbd32.bin"},
        {31, "/f/UTFarial39.bin", "S UTFarial39.bin"},
        {31, "/f/UTFgazeta54.bin", nullptr},
        {17, "/f/other.bin", nullptr},
        {20, "/f/UTFarial26.bin", nullptr},
        // The first key of the set's order that the line holds names the file.
        {17, "/arial26/UTFgazeta54.bin", "L UTFarial26.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The same file can get different boxes by type: UTFarial39.bin is long for 17, where it
        // is second in the set, but short for 31, where it is third.
        const auto box = fontConfirmation(c.type, QString::fromUtf8(c.line));
        // ASSERT ends only this case's iteration body on a mismatch, so a box that should not
        // exist is never dereferenced below.
        ASSERT_EQ(box.has_value(), c.box != nullptr);
        if (!box)
            continue;
        const QString expected = QString::fromUtf8(c.box);
        EXPECT_EQ(box->longBox, expected.startsWith('L'));
        // mid(2) strips the kind letter and its blank, leaving the file name.
        EXPECT_EQ(box->fileName, expected.mid(2));
        EXPECT_EQ(fontConfirmationText(*box),
                  box->longBox ? longBox(expected.mid(2)) : shortBox(expected.mid(2)));
    }
}

// ---------------------------------------------------------------------------------------------
// Folder pick
// ---------------------------------------------------------------------------------------------
using FontPick = ServiceOpsTest;

TEST_F(FontPick, FindsTheSetInTheChosenFolder) {
    for (const QString& n : Five)
        file(n, 10);
    // Through the preset name or any file of the folder.
    for (const QString& chosen :
         {folderPath() + "Select folder", folderPath() + "UTFgazeta54.bin"}) {
        // The chosen path may be the preset "Select folder" name or any file in the folder; both
        // lead to the same folder and the same full paths in set order.
        const FontFolderPick five = pickFontFiles(17, chosen);
        EXPECT_TRUE(five.missing.isEmpty());
        QStringList expected;
        for (const QString& n : Five)
            expected << folderPath() + n;
        EXPECT_EQ(five.paths, expected);
    }
    // The three-file set's "UTFarialbd32.bin" is the folder's "UTFarialBD32.bin", by its real
    // name.
    const FontFolderPick three = pickFontFiles(31, folderPath() + "Select folder");
    // Only "UTFarialBD32.bin" exists here, so the lower-case set name is matched without regard to
    // case, and the folder's own spelling is returned.
    EXPECT_EQ(three.paths,
              QStringList({folderPath() + "UTFarial26.bin", folderPath() + "UTFarialBD32.bin",
                           folderPath() + "UTFarial39.bin"}));
    // Where both are there, the exact name.
    file("UTFarialbd32.bin", 3);
    // Once both spellings exist, each set takes its exact spelling: position 1 of the three-file
    // set and position 4 of the five-file set.
    EXPECT_EQ(pickFontFiles(31, folderPath() + "x").paths[1], folderPath() + "UTFarialbd32.bin");
    EXPECT_EQ(pickFontFiles(17, folderPath() + "x").paths[4], folderPath() + "UTFarialBD32.bin");
    // A name typed onto the folder's own name ("fontsSelect folder") names the folder above:
    // nothing is found there, whatever the letter case.
    QString glued = folderPath();
    // Dropping the trailing slash glues the preset name onto the folder's name. The first missing
    // file reported is the set's first, because the search follows set order.
    glued.chop(1);
    EXPECT_EQ(pickFontFiles(17, glued + "Select folder").missing, "UTFarial26.bin");
    // A type without a set finds nothing and misses nothing.
    const FontFolderPick none = pickFontFiles(20, folderPath() + "Select folder");
    // A type without a set returns an empty pick with no missing name, so a caller cannot tell it
    // apart from success by `missing` alone.
    EXPECT_TRUE(none.paths.isEmpty());
    EXPECT_TRUE(none.missing.isEmpty());
}

TEST_F(FontPick, NamesTheFirstMissingFile) {
    for (const char* n : {"UTFarial26.bin", "UTFarial39.bin", "UTFgazeta104.bin"})
        file(n, 10);
    // A folder of a set file's name is no file.
    ASSERT_TRUE(QDir(folder.path()).mkdir("UTFarialBD32.bin"));
    // Set order decides which file is reported: gazeta54 (third) is named before arialBD32
    // (fifth), which exists only as a directory.
    FontFolderPick pick = pickFontFiles(17, folderPath() + "Select folder");
    EXPECT_EQ(pick.missing, "UTFgazeta54.bin");
    // When any file is missing, no partial path list is returned.
    EXPECT_TRUE(pick.paths.isEmpty());
    EXPECT_EQ(fontFileMissingText(pick.missing),
              "Font file is not found in the selected folder UTFgazeta54.bin");
    // A file in a different letter case satisfies gazeta54, so the directory-shadowed file becomes
    // the first missing one.
    file("utfgazeta54.BIN", 10);
    EXPECT_EQ(pickFontFiles(17, folderPath() + "Select folder").missing, "UTFarialBD32.bin");
    // The missing name is spelled as in the asked-for set, not as in the other set or the folder.
    EXPECT_EQ(pickFontFiles(31, folderPath() + "Select folder").missing, "UTFarialbd32.bin");
}

// ---------------------------------------------------------------------------------------------
// Upload
// ---------------------------------------------------------------------------------------------
class FontUpload : public ServiceOpsTest {
protected:
    // The five files of the set in the folder, the second one 257 bytes long.
    QStringList fiveFiles() {
        QStringList out;
        // With 256-byte blocks, 300 takes two blocks, 257 takes two, 10 takes one, 0 takes none
        // and 513 takes three, as the statuses below show.
        const int sizes[] = {300, 257, 10, 0, 513};
        for (int i = 0; i < Five.size(); ++i)
            out << file(Five[i], sizes[i]);
        return out;
    }
    QStringList threeFiles() {
        QStringList out;
        for (const QString& n : Three)
            out << file(n, 100);
        return out;
    }
    bool upload(const QStringList& files) {
        // Records each list index the operation reports while sending, across every controller in
        // turn.
        return runs<SendFonts>(main, files, [this](int j) { highlighted.push_back(j); });
    }
    QStringList boxTexts() const {
        QStringList out;
        for (const FakeBox& b : main.window.boxes)
            out << b.text;
        return out;
    }
    // Cleared only when the fixture is rebuilt, so it holds the indexes from every upload in a
    // test.
    std::vector<int> highlighted;
};

// Only the controllers of the selected line's type get the fonts; one box after each file.
TEST_F(FontUpload, EveryControllerOfTheSelectedType) {
    sim::SimController& first = controller(2, 17);
    sim::SimController& newer = controller(3, 65);
    sim::SimController& old = controller(4, 5);
    sim::SimController& second = controller(5, 17);
    const QStringList files = fiveFiles();
    main.window.selected = 0;
    ASSERT_TRUE(upload(files));

    for (sim::SimController* c : {&first, &second}) {
        const std::vector<sim::SimFile> got = c->files();
        ASSERT_EQ(got.size(), 4u); // the empty file sends no block
        // Leads are 1-based list positions. The empty fourth file (lead 4) is absent, so leads 1,
        // 2, 3 and 5 pair with file positions 0, 1, 2 and 4.
        const int leads[] = {1, 2, 3, 5};
        const int positions[] = {0, 1, 2, 4};
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].lead, leads[i]);
            EXPECT_TRUE(got[i].complete);
            EXPECT_EQ(got[i].data, contentOf(files[positions[i]]));
        }
        // Each controller gets one connection for all its files.
        EXPECT_EQ(c->connections(), 1);
    }
    EXPECT_EQ(newer.connections() + old.connections(), 0);
    // The 257-byte font at position 2: a full block and one of a single byte.
    std::vector<sim::SimRequest> second2;
    // data[0] holds the lead, so this keeps the blocks of the second file.
    for (const sim::SimRequest& r : requestsOf(first, CmdFamilyCnfg, CmdTypeUplOrvanFont))
        if (uint8_t(r.data[0]) == 2)
            second2.push_back(r);
    ASSERT_EQ(second2.size(), 2u);
    // 258 is the lead byte, the block number and 256 data bytes; the final block carries 2 + 1
    // bytes, and block numbers start at 1.
    EXPECT_EQ(second2[0].realSize, 258);
    EXPECT_EQ(uint8_t(second2[0].data[1]), 1);
    EXPECT_EQ(second2[1].realSize, 3);
    EXPECT_EQ(uint8_t(second2[1].data[1]), 2);
    EXPECT_EQ(second2[1].data[2], contentOf(files[1]).back());

    const QStringList fiveBoxes = {longBox(Five[0]), longBox(Five[1]), longBox(Five[2]),
                                   shortBox(Five[3]), shortBox(Five[4])};
    // One box per file for each of the two controllers; the empty file still gets its box.
    EXPECT_EQ(boxTexts(), fiveBoxes + fiveBoxes);
    for (const FakeBox& b : main.window.boxes) {
        EXPECT_EQ(b.caption, "Information");
        EXPECT_EQ(b.flags, 0x40u);
    }
    // The indexes restart at 0 for each controller and include the empty file's index 3.
    EXPECT_EQ(highlighted, std::vector<int>({0, 1, 2, 3, 4, 0, 1, 2, 3, 4}));
    // The operation selects each line in turn, leaving the selection on the last one.
    EXPECT_EQ(main.window.selections, std::vector<int>({0, 1, 2, 3}));
    EXPECT_EQ(main.window.selected, 3);
    // Progress statuses carry the running byte count per block; the empty file goes straight to
    // its OK status.
    EXPECT_EQ(main.window.lines[0].statuses,
              QStringList({"Connecting...", "Start session - OK", "UTFarial26.bin 256 byte",
                           "UTFarial26.bin 300 byte", "UTFarial26.bin 300 byte - OK",
                           "UTFarial39.bin 256 byte", "UTFarial39.bin 257 byte",
                           "UTFarial39.bin 257 byte - OK", "UTFgazeta54.bin 10 byte",
                           "UTFgazeta54.bin 10 byte - OK", "UTFgazeta104.bin 0 byte - OK",
                           "UTFarialBD32.bin 256 byte", "UTFarialBD32.bin 512 byte",
                           "UTFarialBD32.bin 513 byte", "UTFarialBD32.bin 513 byte - OK"}));
    EXPECT_TRUE(main.window.lines[1].statuses.isEmpty());
    // Each block: its progress, the events, 1 ms. After the file: the OK status, the events,
    // 1 ms, then 4000 ms, then its box.
    const qsizetype blocks = main.window.journal.indexOf("status 0: UTFarial39.bin 256 byte");
    ASSERT_GE(blocks, 0);
    EXPECT_EQ(main.window.journal.mid(blocks, 11),
              QStringList({"status 0: UTFarial39.bin 256 byte", "events", "pause 1",
                           "status 0: UTFarial39.bin 257 byte", "events", "pause 1",
                           "status 0: UTFarial39.bin 257 byte - OK", "events", "pause 1",
                           "pause 4000", "box Information: " + longBox(Five[1])}));
    EXPECT_FALSE(main.client18902.Connected());
}

// The boxes follow the type the controller reports in its session.
TEST_F(FontUpload, BoxesByTheTypeAfterTheSession) {
    sim::SimController& mq = controller(2, 31);
    controller(3, 17);
    sim::SimReply reportsMonitor;
    reportsMonitor.typeByte = 31;
    // The controller listed as 17 reports 31 in its session reply.
    sims[1]->setReply(CmdFamilyCnfg, CmdTypeStartsSession, reportsMonitor);
    main.window.selected = 0;
    ASSERT_TRUE(upload(threeFiles()));
    EXPECT_EQ(boxTexts(), QStringList({longBox(Three[0]), longBox(Three[1]), shortBox(Three[2])}));
    EXPECT_EQ(mq.files().size(), 3u);

    // A five-file list sent to a controller listed as 17 that reports 31: the three-file set's
    // keys and names decide.
    main.window.boxes.clear();
    main.window.selected = 1;
    ASSERT_TRUE(upload(fiveFiles()));
    // The type-31 keys decide. arial26 gives a long box; arial39 is third in that set, so its box
    // is short; the gazeta files match no key; "UTFarialBD32.bin" matches arialbd32 and is named
    // "UTFarialbd32.bin".
    EXPECT_EQ(boxTexts(), QStringList({longBox("UTFarial26.bin"), shortBox("UTFarial39.bin"),
                                       longBox("UTFarialbd32.bin")}));
    // All four non-empty files are still sent, even those that get no box.
    EXPECT_EQ(sims[1]->files().size(), 4u);
}

// A list line is used without the blanks and control characters around it, as every chosen
// path.
TEST_F(FontUpload, LineWithoutBlanksAndControlCharactersAround) {
    sim::SimController& c = controller(2, 31);
    QStringList files = threeFiles();
    const QString path = files[1];
    // Blanks and control characters are wrapped around the path on both sides; the file is still
    // read from the bare path.
    files[1] = QStringLiteral(" \x01\t") + path + QStringLiteral("\x1f\r\n");
    main.window.selected = 0;
    ASSERT_TRUE(upload(files));
    ASSERT_EQ(c.files().size(), 3u);
    EXPECT_EQ(c.files()[1].data, contentOf(path));
    EXPECT_TRUE(main.window.lines[0].statuses.contains("UTFarialbd32.bin 100 byte - OK"))
        << main.window.lines[0].statuses.join(" | ").toStdString();
}

TEST_F(FontUpload, FailuresEndTheirControllerOnly) {
    controller(2, 17, "1234");
    sim::SimController& partly = controller(3, 17);
    sim::SimController& good = controller(4, 17);
    const QStringList files = fiveFiles();
    main.window.selected = 0;
    // Built directly, rather than through upload, so that a file can be removed between ready()
    // and run().
    SendFonts op(main.context(), files);
    ASSERT_TRUE(op.ready());
    // A file taken away after the pick: the files before it are sent and confirmed.
    ASSERT_TRUE(QFile::remove(files[2]));
    op.run();

    EXPECT_EQ(main.window.lines[0].statuses,
              QStringList({"Connecting...", "Connection failure - invalid password"}));
    // The expected status holds the removed path in lower case.
    EXPECT_EQ(main.window.lines[1].statuses.last(),
              "Connection failure, the file \"" + files[2].toLower() +
                  "\" cannot be read: no such file or directory");
    // The status just before the failure is the second file's OK, so files before the missing one
    // were sent and confirmed.
    EXPECT_EQ(main.window.lines[1].statuses.mid(main.window.lines[1].statuses.size() - 2, 1),
              QStringList({"UTFarial39.bin 257 byte - OK"}));
    EXPECT_EQ(main.window.lines[2].statuses, main.window.lines[1].statuses);
    EXPECT_EQ(partly.files().size(), 2u);
    EXPECT_EQ(good.files().size(), 2u);
    // Boxes for the files that reached a controller; none for the first one.
    const QStringList confirmed = {longBox(Five[0]), longBox(Five[1])};
    EXPECT_EQ(boxTexts(), confirmed + confirmed);
    // Three pauses of 100 ms, as many as the controllers that end in failure here.
    EXPECT_EQ(std::count(main.window.pauses.begin(), main.window.pauses.end(), 100), 3);
    // The error code is 0 afterwards, although the first controller refused the password.
    EXPECT_EQ(main.connectCtrlErrorCode, 0);
}

TEST_F(FontUpload, RefusedBeforeAnythingIsSent) {
    EXPECT_FALSE(upload(fiveFiles()));
    ASSERT_EQ(main.window.boxes.size(), 1u);
    EXPECT_EQ(main.window.boxes[0].text, "List of controllers is empty");

    sim::SimController& mq = controller(2, 31);
    sim::SimController& mg = controller(3, 17);
    main.window.boxes.clear();
    // A five-file list with a type-31 line selected.
    main.window.selected = 0;
    EXPECT_FALSE(upload(fiveFiles()));
    ASSERT_EQ(main.window.boxes.size(), 1u);
    EXPECT_EQ(main.window.boxes[0].text, fontListMissingText(31));
    EXPECT_EQ(main.window.boxes[0].caption, "Information");
    EXPECT_EQ(main.window.boxes[0].flags, 0x40u);
    // No selection: nothing, not even a box.
    main.window.selected = -1;
    EXPECT_FALSE(upload(fiveFiles()));
    EXPECT_EQ(main.window.boxes.size(), 1u);
    EXPECT_EQ(mq.connections() + mg.connections(), 0);
    EXPECT_TRUE(main.window.selections.empty());
}

} // namespace
