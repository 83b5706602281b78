// The version resource of a file, read as the Windows version-resource calls read it: the raw
// VS_VERSIONINFO block of a file, the values inside the block by path, and the names of languages.
//
// A Windows executable or DLL carries the block in its resource section (resource type 16, name
// 1, its first language). This program carries a block of the same layout, built with the
// project's version, in a section of its own ELF file (ProgramVersionSection).
//
// Every read is bounded by the data it reads from: a malformed or truncated file reads as a file
// without a version resource.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

// The name of the ELF section that holds this program's version block.
inline constexpr char ProgramVersionSection[] = ".upd_version";

// The fixed file information (VS_FIXEDFILEINFO), decoded.
struct FixedFileInfo {
    static constexpr std::uint32_t Signature = 0xFEEF04BD;
    static constexpr int Size = 52; // bytes in the block

    std::uint32_t signature = 0;
    std::uint32_t strucVersion = 0;
    std::uint32_t fileVersionMS = 0;
    std::uint32_t fileVersionLS = 0;
    std::uint32_t productVersionMS = 0;
    std::uint32_t productVersionLS = 0;
    std::uint32_t fileFlagsMask = 0;
    std::uint32_t fileFlags = 0;
    std::uint32_t fileOS = 0;
    std::uint32_t fileType = 0;
    std::uint32_t fileSubtype = 0;
    std::uint32_t fileDateMS = 0;
    std::uint32_t fileDateLS = 0;
};

// The version block that a file image carries: from a Windows executable's resources, or from the
// program's own ELF section. Empty when the image carries none or is malformed where it is read.
// The block is cut to the length its root node gives.
QByteArray versionBlockOfImage(QByteArrayView image);

// The version block of a file (GetFileVersionInfoSizeW and GetFileVersionInfoW in one): empty
// when the file is not a regular file, cannot be read or carries no block.
QByteArray fileVersionBlock(const QString& fileName);

// The value of the node at `path` inside a version block (VerQueryValueW): "\" is the root's
// value (the fixed file information), "\VarFileInfo\Translation" the translation table. Keys are
// compared without regard to case. nullopt when there is no such node.
std::optional<QByteArrayView> queryVersionValue(QByteArrayView block, QStringView path);

// The fixed file information in the root's value: nullopt when the value is too short for it or
// lacks its signature.
std::optional<FixedFileInfo> fixedFileInfo(QByteArrayView value);

// The system's name of a language id (VerLanguageNameW): "Language Neutral" for an id that the
// table of this platform lacks.
QString languageName(std::uint32_t languageId);

// The block that the build embeds in this program: the project's version, file type
// application, translation Russian with code page 1251.
QByteArrayView programVersionBlock();
