// Formatting the selected controller, against simulated controllers on loopback.
#include "CtrlSession.h"
#include "FormatOp.h"
#include "ServiceFixture.h"
#include "netrig.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <dirent.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace {

using Format = ServiceOpsTest;

const QStringList FormatOk = {"Connecting...", "Start session - OK", "Formating controller...",
                              "Format controller - OK"};

bool formatRan(FakeMain& main) {
    return runs<FormatController>(main);
}

// Every type on port 18902, the alarm panels (10..12) too; only the selected line is touched.
TEST_F(Format, TheSelectedControllerOnly) {
    for (const uint8_t type : {uint8_t(11), uint8_t(3), uint8_t(17), uint8_t(70)}) {
        SCOPED_TRACE(int(type));
        sims.clear();
        main.window.lines.clear();
        main.window.journal.clear();
        controller(2, type);
        sim::SimController& chosen = controller(3, type);
        main.window.selected = 1;
        ASSERT_TRUE(formatRan(main));

        EXPECT_EQ(main.window.lines[1].statuses, FormatOk);
        EXPECT_TRUE(main.window.lines[0].statuses.isEmpty());
        EXPECT_EQ(sims[0]->connections(), 0);
        const auto format = requestsOf(chosen, CmdFamilyDgn, CmdTypeFormat);
        ASSERT_EQ(format.size(), 1u);
        EXPECT_EQ(format[0].port, CtrlTcpPort);
        EXPECT_TRUE(format[0].checkOk);
        EXPECT_TRUE(main.window.selections.empty());
        EXPECT_EQ(main.connectCtrlErrorCode, 0);
        EXPECT_FALSE(main.client18902.Connected());
        // The pause lies between the answer and the last status.
        EXPECT_EQ(main.window.journal.mid(main.window.journal.size() - 5),
                  QStringList({"status 1: Formating controller...", "events", "pause 5000",
                               "status 1: Format controller - OK", "events"}));
    }
}

// The format answer is awaited beyond the answer time limit, still-working headers included.
TEST_F(Format, WaitsForTheAnswerWithoutTimeLimit) {
    sim::SimController& c = controller(2, 40);
    setTimeScale(200.0 / CtrlAnswerTimeLimitMs); // an answer limit of 200 ms
    sim::SimReply slow;
    slow.stillWorking = 2;
    slow.stillWorkingGapMs = 300;
    slow.delayMs = 300;
    c.queueReply(CmdFamilyDgn, CmdTypeFormat, slow);
    main.window.selected = 0;
    ASSERT_TRUE(formatRan(main));
    EXPECT_EQ(main.window.lines[0].statuses, FormatOk);
}

TEST_F(Format, Failures) {
    const QString closed = QStringLiteral("Connection failure, receiving from 127.0.0.2:18902 "
                                          "failed: the connection was closed by the other side");
    const struct {
        const char* name;
        bool wrongPassword;
        int sessionCode;    // -1: the session is accepted
        int formatCode;     // -1: the format command answers 0
        bool formatClosed;  // the controller closes the connection instead of answering
        const char* status; // the last status
        uint8_t errorCode;  // FConnectCtrlErrorCode afterwards
        size_t formatRequests;
    } cases[] = {
        {"wrong password", true, -1, -1, false, "Connection failure - invalid password", 0x80, 0},
        {"formatting session", false, 0x3A, -1, false, "Connection failure - formating", 0x3A, 0},
        {"formatting answer", false, -1, 0x3A, false, "Connection failure - formating", 0x3A, 1},
        {"password answer", false, -1, 0x80, false, "Connection failure - invalid password", 0x80,
         1},
        {"other code", false, -1, 0x05, false,
         "Connection failure, controller response: code 5 (wrong resource number)", 0x05, 1},
        {"connection lost", false, -1, -1, true, nullptr, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sims.clear();
        main.window.lines.clear();
        main.window.pauses.clear();
        sim::SimController& ctrl = controller(2, 17, c.wrongPassword ? "1234" : "");
        if (c.sessionCode >= 0) {
            sim::SimReply r;
            r.code = uint8_t(c.sessionCode);
            ctrl.queueReply(CmdFamilyCnfg, CmdTypeStartsSession, r);
        }
        sim::SimReply format;
        if (c.formatCode >= 0)
            format.code = uint8_t(c.formatCode);
        if (c.formatClosed) {
            // After a while of still working: the wait has no limit but ends with the connection.
            format.stillWorking = 1;
            format.stillWorkingGapMs = 100;
            format.action = sim::SimReply::Action::Close;
        }
        ctrl.queueReply(CmdFamilyDgn, CmdTypeFormat, format);
        main.window.selected = 0;
        const auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE(formatRan(main));
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));

        EXPECT_EQ(main.window.lines[0].statuses.last(), c.status ? QString(c.status) : closed);
        EXPECT_EQ(main.connectCtrlErrorCode, c.errorCode);
        EXPECT_EQ(requestsOf(ctrl, CmdFamilyDgn, CmdTypeFormat).size(), c.formatRequests);
        EXPECT_TRUE(main.window.pauses.empty());
        EXPECT_FALSE(main.client18902.Connected());
    }
}

// A controller that cannot be reached, and a type outside both header groups, for which no
// command is ever sent.
TEST_F(Format, NothingSentGivesAFailure) {
    main.window.addLine(QStringLiteral("127.0.0.9"), 17); // nothing listens there
    sim::SimController& odd = controller(3, 15);
    main.window.selected = 0;
    ASSERT_TRUE(formatRan(main));
    EXPECT_EQ(main.window.lines[0].statuses,
              QStringList({"Connection failure, connecting to 127.0.0.9:18902 failed: "
                           "connection refused"}));
    main.window.selected = 1;
    ASSERT_TRUE(formatRan(main));
    EXPECT_EQ(main.window.lines[1].statuses.last(),
              "Connection failure, controller type 15 is not supported by this command");
    EXPECT_TRUE(odd.requests().empty());
    EXPECT_EQ(main.connectCtrlErrorCode, 255);
}

TEST_F(Format, NeedsALineAndASelection) {
    EXPECT_FALSE(formatRan(main));
    ASSERT_EQ(main.window.boxes.size(), 1u);
    EXPECT_EQ(main.window.boxes[0].text, "List of controllers is empty");
    EXPECT_EQ(main.window.boxes[0].caption, "Information");
    EXPECT_EQ(main.window.boxes[0].flags, 0x40u);

    // Lines but none selected: nothing at all.
    sim::SimController& c = controller(2, 17);
    main.window.selected = -1;
    EXPECT_FALSE(formatRan(main));
    EXPECT_EQ(main.window.boxes.size(), 1u);
    EXPECT_TRUE(main.window.lines[0].statuses.isEmpty());
    EXPECT_EQ(c.connections(), 0);
}

// ---------------------------------------------------------------------------------------------
// A controller that vanishes while it formats: power or cable lost, so that nothing comes back,
// not even a reset. The controller sits in the rig's second network namespace, behind a link
// that the test takes down.
// ---------------------------------------------------------------------------------------------

// A window that runs `whileFormatting` once the operation reports that it formats.
class FormattingWindow : public FakeWindow {
public:
    void setSubItem(int line, int index, const QString& text) override {
        FakeWindow::setSubItem(line, index, text);
        if (text == QLatin1String("Formating controller...") && whileFormatting)
            whileFormatting();
    }
    std::function<void()> whileFormatting;
};

// Waits until the program's connection to `address`:`port` has had every byte it sent
// acknowledged, a few seconds at most. The connection is one of this process's own
// descriptors; the kernel counts its bytes not yet acknowledged, unsent ones included.
bool allAcknowledged(const QString& address, uint16_t port) {
    in_addr peerAddress{};
    if (::inet_pton(AF_INET, address.toLatin1().constData(), &peerAddress) != 1)
        return false;
    const auto pending = [&] {
        int most = -1; // no such connection
        DIR* fds = ::opendir("/proc/self/fd");
        if (!fds)
            return most;
        while (const dirent* e = ::readdir(fds)) {
            const int fd = std::atoi(e->d_name);
            sockaddr_in peer{};
            socklen_t size = sizeof peer;
            int bytes = 0;
            if (fd > 0 && fd != ::dirfd(fds) &&
                ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) == 0 &&
                peer.sin_family == AF_INET && peer.sin_addr.s_addr == peerAddress.s_addr &&
                ntohs(peer.sin_port) == port && ::ioctl(fd, SIOCOUTQ, &bytes) == 0)
                most = std::max(most, bytes);
        }
        ::closedir(fds);
        return most;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (pending() != 0) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(FormatOnTheRig, AVanishedControllerEndsTheWaitAndALiveOneKeepsItsConnection) {
    NETRIG_GET(rig);
    ASSERT_TRUE(rig->setLinks(netrig::defaultLinks()));
    // Keepalive after 1 s, then every second; a silent connection ends after 1.5 s.
    setTimeScale(0.05);
    struct RestoreScale {
        ~RestoreScale() { setTimeScale(1); }
    } restoreScale;

    sim::SimSettings s;
    s.address = QStringLiteral("10.77.1.10");
    s.ctrlType = 17;
    sim::SimController ctrl(s);
    ASSERT_TRUE(rig->runInCtrlNetns([&] { ctrl.start(); }));

    FormattingWindow window;
    window.addLine(s.address, s.ctrlType);
    window.selected = 0;
    TcpClient client18902(QString(), CtrlTcpPort), client19902(QString(), CtrlTcpPortEx);
    uint8_t errorCode = 255;
    const OperationContext context{window, client18902, client19902, errorCode};
    const auto format = [&] {
        FormatController op(context);
        ASSERT_TRUE(op.ready());
        op.run();
    };

    // Alive: the answer comes after 4 s, well past the time a silent connection is given, while
    // its TCP stack answers the probes.
    sim::SimReply slow;
    slow.delayMs = 4000;
    ctrl.queueReply(CmdFamilyDgn, CmdTypeFormat, slow);
    format();
    EXPECT_EQ(window.lines[0].statuses.last(), "Format controller - OK");

    // Vanished: the link goes down while the controller formats, before the format request is
    // sent (only the limit on unacknowledged data can notice), or once the controller has
    // received and acknowledged it (nothing is left to send: only keepalive can notice). Should
    // the wait not end by itself, the watchdog brings the link back and closes the controller,
    // so that the test ends.
    const struct {
        const char* name;
        bool acknowledged;
    } vanishes[] = {
        {"before the request is sent", false},
        {"after the request was acknowledged", true},
    };
    for (const auto& v : vanishes) {
        SCOPED_TRACE(v.name);
        sim::SimReply silent;
        silent.action = sim::SimReply::Action::Silence;
        ctrl.queueReply(CmdFamilyDgn, CmdTypeFormat, silent);
        std::thread linkDown;
        std::string linkDownFault;
        window.whileFormatting = [&] {
            if (!v.acknowledged) {
                EXPECT_TRUE(rig->setProgramLinkUp(0, false));
                return;
            }
            // Runs before the request is written; the operation then waits for the answer.
            const size_t formatRequest = ctrl.requests().size() + 1;
            linkDown = std::thread([&, formatRequest] {
                if (!ctrl.waitForRequests(formatRequest, 5000))
                    linkDownFault = "the controller did not receive the format request";
                else if (!allAcknowledged(s.address, CtrlTcpPort))
                    linkDownFault = "the format request was not acknowledged";
                if (!rig->setProgramLinkUp(0, false))
                    linkDownFault += "; the link did not go down";
            });
        };
        std::mutex lock;
        std::condition_variable ended;
        bool done = false;
        bool rescued = false;
        std::thread watchdog([&] {
            std::unique_lock<std::mutex> l(lock);
            if (!ended.wait_for(l, std::chrono::seconds(20), [&] { return done; })) {
                rescued = true;
                rig->setProgramLinkUp(0, true);
                ctrl.stop();
            }
        });
        const auto started = std::chrono::steady_clock::now();
        format();
        const auto took = std::chrono::steady_clock::now() - started;
        {
            std::lock_guard<std::mutex> l(lock);
            done = true;
        }
        ended.notify_all();
        watchdog.join();
        if (linkDown.joinable())
            linkDown.join();
        window.whileFormatting = nullptr;

        EXPECT_EQ(linkDownFault, "");
        EXPECT_LT(took, std::chrono::seconds(10));
        const QString last = window.lines[0].statuses.last();
        EXPECT_TRUE(last.startsWith("Connection failure, receiving from 10.77.1.10:18902 failed: "))
            << last.toStdString();
        EXPECT_FALSE(client18902.Connected());
        EXPECT_FALSE(rescued) << "the wait did not end until the watchdog closed the controller";
        if (rescued)
            break; // the link is up again, and the controller gone
        ASSERT_TRUE(rig->setProgramLinkUp(0, true));
    }
    ctrl.stop();
}

} // namespace
