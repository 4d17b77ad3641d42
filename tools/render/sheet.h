// The contact sheet: the modes side by side at one frame, each tile the frame
// at half size (of the picture's size, an odd last row or column left out)
// with the mode's number in its corner. Header-only so that the
// unit tests can lay out and draw sheets of other mode counts.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "frame/frame.h"
#include "state/pixels.h"
#include "state/state.h"

struct SheetTile {
    int width, height;
};
// A tile of the current picture: 400 x 225 for the design's 800 x 450.
inline SheetTile sheetTile() {
    return {Picture.width / 2, Picture.height / 2};
}

struct SheetLayout {
    int columns, rows;
};

// As near a square as the count allows: ceil(sqrt(n)) columns, as many rows
// as they need (9 tiles: 3 x 3, 10: 4 x 3).
constexpr SheetLayout sheetLayout(int tiles) {
    int columns = 1;
    while (columns * columns < tiles) ++columns;
    return {columns, (tiles + columns - 1) / columns};
}

// The label: 3 x 5 digit glyphs, one bit per cell, rows top to bottom, each
// cell LABEL_SCALE pixels square, one cell between digits, on a dark box
// LABEL_PAD wider on every side, LABEL_INSET from the tile's corner.
constexpr uint16_t DIGIT_GLYPHS[10] = {0x7B6F, 0x2C97, 0x73E7, 0x73CF, 0x5BC9,
                                       0x79CF, 0x79EF, 0x7249, 0x7BEF, 0x7BCF};
constexpr int LABEL_SCALE = 4, LABEL_PAD = 4, LABEL_INSET = 6;
constexpr int LABEL_DIGIT_ADVANCE = 4 * LABEL_SCALE;
constexpr uint8_t LABEL_INK = 255, LABEL_BOX = 40;

struct Sheet {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // width x height x 3, rows top to bottom
};

inline bool glyphCell(int digit, int gx, int gy) {
    return (DIGIT_GLYPHS[digit] >> (14 - (gy * 3 + gx))) & 1;
}

// Clipped to the tile at (tileX, tileY): a small picture's tile may be
// smaller than the label.
inline void drawLabel(Sheet& sheet, int tileX, int tileY, SheetTile tile, int number) {
    const int x0 = tileX + LABEL_INSET, y0 = tileY + LABEL_INSET;
    const std::string digits = std::to_string(number);
    const int count = static_cast<int>(digits.size());
    const int boxW = count * LABEL_DIGIT_ADVANCE - LABEL_SCALE + 2 * LABEL_PAD;
    const int boxH = 5 * LABEL_SCALE + 2 * LABEL_PAD;
    const int rows = std::min(boxH, tile.height - LABEL_INSET);
    const int columns = std::min(boxW, tile.width - LABEL_INSET);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) {
            const int k = (x - LABEL_PAD) / LABEL_DIGIT_ADVANCE;
            const int gx = (x - LABEL_PAD) % LABEL_DIGIT_ADVANCE / LABEL_SCALE;
            const int gy = (y - LABEL_PAD) / LABEL_SCALE;
            const bool on = x >= LABEL_PAD && y >= LABEL_PAD && k < count && gx < 3 && gy < 5 &&
                            glyphCell(digits[k] - '0', gx, gy);
            uint8_t* p = &sheet.rgb[(static_cast<size_t>(y0 + y) * sheet.width + x0 + x) * 3];
            p[0] = p[1] = p[2] = on ? LABEL_INK : LABEL_BOX;
        }
    }
}

// Modes 0..tiles - 1 at the frame, row by row; cells past the last tile stay
// black. Leaves the render state's mode and frame counter as it found them.
inline Sheet renderSheet(int tiles, int frame) {
    const SheetLayout layout = sheetLayout(tiles);
    const SheetTile tile = sheetTile();
    Sheet sheet;
    sheet.width = layout.columns * tile.width;
    sheet.height = layout.rows * tile.height;
    sheet.rgb.assign(static_cast<size_t>(sheet.width) * sheet.height * 3, 0);
    const RenderState saved = renderState;
    for (int mode = 0; mode < tiles; ++mode) {
        renderState.renderMode = static_cast<RenderMode>(mode);
        renderState.frameCounter = static_cast<uint32_t>(frame);
        renderFrame();
        const int ox = (mode % layout.columns) * tile.width;
        const int oy = (mode / layout.columns) * tile.height;
        for (int y = 0; y < tile.height; ++y) {
            for (int x = 0; x < tile.width; ++x) {
                // the mean of each channel over the 2 x 2 block, red, green, blue
                int sum[3] = {};
                for (int k = 0; k < 4; ++k) {
                    uint8_t rgb[3];
                    const size_t at =
                        size_t(2 * y + k / 2) * size_t(Picture.pitch) + size_t(2 * x + k % 2);
                    pixelsToRgb(&ColorBuffer[at], 1, rgb);
                    for (int c = 0; c < 3; ++c) sum[c] += rgb[c];
                }
                for (int c = 0; c < 3; ++c) {
                    sheet.rgb[(static_cast<size_t>(oy + y) * sheet.width + ox + x) * 3 + c] =
                        static_cast<uint8_t>((sum[c] + 2) / 4);
                }
            }
        }
        drawLabel(sheet, ox, oy, tile, mode);
    }
    renderState.renderMode = saved.renderMode;
    renderState.frameCounter = saved.frameCounter;
    return sheet;
}
