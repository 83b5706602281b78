// The controller command protocol apart from any socket: the controller type groups that
// decide its header form, its records and constants, the request frames of every command, and
// the checks of an answer's header and data.
#pragma once

#include "updCommon.h"

#include <QByteArray>
#include <QDateTime>
#include <QVariant>

#include <array>
#include <bit>
#include <cstdint>
#include <functional>

static_assert(std::endian::native == std::endian::little,
              "the command records are laid out as they travel: little-endian");

// ---------------------------------------------------------------------------------------------
// Controller type groups
// ---------------------------------------------------------------------------------------------
// Types 1..14: the older controllers, 8-byte command header.
constexpr bool IsShortHeaderType(int ctrlType) {
    return ctrlType >= 1 && ctrlType <= 14;
}
// Types 16..53 and 64..96: the newer controllers, 16-byte command header.
constexpr bool IsLongHeaderType(int ctrlType) {
    return (ctrlType >= 16 && ctrlType <= 53) || (ctrlType >= 64 && ctrlType <= 96);
}
// The header length of a controller type's answers: 8 for types 1..14, 16 for any other value.
constexpr int CmdHeaderLength(int ctrlType) {
    return IsShortHeaderType(ctrlType) ? 8 : 16;
}

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------
// TCP ports of the command protocol.
constexpr uint16_t CtrlTcpPort = 18902;
constexpr uint16_t CtrlTcpPortEx = 19902;          // types 10..12: versions, addresses, flashing
constexpr uint16_t CtrlTcpPortNoCodeCheck = 18904; // answers on this port: result code not examined

constexpr uint16_t CmdSignatureRequest = 0x00F1;
constexpr uint16_t CmdSignatureAnswer = 0x00F2;
// Command families and types.
constexpr uint8_t CmdFamilyCnfg = 1;
constexpr uint8_t CmdTypeStartsSession = 0x80; // CNFG_STARTS_SESSION
constexpr uint8_t CmdTypeClearWebData = 0x81;  // CNFG_CLEAR_WEB_DATA
constexpr uint8_t CmdTypeUplOrvanFont = 0x22;  // CNFG_UPL_ORVAN_FONT
constexpr uint8_t CmdTypeUplWebData = 0x24;    // CNFG_UPL_WEB_DATA
constexpr uint8_t CmdFamilyDgn = 5;
constexpr uint8_t CmdTypeReadConfig = 3; // DGN_READ_CONFIG
constexpr uint8_t CmdTypeFormat = 4;     // CTRL_FORMAT
constexpr uint8_t CmdFamilyUpl = 6;
constexpr uint8_t CmdTypeUplFirmware = 1; // CNFG_UPL_FIRMWARE_MHD37, _OLD_CTRLS
// The header by which a controller says that it is still working on the command.
constexpr uint8_t CmdFamilyStillWorking = 8;
constexpr uint8_t CmdTypeStillWorking = 1;

// Every command polls for its answer in steps of this many milliseconds.
constexpr int CtrlPollTimeMs = 150;
// The answer limit of the product: empty polls adding up to more than this end the wait.
constexpr int CtrlAnswerTimeLimitMs = 30000;

// The configuration resources that the main window reads.
constexpr uint8_t CtrlResFactoryIPAddress = 0x01;
constexpr uint8_t CtrlResFirmwareVersion = 0x20;
constexpr uint8_t CtrlResHardwareVersion = 0x21;

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------
#pragma pack(push, 1)
// Short command header (controller types 1..14).
struct TCtrlCmdHeader {
    uint16_t Signature;
    uint16_t CmdCheck;
    uint8_t CmdFamily;
    uint8_t CmdType;
    uint16_t DataSize;
};
// Long command header (controller types 16..53 and 64..96).
struct TCtrlCmdHeaderEx {
    uint16_t Signature;
    uint16_t CmdCheck;
    uint8_t CmdFamily;
    uint8_t CmdType;
    uint16_t DataSize;
    uint16_t RealSize;
    uint8_t Reserved[6];
};
// The scrambled password of the session request.
struct TCtrlPassword {
    uint8_t Trash[3];
    uint8_t Offset; // index in Password of the first scrambled character
    uint8_t Length; // number of characters, 0..25
    uint8_t Password[26];
};
// The shorter record of the same scheme.
struct TCtrlPassAsk {
    uint8_t Offset;
    uint8_t Length; // 0..12
    uint8_t Password[13];
};
#pragma pack(pop)
static_assert(sizeof(TCtrlCmdHeader) == 8);
static_assert(sizeof(TCtrlCmdHeaderEx) == 16);
static_assert(sizeof(TCtrlPassword) == 31);
static_assert(sizeof(TCtrlPassAsk) == 15);

constexpr int CtrlPasswordMaxLength = 25;
constexpr int CtrlPassAskMaxLength = 12;

// Answer buffer sizes of the commands (header included).
constexpr int AnswerSizeSessionShort = 9; // CNFG_STARTS_SESSION, CTRL_FORMAT
constexpr int AnswerSizeSessionLong = 24;
constexpr int AnswerSizeUploadShort = 9;   // CNFG_UPL_FIRMWARE_OLD_CTRLS
constexpr int AnswerSizeUploadLong = 24;   // the long-form uploads, CNFG_CLEAR_WEB_DATA
constexpr int AnswerSizeConfigShort = 203; // DGN_READ_CONFIG
constexpr int AnswerSizeConfigLong = 224;
constexpr int AnswerSizeMax = AnswerSizeConfigLong;

// Largest block of the uploads: the data area of the long-form uploads, and the short-form
// firmware upload.
constexpr int UploadDataAreaLong = 272;
constexpr int UploadBlockMaxShort = 1016;

// ---------------------------------------------------------------------------------------------
// Session word, check word, ANSI text
// ---------------------------------------------------------------------------------------------
// The program-wide session word: 0 at start, replaced by every session start.
extern uint16_t SessionWord;

// ((CmdFamily * 256) + CmdType) xor `sessionWord`.
constexpr uint16_t CmdCheckWord(uint8_t family, uint8_t type, uint16_t sessionWord) {
    return static_cast<uint16_t>(((family << 8) | type) ^ sessionWord);
}
// The same with the program's SessionWord.
uint16_t MakeCmdCheck(uint8_t CmdFamily, uint8_t CmdType);

// Text in the system's ANSI code page (Windows-1251); a character that the code page lacks
// becomes '?'.
QByteArray toAnsiCodePage(const QString& text);

// ---------------------------------------------------------------------------------------------
// Seams: random source, clock, answer limit
// ---------------------------------------------------------------------------------------------
// The random source of the session word and the password filler: uniform numbers in [0, 1).
// The product draws from a generator seeded at start; tests may fix the source (an empty
// function restores the product's).
using CtrlRandomSource = std::function<double()>;
void setCtrlRandomSource(CtrlRandomSource source);
double ctrlRandom();
// A new session word, 0..65534, from the random source.
uint16_t newSessionWord();
// The clock of the session data (local date and time). An empty function restores the system's.
using CtrlClock = std::function<QDateTime()>;
void setCtrlClock(CtrlClock clock);
QDateTime ctrlNow();
// The answer limit in force: CtrlAnswerTimeLimitMs, scaled by the time scale.
int ctrlAnswerTimeLimitMs();

// ---------------------------------------------------------------------------------------------
// Request frames: the bytes of each command's request, header and data, as they go on the wire
// ---------------------------------------------------------------------------------------------
// Raises TExCtrl naming the type when it is in neither header group.
void requireHeaderGroup(uint8_t ctrlType);

// The seven bytes of the session time: seconds, minutes, hours, day of the week (Monday 1 to
// Sunday 7), day, month, year modulo 100.
using SessionTime = std::array<uint8_t, 7>;
SessionTime sessionTimeOf(const QDateTime& when);

// CNFG_STARTS_SESSION: 46 bytes in the short form, 80 in the long form.
QByteArray sessionRequest(uint16_t sessionWord, uint8_t ctrlType, const SessionTime& when,
                          const TCtrlPassword& password);
// DGN_READ_CONFIG: 10 bytes in the short form, 32 in the long form.
QByteArray readConfigRequest(uint16_t sessionWord, uint8_t ctrlType, uint8_t resType,
                             uint8_t resNum);
// CTRL_FORMAT: 8 bytes in the short form, 32 in the long form.
QByteArray formatRequest(uint16_t sessionWord, uint8_t ctrlType);
// CNFG_CLEAR_WEB_DATA: always the long form, 32 bytes.
QByteArray clearWebDataRequest(uint16_t sessionWord);
// The long-form uploads of one block (288 bytes, the first `realSize` bytes of `block` in the
// 272-byte data area) and the short-form firmware upload (8 + `realSize` bytes). They raise
// before building anything when `realSize` is negative, beyond `block` or beyond the command's
// limit.
QByteArray firmwareRequest(uint16_t sessionWord, const QByteArray& block, int realSize);
QByteArray firmwareOldRequest(uint16_t sessionWord, const QByteArray& block, int realSize);
QByteArray webDataRequest(uint16_t sessionWord, const QByteArray& block, int realSize);
QByteArray fontRequest(uint16_t sessionWord, const QByteArray& block, int realSize);

// ---------------------------------------------------------------------------------------------
// Answers
// ---------------------------------------------------------------------------------------------
// An answer header as read (8 or 16 bytes); RealSize is 0 in the short form.
struct CmdAnswerHeader {
    uint8_t family = 0;
    uint8_t type = 0;
    uint16_t dataSize = 0;
    uint16_t realSize = 0;
    bool operator==(const CmdAnswerHeader&) const = default;
};
// `bytes` holds at least `headerLength` (8 or 16) bytes.
CmdAnswerHeader decodeAnswerHeader(const uint8_t* bytes, int headerLength);
// Family 8, type 1: the controller is still working on the command.
constexpr bool isStillWorking(const CmdAnswerHeader& h) {
    return h.family == CmdFamilyStillWorking && h.type == CmdTypeStillWorking;
}
// Raises TExCtrl when the answer is of another command than the one expected.
void checkAnswerCommand(const CmdAnswerHeader& h, uint8_t expectedFamily, uint8_t expectedType);

// How ReadCtrlAnswer waits for and examines an answer.
struct ReadAnswerOptions {
    int pollTimeMs = CtrlPollTimeMs;
    bool raiseOnError = true; // a result code other than 0 raises TExCtrlError
    bool checkType = false;   // a successful two-byte answer must name the type given
    bool keepHeader = false;  // leave the header in front of the data
    bool noTimeLimit = false; // wait for ever (a lost connection still ends the wait)
};

// The result of a configuration read, decoded from the answer data (result code first).
// `dataSize` is the answer's DataSize, `realSize` its RealSize (long form), `stored` how many data
// bytes `data` holds. An invalid QVariant stands for "unassigned".
QVariant DecodeCtrlConfig(uint8_t resType, bool longForm, const uint8_t* data, int stored,
                          int dataSize, int realSize);
