// The frame's values and faces: the clear, the turn, the projection and
// per-mode values of the vertices, and the loops that gather, set up and draw
// faces into a target's rows, for the one-thread frame, a run and a band
// group alike. Nothing here calls up into the banded frame or renderFrame.
#include <algorithm>
#include <cstring>

#include "frame/frame_hooks.h"
#include "frame/frame_internal.h"
#include "frame/turn_angles.h"
#include "isa/rounding.h"
#include "state/pixels.h"

// Every vertex's projected corner this frame (see prepareVertexRange).
std::vector<ScreenPoint> VertexPoints;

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
    turnAll(ModelVertices.data() + first, RotatedVertices.data() + first, count, angle.cos,
            angle.sin);
    turnAll(VertexNormals.data() + first, RotatedNormals.data() + first, count, angle.cos,
            angle.sin);
}

void turnModel(uint32_t frameCounter) {
    turnVertices(frameCounter, 0, renderState.vertexCount);
}

void clearRows(const RenderTarget& target) {
    const size_t first = size_t(target.firstRow) * size_t(target.pitch);
    const size_t pixels = size_t(target.endRow - target.firstRow) * size_t(target.pitch);
    std::memset(target.color + first, 0, sizeof(uint32_t) * pixels);
    std::fill(target.depth + first, target.depth + first + pixels, DEPTH_CLEAR);
}

void clearBuffers() {
    clearRows(pictureTarget());
}

RasterMaps sceneMaps() {
    return {LightSpotMap, StripeTexture, BumpMap};
}

namespace {

// What every vertex of the mesh gives this frame, projected once and shared
// by all the faces that use it.
std::vector<int16_t> VertexDepths;
std::vector<MapCoord> VertexNormalCoords;
std::vector<GouraudVertex> VertexColors;
// The flat mode's face colours, looked up in a pass of their own: the
// sphere-map reads are independent there and overlap, where between two
// triangles each would wait for its cache miss.
std::vector<uint32_t> FaceColors;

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

Projection projectionFor(float zoom, int32_t width, int32_t height) {
    // the multiplication first, then the division, in double: at 450 rows
    // the product and quotient are exact, and the scale is the zoom itself
    const double scale = static_cast<double>(zoom) * height / SCREEN_HEIGHT;
    return {scale, width / 2.0, height / 2.0};
}

void prepareVertexRange(RenderMode mode, const Projection& projection, int first, int end) {
    const ModeNeeds& needs = modeNeeds(mode);
    const double scale = projection.scale;
    for (int v = first; v < end; ++v) {
        const Vec3& p = RotatedVertices[v];
        const int16_t screenX =
            roundNearestEven16(static_cast<double>(p.x) * scale + projection.centerX);
        const int16_t screenY =
            roundNearestEven16(static_cast<double>(p.y) * scale + projection.centerY);
        VertexPoints[v] = packScreenPoint(screenX, screenY);
        VertexDepths[v] = roundNearestEven16(static_cast<double>(p.z) * scale + DEPTH_OFFSET);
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
    for (int f = first; f < end; ++f) {
        const uint32_t* c = &ModelFaces[3 * size_t(f)];
        FaceColors[f] =
            faceColorOf(RotatedNormals[c[0]], RotatedNormals[c[1]], RotatedNormals[c[2]]);
    }
}

bool sizeValueArrays() {
    const size_t vertices = renderState.vertexCount, faces = renderState.faceCount;
    if (VertexPoints.size() == vertices && FaceColors.size() == faces) return false;
    VertexPoints.assign(vertices, 0);
    VertexDepths.assign(vertices, 0);
    VertexNormalCoords.assign(vertices, MapCoord{});
    VertexColors.assign(vertices, GouraudVertex{});
    FaceColors.assign(faces, 0);
    return true;
}

void prepareVertices(RenderMode mode, float zoom) {
    sizeValueArrays();
    prepareVertexRange(mode, projectionFor(zoom, Picture.width, Picture.height), 0,
                       renderState.vertexCount);
    if (modeNeeds(mode).faceColor) prepareFaceColors(0, renderState.faceCount);
}

namespace {

// gatherFace, inlined into every loop below that draws faces: the one-thread
// frame's, a run's and a band group's.
__attribute__((always_inline)) inline void gatherInto(int face, const ModeNeeds& needs,
                                                      FaceInputs& out) {
    // The model reader's check keeps every corner below the vertex count. The
    // indices in registers: the stores below could alias the face array.
    const uint32_t* at = &ModelFaces[3 * size_t(face)];
    const uint32_t c[3] = {at[0], at[1], at[2]};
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
    out.pictureWidth = Picture.width;
    out.pictureHeight = Picture.height;
    gatherInto(face, needs, out);
}

void renderWholeFrame() {
    clearBuffers();
    turnModel(renderState.frameCounter);
    const RenderMode mode = renderState.renderMode;
    prepareVertices(mode, renderState.zoom);
    drawFaces(modeRow(mode), sceneMaps(), pictureTarget(), renderState.faceCount);
}

namespace {

__attribute__((always_inline)) inline bool reaches(FaceRows16 rows, const RenderTarget& target) {
    return rows.top < target.endRow && rows.bottom >= target.firstRow;
}

// Each face is set up before the one ahead of it is drawn: the set-up's
// divisions then run while the rows of the face before are drawn, where
// rows that waited for their own set-up would stall on them. The faces are
// still drawn one after another in file order, those forEachFace visits.
// The slot and the flag stay locals: a member would be read again after
// every set-up, which is handed the setups' memory.
template <class ForEachFace>
__attribute__((always_inline)) inline void drawOneFaceAhead(const ModeRow& row,
                                                            const RasterMaps& maps,
                                                            const RenderTarget& target,
                                                            ForEachFace&& forEachFace) {
    FaceSetup setups[2];
    int slot = 0;           // where the next face is set up
    bool previous = false;  // setups[slot ^ 1] holds a face still to draw
    FaceInputs in;
    in.pictureWidth = target.width;
    in.pictureHeight = target.height;
    forEachFace([&](int f) __attribute__((always_inline)) {
        gatherInto(f, row.needs, in);
        FaceSetup& face = setups[slot];
        const bool drawn = row.setUp(in, maps, face) && face.firstRow < target.endRow &&
                           face.endRow > target.firstRow;
        if (previous) row.drawRows(setups[slot ^ 1], target);
        previous = drawn;
        slot ^= 1;
    });
    if (previous) row.drawRows(setups[slot ^ 1], target);
}

}  // namespace

void drawFaces(const ModeRow& row, const RasterMaps& maps, const RenderTarget& target,
               int faceCount) {
    // On the whole picture the set-ups find the faces that draw nothing.
    const bool someRows = target.firstRow > 0 || target.endRow < target.height;
    drawOneFaceAhead(
        row, maps, target, [&](auto&& draw) __attribute__((always_inline)) {
            for (int f = 0; f < faceCount; ++f) {
                if (someRows && !reaches(faceRowsOf(f), target)) continue;
                draw(f);
            }
        });
}

namespace {

// Visits a group's faces in file order: share by share, each share's binned
// faces with its tall faces merged in by index, a tall face only where it
// reaches the group.
template <class Visit>
__attribute__((always_inline)) inline void forEachGroupFace(const GroupFaces& faces,
                                                            Visit&& visit) {
    const FaceGroups16* const faceGroups = faces.groups;
    const int group = faces.group;
    for (int s = 0; s < faces.shares; ++s) {
        const uint32_t* binned = faces.binned[s] + faces.groupFirst[s];
        const uint32_t* const binnedEnd = faces.binned[s] + faces.groupEnd[s];
        const uint32_t* tall = faces.tall[s];
        const uint32_t* const tallEnd = tall + faces.tallCount[s];
        if (tall == tallEnd) {
            while (binned != binnedEnd) visit(*binned++);
            continue;
        }
        while (binned != binnedEnd || tall != tallEnd) {
            if (tall == tallEnd || (binned != binnedEnd && *binned < *tall)) {
                visit(*binned++);
            } else {
                const uint32_t f = *tall++;
                if (faceGroups[f].first <= group && group <= faceGroups[f].last) visit(f);
            }
        }
    }
}

}  // namespace

void drawRunFaces(const ModeRow& row, const RasterMaps& maps, const RenderTarget& target,
                  const GroupFaces& faces) {
    drawOneFaceAhead(
        row, maps, target, [&](auto&& draw) __attribute__((always_inline)) {
            forEachGroupFace(
                faces, [&](uint32_t f) __attribute__((always_inline)) { draw(int(f)); });
        });
}

void drawGroupFaces(const ModeRow& row, const RasterMaps& maps, const RenderTarget& target,
                    const GroupFaces& faces, GroupCarry& carry, bool lastOfRun) {
    // The carry's arrays and counts in locals: the set-ups and the pixel
    // writes could otherwise be taken to change them.
    FaceSetup* const slots = carry.slots;
    int32_t* const free = carry.free;
    CarriedFace* const out = carry.out;
    int32_t freeCount = carry.freeCount, outCount = 0;
    int32_t scratch = 0;
    // As in drawFaces, each face is set up before the one ahead of it is
    // drawn. previous is the slot of the face still to draw, -1 for none.
    int32_t previous = -1;
    uint32_t previousFace = 0;
    const CarriedFace* in = carry.in;
    const CarriedFace* const inEnd = in + carry.inCount;
    FaceInputs inputs;
    inputs.pictureWidth = target.width;
    inputs.pictureHeight = target.height;
    const FaceGroups16* const faceGroups = faces.groups;
    const int group = faces.group;
    const int32_t groupFirst = target.firstRow, groupEnd = target.endRow;
    // Draws the set-up face in the slot, and keeps it for the next group
    // when it goes on below this one.
    auto finish = [&](int32_t slot, uint32_t f) __attribute__((always_inline)) {
        const FaceSetup& face = slots[slot];
        if (face.firstRow < groupEnd && face.endRow > groupFirst) row.drawRows(face, target);
        if (slot < 2) return;
        if (!lastOfRun && faceGroups[f].last > group) {
            out[outCount++] = {f, slot};
        } else {
            free[freeCount++] = slot;
        }
    };
    auto visit = [&](uint32_t f) __attribute__((always_inline)) {
        int32_t slot;
        if (in != inEnd && in->face == f) {
            slot = (in++)->slot;
        } else {
            slot = freeCount > 0 ? free[--freeCount] : (scratch ^= 1);
            gatherInto(int(f), row.needs, inputs);
            if (!row.setUp(inputs, maps, slots[slot])) {
                // It draws nothing anywhere: its slot is free again (a
                // scratch slot too: the other holds the face still to draw).
                if (slot >= 2) {
                    free[freeCount++] = slot;
                } else {
                    scratch ^= 1;
                }
                return;
            }
        }
        if (previous >= 0) finish(previous, previousFace);
        previous = slot;
        previousFace = f;
    };
    forEachGroupFace(faces, visit);
    if (previous >= 0) finish(previous, previousFace);
    // What goes on below is what the next group finds carried in.
    carry.freeCount = freeCount;
    carry.out = carry.in;
    carry.in = out;
    carry.inCount = outCount;
    carry.outCount = 0;
}

// The benchmarks' hooks (frame/frame_hooks.h).

uint64_t countPixelWrites(RenderMode mode, float zoom, uint32_t frameCounter) {
    clearBuffers();
    turnModel(frameCounter);
    prepareVertices(mode, zoom);
    const ModeRow& row = modeRow(mode);
    const RasterMaps maps = sceneMaps();
    const RenderTarget target = pictureTarget();
    const int32_t width = Picture.width, height = Picture.height, pitch = Picture.pitch;
    // The depth before each face, inside its box; sized with the picture, by
    // the benchmark's set-up rather than by a frame.
    static std::vector<int32_t> before;
    before.resize(picturePixels());
    FaceInputs in;
    in.pictureWidth = width;
    in.pictureHeight = height;
    uint64_t writes = 0;
    for (int f = 0; f < int(renderState.faceCount); ++f) {
        gatherInto(f, row.needs, in);
        int32_t x0 = width, x1 = -1, y0 = height, y1 = -1;
        bool farX = false, farY = false;
        for (const ScreenPoint p : in.points) {
            x0 = std::min<int32_t>(x0, pointX(p));
            x1 = std::max<int32_t>(x1, pointX(p));
            y0 = std::min<int32_t>(y0, pointY(p));
            y1 = std::max<int32_t>(y1, pointY(p));
            farX |= pointX(p) == -32768;
            farY |= pointY(p) == -32768;
        }
        // A corner out of range (-32768) makes the box reach the far edge.
        x0 = std::max(x0, 0), y0 = std::max(y0, 0);
        x1 = farX ? width - 1 : std::min(x1, width - 1);
        y1 = farY ? height - 1 : std::min(y1, height - 1);
        // A box off the picture is empty: the face writes nothing.
        if (x0 > x1) y1 = y0 - 1;
        const size_t boxWidth = size_t(x1 - x0 + 1);
        for (int32_t y = y0; y <= y1; ++y) {
            const size_t at = size_t(y) * size_t(pitch) + size_t(x0);
            std::memcpy(&before[at], &DepthBuffer[at], sizeof(int32_t) * boxWidth);
        }
        drawFace(row, in, maps, target);
        for (int32_t y = y0; y <= y1; ++y) {
            const size_t at = size_t(y) * size_t(pitch) + size_t(x0);
            for (size_t x = 0; x < boxWidth; ++x) writes += DepthBuffer[at + x] != before[at + x];
        }
    }
    return writes;
}

FrameView frameViewFor(uint32_t frameCounter, float zoom, int32_t width, int32_t height) {
    const TurnAngle angle = TURN_ANGLES[frameCounter & (TURN_FRAMES - 1)];
    const Projection p = projectionFor(zoom, width, height);
    return {angle.cos, angle.sin, p.scale, p.centerX, p.centerY, DEPTH_OFFSET};
}

void prepareFrameValues(RenderMode mode, uint32_t frameCounter, float zoom) {
    turnModel(frameCounter);
    prepareVertices(mode, zoom);
}

ScreenPoint frameVertexPoint(uint32_t vertex) {
    return VertexPoints[vertex];
}

uint32_t frameVertexColor(uint32_t vertex) {
    const GouraudVertex& g = VertexColors[vertex];
    return 0xFF000000u | (uint32_t{g.red} << 16) | (uint32_t{g.green} << 8) | g.blue;
}

uint32_t frameFaceColor(uint32_t face) {
    return FaceColors[face];
}
