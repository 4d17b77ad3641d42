// The instruction set the renderer was built for, as raster/simd.h decides it.
#include "raster/simd.h"
#include "state/state.h"

const char* rendererIsaName() {
    return INSTRUCTION_SET_NAME;
}
