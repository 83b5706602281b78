#include "PortStateQuery.h"

#include "Bytes.h"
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

PortStateVerdict CheckPortStateAnswer(std::span<const uint8_t> datagram) {
    const auto n = static_cast<int64_t>(datagram.size());
    if (n < HeaderSize)
        return PortStateVerdict::Ignore;
    const uint8_t* p = datagram.data();
    const int blocks = PortStateBlockCount(readLe16(p + 4));
    if (n < HeaderSize + int64_t{BlockSize} * blocks)
        return PortStateVerdict::Ignore;
    if (n > AnswerSize)
        return PortStateVerdict::WrongLength;
    if (readLe16(p) != AnswerSignature)
        return PortStateVerdict::WrongSignature;
    if (p[2] != PortStateFacility)
        return PortStateVerdict::WrongFacility;
    if (p[3] != PortStateCmdType)
        return PortStateVerdict::WrongCmdType;
    return PortStateVerdict::Accept;
}

QString PortStateVerdictMessage(PortStateVerdict verdict, int length, const QString& ip) {
    switch (verdict) {
    case PortStateVerdict::Ignore:
    case PortStateVerdict::Accept:
        return {};
    case PortStateVerdict::WrongLength:
        return FmtLoadStr(sPortStateWrongLength, QByteArray::number(length).constData(),
                          ip.toUtf8().constData());
    case PortStateVerdict::WrongSignature:
        return LoadStr(sPortStateWrongSignature) + ip;
    case PortStateVerdict::WrongFacility:
        return LoadStr(sPortStateWrongFacility) + ip;
    case PortStateVerdict::WrongCmdType:
        return LoadStr(sPortStateWrongCmdType) + ip;
    }
    return {};
}

int PortStateWaitMs() {
    return scaledMs(PortStateTimeOutMs);
}

PortStateQuery::PortStateQuery(uint32_t target, uint32_t localAddress, uint16_t port, int waitMs)
    : FTarget(target), FLocalAddress(localAddress), FPort(port), FWaitMs(waitMs) {}

TUDP_RD_OTHER_CONNECT PortStateQuery::run(const QString& ip) const {
    TUDP_HEADER request;
    MakeUDPHeader(0xF1, PortStateFacility, PortStateCmdType, 0, request);
    std::vector<uint8_t> buf(ReceiveBufferSize);

    SocketGuard sock(TSocketJRV::socketJRV(TSocketType::UDP));
    TSocketJRV::setsockoptBROADCAST(sock);
    TSocketJRV::bindJRV(sock, FLocalAddress, FPort);
    TSocketJRV::sendtoJRV(sock, FTarget, FPort, &request, sizeof request);

    // One deadline from the send: datagrams that are ignored do not lengthen the wait.
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(FWaitMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || TSocketJRV::selectREAD(sock, static_cast<int32_t>(left)) == 0)
            throw TExCtrl(LoadStr(sCtrlRespondTimedOut) + ip);
        uint32_t from = 0;
        const int32_t n =
            TSocketJRV::recvfromJRV(sock, buf.data(), ReceiveBufferSize, 0, FPort, &from);
        if (from != FTarget)
            continue; // not from the controller asked
        const std::span<const uint8_t> datagram(buf.data(), static_cast<size_t>(n));
        const PortStateVerdict verdict = CheckPortStateAnswer(datagram);
        if (verdict == PortStateVerdict::Ignore)
            continue;
        if (verdict != PortStateVerdict::Accept)
            throw TExCtrl(PortStateVerdictMessage(verdict, n, ip));
        TUDP_RD_OTHER_CONNECT answer;
        std::memset(&answer, 0, sizeof answer);
        std::memcpy(&answer, datagram.data(), datagram.size());
        return answer;
    }
}
