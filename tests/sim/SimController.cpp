/*
 * Simulates a controller over TCP. start opens an eventfd as the stop signal and one listening
 * socket per port, then an accept thread polls them and starts one thread per connection running
 * serve. serve reads each header and its data and learns the session word from the session-start
 * request. It checks the password, takes the scripted reply (queued before standing), records the
 * request and any upload block under FLock and wakes waiters. It then sends an answer built from
 * the command's normal data with the reply's overrides. Every blocking wait also polls the stop
 * eventfd, so stop can wake all threads before joining them.
 */
#include "SimController.h"

#include "Bytes.h"
#include "testenv.h"

#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sim {

namespace {

// Little-endian 16-bit access at a byte offset; the caller keeps `at + 2` within the array.
void put16(QByteArray& b, int at, uint16_t v) {
    writeLe16(b.data() + at, v);
}

uint16_t get16(const QByteArray& b, int at) {
    return readLe16(b.constData() + at);
}

// Each character spans two bytes: the low 5 bits of pw[j] become its top bits and the top 3 bits
// of pw[j-1] its bottom bits, so offset must be at least 1. The key alternates between bytes of
// the session word: for 0x1234, the first, third and later odd characters use 0x34 and the even
// ones 0x12. Out-of-range offset or length gives an empty result.
QByteArray decodeScrambled(const uint8_t* pw, int size, int offset, int length,
                           uint16_t sessionWord) {
    QByteArray out;
    if (offset < 1 || length < 0 || offset + length > size)
        return out;
    for (int i = 1; i <= length; ++i) {
        const int j = offset + i - 1;
        const uint8_t original = static_cast<uint8_t>((pw[j] << 3) | (pw[j - 1] >> 5));
        const uint8_t key = (i % 2 == 1) ? uint8_t(sessionWord & 0xFF) : uint8_t(sessionWord >> 8);
        out.append(char(original ^ key));
    }
    return out;
}

// Lowercase with no padding: 10 gives "0xa".
QString hex(uint16_t v) {
    return QStringLiteral("0x%1").arg(v, 0, 16);
}

} // namespace

// The size of the whole array bounds the offset and length read from the record, so a bad record
// decodes to nothing rather than reading past it.
QByteArray decodeCtrlPassword(const TCtrlPassword& record, uint16_t sessionWord) {
    return decodeScrambled(record.Password, sizeof record.Password, record.Offset, record.Length,
                           sessionWord);
}

QByteArray decodeCtrlPassAsk(const TCtrlPassAsk& record, uint16_t sessionWord) {
    return decodeScrambled(record.Password, sizeof record.Password, record.Offset, record.Length,
                           sessionWord);
}

// The thread sets `done` as its last step, after closing its socket, so the accept loop can join
// it without waiting. The flag is shared so the thread's lambda holds its own reference.
struct SimController::Connection {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
};

// Default ports are CtrlTcpPort, plus CtrlTcpPortEx for types 10 to 12. Ports given in the
// settings are used as they are, and mainPort is the first of them.
SimController::SimController(SimSettings settings) : FSettings(std::move(settings)) {
    if (FSettings.ports.empty()) {
        FSettings.ports.push_back(CtrlTcpPort);
        if (FSettings.ctrlType >= 10 && FSettings.ctrlType <= 12)
            FSettings.ports.push_back(CtrlTcpPortEx);
    }
}

SimController::~SimController() {
    stop();
}

uint16_t SimController::mainPort() const {
    return FSettings.ports.front();
}

// A second call while running does nothing. errno is saved before stop because stop's close calls
// may change it. stop also closes the listeners opened so far, and the accept thread starts only
// after every listener exists.
void SimController::start() {
    if (FStopFd >= 0)
        return;
    FStopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (FStopFd < 0)
        throw Exception(QStringLiteral("simulated controller: eventfd: ") +
                        QString::fromLocal8Bit(std::strerror(errno)));
    for (const uint16_t port : FSettings.ports) {
        const int fd = testenv::listenTcp(FSettings.address.toUtf8().constData(), port, 16);
        if (fd < 0) {
            const int err = errno;
            stop();
            throw Exception(QStringLiteral("simulated controller: cannot listen on %1:%2: %3")
                                .arg(FSettings.address)
                                .arg(port)
                                .arg(QString::fromLocal8Bit(std::strerror(err))));
        }
        FListeners.emplace_back(fd, port);
    }
    FAcceptThread = std::thread([this] { acceptLoop(); });
}

// The eventfd is never read, so after this write it stays readable and every poll watching it
// returns. The accept thread is joined first so it cannot add connections while they are joined.
// The stop fd is closed last because the threads poll it until they exit.
void SimController::stop() {
    if (FStopFd < 0)
        return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(FStopFd, &one, sizeof one);
    if (FAcceptThread.joinable())
        FAcceptThread.join();
    for (auto& c : FConns)
        if (c->thread.joinable())
            c->thread.join();
    FConns.clear();
    for (auto& [fd, port] : FListeners)
        ::close(fd);
    FListeners.clear();
    ::close(FStopFd);
    FStopFd = -1;
}

// A negative time is clamped to 0, which only checks the signal instead of waiting forever; a poll
// error also returns false.
bool SimController::waitStop(int ms) const {
    pollfd p{FStopFd, POLLIN, 0};
    const int n = ::poll(&p, 1, std::max(ms, 0));
    return n > 0;
}

// Slot 0 is the stop fd and slot i is listener i-1. The one-second timeout lets ended connections
// be joined even when no new one arrives.
void SimController::acceptLoop() {
    std::vector<pollfd> fds;
    fds.push_back({FStopFd, POLLIN, 0});
    for (auto& [fd, port] : FListeners)
        fds.push_back({fd, POLLIN, 0});
    for (;;) {
        const int n = ::poll(fds.data(), fds.size(), 1000);
        if (n < 0 && errno != EINTR)
            return;
        if (fds[0].revents)
            return;
        // Join the connections that have ended.
        std::erase_if(FConns, [](std::unique_ptr<Connection>& c) {
            if (!c->done->load())
                return false;
            c->thread.join();
            return true;
        });
        for (size_t i = 1; i < fds.size(); ++i) {
            if (!(fds[i].revents & POLLIN))
                continue;
            const int fd = ::accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            int number;
            {
                std::lock_guard lock(FLock);
                // Numbers start at 1 and are taken under FLock because connections() reads the
                // count from other threads.
                number = ++FConnections;
            }
            auto c = std::make_unique<Connection>();
            const uint16_t port = FListeners[i - 1].second;
            // The connection thread closes its own socket once serve returns, whatever the reason.
            c->thread = std::thread([this, fd, port, number, done = c->done] {
                serve(fd, port, number);
                ::close(fd);
                done->store(true);
            });
            FConns.push_back(std::move(c));
        }
    }
}

namespace {

// Reads exactly `size` bytes unless the connection ends or the simulator stops.
bool readExact(int fd, int stopFd, char* dst, int size) {
    // Both fds are polled with no timeout. recv returning 0 (peer closed) or an error ends the
    // read, and partial reads are accumulated until `size` bytes arrive.
    while (size > 0) {
        pollfd p[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (p[1].revents)
            return false;
        const ssize_t n = ::recv(fd, dst, static_cast<size_t>(size), 0);
        if (n <= 0)
            return false;
        dst += n;
        size -= static_cast<int>(n);
    }
    return true;
}

bool sendAll(int fd, int stopFd, const char* p, int size) {
    while (size > 0) {
        // Sending without blocking means a full socket buffer never hides a stop request: on
        // EAGAIN the loop waits for POLLOUT or the stop fd. MSG_NOSIGNAL turns a closed peer into
        // an error instead of SIGPIPE.
        const ssize_t n = ::send(fd, p, static_cast<size_t>(size), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            p += n;
            size -= static_cast<int>(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd q[2] = {{fd, POLLOUT, 0}, {stopFd, POLLIN, 0}};
            ::poll(q, 2, -1);
            if (q[1].revents)
                return false;
            continue;
        }
        return false;
    }
    return true;
}

} // namespace

QByteArray SimController::normalData(const SimRequest& r) const {
    if (r.family == CmdFamilyCnfg && r.type == CmdTypeStartsSession)
        return QByteArray(1, char(r.passwordOk ? 0x00 : 0x80));
    if (r.family == CmdFamilyDgn && r.type == CmdTypeReadConfig) {
        const uint8_t res = r.data.isEmpty() ? 0 : uint8_t(r.data[0]);
        QByteArray values;
        if (auto it = FSettings.resources.find(res); it != FSettings.resources.end()) {
            values = it->second;
        } else if (res == 0x20) {
            const QStringList parts = FSettings.firmwareVersion.split(QLatin1Char('.'));
            for (auto it2 = parts.crbegin(); it2 != parts.crend(); ++it2)
                values.append(char(it2->toInt()));
        } else if (res == 0x21) {
            values.append(char(FSettings.hardwareVersion));
        } else if (res == 0x01) {
            for (const QString& part : FSettings.defaultAddress.split(QLatin1Char('.')))
                values.append(char(part.toInt()));
        } else {
            return QByteArray(1, char(0x04)); // wrong resource type
        }
        return QByteArray(3, '\0') + values;
    }
    return QByteArray(1, '\0');
}

// sendRaw bypasses everything. With replaceData, the code and typeByte overrides are not applied;
// typeByte cuts the data to the code and that byte. The check word is echoed, and DataSize and
// RealSize default to the real data length. Example: resource 0x21 with hardware version 1 gives
// data 00 00 00 01, so DataSize is 4.
QByteArray SimController::buildAnswer(const SimRequest& r, const SimReply& reply) const {
    if (reply.sendRaw)
        return reply.raw;
    QByteArray data = normalData(r);
    if (reply.replaceData) {
        data = reply.data;
    } else {
        if (reply.code)
            data[0] = char(*reply.code);
        if (reply.typeByte)
            data = QByteArray(1, data[0]) + QByteArray(1, char(*reply.typeByte));
    }
    const int headerLen = CmdHeaderLength(FSettings.ctrlType);
    QByteArray answer(headerLen, '\0');
    put16(answer, 0, CmdSignatureAnswer);
    put16(answer, 2, r.check);
    answer[4] = char(reply.family.value_or(r.family));
    answer[5] = char(reply.type.value_or(r.type));
    const uint16_t dataSize = reply.dataSize.value_or(static_cast<uint16_t>(data.size()));
    put16(answer, 6, dataSize);
    // Only the 16-byte header has RealSize at bytes 8 and 9; its reserved bytes 10 to 15 stay
    // zero.
    if (headerLen == 16)
        put16(answer, 8, reply.realSize.value_or(static_cast<uint16_t>(data.size())));
    return answer + data;
}

void SimController::serve(int fd, uint16_t port, int number) {
    const int headerLen = CmdHeaderLength(FSettings.ctrlType);
    const QByteArray expectedPassword = toAnsiCodePage(FSettings.password);
    // The session word starts at 0 for each connection, so a request before the session start
    // passes the check only when its check word equals the command itself.
    uint16_t sessionWord = 0;
    for (;;) {
        QByteArray header(headerLen, '\0');
        if (!readExact(fd, FStopFd, header.data(), headerLen))
            return;
        SimRequest r;
        r.port = port;
        r.connection = number;
        r.signature = get16(header, 0);
        r.check = get16(header, 2);
        r.family = uint8_t(header[4]);
        r.type = uint8_t(header[5]);
        r.dataSize = get16(header, 6);
        if (headerLen == 16) {
            r.realSize = get16(header, 8);
            r.reservedZero = header.mid(10, 6) == QByteArray(6, '\0');
        }
        // The data length comes from the header's DataSize, up to 65535 bytes.
        r.data = QByteArray(r.dataSize, '\0');
        if (!readExact(fd, FStopFd, r.data.data(), r.dataSize))
            return;
        r.bytes = header + r.data;

        const uint16_t command = static_cast<uint16_t>((r.family << 8) | r.type);
        if (r.family == CmdFamilyCnfg && r.type == CmdTypeStartsSession) {
            r.session = true;
            // Since the word is check XOR command, checkOk is always true for the session-start
            // request itself; only later requests test it.
            sessionWord = r.check ^ command;
            r.sessionWord = sessionWord;
            // Needs 7 date and time bytes followed by the whole password record. Shorter data
            // leaves passwordOk false, so the normal answer refuses the session with 0x80.
            if (r.data.size() >= 7 + int(sizeof(TCtrlPassword))) {
                const auto* d = reinterpret_cast<const uint8_t*>(r.data.constData());
                r.second = d[0];
                r.minute = d[1];
                r.hour = d[2];
                r.dayOfWeek = d[3];
                r.day = d[4];
                r.month = d[5];
                r.year = d[6];
                TCtrlPassword pw;
                std::memcpy(&pw, d + 7, sizeof pw);
                r.password = decodeCtrlPassword(pw, sessionWord);
                // A length over CtrlPasswordMaxLength fails even when the decoded text matches.
                r.passwordOk = pw.Length <= CtrlPasswordMaxLength && r.password == expectedPassword;
            }
        }
        r.checkOk = r.check == (command ^ sessionWord);

        // The request is recorded and waiters are woken before any still-working header or delay,
        // so waitForRequests can return while the answer is still pending.
        const SimReply reply = takeReply(r.family, r.type);
        std::function<void(const QString&)> logger;
        {
            std::lock_guard lock(FLock);
            FRequests.push_back(r);
            recordUpload(r);
            // The logger is copied under FLock and called outside it, so a slow logger does not
            // block other connections or the test thread.
            logger = FLogger;
        }
        FChanged.notify_all();
        if (logger) {
            QString line = QStringLiteral("%1:%2 #%3 family %4 type %5 DataSize %6 check %7")
                               .arg(FSettings.address)
                               .arg(port)
                               .arg(number)
                               .arg(r.family)
                               .arg(hex(r.type))
                               .arg(r.dataSize)
                               .arg(r.checkOk ? QStringLiteral("ok") : QStringLiteral("WRONG"));
            if (r.session)
                line += QStringLiteral(", session word %1, password %2")
                            .arg(hex(r.sessionWord))
                            .arg(r.passwordOk ? QStringLiteral("ok") : QStringLiteral("WRONG"));
            logger(line);
        }

        // Each still-working header follows its own pause, echoes the request's check word, and
        // has DataSize 0.
        for (int i = 0; i < reply.stillWorking; ++i) {
            if (waitStop(reply.stillWorkingGapMs))
                return;
            QByteArray busy(headerLen, '\0');
            put16(busy, 0, CmdSignatureAnswer);
            put16(busy, 2, r.check);
            busy[4] = char(CmdFamilyStillWorking);
            busy[5] = char(CmdTypeStillWorking);
            if (!sendAll(fd, FStopFd, busy.constData(), int(busy.size())))
                return;
        }
        if (waitStop(reply.delayMs))
            return;
        switch (reply.action) {
        case SimReply::Action::Silence:
            // The request stays unanswered while the loop goes on to read the next one.
            continue;
        case SimReply::Action::Close:
            return;
        case SimReply::Action::Reset: {
            // Linger with a zero timeout makes the close after serve returns reset the connection
            // instead of closing it normally.
            const linger l{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
            return;
        }
        case SimReply::Action::Answer:
            break;
        }
        const QByteArray answer = buildAnswer(r, reply);
        // Sends at most `cutAfter` bytes of the answer and then closes; 0 sends nothing.
        if (reply.cutAfter >= 0) {
            sendAll(fd, FStopFd, answer.constData(), std::min(reply.cutAfter, int(answer.size())));
            return;
        }
        if (!sendAll(fd, FStopFd, answer.constData(), int(answer.size())))
            return;
    }
}

// Firmware blocks are a flag and then data; web-data and font blocks put a lead byte before the
// flag. In the long form, only the first RealSize bytes count when RealSize is below DataSize.
// Flag 1 starts a new file even if one is open, and the old file stays incomplete. Any other flag,
// such as 0, appends, and flag 2 marks the file complete. Called under FLock.
void SimController::recordUpload(const SimRequest& r) {
    const bool firmware = r.family == CmdFamilyUpl && r.type == CmdTypeUplFirmware;
    const bool withLead =
        r.family == CmdFamilyCnfg && (r.type == CmdTypeUplWebData || r.type == CmdTypeUplOrvanFont);
    if (!firmware && !withLead)
        return;
    const bool longForm = CmdHeaderLength(FSettings.ctrlType) == 16;
    const QByteArray block = longForm ? r.data.left(std::min<int>(r.realSize, r.dataSize)) : r.data;
    const int flagAt = withLead ? 1 : 0;
    if (block.size() <= flagAt)
        return;
    const int lead = withLead ? uint8_t(block[0]) : -1;
    const uint8_t flag = uint8_t(block[flagAt]);
    // The lead byte is part of the key, so uploads to different fonts build separate files.
    const auto key = std::make_tuple(r.family, r.type, lead);
    auto open = FOpenFiles.find(key);
    if (flag == 1 || open == FOpenFiles.end()) {
        SimFile f;
        f.family = r.family;
        f.type = r.type;
        f.lead = lead;
        FFiles.push_back(f);
        // An index is stored rather than a pointer because later push_back calls may move FFiles.
        FOpenFiles[key] = FFiles.size() - 1;
        open = FOpenFiles.find(key);
    }
    SimFile& f = FFiles[open->second];
    f.data += block.mid(flagAt + 1);
    ++f.blocks;
    // Example: blocks with flag 1 "ab", flag 0 "cd" and flag 2 "ef" give data "abcdef", 3 blocks,
    // and complete.
    if (flag == 2) {
        f.complete = true;
        FOpenFiles.erase(open);
    }
}

// A queued reply is used once, first in first out. The standing reply is copied and stays in
// place, and without either the default reply answers normally.
SimReply SimController::takeReply(uint8_t family, uint8_t type) {
    std::lock_guard lock(FLock);
    const auto key = std::make_pair(family, type);
    if (auto q = FQueued.find(key); q != FQueued.end() && !q->second.empty()) {
        SimReply r = std::move(q->second.front());
        q->second.pop_front();
        return r;
    }
    if (auto s = FStanding.find(key); s != FStanding.end())
        return s->second;
    return SimReply{};
}

void SimController::setReply(uint8_t family, uint8_t type, SimReply reply) {
    std::lock_guard lock(FLock);
    FStanding[{family, type}] = std::move(reply);
}

void SimController::queueReply(uint8_t family, uint8_t type, SimReply reply) {
    std::lock_guard lock(FLock);
    FQueued[{family, type}].push_back(std::move(reply));
}

void SimController::clearReplies() {
    std::lock_guard lock(FLock);
    FStanding.clear();
    FQueued.clear();
}

// Returns a copy taken under FLock, so the caller can read it while connections keep recording.
std::vector<SimRequest> SimController::requests() const {
    std::lock_guard lock(FLock);
    return FRequests;
}

std::vector<SimFile> SimController::files() const {
    std::lock_guard lock(FLock);
    return FFiles;
}

// Open-file indices are cleared with FFiles because they would point into the emptied vector; the
// connection count is kept.
void SimController::clearRecords() {
    std::lock_guard lock(FLock);
    FRequests.clear();
    FFiles.clear();
    FOpenFiles.clear();
}

int SimController::connections() const {
    std::lock_guard lock(FLock);
    return FConnections;
}

// Counts the requests recorded since the last clearRecords, and is woken by serve after each one.
bool SimController::waitForRequests(size_t count, int timeoutMs) const {
    std::unique_lock lock(FLock);
    return FChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return FRequests.size() >= count; });
}

// Takes effect from the next request; serve copies the logger for each request.
void SimController::setLogger(std::function<void(const QString&)> logger) {
    std::lock_guard lock(FLock);
    FLogger = std::move(logger);
}

} // namespace sim
