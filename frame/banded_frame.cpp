// renderFrame on several threads, or on one thread in a picture larger than
// the caches. Every pixel's value depends only on the writes to that pixel
// and their order, and all interpolation is integer fixed point with
// wrap-around adds, so a run of rows reached by jumping ahead (start + rows
// * step) sees exactly the writes it sees when the face is walked from its
// top. Drawing each group of rows' faces in file order therefore gives the
// image of the one-thread frame, on any number of threads and for any
// bounds between the runs and groups.
//
// Per frame, the runs and their band groups are placed first (from the last
// frame's times), then three jobs for the threads in use:
//   1. vertices: turn and project a share of the vertices each;
//   2. faces: the rows of a share of the faces each, from their corners
//      (and in the flat mode their colours), and the share's bins: each face
//      in the list of every group its rows reach, in file order, so that a
//      group's faces in file order are its lists of the shares one after
//      another;
//   3. rows: each thread owns a run of whole bands of rows, drawn one band
//      group at a time: the group is cleared, then every face of its lists
//      is set up (once in the run: a face that goes on into the next group
//      is kept set up for it) and drawn into the group's rows, so that the
//      group's colour and depth stay in the core's own cache.
// After the frame the bounds between the runs move towards where the
// threads' drawing times would have been equal, the time of each run taken
// as spread evenly over its rows.
#include "frame/banded_frame.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "frame/clock.h"
#include "frame/cpus.h"
#include "frame/frame_hooks.h"
#include "frame/frame_internal.h"
#include "frame/workers.h"
#include "raster/raster.h"
#include "state/state.h"

namespace {

int BandRows = DEFAULT_BAND_ROWS;  // setFrameBandRows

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

// Band groups. A group's colour and depth fit in about half of a core's
// second-level cache, so that the faces drawn into it find it there: the
// height follows from the picture's width (a 1920-pixel row of colour and
// depth is 15 KiB). Each run is cut into groups from its first row.
constexpr int MIN_GROUP_ROWS = 4;
constexpr int MAX_GROUPS = MAX_PICTURE_SIDE / MIN_GROUP_ROWS + MAX_FRAME_THREADS;
struct RowGroup {
    int32_t firstRow, endRow;
};
RowGroup Groups[MAX_GROUPS];
int GroupCount = 0;
int RunFirstGroup[MAX_FRAME_THREADS + 1];
uint16_t GroupOfRow[MAX_PICTURE_SIDE];
// Each row's group were the picture cut into groups from its first row:
// what the face job counts the pieces of cutting by (cutsRun).
uint16_t CutGroupOfRow[MAX_PICTURE_SIDE];
static_assert(MAX_GROUPS <= 65536, "a group index fits in 16 bits");
FrameChoicesForTests Choices;  // the tests' choices

// The bins. A face is binned to at most BinsPerFace groups: its share's
// part of BinnedFaces holds that many entries for each of the share's faces,
// sized when the model is loaded. A face that reaches more groups is not
// binned but listed once in its share's tall list (TallFaces), which every
// group of the frame reads and checks against its rows. BinsPerFace is what
// a budget of entries gives each face, at least 2 and at most a picture's
// groups: a model of a few thousand faces has every face binned however
// large it is drawn, one of millions 2 entries a face (its faces are small).
constexpr size_t BIN_ENTRY_BUDGET = size_t(1) << 22;  // 16 MiB of entries
size_t BinEntryBudget = BIN_ENTRY_BUDGET;
// Allocated, not filled: only the entries a frame writes take memory, and
// every entry is written before it is read.
std::unique_ptr<uint32_t[]> BinnedFaces, TallFaces;
std::vector<FaceGroups16> FaceGroupSpans;
size_t BinnedModelFaces = 0;
int BinsPerFace = 0;
// Per share: where each group's list starts in its part (the end of group
// g's list is the start of g + 1), and its tall faces.
struct alignas(64) ShareLists {
    uint32_t groupStart[MAX_GROUPS + 1];
    uint32_t groupEnd[MAX_GROUPS];
    uint32_t tallCount;
    // The pieces the share's faces would be drawn in beyond one a face,
    // were the picture cut into groups of the cache's height.
    uint64_t piecesIfCut;
};
ShareLists Lists[MAX_FRAME_THREADS];

// Each run's set-ups kept from one group to the next (GroupCarry): at most
// this many faces, a run's share of those that cross a group's bottom edge
// (the rest are set up again in the next group).
constexpr int32_t CARRIED_FACES = 1024;
struct CarryStore {
    std::unique_ptr<FaceSetup[]> slots;  // allocated, not filled, as the bins
    std::vector<int32_t> free;
    std::vector<CarriedFace> in, out;
    size_t count = 0;
};
CarryStore CarryStores[MAX_FRAME_THREADS];
GroupCarry Carries[MAX_FRAME_THREADS];

// The caches the groups are sized for: the half of a core's own cache that
// a group's colour and depth may take, and the last-level cache, which the
// picture must exceed before it is cut into groups at all. Where the system
// does not say, 512 KiB and 8 MiB.
size_t groupCacheBytes() {
    static const size_t bytes = [] {
        const size_t cache = cacheBytes("", 2);
        return (cache > 0 ? cache : size_t(512) << 10) / 2;
    }();
    return bytes;
}
size_t lastLevelCacheBytes() {
    static const size_t bytes = [] {
        const size_t cache = cacheBytes("", 3);
        return cache > 0 ? cache : size_t(8) << 20;
    }();
    return bytes;
}
// The colour and depth of `rows` rows of a picture `width` wide.
size_t rowsBytes(int32_t width, int32_t rows) {
    return size_t(width) * size_t(rows) * (sizeof(uint32_t) + sizeof(int32_t));
}

// Thread t's share of count items, in runs of `unit`.
void shareOf(int count, int unit, int t, int threads, int& first, int& end) {
    const int units = (count + unit - 1) / unit;
    first = std::min(count, units * t / threads * unit);
    end = std::min(count, units * (t + 1) / threads * unit);
}

// Faces are shared out in runs of 16: whole cache lines of their rows and colours.
constexpr int FACE_SHARE_UNIT = 16;

void vertexJob(void* context, int share) {
    const FrameJob& job = *static_cast<const FrameJob*>(context);
    int first, end;
    shareOf(job.vertexCount, 1, share, job.shares, first, end);
    turnVertices(job.frameCounter, first, end);
    prepareVertexRange(job.mode, job.projection, first, end);
}

// Each face's groups, the face colours where the mode needs them, and the
// share's bins: each face in the lists of the groups its rows reach, in
// file order. Counted, then placed, so that each group's list is contiguous.
void faceJob(void* context, int share) {
    const FrameJob& job = *static_cast<const FrameJob*>(context);
    int first, end;
    shareOf(job.faceCount, FACE_SHARE_UNIT, share, job.shares, first, end);
    if (modeNeeds(job.mode).faceColor) prepareFaceColors(first, end);
    ShareLists& lists = Lists[share];
    const int16_t lastRow = int16_t(job.picture.height - 1);
    const int most = BinsPerFace;
    FaceGroups16* const groups = FaceGroupSpans.data();
    uint32_t* const binned = BinnedFaces.get() + size_t(first) * size_t(most);
    uint64_t piecesIfCut = 0;
    // The groups of face f, stored for the rows job; false for a face
    // with no row in the picture.
    auto groupsOf = [&](int f, int& a, int& b) __attribute__((always_inline)) {
        const FaceRows16 r = faceRowsOf(f);
        if (r.bottom < 0 || r.top > lastRow) {
            groups[f] = {1, 0};
            return false;
        }
        const int16_t top = std::max<int16_t>(r.top, 0), bottom = std::min(r.bottom, lastRow);
        a = GroupOfRow[top];
        b = GroupOfRow[bottom];
        groups[f] = {uint16_t(a), uint16_t(b)};
        piecesIfCut += uint64_t(CutGroupOfRow[bottom] - CutGroupOfRow[top]);
        return true;
    };
    uint32_t* const start = lists.groupStart;
    std::fill(start, start + GroupCount + 1, 0u);
    uint32_t* const tall = TallFaces.get() + first;
    uint32_t tallCount = 0;
    for (int f = first; f < end; ++f) {
        int a, b;
        if (!groupsOf(f, a, b)) continue;
        if (b - a >= most) {
            tall[tallCount++] = uint32_t(f);
            continue;
        }
        for (int g = a; g <= b; ++g) ++start[g + 1];
    }
    lists.tallCount = tallCount;
    lists.piecesIfCut = piecesIfCut;
    for (int g = 0; g < GroupCount; ++g) start[g + 1] += start[g];
    // start[g + 1] walks through group g's list as it is filled, and ends
    // where it began, at the list's end.
    for (int f = first; f < end; ++f) {
        const FaceGroups16 span = groups[f];
        if (span.last - span.first >= most) continue;  // none, or a tall face
        for (int g = span.first; g <= span.last; ++g) binned[start[g]++] = uint32_t(f);
    }
    for (int g = GroupCount; g > 0; --g) start[g] = start[g - 1];
    start[0] = 0;
    for (int g = 0; g < GroupCount; ++g) lists.groupEnd[g] = start[g + 1];
}

// A run's band groups: each cleared, then its faces drawn.
void rowJob(void* context, int share) {
    const FrameJob& job = *static_cast<const FrameJob*>(context);
    RowRun& run = Runs[share];
    const int64_t startTime = nowNanoseconds();
    const ModeRow& row = modeRow(job.mode);
    GroupFaces faces;
    faces.groups = FaceGroupSpans.data();
    faces.shares = job.shares;
    for (int s = 0; s < job.shares; ++s) {
        int first, end;
        shareOf(job.faceCount, FACE_SHARE_UNIT, s, job.shares, first, end);
        faces.tall[s] = TallFaces.get() + first;
        faces.tallCount[s] = Lists[s].tallCount;
        faces.binned[s] = BinnedFaces.get() + size_t(first) * size_t(BinsPerFace);
    }
    GroupCarry& carry = Carries[share];
    carry.startRun();
    const int lastGroup = RunFirstGroup[share + 1] - 1;
    for (int g = RunFirstGroup[share]; g <= lastGroup; ++g) {
        const RenderTarget target = targetRows(job.picture, Groups[g].firstRow, Groups[g].endRow);
        clearRows(target);
        faces.group = g;
        for (int s = 0; s < job.shares; ++s) {
            faces.groupFirst[s] = Lists[s].groupStart[g];
            faces.groupEnd[s] = Lists[s].groupEnd[g];
        }
        if (g == RunFirstGroup[share] && g == lastGroup) {
            drawRunFaces(row, job.maps, target, faces);
        } else {
            drawGroupFaces(row, job.maps, target, faces, carry, g == lastGroup);
        }
    }
    run.nanoseconds = nowNanoseconds() - startTime;
}

// The rows of a band group at this picture width.
int groupRowsFor(int32_t width) {
    if (Choices.groupRows > 0) return Choices.groupRows;
    return std::max(MIN_GROUP_ROWS, int(groupCacheBytes() / rowsBytes(width, 1)));
}

// A run is cut into band groups where its own colour and depth exceed the
// last-level cache: its thread then streams them from memory alone, and a
// group at a time they stay in its core's cache (a 3840 x 2160 frame on one
// thread: 6.7 ms instead of 12.6 in mode 0). Where a run fits there, cutting
// only draws its faces in more pieces (8 threads at 3840 x 2160, 8 % to 15 %
// slower cut). Each piece costs what a small face costs: many small faces (a
// model of 100 times the knot's) drew slower cut on any thread count. So the
// runs are cut only while the pieces cutting adds stay below one for every
// PIXELS_PER_PIECE pixels (an added piece costs about what the cache saves
// on 100 pixels), counted in each frame for the next.
constexpr uint64_t PIXELS_PER_PIECE = 128;
bool CutPays = true;

bool cutsRun(int32_t width, int32_t rows) {
    return Choices.groupRows > 0 || (rowsBytes(width, rows) > lastLevelCacheBytes() && CutPays);
}

// The groups of this frame's runs, groupRowsFor(width) rows at a time from
// each run's first row (a run is one group where it is not cut: cutsRun),
// and the group of every row.
void placeGroups(int shares, int32_t width, int32_t height) {
    const int cutRows = groupRowsFor(width);
    for (int32_t y = 0; y < height; ++y) CutGroupOfRow[y] = uint16_t(y / cutRows);
    GroupCount = 0;
    for (int s = 0; s < shares; ++s) {
        const int groupRows =
            cutsRun(width, Runs[s].endRow - Runs[s].firstRow) ? cutRows : MAX_PICTURE_SIDE;
        RunFirstGroup[s] = GroupCount;
        for (int32_t y = Runs[s].firstRow; y < Runs[s].endRow; y += groupRows) {
            const int32_t end = std::min(y + groupRows, Runs[s].endRow);
            Groups[GroupCount] = {y, end};
            std::fill(GroupOfRow + y, GroupOfRow + end, uint16_t(GroupCount));
            ++GroupCount;
        }
    }
    RunFirstGroup[shares] = GroupCount;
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

// The bins for a model of faceCount faces.
void sizeFaceBins(int faceCount) {
    const size_t faces = size_t(std::max(faceCount, 0));
    BinsPerFace = int(std::clamp<size_t>(faces > 0 ? BinEntryBudget / faces : 2, 2, MAX_GROUPS));
    BinnedFaces.reset(new uint32_t[faces * size_t(BinsPerFace)]);
    TallFaces.reset(new uint32_t[faces]);
    FaceGroupSpans.assign(faces, FaceGroups16{});
    BinnedModelFaces = faces;
}

}  // namespace

void sizeFrameArrays() {
    // The values may have been sized on their own (prepareVertices), so the
    // bins check their own count.
    const bool resized = sizeValueArrays();
    if (!resized && BinnedModelFaces == renderState.faceCount) return;
    sizeFaceBins(int(renderState.faceCount));
    sizeGroupCarries(workerCount());
}

void sizeGroupCarries(int threads) {
    for (int t = 0; t < MAX_FRAME_THREADS; ++t) {
        CarryStore& store = CarryStores[t];
        const size_t carried =
            Choices.carriedFaces >= 0 ? size_t(Choices.carriedFaces) : size_t(CARRIED_FACES);
        const size_t slots = t < threads ? carried + 2 : 0;
        if (store.count == slots) continue;
        store.slots.reset(slots > 0 ? new FaceSetup[slots] : nullptr);
        store.count = slots;
        store.free.assign(slots, 0);
        store.in.assign(slots, CarriedFace{});
        store.out.assign(slots, CarriedFace{});
        Carries[t] = {store.slots.get(),
                      store.free.data(),
                      store.in.data(),
                      store.out.data(),
                      int32_t(slots),
                      0,
                      0,
                      0};
    }
}

void chooseForTests(const FrameChoicesForTests& choices) {
    Choices = choices;
    BinEntryBudget = choices.binEntries > 0 ? choices.binEntries : BIN_ENTRY_BUDGET;
    sizeFaceBins(int(BinnedModelFaces));
    sizeGroupCarries(workerCount());
}

size_t tallFacesLastFrame() {
    size_t tall = 0;
    for (int s = 0; s < BalancedShares; ++s) tall += Lists[s].tallCount;
    return tall;
}

bool oneThreadDrawsInGroups(int32_t width, int32_t height) {
    if (Choices.oneThreadGroups >= 0) return Choices.oneThreadGroups != 0;
    return rowsBytes(width, height) > lastLevelCacheBytes();
}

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
    placeRuns(shares, job.bandRows, job.picture.height);
    placeGroups(shares, job.picture.width, job.picture.height);
    runOnWorkers(vertexJob, &job, shares);
    runOnWorkers(faceJob, &job, shares);
    runOnWorkers(rowJob, &job, shares);
    balanceRuns(shares);
    uint64_t pieces = 0;
    for (int s = 0; s < shares; ++s) pieces += Lists[s].piecesIfCut;
    CutPays =
        pieces * PIXELS_PER_PIECE <= uint64_t(job.picture.width) * uint64_t(job.picture.height);
}

void setBandRows(int rows) {
    BandRows = rows;
}
