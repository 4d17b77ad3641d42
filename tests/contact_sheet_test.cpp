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
    const int columns = sheet.width / SHEET_TILE_WIDTH;
    const int ox = index % columns * SHEET_TILE_WIDTH, oy = index / columns * SHEET_TILE_HEIGHT;
    std::vector<uint8_t> out;
    for (int y = 0; y < SHEET_TILE_HEIGHT; ++y) {
        const uint8_t* row = &sheet.rgb[(static_cast<size_t>(oy + y) * sheet.width + ox) * 3];
        out.insert(out.end(), row, row + SHEET_TILE_WIDTH * 3);
    }
    return out;
}

// The number in a tile's corner, read back from the pixels: each digit's
// 3 x 5 cells must all be ink or box and spell one of the glyphs; -1 if the
// first digit spells none.
int readLabel(const Sheet& sheet, int index) {
    const int columns = sheet.width / SHEET_TILE_WIDTH;
    const int x0 = index % columns * SHEET_TILE_WIDTH + LABEL_INSET + LABEL_PAD;
    const int y0 = index / columns * SHEET_TILE_HEIGHT + LABEL_INSET + LABEL_PAD;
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
        ASSERT_EQ(sheet.width, layout.columns * SHEET_TILE_WIDTH) << tiles;
        ASSERT_EQ(sheet.height, layout.rows * SHEET_TILE_HEIGHT) << tiles;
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

}  // namespace
