// The UDP rig and the simulated controllers' UDP side, driven through the socket wrapper and
// the request builders as the discovery code uses them.
#include "SimUdp.h"
#include "SimUdpTest.h"
#include "netrig.h"
#include "updHardware64r.h"
#include "updSockets.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// The all-ones broadcast address, passed to sendtoJRV as a raw uint32_t.
const uint32_t Broadcast = 0xFFFFFFFFu;

// Goes through StrToIP, so the address has the byte layout the socket wrapper expects.
uint32_t ip(const char* text) {
    return TSocketJRV::StrToIP(QString::fromLatin1(text));
}

sim::UdpCtrl ctrl(const char* address, uint8_t type) {
    sim::UdpCtrl c;
    c.address = QString::fromLatin1(address);
    c.ctrlType = type;
    c.gateway = QStringLiteral("10.77.1.1");
    return c;
}

// The 38-byte request of a broadcast search, or of the search by address.
TUDP_FIND_CTRL findRequest(bool broadcast) {
    // A broadcast search uses an all-FF MAC, all-ones addresses and 0xFF in the second argument. A
    // search by address uses zeros in all three places.
    const QString mac =
        broadcast ? QStringLiteral("FF:FF:FF:FF:FF:FF") : QStringLiteral("00:00:00:00:00:00");
    const QString addr = broadcast ? QStringLiteral("255.255.255.255") : QStringLiteral("0.0.0.0");
    TUDP_FIND_CTRL req;
    MakeFindCtrlRequest(0xF1, broadcast ? 0xFF : 0, 1, 1, mac, addr, addr, addr, req);
    return req;
}

struct Answer {
    QByteArray data;
    QString from;
    uint16_t fromPort = 0;
};

// Receives until a wait of waitMs passes without a datagram (as the discovery exchanges do).
QList<Answer> collect(SocketHandle s, int bufSize, int waitMs) {
    // Returns every datagram read, in arrival order, with the sender's address as text.
    QList<Answer> out;
    QByteArray buf(bufSize, '\0');
    // The loop ends only when a full waitMs passes with no datagram. An oversize datagram makes
    // recvfromJRV throw, and the exception leaves collect.
    while (TSocketJRV::selectREAD(s, waitMs) == 1) {
        uint32_t from = 0;
        uint16_t port = 0;
        // n is the true length of the datagram; buf is reused, so each answer is copied out with
        // left(n).
        const int n = TSocketJRV::recvfromJRV(s, buf.data(), bufSize, 0, 0, &from, &port);
        out.append({buf.left(n), TSocketJRV::IPToStr(static_cast<int32_t>(from)), port});
    }
    return out;
}

class UdpRig : public SimUdpTest {
protected:
    // A null local address binds to every address (0), and port 0 lets the system choose the port.
    SocketHandle broadcastSocket(const char* local, uint16_t port) {
        const SocketHandle s = TSocketJRV::socketJRV(TSocketType::UDP);
        TSocketJRV::setsockoptBROADCAST(s);
        TSocketJRV::bindJRV(s, local ? ip(local) : 0, port);
        return s;
    }
};

TEST_F(UdpRig, BroadcastReachesTheControllersAndTheirAnswersComeBack) {
    sim::UdpCtrl access = ctrl("10.77.1.10", 16);
    access.cardCapacity = 50000;
    sim::UdpCtrl panel = ctrl("10.77.1.11", 11);
    panel.answersLong = true;
    sim->setControllers({access, panel});

    const TUDP_FIND_CTRL req = findRequest(true);
    SocketGuard s(broadcastSocket("10.77.1.1", 0));
    // The find request goes to UDPPort; the controllers answer from port 18900, as checked below.
    TSocketJRV::sendtoJRV(s, Broadcast, static_cast<uint16_t>(UDPPort), &req, sizeof req);
    // The buffer is sized to TUDP_FIND_CTRL, so any longer answer would make the receive throw.
    QList<Answer> answers = collect(s, sizeof(TUDP_FIND_CTRL), 1000);

    ASSERT_EQ(answers.size(), 2);
    // Answers may arrive in any order, so they are sorted by sender address text before checking.
    std::sort(answers.begin(), answers.end(),
              [](const Answer& a, const Answer& b) { return a.from < b.from; });
    EXPECT_EQ(answers[0].from, QStringLiteral("10.77.1.10"));
    EXPECT_EQ(answers[0].fromPort, 18900);
    EXPECT_EQ(answers[0].data, sim::SimUdp::findAnswer(access, false));
    EXPECT_EQ(answers[1].from, QStringLiteral("10.77.1.11"));
    EXPECT_EQ(answers[1].data, sim::SimUdp::findAnswer(panel, false));

    // The answer's fields where the discovery code reads them.
    TUDP_FIND_CTRL a;
    std::memcpy(&a, answers[0].data.constData(), sizeof a);
    EXPECT_EQ(uint16_t{a.Signature}, 0x00F2); // packed fields are read by value
    EXPECT_EQ(a.CtrlType, 16);
    EXPECT_EQ(uint32_t{a.CardCapacity}, 50000u);
    // The address and MAC fields are compared as raw bytes in memory order.
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(a.IPAddress), 4), QByteArray("\x0A\x4D\x01\x0A"));
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(a.MACAddress), 6),
              QByteArray("\x00\x1B\x2C\x3D\x4E\x5F", 6));

    // What the controllers saw.
    const QList<sim::UdpReceived> got = sim->received();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].data, QByteArray(reinterpret_cast<const char*>(&req), sizeof req));
    EXPECT_EQ(got[0].from, QStringLiteral("10.77.1.1"));
    EXPECT_EQ(got[0].to, QStringLiteral("255.255.255.255"));
    EXPECT_EQ(got[0].port, 18900);
    // The datagram came in on the interface of link 0.
    EXPECT_EQ(got[0].ifName, netrig::Rig::ctrlIfName(0));
}

// A long request sent to UDPPortEx is answered only by controllers with answersLong set. The
// answer comes from port 19900 and is 151 bytes long, which fits the buffer sized to
// TUDP_FIND_CTRL_EX.
TEST_F(UdpRig, LongRequestIsAnsweredOnlyByThoseThatAnswerIt) {
    sim::UdpCtrl panel = ctrl("10.77.1.11", 12);
    panel.answersLong = true;
    sim->setControllers({ctrl("10.77.1.10", 16), panel});

    TUDP_FIND_CTRL_EX req;
    MakeFindCtrlRequestEx(0xF1, 0xFF, 1, 1, QStringLiteral("FF:FF:FF:FF:FF:FF"),
                          QStringLiteral("255.255.255.255"), QStringLiteral("255.255.255.255"),
                          QStringLiteral("255.255.255.255"), req);
    SocketGuard s(broadcastSocket("10.77.1.1", 0));
    TSocketJRV::sendtoJRV(s, Broadcast, static_cast<uint16_t>(UDPPortEx), &req, sizeof req);
    const QList<Answer> answers = collect(s, sizeof(TUDP_FIND_CTRL_EX), 1000);
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers[0].from, QStringLiteral("10.77.1.11"));
    EXPECT_EQ(answers[0].fromPort, 19900);
    EXPECT_EQ(answers[0].data, sim::SimUdp::findAnswer(panel, true));
    EXPECT_EQ(answers[0].data.size(), 151);
}

TEST_F(UdpRig, BroadcastFromEachInterfaceReachesOnlyItsOwnLink) {
    ASSERT_TRUE(
        rig->setLinks({{{QStringLiteral("10.77.1.1/24")}, {QStringLiteral("10.77.1.10/24")}},
                       {{QStringLiteral("10.77.2.1/24")},
                        {QStringLiteral("10.77.2.10/24"), QStringLiteral("10.77.2.11/24")}}}));
    sim->setControllers({ctrl("10.77.1.10", 16), ctrl("10.77.2.10", 17), ctrl("10.77.2.11", 18)});

    const TUDP_FIND_CTRL req = findRequest(true);
    const struct {
        const char* local;
        int answers;
    } cases[] = {{"10.77.1.1", 1}, {"10.77.2.1", 2}};
    for (const auto& c : cases) {
        SocketGuard s(broadcastSocket(c.local, 0));
        TSocketJRV::sendtoJRV(s, Broadcast, 18900, &req, sizeof req);
        EXPECT_EQ(collect(s, 38, 1000).size(), c.answers) << c.local;
    }
    // One record for each broadcast, each on the interface of the link it was sent from.
    const QList<sim::UdpReceived> got = sim->received();
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0].from, QStringLiteral("10.77.1.1"));
    EXPECT_EQ(got[0].ifName, netrig::Rig::ctrlIfName(0));
    EXPECT_EQ(got[1].from, QStringLiteral("10.77.2.1"));
    EXPECT_EQ(got[1].ifName, netrig::Rig::ctrlIfName(1));
}

TEST_F(UdpRig, ManyControllersAndAddressesOutsideTheProgramsSubnet) {
    // 60 controllers on one link, one of them at an address of another subnet.
    netrig::Link link{{QStringLiteral("10.77.1.1/24")}, {QStringLiteral("192.168.1.10/24")}};
    QList<sim::UdpCtrl> ctrls{ctrl("192.168.1.10", 16)};
    for (int i = 0; i < 59; ++i) {
        const QString a = QStringLiteral("10.77.1.%1").arg(100 + i);
        link.ctrlAddrs << a + QStringLiteral("/24");
        // Types cycle through 16 to 53 (i % 38), and mac[5] = i gives each of the 59 controllers a
        // different MAC.
        sim::UdpCtrl c = ctrl("", static_cast<uint8_t>(16 + i % 38));
        c.address = a;
        c.mac[5] = static_cast<uint8_t>(i);
        ctrls << c;
    }
    ASSERT_TRUE(rig->setLinks({link}));
    sim->setControllers(ctrls);

    const TUDP_FIND_CTRL req = findRequest(true);
    SocketGuard s(broadcastSocket("10.77.1.1", 0));
    TSocketJRV::sendtoJRV(s, Broadcast, 18900, &req, sizeof req);
    const QList<Answer> answers = collect(s, 38, 1000);
    // 1 + 59 = 60 answers: the controller outside the subnet answers the broadcast too.
    EXPECT_EQ(answers.size(), 60);
    // The answer from the other-subnet controller is checked by its sender and by its bytes 4 to
    // 7.
    EXPECT_TRUE(std::any_of(answers.begin(), answers.end(), [](const Answer& a) {
        return a.from == QStringLiteral("192.168.1.10") &&
               a.data.mid(4, 4) == QByteArray("\xC0\xA8\x01\x0A");
    }));
}

TEST_F(UdpRig, UnicastIsAnsweredByTheAddressAskedAndByARogue) {
    sim::UdpCtrl rogue = ctrl("10.77.1.11", 20);
    rogue.answersEverything = true;
    rogue.fromPort = 4444;
    sim->setControllers({ctrl("10.77.1.10", 16), rogue});

    const TUDP_FIND_CTRL req = findRequest(false);
    // Bound on all addresses at 18900, the port the controllers answer to.
    SocketGuard s(broadcastSocket(nullptr, 18900));
    TSocketJRV::sendtoJRV(s, ip("10.77.1.10"), 18900, &req, sizeof req);
    QList<Answer> answers = collect(s, 38, 1000);
    ASSERT_EQ(answers.size(), 2);
    std::sort(answers.begin(), answers.end(),
              [](const Answer& a, const Answer& b) { return a.from < b.from; });
    EXPECT_EQ(answers[0].from, QStringLiteral("10.77.1.10"));
    EXPECT_EQ(answers[0].fromPort, 18900);
    EXPECT_EQ(answers[1].from, QStringLiteral("10.77.1.11"));
    EXPECT_EQ(answers[1].fromPort, 4444);

    const QList<sim::UdpReceived> got = sim->received();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].to, QStringLiteral("10.77.1.10"));
    EXPECT_EQ(got[0].fromPort, 18900);
}

// The controller answers after 400 ms with only 37 bytes and with the signature set here. A 100 ms
// select therefore sees nothing yet, and collect's 1000 ms wait covers the rest of the delay.
TEST_F(UdpRig, ScriptedFaultsAndPortStateAnswers) {
    sim::UdpCtrl c = ctrl("10.77.1.10", 16);
    c.shortLength = 37;
    c.signature = 0x00F1;
    c.delayMs = 400;
    c.portStateAnswers = {QByteArray("\xF2\x00", 2),
                          QByteArray::fromHex("F20002011000") + QByteArray(16, '\x04')};
    sim->setControllers({c});

    const TUDP_FIND_CTRL req = findRequest(false);
    SocketGuard s(broadcastSocket(nullptr, 18900));
    TSocketJRV::sendtoJRV(s, ip("10.77.1.10"), 18900, &req, sizeof req);
    EXPECT_EQ(TSocketJRV::selectREAD(s, 100), 0); // still delayed
    QList<Answer> answers = collect(s, 38, 1000);
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers[0].data.size(), 37);
    // The first four bytes of the short answer are compared raw.
    EXPECT_EQ(answers[0].data.left(4), QByteArray("\xF1\x00\x01\x01", 4));

    TUDP_HEADER head;
    // A bare header request is answered with the two scripted port-state answers, in their order.
    MakeUDPHeader(0xF1, 2, 1, 0, head);
    TSocketJRV::sendtoJRV(s, ip("10.77.1.10"), 18900, &head, sizeof head);
    // The buffer is 102 bytes; the longer scripted answer is 6 + 16 = 22 bytes, so both fit.
    answers = collect(s, 102, 1000);
    ASSERT_EQ(answers.size(), 2);
    EXPECT_EQ(answers[0].data, c.portStateAnswers[0]);
    EXPECT_EQ(answers[1].data, c.portStateAnswers[1]);
    // The simulator recorded two requests: the find request and the header.
    EXPECT_EQ(sim->received().size(), 2);
}

// A 39-byte answer against a 38-byte buffer: the EMSGSIZE exception leaves collect.
TEST_F(UdpRig, AnOversizeAnswerFailsTheReceive) {
    sim::UdpCtrl c = ctrl("10.77.1.10", 16);
    c.shortLength = 39;
    sim->setControllers({c});
    const TUDP_FIND_CTRL req = findRequest(false);
    SocketGuard s(broadcastSocket(nullptr, 18900));
    TSocketJRV::sendtoJRV(s, ip("10.77.1.10"), 18900, &req, sizeof req);
    EXPECT_THROW(collect(s, 38, 2000), TExSocketJRV);
}

TEST_F(UdpRig, UnaskedDatagramsAndRequestsThatAreNotWellFormed) {
    sim->setControllers({ctrl("10.77.1.10", 16)});
    SocketGuard s(broadcastSocket(nullptr, 18900));
    sim->sendFrom(QStringLiteral("10.77.1.10"), 5555, QStringLiteral("10.77.1.1"), 18900,
                  QByteArray("hello"), 0);
    QList<Answer> answers = collect(s, 38, 1000);
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers[0].from, QStringLiteral("10.77.1.10"));
    EXPECT_EQ(answers[0].fromPort, 5555);
    EXPECT_EQ(answers[0].data, QByteArray("hello"));

    // Wrong signature, wrong length, wrong facility: recorded, not answered.
    QByteArray bad(38, '\0');
    bad[0] = '\xF2';
    bad[2] = 1;
    bad[3] = 1;
    QByteArray shortOne = QByteArray::fromHex("F1000101");
    QByteArray facility(38, '\0');
    facility[0] = '\xF1';
    facility[2] = 3;
    facility[3] = 1;
    for (const QByteArray& d : {bad, shortOne, facility})
        TSocketJRV::sendtoJRV(s, ip("10.77.1.10"), 18900, d.constData(),
                              static_cast<int32_t>(d.size()));
    // Waiting until all three are recorded means the empty collect below shows they went
    // unanswered, not that they had not yet arrived.
    ASSERT_TRUE(sim->waitReceived(3, 2000));
    EXPECT_EQ(collect(s, 38, 300).size(), 0);
}

TEST(UdpRigSafety, RefusesWhenAnInterfaceAppearsThatItDidNotMake) {
    NETRIG_GET(rig);
    QString why;
    // The rig must start isolated, or the stray-link check below would prove nothing.
    ASSERT_TRUE(rig->isolated(&why)) << why.toStdString();
    // A stray link in the program's namespace (made behind the rig's back).
    ASSERT_EQ(std::system("ip link add strayp type veth peer name strayq"), 0);
    EXPECT_FALSE(rig->isolated(&why));
    EXPECT_TRUE(why.contains(QStringLiteral("stray"))) << why.toStdString();
    sim::SimUdp sim(*rig);
    EXPECT_TRUE(sim.start(&why)); // the controllers' side is still clean
    sim.stop();
    // Deleting one end of a veth pair removes both ends, which restores isolation.
    ASSERT_EQ(std::system("ip link del strayp"), 0);
    EXPECT_TRUE(rig->isolated(&why)) << why.toStdString();

    // A stray link on the controllers' side stops the simulated controllers from starting.
    ASSERT_TRUE(rig->runInCtrlNetns(
        [] { ASSERT_EQ(std::system("ip link add strayc type veth peer name strayd"), 0); }));
    sim::SimUdp refused(*rig);
    EXPECT_FALSE(refused.start(&why));
    EXPECT_TRUE(why.contains(QStringLiteral("stray"))) << why.toStdString();
    // Cleanup in the same namespace, so later tests can start the simulated controllers.
    ASSERT_TRUE(rig->runInCtrlNetns([] { ASSERT_EQ(std::system("ip link del strayc"), 0); }));
}

} // namespace
