/*
 * Serves system values from one process-wide SystemValues: the run-time version, product type,
 * metrics, processor info and two kernel32 entry points. It is filled from platformSystemValues on
 * first use and replaced by setSystemValues. The entry-point getters return local functions backed
 * by the same values, or null when those values mark the entry absent.
 */
#include "SystemInfo.h"

namespace {

SystemValues& current() {
    // Initialized on the first call. setSystemValues overwrites it, and every getter sees the
    // change from then on.
    static SystemValues values = platformSystemValues();
    return values;
}

void nativeSystemInfo(SystemInfo& info) {
    // Falls back to a default SystemInfo when no native info is set.
    info = current().nativeSystemInfo.value_or(SystemInfo{});
}

bool isWow64Process(bool& wow64) {
    // Reports failure by returning false and leaves `wow64` untouched.
    if (current().isWow64ProcessFails)
        return false;
    wow64 = current().isWow64;
    return true;
}

} // namespace

SystemValues platformSystemValues() {
    SystemValues values;
#if defined(__x86_64__)
    values.systemInfo.processorArchitecture = ProcessorArchitectureAmd64;
#elif defined(__i386__)
    values.systemInfo.processorArchitecture = ProcessorArchitectureX86;
#elif defined(__aarch64__)
    values.systemInfo.processorArchitecture = ProcessorArchitectureArm64;
#else
    values.systemInfo.processorArchitecture = ProcessorArchitectureUnknown;
#endif
    return values;
}

void setSystemValues(const SystemValues& values) {
    current() = values;
}

RunTimeWindowsVersion runTimeWindowsVersion() {
    return current().runTime;
}

std::optional<std::uint8_t> extendedVersionProductType() {
    return current().productType;
}

int systemMetric(int index) {
    const auto metric = current().systemMetrics.find(index);
    // An index without an entry reads as 0.
    return metric == current().systemMetrics.end() ? 0 : metric->second;
}

void systemInfo(SystemInfo& info) {
    info = current().systemInfo;
}

GetNativeSystemInfoProc kernel32GetNativeSystemInfo() {
    return current().nativeSystemInfo ? nativeSystemInfo : nullptr;
}

IsWow64ProcessProc kernel32IsWow64Process() {
    return current().hasIsWow64Process ? isWow64Process : nullptr;
}
