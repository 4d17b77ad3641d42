// spinlab-bench: turn times per mode and zoom, at other picture sizes and
// with a model of many faces (--spinlab_model=FILE), the start-up builds,
// the Tab rebuild, and the memory floor (clears and one depth-tested
// full-screen layer) that every mode's time can be read against.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "app/cpu_check.h"
#include "app/keys.h"
#include "app/model_file.h"
#include "app/shell.h"
#include "frame/frame.h"
#include "frame/frame_hooks.h"
#include "isa/isa.h"
#include "isa/simd.h"
#include "model/mesh.h"
#include "model/model.h"
#include "model/model_read.h"
#include "state/state.h"

namespace {

// Zoom cases: the initial zoom, 10 keypad-plus presses (fill-bound) and 10
// keypad-minus presses (set-up-bound), pressed through the programs' key
// routine so that the zoom is the one a user reaches.
float zoomFor(int zoomCase) {
    resetRenderSettings();
    for (int i = 0; i < 10 && zoomCase != 0; ++i) {
        applyKeyWithSeed(zoomCase == 1 ? AppKey::KeypadPlus : AppKey::KeypadMinus, 0);
    }
    const float zoom = renderState.zoom;
    resetRenderSettings();
    return zoom;
}

bool sceneBuilt = false;
void ensureScene() {
    if (!sceneBuilt) {
        buildScene();
        sceneBuilt = true;
    }
}

// Pixel writes per frame, averaged over every eighth frame of the turn:
// each face is drawn alone and the depth entries it changed are counted.
double pixelWritesPerFrame(RenderMode mode, float zoom) {
    double total = 0;
    int frames = 0;
    for (uint32_t frame = 0; frame < TURN_FRAMES; frame += 8, ++frames) {
        total += static_cast<double>(countPixelWrites(mode, zoom, frame));
    }
    return total / frames;
}

// One iteration is one whole turn, frames 0 to 255, so the time per frame
// is an average over the turn whatever the iteration count; frames differ
// by up to 2x in cost as the knot turns.
void BM_RenderTurn(benchmark::State& state) {
    ensureScene();
    const RenderMode mode = static_cast<RenderMode>(state.range(0));
    const float zoom = zoomFor(static_cast<int>(state.range(1)));
    setFrameThreads(1);
    const double writes = pixelWritesPerFrame(mode, zoom);
    const int threads = static_cast<int>(state.range(2));
    if (setFrameThreads(threads) != threads) {
        state.SkipWithError("could not start the threads");
        return;
    }
    renderState.renderMode = mode;
    renderState.zoom = zoom;
    for (auto _ : state) {
        for (uint32_t frame = 0; frame < TURN_FRAMES; ++frame) {
            renderState.frameCounter = frame;
            renderFrame();
            benchmark::DoNotOptimize(ColorBuffer[frame]);
        }
    }
    const double frames = static_cast<double>(state.iterations()) * TURN_FRAMES;
    // tools/bench_table.py divides an iteration's time by this count.
    state.counters["frames/iteration"] = TURN_FRAMES;
    state.counters["frame_s"] = benchmark::Counter(
        TURN_FRAMES, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["triangles/s"] =
        benchmark::Counter(frames * renderState.faceCount, benchmark::Counter::kIsRate);
    state.counters["pixels/s"] = benchmark::Counter(frames * writes, benchmark::Counter::kIsRate);
    state.counters["writes/frame"] = writes;
    state.counters["threads"] = threads;
    setFrameThreads(1);
    resetRenderSettings();
}

// 1, 2, 4 and 8 threads and every CPU the process may use (when that is
// another count).
void renderArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"mode", "zoom", "threads"});
    std::vector<int> counts = {1, 2, 4, 8};
    if (usableCpus() != 1 && usableCpus() != 2 && usableCpus() != 4 && usableCpus() != 8) {
        counts.push_back(usableCpus());
    }
    for (const int threads : counts) {
        for (int zoomCase = 0; zoomCase < 3; ++zoomCase) {
            for (int mode = 0; mode < MODE_COUNT; ++mode) b->Args({mode, zoomCase, threads});
        }
    }
}
BENCHMARK(BM_RenderTurn)->Apply(renderArgs)->Unit(benchmark::kMillisecond);

// Pictures of other sizes, and a model of many faces: frames 0, 8, ..., 248
// of the turn at zoom 3.0 (a whole turn at 3840 x 2160 takes seconds), so
// that frame_s compares with the other sizes' over the same frames.
constexpr uint32_t SAMPLED_FRAME_STEP = 8;
struct PictureCase {
    int32_t width, height;
};
constexpr PictureCase PICTURES[] = {{SCREEN_WIDTH, SCREEN_HEIGHT}, {1920, 1080}, {3840, 2160}};

// The model file given with --spinlab_model=FILE (any format the build
// reads but the module's), or none.
const char* BigModelFile = nullptr;

void renderSampledTurn(benchmark::State& state, RenderMode mode, int threads) {
    if (setFrameThreads(threads) != threads) {
        state.SkipWithError("could not start the threads");
        return;
    }
    renderState.renderMode = mode;
    renderState.zoom = INITIAL_ZOOM;
    constexpr uint32_t frames = TURN_FRAMES / SAMPLED_FRAME_STEP;
    for (auto _ : state) {
        for (uint32_t frame = 0; frame < TURN_FRAMES; frame += SAMPLED_FRAME_STEP) {
            renderState.frameCounter = frame;
            renderFrame();
            benchmark::DoNotOptimize(ColorBuffer[frame]);
        }
    }
    state.counters["frame_s"] = benchmark::Counter(
        frames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["frames/iteration"] = frames;
    state.counters["triangles/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * frames * renderState.faceCount,
                           benchmark::Counter::kIsRate);
    state.counters["pixels/frame"] = static_cast<double>(picturePixels());
    state.counters["threads"] = threads;
    setFrameThreads(1);
    resetRenderSettings();
}

void BM_RenderPicture(benchmark::State& state) {
    ensureScene();
    const PictureCase picture = PICTURES[state.range(1)];
    if (!setPictureSize(picture.width, picture.height)) {
        state.SkipWithError("could not allocate the picture");
        return;
    }
    renderSampledTurn(state, static_cast<RenderMode>(state.range(0)),
                      static_cast<int>(state.range(2)));
    setPictureSize(SCREEN_WIDTH, SCREEN_HEIGHT);
}
void pictureArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"mode", "picture", "threads"});
    for (const int threads : {1, 8}) {
        for (int picture = 0; picture < static_cast<int>(std::size(PICTURES)); ++picture) {
            for (int mode = 0; mode < MODE_COUNT; ++mode) b->Args({mode, picture, threads});
        }
    }
}
BENCHMARK(BM_RenderPicture)->Apply(pictureArgs)->Unit(benchmark::kMillisecond);

// The model of --spinlab_model at 1920 x 1080; skipped without one.
void BM_RenderModel(benchmark::State& state) {
    if (!BigModelFile) {
        state.SkipWithError("no --spinlab_model=FILE given");
        return;
    }
    // Read once, as the render tool reads --model; each run loads the mesh.
    static Mesh mesh;
    static std::string problem;
    static bool read = false;
    if (!read) {
        read = true;
        std::vector<uint8_t> bytes;
        problem = readModelFile(BigModelFile, bytes);
        if (problem.empty()) {
            problem = readModel(BigModelFile, bytes.data(), bytes.size(), {}, mesh);
            if (!problem.empty()) problem = std::string(BigModelFile) + ": " + problem;
        }
    }
    if (!problem.empty()) {
        state.SkipWithError(problem.c_str());
        return;
    }
    loadMesh(mesh);
    buildSceneFromModel();
    sceneBuilt = false;  // the knot again for the others
    if (!setPictureSize(1920, 1080)) {
        state.SkipWithError("could not allocate the picture");
        return;
    }
    renderSampledTurn(state, static_cast<RenderMode>(state.range(0)),
                      static_cast<int>(state.range(1)));
    setPictureSize(SCREEN_WIDTH, SCREEN_HEIGHT);
}
void modelArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"mode", "threads"});
    for (const int threads : {1, 8}) {
        for (int mode = 0; mode < MODE_COUNT; ++mode) b->Args({mode, threads});
    }
}
BENCHMARK(BM_RenderModel)->Apply(modelArgs)->Unit(benchmark::kMillisecond);

// The native viewer's loop: a frame, then (sleep:1) the loop's sleep of one
// millisecond, long enough for the workers to fall asleep, so that every
// frame starts by waking them; against frames back to back (sleep:0), whose
// workers are still spinning. frame_us is the mean time of renderFrame alone.
void BM_ViewerLoop(benchmark::State& state) {
    ensureScene();
    const int threads = static_cast<int>(state.range(2));
    if (setFrameThreads(threads) != threads) {
        state.SkipWithError("could not start the threads");
        return;
    }
    renderState.renderMode = static_cast<RenderMode>(state.range(0));
    const bool sleeps = state.range(1) != 0;
    double frameNs = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        if (sleeps) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        renderState.frameCounter = static_cast<uint32_t>(frames & 255);
        const auto start = std::chrono::steady_clock::now();
        renderFrame();
        frameNs +=
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
                .count();
        ++frames;
    }
    state.counters["frame_us"] = frameNs / static_cast<double>(frames) / 1000;
    state.counters["threads"] = threads;
    setFrameThreads(1);
    resetRenderSettings();
}
void viewerLoopArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"mode", "sleep", "threads"});
    for (const int threads : {1, 4, 8, usableCpus()}) {
        for (const int mode : {0, 3, 8}) {
            for (const int sleeps : {0, 1}) b->Args({mode, sleeps, threads});
        }
    }
}
BENCHMARK(BM_ViewerLoop)->Apply(viewerLoopArgs);

void BM_ClearBuffers(benchmark::State& state) {
    for (auto _ : state) {
        clearBuffers();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ClearBuffers)->Unit(benchmark::kMicrosecond);

// Floor: the two clears as plain memset and fill.
void BM_FloorMemsetFill(benchmark::State& state) {
    for (auto _ : state) {
        std::memset(ColorBuffer, 0, pictureBytes());
        std::fill(DepthBuffer, DepthBuffer + PIXEL_COUNT, DEPTH_CLEAR);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FloorMemsetFill)->Unit(benchmark::kMicrosecond);

// Floor: one depth-tested full-screen layer with SSE2: read depth, compare,
// write colour and depth for every pixel.
void BM_FloorDepthTestedLayer(benchmark::State& state) {
    int32_t layer = DEPTH_CLEAR;
    for (auto _ : state) {
        layer -= 4;  // nearer every pass, so every pixel passes
        const __m128i depth = _mm_set1_epi32(layer);
        const __m128i color = _mm_set1_epi32(static_cast<int>(0xFF336699u));
        for (int i = 0; i < PIXEL_COUNT; i += 4) {
            __m128i* d = reinterpret_cast<__m128i*>(&DepthBuffer[i]);
            __m128i* c = reinterpret_cast<__m128i*>(&ColorBuffer[i]);
            const __m128i pass = _mm_cmpgt_epi32(_mm_load_si128(d), depth);
            _mm_store_si128(d, _mm_or_si128(_mm_and_si128(pass, depth),
                                            _mm_andnot_si128(pass, _mm_load_si128(d))));
            _mm_store_si128(c, _mm_or_si128(_mm_and_si128(pass, color),
                                            _mm_andnot_si128(pass, _mm_load_si128(c))));
        }
        benchmark::ClobberMemory();
        if (layer < 0) layer = DEPTH_CLEAR;
    }
}
BENCHMARK(BM_FloorDepthTestedLayer)->Unit(benchmark::kMicrosecond);

void BM_StartupBuilds(benchmark::State& state) {
    for (auto _ : state) buildScene();
    sceneBuilt = true;
}
BENCHMARK(BM_StartupBuilds)->Unit(benchmark::kMillisecond);

void BM_TabRebuild(benchmark::State& state) {
    ensureScene();
    uint16_t seed = 1;
    for (auto _ : state) applyKeyWithSeed(AppKey::Tab, seed++);
    buildScene();
}
BENCHMARK(BM_TabRebuild)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    exitUnlessProcessorRunsRenderer(SPINLAB_PROGRAM_NAME);
    // Like every program's; the benchmark library has no such flag.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        char line[128];
        formatVersionLine(line, sizeof line, SPINLAB_PROGRAM_NAME);
        std::puts(line);
        errno = 0;
        if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
        std::fprintf(stderr, "%s: standard output: %s\n", SPINLAB_PROGRAM_NAME,
                     errno ? std::strerror(errno) : "write failed");
        return 1;
    }
    // Our own flag, taken out before the benchmark library reads the rest.
    const std::string modelFlag = "--spinlab_model=";
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], modelFlag.c_str(), modelFlag.size()) == 0) {
            BigModelFile = argv[i] + modelFlag.size();
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    std::printf("%s: renderer built for %s\n", SPINLAB_PROGRAM_NAME, rendererIsaName());
    benchmark::AddCustomContext("spinlab.isa", rendererIsaName());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
