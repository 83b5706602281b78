// Stand-ins of the Windows system-information calls that the version unit makes. They answer
// from one set of values (SystemValues below). This platform is not Windows, and its values say
// so: the run-time library's Windows version values name no Win32 platform (platform id 0,
// version 0.0, no service-pack text), the extended version call fails, every system metric reads
// 0, and there is no "kernel32.dll", so no lookup of one of its entry points finds anything. The
// system information gives the processor architecture of the build. Tests hand in the values of
// a Windows system instead.
#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <optional>

// The Windows version values that the run-time library reads at start-up.
struct RunTimeWindowsVersion {
    std::uint32_t platformId = 0; // 1: Windows 9x, 2: Windows NT
    std::uint32_t majorVersion = 0;
    std::uint32_t minorVersion = 0;
    QString servicePack;
};
RunTimeWindowsVersion runTimeWindowsVersion();

// GetVersionExW with the extended record: the product type, or nullopt when the call fails.
std::optional<std::uint8_t> extendedVersionProductType();

// GetSystemMetrics.
constexpr int SM_SERVERR2 = 89;
int systemMetric(int index);

// The system information (SYSTEM_INFO), as far as the version unit reads it.
struct SystemInfo {
    std::uint16_t processorArchitecture = 0;
};
constexpr std::uint16_t ProcessorArchitectureX86 = 0;
constexpr std::uint16_t ProcessorArchitectureAmd64 = 9;
constexpr std::uint16_t ProcessorArchitectureArm64 = 12;
constexpr std::uint16_t ProcessorArchitectureUnknown = 0xFFFF;

// GetSystemInfo: the processor architecture this program was built for.
void systemInfo(SystemInfo& info);

// The entry points of "kernel32.dll" that the version unit looks up by name (LoadLibraryW or
// GetModuleHandleW, then GetProcAddress). Null: not there, as always on this platform.
using GetNativeSystemInfoProc = void (*)(SystemInfo& info);
using IsWow64ProcessProc = bool (*)(bool& wow64); // of the current process; false: the call failed
GetNativeSystemInfoProc kernel32GetNativeSystemInfo();
IsWow64ProcessProc kernel32IsWow64Process();

// What the calls above answer.
struct SystemValues {
    RunTimeWindowsVersion runTime;
    std::optional<std::uint8_t> productType;    // of the extended version call; none: it fails
    std::map<int, int> systemMetrics;           // by index; an index not in the map reads 0
    SystemInfo systemInfo;                      // GetSystemInfo
    std::optional<SystemInfo> nativeSystemInfo; // GetNativeSystemInfo; none: not exported
    bool hasIsWow64Process = false;             // "IsWow64Process" is exported
    bool isWow64ProcessFails = false;           // when exported: the call fails
    bool isWow64 = false;                       // when it succeeds: its answer
};

// This platform's values: not Windows.
SystemValues platformSystemValues();

// The calls answer from `values` from now on; the platform's values until this is called.
void setSystemValues(const SystemValues& values);
