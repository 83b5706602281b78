// The decisions over the files that the WEB-data and font uploads send: the name a status
// shows for a path, the WEB-data file of a controller type, the folder a font dialog's path
// names, the files a folder pick finds (in a real folder made from the input, letter case
// mixed), the list check and the confirmation box of a list line.
//
// Input: a controller type, a byte choosing which font-file names the folder holds and in
// which letter case, then a text (UTF-8): a path, and its lines as a font list.
#include "FontOps.h"
#include "FuzzInput.h"
#include "UploadFile.h"
#include "WebDataOps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace {

using fuzz::check;

std::unique_ptr<QTemporaryDir> GFolder;

void checkStatusName(const QString& path) {
    const QString name = statusFileName(path);
    check(path.endsWith(name), "the status name is not the end of the path", path);
    for (const QChar separator : {u'\\', u':', u'/'})
        check(!name.contains(separator), "the status name holds a separator", path);
    const bool plain = !path.contains(u'\\') && !path.contains(u':') && !path.contains(u'/');
    check(!plain || name == path, "a plain name was cut", path);
}

void checkWebDataFile(int type) {
    const WebDataFiles files{QStringLiteral("r"), QStringLiteral("m"), QStringLiteral("o")};
    const QString& chosen = files.of(type);
    const QString expected = type == 17   ? QStringLiteral("r")
                             : type == 31 ? QStringLiteral("m")
                                          : QStringLiteral("o");
    check(chosen == expected, "the WEB-data file of a type");
}

void checkFolderOf(const QString& path) {
    const QString folder = fontFolderOf(path);
    const QString preset = QStringLiteral("Select folder");
    if (path.contains(preset)) {
        check(folder == QString(path).remove(preset), "preset removed", path);
        return;
    }
    check(folder.endsWith(u'/'), "a folder without its separator", path);
    check(folder == QStringLiteral("/") || path.startsWith(folder), "a folder not the path's",
          path);
}

void checkListAndBoxes(int type, const QStringList& lines) {
    const std::vector<FontFile>& files = fontSetOf(type).files;
    const bool matches = fontListMatches(type, lines);
    bool expected = size_t(lines.size()) == files.size();
    for (size_t i = 0; expected && i < files.size(); ++i)
        expected = lines[qsizetype(i)].toLower().contains(files[i].key);
    check(matches == expected, "list check");
    for (const QString& line : lines) {
        const auto box = fontConfirmation(type, line);
        const QString lower = line.toLower();
        // The first key of the set, in the set's order, that the line holds.
        const FontFile* first = nullptr;
        for (const FontFile& f : files)
            if (!first && lower.contains(f.key))
                first = &f;
        check(box.has_value() == (first != nullptr), "box for a line", line);
        if (!box)
            continue;
        check(box->fileName == first->name && box->longBox == first->longBox, "box file", line);
        const QString text = fontConfirmationText(*box);
        check(text.contains(box->fileName + QLatin1Char('.')), "box text names its file", text);
    }
}

// A folder holding some of the font files, each in its own letter case or the set's, picked
// through its preset name: every path found is a file of the set's name in some letter case,
// the exact one where it is there; or the first file missing is named.
void checkPick(int type, uint8_t choice) {
    QDir dir(GFolder->path());
    for (const QString& entry : dir.entryList(QDir::Files))
        dir.remove(entry);
    const std::vector<FontFile>& files = fontSetOf(type).files;
    for (size_t i = 0; i < files.size(); ++i) {
        const int mode = (choice >> (i % 4 * 2)) & 3; // 0 absent, 1 exact, 2 upper, 3 both
        if (mode == 0)
            continue;
        const QString name = files[i].name;
        if (mode & 1)
            QFile(dir.filePath(name)).open(QIODevice::WriteOnly);
        if (mode & 2)
            QFile(dir.filePath(name.toUpper())).open(QIODevice::WriteOnly);
    }
    const FontFolderPick pick = pickFontFiles(type, dir.path() + QStringLiteral("/Select folder"));
    if (files.empty()) {
        check(pick.paths.isEmpty() && pick.missing.isEmpty(), "a pick for a type without set");
        return;
    }
    check(pick.paths.isEmpty() != pick.missing.isEmpty(), "a pick both found and missed");
    QString firstMissing;
    for (const FontFile& f : files) {
        const bool exact = QFileInfo(dir.filePath(f.name)).isFile();
        const bool other = QFileInfo(dir.filePath(f.name.toUpper())).isFile();
        if (!exact && !other) {
            firstMissing = f.name;
            break;
        }
    }
    check(pick.missing == firstMissing, "first missing file", pick.missing);
    for (size_t i = 0; i < size_t(pick.paths.size()); ++i) {
        const QFileInfo found(pick.paths[qsizetype(i)]);
        check(found.isFile(), "a path found is no file", pick.paths[qsizetype(i)]);
        check(found.fileName().compare(files[i].name, Qt::CaseInsensitive) == 0,
              "a path found is another file", pick.paths[qsizetype(i)]);
        if (QFileInfo(dir.filePath(files[i].name)).isFile())
            check(found.fileName() == files[i].name, "the exact name not preferred");
    }
}

} // namespace

void fuzz::setUp() {
    GFolder = std::make_unique<QTemporaryDir>();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const int type = in.u8();
    const uint8_t choice = in.u8();
    const std::vector<uint8_t> rest = in.rest();
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(rest.data()),
                                           static_cast<qsizetype>(rest.size()));
    checkStatusName(text);
    checkWebDataFile(type);
    checkFolderOf(text);
    checkListAndBoxes(type, text.split(u'\n'));
    // The folder pick touches the file system: only for the font types and now and then.
    if (IsFontCtrlType(type) && (choice & 0x80) == 0)
        checkPick(type, choice);
    return 0;
}
