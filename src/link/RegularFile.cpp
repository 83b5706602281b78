/*
 * Opens a path only after stat shows a regular file, then compares the descriptor's device and
 * inode with that stat and refuses a mismatch. readRegularFile reads through such an object into a
 * byte array bounded by MaxFileSize. Every failure becomes an Exception built with
 * unreadableFileText.
 */
#include "RegularFile.h"

#include "updCommon.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void raise(const QString& path, const QString& reason) {
    throw Exception(unreadableFileText(path, reason));
}

QString systemReason(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

// Reads what is there, up to `size` bytes; 0 at the end of the file.
qsizetype readSome(int fd, char* dst, qsizetype size, const QString& path) {
    for (;;) {
        // An interrupted read is retried; any other error raises, naming the file.
        const ssize_t n = ::read(fd, dst, size_t(size));
        if (n >= 0)
            return n;
        if (errno != EINTR)
            raise(path, systemReason(errno));
    }
}

} // namespace

QString unreadableFileText(const QString& path, const QString& reason) {
    return FmtLoadStr(sFileReadFailed, path, reason);
}

RegularFile::RegularFile(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat before {};
    if (::stat(name.constData(), &before) != 0)
        raise(path, systemReason(errno));
    if (!S_ISREG(before.st_mode))
        raise(path, LoadStr(sNotRegularFile));
    // If the path has become a FIFO since the stat, O_NONBLOCK keeps this open from waiting, and
    // the fstat check below refuses it.
    FHandle = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (FHandle < 0)
        raise(path, systemReason(errno));
    struct stat after {};
    const bool same = ::fstat(FHandle, &after) == 0 && S_ISREG(after.st_mode) &&
                      after.st_dev == before.st_dev && after.st_ino == before.st_ino;
    if (!same) {
        ::close(FHandle);
        FHandle = -1;
        raise(path, LoadStr(sFileReplaced));
    }
    FSize = after.st_size;
}

RegularFile::~RegularFile() {
    if (FHandle >= 0)
        ::close(FHandle);
}

QByteArray readRegularFile(const QString& path, int64_t maxBytes) {
    const RegularFile file(path);
    if (file.size() > MaxFileSize)
        raise(path, LoadStr(sFileTooLarge));
    const bool whole = maxBytes < 0;
    // For maxBytes -1, want is MaxFileSize; for maxBytes 100, want is 100.
    const int64_t want = whole ? MaxFileSize : std::min(maxBytes, MaxFileSize);
    try {
        // The first buffer is sized from the size at open, e.g. a 10-byte file read with maxBytes
        // 4 gets 4 bytes.
        QByteArray data(qsizetype(std::min(file.size(), want)), Qt::Uninitialized);
        qsizetype got = 0;
        while (got < data.size()) {
            const qsizetype n = readSome(file.handle(), data.data() + got, data.size() - got, path);
            if (n == 0)
                break;
            got += n;
        }
        // The buffer is cut to the bytes actually read, in case the file shrank after it was
        // opened.
        data.truncate(got);
        // A file that grew since it was opened: the rest, up to the limit. One byte past the
        // limit of a whole read tells a file that grew too large.
        const int64_t until = whole ? want + 1 : want;
        char more[65536];
        while (data.size() < until) {
            const qsizetype room = qsizetype(std::min<int64_t>(sizeof more, until - data.size()));
            const qsizetype n = readSome(file.handle(), more, room, path);
            if (n == 0)
                break;
            data.append(more, n);
        }
        // Only a whole read can get past want (by the one extra byte), so a bounded read never
        // raises here.
        if (data.size() > want)
            raise(path, LoadStr(sFileTooLarge));
        return data;
    } catch (const std::bad_alloc&) {
        // An allocation failure of the buffer or of an append becomes an Exception naming the
        // file.
        raise(path, LoadStr(sNotEnoughMemory));
    }
}
