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
//   3. bands: each thread takes the bands of its own run of rows, half of
//      what is left at a time, then helps the others one band at a time from
//      the back of theirs, so the threads finish together. The bands taken
//      together are drawn as one: their rows cleared, then the rows of every
//      face with a bit in any of them, in file order. A face reaching several
//      of them is walked once, and a thread keeps the same rows, and their
//      cache lines, frame after frame.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <thread>

#include "frame/frame.h"
#include "frame/frame_internal.h"
#include "frame/workers.h"
#include "isa/simd.h"
#include "raster/raster.h"
#include "state/state.h"

namespace {

constexpr int MAX_BANDS = SCREEN_HEIGHT;  // one-row bands
constexpr int FACE_WORD_BITS = 64;
constexpr int FACE_WORDS = (MAX_FACES + FACE_WORD_BITS - 1) / FACE_WORD_BITS;

int BandRows = DEFAULT_BAND_ROWS;  // frame.h

// One face's set-up, written in job 2 and read by every band it touches.
alignas(64) FaceSetup FaceSetups[MAX_FACES];
// Bit f % 64 of BandFaces[f / 64][band]: face f has rows in the band. A
// thread's run of faces is whole words, and a word's bands lie together, so
// no two threads write one word and they share a cache line only where
// their runs meet.
alignas(64) uint64_t BandFaces[FACE_WORDS][MAX_BANDS];
// Thread t's run of bands: the next band from the front in the upper 32
// bits, one past the last from the back in the lower 32. The thread takes
// its own bands from the front, in order, so that a face crossing from one
// band into the next is read again from its own cache, and the same rows
// go to the same thread frame after frame; a thread that has run out takes
// bands from the back of another's run.
std::atomic<uint64_t> BandRuns[MAX_FRAME_THREADS];

uint64_t bandRun(int front, int back) {
    return uint64_t(uint32_t(front)) << 32 | uint32_t(back);
}

// Bands first..end-1 taken from thread `run`'s bands: by its own thread
// from the front, half of what is left at a time, since a face costs the
// same to walk in one band as in several; by another thread one band from
// the back. False when none is left.
bool takeBands(int run, bool own, int& first, int& end) {
    uint64_t now = BandRuns[run].load(std::memory_order_relaxed);
    for (;;) {
        const int front = int(now >> 32), back = int(uint32_t(now));
        if (front >= back) return false;
        const int count = own ? (back - front + 1) / 2 : 1;
        first = own ? front : back - 1;
        end = first + count;
        const uint64_t next = own ? bandRun(end, back) : bandRun(front, first);
        if (BandRuns[run].compare_exchange_weak(now, next, std::memory_order_relaxed)) return true;
    }
}

struct FrameJob {
    RenderMode mode;
    float zoom;
    uint32_t frameCounter;
    int vertexCount, faceCount, bandCount;
    int shares;  // the items of each job: one share of the work for each thread
    RasterMaps maps;
};

// Thread t's share of count items, in runs of `unit`.
void shareOf(int count, int unit, int t, int threads, int& first, int& end) {
    const int units = (count + unit - 1) / unit;
    first = std::min(count, units * t / threads * unit);
    end = std::min(count, units * (t + 1) / threads * unit);
}

void vertexJob(void* context, int share) {
    const FrameJob& job = *static_cast<const FrameJob*>(context);
    int first, end;
    shareOf(job.vertexCount, 1, share, job.shares, first, end);
    turnVertices(job.frameCounter, first, end);
    prepareVertexRange(job.mode, job.zoom, first, end);
}

void faceJob(void* context, int share) {
    const FrameJob& job = *static_cast<const FrameJob*>(context);
    const ModeRow& row = modeRow(job.mode);
    int first, end;
    shareOf(job.faceCount, FACE_WORD_BITS, share, job.shares, first, end);
    if (first >= end) return;
    const int firstWord = first / FACE_WORD_BITS;
    const int words = (end - first + FACE_WORD_BITS - 1) / FACE_WORD_BITS;
    for (int w = firstWord; w < firstWord + words; ++w) {
        std::memset(BandFaces[w], 0, sizeof(uint64_t) * job.bandCount);
    }
    if (row.needs.faceColor) prepareFaceColors(first, end);
    FaceInputs in;
    for (int f = first; f < end; ++f) {
        gatherFace(f, row.needs, in);
        FaceSetup& face = FaceSetups[f];
        if (!row.setUp(in, job.maps, face) || face.firstRow >= face.endRow) continue;
        const uint64_t bit = uint64_t{1} << (f % FACE_WORD_BITS);
        const int lastBand = (face.endRow - 1) / BandRows;
        for (int b = face.firstRow / BandRows; b <= lastBand; ++b) {
            BandFaces[f / FACE_WORD_BITS][b] |= bit;
        }
    }
}

// Bands first..end-1 as one: their rows cleared, then every face with a bit
// in any of them drawn once into all their rows.
void drawBands(const FrameJob& job, const ModeRow& row, int first, int end) {
    const int firstRow = first * BandRows;
    const int endRow = std::min(SCREEN_HEIGHT, end * BandRows);
    const RenderTarget target = {ColorBuffer, DepthBuffer, firstRow, endRow};
    clearRows(target);
    const int words = (job.faceCount + FACE_WORD_BITS - 1) / FACE_WORD_BITS;
    // Faces in file order, the lowest bit first. The set-ups lie scattered
    // over a megabyte written by other threads: the next face's is asked for
    // while this one is drawn.
    int face = -1;
    for (int w = 0; w < words; ++w) {
        uint64_t any = 0;
        for (int band = first; band < end; ++band) any |= BandFaces[w][band];
        for (uint64_t bits = any; bits != 0; bits &= bits - 1) {
            const int next = w * FACE_WORD_BITS + std::countr_zero(bits);
            prefetchLines(&FaceSetups[next], sizeof(FaceSetup));
            if (face >= 0) row.drawRows(FaceSetups[face], target);
            face = next;
        }
    }
    if (face >= 0) row.drawRows(FaceSetups[face], target);
}

// Run `share` of the bands, then help with the others'.
void bandJob(void* context, int share) {
    const FrameJob& job = *static_cast<const FrameJob*>(context);
    const ModeRow& row = modeRow(job.mode);
    int first, end;
    while (takeBands(share, true, first, end)) drawBands(job, row, first, end);
    for (int other = 1; other < job.shares; ++other) {
        const int run = (share + other) % job.shares;
        while (takeBands(run, false, first, end)) drawBands(job, row, first, end);
    }
}

}  // namespace

void renderBandedFrame() {
    FrameJob job = {renderState.renderMode,
                    renderState.zoom,
                    renderState.frameCounter,
                    renderState.vertexCount,
                    std::min<int>(renderState.faceCount, MAX_FACES),
                    (SCREEN_HEIGHT + BandRows - 1) / BandRows,
                    std::min(workerCount(), MAX_JOB_ITEMS),
                    sceneMaps()};
    runOnWorkers(vertexJob, &job, job.shares);
    runOnWorkers(faceJob, &job, job.shares);
    for (int s = 0; s < job.shares; ++s) {
        BandRuns[s].store(
            bandRun(job.bandCount * s / job.shares, job.bandCount * (s + 1) / job.shares),
            std::memory_order_relaxed);
    }
    runOnWorkers(bandJob, &job, job.shares);
}

int setFrameThreads(int threads) {
    return startWorkers(threads == 0 ? systemCores() : threads);
}

int frameThreads() {
    return workerCount();
}

bool frameThreadsAvailable() {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    return false;
#else
    return true;
#endif
}

int systemCores() {
    if (!frameThreadsAvailable()) return 1;
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int>(std::min<unsigned>(cores, MAX_FRAME_THREADS));
}

void setFrameBandRows(int rows) {
    BandRows = rows <= 0 ? DEFAULT_BAND_ROWS : std::min(rows, SCREEN_HEIGHT);
}
