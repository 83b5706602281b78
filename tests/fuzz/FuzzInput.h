// What every fuzz target shares: reading parameters off the front of an input, exactly sized
// copies of its bytes (so that AddressSanitizer sees a read past their end), the check that
// stops a run with a message, and the start before the first input.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace fuzz {

// Reads an input from the front: parameters first, then the bytes that are left. Past the end
// every number reads 0 and every byte run is empty.
class Input {
public:
    Input(const uint8_t* data, size_t size) : FData(data), FSize(size) {}

    uint8_t u8() { return FPos < FSize ? FData[FPos++] : 0; }
    uint16_t u16() {
        const uint16_t low = u8();
        return static_cast<uint16_t>(low | (u8() << 8));
    }
    uint32_t u32() {
        const uint32_t low = u16();
        return low | (static_cast<uint32_t>(u16()) << 16);
    }
    // Up to `n` bytes, as an exactly sized copy.
    std::vector<uint8_t> bytes(size_t n);
    // Every byte that is left, as an exactly sized copy.
    std::vector<uint8_t> rest() { return bytes(FSize - FPos); }
    size_t left() const { return FSize - FPos; }

private:
    const uint8_t* FData;
    size_t FSize;
    size_t FPos = 0;
};

// An exactly sized copy of `bytes`, and a byte array over it that holds no copy of its own:
// the array reads the copy in place, so a read past its end is one past the copy's.
inline std::vector<uint8_t> exactCopy(std::span<const uint8_t> bytes) {
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}
inline QByteArray rawArray(const std::vector<uint8_t>& bytes) {
    return QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                   static_cast<qsizetype>(bytes.size()));
}

// Stops the run when `ok` is false: the message goes to stderr and the process aborts, which
// libFuzzer reports as a crash with the input that caused it.
void check(bool ok, const char* what);
void check(bool ok, const char* what, const QString& detail);

// Every target starts the link units (string table, model tables, settings file in a temporary
// folder, in memory where there is a file system for it) before its first input, then calls
// setUp(). A target that needs more defines setUp(); the default does nothing.
void setUp();

} // namespace fuzz
