// The version unit: the version resource of a file (TqvVersionInfo), the program file's own
// version (AppVersionInfo), and the running Windows version as an ordinal and a set of flags.
// Its start work reads both; nothing in the program reads the results.
#pragma once

#include "EnumSet.h"
#include "SystemInfo.h"
#include "VersionResource.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

enum TqvVersionAttribute { vaDebug, vaPatched, vaPreRelease, vaPrivateBuild, vaSpecialBuild };
using TqvVersionAttributes = EnumSet<TqvVersionAttribute>;

// The attributes that the file flags of a fixed file information give, one flag each; the
// file-flags mask is not applied.
TqvVersionAttributes versionAttributes(std::uint32_t fileFlags);

// The version resource of one file.
class TqvVersionInfo {
    Q_GADGET
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(bool ValidVerInfo READ GetValidVerInfo)
    Q_PROPERTY(int MajorVersion READ GetMajorVersion)
    Q_PROPERTY(int MinorVersion READ GetMinorVersion)
    Q_PROPERTY(int Release READ GetRelease)
    Q_PROPERTY(int Build READ GetBuild)
    Q_PROPERTY(QDateTime FileDate READ GetFileDate)
    Q_PROPERTY(QString Language READ GetLanguage)
    Q_PROPERTY(TqvVersionAttributes Attributes READ GetAttributes)
public:
    // Create: reads the resource of `fileName`, or of the program file when it is empty.
    explicit TqvVersionInfo(const QString& fileName);

    const QString& FileName() const { return FFileName; }
    // Reads the resource of `fileName` (the program file when empty). A file without one, or one
    // that cannot be read, leaves ValidVerInfo false; nothing is thrown.
    void SetFileName(const QString& fileName);

    bool GetValidVerInfo() const { return !FBuffer.isEmpty(); }
    // The file version's four numbers; 0 without a resource or without fixed file information.
    int GetMajorVersion() const;
    int GetMinorVersion() const;
    int GetRelease() const;
    int GetBuild() const;
    // The file's age (GetFileDateTime); null when no file of this name exists.
    QDateTime GetFileDate() const;
    // The name of the first translation's language; empty without a resource.
    QString GetLanguage() const;
    // Empty without a resource or without fixed file information.
    TqvVersionAttributes GetAttributes() const;

    // FLanguage: the first translation as eight hexadecimal digits, language then code page.
    const QString& LanguageCode() const { return FLanguage; }

private:
    QByteArray FBuffer;                          // the whole version block; empty when none
    QString FLanguage;                           // "041904E3"; "040904E4" without a translation
    std::optional<FixedFileInfo> FFixedFileInfo; // none: the block has no valid fixed info
    QString FFileName;
};

// The file's age: its last-write time in the file system's date format, that is local time
// rounded down to an even second, from 1980-01-01 to 2107-12-31. Null (the value 0) for a folder,
// a missing file, or a time outside those years.
QDateTime GetFileDateTime(const QString& FileName);

// The native system information when the system offers it (true), else the plain one (false).
bool GetNativeSystemInfoSafe(SystemInfo& Info);

// What the Windows version ordinal is decided from.
struct WindowsVersionValues {
    std::uint32_t platformId = 0; // 1: Windows 9x, 2: Windows NT, anything else: neither
    std::uint32_t majorVersion = 0;
    std::uint32_t minorVersion = 0;
    QString servicePack;                     // compared after trimming blanks at both ends
    std::optional<std::uint8_t> productType; // of the extended version call; none: it failed
    int serverR2Metric = 0;                  // GetSystemMetrics(SM_SERVERR2)
    std::uint16_t processorArchitecture = ProcessorArchitectureX86; // native, when available
};

// The ordinal 0..20 of a Windows version (0: none of those known).
int windowsVersionOrdinal(const WindowsVersionValues& values);

// The ordinal of the running Windows.
int GetWindowsVersion();

// The version flags, all false until InitWindowsVersion.
extern bool IsWin95, IsWin95OSR2, IsWin98, IsWin98SE, IsWinME, IsWinNT3, IsWinNT31, IsWinNT35,
    IsWinNT351, IsWinNT4, IsWin2000, IsWinXP, IsWinXPOrLater, IsWinServer2003, IsWinXP64,
    IsWinServer2003R2, IsWinVista, IsWinVistaOrLater, IsWinServer2008, IsWin7, IsWinServer2008R2,
    IsWin8, IsWinServer2012, IsWow64;

// The 24 flags in their order, with their names.
struct WindowsVersionFlag {
    const char* name;
    bool* flag;
};
extern const std::array<WindowsVersionFlag, 24> WindowsVersionFlags;

// The flags that a Windows version ordinal sets.
std::vector<bool*> windowsVersionFlags(int ordinal);

// Sets the flags of the running Windows and IsWow64.
void InitWindowsVersion();

// The standard names of a version resource's strings.
extern const std::array<QStringView, 10> VersionInfoStringNames;

// The version resource of the program file, from the unit's start to its end.
extern TqvVersionInfo* AppVersionInfo;

// The unit's start work (AppVersionInfo, then the Windows version) and end work.
void InitQvVerInfo();
void FinalizeQvVerInfo();
