// Readable failure output for texts and for the structs that the tests compare whole.
#pragma once

#include "CtrlProtocol.h"
#include "Upload.h"

#include <QString>

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

inline void PrintTo(const CmdAnswerHeader& h, std::ostream* os) {
    *os << "{family " << int(h.family) << ", type " << int(h.type) << ", DataSize " << h.dataSize
        << ", RealSize " << h.realSize << "}";
}

inline void PrintTo(const ImageVersion& v, std::ostream* os) {
    *os << "{holdsField " << v.holdsField << ", neededSize " << v.neededSize << ", text \""
        << v.text.toStdString() << "\"}";
}
