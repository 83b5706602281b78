/*
 * Creates the three locks and sets both texts at the unit's start; at its end frees the locks and
 * empties the texts again.
 */
#include "qvLogFile.h"

std::array<std::unique_ptr<std::mutex>, 3> LogFileLocks;
QString LogFileEmptyText;
QString LogFileLineBreak;

void InitQvLogFile() {
    for (std::unique_ptr<std::mutex>& lock : LogFileLocks)
        lock = std::make_unique<std::mutex>();
    LogFileEmptyText = QString();
    LogFileLineBreak = QStringLiteral("\r\n");
}

void FinalizeQvLogFile() {
    for (std::unique_ptr<std::mutex>& lock : LogFileLocks)
        lock.reset();
    LogFileEmptyText.clear();
    LogFileLineBreak.clear();
}
