/*
 * Adapts the controller list view and the password edit to the OperationWindow interface, so
 * operations address lines by index and never touch the widgets. Reads of a line with no item give
 * an empty caption or sub-item, zero sub-items, or -1 when nothing is selected, and writes to such
 * a line do nothing. Message boxes and pauses pass through to the program's global helpers.
 */
#include "MainOperationWindow.h"

#include "CtrlListView.h"
#include "Guard.h"
#include "MessageBox.h"
#include "updCommon.h"

#include <QLineEdit>

int MainOperationWindow::lineCount() const {
    return FList.count();
}

TCtrl* MainOperationWindow::lineCtrl(int line) const {
    return FList.CtrlAt(line);
}

QString MainOperationWindow::lineCaption(int line) const {
    const CtrlListItem* item = FList.item(line);
    return item ? item->caption() : QString();
}

int MainOperationWindow::subItemCount(int line) const {
    const CtrlListItem* item = FList.item(line);
    return item ? item->subItemCount() : 0;
}

QString MainOperationWindow::subItem(int line, int index) const {
    const CtrlListItem* item = FList.item(line);
    return item ? item->subItem(index) : QString();
}

void MainOperationWindow::setSubItem(int line, int index, const QString& text) {
    if (CtrlListItem* item = FList.item(line))
        item->setSubItem(index, text);
}

int MainOperationWindow::selectedLine() const {
    const CtrlListItem* item = FList.firstSelected();
    return item ? item->index() : -1;
}

// Clears the other selected lines before selecting this one. With LineSelection::Only that is all;
// otherwise the line also gets the focus and is scrolled into view. An index with no item changes
// nothing.
void MainOperationWindow::selectLine(int line, LineSelection how) {
    CtrlListItem* item = FList.item(line);
    if (!item)
        return;
    for (CtrlListItem* other : FList.selectedCtrlItems())
        if (other != item)
            FList.setItemSelected(other, false);
    FList.setItemSelected(item, true);
    if (how == LineSelection::Only)
        return;
    FList.setFocusedItem(item);
    FList.makeVisible(item);
}

QString MainOperationWindow::password() const {
    return FPassword.text();
}

void MainOperationWindow::processEvents() {
    processQueuedEvents();
}

int MainOperationWindow::messageBox(const QString& text, const QString& caption, unsigned flags) {
    return ::messageBox(text, caption, flags);
}

int MainOperationWindow::operatorBox(const QString& text, const QString& caption, unsigned flags) {
    // The NormalCursor object lives until the box returns, which is the only difference from
    // messageBox.
    const NormalCursor normal;
    return ::messageBox(text, caption, flags);
}

void MainOperationWindow::pause(int ms) {
    Pause(ms);
}
