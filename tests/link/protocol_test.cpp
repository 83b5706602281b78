// Check words, the scrambled password, the answer check and the configuration values: the parts
// of the command protocol that need no connection.
#include "SimController.h"
#include "updHardware64r.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// Fixes the random source for one test and restores the product's afterwards.
struct FixedRandom {
    // The source stays installed until the enclosing block ends, so it covers every scrambling
    // call there; inside a loop body a new one is built for each case.
    explicit FixedRandom(CtrlRandomSource source) { setCtrlRandomSource(std::move(source)); }
    ~FixedRandom() { setCtrlRandomSource({}); }
};

struct SessionWordGuard {
    // saved is initialised before the constructor body runs, so it holds the previous global
    // value, which the destructor writes back even when the block is left by an exception.
    uint16_t saved = SessionWord;
    explicit SessionWordGuard(uint16_t value) { SessionWord = value; }
    ~SessionWordGuard() { SessionWord = saved; }
};

// Copies all sizeof bytes of a record so it can be compared as hex.
QByteArray bytesOf(const void* p, size_t n) {
    return QByteArray(static_cast<const char*>(p), static_cast<qsizetype>(n));
}

// In each case the result is (family << 8 | type) XOR the session word: 0x0503 ^ 0x1234 = 0x1737,
// and session word 0x0601 cancels family 6, type 1 to 0.
TEST(MakeCmdCheck, FoldsTheSessionWordIntoFamilyAndType) {
    struct Case {
        uint8_t family, type;
        uint16_t sessionWord, expected;
    } const cases[] = {
        {1, 0x80, 0x0000, 0x0180}, {1, 0x80, 0x7FFF, 0x7E7F}, {5, 3, 0x1234, 0x1737},
        {8, 1, 0xFFFF, 0xF7FE},    {6, 1, 0x0601, 0x0000},
    };
    for (const Case& c : cases) {
        SessionWordGuard sw(c.sessionWord);
        EXPECT_EQ(MakeCmdCheck(c.family, c.type), c.expected)
            << int(c.family) << "/" << int(c.type) << " with " << c.sessionWord;
    }
}

TEST(StrToCtrlPassword, FixedRandomGivesTheExactRecord) {
    // r = 0.5 everywhere: every random byte is 127.5 rounded to even = 128, and the offset of a
    // 4-character password is 10.5 rounded to even = 10, plus 1.
    FixedRandom fixed([] { return 0.5; });
    // The session word changes the scrambled bytes, so it is fixed along with the random source.
    SessionWordGuard sw(0x7FFF);
    const TCtrlPassword p = TCtrl::StrToCtrlPassword("1234");
    // '1' ^ 0xFF, '2' ^ 0x7F, '3' ^ 0xFF, '4' ^ 0x7F = CE 4D CC 4B at indices 11..14, shifted
    // right by 3 bits as one little-endian number into indices 10..14.
    const QByteArray expected = QByteArray::fromHex("808080"
                                                    "0b04"
                                                    "80808080808080808080"
                                                    "c0b9897909"
                                                    "8080808080808080808080");
    EXPECT_EQ(bytesOf(&p, sizeof p).toHex(), expected.toHex());
}

// Trash[0] stands for the filler bytes; the last rows reach both ends, 255 and offset 26 for r
// just below 1, and offset 1 when a 25-byte password leaves no room.
TEST(StrToCtrlPassword, RoundsHalvesToEven) {
    struct Case {
        double r;
        int length;
        int trash;  // r x 255 rounded
        int offset; // r x (25 - n) rounded, + 1
    } const cases[] = {
        {0.5, 4, 128, 11},      // 127.5 -> 128, 10.5 -> 10
        {0.5, 2, 128, 13},      // 11.5 -> 12
        {1.0 / 510, 0, 0, 1},   // 0.5 -> 0, 0.049 -> 0
        {3.0 / 510, 23, 2, 1},  // 1.5 -> 2, 0.0117 -> 0
        {0.999999, 0, 255, 26}, // 25 x r -> 25
        {0.0, 25, 0, 1},
    };
    for (const Case& c : cases) {
        FixedRandom fixed([r = c.r] { return r; });
        const TCtrlPassword p = TCtrl::StrToCtrlPassword(QByteArray(c.length, 'x'));
        EXPECT_EQ(p.Trash[0], c.trash) << c.r;
        EXPECT_EQ(p.Offset, c.offset) << c.r << " n=" << c.length;
        EXPECT_EQ(p.Length, c.length);
    }
}

TEST(StrToCtrlPassword, DecodesBackForEveryLength) {
    // A fixed seed keeps the run reproducible while each call still gets a varied value in [0, 1).
    std::mt19937 gen(20260301);
    FixedRandom fixed([&gen] { return std::generate_canonical<double, 53>(gen); });
    for (const int n : {0, 1, 10, 25}) {
        for (const uint16_t sw : {0x0000, 0x7FFF, 0xA55A, 0xFFFE}) {
            SessionWordGuard guard(sw);
            QByteArray pw;
            for (int i = 0; i < n; ++i)
                pw.append(char(0x20 + (i * 37 + sw) % 0xDF));
            const TCtrlPassword p = TCtrl::StrToCtrlPassword(pw);
            EXPECT_EQ(p.Length, n);
            EXPECT_GE(p.Offset, 1);
            // Offset runs from 1 to 26 - n so the whole password stays inside the area: for n = 10
            // that is 1 to 16.
            EXPECT_LE(p.Offset, 26 - n);
            EXPECT_EQ(sim::decodeCtrlPassword(p, sw), pw) << "n=" << n << " sw=" << sw;
            if (n == 25) {
                EXPECT_EQ(p.Offset, 1);
            }
            // The three-bit right shift leaves the top three bits of the last password byte clear,
            // so a set bit there means the bytes were not shifted.
            if (n > 0) {
                EXPECT_EQ(p.Password[p.Offset + n - 1] & 0xE0, 0) << "top bits of the last byte";
            }
        }
    }
}

// 25 bytes is the upper limit; 26 throws Exception with this exact message.
TEST(StrToCtrlPassword, RefusesMoreThan25Bytes) {
    EXPECT_NO_THROW(TCtrl::StrToCtrlPassword(QByteArray(25, 'a')));
    try {
        TCtrl::StrToCtrlPassword(QByteArray(26, 'a'));
        FAIL() << "a 26-byte password was scrambled";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("The password is longer than 25 characters"));
    }
}

TEST(StrToCtrlPassAsk, SameSchemeForAtMost12) {
    FixedRandom fixed([] { return 0.25; });
    SessionWordGuard sw(0x1357);
    for (const int n : {0, 5, 12}) {
        const QByteArray pw(n, 'k');
        const TCtrlPassAsk p = TCtrl::StrToCtrlPassAsk(pw);
        EXPECT_EQ(p.Length, n);
        EXPECT_EQ(p.Offset, std::lrint(0.25 * (12 - n)) + 1);
        EXPECT_EQ(sim::decodeCtrlPassAsk(p, 0x1357), pw);
    }
    EXPECT_THROW(TCtrl::StrToCtrlPassAsk(QByteArray(13, 'k')), Exception);
    EXPECT_EQ(TCtrl::getPasswordLength(), 30);
}

// Characters outside Windows-1251 become '?', one per code point, so a surrogate pair gives a
// single '?'.
TEST(ToAnsi, Windows1251WithQuestionMarks) {
    struct Case {
        QString text;
        QByteArray expected;
    } const cases[] = {
        {QString(), QByteArray()},
        {QStringLiteral("abc123"), "abc123"},
        {QString::fromUtf16(u"\u041F\u0430\u0440\u043E\u043B\u044C1"),
         QByteArray::fromHex("cfe0f0eeebfc31")},
        {QString::fromUtf16(u"\u0401\u0451\u20AC"), QByteArray::fromHex("a8b888")}, // Ё ё €
        {QString::fromUtf16(u"a\u65E5b"), "a?b"},                                   // CJK
        {QString::fromUtf16(u"x\U0001F600y"), "x?y"}, // one '?' for a surrogate pair
    };
    for (const Case& c : cases)
        EXPECT_EQ(toAnsiCodePage(c.text).toHex(), c.expected.toHex()) << c.text.toStdString();
}

// ---------------------------------------------------------------------------------------------
// The answer check
// ---------------------------------------------------------------------------------------------
struct CheckCase {
    const char* name;
    std::vector<uint8_t> data;
    bool raiseOnError;
    // Passed by reference and possibly rewritten; ctrlTypeAfter is its expected value after the
    // call.
    uint8_t ctrlType;
    bool checkType;
    // outcome
    bool raises;
    const char* message; // when it raises
    uint8_t errorCode;
    uint8_t jumper;
    uint8_t ctrlTypeAfter;
};

// On success, two bytes with raising write the second byte into the type, while three bytes, or
// two without raising, leave it; an error code throws TExCtrlError whose jumper is the second byte
// for a long-form type such as 40, but 0 for type 3 or a one-byte answer.
TEST(CheckCtrlAnswer, Table) {
    // With checkType a different second byte throws with an empty message, code 0 and that byte as
    // jumper, and still becomes the type; type 97 accepts any byte, and without raising neither
    // the error code nor the type is checked.
    const CheckCase cases[] = {
        {"success, one byte", {0}, true, 17, false, false, "", 0, 0, 17},
        {"success, two bytes writes the type back", {0, 33}, true, 17, false, false, "", 0, 0, 33},
        {"success, three bytes leave the type", {0, 33, 1}, true, 17, false, false, "", 0, 0, 17},
        {"two bytes without raise leave the type", {0, 33}, false, 17, false, false, "", 0, 0, 17},
        {"code 0x80 from a long-form type",
         {0x80, 40},
         true,
         40,
         false,
         true,
         "Controller response: code 128 (invalid password)",
         0x80,
         40,
         40},
        {"code 0x80 from a short-form type: no jumper",
         {0x80, 3},
         true,
         3,
         false,
         true,
         "Controller response: code 128 (invalid password)",
         0x80,
         0,
         3},
        {"one error byte: no jumper",
         {0x3A},
         true,
         17,
         false,
         true,
         "Controller response: code 58 (Control error - formatting)",
         0x3A,
         0,
         17},
        {"unknown code",
         {0x43},
         true,
         17,
         false,
         true,
         "Controller response: code 67 (Unknown error. Code 0x43)",
         0x43,
         0,
         17},
        {"error code ignored without raise", {0x01, 5}, false, 3, true, false, "", 0, 0, 3},
        {"type check: another type", {0, 18}, true, 17, true, true, "", 0, 18, 18},
        {"type check: the same type", {0, 17}, true, 17, true, false, "", 0, 0, 17},
        {"type check: old type 97 accepts any", {0, 18}, true, 97, true, false, "", 0, 0, 18},
    };
    for (const CheckCase& c : cases) {
        // A copy, since CheckCtrlAnswer writes to the type it is given; only TExCtrlError is
        // caught, so any other exception escapes to Google Test as a failure.
        uint8_t type = c.ctrlType;
        bool raised = false;
        try {
            TCtrl::CheckCtrlAnswer(c.data.data(), int(c.data.size()), c.raiseOnError, type,
                                   c.checkType);
        } catch (const TExCtrlError& e) {
            raised = true;
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.message)) << c.name;
            EXPECT_EQ(e.ErrorCode, c.errorCode) << c.name;
            EXPECT_EQ(e.CtrlTypeOnJumper, c.jumper) << c.name;
        }
        EXPECT_EQ(raised, c.raises) << c.name;
        EXPECT_EQ(type, c.ctrlTypeAfter) << c.name;
    }
}

// ---------------------------------------------------------------------------------------------
// Configuration values
// ---------------------------------------------------------------------------------------------
TEST(DecodeCtrlConfig, Table) {
    // Three bytes precede the values; resource 1 reads four value bytes as a dotted address,
    // ignoring RealSize and any fifth byte; 0x20 prints value bytes in reverse, RealSize - 3 of
    // them in long form unless RealSize exceeds DataSize, else DataSize - 3, and never more than
    // the bytes passed.
    struct Case {
        const char* name;
        uint8_t res;
        bool longForm;
        std::vector<uint8_t> data; // p0, p1, p2, values...
        int dataSize;              // -1: data.size()
        int realSize;              // -1: data.size()
        QVariant expected;         // invalid: unassigned
    } const cases[] = {
        {"address, short",
         1,
         false,
         {0, 0, 0, 192, 168, 1, 100},
         -1,
         -1,
         QStringLiteral("192.168.1.100")},
        {"address, long", 1, true, {0, 9, 9, 10, 0, 0, 7, 55}, -1, 3, QStringLiteral("10.0.0.7")},
        {"firmware reversed", 0x20, true, {0, 0, 0, 4, 3, 2, 1}, -1, -1, QStringLiteral("1.2.3.4")},
        {"firmware, short, five bytes",
         0x20,
         false,
         {0, 0, 0, 5, 4, 3, 2, 1},
         -1,
         -1,
         QStringLiteral("1.2.3.4.5")},
        {"firmware m = 0", 0x20, true, {0, 0, 0}, -1, -1, QStringLiteral("")},
        {"firmware m < 0", 0x20, true, {0, 0, 0}, -1, 1, QStringLiteral("")},
        {"firmware RealSize shorter than DataSize",
         0x20,
         true,
         {0, 0, 0, 4, 3, 2, 1},
         -1,
         5,
         QStringLiteral("3.4")},
        {"firmware RealSize beyond DataSize is not trusted",
         0x20,
         true,
         {0, 0, 0, 4, 3, 2, 1},
         -1,
         200,
         QStringLiteral("1.2.3.4")},
        {"firmware DataSize beyond the bytes kept",
         0x20,
         false,
         {0, 0, 0, 4, 3},
         60,
         -1,
         QStringLiteral("3.4")},
        {"short form ignores RealSize", 0x20, false, {0, 0, 0, 2, 1}, -1, 0, QStringLiteral("1.2")},
        {"hardware version", 0x21, true, {0, 0, 0, 3}, -1, -1, 3},
        {"hardware version 255", 0x21, true, {0, 0, 0, 255, 1}, -1, -1, 255},
        {"hardware version, short form", 0x21, false, {0, 0, 0, 3}, -1, -1, QVariant()},
        {"resource 0x19: last value byte",
         0x19,
         true,
         {0, 0, 0, 7, 8, 9},
         -1,
         -1,
         QStringLiteral("9")},
        {"resource 0x19 with m = 0", 0x19, true, {0, 0, 0}, -1, -1, -1},
        {"resource 0x19, short form", 0x19, false, {0, 0, 0, 7}, -1, -1, QVariant()},
        {"other resource", 0x02, true, {0, 0, 0, 7}, -1, -1, QVariant()},
    };
    // 0x21 gives the first value byte as an int, 0x19 the last value byte as a string or the int
    // -1 when there is none, both in long form only; other cases leave the result invalid.
    for (const Case& c : cases) {
        // -1 means the vector size, which is also the byte count always passed, so dataSize 60
        // checks the bound on bytes actually present.
        const int dataSize = c.dataSize < 0 ? int(c.data.size()) : c.dataSize;
        const int realSize = c.realSize < 0 ? int(c.data.size()) : c.realSize;
        const QVariant v = DecodeCtrlConfig(c.res, c.longForm, c.data.data(), int(c.data.size()),
                                            dataSize, realSize);
        EXPECT_EQ(v.isValid(), c.expected.isValid()) << c.name;
        if (c.expected.isValid()) {
            // Type is compared too, so 3 or -1 returned as strings would fail.
            EXPECT_EQ(v.typeId(), c.expected.typeId()) << c.name;
            EXPECT_EQ(v, c.expected) << c.name << ": " << v.toString().toStdString();
        }
    }
}

// An address needs three leading bytes plus four values, so six bytes throw in both forms;
// resource 0x21 with no value byte throws as well.
TEST(DecodeCtrlConfig, ShortAnswersAreRefused) {
    const uint8_t six[] = {0, 0, 0, 192, 168, 1};
    for (const bool longForm : {false, true}) {
        try {
            DecodeCtrlConfig(1, longForm, six, 6, 6, 6);
            FAIL() << "an address of three bytes was decoded";
        } catch (const TExCtrl& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Controller response too short: 6 data bytes "
                                                  "received, at least 7 expected."));
        }
    }
    EXPECT_THROW(DecodeCtrlConfig(0x21, true, six, 3, 3, 3), TExCtrl);
}

} // namespace
