#include "updPortsQuery.h"

#include "updPortsState_FM.h"
#include "updSockets.h"

#include <chrono>
#include <vector>

namespace {

// Larger than any UDP datagram, so that every datagram arrives whole: its true length and its
// sender are known before it is judged.
constexpr int ReceiveBufferSize = 65536;

double GWaitScale = 1.0;

} // namespace

void SetPortStateWaitScale(double factor) {
    GWaitScale = factor < 0 ? 0 : factor;
}

int PortStateWaitMs() {
    return static_cast<int>(PortStateTimeOutMs * GWaitScale);
}

TUDP_RD_OTHER_CONNECT QueryPortState(const QString& AAddress, const QString& AIP) {
    TUDP_HEADER request;
    MakeUDPHeader(0xF1, PortStateFacility, PortStateCmdType, 0, request);

    const uint32_t target = TSocketJRV::StrToIP(AAddress);
    const auto port = static_cast<uint16_t>(UDPPort);
    std::vector<uint8_t> buf(ReceiveBufferSize);

    TSocketGuard sock(TSocketJRV::socketJRV(TSocketType::UDP));
    TSocketJRV::setsockoptBROADCAST(sock);
    TSocketJRV::bindJRV(sock, 0, port);
    TSocketJRV::sendtoJRV(sock, target, port, &request, sizeof request);

    // One deadline from the send: datagrams that are ignored do not lengthen the wait.
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(PortStateWaitMs());
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || TSocketJRV::selectREAD(sock, static_cast<int32_t>(left)) == 0)
            throw TExCtrl(LoadStr(sCtrlRespondTimedOut) + AIP);
        uint32_t from = 0;
        const int32_t n =
            TSocketJRV::recvfromJRV(sock, buf.data(), ReceiveBufferSize, 0, port, &from);
        if (from != target)
            continue; // not from the controller asked
        const std::span<const uint8_t> datagram(buf.data(), static_cast<size_t>(n));
        const TPortStateVerdict verdict = CheckPortStateAnswer(datagram);
        if (verdict == TPortStateVerdict::Ignore)
            continue;
        if (verdict != TPortStateVerdict::Accept)
            throw TExCtrl(PortStateVerdictMessage(verdict, n, AIP));
        return PortStateRecord(datagram);
    }
}

void OtherConnUDP(const TCtrl* ACtrl, const std::optional<TPortStateRowTexts>& ARow) {
    if (!ACtrl || !IsPortStateCtrlType(ACtrl->FCtrlType))
        return;
    // The request always goes to the selected controller itself; the table row, found by that
    // controller's address, only lends its texts.
    const QString ip = ARow ? ARow->IP : ACtrl->FIPAddress;
    const QString ipReal = ARow ? ARow->IP_Real : ACtrl->FIPAddress;
    const TUDP_RD_OTHER_CONNECT answer = QueryPortState(ACtrl->FIPAddress, ip);
    if (PortStateBlockCount(answer) > 0)
        TPPKOPState_FM::Show_ConnectUDP(answer, ipReal);
}
