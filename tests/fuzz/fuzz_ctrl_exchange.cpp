// The controller's TCP answers to every command, read over a real connection: the fuzz process
// moves itself into a private network namespace, listens on the loopback address at the
// command ports, and for each input connects a client, answers with the input's bytes and runs
// one command (or one of the two answer readers) on the client.
//
// Input: the command, the controller type, a flag byte, two parameters, then the bytes the
// controller sends. The flags: bit 0 the port whose answers have no result code examined, bit 1
// the session's type check; for the bare readers bit 2 raise on error, bit 3 check the type,
// bit 4 keep the header, bit 5 keep the connection open after the answer (else the controller
// closes it once the answer is sent). The parameters: the resource type and number of a
// configuration read; the answer buffer's size and (bit 0 of the second) no time limit for
// ReadCtrlAnswer; the header size and the buffer's size for ReadCtrlData.
//
// Every outcome is held to a model of the answer stream: which exception ends the command (the
// connection closed or silent too early, another command's answer, an answer without data, a
// refused result code), the controller type afterwards, the value read, exactly which bytes the
// command consumed, and the one request it wrote.
#include "AnswerModel.h"
#include "FuzzInput.h"
#include "TcpClient.h"
#include "testenv.h"
#include "updHardware64r.h"

#include <QDateTime>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using fuzz::check;

constexpr const char* PeerAddress = "127.0.0.1";
constexpr int AnswerLimitMs = 5;
constexpr int PeerWaitMs = 2000;
int GListener[2] = {-1, -1}; // CtrlTcpPort, CtrlTcpPortNoCodeCheck

enum class Command : uint8_t {
    StartsSession,
    ReadConfig,
    UplFirmware,
    UplFirmwareOld,
    UplFont,
    UplWebData,
    ClearWebData,
    Format,
    ReadAnswer, // TCtrl::ReadCtrlAnswer on its own
    ReadData,   // TCtrl::ReadCtrlData on its own
    Count
};

int listenOn(uint16_t port) {
    const int fd = testenv::listenTcp(PeerAddress, port, 16);
    if (fd < 0) {
        std::fprintf(stderr, "listening on %s:%u: %s\n", PeerAddress, port, std::strerror(errno));
        std::exit(1);
    }
    return fd;
}

// The controller's side of one connection. Its bytes go out at once, as many as the socket
// takes without waiting; the model reads only what went out.
class Peer {
public:
    Peer(int listener, const std::vector<uint8_t>& answer, bool keepOpen) {
        FFd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        check(FFd >= 0, "accept");
        size_t at = 0;
        while (at < answer.size()) {
            const ssize_t n =
                ::send(FFd, answer.data() + at, answer.size() - at, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n <= 0)
                break;
            at += static_cast<size_t>(n);
        }
        sent.assign(answer.begin(), answer.begin() + static_cast<std::ptrdiff_t>(at));
        if (!keepOpen)
            ::shutdown(FFd, SHUT_WR);
    }
    // Closed with a reset: neither side keeps the connection in TIME_WAIT, so thousands of runs
    // a second never run out of ports.
    ~Peer() {
        const linger reset{1, 0};
        ::setsockopt(FFd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        ::close(FFd);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // What the client wrote: waits until `size` bytes have come or a while has passed, then
    // takes what else is there.
    QByteArray received(qsizetype size) {
        QByteArray got;
        char buf[4096];
        for (;;) {
            const ssize_t n = ::recv(FFd, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0) {
                got.append(buf, n);
                continue;
            }
            if (got.size() >= size)
                return got;
            pollfd p{FFd, POLLIN, 0};
            if (::poll(&p, 1, PeerWaitMs) <= 0)
                return got;
        }
    }

    std::vector<uint8_t> sent;

private:
    int FFd = -1;
};

// How one answer stream must end.
enum class Outcome {
    Ok,
    Silent,       // the stream ended before a whole header or its data: closed or timed out
    OtherCommand, // the first answer that is not "still working" is of another command
    NoData,       // DataSize 0
    Refused,      // the data check refused the answer
    BadRequest,   // refused before anything was sent (type outside both groups, small buffer)
    SmallBuffer,  // the request went out, but its answer's header is larger than the buffer
};

struct Expected {
    Outcome outcome = Outcome::Ok;
    size_t consumed = 0;       // bytes of the stream that the command has read
    std::vector<uint8_t> data; // the answer's data
    uint16_t realSize = 0;
    fuzz::DataVerdict verdict;
};

struct Reading {
    int headerLength = 8;
    uint8_t family = 0;
    uint8_t type = 0;
    bool examineData = true; // the result code is examined (not on the port that skips it)
    bool readsData = true;   // false: the reading ends with the header
    bool zeroDataRefused = true;
    uint8_t ctrlType = 0; // the type the data are checked as
    bool raise = true;
    bool checkType = false;
};

uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

Expected model(const std::vector<uint8_t>& s, const Reading& r) {
    Expected e;
    const auto h = static_cast<size_t>(r.headerLength);
    size_t pos = 0;
    const uint8_t* header = nullptr;
    for (;;) {
        if (s.size() - pos < h) {
            e.outcome = Outcome::Silent;
            return e;
        }
        header = s.data() + pos;
        pos += h;
        if (!(header[4] == CmdFamilyStillWorking && header[5] == CmdTypeStillWorking))
            break;
    }
    e.consumed = pos;
    if (header[4] != r.family || header[5] != r.type) {
        e.outcome = Outcome::OtherCommand;
        return e;
    }
    if (!r.readsData)
        return e;
    const size_t dataSize = le16(header + 6);
    e.realSize = h >= 16 ? le16(header + 8) : 0;
    if (dataSize == 0 && r.zeroDataRefused) {
        e.outcome = Outcome::NoData;
        return e;
    }
    if (s.size() - pos < dataSize) {
        e.outcome = Outcome::Silent;
        return e;
    }
    e.data.assign(s.begin() + static_cast<std::ptrdiff_t>(pos),
                  s.begin() + static_cast<std::ptrdiff_t>(pos + dataSize));
    e.consumed = pos + dataSize;
    e.verdict.typeAfter = r.ctrlType;
    if (r.examineData)
        e.verdict = fuzz::expectedDataVerdict(e.data, r.ctrlType, r.raise, r.checkType);
    if (e.verdict.refused)
        e.outcome = Outcome::Refused;
    return e;
}

// Runs `run` and checks that it ends as the model says.
template <typename Run> void expectOutcome(const Expected& e, bool keepOpen, Run run) {
    try {
        run();
        check(e.outcome == Outcome::Ok, "the command succeeded against its answer");
        return;
    } catch (const TExCtrlError& x) {
        check(e.outcome == Outcome::Refused, "refused", x.Message());
        check(x.ErrorCode == e.verdict.errorCode && x.CtrlTypeOnJumper == e.verdict.jumper,
              "the error's code and type", x.Message());
        return;
    } catch (const TExCtrl& x) {
        check(e.outcome == Outcome::OtherCommand || e.outcome == Outcome::NoData ||
                  e.outcome == Outcome::BadRequest,
              "another command, no data or a refused request", x.Message());
        return;
    } catch (const TExTimeOut& x) {
        check(e.outcome == Outcome::Silent && keepOpen, "timed out", x.Message());
        return;
    } catch (const TcpClientError& x) {
        check(e.outcome == Outcome::Silent && !keepOpen, "connection ended", x.Message());
        return;
    } catch (const Exception& x) {
        check(e.outcome == Outcome::BadRequest || e.outcome == Outcome::SmallBuffer,
              "refused request", x.Message());
        return;
    } catch (const std::exception& x) {
        check(false, "unexpected exception", QString::fromUtf8(x.what()));
    }
}

// After an answer was read (or refused), the client holds exactly the bytes that follow it; after
// a refused request, every byte.
void checkRest(TcpClient& client, const Expected& e, const std::vector<uint8_t>& sent,
               bool keepOpen) {
    if (e.outcome == Outcome::Silent)
        return;
    const size_t rest = sent.size() - e.consumed;
    std::vector<uint8_t> got(rest);
    check(client.ReadBytes(got.data(), rest, PeerWaitMs), "the bytes after the answer are gone");
    check(rest == 0 || std::memcmp(got.data(), sent.data() + e.consumed, rest) == 0,
          "the bytes after the answer");
    if (keepOpen) {
        check(!client.CheckForDataOnSource(0), "more bytes than were sent");
        return;
    }
    try {
        client.CheckForDataOnSource(0);
        check(false, "more bytes than were sent");
    } catch (const TcpClientError&) {
    }
}

struct Case {
    Command command;
    uint8_t ctrlType;
    uint8_t flags;
    uint8_t paramA;
    uint8_t paramB;
};

const QByteArray& block() {
    static const QByteArray b = QByteArray::fromHex("0201a1a2a3a4a5a6a7a8a9aaabacadae");
    return b;
}

// The family and type of a command's request and answer.
std::pair<uint8_t, uint8_t> commandOf(Command c) {
    switch (c) {
    case Command::StartsSession:
        return {CmdFamilyCnfg, CmdTypeStartsSession};
    case Command::ReadConfig:
        return {CmdFamilyDgn, CmdTypeReadConfig};
    case Command::UplFirmware:
    case Command::UplFirmwareOld:
        return {CmdFamilyUpl, CmdTypeUplFirmware};
    case Command::UplFont:
        return {CmdFamilyCnfg, CmdTypeUplOrvanFont};
    case Command::UplWebData:
        return {CmdFamilyCnfg, CmdTypeUplWebData};
    case Command::ClearWebData:
        return {CmdFamilyCnfg, CmdTypeClearWebData};
    case Command::Format:
        return {CmdFamilyDgn, CmdTypeFormat};
    default:
        return {CmdFamilyDgn, CmdTypeReadConfig};
    }
}

// The request a command writes, built as the command builds it.
QByteArray requestOf(const Case& c, uint8_t resType) {
    const uint16_t w = SessionWord;
    switch (c.command) {
    case Command::StartsSession:
        return sessionRequest(w, c.ctrlType, sessionTimeOf(ctrlNow()),
                              TCtrl::StrToCtrlPassword(toAnsiCodePage(QStringLiteral("1234"))));
    case Command::ReadConfig:
        return readConfigRequest(w, c.ctrlType, resType, c.paramB);
    case Command::UplFirmware:
        return firmwareRequest(w, block(), int(block().size()));
    case Command::UplFirmwareOld:
        return firmwareOldRequest(w, block(), int(block().size()));
    case Command::UplFont:
        return fontRequest(w, block(), int(block().size()));
    case Command::UplWebData:
        return webDataRequest(w, block(), int(block().size()));
    case Command::ClearWebData:
        return clearWebDataRequest(w);
    case Command::Format:
        return formatRequest(w, c.ctrlType);
    default:
        return {};
    }
}

uint8_t resTypeOf(uint8_t param) {
    static const uint8_t read[] = {0x01, 0x20, 0x21, 0x19};
    return param < 4 ? read[param] : param;
}

// A command of the controller: its model, its run, its request.
void runCommand(const Case& c, TcpClient& client, Peer& peer, bool port18904) {
    const auto [family, type] = commandOf(c.command);
    const bool grouped = IsShortHeaderType(c.ctrlType) || IsLongHeaderType(c.ctrlType);
    const bool checksGroup = c.command == Command::StartsSession ||
                             c.command == Command::ReadConfig || c.command == Command::Format;
    const bool longForm = IsLongHeaderType(c.ctrlType);
    const uint8_t resType = resTypeOf(c.paramA);

    Reading r;
    r.family = family;
    r.type = type;
    r.ctrlType = c.command == Command::UplFont ? 17 : c.ctrlType;
    r.headerLength = CmdHeaderLength(r.ctrlType);
    r.examineData = !port18904;
    if (c.command == Command::StartsSession)
        r.checkType = c.flags & 2;
    if (c.command == Command::ReadConfig) {
        r.raise = longForm;
        r.checkType = !longForm;
    }
    Expected e;
    if (checksGroup && !grouped)
        e.outcome = Outcome::BadRequest;
    else if (c.command == Command::UplFirmwareOld && r.headerLength > AnswerSizeUploadShort)
        e.outcome = Outcome::SmallBuffer; // the older controllers' command for a newer type
    else
        e = model(peer.sent, r);

    // The value of a configuration read, as the answer's data give it.
    std::optional<QVariant> expectedValue;
    bool valueRefused = false;
    if (c.command == Command::ReadConfig && e.outcome == Outcome::Ok) {
        const int room = (longForm ? AnswerSizeConfigLong : AnswerSizeConfigShort) - r.headerLength;
        const int stored = std::min(static_cast<int>(e.data.size()), room);
        const auto data = fuzz::exactCopy(std::span(e.data).first(static_cast<size_t>(stored)));
        try {
            expectedValue = DecodeCtrlConfig(resType, longForm, data.data(), stored,
                                             static_cast<int>(e.data.size()), e.realSize);
        } catch (const TExCtrl&) {
            valueRefused = true;
            e.outcome = Outcome::BadRequest; // refused as TExCtrl, after the whole answer
        }
    }

    uint8_t ctrlType = c.ctrlType;
    std::optional<QVariant> value;
    expectOutcome(e, false, [&] {
        switch (c.command) {
        case Command::StartsSession:
            TCtrl::CNFG_STARTS_SESSION(client, QStringLiteral("1234"), ctrlType, c.flags & 2);
            break;
        case Command::ReadConfig:
            value = TCtrl::DGN_READ_CONFIG(client, resType, c.paramB, c.ctrlType);
            break;
        case Command::UplFirmware:
            TCtrl::CNFG_UPL_FIRMWARE_MHD37(client, block(), int(block().size()), c.ctrlType);
            break;
        case Command::UplFirmwareOld:
            TCtrl::CNFG_UPL_FIRMWARE_OLD_CTRLS(client, block(), int(block().size()), c.ctrlType);
            break;
        case Command::UplFont:
            TCtrl::CNFG_UPL_ORVAN_FONT(client, block(), int(block().size()), 2);
            break;
        case Command::UplWebData:
            TCtrl::CNFG_UPL_WEB_DATA(client, block(), int(block().size()), c.ctrlType);
            break;
        case Command::ClearWebData:
            TCtrl::CNFG_CLEAR_WEB_DATA(client, c.ctrlType);
            break;
        case Command::Format:
            TCtrl::CTRL_FORMAT(client, c.ctrlType);
            break;
        default:
            break;
        }
    });
    if (e.outcome == Outcome::Ok && c.command == Command::ReadConfig)
        check(value && expectedValue && *value == *expectedValue, "configuration value",
              value ? value->toString() : QString());
    if (c.command == Command::StartsSession &&
        (e.outcome == Outcome::Ok || e.outcome == Outcome::Refused))
        check(ctrlType == e.verdict.typeAfter, "the session's controller type");
    checkRest(client, e, peer.sent, false);
    if (e.outcome == Outcome::BadRequest && !valueRefused)
        check(peer.received(0).isEmpty(), "a refused command sent something");
    else
        check(peer.received(requestOf(c, resType).size()) == requestOf(c, resType),
              "the request on the wire");
}

// ReadCtrlAnswer on its own: any buffer size, any options, a connection left open or closed.
void runReadAnswer(const Case& c, TcpClient& client, Peer& peer, bool port18904, bool keepOpen) {
    const int headerLength = CmdHeaderLength(c.ctrlType);
    const int size = c.paramA % (AnswerSizeMax + 1);
    ReadAnswerOptions options;
    options.pollTimeMs = 1;
    options.raiseOnError = c.flags & 4;
    options.checkType = c.flags & 8;
    options.keepHeader = c.flags & 16;
    options.noTimeLimit = !keepOpen && (c.paramB & 1);

    Reading r;
    r.headerLength = headerLength;
    r.family = CmdFamilyDgn;
    r.type = CmdTypeReadConfig;
    r.examineData = !port18904;
    r.ctrlType = c.ctrlType;
    r.raise = options.raiseOnError;
    r.checkType = options.checkType;
    Expected e;
    if (size < headerLength)
        e.outcome = Outcome::BadRequest;
    else
        e = model(peer.sent, r);

    std::vector<uint8_t> buffer(static_cast<size_t>(size), 0);
    if (size >= headerLength) {
        buffer[4] = r.family;
        buffer[5] = r.type;
    }
    uint8_t ctrlType = c.ctrlType;
    int stored = -1;
    expectOutcome(e, keepOpen, [&] {
        stored = TCtrl::ReadCtrlAnswer(client, buffer.data(), size, ctrlType, options);
    });
    if (e.outcome == Outcome::Ok || e.outcome == Outcome::Refused)
        check(ctrlType == e.verdict.typeAfter, "the controller type after the answer");
    if (e.outcome == Outcome::Ok) {
        // The data that fit, behind the header or in its place.
        const size_t fit = std::min(e.data.size(), static_cast<size_t>(size - headerLength));
        check(stored == static_cast<int>(fit), "stored byte count");
        const size_t at = options.keepHeader ? static_cast<size_t>(headerLength) : 0;
        check(fit == 0 || std::memcmp(buffer.data() + at, e.data.data(), fit) == 0, "stored data");
    }
    checkRest(client, e, peer.sent, keepOpen);
}

// ReadCtrlData on its own: one wait, then the header and its data over the buffer.
void runReadData(const Case& c, TcpClient& client, Peer& peer, bool keepOpen) {
    static const int headerSizes[] = {8, 16, 4, 12};
    const int headerSize = headerSizes[c.paramA & 3];
    const int size = c.paramB % (AnswerSizeMax + 1);
    const uint8_t expectedHeader[8] = {0xF2, 0, 0, 0, CmdFamilyDgn, CmdTypeReadConfig, 0, 0};

    Reading r;
    r.headerLength = headerSize;
    r.family = CmdFamilyDgn;
    r.type = CmdTypeReadConfig;
    r.examineData = false;
    r.zeroDataRefused = false;
    r.ctrlType = c.ctrlType;
    // Outside both groups only the header is read.
    const bool grouped = IsShortHeaderType(c.ctrlType) || IsLongHeaderType(c.ctrlType);
    r.readsData = grouped;
    Expected e;
    if (headerSize < 8 || size < headerSize)
        e.outcome = Outcome::BadRequest;
    else
        e = model(peer.sent, r);

    std::vector<uint8_t> buffer(static_cast<size_t>(size), 0);
    int got = -1;
    expectOutcome(e, keepOpen, [&] {
        got = TCtrl::ReadCtrlData(client, buffer.data(), size, headerSize, AnswerLimitMs,
                                  c.ctrlType, expectedHeader);
    });
    if (e.outcome == Outcome::Ok) {
        if (!grouped) {
            check(got == headerSize, "a type outside the groups returns the header size");
        } else {
            const size_t fit = std::min(e.data.size(), static_cast<size_t>(size));
            check(got == static_cast<int>(fit), "stored byte count");
            check(fit == 0 || std::memcmp(buffer.data(), e.data.data(), fit) == 0, "stored data");
        }
    }
    checkRest(client, e, peer.sent, keepOpen);
}

} // namespace

void fuzz::setUp() {
    QString why;
    if (!testenv::enterPrivateNetwork(&why)) {
        std::fprintf(stderr, "no private network namespace: %s\n", why.toUtf8().constData());
        std::exit(1);
    }
    GListener[0] = listenOn(CtrlTcpPort);
    GListener[1] = listenOn(CtrlTcpPortNoCodeCheck);
    // Every real limit scaled down so that the answer limit is AnswerLimitMs; pauses shrink alike.
    setTimeScale(static_cast<double>(AnswerLimitMs) / CtrlAnswerTimeLimitMs);
    setCtrlRandomSource([] { return 0.5; });
    setCtrlClock([] { return QDateTime(QDate(2026, 3, 1), QTime(13, 45, 7)); });
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    Case c;
    c.command = static_cast<Command>(in.u8() % static_cast<uint8_t>(Command::Count));
    c.ctrlType = in.u8();
    c.flags = in.u8();
    c.paramA = in.u8();
    c.paramB = in.u8();
    const std::vector<uint8_t> answer = in.rest();

    const bool port18904 = c.flags & 1;
    const bool bare = c.command == Command::ReadAnswer || c.command == Command::ReadData;
    const bool keepOpen = bare && (c.flags & 32);
    TcpClient client(QString::fromLatin1(PeerAddress),
                     port18904 ? CtrlTcpPortNoCodeCheck : CtrlTcpPort);
    client.SetConnectTimeoutMs(PeerWaitMs);
    client.Connect();
    Peer peer(GListener[port18904 ? 1 : 0], answer, keepOpen);
    switch (c.command) {
    case Command::ReadAnswer:
        runReadAnswer(c, client, peer, port18904, keepOpen);
        break;
    case Command::ReadData:
        runReadData(c, client, peer, keepOpen);
        break;
    default:
        runCommand(c, client, peer, port18904);
    }
    return 0;
}
