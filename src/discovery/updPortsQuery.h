// The port-state query: asks one controller over UDP which of its TCP service ports are free and
// which client holds each busy one, and shows the answer in the "Controller state" window.
#pragma once

#include "PortStateAnswer.h"
#include "updHardware64r.h"

#include <QString>

#include <optional>

// ---------------------------------------------------------------------------------------------
// The exchange
// ---------------------------------------------------------------------------------------------
// How long the query waits for the answer, from the send, whatever comes in between.
constexpr int PortStateTimeOutMs = 70000;
// Tests: the wait is PortStateTimeOutMs times this factor (1 in the program).
void SetPortStateWaitScale(double factor);
int PortStateWaitMs();

// Sends the port-state request (F1 00 02 01 00 00) from local port UDPPort on every local
// address to AAddress, port UDPPort, and waits for the answer. Only datagrams from AAddress are
// looked at; the others are ignored. `AIP` is the address as the messages show it.
// Raises TExSocketJRV when a socket call fails or AAddress is no address, TExCtrl when the answer
// is refused or none has come PortStateWaitMs() after the send. Returns the accepted answer;
// the bytes of the record beyond the datagram are zero.
TUDP_RD_OTHER_CONNECT QueryPortState(const QString& AAddress, const QString& AIP);

// ---------------------------------------------------------------------------------------------
// The action "TCP/IP port state" of the Find controllers window
// ---------------------------------------------------------------------------------------------
// The address texts of the found-controllers table row of the controller's address.
struct TPortStateRowTexts {
    QString IP;      // the address in the messages
    QString IP_Real; // the address in the window's caption
};

// Whether the query serves a controller type: 16..53 and 64..96.
constexpr bool IsPortStateCtrlType(int ACtrlType) {
    return IsLongHeaderType(ACtrlType);
}

// Runs the action for the first selected controller (nullptr: none): nothing for no controller
// or a type the query does not serve; otherwise the query to the controller's own address and,
// when the answer holds at least one port block, the "Controller state" window. `ARow` is the
// table row found for the controller's address, when there is one: it supplies the texts; without
// it the controller's own address text stands in. Exceptions leave for the caller's error
// boundary.
void OtherConnUDP(const TCtrl* ACtrl, const std::optional<TPortStateRowTexts>& ARow);
