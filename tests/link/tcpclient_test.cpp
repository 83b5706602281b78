// The TCP client against a plain loopback peer of the test's own.
#include "SimTestNet.h"
#include "TcpClient.h"
#include "testenv.h"
#include "updHardware64r.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace std::chrono;

// A loopback address with no listener unless a Peer is made, so a bare Connect gets refused.
constexpr const char* PeerAddress = "127.0.0.3";
constexpr uint16_t PeerPort = 18902;

// A listening socket on PeerAddress:PeerPort; accept() hands out the peer of one connection.
class Peer {
public:
    // Listens with a backlog of 4. A failure is reported, but construction goes on, and the later
    // calls then fail on their own.
    Peer() {
        FListen = testenv::listenTcp(PeerAddress, PeerPort, 4);
        if (FListen < 0)
            ADD_FAILURE() << "listen: " << std::strerror(errno);
    }
    ~Peer() {
        closeConn();
        ::close(FListen);
    }
    // Blocks until a client connects, then replaces FConn with the new connection.
    void accept() { FConn = ::accept(FListen, nullptr, nullptr); }
    void send(const QByteArray& b) {
        ASSERT_EQ(::send(FConn, b.constData(), b.size(), MSG_NOSIGNAL), b.size());
    }
    // Loops because recv may return fewer bytes than asked. It stops early on close or error and
    // returns only the bytes that arrived.
    QByteArray receive(int n) {
        QByteArray b(n, '\0');
        int got = 0;
        while (got < n) {
            const ssize_t r = ::recv(FConn, b.data() + got, n - got, 0);
            if (r <= 0)
                break;
            got += int(r);
        }
        return b.left(got);
    }
    // Safe to call twice: FConn is -1 afterwards and is not closed again.
    void closeConn() {
        if (FConn >= 0)
            ::close(FConn);
        FConn = -1;
    }
    // SO_LINGER switched on with a time of zero makes close send a reset instead of an orderly
    // end, so the client sees ECONNRESET.
    void reset() {
        const linger l{1, 0};
        ::setsockopt(FConn, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        closeConn();
    }

private:
    int FListen = -1;
    int FConn = -1;
};

class TcpClientTest : public ::testing::Test {
protected:
    void SetUp() override { SIM_ENTER_TEST_NETWORK(); }
    // Connects `client` to a fresh `peer`.
    void connectPair() {
        peer = std::make_unique<Peer>();
        client.Connect();
        peer->accept();
    }

    // Built for the peer's address and port, but not connected until a test calls Connect.
    TcpClient client{QString::fromLatin1(PeerAddress), PeerPort};
    std::unique_ptr<Peer> peer;
};

// With no listener the connect is refused. The message names the address and port, followed by the
// system text.
TEST_F(TcpClientTest, RefusedConnectionNamesWhatFailed) {
    try {
        client.Connect();
        FAIL() << "connected to nobody";
    } catch (const TcpClientError& e) {
        EXPECT_EQ(e.ErrCode, ECONNREFUSED);
        EXPECT_EQ(e.Message(), QStringLiteral("Connecting to 127.0.0.3:18902 failed: ") +
                                   QString::fromLocal8Bit(std::strerror(ECONNREFUSED)));
    }
    EXPECT_FALSE(client.Connected());
}

// A listener with backlog 0 is filled by one connection, so further requests get no answer. The
// client's limit of 300 ms, down from the default 21000, must end its wait well under 2000 ms.
TEST_F(TcpClientTest, ConnectWaitIsBounded) {
    // A listener whose accept queue is full drops further connection requests unanswered.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A custom deleter closes the raw listener when the test returns, including the early return
    // of a failed ASSERT.
    const std::unique_ptr<const int, void (*)(const int*)> closer(
        &listener, [](const int* fd) { ::close(*fd); });
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(PeerPort);
    ::inet_pton(AF_INET, PeerAddress, &a.sin_addr);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    TcpClient filler(QString::fromLatin1(PeerAddress), PeerPort);
    // The filler gets its own limit of 2000 ms, so its connect cannot hang the test.
    filler.SetConnectTimeoutMs(2000);
    ASSERT_NO_THROW(filler.Connect());
    EXPECT_EQ(client.ConnectTimeoutMs(), 21000);
    client.SetConnectTimeoutMs(300);
    const auto t0 = steady_clock::now();
    try {
        client.Connect();
        ADD_FAILURE() << "connected through a full accept queue";
    } catch (const TcpClientError& e) {
        EXPECT_EQ(e.ErrCode, ETIMEDOUT);
        EXPECT_EQ(e.Message(), QStringLiteral("Connecting to 127.0.0.3:18902 failed: ") +
                                   QString::fromLocal8Bit(std::strerror(ETIMEDOUT)));
    }
    const auto elapsed = steady_clock::now() - t0;
    EXPECT_GE(elapsed, milliseconds(300));
    EXPECT_LT(elapsed, milliseconds(2000));
    EXPECT_FALSE(client.Connected());
}

// On a client that never connected, writing, checking and reading each throw at once with ENOTCONN
// and do not wait.
TEST_F(TcpClientTest, NotConnectedRaisesInsteadOfWaiting) {
    const char byte = 1;
    EXPECT_THROW(client.WriteBlock(&byte, 1), TcpClientError);
    EXPECT_THROW(client.CheckForDataOnSource(1000), TcpClientError);
    try {
        char b;
        client.ReadBytes(&b, 1);
        FAIL();
    } catch (const TcpClientError& e) {
        EXPECT_EQ(e.ErrCode, ENOTCONN);
        EXPECT_TRUE(
            e.Message().startsWith(QStringLiteral("Receiving from 127.0.0.3:18902 failed: ")));
    }
}

TEST_F(TcpClientTest, DataCheckCountsBufferedBytesAndReadsAreExact) {
    connectPair();
    EXPECT_TRUE(client.Connected());
    EXPECT_EQ(client.Port(), PeerPort);

    client.WriteBlock("request", 7);
    EXPECT_EQ(peer->receive(7), QByteArray("request"));

    // Nothing has been sent yet, so the 50 ms check returns false.
    EXPECT_FALSE(client.CheckForDataOnSource(50));
    peer->send("0123456789");
    EXPECT_TRUE(client.CheckForDataOnSource(2000));
    char buf[16] = {};
    // Reads exactly 4 of the 10 bytes, leaving 6 in the client's buffer.
    ASSERT_TRUE(client.ReadBytes(buf, 4, 1000));
    EXPECT_EQ(QByteArray(buf, 4), QByteArray("0123"));
    // The rest is already buffered: the check reports it without waiting.
    const auto t0 = steady_clock::now();
    EXPECT_TRUE(client.CheckForDataOnSource(5000));
    EXPECT_LT(steady_clock::now() - t0, milliseconds(1000));
    // A read that cannot be satisfied in time consumes nothing.
    EXPECT_FALSE(client.ReadBytes(buf, 10, 100));
    EXPECT_EQ(client.InputBufferSize(), 6u);
    ASSERT_TRUE(client.ReadBytes(buf, 6));
    EXPECT_EQ(QByteArray(buf, 6), QByteArray("456789"));

    peer->send("xyz");
    EXPECT_TRUE(client.CheckForDataOnSource(2000));
    // Drops whatever "xyz" bytes have already been buffered, leaving the buffer size at 0.
    client.ClearInputBuffer();
    EXPECT_EQ(client.InputBufferSize(), 0u);
    client.Disconnect();
    EXPECT_FALSE(client.Connected());
}

// After an orderly close, bytes sent before it can still be read. After that, every wait throws at
// once with the closed-connection text and the client counts as disconnected.
TEST_F(TcpClientTest, ClosedConnectionEndsEveryWaitAtOnce) {
    connectPair();
    peer->send("ab");
    peer->closeConn();

    // What arrived before the close is still read.
    char buf[4];
    ASSERT_TRUE(client.ReadBytes(buf, 2, 2000));
    const auto t0 = steady_clock::now();
    try {
        client.CheckForDataOnSource(10000);
        FAIL() << "waited on a closed connection";
    } catch (const TcpClientError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Receiving from 127.0.0.3:18902 failed: the "
                                              "connection was closed by the other side"));
    }
    EXPECT_THROW(client.ReadBytes(buf, 1), TcpClientError); // no limit, and yet no wait
    EXPECT_LT(steady_clock::now() - t0, milliseconds(2000));
    EXPECT_FALSE(client.Connected());
}

TEST_F(TcpClientTest, ResetConnectionGivesTheSystemText) {
    connectPair();
    peer->reset();
    char buf[4];
    try {
        client.ReadBytes(buf, 4);
        FAIL() << "read from a reset connection";
    } catch (const TcpClientError& e) {
        EXPECT_EQ(e.ErrCode, ECONNRESET);
        EXPECT_EQ(e.Message(), QStringLiteral("Receiving from 127.0.0.3:18902 failed: ") +
                                   QString::fromLocal8Bit(std::strerror(ECONNRESET)));
    }
}

TEST_F(TcpClientTest, PeerThatStopsReadingEndsAWriteWithinTheAnswerLimit) {
    connectPair();
    // The peer never reads; should the write wait on regardless, the peer's close ends it
    // after 5 s with another error.
    std::atomic<bool> done{false};
    // Waits up to 500 x 10 ms = 5 s, or until done is set, then closes the peer's connection so
    // that a stuck write ends anyway.
    std::thread closer([this, &done] {
        for (int i = 0; i < 500 && !done; ++i)
            std::this_thread::sleep_for(milliseconds(10));
        peer->closeConn();
    });
    setTimeScale(0.01);                       // an answer limit of 300 ms
    const QByteArray block(64 << 20, '\x5A'); // more than both sides' buffers hold
    const auto t0 = steady_clock::now();
    try {
        // Must throw ETIMEDOUT once the scaled answer limit of 30000 x 0.01 = 300 ms passes, well
        // before the closer thread acts.
        TCtrl::Write(client, block.constData(), int(block.size()));
        ADD_FAILURE() << "64 MB went to a peer that reads nothing";
    } catch (const TcpClientError& e) {
        EXPECT_EQ(e.ErrCode, ETIMEDOUT);
        EXPECT_EQ(e.Message(), QStringLiteral("Sending to 127.0.0.3:18902 failed: ") +
                                   QString::fromLocal8Bit(std::strerror(ETIMEDOUT)));
    }
    const auto elapsed = steady_clock::now() - t0;
    // The scale goes back to 1 before anything else. The thread uses peer, so it is joined before
    // the fixture is torn down.
    setTimeScale(1);
    done = true;
    closer.join();
    EXPECT_GE(elapsed, milliseconds(300));
    EXPECT_LT(elapsed, milliseconds(3000));
}

// Connect on a client whose peer has closed starts a new connection. The "old" bytes already
// buffered are dropped, so only "new" is read.
TEST_F(TcpClientTest, ReconnectStartsWithAnEmptyBuffer) {
    connectPair();
    peer->send("old");
    ASSERT_TRUE(client.CheckForDataOnSource(2000));
    peer->closeConn();
    client.Connect();
    // A new accept on the same listener; the old FConn was closed just before.
    peer->accept();
    EXPECT_EQ(client.InputBufferSize(), 0u);
    EXPECT_FALSE(client.CheckForDataOnSource(20));
    peer->send("new");
    char buf[3];
    ASSERT_TRUE(client.ReadBytes(buf, 3, 2000));
    EXPECT_EQ(QByteArray(buf, 3), QByteArray("new"));
}

} // namespace
