// Reading the firmware versions of many simulated controllers on loopback through the real
// operation, with the real pauses: the session's 100 ms pause per controller and the 1000 ms
// pause at the end set the floor. Prints wall time against that floor and the CPU time.
//
//   build/bench/bench_read_versions [controllers]
#include "FakeWindow.h"
#include "ReadingOps.h"
#include "SimController.h"
#include "benchutil.h"
#include "testenv.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::clamp(std::atoi(argv[1]), 1, 200) : 50;

    bench::enterNetwork();
    testenv::startUnits();

    std::vector<std::unique_ptr<sim::SimController>> sims;
    PausingWindow window;
    for (int i = 0; i < count; ++i) {
        sim::SimSettings s;
        s.address = QStringLiteral("127.0.1.%1").arg(10 + i);
        s.ctrlType = i % 2 ? 17 : 96; // every other one also reports its hardware version
        s.firmwareVersion = QStringLiteral("2.0.%1.%2").arg(i / 10).arg(i % 10);
        sims.push_back(std::make_unique<sim::SimController>(s));
        try {
            sims.back()->start();
        } catch (const Exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
        window.addLine(s.address, s.ctrlType, 45);
    }
    TcpClient client18902(QString(), CtrlTcpPort), client19902(QString(), CtrlTcpPortEx);
    uint8_t errorCode = 255;
    ReadFirmwareVersions op({window, client18902, client19902, errorCode});

    const bench::Run r = bench::measure([&] { op.run(); });
    int read = 0;
    for (int i = 0; i < count; ++i)
        read += window.subItem(i, SubItemVersion) == sims[size_t(i)]->settings().firmwareVersion;

    const double floor = count * 0.100 + 1.000;
    std::printf("%d controllers, %d versions read\n", count, read);
    std::printf("wall %.3f s, floor %.3f s: %+.2f %% (goal: within 5 %%)\n", r.wall, floor,
                (r.wall / floor - 1) * 100);
    std::printf("CPU %.3f s calling thread = %.2f %% of wall, %.3f s process (simulators "
                "included) = %.2f %% (goal: under 2 %%)\n",
                r.threadCpu, r.threadCpu / r.wall * 100, r.cpu, r.cpu / r.wall * 100);
    for (auto& s : sims)
        s->stop();
    testenv::stopUnits();
    return read == count ? 0 : 1;
}
