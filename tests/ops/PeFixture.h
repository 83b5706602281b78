// Version blocks and small Windows executables for the tests, written byte by byte from the
// published layouts of PE/COFF files and of VS_VERSIONINFO blocks.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>

struct VersionBlockSpec {
    std::uint16_t major = 1;
    std::uint16_t minor = 2;
    std::uint16_t release = 3;
    std::uint16_t build = 4;
    std::uint32_t fileFlags = 0;
    bool fixedInfo = true;      // false: the root node carries no value
    bool stringFileInfo = true; // a StringFileInfo node (one table, one string) first
    // The one translation (language, code page); none: no VarFileInfo node.
    std::optional<std::pair<std::uint16_t, std::uint16_t>> translation = {{0x0419, 0x04E3}};
};

// A VS_VERSIONINFO block.
QByteArray makeVersionBlock(const VersionBlockSpec& spec = {});

// A small executable with one resource section, and where its parts stand in `bytes`.
struct PeFixture {
    QByteArray bytes;
    int optionalHeader = 0;  // file offset of the optional header
    int sectionTable = 0;    // file offset of the section table
    int resourceSection = 0; // file offset of the resource section's raw data
    int dataEntry = 0;       // file offset of the resource data entry
    int block = 0;           // file offset of the resource's data
    int blockEnd = 0;        // and where it ends
};

// A 32-bit executable (PE32), or a 64-bit one (PE32+). With a block it holds the version
// resource (type 16, name 1, language 0x0419); without, a manifest resource (type 24) only.
PeFixture makePeFile(const std::optional<QByteArray>& versionBlock, bool pe32Plus = false);

// Little-endian writes into existing bytes, for spoiling a fixture.
void put16(QByteArray& bytes, int at, std::uint16_t value);
void put32(QByteArray& bytes, int at, std::uint32_t value);
