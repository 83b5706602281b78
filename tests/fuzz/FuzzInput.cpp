/*
 * Implements the shared fuzz helpers and libFuzzer's start hook, which starts the units before
 * calling setUp().
 */
#include "FuzzInput.h"

#include "testenv.h"

#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

namespace fuzz {

std::vector<uint8_t> Input::bytes(size_t n) {
    // Clamps to the bytes left, so asking past the end gives a shorter or empty copy.
    const size_t take = n < left() ? n : left();
    std::vector<uint8_t> out(FData + FPos, FData + FPos + take);
    FPos += take;
    return out;
}

void check(bool ok, const char* what) {
    if (ok)
        return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

void check(bool ok, const char* what, const QString& detail) {
    if (ok)
        return;
    std::fprintf(stderr, "fuzz check failed: %s (%s)\n", what, detail.toUtf8().constData());
    std::abort();
}

// Weak, so a target's own setUp() replaces this empty default at link time.
__attribute__((weak)) void setUp() {}

} // namespace fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        qputenv("TMPDIR", "/dev/shm");
    testenv::startUnits();
    fuzz::setUp();
    return 0;
}
