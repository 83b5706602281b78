#include "VersionResource.h"

#include "RegularFile.h"
#include "updCommon.h"

#include <QFile>

#include <array>
#include <cstddef>
#include <elf.h>
#include <optional>
#include <string_view>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// Bounded little-endian reads
// ---------------------------------------------------------------------------------------------

// A byte image read by offset. Every read is checked with has() first; offsets are 64-bit, so
// that offsets and sizes taken from the image never wrap.
class Image {
public:
    explicit Image(QByteArrayView data) : FData(data) {}

    std::uint64_t size() const { return static_cast<std::uint64_t>(FData.size()); }
    // Whether `n` bytes at `at` lie inside the image.
    bool has(std::uint64_t at, std::uint64_t n) const { return at <= size() && n <= size() - at; }

    std::uint64_t le(std::uint64_t at, int bytes) const {
        std::uint64_t v = 0;
        for (int i = bytes - 1; i >= 0; --i)
            v = (v << 8) | static_cast<std::uint8_t>(FData[static_cast<qsizetype>(at) + i]);
        return v;
    }
    std::uint16_t u16(std::uint64_t at) const { return static_cast<std::uint16_t>(le(at, 2)); }
    std::uint32_t u32(std::uint64_t at) const { return static_cast<std::uint32_t>(le(at, 4)); }

    QByteArrayView bytes(std::uint64_t at, std::uint64_t n) const {
        return FData.sliced(static_cast<qsizetype>(at), static_cast<qsizetype>(n));
    }

private:
    QByteArrayView FData;
};

constexpr std::uint64_t align4(std::uint64_t n) {
    return (n + 3) & ~std::uint64_t{3};
}

// The version block at the start of `data`, cut to its root node's length; empty when the root
// node does not fit.
QByteArray rootBlock(QByteArrayView data) {
    const Image img(data);
    if (!img.has(0, 6))
        return {};
    const std::uint16_t length = img.u16(0);
    if (length < 6 || length > img.size())
        return {};
    return data.first(length).toByteArray();
}

// ---------------------------------------------------------------------------------------------
// Windows executables (PE/COFF)
// ---------------------------------------------------------------------------------------------
namespace pe {

constexpr std::uint16_t DosMagic = 0x5A4D;        // "MZ"
constexpr std::uint64_t DosNewHeaderField = 0x3C; // offset of the PE header
constexpr std::uint32_t Signature = 0x00004550;   // "PE\0\0"
constexpr std::uint64_t CoffHeaderSize = 20;
constexpr std::uint64_t CoffSectionCount = 2; // in the COFF header
constexpr std::uint64_t CoffOptionalHeaderSize = 16;
constexpr std::uint16_t Pe32Magic = 0x10B;
constexpr std::uint16_t Pe32PlusMagic = 0x20B;
constexpr std::uint64_t SectionHeaderSize = 40;
constexpr std::uint64_t SectionVirtualSize = 8; // in a section header
constexpr std::uint64_t SectionVirtualAddress = 12;
constexpr std::uint64_t SectionRawSize = 16;
constexpr std::uint64_t SectionRawPointer = 20;
constexpr std::uint32_t ResourceDirectoryIndex = 2;
constexpr std::uint64_t ResourceDirectorySize = 16; // the header of one directory
constexpr std::uint64_t ResourceEntrySize = 8;
constexpr std::uint64_t ResourceDataEntrySize = 16;
constexpr std::uint32_t ResourceHighBit = 0x80000000; // name is a string / entry is a directory
constexpr std::uint32_t VersionType = 16;             // RT_VERSION
constexpr std::uint32_t VersionName = 1;              // VS_VERSION_INFO

struct Section {
    std::uint32_t virtualAddress = 0;
    std::uint32_t virtualSize = 0;
    std::uint32_t rawSize = 0;
    std::uint32_t rawPointer = 0;
};

class File {
public:
    explicit File(QByteArrayView data) : FImg(data) {}

    // The version resource's bytes; empty when there is none or the file is malformed.
    QByteArray versionResource() {
        if (!readHeaders())
            return {};
        const std::optional<std::uint64_t> base = fileOffset(FResourceRva, ResourceDirectorySize);
        if (!base)
            return {};
        FResourceBase = *base;
        // Three levels: type, name, language; the first two lead to directories, the last to the
        // data entry.
        const std::optional<std::uint32_t> names = entry(0, VersionType);
        if (!names || !(*names & ResourceHighBit))
            return {};
        const std::optional<std::uint32_t> languages =
            entry(*names & ~ResourceHighBit, VersionName);
        if (!languages || !(*languages & ResourceHighBit))
            return {};
        const std::optional<std::uint32_t> data =
            entry(*languages & ~ResourceHighBit, std::nullopt);
        if (!data || (*data & ResourceHighBit))
            return {};
        const std::uint64_t at = FResourceBase + *data;
        if (!FImg.has(at, ResourceDataEntrySize))
            return {};
        const std::uint32_t rva = FImg.u32(at);
        const std::uint32_t size = FImg.u32(at + 4);
        const std::optional<std::uint64_t> offset = fileOffset(rva, size);
        if (!offset)
            return {};
        return rootBlock(FImg.bytes(*offset, size));
    }

private:
    bool readHeaders() {
        if (!FImg.has(0, DosNewHeaderField + 4) || FImg.u16(0) != DosMagic)
            return false;
        const std::uint64_t peAt = FImg.u32(DosNewHeaderField);
        if (!FImg.has(peAt, 4 + CoffHeaderSize) || FImg.u32(peAt) != Signature)
            return false;
        const std::uint64_t coff = peAt + 4;
        const std::uint16_t sectionCount = FImg.u16(coff + CoffSectionCount);
        const std::uint16_t optionalSize = FImg.u16(coff + CoffOptionalHeaderSize);
        const std::uint64_t optional = coff + CoffHeaderSize;
        if (!FImg.has(optional, optionalSize) || optionalSize < 2)
            return false;

        // Where the count of data directories and the directories stand in the optional header.
        std::uint64_t countAt = 0;
        switch (FImg.u16(optional)) {
        case Pe32Magic:
            countAt = 92;
            break;
        case Pe32PlusMagic:
            countAt = 108;
            break;
        default:
            return false;
        }
        const std::uint64_t directories = countAt + 4;
        const std::uint64_t resourceAt = directories + 8 * ResourceDirectoryIndex;
        if (optionalSize < resourceAt + 8 || FImg.u32(optional + countAt) <= ResourceDirectoryIndex)
            return false;
        FResourceRva = FImg.u32(optional + resourceAt);
        if (FResourceRva == 0)
            return false;

        const std::uint64_t table = optional + optionalSize;
        if (!FImg.has(table, sectionCount * SectionHeaderSize))
            return false;
        FSections.clear();
        for (std::uint64_t i = 0; i < sectionCount; ++i) {
            const std::uint64_t s = table + i * SectionHeaderSize;
            FSections.push_back({FImg.u32(s + SectionVirtualAddress),
                                 FImg.u32(s + SectionVirtualSize), FImg.u32(s + SectionRawSize),
                                 FImg.u32(s + SectionRawPointer)});
        }
        return true;
    }

    // The file offset of `size` bytes at the relative virtual address `rva`: they must lie in the
    // raw data of one section and inside the file.
    std::optional<std::uint64_t> fileOffset(std::uint64_t rva, std::uint64_t size) const {
        for (const Section& s : FSections) {
            if (rva < s.virtualAddress)
                continue;
            const std::uint64_t into = rva - s.virtualAddress;
            if (into > s.rawSize || size > s.rawSize - into)
                continue;
            const std::uint64_t at = s.rawPointer + into;
            if (FImg.has(at, size))
                return at;
        }
        return std::nullopt;
    }

    // The OffsetToData of the entry of the directory at `dir` (relative to the resource
    // directory) with the id `id`, or of its first entry when `id` is not given.
    std::optional<std::uint32_t> entry(std::uint64_t dir, std::optional<std::uint32_t> id) const {
        const std::uint64_t at = FResourceBase + dir;
        if (!FImg.has(at, ResourceDirectorySize))
            return std::nullopt;
        const std::uint64_t named = FImg.u16(at + 12);
        const std::uint64_t ids = FImg.u16(at + 14);
        const std::uint64_t entries = at + ResourceDirectorySize;
        if (!FImg.has(entries, (named + ids) * ResourceEntrySize))
            return std::nullopt;
        if (!id)
            return named + ids == 0 ? std::nullopt
                                    : std::optional<std::uint32_t>(FImg.u32(entries + 4));
        // The entries named by a number follow those named by a string.
        for (std::uint64_t i = named; i < named + ids; ++i) {
            const std::uint64_t e = entries + i * ResourceEntrySize;
            if (FImg.u32(e) == *id)
                return FImg.u32(e + 4);
        }
        return std::nullopt;
    }

    Image FImg;
    std::vector<Section> FSections;
    std::uint32_t FResourceRva = 0;
    std::uint64_t FResourceBase = 0;
};

} // namespace pe

// ---------------------------------------------------------------------------------------------
// ELF files: the section that holds the program's version block
// ---------------------------------------------------------------------------------------------
namespace elf {

// Where the fields stand in the two classes of ELF file.
struct Layout {
    std::uint64_t shoff, shentsize, shnum, shstrndx; // in the file header
    int offsetBytes;                                 // width of an offset or size
    std::uint64_t name, type, offset, size;          // in a section header
};
constexpr Layout Elf32{offsetof(Elf32_Ehdr, e_shoff),
                       offsetof(Elf32_Ehdr, e_shentsize),
                       offsetof(Elf32_Ehdr, e_shnum),
                       offsetof(Elf32_Ehdr, e_shstrndx),
                       4,
                       offsetof(Elf32_Shdr, sh_name),
                       offsetof(Elf32_Shdr, sh_type),
                       offsetof(Elf32_Shdr, sh_offset),
                       offsetof(Elf32_Shdr, sh_size)};
constexpr Layout Elf64{offsetof(Elf64_Ehdr, e_shoff),
                       offsetof(Elf64_Ehdr, e_shentsize),
                       offsetof(Elf64_Ehdr, e_shnum),
                       offsetof(Elf64_Ehdr, e_shstrndx),
                       8,
                       offsetof(Elf64_Shdr, sh_name),
                       offsetof(Elf64_Shdr, sh_type),
                       offsetof(Elf64_Shdr, sh_offset),
                       offsetof(Elf64_Shdr, sh_size)};

// The contents of the section named `wanted` of a little-endian ELF file; nullopt when there is
// no such section or the file is malformed.
std::optional<QByteArrayView> section(QByteArrayView data, std::string_view wanted) {
    const Image img(data);
    if (!img.has(0, EI_NIDENT) || !data.startsWith(QByteArrayView(ELFMAG, SELFMAG)) ||
        data[EI_DATA] != ELFDATA2LSB)
        return std::nullopt;
    const bool is64 = data[EI_CLASS] == ELFCLASS64;
    if (!is64 && data[EI_CLASS] != ELFCLASS32)
        return std::nullopt;
    const Layout& l = is64 ? Elf64 : Elf32;
    const std::uint64_t headerSize = is64 ? sizeof(Elf64_Ehdr) : sizeof(Elf32_Ehdr);
    const std::uint64_t shdrSize = is64 ? sizeof(Elf64_Shdr) : sizeof(Elf32_Shdr);
    if (!img.has(0, headerSize))
        return std::nullopt;

    const std::uint64_t table = img.le(l.shoff, l.offsetBytes);
    const std::uint64_t entrySize = img.u16(l.shentsize);
    const std::uint64_t count = img.u16(l.shnum);
    const std::uint64_t namesIndex = img.u16(l.shstrndx);
    if (entrySize < shdrSize || namesIndex >= count || !img.has(table, count * entrySize))
        return std::nullopt;

    // The contents of section `i`, when they lie in the file.
    auto contents = [&](std::uint64_t i) -> std::optional<QByteArrayView> {
        const std::uint64_t s = table + i * entrySize;
        if (img.u32(s + l.type) == SHT_NOBITS)
            return std::nullopt;
        const std::uint64_t at = img.le(s + l.offset, l.offsetBytes);
        const std::uint64_t size = img.le(s + l.size, l.offsetBytes);
        if (!img.has(at, size))
            return std::nullopt;
        return img.bytes(at, size);
    };
    const std::optional<QByteArrayView> names = contents(namesIndex);
    if (!names)
        return std::nullopt;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t name = img.u32(table + i * entrySize + l.name);
        if (name >= static_cast<std::uint64_t>(names->size()))
            continue;
        const QByteArrayView rest = names->sliced(static_cast<qsizetype>(name));
        const qsizetype end = rest.indexOf('\0');
        if (end >= 0 && rest.first(end) == QByteArrayView(wanted.data(), wanted.size()))
            return contents(i);
    }
    return std::nullopt;
}

} // namespace elf

// ---------------------------------------------------------------------------------------------
// The nodes of a version block
// ---------------------------------------------------------------------------------------------

// One node: wLength, wValueLength, wType, the key as UTF-16 up to its terminating zero, the value
// and the children, each starting on a 4-byte boundary of the block.
struct Node {
    std::uint64_t end = 0; // where the node ends in the block
    QString key;
    QByteArrayView value;
    std::uint64_t children = 0; // where the first child starts
};

// The node at `at`, which must end by `limit`.
std::optional<Node> readNode(const Image& block, std::uint64_t at, std::uint64_t limit) {
    if (!block.has(at, 6) || limit > block.size())
        return std::nullopt;
    const std::uint16_t length = block.u16(at);
    if (length < 6 || at + length > limit)
        return std::nullopt;
    Node node;
    node.end = at + length;
    std::uint64_t p = at + 6;
    for (;; p += 2) {
        if (p + 2 > node.end)
            return std::nullopt; // the key is not terminated inside the node
        const char16_t c = block.u16(p);
        if (c == 0)
            break;
        node.key.append(QChar(c));
    }
    const std::uint64_t valueAt = align4(p + 2);
    // A text value (type 1) counts its length in 16-bit characters.
    const std::uint64_t valueSize =
        block.u16(at + 4) == 1 ? std::uint64_t{block.u16(at + 2)} * 2 : block.u16(at + 2);
    if (valueAt > node.end || valueSize > node.end - valueAt)
        return std::nullopt;
    node.value = block.bytes(valueAt, valueSize);
    node.children = align4(valueAt + valueSize);
    return node;
}

// ---------------------------------------------------------------------------------------------
// The block embedded in this program
// ---------------------------------------------------------------------------------------------
#ifndef UPD_VERSION_MAJOR
#error "the build gives the project's version as UPD_VERSION_MAJOR ... UPD_VERSION_BUILD"
#endif

constexpr std::uint16_t ProgramLanguage = 0x0419; // Russian
constexpr std::uint16_t ProgramCodePage = 0x04E3; // Windows-1251
constexpr std::uint32_t FileTypeApplication = 1;  // VFT_APP
constexpr std::uint32_t AllFileFlags = 0x3F;      // VS_FFI_FILEFLAGSMASK

constexpr std::uint64_t headerSize(std::u16string_view key) {
    return align4(6 + 2 * (key.size() + 1));
}
constexpr std::uint64_t TranslationSize = headerSize(u"Translation") + 4;
constexpr std::uint64_t VarFileInfoSize = headerSize(u"VarFileInfo") + TranslationSize;
constexpr std::uint64_t ProgramBlockSize =
    headerSize(u"VS_VERSION_INFO") + FixedFileInfo::Size + VarFileInfoSize;

// Writes the block at compile time.
class BlockWriter {
public:
    constexpr void u16(std::uint64_t v) {
        FBytes[FAt++] = static_cast<unsigned char>(v & 0xFF);
        FBytes[FAt++] = static_cast<unsigned char>((v >> 8) & 0xFF);
    }
    constexpr void u32(std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    // A node's header: its length, its value's length, its type and its key.
    constexpr void header(std::uint64_t length, std::uint16_t valueLength, std::uint16_t type,
                          std::u16string_view key) {
        u16(length);
        u16(valueLength);
        u16(type);
        for (char16_t c : key)
            u16(c);
        u16(0);
        while (FAt % 4 != 0)
            FBytes[FAt++] = 0;
    }
    constexpr const std::array<unsigned char, ProgramBlockSize>& bytes() const { return FBytes; }

private:
    std::array<unsigned char, ProgramBlockSize> FBytes{};
    std::size_t FAt = 0;
};

constexpr std::array<unsigned char, ProgramBlockSize> buildProgramVersionBlock() {
    constexpr std::uint32_t versionMS = (UPD_VERSION_MAJOR << 16) | UPD_VERSION_MINOR;
    constexpr std::uint32_t versionLS = (UPD_VERSION_PATCH << 16) | UPD_VERSION_BUILD;
    BlockWriter w;
    w.header(ProgramBlockSize, FixedFileInfo::Size, 0, u"VS_VERSION_INFO");
    for (std::uint32_t v :
         {FixedFileInfo::Signature, std::uint32_t{0x00010000}, versionMS, versionLS, versionMS,
          versionLS, AllFileFlags, std::uint32_t{0}, std::uint32_t{0}, FileTypeApplication,
          std::uint32_t{0}, std::uint32_t{0}, std::uint32_t{0}})
        w.u32(v);
    w.header(VarFileInfoSize, 0, 1, u"VarFileInfo");
    w.header(TranslationSize, 4, 0, u"Translation");
    w.u16(ProgramLanguage);
    w.u16(ProgramCodePage);
    return w.bytes();
}

// Kept in the program file, in a section of its own, even though no code refers to it by name.
[[gnu::used, gnu::section(".upd_version")]] constexpr std::array<unsigned char, ProgramBlockSize>
    ProgramBlock = buildProgramVersionBlock();

// The names of the languages that this platform knows.
struct LanguageName {
    std::uint32_t id;
    const char16_t* name;
};
constexpr LanguageName LanguageNames[] = {
    {0x0000, u"Language Neutral"},        {0x0407, u"German (Germany)"},
    {0x0409, u"English (United States)"}, {0x040C, u"French (France)"},
    {0x0419, u"Russian (Russia)"},        {0x0422, u"Ukrainian (Ukraine)"},
    {0x0423, u"Belarusian (Belarus)"},    {0x0809, u"English (United Kingdom)"},
};

} // namespace

QByteArray versionBlockOfImage(QByteArrayView image) {
    if (image.startsWith("MZ"))
        return pe::File(image).versionResource();
    if (const std::optional<QByteArrayView> s = elf::section(image, ProgramVersionSection))
        return rootBlock(*s);
    return {};
}

QByteArray fileVersionBlock(const QString& fileName) {
    // Only regular files: opening a pipe or a device could block or never end.
    std::optional<RegularFile> opened;
    try {
        opened.emplace(fileName);
    } catch (const Exception&) {
        return {};
    }
    QFile file;
    if (!file.open(opened->handle(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle) ||
        file.size() <= 0)
        return {};
    const uchar* mapped = file.map(0, file.size());
    if (!mapped)
        return {};
    QByteArray block =
        versionBlockOfImage(QByteArrayView(reinterpret_cast<const char*>(mapped), file.size()));
    file.unmap(const_cast<uchar*>(mapped));
    return block;
}

std::optional<QByteArrayView> queryVersionValue(QByteArrayView block, QStringView path) {
    const Image img(block);
    std::optional<Node> node = readNode(img, 0, img.size());
    for (QStringView key : path.split(u'\\', Qt::SkipEmptyParts)) {
        if (!node)
            return std::nullopt;
        std::optional<Node> found;
        // The children follow one another, each on a 4-byte boundary, up to the parent's end.
        for (std::uint64_t at = node->children; at < node->end;) {
            const std::optional<Node> child = readNode(img, at, node->end);
            if (!child)
                break;
            if (child->key.compare(key, Qt::CaseInsensitive) == 0) {
                found = child;
                break;
            }
            at = align4(child->end);
        }
        node = found;
    }
    if (!node)
        return std::nullopt;
    return node->value;
}

std::optional<FixedFileInfo> fixedFileInfo(QByteArrayView value) {
    const Image img(value);
    if (!img.has(0, FixedFileInfo::Size) || img.u32(0) != FixedFileInfo::Signature)
        return std::nullopt;
    FixedFileInfo f;
    std::uint32_t* fields[] = {&f.signature,     &f.strucVersion,     &f.fileVersionMS,
                               &f.fileVersionLS, &f.productVersionMS, &f.productVersionLS,
                               &f.fileFlagsMask, &f.fileFlags,        &f.fileOS,
                               &f.fileType,      &f.fileSubtype,      &f.fileDateMS,
                               &f.fileDateLS};
    std::uint64_t at = 0;
    for (std::uint32_t* field : fields) {
        *field = img.u32(at);
        at += 4;
    }
    return f;
}

QString languageName(std::uint32_t languageId) {
    for (const LanguageName& l : LanguageNames) {
        if (l.id == languageId)
            return QString::fromUtf16(l.name);
    }
    return QString::fromUtf16(LanguageNames[0].name);
}

QByteArrayView programVersionBlock() {
    return QByteArrayView(reinterpret_cast<const char*>(ProgramBlock.data()), ProgramBlock.size());
}
