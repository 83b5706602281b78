// ctrlsim: runs simulated controllers on loopback addresses, for trying the tool by hand.
//
//   ctrlsim [options] ADDRESS:TYPE[:PASSWORD] ...
//
// Each argument starts one controller of the given type on its own address (127.0.0.N), at port
// 18902 and, for types 10..12, 19902. Every request is printed. Ctrl-C stops.
#include "SimController.h"

#include <QCoreApplication>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include <pthread.h>

namespace {

void usage() {
    std::fprintf(stderr,
                 "usage: ctrlsim [options] ADDRESS:TYPE[:PASSWORD] ...\n"
                 "  e.g. ctrlsim 127.0.0.5:17 127.0.0.6:11:1234\n"
                 "options (for every controller):\n"
                 "  --firmware VERSION    firmware version to report (default 1.2.3.4)\n"
                 "  --hardware N          hardware version to report (default 1)\n"
                 "  --default-ip ADDRESS  default IP address to report (default 192.168.1.100)\n"
                 "  --code CODE           answer every upload with this result code\n");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);

    sim::SimSettings common;
    int uploadCode = 0;
    std::vector<sim::SimSettings> controllers;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--firmware") && hasValue) {
            common.firmwareVersion = args[++i];
        } else if (a == QLatin1String("--hardware") && hasValue) {
            common.hardwareVersion = static_cast<uint8_t>(args[++i].toInt());
        } else if (a == QLatin1String("--default-ip") && hasValue) {
            common.defaultAddress = args[++i];
        } else if (a == QLatin1String("--code") && hasValue) {
            uploadCode = args[++i].toInt(nullptr, 0);
        } else if (a.startsWith(QLatin1String("--")) || a.count(QLatin1Char(':')) < 1) {
            usage();
            return 2;
        } else {
            const QStringList parts = a.split(QLatin1Char(':'));
            sim::SimSettings s = common;
            s.address = parts[0];
            bool ok = false;
            const int type = parts[1].toInt(&ok);
            if (!ok || type < 1 || type > 255) {
                usage();
                return 2;
            }
            s.ctrlType = static_cast<uint8_t>(type);
            if (parts.size() > 2)
                s.password = parts.mid(2).join(QLatin1Char(':'));
            controllers.push_back(s);
        }
    }
    if (controllers.empty()) {
        usage();
        return 2;
    }

    // Ctrl-C and SIGTERM are taken by sigwait below; the simulator threads never see them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    std::mutex printLock;
    std::vector<std::unique_ptr<sim::SimController>> sims;
    for (const sim::SimSettings& s : controllers) {
        auto c = std::make_unique<sim::SimController>(s);
        if (uploadCode != 0) {
            sim::SimReply r;
            r.code = static_cast<uint8_t>(uploadCode);
            c->setReply(CmdFamilyUpl, CmdTypeUplFirmware, r);
            c->setReply(CmdFamilyCnfg, CmdTypeUplWebData, r);
            c->setReply(CmdFamilyCnfg, CmdTypeUplOrvanFont, r);
        }
        c->setLogger([&printLock](const QString& line) {
            std::lock_guard lock(printLock);
            std::printf("%s\n", line.toLocal8Bit().constData());
            std::fflush(stdout);
        });
        try {
            c->start();
        } catch (const Exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
        QStringList ports;
        for (const uint16_t p : c->settings().ports)
            ports << QString::number(p);
        std::printf("controller type %d on %s, ports %s\n", int(s.ctrlType),
                    s.address.toLocal8Bit().constData(),
                    ports.join(QLatin1Char(',')).toLocal8Bit().constData());
        sims.push_back(std::move(c));
    }
    std::fflush(stdout);

    int sig = 0;
    sigwait(&stopSignals, &sig);
    for (auto& c : sims)
        c->stop();
    for (const auto& c : sims) {
        for (const sim::SimFile& f : c->files())
            std::printf(
                "%s: received file family %d type 0x%x lead %d: %lld bytes in %d blocks%s\n",
                c->settings().address.toLocal8Bit().constData(), int(f.family), int(f.type), f.lead,
                static_cast<long long>(f.data.size()), f.blocks, f.complete ? "" : " (incomplete)");
    }
    return 0;
}
