// Reading version blocks: out of Windows executables, out of this program's own file, and the
// values inside a block by path. Malformed and truncated input reads as "no version resource",
// and never past its end (the sanitizer build checks the reads against exact-size buffers).
#include "PeFixture.h"
#include "VersionResource.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// A copy of `bytes` in a buffer of exactly that size, so that a read past the end is caught.
class ExactBuffer {
public:
    explicit ExactBuffer(QByteArrayView bytes)
        : FSize(bytes.size()), FData(std::make_unique<char[]>(static_cast<size_t>(FSize))) {
        std::copy(bytes.begin(), bytes.end(), FData.get());
    }
    QByteArrayView view() const { return QByteArrayView(FData.get(), FSize); }

private:
    qsizetype FSize;
    std::unique_ptr<char[]> FData;
};

// This test program's own file.
QString selfPath() {
    return QCoreApplication::applicationFilePath();
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool inside(QByteArrayView part, QByteArrayView whole) {
    return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

} // namespace

// --- Values by path ---------------------------------------------------------------------------

TEST(VersionBlock, ValuesByPath) {
    const QByteArray block = makeVersionBlock({.fileFlags = 0x21});
    const ExactBuffer exact(block);

    struct Row {
        const char16_t* path;
        std::optional<QByteArray> value;
    };
    const QByteArray translation("\x19\x04\xE3\x04", 4);
    const QByteArray fileVersion = QByteArray::fromRawData(
        reinterpret_cast<const char*>(u"1.2.3.4"), 16); // the text and its terminating zero
    const Row rows[] = {
        {u"\\VarFileInfo\\Translation", translation},
        {u"\\varfileinfo\\TRANSLATION", translation}, // keys compare without regard to case
        {u"VarFileInfo\\Translation", translation},
        {u"\\StringFileInfo\\041904E3\\FileVersion", fileVersion},
        {u"\\VarFileInfo\\Nothing", std::nullopt},
        {u"\\Nothing", std::nullopt},
        {u"\\VarFileInfo\\Translation\\Deeper", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(QString::fromUtf16(row.path).toStdString());
        const std::optional<QByteArrayView> v = queryVersionValue(exact.view(), row.path);
        ASSERT_EQ(v.has_value(), row.value.has_value());
        if (v) {
            EXPECT_EQ(v->toByteArray(), *row.value);
        }
    }

    // "\" is the root's value: the fixed file information.
    const std::optional<QByteArrayView> root = queryVersionValue(exact.view(), u"\\");
    ASSERT_TRUE(root);
    const std::optional<FixedFileInfo> info = fixedFileInfo(*root);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->fileVersionMS, 0x00010002u);
    EXPECT_EQ(info->fileVersionLS, 0x00030004u);
    EXPECT_EQ(info->fileFlags, 0x21u);
    EXPECT_EQ(info->fileType, 1u);
}

TEST(VersionBlock, FixedInfoNeedsItsSizeAndSignature) {
    const QByteArray without = makeVersionBlock({.fixedInfo = false});
    const std::optional<QByteArrayView> empty = queryVersionValue(without, u"\\");
    ASSERT_TRUE(empty);
    EXPECT_FALSE(fixedFileInfo(*empty));

    QByteArray block = makeVersionBlock();
    const QByteArrayView value = *queryVersionValue(block, u"\\");
    EXPECT_FALSE(fixedFileInfo(value.first(51)));
    const qsizetype signatureAt = value.data() - block.constData();
    put32(block, static_cast<int>(signatureAt), 0xFEEF04BC);
    EXPECT_FALSE(fixedFileInfo(*queryVersionValue(block, u"\\")));
}

// Every 16-bit field of the block spoiled in turn, with 0 and with 0xFFFF: a query finds a value
// inside the block or nothing, and reads nothing outside it.
TEST(VersionBlock, SpoiledLengthsNeverReadOutside) {
    const QByteArray good = makeVersionBlock();
    for (int at = 0; at + 2 <= good.size(); at += 2) {
        for (std::uint16_t bad : {std::uint16_t{0}, std::uint16_t{0xFFFF}}) {
            QByteArray spoiled = good;
            put16(spoiled, at, bad);
            const ExactBuffer exact(spoiled);
            for (const char16_t* path : {u"\\", u"\\VarFileInfo\\Translation",
                                         u"\\StringFileInfo\\041904E3\\FileVersion"}) {
                const std::optional<QByteArrayView> v = queryVersionValue(exact.view(), path);
                if (v) {
                    EXPECT_TRUE(inside(*v, exact.view())) << "field at " << at;
                }
            }
        }
    }
}

// A block cut anywhere, its root length cut with it: the nodes that lie wholly before the cut
// are found, the others are not, and nothing after the cut is read.
TEST(VersionBlock, CutAnywhere) {
    const QByteArray good = makeVersionBlock();
    const qsizetype translationEnd = good.size(); // the last node ends the block
    for (int n = 6; n < good.size(); ++n) {
        QByteArray cut = good.first(n);
        put16(cut, 0, static_cast<std::uint16_t>(n));
        const ExactBuffer exact(cut);
        const std::optional<QByteArrayView> root = queryVersionValue(exact.view(), u"\\");
        EXPECT_EQ(root.has_value(), n >= 40 + FixedFileInfo::Size) << "cut at " << n;
        EXPECT_EQ(queryVersionValue(exact.view(), u"\\VarFileInfo\\Translation").has_value(),
                  n >= translationEnd)
            << "cut at " << n;
    }
}

// --- Windows executables ----------------------------------------------------------------------

TEST(PeVersionResource, FoundInBothFormats) {
    const QByteArray block = makeVersionBlock();
    for (bool pe32Plus : {false, true}) {
        SCOPED_TRACE(pe32Plus ? "PE32+" : "PE32");
        const PeFixture pe = makePeFile(block, pe32Plus);
        EXPECT_EQ(versionBlockOfImage(ExactBuffer(pe.bytes).view()), block);
    }
}

TEST(PeVersionResource, OtherResourcesOnlyMeanNone) {
    EXPECT_TRUE(versionBlockOfImage(makePeFile(std::nullopt).bytes).isEmpty());
}

// The resource's data may carry padding after the block: the block is cut to its own length.
TEST(PeVersionResource, CutToTheBlocksLength) {
    const QByteArray block = makeVersionBlock();
    EXPECT_EQ(versionBlockOfImage(makePeFile(block + QByteArray(8, '\0')).bytes), block);
}

// A file cut anywhere before the block's end has no version resource; cut after it, it still has.
TEST(PeVersionResource, EveryTruncation) {
    const QByteArray block = makeVersionBlock();
    const PeFixture pe = makePeFile(block);
    for (int n = 0; n <= pe.bytes.size(); ++n) {
        const ExactBuffer exact(QByteArrayView(pe.bytes).first(n));
        const QByteArray found = versionBlockOfImage(exact.view());
        if (n < pe.blockEnd)
            EXPECT_TRUE(found.isEmpty()) << "cut at " << n;
        else
            EXPECT_EQ(found, block) << "cut at " << n;
    }
}

TEST(PeVersionResource, SpoiledHeadersMeanNone) {
    struct Row {
        const char* what;
        std::function<void(const PeFixture&, QByteArray&)> spoil;
    };
    const int resourceDir = 96 + 2 * 8; // PE32: the resource directory in the optional header
    const Row rows[] = {
        {"no MZ", [](const PeFixture&, QByteArray& b) { put16(b, 0, 0x4D5A); }},
        {"PE header past the end",
         [](const PeFixture&, QByteArray& b) { put32(b, 0x3C, 0x7FFFFFF0); }},
        {"no PE signature", [](const PeFixture&, QByteArray& b) { put32(b, 0x40, 0x00004551); }},
        {"unknown optional header",
         [](const PeFixture& f, QByteArray& b) { put16(b, f.optionalHeader, 0x107); }},
        {"optional header past the end",
         [](const PeFixture&, QByteArray& b) { put16(b, 0x54, 0xFFFF); }},
        {"optional header too short for the directory",
         [](const PeFixture&, QByteArray& b) { put16(b, 0x54, 96 + 2 * 8); }},
        {"two data directories only",
         [](const PeFixture& f, QByteArray& b) { put32(b, f.optionalHeader + 92, 2); }},
        {"no resource directory",
         [&](const PeFixture& f, QByteArray& b) { put32(b, f.optionalHeader + resourceDir, 0); }},
        {"resources outside every section",
         [&](const PeFixture& f, QByteArray& b) {
             put32(b, f.optionalHeader + resourceDir, 0x5000);
         }},
        {"section count past the end",
         [](const PeFixture&, QByteArray& b) { put16(b, 0x46, 0xFFFF); }},
        {"raw data past the end",
         [](const PeFixture& f, QByteArray& b) { put32(b, f.sectionTable + 20, 0x7FFFFF00); }},
        {"entry count past the section",
         [](const PeFixture& f, QByteArray& b) { put16(b, f.resourceSection + 14, 0xFFFF); }},
        {"type entry leads to data",
         [](const PeFixture& f, QByteArray& b) { put32(b, f.resourceSection + 20, 0x18); }},
        {"name directory past the end",
         [](const PeFixture& f, QByteArray& b) { put32(b, f.resourceSection + 20, 0xFFFFFFF0); }},
        {"no name 1",
         [](const PeFixture& f, QByteArray& b) { put32(b, f.resourceSection + 0x28, 2); }},
        {"language entry leads to a directory",
         [](const PeFixture& f, QByteArray& b) { put32(b, f.resourceSection + 0x44, 0x80000018); }},
        {"data outside the section",
         [](const PeFixture& f, QByteArray& b) { put32(b, f.dataEntry, 0x3000); }},
        {"data size past the end",
         [](const PeFixture& f, QByteArray& b) { put32(b, f.dataEntry + 4, 0xFFFFFFFF); }},
        {"block longer than the data",
         [](const PeFixture& f, QByteArray& b) { put16(b, f.block, 0xFFFF); }},
        {"block shorter than a node header",
         [](const PeFixture& f, QByteArray& b) { put16(b, f.block, 4); }},
    };
    const PeFixture pe = makePeFile(makeVersionBlock());
    ASSERT_FALSE(versionBlockOfImage(pe.bytes).isEmpty());
    for (const Row& row : rows) {
        QByteArray spoiled = pe.bytes;
        row.spoil(pe, spoiled);
        EXPECT_TRUE(versionBlockOfImage(ExactBuffer(spoiled).view()).isEmpty()) << row.what;
    }
}

// --- This program's own block -----------------------------------------------------------------

TEST(ProgramVersionBlock, EmbeddedWithTheProjectsVersion) {
    const QByteArrayView block = programVersionBlock();
    const std::optional<FixedFileInfo> info = fixedFileInfo(*queryVersionValue(block, u"\\"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->fileVersionMS, std::uint32_t{UPD_VERSION_MAJOR} << 16 | UPD_VERSION_MINOR);
    EXPECT_EQ(info->fileVersionLS, std::uint32_t{UPD_VERSION_PATCH} << 16 | UPD_VERSION_BUILD);
    EXPECT_EQ(info->productVersionMS, info->fileVersionMS);
    EXPECT_EQ(info->productVersionLS, info->fileVersionLS);
    EXPECT_EQ(queryVersionValue(block, u"\\VarFileInfo\\Translation")->toByteArray(),
              QByteArray("\x19\x04\xE3\x04", 4));

    // The program file carries the same bytes, found through its ELF section.
    EXPECT_EQ(fileVersionBlock(selfPath()), block.toByteArray());
}

TEST(ProgramVersionBlock, DamagedElfFilesMeanNone) {
    const QByteArray self = readAll(selfPath());
    ASSERT_FALSE(versionBlockOfImage(self).isEmpty());

    // The section renamed: the file has none of that name.
    QByteArray renamed = self;
    renamed.replace(QByteArray(ProgramVersionSection), QByteArray(".upd_versioX"));
    EXPECT_TRUE(versionBlockOfImage(renamed).isEmpty());

    // Cut: the section table stands at the end of the file.
    for (qsizetype n : {qsizetype{4}, qsizetype{16}, qsizetype{63}, qsizetype{64}, self.size() / 2,
                        self.size() - 1}) {
        const ExactBuffer exact(QByteArrayView(self).first(n));
        EXPECT_TRUE(versionBlockOfImage(exact.view()).isEmpty()) << "cut at " << n;
    }

    // A big-endian or unknown-class header is not read.
    for (int at : {4, 5}) {
        QByteArray odd = self;
        odd[at] = 3;
        EXPECT_TRUE(versionBlockOfImage(odd).isEmpty()) << "byte " << at;
    }
}

// --- Language names ---------------------------------------------------------------------------

TEST(LanguageName, Table) {
    EXPECT_EQ(languageName(0x0409), QStringLiteral("English (United States)"));
    EXPECT_EQ(languageName(0x0419), QStringLiteral("Russian (Russia)"));
    EXPECT_EQ(languageName(0x0000), QStringLiteral("Language Neutral"));
    EXPECT_EQ(languageName(0x7777), QStringLiteral("Language Neutral"));
}
