/*
 * Checks that a captured line holds the formatted text and is found only under its own level.
 */
#include "platform/engine/Log.h"

#include <gtest/gtest.h>

TEST(Log, CapturesFormattedLinesByLevel) {
    engine::Log log;
    log.SetEcho(false);
    log.StartCapture();
    log.Warning("CRV | {0} {1}", "lost", 3);
    EXPECT_TRUE(log.Contains("CRV | lost 3", engine::LogLevel::Warning));
    EXPECT_FALSE(log.Contains("CRV | lost 3", engine::LogLevel::Error));
}
