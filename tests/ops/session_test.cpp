// The texts of the per-controller session: the message text of a failure, the status after a
// failed session and after a later failure of a line, by operation, and the password sent.
#include "CtrlSession.h"
#include "SimTestNet.h"
#include "TcpClient.h"
#include "updHardware64r.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// failureMessageText lowercases the message and turns line breaks into ", ". By the cases, a lone
// \r and a \r\n pair each become ", " while a lone \n is dropped, so "a\rb\nc" gives "a, bc"; an
// empty message stays empty.
TEST(SessionTexts, MessageText) {
    const struct {
        QString message;
        QString expected;
    } cases[] = {
        {QStringLiteral("Controller respond timed out "),
         QStringLiteral("controller respond timed out ")},
        {QStringLiteral("First LINE\r\nSecond Line"), QStringLiteral("first line, second line")},
        {QStringLiteral("a\rb\nc"), QStringLiteral("a, bc")},
        {QStringLiteral("\r\n"), QStringLiteral(", ")},
        {QString::fromUtf16(u"\u041E\u0428\u0418\u0411\u041A\u0410 Ё"),
         QString::fromUtf16(u"\u043E\u0448\u0438\u0431\u043A\u0430 ё")},
        {QString(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failureMessageText(c.message), c.expected) << c.message.toStdString();
}

TEST(SessionTexts, StatusAfterAFailure) {
    // The first field is true for answers from the controller and false for the timeout. Codes
    // 0x3A and 0x80 are the two that get fixed session texts.
    const Failure formatting{true, 0x3A, QStringLiteral("Controller response: code 58 (X)")};
    const Failure password{true, 0x80, QStringLiteral("Controller response: code 128 (Y)")};
    const Failure other{true, 0x05, QStringLiteral("Controller response: code 5\r\n(Busy)")};
    const Failure timeout{false, 0, QStringLiteral("Controller respond timed out \r\nAgain")};
    const struct {
        FailureTexts texts;
        const Failure& failure;
        const char* session; // after a failed session command
        const char* line;    // after a later failure of the line
    } cases[] = {
        {FailureTexts::Standard, formatting, "Connection failure - formating",
         "Connection failure - formating"},
        {FailureTexts::Standard, password, "Connection failure - invalid password",
         "Connection failure - invalid password"},
        {FailureTexts::Standard, other, "Connection failure, controller response: code 5, (busy)",
         "Connection failure, controller response: code 5, (busy)"},
        {FailureTexts::Standard, timeout,
         "Connection failure, controller respond timed out , again",
         "Connection failure, controller respond timed out , again"},
        {FailureTexts::Reading, formatting, "Connection failure - formating",
         "Connection failure, controller response: code 58 (x)"},
        {FailureTexts::Reading, password, "Connection failure - invalid password",
         "Connection failure, controller response: code 128 (y)"},
        {FailureTexts::Reading, timeout, "Connection failure, controller respond timed out , again",
         "Connection failure, controller respond timed out , again"},
        {FailureTexts::Flashing, formatting, "Connection failure - formating",
         "Controller is not upgraded - controller response: code 58 (x)"},
        {FailureTexts::Flashing, password, "Connection failure - invalid password",
         "Controller is not upgraded - controller response: code 128 (y)"},
        {FailureTexts::Flashing, other, "Connection failure, controller response: code 5\r\n(busy)",
         "Controller is not upgraded - controller response: code 5\r\n(busy)"},
        {FailureTexts::Flashing, timeout,
         "Connection failure, Controller respond timed out \r\nAgain",
         "Controller is not upgraded - controller respond timed out \r\nagain"},
    };
    // A failed session gives the fixed texts for 0x3A and 0x80 under every FailureTexts. Otherwise
    // it gives "Connection failure, " and the message: for Flashing with only case lowered, breaks
    // kept, and the timeout untouched; for the others as failureMessageText makes it. A later line
    // failure under Reading uses the plain text even for 0x3A and 0x80. Under Flashing it is
    // "Controller is not upgraded - " and the message with breaks kept.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failure.message.toStdString());
        EXPECT_EQ(sessionFailureStatus(c.texts, c.failure), QString::fromUtf8(c.session));
        EXPECT_EQ(lineFailureStatus(c.texts, c.failure), QString::fromUtf8(c.line));
    }
}

// TrimBlanks drops blanks, tabs and control characters at both ends and keeps an inner space, so
// all blanks give an empty text. Non-breaking spaces at the ends are kept.
TEST(SessionTexts, PasswordWithoutBlanksAndControlCharacters) {
    const struct {
        QString field;
        QString sent;
    } cases[] = {
        {QString(), QString()},
        {QStringLiteral("  1234  "), QStringLiteral("1234")},
        {QStringLiteral("\t\x01"
                        "ab c\x1f "),
         QStringLiteral("ab c")},
        {QStringLiteral("   "), QString()},
        {QString::fromUtf16(u"\u00A0x\u00A0"), QString::fromUtf16(u"\u00A0x\u00A0")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TrimBlanks(c.field), c.sent);
}

// A controller that closed the connection first, with nothing left to read: closing still closes
// the socket, so the controller sees the connection end rather than one left half open until the
// next connection.
TEST(SessionClosing, ClosesTheSocketAlsoWhenTheControllerClosedFirst) {
    SIM_ENTER_TEST_NETWORK();
    const int listener = testenv::listenTcp("127.0.0.40", CtrlTcpPort, 1);
    ASSERT_GE(listener, 0);
    TcpClient client(QStringLiteral("127.0.0.40"), CtrlTcpPort);
    client.Connect();
    // The accepted socket is the controller's end. SHUT_WR sends end-of-stream to the client while
    // this end can still read.
    const int peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(peer, 0);
    ::shutdown(peer, SHUT_WR);
    // Waits up to 200 × 10 ms, two seconds, for the client to see that the controller closed.
    for (int i = 0; i < 200 && client.Connected(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(client.Connected());

    // The client already reports itself disconnected, yet closing must still close its socket.
    closeConnection(client);
    pollfd p{peer, POLLIN, 0};
    // poll turns readable within 2000 ms only once the client's end is gone, and recv returning 0
    // means end-of-stream rather than a byte sent.
    EXPECT_EQ(::poll(&p, 1, 2000), 1) << "the program's side of the connection is still open";
    char byte = 0;
    EXPECT_EQ(::recv(peer, &byte, 1, MSG_DONTWAIT), 0);
    ::close(peer);
    ::close(listener);
}

} // namespace
