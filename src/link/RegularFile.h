// How the program opens the files it reads: the upload files, the settings files and the file a
// version resource is read from. Only a regular file is read. Its path is checked before it is
// opened, so that a FIFO or a device is never opened (opening a FIFO waits for a writer, or
// releases one), and the descriptor is checked again after, so that a file swapped in between is
// not read either.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// The largest file the program reads whole: the counts of the uploads are 32-bit.
constexpr int64_t MaxFileSize = 2147483647;

// A regular file opened for reading, closed with the object. Opening raises Exception with a
// text that names the file and says why it cannot be read: missing, no permission, not a regular
// file (a FIFO, a device, a folder), or replaced between the check and the open.
class RegularFile {
public:
    explicit RegularFile(const QString& path);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    int handle() const { return FHandle; }
    // The size when it was opened.
    int64_t size() const { return FSize; }

private:
    int FHandle = -1;
    int64_t FSize = 0;
};

// The file at `path` from its start: all of it, or at most `maxBytes` bytes when `maxBytes` is
// not negative. A file larger than MaxFileSize is refused before anything is read, also for a
// bounded read. Raises Exception naming the file when it cannot be opened (see RegularFile) or
// read, is too large, or when there is not memory enough to hold it.
QByteArray readRegularFile(const QString& path, int64_t maxBytes = -1);

// The text of a file that cannot be read: "The file "<path>" cannot be read: <reason>".
QString unreadableFileText(const QString& path, const QString& reason);
