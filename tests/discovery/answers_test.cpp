// Discovery answers: acceptance, decoding, the update-type mappings, the table of found
// controllers and the controller record made from a row.
#include "FindAnswers.h"
#include "FoundCtrlTable.h"
#include "updHardware64r.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Fields of one discovery answer. The defaults make an answer that is accepted in the short form:
// signature F2 00, facility 1, command 1 and type 0x10. DecodesTheExampleAnswer shows that type 16
// gives update type 1 and the Ravex-MD38 names.
struct AnswerSpec {
    std::array<uint8_t, 4> ip{192, 168, 1, 10};
    std::array<uint8_t, 4> mask{255, 255, 255, 0};
    std::array<uint8_t, 4> router{192, 168, 1, 1};
    std::array<uint8_t, 6> mac{0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};
    uint8_t type = 0x10;
    uint32_t capacity = 0;
    uint8_t sig0 = 0xF2, sig1 = 0x00, facility = 1, cmd = 1;
};

// An answer as a controller sends it: zeros after the fields that are read.
Bytes answer(FindAnswerForm form, const AnswerSpec& s = {}) {
    // The buffer length comes from the form; the tests below rely on 38 bytes for short answers
    // and 151 for long ones. Bytes not set here stay zero.
    Bytes b(static_cast<size_t>(FindAnswerSize(form)), 0);
    b[0] = s.sig0;
    b[1] = s.sig1;
    b[2] = s.facility;
    b[3] = s.cmd;
    // Layout read by the decoder: address at offset 4, mask at 8, router at 12, the six MAC bytes
    // at 16 to 21 and the type at 22.
    std::copy(s.ip.begin(), s.ip.end(), b.begin() + 4);
    std::copy(s.mask.begin(), s.mask.end(), b.begin() + 8);
    std::copy(s.router.begin(), s.router.end(), b.begin() + 12);
    std::copy(s.mac.begin(), s.mac.end(), b.begin() + 16);
    b[22] = s.type;
    // Only the short form carries the capacity, at offsets 30 to 33 with the low byte first. For
    // example, 50000 = 0xC350 is written as 50 C3 00 00.
    if (form == FindAnswerForm::Short)
        for (int i = 0; i < 4; ++i)
            b[30 + i] = static_cast<uint8_t>(s.capacity >> (8 * i));
    return b;
}

TEST(FindAnswers, DecodesTheExampleAnswer) {
    const auto row = DecodeFindAnswer(answer(FindAnswerForm::Short), FindAnswerForm::Short);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->IP, "192.168.1.10");
    EXPECT_EQ(row->IP_Real, "192.168.1.10");
    ASSERT_TRUE(row->IP_INT);
    // The number is the address with its first octet high, taken as a signed 32-bit value.
    // 0xC0A8010A has its top bit set, so it reads as -0x3F57FEF6.
    EXPECT_EQ(*row->IP_INT, static_cast<int64_t>(static_cast<int32_t>(0xC0A8010Au)));
    EXPECT_LT(*row->IP_INT, 0);
    EXPECT_EQ(row->NET_MASK, "255.255.255.0");
    EXPECT_EQ(row->IP_ROUTER, "192.168.1.1");
    EXPECT_EQ(row->MAC, "0a:1b:2c:3d:4e:5f");
    // The MAC number puts the first byte highest, so its six bytes fill the low 48 bits.
    EXPECT_EQ(row->MAC_INT, 0x0A1B2C3D4E5FLL);
    EXPECT_EQ(row->CTRL_TYPE, 16);
    EXPECT_EQ(row->UPD_CTRL_TYPE, 1);
    EXPECT_EQ(row->MODEL_NAME, "Lock controller Ravex-MD38");
    EXPECT_EQ(row->SHORT_MODEL_NAME, "Ravex-MD38");
    EXPECT_FALSE(row->SELECTED);
}

TEST(FindAnswers, AddressNumberIsSignExtendedFirstOctetHigh) {
    struct Case {
        std::array<uint8_t, 4> ip;
        int64_t value;
    } cases[] = {
        {{10, 0, 0, 5}, 0x0A000005},     {{127, 255, 255, 255}, 0x7FFFFFFF},
        {{128, 0, 0, 0}, -0x80000000LL}, {{192, 168, 1, 10}, -0x3F57FEF6LL},
        {{255, 255, 255, 254}, -2},      {{0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(DottedText(c.ip.data()).toStdString());
        EXPECT_EQ(AnswerIPInt(c.ip.data()), c.value);
    }
}

TEST(FindAnswers, TextsOfAddressesAndMac) {
    const uint8_t ip[4] = {1, 20, 0, 255};
    EXPECT_EQ(DottedText(ip), "1.20.0.255");
    const uint8_t mac[6] = {0xFF, 0x00, 0xAB, 0x01, 0xC0, 0x9D};
    EXPECT_EQ(MacText(mac), "ff:00:ab:01:c0:9d");
    EXPECT_EQ(MacNumber(mac), 0xFF00AB01C09DLL);
}

// A short answer passes with any signature except F1 00, which begins every request, together with
// facility 1, command 1 and a type from 1 to 97. A long answer passes only with types 10 to 12.
TEST(FindAnswers, Acceptance) {
    struct Case {
        const char* what;
        FindAnswerForm form;
        AnswerSpec spec;
        bool accepted;
    };
    // Builds a spec from the defaults with one change applied, so each case differs from the plain
    // answer in a single field.
    auto with = [](auto change) {
        AnswerSpec s;
        change(s);
        return s;
    };
    const auto S = FindAnswerForm::Short;
    const auto L = FindAnswerForm::Long;
    const Case cases[] = {
        {"plain answer", S, {}, true},
        {"request signature F1 00", S, with([](AnswerSpec& s) { s.sig0 = 0xF1; }), false},
        {"signature F1 01", S, with([](AnswerSpec& s) { s.sig0 = 0xF1, s.sig1 = 1; }), true},
        {"signature 00 00", S, with([](AnswerSpec& s) { s.sig0 = 0; }), true},
        {"facility 2", S, with([](AnswerSpec& s) { s.facility = 2; }), false},
        {"command 2", S, with([](AnswerSpec& s) { s.cmd = 2; }), false},
        {"type 0", S, with([](AnswerSpec& s) { s.type = 0; }), false},
        {"type 1", S, with([](AnswerSpec& s) { s.type = 1; }), true},
        {"type 97", S, with([](AnswerSpec& s) { s.type = 97; }), true},
        {"type 98", S, with([](AnswerSpec& s) { s.type = 98; }), false},
        {"type 255", S, with([](AnswerSpec& s) { s.type = 255; }), false},
        {"long type 9", L, with([](AnswerSpec& s) { s.type = 9; }), false},
        {"long type 10", L, with([](AnswerSpec& s) { s.type = 10; }), true},
        {"long type 12", L, with([](AnswerSpec& s) { s.type = 12; }), true},
        {"long type 13", L, with([](AnswerSpec& s) { s.type = 13; }), false},
        {"long type 16", L, with([](AnswerSpec& s) { s.type = 16; }), false},
        {"long request signature", L, with([](AnswerSpec& s) { s.sig0 = 0xF1, s.type = 11; }),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes b = answer(c.form, c.spec);
        // The acceptance test and the decoder must agree on every case: an accepted buffer gives a
        // row and a refused one gives none.
        EXPECT_EQ(AcceptFindAnswer(b, c.form), c.accepted);
        EXPECT_EQ(DecodeFindAnswer(b, c.form).has_value(), c.accepted);
    }
}

TEST(FindAnswers, ShortBuffersAndBroadcastAddressMakeNoRow) {
    Bytes b = answer(FindAnswerForm::Short);
    // One byte short of the 38 is enough for the answer to be refused.
    b.pop_back();
    EXPECT_FALSE(AcceptFindAnswer(b, FindAnswerForm::Short));
    EXPECT_FALSE(DecodeFindAnswer({}, FindAnswerForm::Short));
    // A 38-byte answer is no 151-byte answer.
    AnswerSpec fire;
    fire.type = 10;
    // Type 10 is a valid long type, so the refusal here comes from the 38-byte length alone.
    EXPECT_FALSE(DecodeFindAnswer(answer(FindAnswerForm::Short, fire), FindAnswerForm::Long));

    AnswerSpec all;
    all.ip = {255, 255, 255, 255};
    EXPECT_FALSE(DecodeFindAnswer(answer(FindAnswerForm::Short, all), FindAnswerForm::Short));
    all.type = 11;
    EXPECT_FALSE(DecodeFindAnswer(answer(FindAnswerForm::Long, all), FindAnswerForm::Long));
    all.ip = {255, 255, 255, 254};
    EXPECT_TRUE(DecodeFindAnswer(answer(FindAnswerForm::Long, all), FindAnswerForm::Long));
}

// Types 3 to 6 map only with a capacity of exactly 10000 or 50000; any other capacity gives no
// update type. Type 1 ignores its capacity. Types 16 to 53 map to the type minus 15, for example
// 31 to 16. Types 67 to 96 all give 45.
TEST(FindAnswers, UpdateTypeOfShortAnswers) {
    struct Case {
        int type;
        uint32_t capacity;
        std::optional<int> upd;
    } cases[] = {
        {1, 0, 48},
        {2, 0, 49},
        {3, 10000, 50},
        {3, 50000, 51},
        {3, 0, std::nullopt},
        {4, 10000, 52},
        {4, 50000, 53},
        {4, 10001, std::nullopt},
        {5, 10000, 54},
        {5, 50000, 55},
        {5, 0x27100000, std::nullopt},
        {6, 10000, 56},
        {6, 50000, 57},
        {6, 0xFFFFFFFF, std::nullopt},
        {1, 50000, 48},
        {7, 10000, std::nullopt},
        {9, 0, std::nullopt},
        {10, 0, std::nullopt},
        {11, 0, std::nullopt},
        {12, 0, std::nullopt},
        {13, 0, 60},
        {14, 0, 61},
        {15, 0, std::nullopt},
        {16, 0, 1},
        {17, 0, 2},
        {31, 0, 16},
        {53, 0, 38},
        {54, 0, std::nullopt},
        {63, 0, std::nullopt},
        {64, 0, 39},
        {65, 0, 42},
        {66, 0, 42},
        {67, 0, 45},
        {80, 0, 45},
        {96, 0, 45},
        {97, 0, std::nullopt},
        {0, 0, std::nullopt},
        {98, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " capacity " << c.capacity);
        EXPECT_EQ(UpdTypeOfShortAnswer(c.type, c.capacity), c.upd);
    }
}

TEST(FindAnswers, UpdateTypeOfLongAnswers) {
    // Types 10 and 12 share update type 59 and type 11 gets 58. Every other type gives none.
    EXPECT_EQ(UpdTypeOfLongAnswer(10), 59);
    EXPECT_EQ(UpdTypeOfLongAnswer(11), 58);
    EXPECT_EQ(UpdTypeOfLongAnswer(12), 59);
    for (int t : {0, 1, 9, 13, 16, 97, 255})
        EXPECT_EQ(UpdTypeOfLongAnswer(t), std::nullopt) << t;
}

TEST(FindAnswers, CapacityIsReadLittleEndianFromTheAnswer) {
    AnswerSpec s;
    s.type = 4;
    s.capacity = 50000; // bytes 50 C3 00 00
    const Bytes b = answer(FindAnswerForm::Short, s);
    EXPECT_EQ(b[30], 0x50);
    EXPECT_EQ(b[31], 0xC3);
    const auto row = DecodeFindAnswer(b, FindAnswerForm::Short);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->UPD_CTRL_TYPE, 53);
    EXPECT_EQ(row->MODEL_NAME, CtrlModels[4].ModelName);
}

// Type 97 is accepted but has neither an update type nor model names. The integer accessor then
// reads 0.
TEST(FindAnswers, TypesWithoutUpdateTypeOrModel) {
    AnswerSpec s;
    s.type = 97;
    auto row = DecodeFindAnswer(answer(FindAnswerForm::Short, s), FindAnswerForm::Short);
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->UPD_CTRL_TYPE);
    EXPECT_EQ(row->UpdCtrlTypeAsInteger(), 0);
    EXPECT_TRUE(row->MODEL_NAME.isEmpty());
    EXPECT_TRUE(row->SHORT_MODEL_NAME.isEmpty());

    s.type = 11; // an alarm loop driver over the 38-byte exchange: names, no update type
    row = DecodeFindAnswer(answer(FindAnswerForm::Short, s), FindAnswerForm::Short);
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->UPD_CTRL_TYPE);
    EXPECT_EQ(row->MODEL_NAME, "Alarm loop driver Ravex-ZX36");
}

// In a long answer the names are taken from the update model table, indexed by the update type.
// The MAC text is decoded, but the MAC number stays empty.
TEST(FindAnswers, LongAnswerTakesNamesFromTheUpdateModels) {
    AnswerSpec s;
    s.type = 11;
    s.ip = {10, 0, 0, 7};
    const auto row = DecodeFindAnswer(answer(FindAnswerForm::Long, s), FindAnswerForm::Long);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->UPD_CTRL_TYPE, 58);
    EXPECT_EQ(row->MODEL_NAME, UpdCtrlModels[58].ModelName);
    EXPECT_EQ(row->SHORT_MODEL_NAME, UpdCtrlModels[58].ShortModelName);
    EXPECT_FALSE(row->MAC_INT);
    EXPECT_EQ(row->MacIntAsLargeInt(), 0);
    EXPECT_EQ(row->MAC, "0a:1b:2c:3d:4e:5f");
    EXPECT_EQ(row->IP_INT, 0x0A000007);

    s.type = 12;
    const auto panel = DecodeFindAnswer(answer(FindAnswerForm::Long, s), FindAnswerForm::Long);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->UPD_CTRL_TYPE, 59);
    EXPECT_EQ(panel->MODEL_NAME, UpdCtrlModels[59].ModelName);
}

// Dereferences the decode result, so the type passed must be one the form accepts. The default
// 0x10 fits the short form.
FoundCtrlRow rowAt(std::array<uint8_t, 4> ip, uint8_t lastMacByte = 0x5F,
                   FindAnswerForm form = FindAnswerForm::Short, uint8_t type = 0x10) {
    AnswerSpec s;
    s.ip = ip;
    s.mac[5] = lastMacByte;
    s.type = type;
    return *DecodeFindAnswer(answer(form, s), form);
}

TEST(FoundCtrlTable, KeepsRowsInAscendingSignedKeyOrderStable) {
    FoundCtrlTable t;
    EXPECT_TRUE(t.IsEmpty());
    t.Append(rowAt({10, 0, 0, 5}));
    t.Append(rowAt({192, 168, 1, 10}, 1));
    t.Append(rowAt({1, 2, 3, 4}));
    t.Append(rowAt({192, 168, 1, 10}, 2));
    t.Append(rowAt({128, 0, 0, 1}));
    t.Append(rowAt({192, 168, 1, 10}, 3));
    ASSERT_EQ(t.RecordCount(), 6);
    const char* order[] = {"128.0.0.1",    "192.168.1.10", "192.168.1.10",
                           "192.168.1.10", "1.2.3.4",      "10.0.0.5"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(t.Row(i).IP, order[i]) << i;
    // Equal keys in the order they came.
    EXPECT_EQ(t.Row(1).MAC, "0a:1b:2c:3d:4e:01");
    EXPECT_EQ(t.Row(2).MAC, "0a:1b:2c:3d:4e:02");
    EXPECT_EQ(t.Row(3).MAC, "0a:1b:2c:3d:4e:03");
    // Locate returns the first row that has the key, here the earliest of the three equal keys. It
    // returns null when no row matches.
    EXPECT_EQ(t.Locate(rowAt({192, 168, 1, 10}).IPIntAsLargeInt())->MAC, "0a:1b:2c:3d:4e:01");
    EXPECT_EQ(t.Locate(0x7F000001), nullptr);

    t.EmptyDataSet();
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_EQ(t.RecordCount(), 0);
}

// A default row has every optional field empty, and each of its accessors reads 0. Texts are cut
// when appended: the address to 15 characters and the model name to 100.
TEST(FoundCtrlTable, EmptyFieldsReadAsZeroAndLongTextsAreCut) {
    FoundCtrlTable t;
    FoundCtrlRow r;
    r.IP = QStringLiteral("1234567890123456789");
    r.MODEL_NAME = QString(120, QLatin1Char('m'));
    t.Append(r);
    t.Append(rowAt({0, 0, 0, 1}));
    const FoundCtrlRow& empty = t.Row(0); // an empty key sorts first
    EXPECT_EQ(empty.CtrlTypeAsInteger(), 0);
    EXPECT_EQ(empty.UpdCtrlTypeAsInteger(), 0);
    EXPECT_EQ(empty.IPIntAsLargeInt(), 0);
    EXPECT_EQ(empty.MacIntAsLargeInt(), 0);
    EXPECT_EQ(empty.IP, "123456789012345");
    EXPECT_EQ(empty.MODEL_NAME.size(), 100);
}

// A row counts as a duplicate only when both its address text and its MAC text match a stored row.
// A new MAC at the same address is stored.
TEST(FoundCtrlTable, DuplicatesByAddressTextAndMacText) {
    FoundCtrlTable t;
    EXPECT_TRUE(StoreFoundCtrl(t, rowAt({192, 168, 1, 10})));
    EXPECT_FALSE(StoreFoundCtrl(t, rowAt({192, 168, 1, 10})));      // same pair
    EXPECT_TRUE(StoreFoundCtrl(t, rowAt({192, 168, 1, 10}, 0x60))); // same address, other MAC
    ASSERT_EQ(t.RecordCount(), 2);
    EXPECT_EQ(t.Row(0).IP_INT, t.Row(1).IP_INT);

    // A fire alarm panel answering both exchanges keeps the row of its 38-byte answer.
    EXPECT_TRUE(StoreFoundCtrl(t, rowAt({10, 0, 0, 9}, 0x5F, FindAnswerForm::Short, 10)));
    // The long row of the same panel has the same address and MAC texts, so it is refused. The
    // stored row keeps the short answer's values: no update type, names from the short model table
    // and a MAC number.
    EXPECT_FALSE(StoreFoundCtrl(t, rowAt({10, 0, 0, 9}, 0x5F, FindAnswerForm::Long, 10)));
    const FoundCtrlRow* panel = t.Locate(0x0A000009);
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->UPD_CTRL_TYPE);
    EXPECT_EQ(panel->MODEL_NAME, CtrlModels[10].ModelName);
    EXPECT_EQ(panel->MAC_INT, 0x0A1B2C3D4E5FLL);
}

// Type 5 with capacity 50000 gives update type 55. Filling copies the row's fields, sets the
// hardware version to 0 and leaves the version text as it was.
TEST(FoundCtrlTable, RowBecomesAControllerRecord) {
    AnswerSpec s;
    s.type = 5;
    s.capacity = 50000;
    const auto row = DecodeFindAnswer(answer(FindAnswerForm::Short, s), FindAnswerForm::Short);
    ASSERT_TRUE(row);
    TCtrl c;
    c.FHWCtrlVersion = 7;
    c.FVersion = QStringLiteral("1.2.3.4");
    FillCtrlFromRow(c, *row);
    EXPECT_EQ(c.FIPAddress, "192.168.1.10");
    EXPECT_EQ(c.FIPInteger, row->IP_INT);
    EXPECT_EQ(c.FIPNetMask, "255.255.255.0");
    EXPECT_EQ(c.FIPRouter, "192.168.1.1");
    EXPECT_EQ(c.FMACAddress, "0a:1b:2c:3d:4e:5f");
    EXPECT_EQ(c.FMACAddressInt, 0x0A1B2C3D4E5FLL);
    EXPECT_EQ(c.FModelName, CtrlModels[5].ModelName);
    EXPECT_EQ(c.FShortModelName, CtrlModels[5].ShortModelName);
    EXPECT_EQ(c.FCtrlType, 5);
    EXPECT_EQ(c.FUpdCtrlType, 55);
    EXPECT_EQ(c.FHWCtrlVersion, 0);
    EXPECT_EQ(c.FVersion, "1.2.3.4");

    TCtrl bare;
    // Empty optional fields in a row become 0 in the record.
    FillCtrlFromRow(bare, FoundCtrlRow{});
    EXPECT_EQ(bare.FUpdCtrlType, 0);
    EXPECT_EQ(bare.FMACAddressInt, 0);
}

} // namespace
