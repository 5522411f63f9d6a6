/*
 * Checks that fatal_error formats its arguments, writes the message to stderr and exits with
 * status 1.
 */
#include "core/fatal_error.h"

#include <gtest/gtest.h>

TEST(FatalErrorDeathTest, FormatsMessageAndExitsWithStatusOne)
{
    EXPECT_EXIT(fatal_error("Pool exceeded: %s", "faces"), testing::ExitedWithCode(1), "Pool exceeded: faces");
}
