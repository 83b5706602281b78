// Flashing a 512 KiB image to a simulated controller on loopback through the real operation,
// with the real pauses: 100 ms before the session, 1000 ms after it and 1 ms after each block.
// Once to a controller that answers at once and once to one that takes 1 ms per block. Prints
// wall time against the floor that the pauses, the bare round trips and the kernel's wake-up
// lateness W of each 1 ms sleep set, the CPU time, and how long the flashing's own 1 ms pauses
// lasted (none may be shorter than 1 ms).
//
//   build/bench/bench_flash [KiB]    (29 KiB at least: the image holds its version field)
#include "FakeWindow.h"
#include "FlashingOps.h"
#include "SimController.h"
#include "benchutil.h"
#include "testenv.h"
#include "updSockets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>

#include <sys/prctl.h>

namespace {

// The bare round trip of one block: the same request bytes written and the answer read. Back to
// back, or each after a 1 ms sleep as in the flashing, where both sides have been idle since the
// last block and the round trip then takes longer (the cores wake from idle).
double roundTripSeconds(const QString& address, int blocks, bool afterSleep) {
    TcpClient client(address, CtrlTcpPort);
    client.Connect();
    uint8_t type = 70;
    TCtrl::CNFG_STARTS_SESSION(client, QString(), type, false);
    const QByteArray request = firmwareRequest(SessionWord, QByteArray(257, '\0'), 257);
    uint8_t answer[17];
    std::chrono::steady_clock::duration total{};
    for (int i = 0; i < blocks; ++i) {
        if (afterSleep)
            Pause(1);
        const auto t0 = std::chrono::steady_clock::now();
        client.WriteBlock(request.constData(), size_t(request.size()));
        client.ReadBytes(answer, sizeof answer);
        total += std::chrono::steady_clock::now() - t0;
    }
    return std::chrono::duration<double>(total).count() / blocks;
}

// W: how late, on average, a bare 1 ms sleep to an absolute deadline ends on this machine with
// the timer slack at 1 ns. This is what the kernel charges per sleep; no pause can take it back
// without spinning.
double sleepLatenessSeconds(int n) {
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    double late = 0;
    for (int i = 0; i < n; ++i) {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        timespec at = now;
        at.tv_nsec += 1000000;
        if (at.tv_nsec >= 1000000000) {
            at.tv_nsec -= 1000000000;
            ++at.tv_sec;
        }
        while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
        }
        timespec end{};
        ::clock_gettime(CLOCK_MONOTONIC, &end);
        late += double(end.tv_sec - at.tv_sec) + double(end.tv_nsec - at.tv_nsec) / 1e9;
    }
    return late / n;
}

// The window with the real pause, timing each 1 ms pause the operation takes.
class TimingWindow : public PausingWindow {
public:
    void pause(int ms) override {
        const auto t0 = std::chrono::steady_clock::now();
        PausingWindow::pause(ms);
        if (ms != 1)
            return;
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++onePauses;
        pausedSeconds += took;
        shortest = std::min(shortest, took);
        shortOnes += took < 0.001;
    }
    int onePauses = 0;
    double pausedSeconds = 0;
    int shortOnes = 0;
    double shortest = 1e9;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // 29 KiB at least: the image holds the version field of its row, which ends at byte 0x7018.
    const int kib = argc > 1 ? std::clamp(std::atoi(argv[1]), 29, 16384) : 512;
    bench::enterNetwork();
    testenv::startUnits();

    QByteArray image(kib * 1024, '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = char((i * 131 + 7) & 0xFF);
    const QString file = testenv::tempDir() + QStringLiteral("/MHD37_61374.bin");
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(image) != image.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return 1;
    }
    f.close();
    // Chosen as the row's dialog chooses it: its version stored for the row.
    StoreFileVersion(45, ReadImageVersion(file, 45));
    const int blocks = int((image.size() + 255) / 256);
    std::printf("image %d KiB, %d blocks of 256 bytes\n", kib, blocks);

    int failures = 0;
    for (const int delayMs : {0, 1}) {
        sim::SimSettings s;
        s.address = QStringLiteral("127.0.0.%1").arg(20 + delayMs);
        s.ctrlType = 70;
        sim::SimController controller(s);
        controller.start();
        if (delayMs > 0) {
            sim::SimReply slow;
            slow.delayMs = delayMs;
            controller.setReply(CmdFamilyUpl, CmdTypeUplFirmware, slow);
        }
        // The controller's own time per block is part of the round trip.
        const double backToBack = roundTripSeconds(s.address, 500, false);
        const double rtt = roundTripSeconds(s.address, 500, true);
        controller.clearRecords();

        TimingWindow window;
        TCtrl& c = window.addLine(s.address, 70, 45);
        window.setSubItem(0, SubItemVersion, QStringLiteral("1.0.0.1"));
        window.setSubItem(0, SubItemFactoryIP, QStringLiteral("192.168.1.10"));
        c.FFullFileName = file;
        FakeRows rows;
        rows.paths[45] = file;
        TcpClient client18902(QString(), CtrlTcpPort), client19902(QString(), CtrlTcpPortEx);
        uint8_t errorCode = 255;
        FlashFirmware op({window, client18902, client19902, errorCode}, rows);

        const bench::Run r = bench::measure([&] { op.BurnCtrl(0); });
        const double floor = 0.100 + 1.000 + blocks * (0.001 + rtt) + 0.001;
        // W is measured right before the flashing, so that both meet the machine in one state.
        const double w = sleepLatenessSeconds(1000);
        const double goal = floor + blocks * w;
        const bool whole = controller.files().size() == 1 && controller.files()[0].complete &&
                           controller.files()[0].data == image;
        failures += !whole + (window.shortOnes > 0);
        std::printf("\ncontroller answering %s:\n", delayMs ? "after 1 ms per block" : "at once");
        std::printf("  bare round trip per block (the controller's own time included): %.1f us "
                    "after a 1 ms sleep, as in the flashing (%.1f us back to back)\n",
                    rtt * 1e6, backToBack * 1e6);
        std::printf("  wall %.3f s, floor %.3f s (pauses and round trips): %+.2f %%\n", r.wall,
                    floor, (r.wall / floor - 1) * 100);
        std::printf(
            "  W: a bare 1 ms sleep (slack 1 ns) ends %.1f us late on average; the flashing's "
            "own 1 ms pauses ended %.1f us late\n",
            w * 1e6, (window.pausedSeconds / window.onePauses - 0.001) * 1e6);
        std::printf("  against floor + blocks x W = %.3f s: %+.2f %% (goal: within 1 %%)\n", goal,
                    (r.wall / goal - 1) * 100);
        std::printf("  its %d pauses of 1 ms: the shortest %.1f us, %d shorter than 1 ms (must be "
                    "0)\n",
                    window.onePauses, window.shortest * 1e6, window.shortOnes);
        std::printf("  CPU %.1f us per block (calling thread: %.1f user, %.1f system; goal: under "
                    "50 us), %.1f us per block (process, simulator included)\n",
                    r.threadCpu / blocks * 1e6, r.threadUser / blocks * 1e6,
                    r.threadSystem / blocks * 1e6, r.cpu / blocks * 1e6);
        std::printf("  status \"%s\", image %s\n", qPrintable(window.lines[0].statuses.last()),
                    whole ? "received whole" : "NOT received whole");
        controller.stop();
    }
    testenv::stopUnits();
    return failures ? 1 : 0;
}
