/*
 * Checks that nested captures stack: the inner one takes the lines, and the outer resumes once it
 * is gone.
 */
#include <gtest/gtest.h>

#include "platform/core/log.h"

TEST(Log, CaptureNestsAndRestores) {
    ts::LogCapture outer;
    ts::logLine("a");
    {
        ts::LogCapture inner;
        ts::logLine("b");
        EXPECT_EQ(inner.lines(), std::vector<std::string>{"b"});
    }
    ts::logLine("a");
    EXPECT_EQ(outer.count("a"), 2);
    EXPECT_FALSE(outer.contains("b"));
}
