// What every platform shell shares besides the key actions: the caption and
// the version line. The shells know the renderer only through renderFrame,
// the key routine and the buffers.
#pragma once

// The window's caption, and the first words of the viewers' status lines.
constexpr const char* WINDOW_CAPTION = "Orbit Canvas";

// The project version, from CMake.
#ifndef SPINLAB_VERSION
#error "SPINLAB_VERSION comes from the build"
#endif
constexpr const char* PROJECT_VERSION = SPINLAB_VERSION;
