// The mode table: every mode has one row, and what the tools and viewers
// print of it is usable.
#include "frame/modes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "isa/simd.h"

namespace {

TEST(ModeTable, EveryModeHasItsOwnShortPrintableName) {
    std::set<std::string> names;
    for (RenderMode mode = 0; mode < MODE_COUNT; ++mode) {
        const std::string name = describeMode(mode).name;
        EXPECT_FALSE(name.empty()) << "mode " << int(mode);
        EXPECT_LE(name.size(), 32u) << name;
        for (char c : name)
            EXPECT_TRUE(c >= ' ' && c <= '~') << "mode " << int(mode) << ": " << name;
        EXPECT_TRUE(names.insert(name).second) << "two modes are called " << name;
    }
}

TEST(ModeTable, OnlyTheModesSteppedByTheReciprocalEstimateVaryBetweenProcessors) {
    for (RenderMode mode = 0; mode < MODE_COUNT; ++mode) {
        // the design's modes 3 and 6 step their map coordinates by the estimate
        const bool estimate = mode == MODE_BUMP || mode == MODE_STRIPES_LIGHT;
        EXPECT_EQ(describeMode(mode).stepsByEstimate, estimate) << "mode " << int(mode);
        EXPECT_EQ(describeMode(mode).sameOnEveryProcessor, !estimate || RECIPROCAL_IS_EXACT)
            << "mode " << int(mode);
    }
}

TEST(ModeTable, AValuePastTheLastModeIsDescribedAsGouraud) {
    for (const int mode : {int{MODE_COUNT}, 200, 255}) {
        EXPECT_EQ(&describeMode(static_cast<RenderMode>(mode)), &describeMode(MODE_GOURAUD))
            << mode;
    }
}

}  // namespace
