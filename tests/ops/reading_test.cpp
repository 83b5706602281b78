// Reading firmware versions and default IP addresses from simulated controllers on loopback,
// through the operation classes and a window made of plain data.
#include "CtrlSession.h"
#include "OpsFixture.h"
#include "ReadingOps.h"
#include "updSockets.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The status a line ends with after its firmware version was read. Several tests compare a line's
// statuses against it.
const QString Ok = QString::fromUtf16(u"Firmware version - \u041E\u041A");

// Each simulated controller listens on its own 127.0.0.n loopback address and is listed as a line
// in the plain-data window. Operations therefore talk over real sockets, while their results land
// in window fields the tests read back.
class Reading : public LoopbackOpsTest {
protected:
    // A simulated controller at 127.0.0.`n` and its line in the window.
    sim::SimController& controller(int n, uint8_t type, const QString& version, uint8_t updType = 0,
                                   int hardware = 1) {
        sim::SimSettings s;
        s.hardwareVersion = uint8_t(hardware);
        s.address = QStringLiteral("127.0.0.%1").arg(n);
        s.ctrlType = type;
        s.firmwareVersion = version;
        s.defaultAddress = QStringLiteral("192.168.1.%1").arg(n);
        return start(s, updType);
    }
    // Requests of one command that a controller received.
    static int requestsOf(const sim::SimController& c, uint8_t resource) {
        // Counts only diagnostic read-config requests whose first data byte is the resource asked
        // for. A request with empty data is skipped before data[0] is looked at.
        int n = 0;
        for (const sim::SimRequest& r : c.requests())
            n += r.family == CmdFamilyDgn && r.type == CmdTypeReadConfig && !r.data.isEmpty() &&
                 uint8_t(r.data[0]) == resource;
        return n;
    }
    void readVersions() {
        // ready() must succeed before run(); with an empty list it refuses and shows a box
        // instead.
        ReadFirmwareVersions op(main.context());
        ASSERT_TRUE(op.ready());
        op.run();
    }
    // Runs the default-address reading through the shared runs<> helper and returns whether it was
    // carried out.
    bool readAddresses() { return runs<ReadFactoryIPAddresses>(main); }
};

TEST_F(Reading, VersionsLineByLineWithAnUnreachableController) {
    // Three lines: reachable, a loopback address with no listener, and reachable again. The middle
    // one fails to connect while the third is still read, so a failure stops only its own line.
    controller(2, 17, QStringLiteral("1.2.3.4"));
    main.window.addLine(QStringLiteral("127.0.0.9"), 16); // nothing listens there
    controller(4, 64, QStringLiteral("2.0.0.200"));
    // Stale text in the middle line's factory-IP cell shows that reading versions empties that
    // column on every line, including one that fails.
    main.window.lines[1].subItems[SubItemFactoryIP] = QStringLiteral("old");
    readVersions();

    // Every line is selected in turn while it is worked on.
    EXPECT_EQ(main.window.selections, std::vector<int>({0, 1, 2}));
    // A line's statuses start with an empty one, then the session texts, then the result. The
    // unreachable line goes from the empty status straight to its connection error.
    EXPECT_EQ(main.window.lines[0].statuses,
              QStringList({QString(), "Connecting...", "Start session - OK", Ok}));
    EXPECT_EQ(main.window.lines[1].statuses,
              QStringList({QString(), "Connection failure, connecting to 127.0.0.9:18902 failed: "
                                      "connection refused"}));
    EXPECT_EQ(main.window.column(SubItemVersion), QStringList({"1.2.3.4", "", "2.0.0.200"}));
    EXPECT_EQ(main.window.column(SubItemFactoryIP), QStringList({"", "", ""}));
    const TCtrl& first = *main.window.lineCtrl(0);
    EXPECT_EQ(first.FVersion, "1.2.3.4");
    EXPECT_EQ(first.FVersionInteger, 0x04030201);
    // The fourth number in the top byte, zero-extended: no sign.
    EXPECT_EQ(main.window.lineCtrl(2)->FVersionInteger, int64_t(0xC8000002));
    // One pause of 1000 is recorded for the whole run, not one per line.
    EXPECT_EQ(main.window.pauses, std::vector<int>({1000}));
    // After the run the session error code is 0 and the shared client is no longer connected.
    EXPECT_EQ(main.connectCtrlErrorCode, 0);
    EXPECT_FALSE(main.client18902.Connected());

    // The second line has no version: the addresses are refused and that line is selected.
    main.window.selections.clear();
    EXPECT_FALSE(readAddresses());
    ASSERT_EQ(main.window.boxes.size(), 1u);
    EXPECT_EQ(main.window.boxes[0].text,
              "Firmware versions are required for identifying of default IP-addresses");
    EXPECT_EQ(main.window.boxes[0].caption, "Message");
    EXPECT_EQ(main.window.boxes[0].flags, 0x40u);
    EXPECT_EQ(main.window.selections, std::vector<int>({1}));
    EXPECT_EQ(main.window.journal.last(), "select 1 (only)"); // no focus, no scrolling
    // These are the two requests of the versions reading; the refused address reading sent nothing
    // more.
    EXPECT_EQ(sims[0]->requests().size(), 2u);                // nothing more was asked
}

TEST_F(Reading, AddressesWithoutMovingTheSelection) {
    controller(2, 3, QStringLiteral("1.0.0.1"));
    controller(3, 40, QStringLiteral("1.0.0.2"));
    readVersions();
    // Selections and pauses are cleared so that what follows is the address reading's alone.
    main.window.selections.clear();
    main.window.pauses.clear();
    ASSERT_TRUE(readAddresses());
    // Unlike the versions reading, the address reading selects no line.
    EXPECT_TRUE(main.window.selections.empty());
    EXPECT_EQ(main.window.column(SubItemFactoryIP), QStringList({"192.168.1.2", "192.168.1.3"}));
    EXPECT_EQ(main.window.column(SubItemVersion), QStringList({"1.0.0.1", "1.0.0.2"}));
    // mid(4) skips the four statuses left by the versions reading. The address reading then adds
    // its own empty status, the session texts and its result.
    EXPECT_EQ(
        main.window.lines[1].statuses.mid(4),
        QStringList({QString(), "Connecting...", "Start session - OK", "Default IP-address - OK"}));
    EXPECT_EQ(main.window.lineCtrl(1)->FFactoryIPAddress, "192.168.1.3");
    // The octets go first-lowest: 192, 168, 1, 3 are 0xC0, 0xA8, 0x01, 0x03, giving 0x0301A8C0.
    EXPECT_EQ(main.window.lineCtrl(1)->FFactoryIPInteger, 0x0301A8C0);
    // The address reading records a single pause of 500.
    EXPECT_EQ(main.window.pauses, std::vector<int>({500}));
    EXPECT_EQ(requestsOf(*sims[0], CtrlResFactoryIPAddress), 1);

    // Reading the versions again clears every address.
    readVersions();
    EXPECT_EQ(main.window.column(SubItemFactoryIP), QStringList({"", ""}));
    EXPECT_EQ(main.window.lineCtrl(1)->FFactoryIPInteger, 0);
    EXPECT_TRUE(main.window.lineCtrl(1)->FFactoryIPAddress.isEmpty());
}

TEST_F(Reading, EmptyListIsRefusedWithABox) {
    // Each operation checks the list when ready() is asked and adds its own information box, so
    // two checks give two boxes.
    ReadFirmwareVersions versions(main.context());
    EXPECT_FALSE(versions.ready());
    ReadFactoryIPAddresses addresses(main.context());
    EXPECT_FALSE(addresses.ready());
    ASSERT_EQ(main.window.boxes.size(), 2u);
    for (const FakeBox& b : main.window.boxes) {
        EXPECT_EQ(b.text, "List of controllers is empty");
        EXPECT_EQ(b.caption, "Information");
        EXPECT_EQ(b.flags, 0x40u);
    }
}

// The update type follows the hardware version from the type the line was listed with, so a
// second reading gives the same result.
TEST_F(Reading, HardwareVersionMovesTheUpdateType) {
    const struct {
        int hardware;
        uint8_t updType;
    } cases[] = {{0, 45}, {1, 45}, {2, 46}, {3, 47}, {6, 47}};
    // Every case lists one type-96 controller with update type 45. The two rounds show that the
    // second reading starts again from 45, not from the type the first round stored; one hardware
    // request per round gives the count of 2.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hardware);
        sims.clear();
        main.window.lines.clear();
        controller(2, 96, QStringLiteral("1.0.0.1"), 45, c.hardware);
        for (int round = 0; round < 2; ++round) {
            readVersions();
            EXPECT_EQ(main.window.lineCtrl(0)->FHWCtrlVersion, c.hardware);
            EXPECT_EQ(main.window.lineCtrl(0)->FUpdCtrlType, c.updType);
        }
        EXPECT_EQ(requestsOf(*sims[0], CtrlResHardwareVersion), 2);
    }
}

// By this table, hardware 1 or below keeps the listed type, 2 adds one and 3 or more adds two. A
// sum past 255 gives 0, as for 255 with 2 or 254 with 3.
TEST(ReadingRules, UpdateTypeForHardwareTable) {
    const struct {
        uint8_t listed;
        int hardware;
        uint8_t expected;
    } cases[] = {{45, -3, 45}, {45, 0, 45},   {45, 1, 45}, {45, 2, 46}, {45, 3, 47},
                 {45, 4, 47},  {45, 255, 47}, {255, 2, 0}, {254, 3, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(UpdCtrlTypeForHardware(c.listed, c.hardware), c.expected)
            << int(c.listed) << " with " << c.hardware;
}

TEST_F(Reading, OnlyTypes67To96AreAskedForTheirHardware) {
    // Types 64 and 65 are never asked for their hardware and keep the update types they were
    // listed with, 45 and 44. Type 67 is asked once.
    controller(2, 64, QStringLiteral("1.0.0.1"), 45);
    controller(3, 65, QStringLiteral("1.0.0.1"), 44);
    controller(4, 67, QStringLiteral("1.0.0.1"), 45);
    readVersions();
    EXPECT_EQ(requestsOf(*sims[0], CtrlResHardwareVersion), 0);
    EXPECT_EQ(requestsOf(*sims[1], CtrlResHardwareVersion), 0);
    EXPECT_EQ(requestsOf(*sims[2], CtrlResHardwareVersion), 1);
    EXPECT_EQ(main.window.lineCtrl(0)->FUpdCtrlType, 45);
    EXPECT_EQ(main.window.lineCtrl(1)->FUpdCtrlType, 44);
}

TEST_F(Reading, AlarmPanelsAreReadThroughTheSecondPort) {
    // A type-11 controller. Every request it got arrived on CtrlTcpPortEx, none asked its
    // hardware, and the two operations opened one connection each.
    sim::SimController& panel = controller(2, 11, QStringLiteral("3.0.1.9"));
    readVersions();
    ASSERT_TRUE(readAddresses());
    EXPECT_EQ(main.window.column(SubItemVersion), QStringList({"3.0.1.9"}));
    EXPECT_EQ(main.window.column(SubItemFactoryIP), QStringList({"192.168.1.2"}));
    for (const sim::SimRequest& r : panel.requests())
        EXPECT_EQ(r.port, CtrlTcpPortEx);
    EXPECT_EQ(requestsOf(panel, CtrlResHardwareVersion), 0);
    EXPECT_EQ(panel.connections(), 2);
}

TEST_F(Reading, AVersionThatIsNoAddressIsShownAndTheConversionFails) {
    // A type-96 controller whose version is the text 255.255.255.255. The test fetches the message
    // StrToIP gives for that text, to build the line's expected status.
    controller(2, 96, QStringLiteral("255.255.255.255"), 45);
    readVersions();
    QString conversion;
    try {
        TSocketJRV::StrToIP(QStringLiteral("255.255.255.255"));
    } catch (const Exception& e) {
        conversion = e.Message();
    }
    // The conversion has to fail here, or the expected status below would mean nothing.
    ASSERT_FALSE(conversion.isEmpty());
    EXPECT_EQ(main.window.column(SubItemVersion), QStringList({"255.255.255.255"}));
    EXPECT_EQ(main.window.lineCtrl(0)->FVersion, "255.255.255.255");
    // The text is still shown, but the integer stays 0 and no hardware request is sent, although
    // type 96 would be asked: the failure ends the line's reading first.
    EXPECT_EQ(main.window.lineCtrl(0)->FVersionInteger, 0);
    EXPECT_EQ(main.window.lines[0].statuses.last(),
              "Connection failure, " + failureMessageText(conversion));
    EXPECT_EQ(requestsOf(*sims[0], CtrlResHardwareVersion), 0);
}

// An address that does not convert is shown, and its integer is 0, also after an earlier reading
// that gave one.
TEST_F(Reading, AnAddressThatIsNoAddressLeavesTheIntegerAtZero) {
    sim::SimSettings s;
    s.address = QStringLiteral("127.0.0.2");
    s.ctrlType = 2;
    s.defaultAddress = QStringLiteral("255.255.255.255");
    start(s);
    readVersions();
    // A nonzero value left by an earlier reading shows that a failing conversion resets the
    // integer to 0 rather than keeping it.
    main.window.lineCtrl(0)->FFactoryIPInteger = 0x0A01A8C0; // an earlier reading's value
    // The operation still reports success; the conversion failure shows only in the line's status.
    ASSERT_TRUE(readAddresses());
    EXPECT_EQ(main.window.column(SubItemFactoryIP), QStringList({"255.255.255.255"}));
    EXPECT_EQ(main.window.lineCtrl(0)->FFactoryIPAddress, "255.255.255.255");
    EXPECT_EQ(main.window.lineCtrl(0)->FFactoryIPInteger, 0);
    EXPECT_TRUE(main.window.lines[0].statuses.last().startsWith("Connection failure, "));
}

// A failed hardware-version request replaces the status; the version read before it stays, and
// so do the hardware version and update type of the reading before.
TEST_F(Reading, AFailedHardwareVersionKeepsWhatWasRead) {
    sim::SimController& c = controller(2, 96, QStringLiteral("1.0.0.1"), 45, 2);
    readVersions();
    // With hardware 2 the first reading moved the update type from 45 to 46.
    ASSERT_EQ(main.window.lineCtrl(0)->FUpdCtrlType, 46);
    sim::SimReply error;
    error.code = 0x05;
    // Queued replies answer the next read-config requests in order: the firmware version read gets
    // a default reply, and the hardware-version read gets code 5.
    c.queueReply(CmdFamilyDgn, CmdTypeReadConfig, {});
    c.queueReply(CmdFamilyDgn, CmdTypeReadConfig, error);
    readVersions();
    EXPECT_EQ(main.window.lines[0].statuses.mid(main.window.lines[0].statuses.size() - 2),
              QStringList({Ok, "Connection failure, controller response: code 5 (wrong resource "
                               "number)"}));
    EXPECT_EQ(main.window.column(SubItemVersion), QStringList({"1.0.0.1"}));
    const TCtrl& t = *main.window.lineCtrl(0);
    EXPECT_EQ(t.FVersion, "1.0.0.1");
    EXPECT_EQ(t.FVersionInteger, 0x01000001);
    EXPECT_EQ(t.FHWCtrlVersion, 2);
    EXPECT_EQ(t.FUpdCtrlType, 46);
    // One hardware request per reading, the failed one included.
    EXPECT_EQ(requestsOf(c, CtrlResHardwareVersion), 2);
}

TEST_F(Reading, RefusedOrSilentSessionsReadNothing) {
    sim::SimController& refusing = controller(2, 17, QStringLiteral("1.0.0.1"));
    // A wrong password makes the session refuse with 0x80, so the firmware version is never asked.
    main.window.passwordText = QStringLiteral("wrong");
    readVersions();
    EXPECT_EQ(main.connectCtrlErrorCode, 0x80);
    EXPECT_EQ(main.window.lines[0].statuses.last(), "Connection failure - invalid password");
    EXPECT_EQ(main.window.column(SubItemVersion), QStringList({""}));
    EXPECT_EQ(requestsOf(refusing, CtrlResFirmwareVersion), 0);

    // A session without an answer in time (300 ms here) leaves 255.
    main.window.passwordText.clear();
    // With the session start left unanswered, the session gives up after its 300 ms wait with code
    // 255 and leaves the client disconnected.
    sim::SimReply silence;
    silence.action = sim::SimReply::Action::Silence;
    refusing.setReply(CmdFamilyCnfg, CmdTypeStartsSession, silence);
    readVersions();
    EXPECT_EQ(main.connectCtrlErrorCode, 255);
    EXPECT_EQ(main.window.lines[0].statuses.last(),
              "Connection failure, controller respond timed out ");
    EXPECT_EQ(requestsOf(refusing, CtrlResFirmwareVersion), 0);
    EXPECT_FALSE(main.client18902.Connected());
}

// The password goes without its blanks; a failure of the later command is the line's failure.
TEST_F(Reading, PasswordIsTrimmedAndACommandFailureIsTheLines) {
    sim::SimSettings s;
    s.address = QStringLiteral("127.0.0.2");
    s.ctrlType = 70;
    s.password = QStringLiteral("1234");
    start(s, 45);
    // The simulator marks the first request as having the right password, which shows that "1234"
    // was sent without the surrounding spaces and tab.
    main.window.passwordText = QStringLiteral("  1234\t");
    sim::SimReply formatting;
    formatting.code = 0x3A;
    // The queued 0x3A reply answers the firmware version read that follows the successful session.
    sims.back()->queueReply(CmdFamilyDgn, CmdTypeReadConfig, formatting);
    readVersions();
    EXPECT_TRUE(sims.back()->requests().front().passwordOk);
    // The session texts for 0x3A are not used for the line's own failure.
    EXPECT_EQ(main.window.lines[0].statuses.last(),
              "Connection failure, controller response: code 58 (control error - formatting)");
    // Still 0, because the session itself succeeded and only the later command failed.
    EXPECT_EQ(main.connectCtrlErrorCode, 0);
}

} // namespace
