// The mode table. A row names its mode, says what it needs per vertex and
// binds its rasterizer: the set-up of a face from the frame's values and the
// maps, and the rows. The frame driver reads nothing else about modes.
#include "frame/modes.h"

#include <iterator>

#include "frame/mode_row.h"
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

// Each row names only the inputs its mode needs; the others stay false.
constexpr NumberedRow MODE_TABLE[] = {
    {MODE_FLAT,
     {.description = exactSteps("flat"),
      .needs = {.faceColor = true},
      .setUp =
          [](const FaceInputs& in, const RasterMaps&, FaceSetup& f) {
              return setUpFlatTriangle(in.points, in.screenZ, in.faceColor, f);
          },
      .drawRows = drawFlatTriangleRows}},
    {MODE_GOURAUD,
     {.description = exactSteps("Gouraud"),
      .needs = {.vertexColors = true},
      .setUp = [](const FaceInputs& in, const RasterMaps&,
                  FaceSetup& f) { return setUpGouraudTriangle(in.points, in.gouraud, f); },
      .drawRows = drawGouraudTriangleRows}},
    {MODE_LIGHT_SPOT,
     {.description = exactSteps("light-spot map"),
      .needs = {.normalCoords = true},
      .setUp =
          [](const FaceInputs& in, const RasterMaps& maps, FaceSetup& f) {
              return setUpTexturedTriangle(maps.lightSpot, in.points, in.normalCoords, in.screenZ,
                                           f);
          },
      .drawRows = drawTexturedTriangleRows}},
    {MODE_BUMP,
     {.description = estimatedSteps("bump-mapped lighting"),
      .needs = {.normalCoords = true, .sphereCoords = true},
      .setUp =
          [](const FaceInputs& in, const RasterMaps& maps, FaceSetup& f) {
              return setUpBumpTriangle(in.points, in.sphereCoords, in.normalCoords, in.screenZ,
                                       maps, f);
          },
      .drawRows = drawBumpTriangleRows}},
    {MODE_STRIPES,
     {.description = exactSteps("stripes"),
      .needs = {.sphereCoords = true},
      .setUp =
          [](const FaceInputs& in, const RasterMaps& maps, FaceSetup& f) {
              return setUpTexturedTriangle(maps.stripes, in.points, in.sphereCoords, in.screenZ, f);
          },
      .drawRows = drawTexturedTriangleRows}},
    {MODE_STRIPES_GOURAUD,
     {.description = exactSteps("stripes x Gouraud"),
      .needs = {.sphereCoords = true, .vertexColors = true},
      .setUp =
          [](const FaceInputs& in, const RasterMaps& maps, FaceSetup& f) {
              return setUpTexturedGouraudTriangle(maps.stripes, in.points, in.gouraud,
                                                  in.sphereCoords, f);
          },
      .drawRows = drawTexturedGouraudTriangleRows}},
    {MODE_STRIPES_LIGHT,
     {.description = estimatedSteps("stripes x light map"),
      .needs = {.normalCoords = true, .sphereCoords = true},
      .setUp =
          [](const FaceInputs& in, const RasterMaps& maps, FaceSetup& f) {
              return setUpTextureLightTriangle(in.points, in.sphereCoords, in.normalCoords,
                                               in.screenZ, maps, f);
          },
      .drawRows = drawTextureLightTriangleRows}},
    // The sphere coordinates twice: once for the bump map, once for the texture.
    {MODE_STRIPES_BUMP,
     {.description = exactSteps("stripes x bump lighting"),
      .needs = {.normalCoords = true, .sphereCoords = true},
      .setUp =
          [](const FaceInputs& in, const RasterMaps& maps, FaceSetup& f) {
              return setUpBumpTexturedTriangle(in.points, in.sphereCoords, in.normalCoords,
                                               in.screenZ, in.sphereCoords, maps, f);
          },
      .drawRows = drawBumpTexturedTriangleRows}},
    // The line ends carry the vertex colours.
    {MODE_WIREFRAME,
     {.description = exactSteps("wireframe"),
      .needs = {.vertexColors = true, .lineEnds = true},
      .setUp =
          [](const FaceInputs& in, const RasterMaps&, FaceSetup& f) {
              return setUpShadedLine(in.lineFirst, in.lineSecond, in.pictureWidth, in.pictureHeight,
                                     f);
          },
      .drawRows = drawShadedLineRows}},
};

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
