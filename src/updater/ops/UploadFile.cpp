#include "UploadFile.h"

#include "updCommon.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
[[noreturn]] void raiseUnreadable(const QString& path, const QString& reason) {
    throw Exception(FmtLoadStr(sFileReadFailed, path, reason));
}
} // namespace

QByteArray readUploadFile(const QString& path) {
    // Opened without waiting (a FIFO would wait for a writer) and read only when it is a regular
    // file: a FIFO never ends and a device may not end either.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        raiseUnreadable(path, QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        raiseUnreadable(path, LoadStr(sNotRegularFile));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        raiseUnreadable(path, file.errorString());
    }
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        raiseUnreadable(path, file.errorString());
    return data;
}

QString statusFileName(const QString& path) {
    qsizetype cut = -1;
    for (const QChar separator : {u'\\', u':', u'/'})
        cut = std::max(cut, path.lastIndexOf(separator));
    return path.mid(cut + 1);
}
