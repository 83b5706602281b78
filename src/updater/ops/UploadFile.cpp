#include "UploadFile.h"

#include "updCommon.h"

#include <QFile>

#include <algorithm>

namespace {
[[noreturn]] void raiseUnreadable(const QString& path, const QString& reason) {
    throw Exception(FmtLoadStr(sFileReadFailed, path, reason));
}
} // namespace

QByteArray readUploadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        raiseUnreadable(path, file.errorString());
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
