// The renderer library must be built for the instruction set its test binary
// is named for: a build that lost -msse4.1 would still pass every pixel test
// (the SSE2 forms give the same images), so only this check notices.
#include "isa/isa.h"

#include <gtest/gtest.h>

TEST(InstructionSet, RendererIsBuiltForTheInstructionSetOfThisTestBinary) {
    EXPECT_STREQ(rendererIsaName(), SPINLAB_EXPECTED_ISA);
}
