// Rules of the Find controllers window: kinds and groups, texts, enable rules, placement and
// setting limits.
#include "SelectCtrlRules.h"

#include <gtest/gtest.h>

namespace {

// Every byte value is checked, with the type in the failure message, so a gap or an overlap
// between the ranges shows at once.
TEST(SelectCtrlRules, GroupOfEveryType) {
    for (int t = 0; t <= 255; ++t) {
        int expected = 0;
        // The group numbers follow the caption indexes of CtrlKindCaptions: type 12 gives 3, which
        // is "Fire alarm panels", and types 54 to 63 or 97 and up give 0, the "All" entry.
        if ((t >= 16 && t <= 53) || (t >= 64 && t <= 96))
            expected = 1;
        else if (t >= 1 && t <= 6)
            expected = 2;
        else if (t == 10 || t == 12)
            expected = 3;
        else if (t == 11)
            expected = 4;
        else if (t == 13 || t == 14)
            expected = 5;
        EXPECT_EQ(CtrlKindGroup(t), expected) << t;
    }
}

TEST(SelectCtrlRules, KindCaptionsAndHeaders) {
    const QStringList c = CtrlKindCaptions();
    // Index 0 is "All" and indexes 1 to 5 are the groups CtrlKindGroup returns.
    ASSERT_EQ(c.size(), 6);
    EXPECT_EQ(c[0], "All");
    EXPECT_EQ(c[1], "Access controllers MH/D37");
    EXPECT_EQ(c[2], "Access controllers");
    EXPECT_EQ(c[3], "Fire alarm panels");
    EXPECT_EQ(c[4], "Alarm loop drivers");
    EXPECT_EQ(c[5], "Ravex-ZN36, Ravex-MW36 controllers");
    // An index outside 0 to 5 gives an empty string instead of a caption.
    EXPECT_EQ(CtrlKindCaption(6), QString());
    EXPECT_EQ(CtrlKindCaption(-1), QString());
    // A count of zero is still written out in the header.
    EXPECT_EQ(GroupHeaderWithCount(c[3], 0), "Fire alarm panels (0)");
    EXPECT_EQ(GroupHeaderWithCount(c[1], 12), "Access controllers MH/D37 (12)");
}

TEST(SelectCtrlRules, StatusTexts) {
    EXPECT_EQ(CtrlCountText(0), "Controllers - 0");
    EXPECT_EQ(CtrlCountText(250), "Controllers - 250");
    EXPECT_EQ(FindEndStatus(true), "Controllers are not found");
    EXPECT_EQ(FindEndStatus(false), "Select controllers");
}

TEST(SelectCtrlRules, EnableRules) {
    const auto N = SelectCtrlSearch::None;
    const auto B = SelectCtrlSearch::Broadcast;
    const auto A = SelectCtrlSearch::ByAddress;
    // Types 53 and 54 sit either side of the end of 16 to 53, so port state is on for the first
    // and off for the second; a running search by address turns even Stop off, while a running
    // broadcast keeps Stop on.
    struct Case {
        const char* what;
        // Going by the case names, the input holds in order the running search, whether a
        // hand-back runs, whether an interface is chosen, whether an item is selected, its type,
        // the item count and whether the address box is blank.
        SelectCtrlEnableInput in;
        SelectCtrlEnableState out; // Stop, Find, Add, AddAll, PortState, FindOnIP
    } cases[] = {
        {"idle, empty list, blank address",
         {N, false, true, false, 0, 0, true},
         {false, true, false, false, false, false}},
        {"idle, no interface chosen",
         {N, false, false, false, 0, 0, true},
         {false, false, false, false, false, false}},
        {"idle, items but none selected",
         {N, false, true, false, 0, 3, true},
         {false, true, false, true, false, false}},
        {"selected type 16",
         {N, false, true, true, 16, 3, true},
         {false, true, true, true, true, false}},
        {"selected type 53",
         {N, false, true, true, 53, 3, false},
         {false, true, true, true, true, true}},
        {"selected type 54",
         {N, false, true, true, 54, 3, true},
         {false, true, true, true, false, false}},
        {"selected type 64",
         {N, false, true, true, 64, 3, true},
         {false, true, true, true, true, false}},
        {"selected type 96",
         {N, false, true, true, 96, 3, true},
         {false, true, true, true, true, false}},
        {"selected type 12",
         {N, false, true, true, 12, 1, true},
         {false, true, true, true, false, false}},
        {"selected type 97",
         {N, false, true, true, 97, 1, true},
         {false, true, true, true, false, false}},
        {"broadcast search running",
         {B, false, true, true, 16, 3, false},
         {true, false, false, false, false, false}},
        {"search by address running",
         {A, false, true, true, 16, 3, false},
         {false, false, false, false, false, false}},
        {"hand-back running",
         {N, true, true, true, 16, 3, false},
         {false, false, false, false, false, true}},
        {"address typed while idle",
         {N, false, true, false, 0, 0, false},
         {false, true, false, false, false, true}},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE puts the case name into every failure inside the loop.
        SCOPED_TRACE(c.what);
        const SelectCtrlEnableState s = SelectCtrlEnableRules(c.in);
        EXPECT_EQ(s.Stop, c.out.Stop);
        EXPECT_EQ(s.Find, c.out.Find);
        EXPECT_EQ(s.AddCurrentCtrl, c.out.AddCurrentCtrl);
        EXPECT_EQ(s.AddAllCtrls, c.out.AddAllCtrls);
        EXPECT_EQ(s.OtherConnUDP, c.out.OtherConnUDP);
        EXPECT_EQ(s.FindOnIPAddress, c.out.FindOnIPAddress);
    }
}

TEST(SelectCtrlRules, StoredSettingLimits) {
    struct Case {
        int stored, count, expected;
    } ifaces[] = {{0, 2, 0}, {2, 2, 2}, {3, 2, 0}, {1, 0, 0}, {-1, 2, -1}, {100, 5, 0}};
    for (const Case& c : ifaces)
        EXPECT_EQ(ClampNetInterfaceIndex(c.stored, c.count), c.expected)
            << c.stored << "/" << c.count;

    // The kind box has six entries: an index above 5 falls back to 0, and a negative one is kept
    // as it is.
    EXPECT_EQ(ClampTypeCtrlsIndex(0), 0);
    EXPECT_EQ(ClampTypeCtrlsIndex(5), 5);
    EXPECT_EQ(ClampTypeCtrlsIndex(6), 0);
    EXPECT_EQ(ClampTypeCtrlsIndex(-3), -3);

    // The time-out is held within 1 to 30, and both ends are kept as they are.
    EXPECT_EQ(ClampUDPTimeOut(3), 3);
    EXPECT_EQ(ClampUDPTimeOut(45), 30);
    EXPECT_EQ(ClampUDPTimeOut(0), 1);
    EXPECT_EQ(ClampUDPTimeOut(-5), 1);
    EXPECT_EQ(ClampUDPTimeOut(1), 1);
    EXPECT_EQ(ClampUDPTimeOut(30), 30);
}

} // namespace

// The top-left is the owner's origin plus half the difference of the sizes, by integer division:
// (1214 - 946) / 2 = 134 and 100 + 134 = 234, (762 - 572) / 2 = 95 and 80 + 95 = 175.
TEST(SelectCtrlRules, CentredOverTheOwner) {
    const struct {
        QRect owner;
        QSize size;
        QPoint topLeft;
    } cases[] = {
        {{100, 80, 1214, 762}, {946, 572}, {234, 175}},
        {{0, 0, 1215, 763}, {946, 572}, {134, 95}},     // odd halves round towards zero
        {{50, 40, 600, 300}, {946, 572}, {-123, -96}},  // larger than the owner
        {{-300, 10, 800, 400}, {800, 400}, {-300, 10}}, // the same size: the same place
    };
    for (const auto& c : cases) {
        // The owner's x differs in every case, so it names the failing one.
        SCOPED_TRACE(c.owner.x());
        EXPECT_EQ(CentredOver(c.owner, c.size), c.topLeft);
    }
}
