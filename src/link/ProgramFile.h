// The program file: known from the start of the process, before any unit starts. The settings
// file lies beside it, and the version unit reads the program's own version from it.
#pragma once

#include <QString>

// The program file's full path: the one set last, or else the running program's own file
// ("/proc/self/exe" resolved; empty when that cannot be read).
QString ProgramFileName();

// Takes `path` as the program file from now on (the test programs place one in a folder of their
// own); empty: the running program's own file again.
void SetProgramFileName(const QString& path);
