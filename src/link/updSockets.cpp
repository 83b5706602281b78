#include "updSockets.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The fixed texts of the wrapper.
const QString TextCreate = QStringLiteral("Ошибка при создании сокета");
const QString TextCall = QStringLiteral("Ошибка вызова ");
const QString TextBadIP =
    QStringLiteral("Указанная строка не является синтаксически правильным IP адресом");
const QString TextUnknown = QStringLiteral("Неизвестная ошибка сокета.");
const char16_t* const FormatCode = u"Код ошибки: %d";

// A system text longer than this did not fit the message buffer and is not used.
constexpr std::size_t SystemTextMax = 255;

int fd(SocketHandle s) {
    return static_cast<int>(s);
}

sockaddr_in makeAddr(uint32_t addr, uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = addr; // already in network byte order
    return sa;
}

[[noreturn]] void raiseCall(const char* name) {
    const int code = errno; // before the text is built
    TSocketJRV::ThrowSocketError(TextCall + QLatin1String(name), code);
}

// The system's text for an error code, or an empty text when it has none (or it is too long).
QString systemText(int code) {
    if (strerrordesc_np(code) == nullptr)
        return {};
    char buf[512];
    const char* text = strerror_r(code, buf, sizeof buf);
    if (text == nullptr || std::strlen(text) + 1 > SystemTextMax)
        return {};
    return QString::fromLocal8Bit(text) + QLatin1Char('\n');
}

SocketHandle openSocket(TSocketType SocketType) {
    const int s = SocketType == TSocketType::TCP
                      ? ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP)
                      : ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (s < 0)
        TSocketJRV::ThrowSocketError(TextCreate);
    return static_cast<SocketHandle>(s);
}

} // namespace

QString TSocketJRV::SocketErrorMessage(const QString& aMsg, int code) {
    if (code == 0)
        return aMsg;
    QString text = systemText(code);
    if (text.isEmpty())
        text = TextUnknown;
    if (!aMsg.isEmpty())
        text = aMsg + QLatin1Char(' ') + text;
    return text + Format(QString::fromUtf16(FormatCode), code);
}

void TSocketJRV::ThrowSocketError(const QString& aMsg) {
    const int code = errno; // before anything else can change it
    ThrowSocketError(aMsg, code);
}

void TSocketJRV::ThrowSocketError(const QString& aMsg, int code) {
    throw TExSocketJRV(code, SocketErrorMessage(aMsg, code));
}

SocketHandle TSocketJRV::socketJRV(TSocketType SocketType) {
    return openSocket(SocketType);
}

SocketHandle TSocketJRV::WSASocketJRV(TSocketType SocketType) {
    return openSocket(SocketType);
}

void TSocketJRV::setsockoptBROADCAST(SocketHandle ASocket) {
    const int on = -1; // all bits set
    if (::setsockopt(fd(ASocket), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)
        raiseCall("setsockoptBROADCAST");
}

void TSocketJRV::setsockoptNODELAY(SocketHandle ASocket) {
    const int on = 1;
    if (::setsockopt(fd(ASocket), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0)
        raiseCall("setsockoptNODELAY");
}

void TSocketJRV::setsockoptSO_OPENTYPE(SocketHandle /*ASocket*/, bool /*ALERT*/) {}

void TSocketJRV::bindJRV(SocketHandle ASocket, uint32_t LocalAddr, uint16_t LocalPort) {
    const sockaddr_in sa = makeAddr(LocalAddr, LocalPort);
    if (::bind(fd(ASocket), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0)
        raiseCall("Bind");
}

void TSocketJRV::sendtoJRV(SocketHandle ASocket, uint32_t TargetAddr, uint16_t TargetPort,
                           const void* Buf, int32_t SizeOfBuf) {
    if (SizeOfBuf < 0) {
        errno = EINVAL;
        raiseCall("sendto");
    }
    const sockaddr_in sa = makeAddr(TargetAddr, TargetPort);
    if (::sendto(fd(ASocket), Buf, static_cast<std::size_t>(SizeOfBuf), MSG_NOSIGNAL,
                 reinterpret_cast<const sockaddr*>(&sa), sizeof sa) < 0)
        raiseCall("sendto");
}

void TSocketJRV::sendJRV(SocketHandle ASocket, const void* Buf, int32_t SizeOfBuf) {
    if (SizeOfBuf < 0) {
        errno = EINVAL;
        raiseCall("Send");
    }
    if (::send(fd(ASocket), Buf, static_cast<std::size_t>(SizeOfBuf), MSG_NOSIGNAL) < 0)
        raiseCall("Send");
}

int32_t TSocketJRV::selectREAD(SocketHandle ASocket, int32_t TimeOut_MSec) {
    // A negative time-out is refused as the platform refuses a negative time value; poll would
    // take it for "wait for ever". An invalid handle is refused instead of ignored.
    if (TimeOut_MSec < 0) {
        errno = EINVAL;
        raiseCall("select");
    }
    if (ASocket == INVALID_SOCKET_JRV) {
        errno = EBADF;
        raiseCall("select");
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeOut_MSec);
    int wait = TimeOut_MSec;
    for (;;) {
        pollfd p{fd(ASocket), POLLIN, 0};
        const int r = ::poll(&p, 1, wait);
        if (r > 0) {
            if (p.revents & POLLNVAL) {
                errno = EBADF;
                raiseCall("select");
            }
            return 1; // readable, or an error that the receive call will report
        }
        if (r == 0)
            return 0;
        if (errno != EINTR)
            raiseCall("select");
        wait = msUntil(deadline);
    }
}

int32_t receiveFrom(SocketHandle s, uint32_t from, void* buf, int32_t size,
                    std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        if (TSocketJRV::selectREAD(s, msUntil(deadline)) <= 0)
            return -1;
        uint32_t sender = 0;
        int32_t n = -1;
        try {
            n = TSocketJRV::recvfromJRV(s, buf, size, 0, 0, &sender);
        } catch (const TExSocketJRV&) {
            // A datagram too long for the buffer fails only when it came from the address asked.
            if (sender == from || sender == 0)
                throw;
        }
        if (n >= 0 && sender == from)
            return n;
        if (std::chrono::steady_clock::now() >= deadline)
            return -1;
    }
}

int32_t TSocketJRV::recvfromJRV(SocketHandle ASocket, void* Buf, int32_t SizeOfBuf,
                                uint32_t LocalAddr, uint16_t LocalPort, uint32_t* fromAddress,
                                uint16_t* fromPort) {
    if (SizeOfBuf < 0) {
        errno = EINVAL;
        raiseCall("recvfrom");
    }
    sockaddr_in from = makeAddr(LocalAddr, LocalPort);
    socklen_t fromLen = sizeof from;
    ssize_t n;
    do {
        n = ::recvfrom(fd(ASocket), Buf, static_cast<std::size_t>(SizeOfBuf), MSG_TRUNC,
                       reinterpret_cast<sockaddr*>(&from), &fromLen);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        raiseCall("recvfrom");
    // The sender is known also for a datagram that did not fit, so that a caller can tell whose
    // it was.
    if (fromAddress)
        *fromAddress = from.sin_addr.s_addr;
    if (fromPort)
        *fromPort = ntohs(from.sin_port);
    // MSG_TRUNC reports the datagram's true length: one that did not fit is a failure.
    if (n > SizeOfBuf) {
        errno = EMSGSIZE;
        raiseCall("recvfrom");
    }
    return static_cast<int32_t>(n);
}

int32_t TSocketJRV::recvJRV(SocketHandle ASocket, void* Buf, int32_t SizeOfBuf) {
    if (SizeOfBuf < 0) {
        errno = EINVAL;
        raiseCall("Recv");
    }
    ssize_t n;
    do {
        n = ::recv(fd(ASocket), Buf, static_cast<std::size_t>(SizeOfBuf), 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        raiseCall("Recv");
    return static_cast<int32_t>(n);
}

void TSocketJRV::connectJRV(SocketHandle ASocket, int32_t TargetAddr, uint16_t TargetPort) {
    const sockaddr_in sa = makeAddr(static_cast<uint32_t>(TargetAddr), TargetPort);
    if (::connect(fd(ASocket), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0)
        raiseCall("Connect");
}

void TSocketJRV::CloseJRV(SocketHandle& ASocket) noexcept {
    if (ASocket == INVALID_SOCKET_JRV)
        return;
    const int saved = errno; // a guard closing during a failure keeps its code intact
    ::shutdown(fd(ASocket), SHUT_RDWR);
    ::close(fd(ASocket));
    ASocket = INVALID_SOCKET_JRV;
    errno = saved;
}

uint32_t TSocketJRV::StrToIP(const QString& Str) {
    // The parse reads only ASCII digits, dots, 'x' and hexadecimal letters; any other character
    // stands for what the code page makes of it, which the parse refuses as it refuses '?'.
    QByteArray ansi;
    ansi.reserve(Str.size());
    for (const QChar c : Str)
        ansi.append(c.unicode() < 0x80 ? static_cast<char>(c.unicode()) : '?');
    const in_addr_t a = ::inet_addr(ansi.constData());
    if (a == INADDR_NONE)
        ThrowSocketError(TextBadIP, 0); // no socket call failed: the fixed text alone
    return a;
}

QString TSocketJRV::IPToStr(int32_t IP) {
    in_addr a{};
    a.s_addr = static_cast<uint32_t>(IP);
    char buf[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a, buf, sizeof buf);
    return QString::fromLatin1(buf);
}
