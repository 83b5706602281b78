#include "ProgramFile.h"

#include <unistd.h>

namespace {

QString& setProgramFile() {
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
    const QString& set = setProgramFile();
    return set.isEmpty() ? runningProgramFile() : set;
}

void SetProgramFileName(const QString& path) {
    setProgramFile() = path;
}
