// A run's PNG frames (--png, --depth-png), encoded on the drawing threads.
// Frames are drawn one after another as always, each on every thread; right
// after each, the threads copy it into a slot of its own (the colour as RGB,
// the depth as grey). Once every slot holds a frame, each thread encodes one
// slot's pictures, all at once, and the files are then written in frame
// order. Every slot's memory is reserved before the first frame.
// Defined only when PNG_OUTPUT_BUILT; call it under `if constexpr`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "render/depth_picture.h"
#include "render/png_writer.h"

// The most memory the slots' pictures take (their files come on top: room
// reserved, but only touched as far as a file reaches): at 1920 x 1080 it
// holds 25 slots of both pictures, and one slot always.
constexpr size_t PNG_BATCH_BYTES = size_t(512) << 20;

class PngBatch {
  public:
    // A slot per drawing thread, at most `frames` of them and as many as
    // PNG_BATCH_BYTES holds (at least one), for the pictures asked for;
    // false when the memory is refused.
    bool reserve(int frames, bool color, bool depth);
    int capacity() const { return static_cast<int>(slots_.size()); }
    int size() const { return taken_; }
    bool full() const { return taken_ == capacity(); }

    // Copies the frame just drawn into the next free slot.
    void take(int frame);
    // Encodes every taken slot's pictures, one slot per thread.
    void encode();
    // Slot i's frame, and its encoded pictures: the file's bytes, or empty
    // with libpng's reason in the fault.
    struct Encoded {
        int frame;
        const std::vector<uint8_t>& color;
        const std::string& colorFault;
        const std::vector<uint8_t>& depth;
        const std::string& depthFault;
    };
    Encoded encoded(int slot) const;
    // Empties the slots for the next frames.
    void clear() { taken_ = 0; }

  private:
    struct Slot {
        int frame = 0;
        std::vector<uint8_t> rgb, grey;  // rows top to bottom, no gaps
        PngEncoder colorPng, depthPng;
        std::string colorFault, depthFault;
    };
    static void convertRows(void* batch, int share);
    static void greyRows(void* batch, int share);
    static void encodeSlot(void* batch, int slot);

    std::vector<Slot> slots_;
    int taken_ = 0;
    bool color_ = false, depth_ = false;
    int width_ = 0, height_ = 0;
    // The slot being filled, each thread's share of its rows and the
    // spread of drawn depths in each share, then in the whole frame.
    Slot* filling_ = nullptr;
    int shares_ = 1;
    std::vector<DepthSpread> spreads_;
    DepthSpread frameSpread_;
};
