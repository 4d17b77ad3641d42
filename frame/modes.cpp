// The mode table. A row names its mode, says what it needs per vertex and
// draws one face with the rasterizer of its mode; the frame driver reads
// nothing else about modes.
#include "frame/modes.h"

#include <iterator>

#include "frame/frame_internal.h"
#include "isa/simd.h"
#include "raster/raster.h"
#include "state/state.h"

namespace {

// Modes 3 and 6 step their map coordinates along the edges with the
// reciprocal estimate, whose low bits are the processor maker's own unless
// this build takes the exact reciprocal instead.
constexpr bool ESTIMATE_SAME_EVERYWHERE = RECIPROCAL_IS_EXACT;

void drawFlat(const FaceInputs& in) {
    drawFlatTriangle(in.points, in.screenZ, in.faceColor, ColorBuffer, DepthBuffer);
}
void drawGouraud(const FaceInputs& in) {
    drawGouraudTriangle(in.points, in.gouraud, ColorBuffer, DepthBuffer);
}
void drawLightSpot(const FaceInputs& in) {
    drawTexturedTriangle(LightSpotMap, in.points, in.normal, in.screenZ, ColorBuffer, DepthBuffer);
}
void drawBump(const FaceInputs& in) {
    drawBumpTriangle(in.points, in.sphere, in.normal, in.screenZ, DepthBuffer, ColorBuffer,
                     LightSpotMap, BumpMap);
}
void drawStripes(const FaceInputs& in) {
    drawTexturedTriangle(StripeTexture, in.points, in.sphere, in.screenZ, ColorBuffer, DepthBuffer);
}
void drawStripesGouraud(const FaceInputs& in) {
    drawTexturedGouraudTriangle(StripeTexture, in.points, in.gouraud, in.sphere, ColorBuffer,
                                DepthBuffer);
}
void drawStripesLight(const FaceInputs& in) {
    drawTextureLightTriangle(in.points, in.sphere, in.normal, in.screenZ, DepthBuffer, ColorBuffer,
                             LightSpotMap, StripeTexture);
}
void drawStripesBump(const FaceInputs& in) {
    // The sphere coordinates twice: once for the bump map, once for the texture.
    drawBumpTexturedTriangle(in.points, in.sphere, in.normal, in.screenZ, DepthBuffer,
                             StripeTexture, in.sphere, ColorBuffer, LightSpotMap, BumpMap);
}
void drawWireframe(const FaceInputs& in) {
    drawShadedLine(in.lineFirst, in.lineSecond, ColorBuffer, DepthBuffer);
}

struct NumberedRow {
    RenderMode mode;  // checked against the row's place
    ModeRow row;
};

// clang-format off
constexpr NumberedRow MODE_TABLE[] = {
    // mode, {name, same on every processor},
    //       {face colour, normal coords, sphere coords, vertex colours, line ends}, draw
    {MODE_FLAT,            {{"flat", true},
                            {true, false, false, false, false}, drawFlat}},
    {MODE_GOURAUD,         {{"Gouraud", true},
                            {false, false, false, true, false}, drawGouraud}},
    {MODE_LIGHT_SPOT,      {{"light-spot map", true},
                            {false, true, false, false, false}, drawLightSpot}},
    {MODE_BUMP,            {{"bump-mapped lighting", ESTIMATE_SAME_EVERYWHERE},
                            {false, true, true, false, false}, drawBump}},
    {MODE_STRIPES,         {{"stripes", true},
                            {false, false, true, false, false}, drawStripes}},
    {MODE_STRIPES_GOURAUD, {{"stripes x Gouraud", true},
                            {false, false, true, true, false}, drawStripesGouraud}},
    {MODE_STRIPES_LIGHT,   {{"stripes x light map", ESTIMATE_SAME_EVERYWHERE},
                            {false, true, true, false, false}, drawStripesLight}},
    {MODE_STRIPES_BUMP,    {{"stripes x bump lighting", true},
                            {false, true, true, false, false}, drawStripesBump}},
    {MODE_WIREFRAME,       {{"wireframe", true},
                            {false, false, false, true, true}, drawWireframe}},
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
