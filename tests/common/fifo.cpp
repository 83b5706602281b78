/*
 * Makes a FIFO and a thread that blocks opening it for writing, so a test can tell whether the
 * code under test opened it for reading. The constructor polls /proc until the writer thread is
 * seen inside an open system call. releasedByOthers() then sets FOurs, opens the FIFO's second
 * name for reading itself to release the writer, and joins it. It reports whether the writer got
 * past its open before FOurs was set. The destructor runs the same release, so the thread is
 * always joined.
 */
#include "fifo.h"

#include <QFile>

#include <chrono>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fifo {

namespace {

// Whether thread `tid` of this process is inside an open call.
bool inOpen(long tid) {
    std::ifstream f("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    f >> number;
    // The file starts with the number of the system call the thread is blocked in.
    return number == SYS_openat || number == SYS_open;
}

} // namespace

WaitingWriter::WaitingWriter(const QString& path) : FPath(path) {
    const QByteArray name = QFile::encodeName(path);
    // A second name, so that the writer can be released also after the FIFO was replaced.
    FKeep = path + QStringLiteral(".waiting-writer");
    // When either call fails, no thread starts, FWaiting stays false and releasedByOthers() only
    // returns FEarly, which is false.
    if (::mkfifo(name.constData(), 0600) != 0 ||
        ::link(name.constData(), QFile::encodeName(FKeep).constData()) != 0)
        return;
    FWriter = std::thread([this, name] {
        FTid = long(::syscall(SYS_gettid));
        const int fd = ::open(name.constData(), O_WRONLY | O_CLOEXEC);
        // FOurs is set just before releasedByOthers() opens for reading, so a writer that returns
        // while it is still false was released by another reader.
        FEarly = !FOurs;
        if (fd >= 0)
            ::close(fd);
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!FWaiting && std::chrono::steady_clock::now() < until) {
        FWaiting = FTid != 0 && inOpen(FTid);
        if (!FWaiting)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

WaitingWriter::~WaitingWriter() {
    releasedByOthers();
}

bool WaitingWriter::releasedByOthers() {
    if (!FJoined && FWriter.joinable()) {
        FOurs = true;
        // Nonblocking, so this open never waits for a writer; going through the second name still
        // reaches the writer after the path was replaced.
        const int fd = ::open(QFile::encodeName(FKeep).constData(), O_RDONLY | O_NONBLOCK);
        FWriter.join();
        if (fd >= 0)
            ::close(fd);
        FJoined = true;
        QFile::remove(FKeep);
    }
    return FEarly;
}

} // namespace fifo
