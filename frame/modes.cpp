// The mode table. A row names its mode, says what it needs per vertex and
// binds its rasterizer: the set-up of a face from the frame's values and the
// maps, and the rows. The frame driver reads nothing else about modes.
#include "frame/modes.h"

#include <iterator>

#include "frame/frame_internal.h"
#include "isa/simd.h"
#include "raster/raster.h"
#include "state/state.h"

namespace {

struct NumberedRow {
    RenderMode mode;  // checked against the row's place
    ModeRow row;
};

// A mode's description: with its edge steps exact, or scaled by the
// reciprocal estimate, whose low bits are the processor maker's own unless
// this build takes the exact reciprocal instead.
constexpr ModeDescription exactSteps(const char* name) {
    return {name, false, true};
}
constexpr ModeDescription estimatedSteps(const char* name) {
    return {name, true, RECIPROCAL_IS_EXACT};
}

// clang-format off
constexpr NumberedRow MODE_TABLE[] = {
    // mode, {name, whether its map edge steps take the reciprocal estimate},
    //       {face colour, normal coords, sphere coords, vertex colours, line ends},
    //       set-up, rows
    {MODE_FLAT,            {exactSteps("flat"),
                            {true, false, false, false, false},
                            [](const FaceInputs& in, const RasterMaps&, FaceSetup& f) {
                                return setUpFlatTriangle(in.points, in.screenZ, in.faceColor, f);
                            },
                            drawFlatTriangleRows}},
    {MODE_GOURAUD,         {exactSteps("Gouraud"),
                            {false, false, false, true, false},
                            [](const FaceInputs& in, const RasterMaps&, FaceSetup& f) {
                                return setUpGouraudTriangle(in.points, in.gouraud, f);
                            },
                            drawGouraudTriangleRows}},
    {MODE_LIGHT_SPOT,      {exactSteps("light-spot map"),
                            {false, true, false, false, false},
                            [](const FaceInputs& in, const RasterMaps& maps, FaceSetup& f) {
                                return setUpTexturedTriangle(maps.lightSpot, in.points,
                                                             in.normalCoords, in.screenZ, f);
                            },
                            drawTexturedTriangleRows}},
    {MODE_BUMP,            {estimatedSteps("bump-mapped lighting"),
                            {false, true, true, false, false},
                            [](const FaceInputs& in, const RasterMaps& maps, FaceSetup& f) {
                                return setUpBumpTriangle(in.points, in.sphereCoords,
                                                         in.normalCoords, in.screenZ, maps, f);
                            },
                            drawBumpTriangleRows}},
    {MODE_STRIPES,         {exactSteps("stripes"),
                            {false, false, true, false, false},
                            [](const FaceInputs& in, const RasterMaps& maps, FaceSetup& f) {
                                return setUpTexturedTriangle(maps.stripes, in.points,
                                                             in.sphereCoords, in.screenZ, f);
                            },
                            drawTexturedTriangleRows}},
    {MODE_STRIPES_GOURAUD, {exactSteps("stripes x Gouraud"),
                            {false, false, true, true, false},
                            [](const FaceInputs& in, const RasterMaps& maps, FaceSetup& f) {
                                return setUpTexturedGouraudTriangle(maps.stripes, in.points,
                                                                    in.gouraud, in.sphereCoords, f);
                            },
                            drawTexturedGouraudTriangleRows}},
    {MODE_STRIPES_LIGHT,   {estimatedSteps("stripes x light map"),
                            {false, true, true, false, false},
                            [](const FaceInputs& in, const RasterMaps& maps, FaceSetup& f) {
                                return setUpTextureLightTriangle(in.points, in.sphereCoords,
                                                                 in.normalCoords, in.screenZ, maps,
                                                                 f);
                            },
                            drawTextureLightTriangleRows}},
    // The sphere coordinates twice: once for the bump map, once for the texture.
    {MODE_STRIPES_BUMP,    {exactSteps("stripes x bump lighting"),
                            {false, true, true, false, false},
                            [](const FaceInputs& in, const RasterMaps& maps, FaceSetup& f) {
                                return setUpBumpTexturedTriangle(in.points, in.sphereCoords,
                                                                 in.normalCoords, in.screenZ,
                                                                 in.sphereCoords, maps, f);
                            },
                            drawBumpTexturedTriangleRows}},
    {MODE_WIREFRAME,       {exactSteps("wireframe"),
                            {false, false, false, true, true},
                            [](const FaceInputs& in, const RasterMaps&, FaceSetup& f) {
                                return setUpShadedLine(in.lineFirst, in.lineSecond,
                                                       in.pictureWidth, in.pictureHeight, f);
                            },
                            drawShadedLineRows}},
};
// clang-format on

static_assert(std::size(MODE_TABLE) == MODE_COUNT, "one row for every mode, no more");
constexpr bool rowsInModeOrder() {
    for (int m = 0; m < MODE_COUNT; ++m) {
        if (MODE_TABLE[m].mode != m) return false;
    }
    return true;
}
static_assert(rowsInModeOrder(), "row m describes mode m");

}  // namespace

const ModeRow& modeRow(RenderMode mode) {
    return MODE_TABLE[mode < MODE_COUNT ? mode : RenderMode{MODE_GOURAUD}].row;
}

const ModeDescription& describeMode(RenderMode mode) {
    return modeRow(mode).description;
}
