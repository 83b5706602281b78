#include "PeFixture.h"

#include "Bytes.h"

#include <QString>

#include <vector>

namespace {

// Appends little-endian values.
class Writer {
public:
    QByteArray out;

    int at() const { return static_cast<int>(out.size()); }
    void u8(unsigned v) { out.append(static_cast<char>(v & 0xFF)); }
    void u16(unsigned v) {
        u8(v);
        u8(v >> 8);
    }
    void u32(std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    void u64(std::uint64_t v) {
        u32(static_cast<std::uint32_t>(v));
        u32(static_cast<std::uint32_t>(v >> 32));
    }
    void zeros(int n) { out.append(n, '\0'); }
    void padTo(int alignment) {
        while (at() % alignment != 0)
            u8(0);
    }
    void utf16z(const QString& s) {
        for (QChar c : s)
            u16(c.unicode());
        u16(0);
    }
};

// One node of a version block: its key, type (0 binary, 1 text), value and children.
struct Node {
    QString key;
    unsigned type = 0;
    QByteArray value;
    unsigned valueLength = 0; // as written: bytes for binary values, characters for text
    std::vector<Node> children;
};

// The node's bytes; its length covers its children and the padding between them.
QByteArray encode(const Node& node) {
    Writer w;
    w.u16(0); // the length, written at the end
    w.u16(node.valueLength);
    w.u16(node.type);
    w.utf16z(node.key);
    w.padTo(4);
    w.out.append(node.value);
    for (const Node& child : node.children) {
        w.padTo(4);
        w.out.append(encode(child));
    }
    put16(w.out, 0, static_cast<std::uint16_t>(w.at()));
    return w.out;
}

Node textString(const QString& key, const QString& text) {
    Writer v;
    v.utf16z(text);
    return {key, 1, v.out, static_cast<unsigned>(text.size() + 1), {}};
}

} // namespace

void put16(QByteArray& bytes, int at, std::uint16_t value) {
    writeLe16(bytes.data() + at, value);
}

void put32(QByteArray& bytes, int at, std::uint32_t value) {
    writeLe32(bytes.data() + at, value);
}

QByteArray makeVersionBlock(const VersionBlockSpec& spec) {
    Node root{QStringLiteral("VS_VERSION_INFO"), 0, {}, 0, {}};
    if (spec.fixedInfo) {
        Writer f;
        const std::uint32_t ms = static_cast<std::uint32_t>(spec.major) << 16 | spec.minor;
        const std::uint32_t ls = static_cast<std::uint32_t>(spec.release) << 16 | spec.build;
        f.u32(0xFEEF04BD); // signature
        f.u32(0x00010000); // structure version 1.0
        f.u32(ms);         // file version
        f.u32(ls);
        f.u32(ms); // product version
        f.u32(ls);
        f.u32(0x3F); // file flags mask
        f.u32(spec.fileFlags);
        f.u32(0x00040004); // Windows NT, 32-bit Windows
        f.u32(1);          // application
        f.u32(0);          // no subtype
        f.u32(0);          // no date
        f.u32(0);
        root.value = f.out;
        root.valueLength = 52;
    }
    if (spec.stringFileInfo) {
        Node table{QStringLiteral("041904E3"), 1, {}, 0, {}};
        table.children.push_back(
            textString(QStringLiteral("FileVersion"), QStringLiteral("%1.%2.%3.%4")
                                                          .arg(spec.major)
                                                          .arg(spec.minor)
                                                          .arg(spec.release)
                                                          .arg(spec.build)));
        root.children.push_back({QStringLiteral("StringFileInfo"), 1, {}, 0, {table}});
    }
    if (spec.translation) {
        Writer t;
        t.u16(spec.translation->first);
        t.u16(spec.translation->second);
        Node var{QStringLiteral("Translation"), 0, t.out, 4, {}};
        root.children.push_back({QStringLiteral("VarFileInfo"), 1, {}, 0, {var}});
    }
    return encode(root);
}

PeFixture makePeFile(const std::optional<QByteArray>& versionBlock, bool pe32Plus) {
    constexpr int FileAlignment = 0x200;
    constexpr std::uint32_t SectionAlignment = 0x1000;
    constexpr std::uint32_t ResourceRva = 0x1000;
    constexpr int PeHeader = 0x40;

    // The resource section: three directory levels, one data entry, the data.
    Writer r;
    const unsigned type = versionBlock ? 16 : 24; // version, or manifest
    const QByteArray data = versionBlock ? *versionBlock : QByteArray("<assembly/>");
    auto directory = [&r](std::uint32_t id, std::uint32_t offsetToData) {
        r.zeros(12); // characteristics, time stamp, version
        r.u16(0);    // entries named by a string
        r.u16(1);    // entries named by a number
        r.u32(id);
        r.u32(offsetToData);
    };
    directory(type, 0x80000000 | 0x18);
    directory(1, 0x80000000 | 0x30);
    directory(0x0419, 0x48);
    const int dataEntry = r.at();
    const int dataAt = 0x58;
    r.u32(ResourceRva + dataAt);
    r.u32(static_cast<std::uint32_t>(data.size()));
    r.u32(0); // code page
    r.u32(0);
    r.out.append(data);
    const std::uint32_t virtualSize = static_cast<std::uint32_t>(r.at());
    r.padTo(FileAlignment);

    Writer w;
    // DOS header: the signature and, at 0x3C, where the PE header stands.
    w.u16(0x5A4D);
    w.zeros(0x3C - 2);
    w.u32(PeHeader);
    // PE signature and COFF header.
    w.u32(0x00004550);
    w.u16(pe32Plus ? 0x8664 : 0x014C); // machine: x64 or i386
    w.u16(1);                          // one section
    w.u32(0);                          // time stamp
    w.u32(0);                          // no symbol table
    w.u32(0);
    const int optionalSize = (pe32Plus ? 112 : 96) + 16 * 8;
    w.u16(optionalSize);
    w.u16(pe32Plus ? 0x0022 : 0x0102); // executable; large-address-aware or 32-bit machine
    // Optional header: standard fields.
    const int optionalHeader = w.at();
    w.u16(pe32Plus ? 0x20B : 0x10B);
    w.u8(14); // linker version
    w.u8(0);
    w.u32(0);             // size of code
    w.u32(FileAlignment); // size of initialised data
    w.u32(0);             // size of uninitialised data
    w.u32(0);             // entry point
    w.u32(0);             // base of code
    if (!pe32Plus)
        w.u32(0); // base of data
    // Windows-specific fields.
    if (pe32Plus)
        w.u64(0x140000000);
    else
        w.u32(0x400000);
    w.u32(SectionAlignment);
    w.u32(FileAlignment);
    w.u16(6); // operating system version
    w.u16(0);
    w.u16(0); // image version
    w.u16(0);
    w.u16(6); // subsystem version
    w.u16(0);
    w.u32(0);                              // Win32 version value
    w.u32(ResourceRva + SectionAlignment); // size of image
    w.u32(FileAlignment);                  // size of headers
    w.u32(0);                              // check sum
    w.u16(2);                              // Windows GUI subsystem
    w.u16(0);                              // DLL characteristics
    for (int i = 0; i < 4; ++i) {          // stack and heap, reserve and commit
        if (pe32Plus)
            w.u64(0x100000);
        else
            w.u32(0x100000);
    }
    w.u32(0);  // loader flags
    w.u32(16); // data directories
    for (int i = 0; i < 16; ++i) {
        const bool resources = i == 2;
        w.u32(resources ? ResourceRva : 0);
        w.u32(resources ? virtualSize : 0);
    }
    // Section table: the resource section.
    const int sectionTable = w.at();
    w.out.append(".rsrc\0\0\0", 8);
    w.u32(virtualSize);
    w.u32(ResourceRva);
    w.u32(static_cast<std::uint32_t>(r.at())); // size of raw data
    w.u32(FileAlignment);                      // pointer to raw data
    w.zeros(12);                               // relocations, line numbers and their counts
    w.u32(0x40000040);                         // initialised data, readable
    w.padTo(FileAlignment);

    PeFixture f;
    f.optionalHeader = optionalHeader;
    f.sectionTable = sectionTable;
    f.resourceSection = w.at();
    f.dataEntry = f.resourceSection + dataEntry;
    f.block = f.resourceSection + dataAt;
    f.blockEnd = f.block + static_cast<int>(data.size());
    w.out.append(r.out);
    f.bytes = w.out;
    return f;
}
