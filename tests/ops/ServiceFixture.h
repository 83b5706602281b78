// The fixture of the formatting, WEB-data and font operations: simulated controllers on
// loopback with their lines in a window made of plain data, and files in a folder of the test's
// own.
#pragma once

#include "OpsFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

class ServiceOpsTest : public LoopbackOpsTest {
protected:
    void SetUp() override {
        LoopbackOpsTest::SetUp();
        ASSERT_TRUE(folder.isValid());
    }

    // A simulated controller of `type` at 127.0.0.`n` that expects `password`, and its line.
    sim::SimController& controller(int n, uint8_t type, const QString& password = {}) {
        sim::SimSettings s;
        s.address = QStringLiteral("127.0.0.%1").arg(n);
        s.ctrlType = type;
        s.password = password;
        return start(s);
    }
    // The requests of one command that a controller received.
    static std::vector<sim::SimRequest> requestsOf(const sim::SimController& c, uint8_t family,
                                                   uint8_t type) {
        std::vector<sim::SimRequest> out;
        for (const sim::SimRequest& r : c.requests())
            if (r.family == family && r.type == type)
                out.push_back(r);
        return out;
    }
    // A file of `size` bytes (a pattern that differs from block to block) in the test's folder.
    QString file(const QString& name, int size) {
        QByteArray data(size, '\0');
        for (int i = 0; i < size; ++i)
            data[i] = char((i * 7 + i / 256 + name.size()) & 0xFF);
        return file(name, data);
    }
    QString file(const QString& name, const QByteArray& data) {
        const QString path = QDir(folder.path()).filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        f.write(data);
        return path;
    }
    static QByteArray contentOf(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The folder with its trailing "/".
    QString folderPath() const { return folder.path() + QLatin1Char('/'); }

    QTemporaryDir folder;
};
