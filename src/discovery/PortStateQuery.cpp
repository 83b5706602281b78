#include "PortStateQuery.h"

#include "updSockets.h"

#include <chrono>
#include <vector>

namespace {

// Larger than any UDP datagram, so that every datagram arrives whole: its true length and its
// sender are known before it is judged.
constexpr int ReceiveBufferSize = 65536;

} // namespace

int PortStateWaitMs() {
    return scaledMs(PortStateTimeOutMs);
}

PortStateQuery::PortStateQuery(uint32_t target, uint32_t localAddress, uint16_t port, int waitMs)
    : FTarget(target), FLocalAddress(localAddress), FPort(port), FWaitMs(waitMs) {}

TUDP_RD_OTHER_CONNECT PortStateQuery::run(const QString& ip) const {
    TUDP_HEADER request;
    MakeUDPHeader(UdpSignatureRequest, PortStateFacility, PortStateCmdType, 0, request);
    std::vector<uint8_t> buf(ReceiveBufferSize);

    SocketGuard sock(TSocketJRV::socketJRV(TSocketType::UDP));
    TSocketJRV::setsockoptBROADCAST(sock);
    TSocketJRV::bindJRV(sock, FLocalAddress, FPort);
    TSocketJRV::sendtoJRV(sock, FTarget, FPort, &request, sizeof request);

    // One deadline from the send: datagrams that are ignored do not lengthen the wait.
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(FWaitMs);
    for (;;) {
        const int32_t n = Clock::now() < deadline
                              ? receiveFrom(sock, FTarget, buf.data(), ReceiveBufferSize, deadline)
                              : -1;
        if (n < 0)
            throw TExCtrl(LoadStr(sCtrlRespondTimedOut) + ip);
        const std::span<const uint8_t> datagram(buf.data(), static_cast<size_t>(n));
        const PortStateVerdict verdict = CheckPortStateAnswer(datagram);
        if (verdict == PortStateVerdict::Ignore)
            continue;
        if (verdict != PortStateVerdict::Accept)
            throw TExCtrl(PortStateVerdictMessage(verdict, n, ip));
        return PortStateRecord(datagram);
    }
}
