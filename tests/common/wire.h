// Command request headers written out field by field, for tests that compare request bytes.
#pragma once

#include <QByteArray>

#include <cstdint>

namespace wire {

inline QByteArray le16(uint16_t v) {
    return QByteArray(1, char(v & 0xFF)) + QByteArray(1, char(v >> 8));
}
// Short header: signature 0x00F1, check word, family, type, DataSize.
inline QByteArray hdr(uint16_t check, uint8_t family, uint8_t type, uint16_t dataSize) {
    return le16(0x00F1) + le16(check) + char(family) + char(type) + le16(dataSize);
}
// Long header: the short one, RealSize and six reserved zero bytes.
inline QByteArray hdrEx(uint16_t check, uint8_t family, uint8_t type, uint16_t dataSize,
                        uint16_t realSize) {
    return hdr(check, family, type, dataSize) + le16(realSize) + QByteArray(6, '\0');
}
inline QByteArray zeros(int n) {
    return QByteArray(n, '\0');
}

} // namespace wire
