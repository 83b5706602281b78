// Discovery answers: which datagrams are taken, how their bytes become a row of the table of
// found controllers, and how a row becomes a controller record. Plain functions over the raw
// datagram bytes; the exchanges that send and receive them live in the Find controllers window.
#pragma once

#include "FoundCtrlTable.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <span>

class TCtrl;

// The two forms of discovery answer: the 38-byte answer on UDPPort and the 151-byte answer on
// UDPPortEx (fire alarm panels and alarm loop drivers only).
enum class FindAnswerForm { Short, Long };

constexpr int FindAnswerSize(FindAnswerForm form) {
    return form == FindAnswerForm::Short ? 38 : 151;
}

// Offsets of the fields that are read from an answer.
namespace FindAnswer {
constexpr int Signature = 0; // 2 bytes, little-endian; the requests carry 0x00F1
constexpr int Facility = 2;
constexpr int CmdType = 3;
constexpr int IPAddress = 4; // 4 bytes, first octet first
constexpr int NetMask = 8;
constexpr int Router = 12;
constexpr int MACAddress = 16; // 6 bytes, first byte first
constexpr int CtrlType = 22;
constexpr int CardCapacity = 30; // 4 bytes, little-endian; 38-byte answers only
} // namespace FindAnswer

// Whether an answer passes the acceptance test: signature other than 0x00F1, facility 1, command
// type 1 and a controller type of 1..97 (38 bytes) or 10..12 (151 bytes). A buffer shorter than
// the form's size is never accepted.
bool AcceptFindAnswer(std::span<const uint8_t> answer, FindAnswerForm form);

// The address as a number: first octet most significant, taken as a signed 32-bit value and
// widened with its sign (every address from 128.0.0.0 up is negative).
int64_t AnswerIPInt(const uint8_t* address4);
// Four bytes as dotted decimal text, first byte first, without leading zeros.
QString DottedText(const uint8_t* bytes4);
// Six bytes as lower-case text "0a:1b:2c:3d:4e:5f".
QString MacText(const uint8_t* mac6);
// Six bytes as a 48-bit number, first byte most significant.
int64_t MacNumber(const uint8_t* mac6);

// The firmware-update type of a 38-byte answer; empty where the answer gives none.
std::optional<int> UpdTypeOfShortAnswer(int ctrlType, uint32_t cardCapacity);
// The firmware-update type of a 151-byte answer (types 10..12); empty for any other type.
std::optional<int> UpdTypeOfLongAnswer(int ctrlType);

// The row that an answer makes, or nothing when the answer is not accepted. An answer whose
// address bytes are FF FF FF FF names no controller and makes no row either.
std::optional<FoundCtrlRow> DecodeFindAnswer(std::span<const uint8_t> answer, FindAnswerForm form);

// Stores a decoded row unless the table already holds its pair of address text and MAC text.
// Returns whether a row was added.
bool StoreFoundCtrl(FoundCtrlTable& table, const FoundCtrlRow& row);

// Fills the discovery fields of a controller record from a row; FHWCtrlVersion becomes 0 and
// every other field is left as it is.
void FillCtrlFromRow(TCtrl& ctrl, const FoundCtrlRow& row);
