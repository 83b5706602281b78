// Every controller command against the simulated controller: each sends its request frame, the
// session, the rules by which answers are read over a connection, and uploaded files.
#include "SimController.h"
#include "SimTestNet.h"
#include "TcpClient.h"
#include "Upload.h"
#include "updHardware64r.h"
#include "wire.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

namespace {

using namespace std::chrono;
using sim::SimReply;

// The loopback address where every test here starts the simulated controller.
constexpr const char* SimAddress = "127.0.0.5";

using wire::hdr;
using wire::hdrEx;
using wire::zeros;

// Each test gets a fixed random source and clock, so the session word and the session time in a
// request frame are known in advance, and a lowered time scale so that timeouts end quickly.
class CommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        SIM_ENTER_TEST_NETWORK();
        // r = 0.5: session word 0x7FFF, random bytes 0x80.
        setCtrlRandomSource([] { return 0.5; });
        // The fixed clock lets a test rebuild the session frame with sessionTimeOf(ctrlNow()) and
        // compare it byte for byte.
        setCtrlClock([] { return QDateTime(QDate(2026, 3, 1), QTime(13, 45, 7)); });
        setTimeScale(0.02); // answer limit 600 ms
    }
    // The client is dropped before the controller it is connected to. The hooks are then put back
    // so that the next test starts with the default random source, clock and timing.
    void TearDown() override {
        client.reset();
        controller.reset();
        setCtrlRandomSource({});
        setCtrlClock({});
        setTimeScale(1);
    }

    // Drops any earlier client and controller, so a test can start the simulated controller again
    // with another type, password or port. It then connects a fresh client to the one port given.
    // The reference it returns stays valid only until the next startSim or TearDown.
    sim::SimController& startSim(uint8_t ctrlType, const QString& password = QStringLiteral("1234"),
                                 uint16_t port = CtrlTcpPort) {
        client.reset();
        controller.reset();
        sim::SimSettings s;
        s.address = QString::fromLatin1(SimAddress);
        s.ctrlType = ctrlType;
        s.password = password;
        s.ports = {port};
        controller = std::make_unique<sim::SimController>(s);
        controller->start();
        client = std::make_unique<TcpClient>(s.address, port);
        client->Connect();
        return *controller;
    }
    void openSession(uint8_t ctrlType, const QString& password = QStringLiteral("1234")) {
        // A copy is passed, because CNFG_STARTS_SESSION may write the answered type back into its
        // argument, as the answer cases check.
        uint8_t type = ctrlType;
        TCtrl::CNFG_STARTS_SESSION(*client, password, type, false);
    }
    // Gives a default request when nothing was recorded, so a test can compare it without testing
    // for emptiness first.
    sim::SimRequest lastRequest() const {
        const auto r = controller->requests();
        return r.empty() ? sim::SimRequest{} : r.back();
    }

    std::unique_ptr<sim::SimController> controller;
    std::unique_ptr<TcpClient> client;
};

// Each command writes the frame its builder makes for the session word in force, and returns
// what the answer carries.
TEST_F(CommandTest, EveryCommandSendsItsFrame) {
    // One block passed, with the length 6, to every upload command in the cases.
    const QByteArray block = QByteArray::fromHex("0301b1b2b3b4");
    // run performs the command and returns what it yields. frame builds the expected bytes for the
    // session word in force at that moment.
    struct Case {
        const char* name;
        uint8_t ctrlType;
        std::function<QVariant(TcpClient&, uint8_t)> run;
        std::function<QByteArray(uint8_t)> frame;
        QVariant result; // invalid: none expected
    };
    // none wraps a command that returns nothing. upload captures block by reference, which holds
    // because the cases are used only while block lives.
    const auto none = [](auto command) {
        return [=](TcpClient& c, uint8_t type) {
            command(c, type);
            return QVariant();
        };
    };
    const auto upload = [&](auto command) {
        return [=](TcpClient& c, uint8_t type) {
            command(c, block, 6, type);
            return QVariant();
        };
    };
    const auto config = [](uint8_t res) {
        return [=](TcpClient& c, uint8_t type) { return TCtrl::DGN_READ_CONFIG(c, res, 0, type); };
    };
    // The cases are grouped by controller type 3 or 17. Each pass of the loop below runs only the
    // cases of its own type.
    const Case cases[] = {
        {"DGN_READ_CONFIG 0x20, short", 3, config(0x20),
         [](uint8_t t) { return readConfigRequest(SessionWord, t, 0x20, 0); },
         QStringLiteral("1.2.3.4")},
        {"DGN_READ_CONFIG 1, short", 3, config(1),
         [](uint8_t t) { return readConfigRequest(SessionWord, t, 1, 0); },
         QStringLiteral("192.168.1.100")},
        {"CTRL_FORMAT, short", 3, none(&TCtrl::CTRL_FORMAT),
         [](uint8_t t) { return formatRequest(SessionWord, t); }, QVariant()},
        {"CNFG_UPL_FIRMWARE_OLD_CTRLS", 3, upload(&TCtrl::CNFG_UPL_FIRMWARE_OLD_CTRLS),
         [&](uint8_t) { return firmwareOldRequest(SessionWord, block, 6); }, QVariant()},
        {"DGN_READ_CONFIG 0x20, long", 17, config(0x20),
         [](uint8_t t) { return readConfigRequest(SessionWord, t, 0x20, 0); },
         QStringLiteral("1.2.3.4")},
        {"DGN_READ_CONFIG 0x21", 17, config(0x21),
         [](uint8_t t) { return readConfigRequest(SessionWord, t, 0x21, 0); }, QVariant(1)},
        {"DGN_READ_CONFIG 1, long", 17, config(1),
         [](uint8_t t) { return readConfigRequest(SessionWord, t, 1, 0); },
         QStringLiteral("192.168.1.100")},
        {"CTRL_FORMAT, long", 17, none(&TCtrl::CTRL_FORMAT),
         [](uint8_t t) { return formatRequest(SessionWord, t); }, QVariant()},
        {"CNFG_CLEAR_WEB_DATA", 17, none(&TCtrl::CNFG_CLEAR_WEB_DATA),
         [](uint8_t) { return clearWebDataRequest(SessionWord); }, QVariant()},
        {"CNFG_UPL_WEB_DATA", 17, upload(&TCtrl::CNFG_UPL_WEB_DATA),
         [&](uint8_t) { return webDataRequest(SessionWord, block, 6); }, QVariant()},
        {"CNFG_UPL_ORVAN_FONT", 17, upload(&TCtrl::CNFG_UPL_ORVAN_FONT),
         [&](uint8_t) { return fontRequest(SessionWord, block, 6); }, QVariant()},
        {"CNFG_UPL_FIRMWARE_MHD37", 17, upload(&TCtrl::CNFG_UPL_FIRMWARE_MHD37),
         [&](uint8_t) { return firmwareRequest(SessionWord, block, 6); }, QVariant()},
    };
    // For each type the simulated controller is started again and a session is opened. The session
    // frame must carry the word 0x7FFF, which the fixed random source of 0.5 gives.
    for (const uint8_t type : {uint8_t(3), uint8_t(17)}) {
        sim::SimController& sim = startSim(type);
        uint8_t sessionType = type;
        TCtrl::CNFG_STARTS_SESSION(*client, QStringLiteral("1234"), sessionType, false);
        const sim::SimRequest session = lastRequest();
        EXPECT_EQ(session.bytes, sessionRequest(0x7FFF, type, sessionTimeOf(ctrlNow()),
                                                TCtrl::StrToCtrlPassword("1234")));
        EXPECT_EQ(session.sessionWord, 0x7FFF);
        EXPECT_TRUE(session.passwordOk);
        EXPECT_EQ(sessionType, type);
        for (const Case& c : cases) {
            if (c.ctrlType != type)
                continue;
            SCOPED_TRACE(c.name);
            // Each case must add exactly one request, so a command that sends nothing or sends
            // twice fails here.
            const size_t before = sim.requests().size();
            QVariant result;
            ASSERT_NO_THROW(result = c.run(*client, type));
            const auto requests = sim.requests();
            ASSERT_EQ(requests.size(), before + 1);
            // The frames are compared as spaced hex text, so a mismatch prints readably.
            EXPECT_EQ(requests.back().bytes.toHex(' '), c.frame(type).toHex(' '));
            EXPECT_TRUE(requests.back().checkOk);
            EXPECT_EQ(result, c.result);
        }
    }
}

// Each port gets its own connection and session, so four requests arrive in order: a session and a
// version read on the second port, then a session and a format on the first. The number 2 on the
// last request shows it came over the second connection.
TEST_F(CommandTest, AlarmPanelsListenOnBothPorts) {
    sim::SimSettings s;
    s.address = QString::fromLatin1(SimAddress);
    s.ctrlType = 11;
    s.password = QStringLiteral("1234");
    s.firmwareVersion = QStringLiteral("3.0.1.9");
    controller = std::make_unique<sim::SimController>(s);
    controller->start();
    // Versions through the second port, formatting through the first, one connection each.
    for (const uint16_t port : {CtrlTcpPortEx, CtrlTcpPort}) {
        client = std::make_unique<TcpClient>(s.address, port);
        client->Connect();
        openSession(11);
        if (port == CtrlTcpPortEx)
            EXPECT_EQ(TCtrl::DGN_READ_CONFIG(*client, 0x20, 0, 11),
                      QVariant(QStringLiteral("3.0.1.9")));
        else
            EXPECT_NO_THROW(TCtrl::CTRL_FORMAT(*client, 11));
        // The client disconnects before the next pass replaces it, so that each port is used by
        // one connection.
        client->Disconnect();
    }
    const auto requests = controller->requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[1].port, CtrlTcpPortEx);
    EXPECT_EQ(requests[1].type, CmdTypeReadConfig);
    EXPECT_EQ(requests[3].port, CtrlTcpPort);
    EXPECT_EQ(requests[3].type, CmdTypeFormat);
    EXPECT_EQ(requests[3].connection, 2);
}

TEST_F(CommandTest, WrongPasswordIsRefusedByTheController) {
    // The password differs only in the case of its first letter, and the controller's refusal
    // comes back as TExCtrlError with code 0x80.
    startSim(17, QStringLiteral("secret"));
    try {
        openSession(17, QStringLiteral("Secret"));
        FAIL() << "the session opened with a wrong password";
    } catch (const TExCtrlError& e) {
        EXPECT_EQ(e.ErrorCode, 0x80);
        EXPECT_EQ(e.Message(), QStringLiteral("Controller response: code 128 (invalid password)"));
    }
}

TEST_F(CommandTest, OverlongPasswordSendsNothing) {
    // A 26-character password must be refused by the client itself, so the controller sees no
    // request within 200 ms.
    sim::SimController& sim = startSim(17, QString(26, QLatin1Char('a')));
    EXPECT_THROW(openSession(17, QString(26, QLatin1Char('a'))), Exception);
    EXPECT_FALSE(sim.waitForRequests(1, 200));
}

// Types in neither header group make each command throw TExCtrl with the same message before
// anything is written.
TEST_F(CommandTest, TypesOutsideBothGroupsRaiseAndSendNothing) {
    sim::SimController& sim = startSim(17);
    for (const uint8_t type : {0, 15, 54, 63, 97, 200}) {
        SCOPED_TRACE(int(type));
        const QString message =
            QStringLiteral("Controller type %1 is not supported by this command").arg(type);
        // SessionWord is cleared first, so the check after the call shows that the session call
        // set a new word before it refused the type.
        SessionWord = 0;
        uint8_t t = type;
        try {
            TCtrl::CNFG_STARTS_SESSION(*client, QStringLiteral("1234"), t, false);
            ADD_FAILURE() << "session";
        } catch (const TExCtrl& e) {
            EXPECT_EQ(e.Message(), message);
        }
        EXPECT_EQ(SessionWord, 0x7FFF); // the new session word stays
        try {
            TCtrl::CTRL_FORMAT(*client, type);
            ADD_FAILURE() << "format";
        } catch (const TExCtrl& e) {
            EXPECT_EQ(e.Message(), message);
        }
        try {
            TCtrl::DGN_READ_CONFIG(*client, 0x20, 0, type);
            ADD_FAILURE() << "configuration read";
        } catch (const TExCtrl& e) {
            EXPECT_EQ(e.Message(), message);
        }
    }
    EXPECT_FALSE(sim.waitForRequests(1, 200));
}

// ---------------------------------------------------------------------------------------------
// Reading answers
// ---------------------------------------------------------------------------------------------
enum class Cmd { Session, ReadVersion, Format, Upload };
// The outcome of a case is chosen by which handler catches the exception. A command that returns
// normally counts as Ok, and its result's text becomes the message.
enum class Outcome { Ok, TimeOut, Protocol, CtrlError, Connection };

struct AnswerCase {
    const char* name;
    uint8_t ctrlType;
    Cmd cmd;
    SimReply reply;
    Outcome outcome;
    QString message;                  // empty: not checked
    std::optional<uint8_t> typeAfter; // the session's type variable afterwards
    std::optional<uint8_t> jumper;    // CtrlTypeOnJumper of the TExCtrlError
    // Most cases use the main port; only the case without a code check sets another one.
    uint16_t port = CtrlTcpPort;
};

// Builds a reply from the default one through f, so each case sets only the fields it changes.
SimReply reply(std::function<void(SimReply&)> f) {
    SimReply r;
    f(r);
    return r;
}

// Gives the family and type under which the simulated controller files a queued reply. Upload, and
// any value outside the enum, fall through to the firmware-upload pair.
std::pair<uint8_t, uint8_t> commandOf(Cmd cmd) {
    switch (cmd) {
    case Cmd::Session:
        return {CmdFamilyCnfg, CmdTypeStartsSession};
    case Cmd::ReadVersion:
        return {CmdFamilyDgn, CmdTypeReadConfig};
    case Cmd::Format:
        return {CmdFamilyDgn, CmdTypeFormat};
    case Cmd::Upload:
        break;
    }
    return {CmdFamilyUpl, CmdTypeUplFirmware};
}

// Each case starts the simulated controller on its own type and port and queues one altered reply
// for its command. It then runs the command and sorts the result into an outcome by the exception
// caught.
TEST_F(CommandTest, AnswerReadingRules) {
    const QString closed = QStringLiteral(
        "Receiving from 127.0.0.5:18902 failed: the connection was closed by the other side");
    const AnswerCase cases[] = {
        {"still-working headers are skipped",
         17,
         Cmd::ReadVersion,
         reply([](SimReply& r) {
             // Three still-working headers are sent 100 ms apart before the real answer.
             r.stillWorking = 3;
             r.stillWorkingGapMs = 100;
         }),
         Outcome::Ok,
         QStringLiteral("1.2.3.4"),
         {},
         {}},
        {"still-working header in the same segment as the answer",
         3,
         Cmd::ReadVersion,
         reply([](SimReply& r) { r.stillWorking = 2; }),
         Outcome::Ok,
         QStringLiteral("1.2.3.4"),
         {},
         {}},
        {"another family",
         17,
         Cmd::ReadVersion,
         reply([](SimReply& r) { r.family = 6; }),
         Outcome::Protocol,
         QStringLiteral(
             "Unexpected command family in controller response. Expected 5, received 6."),
         {},
         {}},
        {"error code with the controller's type", 40, Cmd::Session, reply([](SimReply& r) {
             // The error code comes back with type byte 41. The test expects CtrlTypeOnJumper to
             // be 41 while the session's type variable keeps 40.
             r.code = 0xFF;
             r.typeByte = 41;
         }),
         Outcome::CtrlError,
         QStringLiteral("Controller response: code 255 (Unexpected error occurred)"), uint8_t(40),
         uint8_t(41)},
        {"short configuration read ignores the code",
         3,
         Cmd::ReadVersion,
         reply([](SimReply& r) { r.code = 0x01; }),
         Outcome::Ok,
         QStringLiteral("1.2.3.4"),
         {},
         {}},
        {"two-byte session answer writes the type back",
         70,
         Cmd::Session,
         reply([](SimReply& r) { r.typeByte = 71; }),
         Outcome::Ok,
         QString(),
         uint8_t(71),
         {}},
        {"two-byte short session answer too, though one byte is kept",
         2,
         Cmd::Session,
         reply([](SimReply& r) { r.typeByte = 1; }),
         Outcome::Ok,
         QString(),
         uint8_t(1),
         {}},
        {"port 18904 skips the code check",
         17,
         Cmd::Upload,
         reply([](SimReply& r) { r.code = 0x80; }),
         Outcome::Ok,
         QString(),
         {},
         {},
         CtrlTcpPortNoCodeCheck},
        {"DataSize 0",
         17,
         Cmd::Upload,
         reply([](SimReply& r) { r.setData(QByteArray()); }),
         Outcome::Protocol,
         QStringLiteral("Controller response carries no data."),
         {},
         {}},
        {"answer larger than the buffer is read and dropped",
         17,
         Cmd::Upload,
         reply([](SimReply& r) { r.setData(QByteArray(300, '\0')); }),
         Outcome::Ok,
         QString(),
         {},
         {}},
        {"configuration answer larger than the buffer",
         3,
         Cmd::ReadVersion,
         reply([](SimReply& r) { r.setData(QByteArray(3, '\0') + QByteArray(1000, '\x07')); }),
         Outcome::Ok,
         QString(),
         {},
         {}},
        {"answer shorter than its DataSize",
         17,
         Cmd::Upload,
         reply([](SimReply& r) { r.dataSize = 10; }),
         Outcome::TimeOut,
         QStringLiteral("Controller respond timed out "),
         {},
         {}},
        {"header cut short and the connection closed",
         17,
         Cmd::Upload,
         reply([](SimReply& r) { r.cutAfter = 10; }),
         Outcome::Connection,
         closed,
         {},
         {}},
        {"data cut short and the connection closed",
         3,
         Cmd::ReadVersion,
         reply([](SimReply& r) { r.cutAfter = 12; }),
         Outcome::Connection,
         closed,
         {},
         {}},
        {"silence",
         17,
         Cmd::Upload,
         reply([](SimReply& r) { r.action = SimReply::Action::Silence; }),
         Outcome::TimeOut,
         QStringLiteral("Controller respond timed out "),
         {},
         {}},
        {"format waits past the limit",
         17,
         Cmd::Format,
         reply([](SimReply& r) { r.delayMs = 1500; }),
         Outcome::Ok,
         QString(),
         {},
         {}},
        {"format ends at once on a closed connection",
         3,
         Cmd::Format,
         reply([](SimReply& r) {
             // A 300 ms delay stays within the 600 ms limit, so the error must come from the close
             // and arrive well before any timeout.
             r.delayMs = 300;
             r.action = SimReply::Action::Close;
         }),
         Outcome::Connection,
         closed,
         {},
         {}},
        {"format ends at once on a reset connection",
         17,
         Cmd::Format,
         reply([](SimReply& r) {
             r.delayMs = 300;
             r.action = SimReply::Action::Reset;
         }),
         Outcome::Connection,
         QString(),
         {},
         {}},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SimController& sim = startSim(c.ctrlType, QStringLiteral("1234"), c.port);
        const auto [family, type] = commandOf(c.cmd);
        sim.queueReply(family, type, c.reply);
        // The other commands run inside a session; the session command itself opens one.
        if (c.cmd != Cmd::Session)
            openSession(c.ctrlType);
        // This variable receives any type that the session answer writes back; typeAfter is
        // checked against it.
        uint8_t sessionType = c.ctrlType;
        const auto run = [&] {
            switch (c.cmd) {
            case Cmd::Session:
                TCtrl::CNFG_STARTS_SESSION(*client, QStringLiteral("1234"), sessionType, false);
                return QVariant();
            case Cmd::ReadVersion:
                return TCtrl::DGN_READ_CONFIG(*client, 0x20, 0, c.ctrlType);
            case Cmd::Format:
                TCtrl::CTRL_FORMAT(*client, c.ctrlType);
                return QVariant();
            case Cmd::Upload:
                break;
            }
            const QByteArray block = QByteArray::fromHex("02c0ffee");
            // Short-header types upload through the older command and all others through MHD37,
            // with the same 4-byte block.
            if (IsShortHeaderType(c.ctrlType))
                TCtrl::CNFG_UPL_FIRMWARE_OLD_CTRLS(*client, block, 4, c.ctrlType);
            else
                TCtrl::CNFG_UPL_FIRMWARE_MHD37(*client, block, 4, c.ctrlType);
            return QVariant();
        };
        const auto t0 = steady_clock::now();
        Outcome got = Outcome::Ok;
        QString message;
        QVariant result;
        std::optional<uint8_t> jumper;
        try {
            result = run();
            message = result.toString();
        } catch (const TExTimeOut& e) {
            got = Outcome::TimeOut;
            message = e.Message();
        } catch (const TExCtrlError& e) {
            got = Outcome::CtrlError;
            message = e.Message();
            jumper = e.CtrlTypeOnJumper;
        } catch (const TExCtrl& e) {
            got = Outcome::Protocol;
            message = e.Message();
        } catch (const TcpClientError& e) {
            got = Outcome::Connection;
            message = e.Message();
        }
        const auto elapsed = steady_clock::now() - t0;
        EXPECT_EQ(int(got), int(c.outcome)) << message.toStdString();
        if (!c.message.isEmpty()) {
            EXPECT_EQ(message, c.message);
        }
        if (c.typeAfter) {
            EXPECT_EQ(sessionType, *c.typeAfter);
        }
        if (c.jumper) {
            EXPECT_EQ(jumper, c.jumper);
        }
        // Every failure comes within the lowered limit, the closed connections at once.
        EXPECT_LT(elapsed, milliseconds(c.outcome == Outcome::Connection ? 1200 : 2500));
        // A second run after an Ok answer shows the whole answer was read. An oversized answer
        // that was only partly drained would break this follow-up command.
        if (got == Outcome::Ok && c.cmd != Cmd::Session) {
            // The connection is still in step: the next command is answered normally.
            EXPECT_NO_THROW(run()) << "follow-up command";
        }
    }
}

TEST_F(CommandTest, StillWorkingHeadersDoNotResetTheCount) {
    // A header every 400 ms: two empty polls (300 ms) between them. With a 600 ms limit the
    // third gap ends the wait, long before the headers stop coming.
    sim::SimController& sim = startSim(17);
    openSession(17);
    sim.queueReply(CmdFamilyDgn, CmdTypeReadConfig, reply([](SimReply& r) {
                       r.stillWorking = 8;
                       r.stillWorkingGapMs = 400;
                       r.action = SimReply::Action::Silence;
                   }));
    const auto t0 = steady_clock::now();
    EXPECT_THROW(TCtrl::DGN_READ_CONFIG(*client, 0x20, 0, 17), TExTimeOut);
    const auto elapsed = steady_clock::now() - t0;
    // The lower bound shows the headers did stretch the wait past one 600 ms limit. The upper
    // bound, below the 3200 ms that eight headers 400 ms apart would span, shows the headers do
    // not start the count again.
    EXPECT_GE(elapsed, milliseconds(800));
    EXPECT_LT(elapsed, milliseconds(2400));
}

TEST_F(CommandTest, RealLimitEndsASilentWaitAfterThirtySeconds) {
    // Real timing: this test takes about thirty seconds.
    setTimeScale(1);
    sim::SimController& sim = startSim(17);
    openSession(17);
    sim.queueReply(CmdFamilyUpl, CmdTypeUplFirmware,
                   reply([](SimReply& r) { r.action = SimReply::Action::Silence; }));
    const auto t0 = steady_clock::now();
    try {
        TCtrl::CNFG_UPL_FIRMWARE_MHD37(*client, QByteArray(3, '\x02'), 3, 17);
        FAIL() << "a silent controller answered";
    } catch (const TExTimeOut& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Controller respond timed out "));
    }
    const auto elapsed = steady_clock::now() - t0;
    // 201 empty polls of 150 ms: 30150 ms.
    EXPECT_GE(elapsed, milliseconds(30100));
    EXPECT_LT(elapsed, milliseconds(34000));
}

// ---------------------------------------------------------------------------------------------
// Uploads
// ---------------------------------------------------------------------------------------------
QByteArray pattern(int n, int seed) {
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char((i * 7 + seed) & 0xFF);
    return b;
}

// The upload blocks of `file`: blocks of `size` bytes led by `lead` (if any) and the flag.
std::vector<QByteArray> blocksOf(const QByteArray& file, int size, int lead) {
    // A negative lead means the blocks start straight with the flag byte; otherwise they start
    // with one lead byte of that value. Only each block's bytes are kept.
    std::vector<QByteArray> blocks;
    for (const UploadBlock& b :
         uploadBlocks(file, size, lead < 0 ? QByteArray() : QByteArray(1, char(lead))))
        blocks.push_back(b.bytes);
    return blocks;
}

TEST_F(CommandTest, UploadedBlocksMakeUpTheFiles) {
    // 1000 bytes in 256-byte blocks make 4 blocks (three of 256 and one of 232), 300 bytes make 2
    // and 256 bytes make 1. Clearing the WEB data afterwards must not add a fourth file.
    sim::SimController& sim = startSim(65);
    openSession(65);
    const QByteArray firmware = pattern(1000, 1), web = pattern(300, 2), font = pattern(256, 3);
    for (const QByteArray& b : blocksOf(firmware, 256, -1))
        TCtrl::CNFG_UPL_FIRMWARE_MHD37(*client, b, int(b.size()), 65);
    for (const QByteArray& b : blocksOf(web, 256, 1))
        TCtrl::CNFG_UPL_WEB_DATA(*client, b, int(b.size()), 65);
    for (const QByteArray& b : blocksOf(font, 256, 4))
        TCtrl::CNFG_UPL_ORVAN_FONT(*client, b, int(b.size()), 4);
    TCtrl::CNFG_CLEAR_WEB_DATA(*client, 65);

    const auto files = sim.files();
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].lead, -1);
    EXPECT_EQ(files[0].blocks, 4);
    EXPECT_TRUE(files[0].complete);
    EXPECT_EQ(files[0].data, firmware);
    EXPECT_EQ(files[1].lead, 1);
    EXPECT_EQ(files[1].data, web);
    EXPECT_EQ(files[2].lead, 4);
    EXPECT_EQ(files[2].blocks, 1);
    EXPECT_TRUE(files[2].complete);
    EXPECT_EQ(files[2].data, font);
    // Every request, the clear included, must have passed the controller's frame check.
    for (const sim::SimRequest& r : sim.requests())
        EXPECT_TRUE(r.checkOk) << int(r.family) << "/" << int(r.type);
}

// 1500 bytes in 512-byte blocks make 512, 512 and 476. The last request's data is the flag byte
// plus 476 bytes, which is 1 + 1500 - 1024.
TEST_F(CommandTest, OlderControllersTake512ByteBlocks) {
    sim::SimController& sim = startSim(11);
    openSession(11);
    const QByteArray firmware = pattern(1500, 9);
    for (const QByteArray& b : blocksOf(firmware, 512, -1))
        TCtrl::CNFG_UPL_FIRMWARE_OLD_CTRLS(*client, b, int(b.size()), 11);
    const auto files = sim.files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].data, firmware);
    EXPECT_EQ(files[0].blocks, 3);
    EXPECT_EQ(sim.requests().back().dataSize, 1 + 1500 - 1024);
}

TEST_F(CommandTest, BlocksThatDoNotFitAreRefusedBeforeSending) {
    // Each call passes a length that its command refuses: too long, longer than the bytes given,
    // or negative. Every one must throw before writing, so the controller sees no request.
    sim::SimController& sim = startSim(17);
    const QByteArray big(1100, '\x01');
    EXPECT_THROW(TCtrl::CNFG_UPL_FIRMWARE_MHD37(*client, big, 273, 17), Exception);
    EXPECT_THROW(TCtrl::CNFG_UPL_WEB_DATA(*client, big.left(10), 11, 17), Exception);
    EXPECT_THROW(TCtrl::CNFG_UPL_ORVAN_FONT(*client, big, -1, 1), Exception);
    EXPECT_THROW(TCtrl::CNFG_UPL_FIRMWARE_OLD_CTRLS(*client, big, 1017, 3), Exception);
    EXPECT_FALSE(sim.waitForRequests(1, 200));
}

// ---------------------------------------------------------------------------------------------
// The older way of reading an answer
// ---------------------------------------------------------------------------------------------
TEST_F(CommandTest, ReadCtrlDataSkipsStillWorkingAndReadsDataOverTheHeader) {
    sim::SimController& sim = startSim(17);
    openSession(17);
    sim.queueReply(CmdFamilyDgn, CmdTypeReadConfig, reply([](SimReply& r) { r.stillWorking = 2; }));
    // The request is built by hand and written raw, so ReadCtrlData is tested alone, without a
    // command wrapped around it.
    const QByteArray request =
        hdrEx(MakeCmdCheck(5, 3), 5, 3, 16, 4) + QByteArray::fromHex("2000") + zeros(14);
    TCtrl::Write(*client, request.constData(), int(request.size()));
    // The first 8 bytes of the request are what the answer's header is matched against.
    uint8_t expected[8];
    std::memcpy(expected, request.constData(), 8);
    uint8_t buffer[64] = {};
    // With a 2000 ms wait, the two still-working headers are skipped and only the answer's data is
    // stored in the buffer.
    const int stored = TCtrl::ReadCtrlData(*client, buffer, sizeof buffer, 16, 2000, 17, expected);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(buffer), stored).toHex(),
              QByteArray::fromHex("00000004030201").toHex());

    // Nothing within the one wait: timed out at once.
    sim.queueReply(CmdFamilyDgn, CmdTypeReadConfig,
                   reply([](SimReply& r) { r.action = SimReply::Action::Silence; }));
    TCtrl::Write(*client, request.constData(), int(request.size()));
    const auto t0 = steady_clock::now();
    // With one 200 ms wait and a silent controller, the read throws TExTimeOut well within the
    // 1500 ms bound.
    EXPECT_THROW(TCtrl::ReadCtrlData(*client, buffer, sizeof buffer, 16, 200, 17, expected),
                 TExTimeOut);
    EXPECT_LT(steady_clock::now() - t0, milliseconds(1500));
}

} // namespace
