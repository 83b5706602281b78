// The socket wrapper of the UDP exchanges: one class of class operations over the system's
// socket calls, each of which raises TExSocketJRV when its call fails, and the dotted-address
// conversions that the whole program uses.
#pragma once

#include "updCommon.h"

#include <QString>

#include <cstdint>

// A socket handle. An invalid handle reads 0xFFFFFFFF.
using TSocketHandle = uint32_t;
constexpr TSocketHandle INVALID_SOCKET_JRV = 0xFFFFFFFFu;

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

    static TSocketHandle socketJRV(TSocketType SocketType);
    static TSocketHandle WSASocketJRV(TSocketType SocketType);
    static void setsockoptBROADCAST(TSocketHandle ASocket);
    static void setsockoptNODELAY(TSocketHandle ASocket);
    // There is no open type on this platform (every socket is synchronous): checks nothing.
    static void setsockoptSO_OPENTYPE(TSocketHandle ASocket, bool ALERT);
    static void bindJRV(TSocketHandle ASocket, uint32_t LocalAddr, uint16_t LocalPort);
    static void sendtoJRV(TSocketHandle ASocket, uint32_t TargetAddr, uint16_t TargetPort,
                          const void* Buf, int32_t SizeOfBuf);
    static void sendJRV(TSocketHandle ASocket, const void* Buf, int32_t SizeOfBuf);
    // 1 when a datagram can be read, 0 when TimeOut_MSec passed without one (0: only polls).
    static int32_t selectREAD(TSocketHandle ASocket, int32_t TimeOut_MSec);
    // Receives one datagram and returns its length. A datagram longer than SizeOfBuf fails
    // (EMSGSIZE) after filling the buffer. LocalAddr/LocalPort only pre-fill the sender address;
    // FromAddr/FromPort, when given, receive the sender's address and port, also for a datagram
    // that was too long.
    static int32_t recvfromJRV(TSocketHandle ASocket, void* Buf, int32_t SizeOfBuf,
                               uint32_t LocalAddr, uint16_t LocalPort, uint32_t* FromAddr = nullptr,
                               uint16_t* FromPort = nullptr);
    static int32_t recvJRV(TSocketHandle ASocket, void* Buf, int32_t SizeOfBuf);
    static void connectJRV(TSocketHandle ASocket, int32_t TargetAddr, uint16_t TargetPort);
    // Shuts the socket down and closes it, then sets the handle invalid. Never raises; an invalid
    // handle is ignored, so a second call does nothing.
    static void CloseJRV(TSocketHandle& ASocket) noexcept;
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
class TSocketGuard {
public:
    explicit TSocketGuard(TSocketHandle s = INVALID_SOCKET_JRV) : FSocket(s) {}
    ~TSocketGuard() { TSocketJRV::CloseJRV(FSocket); }
    TSocketGuard(const TSocketGuard&) = delete;
    TSocketGuard& operator=(const TSocketGuard&) = delete;

    TSocketHandle get() const { return FSocket; }
    operator TSocketHandle() const { return FSocket; }
    void reset(TSocketHandle s = INVALID_SOCKET_JRV) {
        TSocketJRV::CloseJRV(FSocket);
        FSocket = s;
    }

private:
    TSocketHandle FSocket;
};
