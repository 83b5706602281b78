// The log-file unit: what its start work makes and its end work releases.
#include "qvLogFile.h"

#include <gtest/gtest.h>

TEST(LogFileUnit, StartAndEnd) {
    InitQvLogFile();
    for (const auto& lock : LogFileLocks) {
        ASSERT_NE(lock, nullptr);
        ASSERT_TRUE(lock->try_lock()); // made free, and nothing holds it
        lock->unlock();
    }
    EXPECT_NE(LogFileLocks[0], LogFileLocks[1]);
    EXPECT_NE(LogFileLocks[1], LogFileLocks[2]);
    EXPECT_TRUE(LogFileEmptyText.isEmpty());
    EXPECT_EQ(LogFileLineBreak, QStringLiteral("\r\n"));

    FinalizeQvLogFile();
    for (const auto& lock : LogFileLocks)
        EXPECT_EQ(lock, nullptr);
    EXPECT_TRUE(LogFileLineBreak.isEmpty());
}
