// The controller record, the model tables and FindCtrlInList.
#include "updHardware64r.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// One expected CtrlModels row: its index, both names and the controller type stored there.
struct ModelCase {
    int row;
    const char16_t* shortName;
    const char16_t* modelName;
    uint8_t ctrlType;
};

// Rows 7, 15, 54, 63 and 97 are placeholders holding type 97 and empty names, and no sampled row
// carries an update type, hardware version or file name.
TEST(CtrlModels, RowsFromEveryRegion) {
    const ModelCase cases[] = {
        {1, u"Ravex-MD36", u"Lock controller Ravex-MD36", 1},
        {6, u"Ravex-BG38 (10000 cards)", u"Built in turnstile controller Ravex-BG38", 6},
        {7, u"", u"", 97},
        {10, u"Fire alarm panel Ravex-ZX39", u"Fire alarm panel Ravex-ZX39", 10},
        {12, u"Fire alarm panel Ravex-ZX39", u"Fire alarm panel Ravex-ZX39", 12},
        {15, u"", u"", 97},
        {17, u"Ravex-MG36", u"Registration controller Ravex-MG36", 17},
        {53, u"MH/D37.1, IP-Vorta BHM36.3E connected via RS-485",
         u"MH/D37.1, IP-Vorta BHM36.3E connected via RS-485", 53},
        {54, u"", u"", 97},
        {63, u"", u"", 97},
        {66, u"Ravex-MQ36.2", u"YJF monitor Ravex-MQ36.2", 66},
        {70, u"MH/D37.2, Turnstile and two-sided door controller , RS-485",
         u"MH/D37.2, Turnstile and two-sided door controller , RS-485", 70},
        {93, u"MH32.2, IP-Vorta \u0412\u041D39.x/\u0412\u041D38.x RS-485",
         u"MH32.2, IP-Vorta \u0412\u041D39.x/\u0412\u041D38.x RS-485", 93},
        {95, u"MH32.2, IP-Vorta MH32.2 \u0412\u041D3\u0445.E with Anti-Panic, RS-485",
         u"MH32.2, IP-Vorta MH32.2 \u0412\u041D3\u0445.E with Anti-Panic, RS-485", 95},
        {96, u"MH32.2, IP-Vorta \u0412\u041D\u041C3\u0445.E with card capture reader, RS-485",
         u"MH32.2, IP-Vorta \u0412\u041D\u041C3\u0445.E with card capture reader, RS-485", 96},
        {97, u"", u"", 97},
    };
    for (const ModelCase& c : cases) {
        SCOPED_TRACE(c.row);
        const TCtrlModelFirmwareInfo& m = CtrlModels[c.row];
        EXPECT_EQ(m.ShortModelName, QString::fromUtf16(c.shortName));
        EXPECT_EQ(m.ModelName, QString::fromUtf16(c.modelName));
        EXPECT_EQ(m.CtrlType, c.ctrlType);
        EXPECT_EQ(m.UpdCtrlType, 0);
        EXPECT_EQ(m.HardwareVersion, 0);
        EXPECT_TRUE(m.FileName.isEmpty());
    }
}

// A row either holds EmptyModelCtrlType with both names empty, or has its own index as type and
// both names set; exactly 82 rows are filled, so adding or clearing a model changes that count.
TEST(CtrlModels, EveryFilledRowDescribesItsOwnType) {
    int filled = 0;
    for (int row = 1; row <= CtrlModelsHigh; ++row) {
        const TCtrlModelFirmwareInfo& m = CtrlModels[row];
        if (m.CtrlType == EmptyModelCtrlType) {
            EXPECT_TRUE(m.ShortModelName.isEmpty() && m.ModelName.isEmpty()) << row;
            continue;
        }
        ++filled;
        EXPECT_EQ(m.CtrlType, row);
        EXPECT_FALSE(m.ShortModelName.isEmpty()) << row;
        EXPECT_FALSE(m.ModelName.isEmpty()) << row;
    }
    EXPECT_EQ(filled, 82);
}

// One expected UpdCtrlModels row; the row index is the update type, while ctrlType is a separate
// code that several rows may share.
struct UpdCase {
    int row;
    const char16_t* shortName;
    const char16_t* modelName;
    int hw;
    const char16_t* file;
    uint8_t ctrlType;
};

// Rows 39 and 41 share type 64 and file name but differ in hardware version, and rows 56 and 57
// both have type 6 with different files, so neither type nor file is unique here.
TEST(UpdCtrlModels, RowsFromEveryRegion) {
    const UpdCase cases[] = {
        {1, u"Ravex-MD38", u"Lock controller Ravex-MD38", 0, u"MD38.bin", 16},
        {3, u"MH/D37, Turnstile controller with IC", u"MH/D37, Turnstile controller with IC", 0,
         u"MHD37.bin", 18},
        {21, u"Ravex-MD38.1", u"Lock controller Ravex-MD38.1", 0, u"MD38_01.bin", 36},
        {39, u"Ravex-MD38.2", u"Lock controller Ravex-MD38.2", 1, u"MD38_61374.bin", 64},
        {41, u"Ravex-MD38.2", u"Lock controller Ravex-MD38.2", 3, u"MD38_61374.bin", 64},
        {42, u"Ravex-MG36.2", u"Controllers Ravex-MG36.2 and Ravex-MQ36.2", 1, u"ORVAN_61374.bin",
         65},
        {46, u"Controllers Ravex-MH/D37.2 and Ravex-MH32.2",
         u"Controllers Ravex-MH/D37.2 and Ravex-MH32.2", 2, u"MHD37_61374.bin", 96},
        {47, u"Controllers Ravex-MH/D37.2 and Ravex-MH32.2",
         u"Controllers Ravex-MH/D37.2 and Ravex-MH32.2", 3, u"MHD37_61374_v1.bin", 96},
        {56, u"Ravex-BG38 (10000 cards)", u"Built in turnstile controller Ravex-BG38 (10000 cards)",
         0, u"BG38_10000.bin", 6},
        {57, u"Ravex-BG38 (50000 cards)", u"Built in Turnstile controller Ravex-BG38 (50000 cards)",
         0, u"BG38_50000.bin", 6},
        {59, u"Fire alarm panel Ravex-ZX39", u"Fire alarm panel Ravex-ZX39", 0, u"ZX39.bin", 10},
        {61, u"Ravex-MW36", u"Controller Ravex-MW36", 0, u"MW36.bin", 14},
    };
    for (const UpdCase& c : cases) {
        SCOPED_TRACE(c.row);
        const TCtrlModelFirmwareInfo& m = UpdCtrlModels[c.row];
        EXPECT_EQ(m.ShortModelName, QString::fromUtf16(c.shortName));
        EXPECT_EQ(m.ModelName, QString::fromUtf16(c.modelName));
        EXPECT_EQ(m.HardwareVersion, c.hw);
        EXPECT_EQ(m.FileName, QString::fromUtf16(c.file));
        EXPECT_EQ(m.CtrlType, c.ctrlType);
        EXPECT_EQ(m.UpdCtrlType, c.row);
        EXPECT_TRUE(m.VersionPO.isEmpty());
        EXPECT_EQ(m.VersionPOInt, 0);
    }
    // Every row from 1 to UpdCtrlModelsHigh must give its own index as update type and name a
    // file.
    for (int row = 1; row <= UpdCtrlModelsHigh; ++row) {
        EXPECT_EQ(UpdCtrlModels[row].UpdCtrlType, row);
        EXPECT_FALSE(UpdCtrlModels[row].FileName.isEmpty()) << row;
    }
}

// Codes -1, 0, 98, 255 and 1000 for CtrlModel, and 0, 62 and 97 for UpdCtrlModel, yield a row with
// an empty short name or file name; valid codes return a reference into the table itself, as the
// address comparisons show.
TEST(ModelTables, BoundedLookups) {
    for (int code : {-1, 0, 98, 255, 1000})
        EXPECT_TRUE(CtrlModel(code).ShortModelName.isEmpty()) << code;
    for (int code : {0, 62, 97})
        EXPECT_TRUE(UpdCtrlModel(code).FileName.isEmpty()) << code;
    EXPECT_EQ(&CtrlModel(17), &CtrlModels[17]);
    EXPECT_EQ(&UpdCtrlModel(61), &UpdCtrlModels[61]);
}

// A list whose items may carry no controller.
class VectorList : public CtrlList {
public:
    // Each item owns a fresh TCtrl with only its address set.
    void add(int64_t ip) {
        auto c = std::make_unique<TCtrl>();
        c->FIPInteger = ip;
        items.push_back(std::move(c));
    }
    // CtrlAt hands back the stored null for such an item; indices must lie in 0..CtrlCount()-1.
    void addEmpty() { items.push_back(nullptr); }
    int CtrlCount() const override { return static_cast<int>(items.size()); }
    TCtrl* CtrlAt(int i) const override { return items[static_cast<size_t>(i)].get(); }
    std::vector<std::unique_ptr<TCtrl>> items;
};

// 192.168.1.10 in first-octet-high form, widened with its sign.
constexpr int64_t ip192 = static_cast<int32_t>(0xC0A8010Au);

// An empty list returns false and leaves index as it was, 42.
TEST(FindCtrlInList, Cases) {
    VectorList empty;
    int index = 42;
    EXPECT_FALSE(FindCtrlInList(empty, index, ip192));
    EXPECT_EQ(index, 42);

    VectorList list;
    list.add(0x0A000001);
    list.addEmpty();
    list.add(ip192);
    list.add(ip192);
    // ip192 must be negative for the mismatch below to matter: 0xC0A8010A widened without sign is
    // 3232235786, a different int64_t.
    EXPECT_LT(ip192, 0);

    // The search reports the first match, index 2, passing over the null item at 1.
    index = -1;
    EXPECT_TRUE(FindCtrlInList(list, index, ip192));
    EXPECT_EQ(index, 2); // the lower of two equal addresses, past the item without a controller

    // The same address widened without its sign is another value.
    index = 7;
    EXPECT_FALSE(FindCtrlInList(list, index, int64_t{0xC0A8010A}));
    EXPECT_EQ(index, 7);

    // A hit overwrites index, here from 7 to 0.
    EXPECT_TRUE(FindCtrlInList(list, index, 0x0A000001));
    EXPECT_EQ(index, 0);
}

} // namespace
