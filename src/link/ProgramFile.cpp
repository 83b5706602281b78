/*
 * Keeps the chosen path in a function-local static, so it is ready before any other static needs
 * it; ProgramFileName returns that path, or the running executable's own path while none is
 * chosen.
 */
#include "ProgramFile.h"

#include <unistd.h>

namespace {

// The program file that SetProgramFileName chose; empty: none chosen.
QString& chosenProgramFile() {
    static QString path;
    return path;
}

QString runningProgramFile() {
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? QString::fromLocal8Bit(buf, n) : QString();
}

} // namespace

QString ProgramFileName() {
    const QString& chosen = chosenProgramFile();
    return chosen.isEmpty() ? runningProgramFile() : chosen;
}

void SetProgramFileName(const QString& path) {
    chosenProgramFile() = path;
}
