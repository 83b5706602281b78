/*
 * Picks and sends font files for the controller types that take them. fontSetOf supplies a fixed,
 * ordered file list per type. The folder pick resolves each name in the folder that the dialog
 * path names, letting letter case differ. The list check compares the group's lines against that
 * same set. SendFonts::ready() stores the selected line's type, which run() relies on. run() then
 * sends each listed file to every line of that type, using the file's 1-based list position as its
 * font number. A confirmation box follows each file, chosen by the type the session reports.
 */
#include "FontOps.h"

#include "BlockUpload.h"
#include "CtrlSession.h"
#include "ReadingOps.h"
#include "UploadFile.h"
#include "updHardware64r.h"

#include <QDir>
#include <QFileInfo>

// ---------------------------------------------------------------------------------------------
// Font sets
// ---------------------------------------------------------------------------------------------
const FontSet& fontSetOf(int ctrlType) {
    // The function-local statics are built once, on the first call, and returned by reference. The
    // order of each list is the order of the font numbers: entry i is sent as font i+1. The last
    // member of each set is the string-table id of its list text.
    static const FontSet five{
        {{QStringLiteral("UTFarial26.bin"), QStringLiteral("arial26"), true},
         {QStringLiteral("UTFarial39.bin"), QStringLiteral("arial39"), true},
         {QStringLiteral("UTFgazeta54.bin"), QStringLiteral("gazeta54"), true},
         {QStringLiteral("UTFgazeta104.bin"), QStringLiteral("gazeta104"), false},
         {QStringLiteral("UTFarialBD32.bin"), QStringLiteral("arialbd32"), false}},
        sFontSetFive};
    static const FontSet three{
        {{QStringLiteral("UTFarial26.bin"), QStringLiteral("arial26"), true},
         {QStringLiteral("UTFarialbd32.bin"), QStringLiteral("arialbd32"), true},
         {QStringLiteral("UTFarial39.bin"), QStringLiteral("arial39"), false}},
        sFontSetThree};
    // An empty set: no files, and listTextId keeps its default of 0. pickFontFiles then finds
    // nothing and misses nothing, and fontListMatches accepts only an empty list.
    static const FontSet none;
    if (ctrlType == 17 || ctrlType == 65)
        return five;
    if (ctrlType == 31 || ctrlType == 66)
        return three;
    return none;
}

// ---------------------------------------------------------------------------------------------
// Folder pick
// ---------------------------------------------------------------------------------------------
QString fontFolderOf(const QString& dialogPath) {
    // Every occurrence of the preset name is removed. For example, "C:/fonts/Select folder" gives
    // "C:/fonts/" when the preset text is "Select folder".
    const QString preset = LoadStr(sSelectFolder);
    if (dialogPath.contains(preset))
        return QString(dialogPath).remove(preset);
    // Only "/" counts as a separator. "/data/fonts/UTFarial26.bin" gives "/data/fonts/", and a
    // path without any "/" gives "/".
    const qsizetype cut = dialogPath.lastIndexOf(QLatin1Char('/'));
    return cut < 0 ? QStringLiteral("/") : dialogPath.left(cut + 1);
}

QString findFontFile(const QString& folder, const QString& name) {
    // The file the folder and the name make together; without a trailing "/" on the folder that
    // is another name in the folder above it, as a plain existence test would see it.
    const QFileInfo wanted(folder + name);
    // isFile is false both for a missing entry and for a directory of that name, so both go on to
    // the case-insensitive search.
    if (wanted.isFile())
        return wanted.filePath();
    // Hidden and system files are listed too, sorted by name, so the first match in name order is
    // returned under its name on disk. For example, a wanted "UTFarialbd32.bin" finds
    // "UTFarialBD32.bin". A folder that does not exist lists nothing, and the result is empty.
    const QDir dir = wanted.dir();
    const QStringList entries =
        dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& entry : entries)
        if (entry.compare(wanted.fileName(), Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    return {};
}

FontFolderPick pickFontFiles(int ctrlType, const QString& dialogPath) {
    FontFolderPick pick;
    const QString folder = fontFolderOf(dialogPath);
    for (const FontFile& f : fontSetOf(ctrlType).files) {
        const QString path = findFontFile(folder, f.name);
        // On the first missing file, the paths found so far are dropped and the later files are
        // not looked for. The pick therefore holds either the whole set or only the missing name.
        if (path.isEmpty()) {
            pick.paths.clear();
            pick.missing = f.name;
            break;
        }
        pick.paths << path;
    }
    return pick;
}

QString fontFileMissingText(const QString& name) {
    return LoadStr(sFontFileNotFound) + QLatin1Char(' ') + name;
}

// ---------------------------------------------------------------------------------------------
// Upload decisions
// ---------------------------------------------------------------------------------------------
bool fontListMatches(int ctrlType, const QStringList& lines) {
    // Line i is tested only against key i, so the order counts. For type 31, lines holding
    // "arial26", "arialbd32" and "arial39" fit in that order; with the last two lines swapped, the
    // list does not fit.
    const std::vector<FontFile>& files = fontSetOf(ctrlType).files;
    if (size_t(lines.size()) != files.size())
        return false;
    for (size_t i = 0; i < files.size(); ++i)
        if (!lines[qsizetype(i)].toLower().contains(files[i].key))
            return false;
    return true;
}

QString fontListMissingText(int ctrlType) {
    return LoadStr(sFontFilesMissing) + QStringLiteral("\r\r") +
           LoadStr(fontSetOf(ctrlType).listTextId);
}

std::optional<FontConfirmation> fontConfirmation(int ctrlType, const QString& listLine) {
    // The keys are lower case, so only the line is lowered. A key is found anywhere in the line,
    // and the first key in the set's order wins.
    const QString line = listLine.toLower();
    for (const FontFile& f : fontSetOf(ctrlType).files)
        if (line.contains(f.key))
            return FontConfirmation{f.name, f.longBox};
    return std::nullopt;
}

QString fontConfirmationText(const FontConfirmation& confirmation) {
    QString text =
        LoadStr(sFontsLoaded) + QLatin1Char(' ') + confirmation.fileName + QLatin1Char('.');
    // The long box gets a blank line and the continue prompt after the file name.
    if (confirmation.longBox)
        text += QStringLiteral(" \r\r") + LoadStr(sClickOkToContinue);
    return text;
}

// ---------------------------------------------------------------------------------------------
// Upload
// ---------------------------------------------------------------------------------------------
SendFonts::SendFonts(const OperationContext& context, QStringList fontFiles,
                     std::function<void(int)> highlightFile)
    : FContext(context), FFontFiles(std::move(fontFiles)),
      FHighlightFile(std::move(highlightFile)) {}

bool SendFonts::ready() {
    OperationWindow& w = FContext.window;
    // The empty-list box comes first. No selection, or a type without fonts, refuses silently.
    // Only a list that does not fit gets the second box.
    if (refuseEmptyList(w))
        return false;
    const int line = w.selectedLine();
    if (line < 0 || !IsFontCtrlType(w.lineCtrl(line)->FCtrlType))
        return false;
    // run() sends only to lines of this type, so run() must follow a successful ready().
    FWorkType = w.lineCtrl(line)->FCtrlType;
    if (!fontListMatches(FWorkType, FFontFiles)) {
        w.messageBox(fontListMissingText(FWorkType), LoadStr(sInformation), BoxInformation);
        return false;
    }
    return true;
}

void SendFonts::run() {
    OperationWindow& w = FContext.window;
    closeConnection(FContext.client18902);
    for (int line = 0; line < w.lineCount(); ++line) {
        // Every line is selected as the loop passes it, including lines of other types that are
        // then skipped.
        w.selectLine(line);
        // Only the selected line's type: 17 and 65 (or 31 and 66) share a set, not a run.
        if (w.lineCtrl(line)->FCtrlType != FWorkType)
            continue;
        runServiceLine(
            FContext, ServiceSession, line,
            [&](CtrlSession& session) {
                for (qsizetype j = 0; j < FFontFiles.size(); ++j) {
                    if (FHighlightFile)
                        FHighlightFile(int(j));
                    // The font number is the list position plus one, which is also the set
                    // position, because fontListMatches tied line i to file i. The path is trimmed
                    // for sending, but the untrimmed line is used for the confirmation lookup.
                    SendFontFile(session, line, TrimBlanks(FFontFiles[j]), uint8_t(j + 1));
                    w.pause(4000);
                    // The box follows the type the controller reported in its session.
                    if (const auto box = fontConfirmation(session.commandType(), FFontFiles[j]))
                        w.operatorBox(fontConfirmationText(*box), LoadStr(sInformation),
                                      BoxInformation);
                }
            },
            100);
    }
}

void SendFonts::SendFontFile(CtrlSession& session, int line, const QString& fileName,
                             uint8_t fontNumber) {
    OperationWindow& w = FContext.window;
    uploadingFile(fileName, [&] {
        const QByteArray data = readUploadFile(fileName);
        // The font number goes to uploadBlocks as a one-byte prefix and is passed again with each
        // block to CNFG_UPL_ORVAN_FONT. Each block carries at most FontBlockSize bytes of the
        // file.
        sendBlocks(w, line, statusFileName(fileName),
                   uploadBlocks(data, FontBlockSize, QByteArray(1, char(fontNumber))),
                   [&](const UploadBlock& b) {
                       TCtrl::CNFG_UPL_ORVAN_FONT(session.client(), b.bytes, int(b.bytes.size()),
                                                  fontNumber);
                   });
    });
    w.pause(1);
}
