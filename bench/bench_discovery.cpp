// Broadcast search of the Find controllers window against many simulated controllers that all
// answer at once, in the UDP rig (private network namespaces; needs root or user namespaces).
//
//   bench_discovery [controllers=250] [rounds=5]
//
// Prints per round how many controllers were listed, how many answers the controllers sent,
// how many datagrams the program's namespace dropped for a full receive buffer, how long the
// search took and how long building the list took.
#include "SimUdp.h"
#include "netrig.h"
#include "testenv.h"
#include "updSelectCtrls_FM.h"

#include "CtrlListView.h"
#include "updCommon.h"
#include "updHardware64r.h"

#include <QApplication>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;

// A counter of the UDP line of /proc/net/snmp in the calling thread's network namespace.
long udpCounter(const char* name) {
    QFile f(QStringLiteral("/proc/thread-self/net/snmp"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    QList<QByteArray> header;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (!line.startsWith("Udp:"))
            continue;
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (header.isEmpty()) {
            header = fields;
            continue;
        }
        const qsizetype i = header.indexOf(QByteArray(name));
        return (i > 0 && i < fields.size()) ? fields[i].toLong() : -1;
    }
    return -1;
}

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 250;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    testenv::startUnits();

    QString why;
    netrig::Rig* rig = netrig::Rig::get(&why);
    if (!rig || !rig->isolated(&why)) {
        std::fprintf(stderr, "no UDP rig: %s\n", qPrintable(why));
        return 2;
    }
    // One link; the controllers in a /16 beside the program.
    netrig::Link link;
    link.programAddrs << QStringLiteral("10.77.0.1/16");
    QList<sim::UdpCtrl> ctrls;
    for (int i = 0; i < count; ++i) {
        sim::UdpCtrl c;
        c.address = QStringLiteral("10.77.%1.%2").arg(1 + i / 250).arg(1 + i % 250);
        c.ctrlType = static_cast<uint8_t>(16 + i % 38);
        c.mac[4] = static_cast<uint8_t>(i >> 8);
        c.mac[5] = static_cast<uint8_t>(i);
        link.ctrlAddrs << c.address + QStringLiteral("/16");
        ctrls << c;
    }
    if (!rig->setLinks({link}, &why)) {
        std::fprintf(stderr, "rig: %s\n", qPrintable(why));
        return 2;
    }
    sim::SimUdp simUdp(*rig);
    if (!simUdp.start(&why)) {
        std::fprintf(stderr, "simulated controllers: %s\n", qPrintable(why));
        return 2;
    }
    simUdp.setControllers(ctrls);
    IniFile->WriteInteger(QStringLiteral("Brimvale"), QStringLiteral("UDPTimeOut"), 1);

    std::printf("broadcast search, %d controllers answering at once, %d rounds\n", count, rounds);
    std::printf("round  listed  rows  sent  rcvbuf-drops  search-ms  build-list-ms\n");
    int worst = count;
    {
        TSelectCtrlFM fm;
        const auto* list = fm.findChild<CtrlListView*>(QStringLiteral("lvCtrls"));
        std::optional<Clock::time_point> firstItem;
        Clock::time_point lastItem;
        QObject::connect(list, &CtrlListView::itemsChanged, &fm, [&] {
            if (list->count() == 0)
                return;
            if (!firstItem)
                firstItem = Clock::now();
            lastItem = Clock::now();
        });
        fm.show();
        for (int r = 0; r < rounds; ++r) {
            firstItem.reset();
            const int sentBefore = simUdp.sentCount();
            const long dropsBefore = udpCounter("RcvbufErrors");
            const auto start = Clock::now();
            if (r == 0)
                fm.FormActivate(); // the search when the window opens
            else
                fm.acFindExecute();
            const auto end = Clock::now();
            const int listed = list->count();
            worst = std::min(worst, listed);
            std::printf("%5d  %6d  %4d  %4d  %12ld  %9.1f  %13.2f\n", r + 1, listed,
                        fm.foundCtrls().RecordCount(), simUdp.sentCount() - sentBefore,
                        udpCounter("RcvbufErrors") - dropsBefore, ms(end - start),
                        firstItem ? ms(lastItem - *firstItem) : 0.0);
        }
    }
    std::printf("listed %d of %d in the worst round\n", worst, count);
    simUdp.stop();
    testenv::stopUnits();
    return worst == count ? 0 : 1;
}
