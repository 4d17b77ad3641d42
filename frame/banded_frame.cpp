// renderFrame on several threads. Every pixel's value depends only on the
// writes to that pixel and their order, and all interpolation is integer
// fixed point with wrap-around adds, so a band of rows reached by jumping
// ahead (start + rows * step) sees exactly the writes it sees when the face
// is walked from its top. Drawing each band's faces in file order therefore
// gives the image of the one-thread frame, on any number of threads and for
// any band height.
//
// Per frame, three jobs for all threads:
//   1. vertices: turn and project a share of the vertices each;
//   2. faces: a share of the faces each (in runs of 64): face colours, the
//      face's set-up into FaceSetups, and one bit per band it touches;
//   3. bands: handed out one at a time until none is left, so the threads
//      finish together: clear the band's rows, then draw the rows of every
//      face whose bit is set, in file order.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <thread>

#include "frame/frame.h"
#include "frame/frame_internal.h"
#include "frame/workers.h"
#include "raster/raster.h"
#include "state/state.h"

namespace {

// Rows per band unless a caller says otherwise: small enough that the bands
// even out the threads' work, large enough that few faces span many bands.
constexpr int DEFAULT_BAND_ROWS = 8;
constexpr int MAX_BANDS = SCREEN_HEIGHT;  // one-row bands
constexpr int FACE_WORD_BITS = 64;
constexpr int FACE_WORDS = (MAX_FACES + FACE_WORD_BITS - 1) / FACE_WORD_BITS;

int BandRows = DEFAULT_BAND_ROWS;

// One face's set-up, written in job 2 and read by every band it touches.
alignas(64) FaceSetup FaceSetups[MAX_FACES];
// Bit f % 64 of word f / 64: face f has rows in the band. A thread's run of
// faces is whole words, so no two threads write one word.
uint64_t BandFaces[MAX_BANDS][FACE_WORDS];
std::atomic<int> NextBand;

struct FrameJob {
    RenderMode mode;
    float zoom;
    uint32_t frameCounter;
    int vertexCount, faceCount, bandCount;
};

// Thread t's share of count items, in runs of `unit`.
void shareOf(int count, int unit, int t, int threads, int& first, int& end) {
    const int units = (count + unit - 1) / unit;
    first = std::min(count, units * t / threads * unit);
    end = std::min(count, units * (t + 1) / threads * unit);
}

void vertexJob(void* context, int t, int threads) {
    const FrameJob& job = *static_cast<const FrameJob*>(context);
    int first, end;
    shareOf(job.vertexCount, 1, t, threads, first, end);
    turnVertices(job.frameCounter, first, end);
    prepareVertexRange(job.mode, job.zoom, first, end);
}

void faceJob(void* context, int t, int threads) {
    const FrameJob& job = *static_cast<const FrameJob*>(context);
    const ModeRow& row = modeRow(job.mode);
    int first, end;
    shareOf(job.faceCount, FACE_WORD_BITS, t, threads, first, end);
    if (first >= end) return;
    const int firstWord = first / FACE_WORD_BITS;
    const int words = (end - first + FACE_WORD_BITS - 1) / FACE_WORD_BITS;
    for (int b = 0; b < job.bandCount; ++b) {
        std::memset(&BandFaces[b][firstWord], 0, sizeof(uint64_t) * words);
    }
    if (row.needs.faceColor) prepareFaceColors(first, end);
    FaceInputs in;
    for (int f = first; f < end; ++f) {
        gatherFace(f, row.needs, in);
        FaceSetup& face = FaceSetups[f];
        if (!row.setUpFace(in, face) || face.firstRow >= face.endRow) continue;
        const uint64_t bit = uint64_t{1} << (f % FACE_WORD_BITS);
        const int lastBand = (face.endRow - 1) / BandRows;
        for (int b = face.firstRow / BandRows; b <= lastBand; ++b) {
            BandFaces[b][f / FACE_WORD_BITS] |= bit;
        }
    }
}

void drawBand(const FrameJob& job, const ModeRow& row, int band) {
    const int firstRow = band * BandRows;
    const int endRow = std::min(SCREEN_HEIGHT, firstRow + BandRows);
    const int firstPixel = firstRow * SCREEN_WIDTH, pixels = (endRow - firstRow) * SCREEN_WIDTH;
    std::memset(ColorBuffer + firstPixel, 0, sizeof(uint32_t) * pixels);
    std::fill(DepthBuffer + firstPixel, DepthBuffer + firstPixel + pixels, DEPTH_CLEAR);
    const RenderTarget target = {ColorBuffer, DepthBuffer, firstRow, endRow};
    const int words = (job.faceCount + FACE_WORD_BITS - 1) / FACE_WORD_BITS;
    for (int w = 0; w < words; ++w) {
        // faces in file order: the lowest bit first
        for (uint64_t bits = BandFaces[band][w]; bits != 0; bits &= bits - 1) {
            const int f = w * FACE_WORD_BITS + std::countr_zero(bits);
            row.drawFaceRows(FaceSetups[f], target);
        }
    }
}

void bandJob(void* context, int, int) {
    const FrameJob& job = *static_cast<const FrameJob*>(context);
    const ModeRow& row = modeRow(job.mode);
    for (int band; (band = NextBand.fetch_add(1, std::memory_order_relaxed)) < job.bandCount;) {
        drawBand(job, row, band);
    }
}

}  // namespace

void renderBandedFrame() {
    FrameJob job = {renderState.renderMode, renderState.zoom, renderState.frameCounter,
                    renderState.vertexCount,
                    std::min<int>(renderState.faceCount, MAX_FACES),
                    (SCREEN_HEIGHT + BandRows - 1) / BandRows};
    runOnWorkers(vertexJob, &job);
    runOnWorkers(faceJob, &job);
    NextBand.store(0, std::memory_order_relaxed);
    runOnWorkers(bandJob, &job);
}

int setFrameThreads(int threads) {
    return startWorkers(threads == 0 ? systemCores() : threads);
}

int frameThreads() {
    return workerCount();
}

int systemCores() {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    return 1;
#endif
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int>(std::min<unsigned>(cores, MAX_FRAME_THREADS));
}

void setFrameBandRows(int rows) {
    BandRows = rows <= 0 ? DEFAULT_BAND_ROWS : std::min(rows, SCREEN_HEIGHT);
}
