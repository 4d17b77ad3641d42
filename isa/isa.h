// The floor every subsystem may build on: which instruction set the renderer
// was compiled for. The intrinsics themselves are in isa/simd.h, the one
// float-to-integer rounding in isa/rounding.h. Nothing here includes any other
// folder of the project.
#pragma once

// "sse4.1", "sse2" or "portable" (the SSE4.1 body through SIMDe, off x86).
const char* rendererIsaName();
