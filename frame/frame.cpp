// The frame driver: clear, turn, project, per-mode values, dispatch.
#include "frame/frame.h"

#include <algorithm>
#include <cstring>

#include "frame/frame_internal.h"
#include "frame/turn_angles.h"
#include "frame/workers.h"
#include "isa/rounding.h"
#include "lighting/lighting.h"
#include "model/model.h"
#include "state/pixels.h"

// Every vertex's projected corner this frame (see prepareVertexRange).
alignas(16) ScreenPoint VertexPoints[MAX_VERTICES];

void buildScene() {
    buildSceneFrom(EmbeddedModel3ds, EmbeddedModel3dsSize);
}

void buildSceneFrom(const uint8_t* model, size_t size) {
    loadModel3dsFrom(model, size);
    computeFaceNormals();
    computeVertexNormals();
    buildLighting();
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
    const int16_t a = roundNearestEven16(ax * NORMAL_MAP_SCALE + NORMAL_MAP_SCALE);
    const int16_t b = roundNearestEven16(ay * NORMAL_MAP_SCALE + NORMAL_MAP_SCALE);
    return sphereTexel(a, b) | 0xFF000000u;
}

}  // namespace

void turnVertices(uint32_t frameCounter, int first, int end) {
    // The counter stays in 0..255; the mask only keeps the read in the table.
    const TurnAngle angle = TURN_ANGLES[frameCounter & (TURN_FRAMES - 1)];
    const int count = end - first;
    turnAll(ModelVertices + first, RotatedVertices + first, count, angle.cos, angle.sin);
    turnAll(VertexNormals + first, RotatedNormals + first, count, angle.cos, angle.sin);
}

void turnModel(uint32_t frameCounter) {
    turnVertices(frameCounter, 0, renderState.vertexCount);
}

void clearRows(const RenderTarget& target) {
    const size_t first = size_t(target.firstRow) * SCREEN_WIDTH;
    const size_t pixels = size_t(target.endRow - target.firstRow) * SCREEN_WIDTH;
    std::memset(target.color + first, 0, sizeof(uint32_t) * pixels);
    std::fill(target.depth + first, target.depth + first + pixels, DEPTH_CLEAR);
}

void clearBuffers() {
    clearRows(wholeScreen(ColorBuffer, DepthBuffer));
}

RasterMaps sceneMaps() {
    return {LightSpotMap, StripeTexture, BumpMap};
}

namespace {

// What every vertex of the mesh gives this frame, projected once and shared
// by all the faces that use it.
alignas(16) int16_t VertexDepths[MAX_VERTICES];
alignas(16) MapCoord VertexNormalCoords[MAX_VERTICES];
alignas(16) GouraudVertex VertexColors[MAX_VERTICES];
// The flat mode's face colours, looked up in a pass of their own: the
// sphere-map reads are independent there and overlap, where between two
// triangles each would wait for its cache miss.
alignas(16) uint32_t FaceColors[MESH_BLOCK_BYTES / 6];

// Lighting-map coordinates of a turned normal.
MapCoord normalCoords(const Vec3& n) {
    const int16_t u =
        roundNearestEven16(static_cast<double>(n.x) * NORMAL_MAP_SCALE + NORMAL_MAP_SCALE);
    const int16_t v =
        roundNearestEven16(static_cast<double>(n.y) * NORMAL_MAP_SCALE + NORMAL_MAP_SCALE);
    return {static_cast<uint16_t>(u), static_cast<uint16_t>(v)};
}

// The vertex colours read from the light-sphere map, with the depth.
GouraudVertex gouraudVertex(MapCoord normal, int16_t screenZ) {
    const uint32_t texel =
        sphereTexel(static_cast<int16_t>(normal.u), static_cast<int16_t>(normal.v));
    return {pixelBlue(texel), pixelGreen(texel), pixelRed(texel), screenZ};
}

LineVertex lineVertex(ScreenPoint point, int16_t screenZ, const GouraudVertex& g) {
    return {pointX(point),
            pointY(point),
            screenZ,
            static_cast<int16_t>(g.red),
            static_cast<int16_t>(g.green),
            static_cast<int16_t>(g.blue)};
}

}  // namespace

void prepareVertexRange(RenderMode mode, float zoom, int first, int end) {
    const ModeNeeds& needs = modeNeeds(mode);
    for (int v = first; v < end; ++v) {
        const Vec3& p = RotatedVertices[v];
        const int16_t screenX = roundNearestEven16(static_cast<double>(p.x) * zoom + CENTER_X);
        const int16_t screenY = roundNearestEven16(static_cast<double>(p.y) * zoom + CENTER_Y);
        VertexPoints[v] = packScreenPoint(screenX, screenY);
        VertexDepths[v] = roundNearestEven16(static_cast<double>(p.z) * zoom + DEPTH_OFFSET);
    }
    if (needs.normalCoords || needs.vertexColors) {
        for (int v = first; v < end; ++v) VertexNormalCoords[v] = normalCoords(RotatedNormals[v]);
    }
    if (needs.vertexColors) {
        for (int v = first; v < end; ++v) {
            VertexColors[v] = gouraudVertex(VertexNormalCoords[v], VertexDepths[v]);
        }
    }
}

void prepareFaceColors(int first, int end) {
    // FaceColors holds as many faces as ModelFaces does.
    end = std::min<int>(end, MESH_BLOCK_BYTES / 6);
    for (int f = first; f < end; ++f) {
        const uint16_t* c = &ModelFaces[3 * f];
        FaceColors[f] =
            faceColorOf(RotatedNormals[c[0]], RotatedNormals[c[1]], RotatedNormals[c[2]]);
    }
}

void prepareVertices(RenderMode mode, float zoom) {
    prepareVertexRange(mode, zoom, 0, renderState.vertexCount);
    if (modeNeeds(mode).faceColor) prepareFaceColors(0, renderState.faceCount);
}

namespace {

// gatherFace, inlined into the one-thread frame's loop over the faces.
__attribute__((always_inline)) inline void gatherInto(int face, const ModeNeeds& needs,
                                                      FaceInputs& out) {
    // The model reader's check keeps every corner below the vertex count.
    const uint16_t* c = &ModelFaces[3 * face];
    for (int i = 0; i < 3; ++i) {
        out.points[i] = VertexPoints[c[i]];
        out.screenZ[i] = VertexDepths[c[i]];
    }
    if (needs.faceColor) out.faceColor = FaceColors[face];
    if (needs.normalCoords) {
        for (int i = 0; i < 3; ++i) out.normalCoords[i] = VertexNormalCoords[c[i]];
    }
    if (needs.sphereCoords) {
        for (int i = 0; i < 3; ++i) out.sphereCoords[i] = SphereCoords[c[i]];
    }
    if (needs.vertexColors) {
        for (int i = 0; i < 3; ++i) out.gouraud[i] = VertexColors[c[i]];
    }
    if (needs.lineEnds) {
        out.lineFirst = lineVertex(out.points[1], out.screenZ[1], out.gouraud[1]);
        out.lineSecond = lineVertex(out.points[0], out.screenZ[0], out.gouraud[0]);
    }
}

}  // namespace

void gatherFace(int face, const ModeNeeds& needs, FaceInputs& out) {
    gatherInto(face, needs, out);
}

void renderFrame() {
    if (frameThreads() > 1) {
        renderBandedFrame();
    } else {
        renderWholeFrame();
    }
}

void renderWholeFrame() {
    clearBuffers();
    turnModel(renderState.frameCounter);
    const RenderMode mode = renderState.renderMode;
    prepareVertices(mode, renderState.zoom);
    drawFaces(modeRow(mode), sceneMaps(), wholeScreen(ColorBuffer, DepthBuffer),
              renderState.faceCount);
}

namespace {

// The rows a face may write, from its corners alone: the rows from its
// highest corner to its lowest, that one included. A triangle writes at most
// rows y0..y2-1 and a line the rows between its two ends, both included, so
// a face whose corners miss the target's rows draws nothing there.
__attribute__((always_inline)) inline bool cornersReach(int face, const RenderTarget& target) {
    const uint16_t* c = &ModelFaces[3 * face];
    const int32_t y0 = pointY(VertexPoints[c[0]]), y1 = pointY(VertexPoints[c[1]]),
                  y2 = pointY(VertexPoints[c[2]]);
    const int32_t top = std::min(y0, std::min(y1, y2));
    const int32_t bottom = std::max(y0, std::max(y1, y2));
    return top < target.endRow && bottom >= target.firstRow;
}

}  // namespace

void drawFaces(const ModeRow& row, const RasterMaps& maps, const RenderTarget& target,
               int faceCount) {
    // Each face is set up before the one ahead of it is drawn: the set-up's
    // divisions then run while the rows of the face before are drawn, where
    // rows that waited for their own set-up would stall on them. The faces
    // are still drawn one after another in file order.
    FaceSetup setups[2];
    int slot = 0;           // where the next face is set up
    bool previous = false;  // setups[slot ^ 1] holds a face still to draw
    FaceInputs in;
    // On the whole screen the set-ups find the faces that draw nothing.
    const bool someRows = target.firstRow > 0 || target.endRow < SCREEN_HEIGHT;
    for (int f = 0; f < faceCount; ++f) {
        if (someRows && !cornersReach(f, target)) continue;
        gatherInto(f, row.needs, in);
        FaceSetup& face = setups[slot];
        const bool drawn = row.setUp(in, maps, face) && face.firstRow < target.endRow &&
                           face.endRow > target.firstRow;
        if (previous) row.drawRows(setups[slot ^ 1], target);
        previous = drawn;
        slot ^= 1;
    }
    if (previous) row.drawRows(setups[slot ^ 1], target);
}
