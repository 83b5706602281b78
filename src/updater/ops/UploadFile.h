// The files that the uploads send (firmware, WEB-interface data, fonts): read whole, and named
// in a status by their file name.
#pragma once

#include <QByteArray>
#include <QString>

// The whole content of the file at `path`. A file that cannot be opened or read (missing, a
// folder, no permission) raises Exception with a text naming the file and the system's reason.
QByteArray readUploadFile(const QString& path);

// The file name that a status shows: the part of `path` after its last "\", ":" or "/".
QString statusFileName(const QString& path);
