// The script that makes firmware images for trying the flashing by hand against simulated
// controllers: the version's numbers are decimal, leading zeros and all; anything else makes no
// file.
#include "FlashingOps.h"
#include "testenv.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// Each version part is decimal and leading zeros are dropped, so 010 gives 10 and 0255 gives 255.
// The value must stay at most 255, so 0256 is refused like 256. Three or five parts, letters, a
// sign, a hex prefix, a trailing space, a 20-digit overflow and an empty string are all refused.
TEST(TestImageScript, VersionNumbersAreDecimal) {
    const struct {
        const char* version;
        const char* written; // nullptr: refused
    } cases[] = {
        {"3.1.0.20", "3.1.0.20"},
        {"3.1.0.010", "3.1.0.10"},
        {"08.09.1.1", "8.9.1.1"},
        {"000.0.255.0255", "0.0.255.255"},
        {"1.2.3.0256", nullptr},
        {"0.00.255.000", "0.0.255.0"},
        {"1.2.3", nullptr},
        {"1.2.3.256", nullptr},
        {"1.2.3.4.5", nullptr},
        {"a.1.1.1", nullptr},
        {"-1.2.3.4", nullptr},
        {"1.2.3.4 ", nullptr},
        {"0x10.1.1.1", nullptr},
        {"18446744073709551617.1.1.1", nullptr},
        {"", nullptr},
    };
    // The script comes from the source tree through the UPD_SOURCE_DIR build macro and is run with
    // bash, with the output path and the version as arguments.
    const QString script = QStringLiteral(UPD_SOURCE_DIR "/scripts/make-test-image.sh");
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        // Each case writes into its own folder images1, images2 and so on, so a file left by one
        // case cannot make a refused case look written.
        const QString path =
            testenv::tempDir() + QStringLiteral("/images%1/MHD37_61374.bin").arg(++n);
        QProcess run;
        run.start(QStringLiteral("bash"), {script, path, QString::fromLatin1(c.version)});
        // Each run is given 30 seconds to finish.
        ASSERT_TRUE(run.waitForFinished(30000));
        const QString said = QString::fromUtf8(run.readAllStandardOutput());
        if (!c.written) {
            EXPECT_NE(run.exitCode(), 0);
            EXPECT_FALSE(QFileInfo::exists(path));
            continue;
        }
        EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().constData();
        // The written image's version is read back with ReadImageVersion using 45, and the
        // script's output must name the same version.
        EXPECT_EQ(ReadImageVersion(path, 45), QString::fromLatin1(c.written));
        EXPECT_TRUE(said.contains(QStringLiteral("version ") + c.written)) << said.toStdString();
    }
}

} // namespace
