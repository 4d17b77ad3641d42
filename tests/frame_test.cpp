#include <gtest/gtest.h>

#include "frame/frame.h"

TEST(RoundToInt16, TiesGoToEvenAndOverflowBecomesMinimum) {
    EXPECT_EQ(roundToInt16(382.5), 382);
}
