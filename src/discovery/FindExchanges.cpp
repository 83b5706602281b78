/*
 * Runs the UDP discovery exchanges: a broadcast request whose answers are collected until a quiet
 * period, and a request to one address on two ports. Callers supply callbacks that get each
 * answer's raw bytes, report progress, pump events and say when to stop. RunBroadcastSearch drives
 * one exchange per interface and answer form. Each request is built into a record the size of its
 * answer, and the same record then receives the answer, so only datagrams of exactly that size
 * count as answers.
 */
#include "FindExchanges.h"

#include "updCommon.h"
#include "updHardware64r.h"
#include "updSockets.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// The broadcast request is built with the all-FF values below and the one-address request with the
// all-zero ones.
const QString BroadcastMAC = QStringLiteral("FF:FF:FF:FF:FF:FF");
const QString BroadcastIP = QStringLiteral("255.255.255.255");
const QString UnicastMAC = QStringLiteral("00:00:00:00:00:00");
const QString UnicastIP = QStringLiteral("0.0.0.0");
// The end of an exchange shows the full bar this long.
constexpr int EndPauseMs = 200;

// The view points into the record, so it is valid only while the record lives.
template <class Record> std::span<const uint8_t> bytesOf(const Record& record) {
    return {reinterpret_cast<const uint8_t*>(&record), sizeof record};
}

void report(const BroadcastCallbacks& c, ExchangeProgress step) {
    if (c.progress)
        c.progress(step);
}

// The receive loop of a broadcast exchange over `buf`, the buffer that carried the request.
void broadcastAnswers(SocketHandle s, void* buf, int32_t size, int waitMs,
                      const BroadcastCallbacks& c) {
    // The view covers the same buffer that recvfromJRV overwrites, so answerTaken sees the latest
    // datagram and must copy whatever it keeps before the next receive.
    const std::span<const uint8_t> answer(static_cast<const uint8_t*>(buf),
                                          static_cast<size_t>(size));
    auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    // The deadline restarts after each answer that is taken, so the loop ends only after waitMs
    // with no answer of the right size. With waitMs 1000 and answers at 300 and 900 ms, it ends
    // near 1900 ms.
    int left = waitMs;
    while (TSocketJRV::selectREAD(s, left) > 0) {
        report(c, ExchangeProgress::DatagramWaiting);
        int32_t n = 0;
        try {
            n = TSocketJRV::recvfromJRV(s, buf, size, 0, 0);
        } catch (const TExSocketJRV& e) {
            // EMSGSIZE means a datagram longer than the buffer. Any other socket error leaves the
            // exchange and skips the end reports.
            if (e.ErrCode() != EMSGSIZE)
                throw;
            n = -1; // longer than an answer: not one
        }
        // Shorter and longer datagrams do not extend the wait; they only use up what remains of
        // it.
        if (n != size) { // no answer: the wait goes on for the rest of its time
            left = msUntil(deadline);
            if (left <= 0)
                break;
            continue;
        }
        report(c, ExchangeProgress::AnswerCounted);
        if (c.handleEvents)
            c.handleEvents();
        try {
            if (c.answerTaken)
                c.answerTaken(answer);
        } catch (const std::exception&) {
            // An answer that cannot be stored is passed over.
        }
        // Stop is checked only after a taken answer, so a silent network still waits out the full
        // time.
        if (c.stopRequested && c.stopRequested())
            break;
        deadline = Clock::now() + std::chrono::milliseconds(waitMs);
        left = waitMs;
    }
    report(c, ExchangeProgress::Full);
    Pause(EndPauseMs);
    report(c, ExchangeProgress::Ended);
}

template <class Record, class Build>
void broadcastExchange(uint32_t local, uint32_t remote, uint16_t port, int waitMs, Build build,
                       const BroadcastCallbacks& c) {
    SocketGuard s(TSocketJRV::socketJRV(TSocketType::UDP));
    TSocketJRV::setsockoptBROADCAST(s);
    // Port 0 takes any free local port, and answers to the broadcast come back to it.
    TSocketJRV::bindJRV(s, local, 0);
    Record buf{};
    build(UdpSignatureRequest, 0xFF, 1, 1, BroadcastMAC, BroadcastIP, BroadcastIP, BroadcastIP,
          buf);
    TSocketJRV::sendtoJRV(s, remote, port, &buf, sizeof buf);
    broadcastAnswers(s, &buf, sizeof buf, waitMs, c);
}

// One request of the exchange with one address and its one wait. Returns whether an answer
// came.
template <class Record, class Build>
bool askAddress(SocketHandle s, uint32_t local, uint32_t target, uint16_t port, int waitMs,
                Build build, FindAnswerForm form, const AddressCallbacks& c) {
    TSocketJRV::setsockoptBROADCAST(s);
    // Unlike the broadcast, the socket binds the same port as the target. That is why each call in
    // AddressExchange::run gets its own socket.
    TSocketJRV::bindJRV(s, local, port);
    Record buf{};
    build(UdpSignatureRequest, 0, 1, 1, UnicastMAC, UnicastIP, UnicastIP, UnicastIP, buf);
    TSocketJRV::sendtoJRV(s, target, port, &buf, sizeof buf);
    const int32_t n =
        receiveFrom(s, target, &buf, sizeof buf, Clock::now() + std::chrono::milliseconds(waitMs));
    // A negative count is taken to mean no answer came before the deadline.
    if (n < 0)
        return false;
    // Here a datagram of the wrong size is an error that leaves the exchange, unlike the broadcast
    // loop, which skips it.
    if (n != static_cast<int32_t>(sizeof buf))
        throw TExCtrl(LoadStr(sWrongResponseLength));
    if (c.answerTaken)
        c.answerTaken(bytesOf(buf), form);
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Broadcast
// ---------------------------------------------------------------------------------------------
BroadcastExchange::BroadcastExchange(FindAnswerForm form, uint32_t localAddress,
                                     uint32_t remoteAddress, uint16_t remotePort, int waitMs)
    : FForm(form), FLocalAddress(localAddress), FRemoteAddress(remoteAddress),
      FRemotePort(remotePort), FWaitMs(waitMs) {}

void BroadcastExchange::run(const BroadcastCallbacks& callbacks) const {
    if (FForm == FindAnswerForm::Short)
        broadcastExchange<TUDP_FIND_CTRL>(FLocalAddress, FRemoteAddress, FRemotePort, FWaitMs,
                                          MakeFindCtrlRequest, callbacks);
    else
        broadcastExchange<TUDP_FIND_CTRL_EX>(FLocalAddress, FRemoteAddress, FRemotePort, FWaitMs,
                                             MakeFindCtrlRequestEx, callbacks);
}

// Index 0 runs every interface and checks stop before each exchange. Index k runs only line k-1
// and never checks stop. All short-form exchanges come before the long-form ones. With 3
// interfaces and index 2, the calls are (1, Short) and then (1, Long). Returns false only when
// stopped.
bool RunBroadcastSearch(int interfaceCount, int index, const std::function<bool()>& stopRequested,
                        const std::function<void(int line, FindAnswerForm form)>& exchange) {
    for (const FindAnswerForm form : {FindAnswerForm::Short, FindAnswerForm::Long}) {
        for (int line = 0; line < interfaceCount; ++line) {
            if (index != 0 && line != index - 1)
                continue;
            if (index == 0 && stopRequested && stopRequested())
                return false;
            try {
                exchange(line, form);
            } catch (const std::exception&) {
                // An interface that went away since it was listed: the others still run.
            }
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// One address
// ---------------------------------------------------------------------------------------------
AddressExchange::AddressExchange(uint32_t target, uint32_t localAddress, uint16_t port,
                                 uint16_t portEx, int waitMs)
    : FTarget(target), FLocalAddress(localAddress), FPort(port), FPortEx(portEx), FWaitMs(waitMs) {}

bool AddressExchange::run(const AddressCallbacks& callbacks) const {
    SocketGuard a(TSocketJRV::socketJRV(TSocketType::UDP));
    SocketGuard b(TSocketJRV::socketJRV(TSocketType::UDP));
    // The operator || short-circuits, so the long-form port is asked only when the short form got
    // no answer.
    const bool answered =
        askAddress<TUDP_FIND_CTRL>(a, FLocalAddress, FTarget, FPort, FWaitMs, MakeFindCtrlRequest,
                                   FindAnswerForm::Short, callbacks) ||
        askAddress<TUDP_FIND_CTRL_EX>(b, FLocalAddress, FTarget, FPortEx, FWaitMs,
                                      MakeFindCtrlRequestEx, FindAnswerForm::Long, callbacks);
    // This is reached only when neither form answered. An error thrown by askAddress propagates
    // past it.
    if (!answered && callbacks.noAnswer)
        callbacks.noAnswer();
    return answered;
}
