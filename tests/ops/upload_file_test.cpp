// The files sent to controllers (firmware, WEB-interface data, fonts) are read only when they are
// regular files, and only when the uploads' counts can hold them.
#include "RegularFile.h"
#include "UploadFile.h"
#include "fifo.h"
#include "testenv.h"
#include "updCommon.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QString unreadable(const QString& path, const char* reason) {
    return QStringLiteral("The file \"%1\" cannot be read: %2")
        .arg(path, QString::fromUtf8(reason));
}

// A file of `size` bytes that takes no room on disk.
QString sparseFile(const QTemporaryDir& dir, const QString& name, int64_t size) {
    const QString path = dir.filePath(name);
    EXPECT_TRUE(testenv::makeSparse(path, size));
    return path;
}

TEST(UploadFile, OnlyARegularFileIsRead) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString regular = dir.filePath(QStringLiteral("Lang_en.bin"));
    {
        QFile f(regular);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("abc");
    }
    // A program waits to write into the FIFO: opening it would release the writer.
    const QString fifo = dir.filePath(QStringLiteral("MHD37_61374.bin"));
    fifo::WaitingWriter writer(fifo);
    ASSERT_TRUE(writer.waiting());
    const QString device = dir.filePath(QStringLiteral("UTFarial26.bin"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), device));
    const QString folder = dir.filePath(QStringLiteral("MD38_61374.bin"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString missing = dir.filePath(QStringLiteral("gone.bin"));

    EXPECT_EQ(readUploadFile(regular), QByteArray("abc"));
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
            EXPECT_EQ(e.Message(), unreadable(c.path, c.reason));
        }
    }
    EXPECT_FALSE(writer.releasedByOthers()) << "the FIFO was opened";
}

// A file larger than the uploads' 32-bit counts is refused before anything of it is read; a
// bounded read of a file that the counts hold reads only as far as it was asked to.
TEST(UploadFile, LargerThanTheCountsIsRefusedUnread) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        int64_t size;
        bool refused;
    } cases[] = {
        {MaxFileSize, false},
        {MaxFileSize + 1, true},
        {int64_t(3) << 30, true},
        {int64_t(40) << 30, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const QString path = sparseFile(dir, QStringLiteral("Lang_ru.bin"), c.size);
        const int64_t before = testenv::bytesRead();
        try {
            const QByteArray head = readRegularFile(path, 16);
            EXPECT_FALSE(c.refused);
            EXPECT_EQ(head, QByteArray(16, '\0'));
        } catch (const Exception& e) {
            EXPECT_TRUE(c.refused) << e.Message().toStdString();
            EXPECT_EQ(e.Message(), unreadable(path, "it is larger than 2147483647 bytes"));
        }
        if (c.refused) {
            try {
                const QByteArray data = readUploadFile(path);
                ADD_FAILURE() << "read " << data.size() << " bytes";
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), unreadable(path, "it is larger than 2147483647 bytes"));
            }
        }
        EXPECT_LT(testenv::bytesRead() - before, 1 << 20);
        QFile::remove(path);
    }
}

// Memory that runs out while a file is read or sent gives a text naming the file. The address
// space of a child process is limited to make it run out; the sanitizers' allocator cannot run
// under such a limit.
TEST(UploadFile, MemoryThatRunsOutNamesTheFile) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer cannot run in a limited address space";
#else
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = sparseFile(dir, QStringLiteral("MHD37_61374.bin"), int64_t(1) << 30);
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(out[0]);
        rlimit limit{};
        ::getrlimit(RLIMIT_AS, &limit);
        std::ifstream status("/proc/self/statm");
        long pages = 0;
        status >> pages;
        limit.rlim_cur = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (rlim_t(256) << 20);
        ::setrlimit(RLIMIT_AS, &limit);
        QByteArray said;
        try {
            readUploadFile(path);
            said = "read";
        } catch (const Exception& e) {
            said = e.Message().toUtf8();
        }
        said += '\n';
        try {
            uploadingFile(path, [] { throw std::bad_alloc(); });
            said += "sent";
        } catch (const Exception& e) {
            said += e.Message().toUtf8();
        }
        ::_exit(::write(out[1], said.constData(), size_t(said.size())) == said.size() ? 0 : 1);
    }
    ::close(out[1]);
    QByteArray said;
    char buf[512];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
        said.append(buf, n);
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(
        QString::fromUtf8(said),
        unreadable(path, "there is not enough memory to hold it") +
            QStringLiteral("\nThere is not enough memory to send the file \"%1\".").arg(path));
#endif
}

} // namespace
