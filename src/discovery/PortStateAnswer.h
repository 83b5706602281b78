// The port-state answer apart from any socket or window: the rules by which a datagram is taken,
// ignored or refused, the record that an accepted datagram fills, and the rows that show it.
#pragma once

#include "updHardware64r.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <span>

// The facility and command type of the port-state request and its answer.
constexpr uint8_t PortStateFacility = 2;
constexpr uint8_t PortStateCmdType = 1;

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

// The record of an accepted datagram: its bytes, and zeros beyond them. Bytes past the record's
// 102 are not taken.
TUDP_RD_OTHER_CONNECT PortStateRecord(std::span<const uint8_t> datagram);

// One row of the "Controller state" window: a parameter and its value. A null text is a cell
// that was never set; a row with both null is an empty row.
struct PortStateRow {
    QString PARAM_NAME;
    QString PARAM_VALUE;
    bool operator==(const PortStateRow&) const = default;
};

// The rows that show an answer, in order: the title row, then the six block positions, each
// shown only on the port(s) that its position allows and only within the announced block count,
// with the empty rows that separate them; a port held or closed adds its client's MAC address,
// IP address and port.
QList<PortStateRow> PortStateRows(const TUDP_RD_OTHER_CONNECT& answer);
