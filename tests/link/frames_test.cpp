// The request frames of every command byte for byte, and the checks of an answer's header: the
// protocol as values, without a connection.
#include "SimController.h"
#include "printers.h"
#include "updHardware64r.h"
#include "wire.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using wire::hdr;
using wire::hdrEx;
using wire::zeros;

// Session word 0x7FFF and the password "1234" scrambled with every random number 0.5.
constexpr uint16_t Word = 0x7FFF;
// A fixed moment, so every session frame holds the same bytes on every run whatever the clock
// says.
const SessionTime When = sessionTimeOf(QDateTime(QDate(2026, 3, 1), QTime(13, 45, 7)));
// Both the random source and the global SessionWord feed StrToCtrlPassword, so each is set before
// the call and put back after it; later tests then see the product's source and the previous
// session word again.
TCtrlPassword password1234() {
    setCtrlRandomSource([] { return 0.5; });
    const uint16_t saved = SessionWord;
    SessionWord = Word;
    const TCtrlPassword p = TCtrl::StrToCtrlPassword("1234");
    SessionWord = saved;
    setCtrlRandomSource({});
    return p;
}
// The session data for 2026-03-01 (a Sunday) 13:45:07 and that password.
const QByteArray SessionData = QByteArray::fromHex("072d0d0701031a"
                                                   "8080800b04"
                                                   "80808080808080808080c0b9897909"
                                                   "8080808080808080808080");

// One row of a frame table: the name labels a failure, and build is deferred so each frame is made
// inside the comparison loop.
struct FrameCase {
    const char* name;
    std::function<QByteArray()> build;
    QByteArray expected;
};

// Compares spaced hex strings rather than raw arrays, so a mismatch prints byte by byte next to
// the case name.
void checkFrames(const std::vector<FrameCase>& cases) {
    for (const FrameCase& c : cases)
        EXPECT_EQ(c.build().toHex(' '), c.expected.toHex(' ')) << c.name;
}

// Types 3 and 14 give the short header, whose last hdr value equals the number of data bytes that
// follow; its first value is the check word, e.g. 0x7E7F, which MakeCmdCheck yields for family 1,
// type 0x80 and Word.
TEST(RequestFrames, ShortForm) {
    const TCtrlPassword pw = password1234();
    // The third argument of firmwareOldRequest is how many of these five bytes are sent, so 2
    // sends only 01 a1.
    const QByteArray block = QByteArray::fromHex("01a1a2a3a4");
    // The 38 session data bytes are seven bytes followed by the password record, which
    // SessionPasswordDecodesBack reads from offset 7; 1016 is the largest old-firmware count
    // accepted, and session word 0 leaves the check word as plain family and type, 0x0601.
    checkFrames({
        {"CNFG_STARTS_SESSION", [&] { return sessionRequest(Word, 3, When, pw); },
         hdr(0x7E7F, 1, 0x80, 38) + SessionData},
        {"DGN_READ_CONFIG 0x20", [] { return readConfigRequest(Word, 3, 0x20, 0); },
         hdr(0x7AFC, 5, 3, 2) + QByteArray::fromHex("2000")},
        {"DGN_READ_CONFIG 1, resource number 7", [] { return readConfigRequest(Word, 14, 1, 7); },
         hdr(0x7AFC, 5, 3, 2) + QByteArray::fromHex("0107")},
        {"CTRL_FORMAT", [] { return formatRequest(Word, 3); }, hdr(0x7AFB, 5, 4, 0)},
        {"CNFG_UPL_FIRMWARE_OLD_CTRLS", [&] { return firmwareOldRequest(Word, block, 5); },
         hdr(0x79FE, 6, 1, 5) + block},
        {"CNFG_UPL_FIRMWARE_OLD_CTRLS, part of the buffer",
         [&] { return firmwareOldRequest(Word, block, 2); }, hdr(0x79FE, 6, 1, 2) + block.left(2)},
        {"CNFG_UPL_FIRMWARE_OLD_CTRLS, 1016 bytes",
         [] { return firmwareOldRequest(0, QByteArray(1016, '\x5A'), 1016); },
         hdr(0x0601, 6, 1, 1016) + QByteArray(1016, '\x5A')},
    });
}

// Types 17, 64 and 96 give the extended header, whose data area has a fixed size per command (16,
// 64 or 272 here) and is padded with zeros after the payload: 38 session bytes plus 26 zeros make
// 64.
TEST(RequestFrames, LongForm) {
    const TCtrlPassword pw = password1234();
    // The web data, font and firmware uploads share one 272-byte area and differ only in check
    // word, family and type.
    const QByteArray block = QByteArray::fromHex("0301b1b2b3b4");
    // The full-area case passes 300 bytes with count 272, so only the first 272 are sent and no
    // padding follows; session word 0x0601 cancels family 6, type 1 to a check word of 0.
    checkFrames({
        {"CNFG_STARTS_SESSION", [&] { return sessionRequest(Word, 17, When, pw); },
         hdrEx(0x7E7F, 1, 0x80, 64, 64) + SessionData + zeros(26)},
        {"DGN_READ_CONFIG 0x20", [] { return readConfigRequest(Word, 17, 0x20, 0); },
         hdrEx(0x7AFC, 5, 3, 16, 4) + QByteArray::fromHex("2000") + zeros(14)},
        {"DGN_READ_CONFIG 0x21", [] { return readConfigRequest(Word, 96, 0x21, 0); },
         hdrEx(0x7AFC, 5, 3, 16, 4) + QByteArray::fromHex("2100") + zeros(14)},
        {"CTRL_FORMAT", [] { return formatRequest(Word, 64); },
         hdrEx(0x7AFB, 5, 4, 16, 0) + zeros(16)},
        {"CNFG_CLEAR_WEB_DATA", [] { return clearWebDataRequest(Word); },
         hdrEx(0x7E7E, 1, 0x81, 16, 2) + QByteArray::fromHex("2401") + zeros(14)},
        {"CNFG_UPL_WEB_DATA", [&] { return webDataRequest(Word, block, 6); },
         hdrEx(0x7EDB, 1, 0x24, 272, 6) + block + zeros(266)},
        {"CNFG_UPL_ORVAN_FONT", [&] { return fontRequest(Word, block, 6); },
         hdrEx(0x7EDD, 1, 0x22, 272, 6) + block + zeros(266)},
        {"CNFG_UPL_FIRMWARE_MHD37", [&] { return firmwareRequest(Word, block, 6); },
         hdrEx(0x79FE, 6, 1, 272, 6) + block + zeros(266)},
        {"CNFG_UPL_FIRMWARE_MHD37, a full data area",
         [] { return firmwareRequest(0x0601, QByteArray(300, '\x11'), 272); },
         hdrEx(0x0000, 6, 1, 272, 272) + QByteArray(272, '\x11')},
        {"CNFG_UPL_WEB_DATA, empty block", [] { return webDataRequest(Word, QByteArray(), 0); },
         hdrEx(0x7EDB, 1, 0x24, 272, 0) + zeros(272)},
    });
}

// Weekday runs from 1 for Monday to 7 for Sunday, so 2026-03-02 gives 1 and the day before gives
// 7; only the last two digits of the year are kept, so 2000 becomes 0.
TEST(RequestFrames, SessionTimeHasMondayFirst) {
    struct Case {
        QDateTime when;
        SessionTime expected; // s, min, h, weekday, day, month, year % 100
    } const cases[] = {
        {QDateTime(QDate(2026, 3, 2), QTime(0, 0, 0)), {0, 0, 0, 1, 2, 3, 26}},
        {QDateTime(QDate(2026, 3, 1), QTime(23, 59, 59)), {59, 59, 23, 7, 1, 3, 26}},
        {QDateTime(QDate(2000, 12, 31), QTime(9, 8, 7)), {7, 8, 9, 7, 31, 12, 0}},
        {QDateTime(QDate(2099, 7, 15), QTime(12, 30, 45)), {45, 30, 12, 3, 15, 7, 99}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sessionTimeOf(c.when), c.expected) << c.when.toString().toStdString();
}

// The password of a session frame decodes back to its Windows-1251 bytes, Cyrillic included.
TEST(RequestFrames, SessionPasswordDecodesBack) {
    // A Cyrillic string, which toAnsiCodePage turns into single Windows-1251 bytes before
    // scrambling.
    const QString cyrillic = QString::fromUtf16(u"\u041F\u0430\u0440\u043E\u043B\u044C");
    for (const QString& pw : {QString(), QStringLiteral("0123456789"), cyrillic}) {
        for (const uint8_t type : {uint8_t(3), uint8_t(70)}) {
            // The record is scrambled with the global word, so it is set before StrToCtrlPassword,
            // and the decode below passes the same 0xA55A.
            SessionWord = 0xA55A;
            const TCtrlPassword record = TCtrl::StrToCtrlPassword(toAnsiCodePage(pw));
            const QByteArray f = sessionRequest(SessionWord, type, When, record);
            TCtrlPassword sent;
            // Types 3 and 70 have headers of different lengths, so CmdHeaderLength locates the
            // data; the random source is not fixed here, so only the round trip is checked.
            std::memcpy(&sent, f.constData() + CmdHeaderLength(type) + 7, sizeof sent);
            EXPECT_EQ(sim::decodeCtrlPassword(sent, 0xA55A), toAnsiCodePage(pw))
                << pw.toStdString() << " type " << int(type);
        }
    }
    // Leaves the global session word at 0 for the tests that follow.
    SessionWord = 0;
}

// Each listed type must make all three builders throw TExCtrl with the same message; a builder
// that returns instead is recorded by ADD_FAILURE and the loop moves on.
TEST(RequestFrames, TypesOutsideBothGroupsAreRefused) {
    for (const uint8_t type : {0, 15, 54, 63, 97, 200}) {
        const QString message =
            QStringLiteral("Controller type %1 is not supported by this command").arg(type);
        const std::function<QByteArray()> builders[] = {
            [&] { return sessionRequest(Word, type, When, TCtrlPassword{}); },
            [&] { return readConfigRequest(Word, type, 0x20, 0); },
            [&] { return formatRequest(Word, type); },
        };
        for (const auto& build : builders) {
            try {
                build();
                ADD_FAILURE() << "type " << int(type) << " was built";
            } catch (const TExCtrl& e) {
                EXPECT_EQ(e.Message(), message);
            }
        }
    }
}

// Limits traced by these calls: extended uploads take at most 272 bytes, a count may neither
// exceed the buffer (11 from 10) nor be negative, and the old firmware frame takes at most 1016.
TEST(RequestFrames, BlocksThatDoNotFitAreRefused) {
    const QByteArray big(1100, '\x01');
    EXPECT_THROW(firmwareRequest(Word, big, 273), Exception);
    EXPECT_THROW(webDataRequest(Word, big.left(10), 11), Exception); // beyond the buffer
    EXPECT_THROW(fontRequest(Word, big, -1), Exception);
    EXPECT_THROW(firmwareOldRequest(Word, big, 1017), Exception);
    // Repeats the first refusal to read its message, built from the count 273, the buffer size
    // 1100 and the limit 272.
    try {
        firmwareRequest(Word, big, 273);
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), FmtLoadStr(sUploadBlockSize, 273, 1100, 272));
    }
}

// ---------------------------------------------------------------------------------------------
// Answer headers
// ---------------------------------------------------------------------------------------------
TEST(AnswerHeader, Decoding) {
    // Answers come in 8-byte and 16-byte forms: the third expected value is read little-endian
    // from bytes 6 and 7 (c3 00 gives 195), and only the 16-byte form fills the fourth, from bytes
    // 8 and 9, ignoring what follows.
    struct Case {
        QByteArray bytes;
        int length;
        CmdAnswerHeader expected;
        bool stillWorking;
    } const cases[] = {
        {QByteArray::fromHex("f2007e7f01800100"), 8, {1, 0x80, 1, 0}, false},
        {QByteArray::fromHex("f2007afc0503c3000400aaaaaaaaaaaa"), 16, {5, 3, 195, 4}, false},
        {QByteArray::fromHex("f20000000801ffff"), 8, {8, 1, 0xFFFF, 0}, true},
        {QByteArray::fromHex("f200000008010000ffff000000000000"), 16, {8, 1, 0, 0xFFFF}, true},
        {QByteArray::fromHex("f200000008020000"), 8, {8, 2, 0, 0}, false},
        {QByteArray::fromHex("f200000009010000"), 8, {9, 1, 0, 0}, false},
    };
    // Among these rows isStillWorking holds only for family 8, type 1 carrying 0xFFFF, in the
    // third value of the short form or the fourth of the long form.
    for (const Case& c : cases) {
        const CmdAnswerHeader h =
            decodeAnswerHeader(reinterpret_cast<const uint8_t*>(c.bytes.constData()), c.length);
        EXPECT_EQ(h, c.expected) << c.bytes.toHex().toStdString();
        EXPECT_EQ(isStillWorking(h), c.stillWorking) << c.bytes.toHex().toStdString();
    }
}

// An empty message means the check returned without throwing; family is compared before type, so
// the row with both wrong reports only the family, and numbers print in decimal, 0x24 as 36.
TEST(AnswerHeader, CommandCheck) {
    struct Case {
        CmdAnswerHeader header;
        uint8_t family, type;
        const char* message; // empty: accepted
    } const cases[] = {
        {{5, 3, 10, 0}, 5, 3, ""},
        {{6, 3, 10, 0},
         5,
         3,
         "Unexpected command family in controller response. Expected 5, received 6."},
        {{5, 4, 10, 0},
         5,
         3,
         "Unexpected command type in controller response. Expected 3, received 4."},
        {{2, 9, 10, 0},
         1,
         0x80,
         "Unexpected command family in controller response. Expected 1, received 2."},
        {{1, 0x22, 1, 0},
         1,
         0x24,
         "Unexpected command type in controller response. Expected 36, received 34."},
    };
    for (const Case& c : cases) {
        QString message;
        try {
            checkAnswerCommand(c.header, c.family, c.type);
        } catch (const TExCtrl& e) {
            message = e.Message();
        }
        EXPECT_EQ(message, QString::fromUtf8(c.message));
    }
}

} // namespace
