/*
 * Copies each drawn frame out of the shared ColorBuffer and DepthBuffer into a slot, then
 * compresses the filled slots in parallel. The work is split two ways: take() divides one frame's
 * rows among the threads, while encode() hands out whole slots. The static functions are the
 * thread callbacks and get the batch through their context pointer. Callers need reserve() first,
 * then take() while full() is false, then encode() before encoded(), and clear() before refilling.
 */
#include "render/png_batch.h"

#include <algorithm>
#include <new>

#include "frame/frame.h"
#include "state/pixels.h"
#include "state/state.h"

namespace {

// Share `share` of `shares` of the picture's rows.
void rowsOf(int share, int shares, int& first, int& end) {
    // Each share ends where the next begins, so no row is lost or done twice: 450 rows in 8 shares
    // give 0-56, 56-112 and so on to 393-450. The product is taken in 64 bits so that it cannot
    // overflow.
    first = static_cast<int>(int64_t{Picture.height} * share / shares);
    end = static_cast<int>(int64_t{Picture.height} * (share + 1) / shares);
}

}  // namespace

bool PngBatch::reserve(int frames, bool color, bool depth) {
    color_ = color;
    depth_ = depth;
    width_ = Picture.width;
    height_ = Picture.height;
    const size_t pixels = size_t(width_) * size_t(height_);
    const size_t slotBytes = pixels * ((color ? 3 : 0) + (depth ? 2 : 0));
    // The inner max avoids dividing by zero when neither picture is asked for.
    const size_t fit = std::max<size_t>(1, PNG_BATCH_BYTES / std::max<size_t>(slotBytes, 1));
    const int count = static_cast<int>(
        std::min<size_t>({fit, size_t(std::max(frames, 1)), size_t(frameThreadsInUse())}));
    // Not limited by the slot count: even with a single slot, the rows are still split among all
    // the threads.
    shares_ = frameThreadsInUse();
    try {
        slots_.resize(count);
        spreads_.resize(shares_);
        for (Slot& slot : slots_) {
            if (color) {
                slot.rgb.assign(pixels * 3, 0);
                if (!slot.colorPng.reserve(width_, height_, PngPixels::Rgb8)) return false;
            }
            if (depth) {
                slot.grey.assign(pixels * 2, 0);
                if (!slot.depthPng.reserve(width_, height_, PngPixels::Grey16)) return false;
            }
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    taken_ = 0;
    return true;
}

void PngBatch::convertRows(void* context, int share) {
    PngBatch& batch = *static_cast<PngBatch*>(context);
    Slot& slot = *batch.filling_;
    int first, end;
    rowsOf(share, batch.shares_, first, end);
    const size_t width = size_t(batch.width_), pitch = size_t(Picture.pitch);
    DepthSpread spread;
    for (int y = first; y < end; ++y) {
        if (batch.color_) {
            pixelsToRgb(ColorBuffer + y * pitch, width, slot.rgb.data() + y * width * 3);
        }
        if (batch.depth_) spread = combine(spread, drawnDepths(DepthBuffer + y * pitch, width));
    }
    // Each share writes only its own entry, so the threads need no lock.
    batch.spreads_[share] = spread;
}

void PngBatch::greyRows(void* context, int share) {
    PngBatch& batch = *static_cast<PngBatch*>(context);
    Slot& slot = *batch.filling_;
    int first, end;
    rowsOf(share, batch.shares_, first, end);
    const size_t width = size_t(batch.width_), pitch = size_t(Picture.pitch);
    for (int y = first; y < end; ++y) {
        depthToGrey16(DepthBuffer + y * pitch, width, batch.frameSpread_,
                      slot.grey.data() + y * width * 2);
    }
}

void PngBatch::take(int frame) {
    filling_ = &slots_[taken_++];
    filling_->frame = frame;
    runOnFrameThreads(convertRows, this, shares_);
    if (depth_) {
        // Grey conversion needs the whole frame's spread, hence a second pass after all shares are
        // merged. Starting from an empty spread keeps the previous frame's depths out.
        frameSpread_ = DepthSpread{};
        for (const DepthSpread& spread : spreads_) frameSpread_ = combine(frameSpread_, spread);
        runOnFrameThreads(greyRows, this, shares_);
    }
    filling_ = nullptr;
}

void PngBatch::encodeSlot(void* context, int index) {
    PngBatch& batch = *static_cast<PngBatch*>(context);
    Slot& slot = batch.slots_[index];
    const int w = batch.width_, h = batch.height_;
    if (batch.color_) {
        slot.colorFault =
            slot.colorPng.encode(slot.rgb.data(), w, h, size_t(w) * 3, PngPixels::Rgb8);
    }
    if (batch.depth_) {
        slot.depthFault =
            slot.depthPng.encode(slot.grey.data(), w, h, size_t(w) * 2, PngPixels::Grey16);
    }
}

void PngBatch::encode() {
    // Counts taken slots, not capacity, so a last, partly filled batch does not encode stale slots
    // again.
    runOnFrameThreads(encodeSlot, this, taken_);
}

PngBatch::Encoded PngBatch::encoded(int index) const {
    const Slot& slot = slots_[index];
    // The vectors and strings are references into the slot, so use them before it is encoded again
    // or reserve() resizes the slots.
    return {slot.frame, slot.colorPng.bytes(), slot.colorFault, slot.depthPng.bytes(),
            slot.depthFault};
}
