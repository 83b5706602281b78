// Port-state answers of any length: the verdict on a datagram, the record it fills and the rows
// that the "Controller state" window shows for that record.
#include "FuzzInput.h"
#include "PortStateAnswer.h"
#include "updHardware64r.h"

#include <cstring>

namespace {

using fuzz::check;

// Sizes of the wire structures, used as byte thresholds below: under HeaderSize a datagram is
// ignored, HeaderSize plus BlockSize per announced block makes it whole, and above RecordSize it
// is refused for its length.
constexpr size_t HeaderSize = sizeof(TUDP_HEADER);
constexpr size_t BlockSize = sizeof(RND_BLOC_OTHERCONN);
constexpr size_t RecordSize = sizeof(TUDP_RD_OTHER_CONNECT);

// Checks the verdict on a datagram of any length, rule by rule in order of size. Only the verdicts
// other than Ignore and Accept must carry a message, and that message must name the address it was
// given.
void checkVerdict(const std::vector<uint8_t>& datagram) {
    const PortStateVerdict verdict = CheckPortStateAnswer(datagram);
    const size_t n = datagram.size();
    const QString ip = QStringLiteral("10.1.2.3");
    const QString message = PortStateVerdictMessage(verdict, static_cast<int>(n), ip);
    const bool ends = verdict != PortStateVerdict::Ignore && verdict != PortStateVerdict::Accept;
    check(message.isEmpty() != ends, "message of a verdict", message);
    if (ends)
        check(message.contains(ip), "the message names the controller", message);
    if (n < HeaderSize) {
        check(verdict == PortStateVerdict::Ignore, "a datagram under its header is taken");
        return;
    }
    // The announced block word is bytes 4 and 5 taken low byte first; for example, bytes 0x03 0x00
    // give the word 3 before PortStateBlockCount turns it into a count.
    const size_t blocks = PortStateBlockCount(uint16_t(datagram[4] | (datagram[5] << 8)));
    // A datagram holding its header but not every announced block must still be ignored; only past
    // this test is any other verdict required.
    if (n < HeaderSize + BlockSize * blocks) {
        check(verdict == PortStateVerdict::Ignore, "a datagram short of its blocks is taken");
        return;
    }
    check(verdict != PortStateVerdict::Ignore, "a whole datagram is ignored");
    if (n > RecordSize) {
        check(verdict == PortStateVerdict::WrongLength, "an overlong datagram is not refused");
        check(message.contains(QString::number(n)), "the message names the length", message);
        return;
    }
    // Accept is allowed but not required here; when it is given, the first four bytes must be the
    // expected header.
    if (verdict == PortStateVerdict::Accept)
        check(datagram[0] == 0xF2 && datagram[1] == 0 && datagram[2] == PortStateFacility &&
                  datagram[3] == PortStateCmdType,
              "accepted with a wrong header");
}

// The client of a busy block, as its three rows show it.
struct Client {
    uint8_t mac[6] = {};
    uint32_t ip = 0;
    QString port;
};

// A block matches only when its state is one of the two values tested here and its MAC, address
// and port equal the ones read back from the rows. The address compares as four raw bytes, and the
// port as its decimal text.
bool clientOfBlock(const Client& c, const RND_BLOC_OTHERCONN& b) {
    const uint16_t state = b.StateSoc;
    const uint16_t port = b.RemotePort;
    return (state == 12 || state == 0xF0FF) && std::memcmp(c.mac, b.RemoteMAC, 6) == 0 &&
           std::memcmp(&c.ip, b.RemoteIP, 4) == 0 && c.port == QString::number(port);
}

void checkRows(const TUDP_RD_OTHER_CONNECT& record) {
    const QList<PortStateRow> rows = PortStateRows(record);
    check(!rows.isEmpty() && rows[0].PARAM_NAME == LoadStr(sPortsStatus) + QLatin1Char(':'),
          "title row");
    // The record has six block fields, so a larger announced count still looks at only these six.
    const int announced = std::min(PortStateBlockCount(record), 6);
    const RND_BLOC_OTHERCONN blocks[6] = {record.Bloc_1, record.Bloc_2, record.Bloc_3,
                                          record.Bloc_4, record.Bloc_5, record.Bloc_6};
    int shown = 0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const PortStateRow& r = rows[i];
        // Each shown block is counted by its port-type row, so the count can be held against the
        // announced number below.
        if (r.PARAM_NAME == LoadStr(sControllerPortType))
            ++shown;
        if (r.PARAM_NAME != LoadStr(sClientMACAddress))
            continue;
        // The client's MAC, address and port read back as the bytes of a busy block.
        check(i + 2 < rows.size() && rows[i + 1].PARAM_NAME == LoadStr(sClientIPAddress) &&
                  rows[i + 2].PARAM_NAME == LoadStr(sClientPort),
              "client rows");
        Client c;
        HexToMACBytes(MACStrToHex(r.PARAM_VALUE), c.mac);
        c.ip = StrToIPBytes(rows[i + 1].PARAM_VALUE);
        c.port = rows[i + 2].PARAM_VALUE;
        bool found = false;
        // The search stops at the first announced block that matches the client.
        for (int b = 0; b < announced && !found; ++b)
            found = clientOfBlock(c, blocks[b]);
        check(found, "client rows of no busy announced block", r.PARAM_VALUE);
    }
    check(shown <= announced, "more blocks shown than announced");

    // Nothing behind the announced blocks is shown.
    TUDP_RD_OTHER_CONNECT other = record;
    // The bytes past the header and the announced blocks are overwritten with a nonzero pattern;
    // the rows must not change, so nothing past the announced blocks may reach them.
    const size_t used = HeaderSize + BlockSize * static_cast<size_t>(announced);
    std::memset(reinterpret_cast<uint8_t*>(&other) + used, 0xA5, RecordSize - used);
    check(PortStateRows(other) == rows, "bytes behind the announced blocks change the rows");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto datagram = fuzz::exactCopy({data, size});
    checkVerdict(datagram);

    // The record holds the datagram's bytes and zeros behind them.
    const TUDP_RD_OTHER_CONNECT record = PortStateRecord(datagram);
    const auto* r = reinterpret_cast<const uint8_t*>(&record);
    // A short input fills the start of the record and leaves the rest zero, and a long one is cut
    // to RecordSize. For example, a 5-byte input must match in bytes 0 to 4 with zeros after them.
    // The kept == 0 test keeps memcmp away from an empty datagram.
    const size_t kept = std::min(size, RecordSize);
    check(kept == 0 || std::memcmp(r, datagram.data(), kept) == 0, "record bytes");
    for (size_t i = kept; i < RecordSize; ++i)
        check(r[i] == 0, "record tail not zero");
    checkRows(record);
    return 0;
}
