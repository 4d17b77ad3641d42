// renderFrame on several threads. Every pixel's value depends only on the
// writes to that pixel and their order, and all interpolation is integer
// fixed point with wrap-around adds, so a run of rows reached by jumping
// ahead (start + rows * step) sees exactly the writes it sees when the face
// is walked from its top. Drawing each run's faces in file order therefore
// gives the image of the one-thread frame, on any number of threads and for
// any bounds between the runs.
//
// Per frame, three jobs for the threads in use:
//   1. vertices: turn and project a share of the vertices each;
//   2. faces: the rows of a share of the faces each, from their corners
//      (and in the flat mode their colours);
//   3. rows: each thread owns a run of whole bands of rows. It clears them,
//      walks every face in file order, and sets up, in its own memory, only
//      the faces whose rows reach its own, drawing each at once. A face
//      crossing two runs is set up twice, but no set-up crosses cores, and a
//      thread keeps the same rows, and their cache lines, frame after frame.
// After the frame the bounds between the runs move towards where the
// threads' drawing times would have been equal, the time of each run taken
// as spread evenly over its rows.
#include <algorithm>
#include <chrono>

#include "frame/frame.h"
#include "frame/frame_internal.h"
#include "frame/workers.h"
#include "raster/raster.h"
#include "state/state.h"

namespace {

int BandRows = DEFAULT_BAND_ROWS;  // frame.h

// What the threads of one frame share, read only while it is drawn.
struct FrameJob {
    RenderMode mode;
    Projection projection;
    uint32_t frameCounter;
    int vertexCount, faceCount;
    int bandRows;
    int shares;  // the items of each job: one share of the work for each thread
    RasterMaps maps;
    RenderTarget picture;
};

// A share's run of rows and how long it took to draw, each on a cache line
// of its own: the thread that draws the run writes its time there.
struct alignas(64) RowRun {
    int32_t firstRow, endRow;
    int64_t nanoseconds;
};
RowRun Runs[MAX_FRAME_THREADS];
// The bounds between the runs as the balance places them, in rows (a
// fraction of a row kept between frames), and what they were placed for.
double RunBounds[MAX_FRAME_THREADS + 1];
int BalancedShares = 0, BalancedBandRows = 0, BalancedHeight = 0;

int64_t nowNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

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
    prepareVertexRange(job.mode, job.projection, first, end);
}

// Each face's rows, which every thread reads instead of its corners, and
// the face colours where the mode needs them.
void faceJob(void* context, int share) {
    const FrameJob& job = *static_cast<const FrameJob*>(context);
    int first, end;
    // runs of 16 faces: whole cache lines of rows and colours
    shareOf(job.faceCount, 16, share, job.shares, first, end);
    prepareFaceRows(first, end);
    if (modeNeeds(job.mode).faceColor) prepareFaceColors(first, end);
}

void rowJob(void* context, int share) {
    const FrameJob& job = *static_cast<const FrameJob*>(context);
    RowRun& run = Runs[share];
    const int64_t start = nowNanoseconds();
    if (run.firstRow < run.endRow) {
        const RenderTarget target = targetRows(job.picture, run.firstRow, run.endRow);
        clearRows(target);
        drawFaces(modeRow(job.mode), job.maps, target, job.faceCount, true);
    }
    run.nanoseconds = nowNanoseconds() - start;
}

// The runs of a picture `height` rows high for this frame: equal runs of
// bands when the threads, the band height or the picture's height have
// changed, else the balance's bounds rounded to bands.
void placeRuns(int shares, int bandRows, int height) {
    if (shares != BalancedShares || bandRows != BalancedBandRows || height != BalancedHeight) {
        for (int s = 0; s <= shares; ++s) RunBounds[s] = static_cast<double>(height) * s / shares;
        BalancedShares = shares;
        BalancedBandRows = bandRows;
        BalancedHeight = height;
    }
    const int bands = (height + bandRows - 1) / bandRows;
    int previous = 0;
    for (int s = 0; s < shares; ++s) {
        const int endBand =
            s + 1 == shares
                ? bands
                : std::clamp(static_cast<int>(RunBounds[s + 1] / bandRows + 0.5), previous, bands);
        Runs[s].firstRow = previous * bandRows;
        Runs[s].endRow = std::min(endBand * bandRows, height);
        previous = endBand;
    }
}

// Moves the bounds halfway towards where the runs' times would have been
// equal, each run's time taken as spread evenly over its rows; halfway, so
// that one frame's noise (a thread that woke late) moves them little.
void balanceRuns(int shares) {
    double total = 0;
    for (int s = 0; s < shares; ++s) total += static_cast<double>(Runs[s].nanoseconds);
    if (total <= 0) return;
    // Walk the runs' cumulative time; bound k goes where it reaches k / shares.
    int s = 0;
    double before = 0;  // the time of the runs before run s
    for (int k = 1; k < shares; ++k) {
        const double wanted = total * k / shares;
        while (s < shares - 1 && before + static_cast<double>(Runs[s].nanoseconds) < wanted) {
            before += static_cast<double>(Runs[s].nanoseconds);
            ++s;
        }
        const double rows = Runs[s].endRow - Runs[s].firstRow;
        const double time = static_cast<double>(Runs[s].nanoseconds);
        const double into = time > 0 ? std::clamp((wanted - before) / time, 0.0, 1.0) : 0.0;
        const double equalTimes = Runs[s].firstRow + into * rows;
        RunBounds[k] = (RunBounds[k] + equalTimes) / 2;
    }
    // The bounds stay in order, however the rounding fell.
    for (int k = 1; k < shares; ++k) RunBounds[k] = std::max(RunBounds[k], RunBounds[k - 1]);
}

}  // namespace

void renderBandedFrame() {
    sizeFrameArrays();
    const int shares = std::min(workersInUse(), MAX_JOB_ITEMS);
    FrameJob job = {renderState.renderMode,
                    projectionFor(renderState.zoom, Picture.width, Picture.height),
                    renderState.frameCounter,
                    static_cast<int>(renderState.vertexCount),
                    static_cast<int>(renderState.faceCount),
                    BandRows,
                    shares,
                    sceneMaps(),
                    pictureTarget()};
    runOnWorkers(vertexJob, &job, shares);
    runOnWorkers(faceJob, &job, shares);
    placeRuns(shares, job.bandRows, job.picture.height);
    runOnWorkers(rowJob, &job, shares);
    balanceRuns(shares);
}

int setFrameThreads(int threads) {
    return startWorkers(threads == 0 ? usableCpus() : threads);
}

namespace {

// A round of a job of more items than the pool takes at once.
struct JobRound {
    FrameThreadJob job;
    void* context;
    int first;
};

void runRoundItem(void* context, int item) {
    const JobRound& round = *static_cast<const JobRound*>(context);
    round.job(round.context, round.first + item);
}

}  // namespace

void runOnFrameThreads(FrameThreadJob job, void* context, int items) {
    if (items <= MAX_JOB_ITEMS) {
        if (items > 0) runOnWorkers(job, context, items);
        return;
    }
    for (int first = 0; first < items; first += MAX_JOB_ITEMS) {
        JobRound round = {job, context, first};
        runOnWorkers(runRoundItem, &round, std::min(MAX_JOB_ITEMS, items - first));
    }
}

int frameThreads() {
    return workerCount();
}

int useFrameThreads(int threads) {
    return useWorkers(threads);
}

int frameThreadsInUse() {
    return workersInUse();
}

bool frameThreadsAvailable() {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    return false;
#else
    return true;
#endif
}

void setFrameBandRows(int rows) {
    BandRows = rows <= 0 ? DEFAULT_BAND_ROWS : std::min(rows, MAX_PICTURE_SIDE);
}
