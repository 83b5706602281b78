/*
 * Judges a port-state datagram, copies an accepted one into the answer record and turns that
 * record into the rows of the state window. CheckPortStateAnswer runs its tests in a fixed order,
 * so a datagram too short for the blocks it announces is ignored before any length, signature,
 * facility or command-type refusal. PortStateVerdictMessage gives the text of a refusal,
 * PortStateRecord zero-fills the record behind the datagram's bytes, and PortStateRows reads at
 * most six blocks.
 */
#include "PortStateAnswer.h"

#include "Bytes.h"

#include <QByteArray>
#include <QStringList>

#include <algorithm>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// The checks
// ---------------------------------------------------------------------------------------------
namespace {

constexpr int HeaderSize = static_cast<int>(sizeof(TUDP_HEADER));
constexpr int BlockSize = static_cast<int>(sizeof(RND_BLOC_OTHERCONN));
constexpr int AnswerSize = static_cast<int>(sizeof(TUDP_RD_OTHER_CONNECT));

} // namespace

PortStateVerdict CheckPortStateAnswer(std::span<const uint8_t> datagram) {
    const auto n = static_cast<int64_t>(datagram.size());
    // Below the header, DataSize at bytes 4 and 5 cannot be read, so the datagram is ignored
    // rather than refused.
    if (n < HeaderSize)
        return PortStateVerdict::Ignore;
    const uint8_t* p = datagram.data();
    // DataSize is read little-endian. For example, 0x0060 gives 6 blocks, so the datagram needs at
    // least 6 + 16 * 6 = 102 bytes.
    const int blocks = PortStateBlockCount(readLe16(p + 4));
    if (n < HeaderSize + int64_t{BlockSize} * blocks)
        return PortStateVerdict::Ignore;
    // An accepted datagram therefore holds between 6 + 16 * N and 102 bytes, which limits N to at
    // most six.
    if (n > AnswerSize)
        return PortStateVerdict::WrongLength;
    // The signature is the little-endian word at byte 0, the facility byte 2 and the command type
    // byte 3.
    if (readLe16(p) != UdpSignatureAnswer)
        return PortStateVerdict::WrongSignature;
    if (p[2] != PortStateFacility)
        return PortStateVerdict::WrongFacility;
    if (p[3] != PortStateCmdType)
        return PortStateVerdict::WrongCmdType;
    return PortStateVerdict::Accept;
}

QString PortStateVerdictMessage(PortStateVerdict verdict, int length, const QString& ip) {
    switch (verdict) {
    case PortStateVerdict::Ignore:
    case PortStateVerdict::Accept:
        return {};
    case PortStateVerdict::WrongLength:
        // FmtLoadStr takes C strings, so the length and the address are passed as byte texts.
        return FmtLoadStr(sPortStateWrongLength, QByteArray::number(length).constData(),
                          ip.toUtf8().constData());
    case PortStateVerdict::WrongSignature:
        return LoadStr(sPortStateWrongSignature) + ip;
    case PortStateVerdict::WrongFacility:
        return LoadStr(sPortStateWrongFacility) + ip;
    case PortStateVerdict::WrongCmdType:
        return LoadStr(sPortStateWrongCmdType) + ip;
    }
    // Only a value outside the enumerators reaches this line.
    return {};
}

TUDP_RD_OTHER_CONNECT PortStateRecord(std::span<const uint8_t> datagram) {
    TUDP_RD_OTHER_CONNECT answer;
    // Zeroing first makes every byte past a short datagram read as 0. The copy is capped at the
    // record's size, so a longer span cannot write past it.
    std::memset(&answer, 0, sizeof answer);
    // The copy is skipped for an empty span, so memcpy is never handed its data pointer.
    if (!datagram.empty())
        std::memcpy(&answer, datagram.data(), std::min(datagram.size(), sizeof answer));
    return answer;
}

// ---------------------------------------------------------------------------------------------
// The rows
// ---------------------------------------------------------------------------------------------
namespace {

constexpr uint16_t StateAvailable = 4;
constexpr uint16_t StateNotAvailable = 12;
constexpr uint16_t StateClosed = 0xF0FF;

QString stateText(uint16_t state) {
    switch (state) {
    case StateAvailable:
        return LoadStr(sPortAvailable);
    case StateNotAvailable:
        return LoadStr(sPortNotAvailable);
    case StateClosed:
        return LoadStr(sPortClosed);
    // Any state other than the three named ones shows as having no information.
    default:
        return LoadStr(sPortNoInformation);
    }
}

// The name of a port that the last two positions may describe; null for any other port.
QString laterPortName(uint16_t port, bool debugLog) {
    switch (port) {
    case 18905:
        return LoadStr(sVerificationPort);
    case 18907:
        return LoadStr(sPersonalizationPort);
    case 18908:
        // Port 18908 gets a name only when debugLog is true, which PortStateRows passes for
        // position 6 alone.
        return debugLog ? LoadStr(sDebugLogPort) : QString();
    default:
        return {};
    }
}

// The client of a port: its three rows.
void addPortClientInfo(QList<PortStateRow>& rows, const RND_BLOC_OTHERCONN& b) {
    // Each MAC byte becomes two lowercase hex digits, joined with colons, so 0x0A shows as "0a".
    // The IP bytes are shown in decimal and joined with dots.
    QStringList mac;
    for (uint8_t byte : b.RemoteMAC)
        mac << QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0'));
    QStringList ip;
    for (uint8_t byte : b.RemoteIP)
        ip << QString::number(byte);
    const uint16_t remotePort = b.RemotePort;
    rows.append({LoadStr(sClientMACAddress), mac.join(QLatin1Char(':'))});
    rows.append({LoadStr(sClientIPAddress), ip.join(QLatin1Char('.'))});
    rows.append({LoadStr(sClientPort), QString::number(remotePort)});
}

// The rows of one shown block: its port name, its state and, for a port held or closed, its
// client.
void addBlock(QList<PortStateRow>& rows, const RND_BLOC_OTHERCONN& b, const QString& portName) {
    const uint16_t state = b.StateSoc;
    rows.append({LoadStr(sControllerPortType), portName});
    rows.append({LoadStr(sPortStatus), stateText(state)});
    // Client rows follow only for the states named not available and closed. An available or
    // unknown state shows just its two rows.
    if (state == StateNotAvailable || state == StateClosed)
        addPortClientInfo(rows, b);
}

} // namespace

QList<PortStateRow> PortStateRows(const TUDP_RD_OTHER_CONNECT& answer) {
    QList<PortStateRow> rows;
    rows.append({LoadStr(sPortsStatus) + QLatin1Char(':'), QString()});

    // This is the record's own DataSize. For a record that CheckPortStateAnswer accepted, it is at
    // most 6.
    const int n = PortStateBlockCount(answer);
    const RND_BLOC_OTHERCONN blocks[6] = {answer.Bloc_1, answer.Bloc_2, answer.Bloc_3,
                                          answer.Bloc_4, answer.Bloc_5, answer.Bloc_6};

    // Positions 1 to 4 each describe one port, and each is followed by an empty row.
    struct Fixed {
        uint16_t port;
        StrId name;
    };
    constexpr Fixed fixed[4] = {{18902, sControlPort},
                                {18906, sMonitoringLogPort},
                                {18903, sRegistrationLogPort},
                                {18904, sIndicationPort}};
    // The empty row after each of positions 1 to 4 is added even when the block lies outside the
    // count or its port differs. This keeps four separators in every layout.
    for (int i = 0; i < 4; ++i) {
        // A block is shown only when its position is within the announced count and its localPort
        // is the one fixed for that position.
        if (n >= i + 1 && blocks[i].localPort == fixed[i].port)
            addBlock(rows, blocks[i], LoadStr(fixed[i].name));
        rows.append(PortStateRow{});
    }

    // Position 5: the verification or the personalisation port; no empty row follows.
    if (n >= 5) {
        const uint16_t port = blocks[4].localPort;
        // Position 5 is shown only on 18905 or 18907. On any other port it adds no rows at all.
        if (port == 18905 || port == 18907)
            addBlock(rows, blocks[4], laterPortName(port, false));
    }

    // Position 6: shown on any port, after an empty row; only three ports have a name here.
    if (n >= 6) {
        rows.append(PortStateRow{});
        // Position 6 is shown whatever its port. On a port other than the three named ones, the
        // port-name cell is null.
        addBlock(rows, blocks[5], laterPortName(blocks[5].localPort, true));
    }
    return rows;
}
