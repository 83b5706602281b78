// Shared pieces of the controller link: the program's message texts, the settings file object,
// the controller-link exceptions and the controller error table.
#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <variant>

// ---------------------------------------------------------------------------------------------
// Message texts: one numbered string table, read through LoadStr at every use.
//
// Numbers are grouped by the unit that shows them:
//     1 ..  99  controller link (protocol, exceptions)
//   100 .. 199  controller error texts (CtrlErrors)
//   200 .. 299  model names (CtrlModels, UpdCtrlModels)
//   300 .. 399  socket wrapper and discovery datagrams
//   400 .. 599  Find controllers window, port-state window
//   600 .. 999  main window
// ---------------------------------------------------------------------------------------------
// clang-format off
enum StrId : int {
    sCtrlRespondTimedOut = 1,     // "Controller respond timed out "
    sUnexpectedCmdFamily = 2,     // "Unexpected command family in controller response. ..."
    sUnexpectedCmdType = 3,       // "Unexpected command type in controller response. ..."
    sCtrlResponseCode = 4,        // "Controller response: code "
    sUnknownErrorCode = 5,        // "Unknown error. Code 0x%.2x"
    sCtrlTypeOutOfGroups = 6,     // "Controller type %d is not supported by this command"
    sPasswordTooLong = 7,         // "The password is longer than %d characters"
    sSettingsWriteFailed = 8,     // "The settings file \"%s\" could not be written"
    sTcpConnectFailed = 9,        // "Connecting to %s:%d failed: %s"
    sTcpSendFailed = 10,          // "Sending to %s:%d failed: %s"
    sTcpReceiveFailed = 11,       // "Receiving from %s:%d failed: %s"
    sTcpConnectionClosed = 12,    // "Receiving from %s:%d failed: the connection was closed ..."
    sCtrlAnswerNoData = 13,       // "Controller response carries no data."
    sCtrlAnswerTooShort = 14,     // "Controller response too short: ..."
    sUploadBlockSize = 15,        // "Upload block of %d bytes ..."
    sAnswerBufferTooSmall = 16,   // "Answer buffer of %d bytes ..."

    sCtrlErrorTextFirst = 100,    // CtrlErrors entry 0; entry i is sCtrlErrorTextFirst + i
    sModelNameFirst = 200,        // the model names bound into the model tables

    // --- Find controllers window (410 .. 549) -------------------------------------------------
    sFireWallHint = 410,          // "Allow to execute this program in your FireWall if ..."
    sWrongResponseLength = 411,   // "Wrong length of the response"
    sNoAnswerFromIP = 412,        // "No answer from controller with IP-address %s "
    sInformation = 413,           // "Information"
    sCtrlAlreadyInList = 414,     // "Controller is already in the list."
    sSearchingCtrls = 415,        // "Searching for controllers in the network..."
    sControllers = 416,           // "Controllers"
    sCtrlsNotFound = 417,         // "Controllers are not found"
    sSelectCtrls = 418,           // "Select controllers"
    sSearchingCtrl = 419,         // "Searching for controller ..."
    sError = 420,                 // "Error"

    // --- Port-state query and the "Controller state" window (550 .. 599) ----------------------
    sPortStateWrongLength = 550,    // "Wrong length of the response (%s byte), from ..."
    sPortStateWrongSignature = 551, // "Wrong SIGNATURE value in controller response "
    sPortStateWrongFacility = 552,  // "Wrong FACILITY value in controller response "
    sPortStateWrongCmdType = 553,   // "Wrong CMDTYPE value in controller response "
    sPortsStatus = 554,             // "TCP/IP ports status"
    sControllerPortType = 555,      // "Controller port type"
    sPortStatus = 556,              // "Port status"
    sPortAvailable = 557,           // "Available"
    sPortNotAvailable = 558,        // "Not available"
    sPortClosed = 559,              // "Closed"
    sPortNoInformation = 560,       // "No information available"
    sClientMACAddress = 561,        // " Client MAC-address"
    sClientIPAddress = 562,         // "Client IP-address"
    sClientPort = 563,              // "Client port"
    sControlPort = 564,             // "Control port"
    sRegistrationLogPort = 565,     // "Registration log port"
    sIndicationPort = 566,          // "Indication port"
    sVerificationPort = 567,        // "Verification port"
    sMonitoringLogPort = 568,       // "Monitoring log port"
    sPersonalizationPort = 569,     // "Personalization port"
    sDebugLogPort = 570,            // "Debug log port"

    // --- Main window (600 .. 999) -------------------------------------------------------------
    sFirmwareUpdateProgram = 600,   // "Firmware Update Program"
    sWEBDataGroupCaption = 601,     // " WEB-interface local data "
    sFontsGroupCaption = 602,       // " Ravex-MG36 controller fonts  "
    sVersion = 603,                 // "Version"
    sListEmpty = 604,               // "List of controllers is empty"
    sMessage = 605,                 // "Message"
    sConfirmation = 606,            // "Confirmation"
    // Sessions
    sConnecting = 610,              // "Connecting..."
    sStartSessionOk = 611,          // "Start session - OK"
    sConnFailureFormating = 612,    // "Connection failure - formating"
    sConnFailurePassword = 613,     // "Connection failure - invalid password"
    sConnFailure = 614,             // "Connection failure, "
    // Versions and default addresses
    sFirmwareVersionOk = 620,       // "Firmware version - ОК" (Cyrillic О and К)
    sFactoryIPAddressOk = 621,      // "Default IP-address - OK"
    sVersionsRequired = 622,        // "Firmware versions are required for identifying of ..."
    // Flashing
    sFactoryIPRequired = 630,       // "Default IP-addresses are required for upgrading ... "
    sInvalidIPAddress = 631,        // "Invalid IP-address"
    sFileNotSpecified = 632,        // "For model \"%s\"\r\nfirmware file is not specified."
    sFileWrongModel = 633,          // "For model \"%s\"\r\nFirmware file cannot be used ..."
    sFileNotFound = 634,            // "For model \"%s\"\r\nSpecified firmware file cannot be found."
    sFileRowMissing = 635,          // "For model \"%s\"\r\nFirmware file block is not created."
    sImpossibleToReflash = 636,     // "Impossible to re-flash."
    sReflashNotice = 637,           // "Reflashing of this controller over Ethernet is impossible. ..."
    sOlderFirmwareAsk = 638,        // "Controller firmware version (%s) - ... older firmware version?"
    sRefuseOlderFirmware = 639,     // "Refuse to flash earlier firmware version."
    sNotUpgraded = 640,             // "Controller is not upgraded"
    sUpgradeOthersAsk = 641,        // "Do you want to upgrade firmware of other controllers?"
    sLoaded = 642,                  // "Loaded"
    sByte = 643,                    // "byte"
    sProgressFormat = 644,          // "%s %s %s"
    sProgressOkFormat = 645,        // "%s %s %s - OK"
    sImageTooShortForVersion = 646, // "The file \"%s\" is too short to hold a firmware version ..."
    sImageTooShortForPatch = 647,   // "The firmware image of %d bytes is too short for ..."
    sFileReadFailed = 648,          // "The file \"%s\" cannot be read: %s"
    sNotRegularFile = 649,          // "it is not a regular file"
    sFactoryIPNotConverted = 650,   // "The default IP-address \"%s\" is not a valid address ..."
    sFileTooLarge = 651,            // "it is larger than 2147483647 bytes"
    sNotEnoughMemory = 652,         // "there is not enough memory to hold it"
    sFileReplaced = 653,            // "it was replaced while it was being opened"
    sFileChangedSinceChosen = 654,  // "The file \"%s\" has changed since it was chosen and must ..."
    sNoMemoryForFile = 655,         // "There is not enough memory to send the file \"%s\"."
    // Formatting
    sFormatingCtrl = 660,           // "Formating controller..."
    sFormatCtrlOk = 661,            // "Format controller - OK"
    // WEB-interface data
    sDataFileNotSpecified = 670,    // "Data file is not specified for the selected controller."
    sClearWEBDataOk = 671,          // "Clear WEB-interface data - OK"
    // Fonts
    sSelectFolder = 680,            // "Select folder"
    sFontFileNotFound = 681,        // "Font file is not found in the selected folder"
    sFontFilesMissing = 682,        // "Font files are missing from the list. The following ..."
    sFontSetFive = 683,             // "UTFarial26.bin, UTFarial39.bin, UTFgazeta54.bin, ..."
    sFontSetThree = 684,            // "UTFarial26.bin, UTFarialbd32.bin, UTFarial39.bin."
    sFontsLoaded = 685,             // "Fonts have been successfully loaded from file"
    sClickOkToContinue = 686,       // "Click OK button to continue."
};
// clang-format on

// The text of string-table entry `id`; an empty text for a number that has no entry.
QString LoadStr(int id);

// One argument of Format: a number (int or unsigned) or a text (a const char* in UTF-8, or a
// QString). Integers wider than int, and floating-point numbers, do not convert: cast them at the
// call.
class FmtArg {
public:
    FmtArg(int value) : FValue(value) {}
    FmtArg(unsigned value) : FValue(value) {}
    FmtArg(const char* value) : FValue(value) {}
    FmtArg(const QString& value) : FValue(value) {}
    const std::variant<int, unsigned, const char*, QString>& Value() const { return FValue; }

private:
    std::variant<int, unsigned, const char*, QString> FValue;
};

// `fmt` with each conversion replaced by the next argument, as C's printf writes it:
// "%" [flags "-+ #0"] [width] ["." precision] and one of d i u x X s; "%%" writes "%".
// Differences from printf: "%x" is always upper-case hexadecimal ("%#x" writes "0xAB"); every
// argument is written in its own kind (a text given for %d is written as %s, a number given for %s
// as %d, an unsigned given for %d as %u); a conversion without an argument left, or one that is not
// listed above (length modifiers included), stays in the text as it is and takes no argument;
// arguments left over are ignored.
QString FormatList(const QString& fmt, std::initializer_list<FmtArg> args);
template <typename... Args> QString Format(const QString& fmt, const Args&... args) {
    return FormatList(fmt, {FmtArg(args)...});
}
// LoadStr(id) used as the format.
template <typename... Args> QString FmtLoadStr(int id, const Args&... args) {
    return FormatList(LoadStr(id), {FmtArg(args)...});
}

// Whether the string table holds `id`, and whether its numbers are unique and ascending
// (both used by the tests).
bool HasStr(int id);
bool StringTableSorted();

// ---------------------------------------------------------------------------------------------
// Exceptions. Every failure of the controller link is an exception carrying a message text.
// ---------------------------------------------------------------------------------------------
class Exception : public std::exception {
public:
    explicit Exception(QString message);
    const QString& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    QByteArray FUtf8;
};

// An answer broke the protocol.
class TExCtrl : public Exception {
public:
    using Exception::Exception;
};

// No answer came in time.
class TExTimeOut : public Exception {
public:
    using Exception::Exception;
};

// ---------------------------------------------------------------------------------------------
// Controller error codes and their texts.
// ---------------------------------------------------------------------------------------------
struct TCtrlErrorInfo {
    uint8_t Code;
    int TextId; // string-table entry of the text
    QString Text() const { return LoadStr(TextId); }
};
constexpr int CtrlErrorCount = 83;
extern const TCtrlErrorInfo CtrlErrors[CtrlErrorCount];

// ---------------------------------------------------------------------------------------------
// The settings file object: an INI file beside the program file.
// Every read and write goes to the file at the moment it is made.
// ---------------------------------------------------------------------------------------------
class TIniFile {
public:
    explicit TIniFile(QString fileName);
    const QString& FileName() const { return FFileName; }
    // The integer under [section] ident, or `def` when the file, the key or a number is missing.
    int ReadInteger(const QString& section, const QString& ident, int def) const;
    // Writes and syncs at once; raises Exception when the system refuses the write.
    void WriteInteger(const QString& section, const QString& ident, int value);

private:
    QString FFileName;
};

// The number that a settings value holds: decimal (leading zeros included) or, after "0x", "0X"
// or "$", hexadecimal; blanks around it are ignored. Empty when the text is no such number or
// the number does not fit an int.
std::optional<int> ParseIniInteger(const QString& value);

// A second settings object kept in memory (UTF-16 text). It loads its file if present; nothing
// reads or writes it and it is never saved.
class TMemIniFile {
public:
    explicit TMemIniFile(QString fileName);
    const QString& FileName() const { return FFileName; }
    const QString& Text() const { return FText; }

private:
    QString FFileName;
    QString FText;
};

extern TIniFile* IniFile;
extern TMemIniFile* IniFileU;
extern std::mutex* CommonLock; // created with the unit; nothing takes it

// Unit start and end. The settings files lie beside the program file (ProgramFile.h).
void InitUpdCommon();
void FinalizeUpdCommon();

// ---------------------------------------------------------------------------------------------
// Real time: the blocking pause, and the one factor that every real time limit and pause of the
// program is multiplied by (the TCP answer limit, the discovery answer wait, the port-state wait,
// the pauses). It is 1 in the program; tests lower it so that a limit passes quickly.
// ---------------------------------------------------------------------------------------------
void Pause(int ms);
void setTimeScale(double factor);
double timeScale();
// `ms` times the time scale, rounded to whole milliseconds.
int scaledMs(int ms);
// Milliseconds left until `deadline`, rounded up so that a wait for it never ends early; 0 once
// it has passed.
int msUntil(std::chrono::steady_clock::time_point deadline);
