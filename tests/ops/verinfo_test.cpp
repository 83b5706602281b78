// The version unit: TqvVersionInfo on files with and without a version resource, the program's
// own version, the attributes, and the unit's start and end work.
#include "PeFixture.h"
#include "ProgramFile.h"
#include "qvVerInfo.h"
#include "testenv.h"
#include "updCommon.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <gtest/gtest.h>

namespace {

// Writes into the test temp folder, truncating any earlier file. A failed open or short write is
// reported, but the path is still returned so the caller's checks run.
QString writeFile(const QString& name, const QByteArray& bytes) {
    const QString path = testenv::tempDir() + QLatin1Char('/') + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
    return path;
}

// Builds an executable whose version resource is made from the spec and writes it to the temp
// folder.
QString peFile(const QString& name, const VersionBlockSpec& spec) {
    return writeFile(name, makePeFile(makeVersionBlock(spec)).bytes);
}

// This test program's own file.
QString selfPath() {
    return QCoreApplication::applicationFilePath();
}

// All five attributes, as flags 0x3F give them.
const TqvVersionAttributes AllAttributes{vaDebug, vaPatched, vaPreRelease, vaPrivateBuild,
                                         vaSpecialBuild};

// What a file without a readable version resource reads as.
void expectNoVersion(const TqvVersionInfo& info) {
    // Numbers read as 0, the language as empty and the attributes as none.
    EXPECT_FALSE(info.GetValidVerInfo());
    EXPECT_EQ(info.GetMajorVersion(), 0);
    EXPECT_EQ(info.GetMinorVersion(), 0);
    EXPECT_EQ(info.GetRelease(), 0);
    EXPECT_EQ(info.GetBuild(), 0);
    EXPECT_EQ(info.GetLanguage(), QString());
    EXPECT_TRUE(info.GetAttributes().empty());
}

} // namespace

// Each row maps flag bits to attributes: 0x01 debug, 0x02 pre-release, 0x04 patched, 0x08 private
// build, 0x20 special build.
TEST(VersionAttributes, OneFlagEach) {
    const struct {
        std::uint32_t flags;
        TqvVersionAttributes attributes;
    } rows[] = {
        {0x00, {}},
        {0x01, {vaDebug}},
        {0x02, {vaPreRelease}},
        {0x04, {vaPatched}},
        {0x08, {vaPrivateBuild}},
        {0x10, {}}, // VS_FF_INFOINFERRED has no attribute
        {0x20, {vaSpecialBuild}},
        {0x3F, AllAttributes},
        {0xFFFFFFC0, {}}, // bits outside every flag
    };
    for (const auto& row : rows)
        EXPECT_EQ(versionAttributes(row.flags), row.attributes) << std::hex << row.flags;
}

TEST(VersionInfo, ExecutableWithTranslation) {
    const QString path = peFile(QStringLiteral("ru.exe"), {.major = 5,
                                                           .minor = 1,
                                                           .release = 2600,
                                                           .build = 5512,
                                                           .fileFlags = 0x3F,
                                                           .translation = {{0x0419, 0x04E3}}});
    const TqvVersionInfo info(path);
    EXPECT_EQ(info.FileName(), path);
    EXPECT_TRUE(info.GetValidVerInfo());
    EXPECT_EQ(info.GetMajorVersion(), 5);
    EXPECT_EQ(info.GetMinorVersion(), 1);
    EXPECT_EQ(info.GetRelease(), 2600);
    EXPECT_EQ(info.GetBuild(), 5512);
    // LanguageCode joins the language and the code page as four hex digits each, so 0x0419 and
    // 0x04E3 give "041904E3".
    EXPECT_EQ(info.LanguageCode(), QStringLiteral("041904E3"));
    EXPECT_EQ(info.GetLanguage(), QStringLiteral("Russian (Russia)"));
    EXPECT_EQ(info.GetAttributes(), AllAttributes);
    // The file date is the same value GetFileDateTime gives for the path.
    EXPECT_EQ(info.GetFileDate(), GetFileDateTime(path));
    EXPECT_TRUE(info.GetFileDate().isValid());
}

TEST(VersionInfo, ExecutableWithoutTranslation) {
    const QString path = peFile(QStringLiteral("plain.dll"),
                                {.fileFlags = 0x10, .stringFileInfo = false, .translation = {}});
    const TqvVersionInfo info(path);
    EXPECT_TRUE(info.GetValidVerInfo());
    EXPECT_EQ(info.LanguageCode(), QStringLiteral("040904E4"));
    EXPECT_EQ(info.GetLanguage(), QStringLiteral("English (United States)"));
    EXPECT_TRUE(info.GetAttributes().empty());
    EXPECT_EQ(info.GetMajorVersion(), 1);
    EXPECT_EQ(info.GetBuild(), 4);
}

// A resource without (valid) fixed file information still counts as one: its translation is
// read, its numbers and attributes read as none.
TEST(VersionInfo, ResourceWithoutFixedInfo) {
    // The fixed file information is left out, but the resource is still valid and its translation
    // is read.
    const QString path =
        peFile(QStringLiteral("nofixed.exe"), {.fileFlags = 0x3F, .fixedInfo = false});
    const TqvVersionInfo info(path);
    EXPECT_TRUE(info.GetValidVerInfo());
    EXPECT_EQ(info.GetLanguage(), QStringLiteral("Russian (Russia)"));
    EXPECT_EQ(info.GetMajorVersion(), 0);
    EXPECT_EQ(info.GetBuild(), 0);
    EXPECT_TRUE(info.GetAttributes().empty());
}

TEST(VersionInfo, FilesWithoutVersion) {
    // An executable without a version resource, a text file starting with "MZ", and an empty file.
    // All three exist, so they still have a date.
    const QString noResource =
        writeFile(QStringLiteral("manifest.exe"), makePeFile(std::nullopt).bytes);
    const QString text = writeFile(QStringLiteral("notes.txt"), "MZ is not enough");
    const QString empty = writeFile(QStringLiteral("empty.exe"), QByteArray());
    for (const QString& path : {noResource, text, empty}) {
        SCOPED_TRACE(path.toStdString());
        const TqvVersionInfo info(path);
        expectNoVersion(info);
        EXPECT_EQ(info.GetFileDate(), GetFileDateTime(path)); // the file exists
        EXPECT_TRUE(info.GetFileDate().isValid());
    }

    // No file at all, or a folder: no date either.
    for (const QString& path :
         {testenv::tempDir() + QStringLiteral("/missing.exe"), testenv::tempDir()}) {
        SCOPED_TRACE(path.toStdString());
        const TqvVersionInfo info(path);
        expectNoVersion(info);
        EXPECT_TRUE(info.GetFileDate().isNull());
    }
    EXPECT_TRUE(GetFileDateTime(testenv::tempDir() + QStringLiteral("/missing.exe")).isNull());
}

// The file age is the last-write time in the file system's date format: local time in two-second
// steps, from 1980 to 2107; a folder, a missing file and a time outside those years give 0 (null).
TEST(FileDateTime, FileSystemDateFormat) {
    // Builds a local time with milliseconds.
    const auto local = [](int year, int month, int day, int h, int m, int s, int ms = 0) {
        return QDateTime(QDate(year, month, day), QTime(h, m, s, ms), Qt::LocalTime);
    };
    // A file last written at `modified`.
    const auto fileDated = [](const QString& name, const QDateTime& modified) {
        const QString path = writeFile(name, "age");
        QFile f(path);
        if (!f.open(QIODevice::ReadWrite) ||
            !f.setFileTime(modified, QFileDevice::FileModificationTime))
            ADD_FAILURE() << "cannot date " << path.toStdString();
        f.close();
        // Checks that the file system kept the time to the millisecond, so the rows below test the
        // rounding rather than the storage.
        EXPECT_EQ(QFileInfo(path).lastModified(), modified) << path.toStdString();
        return path;
    };
    const QString folder = testenv::tempDir() + QStringLiteral("/dated");
    QDir().mkpath(folder);
    // Steps of two seconds round down: 10:20:31.700 and 10:20:30.999 both give 10:20:30, and
    // 23:59:59 in 2107 gives 23:59:58. 1980-01-01 00:00:01 gives 00:00:00, while 1970, 1979 and
    // 2108 give a null date.
    const struct {
        QString path;
        QDateTime age;
    } rows[] = {
        {folder, {}},
        {testenv::tempDir() + QStringLiteral("/missing.bin"), {}},
        {fileDated(QStringLiteral("odd.bin"), local(2021, 6, 15, 10, 20, 31, 700)),
         local(2021, 6, 15, 10, 20, 30)},
        {fileDated(QStringLiteral("even.bin"), local(2021, 6, 15, 10, 20, 30, 999)),
         local(2021, 6, 15, 10, 20, 30)},
        {fileDated(QStringLiteral("1970.bin"), local(1970, 6, 1, 12, 0, 0)), {}},
        {fileDated(QStringLiteral("1979.bin"), local(1979, 12, 31, 23, 59, 59)), {}},
        {fileDated(QStringLiteral("1980.bin"), local(1980, 1, 1, 0, 0, 1)),
         local(1980, 1, 1, 0, 0, 0)},
        {fileDated(QStringLiteral("2107.bin"), local(2107, 12, 31, 23, 59, 59)),
         local(2107, 12, 31, 23, 59, 58)},
        {fileDated(QStringLiteral("2108.bin"), local(2108, 1, 1, 0, 0, 0)), {}},
    };
    for (const auto& row : rows) {
        const QDateTime age = GetFileDateTime(row.path);
        EXPECT_EQ(age, row.age) << row.path.toStdString() << ": "
                                << age.toString(Qt::ISODateWithMs).toStdString();
        EXPECT_EQ(age.isNull(), row.age.isNull()) << row.path.toStdString();
        // TqvVersionInfo reports the file date by the same rule.
        EXPECT_EQ(TqvVersionInfo(row.path).GetFileDate(), row.age) << row.path.toStdString();
    }
}

TEST(VersionInfo, SetFileNameReadsAgain) {
    // Each SetFileName reads the new file afresh: after a file without a resource every value is
    // back to none, and the third file's major 9 is read anew.
    TqvVersionInfo info(peFile(QStringLiteral("first.exe"), {.major = 7}));
    ASSERT_EQ(info.GetMajorVersion(), 7);
    const QString other = writeFile(QStringLiteral("second.exe"), makePeFile(std::nullopt).bytes);
    info.SetFileName(other);
    EXPECT_EQ(info.FileName(), other);
    expectNoVersion(info);
    info.SetFileName(peFile(QStringLiteral("third.exe"), {.major = 9}));
    EXPECT_EQ(info.GetMajorVersion(), 9);
}

// An empty name reads the program file (here the tests' stand-in program file).
TEST(VersionInfo, EmptyNameReadsTheProgramFile) {
    // The program file must not exist beforehand, so the scope guard below removes only the file
    // this test writes.
    const QString program = ProgramFileName();
    ASSERT_FALSE(QFileInfo::exists(program));
    {
        QFile f(program);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(makePeFile(makeVersionBlock({.major = 3, .minor = 14})).bytes);
    }
    // The guard removes the file also when an assertion below ends the test early.
    const auto cleanup = qScopeGuard([&] { QFile::remove(program); });
    // Braces pass an empty QString as the file name.
    const TqvVersionInfo info{QString()};
    EXPECT_EQ(info.FileName(), program);
    EXPECT_EQ(info.GetMajorVersion(), 3);
    EXPECT_EQ(info.GetMinorVersion(), 14);
}

// The version block the build embeds, read back from this test program's own file.
TEST(VersionInfo, OwnProgramVersion) {
    // The expected numbers are the build's UPD_VERSION_* macros, and the language is the same
    // 041904E3 translation.
    const TqvVersionInfo info(selfPath());
    EXPECT_TRUE(info.GetValidVerInfo());
    EXPECT_EQ(info.GetMajorVersion(), UPD_VERSION_MAJOR);
    EXPECT_EQ(info.GetMinorVersion(), UPD_VERSION_MINOR);
    EXPECT_EQ(info.GetRelease(), UPD_VERSION_PATCH);
    EXPECT_EQ(info.GetBuild(), UPD_VERSION_BUILD);
    EXPECT_EQ(info.LanguageCode(), QStringLiteral("041904E3"));
    EXPECT_EQ(info.GetLanguage(), QStringLiteral("Russian (Russia)"));
    EXPECT_TRUE(info.GetAttributes().empty());
}

TEST(VersionUnit, StartAndEnd) {
    // InitQvVerInfo creates the program's version information for the program file, and
    // FinalizeQvVerInfo sets it back to null, so the test requires null before and after.
    ASSERT_EQ(AppVersionInfo, nullptr);
    InitQvVerInfo();
    ASSERT_NE(AppVersionInfo, nullptr);
    EXPECT_EQ(AppVersionInfo->FileName(), ProgramFileName());
    EXPECT_FALSE(IsWow64);
    FinalizeQvVerInfo();
    EXPECT_EQ(AppVersionInfo, nullptr);
}
