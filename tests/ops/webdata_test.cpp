// Sending and deleting WEB-interface data, against simulated controllers on loopback.
#include "ServiceFixture.h"
#include "UploadFile.h"
#include "WebDataOps.h"

namespace {

using WebData = ServiceOpsTest;

// Runs the send operation on the fake main window with the three files and passes its result on;
// the tests below expect false when it stops at a message box before any controller is reached.
bool sent(FakeMain& main, const WebDataFiles& files) {
    return runs<SendWebData>(main, files);
}

// The delete operation takes no files; false is expected only when it stops at a message box, as
// with an empty list.
bool deleted(FakeMain& main) {
    return runs<DeleteWebData>(main);
}

// The files come in the order registration, monitor, other. Type 17 takes the first and 31 the
// second; any other type takes the third, whether or not it lies in 16..53. IsWEBDataCtrlType
// holds exactly for 16..53 inclusive, checked over every byte value.
TEST(WebDataDecisions, FileOfAType) {
    const WebDataFiles files{QStringLiteral("mg"), QStringLiteral("mq"), QStringLiteral("other")};
    const struct {
        int type;
        const char* file;
    } cases[] = {{17, "mg"},    {31, "mq"},    {16, "other"}, {20, "other"}, {53, "other"},
                 {65, "other"}, {66, "other"}, {5, "other"},  {0, "other"},  {255, "other"}};
    for (const auto& c : cases)
        EXPECT_EQ(files.of(c.type), c.file) << c.type;
    for (int type = 0; type < 256; ++type)
        EXPECT_EQ(IsWEBDataCtrlType(type), type >= 16 && type <= 53) << type;
}

// The shown name is what follows the last '/', '\\' or ':' in any mix, so
// "/mnt/share\\sub/x:y.bin" gives "y.bin". A path that ends in a separator, or an empty path,
// shows nothing.
TEST(WebDataDecisions, FileNameInAStatus) {
    const struct {
        const char* path;
        const char* shown;
    } cases[] = {
        {"/home/op/web/Lang_ru.bin", "Lang_ru.bin"},
        {"C:\\Data\\MG36_Lang_en.bin", "MG36_Lang_en.bin"},
        {"D:Lang_de.bin", "Lang_de.bin"},
        {"/mnt/share\\sub/x:y.bin", "y.bin"},
        {"Lang.bin", "Lang.bin"},
        {"/web/", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(statusFileName(QString::fromUtf8(c.path)), QString::fromUtf8(c.shown)) << c.path;
}

// Blocks of at most 256 bytes led by 1 and the position flag; the controller puts the file back
// together.
TEST_F(WebData, BlocksOfAFile) {
    // A file of N bytes goes out in ceil(N/256) blocks, so 600 is 256+256+88. The flag is 1 for
    // the first block when more follow, 0 for a middle one and 2 for the last. A one-block file
    // carries only 2, and an empty file sends no block yet still ends "- OK".
    const struct {
        int size;
        std::vector<int> blocks; // file bytes per block
        std::vector<int> flags;
    } cases[] = {
        {0, {}, {}},
        {1, {1}, {2}},
        {256, {256}, {2}},
        {257, {256, 1}, {1, 2}},
        {600, {256, 256, 88}, {1, 0, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // Each case starts with no simulated controllers and a blank window record, so the
        // controller made next is the only line, index 0.
        sims.clear();
        main.window.lines.clear();
        main.window.pauses.clear();
        main.window.selections.clear();
        // Type 20 is not 17 or 31, so this line takes the third file of the set.
        sim::SimController& ctrl = controller(2, 20);
        const QString path = file(QStringLiteral("Lang_ru.bin"), c.size);
        ASSERT_TRUE(sent(main, {{}, {}, path}));

        QStringList statuses{"Connecting...", "Start session - OK"};
        int count = 0;
        // The running total gives one status per block; for 600 bytes: 256, 512, then 600 byte.
        for (int n : c.blocks)
            statuses << QStringLiteral("Lang_ru.bin %1 byte").arg(count += n);
        statuses << QStringLiteral("Lang_ru.bin %1 byte - OK").arg(c.size);
        EXPECT_EQ(main.window.lines[0].statuses, statuses);

        const auto requests = requestsOf(ctrl, CmdFamilyCnfg, CmdTypeUplWebData);
        ASSERT_EQ(requests.size(), c.blocks.size());
        for (size_t i = 0; i < requests.size(); ++i) {
            // Each request is the block's file bytes plus the two leading bytes, the 1 and the
            // flag.
            EXPECT_EQ(requests[i].realSize, c.blocks[i] + 2);
            EXPECT_EQ(uint8_t(requests[i].data[0]), 1);
            EXPECT_EQ(uint8_t(requests[i].data[1]), c.flags[i]);
            EXPECT_TRUE(requests[i].checkOk);
        }
        if (c.size > 0) {
            ASSERT_EQ(ctrl.files().size(), 1u);
            EXPECT_EQ(ctrl.files()[0].lead, 1);
            EXPECT_TRUE(ctrl.files()[0].complete);
            EXPECT_EQ(ctrl.files()[0].data, contentOf(path));
        }
        // A pause of 1 follows each block and 100 ends the line; an empty file leaves only the
        // 100.
        std::vector<int> pauses(c.blocks.size(), 1);
        pauses.push_back(100);
        EXPECT_EQ(main.window.pauses, pauses);
        EXPECT_EQ(main.window.selections, std::vector<int>({0}));
        EXPECT_FALSE(main.client18902.Connected());
    }
}

TEST_F(WebData, EachRowToItsTypes) {
    sim::SimController& mg = controller(2, 17);
    sim::SimController& mq = controller(3, 31);
    sim::SimController& other = controller(4, 20);
    const WebDataFiles files{file("MG36_Lang_ru.bin", 300), file("MQ36_Lang_ru.bin", 40),
                             file("Lang_ru.bin", 700)};
    // Each controller must receive only the file of its own type's row. The 40-byte monitor file
    // fits one block.
    ASSERT_TRUE(sent(main, files));
    const std::pair<sim::SimController*, QString> received[] = {
        {&mg, files.registration}, {&mq, files.monitor}, {&other, files.other}};
    for (const auto& [ctrl, path] : received) {
        ASSERT_EQ(ctrl->files().size(), 1u);
        EXPECT_EQ(ctrl->files()[0].data, contentOf(path));
    }
    EXPECT_EQ(main.window.lines[1].statuses.last(), "MQ36_Lang_ru.bin 40 byte - OK");
    // Every line selected in turn: the last one stays selected.
    EXPECT_EQ(main.window.selections, std::vector<int>({0, 1, 2}));
    EXPECT_EQ(main.window.selected, 2);
}

// The path is used without the blanks and control characters around it, as every chosen path.
TEST_F(WebData, PathWithoutBlanksAndControlCharactersAround) {
    sim::SimController& c = controller(2, 20);
    const QString path = file("Lang_ru.bin", 30);
    // " \x01\t" before and "\x1f\r\n" after the path are dropped before the file is opened, so the
    // controller gets the plain file's content.
    ASSERT_TRUE(
        sent(main, {{}, {}, QStringLiteral(" \x01\t") + path + QStringLiteral("\x1f\r\n")}));
    ASSERT_EQ(c.files().size(), 1u);
    EXPECT_EQ(c.files()[0].data, contentOf(path));
    EXPECT_EQ(main.window.lines[0].statuses.last(), "Lang_ru.bin 30 byte - OK");
}

// Every line needs the file of its row, also one that receives nothing.
TEST_F(WebData, FileTestOverEveryLine) {
    // Type 5 lies outside 16..53, yet the check still asks for its row's file.
    sim::SimController& old = controller(2, 5);
    sim::SimController& mg = controller(3, 17);
    const QString mgFile = file("MG36_Lang_ru.bin", 10);
    EXPECT_FALSE(sent(main, {mgFile, {}, {}}));
    ASSERT_EQ(main.window.boxes.size(), 1u);
    EXPECT_EQ(main.window.boxes[0].text, "Data file is not specified for the selected controller.");
    EXPECT_EQ(main.window.boxes[0].caption, "Information");
    EXPECT_EQ(main.window.boxes[0].flags, 0x40u);
    EXPECT_EQ(main.window.journal,
              QStringList({"select 0", "box Information: Data file is not "
                                       "specified for the selected controller."}));
    EXPECT_FALSE(sent(main, {{}, {}, QStringLiteral("Lang.bin")}));
    EXPECT_EQ(main.window.selections, std::vector<int>({0, 1}));
    EXPECT_EQ(mg.connections() + old.connections(), 0);

    // Blanks count as a file in the test, and as none when the line's turn comes.
    main.window.selections.clear();
    ASSERT_TRUE(sent(main, {mgFile, {}, QStringLiteral("  ")}));
    EXPECT_EQ(old.connections(), 0);
    EXPECT_TRUE(main.window.lines[0].statuses.isEmpty());
    ASSERT_EQ(mg.files().size(), 1u);
    EXPECT_EQ(main.window.selections, std::vector<int>({0, 1}));

    // An empty list.
    main.window.lines.clear();
    main.window.boxes.clear();
    // With no lines, the empty-list box comes whatever files are given.
    EXPECT_FALSE(sent(main, {mgFile, mgFile, mgFile}));
    ASSERT_EQ(main.window.boxes.size(), 1u);
    EXPECT_EQ(main.window.boxes[0].text, "List of controllers is empty");
}

// A failure ends its own controller only; the next one gets a connection of its own.
TEST_F(WebData, FailuresEndTheirLineOnly) {
    // The controller's password "1234" does not match, so this line fails at connection. The
    // breaking controller answers the first block with a default reply and refuses the second with
    // code 5.
    sim::SimController& locked = controller(2, 20, "1234");
    sim::SimController& breaking = controller(3, 21);
    sim::SimController& good = controller(4, 22);
    sim::SimReply refuse;
    refuse.code = 0x05;
    breaking.queueReply(CmdFamilyCnfg, CmdTypeUplWebData, {});
    breaking.queueReply(CmdFamilyCnfg, CmdTypeUplWebData, refuse);
    const QString path = file("Lang_ru.bin", 600);
    ASSERT_TRUE(sent(main, {{}, {}, path}));

    EXPECT_EQ(main.window.lines[0].statuses,
              QStringList({"Connecting...", "Connection failure - invalid password"}));
    EXPECT_TRUE(requestsOf(locked, CmdFamilyCnfg, CmdTypeUplWebData).empty());
    EXPECT_EQ(main.window.lines[1].statuses,
              QStringList({"Connecting...", "Start session - OK", "Lang_ru.bin 256 byte",
                           "Connection failure, controller response: code 5 (wrong resource "
                           "number)"}));
    EXPECT_EQ(requestsOf(breaking, CmdFamilyCnfg, CmdTypeUplWebData).size(), 2u);
    ASSERT_EQ(good.files().size(), 1u);
    EXPECT_EQ(good.files()[0].data, contentOf(path));
    EXPECT_EQ(good.connections(), 1);
    EXPECT_TRUE(good.requests().front().passwordOk);
    // 100 after the locked line's failure; 1 after breaking's first block and 100 after its
    // refusal; then 1, 1, 1 for good's three blocks of the 600-byte file and 100 at its end.
    EXPECT_EQ(main.window.pauses, std::vector<int>({100, 1, 100, 1, 1, 1, 100}));
    // It ends at 0 here, where the last line succeeded; in the delete test, whose last line fails
    // on its password, it ends at 0x80.
    EXPECT_EQ(main.connectCtrlErrorCode, 0);
}

// The file is read after the session: one that cannot be read fails that line, whose message
// (two lines here, through the file's name) becomes one line in lower case.
TEST_F(WebData, UnreadableFileAfterTheSession) {
    sim::SimController& c = controller(2, 20);
    // No file has this name. The CR LF inside it becomes ", " in the status, and the whole
    // message, folder included, is lowered.
    const QString path = folderPath() + QStringLiteral("Lang\r\nRU.bin");
    ASSERT_TRUE(sent(main, {{}, {}, path}));
    EXPECT_EQ(main.window.lines[0].statuses,
              QStringList({"Connecting...", "Start session - OK",
                           "Connection failure, the file \"" + folderPath().toLower() +
                               "lang, ru.bin\" cannot be read: no such file or directory"}));
    EXPECT_EQ(c.connections(), 1);
    EXPECT_TRUE(requestsOf(c, CmdFamilyCnfg, CmdTypeUplWebData).empty());
    // Only the closing 100: the read failed before any block went out.
    EXPECT_EQ(main.window.pauses, std::vector<int>({100}));

    // A folder is no file either.
    main.window.pauses.clear();
    // A folder passes the path check but fails at reading, like a missing file.
    ASSERT_TRUE(sent(main, {{}, {}, folder.path()}));
    EXPECT_TRUE(main.window.lines[0].statuses.last().startsWith(
        "Connection failure, the file \"" + folder.path().toLower() + "\" cannot be read: "));
}

// Only types 16..53 are cleared: 5 and 65 get no connection and no status, and 31 is in range but
// fails on its password.
TEST_F(WebData, DeleteOnTypes16To53Only) {
    sim::SimController& web = controller(2, 20);
    sim::SimController& old = controller(3, 5);
    sim::SimController& newer = controller(4, 65);
    sim::SimController& locked = controller(5, 31, "1234");
    // A connection left open before is closed first.
    main.client18902.SetHost(QStringLiteral("127.0.0.2"));
    main.client18902.Connect();
    ASSERT_TRUE(deleted(main));

    EXPECT_EQ(main.window.lines[0].statuses, QStringList({"Connecting...", "Start session - OK",
                                                          "Clear WEB-interface data - OK"}));
    const auto clear = requestsOf(web, CmdFamilyCnfg, CmdTypeClearWebData);
    ASSERT_EQ(clear.size(), 1u);
    EXPECT_EQ(clear[0].connection, 2);
    EXPECT_TRUE(clear[0].checkOk);
    EXPECT_EQ(old.connections() + newer.connections(), 0);
    EXPECT_TRUE(main.window.lines[1].statuses.isEmpty());
    EXPECT_TRUE(main.window.lines[2].statuses.isEmpty());
    EXPECT_EQ(main.window.lines[3].statuses.last(), "Connection failure - invalid password");
    EXPECT_TRUE(requestsOf(locked, CmdFamilyCnfg, CmdTypeClearWebData).empty());
    EXPECT_EQ(main.connectCtrlErrorCode, 0x80);
    // No pause, not even after the failure; every line selected in turn.
    EXPECT_TRUE(main.window.pauses.empty());
    EXPECT_EQ(main.window.selections, std::vector<int>({0, 1, 2, 3}));
    EXPECT_FALSE(main.client18902.Connected());

    main.window.lines.clear();
    EXPECT_FALSE(deleted(main));
    ASSERT_EQ(main.window.boxes.size(), 1u);
    EXPECT_EQ(main.window.boxes[0].text, "List of controllers is empty");
}

} // namespace
