/*
 * Reads an upload's file whole, names the file when memory runs out during its upload, and cuts a
 * path to the name a status shows.
 */
#include "UploadFile.h"

#include "RegularFile.h"
#include "updCommon.h"

#include <algorithm>
#include <new>

QByteArray readUploadFile(const QString& path) {
    return readRegularFile(path);
}

void uploadingFile(const QString& path, const std::function<void()>& work) {
    try {
        work();
    } catch (const std::bad_alloc&) {
        throw Exception(FmtLoadStr(sNoMemoryForFile, path));
    }
}

QString statusFileName(const QString& path) {
    // Stays -1 when no separator occurs, so the whole path is kept; for "a\b:c.bin" the last
    // separator is ':' at index 3, giving "c.bin".
    qsizetype cut = -1;
    for (const QChar separator : {u'\\', u':', u'/'})
        cut = std::max(cut, path.lastIndexOf(separator));
    return path.mid(cut + 1);
}
