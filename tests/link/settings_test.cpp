// The settings file object and the unit start of the shared pieces.
#include "ProgramFile.h"
#include "fifo.h"
#include "testenv.h"
#include "updCommon.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Section name every test here writes and reads under. A key written under it and read back under
// "Other" gives the default, which shows that sections keep keys apart.
const QString Section = QStringLiteral("Brimvale");

// The test ends by rebuilding the shared objects for a program named "updater" in the temp folder,
// the same name the other start-up tests restore, so later tests see the usual files.
TEST(IniFile, LiesBesideTheProgramFile) {
    ASSERT_NE(IniFile, nullptr);
    EXPECT_EQ(IniFile->FileName(), ProgramFileName() + QStringLiteral(".ini"));
    EXPECT_EQ(IniFileU->FileName(), ProgramFileName() + QStringLiteral(".iniu"));

    // x.exe keeps its settings in x.exe.ini
    const QString dir = testenv::tempDir();
    // The shared objects are rebuilt in the order Finalize, SetProgramFileName, Init. The name
    // check then reads IniFile as built for the new program name.
    FinalizeUpdCommon();
    SetProgramFileName(dir + QStringLiteral("/x.exe"));
    InitUpdCommon();
    EXPECT_EQ(IniFile->FileName(), dir + QStringLiteral("/x.exe.ini"));
    FinalizeUpdCommon();
    SetProgramFileName(dir + QStringLiteral("/updater"));
    InitUpdCommon();
}

// For a missing file, a read returns the caller's default. Only the first write puts the file on
// disk.
TEST(IniFile, MissingFileGivesDefaultsAndFirstWriteCreatesIt) {
    const QString name = testenv::tempDir() + QStringLiteral("/fresh/prog.ini");
    QDir().mkpath(QFileInfo(name).path());
    TIniFile ini(name);
    EXPECT_EQ(ini.ReadInteger(Section, QStringLiteral("UDPTimeOut"), 3), 3);
    // The folder exists but the file does not, and the read above must leave it so.
    EXPECT_FALSE(QFileInfo::exists(name));

    // The file appears as soon as this write returns, with no separate save step.
    ini.WriteInteger(Section, QStringLiteral("UDPTimeOut"), 17);
    EXPECT_TRUE(QFileInfo::exists(name));

    // A second object sees at once what the first wrote; keys are kept apart by section.
    TIniFile other(name);
    EXPECT_EQ(other.ReadInteger(Section, QStringLiteral("UDPTimeOut"), 3), 17);
    EXPECT_EQ(other.ReadInteger(QStringLiteral("Other"), QStringLiteral("UDPTimeOut"), 3), 3);
    EXPECT_EQ(other.ReadInteger(Section, QStringLiteral("NetInterfaceIndex"), 0), 0);

    // The file is read raw to show its on-disk form: a bracketed section line followed by
    // key=value lines.
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("[Brimvale]")) << text.constData();
    EXPECT_TRUE(text.contains("UDPTimeOut=17")) << text.constData();
}

// Three cases. "abc" is no number, so the default 1 comes back. Blanks around " 2 " are tolerated
// and give 2. A negative value is returned as it is (-4) instead of being replaced by the default.
TEST(IniFile, UnreadableValuesGiveTheDefault) {
    const QString name = testenv::tempDir() + QStringLiteral("/hand.ini");
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Brimvale]\nTypeCtrlsIndex=abc\nNetInterfaceIndex= 2 \nUDPTimeOut=-4\n");
    f.close();
    TIniFile ini(name);
    EXPECT_EQ(ini.ReadInteger(Section, QStringLiteral("TypeCtrlsIndex"), 1), 1);
    EXPECT_EQ(ini.ReadInteger(Section, QStringLiteral("NetInterfaceIndex"), 0), 2);
    EXPECT_EQ(ini.ReadInteger(Section, QStringLiteral("UDPTimeOut"), 3), -4);
}

// A leading zero does not mean octal: "010" reads 10 and "08" reads 8. "0x", "0X" and "$" mark
// hexadecimal, so "0x1F" is 31, "0X10" is 16 and "$20" is 32. A bare "0x" has no digits and gives
// the default -1. A sign is allowed, so "-07" is -7.
TEST(IniFile, NumbersAreDecimalUnlessMarkedHexadecimal) {
    const QString name = testenv::tempDir() + QStringLiteral("/numbers.ini");
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Brimvale]\nzero8=08\nzero10=010\nhex=0x1F\nHEX=0X10\ndollar=$20\nbare=0x\n"
            "neg=-07\nplus=+5\n");
    f.close();
    // Declared const to show that ReadInteger can be called on a const TIniFile.
    const TIniFile ini(name);
    const struct {
        const char* key;
        int expected;
    } cases[] = {{"zero8", 8},   {"zero10", 10}, {"hex", 31}, {"HEX", 16},
                 {"dollar", 32}, {"bare", -1},   {"neg", -7}, {"plus", 5}};
    for (const auto& c : cases)
        EXPECT_EQ(ini.ReadInteger(Section, QString::fromLatin1(c.key), -1), c.expected) << c.key;
}

// Lines that the format does not know (no "=") do not make a write fail: the write goes through,
// and the keys around them keep their values.
TEST(IniFile, WriteOverUnknownLinesSucceeds) {
    // The three texts are: a lone "/" with no section at all, a stray line inside the section, and
    // an unclosed section header after the key.
    const QString name = testenv::tempDir() + QStringLiteral("/stray.ini");
    for (const char* text :
         {"/", "[Brimvale]\nstray line\nUDPTimeOut=9\n", "[Brimvale]\nUDPTimeOut=9\n[Other\n"}) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        TIniFile ini(name);
        // Re-read through a fresh TIniFile, so the value must have reached the disk and not only
        // the writing object.
        EXPECT_NO_THROW(ini.WriteInteger(Section, QStringLiteral("TypeCtrlsIndex"), 4)) << text;
        EXPECT_EQ(TIniFile(name).ReadInteger(Section, QStringLiteral("TypeCtrlsIndex"), 0), 4)
            << text;
        // Only the two texts that hold UDPTimeOut=9 can show that the neighbouring key kept its
        // value.
        if (QByteArray(text).contains("=9")) {
            EXPECT_EQ(ini.ReadInteger(Section, QStringLiteral("UDPTimeOut"), 0), 9) << text;
        }
        // Removed so that each text starts from a file holding only that text.
        QFile::remove(name);
    }
}

TEST(IniFile, RefusedWriteRaisesAndNothingCrashes) {
    const QString dir = testenv::tempDir() + QStringLiteral("/locked");
    ASSERT_TRUE(QDir().mkpath(dir));
    // Mode 0555 takes write permission on the folder away from everyone, so prog.ini cannot be
    // created inside it by an ordinary user.
    ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), 0555), 0);
    TIniFile ini(dir + QStringLiteral("/prog.ini"));
    // root may write anywhere; then the refusal cannot be shown here
    const bool refused = ::access(QFile::encodeName(dir).constData(), W_OK) != 0;
    if (refused) {
        try {
            // Expected to throw an Exception whose message names the file.
            ini.WriteInteger(Section, QStringLiteral("UDPTimeOut"), 5);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("prog.ini"))) << e.what();
        }
        // After the refused write the object still reads the default 3, so the value 5 was not
        // kept in memory.
        EXPECT_EQ(ini.ReadInteger(Section, QStringLiteral("UDPTimeOut"), 3), 3);
    }
    ::chmod(QFile::encodeName(dir).constData(), 0755);

    // A settings file that is a folder cannot be written, whoever runs the test.
    const QString asDir = testenv::tempDir() + QStringLiteral("/isdir.ini");
    ASSERT_TRUE(QDir().mkpath(asDir));
    TIniFile bad(asDir);
    // A directory at the settings path makes the write throw, and the read below still gives the
    // default.
    EXPECT_THROW(bad.WriteInteger(Section, QStringLiteral("UDPTimeOut"), 5), Exception);
    EXPECT_EQ(bad.ReadInteger(Section, QStringLiteral("UDPTimeOut"), 3), 3);
}

// The .iniu file is written as raw UTF-16 code units with CRLF line ends. At start-up its whole
// text is loaded into IniFileU, yet its UDPTimeOut=9 does not change what IniFile reads.
TEST(IniFileU, LoadedAtStartAndWithoutEffect) {
    const QString program = testenv::tempDir() + QStringLiteral("/withu");
    QFile u(program + QStringLiteral(".iniu"));
    ASSERT_TRUE(u.open(QIODevice::WriteOnly));
    const QString text = QStringLiteral("[Brimvale]\r\nUDPTimeOut=9\r\n");
    // Two bytes for each QChar of the text, in host byte order, with no byte-order mark in front.
    u.write(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    u.close();

    FinalizeUpdCommon();
    SetProgramFileName(program);
    InitUpdCommon();
    EXPECT_EQ(IniFileU->Text(), text);
    EXPECT_EQ(IniFile->ReadInteger(Section, QStringLiteral("UDPTimeOut"), 3), 3);
    // InitUpdCommon creates CommonLock along with the two settings objects.
    EXPECT_NE(CommonLock, nullptr);
    FinalizeUpdCommon();
    // After Finalize, both settings globals are null.
    EXPECT_EQ(IniFile, nullptr);
    EXPECT_EQ(IniFileU, nullptr);
    SetProgramFileName(testenv::tempDir() + QStringLiteral("/updater"));
    InitUpdCommon();
}

// Settings files named by a FIFO, as a program waiting to feed them would leave them: start-up
// neither waits for a writer nor releases one, and the settings read as if the files were missing.
TEST(IniFileU, AFifoIsNeverOpened) {
    const QString program = testenv::tempDir() + QStringLiteral("/fifos");
    fifo::WaitingWriter ini(program + QStringLiteral(".ini"));
    fifo::WaitingWriter iniu(program + QStringLiteral(".iniu"));
    // Both FIFOs must exist before start-up, or the test would only repeat the missing-file case.
    ASSERT_TRUE(ini.waiting() && iniu.waiting());

    FinalizeUpdCommon();
    SetProgramFileName(program);
    InitUpdCommon();
    EXPECT_TRUE(IniFileU->Text().isEmpty());
    EXPECT_EQ(IniFile->ReadInteger(Section, QStringLiteral("UDPTimeOut"), 3), 3);
    // A write to a FIFO path throws Exception and does not block waiting for a reader.
    EXPECT_THROW(IniFile->WriteInteger(Section, QStringLiteral("UDPTimeOut"), 5), Exception);
    FinalizeUpdCommon();
    SetProgramFileName(testenv::tempDir() + QStringLiteral("/updater"));
    InitUpdCommon();
    // Checked only after the shared objects were finalized and rebuilt, so an open during either
    // step would also show here.
    EXPECT_FALSE(ini.releasedByOthers()) << "the .ini FIFO was opened";
    EXPECT_FALSE(iniu.releasedByOthers()) << "the .iniu FIFO was opened";
}

} // namespace
