// Upload benchmark: 4096 firmware blocks of 256 bytes with CNFG_UPL_FIRMWARE_MHD37 to the
// simulated controller on loopback. Prints blocks per second, wall time and CPU time, and the
// time the command adds per block to a bare round trip of the same bytes.
//
//   build/bench/bench_upload [blocks]
#include "SimController.h"
#include "TcpClient.h"
#include "benchutil.h"
#include "testenv.h"
#include "updHardware64r.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

using bench::measure;
using bench::Run;

void report(const char* what, int blocks, const Run& r) {
    std::printf("%-34s %6d blocks  %9.0f blocks/s  wall %7.3f s  CPU %7.3f s (process)  %7.3f s "
                "(calling thread)  %6.1f us/block\n",
                what, blocks, blocks / r.wall, r.wall, r.cpu, r.threadCpu, r.wall / blocks * 1e6);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int blocks = argc > 1 ? std::max(1, std::atoi(argv[1])) : 4096;
    constexpr int BlockSize = 256;
    constexpr uint8_t CtrlType = 40;

    bench::enterNetwork();

    sim::SimSettings s;
    s.address = QStringLiteral("127.0.0.77");
    s.ctrlType = CtrlType;
    s.password = QStringLiteral("1234");
    sim::SimController controller(s);
    try {
        controller.start();
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }

    TcpClient client(s.address, CtrlTcpPort);
    try {
        client.Connect();
        uint8_t type = CtrlType;
        TCtrl::CNFG_STARTS_SESSION(client, QStringLiteral("1234"), type, false);

        QByteArray block(BlockSize, '\0');
        for (int i = 0; i < BlockSize; ++i)
            block[i] = char(i * 13);

        // A bare round trip of the same request bytes: one write, one exact read of the answer.
        QByteArray request(16 + UploadDataAreaLong, '\0');
        const TCtrlCmdHeaderEx h{CmdSignatureRequest, MakeCmdCheck(6, 1), 6, 1,
                                 UploadDataAreaLong,  BlockSize,          {}};
        std::memcpy(request.data(), &h, sizeof h);
        std::memcpy(request.data() + 16, block.constData(), BlockSize);
        request[16] = 0; // a middle block
        const auto bareRun = [&](int n) {
            return measure([&] {
                uint8_t answer[17];
                for (int i = 0; i < n; ++i) {
                    client.WriteBlock(request.constData(), size_t(request.size()));
                    client.ReadBytes(answer, sizeof answer);
                }
            });
        };
        // One whole file per run: first, middle and last blocks.
        const auto commandRun = [&](int n) {
            return measure([&] {
                for (int i = 0; i < n; ++i) {
                    block[0] = char(i == 0 ? 1 : i == n - 1 ? 2 : 0);
                    TCtrl::CNFG_UPL_FIRMWARE_MHD37(client, block, BlockSize, CtrlType);
                }
            });
        };
        const auto faster = [](const Run& a, const Run& b) { return a.wall <= b.wall ? a : b; };

        bareRun(256); // warm-up
        commandRun(256);
        Run bare, command;
        for (int round = 0; round < 3; ++round) {
            const Run b = bareRun(blocks), c = commandRun(blocks);
            bare = round == 0 ? b : faster(bare, b);
            command = round == 0 ? c : faster(command, c);
        }
        std::printf("best of 3 runs:\n");
        report("bare round trip (write + read)", blocks, bare);
        report("CNFG_UPL_FIRMWARE_MHD37", blocks, command);
        std::printf("the command adds %.1f us per block to the round trip (goal: under 50 us)\n",
                    (command.wall - bare.wall) / blocks * 1e6);

        // A controller that takes 1 ms per block: the waiting costs no CPU time.
        sim::SimReply slow;
        slow.delayMs = 1;
        controller.setReply(CmdFamilyUpl, CmdTypeUplFirmware, slow);
        const Run waiting = commandRun(blocks);
        controller.setReply(CmdFamilyUpl, CmdTypeUplFirmware, sim::SimReply{});
        report("the same, controller 1 ms per block", blocks, waiting);
        std::printf("CPU time / wall time with a 1 ms controller: %.1f %% (process, simulator "
                    "included), %.1f %% (calling thread)\n",
                    waiting.cpu / waiting.wall * 100, waiting.threadCpu / waiting.wall * 100);
    } catch (const Exception& e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
    client.Disconnect();
    controller.stop();

    const auto files = controller.files();
    const bool ok = !files.empty() && files.back().complete &&
                    files.back().data.size() == qsizetype(blocks) * (BlockSize - 1);
    std::printf("simulator received %s\n", ok ? "every file whole" : "an incomplete file");
    return ok ? 0 : 1;
}
