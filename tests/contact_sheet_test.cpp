// The render tool's contact sheet for any number of modes: the grid it is
// laid out in, where each tile lands and the number on each tile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "frame/frame.h"
#include "frame/modes.h"
#include "tools/render/sheet.h"

namespace {

TEST(ContactSheet, LayoutIsTheNearestSquareGridThatHoldsEveryTile) {
    const struct {
        int tiles, columns, rows;
    } cases[] = {{1, 1, 1}, {2, 2, 1},  {3, 2, 2},  {4, 2, 2},  {5, 3, 2},
                 {9, 3, 3}, {10, 4, 3}, {13, 4, 4}, {17, 5, 4}, {99, 10, 10}};
    for (const auto& c : cases) {
        const SheetLayout layout = sheetLayout(c.tiles);
        EXPECT_EQ(layout.columns, c.columns) << c.tiles << " tiles";
        EXPECT_EQ(layout.rows, c.rows) << c.tiles << " tiles";
    }
    for (int n = 1; n <= 400; ++n) {
        const SheetLayout layout = sheetLayout(n);
        EXPECT_GE(layout.columns * layout.rows, n) << n << " tiles do not fit";
        EXPECT_LT(layout.columns * (layout.rows - 1), n) << n << " tiles leave a row empty";
        EXPECT_LT((layout.columns - 1) * (layout.columns - 1), n)
            << n << " tiles: a narrower square holds them";
        EXPECT_LE(layout.rows, layout.columns) << n << " tiles";
    }
}

// One tile's pixels, label included.
std::vector<uint8_t> tile(const Sheet& sheet, int index) {
    const SheetTile size = sheetTile();
    const int columns = sheet.width / size.width;
    const int ox = index % columns * size.width, oy = index / columns * size.height;
    std::vector<uint8_t> out;
    for (int y = 0; y < size.height; ++y) {
        const uint8_t* row = &sheet.rgb[(static_cast<size_t>(oy + y) * sheet.width + ox) * 3];
        out.insert(out.end(), row, row + size.width * 3);
    }
    return out;
}

// The number in a tile's corner, read back from the pixels: each digit's
// 3 x 5 cells must all be ink or box and spell one of the glyphs; -1 if the
// first digit spells none.
int readLabel(const Sheet& sheet, int index) {
    const SheetTile size = sheetTile();
    const int columns = sheet.width / size.width;
    const int x0 = index % columns * size.width + LABEL_INSET + LABEL_PAD;
    const int y0 = index / columns * size.height + LABEL_INSET + LABEL_PAD;
    auto grey = [&](int x, int y) -> int {
        const uint8_t* p = &sheet.rgb[(static_cast<size_t>(y) * sheet.width + x) * 3];
        return p[0] == p[1] && p[1] == p[2] ? p[0] : -1;
    };
    int number = -1;
    for (int k = 0;; ++k) {
        uint16_t bits = 0;
        for (int gy = 0; gy < 5; ++gy) {
            for (int gx = 0; gx < 3; ++gx) {
                const int v =
                    grey(x0 + k * LABEL_DIGIT_ADVANCE + gx * LABEL_SCALE + LABEL_SCALE / 2,
                         y0 + gy * LABEL_SCALE + LABEL_SCALE / 2);
                if (v != LABEL_INK && v != LABEL_BOX) return number;
                bits = static_cast<uint16_t>(bits << 1 | (v == LABEL_INK));
            }
        }
        int digit = 0;
        while (digit < 10 && DIGIT_GLYPHS[digit] != bits) ++digit;
        if (digit == 10) return number;
        number = (number < 0 ? 0 : number * 10) + digit;
    }
}

class ContactSheetOfModes : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { buildScene(); }
};

// More modes than this build has (the extra ones are drawn as the table's
// fallback): every tile where the grid puts it, two-digit numbers readable,
// the cells past the last tile left black.
TEST_F(ContactSheetOfModes, TilesFollowTheGridAndCarryTheirModeNumbers) {
    const Sheet reference = renderSheet(MODE_COUNT, 7);
    for (const int tiles : {1, 10, 12, 23}) {
        const Sheet sheet = renderSheet(tiles, 7);
        const SheetLayout layout = sheetLayout(tiles);
        ASSERT_EQ(sheet.width, layout.columns * sheetTile().width) << tiles;
        ASSERT_EQ(sheet.height, layout.rows * sheetTile().height) << tiles;
        ASSERT_EQ(sheet.rgb.size(), static_cast<size_t>(sheet.width) * sheet.height * 3) << tiles;
        for (int m = 0; m < tiles; ++m) {
            EXPECT_EQ(readLabel(sheet, m), m) << tiles << " tiles, tile " << m;
            if (m < MODE_COUNT) {
                EXPECT_TRUE(tile(sheet, m) == tile(reference, m))
                    << tiles << " tiles: tile " << m
                    << " differs from the mode's tile on the build's sheet";
            }
        }
        for (int empty = tiles; empty < layout.columns * layout.rows; ++empty) {
            const std::vector<uint8_t> cell = tile(sheet, empty);
            EXPECT_EQ(std::count(cell.begin(), cell.end(), 0), static_cast<long>(cell.size()))
                << tiles << " tiles: cell " << empty << " is not black";
        }
    }
}

// Each tile is the picture at half size, whatever its size: the 2 x 2 means
// of the frame drawn alone (an odd last row or column left out), the label
// clipped to tiles smaller than it.
TEST_F(ContactSheetOfModes, TilesAreThePictureAtHalfSizeAtEverySize) {
    const struct {
        int width, height;
    } sizes[] = {{16, 16}, {17, 45}, {333, 201}, {SCREEN_WIDTH, SCREEN_HEIGHT}};
    const int mode = 3, frame = 7;
    for (const auto& size : sizes) {
        ASSERT_TRUE(setPictureSize(size.width, size.height));
        const Sheet sheet = renderSheet(MODE_COUNT, frame);
        const SheetLayout layout = sheetLayout(MODE_COUNT);
        const SheetTile t = sheetTile();
        ASSERT_EQ(t.width, size.width / 2);
        ASSERT_EQ(t.height, size.height / 2);
        ASSERT_EQ(sheet.width, layout.columns * t.width) << size.width << "x" << size.height;
        ASSERT_EQ(sheet.height, layout.rows * t.height) << size.width << "x" << size.height;
        renderState.renderMode = mode;
        renderState.frameCounter = frame;
        renderFrame();
        const std::vector<uint8_t> got = tile(sheet, mode);
        const int labelW = LABEL_DIGIT_ADVANCE - LABEL_SCALE + 2 * LABEL_PAD;
        const int labelH = 5 * LABEL_SCALE + 2 * LABEL_PAD;
        int compared = 0;
        for (int y = 0; y < t.height; ++y) {
            for (int x = 0; x < t.width; ++x) {
                if (x >= LABEL_INSET && x < LABEL_INSET + labelW && y >= LABEL_INSET &&
                    y < LABEL_INSET + labelH) {
                    continue;
                }
                int sum[3] = {};
                for (int k = 0; k < 4; ++k) {
                    uint8_t rgb[3];
                    pixelsToRgb(&ColorBuffer[(2 * y + k / 2) * Picture.pitch + 2 * x + k % 2], 1,
                                rgb);
                    for (int c = 0; c < 3; ++c) sum[c] += rgb[c];
                }
                for (int c = 0; c < 3; ++c) {
                    ASSERT_EQ(got[(size_t(y) * t.width + x) * 3 + c], (sum[c] + 2) / 4)
                        << size.width << "x" << size.height << " at (" << x << ", " << y << ")";
                }
                ++compared;
            }
        }
        EXPECT_GT(compared, 0);
    }
    ASSERT_TRUE(setPictureSize(SCREEN_WIDTH, SCREEN_HEIGHT));
}

}  // namespace
