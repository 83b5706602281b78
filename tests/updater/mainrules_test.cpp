// The main window's rules as tables: enable rules, group boxes by type, password keys, filters.
#include "MainRules.h"

#include <gtest/gtest.h>

namespace {

// Each case pairs the five inputs with the eight flags MainEnableRules must return. Across these
// cases, busy turns every flag off, and GetCtrls is on whenever the window is not busy. DelAll,
// FirmwareVersions, FactoryIPAddress and BurnFormat need at least one line. DelCurrent and WEBData
// also need a selection. WEBData is on only for selected types 16, 17, 31 and 53. SendFonts needs
// a selected type 17, 31, 65 or 66 and at least one font file, so type 17 with 0 files gives
// false.
TEST(MainEnableRules, Table) {
    struct Case {
        const char* what;
        MainEnableInput in;
        MainEnableState out;
    };
    // in: busy, lines, selection, selected type, font files
    // out: GetCtrls, DelCurrent, DelAll, WEBData, SendFonts, FirmwareVersions,
    //      FactoryIPAddress, BurnFormat
    const Case cases[] = {
        {"empty list",
         {false, 0, false, 0, 0},
         {true, false, false, false, false, false, false, false}},
        {"empty list, busy",
         {true, 0, false, 0, 0},
         {false, false, false, false, false, false, false, false}},
        {"lines, no selection",
         {false, 3, false, 0, 5},
         {true, false, true, false, false, true, true, true}},
        {"selected type 16",
         {false, 3, true, 16, 0},
         {true, true, true, true, false, true, true, true}},
        {"selected type 53",
         {false, 1, true, 53, 0},
         {true, true, true, true, false, true, true, true}},
        {"selected type 17, no fonts",
         {false, 2, true, 17, 0},
         {true, true, true, true, false, true, true, true}},
        {"selected type 17, fonts",
         {false, 2, true, 17, 1},
         {true, true, true, true, true, true, true, true}},
        {"selected type 31, fonts",
         {false, 2, true, 31, 3},
         {true, true, true, true, true, true, true, true}},
        {"selected type 65, fonts",
         {false, 2, true, 65, 5},
         {true, true, true, false, true, true, true, true}},
        {"selected type 66, fonts",
         {false, 2, true, 66, 5},
         {true, true, true, false, true, true, true, true}},
        {"selected type 64",
         {false, 2, true, 64, 5},
         {true, true, true, false, false, true, true, true}},
        {"selected type 10",
         {false, 2, true, 10, 5},
         {true, true, true, false, false, true, true, true}},
        {"selected type 54",
         {false, 2, true, 54, 0},
         {true, true, true, false, false, true, true, true}},
        {"selected type 17, busy",
         {true, 2, true, 17, 5},
         {false, false, false, false, false, false, false, false}},
    };
    // The case name from SCOPED_TRACE is printed with any failure below, and each flag is compared
    // on its own, so a failing line names both the case and the field.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const MainEnableState s = MainEnableRules(c.in);
        EXPECT_EQ(s.GetCtrls, c.out.GetCtrls);
        EXPECT_EQ(s.DelCurrent, c.out.DelCurrent);
        EXPECT_EQ(s.DelAll, c.out.DelAll);
        EXPECT_EQ(s.WEBData, c.out.WEBData);
        EXPECT_EQ(s.SendFonts, c.out.SendFonts);
        EXPECT_EQ(s.FirmwareVersions, c.out.FirmwareVersions);
        EXPECT_EQ(s.FactoryIPAddress, c.out.FactoryIPAddress);
        EXPECT_EQ(s.BurnFormat, c.out.BurnFormat);
    }
}

// GroupBoxesFor maps the selected type to group-box visibility, and std::nullopt stands for no
// selection. Fonts shows only for 17, 31, 65 and 66. Types 17 and 65 share one caption and filter,
// and 31 and 66 share the other. The WEBData group is wider than the WEBData enable flag. For
// example, type 64 shows the group here, while MainEnableRules gives its WEBData buttons false.
TEST(GroupBoxesFor, Table) {
    // The trailing space is part of the expected caption, because the optional strings are
    // compared exactly.
    const QString mg = QStringLiteral("Ravex-MG36 controller fonts ");
    const QString mq = QStringLiteral("Ravex-MQ36 YJF Monitor fonts");
    const QString mgFilter =
        QStringLiteral("Registration controller fonts|UTFarial*.bin;UTFgazeta*.bin");
    const QString mqFilter = QStringLiteral("YJF Monitor fonts|UTFarial*.bin");
    struct Case {
        // An empty optional type means no line is selected.
        std::optional<int> type;
        bool web, fonts;
        // These stay empty optionals wherever the fonts group is hidden, so no caption or filter
        // is produced for those types.
        std::optional<QString> caption, filter;
    };
    const Case cases[] = {
        {std::nullopt, false, false, {}, {}},
        {0, false, false, {}, {}},
        {10, false, false, {}, {}},
        {15, false, false, {}, {}},
        {16, true, false, {}, {}},
        {17, true, true, mg, mgFilter},
        {31, true, true, mq, mqFilter},
        {53, true, false, {}, {}},
        {54, false, false, {}, {}},
        {63, false, false, {}, {}},
        {64, true, false, {}, {}},
        {65, true, true, mg, mgFilter},
        {66, true, true, mq, mqFilter},
        {96, true, false, {}, {}},
        {97, false, false, {}, {}},
        {255, false, false, {}, {}},
    };
    for (const Case& c : cases) {
        // The no-selection case is traced as -1.
        SCOPED_TRACE(c.type.value_or(-1));
        const GroupBoxState s = GroupBoxesFor(c.type);
        EXPECT_EQ(s.WEBData, c.web);
        EXPECT_EQ(s.Fonts, c.fonts);
        EXPECT_EQ(s.FontsCaption, c.caption);
        EXPECT_EQ(s.FontFilter, c.filter);
    }
}

// PasswordVirtualKey turns a Qt key, its modifiers and the platform key code into a virtual-key
// code, with 0 for a refused key. With a non-Latin letter, the physical key decides: the Cyrillic
// letter on the A key (38) gives 0x41, while the one on the [ key (34) gives 0. With Latin layouts
// the Qt key decides, so M on the ; key gives 0x4D. A digit key gives its digit even with Shift,
// so "!" on key 10 gives 0x31. Keypad digits give 0x60 plus the digit, so keypad 9 gives 0x69. Key
// code 0 falls back to the Qt key.
TEST(PasswordKeys, JudgedByTheKeyNotTheCharacter) {
    // Platform key codes (evdev + 8): 10 is the "1" key, 19 "0", 24 "Q", 38 "A", 58 "M",
    // 20 the minus key, 65 the space bar, 34 the "[" key (a letter in the Russian layout), 47 the
    // ";" key, 52 "Z", 25 "W" (the keys as the US layout names them).
    struct Case {
        const char* what;
        int key;
        Qt::KeyboardModifiers mods;
        quint32 scan;
        // The expected virtual-key code, with 0 meaning the key is refused.
        int vk;
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const Qt::KeyboardModifiers keypad = Qt::KeypadModifier;
    // Besides letters and digits, only Backspace and Delete give a nonzero code. Space, minus,
    // Enter, Escape and keypad Home all give 0.
    const Case cases[] = {
        {"Backspace", Qt::Key_Backspace, none, 22, 0x08},
        {"Delete", Qt::Key_Delete, none, 119, 0x2E},
        {"keypad Delete (NumLock off)", Qt::Key_Delete, keypad, 91, 0x2E},
        {"digit 1", Qt::Key_1, none, 10, 0x31},
        {"digit 0", Qt::Key_0, none, 19, 0x30},
        {"Shift+1 gives '!' on the digit key", Qt::Key_Exclam, shift, 10, 0x31},
        {"letter Q", Qt::Key_Q, none, 24, 0x51},
        {"letter A with Shift", Qt::Key_A, shift, 38, 0x41},
        {"letter M", Qt::Key_M, none, 58, 0x4D},
        {"Cyrillic letter on the A key", 0x0424, none, 38, 0x41},
        {"Cyrillic letter on the [ key", 0x0425, none, 34, 0},
        {"keypad 0", Qt::Key_0, keypad, 90, 0x60},
        {"keypad 9", Qt::Key_9, keypad, 81, 0x69},
        {"keypad Home (NumLock off)", Qt::Key_Home, keypad, 79, 0},
        {"keypad minus", Qt::Key_Minus, keypad, 82, 0},
        {"minus", Qt::Key_Minus, none, 20, 0},
        {"space", Qt::Key_Space, none, 65, 0},
        {"Enter", Qt::Key_Return, none, 36, 0},
        {"Escape", Qt::Key_Escape, none, 9, 0},
        {"no key code: digit", Qt::Key_7, none, 0, 0x37},
        {"no key code: letter", Qt::Key_Z, none, 0, 0x5A},
        {"no key code: minus", Qt::Key_Minus, none, 0, 0},
        // Latin layouts that put letters elsewhere: the key is the letter the layout gives it.
        {"French: M on the ; key", Qt::Key_M, none, 47, 0x4D},
        {"French: comma on the M key", Qt::Key_Comma, none, 58, 0},
        {"French: & on the 1 key", Qt::Key_Ampersand, none, 10, 0x31},
        {"French: A on the Q key", Qt::Key_A, none, 24, 0x41},
        {"German: Y on the Z key", Qt::Key_Y, none, 52, 0x59},
        {"German: sharp s on the minus key", Qt::Key_ssharp, none, 20, 0},
        {"Dvorak: S on the ; key", Qt::Key_S, none, 47, 0x53},
        {"Dvorak: comma on the W key", Qt::Key_Comma, none, 25, 0},
        {"Dvorak: apostrophe on the Q key", Qt::Key_Apostrophe, none, 24, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int vk = PasswordVirtualKey(c.key, c.mods, c.scan);
        EXPECT_EQ(vk, c.vk);
        // This ties the two functions together: IsPasswordKey accepts exactly the codes
        // PasswordVirtualKey returns as nonzero, and it refuses 0.
        EXPECT_EQ(IsPasswordKey(vk), c.vk != 0);
    }
}

// Each allowed range is probed at both ends and at the code just outside it. The ranges are 0x08,
// 0x2E, 0x30–0x39, 0x41–0x5A and 0x60–0x69, so 0x07, 0x09, 0x2D, 0x2F, 0x3A, 0x40, 0x5B, 0x5F and
// 0x6A are refused, as is 0xBD.
TEST(PasswordKeys, VirtualKeyRule) {
    struct Case {
        int vk;
        bool allowed;
    };
    const Case cases[] = {{0x07, false}, {0x08, true},  {0x09, false}, {0x2D, false}, {0x2E, true},
                          {0x2F, false}, {0x30, true},  {0x39, true},  {0x3A, false}, {0x40, false},
                          {0x41, true},  {0x5A, true},  {0x5B, false}, {0x5F, false}, {0x60, true},
                          {0x69, true},  {0x6A, false}, {0xBD, false}};
    for (const Case& c : cases)
        EXPECT_EQ(IsPasswordKey(c.vk), c.allowed) << c.vk;
}

// QtFileDialogFilter reads the input as caption|patterns pairs separated by "|". It puts each
// pair's ";"-separated patterns in parentheses, separated by spaces, and joins the pairs with
// ";;". An input with four "|"-separated parts becomes two Qt filters. An empty input gives an
// empty result.
TEST(QtFileDialogFilter, Table) {
    struct Case {
        // The char16_t literals let non-Latin captions reach QString::fromUtf16 without depending
        // on the source encoding.
        const char16_t* in;
        const char16_t* out;
    };
    const Case cases[] = {
        {u"Registration controller fonts|UTFarial*.bin;UTFgazeta*.bin",
         u"Registration controller fonts (UTFarial*.bin UTFgazeta*.bin)"},
        {u"YJF Monitor fonts|UTFarial*.bin", u"YJF Monitor fonts (UTFarial*.bin)"},
        {u"\u0424\u0430\u0439\u043B\u044B|Lang_*.bin|All|*.*",
         u"\u0424\u0430\u0439\u043B\u044B (Lang_*.bin);;All (*.*)"},
        {u"", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QtFileDialogFilter(QString::fromUtf16(c.in)), QString::fromUtf16(c.out));
}

} // namespace
