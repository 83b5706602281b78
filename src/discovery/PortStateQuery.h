// The port-state query: asks one controller over UDP which of its TCP service ports are free and
// which client holds each busy one. The Find controllers window shows the answer in the
// "Controller state" window.
#pragma once

#include "PortStateAnswer.h"
#include "updHardware64r.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <span>

// How long the query waits for the answer, from the send, whatever comes in between.
constexpr int PortStateTimeOutMs = 70000;
// The wait in force: PortStateTimeOutMs, scaled by the time scale.
int PortStateWaitMs();

// The query: a socket bound to `localAddress`:`port` sends the request (F1 00 02 01 00 00) to
// `target`:`port` and waits for the answer, at most `waitMs` from the send. Only datagrams from
// `target` are looked at; the others are ignored. `ip` is the address as the messages show it.
class PortStateQuery {
public:
    PortStateQuery(uint32_t target, uint32_t localAddress, uint16_t port, int waitMs);
    // Returns the accepted answer; the bytes of the record beyond the datagram are zero. Raises
    // TExSocketJRV when a socket call fails, TExCtrl when the answer is refused or none has come
    // in time.
    TUDP_RD_OTHER_CONNECT run(const QString& ip) const;

private:
    uint32_t FTarget;
    uint32_t FLocalAddress;
    uint16_t FPort;
    int FWaitMs;
};

// Whether the query serves a controller type: 16..53 and 64..96.
constexpr bool IsPortStateCtrlType(int ctrlType) {
    return IsLongHeaderType(ctrlType);
}
