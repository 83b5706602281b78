// The files sent to controllers (firmware, WEB-interface data, fonts) are read only when they are
// regular files.
#include "UploadFile.h"
#include "updCommon.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(UploadFile, OnlyARegularFileIsRead) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString regular = dir.filePath(QStringLiteral("Lang_en.bin"));
    {
        QFile f(regular);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("abc");
    }
    const QString fifo = dir.filePath(QStringLiteral("MHD37_61374.bin"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString device = dir.filePath(QStringLiteral("UTFarial26.bin"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), device));
    const QString folder = dir.filePath(QStringLiteral("MD38_61374.bin"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString missing = dir.filePath(QStringLiteral("gone.bin"));

    EXPECT_EQ(readUploadFile(regular), QByteArray("abc"));

    // Should the FIFO be opened for reading, a writer that comes and goes lets the test end.
    std::atomic<bool> done{false};
    std::thread unblock([&] {
        for (int i = 0; i < 300 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!done) {
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
    });
    const struct {
        QString path;
        const char* reason;
    } cases[] = {
        {fifo, "it is not a regular file"},
        {device, "it is not a regular file"},
        {folder, "it is not a regular file"},
        {missing, "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        try {
            const QByteArray data = readUploadFile(c.path);
            ADD_FAILURE() << "read " << data.size() << " bytes";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("The file \"%1\" cannot be read: %2")
                                       .arg(c.path, QString::fromUtf8(c.reason)));
        }
    }
    done = true;
    unblock.join();
}

} // namespace
