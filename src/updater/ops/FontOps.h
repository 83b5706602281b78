// Fonts of the registration controllers (types 17, 65) and monitor units (types 31, 66): the
// fixed set of font files a type needs, the folder pick that finds them, and the upload of the
// listed files to every listed controller of the selected line's type.
#pragma once

#include "OperationWindow.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class CtrlSession;

// Registration controllers (17, 65) and monitor units (31, 66): they take fonts.
constexpr bool IsFontCtrlType(int c) {
    return c == 17 || c == 31 || c == 65 || c == 66;
}

// ---------------------------------------------------------------------------------------------
// Font sets
// ---------------------------------------------------------------------------------------------
struct FontFile {
    QString name; // the file name, letter case included
    QString key;  // what a list line holds for it, sought in lower case
    bool longBox; // the box after it asks to click OK to continue
};

struct FontSet {
    std::vector<FontFile> files; // in order: the position is the font number, from 1
    int listTextId = 0;          // string-table entry listing the files (0: no set)
};

// The font set of a controller type: five files for 17 and 65, three for 31 and 66, none for
// any other type.
const FontSet& fontSetOf(int ctrlType);

// File bytes in one upload block; each block is led by its font number and its position flag.
constexpr int FontBlockSize = 256;

// ---------------------------------------------------------------------------------------------
// Folder pick
// ---------------------------------------------------------------------------------------------
// The folder that a path from the font dialog names, with its trailing "/": the path with every
// "Select folder" (the dialog's preset name) removed when it holds that text, otherwise the path
// without its last component.
QString fontFolderOf(const QString& dialogPath);

// The path of the file `name` in `folder` (which ends in "/"): the file of that exact name when
// there is one, otherwise one whose name differs only in letter case (font folders come from
// file systems that ignore letter case), under its real name; empty when there is none.
QString findFontFile(const QString& folder, const QString& name);

struct FontFolderPick {
    QStringList paths; // the set's files in the folder, in the set's order, when all are there
    QString missing;   // otherwise the first file of the set that is not there
};
// What a pick of `dialogPath` finds for a controller type; both empty for a type without a set.
FontFolderPick pickFontFiles(int ctrlType, const QString& dialogPath);
// The box text for a missing file.
QString fontFileMissingText(const QString& name);

// ---------------------------------------------------------------------------------------------
// Upload
// ---------------------------------------------------------------------------------------------
// Whether a list of font files fits the set of a controller type: as many lines as the set has
// files, line i holding (in lower case, anywhere) the key of the set's file i.
bool fontListMatches(int ctrlType, const QStringList& lines);
// The box text when the list does not fit: the set's files named.
QString fontListMissingText(int ctrlType);

// The box confirming a file sent: the set's file whose key a list line holds first (in the
// set's order), for a controller of `ctrlType`; none when no key fits or the type has no set.
struct FontConfirmation {
    QString fileName;
    bool longBox = false;
};
std::optional<FontConfirmation> fontConfirmation(int ctrlType, const QString& listLine);
QString fontConfirmationText(const FontConfirmation& confirmation);

// "Transfer" of the fonts group. The window runs ready(), then, when it agrees, hides both groups
// and runs run() with its busy flag, hourglass and detached change handler, and then brings the
// groups in line with the selected line.
class SendFonts {
public:
    // `fontFiles`: the lines of the group's list; `highlightFile` marks the list line of the file
    // being sent.
    SendFonts(const OperationContext& context, QStringList fontFiles,
              std::function<void(int)> highlightFile = {});
    // False, after its box, for an empty list of controllers or a font list that does not fit
    // the set of the selected line's type; false without a box when no line is selected or its
    // type takes no fonts.
    bool ready();
    // Every line in turn is selected; each of the selected line's type gets its session and
    // every listed file, each followed by a 4000 ms pause and its confirmation box.
    void run();
    // Sends one font file to the controller of `session`, the progress in the line's status.
    void SendFontFile(CtrlSession& session, int line, const QString& fileName, uint8_t fontNumber);

private:
    OperationContext FContext;
    QStringList FFontFiles;
    std::function<void(int)> FHighlightFile;
    int FWorkType = 0;
};
