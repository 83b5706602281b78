// The simulated controller, TCP side: one controller listening on a loopback address of its own,
// speaking the real command protocol bytes.
//
// It runs on threads of its own (one accepting, one per connection), so the code under test may
// block on its sockets in the calling thread. Answers follow a script per command; every request
// is recorded with its decoded fields, and uploaded blocks are put together into files.
#pragma once

#include "updHardware64r.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace sim {

struct SimSettings {
    QString address = QStringLiteral("127.0.0.2");
    uint8_t ctrlType = 17;
    // The password the controller expects; a session with another one is refused with 0x80.
    QString password;
    // Configuration resources: 0x20 (sent as the numbers of the text in reverse order), 0x21, 1.
    QString firmwareVersion = QStringLiteral("1.2.3.4");
    uint8_t hardwareVersion = 1;
    QString defaultAddress = QStringLiteral("192.168.1.100");
    // Further resources: the value bytes from p3 on.
    std::map<uint8_t, QByteArray> resources;
    // Ports to listen on; empty: 18902, and 19902 for types 10..12.
    std::vector<uint16_t> ports;
};

// How the controller answers one command. Unset fields keep the command's normal answer.
struct SimReply {
    enum class Action {
        Answer,  // answer (after the still-working headers and the delay)
        Silence, // never answer this request; the connection stays open
        Close,   // close the connection instead of answering
        Reset,   // reset the connection instead of answering
    };
    Action action = Action::Answer;
    std::optional<uint8_t> code;     // result code (first data byte)
    std::optional<uint8_t> typeByte; // answer with exactly two data bytes: code and this
    bool replaceData = false;        // send `data` as the whole answer data (code first)
    QByteArray data;
    int stillWorking = 0;                // still-working headers (family 8, type 1) sent first
    int stillWorkingGapMs = 0;           // pause before each still-working header
    int delayMs = 0;                     // pause before the answer
    std::optional<uint8_t> family, type; // header fields other than the request's
    std::optional<uint16_t> dataSize;    // a DataSize field that differs from the data sent
    std::optional<uint16_t> realSize;    // a RealSize field (long form) other than DataSize
    int cutAfter = -1;                   // send only this many bytes of the answer, then close
    bool sendRaw = false;                // send exactly `raw` as the answer
    QByteArray raw;

    void setData(QByteArray bytes) {
        replaceData = true;
        data = std::move(bytes);
    }
    void setRaw(QByteArray bytes) {
        sendRaw = true;
        raw = std::move(bytes);
    }
};

// One request as the controller read it.
struct SimRequest {
    uint16_t port = 0;
    int connection = 0; // number of the connection it came on, from 1
    QByteArray bytes;   // header and data, as received
    uint16_t signature = 0;
    uint16_t check = 0;
    uint8_t family = 0;
    uint8_t type = 0;
    uint16_t dataSize = 0;
    uint16_t realSize = 0;    // long form only
    bool reservedZero = true; // long form: the 6 reserved bytes are 0
    bool checkOk = false;     // the check word matches the session word learnt
    QByteArray data;          // the DataSize bytes after the header

    // Session requests.
    bool session = false;
    uint16_t sessionWord = 0; // learnt from the check word
    uint8_t second = 0, minute = 0, hour = 0, dayOfWeek = 0, day = 0, month = 0, year = 0;
    QByteArray password; // decoded (Windows-1251 bytes)
    bool passwordOk = false;
};

// A file put together from uploaded blocks (lead byte, flag, data).
struct SimFile {
    uint8_t family = 0;
    uint8_t type = 0;
    int lead = -1; // font number or WEB-data lead byte; -1 for firmware
    QByteArray data;
    int blocks = 0;
    bool complete = false; // the last block (flag 2) arrived
};

// The password characters hidden in a scrambled record.
QByteArray decodeCtrlPassword(const TCtrlPassword& record, uint16_t sessionWord);
QByteArray decodeCtrlPassAsk(const TCtrlPassAsk& record, uint16_t sessionWord);

class SimController {
public:
    explicit SimController(SimSettings settings);
    ~SimController();
    SimController(const SimController&) = delete;
    SimController& operator=(const SimController&) = delete;

    // Binds the listening sockets and starts serving. Raises Exception when a port cannot be
    // bound.
    void start();
    // Closes every socket and joins every thread.
    void stop();

    const SimSettings& settings() const { return FSettings; }
    uint16_t mainPort() const;
    bool usesLongHeader() const { return IsLongHeaderType(FSettings.ctrlType); }

    // Scripts. A queued reply serves the next request of that command only; a standing reply
    // serves every request of it that finds no queued one.
    void setReply(uint8_t family, uint8_t type, SimReply reply);
    void queueReply(uint8_t family, uint8_t type, SimReply reply);
    void clearReplies();

    // Records.
    std::vector<SimRequest> requests() const;
    std::vector<SimFile> files() const;
    void clearRecords();
    int connections() const;
    // Waits until `count` requests were recorded; false when `timeoutMs` passed first.
    bool waitForRequests(size_t count, int timeoutMs) const;

    // Called (on a simulator thread) for every request, e.g. to print it.
    void setLogger(std::function<void(const QString&)> logger);

private:
    struct Connection;
    void acceptLoop();
    void serve(int fd, uint16_t port, int number);
    bool waitStop(int ms) const; // true when stopping
    SimReply takeReply(uint8_t family, uint8_t type);
    QByteArray normalData(const SimRequest& request) const;
    QByteArray buildAnswer(const SimRequest& request, const SimReply& reply) const;
    void recordUpload(const SimRequest& request);

    SimSettings FSettings;
    int FStopFd = -1;
    std::vector<std::pair<int, uint16_t>> FListeners;
    std::thread FAcceptThread;
    std::vector<std::unique_ptr<Connection>> FConns; // only the accepting thread touches it

    mutable std::mutex FLock;
    mutable std::condition_variable FChanged;
    std::map<std::pair<uint8_t, uint8_t>, SimReply> FStanding;
    std::map<std::pair<uint8_t, uint8_t>, std::deque<SimReply>> FQueued;
    std::vector<SimRequest> FRequests;
    std::vector<SimFile> FFiles;
    std::map<std::tuple<uint8_t, uint8_t, int>, size_t> FOpenFiles; // file in progress -> index
    int FConnections = 0;
    std::function<void(const QString&)> FLogger;
};

} // namespace sim
