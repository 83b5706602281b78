// A blocking TCP client for the controller command protocol.
//
// One connection to one controller. Every wait is bounded or ends as soon as the connection is
// gone: a refused, reset or closed connection raises TcpClientError, whose message names what
// failed and carries the system's text for the error. A controller that vanishes without closing
// (power or cable lost) is noticed by keepalive probes and the limit on unacknowledged data: the
// connection then fails within about 30 s.
#pragma once

#include "updCommon.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

// A failure of the TCP client. ErrCode is the errno value (0 for a connection closed by the
// other side).
class TcpClientError : public Exception {
public:
    TcpClientError(QString message, int errCode)
        : Exception(std::move(message)), ErrCode(errCode) {}
    int ErrCode = 0;
};

class TcpClient {
public:
    // How long Connect waits for the other side by default.
    static constexpr int DefaultConnectTimeoutMs = 21000;

    TcpClient() = default;
    TcpClient(QString host, uint16_t port) : FHost(std::move(host)), FPort(port) {}
    ~TcpClient();
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    // The address (dotted text or a host name) and port that Connect uses.
    const QString& Host() const { return FHost; }
    void SetHost(const QString& host) { FHost = host; }
    // The port the client connects to (and, once connected, is connected to).
    uint16_t Port() const { return FPort; }
    void SetPort(uint16_t port) { FPort = port; }
    int ConnectTimeoutMs() const { return FConnectTimeoutMs; }
    void SetConnectTimeoutMs(int ms) { FConnectTimeoutMs = ms; }

    // Opens the connection to Host:Port, waiting at most ConnectTimeoutMs. A connection still
    // open is closed first; the input buffer starts empty.
    void Connect();
    // Whether the connection is open: a connection that the other side has closed counts as
    // open only while received bytes remain unread.
    bool Connected();
    // Closes the connection. Bytes left in the input buffer stay there until ClearInputBuffer
    // or the next Connect.
    void Disconnect();

    // Sends the whole block, waiting while the system's send buffer is full: at most
    // `timeoutMs` in all (< 0: without limit), then it raises (ETIMEDOUT).
    void WriteBlock(const void* data, size_t size, int timeoutMs = -1);

    // Waits up to `timeoutMs` (0: not at all) for received data. True when unread data are
    // buffered or arrived during the wait; false when the wait ended without data. Raises when
    // the connection is closed or reset and nothing is left to read.
    bool CheckForDataOnSource(int timeoutMs);

    // Reads exactly `size` bytes into `dst`. `timeoutMs` < 0 waits without limit. Returns false,
    // consuming nothing, when the limit passes first; raises when the connection is closed or
    // reset before `size` bytes arrived.
    bool ReadBytes(void* dst, size_t size, int timeoutMs = -1);

    // The number of received bytes not yet read.
    size_t InputBufferSize() const { return FInput.size() - FInputPos; }
    // Discards every received byte not yet read.
    void ClearInputBuffer();

private:
    // Moves what the socket holds into the input buffer without waiting. A connection closed
    // or reset by the other side sets FPeerClosed (and FPeerError for a reset).
    void receiveAvailable();
    // Waits up to `timeoutMs` (< 0: without limit) until the socket is readable.
    void waitReadable(int timeoutMs);
    void ensureOpen(int textId);
    [[noreturn]] void raise(int textId, int err) const;
    [[noreturn]] void raiseClosed() const;
    void closeSocket();

    QString FHost;
    uint16_t FPort = 0;
    int FConnectTimeoutMs = DefaultConnectTimeoutMs;
    int FSocket = -1;
    bool FPeerClosed = false;
    int FPeerError = 0;
    std::vector<uint8_t> FInput;
    size_t FInputPos = 0;
};
