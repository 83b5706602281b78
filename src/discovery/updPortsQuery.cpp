#include "updPortsQuery.h"

#include "updBytes.h"
#include "updPortsState_FM.h"
#include "updSockets.h"

#include <QByteArray>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace {

constexpr uint16_t AnswerSignature = 0x00F2;
constexpr uint8_t PortStateFacility = 2;
constexpr uint8_t PortStateCmdType = 1;
constexpr int HeaderSize = static_cast<int>(sizeof(TUDP_HEADER));
constexpr int BlockSize = static_cast<int>(sizeof(RND_BLOC_OTHERCONN));
constexpr int AnswerSize = static_cast<int>(sizeof(TUDP_RD_OTHER_CONNECT));
// Larger than any UDP datagram, so that every datagram arrives whole: its true length and its
// sender are known before it is judged.
constexpr int ReceiveBufferSize = 65536;

} // namespace

TPortStateVerdict CheckPortStateAnswer(std::span<const uint8_t> ADatagram) {
    const auto n = static_cast<int64_t>(ADatagram.size());
    if (n < HeaderSize)
        return TPortStateVerdict::Ignore;
    const uint8_t* p = ADatagram.data();
    const int blocks = PortStateBlockCount(readLe16(p + 4));
    if (n < HeaderSize + int64_t{BlockSize} * blocks)
        return TPortStateVerdict::Ignore;
    if (n > AnswerSize)
        return TPortStateVerdict::WrongLength;
    if (readLe16(p) != AnswerSignature)
        return TPortStateVerdict::WrongSignature;
    if (p[2] != PortStateFacility)
        return TPortStateVerdict::WrongFacility;
    if (p[3] != PortStateCmdType)
        return TPortStateVerdict::WrongCmdType;
    return TPortStateVerdict::Accept;
}

QString PortStateVerdictMessage(TPortStateVerdict AVerdict, int ALength, const QString& AIP) {
    switch (AVerdict) {
    case TPortStateVerdict::Ignore:
    case TPortStateVerdict::Accept:
        return {};
    case TPortStateVerdict::WrongLength:
        return FmtLoadStr(sPortStateWrongLength, QByteArray::number(ALength).constData(),
                          AIP.toUtf8().constData());
    case TPortStateVerdict::WrongSignature:
        return LoadStr(sPortStateWrongSignature) + AIP;
    case TPortStateVerdict::WrongFacility:
        return LoadStr(sPortStateWrongFacility) + AIP;
    case TPortStateVerdict::WrongCmdType:
        return LoadStr(sPortStateWrongCmdType) + AIP;
    }
    return {};
}

int PortStateWaitMs() {
    return scaledMs(PortStateTimeOutMs);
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
        TUDP_RD_OTHER_CONNECT answer;
        std::memset(&answer, 0, sizeof answer);
        std::memcpy(&answer, datagram.data(), datagram.size());
        return answer;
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
