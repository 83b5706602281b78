// The socket wrapper of the UDP exchanges: one class of class operations over the system's
// socket calls, each of which raises TExSocketJRV when its call fails, and the dotted-address
// conversions that the whole program uses.
#pragma once

#include "updCommon.h"

#include <QString>

#include <chrono>
#include <cstdint>

// A socket handle. An invalid handle reads 0xFFFFFFFF.
using SocketHandle = uint32_t;
constexpr SocketHandle INVALID_SOCKET_JRV = 0xFFFFFFFFu;

enum class TSocketType : int {
    UDP = 0, // datagram socket over UDP
    TCP = 1, // stream socket over TCP
};

// A socket call failed. ErrCode is the system's error code (errno), 0 when none was set.
class TExSocketJRV : public Exception {
public:
    TExSocketJRV(int ErrCode, QString Msg) : Exception(std::move(Msg)), FErrCode(ErrCode) {}
    int ErrCode() const noexcept { return FErrCode; }

private:
    int FErrCode = 0;
};

// Addresses are 32-bit values in network byte order: the first number of the dotted text in the
// lowest byte. Ports are in host byte order.
class TSocketJRV {
public:
    TSocketJRV() = delete;

    static SocketHandle socketJRV(TSocketType SocketType);
    static SocketHandle WSASocketJRV(TSocketType SocketType);
    static void setsockoptBROADCAST(SocketHandle ASocket);
    static void setsockoptNODELAY(SocketHandle ASocket);
    // There is no open type on this platform (every socket is synchronous): checks nothing.
    static void setsockoptSO_OPENTYPE(SocketHandle ASocket, bool ALERT);
    static void bindJRV(SocketHandle ASocket, uint32_t LocalAddr, uint16_t LocalPort);
    static void sendtoJRV(SocketHandle ASocket, uint32_t TargetAddr, uint16_t TargetPort,
                          const void* Buf, int32_t SizeOfBuf);
    static void sendJRV(SocketHandle ASocket, const void* Buf, int32_t SizeOfBuf);
    // 1 when a datagram can be read, 0 when TimeOut_MSec passed without one (0: only polls).
    static int32_t selectREAD(SocketHandle ASocket, int32_t TimeOut_MSec);
    // Receives one datagram and returns its length. A datagram longer than SizeOfBuf fails
    // (EMSGSIZE) after filling the buffer. LocalAddr/LocalPort only pre-fill the sender address;
    // fromAddress/fromPort, when given, receive the sender's address and port, also for a datagram
    // that was too long.
    static int32_t recvfromJRV(SocketHandle ASocket, void* Buf, int32_t SizeOfBuf,
                               uint32_t LocalAddr, uint16_t LocalPort,
                               uint32_t* fromAddress = nullptr, uint16_t* fromPort = nullptr);
    static int32_t recvJRV(SocketHandle ASocket, void* Buf, int32_t SizeOfBuf);
    static void connectJRV(SocketHandle ASocket, int32_t TargetAddr, uint16_t TargetPort);
    // Shuts the socket down and closes it, then sets the handle invalid. Never raises; an invalid
    // handle is ignored, so a second call does nothing.
    static void CloseJRV(SocketHandle& ASocket) noexcept;
    // Dotted text (the forms inet_addr accepts) to an address; raises for a text that is not
    // one, "255.255.255.255" included.
    static uint32_t StrToIP(const QString& Str);
    static QString IPToStr(int32_t IP);
    // Nothing to release on this platform.
    static void WSACleanupJRV() noexcept {}
    // Raises TExSocketJRV for the calling thread's last error (errno), with aMsg in front.
    [[noreturn]] static void ThrowSocketError(const QString& aMsg);
    // The same for a given code; 0 means no system error and gives aMsg alone.
    [[noreturn]] static void ThrowSocketError(const QString& aMsg, int code);
    // The message that ThrowSocketError builds for aMsg and code.
    static QString SocketErrorMessage(const QString& aMsg, int code);
};

// Closes its socket when the scope ends, however it ends.
class SocketGuard {
public:
    explicit SocketGuard(SocketHandle s = INVALID_SOCKET_JRV) : FSocket(s) {}
    ~SocketGuard() { TSocketJRV::CloseJRV(FSocket); }
    SocketGuard(const SocketGuard&) = delete;
    SocketGuard& operator=(const SocketGuard&) = delete;

    SocketHandle get() const { return FSocket; }
    operator SocketHandle() const { return FSocket; }
    void reset(SocketHandle s = INVALID_SOCKET_JRV) {
        TSocketJRV::CloseJRV(FSocket);
        FSocket = s;
    }

private:
    SocketHandle FSocket;
};

// Waits until `deadline` for a datagram from `from` (network byte order) and receives it into
// `buf`. Datagrams from anyone else are dropped and the wait goes on for the rest of its time.
// Returns the length of the datagram, or -1 when none came from `from` in time. A datagram too
// long for the buffer raises TExSocketJRV only when it came from `from`.
int32_t receiveFrom(SocketHandle s, uint32_t from, void* buf, int32_t size,
                    std::chrono::steady_clock::time_point deadline);
