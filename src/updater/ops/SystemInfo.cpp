#include "SystemInfo.h"

RunTimeWindowsVersion runTimeWindowsVersion() {
    return {};
}

std::optional<std::uint8_t> extendedVersionProductType() {
    return std::nullopt;
}

int systemMetric(int) {
    return 0;
}

void systemInfo(SystemInfo& info) {
#if defined(__x86_64__)
    info.processorArchitecture = ProcessorArchitectureAmd64;
#elif defined(__i386__)
    info.processorArchitecture = ProcessorArchitectureX86;
#elif defined(__aarch64__)
    info.processorArchitecture = ProcessorArchitectureArm64;
#else
    info.processorArchitecture = ProcessorArchitectureUnknown;
#endif
}

GetNativeSystemInfoProc kernel32GetNativeSystemInfo() {
    return nullptr;
}

IsWow64ProcessProc kernel32IsWow64Process() {
    return nullptr;
}
