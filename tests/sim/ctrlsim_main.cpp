// ctrlsim: runs simulated controllers on loopback addresses, for trying the tool by hand.
//
//   ctrlsim [options] ADDRESS:TYPE[:PASSWORD] [[options] ADDRESS:TYPE[:PASSWORD] ...]
//
// Each argument starts one controller of the given type on its own address (127.0.0.N), at port
// 18902 and, for types 10..12, 19902. An option holds for the controllers named after it, so
// each controller can report versions and a default address of its own. Every request is
// printed. Ctrl-C stops.
//
// Inside a network namespace of its own (never in the machine's own one) the controllers also
// answer the UDP discovery requests on 18900 and 19900, so that the Find controllers window lists
// them: scripts/sandbox.sh runs it that way.
#include "SimController.h"
#include "SimUdp.h"

#include <QCoreApplication>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Whether this process sees only the loopback interface and veth links: a network namespace
// made for trying the tool, never the machine's own network.
bool inPrivateNetwork(QString* why) {
    auto refuse = [why](const QString& reason) {
        if (why)
            *why = reason;
        return false;
    };
    struct if_nameindex* names = ::if_nameindex();
    if (!names)
        return refuse(QStringLiteral("cannot list the network interfaces"));
    const int sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    bool ok = sock >= 0;
    QString reason = QStringLiteral("cannot open a socket");
    for (struct if_nameindex* n = names; ok && n->if_index != 0; ++n) {
        if (std::strcmp(n->if_name, "lo") == 0)
            continue;
        ethtool_drvinfo info{};
        info.cmd = ETHTOOL_GDRVINFO;
        ifreq ifr{};
        std::strncpy(ifr.ifr_name, n->if_name, IFNAMSIZ - 1);
        ifr.ifr_data = reinterpret_cast<char*>(&info);
        if (::ioctl(sock, SIOCETHTOOL, &ifr) != 0 || std::strcmp(info.driver, "veth") != 0) {
            ok = false;
            reason =
                QStringLiteral("interface %1 is not a veth link of a private network namespace")
                    .arg(QString::fromLocal8Bit(n->if_name));
        }
    }
    if (sock >= 0)
        ::close(sock);
    ::if_freenameindex(names);
    return ok || refuse(reason);
}

// The discovery side of the controllers, when this runs in a private network namespace.
std::unique_ptr<sim::SimUdp> startDiscovery(const std::vector<sim::SimSettings>& controllers) {
    QString why;
    if (!inPrivateNetwork(&why)) {
        std::printf("UDP discovery answers off: %s\n", why.toLocal8Bit().constData());
        return nullptr;
    }
    auto udp = std::make_unique<sim::SimUdp>(-1, inPrivateNetwork);
    QList<sim::UdpCtrl> ctrls;
    for (size_t i = 0; i < controllers.size(); ++i) {
        sim::UdpCtrl c;
        c.address = controllers[i].address;
        c.ctrlType = controllers[i].ctrlType;
        c.mac[5] = static_cast<uint8_t>(0x10 + i);
        // Fire alarm panels and loop drivers answer the long request only.
        const bool panel = c.ctrlType >= 10 && c.ctrlType <= 12;
        c.answersShort = !panel;
        c.answersLong = panel;
        ctrls << c;
    }
    udp->setControllers(ctrls);
    if (!udp->start(&why)) {
        std::fprintf(stderr, "UDP discovery answers off: %s\n", why.toLocal8Bit().constData());
        return nullptr;
    }
    std::printf("answering UDP discovery on 18900 and 19900\n");
    return udp;
}

void usage() {
    std::fprintf(stderr,
                 "usage: ctrlsim [options] ADDRESS:TYPE[:PASSWORD] [[options] ADDRESS:TYPE ...]\n"
                 "  e.g. ctrlsim 127.0.0.5:17 --firmware 2.1.0.7 127.0.0.6:11:1234\n"
                 "options (for the controllers named after them):\n"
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
    std::unique_ptr<sim::SimUdp> udp = startDiscovery(controllers);
    std::fflush(stdout);

    int sig = 0;
    sigwait(&stopSignals, &sig);
    if (udp)
        udp->stop();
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
