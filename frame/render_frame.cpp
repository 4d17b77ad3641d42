// The frame's public face (frame/frame.h): the start-up builds, renderFrame
// and the threads. The top of frame/: its calls and includes run down from
// here, to the banded frame (banded_frame.h), the frame's values and faces
// (frame_internal.h), the pool (workers.h) and the CPU count (cpus.h), and
// never back up.
#include <algorithm>

#include "frame/banded_frame.h"
#include "frame/cpus.h"
#include "frame/frame.h"
#include "frame/frame_internal.h"
#include "frame/workers.h"
#include "lighting/lighting.h"
#include "model/model.h"

void buildScene() {
    buildSceneFrom(EmbeddedModel3ds, EmbeddedModel3dsSize);
}

void buildSceneFrom(const uint8_t* model, size_t size) {
    loadModel3dsFrom(model, size);
    buildSceneFromModel();
}

void buildSceneFromModel() {
    sizeFrameArrays();
    computeFaceNormals();
    computeVertexNormals();
    buildLighting();
}

void rebuildModelGeometry() {
    computeFaceNormals();
    computeVertexNormals();
    rebuildSphereCoords();
}

void renderFrame() {
    if (workersInUse() > 1 || oneThreadDrawsInGroups(Picture.width, Picture.height)) {
        renderBandedFrame();
    } else {
        renderWholeFrame();
    }
}

int setFrameThreads(int threads) {
    const int started = startWorkers(threads == 0 ? usableCpus() : threads);
    sizeGroupCarries(started);
    return started;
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

void restFrameThreads() {
    restWorkers();
}

bool frameThreadsAvailable() {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    return false;
#else
    return true;
#endif
}

int usableCpus() {
    return frameThreadsAvailable() ? processCpus() : 1;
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

void setFrameBandRows(int rows) {
    setBandRows(rows <= 0 ? DEFAULT_BAND_ROWS : std::min(rows, MAX_PICTURE_SIDE));
}
