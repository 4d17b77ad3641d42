// Every span routine draws its pixels in groups of four, ends a span with a
// group masked to its last pixels or overlapping the group before, and
// shifts that group left at the right edge of the screen. Whatever the
// length and position, each pixel must get exactly start + i * step and its
// own depth test, and no pixel outside the span may change. Each case is
// drawn over a depth buffer where some pixels pass and some fail, and checked
// against a one-pixel-at-a-time model built from the scalar helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "raster/fixed_point.h"
#include "raster/map_steps.h"
#include "raster/raster.h"
#include "raster/raster_internal.h"
#include "raster/span.h"
#include "raster/texels.h"
#include "tests/raster_fixtures.h"

namespace {

enum class Kind { Flat, Gouraud, Textured, TexturedGouraud, TextureLight, Bump, BumpTextured };

const char* nameOf(Kind k) {
    switch (k) {
        case Kind::Flat:
            return "Flat";
        case Kind::Gouraud:
            return "Gouraud";
        case Kind::Textured:
            return "Textured";
        case Kind::TexturedGouraud:
            return "TexturedGouraud";
        case Kind::TextureLight:
            return "TextureLight";
        case Kind::Bump:
            return "Bump";
        case Kind::BumpTextured:
            return "BumpTextured";
    }
    return "";
}

// Up to seven attributes per end in the order the span routine takes them,
// the depth last; every one has a fractional step that changes across a
// group.
constexpr int ATTRIBUTES = 7;
using Ends = std::array<int32_t, ATTRIBUTES>;

constexpr uint32_t FACE_COLOR = 0x00336699u;
// The last row: a group that ran past its right end would leave the buffers,
// which the sanitizer build reports.
constexpr int ROW = SCREEN_HEIGHT - 1;

struct Maps {
    std::vector<uint32_t> a = std::vector<uint32_t>(MAP_TEXELS);
    std::vector<uint32_t> b = std::vector<uint32_t>(MAP_TEXELS);
    std::vector<uint8_t> bump = std::vector<uint8_t>(MAP_TEXELS);
    Maps() {
        for (uint32_t i = 0; i < MAP_TEXELS; ++i) {
            a[i] = mixedTexel(i);
            b[i] = mixedTexel(i + 977);
            bump[i] =
                static_cast<uint8_t>(mixedTexel(i + 31) >> 29);  // 0..7: pushes of a few texels
        }
    }
};
const Maps& maps() {
    static const Maps m;
    return m;
}

// Depths 24.8 for all but the flat rasterizer (16.16). About one pixel in
// three already holds a nearer depth and must be left alone; the others hold
// DEPTH_CLEAR or their neighbours' garbage colour.
void prefill(Canvas& c) {
    for (int i = 0; i < PIXEL_COUNT; ++i) {
        c.color[i] = mixedTexel(static_cast<uint32_t>(i) + 5);
        c.depth[i] = mixedTexel(static_cast<uint32_t>(i)) % 3 == 0 ? INT32_MIN + 7 : DEPTH_CLEAR;
    }
}

Ends endsLeft(Kind k) {
    if (k == Kind::Gouraud) return {10, 250, 128, 0, 0, 0, 1300 * 256 + 77};
    if (k == Kind::Flat) return {0, 0, 0, 0, 0, 0, 1300 * 65536 + 77};
    return {100 * 256 + 17, 300 * 256 + 5, 20 * 256 + 99,  480 * 256,
            9 * 256,        200 * 256 + 3, 1300 * 256 + 77};
}
Ends endsRight(Kind k) {
    if (k == Kind::Gouraud) return {250, 3, 129, 0, 0, 0, 1000 * 256 - 5};
    if (k == Kind::Flat) return {0, 0, 0, 0, 0, 0, 1000 * 65536 - 5};
    return {130 * 256 + 90, 260 * 256, 300 * 256 + 1, 400 * 256 + 200,
            500 * 256 + 31, 10 * 256,  1000 * 256 - 5};
}

void drawSpan(Kind k, int16_t xA, int16_t xB, const Ends& a, const Ends& b, Canvas& c) {
    const Maps& m = maps();
    switch (k) {
        case Kind::Flat:
            drawFlatSpan(ROW, xA, xB, a[6], b[6], FACE_COLOR, c.color.data(), c.depth.data());
            break;
        case Kind::Gouraud:
            drawGouraudSpan(ROW, xA, xB, {a[6], a[0], a[1], a[2]}, {b[6], b[0], b[1], b[2]},
                            c.color.data(), c.depth.data());
            break;
        case Kind::Textured:
            drawTexturedSpan(ROW, xA, xB, {a[0], a[1], a[6]}, {b[0], b[1], b[6]}, m.a.data(),
                             c.color.data(), c.depth.data());
            break;
        case Kind::TexturedGouraud:
            drawTexturedGouraudSpan(ROW, xA, xB, {a[2], a[3], a[4], a[0], a[1], a[6]},
                                    {b[2], b[3], b[4], b[0], b[1], b[6]}, m.a.data(),
                                    c.color.data(), c.depth.data());
            break;
        case Kind::TextureLight:
            drawTextureLightSpan(ROW, xA, xB, {a[0], a[1], a[2], a[3], a[6]},
                                 {b[0], b[1], b[2], b[3], b[6]}, m.b.data(), m.a.data(),
                                 c.color.data(), c.depth.data());
            break;
        case Kind::Bump:
            drawBumpSpan(ROW, xA, xB, {a[0], a[1], a[2], a[3], a[6]},
                         {b[0], b[1], b[2], b[3], b[6]}, m.b.data(), m.bump.data(), c.color.data(),
                         c.depth.data());
            break;
        case Kind::BumpTextured:
            drawBumpTexturedSpan(ROW, xA, xB, {a[0], a[1], a[2], a[3], a[4], a[5], a[6]},
                                 {b[0], b[1], b[2], b[3], b[4], b[5], b[6]}, m.b.data(),
                                 m.bump.data(), m.a.data(), c.color.data(), c.depth.data());
            break;
    }
}

uint8_t byteOf(int32_t v24_8) {
    return static_cast<uint8_t>(std::clamp(v24_8 >> 8, 0, 255));
}

// The light-spot texel a bump-mapped pixel reads, or 0 off the map.
uint32_t bumped(const Ends& v) {
    const Maps& m = maps();
    const uint32_t i = (static_cast<uint32_t>(v[1] >> 8) << 9) + static_cast<uint32_t>(v[0] >> 8);
    auto h = [&](uint32_t at) { return static_cast<int32_t>(m.bump[at & MAP_INDEX_MASK]); };
    const int32_t column = (v[2] >> 8) + h(i - 1) - h(i + 1);
    const int32_t row = (v[3] >> 8) + h(i - 512) - h(i + 512);
    if (column < 0 || column > 511 || row < 0 || row > 511) return 0;
    return m.b[row * 512 + column];
}

uint32_t modelColor(Kind k, const Ends& v) {
    const Maps& m = maps();
    switch (k) {
        case Kind::Flat:
            return FACE_COLOR | 0xFF000000u;
        case Kind::Gouraud:
            return byteOf(v[0]) | byteOf(v[1]) << 8 | byteOf(v[2]) << 16 | 0xFF000000u;
        case Kind::Textured:
            return m.a[mapIndex(v[0], v[1])];
        case Kind::TexturedGouraud: {
            const uint32_t t = m.a[mapIndex(v[0], v[1])];
            uint32_t out = 0xFF000000u;
            for (int c = 0; c < 3; ++c)
                out |= ((((t >> (8 * c)) & 0xFF) * byteOf(v[2 + c])) >> 8) << (8 * c);
            return out;
        }
        case Kind::TextureLight:
            return byteProduct(m.a[mapIndex(v[0], v[1])], m.b[mapIndex(v[2], v[3])]);
        case Kind::Bump:
            return bumped(v);
        case Kind::BumpTextured:  // off the map the light is 0, and so the product
            return byteProduct(bumped(v), m.a[mapIndex(v[4], v[5])]);
    }
    return 0;
}

// One pixel at a time: steps from the unclipped length, the clip n steps in
// (whole colours for the Gouraud rasterizer), then every pixel's own test.
void modelSpan(Kind k, int32_t xA, int32_t xB, Ends a, Ends b, Canvas& c) {
    if (xA == xB) return;
    if (xA > xB) {
        std::swap(xA, xB);
        std::swap(a, b);
    }
    if (xA >= 800 || xB <= 0) return;
    const int32_t dx = xB - xA, n = xA < 0 ? -xA : 0;
    Ends start{}, step{};
    for (int q = 0; q < ATTRIBUTES; ++q) {
        const bool rounded =
            (k == Kind::TextureLight || k == Kind::Bump) ? q < 4 : k == Kind::BumpTextured;
        if (k == Kind::Gouraud && q < 3) {
            step[q] = divTrunc(wrapMul(wrapSub(b[q], a[q]), 256), dx);
            // the whole colour reached: floor(n * step / 256) on, in 64 bits
            const int64_t advance = (static_cast<int64_t>(n) * step[q]) >> 8;
            start[q] = wrapMul(wrapAdd(a[q], static_cast<int32_t>(advance)), 256);
            continue;
        }
        step[q] = rounded ? spanStepRounded(a[q], b[q], dx) : divTrunc(wrapSub(b[q], a[q]), dx);
        start[q] = wrapAdd(a[q], wrapMul(step[q], n));
    }
    for (int32_t x = std::max(xA, 0); x < std::min(xB, 800); ++x) {
        Ends v;
        for (int q = 0; q < ATTRIBUTES; ++q) {
            v[q] = wrapAdd(start[q], wrapMul(step[q], x - std::max(xA, 0)));
        }
        int32_t& stored = c.depth.data()[ROW * SCREEN_WIDTH + x];
        if (v[6] < stored) {
            stored = v[6];
            c.color.data()[ROW * SCREEN_WIDTH + x] = modelColor(k, v);
        }
    }
}

class SpanGroups : public testing::TestWithParam<Kind> {};

TEST_P(SpanGroups, EveryLengthAndPositionMatchesThePixelByPixelModel) {
    const Kind k = GetParam();
    const int32_t lefts[] = {-3, -1, 0, 1, 3, 397, 790, 792, 795, 796, 797, 798, 799};
    const int32_t lengths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 33};
    Canvas drawn, expected;
    for (const int32_t xL : lefts) {
        for (const int32_t length : lengths) {
            for (const bool reversed : {false, true}) {
                SCOPED_TRACE(std::string(nameOf(k)) + " from " + std::to_string(xL) + ", " +
                             std::to_string(length) + (reversed ? " pixels, reversed" : " pixels"));
                const int16_t xR = static_cast<int16_t>(xL + length);
                const Ends l = endsLeft(k), r = endsRight(k);
                prefill(drawn);
                prefill(expected);
                if (reversed) {
                    drawSpan(k, xR, static_cast<int16_t>(xL), r, l, drawn);
                    modelSpan(k, xR, xL, r, l, expected);
                } else {
                    drawSpan(k, static_cast<int16_t>(xL), xR, l, r, drawn);
                    modelSpan(k, xL, xR, l, r, expected);
                }
                ASSERT_EQ(drawn.depth, expected.depth);
                ASSERT_EQ(drawn.color, expected.color);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllSpans, SpanGroups,
                         testing::Values(Kind::Flat, Kind::Gouraud, Kind::Textured,
                                         Kind::TexturedGouraud, Kind::TextureLight, Kind::Bump,
                                         Kind::BumpTextured),
                         [](const testing::TestParamInfo<Kind>& info) {
                             return std::string(nameOf(info.param));
                         });

}  // namespace
