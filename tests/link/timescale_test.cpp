// The one seam of real time: every limit and pause of the link is its product value times the
// time scale.
#include "CtrlProtocol.h"
#include "updCommon.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

TEST(TimeScale, ScalesTheAnswerLimitAndThePauses) {
    const struct {
        double factor;
        int answerLimitMs;
        int pause200Ms;
    } cases[] = {
        {1, 30000, 200}, {0.01, 300, 2}, {0.5, 15000, 100}, {0, 0, 0}, {-3, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.factor);
        setTimeScale(c.factor);
        EXPECT_EQ(ctrlAnswerTimeLimitMs(), c.answerLimitMs);
        EXPECT_EQ(scaledMs(200), c.pause200Ms);
    }
    setTimeScale(1);
    EXPECT_EQ(timeScale(), 1);
}

TEST(TimeScale, PauseLastsItsScaledLength) {
    setTimeScale(0.1);
    QElapsedTimer t;
    t.start();
    Pause(2000);
    const qint64 elapsed = t.elapsed();
    setTimeScale(1);
    EXPECT_GE(elapsed, 190);
    EXPECT_LT(elapsed, 1500);
}

} // namespace
