// The port-state query: asks one controller over UDP which of its TCP service ports are free and
// which client holds each busy one. The Find controllers window shows the answer in the
// "Controller state" window.
#pragma once

#include "updHardware64r.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <span>

// ---------------------------------------------------------------------------------------------
// The answer
// ---------------------------------------------------------------------------------------------
// The number of port blocks that an answer announces: DataSize shifted right by 4 bits.
constexpr int PortStateBlockCount(uint16_t dataSize) {
    return dataSize >> 4;
}
inline int PortStateBlockCount(const TUDP_RD_OTHER_CONNECT& answer) {
    return PortStateBlockCount(answer.DataSize);
}

// What the query does with one datagram from the controller.
enum class PortStateVerdict {
    Ignore,         // shorter than its header and the blocks it announces: wait on
    Accept,         // the answer
    WrongLength,    // longer than the answer record (102 bytes)
    WrongSignature, // signature other than 0x00F2
    WrongFacility,  // facility other than 2
    WrongCmdType,   // command type other than 1
};

// The checks, in this order: a datagram shorter than 6 + 16 * N bytes (N the block count of its
// DataSize) is ignored, so is every datagram under 6 bytes and every one that announces more
// than six blocks; then the length (at most 102), the signature, the facility and the command
// type.
PortStateVerdict CheckPortStateAnswer(std::span<const uint8_t> datagram);

// The message of a verdict that ends the query (empty for Ignore and Accept). `length` is the
// datagram's byte count, `ip` the controller's address as the messages show it.
QString PortStateVerdictMessage(PortStateVerdict verdict, int length, const QString& ip);

// ---------------------------------------------------------------------------------------------
// The exchange
// ---------------------------------------------------------------------------------------------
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
