/*
 * Reads a file's version resource into a buffer, from which TqvVersionInfo's getters take the
 * version numbers, the language and the attribute flags, and works out the running Windows
 * version. SetFileName fills all of the object's state (buffer, language code, fixed info), and
 * the version, language and attribute getters return zero or empty while the buffer is empty. The
 * Windows side runs in three steps: GetWindowsVersion gathers the system's values,
 * windowsVersionOrdinal turns them into 0..20, and windowsVersionFlags names the flags that
 * InitWindowsVersion sets. InitQvVerInfo creates AppVersionInfo and FinalizeQvVerInfo frees it.
 */
#include "qvVerInfo.h"

#include "Bytes.h"
#include "ProgramFile.h"
#include "updCommon.h"

#include <QFileInfo>

// InitWindowsVersion only ever sets the version flags to true, so they keep these false values
// unless the ordinal names them.
bool IsWin95 = false, IsWin95OSR2 = false, IsWin98 = false, IsWin98SE = false, IsWinME = false,
     IsWinNT3 = false, IsWinNT31 = false, IsWinNT35 = false, IsWinNT351 = false, IsWinNT4 = false,
     IsWin2000 = false, IsWinXP = false, IsWinXPOrLater = false, IsWinServer2003 = false,
     IsWinXP64 = false, IsWinServer2003R2 = false, IsWinVista = false, IsWinVistaOrLater = false,
     IsWinServer2008 = false, IsWin7 = false, IsWinServer2008R2 = false, IsWin8 = false,
     IsWinServer2012 = false, IsWow64 = false;

// Pairs each flag's printable name with its address, in declaration order, so the flags can be
// walked or shown by name.
const std::array<WindowsVersionFlag, 24> WindowsVersionFlags = {{
    {"IsWin95", &IsWin95},
    {"IsWin95OSR2", &IsWin95OSR2},
    {"IsWin98", &IsWin98},
    {"IsWin98SE", &IsWin98SE},
    {"IsWinME", &IsWinME},
    {"IsWinNT3", &IsWinNT3},
    {"IsWinNT31", &IsWinNT31},
    {"IsWinNT35", &IsWinNT35},
    {"IsWinNT351", &IsWinNT351},
    {"IsWinNT4", &IsWinNT4},
    {"IsWin2000", &IsWin2000},
    {"IsWinXP", &IsWinXP},
    {"IsWinXPOrLater", &IsWinXPOrLater},
    {"IsWinServer2003", &IsWinServer2003},
    {"IsWinXP64", &IsWinXP64},
    {"IsWinServer2003R2", &IsWinServer2003R2},
    {"IsWinVista", &IsWinVista},
    {"IsWinVistaOrLater", &IsWinVistaOrLater},
    {"IsWinServer2008", &IsWinServer2008},
    {"IsWin7", &IsWin7},
    {"IsWinServer2008R2", &IsWinServer2008R2},
    {"IsWin8", &IsWin8},
    {"IsWinServer2012", &IsWinServer2012},
    {"IsWow64", &IsWow64},
}};

const std::array<QStringView, 10> VersionInfoStringNames = {
    u"CompanyName",     u"FileDescription",  u"FileVersion", u"InternalName",   u"LegalCopyright",
    u"LegalTrademarks", u"OriginalFilename", u"ProductName", u"ProductVersion", u"Comments",
};

TqvVersionInfo* AppVersionInfo = nullptr;

namespace {

// The fixed-file-info flag bits that versionAttributes maps one to one onto attributes.
constexpr std::uint32_t VS_FF_DEBUG = 0x01;
constexpr std::uint32_t VS_FF_PRERELEASE = 0x02;
constexpr std::uint32_t VS_FF_PATCHED = 0x04;
constexpr std::uint32_t VS_FF_PRIVATEBUILD = 0x08;
constexpr std::uint32_t VS_FF_SPECIALBUILD = 0x20;

// The platformId values that windowsVersionOrdinal tells apart: 1 for the Windows 9x line, 2 for
// the NT line.
constexpr std::uint32_t VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr std::uint32_t VER_PLATFORM_WIN32_NT = 2;
constexpr std::uint8_t VER_NT_WORKSTATION = 1;

// Without a translation table the resource counts as US English, code page 1252.
const QString NoTranslation = QStringLiteral("040904E4");
// Used by GetLanguage when the first four digits of the language code do not parse as hexadecimal.
constexpr std::uint32_t DefaultLanguageId = 1033;
constexpr int LanguageNameBuffer = 64; // characters, the terminating zero included

// The years that the file system's date format holds.
constexpr int FileDateFirstYear = 1980;
constexpr int FileDateLastYear = 2107;

} // namespace

// ---------------------------------------------------------------------------------------------
// TqvVersionInfo
// ---------------------------------------------------------------------------------------------

TqvVersionAttributes versionAttributes(std::uint32_t fileFlags) {
    TqvVersionAttributes a;
    const std::pair<std::uint32_t, TqvVersionAttribute> bits[] = {
        {VS_FF_DEBUG, vaDebug},
        {VS_FF_PATCHED, vaPatched},
        {VS_FF_PRERELEASE, vaPreRelease},
        {VS_FF_PRIVATEBUILD, vaPrivateBuild},
        {VS_FF_SPECIALBUILD, vaSpecialBuild},
    };
    // Each bit is tested on its own, so flags 0x03 give vaDebug and vaPreRelease together, and
    // bits without an entry are ignored.
    for (const auto& [bit, attribute] : bits) {
        if (fileFlags & bit)
            a.include(attribute);
    }
    return a;
}

TqvVersionInfo::TqvVersionInfo(const QString& fileName) {
    SetFileName(fileName);
}

void TqvVersionInfo::SetFileName(const QString& fileName) {
    // An empty name stands for the program file, which is how InitQvVerInfo builds AppVersionInfo
    // from QString().
    FFileName = fileName.isEmpty() ? ProgramFileName() : fileName;
    // Old results are cleared first, so an unreadable file leaves the object invalid rather than
    // holding the previous file's data.
    FBuffer.clear();
    FFixedFileInfo.reset();
    QByteArray block = fileVersionBlock(FFileName);
    // No version block: the buffer stays empty, which makes GetValidVerInfo false.
    if (block.isEmpty())
        return;
    // A failure while parsing empties the buffer again, so the object never looks valid with
    // half-read data.
    try {
        FBuffer = std::move(block);
        const std::optional<QByteArrayView> translation =
            queryVersionValue(FBuffer, u"\\VarFileInfo\\Translation");
        // The translation value is a list of 16-bit little-endian pairs; only the first pair is
        // read, and fewer than 4 bytes counts as no translation.
        if (translation && translation->size() >= 4) {
            const char* t = translation->data();
            // Language id, then code page, each padded to four hexadecimal digits: the words
            // 0x0419 and 0x04E3 give 0419 followed by 04E3.
            FLanguage = Format(QStringLiteral("%.4x%.4x"), int(readLe16(t)), int(readLe16(t + 2)));
        } else {
            FLanguage = NoTranslation;
        }
        // The root value holds the fixed file information; without it the version numbers read as
        // 0 and the attributes as empty.
        if (const std::optional<QByteArrayView> root = queryVersionValue(FBuffer, u"\\"))
            FFixedFileInfo = fixedFileInfo(*root);
    } catch (...) {
        FBuffer.clear();
        FFixedFileInfo.reset();
    }
}

int TqvVersionInfo::GetMajorVersion() const {
    // The high word of the most significant part: fileVersionMS 0x00020005 gives major 2, and
    // GetMinorVersion takes its low word, 5.
    return GetValidVerInfo() && FFixedFileInfo ? FFixedFileInfo->fileVersionMS >> 16 : 0;
}

int TqvVersionInfo::GetMinorVersion() const {
    return GetValidVerInfo() && FFixedFileInfo ? FFixedFileInfo->fileVersionMS & 0xFFFF : 0;
}

int TqvVersionInfo::GetRelease() const {
    // The same split of the least significant part gives the release (high word) and the build
    // (low word).
    return GetValidVerInfo() && FFixedFileInfo ? FFixedFileInfo->fileVersionLS >> 16 : 0;
}

int TqvVersionInfo::GetBuild() const {
    return GetValidVerInfo() && FFixedFileInfo ? FFixedFileInfo->fileVersionLS & 0xFFFF : 0;
}

QDateTime TqvVersionInfo::GetFileDate() const {
    // Folders and missing files give a null value without asking for a time.
    return QFileInfo(FFileName).isFile() ? GetFileDateTime(FFileName) : QDateTime();
}

QString TqvVersionInfo::GetLanguage() const {
    if (!GetValidVerInfo())
        return {};
    bool ok = false;
    // Only the language half of the code is used: "040904E4" parses to 0x0409, which is 1033.
    std::uint32_t id = FLanguage.left(4).toUInt(&ok, 16);
    if (!ok)
        id = DefaultLanguageId;
    // The name is cut to 63 characters, the room of a 64-character buffer once its terminating
    // zero is counted.
    return languageName(id).left(LanguageNameBuffer - 1);
}

TqvVersionAttributes TqvVersionInfo::GetAttributes() const {
    return GetValidVerInfo() && FFixedFileInfo ? versionAttributes(FFixedFileInfo->fileFlags)
                                               : TqvVersionAttributes();
}

QDateTime GetFileDateTime(const QString& FileName) {
    // The file system's date format: local time in two-second steps, from 1980 to 2107.
    const QFileInfo info(FileName);
    if (!info.isFile())
        return {};
    // Converted to local time because the file-system date format stores local time.
    const QDateTime modified = info.lastModified().toLocalTime();
    const QDate date = modified.date();
    const QTime time = modified.time();
    // Dates outside 1980..2107 cannot be held in that format, so they give a null value.
    if (!date.isValid() || date.year() < FileDateFirstYear || date.year() > FileDateLastYear)
        return {};
    // Clearing bit 0 of the seconds rounds down to an even second: 37 becomes 36, and 36 stays.
    return QDateTime(date, QTime(time.hour(), time.minute(), time.second() & ~1), Qt::LocalTime);
}

// ---------------------------------------------------------------------------------------------
// The Windows version
// ---------------------------------------------------------------------------------------------

bool GetNativeSystemInfoSafe(SystemInfo& Info) {
    // The native call is looked up at run time; it reports the machine's own processor
    // architecture even to a 32-bit process on 64-bit Windows.
    if (const GetNativeSystemInfoProc native = kernel32GetNativeSystemInfo()) {
        native(Info);
        return true;
    }
    // Fallback where the native call does not exist; false tells the caller that the information
    // is not the native one.
    systemInfo(Info);
    return false;
}

int windowsVersionOrdinal(const WindowsVersionValues& v) {
    // Blanks around the text are ignored, so " B" matches "B".
    const QString sp = v.servicePack.trimmed();
    // A missing product type compares unequal to 1, so it counts as a server edition.
    const bool workstation = v.productType == VER_NT_WORKSTATION;
    // Workstation and server editions of one version.
    const auto edition = [workstation](int ws, int server) { return workstation ? ws : server; };

    if (v.platformId == VER_PLATFORM_WIN32_WINDOWS) {
        // 9x line: a minor below 10 is Windows 95 (1), and with service pack B or C its OSR2
        // release (2).
        if (v.minorVersion < 10)
            return sp == u"B" || sp == u"C" ? 2 : 1;
        // A minor of 10..89 is Windows 98 (3), and with A or B its second edition (4); exactly 90
        // is ME (5), and anything above it is unknown (0).
        if (v.minorVersion < 90)
            return sp == u"A" || sp == u"B" ? 4 : 3;
        return v.minorVersion == 90 ? 5 : 0;
    }
    if (v.platformId != VER_PLATFORM_WIN32_NT)
        return 0;
    switch (v.majorVersion) {
    // NT 3.x: only the minors 1, 5 and 51 are known, giving 6, 7 and 8.
    case 3:
        switch (v.minorVersion) {
        case 1:
            return 6;
        case 5:
            return 7;
        case 51:
            return 8;
        default:
            return 0;
        }
    case 4:
        return 9;
    case 5:
        switch (v.minorVersion) {
        case 0:
            return 10;
        case 1:
            return 11;
        case 2:
            // 5.2: a non-zero server R2 metric wins (14); otherwise x86 or a server edition gives
            // 12, and a non-x86 workstation gives 13, so x64 on a workstation with metric 0 gives
            // 13.
            if (v.serverR2Metric != 0)
                return 14;
            return v.processorArchitecture == ProcessorArchitectureX86 || !workstation ? 12 : 13;
        default:
            return 0;
        }
    case 6:
        // 6.x: each minor has a workstation and a server ordinal, so 6.1 gives 17 on a workstation
        // and 18 on a server.
        switch (v.minorVersion) {
        case 0:
            return edition(15, 16);
        case 1:
            return edition(17, 18);
        case 2:
            return edition(19, 20);
        default:
            return 0;
        }
    default:
        return 0;
    }
}

int GetWindowsVersion() {
    // The version numbers come from the run-time call, the product type from the extended version
    // call, and the architecture from the native system information when it exists.
    const RunTimeWindowsVersion rtl = runTimeWindowsVersion();
    SystemInfo info;
    GetNativeSystemInfoSafe(info);
    return windowsVersionOrdinal({rtl.platformId, rtl.majorVersion, rtl.minorVersion,
                                  rtl.servicePack, extendedVersionProductType(),
                                  systemMetric(SM_SERVERR2), info.processorArchitecture});
}

// Besides its own flag an ordinal sets family flags: every NT 3 ordinal sets IsWinNT3, 3.51 also
// sets IsWinNT35, every ordinal from 11 sets IsWinXPOrLater and every one from 15 sets
// IsWinVistaOrLater; 0 and unknown ordinals set none.
std::vector<bool*> windowsVersionFlags(int ordinal) {
    switch (ordinal) {
    case 1:
        return {&IsWin95};
    case 2:
        return {&IsWin95OSR2};
    case 3:
        return {&IsWin98};
    case 4:
        return {&IsWin98SE};
    case 5:
        return {&IsWinME};
    case 6:
        return {&IsWinNT3, &IsWinNT31};
    case 7:
        return {&IsWinNT3, &IsWinNT35};
    case 8:
        return {&IsWinNT3, &IsWinNT35, &IsWinNT351};
    case 9:
        return {&IsWinNT4};
    case 10:
        return {&IsWin2000};
    case 11:
        return {&IsWinXP, &IsWinXPOrLater};
    case 12:
        return {&IsWinServer2003, &IsWinXPOrLater};
    case 13:
        return {&IsWinXP64, &IsWinXPOrLater};
    case 14:
        return {&IsWinServer2003R2, &IsWinXPOrLater};
    case 15:
        return {&IsWinVista, &IsWinVistaOrLater, &IsWinXPOrLater};
    case 16:
        return {&IsWinServer2008, &IsWinVistaOrLater, &IsWinXPOrLater};
    case 17:
        return {&IsWin7, &IsWinVistaOrLater, &IsWinXPOrLater};
    case 18:
        return {&IsWinServer2008R2, &IsWinVistaOrLater, &IsWinXPOrLater};
    case 19:
        return {&IsWin8, &IsWinVistaOrLater, &IsWinXPOrLater};
    case 20:
        return {&IsWinServer2012, &IsWinVistaOrLater, &IsWinXPOrLater};
    default:
        return {};
    }
}

void InitWindowsVersion() {
    // Flags are only set here and never cleared.
    for (bool* flag : windowsVersionFlags(GetWindowsVersion()))
        *flag = true;
    // IsWow64 changes only when the call exists and reports success; otherwise it keeps its value.
    if (const IsWow64ProcessProc isWow64Process = kernel32IsWow64Process()) {
        bool wow64 = false;
        if (isWow64Process(wow64))
            IsWow64 = wow64;
    }
}

// ---------------------------------------------------------------------------------------------
// Unit start and end
// ---------------------------------------------------------------------------------------------

void InitQvVerInfo() {
    // An empty name makes the object read the program file's own resource.
    AppVersionInfo = new TqvVersionInfo(QString());
    InitWindowsVersion();
}

void FinalizeQvVerInfo() {
    delete AppVersionInfo;
    // Nulled so that a later read finds no object rather than a freed one.
    AppVersionInfo = nullptr;
}
