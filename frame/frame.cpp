// The frame driver: clear, turn, project, per-mode values, dispatch.
#include "frame/frame.h"

#include <algorithm>
#include <cstring>

#include "frame/frame_internal.h"
#include "frame/turn_angles.h"
#include "lighting/lighting.h"
#include "model/model.h"
#include "raster/raster.h"
#include "raster/simd.h"

int16_t roundToInt16(double value) {
    // cvtsd2si rounds by the default mode (nearest, ties to even) and gives
    // INT32_MIN for NaN and for anything beyond int32, so one range test
    // covers every value that does not fit in 16 bits.
    const int32_t rounded = _mm_cvtsd_si32(_mm_set_sd(value));
    if (rounded < -32768 || rounded > 32767) return -32768;
    return static_cast<int16_t>(rounded);
}

void buildScene() {
    buildSceneFrom(EmbeddedModel3ds, EmbeddedModel3dsSize);
}

void buildSceneFrom(const uint8_t* model, size_t size) {
    resetLightsAndRandom();
    loadModel3dsFrom(model, size);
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

void turnModel(uint32_t frameCounter) {
    // The counter stays in 0..255; the mask only keeps the read in the table.
    const TurnAngle angle = TURN_ANGLES[frameCounter & (TURN_FRAMES - 1)];
    const float c = angle.cos;
    const float s = angle.sin;
    const int vertexCount = renderState.vertexCount;
    turnAll(ModelVertices, RotatedVertices, vertexCount, c, s);
    turnAll(VertexNormals, RotatedNormals, vertexCount, c, s);
}

ScreenVertex projectVertex(const Vec3& p, float zoom) {
    ScreenVertex out;
    out.screenX = roundToInt16(static_cast<double>(p.x) * zoom + CENTER_X);
    out.screenY = roundToInt16(static_cast<double>(p.y) * zoom + CENTER_Y);
    out.screenZ = roundToInt16(static_cast<double>(p.z) * zoom + DEPTH_OFFSET);
    out.point = (static_cast<uint32_t>(static_cast<uint16_t>(out.screenX)) << 16) |
                static_cast<uint16_t>(out.screenY);
    return out;
}

MapCoord normalCoords(const Vec3& n) {
    const int16_t u = roundToInt16(static_cast<double>(n.x) * NORMAL_MAP_SCALE + NORMAL_MAP_SCALE);
    const int16_t v = roundToInt16(static_cast<double>(n.y) * NORMAL_MAP_SCALE + NORMAL_MAP_SCALE);
    return {static_cast<uint16_t>(u), static_cast<uint16_t>(v)};
}

GouraudVertex gouraudVertex(MapCoord normal, int16_t screenZ) {
    const uint32_t texel =
        sphereTexel(static_cast<int16_t>(normal.u), static_cast<int16_t>(normal.v));
    return {static_cast<uint16_t>(texel & 0xFF), static_cast<uint16_t>((texel >> 8) & 0xFF),
            static_cast<uint16_t>((texel >> 16) & 0xFF), screenZ};
}

LineVertex lineVertex(const ScreenVertex& s, const GouraudVertex& g) {
    return {s.screenX,
            s.screenY,
            s.screenZ,
            static_cast<int16_t>(g.red),
            static_cast<int16_t>(g.green),
            static_cast<int16_t>(g.blue)};
}

void prepareFace(int face, RenderMode mode, float zoom, FaceInputs& out) {
    const uint16_t* corners = &ModelFaces[3 * face];
    ScreenVertex screen[3];
    for (int i = 0; i < 3; ++i) {
        screen[i] = projectVertex(RotatedVertices[corners[i]], zoom);
        out.screenX[i] = screen[i].screenX;
        out.screenY[i] = screen[i].screenY;
        out.screenZ[i] = screen[i].screenZ;
        out.points[i] = screen[i].point;
    }
    const Vec3* n[3] = {&RotatedNormals[corners[0]], &RotatedNormals[corners[1]],
                        &RotatedNormals[corners[2]]};
    if (mode == 0) {
        out.faceColor = faceColorOf(*n[0], *n[1], *n[2]);
        return;
    }
    for (int i = 0; i < 3; ++i) out.normal[i] = normalCoords(*n[i]);
    if (mode >= 3 && mode <= 7) {
        for (int i = 0; i < 3; ++i) out.sphere[i] = SphereCoords[corners[i]];
    }
    if (!modeUsesColours(mode)) return;
    for (int i = 0; i < 3; ++i) out.gouraud[i] = gouraudVertex(out.normal[i], out.screenZ[i]);
    if (mode == 8) {
        out.lineFirst = lineVertex(screen[1], out.gouraud[1]);
        out.lineSecond = lineVertex(screen[0], out.gouraud[0]);
    }
}

void clearBuffers() {
    std::memset(ColorBuffer, 0, sizeof ColorBuffer);
    std::fill(DepthBuffer, DepthBuffer + PIXEL_COUNT, DEPTH_CLEAR);
}

void drawFace(RenderMode mode, const FaceInputs& in) {
    switch (mode) {
        case 0:
            drawFlatTriangle(in.points, in.screenZ, in.faceColor, ColorBuffer, DepthBuffer);
            break;
        case 2:
            drawTexturedTriangle(LightSpotMap, in.points, in.normal, in.screenZ, ColorBuffer,
                                 DepthBuffer);
            break;
        case 3:
            drawBumpTriangle(in.points, in.sphere, in.normal, in.screenZ, DepthBuffer, ColorBuffer,
                             LightSpotMap, BumpMap);
            break;
        case 4:
            drawTexturedTriangle(StripeTexture, in.points, in.sphere, in.screenZ, ColorBuffer,
                                 DepthBuffer);
            break;
        case 5:
            drawTexturedGouraudTriangle(StripeTexture, in.points, in.gouraud, in.sphere,
                                        ColorBuffer, DepthBuffer);
            break;
        case 6:
            drawTextureLightTriangle(in.points, in.sphere, in.normal, in.screenZ, DepthBuffer,
                                     ColorBuffer, LightSpotMap, StripeTexture);
            break;
        case 7:
            drawBumpTexturedTriangle(in.points, in.sphere, in.normal, in.screenZ, DepthBuffer,
                                     StripeTexture, in.sphere, ColorBuffer, LightSpotMap, BumpMap);
            break;
        case 8:
            drawShadedLine(in.lineFirst, in.lineSecond, ColorBuffer, DepthBuffer);
            break;
        default:  // mode 1 and any value not listed
            drawGouraudTriangle(in.points, in.gouraud, ColorBuffer, DepthBuffer);
            break;
    }
}

namespace {

// What every vertex of the mesh gives this frame, projected once and shared
// by all the faces that use it: the same values each face would compute.
alignas(16) ScreenPoint VertexPoints[MAX_VERTICES];
alignas(16) int16_t VertexDepths[MAX_VERTICES];
alignas(16) MapCoord VertexNormalCoords[MAX_VERTICES];
alignas(16) GouraudVertex VertexColours[MAX_VERTICES];
// Mode 0's face colours, looked up in a pass of their own: the sphere-map
// reads are independent there and overlap, where between two triangles
// each would wait for its cache miss.
alignas(16) uint32_t FaceColours[MESH_BLOCK_BYTES / 6];

void projectVertices(RenderMode mode, float zoom, int vertexCount) {
    for (int v = 0; v < vertexCount; ++v) {
        const ScreenVertex s = projectVertex(RotatedVertices[v], zoom);
        VertexPoints[v] = s.point;
        VertexDepths[v] = s.screenZ;
    }
    if (mode == 4) return;
    if (mode == 0) {
        const int faceCount = std::min<int>(renderState.faceCount, MESH_BLOCK_BYTES / 6);
        for (int f = 0; f < faceCount; ++f) {
            const uint16_t* c = &ModelFaces[3 * f];
            if (c[0] < vertexCount && c[1] < vertexCount && c[2] < vertexCount) {
                FaceColours[f] =
                    faceColorOf(RotatedNormals[c[0]], RotatedNormals[c[1]], RotatedNormals[c[2]]);
            }
        }
        return;
    }
    for (int v = 0; v < vertexCount; ++v) VertexNormalCoords[v] = normalCoords(RotatedNormals[v]);
    if (!modeUsesColours(mode)) return;
    for (int v = 0; v < vertexCount; ++v) {
        VertexColours[v] = gouraudVertex(VertexNormalCoords[v], VertexDepths[v]);
    }
}

// The face's three corners from the per-vertex values, handed to the mode's
// rasterizer exactly as drawFace would hand them.
void drawProjectedFace(RenderMode mode, int face, const uint16_t c[3]) {
    const ScreenPoint points[3] = {VertexPoints[c[0]], VertexPoints[c[1]], VertexPoints[c[2]]};
    const int16_t z[3] = {VertexDepths[c[0]], VertexDepths[c[1]], VertexDepths[c[2]]};
    const MapCoord normal[3] = {VertexNormalCoords[c[0]], VertexNormalCoords[c[1]],
                                VertexNormalCoords[c[2]]};
    const MapCoord sphere[3] = {SphereCoords[c[0]], SphereCoords[c[1]], SphereCoords[c[2]]};
    const GouraudVertex gouraud[3] = {VertexColours[c[0]], VertexColours[c[1]],
                                      VertexColours[c[2]]};
    switch (mode) {
        case 0:
            drawFlatTriangle(points, z, FaceColours[face], ColorBuffer, DepthBuffer);
            break;
        case 2:
            drawTexturedTriangle(LightSpotMap, points, normal, z, ColorBuffer, DepthBuffer);
            break;
        case 3:
            drawBumpTriangle(points, sphere, normal, z, DepthBuffer, ColorBuffer, LightSpotMap,
                             BumpMap);
            break;
        case 4:
            drawTexturedTriangle(StripeTexture, points, sphere, z, ColorBuffer, DepthBuffer);
            break;
        case 5:
            drawTexturedGouraudTriangle(StripeTexture, points, gouraud, sphere, ColorBuffer,
                                        DepthBuffer);
            break;
        case 6:
            drawTextureLightTriangle(points, sphere, normal, z, DepthBuffer, ColorBuffer,
                                     LightSpotMap, StripeTexture);
            break;
        case 7:
            drawBumpTexturedTriangle(points, sphere, normal, z, DepthBuffer, StripeTexture, sphere,
                                     ColorBuffer, LightSpotMap, BumpMap);
            break;
        case 8: {
            auto line = [&](int i) {
                const ScreenVertex s = {static_cast<int16_t>(points[i] >> 16),
                                        static_cast<int16_t>(points[i] & 0xFFFF), z[i], points[i]};
                return lineVertex(s, gouraud[i]);
            };
            drawShadedLine(line(1), line(0), ColorBuffer, DepthBuffer);
            break;
        }
        default:  // mode 1 and any value not listed
            drawGouraudTriangle(points, gouraud, ColorBuffer, DepthBuffer);
            break;
    }
}

}  // namespace

void renderFrame() {
    clearBuffers();
    turnModel(renderState.frameCounter);
    const float zoom = renderState.zoom;
    const RenderMode mode = renderState.renderMode;
    const int vertexCount = renderState.vertexCount;
    projectVertices(mode, zoom, vertexCount);
    for (int f = 0; f < renderState.faceCount; ++f) {
        const uint16_t* corners = &ModelFaces[3 * f];
        if (corners[0] < vertexCount && corners[1] < vertexCount && corners[2] < vertexCount) {
            drawProjectedFace(mode, f, corners);
        } else {
            // A corner beyond the mesh has no per-vertex values: the face
            // reads the turned arrays as they stand, as drawFace always does.
            FaceInputs in;
            prepareFace(f, mode, zoom, in);
            drawFace(mode, in);
        }
    }
}
