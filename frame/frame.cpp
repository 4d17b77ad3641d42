// The frame driver: clear, turn, project, per-mode values, dispatch.
#include "frame/frame.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "lighting/lighting.h"
#include "model/model.h"
#include "raster/raster.h"

int16_t roundToInt16(double value) {
    // cvtsd2si rounds by the default mode (nearest, ties to even) and gives
    // INT32_MIN for NaN and for anything beyond int32, so one range test
    // covers every value that does not fit in 16 bits.
    const int32_t rounded = _mm_cvtsd_si32(_mm_set_sd(value));
    if (rounded < -32768 || rounded > 32767) return -32768;
    return static_cast<int16_t>(rounded);
}

void buildScene() {
    resetLightsAndRandom();
    loadModel3ds();
    computeFaceNormals();
    computeVertexNormals();
    normalizeLights();
    buildLightSpotMap();
    buildLightSphereMap();
    buildBumpMap(BumpMap);
    computeSphereCoords();
    buildStripeTexture();
}

void rebuildLights(uint16_t seed) {
    randomizeLightsWithSeed(seed);
    normalizeLights();
    buildLightSphereMap();
    buildLightSpotMap();
}

namespace {

float angleStep() {
    float step;
    std::memcpy(&step, &ANGLE_STEP_BITS, sizeof step);
    return step;
}

// Turn about the x axis, then about the y axis by the same angle; each
// stored component is rounded once to float.
void turnAll(const Vec3* from, Vec3* to, int count, float c, float s) {
    const double cd = c, sd = s;
    for (int i = 0; i < count; ++i) {
        const double x = from[i].x, y = from[i].y, z = from[i].z;
        const float y1 = static_cast<float>(y * cd + z * sd);
        const float z1 = static_cast<float>(z * cd - y * sd);
        const float x2 = static_cast<float>(x * cd - static_cast<double>(z1) * sd);
        const float z2 = static_cast<float>(x * sd + static_cast<double>(z1) * cd);
        to[i] = {x2, y1, z2};
    }
}

struct Corner {
    ScreenPoint point;
    int16_t x, y, z;
};

Corner project(const Vec3& p, double zoom) {
    Corner c;
    c.x = roundToInt16(static_cast<double>(p.x) * zoom + CENTER_X);
    c.y = roundToInt16(static_cast<double>(p.y) * zoom + CENTER_Y);
    c.z = roundToInt16(static_cast<double>(p.z) * zoom + DEPTH_OFFSET);
    c.point = (static_cast<uint32_t>(static_cast<uint16_t>(c.x)) << 16) |
              static_cast<uint16_t>(c.y);
    return c;
}

MapCoord normalCoords(const Vec3& n) {
    const int16_t u = roundToInt16(static_cast<double>(n.x) * NORMAL_MAP_SCALE + NORMAL_MAP_SCALE);
    const int16_t v = roundToInt16(static_cast<double>(n.y) * NORMAL_MAP_SCALE + NORMAL_MAP_SCALE);
    return {static_cast<uint16_t>(u), static_cast<uint16_t>(v)};
}

// For unit normals row and column lie in 0..510 and the mask changes
// nothing; a broken normal (-32768) must still land inside the map.
uint32_t sphereTexel(int16_t column, int16_t row) {
    const uint32_t index =
        (static_cast<uint32_t>(row) * MAP_SIZE + static_cast<uint32_t>(column)) & MAP_INDEX_MASK;
    return LightSphereMap[index];
}

uint32_t faceColorOf(const Vec3& n0, const Vec3& n1, const Vec3& n2) {
    const double ax = (static_cast<double>(n0.x) + n1.x + n2.x) / 3.0;
    const double ay = (static_cast<double>(n0.y) + n1.y + n2.y) / 3.0;
    const int16_t a = roundToInt16(ax * NORMAL_MAP_SCALE + NORMAL_MAP_SCALE);
    const int16_t b = roundToInt16(ay * NORMAL_MAP_SCALE + NORMAL_MAP_SCALE);
    return sphereTexel(a, b) | 0xFF000000u;
}

}  // namespace

void renderFrame() {
    std::memset(ColorBuffer, 0, sizeof ColorBuffer);
    std::fill(DepthBuffer, DepthBuffer + PIXEL_COUNT, DEPTH_CLEAR);

    const double theta = static_cast<double>(renderState.frameCounter) * angleStep();
    const float c = static_cast<float>(std::cos(theta));
    const float s = static_cast<float>(std::sin(theta));
    const int vertexCount = renderState.vertexCount;
    turnAll(ModelVertices, RotatedVertices, vertexCount, c, s);
    turnAll(VertexNormals, RotatedNormals, vertexCount, c, s);

    const double zoom = renderState.zoom;
    const RenderMode mode = renderState.renderMode;
    for (int f = 0; f < renderState.faceCount; ++f) {
        const uint16_t* face = &ModelFaces[3 * f];
        ScreenPoint pts[3];
        int16_t z[3];
        Corner corner[3];
        for (int i = 0; i < 3; ++i) {
            corner[i] = project(RotatedVertices[face[i]], zoom);
            pts[i] = corner[i].point;
            z[i] = corner[i].z;
        }
        const Vec3& n0 = RotatedNormals[face[0]];
        const Vec3& n1 = RotatedNormals[face[1]];
        const Vec3& n2 = RotatedNormals[face[2]];

        if (mode == 0) {
            drawFlatTriangle(pts, z, faceColorOf(n0, n1, n2), ColorBuffer, DepthBuffer);
            continue;
        }
        MapCoord normal[3] = {normalCoords(n0), normalCoords(n1), normalCoords(n2)};
        MapCoord sphere[3] = {SphereCoords[face[0]], SphereCoords[face[1]], SphereCoords[face[2]]};
        switch (mode) {
            case 2:
                drawTexturedTriangle(LightSpotMap, pts, normal, z, ColorBuffer, DepthBuffer);
                break;
            case 3:
                drawBumpTriangle(pts, sphere, normal, z, DepthBuffer, ColorBuffer, LightSpotMap,
                                 BumpMap);
                break;
            case 4:
                drawTexturedTriangle(StripeTexture, pts, sphere, z, ColorBuffer, DepthBuffer);
                break;
            case 6:
                drawTextureLightTriangle(pts, sphere, normal, z, DepthBuffer, ColorBuffer,
                                         LightSpotMap, StripeTexture);
                break;
            case 7:
                drawBumpTexturedTriangle(pts, sphere, normal, z, DepthBuffer, StripeTexture,
                                         sphere, ColorBuffer, LightSpotMap, BumpMap);
                break;
            default: {  // 1, 5, 8 and any unlisted value: per-corner colours
                GouraudVertex gv[3];
                for (int i = 0; i < 3; ++i) {
                    const uint32_t texel =
                        sphereTexel(static_cast<int16_t>(normal[i].u), static_cast<int16_t>(normal[i].v));
                    gv[i] = {static_cast<uint16_t>(texel & 0xFF),
                             static_cast<uint16_t>((texel >> 8) & 0xFF),
                             static_cast<uint16_t>((texel >> 16) & 0xFF), z[i]};
                }
                if (mode == 5) {
                    drawTexturedGouraudTriangle(StripeTexture, pts, gv, sphere, ColorBuffer,
                                                DepthBuffer);
                } else if (mode == 8) {
                    LineVertex line[2];
                    for (int i = 0; i < 2; ++i) {
                        line[i] = {corner[i].x, corner[i].y, corner[i].z,
                                   static_cast<int16_t>(gv[i].red),
                                   static_cast<int16_t>(gv[i].green),
                                   static_cast<int16_t>(gv[i].blue)};
                    }
                    drawShadedLine(line[1], line[0], ColorBuffer, DepthBuffer);
                } else {
                    drawGouraudTriangle(pts, gv, ColorBuffer, DepthBuffer);
                }
                break;
            }
        }
    }
}
