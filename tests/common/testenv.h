// Helpers every test program shares.
#pragma once

#include <QString>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <cstdint>

namespace testenv {

// Starts the link units as the program does, with the program file placed in a fresh temporary
// folder (so the settings files of the tests never lie beside a real program). Returns that
// program file's path. Call once from main().
QString startUnits();
void stopUnits();

// A folder of its own for the current test program, removed by stopUnits().
QString tempDir();

// Moves the calling process into a new network namespace with only a loopback interface, which
// it brings up. As root it unshares the network namespace directly; otherwise it tries a user
// namespace. Returns false (and says why in `why`) when neither is allowed.
bool enterPrivateNetwork(QString* why = nullptr);

// Makes the file at `path` `size` bytes long without taking room on disk (zeros past what it
// holds); false when the file system refuses.
bool makeSparse(const QString& path, int64_t size);

// The bytes this process has read so far through read calls (files and sockets).
int64_t bytesRead();

// A TCP socket listening on `address` (dotted text) and `port`, with SO_REUSEADDR; -1 with errno
// set when it cannot be made.
int listenTcp(const char* address, uint16_t port, int backlog);

// The main() of a test program: GoogleTest, the application object `App` (QCoreApplication or
// QApplication), the units, every test. Windows are tested on the offscreen platform, also when
// CTest only lists the tests (that run does not get the tests' environment).
template <class App> int runAllTests(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    App app(argc, argv);
    startUnits();
    const int rc = RUN_ALL_TESTS();
    stopUnits();
    return rc;
}

} // namespace testenv
