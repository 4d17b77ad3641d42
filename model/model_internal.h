// The reader's entry for the embedded file alone, for the model tests; the
// programs read it through loadModel3dsFrom.
#pragma once

#include "model/model.h"

// Reads the embedded file into ModelVertices / ModelFaces / the counts.
void loadModel3ds();
