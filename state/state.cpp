/*
 * Holds the renderer's shared state and owns the memory behind the picture, the maps and the mesh.
 * The picture buffers belong to owning pointers private to this file, and the global raw pointers
 * are views of them. setPictureSize replaces owners, views and recorded size together, so a copy
 * of ColorBuffer or DepthBuffer taken before a resize must not be used after it.
 */
#include "state/state.h"

#include <algorithm>
#include <memory>
#include <new>

RenderState renderState = {0, 0, INITIAL_ZOOM, 0, 0};

namespace {

// The buffers of the picture, on cache-line boundaries.
constexpr std::align_val_t BUFFER_ALIGNMENT{64};
// Memory from the aligned operator new must go back through the delete with the same alignment,
// which the default deleter would not do.
struct AlignedFree {
    void operator()(void* p) const { ::operator delete(p, BUFFER_ALIGNMENT); }
};
template <class T>
using Buffer = std::unique_ptr<T[], AlignedFree>;
// count zeroed elements, or none when the memory is refused.
template <class T>
Buffer<T> newBuffer(size_t count) {
    Buffer<T> buffer(
        static_cast<T*>(::operator new(sizeof(T) * count, BUFFER_ALIGNMENT, std::nothrow)));
    if (buffer) std::fill(buffer.get(), buffer.get() + count, T{0});
    return buffer;
}

// The stores must be defined above ColorBuffer and DepthBuffer, which copy their addresses during
// initialisation in this order.
Buffer<uint32_t> ColorStore = newBuffer<uint32_t>(PIXEL_COUNT);
Buffer<int32_t> DepthStore = newBuffer<int32_t>(PIXEL_COUNT);

}  // namespace

PictureSize Picture = {SCREEN_WIDTH, SCREEN_HEIGHT, SCREEN_WIDTH};
uint32_t* ColorBuffer = ColorStore.get();
int32_t* DepthBuffer = DepthStore.get();

bool setPictureSize(int32_t width, int32_t height) {
    if (width < MIN_PICTURE_SIDE || width > MAX_PICTURE_SIDE || height < MIN_PICTURE_SIDE ||
        height > MAX_PICTURE_SIDE) {
        return false;
    }
    // An unchanged size keeps the buffers and their contents; they are not cleared.
    if (width == Picture.width && height == Picture.height) return true;
    const size_t pixels = size_t(width) * size_t(height);
    Buffer<uint32_t> color = newBuffer<uint32_t>(pixels);
    Buffer<int32_t> depth = newBuffer<int32_t>(pixels);
    // Both buffers are obtained before either old one is given up, so a refusal leaves the current
    // picture intact and frees whichever new one succeeded.
    if (!color || !depth) return false;
    ColorStore = std::move(color);
    DepthStore = std::move(depth);
    ColorBuffer = ColorStore.get();
    DepthBuffer = DepthStore.get();
    Picture = {width, height, width};
    return true;
}
alignas(16) uint32_t LightSphereMap[MAP_TEXELS];
alignas(16) uint32_t LightSpotMap[MAP_TEXELS];
alignas(16) uint32_t StripeTexture[MAP_TEXELS];
alignas(16) uint8_t BumpMap[MAP_TEXELS];
std::vector<Vec3> ModelVertices;
std::vector<uint32_t> ModelFaces;
std::vector<Vec3> FaceNormals;
std::vector<Vec3> VertexNormals;
std::vector<Vec3> RotatedVertices;
std::vector<Vec3> RotatedNormals;
std::vector<MapCoord> SphereCoords;

void sizeMeshArrays(uint32_t vertexCount, uint32_t faceCount) {
    renderState.vertexCount = vertexCount;
    renderState.faceCount = faceCount;
    ModelVertices.assign(vertexCount, Vec3{});
    // Three indices per face plus one for the terminator: 2 faces give 7 entries, the last at
    // index 6. The size_t factor keeps the product from wrapping in 32 bits.
    ModelFaces.assign(size_t(3) * faceCount + 1, 0);
    ModelFaces.back() = FACE_TERMINATOR;
    FaceNormals.assign(faceCount, Vec3{});
    VertexNormals.assign(vertexCount, Vec3{});
    RotatedVertices.assign(vertexCount, Vec3{});
    RotatedNormals.assign(vertexCount, Vec3{});
    SphereCoords.assign(vertexCount, MapCoord{});
}

// The vertex and face counts stay, since they describe the arrays that are still loaded.
void resetRenderSettings() {
    renderState.frameCounter = 0;
    renderState.renderMode = 0;
    renderState.zoom = INITIAL_ZOOM;
}

void advanceFrameCounter() {
    // The counter runs from 0 to TURN_FRAMES - 1 and then starts again at 0.
    renderState.frameCounter = (renderState.frameCounter + 1) % TURN_FRAMES;
}
