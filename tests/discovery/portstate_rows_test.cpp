// The port-state answer: its record layout, the rules by which a datagram is taken, ignored or
// refused, and the rows that the "Controller state" window shows for it.
#include "PortStateQuery.h"
#include "portstate_helpers.h"
#include "updPortsState_FM.h"

#include <gtest/gtest.h>

#include <ostream>
#include <span>

using namespace portstate;

namespace {

// --- Record layout ---------------------------------------------------------------------------

TEST(PortStateRecord, FieldsSitWhereTheBytesPutThem) {
    // A first block with a distinct value in every field, so a field read from the wrong offset
    // shows up as a wrong number below.
    Block b;
    b.state = 0xF0FF;
    b.localPort = 18902;
    const uint8_t mac[6] = {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};
    std::memcpy(b.mac, mac, 6);
    const uint8_t ip[4] = {0xC0, 0xA8, 0x01, 0x0A};
    std::memcpy(b.ip, ip, 4);
    b.remotePort = 12345;
    Block last;
    last.localPort = 18908;
    // Six blocks of 16 bytes follow the 6-byte header, so 6 + 96 = 102 bytes, and DataSize 0x0060
    // announces the same six; blocks 2 to 5 keep the defaults.
    const QByteArray bytes = answerBytes(0x0060, {b, {}, {}, {}, {}, last});
    ASSERT_EQ(bytes.size(), 102);
    // Inside a block the local port comes after state (2), MAC (6), IP (4) and remote port (2)
    // bytes, so block 1's local port starts at 6 + 14 = 20.
    EXPECT_EQ(static_cast<uint8_t>(bytes[20]), 0xD6); // 18902 arrives as D6 49
    EXPECT_EQ(static_cast<uint8_t>(bytes[21]), 0x49);

    // Reading the fields back from a plain byte copy checks that the struct's layout follows the
    // wire order, with nothing between the fields.
    const TUDP_RD_OTHER_CONNECT r = record(bytes);
    // The first two bytes, F2 00, form one little-endian number, so Facility and CmdType are the
    // single bytes 02 and 01 after them.
    EXPECT_EQ(r.Signature, 0x00F2);
    EXPECT_EQ(r.Facility, 2);
    EXPECT_EQ(r.CmdType, 1);
    // The count comes from DataSize, 0x0060 / 16 = 6, not from the length of the datagram.
    EXPECT_EQ(PortStateBlockCount(r), 6);
    EXPECT_EQ(r.Bloc_1.StateSoc, 0xF0FF);
    EXPECT_EQ(r.Bloc_1.localPort, 18902);
    EXPECT_EQ(r.Bloc_1.RemotePort, 12345);
    // Addresses keep the byte order they were sent in: IP C0 A8 01 0A has C0 at index 0, and the
    // MAC's last sent byte is at index 5.
    EXPECT_EQ(r.Bloc_1.RemoteIP[0], 0xC0);
    EXPECT_EQ(r.Bloc_1.RemoteMAC[5], 0x5F);
    // Block 6 starts at 6 + 5 × 16 = 86 and fills the last 16 of the 102 bytes.
    EXPECT_EQ(r.Bloc_6.localPort, 18908);
}

// The braced uint16_t arguments call the count on a bare DataSize. The count is DataSize / 16
// rounded down, so 0x000F gives 0, 0x001F (31) gives 1 and 0xFFFF gives 4095.
TEST(PortStateRecord, BlockCountIgnoresTheLowFourBits) {
    EXPECT_EQ(PortStateBlockCount(uint16_t{0x0000}), 0);
    EXPECT_EQ(PortStateBlockCount(uint16_t{0x000F}), 0);
    EXPECT_EQ(PortStateBlockCount(uint16_t{0x001F}), 1);
    EXPECT_EQ(PortStateBlockCount(uint16_t{0x0030}), 3);
    EXPECT_EQ(PortStateBlockCount(uint16_t{0x0070}), 7);
    EXPECT_EQ(PortStateBlockCount(uint16_t{0xFFFF}), 4095);
}

// --- Acceptance ------------------------------------------------------------------------------

QByteArray withHeader(const char* head4, uint16_t dataSize, int length) {
    // Any four header bytes, then DataSize low byte first. Resize pads with zeros or cuts, so the
    // length can differ from what DataSize announces.
    QByteArray out(head4, 4);
    putLe16(out, dataSize);
    out.resize(length, '\0');
    return out;
}

struct AcceptCase {
    const char* name;
    QByteArray datagram;
    PortStateVerdict verdict;
    // Lets gtest print the case name in place of the raw datagram bytes.
    friend void PrintTo(const AcceptCase& c, std::ostream* os) { *os << c.name; }
};

class PortStateAcceptance : public ::testing::TestWithParam<AcceptCase> {};

TEST_P(PortStateAcceptance, Verdict) {
    const AcceptCase& c = GetParam();
    // The checker takes the raw bytes as a span, and an empty QByteArray gives a span of size 0.
    const auto* p = reinterpret_cast<const uint8_t*>(c.datagram.constData());
    EXPECT_EQ(CheckPortStateAnswer(std::span(p, static_cast<size_t>(c.datagram.size()))),
              c.verdict);
}

// The header of a valid answer as the record test reads it: signature 0x00F2, facility 2, command
// type 1.
const char* const Good = "\xF2\x00\x02\x01";

// These cases fix the order of the checks. An answer under 6 bytes, or under the 6 + 16 × count
// bytes its DataSize announces, is Ignore. Next, an answer over 102 bytes (the header and six
// blocks) is WrongLength. Then the signature, facility and command type are checked in that order.
// For example, DataSize 0x0030 needs 6 + 48 = 54 bytes: 53 is Ignore, while 54 and 102 are Accept.
// Seven blocks need 118 bytes, so such an answer is Ignore while it is short and WrongLength once
// it is whole, and is never accepted.
INSTANTIATE_TEST_SUITE_P(
    Rules, PortStateAcceptance,
    ::testing::Values(
        AcceptCase{"Empty", QByteArray(), PortStateVerdict::Ignore},
        AcceptCase{"OneByte", QByteArray("\xF2", 1), PortStateVerdict::Ignore},
        AcceptCase{"FiveBytes", QByteArray("\xF1\x00\x02\x01\x00", 5), PortStateVerdict::Ignore},
        AcceptCase{"HeaderOnlyNoBlocks", withHeader(Good, 0, 6), PortStateVerdict::Accept},
        AcceptCase{"ThreeBlocksComplete", withHeader(Good, 0x0030, 54), PortStateVerdict::Accept},
        AcceptCase{"ThreeBlocksCut", withHeader(Good, 0x0030, 38), PortStateVerdict::Ignore},
        AcceptCase{"ThreeBlocksOneByteShort", withHeader(Good, 0x0030, 53),
                   PortStateVerdict::Ignore},
        AcceptCase{"ThreeBlocksExtraBytes", withHeader(Good, 0x0030, 102),
                   PortStateVerdict::Accept},
        AcceptCase{"LowBitsIgnored", withHeader(Good, 0x001F, 22), PortStateVerdict::Accept},
        AcceptCase{"SevenBlocksNeverFit", withHeader(Good, 0x0070, 102), PortStateVerdict::Ignore},
        AcceptCase{"SevenBlocksWhole", withHeader(Good, 0x0070, 118),
                   PortStateVerdict::WrongLength},
        AcceptCase{"OverLong", withHeader(Good, 0, 103), PortStateVerdict::WrongLength},
        // The order of the checks: length, signature, facility, command type.
        AcceptCase{"LengthBeforeSignature", withHeader("\xF1\x00\x03\x02", 0, 103),
                   PortStateVerdict::WrongLength},
        AcceptCase{"RequestEcho", withHeader("\xF1\x00\x02\x01", 0, 6),
                   PortStateVerdict::WrongSignature},
        AcceptCase{"SignatureHighByte", withHeader("\xF2\x01\x02\x01", 0, 6),
                   PortStateVerdict::WrongSignature},
        AcceptCase{"SignatureBeforeFacility", withHeader("\xF1\x00\x03\x02", 0, 6),
                   PortStateVerdict::WrongSignature},
        AcceptCase{"FacilityBeforeCmdType", withHeader("\xF2\x00\x01\x02", 0, 6),
                   PortStateVerdict::WrongFacility},
        AcceptCase{"CmdType", withHeader("\xF2\x00\x02\x02", 0, 6), PortStateVerdict::WrongCmdType},
        AcceptCase{"ShortBeforeSignature", withHeader("\xF1\x00\x03\x02", 0x0010, 21),
                   PortStateVerdict::Ignore}),
    [](const ::testing::TestParamInfo<AcceptCase>& info) { return info.param.name; });

// Each refusal names the controller's address, and WrongLength also gives the byte count. Accept
// and Ignore give no text.
TEST(PortStateAcceptance, MessagesOfTheRefusals) {
    const QString ip = QStringLiteral("10.0.0.5");
    EXPECT_EQ(
        PortStateVerdictMessage(PortStateVerdict::WrongLength, 103, ip),
        QStringLiteral("Wrong length of the response (103 byte), from controller (10.0.0.5)"));
    EXPECT_EQ(PortStateVerdictMessage(PortStateVerdict::WrongSignature, 6, ip),
              QStringLiteral("Wrong SIGNATURE value in controller response 10.0.0.5"));
    EXPECT_EQ(PortStateVerdictMessage(PortStateVerdict::WrongFacility, 6, ip),
              QStringLiteral("Wrong FACILITY value in controller response 10.0.0.5"));
    EXPECT_EQ(PortStateVerdictMessage(PortStateVerdict::WrongCmdType, 6, ip),
              QStringLiteral("Wrong CMDTYPE value in controller response 10.0.0.5"));
    EXPECT_TRUE(PortStateVerdictMessage(PortStateVerdict::Accept, 6, ip).isEmpty());
    EXPECT_TRUE(PortStateVerdictMessage(PortStateVerdict::Ignore, 3, ip).isEmpty());
}

// --- Rows ------------------------------------------------------------------------------------

using Rows = QList<PortStateRow>;

// The heading row: a name with a null value.
const PortStateRow Title{QStringLiteral("TCP/IP ports status:"), QString()};
// A row with both texts null: the separator between port positions.
const PortStateRow Empty{};

// A null name gives a null value, for a position whose port has no type name.
PortStateRow portType(const char* name) {
    return {QStringLiteral("Controller port type"), name ? QString::fromUtf8(name) : QString()};
}
PortStateRow status(const char* text) {
    return {QStringLiteral("Port status"), QString::fromUtf8(text)};
}
// The three client rows in the order shown. The leading space in the MAC label is part of the
// expected text.
Rows client(const char* mac, const char* ip, const char* port) {
    return {{QStringLiteral(" Client MAC-address"), QString::fromUtf8(mac)},
            {QStringLiteral("Client IP-address"), QString::fromUtf8(ip)},
            {QStringLiteral("Client port"), QString::fromUtf8(port)}};
}
Rows cat(std::initializer_list<Rows> parts) {
    Rows out;
    for (const Rows& p : parts)
        out += p;
    return out;
}

// Only the local port and state are set, and the client fields are zero. State 4 reads as
// Available in the cases below.
Block blk(uint16_t port, uint16_t state = 4) {
    Block b;
    b.localPort = port;
    b.state = state;
    return b;
}

Block withClient(Block b) {
    const uint8_t mac[6] = {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};
    const uint8_t ip[4] = {0xC0, 0xA8, 0x01, 0x0A};
    std::memcpy(b.mac, mac, 6);
    std::memcpy(b.ip, ip, 4);
    b.remotePort = 0x3039; // bytes 39 30
    return b;
}

// Every position on the port it may show.
std::vector<Block> allMatching(uint16_t state = 4) {
    // Positions 1 to 6 get 18902, 18906, 18903, 18904, 18905 and 18908. The rows name these ports
    // Control, Monitoring log, Registration log, Indication, Verification and Debug log.
    return {blk(18902, state), blk(18906, state), blk(18903, state),
            blk(18904, state), blk(18905, state), blk(18908, state)};
}

// Each case pairs an answer with the full list of rows expected for it.
struct RowsCase {
    const char* name;
    QByteArray answer;
    Rows rows;
    friend void PrintTo(const RowsCase& c, std::ostream* os) { *os << c.name; }
};

class PortStateRowsTable : public ::testing::TestWithParam<RowsCase> {};

TEST_P(PortStateRowsTable, Rows) {
    const RowsCase& c = GetParam();
    // Only the first DataSize / 16 blocks are read. In these cases state 4 shows Available, 12 Not
    // available and 0xF0FF Closed, and the other states tried (0 and 0x1234) show No information
    // available. Client rows follow only Not available and Closed.
    const Rows got = PortStateRows(record(c.answer));
    // The sizes are checked first, so the loop indexes both lists within range.
    ASSERT_EQ(got.size(), c.rows.size());
    for (qsizetype i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].PARAM_NAME, c.rows[i].PARAM_NAME) << "row " << i;
        EXPECT_EQ(got[i].PARAM_VALUE, c.rows[i].PARAM_VALUE) << "row " << i;
        // Null and empty QStrings compare equal, so nullness is compared on its own to tell a null
        // cell from an empty text.
        EXPECT_EQ(got[i].PARAM_VALUE.isNull(), c.rows[i].PARAM_VALUE.isNull()) << "row " << i;
    }
}

// The row layout the cases fix: the heading, then position 1's rows if its block is on its port.
// Positions 2 to 5 each add an empty row, then that position's rows if it matches. Position 6 adds
// an empty row and its rows only when it matches. With no match this gives the heading and four
// empty rows; with all six matching it gives 1 + 5 × 3 + 2 = 18 rows. Position 5 also accepts
// 18907 as Personalization, and position 6 accepts 18907 as well as 18902 with no type name.
INSTANTIATE_TEST_SUITE_P(
    Answers, PortStateRowsTable,
    ::testing::Values(
        RowsCase{"SixMatchingBlocks", answerBytes(allMatching()),
                 {Title,
                  portType("Control port"), status("Available"), Empty,
                  portType("Monitoring log port"), status("Available"), Empty,
                  portType("Registration log port"), status("Available"), Empty,
                  portType("Indication port"), status("Available"), Empty,
                  portType("Verification port"), status("Available"),
                  Empty, portType("Debug log port"), status("Available")}},
        RowsCase{"OneBlockOnControlPort", answerBytes({blk(18902)}),
                 {Title, portType("Control port"), status("Available"), Empty, Empty, Empty,
                  Empty}},
        RowsCase{"OneBlockOnAnotherPort", answerBytes({blk(18903)}),
                 {Title, Empty, Empty, Empty, Empty}},
        RowsCase{"NoBlocks", answerBytes(0, allMatching()), {Title, Empty, Empty, Empty, Empty}},
        RowsCase{"BlocksBeyondTheCountAreNotRead", answerBytes(0x0020, allMatching()),
                 {Title, portType("Control port"), status("Available"), Empty,
                  portType("Monitoring log port"), status("Available"), Empty, Empty, Empty}},
        RowsCase{"LowBitsOfTheSizeIgnored", answerBytes(0x001F, allMatching()),
                 {Title, portType("Control port"), status("Available"), Empty, Empty, Empty,
                  Empty}},
        RowsCase{"FifthOnMonitoringPortNotShown",
                 answerBytes({blk(18902), blk(18906), blk(18903), blk(18904), blk(18906)}),
                 {Title, portType("Control port"), status("Available"), Empty,
                  portType("Monitoring log port"), status("Available"), Empty,
                  portType("Registration log port"), status("Available"), Empty,
                  portType("Indication port"), status("Available"), Empty}},
        RowsCase{"FifthOnPersonalizationPort",
                 answerBytes({blk(1), blk(1), blk(1), blk(1), blk(18907, 0x1234)}),
                 {Title, Empty, Empty, Empty, Empty, portType("Personalization port"),
                  status("No information available")}},
        RowsCase{"SixthOnControlPortHasNoName",
                 answerBytes({blk(1), blk(1), blk(1), blk(1), blk(1), blk(18902)}),
                 {Title, Empty, Empty, Empty, Empty, Empty, portType(nullptr),
                  status("Available")}},
        RowsCase{"SixthOnPersonalizationPort",
                 answerBytes({blk(1), blk(1), blk(1), blk(1), blk(1), blk(18907)}),
                 {Title, Empty, Empty, Empty, Empty, Empty, portType("Personalization port"),
                  status("Available")}},
        RowsCase{"HeldPortShowsItsClient", answerBytes({withClient(blk(18902, 12))}),
                 cat({{Title, portType("Control port"), status("Not available")},
                      client("0a:1b:2c:3d:4e:5f", "192.168.1.10", "12345"),
                      {Empty, Empty, Empty, Empty}})},
        RowsCase{"ClosedPortShowsItsClient", answerBytes({blk(1), withClient(blk(18906, 0xF0FF))}),
                 cat({{Title, Empty, portType("Monitoring log port"), status("Closed")},
                      client("0a:1b:2c:3d:4e:5f", "192.168.1.10", "12345"),
                      {Empty, Empty, Empty}})},
        RowsCase{"ClientOfAZeroBlock", answerBytes({blk(18902, 12)}),
                 cat({{Title, portType("Control port"), status("Not available")},
                      client("00:00:00:00:00:00", "0.0.0.0", "0"),
                      {Empty, Empty, Empty, Empty}})},
        RowsCase{"AvailablePortHasNoClientRows", answerBytes({withClient(blk(18902, 4))}),
                 {Title, portType("Control port"), status("Available"), Empty, Empty, Empty,
                  Empty}},
        // Unknown states read "No information available" at every position, the first included.
        RowsCase{"UnknownStateFirstPosition", answerBytes({blk(18902, 0)}),
                 {Title, portType("Control port"), status("No information available"), Empty,
                  Empty, Empty, Empty}},
        RowsCase{"HighClientPortIsUnsigned", [] {
                     // A client port of 0xFFFF must show as 65535, read unsigned, while the MAC
                     // and IP stay zero.
                     Block b = blk(18902, 12);
                     b.remotePort = 0xFFFF;
                     return answerBytes({b});
                 }(),
                 cat({{Title, portType("Control port"), status("Not available")},
                      client("00:00:00:00:00:00", "0.0.0.0", "65535"),
                      {Empty, Empty, Empty, Empty}})}),
    [](const ::testing::TestParamInfo<RowsCase>& info) { return info.param.name; });

} // namespace
