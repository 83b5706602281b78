// Controller error texts, the exceptions and the message texts' formats.
#include "updHardware64r.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace {

// Codes in the table return their text exactly, trailing spaces included; any other code, also
// above 0xFF or negative, gives the unknown-error text with its value in upper-case hex of at
// least two digits, and -1 prints as FFFFFFFF because it is shown as an unsigned 32-bit value.
TEST(GetErrorDescription, Cases) {
    const struct {
        int code;
        const char16_t* text;
    } cases[] = {
        {0x00, u"No errors"},
        {0x0F, u"Unknown error. Code 0x0F"},
        {0x10, u"Rejection of verif./ident. Device registration"},
        {0x33, u"Error - attempt to set to \"Alarmed\" mode"},
        {0x43, u"Unknown error. Code 0x43"},
        {0x80, u"invalid password"},
        {0x83, u"Error: OD state differs from \"Disarmed\", \"Armed\" modes"},
        {0x86, u"Error: forbidden command "},
        {0x87, u"Error: command doesnot exist  "},
        {0x8C, u"Error: verification is consequently set to EVD \u2014> RC "},
        {0x9C, u"Error -  Missing configuration data \"PAD\""},
        {0xA0, u"Error -  number of operating program"},
        {0xA1, u"Error -  Missing configuration data of OD"},
        {0xAA, u"Error -  while writing configuration of the reader   "},
        {0xAB, u"Unknown error. Code 0xAB"},
        {0xFE, u"Unknown error. Code 0xFE"},
        {0xFF, u"Unexpected error occurred"},
        {0x100, u"Unknown error. Code 0x100"},
        {-1, u"Unknown error. Code 0xFFFFFFFF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TExCtrlError::GetErrorDescription(c.code), QString::fromUtf16(c.text))
            << std::hex << c.code;
}

// The table must start at 0x00, end at 0xFF and rise strictly, which also rules out duplicate
// codes; every entry needs a non-empty text.
TEST(CtrlErrors, CodesRiseStrictlyAndEveryTextExists) {
    ASSERT_EQ(CtrlErrors[0].Code, 0x00);
    EXPECT_EQ(CtrlErrors[CtrlErrorCount - 1].Code, 0xFF);
    for (int i = 0; i < CtrlErrorCount; ++i) {
        EXPECT_FALSE(CtrlErrors[i].Text().isEmpty()) << i;
        if (i > 0) {
            EXPECT_LT(CtrlErrors[i - 1].Code, CtrlErrors[i].Code) << i;
        }
    }
}

// Thrown as TExCtrlError but caught by reference to the base TExCtrl, so the derived type and its
// fields survive; Message and what carry the same text, and CtrlTypeOnJumper stays 0 when not set.
TEST(TExCtrlError, IsAControllerExceptionWithItsMessage) {
    try {
        // The message is the table prefix "Controller response: code " followed by the code and
        // its description, as the expected text shows.
        TExCtrlError e(LoadStr(sCtrlResponseCode) +
                       Format(QStringLiteral("%d (%s)"), 128,
                              TExCtrlError::GetErrorDescription(128).toUtf8().constData()));
        e.ErrorCode = 128;
        throw e;
    } catch (const TExCtrl& e) {
        // 128 is 0x80, whose table text is "invalid password", matching the GetErrorDescription
        // row above.
        EXPECT_EQ(e.Message(), QStringLiteral("Controller response: code 128 (invalid password)"));
        EXPECT_STREQ(e.what(), "Controller response: code 128 (invalid password)");
        ASSERT_NE(dynamic_cast<const TExCtrlError*>(&e), nullptr);
        EXPECT_EQ(dynamic_cast<const TExCtrlError&>(e).ErrorCode, 128);
        EXPECT_EQ(dynamic_cast<const TExCtrlError&>(e).CtrlTypeOnJumper, 0);
    }
}

// Table texts come back with their trailing spaces intact, and FmtLoadStr fills a table format's
// conversions in argument order, 5 as the expected family and 6 as the received one.
TEST(StringTable, NumbersAreUniqueAndTextsExact) {
    EXPECT_TRUE(StringTableSorted());
    EXPECT_EQ(LoadStr(sCtrlRespondTimedOut), QStringLiteral("Controller respond timed out "));
    EXPECT_EQ(FmtLoadStr(sUnexpectedCmdFamily, 5, 6),
              QStringLiteral("Unexpected command family in controller response. Expected 5, "
                             "received 6."));
    EXPECT_TRUE(LoadStr(0).isEmpty());
    EXPECT_FALSE(HasStr(-7));
}

// A wider integer or a floating-point number does not pass as an argument unseen.
static_assert(std::is_constructible_v<FmtArg, uint8_t> &&
              std::is_constructible_v<FmtArg, unsigned>);
// Callers holding a long or qsizetype must narrow it explicitly, e.g. with int(...), before
// formatting.
static_assert(!std::is_constructible_v<FmtArg, long> &&
              !std::is_constructible_v<FmtArg, qsizetype>);
static_assert(!std::is_constructible_v<FmtArg, double>);

// Every format the program uses, with the argument types its callers pass; printf's flags,
// widths and precisions; and what happens to arguments that do not fit their conversion.
TEST(Format, Table) {
    const char* const cyr = "\xd0\x9a\xd0\xbe\xd0\xb4"; // "Код" in UTF-8
    // Each row records __LINE__ so a failure names its row; got is computed while the array is
    // built. Rows show: %x and %X both print upper case, widths count characters ("Код" padded by
    // two to width 5), a string given to %d or an int to %s prints as its own text, a null char
    // pointer prints nothing, missing arguments leave their conversions literal, extra arguments
    // are dropped, and unknown conversions such as %ld or a lone % stay as written.
    const struct {
        int line;
        QString got;
        const char16_t* want;
    } cases[] = {
        // The string table's formats.
        {__LINE__, FmtLoadStr(sUnexpectedCmdType, 2, int(uint8_t{0x13})),
         u"Unexpected command type in controller response. Expected 2, received 19."},
        {__LINE__, FmtLoadStr(sUnknownErrorCode, 0x07), u"Unknown error. Code 0x07"},
        {__LINE__, FmtLoadStr(sUnknownErrorCode, 0xab), u"Unknown error. Code 0xAB"},
        {__LINE__, FmtLoadStr(sUnknownErrorCode, 0x12c), u"Unknown error. Code 0x12C"},
        {__LINE__, FmtLoadStr(sCtrlTypeOutOfGroups, int(uint8_t{200})),
         u"Controller type 200 is not supported by this command"},
        {__LINE__, FmtLoadStr(sPasswordTooLong, 16), u"The password is longer than 16 characters"},
        {__LINE__, FmtLoadStr(sSettingsWriteFailed, "/opt/\xd0\x9f/updater.ini"),
         u"The settings file \"/opt/\u041F/updater.ini\" could not be written"},
        {__LINE__, FmtLoadStr(sTcpConnectFailed, "127.0.0.5", 18902, "Connection refused"),
         u"Connecting to 127.0.0.5:18902 failed: Connection refused"},
        {__LINE__, FmtLoadStr(sTcpConnectionClosed, "127.0.0.5", 19902),
         u"Receiving from 127.0.0.5:19902 failed: the connection was closed by the other side"},
        {__LINE__, FmtLoadStr(sCtrlAnswerTooShort, 2, 4),
         u"Controller response too short: 2 data bytes received, at least 4 expected."},
        {__LINE__, FmtLoadStr(sUploadBlockSize, -1, 272, 272),
         u"Upload block of -1 bytes does not fit: the buffer holds 272 bytes, a request at most "
         u"272."},
        {__LINE__, FmtLoadStr(sAnswerBufferTooSmall, 4, 8),
         u"Answer buffer of 4 bytes cannot hold a 8-byte header."},
        {__LINE__, FmtLoadStr(sNoAnswerFromIP, "10.0.0.1"),
         u"No answer from controller with IP-address 10.0.0.1 "},
        {__LINE__, FmtLoadStr(sPortStateWrongLength, "103", "10.77.1.10"),
         u"Wrong length of the response (103 byte), from controller (10.77.1.10)"},
        // The formats written in the code.
        {__LINE__, Format(QStringLiteral("%s - %d"), "Controllers", 12), u"Controllers - 12"},
        {__LINE__, Format(QStringLiteral("%s - 0"), "Controllers"), u"Controllers - 0"},
        {__LINE__, Format(QStringLiteral("%d (%s)"), 128, "invalid password"),
         u"128 (invalid password)"},
        {__LINE__, Format(QStringLiteral("Код ошибки: %d"), 98), u"Код ошибки: 98"},
        // printf's conventions, "%x" in upper case.
        {__LINE__, Format(QStringLiteral("%x|%.2x|%4x|%%x"), 0xab, 5, 0x1f), u"AB|05|  1F|%x"},
        {__LINE__, Format(QStringLiteral("%X|%#x|%04x|%-4x|"), 0xab, 0xab, 0xab, 0xab),
         u"AB|0xAB|00AB|AB  |"},
        {__LINE__, Format(QStringLiteral("%i|%+d|% d|%05d|%-5d|%.3d"), 7, 7, 7, -7, -7, 7),
         u"7|+7| 7|-0007|-7   |007"},
        {__LINE__, Format(QStringLiteral("%u|%d"), 4294967295u, -2147483647 - 1),
         u"4294967295|-2147483648"},
        {__LINE__, Format(QStringLiteral("%s: %d"), cyr, -3), u"Код: -3"},
        {__LINE__, Format(QStringLiteral("[%5s|%-5s|%.2s]"), "ab", "ab", "abc"),
         u"[   ab|ab   |ab]"},
        {__LINE__, Format(QStringLiteral("[%s|%5s]"), QStringLiteral("Код"), QStringLiteral("Код")),
         u"[Код|  Код]"},
        {__LINE__, Format(QStringLiteral("no conversion")), u"no conversion"},
        {__LINE__, Format(QString()), u""},
        // Arguments that do not fit.
        {__LINE__, Format(QStringLiteral("%x|%u"), -1, -1), u"FFFFFFFF|4294967295"},
        {__LINE__, Format(QStringLiteral("%d|%x"), 4294967295u, 4294967295u),
         u"4294967295|FFFFFFFF"},
        {__LINE__, Format(QStringLiteral("%d|%4x|%s"), "ab", "ab", 42), u"ab|  ab|42"},
        {__LINE__, Format(QStringLiteral("[%s]"), static_cast<const char*>(nullptr)), u"[]"},
        {__LINE__, Format(QStringLiteral("%d and %d, %s"), 1), u"1 and %d, %s"},
        {__LINE__, Format(QStringLiteral("%d"), 1, 2, "three"), u"1"},
        {__LINE__, Format(QStringLiteral("%q|%ld|%Ж|%d"), 5), u"%q|%ld|%Ж|5"},
        {__LINE__, Format(QStringLiteral("100%|50%5"), 1), u"100%|50%5"},
    };
    // Compared as std::string so gtest prints both texts readably when a row fails.
    for (const auto& c : cases)
        EXPECT_EQ(c.got.toStdString(), QString::fromUtf16(c.want).toStdString())
            << "row at line " << c.line;
}

} // namespace
