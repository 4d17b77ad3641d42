/*
 * Checks how one frame's geometry becomes rasterizer input, then how whole frames clear and choose
 * a mode. Most tests load a one-face mesh into the global arrays, call turnModel to fill the
 * rotated arrays, and read face 0 back through prepareVertices and gatherFace. That order matters,
 * because loading a mesh zeroes the rotated arrays. The mesh, the light map and the render
 * settings are globals that outlive a test, so each test sets up what it depends on. Expected
 * screen positions assume the 800 x 450 picture, whose centre is (400, 225).
 */
#include "frame/frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "app/keys.h"
#include "frame/frame_internal.h"
#include "frame/turn_angles.h"
#include "isa/rounding.h"
#include "state/state.h"

namespace {

// A one-face mesh with the given corner positions and normals.
void setOneFace(const Vec3 pos[3], const Vec3 nrm[3]) {
    // Sizing comes first: it sets both counts, puts the terminator at ModelFaces[3] and zeroes the
    // other arrays, so sphere coordinates stay (0, 0) unless a test stores its own afterwards.
    sizeMeshArrays(3, 1);
    for (int i = 0; i < 3; ++i) {
        ModelVertices[i] = pos[i];
        VertexNormals[i] = nrm[i];
        ModelFaces[i] = static_cast<uint32_t>(i);
    }
}

// Every texel holds its own element index, so a lookup tells where it read.
void fillSphereMapWithIndices() {
    // The largest index, 0x3FFFF, needs 18 bits: blue and green carry the low 16, red is at most
    // 3, and the fourth byte is 0.
    for (uint32_t i = 0; i < MAP_TEXELS; ++i) LightSphereMap[i] = i;
}

// Reads the step from its bit pattern, then widens it to double without loss, so an angle computed
// here as frame times step starts from exactly the stored float.
double angleStepValue() {
    float step;
    std::memcpy(&step, &ANGLE_STEP_BITS, sizeof step);
    return step;
}

// Face 0 as the frame driver hands it to the mode's rasterizer.
FaceInputs faceZero(RenderMode mode, float zoom = INITIAL_ZOOM) {
    // The vertices are prepared for the same mode and zoom that the face is then gathered for. The
    // inputs start out value-initialised, so a field this mode does not fill holds no stack
    // leftovers.
    prepareVertices(mode, zoom);
    FaceInputs in{};
    gatherFace(0, modeNeeds(mode), in);
    return in;
}

int16_t screenXOf(ScreenPoint p) {
    return pointX(p);
}
int16_t screenYOf(ScreenPoint p) {
    return pointY(p);
}

TEST(RoundNearestEven16, RoundsTiesToEvenAndMapsEverythingOutOfRangeToMinimum) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double in;
        // Rounding happens before the range test: 32767.5 ties to 32768, which does not fit and
        // gives -32768, while -32768.5 ties to -32768, which does fit.
        int16_t out;
    } cases[] = {{382.5, 382},       {383.5, 384},      {-0.5, 0},          {-1.5, -2},
                 {401.4999, 401},    {32767.0, 32767},  {32767.5, -32768},  {-32768.0, -32768},
                 {-32768.5, -32768}, {40000.0, -32768}, {-40000.0, -32768}, {1e300, -32768},
                 {nan, -32768},      {inf, -32768},     {-inf, -32768}};
    for (const auto& c : cases) EXPECT_EQ(roundNearestEven16(c.in), c.out) << c.in;
}

TEST(TurnModel, FrameZeroLeavesPositionsAndNormalsUnchanged) {
    const Vec3 pos[3] = {{-2.0819244f, 32.365139f, 56.259022f}, {1.5f, -7.25f, 3.0f}, {0, 0, 0}};
    const Vec3 nrm[3] = {{0.6f, 0, 0.8f}, {0, -1, 0}, {0.36f, 0.48f, -0.8f}};
    setOneFace(pos, nrm);
    turnModel(0);
    // Comparing bytes is stricter than comparing floats: a zero that came back as -0.0 would fail
    // here.
    EXPECT_EQ(std::memcmp(RotatedVertices.data(), ModelVertices.data(), 3 * sizeof(Vec3)), 0);
    EXPECT_EQ(std::memcmp(RotatedNormals.data(), VertexNormals.data(), 3 * sizeof(Vec3)), 0);
}

// On the unit axes the x-then-y turn has a closed form: x -> (c, 0, s),
// y -> (s*s, c, -s*c), z -> (-c*s, s, c*c), where z' = (c or -s) is rounded
// to float before the second turn uses it.
TEST(TurnModel, TurnsAboutXThenAboutYWithFloatCosineAndSine) {
    const Vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // The same axes serve as positions and normals, so one set of expected values covers both
    // arrays.
    setOneFace(axes, axes);
    for (uint32_t frame : {1u, 37u, 64u, 128u, 200u, 255u}) {
        turnModel(frame);
        const double theta = static_cast<double>(frame) * angleStepValue();
        // Cosine and sine are rounded to float, then held as doubles. The product of two floats is
        // exact in a double, so each expected value below is rounded just once, by its final cast.
        const double c = static_cast<float>(std::cos(theta));
        const double s = static_cast<float>(std::sin(theta));
        const Vec3 want[3] = {
            {static_cast<float>(c), 0.0f, static_cast<float>(s)},
            {static_cast<float>(s * s), static_cast<float>(c), static_cast<float>(-s * c)},
            {static_cast<float>(-c * s), static_cast<float>(s), static_cast<float>(c * c)}};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(RotatedVertices[i].x, want[i].x) << "frame " << frame << " axis " << i;
            EXPECT_EQ(RotatedVertices[i].y, want[i].y) << "frame " << frame << " axis " << i;
            EXPECT_EQ(RotatedVertices[i].z, want[i].z) << "frame " << frame << " axis " << i;
            EXPECT_EQ(std::memcmp(&RotatedNormals[i], &RotatedVertices[i], sizeof(Vec3)), 0);
        }
    }
}

TEST(TurnModel, AngleTableHoldsEveryFramesCosineAndSineRoundedToFloat) {
    for (int frame = 0; frame < TURN_FRAMES; ++frame) {
        const double theta = static_cast<double>(frame) * angleStepValue();
        EXPECT_EQ(TURN_ANGLES[frame].cos, static_cast<float>(std::cos(theta))) << "frame " << frame;
        EXPECT_EQ(TURN_ANGLES[frame].sin, static_cast<float>(std::sin(theta))) << "frame " << frame;
        // The same from extended precision: the table is the correctly rounded
        // pair, not one library's.
        const long double wide = static_cast<long double>(theta);
        // Only the cosine and sine are taken at the wider precision; the angle is still the double
        // product, so both checks ask about the same angle.
        EXPECT_EQ(TURN_ANGLES[frame].cos, static_cast<float>(std::cos(wide))) << "frame " << frame;
        EXPECT_EQ(TURN_ANGLES[frame].sin, static_cast<float>(std::sin(wide))) << "frame " << frame;
    }
}

TEST(FaceInputs, ProjectsWithZoomAndCentreRoundingTiesToEven) {
    const Vec3 pos[3] = {{0.5f, -0.5f, 10.0f}, {-99.05f, 71.11f, -108.23f}, {1.5f, 2.5f, 0.0f}};
    const Vec3 nrm[3] = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
    setOneFace(pos, nrm);
    turnModel(0);
    FaceInputs in = faceZero(MODE_GOURAUD);
    // 3 * 0.5 + 400 = 401.5 -> 402; 3 * -0.5 + 225 = 223.5 -> 224.
    EXPECT_EQ(screenXOf(in.points[0]), 402);
    EXPECT_EQ(screenYOf(in.points[0]), 224);
    // Depth uses the same zoom with an offset of 1000: 3 * 10 + 1000 = 1030.
    EXPECT_EQ(in.screenZ[0], 1030);
    for (int i = 0; i < 3; ++i) {
        // nearbyint rounds ties to even in the default rounding mode. Corner 2 lands on two ties:
        // 3 * 1.5 + 400 = 404.5 gives 404, and 3 * 2.5 + 225 = 232.5 gives 232.
        EXPECT_EQ(screenXOf(in.points[i]),
                  static_cast<int16_t>(std::nearbyint(3.0 * pos[i].x + 400)));
        EXPECT_EQ(screenYOf(in.points[i]),
                  static_cast<int16_t>(std::nearbyint(3.0 * pos[i].y + 225)));
        EXPECT_EQ(in.screenZ[i], static_cast<int16_t>(std::nearbyint(3.0 * pos[i].z + 1000)));
        EXPECT_EQ(in.points[i],
                  (static_cast<uint32_t>(static_cast<uint16_t>(screenXOf(in.points[i]))) << 16) |
                      static_cast<uint16_t>(screenYOf(in.points[i])));
    }
    EXPECT_EQ(in.points[1] >> 16, 0xFFFFu & static_cast<uint32_t>(screenXOf(in.points[1])));
}

TEST(FaceInputs, ProjectionBeyondSixteenBitsBecomesMinimumAfterManyZoomIns) {
    const Vec3 pos[3] = {{100.0f, -100.0f, 50.0f}, {-0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}};
    const Vec3 nrm[3] = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
    setOneFace(pos, nrm);
    turnModel(0);
    float zoom = INITIAL_ZOOM;
    // Depth is the last to overflow: with z = 50 the zoom must pass about 635 before 50 * zoom +
    // 1000 leaves the 16-bit range.
    for (int i = 0; i < 40; ++i) zoom *= ZOOM_IN_FACTOR;
    FaceInputs in = faceZero(MODE_GOURAUD, zoom);
    // Both directions of overflow give -32768, never a clamp to 32767.
    EXPECT_EQ(screenXOf(in.points[0]), -32768);
    EXPECT_EQ(screenYOf(in.points[0]), -32768);
    EXPECT_EQ(in.screenZ[0], -32768);
    EXPECT_EQ(in.points[0], 0x80008000u);
    // A corner at the origin stays on the picture's centre whatever the zoom, and its -0.0 changes
    // nothing.
    EXPECT_EQ(screenXOf(in.points[1]), 400);
    EXPECT_EQ(screenYOf(in.points[1]), 225);
}

TEST(FaceInputs, NormalCoordinatesRoundTiesToEvenAroundTheMapCentre) {
    const Vec3 pos[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const Vec3 nrm[3] = {{0, 0, -1}, {1, 0, 0}, {0.5f, -0.5f, 0.70710677f}};
    setOneFace(pos, nrm);
    turnModel(0);
    FaceInputs in = faceZero(MODE_LIGHT_SPOT);
    EXPECT_EQ(in.normalCoords[0].u, 255);
    EXPECT_EQ(in.normalCoords[0].v, 255);
    // A coordinate is 255 * n + 255, so unit normals span 0 to 510 and stay inside a 512-texel
    // row.
    EXPECT_EQ(in.normalCoords[1].u, 510);
    EXPECT_EQ(in.normalCoords[1].v, 255);
    EXPECT_EQ(in.normalCoords[2].u, 382);  // 382.5 rounds to even
    EXPECT_EQ(in.normalCoords[2].v, 128);  // 127.5 rounds to even
}

TEST(FaceInputs, VertexColorsComeFromTheSphereMapAtRowVColumnU) {
    const Vec3 pos[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const Vec3 nrm[3] = {{0, 0, -1}, {1, 0, 0}, {-0.6f, 0.8f, 0}};
    setOneFace(pos, nrm);
    turnModel(0);
    fillSphereMapWithIndices();
    // The light-spot mode carries the normal coordinates the colours are read at.
    const FaceInputs coords = faceZero(MODE_LIGHT_SPOT);
    const FaceInputs in = faceZero(MODE_GOURAUD);
    for (int i = 0; i < 3; ++i) {
        // Corner 0 reads row 255, column 255: 255 * 512 + 255 = 0x1FEFF, hence blue 0xFF, green
        // 0xFE and red 1.
        const uint32_t texel =
            static_cast<uint32_t>(coords.normalCoords[i].v) * 512 + coords.normalCoords[i].u;
        EXPECT_EQ(in.gouraud[i].blue, texel & 0xFF);
        EXPECT_EQ(in.gouraud[i].green, (texel >> 8) & 0xFF);
        EXPECT_EQ(in.gouraud[i].red, (texel >> 16) & 0xFF);
        EXPECT_EQ(in.gouraud[i].screenZ, in.screenZ[i]);
    }
    // (-0.6, 0.8): u = round(-153 + 255) = 102, v = round(204 + 255) = 459.
    EXPECT_EQ(coords.normalCoords[2].u, 102);
    EXPECT_EQ(coords.normalCoords[2].v, 459);
}

TEST(FaceInputs, FaceColorUsesTheUnnormalisedMeanNormalWithFourthByte255) {
    const Vec3 pos[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // The mean of these three has length below 1. Normalising it would give about 0.577 * 255 +
    // 255 = 402 instead of 340, so the two methods read different texels.
    const Vec3 nrm[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}};
    setOneFace(pos, nrm);
    turnModel(0);
    fillSphereMapWithIndices();
    FaceInputs in = faceZero(MODE_FLAT);
    // Mean (1/3, 1/3): 85 + 255 = 340 in both coordinates.
    EXPECT_EQ(in.faceColor, (340u * 512 + 340u) | 0xFF000000u);
}

TEST(FaceInputs, BrokenNormalsNeverIndexOutsideTheSphereMap) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Vec3 pos[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const Vec3 nrm[3] = {{nan, nan, nan}, {1e30f, -1e30f, 0}, {0, 0, -1}};
    setOneFace(pos, nrm);
    turnModel(0);
    fillSphereMapWithIndices();
    FaceInputs in = faceZero(MODE_GOURAUD);
    // Both coordinates round to -32768. The unsigned sum wraps and the mask keeps its low 18 bits,
    // giving texel 0x38000: blue 0, green 0x80, red 3.
    const uint32_t wrapped =
        (static_cast<uint32_t>(-32768) * 512 + static_cast<uint32_t>(-32768)) & MAP_INDEX_MASK;
    EXPECT_EQ(faceZero(MODE_LIGHT_SPOT).normalCoords[0].u, 0x8000);
    EXPECT_EQ(in.gouraud[0].blue, wrapped & 0xFF);
    EXPECT_EQ(in.gouraud[0].green, (wrapped >> 8) & 0xFF);
    EXPECT_EQ(in.gouraud[0].red, (wrapped >> 16) & 0xFF);
    in = faceZero(MODE_FLAT);
    // One NaN corner makes the whole mean NaN, so the flat colour reads the same wrapped texel.
    // The mask drops the fourth byte, which the flat colour sets to 255.
    EXPECT_EQ(in.faceColor & 0x00FFFFFFu, wrapped & 0x00FFFFFFu);
}

TEST(FaceInputs, WireframeHandsCornerOneFirstAndCornerZeroSecond) {
    const Vec3 pos[3] = {{10, 20, 30}, {-5, 7, 1}, {3, 3, 3}};
    // Corners 0 and 1 get different normals, and so different map colours (0x1FEFF and 0x1FFFE);
    // swapped ends would show in colour as well as in position.
    const Vec3 nrm[3] = {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}};
    setOneFace(pos, nrm);
    turnModel(0);
    fillSphereMapWithIndices();
    FaceInputs in = faceZero(MODE_WIREFRAME);
    const LineVertex* ends[2] = {&in.lineSecond, &in.lineFirst};  // corners 0 and 1
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(ends[i]->screenX, screenXOf(in.points[i]));
        EXPECT_EQ(ends[i]->screenY, screenYOf(in.points[i]));
        EXPECT_EQ(ends[i]->screenZ, in.screenZ[i]);
        EXPECT_EQ(ends[i]->red, in.gouraud[i].red);
        EXPECT_EQ(ends[i]->green, in.gouraud[i].green);
        EXPECT_EQ(ends[i]->blue, in.gouraud[i].blue);
    }
    EXPECT_EQ(in.lineFirst.screenX, 385);  // corner 1: 3 * -5 + 400
    EXPECT_EQ(in.lineSecond.screenX, 430);
}

TEST(FaceInputs, TexturedModesCarryTheStoredSphereCoordinates) {
    const Vec3 pos[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const Vec3 nrm[3] = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
    setOneFace(pos, nrm);
    // Stored after setOneFace, which zeroes this array. All the values differ from the zeroed
    // default, so a mode that failed to carry them would be noticed.
    SphereCoords[0] = {254, 294};
    SphereCoords[1] = {320, 256};
    SphereCoords[2] = {256, 320};
    turnModel(0);
    for (RenderMode mode :
         {MODE_BUMP, MODE_STRIPES, MODE_STRIPES_GOURAUD, MODE_STRIPES_LIGHT, MODE_STRIPES_BUMP}) {
        const FaceInputs in = faceZero(mode);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(in.sphereCoords[i].u, SphereCoords[i].u) << int(mode);
            EXPECT_EQ(in.sphereCoords[i].v, SphereCoords[i].v) << int(mode);
        }
    }
}

TEST(RenderFrame, ClearsBothBuffersEvenWithNoFaces) {
    // Zeroing the counts leaves the arrays allocated but gives the frame nothing to draw, so
    // whatever the buffers hold afterwards comes from the clear.
    renderState.faceCount = 0;
    renderState.vertexCount = 0;
    // Both fill patterns differ from the cleared values, 0 and DEPTH_CLEAR, in every pixel.
    std::memset(ColorBuffer, 0xAB, pictureBytes());
    std::memset(DepthBuffer, 0x11, pictureBytes());
    renderFrame();
    for (int i = 0; i < PIXEL_COUNT; ++i) {
        // ASSERT stops at the first wrong pixel instead of reporting up to 360,000 of them.
        ASSERT_EQ(ColorBuffer[i], 0u) << i;  // fourth byte included
        ASSERT_EQ(DepthBuffer[i], DEPTH_CLEAR) << i;
    }
}

// The Space key never leaves 0..8, but a stored value past the last mode is
// still drawn: as Gouraud, pixel for pixel.
TEST(RenderFrame, ModesPastTheLastDrawAsGouraud) {
    // Earlier tests can leave a one-face mesh, zero counts or an index-filled sphere map behind,
    // so the scene is built afresh.
    buildScene();
    // Static because each copy takes 1,440,000 bytes, a lot for a stack. The copies below fit only
    // while the picture has its starting size.
    static uint32_t gouraudColor[PIXEL_COUNT];
    static int32_t gouraudDepth[PIXEL_COUNT];
    renderState.frameCounter = 37;
    renderState.renderMode = MODE_GOURAUD;
    renderFrame();
    std::memcpy(gouraudColor, ColorBuffer, pictureBytes());
    std::memcpy(gouraudDepth, DepthBuffer, pictureBytes());
    // The first value past the table, one well beyond it, and the largest a RenderMode can hold.
    for (const RenderMode mode : {RenderMode{MODE_COUNT}, RenderMode{200}, RenderMode{255}}) {
        renderState.renderMode = mode;
        renderFrame();
        EXPECT_EQ(std::memcmp(gouraudColor, ColorBuffer, pictureBytes()), 0) << int(mode);
        EXPECT_EQ(std::memcmp(gouraudDepth, DepthBuffer, pictureBytes()), 0) << int(mode);
    }
    // Keeps the out-of-range mode and frame 37 from reaching whichever test runs next.
    resetRenderSettings();
}

}  // namespace
