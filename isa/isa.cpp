// The instruction set the renderer was built for, as isa/simd.h decides it.
#include "isa/isa.h"

#include "isa/simd.h"

const char* rendererIsaName() {
    return INSTRUCTION_SET_NAME;
}
