// The WEB-interface data of the newer access controllers: sending a data file to every listed
// controller of types 16..53, or deleting the data on them.
#pragma once

#include "OperationWindow.h"

#include <QString>

#include <utility>

// Types that hold WEB-interface data and may receive it (16..53).
constexpr bool IsWEBDataCtrlType(int c) {
    return c >= 16 && c <= 53;
}

// The rows of the WEB-data group, each with a file of its own.
enum class WebDataRow {
    Registration, // type 17
    Monitor,      // type 31
    Other,        // every other type
};
constexpr WebDataRow webDataRowOf(int ctrlType) {
    return ctrlType == 17   ? WebDataRow::Registration
           : ctrlType == 31 ? WebDataRow::Monitor
                            : WebDataRow::Other;
}

// The paths of the three rows, as their edits hold them.
struct WebDataFiles {
    QString registration;
    QString monitor;
    QString other;
    // The path of the row that a controller type takes its file from.
    const QString& of(int ctrlType) const;
};

// File bytes in one upload block; each block is led by 1 and its position flag.
constexpr int WebDataBlockSize = 256;

// "Transfer" of the WEB-data group. The window runs ready(), then, when it agrees, hides both
// groups and runs run() with its busy flag set and the list's change handler detached, and then
// brings the groups in line with the selected line.
class SendWebData {
public:
    SendWebData(const OperationContext& context, WebDataFiles files)
        : FContext(context), FFiles(std::move(files)) {}
    // False, after its box, for an empty list or for the first line (of any type) whose row has
    // no file; that line is selected before the box.
    bool ready();
    // Every line in turn is selected; each of types 16..53 with a file gets its session and the
    // file in blocks, the progress in its status; 100 ms pause after each controller.
    void run();

private:
    OperationContext FContext;
    WebDataFiles FFiles;
};

// "Delete" of the WEB-data group: as SendWebData, without files, the groups left as they are.
class DeleteWebData {
public:
    explicit DeleteWebData(const OperationContext& context) : FContext(context) {}
    // False, after its box, for an empty list.
    bool ready();
    // Every line in turn is selected; each of types 16..53 gets its session and the deletion.
    void run();

private:
    OperationContext FContext;
};
