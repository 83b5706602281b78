// The socket wrapper: address texts, the error message layout, and the socket calls on the
// loopback of the rig's program namespace.
#include "netrig.h"
#include "updSockets.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The fixed message StrToIP raises for text it cannot parse. It is compared whole, so nothing may
// be appended to it.
const QString BadIPText =
    QStringLiteral("Указанная строка не является синтаксически правильным IP адресом");

// Builds a uint32_t whose bytes in memory are b0 to b3 in order, whatever the host byte order. On
// a little-endian host, bytesOf(1,2,3,4) is 0x04030201.
uint32_t bytesOf(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
    const uint8_t b[4] = {b0, b1, b2, b3};
    uint32_t v;
    std::memcpy(&v, b, 4);
    return v;
}

// --- StrToIP / IPToStr -------------------------------------------------------------------------

struct IPCase {
    const char* text;
    uint32_t value; // memory bytes in text order
};

// The shorthand follows the classic inet_aton rules. In "10.1.258" the last part 258 = 1*256 + 2
// fills the last two bytes, giving 10, 1, 1, 2. The single number 16909060 = 0x01020304 gives 1,
// 2, 3, 4.
TEST(StrToIP, AcceptsTheFormsOfTheSystemParse) {
    const IPCase cases[] = {
        {"1.2.3.4", bytesOf(1, 2, 3, 4)},
        {"192.168.0.1", bytesOf(192, 168, 0, 1)},
        {"0.0.0.0", bytesOf(0, 0, 0, 0)},
        {"010.0.0.011", bytesOf(8, 0, 0, 9)},      // octal parts
        {"0x0A.0xff.0.1", bytesOf(10, 255, 0, 1)}, // hexadecimal parts
        {"10.1", bytesOf(10, 0, 0, 1)},            // shorthand: the last part fills the rest
        {"10.1.258", bytesOf(10, 1, 1, 2)},
        {"16909060", bytesOf(1, 2, 3, 4)}, // one number
        {"0x7f000001", bytesOf(127, 0, 0, 1)},
        {"255.255.255.254", bytesOf(255, 255, 255, 254)},
    };
    for (const IPCase& c : cases)
        EXPECT_EQ(TSocketJRV::StrToIP(QString::fromLatin1(c.text)), c.value) << c.text;
    // A version text a.b.c.d becomes a + b*2^8 + c*2^16 + d*2^24.
    EXPECT_EQ(TSocketJRV::StrToIP(QStringLiteral("1.2.3.4")), 0x04030201u);
}

// The all-ones address is refused in both spellings, although it parses. Also refused: an empty
// text, a leading blank, five parts, an empty part, a part over 255 and a non-digit part.
TEST(StrToIP, RefusesWithTheFixedTextAloneAndCodeZero) {
    const char* refused[] = {"255.255.255.255", "0xffffffff", "1.2.3.256", "",        "abc",
                             "1.2.3.4.5",       "1..2.3",     "1.2.3.x",   " 1.2.3.4"};
    for (const char* text : refused) {
        errno = EADDRINUSE; // a stale code must not leak into the message
        try {
            TSocketJRV::StrToIP(QString::fromLatin1(text));
            ADD_FAILURE() << "accepted: " << text;
        } catch (const TExSocketJRV& e) {
            // Code 0 and the exact fixed text: no errno part is added to the message, whatever
            // errno held before the call.
            EXPECT_EQ(e.ErrCode(), 0) << text;
            EXPECT_EQ(e.Message(), BadIPText) << text;
        }
    }
    // Letters outside ASCII can never be part of an address.
    EXPECT_THROW(TSocketJRV::StrToIP(QStringLiteral("1.2.3.ж")), TExSocketJRV);
}

// IPToStr prints the bytes in memory order, so it inverts StrToIP. -1 has every bit set and prints
// as 255.255.255.255.
TEST(IPToStr, PrintsDottedDecimal) {
    EXPECT_EQ(TSocketJRV::IPToStr(
                  static_cast<int32_t>(TSocketJRV::StrToIP(QStringLiteral("192.168.0.1")))),
              QStringLiteral("192.168.0.1"));
    EXPECT_EQ(TSocketJRV::IPToStr(-1), QStringLiteral("255.255.255.255"));
    EXPECT_EQ(TSocketJRV::IPToStr(0), QStringLiteral("0.0.0.0"));
    EXPECT_EQ(TSocketJRV::IPToStr(static_cast<int32_t>(bytesOf(10, 0, 0, 5))),
              QStringLiteral("10.0.0.5"));
}

// --- Error messages ----------------------------------------------------------------------------

TEST(ThrowSocketError, MessageLayout) {
    // The system text for EADDRINUSE, decoded from the local encoding, as the expected messages
    // need it.
    const QString sys = QString::fromLocal8Bit(std::strerror(EADDRINUSE));
    struct Case {
        QString msg;
        int code;
        QString expected;
    };
    const Case cases[] = {
        // the text, a blank, the system's text with its line break, the code part
        {QStringLiteral("Ошибка вызова Bind"), EADDRINUSE,
         QStringLiteral("Ошибка вызова Bind ") + sys + QStringLiteral("\nКод ошибки: 98")},
        // no system text: the fallback, directly followed by the code part
        {QStringLiteral("Ошибка вызова sendto"), 4242,
         QStringLiteral("Ошибка вызова sendto Неизвестная ошибка сокета.Код ошибки: 4242")},
        // code 0: the text alone
        {QStringLiteral("Ошибка при создании сокета"), 0,
         QStringLiteral("Ошибка при создании сокета")},
        // an empty text: no leading blank
        {QString(), EADDRINUSE, sys + QStringLiteral("\nКод ошибки: 98")},
        {QString(), 0, QString()},
    };
    for (const Case& c : cases) {
        // ThrowSocketError takes its code from errno, not from an argument, so each case sets
        // errno right before the call.
        errno = c.code;
        try {
            TSocketJRV::ThrowSocketError(c.msg);
        } catch (const TExSocketJRV& e) {
            EXPECT_EQ(e.ErrCode(), c.code);
            EXPECT_EQ(e.Message(), c.expected) << c.code;
            // continue skips the failure report once the expected exception has been checked.
            continue;
        }
        ADD_FAILURE() << "did not raise";
    }
}

// --- Socket calls (in the rig's program namespace) --------------------------------------------

const uint32_t Loopback = bytesOf(127, 0, 0, 1);

// Each socket test first gets the rig through NETRIG_GET, so its sockets live in the rig's program
// namespace.
class SocketCalls : public ::testing::Test {
protected:
    void SetUp() override { NETRIG_GET(rig); }
};

// The first socket holds port 18900 on all addresses. Setting the broadcast option on the second
// socket does not let it share the port: its bind still fails with EADDRINUSE.
TEST_F(SocketCalls, BindConflictOnAPortHeldByAnotherSocket) {
    SocketGuard held(TSocketJRV::socketJRV(TSocketType::UDP));
    // Address 0 binds the socket to every local address.
    TSocketJRV::bindJRV(held, 0, 18900);
    SocketGuard second(TSocketJRV::socketJRV(TSocketType::UDP));
    TSocketJRV::setsockoptBROADCAST(second);
    try {
        TSocketJRV::bindJRV(second, 0, 18900);
        FAIL() << "second bind succeeded";
    } catch (const TExSocketJRV& e) {
        EXPECT_EQ(e.ErrCode(), EADDRINUSE);
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Ошибка вызова Bind ")));
        EXPECT_TRUE(e.Message().endsWith(QStringLiteral("\nКод ошибки: 98")));
    }
}

// The receive buffer holds 38 bytes. Datagrams of 37, 38 and 0 bytes come back with their true
// length. Datagrams of 39 and 151 bytes do not fit, and recvfromJRV throws EMSGSIZE instead of
// returning a cut datagram.
TEST_F(SocketCalls, ReceiveReportsTrueLengthAndFailsOnOversize) {
    SocketGuard rx(TSocketJRV::socketJRV(TSocketType::UDP));
    TSocketJRV::bindJRV(rx, Loopback, 18900);
    SocketGuard tx(TSocketJRV::socketJRV(TSocketType::UDP));
    TSocketJRV::bindJRV(tx, Loopback, 18901);

    struct Case {
        int sent;
        int expected; // -1: the receive fails
    } const cases[] = {{37, 37}, {38, 38}, {0, 0}, {39, -1}, {151, -1}};
    for (const Case& c : cases) {
        const QByteArray out(c.sent, '\x5A');
        TSocketJRV::sendtoJRV(tx, Loopback, 18900, out.constData(), c.sent);
        // Waits up to 2000 ms so that the receive below finds the datagram already queued; an
        // empty datagram also makes the socket readable.
        ASSERT_EQ(TSocketJRV::selectREAD(rx, 2000), 1) << c.sent;
        uint8_t buf[38] = {};
        uint32_t from = 0;
        uint16_t fromPort = 0;
        if (c.expected < 0) {
            try {
                TSocketJRV::recvfromJRV(rx, buf, sizeof buf, 0, 0, &from, &fromPort);
                ADD_FAILURE() << "oversize datagram of " << c.sent << " accepted";
            } catch (const TExSocketJRV& e) {
                EXPECT_EQ(e.ErrCode(), EMSGSIZE);
                EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Ошибка вызова recvfrom ")));
            }
            // the failed datagram is gone; nothing else waits
            EXPECT_EQ(TSocketJRV::selectREAD(rx, 0), 0);
        } else {
            EXPECT_EQ(TSocketJRV::recvfromJRV(rx, buf, sizeof buf, 0, 0, &from, &fromPort),
                      c.expected);
            // The sender's address and port are taken from the datagram; tx was bound to 18901.
            EXPECT_EQ(from, Loopback);
            EXPECT_EQ(fromPort, 18901);
            EXPECT_EQ(QByteArray(reinterpret_cast<char*>(buf), c.expected), out);
        }
    }
}

TEST_F(SocketCalls, SelectReadTimesOutWithZeroAndSeesData) {
    SocketGuard rx(TSocketJRV::socketJRV(TSocketType::UDP));
    TSocketJRV::bindJRV(rx, Loopback, 18900);
    EXPECT_EQ(TSocketJRV::selectREAD(rx, 0), 0); // only polls

    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    // With nothing queued, a 300 ms wait returns 0 only after waiting. The bound checked is 290
    // ms, 10 below the time asked.
    EXPECT_EQ(TSocketJRV::selectREAD(rx, 300), 0);
    EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(290)); // it did wait

    SocketGuard tx(TSocketJRV::socketJRV(TSocketType::UDP));
    const char byte = 1;
    // tx is never bound, so the send goes out from a port the system picks.
    TSocketJRV::sendtoJRV(tx, Loopback, 18900, &byte, 1);
    EXPECT_EQ(TSocketJRV::selectREAD(rx, 3000), 1);
    // selectREAD only reports readiness; the datagram stays queued until a receive takes it.
    EXPECT_EQ(TSocketJRV::selectREAD(rx, 0), 1); // still there until received
}

// Each wrapper is called on INVALID_SOCKET_JRV. Each must throw with code EBADF and a message that
// starts with its own call text followed by a blank.
TEST_F(SocketCalls, FailedCallsRaiseWithTheirTexts) {
    SocketHandle invalid = INVALID_SOCKET_JRV;
    struct Case {
        const char* text;
        std::function<void()> call;
    };
    const char b = 0;
    uint8_t buf[4];
    const Case cases[] = {
        {"Ошибка вызова setsockoptBROADCAST", [&] { TSocketJRV::setsockoptBROADCAST(invalid); }},
        {"Ошибка вызова Bind", [&] { TSocketJRV::bindJRV(invalid, 0, 0); }},
        {"Ошибка вызова sendto", [&] { TSocketJRV::sendtoJRV(invalid, Loopback, 9, &b, 1); }},
        {"Ошибка вызова select", [&] { TSocketJRV::selectREAD(invalid, 0); }},
        {"Ошибка вызова recvfrom", [&] { TSocketJRV::recvfromJRV(invalid, buf, 4, 0, 0); }},
        {"Ошибка вызова Send", [&] { TSocketJRV::sendJRV(invalid, &b, 1); }},
        {"Ошибка вызова Recv", [&] { TSocketJRV::recvJRV(invalid, buf, 4); }},
        {"Ошибка вызова Connect", [&] { TSocketJRV::connectJRV(invalid, 0, 9); }},
        {"Ошибка вызова setsockoptNODELAY", [&] { TSocketJRV::setsockoptNODELAY(invalid); }},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.text << ": no exception";
        } catch (const TExSocketJRV& e) {
            EXPECT_EQ(e.ErrCode(), EBADF) << c.text;
            EXPECT_TRUE(e.Message().startsWith(QString::fromUtf8(c.text) + QLatin1Char(' ')))
                << e.what();
        }
    }
    // A negative time-out is refused rather than taken for "wait for ever".
    SocketGuard s(TSocketJRV::socketJRV(TSocketType::UDP));
    EXPECT_THROW(TSocketJRV::selectREAD(s, -1), TExSocketJRV);
}

TEST_F(SocketCalls, CloseInvalidatesTheHandleAndNeverClosesAnotherSocket) {
    SocketHandle first = TSocketJRV::socketJRV(TSocketType::UDP);
    // CloseJRV takes the handle by reference and sets it to INVALID_SOCKET_JRV after closing.
    TSocketJRV::CloseJRV(first);
    EXPECT_EQ(first, INVALID_SOCKET_JRV);
    TSocketJRV::CloseJRV(first); // quiet

    // The next socket may well get the same descriptor number; closing the old handle again
    // must leave it alone.
    SocketGuard next(TSocketJRV::socketJRV(TSocketType::TCP));
    // first is already INVALID_SOCKET_JRV, so this call must not touch a descriptor, even if next
    // reuses the old number.
    TSocketJRV::CloseJRV(first);
    // fcntl with F_GETFD returns -1 for a descriptor that is not open, so a result other than -1
    // shows next survived.
    EXPECT_NE(::fcntl(static_cast<int>(next.get()), F_GETFD), -1);

    SocketHandle never = INVALID_SOCKET_JRV;
    // Closing an invalid handle must leave errno unchanged; it was set just before the call.
    errno = EADDRINUSE;
    TSocketJRV::CloseJRV(never);
    EXPECT_EQ(errno, EADDRINUSE); // a guard closing during a failure keeps its code
}

} // namespace
