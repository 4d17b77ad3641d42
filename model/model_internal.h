// The reader's entry for the embedded file alone, for the model tests; the
// programs read it through loadModel3dsFrom.
#pragma once

#include "model/model.h"

// Reads the embedded file into ModelVertices / ModelFaces / the counts.
void loadModel3ds();

#include <algorithm>
#include <cmath>

#include "model/mesh.h"

// measureExtent's two passes over the same vertices, for any vertex source:
// the box, then the distances from its centre.
class ExtentMeasure {
  public:
    void box(const Vec3& v) {
        const float c[3] = {v.x, v.y, v.z};
        for (int k = 0; k < 3; ++k) {
            low_[k] = std::min(low_[k], c[k]);
            high_[k] = std::max(high_[k], c[k]);
        }
        any_ = true;
    }
    void startDistances() {
        for (int k = 0; k < 3; ++k)
            extent_.centre[k] = any_ ? (double(low_[k]) + double(high_[k])) / 2 : 0.0;
    }
    // Squares are compared: the square root is monotonic and correctly
    // rounded, so the root of the largest is the largest root.
    void distance(const Vec3& v) {
        const double dx = double(v.x) - extent_.centre[0], dy = double(v.y) - extent_.centre[1],
                     dz = double(v.z) - extent_.centre[2];
        largestSquare_ = std::max(largestSquare_, dx * dx + dy * dy + dz * dz);
    }
    ModelExtent result() {
        extent_.radius = std::sqrt(largestSquare_);
        return extent_;
    }

  private:
    float low_[3] = {INFINITY, INFINITY, INFINITY};
    float high_[3] = {-INFINITY, -INFINITY, -INFINITY};
    bool any_ = false;
    double largestSquare_ = 0;
    ModelExtent extent_{};
};
