// The log-file unit. It writes no log: its start work makes three locks and two texts, and its
// end work releases them. Nothing takes the locks or reads the texts.
#pragma once

#include <QString>

#include <array>
#include <memory>
#include <mutex>

// The three locks; null outside the unit's life.
extern std::array<std::unique_ptr<std::mutex>, 3> LogFileLocks;
// An empty text, and one holding CR LF; both empty outside the unit's life.
extern QString LogFileEmptyText;
extern QString LogFileLineBreak;

void InitQvLogFile();
void FinalizeQvLogFile();
