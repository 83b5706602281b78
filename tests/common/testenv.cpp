/*
 * Shared test setup: a temporary folder per test program that holds the program file while the
 * link units run, and a private network namespace entered with or without root. It also offers
 * small probes of the process: a listening TCP socket, a sparse file and the bytes read so far.
 * startUnits must run before the tests and stopUnits after them, since stopUnits also removes the
 * folder.
 */
#include "testenv.h"

#include "ProgramFile.h"
#include "updCommon.h"
#include "updHardware64r.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testenv {

namespace {
// Made on the first tempDir() call; reset by stopUnits(), which removes the folder with its
// contents.
std::unique_ptr<QTemporaryDir> GTempDir;

bool writeFile(const char* path, const std::string& text) {
    // No O_CREAT, so only files that already exist are written, such as the /proc entries used
    // below.
    const int fd = ::open(path, O_WRONLY);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

bool bringLoopbackUp(QString* why) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        if (why)
            *why = QStringLiteral("socket: ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    ifreq ifr{};
    // IFNAMSIZ - 1 leaves the last byte of the zeroed name as its terminator.
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    // The current flags are read first, so setting IFF_UP keeps the others.
    bool ok = ::ioctl(fd, SIOCGIFFLAGS, &ifr) == 0;
    if (ok) {
        ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP);
        ok = ::ioctl(fd, SIOCSIFFLAGS, &ifr) == 0;
    }
    if (!ok && why)
        *why = QStringLiteral("bringing lo up: ") + QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    return ok;
}
} // namespace

QString tempDir() {
    if (!GTempDir)
        GTempDir =
            std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/updtest-XXXXXX"));
    return GTempDir->path();
}

QString startUnits() {
    const QString program = tempDir() + QStringLiteral("/updater");
    SetProgramFileName(program);
    InitUpdCommon();
    InitUpdHardware64r();
    return program;
}

void stopUnits() {
    FinalizeUpdHardware64r();
    FinalizeUpdCommon();
    GTempDir.reset();
}

int listenTcp(const char* address, uint16_t port, int backlog) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (::inet_pton(AF_INET, address, &a.sin_addr) != 1) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, backlog) != 0) {
        // close may change errno, so the bind or listen error is saved and restored for the
        // caller.
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

bool enterPrivateNetwork(QString* why) {
    // Unsharing the network alone needs privilege. Otherwise a user namespace is made along with
    // it, in which this user maps to root and may configure the new network.
    if (::unshare(CLONE_NEWNET) != 0) {
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
            if (why)
                *why = QStringLiteral("unshare: ") + QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        // setgroups must be denied before an unprivileged process may write gid_map. Each map
        // makes id 0 inside the caller's outside id, one id long; write failures are ignored.
        writeFile("/proc/self/setgroups", "deny");
        writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
        writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    }
    return bringLoopbackUp(why);
}

bool makeSparse(const QString& path, int64_t size) {
    QFile f(path);
    // resize extends the file without writing data, which leaves a hole on file systems that
    // support them.
    return f.open(QIODevice::ReadWrite) && f.resize(size);
}

int64_t bytesRead() {
    std::ifstream io("/proc/self/io");
    std::string key;
    int64_t value = 0;
    // /proc/self/io holds "key: value" pairs; rchar counts the bytes passed to read-type calls.
    // Returns -1 when that key is absent or the file cannot be read.
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return -1;
}

} // namespace testenv
