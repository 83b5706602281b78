// Controller error texts, the exceptions and the message texts' formats.
#include "updHardware64r.h"

#include <gtest/gtest.h>

namespace {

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

TEST(TExCtrlError, IsAControllerExceptionWithItsMessage) {
    try {
        TExCtrlError e(LoadStr(sCtrlResponseCode) +
                       Format(QStringLiteral("%d (%s)"), 128,
                              TExCtrlError::GetErrorDescription(128).toUtf8().constData()));
        e.ErrorCode = 128;
        throw e;
    } catch (const TExCtrl& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Controller response: code 128 (invalid password)"));
        EXPECT_STREQ(e.what(), "Controller response: code 128 (invalid password)");
        ASSERT_NE(dynamic_cast<const TExCtrlError*>(&e), nullptr);
        EXPECT_EQ(dynamic_cast<const TExCtrlError&>(e).ErrorCode, 128);
        EXPECT_EQ(dynamic_cast<const TExCtrlError&>(e).CtrlTypeOnJumper, 0);
    }
}

TEST(StringTable, NumbersAreUniqueAndTextsExact) {
    EXPECT_TRUE(StringTableSorted());
    EXPECT_EQ(LoadStr(sCtrlRespondTimedOut), QStringLiteral("Controller respond timed out "));
    EXPECT_EQ(FmtLoadStr(sUnexpectedCmdFamily, 5, 6),
              QStringLiteral("Unexpected command family in controller response. Expected 5, "
                             "received 6."));
    EXPECT_TRUE(LoadStr(0).isEmpty());
    EXPECT_FALSE(HasStr(-7));
}

TEST(Format, ProductConventions) {
    EXPECT_EQ(Format(QStringLiteral("%x|%.2x|%4x|%%x"), 0xab, 5, 0x1f),
              QStringLiteral("AB|05|  1F|%x"));
    EXPECT_EQ(Format(QStringLiteral("%s: %d"), "\xd0\x9a\xd0\xbe\xd0\xb4", -3),
              QString::fromUtf8("\xd0\x9a\xd0\xbe\xd0\xb4: -3"));
}

} // namespace
