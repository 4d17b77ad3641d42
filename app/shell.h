// What every platform shell shares besides the key actions: the caption,
// the version line and the status line. The shells know the renderer only
// through renderFrame, the key routine and the buffers.
#pragma once

#include <cstddef>
#include <cstdio>

#include "frame/frame.h"
#include "isa/isa.h"
#include "state/state.h"

// The window's caption, and the first words of the viewers' status lines.
constexpr const char* WINDOW_CAPTION = "Orbit Canvas";

// The project version, from CMake.
#ifndef SPINLAB_VERSION
#error "SPINLAB_VERSION comes from the build"
#endif
constexpr const char* PROJECT_VERSION = SPINLAB_VERSION;

// The largest model file the shells read, refused before it is read into
// memory. Natively it holds the largest model the mesh arrays take (2^24
// faces: about 335 MB of 3DS, 1 GB of OBJ); WebAssembly's 32-bit memory
// must hold the file beside the model it makes.
#ifdef __EMSCRIPTEN__
constexpr size_t MAX_MODEL_BYTES = size_t(256) << 20;
#else
constexpr size_t MAX_MODEL_BYTES = size_t(1) << 30;
#endif

// "spinlab-render 1.0.0 (renderer: sse4.1)", what --version prints.
inline int formatVersionLine(char* out, size_t size, const char* program) {
    return std::snprintf(out, size, "%s %s (renderer: %s)", program, PROJECT_VERSION,
                         rendererIsaName());
}

// "Orbit Canvas - mode 3 bump-mapped lighting - zoom 3.00 - 1.21 ms/frame",
// with " - 60 fps" after it when fps is positive: what the viewers show.
inline int formatStatusLine(char* out, size_t size, RenderMode mode, float zoom, double frameMs,
                            double fps = 0) {
    const int n =
        std::snprintf(out, size, "%s - mode %d %s - zoom %.2f - %.2f ms/frame", WINDOW_CAPTION,
                      mode, describeMode(mode).name, static_cast<double>(zoom), frameMs);
    if (fps <= 0 || n < 0 || static_cast<size_t>(n) >= size) return n;
    return n + std::snprintf(out + n, size - static_cast<size_t>(n), " - %.0f fps", fps);
}
