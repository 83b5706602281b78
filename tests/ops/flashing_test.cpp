// Firmware files and flashing: the decisions as tables, and runs against simulated controllers
// on loopback that put the uploaded blocks together again.
#include "CtrlSession.h"
#include "FlashingOps.h"
#include "OpsFixture.h"
#include "RegularFile.h"
#include "Upload.h"
#include "printers.h"
#include "testenv.h"
#include "updSockets.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace {

// Deterministic test bytes that repeat every 256 positions; with seed 7 they start 7, 38, 69.
// Different seeds give different images of the same size, so a swapped or stale image shows up as
// a mismatch.
QByteArray pattern(int n, int seed = 7) {
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char((i * 31 + seed) & 0xFF);
    return b;
}

// An image that a row's dialog accepts for update type `updType`: `image` with `version` in its
// version field, lengthened with the pattern where it ends before the field.
QByteArray holdingVersion(QByteArray image, int updType, const QString& version) {
    // A negative offset means the update type has no version field, and the image is returned as
    // it was.
    const int at = firmwareVersionOffset(updType);
    if (at < 0)
        return image;
    // The field takes 4 bytes from `at`, so a shorter image is lengthened with pattern bytes to
    // exactly at + 4 bytes; an image that already reaches past the field keeps its length.
    if (image.size() < at + 4)
        image += pattern(at + 4 - int(image.size()));
    const QStringList numbers = version.split(QLatin1Char('.'));
    for (int i = 0; i < 4; ++i)
        image[at + i] = char(numbers.value(3 - i).toInt());
    return image;
}

// A file in a fresh folder of the test program's temporary folder.
QString writeFile(const QString& relative, const QByteArray& data) {
    const QString path = testenv::tempDir() + QLatin1Char('/') + relative;
    // mkpath creates every missing folder on the way, such as "check" or "f45". A failed open is
    // reported through EXPECT_TRUE, but the path is still returned.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(data);
    return path;
}

// ---------------------------------------------------------------------------------------------
// Decisions
// ---------------------------------------------------------------------------------------------
TEST(FlashDecisions, FirmwareFileCheck) {
    // One real file, a file inside a folder named after the expected file plus ".d", and a folder
    // named like another firmware file, so the cases can separate the name test from the existence
    // test.
    const QString dir = testenv::tempDir() + QStringLiteral("/check");
    const QString file = writeFile(QStringLiteral("check/MD38_61374.bin"), "x");
    const QString other = writeFile(QStringLiteral("check/MD38_61374.bin.d/other.bin"), "x");
    QDir().mkpath(dir + QStringLiteral("/MHD37_61374.bin"));
    // CheckFirmwareFile sees the disk only through this callback, and here only regular files
    // count as existing; a folder does not.
    const auto exists = [](const QString& p) { return QFileInfo(p).isFile(); };
    const struct {
        QString edit;
        const char* expected;
        FileCheck check;
    } cases[] = {
        {QString(), "MD38_61374.bin", FileCheck::NotSpecified},
        {QStringLiteral(" \t "), "MD38_61374.bin", FileCheck::NotSpecified},
        {file, "MD38_61374.bin", FileCheck::Ok},
        {QStringLiteral("  ") + file + QStringLiteral("\t"), "MD38_61374.bin", FileCheck::Ok},
        {file, "ORVAN_61374.bin", FileCheck::WrongModel},
        {file.toUpper(), "md38_61374.BIN", FileCheck::NotFound}, // case-blind name, no such file
        {file, "md38_61374.BIN", FileCheck::Ok},
        // A folder named like the expected file passes the name test.
        {other, "MD38_61374.bin", FileCheck::Ok},
        {dir + QStringLiteral("/gone/MD38_61374.bin"), "MD38_61374.bin", FileCheck::NotFound},
        // A folder is no file.
        {dir + QStringLiteral("/MHD37_61374.bin"), "MHD37_61374.bin", FileCheck::NotFound},
    };
    // The enum is compared as int, so a failure prints readable numbers; the streamed text names
    // the case.
    for (const auto& c : cases)
        EXPECT_EQ(int(CheckFirmwareFile(c.edit, QString::fromUtf8(c.expected), exists)),
                  int(c.check))
            << c.edit.toStdString() << " / " << c.expected;
}

TEST(FlashDecisions, RefusedBatch) {
    // Converts dotted text with the same StrToIP the controllers' versions go through, widened to
    // int64_t like the MAC.
    const auto version = [](const char* text) {
        return int64_t(TSocketJRV::StrToIP(QString::fromLatin1(text)));
    };
    const struct {
        int type;
        int64_t mac;
        const char* version;
        bool refused;
    } cases[] = {
        {18, 0x027D4E00AE00, "3.0.4.17", true},  {53, 0x027D4E00C6FE, "1.0.7.17", true},
        {16, 0x027D4E00B000, "9.9.4.17", true},  {18, 0x027D4E00C6FF, "3.0.4.17", false},
        {18, 0x027D4E00ADFF, "3.0.4.17", false}, {17, 0x027D4E00AE00, "3.0.4.17", false},
        {64, 0x027D4E00AE00, "3.0.4.17", false}, {15, 0x027D4E00AE00, "3.0.4.17", false},
        {18, 0x027D4E00AE00, "3.0.5.17", false}, {18, 0x027D4E00AE00, "3.0.4.18", false},
    };
    // Each false case differs from the first refused one in a single field: a MAC just past either
    // end, another type, or a version one step higher in its third or fourth number.
    for (const auto& c : cases)
        EXPECT_EQ(IsRefusedBatch(c.type, c.mac, version(c.version)), c.refused)
            << c.type << " " << std::hex << c.mac << " " << c.version;
}

TEST(FlashDecisions, VersionOrder) {
    const auto v = [](const char* text) { return TSocketJRV::StrToIP(QString::fromLatin1(text)); };
    const struct {
        const char* file;
        const char* ctrl;
        bool asks;
    } cases[] = {
        {"1.0.0.5", "2.0.0.4", false}, // the fourth number weighs most
        {"2.0.0.4", "1.0.0.5", true},     {"1.2.3.4", "1.2.3.4", false},
        {"1.0.0.5", "1.0.0.200", true}, // 200 is newer, not a negative number
        {"1.0.0.200", "1.0.0.5", false},  {"0.0.0.0", "0.0.0.1", true},
        {"9.9.9.254", "0.0.0.255", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileIsOlder(v(c.file), v(c.ctrl)), c.asks) << c.file << " vs " << c.ctrl;
}

TEST(FlashDecisions, PlanByControllerType) {
    // The plans differ in the offset where the network settings are written (-1 in newest, whose
    // image goes unchanged), the block size of 512 or 256, and two flags; a default FlashPlan is
    // what a type without a plan gets.
    const FlashPlan older{true, 0x4000, 512, true, false};
    const FlashPlan panels{true, 0x4000, 512, true, true};
    const FlashPlan mid{true, 0x1040, 256, true, false};
    const FlashPlan newer{true, 0x1040, 256, false, false};
    const FlashPlan newest{true, -1, 256, false, false};
    const FlashPlan none{};
    const struct {
        int type;
        FlashPlan plan;
    } cases[] = {{0, none},    {1, older}, {6, older},   {7, none},    {9, none},   {10, panels},
                 {12, panels}, {13, mid},  {14, mid},    {15, none},   {16, newer}, {53, newer},
                 {54, none},   {63, none}, {64, newest}, {96, newest}, {97, none},  {255, none}};
    // The types probe both ends of each range, e.g. 1 and 6 older, 7 none; 13 and 14 mid, 15 none;
    // 64 and 96 newest, 97 none.
    for (const auto& c : cases) {
        const FlashPlan p = FlashPlanFor(c.type);
        EXPECT_TRUE(p == c.plan) << "type " << c.type;
    }
}

TEST(FirmwareFiles, VersionOfAChosenImage) {
    const struct {
        QByteArray image;
        int updType;
        const char* text;
        int32_t integer;
    } cases[] = {
        {pattern(0x7014) + QByteArray::fromHex("01020304"), 39, "4.3.2.1", 16909060},
        {pattern(0x7014) + QByteArray::fromHex("c0000000") + pattern(9), 42, "0.0.0.192",
         -1073741824},
        {pattern(0x7014) + QByteArray(4, '\0'), 47, "0.0.0.0", 0},
        {pattern(0x1444) + QByteArray::fromHex("0a000001"), 12, "1.0.0.10", 0x0A000001},
    };
    for (const auto& c : cases) {
        const QString path = writeFile(QStringLiteral("image.bin"), c.image);
        const QString text = ReadImageVersion(path, c.updType);
        EXPECT_EQ(text, QString::fromLatin1(c.text));
        // Storing sets both the text and the integer of the model row, and the empty store
        // afterwards resets the row so that no version carries into the next case.
        StoreFileVersion(c.updType, text);
        EXPECT_EQ(UpdCtrlModel(c.updType).VersionPO, QString::fromLatin1(c.text));
        EXPECT_EQ(UpdCtrlModel(c.updType).VersionPOInt, c.integer);
        StoreFileVersion(c.updType, QString());
    }
    // Type 39 shows the name and the version; type 45 without a version ends at "Version"; type 5
    // shows only the version, without the file name.
    EXPECT_EQ(
        FirmwareVersionCaption(39, QStringLiteral("MD38_61374.bin"), QStringLiteral("4.3.2.1")),
        "MD38_61374.bin. Version 4.3.2.1");
    EXPECT_EQ(FirmwareVersionCaption(45, QStringLiteral("MHD37_61374.bin")),
              "MHD37_61374.bin. Version");
    EXPECT_EQ(FirmwareVersionCaption(5, QStringLiteral("X.bin"), QStringLiteral("1.0.0.1")),
              "Version 1.0.0.1");
}

// A file too short for its version field, or one that cannot be read, is refused with a
// message that says why; nothing is stored.
TEST(FirmwareFiles, ShortOrUnreadableFilesAreRefused) {
    // A version stored first, so the test can show that neither refused read replaces it.
    StoreFileVersion(39, QStringLiteral("1.2.3.4"));
    // 0x7017 is 28695 bytes; the field at 0x7014 needs 4 bytes and so ends at 0x7018, byte 28696,
    // one byte past the end of this file.
    const QString shortFile = writeFile(QStringLiteral("short.bin"), pattern(0x7017));
    try {
        ReadImageVersion(shortFile, 39);
        ADD_FAILURE() << "a short file was read";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("The file \"%1\" is too short to hold a firmware "
                                              "version: it has 28695 bytes, the version field "
                                              "ends at byte 28696.")
                                   .arg(shortFile));
    }
    // The folder "no" is never created, so the open fails and only the start of the message, which
    // ends with the system's reason, is checked.
    const QString missing = testenv::tempDir() + QStringLiteral("/no/such.bin");
    try {
        ReadImageVersion(missing, 39);
        ADD_FAILURE() << "a missing file was read";
    } catch (const Exception& e) {
        EXPECT_TRUE(
            e.Message().startsWith(QStringLiteral("The file \"%1\" cannot be read: ").arg(missing)))
            << e.Message().toStdString();
    }
    EXPECT_EQ(UpdCtrlModel(39).VersionPO, "1.2.3.4");
    // All ones is no dotted address: the text is kept, the number is not.
    EXPECT_THROW(StoreFileVersion(39, QStringLiteral("255.255.255.255")), Exception);
    EXPECT_EQ(UpdCtrlModel(39).VersionPO, "255.255.255.255");
    EXPECT_EQ(UpdCtrlModel(39).VersionPOInt, 0x04030201);
    StoreFileVersion(39, QString());
}

// The version of a chosen file is read from its field alone; a file larger than the uploads'
// counts is refused at once, unread.
TEST(FirmwareFiles, VersionReadFromItsFieldAlone) {
    const QString path = writeFile(QStringLiteral("large/MHD37_61374.bin"),
                                   pattern(0x7014) + QByteArray::fromHex("01020304"));
    const struct {
        int64_t size;
        const char* version; // nullptr: refused
    } cases[] = {{MaxFileSize, "4.3.2.1"}, {MaxFileSize + 1, nullptr}, {int64_t(3) << 30, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        ASSERT_TRUE(testenv::makeSparse(path, c.size));
        // Under 1 MiB read for every size, even when the file is 2 GiB, so the field must be read
        // on its own, and an oversized file must be refused before its contents are read.
        const int64_t before = testenv::bytesRead();
        try {
            EXPECT_EQ(ReadImageVersion(path, 45), QString::fromLatin1(c.version));
            // If a refused case returned a version, the comparison above with a null string could
            // not show it; this check does.
            EXPECT_NE(c.version, nullptr);
        } catch (const Exception& e) {
            EXPECT_EQ(c.version, nullptr);
            EXPECT_EQ(
                e.Message(),
                QStringLiteral("The file \"%1\" cannot be read: it is larger than 2147483647 bytes")
                    .arg(path));
        }
        EXPECT_LT(testenv::bytesRead() - before, 1 << 20);
    }
    // Removed so the multi-gigabyte file does not stay in the temporary folder.
    QFile::remove(path);
}

// ---------------------------------------------------------------------------------------------
// Runs
// ---------------------------------------------------------------------------------------------
class Flashing : public LoopbackOpsTest {
public:
    void TearDown() override {
        // The stored versions live in UpdCtrlModel, outside the fixture, so every row from 1 to
        // UpdCtrlModelsHigh is reset after each test, once the base teardown has run.
        LoopbackOpsTest::TearDown();
        for (int n = 1; n <= UpdCtrlModelsHigh; ++n)
            StoreFileVersion(n, QString());
    }

    // A controller at 127.0.0.`n` with firmware `version`, its line ready for flashing (versions
    // and default address read), and, unless `image` is null, the row of its update type holding
    // `image` with the same version in its field (see holdingVersion), as chosen in its dialog.
    sim::SimController& ready(int n, uint8_t type, uint8_t updType, const QByteArray& image,
                              const QString& version = QStringLiteral("1.0.0.1")) {
        sim::SimSettings s;
        s.address = QStringLiteral("127.0.0.%1").arg(n);
        s.ctrlType = type;
        // start() runs the simulated controller and adds a line for it; the newest line,
        // lineCount() - 1, is the one set up below.
        sim::SimController& sim = start(s, updType);
        TCtrl& c = *main.window.lineCtrl(main.window.lineCount() - 1);
        // The values a reading of the controller would fill in are set directly; the version and
        // default address also go into the line's columns, where the checks before flashing look
        // for them.
        c.FIPRouter = QStringLiteral("192.168.1.1");
        c.FIPNetMask = QStringLiteral("255.255.255.0");
        c.FVersion = version;
        c.FVersionInteger = TSocketJRV::StrToIP(version);
        c.FFactoryIPAddress = QStringLiteral("192.168.1.10");
        c.FFactoryIPInteger = TSocketJRV::StrToIP(c.FFactoryIPAddress);
        const int line = main.window.lineCount() - 1;
        main.window.setSubItem(line, SubItemVersion, version);
        main.window.setSubItem(line, SubItemFactoryIP, c.FFactoryIPAddress);
        // Flashing's own first status on each line is an empty string; tests that read the
        // statuses skip it with mid(1) or start at index 2 or 3.
        main.window.lines[size_t(line)].statuses.clear();
        if (!image.isNull()) {
            const QString file = UpdCtrlModel(updType).FileName;
            // Each update type gets its own folder "f<type>" under the model's file name.
            // Controllers sharing an update type share this file: a later ready() with a null
            // image keeps the row as it is.
            rows.paths[updType] = writeFile(QStringLiteral("f%1/").arg(updType) + file, image);
            fileVersion(updType, version); // the same version: no question
        }
        return sim;
    }
    // The row's file chosen again after `version` was written into its field.
    void fileVersion(int updType, const QString& version) {
        QFile f(rows.paths[updType]);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // holdingVersion only lengthens, so writing from offset 0 over the old contents replaces
        // them whole without truncating.
        const QByteArray image = holdingVersion(f.readAll(), updType, version);
        f.seek(0);
        f.write(image);
        f.close();
        // The version is read back from disk and stored, as choosing the file in the dialog does;
        // flashing compares the file against this stored version.
        StoreFileVersion(updType, ReadImageVersion(rows.paths[updType], updType));
    }
    // What the row's file holds.
    QByteArray rowFile(int updType) const {
        // at() throws when the row has no path; an unreadable file gives an empty array.
        QFile f(rows.paths.at(updType));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Runs FlashFirmware over every line of the main window with the fake rows; false means the
    // run stopped at the checks before anything was sent.
    bool flash() { return runs<FlashFirmware>(main, rows); }
    // The firmware images a controller received.
    static std::vector<QByteArray> received(const sim::SimController& s) {
        std::vector<QByteArray> out;
        for (const sim::SimFile& f : s.files())
            if (f.family == CmdFamilyUpl && f.complete)
                out.push_back(f.data);
        return out;
    }
    static int uploads(const sim::SimController& s) {
        int n = 0;
        for (const sim::SimRequest& r : s.requests())
            n += r.family == CmdFamilyUpl;
        return n;
    }

    FakeRows rows;
};

TEST_F(Flashing, ImagesArriveWholeInTheirBlocks) {
    // The smallest image that holds its version field (its last block short), one of whole
    // blocks, and one with a last block of a single byte.
    const struct {
        int size;
        int blocks;
    } cases[] = {{0x7018, 113}, {0x7100, 113}, {0x7101, 114}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // Simulators and lines are cleared so each case has a single line, index 0.
        sims.clear();
        main.window.lines.clear();
        // Type 70 with update type 45 gets the newest plan, 256-byte blocks and no patch; the size
        // as seed makes each image different.
        sim::SimController& s = ready(2, 70, 45, pattern(c.size, c.size));
        const QByteArray image = rowFile(45);
        ASSERT_EQ(image.size(), c.size);
        ASSERT_TRUE(flash());
        const QStringList statuses = main.window.lines[0].statuses.mid(1); // after the clearing
        // "Connecting...", "Start session - OK", one "Loaded" per block and the final OK: 113
        // blocks give 116 statuses.
        ASSERT_EQ(statuses.size(), c.blocks + 3);
        EXPECT_EQ(statuses.mid(0, 4), QStringList({"Connecting...", "Start session - OK",
                                                   "Loaded 256 byte", "Loaded 512 byte"}));
        // The last block's status and the OK both carry the full size, whether the last block is
        // whole or short.
        EXPECT_EQ(statuses.mid(c.blocks + 1),
                  QStringList({QStringLiteral("Loaded %1 byte").arg(c.size),
                               QStringLiteral("Loaded %1 byte - OK").arg(c.size)}));
        ASSERT_EQ(received(s).size(), 1u);
        EXPECT_EQ(received(s)[0], image);
        EXPECT_EQ(s.files()[0].blocks, c.blocks);
        // The 1000 ms pause after the session, then 1 ms after each block and at the end.
        std::vector<int> pauses(size_t(c.blocks) + 2, 1);
        pauses[0] = 1000;
        EXPECT_EQ(main.window.pauses, pauses);
        main.window.pauses.clear();
    }
}

// The older controllers get their network settings in the image, 512-byte blocks and the older
// command; the newest ones get the image unchanged.
TEST_F(Flashing, NetworkSettingsPatchAndBlocksByType) {
    // The twelve bytes the older and mid plans are expected to write at their offsets, over the
    // same number of image bytes.
    const QByteArray fields = QByteArray::fromHex("0a01a8c0"
                                                  "0101a8c0"
                                                  "00ffffff");
    // 16400 bytes holds the 12 bytes at 0x4000 (up to 16396). Type 2 takes the older plan: 32
    // blocks of 512 and one of 16, 33 in all. Type 13 takes the mid plan: 64 blocks of 256 and one
    // of 16, 65 in all.
    sim::SimController& older = ready(2, 2, 5, pattern(16400, 3));
    sim::SimController& mid = ready(3, 13, 6, pattern(16400, 3));
    // The newest plan needs no room for the settings; 0x7018 is the smallest image that holds the
    // version field of update type 45.
    sim::SimController& newest = ready(4, 70, 45, pattern(0x7018, 3));
    ASSERT_TRUE(flash());

    // The expected image is the row's file with the settings replaced at the plan's offset; the
    // file itself is compared unchanged further on.
    QByteArray patched = rowFile(5);
    patched.replace(0x4000, 12, fields);
    ASSERT_EQ(received(older).size(), 1u);
    EXPECT_EQ(received(older)[0], patched);
    EXPECT_EQ(older.files()[0].blocks, 33);
    EXPECT_EQ(older.requests().back().dataSize, 1 + 16); // the last block: flag and 16 bytes
    patched = rowFile(6);
    patched.replace(0x1040, 12, fields);
    ASSERT_EQ(received(mid).size(), 1u);
    EXPECT_EQ(received(mid)[0], patched);
    EXPECT_EQ(mid.files()[0].blocks, 65);
    ASSERT_EQ(received(newest).size(), 1u);
    EXPECT_EQ(received(newest)[0], rowFile(45));
    EXPECT_EQ(QFile(rows.paths[5]).size(), 16400); // the file on disk stays as it was
}

TEST_F(Flashing, TypesWithoutAPlanAndPanels) {
    // Type 7 has no plan; type 11 lies between 10 and 12 and so gets the panels plan.
    sim::SimController& seven = ready(2, 7, 8, pattern(300));
    sim::SimController& panel = ready(3, 11, 26, pattern(16400));
    ASSERT_TRUE(flash());
    EXPECT_TRUE(seven.requests().empty());
    // A line without a plan gets the clearing status and nothing more, and its simulator sees no
    // request.
    EXPECT_EQ(main.window.lines[0].statuses, QStringList({""}));
    for (const sim::SimRequest& r : panel.requests())
        EXPECT_EQ(r.port, CtrlTcpPortEx);
    EXPECT_EQ(received(panel).size(), 1u);
}

TEST_F(Flashing, ChecksBeforeAnythingIsSent) {
    // An empty list.
    EXPECT_FALSE(flash());
    ASSERT_EQ(main.window.boxes.size(), 1u);
    EXPECT_EQ(main.window.boxes[0].text, "List of controllers is empty");

    // Each case spoils one thing on two ready lines (type 64 with row 45, type 70 with row 47).
    // The run must then stop with one "Message" box, select the line at fault, highlight the row
    // if a file is to blame, send nothing and leave every status empty.
    const struct {
        const char* what;
        std::function<void(Flashing&)> spoil;
        const char* box;
        int selected;
        std::vector<int> highlighted;
    } cases[] = {
        {"no default address on the second line",
         [](Flashing& t) { t.main.window.setSubItem(1, SubItemFactoryIP, QString()); },
         "Default IP-addresses are required for upgrading controller firmware ",
         1,
         {}},
        {"default address 0.0.0.0",
         [](Flashing& t) { t.main.window.setSubItem(1, SubItemFactoryIP, "0.0.0.0"); },
         "Invalid IP-address",
         1,
         {}},
        // The lines are walked for a missing address before any is tested for 0.0.0.0.
        {"0.0.0.0 on the first line, none on the second",
         [](Flashing& t) {
             t.main.window.setSubItem(0, SubItemFactoryIP, "0.0.0.0");
             t.main.window.setSubItem(1, SubItemFactoryIP, QString());
         },
         "Default IP-addresses are required for upgrading controller firmware ",
         1,
         {}},
        {"no row for the update type",
         [](Flashing& t) { t.main.window.lineCtrl(1)->FUpdCtrlType = 46; },
         "For model \"Model 70\"\r\nFirmware file block is not created.",
         1,
         {}},
        {"no file chosen",
         [](Flashing& t) { t.rows.paths[45] = QStringLiteral("   "); },
         "For model \"Model 64\"\r\nfirmware file is not specified.",
         0,
         {45}},
        {"a file of another model",
         [](Flashing& t) {
             t.rows.paths[47] = writeFile(QStringLiteral("x/ORVAN_61374.bin"), "x");
         },
         "For model \"Model 70\"\r\nFirmware file cannot be used with this model.",
         1,
         {47}},
        // The name is tested before the file's existence.
        {"a missing file of another model",
         [](Flashing& t) { t.rows.paths[47] = QStringLiteral("/nowhere/ORVAN_61374.bin"); },
         "For model \"Model 70\"\r\nFirmware file cannot be used with this model.",
         1,
         {47}},
        {"the file is gone",
         [](Flashing& t) { QFile::remove(t.rows.paths[47]); },
         "For model \"Model 70\"\r\nSpecified firmware file cannot be found.",
         1,
         {47}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sims.clear();
        main.window.lines.clear();
        // A fresh FakeRows so a removed or replaced file from the previous case does not remain.
        rows = FakeRows();
        main.window.boxes.clear();
        ready(2, 64, 45, pattern(10));
        ready(3, 70, 47, pattern(10));
        c.spoil(*this);
        main.window.selections.clear();
        EXPECT_FALSE(flash());
        ASSERT_EQ(main.window.boxes.size(), 1u);
        EXPECT_EQ(main.window.boxes[0].text, QString::fromUtf8(c.box));
        EXPECT_EQ(main.window.boxes[0].caption, "Message");
        EXPECT_EQ(main.window.boxes[0].flags, 0x40u);
        EXPECT_EQ(main.window.selected, c.selected);
        EXPECT_EQ(rows.highlighted, c.highlighted);
        for (const auto& s : sims)
            EXPECT_TRUE(s->requests().empty());
        EXPECT_EQ(main.window.statusColumn(), QStringList({"", ""}));
    }
}

TEST_F(Flashing, PassingChecksTakeTheFileAndItsVersion) {
    ready(2, 64, 45, pattern(10));
    fileVersion(45, QStringLiteral("2.0.0.9"));
    rows.paths[45] = QStringLiteral(" ") + rows.paths[45] + QStringLiteral(" ");
    ASSERT_TRUE(flash());
    const TCtrl& c = *main.window.lineCtrl(0);
    EXPECT_EQ(c.FFullFileName, rows.paths[45].trimmed());
    EXPECT_EQ(c.FFileVersion, "2.0.0.9");
    EXPECT_EQ(c.FFileVersionInteger, int32_t(0x09000002));
    // The rows' reset is counted once for a run that passed the checks.
    EXPECT_EQ(rows.resets, 1);
}

TEST_F(Flashing, OlderFirmwareIsFlashedOnlyWhenTheOperatorSaysYes) {
    sim::SimController& newer = ready(2, 64, 45, pattern(300), QStringLiteral("1.0.0.200"));
    sim::SimController& same = ready(3, 65, 45, QByteArray(), QStringLiteral("1.0.0.5"));
    sim::SimController& asked = ready(4, 96, 45, QByteArray(), QStringLiteral("1.0.0.201"));
    fileVersion(45, QStringLiteral("1.0.0.5"));
    // Answers are taken in order: No for the first question, Yes for the second.
    main.window.answers = {AnswerNo, AnswerYes};
    ASSERT_TRUE(flash());
    ASSERT_EQ(main.window.boxes.size(), 2u);
    EXPECT_EQ(main.window.boxes[0].text,
              "Controller firmware version (1.0.0.200) - \r\nfirmware version is newer than  "
              "(1.0.0.5).\r\n\r\nDo you really want to flash older firmware version?");
    EXPECT_EQ(main.window.boxes[0].caption, "Confirmation");
    EXPECT_EQ(main.window.boxes[0].flags, 0x124u);
    // After No, the line gets this status and its controller sees no request, not even a session.
    EXPECT_EQ(main.window.lines[0].statuses.last(), "Refuse to flash earlier firmware version.");
    EXPECT_TRUE(newer.requests().empty());
    EXPECT_EQ(received(same).size(), 1u);
    EXPECT_EQ(received(asked).size(), 1u);
}

TEST_F(Flashing, RefusedBatchGetsOneNoticePerRun) {
    const auto inBatch = [&](int n) {
        ready(n, 18, 45, pattern(20), QStringLiteral("3.0.4.17"));
        main.window.lineCtrl(main.window.lineCount() - 1)->FMACAddressInt = 0x027D4E00AE00 + n;
    };
    inBatch(2);
    sim::SimController& fine = ready(3, 64, 45, QByteArray());
    inBatch(4);
    ASSERT_TRUE(flash());
    // Two refused lines give one notice per run, while each refused line gets its own status.
    ASSERT_EQ(main.window.boxes.size(), 1u);
    EXPECT_EQ(main.window.boxes[0].text,
              "Reflashing of this controller over Ethernet is impossible.\rDue to this there might "
              "be errors while operating in Verification mode without confirmation.\rContact Ravex "
              "Service and Support department if you want to upgrade the firmware.\r\rAll such "
              "controllers will have a relevant text in \"Command execution\" column");
    EXPECT_EQ(main.window.boxes[0].caption, "Information");
    // The middle line is flashed: the row's 20-byte image was lengthened by holdingVersion to
    // 0x7018, 28696 bytes.
    EXPECT_EQ(main.window.statusColumn(),
              QStringList({"Impossible to re-flash.", "Loaded 28696 byte - OK",
                           "Impossible to re-flash."}));
    EXPECT_TRUE(sims[0]->requests().empty());
    EXPECT_EQ(received(fine).size(), 1u);
}

// A session refused with a controller error code still uploads; one without any code (no answer,
// or the code 255) moves on without a box.
TEST_F(Flashing, SessionFailures) {
    sim::SimController& refused = ready(2, 70, 45, pattern(40));
    sim::SimController& silent = ready(3, 64, 45, QByteArray());
    sim::SimController& fine = ready(4, 65, 45, QByteArray());
    // A wrong password makes the session refuse with a code, yet the line goes on and uploads.
    main.window.passwordText = QStringLiteral("nope"); // the controllers expect none
    sim::SimReply silence;
    silence.action = sim::SimReply::Action::Silence;
    // The silent controller never answers the session start, so its line times out and none of its
    // blocks is sent.
    silent.setReply(CmdFamilyCnfg, CmdTypeStartsSession, silence);
    ASSERT_TRUE(flash());
    EXPECT_EQ(received(refused).size(), 1u);
    EXPECT_EQ(main.window.lines[0].statuses.mid(1, 2),
              QStringList({"Connecting...", "Connection failure - invalid password"}));
    EXPECT_EQ(main.window.lines[0].statuses.last(), "Loaded 28696 byte - OK");
    EXPECT_EQ(main.window.lines[1].statuses.last(),
              "Connection failure, Controller respond timed out ");
    EXPECT_EQ(uploads(silent), 0);
    EXPECT_TRUE(main.window.boxes.empty());
    EXPECT_EQ(received(fine).size(), 1u);
}

TEST_F(Flashing, SessionRefusedByCode) {
    const struct {
        uint8_t code;
        bool uploads;
    } cases[] = {{0x05, true}, {0xFF, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.code));
        sims.clear();
        main.window.lines.clear();
        main.window.boxes.clear();
        sim::SimController& ctrl = ready(2, 70, 45, pattern(40));
        ready(3, 64, 45, QByteArray());
        sim::SimReply refusal;
        refusal.code = c.code;
        ctrl.queueReply(CmdFamilyCnfg, CmdTypeStartsSession, refusal);
        ASSERT_TRUE(flash());
        EXPECT_EQ(received(ctrl).size(), c.uploads ? 1u : 0u);
        EXPECT_EQ(uploads(ctrl), c.uploads ? 113 : 0); // 28696 bytes
        // Index 2 follows the clearing and "Connecting...", so the session failure's status comes
        // right after the attempt to connect.
        EXPECT_TRUE(main.window.lines[0].statuses.at(2).startsWith(
            QStringLiteral("Connection failure, controller response: code %1 (").arg(c.code)));
        EXPECT_EQ(main.window.lines[0].statuses.last(),
                  c.uploads ? "Loaded 28696 byte - OK" : main.window.lines[0].statuses.at(2));
        EXPECT_TRUE(main.window.boxes.empty());
        // The second line is flashed whichever way the first ended, and no box appears.
        EXPECT_EQ(received(*sims[1]).size(), 1u);
    }
}

// A connection that cannot be made fails the line through the line's own handler.
TEST_F(Flashing, ARefusedConnectionFailsItsLine) {
    ready(2, 64, 45, pattern(40));
    sims.clear(); // nothing listens at its address any more
    ASSERT_TRUE(flash());
    // The status repeats the box's text in lower case after the line's prefix, as in
    // AFileChangedSinceItWasChosenIsNotFlashed.
    EXPECT_EQ(main.window.lines[0].statuses.last(),
              "Controller is not upgraded - connecting to 127.0.0.2:18902 failed: connection "
              "refused");
    ASSERT_EQ(main.window.boxes.size(), 1u);
    EXPECT_EQ(main.window.boxes[0].text,
              "Connecting to 127.0.0.2:18902 failed: Connection refused");
    EXPECT_EQ(main.window.boxes[0].caption, "Error");
}

TEST_F(Flashing, AFailedLineAsksWhetherToGoOnAndTheLastShowsTheError) {
    // The 600-byte image is lengthened to 28696 bytes; the first block gets a plain reply and the
    // second the error code 5, so the line fails after "Loaded 256 byte".
    sim::SimController& first = ready(2, 70, 45, pattern(600));
    ready(3, 64, 45, QByteArray());
    sim::SimController& last = ready(4, 65, 45, QByteArray());
    sim::SimReply error;
    error.code = 0x05;
    first.queueReply(CmdFamilyUpl, CmdTypeUplFirmware, {});
    first.queueReply(CmdFamilyUpl, CmdTypeUplFirmware, error);
    // The last controller refuses every block; on the last line there is nothing left to ask
    // about, so it ends with an "Error" box instead of a question.
    last.setReply(CmdFamilyUpl, CmdTypeUplFirmware, error);
    main.window.answers = {AnswerYes};
    ASSERT_TRUE(flash());
    const QString message = main.window.lines[0].statuses.last();
    EXPECT_TRUE(message.startsWith("Controller is not upgraded - controller response: code 5 ("))
        << message.toStdString();
    // Index 3 skips the clearing, "Connecting..." and "Start session - OK".
    EXPECT_EQ(main.window.lines[0].statuses.mid(3), QStringList({"Loaded 256 byte", message}));
    ASSERT_EQ(main.window.boxes.size(), 2u);
    EXPECT_TRUE(main.window.boxes[0].text.endsWith(
        "\r\rDo you want to upgrade firmware of other controllers?"));
    EXPECT_TRUE(main.window.boxes[0].text.startsWith("Controller response: code 5 ("));
    EXPECT_EQ(main.window.boxes[0].caption, "Confirmation");
    EXPECT_EQ(main.window.boxes[0].flags, 0x14u);
    EXPECT_EQ(main.window.lines[1].statuses.last(), "Loaded 28696 byte - OK");
    EXPECT_TRUE(main.window.boxes[1].text.startsWith("Controller response: code 5 ("));
    EXPECT_EQ(main.window.boxes[1].caption, "Error");
    EXPECT_EQ(main.window.boxes[1].flags, 0x10u);
    // The connection used for the run is closed when the run ends, even after a failed last line.
    EXPECT_FALSE(main.client18902.Connected());

    // No on a middle line ends the run there.
    main.window.boxes.clear();
    // No to the first line's question must stop the run before the other lines are touched.
    main.window.answers = {AnswerNo};
    first.clearReplies();
    first.setReply(CmdFamilyUpl, CmdTypeUplFirmware, error);
    const size_t lastRequests = last.requests().size();
    ASSERT_TRUE(flash());
    EXPECT_EQ(main.window.boxes.size(), 1u);
    EXPECT_EQ(last.requests().size(), lastRequests);
    // The third line keeps only the empty status each run starts with: it was cleared and never
    // reached.
    EXPECT_EQ(main.window.lines[2].statuses.last(), "");
}

// What is flashed is the file as it was chosen. One that changed since then (its version field
// gone or another version in it) fails its line before the older-firmware question and before
// any connection; a file that still holds the chosen version is flashed as it is now.
TEST_F(Flashing, AFileChangedSinceItWasChosenIsNotFlashed) {
    // Each helper returns a change applied after the file was chosen: rewrite replaces the whole
    // contents, cut resizes the file.
    const auto rewrite = [](const QByteArray& image) {
        return [image](const QString& path) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(image);
        };
    };
    const auto cut = [](qint64 size) {
        return [size](const QString& path) { ASSERT_TRUE(QFile::resize(path, size)); };
    };
    const struct {
        const char* what;
        std::function<void(const QString&)> change;
        bool flashed;
    } cases[] = {
        {"unchanged", [](const QString&) {}, true},
        {"rebuilt with the same version",
         rewrite(holdingVersion(pattern(0x7200, 9), 45, "4.3.2.1")), true},
        {"an older version in its place", rewrite(holdingVersion(pattern(0x7100), 45, "0.0.0.1")),
         false},
        {"cut to 100 bytes", cut(100), false},
        {"emptied", cut(0), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sims.clear();
        main.window.lines.clear();
        main.window.boxes.clear();
        sim::SimController& first = ready(2, 70, 45, pattern(0x7100), QStringLiteral("1.0.0.1"));
        fileVersion(45, QStringLiteral("4.3.2.1")); // chosen, newer than the controllers'
        sim::SimController& second = ready(3, 64, 45, QByteArray());
        const QString path = rows.paths[45];
        c.change(path);
        const QByteArray now = rowFile(45);
        // No to the failure's question ends the run, so the second line is not reached, which the
        // count of connections shows.
        main.window.answers = {AnswerNo};
        ASSERT_TRUE(flash());
        if (c.flashed) {
            EXPECT_TRUE(main.window.boxes.empty());
            ASSERT_EQ(received(first).size(), 1u);
            // A file rebuilt with the chosen version is sent as it is now, 0x7200 bytes, not as it
            // was when chosen.
            EXPECT_EQ(received(first)[0], now);
            EXPECT_EQ(received(second).size(), 1u);
            continue;
        }
        const QString message =
            QStringLiteral(
                "The file \"%1\" has changed since it was chosen and must be chosen again.")
                .arg(path);
        EXPECT_EQ(main.window.lines[0].statuses.last(),
                  QStringLiteral("Controller is not upgraded - ") + message.toLower());
        // Only the failure's question: no older-firmware question came before it.
        ASSERT_EQ(main.window.boxes.size(), 1u);
        EXPECT_EQ(main.window.boxes[0].text,
                  message + "\r\rDo you want to upgrade firmware of other controllers?");
        EXPECT_EQ(main.window.boxes[0].caption, "Confirmation");
        EXPECT_EQ(first.connections() + second.connections(), 0);
    }
}

// An image that cannot take the network settings fails its line before anything is sent: one too
// short for them, and a default address that did not convert (which is never written as
// 0.0.0.0).
TEST_F(Flashing, AnImageThatCannotBePatchedFailsItsLine) {
    const struct {
        const char* what;
        int size;
        const char* address;
        bool converted; // the reading gave the address a number
        const char* status;
    } cases[] = {
        {"too short", 16395, "192.168.1.10", true,
         "Controller is not upgraded - the firmware image of 16395 bytes is too short for the "
         "network settings at 0x4000."},
        {"no address", 16400, "255.255.255.255", false,
         "Controller is not upgraded - the default ip-address \"255.255.255.255\" is not a valid "
         "address and cannot be written into the firmware image."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sims.clear();
        main.window.lines.clear();
        main.window.boxes.clear();
        sim::SimController& older = ready(2, 2, 5, pattern(c.size));
        // The address and integer are changed after ready(), and the column is set again to match.
        TCtrl& t = *main.window.lineCtrl(0);
        t.FFactoryIPAddress = QString::fromLatin1(c.address);
        if (!c.converted)
            t.FFactoryIPInteger = 0; // as the reading leaves it
        main.window.setSubItem(0, SubItemFactoryIP, t.FFactoryIPAddress);
        ASSERT_TRUE(flash());
        EXPECT_TRUE(older.requests().empty());
        EXPECT_EQ(main.window.lines[0].statuses.last(), c.status);
        // The only line is also the last one, so its failure shows one "Error" box and no
        // question.
        ASSERT_EQ(main.window.boxes.size(), 1u);
        EXPECT_EQ(main.window.boxes[0].caption, "Error");
    }
}

} // namespace
