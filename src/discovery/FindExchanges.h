// The exchanges of the controller search, apart from any window: the broadcast exchange from one
// local interface, the order in which a broadcast search runs them, and the exchange with one
// address. Each is given its sockets' addresses and ports and its answer wait, sends the real
// request bytes and hands every answer of the right size to its caller, which parses and lists
// it. The Find controllers window connects them to its progress bar, list and boxes.
//
// Addresses are 32-bit values in network byte order, as the socket wrapper takes them; ports are
// in host byte order. Socket failures raise TExSocketJRV, a short answer TExCtrl.
#pragma once

#include "FindAnswers.h"

#include <cstdint>
#include <functional>
#include <span>

// What a broadcast exchange tells its caller while it runs.
enum class ExchangeProgress {
    DatagramWaiting, // a datagram can be read (the bar shows)
    AnswerCounted,   // one more answer of the exchange's size (the bar advances)
    Full,            // the exchange has ended; the 200 ms pause follows (the bar is full)
    Ended,           // after the pause (the bar hides)
};

// The caller's side of a broadcast exchange. Every member may be left empty.
struct BroadcastCallbacks {
    std::function<void(ExchangeProgress)> progress;
    // Lets the queued events be handled: once per answer, after it was counted and before it is
    // parsed. Only here can the operator ask the search to stop.
    std::function<void()> handleEvents;
    // One answer of the exchange's size, in the exchange's buffer. An exception it raises passes
    // the answer over; the exchange goes on.
    std::function<void(std::span<const uint8_t>)> answerTaken;
    // Tested after each answer was parsed, and by the search before each exchange over all
    // interfaces: true ends the exchange (the search).
    std::function<bool()> stopRequested;
};

// One broadcast exchange: a socket bound to `localAddress` (port 0, any free port) sends the
// request of `form` (every field FF) to `remoteAddress`:`remotePort`, then waits, receives and
// parses, over and over, in the one buffer of the form's size:
//   - each wait is a fresh one of `waitMs`, so the exchange lasts as long as answers keep coming,
//     plus one quiet wait; the first wait always takes place;
//   - a datagram of another size is no answer: it is passed over and the running wait goes on
//     for the rest of its time, so that a stream of them cannot hold the exchange open;
//   - each answer is counted, the queued events are handled, the answer is parsed, and then the
//     stop test decides whether to wait for the next one;
//   - at the end the bar is full for a pause of 200 ms (scaled by the time scale).
// A socket failure ends the exchange at once with its exception, without the end steps.
class BroadcastExchange {
public:
    BroadcastExchange(FindAnswerForm form, uint32_t localAddress, uint32_t remoteAddress,
                      uint16_t remotePort, int waitMs);
    void run(const BroadcastCallbacks& callbacks) const;

private:
    FindAnswerForm FForm;
    uint32_t FLocalAddress;
    uint32_t FRemoteAddress;
    uint16_t FRemotePort;
    int FWaitMs;
};

// The order of the exchanges of a broadcast search over `interfaceCount` local addresses, `index`
// as the interface box gives it (0 all of them, k >= 1 the k-th): every 38-byte exchange before
// any 151-byte one. Over all interfaces a stop test comes before each exchange; a single
// interface has none, so its 151-byte exchange runs also after a stop. `exchange` runs one
// exchange of a form from line `line` of the interface list; an exception it raises ends that
// exchange only. Returns false when the search ended at a stop test, true when every exchange
// due has run.
bool RunBroadcastSearch(int interfaceCount, int index, const std::function<bool()>& stopRequested,
                        const std::function<void(int line, FindAnswerForm form)>& exchange);

// The exchange with one address: socket A, bound to `localAddress`:`port`, sends the 38-byte
// request (every field 00) to `target`:`port` and waits once; only when nothing came from
// `target`, socket B, bound to `localAddress`:`portEx`, sends the 151-byte request to
// `target`:`portEx` and waits once. Datagrams from any other sender are dropped and the wait goes
// on for the rest of its time. A datagram of the right size counts as an answer, taken or not by
// the caller; one of another size raises TExCtrl "Wrong length of the response".
struct AddressCallbacks {
    std::function<void(std::span<const uint8_t>, FindAnswerForm)> answerTaken;
    // Neither request was answered; called while both sockets are still open.
    std::function<void()> noAnswer;
};

class AddressExchange {
public:
    AddressExchange(uint32_t target, uint32_t localAddress, uint16_t port, uint16_t portEx,
                    int waitMs);
    // Returns whether an answer came.
    bool run(const AddressCallbacks& callbacks) const;

private:
    uint32_t FTarget;
    uint32_t FLocalAddress;
    uint16_t FPort;
    uint16_t FPortEx;
    int FWaitMs;
};
