// The discovery exchanges without a window: the order of the broadcast search (no network), and
// the broadcast exchange and the exchange with one address against simulated controllers in the
// UDP rig, with every callback recorded in the order it came.
#include "FindExchanges.h"
#include "SimUdp.h"
#include "SimUdpTest.h"
#include "netrig.h"
#include "updCommon.h"
#include "updSockets.h"

#include <QElapsedTimer>
#include <QStringList>

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

namespace {

const QString ProgramIP = QStringLiteral("10.77.1.1");
const QString FirstIP = QStringLiteral("10.77.1.10");
const QString SecondIP = QStringLiteral("10.77.1.11");
constexpr uint32_t Broadcast = 0xFFFFFFFFu;

sim::UdpCtrl ctrl(const QString& address, uint8_t type, int delayMs = 0) {
    sim::UdpCtrl c;
    c.address = address;
    c.ctrlType = type;
    c.mac[5] = static_cast<uint8_t>(address.section(QLatin1Char('.'), 3).toInt());
    c.delayMs = delayMs;
    return c;
}

// ---------------------------------------------------------------------------------------------
// The order of a broadcast search
// ---------------------------------------------------------------------------------------------
struct SearchCase {
    const char* what;
    int count;
    int index;
    int stopAfter;   // the stop is asked for once this many exchanges have run; -1 never
    int failingLine; // the exchanges of this line raise; -1 none
    QStringList run; // line and form ("0S", "1L") of every exchange, in order
    bool completed;
};

TEST(BroadcastSearch, OrderOfTheExchangesAndTheStopTest) {
    const SearchCase cases[] = {
        {"all interfaces", 2, 0, -1, -1, {"0S", "1S", "0L", "1L"}, true},
        {"the second interface", 2, 2, -1, -1, {"1S", "1L"}, true},
        {"no interface", 0, 0, -1, -1, {}, true},
        {"stop during the first exchange", 2, 0, 1, -1, {"0S"}, false},
        {"stop during the last short exchange", 2, 0, 2, -1, {"0S", "1S"}, false},
        {"stop during the last exchange", 2, 0, 4, -1, {"0S", "1S", "0L", "1L"}, true},
        {"one interface has no stop test", 1, 1, 0, -1, {"0S", "0L"}, true},
        {"a failing exchange ends only itself", 2, 0, -1, 0, {"0S", "1S", "0L", "1L"}, true},
    };
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList run;
        const bool completed = RunBroadcastSearch(
            c.count, c.index, [&] { return c.stopAfter >= 0 && run.size() >= c.stopAfter; },
            [&](int line, FindAnswerForm form) {
                run << QString::number(line) + (form == FindAnswerForm::Short ? "S" : "L");
                if (line == c.failingLine)
                    throw std::runtime_error("the interface went away");
            });
        EXPECT_EQ(run, c.run);
        EXPECT_EQ(completed, c.completed);
    }
}

// ---------------------------------------------------------------------------------------------
// The broadcast exchange
// ---------------------------------------------------------------------------------------------
class Exchanges : public SimUdpTest {
protected:
    void SetUp() override {
        SimUdpTest::SetUp();
        if (!rigReady())
            return;
        setTimeScale(0.5); // the end pause of 200 ms becomes 100 ms
    }
    void TearDown() override {
        SimUdpTest::TearDown();
        setTimeScale(1);
    }

    // Runs one broadcast exchange from the program's address and records its callbacks: "show",
    // "count", "events", "answer <address>", "stop?", "full" and "ended".
    void broadcast(FindAnswerForm form, int waitMs, int stopAfterAnswers = -1) {
        BroadcastCallbacks c;
        c.progress = [this](ExchangeProgress step) {
            switch (step) {
            case ExchangeProgress::DatagramWaiting:
                journal << "show";
                break;
            case ExchangeProgress::AnswerCounted:
                journal << "count";
                break;
            case ExchangeProgress::Full:
                journal << "full";
                pauseTimer.start();
                break;
            case ExchangeProgress::Ended:
                journal << "ended";
                pauseMs = pauseTimer.elapsed();
                break;
            }
        };
        c.handleEvents = [this] { journal << "events"; };
        c.answerTaken = [this](std::span<const uint8_t> answer) {
            journal << QStringLiteral("answer %1.%2.%3.%4")
                           .arg(answer[4])
                           .arg(answer[5])
                           .arg(answer[6])
                           .arg(answer[7]);
            buffers.push_back(answer.data());
            sizes.push_back(answer.size());
            if (failParse)
                throw TExCtrl(QStringLiteral("not stored"));
        };
        c.stopRequested = [this, stopAfterAnswers] {
            journal << "stop?";
            return stopAfterAnswers >= 0 && static_cast<int>(buffers.size()) >= stopAfterAnswers;
        };
        const uint16_t port = form == FindAnswerForm::Short ? 18900 : 19900;
        BroadcastExchange(form, TSocketJRV::StrToIP(ProgramIP), Broadcast, port, waitMs).run(c);
    }

    QStringList answers() const { return journal.filter(QStringLiteral("answer ")); }

    // The controllers, each on the link at its own address.
    void setControllers(const QList<sim::UdpCtrl>& ctrls) {
        netrig::Link link;
        link.programAddrs << ProgramIP + QStringLiteral("/24");
        for (const sim::UdpCtrl& c : ctrls)
            link.ctrlAddrs << c.address + QStringLiteral("/24");
        QString why;
        ASSERT_TRUE(rig->setLinks({link}, &why)) << why.toStdString();
        sim->setControllers(ctrls);
    }

    QStringList journal;
    std::vector<const uint8_t*> buffers;
    std::vector<size_t> sizes;
    bool failParse = false;
    QElapsedTimer pauseTimer;
    qint64 pauseMs = -1;
};

TEST_F(Exchanges, BroadcastStepsPerAnswerAndAtTheEnd) {
    sim->setControllers({ctrl(FirstIP, 16), ctrl(SecondIP, 17, 60)});
    broadcast(FindAnswerForm::Short, 300);

    // Every answer: shown, counted, events handled, parsed, then the stop test; at the end the
    // full bar, the pause and the end.
    EXPECT_EQ(journal,
              QStringList({"show", "count", "events", "answer 10.77.1.10", "stop?", "show", "count",
                           "events", "answer 10.77.1.11", "stop?", "full", "ended"}));
    EXPECT_GE(pauseMs, 90);
    // One buffer of the request's size carries every answer.
    ASSERT_EQ(buffers.size(), 2u);
    EXPECT_EQ(buffers[0], buffers[1]);
    EXPECT_EQ(sizes, (std::vector<size_t>{38, 38}));

    // The request as it went out: from the interface, to everyone on port 18900.
    const QList<sim::UdpReceived> got = sim->received();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].data, QByteArray("\xF1\x00\x01\x01", 4) + QByteArray(34, '\xFF'));
    EXPECT_EQ(got[0].from, ProgramIP);
    EXPECT_EQ(got[0].to, "255.255.255.255");
    EXPECT_EQ(got[0].port, 18900);
}

TEST_F(Exchanges, BroadcastLongFormOnItsOwnPort) {
    sim::UdpCtrl panel = ctrl(FirstIP, 11);
    panel.answersShort = false;
    panel.answersLong = true;
    sim->setControllers({panel, ctrl(SecondIP, 16)});
    broadcast(FindAnswerForm::Long, 300);
    EXPECT_EQ(answers(), QStringList({"answer 10.77.1.10"}));
    EXPECT_EQ(sizes, (std::vector<size_t>{151}));
    const QList<sim::UdpReceived> got = sim->received();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].data, QByteArray("\xF1\x00\x01\x01", 4) + QByteArray(147, '\xFF'));
    EXPECT_EQ(got[0].port, 19900);
}

// Each answer starts a fresh wait: answers 250 ms apart all come in under a wait of 400 ms.
TEST_F(Exchanges, BroadcastWaitsAfreshAfterEachAnswer) {
    QList<sim::UdpCtrl> ctrls;
    for (int i = 0; i < 4; ++i)
        ctrls << ctrl(QStringLiteral("10.77.1.%1").arg(20 + i), 16, 250 * i);
    setControllers(ctrls);
    broadcast(FindAnswerForm::Short, 400);
    EXPECT_EQ(answers().size(), 4);
    // A quiet wait without any datagram: only the end steps.
    journal.clear();
    sim->setControllers({});
    broadcast(FindAnswerForm::Short, 100);
    EXPECT_EQ(journal, QStringList({"full", "ended"}));
}

// Datagrams of another size are no answers: nothing is counted or parsed for them, and they do
// not renew the wait, so an answer after the running wait has passed is never read.
TEST_F(Exchanges, BroadcastPassesOverOtherSizesWithoutRenewingTheWait) {
    QList<sim::UdpCtrl> ctrls{ctrl(FirstIP, 16)};
    const int lengths[] = {600, 39, 37, 20}; // every 150 ms
    for (int i = 0; i < 4; ++i) {
        sim::UdpCtrl junk = ctrl(QStringLiteral("10.77.1.%1").arg(30 + i), 17, 150 * (i + 1));
        junk.shortLength = lengths[i];
        ctrls << junk;
    }
    // Past the wait of 400 ms from the first answer, but within one renewed by the junk.
    ctrls << ctrl(QStringLiteral("10.77.1.40"), 18, 900);
    setControllers(ctrls);
    broadcast(FindAnswerForm::Short, 400);
    EXPECT_EQ(answers(), QStringList({"answer 10.77.1.10"}));
    EXPECT_EQ(journal.count("count"), 1);
    EXPECT_EQ(journal.last(), "ended");
}

// The stop test comes after the answer was parsed: the answer that ends the exchange is stored,
// the later ones are not read.
TEST_F(Exchanges, BroadcastStopEndsAfterTheParsedAnswer) {
    sim->setControllers({ctrl(FirstIP, 16), ctrl(SecondIP, 17, 100)});
    broadcast(FindAnswerForm::Short, 400, 1);
    EXPECT_EQ(journal, QStringList({"show", "count", "events", "answer 10.77.1.10", "stop?", "full",
                                    "ended"}));
}

// An answer that cannot be stored is passed over; the exchange goes on.
TEST_F(Exchanges, BroadcastGoesOnPastAnAnswerThatFailsToParse) {
    sim->setControllers({ctrl(FirstIP, 16), ctrl(SecondIP, 17, 60)});
    failParse = true;
    broadcast(FindAnswerForm::Short, 300);
    EXPECT_EQ(answers().size(), 2);
    EXPECT_EQ(journal.last(), "ended");
}

// A socket failure ends the exchange at once, without its end steps.
TEST_F(Exchanges, BroadcastFromAnAddressThatIsNotLocalFails) {
    BroadcastCallbacks c;
    c.progress = [this](ExchangeProgress) { journal << "progress"; };
    EXPECT_THROW(BroadcastExchange(FindAnswerForm::Short, TSocketJRV::StrToIP("10.77.9.1"),
                                   Broadcast, 18900, 100)
                     .run(c),
                 TExSocketJRV);
    EXPECT_TRUE(journal.isEmpty());
    EXPECT_FALSE(sim->waitReceived(1, 100));
}

// ---------------------------------------------------------------------------------------------
// The exchange with one address
// ---------------------------------------------------------------------------------------------
struct AddressOutcome {
    bool answered = false;
    QStringList journal; // "short <address>", "long <address>", "no answer"
    QString error;
    bool portsHeldAtNoAnswer = false;
};

AddressOutcome askAddress(const QString& target, int waitMs) {
    AddressOutcome out;
    AddressCallbacks c;
    c.answerTaken = [&](std::span<const uint8_t> answer, FindAnswerForm form) {
        out.journal << QStringLiteral("%1 %2.%3.%4.%5")
                           .arg(form == FindAnswerForm::Short ? "short" : "long")
                           .arg(answer[4])
                           .arg(answer[5])
                           .arg(answer[6])
                           .arg(answer[7]);
    };
    c.noAnswer = [&] {
        out.journal << "no answer";
        // Both sockets are still open: their ports cannot be bound again.
        SocketGuard probe(TSocketJRV::socketJRV(TSocketType::UDP));
        try {
            TSocketJRV::bindJRV(probe, 0, 19900);
        } catch (const TExSocketJRV& e) {
            out.portsHeldAtNoAnswer = e.ErrCode() == EADDRINUSE;
        }
    };
    try {
        out.answered = AddressExchange(TSocketJRV::StrToIP(target), 0, 18900, 19900, waitMs).run(c);
    } catch (const Exception& e) {
        out.error = e.Message();
    }
    return out;
}

TEST_F(Exchanges, AddressAnsweredOnTheShortRequest) {
    sim->setControllers({ctrl(FirstIP, 17), ctrl(SecondIP, 16)});
    const AddressOutcome got = askAddress(FirstIP, 300);
    EXPECT_TRUE(got.answered);
    EXPECT_EQ(got.journal, QStringList({"short 10.77.1.10"}));
    const QList<sim::UdpReceived> sent = sim->received();
    ASSERT_EQ(sent.size(), 1); // no 151-byte request
    EXPECT_EQ(sent[0].data, QByteArray("\xF1\x00\x01\x01", 4) + QByteArray(34, '\0'));
    EXPECT_EQ(sent[0].to, FirstIP);
    EXPECT_EQ(sent[0].fromPort, 18900);
    EXPECT_EQ(sent[0].port, 18900);
}

TEST_F(Exchanges, AddressAnsweredOnTheLongRequest) {
    sim::UdpCtrl panel = ctrl(FirstIP, 12);
    panel.answersShort = false;
    panel.answersLong = true;
    sim->setControllers({panel});
    const AddressOutcome got = askAddress(FirstIP, 300);
    EXPECT_TRUE(got.answered);
    EXPECT_EQ(got.journal, QStringList({"long 10.77.1.10"}));
    const QList<sim::UdpReceived> sent = sim->received();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[1].data,
              QByteArray("\xF1\x00\x01\x01", 4) + QByteArray(19, '\0') + QByteArray(128, '\xFF'));
    EXPECT_EQ(sent[1].fromPort, 19900);
    EXPECT_EQ(sent[1].port, 19900);
}

// Nobody but a rogue answers: the rogue's datagrams (one of them too long for the buffer) are
// dropped, both requests wait once, and the caller hears of it while both ports are still held.
TEST_F(Exchanges, AddressWithoutAnswerWaitsTwiceIgnoringOthers) {
    sim::UdpCtrl silent = ctrl(FirstIP, 16);
    silent.answersShort = false;
    sim::UdpCtrl rogue = ctrl(SecondIP, 17);
    rogue.answersEverything = true;
    rogue.answersLong = true;
    rogue.shortLength = 600;
    sim->setControllers({silent, rogue});
    QElapsedTimer t;
    t.start();
    const AddressOutcome got = askAddress(FirstIP, 300);
    EXPECT_GE(t.elapsed(), 580);
    EXPECT_FALSE(got.answered);
    EXPECT_EQ(got.journal, QStringList({"no answer"}));
    EXPECT_TRUE(got.portsHeldAtNoAnswer);
    EXPECT_EQ(got.error, QString());
    EXPECT_EQ(sim->received().size(), 2);
    EXPECT_EQ(sim->sentCount(), 2);
}

// The answer of the address asked is taken after a rogue's datagrams, one of them too long for
// the buffer.
TEST_F(Exchanges, AddressAnswerAfterARogue) {
    sim::UdpCtrl rogue = ctrl(SecondIP, 20);
    rogue.answersEverything = true;
    rogue.shortLength = 600;
    sim::UdpCtrl asked = ctrl(FirstIP, 17, 150);
    sim->setControllers({rogue, asked});
    const AddressOutcome got = askAddress(FirstIP, 400);
    EXPECT_TRUE(got.answered);
    EXPECT_EQ(got.journal, QStringList({"short 10.77.1.10"}));
    EXPECT_EQ(sim->received().size(), 1);
}

// A datagram of the right size counts as an answer whatever it holds; one of another size from
// the address asked ends the exchange.
TEST_F(Exchanges, AddressAnswerSizes) {
    sim->setControllers({ctrl(FirstIP, 0)});
    AddressOutcome got = askAddress(FirstIP, 300);
    EXPECT_TRUE(got.answered);
    EXPECT_EQ(got.journal, QStringList({"short 10.77.1.10"}));
    EXPECT_EQ(sim->received().size(), 1);

    sim::UdpCtrl cut = ctrl(FirstIP, 16);
    cut.shortLength = 30;
    sim->setControllers({cut});
    got = askAddress(FirstIP, 300);
    EXPECT_EQ(got.error, "Wrong length of the response");
    EXPECT_TRUE(got.journal.isEmpty());
}

} // namespace
