// The port-state query, without a window, against simulated controllers in the UDP rig: the
// request on the wire, the answer taken, datagrams of other senders ignored, one deadline from
// the send, and the failures with their messages.
#include "PortStateQuery.h"
#include "SimUdp.h"
#include "SimUdpTest.h"
#include "netrig.h"
#include "portstate_helpers.h"
#include "updSockets.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <cerrno>
#include <memory>
#include <optional>
#include <ostream>

using namespace portstate;

namespace {

const QString CtrlIP = QStringLiteral("10.77.1.10");
const QString OtherIP = QStringLiteral("10.77.1.11");
const QString ProgramIP = QStringLiteral("10.77.1.1");
const QByteArray Request("\xF1\x00\x02\x01\x00\x00", 6);

sim::UdpCtrl simCtrl(const QString& address, QList<QByteArray> answers) {
    sim::UdpCtrl c;
    c.address = address;
    c.portStateAnswers = std::move(answers);
    return c;
}

Block held() {
    Block b;
    b.localPort = 18902;
    b.state = 12;
    b.ip[0] = 10;
    b.ip[1] = 77;
    b.ip[2] = 1;
    b.ip[3] = 1;
    b.remotePort = 50123;
    return b;
}

class PortStateRig : public SimUdpTest {
protected:
    void SetUp() override {
        SimUdpTest::SetUp();
        if (!rigReady())
            return;
    }
    void TearDown() override {
        SimUdpTest::TearDown();
        setTimeScale(1);
    }

    // The query's outcome: the accepted answer, or the message of its exception.
    struct Outcome {
        std::optional<TUDP_RD_OTHER_CONNECT> answer;
        QString error;
    };
    static Outcome query() {
        try {
            const PortStateQuery q(TSocketJRV::StrToIP(CtrlIP), 0, 18900, PortStateWaitMs());
            return {q.run(CtrlIP), {}};
        } catch (const Exception& e) {
            return {std::nullopt, e.Message()};
        }
    }
};

TEST_F(PortStateRig, AnswerIsTakenAndTheRequestIsOnTheWire) {
    const QByteArray answer = answerBytes({held(), Block{4, 18906}});
    sim->setControllers({simCtrl(CtrlIP, {answer}), simCtrl(OtherIP, {answerBytes({Block{}})})});

    const Outcome got = query();
    ASSERT_TRUE(got.answer.has_value()) << got.error.toStdString();
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(&*got.answer), answer.size()), answer);
    EXPECT_EQ(PortStateRows(*got.answer)[4],
              (PortStateRow{QStringLiteral("Client IP-address"), QStringLiteral("10.77.1.1")}));

    // One request, to the controller asked, from and to port 18900.
    const QList<sim::UdpReceived> sent = sim->received();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].data, Request);
    EXPECT_EQ(sent[0].to, CtrlIP);
    EXPECT_EQ(sent[0].from, ProgramIP);
    EXPECT_EQ(sent[0].fromPort, 18900);
    EXPECT_EQ(sent[0].port, 18900);
}

// An answer without port blocks is accepted as it is; the rest of the record is zero.
TEST_F(PortStateRig, AnswerWithoutBlocksIsAccepted) {
    sim->setControllers({simCtrl(CtrlIP, {answerBytes(0)})});
    const Outcome got = query();
    ASSERT_TRUE(got.answer.has_value()) << got.error.toStdString();
    EXPECT_EQ(PortStateBlockCount(*got.answer), 0);
    EXPECT_EQ(uint16_t{got.answer->Bloc_1.localPort}, 0);
    EXPECT_EQ(sim->received().size(), 1);
}

// Short datagrams and incomplete answers from the controller are passed over; the answer after
// them is taken.
TEST_F(PortStateRig, ShortDatagramsAreIgnored) {
    const QByteArray answer = answerBytes({held(), Block{4, 18906}, Block{4, 18903}});
    sim->setControllers(
        {simCtrl(CtrlIP, {QByteArray("\xF2\x00\x02", 3), answerBytes(0x0030, {}, 38), answer})});
    const Outcome got = query();
    ASSERT_TRUE(got.answer.has_value()) << got.error.toStdString();
    EXPECT_EQ(PortStateBlockCount(*got.answer), 3);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(&*got.answer), answer.size()), answer);
}

// A sender other than the controller is never taken for it, even with a datagram that would
// end the query or pass for an answer.
TEST_F(PortStateRig, OtherSendersAreIgnored) {
    sim::UdpCtrl rogue = simCtrl(OtherIP, {QByteArray(Request), answerBytes({Block{12, 18902}})});
    rogue.answersEverything = true;
    sim::UdpCtrl asked = simCtrl(CtrlIP, {answerBytes({Block{4, 18902}})});
    asked.delayMs = 200;
    sim->setControllers({rogue, asked});

    const Outcome got = query();
    ASSERT_TRUE(got.answer.has_value()) << got.error.toStdString();
    EXPECT_EQ(uint16_t{got.answer->Bloc_1.StateSoc}, 4);
    EXPECT_GE(sim->sentCount(), 3);
}

// Datagrams of other senders do not lengthen the wait: the query gives up one wait after the
// send, while they keep coming.
TEST_F(PortStateRig, OneDeadlineFromTheSend) {
    setTimeScale(0.01); // a wait of 700 ms
    sim->setControllers({simCtrl(CtrlIP, {})});
    for (int i = 1; i <= 15; ++i)
        sim->sendFrom(OtherIP, 18900, ProgramIP, 18900, answerBytes(0), i * 200);

    QElapsedTimer t;
    t.start();
    EXPECT_EQ(query().error, QStringLiteral("Controller respond timed out 10.77.1.10"));
    // A wait renewed by each datagram would last until 3.7 s at least.
    EXPECT_LT(t.elapsed(), 2500);
}

// Refusals and failures end the query with their message.
struct FailCase {
    const char* name;
    QList<QByteArray> answers;
    QString message;
    friend void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }
};

class PortStateRigFailure : public PortStateRig, public ::testing::WithParamInterface<FailCase> {};

TEST_P(PortStateRigFailure, EndsTheQueryWithItsMessage) {
    setTimeScale(0.005); // a wait of 350 ms
    sim->setControllers({simCtrl(CtrlIP, GetParam().answers)});
    const Outcome got = query();
    EXPECT_FALSE(got.answer.has_value());
    EXPECT_EQ(got.error, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, PortStateRigFailure,
    ::testing::Values(
        FailCase{"Silence", {}, QStringLiteral("Controller respond timed out 10.77.1.10")},
        FailCase{"SevenBlocksNeverComplete",
                 {answerBytes(0x0070, {}, 102)},
                 QStringLiteral("Controller respond timed out 10.77.1.10")},
        FailCase{"OverLong",
                 {answerBytes(0x0010, {Block{}}, 103)},
                 QStringLiteral(
                     "Wrong length of the response (103 byte), from controller (10.77.1.10)")},
        FailCase{"RequestEcho",
                 {QByteArray(Request)},
                 QStringLiteral("Wrong SIGNATURE value in controller response 10.77.1.10")},
        FailCase{"Facility",
                 {QByteArray("\xF2\x00\x01\x01\x00\x00", 6)},
                 QStringLiteral("Wrong FACILITY value in controller response 10.77.1.10")},
        FailCase{"CmdType",
                 {QByteArray("\xF2\x00\x02\x02\x00\x00", 6)},
                 QStringLiteral("Wrong CMDTYPE value in controller response 10.77.1.10")}),
    [](const ::testing::TestParamInfo<FailCase>& info) { return info.param.name; });

// Another socket holds local port 18900: the bind fails with the socket wrapper's message, and
// nothing is sent.
TEST_F(PortStateRig, BindConflictFailsTheQuery) {
    SocketGuard holder(TSocketJRV::socketJRV(TSocketType::UDP));
    TSocketJRV::bindJRV(holder, 0, 18900);
    sim->setControllers({simCtrl(CtrlIP, {answerBytes({Block{}})})});

    const Outcome refused = query();
    EXPECT_FALSE(refused.answer.has_value());
    EXPECT_TRUE(refused.error.startsWith(QStringLiteral("Ошибка вызова Bind ")))
        << refused.error.toStdString();
    EXPECT_TRUE(refused.error.endsWith(QStringLiteral("Код ошибки: %1").arg(EADDRINUSE)));
    EXPECT_FALSE(sim->waitReceived(1, 200));

    // Once the port is free again the query works.
    holder.reset();
    EXPECT_TRUE(query().answer.has_value());
}

} // namespace
