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

// Each mode's rasterizer with the face's values and the maps it reads: whole
// screen (the one-thread frame), and in two steps, set-up and rows (the
// banded frame).
void drawFlat(const FaceInputs& in) {
    drawFlatTriangle(in.points, in.screenZ, in.faceColor, ColorBuffer, DepthBuffer);
}
bool setUpFlat(const FaceInputs& in, FaceSetup& face) {
    return setUpFlatTriangle(in.points, in.screenZ, in.faceColor, face);
}
void drawGouraud(const FaceInputs& in) {
    drawGouraudTriangle(in.points, in.gouraud, ColorBuffer, DepthBuffer);
}
bool setUpGouraud(const FaceInputs& in, FaceSetup& face) {
    return setUpGouraudTriangle(in.points, in.gouraud, face);
}
void drawLightSpot(const FaceInputs& in) {
    drawTexturedTriangle(LightSpotMap, in.points, in.normal, in.screenZ, ColorBuffer, DepthBuffer);
}
bool setUpLightSpot(const FaceInputs& in, FaceSetup& face) {
    return setUpTexturedTriangle(LightSpotMap, in.points, in.normal, in.screenZ, face);
}
void drawBump(const FaceInputs& in) {
    drawBumpTriangle(in.points, in.sphere, in.normal, in.screenZ, DepthBuffer, ColorBuffer,
                     LightSpotMap, BumpMap);
}
bool setUpBump(const FaceInputs& in, FaceSetup& face) {
    return setUpBumpTriangle(in.points, in.sphere, in.normal, in.screenZ, LightSpotMap, BumpMap,
                             face);
}
void drawStripes(const FaceInputs& in) {
    drawTexturedTriangle(StripeTexture, in.points, in.sphere, in.screenZ, ColorBuffer, DepthBuffer);
}
bool setUpStripes(const FaceInputs& in, FaceSetup& face) {
    return setUpTexturedTriangle(StripeTexture, in.points, in.sphere, in.screenZ, face);
}
void drawStripesGouraud(const FaceInputs& in) {
    drawTexturedGouraudTriangle(StripeTexture, in.points, in.gouraud, in.sphere, ColorBuffer,
                                DepthBuffer);
}
bool setUpStripesGouraud(const FaceInputs& in, FaceSetup& face) {
    return setUpTexturedGouraudTriangle(StripeTexture, in.points, in.gouraud, in.sphere, face);
}
void drawStripesLight(const FaceInputs& in) {
    drawTextureLightTriangle(in.points, in.sphere, in.normal, in.screenZ, DepthBuffer, ColorBuffer,
                             LightSpotMap, StripeTexture);
}
bool setUpStripesLight(const FaceInputs& in, FaceSetup& face) {
    return setUpTextureLightTriangle(in.points, in.sphere, in.normal, in.screenZ, LightSpotMap,
                                     StripeTexture, face);
}
// The sphere coordinates twice: once for the bump map, once for the texture.
void drawStripesBump(const FaceInputs& in) {
    drawBumpTexturedTriangle(in.points, in.sphere, in.normal, in.screenZ, DepthBuffer,
                             StripeTexture, in.sphere, ColorBuffer, LightSpotMap, BumpMap);
}
bool setUpStripesBump(const FaceInputs& in, FaceSetup& face) {
    return setUpBumpTexturedTriangle(in.points, in.sphere, in.normal, in.screenZ, StripeTexture,
                                     in.sphere, LightSpotMap, BumpMap, face);
}
void drawWireframe(const FaceInputs& in) {
    drawShadedLine(in.lineFirst, in.lineSecond, ColorBuffer, DepthBuffer);
}
bool setUpWireframe(const FaceInputs& in, FaceSetup& face) {
    return setUpShadedLine(in.lineFirst, in.lineSecond, face);
}

struct NumberedRow {
    RenderMode mode;  // checked against the row's place
    ModeRow row;
};

// clang-format off
constexpr NumberedRow MODE_TABLE[] = {
    // mode, {name, same on every processor},
    //       {face colour, normal coords, sphere coords, vertex colours, line ends},
    //       whole face, set-up, rows
    {MODE_FLAT,            {{"flat", true},
                            {true, false, false, false, false},
                            drawFlat, setUpFlat, drawFlatTriangleRows}},
    {MODE_GOURAUD,         {{"Gouraud", true},
                            {false, false, false, true, false},
                            drawGouraud, setUpGouraud, drawGouraudTriangleRows}},
    {MODE_LIGHT_SPOT,      {{"light-spot map", true},
                            {false, true, false, false, false},
                            drawLightSpot, setUpLightSpot, drawTexturedTriangleRows}},
    {MODE_BUMP,            {{"bump-mapped lighting", ESTIMATE_SAME_EVERYWHERE},
                            {false, true, true, false, false},
                            drawBump, setUpBump, drawBumpTriangleRows}},
    {MODE_STRIPES,         {{"stripes", true},
                            {false, false, true, false, false},
                            drawStripes, setUpStripes, drawTexturedTriangleRows}},
    {MODE_STRIPES_GOURAUD, {{"stripes x Gouraud", true},
                            {false, false, true, true, false},
                            drawStripesGouraud, setUpStripesGouraud, drawTexturedGouraudTriangleRows}},
    {MODE_STRIPES_LIGHT,   {{"stripes x light map", ESTIMATE_SAME_EVERYWHERE},
                            {false, true, true, false, false},
                            drawStripesLight, setUpStripesLight, drawTextureLightTriangleRows}},
    {MODE_STRIPES_BUMP,    {{"stripes x bump lighting", true},
                            {false, true, true, false, false},
                            drawStripesBump, setUpStripesBump, drawBumpTexturedTriangleRows}},
    {MODE_WIREFRAME,       {{"wireframe", true},
                            {false, false, false, true, true},
                            drawWireframe, setUpWireframe, drawShadedLineRows}},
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
