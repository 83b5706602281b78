// The one seam of real time: every limit and pause of the link is its product value times the
// time scale.
#include "CtrlProtocol.h"
#include "updCommon.h"

#include <QElapsedTimer>

#include <algorithm>
#include <chrono>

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

// The pauses give the controllers time: each one lasts at least its length, however late the
// ones before it ended.
TEST(TimeScale, APauseNeverEndsBeforeItsLength) {
    setTimeScale(1);
    using Clock = std::chrono::steady_clock;
    const auto lasts = [](int ms) {
        const auto t0 = Clock::now();
        Pause(ms);
        return Clock::now() - t0;
    };
    int shortOnes = 0;
    auto shortest = std::chrono::nanoseconds::max();
    for (int i = 0; i < 300; ++i) {
        const auto took = lasts(1);
        shortest = std::min(shortest, std::chrono::duration_cast<std::chrono::nanoseconds>(took));
        shortOnes += took < std::chrono::milliseconds(1);
    }
    EXPECT_EQ(shortOnes, 0) << "the shortest 1 ms pause took " << shortest.count() << " ns";
    for (int i = 0; i < 3; ++i)
        EXPECT_GE(lasts(100), std::chrono::milliseconds(100));
}

} // namespace
