// The files that the uploads send (firmware, WEB-interface data, fonts): read whole, and named
// in a status by their file name.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// The whole content of the file at `path` (see readRegularFile). A file that cannot be opened or
// read (missing, not a regular file, no permission), that is larger than the uploads' 32-bit
// counts (refused before anything of it is read) or that memory cannot hold raises Exception
// with a text naming the file and the reason.
QByteArray readUploadFile(const QString& path);

// Runs `work`, which reads and sends the file at `path`: memory that runs out there fails with a
// text naming the file.
void uploadingFile(const QString& path, const std::function<void()>& work);

// The file name that a status shows: the part of `path` after its last "\", ":" or "/".
QString statusFileName(const QString& path);
