// The render modes as one table: one row per mode, in the order Space steps
// through them. A mode's number is its place in the table; the frame driver
// draws a mode through its row, and everything that lists or names modes
// (the render tool, the viewers' status lines, the sheet, the scripts through
// `spinlab-render --list-modes`) reads the same rows.
#pragma once

#include <cstdint>

#include "state/state.h"

// The rows' numbers. A constant without a row, or a row without a
// constant, fails to compile (frame/modes.cpp).
enum : RenderMode {
    MODE_FLAT,             // one colour per face
    MODE_GOURAUD,          // colours interpolated between the vertices
    MODE_LIGHT_SPOT,       // the light-spot map as a texture
    MODE_BUMP,             // bump-mapped lighting
    MODE_STRIPES,          // the stripe texture
    MODE_STRIPES_GOURAUD,  // stripes times Gouraud colours
    MODE_STRIPES_LIGHT,    // stripes times the light-spot map
    MODE_STRIPES_BUMP,     // stripes times bump-mapped lighting
    MODE_WIREFRAME,        // depth-tested shaded lines
    MODE_COUNT             // Space steps through 0..MODE_COUNT - 1 and wraps to 0
};

// What a mode is, for the programs and tools that show or list it.
struct ModeDescription {
    const char* name;  // short, plain ASCII: "flat", "stripes x Gouraud"
    // True for the modes whose map edge steps scale by the processor's
    // reciprocal estimate (rcpss), whose low bits differ between makers.
    bool stepsByEstimate;
    // True when this build draws the mode's images bit for bit alike on every
    // processor: a mode that takes no estimate, or any mode in a build that
    // takes the exact reciprocal instead (RECIPROCAL_IS_EXACT).
    bool sameOnEveryProcessor;
};

// The row of a mode; a value past the last mode is described (and drawn) as
// MODE_GOURAUD.
const ModeDescription& describeMode(RenderMode mode);
