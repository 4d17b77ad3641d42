/*
 * Checks the generated stripe and bump maps, the sphere map coordinates of vertices, and the
 * arctangent atan2BasicOps against fixed values and the standard library. The bump tests share one
 * scratch map and reset the random generator wherever noise is drawn, so their exact numbers do
 * not depend on test order. The coordinate tests write into the renderer's global mesh, which
 * their fixture saves and restores. The arctangent is tested on its own as well, and the knot test
 * uses it to measure how far the coordinates lie from a change in rounding.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "lighting/lighting.h"
#include "lighting/lighting_internal.h"
#include "model/model.h"

namespace {

// Shared by the bump tests; each one refills it from the start, so nothing carries over.
alignas(16) uint8_t bumpScratch[MAP_TEXELS];

TEST(StripeTexture, ColumnsAlternateSixteenWhiteSixteenRedInEveryRow) {
    constexpr uint32_t white = 0xFFFFFFFFu, red = 0x00FF0000u;
    struct Case {
        int column;
        uint32_t texel;
    };
    // Both edges of the first three stripes and of the last are sampled. Column 480 is 30 * 16, an
    // even stripe and so white; 496 is 31 * 16, odd and so red.
    const Case cases[] = {{0, white},  {15, white},  {16, red},  {31, red},
                          {32, white}, {480, white}, {496, red}, {511, red}};
    buildStripeTexture();
    for (int row = 0; row < MAP_SIZE; ++row) {
        for (const Case& c : cases) {
            ASSERT_EQ(StripeTexture[row * MAP_SIZE + c.column], c.texel)
                << "row " << row << " column " << c.column;
        }
    }
}

TEST(BumpMap, NoiseIsDrawnFromTheStoredGeneratorState) {
    // Without this reset the values would depend on how many random numbers earlier tests had
    // drawn.
    resetLightsAndRandom();
    fillBumpNoise(bumpScratch);
    const uint8_t first[] = {18, 52, 88, 124, 129, 161, 229, 46};
    for (int e = 0; e < 8; ++e) EXPECT_EQ(bumpScratch[e], first[e]) << "element " << e;
    for (int e = 0; e < MAP_TEXELS; ++e) ASSERT_LE(bumpScratch[e], 254) << "element " << e;
}

TEST(BumpMap, FourSmoothingPassesGiveKnownHeights) {
    resetLightsAndRandom();
    buildBumpMap(bumpScratch);
    const uint8_t first[] = {105, 112, 116, 111, 106, 103, 100, 98};
    for (int e = 0; e < 8; ++e) EXPECT_EQ(bumpScratch[e], first[e]) << "element " << e;
    EXPECT_EQ(bumpScratch[512], 108);
    EXPECT_EQ(bumpScratch[MAP_TEXELS - 1], 108);
    // The sum covers the elements that are not pinned one by one: a change that stays within 83 to
    // 161 still shows here, unless it cancels out.
    uint64_t sum = 0;
    for (int e = 0; e < MAP_TEXELS; ++e) {
        ASSERT_GE(bumpScratch[e], 83) << "element " << e;
        ASSERT_LE(bumpScratch[e], 161) << "element " << e;
        sum += bumpScratch[e];
    }
    EXPECT_EQ(sum, 32506614u);
}

// One spike in the last element shows which neighbours a pass sees old and
// which already smoothed, across both wrap-arounds.
TEST(BumpMap, SmoothingPassWrapsOverTheWholeIndexInPlace) {
    constexpr int last = MAP_TEXELS - 1;
    std::memset(bumpScratch, 0, sizeof bumpScratch);
    bumpScratch[last] = 200;
    // The pass replaces an element by the sum of its four neighbours shifted right by 2, going
    // upwards through the same array. Later elements therefore read a mix of old and new values.
    smoothBumpPass(bumpScratch);
    EXPECT_EQ(bumpScratch[0], 50) << "left of element 0 is the old last element";
    // 50 >> 2 is 12. A pass that wrote to a second buffer would leave 0 here, as the old left
    // neighbour was 0.
    EXPECT_EQ(bumpScratch[1], 12) << "left neighbour already smoothed";
    EXPECT_EQ(bumpScratch[MAP_SIZE - 1], 50) << "above row 0 is the old row 511";
    // The left neighbour, the end of row 0, and the upper one, element 0, are both 50 by now: 100
    // >> 2 is 25.
    EXPECT_EQ(bumpScratch[MAP_SIZE], 25) << "left and upper neighbours already smoothed";
    EXPECT_EQ(bumpScratch[last - MAP_SIZE], 50) << "lower neighbour is the old last element";
    EXPECT_EQ(bumpScratch[last - 1], 50) << "right neighbour is the old last element";
    // Right of the last element is element 0, below it row 0: both already new.
    const uint32_t newNeighbours = bumpScratch[last - 1] + bumpScratch[0] +
                                   bumpScratch[last - MAP_SIZE] + bumpScratch[MAP_SIZE - 1];
    // The four neighbours are 50 each, giving 200 >> 2 = 50. Counting the element's own old 200
    // would raise the result.
    EXPECT_EQ(bumpScratch[last], newNeighbours >> 2) << "own value not in the sum";
    EXPECT_EQ(bumpScratch[last], 50);
}

// Saves the mesh globals the tests overwrite and puts them back.
class SphereCoordinates : public ::testing::Test {
  protected:
    // The copies are taken before the resize, so TearDown restores the original sizes along with
    // the contents.
    void SetUp() override {
        savedCount = renderState.vertexCount;
        savedVertices = ModelVertices;
        savedCoords = SphereCoords;
        // room for the tests' few vertices
        ModelVertices.resize(std::max<size_t>(ModelVertices.size(), 16));
        SphereCoords.resize(std::max<size_t>(SphereCoords.size(), 16));
    }
    void TearDown() override {
        renderState.vertexCount = savedCount;
        ModelVertices = savedVertices;
        SphereCoords = savedCoords;
    }
    // Static, so one set serves the whole fixture; SetUp overwrites it before each test.
    static inline uint32_t savedCount;
    static inline std::vector<Vec3> savedVertices;
    static inline std::vector<MapCoord> savedCoords;
};

TEST_F(SphereCoordinates, LongitudeAndLatitudeOfKnownPositions) {
    struct Case {
        const char* what;
        Vec3 position;
        uint16_t u, v;
    };
    // The +x axis has longitude pi/2, a quarter of a turn, so u = 256 + 256 / 4 = 320. Latitude is
    // measured against the full length of the vector, so even +y gives only atan2(1, 1) = pi/4 and
    // v = 256 + 64 = 320.
    const Case cases[] = {
        {"first vertex of the knot", {-2.0819244f, 32.365139f, 56.259022f}, 254, 294},
        {"+x axis", {1.0f, 0.0f, 0.0f}, 320, 256},
        {"-x axis", {-1.0f, 0.0f, 0.0f}, 192, 256},
        {"+y axis with +0 x and z", {0.0f, 1.0f, 0.0f}, 256, 320},
        {"-y axis with +0 x and z", {0.0f, -1.0f, 0.0f}, 256, 192},
        {"-z axis", {0.0f, 0.0f, -1.0f}, 384, 256},
        {"+z axis", {0.0f, 0.0f, 5.0f}, 256, 256},
    };
    // Must not exceed the 16 entries that SetUp guarantees.
    constexpr int count = sizeof cases / sizeof cases[0];
    for (int k = 0; k < count; ++k) ModelVertices[k] = cases[k].position;
    renderState.vertexCount = count;
    computeSphereCoords();
    for (int k = 0; k < count; ++k) {
        EXPECT_EQ(SphereCoords[k].u, cases[k].u) << cases[k].what;
        EXPECT_EQ(SphereCoords[k].v, cases[k].v) << cases[k].what;
    }
}

TEST_F(SphereCoordinates, WritesOnePairPerVertexAndNoMore) {
    constexpr int count = 3;
    constexpr MapCoord untouched = {0xABCD, 0x1234};
    // The two entries past the count also get a valid position, so an overrun would replace the
    // marker with 320, 256 and be noticed.
    for (int k = 0; k < count + 2; ++k) {
        ModelVertices[k] = {1.0f, 0.0f, 0.0f};
        SphereCoords[k] = untouched;
    }
    renderState.vertexCount = count;
    computeSphereCoords();
    for (int k = 0; k < count; ++k) {
        EXPECT_EQ(SphereCoords[k].u, 320) << k;
        EXPECT_EQ(SphereCoords[k].v, 256) << k;
    }
    for (int k = count; k < count + 2; ++k) {
        EXPECT_EQ(SphereCoords[k].u, untouched.u) << k;
        EXPECT_EQ(SphereCoords[k].v, untouched.v) << k;
    }
}

// The coordinates as the library's atan2 gives them.
MapCoord libraryCoords(const Vec3& p) {
    constexpr double pi = std::numbers::pi;
    const double x = p.x, y = p.y, z = p.z;
    const double u = MAP_HALF + MAP_HALF * std::atan2(x, z) / (2.0 * pi);
    // The second argument is the distance from the origin, not the horizontal distance, so the
    // angle stays within pi/4 either way and v between 192 and 320.
    const double v = MAP_HALF + MAP_HALF * std::atan2(y, std::sqrt(x * x + y * y + z * z)) / pi;
    return {static_cast<uint16_t>(std::nearbyint(u)), static_cast<uint16_t>(std::nearbyint(v))};
}

// Distance from a coordinate to the nearest rounding boundary (a half).
double distanceToHalf(double coordinate) {
    // 254.49 gives about 0.01, close to rounding the other way; a whole number gives 0.5, the
    // largest result.
    return std::fabs(coordinate - std::floor(coordinate) - 0.5);
}

TEST_F(SphereCoordinates, EmbeddedKnotKeepsTheLibraryCoordinatesFarFromAnyRoundingBoundary) {
    constexpr double pi = std::numbers::pi;
    // Replaces the global mesh with the embedded knot; TearDown puts the earlier vertices and
    // coordinates back.
    loadModel3dsFrom(EmbeddedModel3ds, EmbeddedModel3dsSize);
    computeSphereCoords();
    // Starts above the largest possible distance, 0.5, so the first vertex always lowers it.
    double nearest = 1.0;
    for (uint32_t k = 0; k < renderState.vertexCount; ++k) {
        const MapCoord want = libraryCoords(ModelVertices[k]);
        ASSERT_EQ(SphereCoords[k].u, want.u) << "vertex " << k;
        ASSERT_EQ(SphereCoords[k].v, want.v) << "vertex " << k;
        const double x = ModelVertices[k].x, y = ModelVertices[k].y, z = ModelVertices[k].z;
        // Measured on the unrounded values, since the integers compared above no longer show how
        // close a vertex came to a boundary.
        nearest = std::min(nearest,
                           distanceToHalf(MAP_HALF + MAP_HALF * atan2BasicOps(x, z) / (2.0 * pi)));
        nearest = std::min(
            nearest,
            distanceToHalf(MAP_HALF +
                           MAP_HALF * atan2BasicOps(y, std::sqrt(x * x + y * y + z * z)) / pi));
    }
    // An angle off by even 1e-6 of the map could not round any vertex
    // differently, so any atan2 agrees with these coordinates.
    EXPECT_GT(nearest, 1e-6) << "nearest boundary " << nearest;
}

TEST(Atan2BasicOps, KeepsTheStandardSpecialValues) {
    constexpr double pi = std::numbers::pi;
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double y, x, want;
    } cases[] = {
        {0.0, 1.0, 0.0},    {-0.0, 1.0, -0.0},         {0.0, -1.0, pi},    {-0.0, -1.0, -pi},
        {0.0, 0.0, 0.0},    {0.0, -0.0, pi},           {2.0, 0.0, pi / 2}, {-2.0, -0.0, -pi / 2},
        {inf, inf, pi / 4}, {-inf, -inf, -3 * pi / 4}, {1.0, inf, 0.0},    {1.0, -inf, pi},
        {inf, 7.0, pi / 2},
    };
    for (const auto& c : cases) {
        const double got = atan2BasicOps(c.y, c.x);
        EXPECT_EQ(got, c.want) << "atan2(" << c.y << ", " << c.x << ")";
        // Needed besides the equality check, because 0.0 == -0.0 holds.
        EXPECT_EQ(std::signbit(got), std::signbit(c.want)) << "atan2(" << c.y << ", " << c.x << ")";
    }
    // NaN compares unequal even to itself, so these two cases cannot go in the table.
    EXPECT_TRUE(std::isnan(atan2BasicOps(std::nan(""), 1.0)));
    EXPECT_TRUE(std::isnan(atan2BasicOps(1.0, std::nan(""))));
}

TEST(Atan2BasicOps, StaysWithinEightUnitsInTheLastPlaceAllRoundTheCircle) {
    // Float points on many rays, near the axes and the diagonals included,
    // at lengths from tiny to huge.
    constexpr int RAYS = 4096;
    for (int i = 0; i < RAYS; ++i) {
        // The axes and diagonals fall on multiples of 512 steps, so the 0.37 puts the nearest rays
        // just beside them instead of exactly on them.
        const double ray = 2.0 * std::numbers::pi * (i + 0.37) / RAYS;
        // The squares of 1e-30 and 3e20 fit a double but not a float, so the extremes would expose
        // intermediate results held in single precision.
        for (const double length : {1e-30, 0.7, 56.0, 3e20}) {
            // float values, as the model holds, handed on as doubles
            const double y = static_cast<float>(length * std::sin(ray));
            const double x = static_cast<float>(length * std::cos(ray));
            const double want = std::atan2(y, x), got = atan2BasicOps(y, x);
            // The gap to the next double above the expected size. Results are at most pi, so
            // stepping towards 10 is always a step up.
            const double ulp = std::nextafter(std::fabs(want), 10.0) - std::fabs(want);
            const int off = static_cast<int>(std::fabs(got - want) / ulp);
            ASSERT_LE(off, 8) << "atan2(" << y << ", " << x << ") = " << got << ", want " << want;
        }
    }
    // Ratios on and just either side of the diagonal, one near the axis and one well above 1.
    for (const double y : {1.0, 1.0000001, 0.9999999, 1e-7, 3.0}) {
        const double x = 1.0;
        const double want = std::atan2(y, x);
        EXPECT_NEAR(atan2BasicOps(y, x), want, 8 * (std::nextafter(want, 10.0) - want)) << y;
    }
}

}  // namespace
