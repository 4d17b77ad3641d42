// Span routines, visible to the tests; only their own triangle routines call
// them in the renderer.
#pragma once

#include <cstdint>

#include "state/state.h"
