// The controller record and the model tables.
#include "updHardware64r.h"

// Both tables are indexed from 1 to their High value. Element 0 is never filled by
// InitUpdHardware64r and never returned by the lookups.
TCtrlModelFirmwareInfo CtrlModels[CtrlModelsHigh + 1];
TCtrlModelFirmwareInfo UpdCtrlModels[UpdCtrlModelsHigh + 1];

// CNFG_STARTS_SESSION overwrites SessionWord for each session; InitUpdHardware64r resets it and
// sets both ports.
uint16_t SessionWord = 0;
int32_t UDPPort = 0;
int32_t UDPPortEx = 0;

namespace {

// A model row as the program defines it: the short name is a fixed literal or a string-table
// entry; the long name is always a string-table entry.
struct CtrlModelDef {
    // Row is the index into CtrlModels and also becomes that row's CtrlType. ShortLiteral, when
    // not null, is used as it stands; otherwise ShortId is loaded from the string table. ModelId
    // always names the long text.
    int Row;
    const char16_t* ShortLiteral;
    int ShortId;
    int ModelId;
};

// Row is the index into UpdCtrlModels and becomes UpdCtrlType, while CtrlType links to a
// CtrlModels row. Several rows share one CtrlType and differ by HardwareVersion (rows 39 to 41 are
// all type 64, versions 1 to 3) or by file (rows 50 and 51 are both type 3, with different files).
struct UpdCtrlModelDef {
    int Row;
    const char16_t* ShortLiteral;
    int ShortId;
    int ModelId;
    int HardwareVersion;
    const char16_t* FileName;
    uint8_t CtrlType;
};

// Rows 7, 8, 9, 15, 54..63 and 97 are empty.
// clang-format off
const CtrlModelDef CtrlModelDefs[] = {
    {1, u"Ravex-MD36", 0, 200},
    {2, u"Ravex-MD39", 0, 201},
    {3, nullptr, 202, 203},
    {4, nullptr, 204, 205},
    {5, nullptr, 206, 207},
    {6, nullptr, 208, 209},
    {10, nullptr, 210, 210},
    {11, nullptr, 211, 211},
    {12, nullptr, 210, 210},
    {13, u"Ravex-ZN36", 0, 212},
    {14, u"Ravex-MW36", 0, 213},
    {16, u"Ravex-MD38", 0, 214},
    {17, u"Ravex-MG36", 0, 215},
    {18, nullptr, 216, 216},
    {19, nullptr, 217, 217},
    {20, nullptr, 218, 218},
    {21, nullptr, 219, 219},
    {22, nullptr, 220, 220},
    {23, nullptr, 221, 221},
    {24, nullptr, 222, 222},
    {25, nullptr, 223, 223},
    {26, nullptr, 224, 224},
    {27, nullptr, 225, 225},
    {28, nullptr, 226, 226},
    {29, nullptr, 227, 227},
    {30, nullptr, 228, 228},
    {31, u"Ravex-MQ36", 0, 229},
    {32, nullptr, 230, 230},
    {33, nullptr, 231, 231},
    {34, nullptr, 232, 232},
    {35, nullptr, 233, 233},
    {36, u"Ravex-MD38.1", 0, 234},
    {37, nullptr, 235, 235},
    {38, nullptr, 236, 236},
    {39, nullptr, 237, 237},
    {40, nullptr, 238, 238},
    {41, nullptr, 239, 239},
    {42, nullptr, 240, 240},
    {43, nullptr, 241, 241},
    {44, nullptr, 242, 242},
    {45, nullptr, 243, 243},
    {46, nullptr, 244, 244},
    {47, nullptr, 245, 245},
    {48, nullptr, 246, 246},
    {49, nullptr, 247, 247},
    {50, nullptr, 248, 248},
    {51, nullptr, 249, 249},
    {52, nullptr, 250, 250},
    {53, nullptr, 251, 251},
    {64, u"Ravex-MD38.2", 0, 252},
    {65, u"Ravex-MG36.2", 0, 253},
    {66, u"Ravex-MQ36.2", 0, 254},
    {67, nullptr, 255, 255},
    {68, nullptr, 256, 256},
    {69, nullptr, 257, 257},
    {70, nullptr, 258, 258},
    {71, nullptr, 259, 259},
    {72, nullptr, 260, 260},
    {73, nullptr, 261, 261},
    {74, nullptr, 262, 262},
    {75, nullptr, 263, 263},
    {76, nullptr, 264, 264},
    {77, nullptr, 264, 264},
    {78, nullptr, 264, 264},
    {79, nullptr, 265, 265},
    {80, nullptr, 265, 265},
    {81, nullptr, 265, 265},
    {82, nullptr, 266, 266},
    {83, nullptr, 266, 266},
    {84, nullptr, 267, 267},
    {85, nullptr, 268, 268},
    {86, nullptr, 268, 268},
    {87, nullptr, 268, 268},
    {88, nullptr, 269, 269},
    {89, nullptr, 269, 269},
    {90, nullptr, 270, 270},
    {91, nullptr, 271, 271},
    {92, nullptr, 271, 271},
    {93, nullptr, 272, 272},
    {94, nullptr, 273, 273},
    {95, nullptr, 274, 274},
    {96, nullptr, 275, 275},
};
// clang-format on

// clang-format off
const UpdCtrlModelDef UpdCtrlModelDefs[] = {
    {1, u"Ravex-MD38", 0, 214, 0, u"MD38.bin", 16},
    {2, u"Ravex-MG36", 0, 215, 0, u"ORVAN.bin", 17},
    {3, nullptr, 216, 216, 0, u"MHD37.bin", 18},
    {4, nullptr, 217, 217, 0, u"MHD37.bin", 19},
    {5, nullptr, 218, 218, 0, u"MHD37.bin", 20},
    {6, nullptr, 219, 219, 0, u"MHD37.bin", 21},
    {7, nullptr, 220, 220, 0, u"MHD37.bin", 22},
    {8, nullptr, 221, 221, 0, u"MHD37_MH32.bin", 23},
    {9, nullptr, 222, 222, 0, u"MHD37_MH32.bin", 24},
    {10, nullptr, 223, 223, 0, u"MHD37_BG38.bin", 25},
    {11, nullptr, 224, 224, 0, u"MHD37_BG38.bin", 26},
    {12, nullptr, 225, 225, 0, u"MHD37_MH32.bin", 27},
    {13, nullptr, 226, 226, 0, u"MHD37_MH32.bin", 28},
    {14, nullptr, 227, 227, 0, u"MHD37.bin", 29},
    {15, nullptr, 228, 228, 0, u"MHD37.bin", 30},
    {16, u"Ravex-MQ36", 0, 229, 0, u"MQ36.bin", 31},
    {17, nullptr, 230, 230, 0, u"MHD37_MH32E.bin", 32},
    {18, nullptr, 231, 231, 0, u"MHD37_MH32E.bin", 33},
    {19, nullptr, 232, 232, 0, u"MHD37_MH32E.bin", 34},
    {20, nullptr, 233, 233, 0, u"MHD37_MH32E.bin", 35},
    {21, u"Ravex-MD38.1", 0, 234, 0, u"MD38_01.bin", 36},
    {22, nullptr, 235, 235, 0, u"MHD37_01.bin", 37},
    {23, nullptr, 236, 236, 0, u"MHD37_01.bin", 38},
    {24, nullptr, 237, 237, 0, u"MHD37_01.bin", 39},
    {25, nullptr, 238, 238, 0, u"MHD37_01.bin", 40},
    {26, nullptr, 239, 239, 0, u"MHD37_01.bin", 41},
    {27, nullptr, 240, 240, 0, u"MHD37_MH32_01.bin", 42},
    {28, nullptr, 241, 241, 0, u"MHD37_MH32_01.bin", 43},
    {29, nullptr, 242, 242, 0, u"MHD37_BG38_01.bin", 44},
    {30, nullptr, 243, 243, 0, u"MHD37_BG38_01.bin", 45},
    {31, nullptr, 244, 244, 0, u"MHD37_MH32_01.bin", 46},
    {32, nullptr, 245, 245, 0, u"MHD37_MH32_01.bin", 47},
    {33, nullptr, 246, 246, 0, u"MHD37_01.bin", 48},
    {34, nullptr, 247, 247, 0, u"MHD37_01.bin", 49},
    {35, nullptr, 248, 248, 0, u"MHD37_MH32E_01.bin", 50},
    {36, nullptr, 249, 249, 0, u"MHD37_MH32E_01.bin", 51},
    {37, nullptr, 250, 250, 0, u"MHD37_MH32E_01.bin", 52},
    {38, nullptr, 251, 251, 0, u"MHD37_MH32E_01.bin", 53},
    {39, u"Ravex-MD38.2", 0, 252, 1, u"MD38_61374.bin", 64},
    {40, u"Ravex-MD38.2", 0, 252, 2, u"MD38_61374.bin", 64},
    {41, u"Ravex-MD38.2", 0, 252, 3, u"MD38_61374.bin", 64},
    {42, u"Ravex-MG36.2", 0, 276, 1, u"ORVAN_61374.bin", 65},
    {43, u"Ravex-MG36.2", 0, 276, 2, u"ORVAN_61374.bin", 65},
    {44, u"Ravex-MG36.2", 0, 276, 3, u"ORVAN_61374.bin", 65},
    {45, nullptr, 277, 277, 1, u"MHD37_61374.bin", 96},
    {46, nullptr, 277, 277, 2, u"MHD37_61374.bin", 96},
    {47, nullptr, 277, 277, 3, u"MHD37_61374_v1.bin", 96},
    {48, u"Ravex-MD36", 0, 200, 0, u"MD36.bin", 1},
    {49, u"Ravex-MD39", 0, 201, 0, u"MD39.bin", 2},
    {50, nullptr, 202, 278, 0, u"MD32_10000.bin", 3},
    {51, nullptr, 279, 280, 0, u"MD32_50000.bin", 3},
    {52, nullptr, 204, 281, 0, u"MH36_10000.bin", 4},
    {53, nullptr, 282, 283, 0, u"MH36_50000.bin", 4},
    {54, nullptr, 206, 284, 0, u"MH39_10000.bin", 5},
    {55, nullptr, 285, 286, 0, u"MH39_50000.bin", 5},
    {56, nullptr, 208, 287, 0, u"BG38_10000.bin", 6},
    {57, nullptr, 288, 289, 0, u"BG38_50000.bin", 6},
    {58, nullptr, 211, 211, 0, u"ZX36.bin", 11},
    {59, nullptr, 210, 210, 0, u"ZX39.bin", 10},
    {60, u"Ravex-ZN36", 0, 212, 0, u"ZN36.bin", 13},
    {61, u"Ravex-MW36", 0, 213, 0, u"MW36.bin", 14},
};
// clang-format on

QString shortName(const char16_t* literal, int id) {
    return literal ? QString::fromUtf16(literal) : LoadStr(id);
}

// Returned by both lookups for an index out of range. It is value-initialised and never written.
const TCtrlModelFirmwareInfo EmptyRow{};

} // namespace

// Any index from 1 to CtrlModelsHigh gives its table row; 0, negatives and anything above give
// EmptyRow. After Init, an in-range row that no definition lists, such as 7, has empty names and
// CtrlType EmptyModelCtrlType. The reference stays valid, but Finalize empties what it refers to.
const TCtrlModelFirmwareInfo& CtrlModel(int ctrlType) {
    return (ctrlType >= 1 && ctrlType <= CtrlModelsHigh) ? CtrlModels[ctrlType] : EmptyRow;
}

// Same range rule. Init leaves unlisted in-range rows alone, so they keep whatever static
// initialisation or Finalize left.
const TCtrlModelFirmwareInfo& UpdCtrlModel(int updCtrlType) {
    return (updCtrlType >= 1 && updCtrlType <= UpdCtrlModelsHigh) ? UpdCtrlModels[updCtrlType]
                                                                  : EmptyRow;
}

// Linear search that takes the first entry with the code. A code not in CtrlErrors gives a
// formatted message with the number.
QString TExCtrlError::GetErrorDescription(int AError) {
    for (const TCtrlErrorInfo& e : CtrlErrors)
        if (e.Code == AError)
            return e.Text();
    return FmtLoadStr(sUnknownErrorCode, AError);
}

// Returns the first controller whose FIPInteger equals AIP and skips null entries. AIndex is left
// unchanged when nothing matches.
bool FindCtrlInList(const CtrlList& AListView, int& AIndex, int64_t AIP) {
    const int n = AListView.CtrlCount();
    for (int i = 0; i < n; ++i) {
        const TCtrl* ctrl = AListView.CtrlAt(i);
        if (ctrl && ctrl->FIPInteger == AIP) {
            AIndex = i;
            return true;
        }
    }
    return false;
}

// The three passes run in order. Every row from 1 to High is cleared, then marked
// EmptyModelCtrlType, then each listed row gets its names and CtrlType equal to its index, so
// unlisted rows such as 7, 8 and 9 stay marked empty.
void InitUpdHardware64r() {
    for (int i = 1; i <= CtrlModelsHigh; ++i)
        CtrlModels[i] = TCtrlModelFirmwareInfo{};
    for (int i = 1; i <= CtrlModelsHigh; ++i)
        CtrlModels[i].CtrlType = EmptyModelCtrlType;
    for (const CtrlModelDef& d : CtrlModelDefs) {
        TCtrlModelFirmwareInfo& row = CtrlModels[d.Row];
        row.ShortModelName = shortName(d.ShortLiteral, d.ShortId);
        row.ModelName = LoadStr(d.ModelId);
        row.CtrlType = static_cast<uint8_t>(d.Row);
    }
    // Each listed row is reset before it is filled, so no field from an earlier Init survives a
    // second call.
    for (const UpdCtrlModelDef& d : UpdCtrlModelDefs) {
        TCtrlModelFirmwareInfo& row = UpdCtrlModels[d.Row];
        row = TCtrlModelFirmwareInfo{};
        row.ShortModelName = shortName(d.ShortLiteral, d.ShortId);
        row.ModelName = LoadStr(d.ModelId);
        row.HardwareVersion = d.HardwareVersion;
        row.FileName = QString::fromUtf16(d.FileName);
        row.CtrlType = d.CtrlType;
        row.UpdCtrlType = static_cast<uint8_t>(d.Row);
    }
    // A new session word is chosen only by the next session start.
    SessionWord = 0;
    UDPPort = 18900;
    UDPPortEx = 19900;
}

// Resets every element, index 0 included, so until Init runs again the lookups return rows with
// empty names and default fields, and unlisted CtrlModels rows lose their EmptyModelCtrlType mark.
void FinalizeUpdHardware64r() {
    for (TCtrlModelFirmwareInfo& row : CtrlModels)
        row = TCtrlModelFirmwareInfo{};
    for (TCtrlModelFirmwareInfo& row : UpdCtrlModels)
        row = TCtrlModelFirmwareInfo{};
}
