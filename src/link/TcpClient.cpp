#include "TcpClient.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The system's text for an errno value (thread-safe).
QByteArray systemText(int err) {
    char buf[256];
    const char* text = ::strerror_r(err, buf, sizeof buf);
    return QByteArray(text);
}

// A controller that loses power or its cable sends nothing, not even a reset, and a wait for its
// answer would never end. Keepalive probes after KeepAliveIdleS seconds without traffic, then
// every KeepAliveIntervalS seconds, and the limit on unacknowledged data end such a connection
// with an error after UserTimeoutMs. A live controller's TCP stack answers the probes, also while
// it works on a long command, so its connection stays. Scaled by the time scale, as every real
// limit; the probe times have whole seconds.
constexpr int KeepAliveIdleS = 10;
constexpr int KeepAliveIntervalS = 5;
constexpr int KeepAliveProbes = 4;
constexpr int UserTimeoutMs = 30000;

void keepWatch(int fd) {
    const auto seconds = [](int s) { return std::max(1, scaledMs(s * 1000) / 1000); };
    const int on = 1;
    const int idle = seconds(KeepAliveIdleS);
    const int interval = seconds(KeepAliveIntervalS);
    const int probes = KeepAliveProbes;
    const int userTimeout = std::max(1000, scaledMs(UserTimeoutMs));
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
    ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeout, sizeof userTimeout);
}

} // namespace

TcpClient::~TcpClient() {
    closeSocket();
}

void TcpClient::closeSocket() {
    if (FSocket >= 0) {
        ::close(FSocket);
        FSocket = -1;
    }
    FPeerClosed = false;
    FPeerError = 0;
}

void TcpClient::raise(int textId, int err) const {
    throw TcpClientError(
        FmtLoadStr(textId, FHost.toUtf8().constData(), int(FPort), systemText(err).constData()),
        err);
}

void TcpClient::raiseClosed() const {
    if (FPeerError != 0)
        raise(sTcpReceiveFailed, FPeerError);
    throw TcpClientError(FmtLoadStr(sTcpConnectionClosed, FHost.toUtf8().constData(), int(FPort)),
                         0);
}

void TcpClient::ensureOpen(int textId) {
    if (FSocket < 0)
        raise(textId, ENOTCONN);
}

void TcpClient::Connect() {
    closeSocket();
    ClearInputBuffer();

    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const QByteArray host = FHost.toUtf8();
    const int gai = ::getaddrinfo(host.constData(), nullptr, &hints, &found);
    if (gai != 0 || !found) {
        const QByteArray text =
            gai == EAI_SYSTEM ? systemText(errno) : QByteArray(::gai_strerror(gai));
        throw TcpClientError(
            FmtLoadStr(sTcpConnectFailed, host.constData(), int(FPort), text.constData()),
            gai == EAI_SYSTEM ? errno : 0);
    }
    sockaddr_in addr{};
    std::memcpy(&addr, found->ai_addr, sizeof addr);
    ::freeaddrinfo(found);
    addr.sin_port = htons(FPort);

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        raise(sTcpConnectFailed, errno);
    // A request is always written as one block: send it at once.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

    int err = 0;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        err = errno;
        if (err == EINPROGRESS || err == EINTR) {
            const auto deadline = Clock::now() + std::chrono::milliseconds(FConnectTimeoutMs);
            pollfd p{fd, POLLOUT, 0};
            int n;
            do {
                n = ::poll(&p, 1, msUntil(deadline));
            } while (n < 0 && errno == EINTR);
            if (n < 0) {
                err = errno;
            } else if (n == 0) {
                err = ETIMEDOUT;
            } else {
                socklen_t len = sizeof err;
                if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
                    err = errno;
            }
        }
    }
    if (err != 0) {
        ::close(fd);
        raise(sTcpConnectFailed, err);
    }
    keepWatch(fd);
    FSocket = fd;
}

bool TcpClient::Connected() {
    if (FSocket < 0)
        return false;
    receiveAvailable();
    return !(FPeerClosed && InputBufferSize() == 0);
}

void TcpClient::Disconnect() {
    closeSocket();
}

void TcpClient::ClearInputBuffer() {
    FInput.clear();
    FInputPos = 0;
}

void TcpClient::WriteBlock(const void* data, size_t size, int timeoutMs) {
    ensureOpen(sTcpSendFailed);
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::send(FSocket, p, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            p += n;
            size -= static_cast<size_t>(n);
            continue;
        }
        const int err = errno;
        if (n < 0 && err == EINTR)
            continue;
        if (n < 0 && (err == EAGAIN || err == EWOULDBLOCK)) {
            // The send buffer is full: wait until it takes more. An error or a hang-up wakes the
            // wait too, and the next send reports it. A peer that stops reading ends it too.
            const int wait = timeoutMs < 0 ? -1 : msUntil(deadline);
            if (wait == 0)
                raise(sTcpSendFailed, ETIMEDOUT);
            pollfd q{FSocket, POLLOUT, 0};
            while (::poll(&q, 1, wait) < 0 && errno == EINTR) {
            }
            continue;
        }
        raise(sTcpSendFailed, n < 0 ? err : EPIPE);
    }
}

void TcpClient::receiveAvailable() {
    if (FSocket < 0 || FPeerClosed)
        return;
    char chunk[16384];
    for (;;) {
        const ssize_t n = ::recv(FSocket, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0) {
            if (FInputPos > 0 && FInputPos == FInput.size()) {
                FInput.clear();
                FInputPos = 0;
            }
            FInput.insert(FInput.end(), chunk, chunk + n);
            if (static_cast<size_t>(n) < sizeof chunk)
                return;
            continue;
        }
        if (n == 0) {
            FPeerClosed = true;
            return;
        }
        const int err = errno;
        if (err == EINTR)
            continue;
        if (err == EAGAIN || err == EWOULDBLOCK)
            return;
        FPeerClosed = true;
        FPeerError = err;
        return;
    }
}

void TcpClient::waitReadable(int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    pollfd p{FSocket, POLLIN, 0};
    for (;;) {
        const int n = ::poll(&p, 1, timeoutMs < 0 ? -1 : msUntil(deadline));
        if (n >= 0 || errno != EINTR)
            return;
    }
}

bool TcpClient::CheckForDataOnSource(int timeoutMs) {
    ensureOpen(sTcpReceiveFailed);
    if (InputBufferSize() > 0)
        return true;
    // The wait ends at once when the socket holds data already or is closed.
    if (timeoutMs != 0 && !FPeerClosed)
        waitReadable(timeoutMs);
    receiveAvailable();
    if (InputBufferSize() > 0)
        return true;
    if (FPeerClosed)
        raiseClosed();
    return false;
}

bool TcpClient::ReadBytes(void* dst, size_t size, int timeoutMs) {
    ensureOpen(sTcpReceiveFailed);
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    if (InputBufferSize() < size)
        receiveAvailable();
    while (InputBufferSize() < size) {
        if (FPeerClosed)
            raiseClosed();
        int wait = -1;
        if (timeoutMs >= 0) {
            wait = msUntil(deadline);
            if (wait == 0)
                return false;
        }
        waitReadable(wait);
        receiveAvailable();
    }
    if (size > 0)
        std::memcpy(dst, FInput.data() + FInputPos, size);
    FInputPos += size;
    if (FInputPos == FInput.size()) {
        FInput.clear();
        FInputPos = 0;
    } else if (FInputPos >= 65536) {
        FInput.erase(FInput.begin(), FInput.begin() + static_cast<std::ptrdiff_t>(FInputPos));
        FInputPos = 0;
    }
    return true;
}
