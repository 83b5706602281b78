// The Windows version: the ordinal from the version values, the flags of each ordinal, and what
// this platform (which is not Windows) reports.
#include "qvVerInfo.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Platform ids as the ordinal function compares them: the last rows of OrdinalTable show that
// platform 0 and platform 3 give ordinal 0, so only these two values lead to a version.
constexpr std::uint32_t Win9x = 1;
constexpr std::uint32_t NT = 2;
// Product types, kept as std::optional where they are used: the rows use std::nullopt for a system
// whose extended version call gave no product type.
constexpr std::uint8_t Workstation = 1;
constexpr std::uint8_t DomainController = 2;
constexpr std::uint8_t Server = 3;

// The flags are globals reached through the pointers in WindowsVersionFlags, so anything set by an
// earlier row or test stays set unless this runs first.
void clearFlags() {
    for (const WindowsVersionFlag& f : WindowsVersionFlags)
        *f.flag = false;
}

// Gathers the names of the set flags into a std::set, so the comparison ignores the order of
// WindowsVersionFlags and shows a missing or extra flag by name.
std::set<std::string> flagsSet() {
    std::set<std::string> names;
    for (const WindowsVersionFlag& f : WindowsVersionFlags) {
        if (*f.flag)
            names.insert(f.name);
    }
    return names;
}

} // namespace

// Feeds version values straight to windowsVersionOrdinal, with no system call involved, so each
// row checks one decision of the ordinal mapping.
TEST(WindowsVersion, OrdinalTable) {
    struct Row {
        int ordinal;
        WindowsVersionValues v;
    };
    // By default an NT row is a workstation on amd64 without R2, so each row states only the field
    // that matters to it.
    const auto nt = [](std::uint32_t major, std::uint32_t minor,
                       std::optional<std::uint8_t> product = Workstation, int r2 = 0,
                       std::uint16_t arch = ProcessorArchitectureAmd64) {
        return WindowsVersionValues{NT, major, minor, QString(), product, r2, arch};
    };
    // A 9x row always has major version 4, no product type and x86; only the minor version and the
    // service-pack text vary.
    const auto w9x = [](std::uint32_t minor, const char* sp) {
        return WindowsVersionValues{
            Win9x, 4, minor, QString::fromLatin1(sp), std::nullopt, 0, ProcessorArchitectureX86};
    };
    // The 9x rows probe the minor edges 0, 9, 10, 89, 90 and 91. For NT, 3.10 and 3.50 give 0, so
    // 3.1 and 3.5 are matched as numbers, not as text. At 5.2 a workstation counts as XP x64 only
    // off x86 (amd64 or arm64), and R2 overrides both product and architecture. From 6.0 on, a
    // missing product type counts as a server, and 6.3 and later give 0.
    const Row rows[] = {
        // Windows 9x: the minor version and the service-pack text, trimmed, case-sensitive.
        {1, w9x(0, "")},
        {1, w9x(0, "A")},
        {1, w9x(0, "c")},
        {2, w9x(0, "B")},
        {2, w9x(0, " C ")},
        {2, w9x(9, "C")},
        {3, w9x(10, "")},
        {3, w9x(10, "C")},
        {4, w9x(10, "A")},
        {4, w9x(89, " B")},
        {5, w9x(90, "")},
        {0, w9x(91, "")},
        // NT 3.x and 4.
        {0, nt(3, 0)},
        {6, nt(3, 1)},
        {7, nt(3, 5)},
        {8, nt(3, 51)},
        {0, nt(3, 10)},
        {0, nt(3, 50)},
        {9, nt(4, 0)},
        {9, nt(4, 90)},
        // 2000, XP, 2003.
        {10, nt(5, 0)},
        {11, nt(5, 1)},
        {12, nt(5, 2, Workstation, 0, ProcessorArchitectureX86)},
        {12, nt(5, 2, Server, 0, ProcessorArchitectureX86)},
        {12, nt(5, 2, std::nullopt, 0, ProcessorArchitectureX86)},
        {12, nt(5, 2, Server)},
        {12, nt(5, 2, DomainController)},
        {12, nt(5, 2, std::nullopt)}, // the extended call failed: not a workstation
        {13, nt(5, 2, Workstation)},
        {13, nt(5, 2, Workstation, 0, ProcessorArchitectureArm64)},
        {14, nt(5, 2, Workstation, 1)}, // R2 is tested first
        {14, nt(5, 2, Server, 1, ProcessorArchitectureX86)},
        {0, nt(5, 3)},
        // Vista to 8 and their servers.
        {15, nt(6, 0)},
        {16, nt(6, 0, Server)},
        {17, nt(6, 1)},
        {18, nt(6, 1, DomainController)},
        {18, nt(6, 1, std::nullopt)},
        {19, nt(6, 2)},
        {20, nt(6, 2, Server)},
        {0, nt(6, 3)},
        {0, nt(7, 0)},
        {0, nt(10, 0)},
        {0, nt(2, 0)},
        // Neither platform (Win32s, or no Windows at all).
        {0, {0, 4, 0, QString(), Workstation, 0, ProcessorArchitectureX86}},
        {0, {3, 6, 1, QString(), Workstation, 0, ProcessorArchitectureX86}},
    };
    // The message names the platform, version and service pack, so a failing row can be told apart
    // from rows with the same ordinal.
    for (const Row& row : rows) {
        EXPECT_EQ(windowsVersionOrdinal(row.v), row.ordinal)
            << "platform " << row.v.platformId << ", " << row.v.majorVersion << "."
            << row.v.minorVersion << ", '" << row.v.servicePack.toStdString() << "'";
    }
}

// Each ordinal lights its own flag plus the IsWinXPOrLater and IsWinVistaOrLater flags of the
// ranges it falls in; ordinals outside 1..20, such as 21 and -1, give no flag.
TEST(WindowsVersion, FlagsOfEachOrdinal) {
    const struct {
        int ordinal;
        std::set<std::string> flags;
    } rows[] = {
        {0, {}},
        {1, {"IsWin95"}},
        {2, {"IsWin95OSR2"}},
        {3, {"IsWin98"}},
        {4, {"IsWin98SE"}},
        {5, {"IsWinME"}},
        {6, {"IsWinNT3", "IsWinNT31"}},
        {7, {"IsWinNT3", "IsWinNT35"}},
        {8, {"IsWinNT3", "IsWinNT35", "IsWinNT351"}},
        {9, {"IsWinNT4"}},
        {10, {"IsWin2000"}},
        {11, {"IsWinXP", "IsWinXPOrLater"}},
        {12, {"IsWinServer2003", "IsWinXPOrLater"}},
        {13, {"IsWinXP64", "IsWinXPOrLater"}},
        {14, {"IsWinServer2003R2", "IsWinXPOrLater"}},
        {15, {"IsWinVista", "IsWinVistaOrLater", "IsWinXPOrLater"}},
        {16, {"IsWinServer2008", "IsWinVistaOrLater", "IsWinXPOrLater"}},
        {17, {"IsWin7", "IsWinVistaOrLater", "IsWinXPOrLater"}},
        {18, {"IsWinServer2008R2", "IsWinVistaOrLater", "IsWinXPOrLater"}},
        {19, {"IsWin8", "IsWinVistaOrLater", "IsWinXPOrLater"}},
        {20, {"IsWinServer2012", "IsWinVistaOrLater", "IsWinXPOrLater"}},
        {21, {}},
        {-1, {}},
    };
    for (const auto& row : rows) {
        clearFlags();
        // The test sets the flags through the returned pointers and then reads back names. A
        // pointer outside WindowsVersionFlags, or a wrong one, would therefore show up as a
        // mismatch.
        for (bool* flag : windowsVersionFlags(row.ordinal))
            *flag = true;
        EXPECT_EQ(flagsSet(), row.flags) << "ordinal " << row.ordinal;
    }
    // Leaves every flag false for the tests that follow.
    clearFlags();
}

// The ordinal and the flags as the unit finds them from the system's answers: which version
// values, which metric, which system information and which WOW64 answer it reads.
TEST(WindowsVersion, FromTheSystemsAnswers) {
    // At scope exit, even after a failed expectation, the real answers of this platform are put
    // back and the flags cleared. Later tests therefore do not run on a scripted system.
    const auto restore = qScopeGuard([] {
        setSystemValues(platformSystemValues());
        clearFlags();
    });
    const SystemInfo x86{ProcessorArchitectureX86};
    const SystemInfo amd64{ProcessorArchitectureAmd64};
    // A system of `runTime` and product type, whose plain system information says x86.
    const auto system = [&](RunTimeWindowsVersion runTime, std::optional<std::uint8_t> product) {
        SystemValues v;
        v.runTime = std::move(runTime);
        v.productType = product;
        v.systemInfo = x86;
        return v;
    };
    // Takes the values by copy, so the same base system can be varied in several rows.
    const auto with = [](SystemValues v, const auto& change) {
        change(v);
        return v;
    };
    // What a system adds to its answers.
    const auto native = [&](SystemValues& v) { v.nativeSystemInfo = amd64; };
    // The answers build on each other: notWow64 offers the native call and IsWow64Process, wow64
    // also answers true, and wow64Fails makes that call fail. The expected flags show that IsWow64
    // is set only in the plain wow64 case.
    const auto notWow64 = [&](SystemValues& v) {
        native(v);
        v.hasIsWow64Process = true;
    };
    const auto wow64 = [&](SystemValues& v) {
        notWow64(v);
        v.isWow64 = true;
    };
    const auto wow64Fails = [&](SystemValues& v) {
        wow64(v);
        v.isWow64ProcessFails = true;
    };
    const auto r2 = [](SystemValues& v) { v.systemMetrics = {{SM_SERVERR2, 1}}; };
    // Metrics other than SM_SERVERR2 (89) are set to 1, so that only that metric counts for R2.
    const auto otherMetrics = [](SystemValues& v) { v.systemMetrics = {{88, 1}, {90, 1}}; };

    // A 5.2 workstation whose plain information says x86 gives ordinal 12. Once native information
    // reporting amd64 is added (as through wow64), it gives 13.
    const SystemValues xp64 = system({NT, 5, 2, {}}, Workstation);
    const SystemValues server2003 = system({NT, 5, 2, {}}, Server);
    // The service-pack text is set only to show that NT rows ignore it, unlike 9x rows.
    const SystemValues seven = system({NT, 6, 1, QStringLiteral("Service Pack 1")}, Workstation);
    const std::set<std::string> win7{"IsWin7", "IsWinVistaOrLater", "IsWinXPOrLater"};
    const struct {
        const char* what;
        SystemValues values;
        int ordinal;
        std::set<std::string> flags;
    } rows[] = {
        {"98 SE", system({Win9x, 4, 10, QStringLiteral(" A ")}, std::nullopt), 4, {"IsWin98SE"}},
        {"NT 4.0", system({NT, 4, 0, {}}, Workstation), 9, {"IsWinNT4"}},
        {"NT 3.51", system({NT, 3, 51, {}}, {}), 8, {"IsWinNT3", "IsWinNT35", "IsWinNT351"}},
        {"7", seven, 17, win7},
        {"7 on WOW64",
         with(seven, wow64),
         17,
         {"IsWin7", "IsWinVistaOrLater", "IsWinXPOrLater", "IsWow64"}},
        {"7, not on WOW64", with(seven, notWow64), 17, win7},
        {"7, the WOW64 call fails", with(seven, wow64Fails), 17, win7},
        {"2008 R2: the extended call fails",
         system({NT, 6, 1, {}}, {}),
         18,
         {"IsWinServer2008R2", "IsWinVistaOrLater", "IsWinXPOrLater"}},
        // 5.2: the architecture is the native one, and R2 is the metric SM_SERVERR2.
        {"5.2 without the native call", xp64, 12, {"IsWinServer2003", "IsWinXPOrLater"}},
        {"XP x64 on WOW64", with(xp64, wow64), 13, {"IsWinXP64", "IsWinXPOrLater", "IsWow64"}},
        {"2003 R2", with(server2003, r2), 14, {"IsWinServer2003R2", "IsWinXPOrLater"}},
        {"2003, other metrics set",
         with(server2003, otherMetrics),
         12,
         {"IsWinServer2003", "IsWinXPOrLater"}},
        {"not Windows", platformSystemValues(), 0, {}},
    };
    // GetWindowsVersion is checked before InitWindowsVersion runs, and the flags are cleared
    // first, so the flags compared afterwards come only from InitWindowsVersion.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        setSystemValues(row.values);
        clearFlags();
        EXPECT_EQ(GetWindowsVersion(), row.ordinal);
        InitWindowsVersion();
        EXPECT_EQ(flagsSet(), row.flags);
    }
    // Pins the metric number the R2 rows depend on.
    EXPECT_EQ(SM_SERVERR2, 89);

    // The native system information when the system offers it, else the plain one.
    SystemInfo info;
    // With the native call offered, the result is true and the architecture is the native amd64.
    // Without it, the result is false and the plain answer (x86) is filled in instead.
    setSystemValues(with(xp64, native));
    EXPECT_TRUE(GetNativeSystemInfoSafe(info));
    EXPECT_EQ(info.processorArchitecture, ProcessorArchitectureAmd64);
    setSystemValues(xp64);
    EXPECT_FALSE(GetNativeSystemInfoSafe(info));
    EXPECT_EQ(info.processorArchitecture, ProcessorArchitectureX86);
}

// This platform is not Windows: no ordinal, no flag, no WOW64, and the system information comes
// from the plain call.
TEST(WindowsVersion, ThisPlatform) {
    // Runs on this platform's own answers, which FromTheSystemsAnswers restores on exit, so this
    // holds whichever order the two run in.
    clearFlags();
    EXPECT_EQ(GetWindowsVersion(), 0);
    InitWindowsVersion();
    EXPECT_EQ(flagsSet(), std::set<std::string>());
    EXPECT_FALSE(IsWow64);

    // The field starts at 0x1234, so a different value afterwards shows that the plain call wrote
    // it.
    SystemInfo info{0x1234};
    EXPECT_FALSE(GetNativeSystemInfoSafe(info));
#if defined(__x86_64__)
    EXPECT_EQ(info.processorArchitecture, ProcessorArchitectureAmd64);
#else
    EXPECT_NE(info.processorArchitecture, 0x1234);
#endif
}
