// spinlab-peer-bench: spinlab's frame beside the peer's, the GL software
// rasterizer that Debian ships (through OSMesa), drawing the same scene in
// four modes on the same threads, and the memory floor of the picture:
//   spinlab-peer-bench [--size WxH] [--threads N] [--model FILE [--fit]] ...
// Each frame is timed on its own, spinlab's renderFrame and the peer's frame
// to its glFinish, and summed over the frames of a turn; the two alternate,
// A B then B A, repetition by repetition.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/cpu_check.h"
#include "app/options.h"
#include "app/shell.h"
#include "frame/frame.h"
#include "frame/frame_hooks.h"
#include "isa/simd.h"
#include "peer_gl.h"
#include "state/state.h"

namespace {

const char* const TOOL = SPINLAB_PROGRAM_NAME;

struct Options {
    SceneOptions scene;
    std::vector<PeerMode> modes = {PeerMode::Flat, PeerMode::Gouraud, PeerMode::Stripes,
                                   PeerMode::Wireframe};
    int repetitions = 5;
    int step = 1;
    bool json = false;
};

OptionError parseModes(const char* text, std::vector<PeerMode>& out) {
    std::vector<PeerMode> modes;
    std::string list = text;
    size_t start = 0;
    while (start <= list.size()) {
        const size_t comma = std::min(list.find(',', start), list.size());
        const std::string word = list.substr(start, comma - start);
        bool known = false;
        for (int m = 0; m < PEER_MODE_COUNT; ++m) {
            const PeerMode mode = static_cast<PeerMode>(m);
            std::string name = peerModeName(mode);
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (word == name) {
                if (std::find(modes.begin(), modes.end(), mode) == modes.end())
                    modes.push_back(mode);
                known = true;
            }
        }
        if (!known) return "expected a list of flat, gouraud, stripes and wireframe";
        start = comma + 1;
    }
    out = modes;
    return {};
}

std::string versionText() {
    char line[128];
    formatVersionLine(line, sizeof line, TOOL);
    return std::string(line) + "\n";
}

Options parseOptions(int argc, char** argv) {
    Options o;
    OptionTable table;
    // The scene as the render tool takes it, but one mode: this benchmark
    // draws its own list of them.
    for (OptionRow& row : sceneOptionRows(o.scene)) {
        if (std::strcmp(row.name, "--mode") != 0) table.push_back(std::move(row));
    }
    const OptionTable own = {
        {"--modes", "LIST",
         "the modes to time, comma-separated: flat, gouraud, stripes,\n"
         "wireframe (default all four)",
         [&o](const char* text) { return parseModes(text, o.modes); }},
        wholeNumberRow("--repetitions", "N", "repetitions of each mode, {range} (default 5)", 1,
                       1000, [&o](long n) { o.repetitions = static_cast<int>(n); }),
        wholeNumberRow("--step", "K",
                       "time frames 0, K, 2K, ... of the turn, K {range}\n"
                       "(default 1: the whole turn of " +
                           std::to_string(TURN_FRAMES) + " frames)",
                       1, TURN_FRAMES, [&o](long k) { o.step = static_cast<int>(k); }),
        {"--json", nullptr, "print every repetition's figures as JSON instead of the table",
         [&o](const char*) -> OptionError {
             o.json = true;
             return {};
         }},
        printRow(TOOL, "--help", "this text",
                 [&table] {
                     return std::string("usage: ") + TOOL +
                            " [options]\n"
                            "Times spinlab's frames beside the peer's: the GL software rasterizer\n"
                            "that Debian ships (through OSMesa), drawing the same scene on as\n"
                            "many threads (LP_NUM_THREADS, set from --threads), in the modes\n"
                            "flat, Gouraud, stripes and wireframe. Prints milliseconds per\n"
                            "frame for both, median (min-max) over the repetitions, the ratio\n"
                            "peer / spinlab, and the memory floor: the time to write the\n"
                            "picture's colour and depth once on the same threads.\n"
                            "Pin it to the cores to compare on with taskset.\n\n" +
                            formatOptionHelp(table);
                 }),
        printRow(TOOL, "--version", "the version and the renderer's instruction set", versionText),
    };
    table.insert(table.end(), own.begin(), own.end());
    parseCommandLine(TOOL, table, argc, argv);
    return o;
}

double nowMs() {
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

// The frames timed: 0, step, 2 step, ... of the turn.
std::vector<uint32_t> timedFrames(int step) {
    std::vector<uint32_t> frames;
    for (int f = 0; f < TURN_FRAMES; f += step) frames.push_back(static_cast<uint32_t>(f));
    return frames;
}

// "the whole turn", "frames 0, 8, ..., 248 of the turn", "frames 0 and 128".
std::string frameListText(const std::vector<uint32_t>& frames) {
    if (frames.size() == size_t(TURN_FRAMES))
        return "the whole turn of " + std::to_string(TURN_FRAMES) + " frames";
    if (frames.size() == 1) return "frame 0";
    if (frames.size() == 2) return "frames 0 and " + std::to_string(frames[1]);
    return "frames 0, " + std::to_string(frames[1]) + ", ..., " + std::to_string(frames.back()) +
           " of the turn";
}

// Milliseconds per frame over the frames, each frame timed on its own; one
// frame before them, not timed, wakes the threads and warms the caches.
double spinlabTurn(PeerMode mode, const std::vector<uint32_t>& frames) {
    renderState.renderMode = spinlabModeOf(mode);
    renderState.frameCounter = frames.back();
    renderFrame();
    double total = 0;
    for (const uint32_t frame : frames) {
        renderState.frameCounter = frame;
        const double start = nowMs();
        renderFrame();
        total += nowMs() - start;
    }
    return total / double(frames.size());
}

// The same for the peer; the frame's colours are staged (from spinlab's
// per-frame values) before its clock starts.
double peerTurn(Peer& peer, PeerMode mode, const std::vector<uint32_t>& frames) {
    const float zoom = renderState.zoom;
    peer.stageFrame(mode, frames.back(), zoom);
    peer.drawFrame(mode, frames.back(), zoom);
    double total = 0;
    for (const uint32_t frame : frames) {
        peer.stageFrame(mode, frame, zoom);
        const double start = nowMs();
        peer.drawFrame(mode, frame, zoom);
        total += nowMs() - start;
    }
    return total / double(frames.size());
}

// --- The memory floor: the picture's colour and depth written once. ---

struct FloorJob {
    bool streaming;
    int shares;
};

// The value stored count times from `to`, four aligned vectors at a time:
// streaming (non-temporal) stores go around the caches, straight to memory;
// plain ones are kept as stores (the compiler would make the colour's loop a
// library memset, which may stream).
template <bool Streaming>
void storeAll(uint32_t* to, size_t count, uint32_t value) {
    size_t i = 0;
    for (; i < count && (reinterpret_cast<uintptr_t>(to + i) & 15); ++i) to[i] = value;
    const __m128i v = _mm_set1_epi32(static_cast<int>(value));
    for (; i + 16 <= count; i += 16) {
        __m128i* at = reinterpret_cast<__m128i*>(to + i);
        for (int k = 0; k < 4; ++k) {
            if constexpr (Streaming) {
                _mm_stream_si128(at + k, v);
            } else {
                _mm_store_si128(at + k, v);
            }
        }
        if constexpr (!Streaming) asm volatile("" : : "r"(at) : "memory");
    }
    for (; i < count; ++i) to[i] = value;
    if constexpr (Streaming) _mm_sfence();
}

// One share of the rows, colour and depth, as the frame's clear writes them.
void writeShare(void* context, int item) {
    const FloorJob& job = *static_cast<const FloorJob*>(context);
    const size_t rows = size_t(Picture.height), pitch = size_t(Picture.pitch);
    const size_t first = rows * size_t(item) / size_t(job.shares) * pitch;
    const size_t end = rows * size_t(item + 1) / size_t(job.shares) * pitch;
    auto store = job.streaming ? storeAll<true> : storeAll<false>;
    store(ColorBuffer + first, end - first, 0);
    store(reinterpret_cast<uint32_t*>(DepthBuffer) + first, end - first,
          static_cast<uint32_t>(DEPTH_CLEAR));
}

// The fastest of a few writes of the whole picture, on the frame's threads
// (each takes one share); one write before them wakes the threads.
double floorMs(bool streaming) {
    FloorJob job = {streaming, frameThreadsInUse()};
    runOnFrameThreads(writeShare, &job, job.shares);
    double best = 1e300;
    for (int i = 0; i < 5; ++i) {
        const double start = nowMs();
        runOnFrameThreads(writeShare, &job, job.shares);
        best = std::min(best, nowMs() - start);
    }
    return best;
}

// --- The check that both draw the same picture, near enough. ---

struct Coverage {
    double peerOverSpinlab;  // pixels drawn, the peer's over spinlab's
    double shared;           // of spinlab's, those the peer drew too
    double sameColor;        // of those drawn by both, the colours within 32 per channel
    bool linesCut;           // a line has an end outside the picture
    size_t spinlabDrawn;     // spinlab's pixels drawn
};

bool nearColor(uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        if (std::abs(ca - cb) > 32) return false;
    }
    return true;
}

// Whether a face's line (corner 1 to corner 0) has an end off the picture,
// once the frame's vertices are prepared.
bool someLineCut() {
    auto off = [](ScreenPoint p) {
        return pointX(p) < 0 || pointX(p) >= Picture.width || pointY(p) < 0 ||
               pointY(p) >= Picture.height;
    };
    for (uint32_t f = 0; f < renderState.faceCount; ++f) {
        if (off(frameVertexPoint(ModelFaces[3 * size_t(f) + 1])) ||
            off(frameVertexPoint(ModelFaces[3 * size_t(f)])))
            return true;
    }
    return false;
}

Coverage compareFrame(Peer& peer, PeerMode mode, uint32_t frame) {
    renderState.renderMode = spinlabModeOf(mode);
    renderState.frameCounter = frame;
    renderFrame();
    peer.stageFrame(mode, frame, renderState.zoom);
    const bool linesCut = mode == PeerMode::Wireframe && someLineCut();
    peer.drawFrame(mode, frame, renderState.zoom);
    std::vector<uint32_t> color;
    std::vector<uint8_t> drawn;
    peer.readPicture(color, drawn);
    size_t ours = 0, theirs = 0, both = 0, same = 0;
    for (int y = 0; y < Picture.height; ++y) {
        for (int x = 0; x < Picture.width; ++x) {
            const size_t at = size_t(y) * size_t(Picture.pitch) + size_t(x);
            const size_t peerAt = size_t(y) * size_t(Picture.width) + size_t(x);
            const bool a = DepthBuffer[at] != DEPTH_CLEAR, b = drawn[peerAt] != 0;
            ours += a;
            theirs += b;
            both += a && b;
            same += a && b && nearColor(ColorBuffer[at], color[peerAt]);
        }
    }
    return {ours ? double(theirs) / double(ours) : 0.0, ours ? double(both) / double(ours) : 0.0,
            both ? double(same) / double(both) : 0.0, linesCut, ours};
}

// Near enough to time, not equal: the two place a triangle's edge pixels
// by their own rules (spinlab from corners rounded to the pixel), so small
// faces change hands, and a line's pixels differ more. Spinlab draws no
// line with an end outside the picture, where the peer cuts it at the edge
// and draws the rest: then the peer may draw more.
bool coverageAgrees(PeerMode mode, const Coverage& c) {
    if (mode == PeerMode::Wireframe) {
        return c.peerOverSpinlab > 0.75 && (c.linesCut || c.peerOverSpinlab < 1.25) &&
               c.shared > 0.4 && c.sameColor > 0.5;
    }
    return c.peerOverSpinlab > 0.9 && c.peerOverSpinlab < 1.1 && c.shared > 0.85 &&
           c.sameColor > 0.5;
}

// --- Figures. ---

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// "median (min–max)"; two decimals, three below 0.1, or as many as given.
std::string cell(const std::vector<double>& values, const char* prefix = "", int digits = -1) {
    const double m = median(values);
    if (digits < 0) digits = m >= 0.1 ? 2 : 3;
    char text[96];
    std::snprintf(text, sizeof text, "%s%.*f (%s%.*f–%s%.*f)", prefix, digits, m, prefix, digits,
                  *std::min_element(values.begin(), values.end()), prefix, digits,
                  *std::max_element(values.begin(), values.end()));
    return text;
}

std::string jsonList(const std::vector<double>& values) {
    std::string text = "[";
    for (size_t i = 0; i < values.size(); ++i) {
        char number[32];
        std::snprintf(number, sizeof number, "%s%.6g", i ? ", " : "", values[i]);
        text += number;
    }
    return text + "]";
}

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (static_cast<unsigned char>(c) >= 0x20) out += c;
    }
    return out + "\"";
}

struct ModeFigures {
    PeerMode mode;
    Coverage coverage;
    std::vector<double> peer, spinlab, ratio;
};

}  // namespace

int main(int argc, char** argv) {
    exitUnlessProcessorRunsRenderer(TOOL);
    const Options o = parseOptions(argc, argv);
    startSceneOrExit(TOOL, o.scene);
    const int threads = o.scene.threads > 0 ? o.scene.threads : usableCpus();
    if (setFrameThreads(threads) != threads) {
        fail(TOOL, "could not start " + std::to_string(threads) + " threads");
    }

    Peer peer;
    std::string why = peer.open(Picture.width, Picture.height, threads);
    if (why.empty()) why = peer.loadModel();
    if (!why.empty()) fail(TOOL, "the peer: " + why);

    // Both must draw the same picture before either is timed: the check
    // frames are spread over the turn.
    std::vector<ModeFigures> figures;
    for (const PeerMode mode : o.modes) {
        ModeFigures f{mode, {1.0, 1.0, 1.0, false, 0}, {}, {}, {}};
        for (const uint32_t frame : {0u, 64u, 128u, 192u}) {
            const Coverage c = compareFrame(peer, mode, frame);
            if (c.spinlabDrawn == 0) {
                fail(TOOL, std::string("spinlab drew nothing in ") + peerModeName(mode) +
                               " frame " + std::to_string(frame) +
                               ": no picture to compare or to time");
            }
            if (!coverageAgrees(mode, c)) {
                char text[256];
                std::snprintf(text, sizeof text,
                              "the peer's picture is not spinlab's: %s frame %u: drawn pixels "
                              "peer / spinlab %.3f, drawn by both %.1f %%, near colours %.1f %%",
                              peerModeName(mode), frame, c.peerOverSpinlab, 100 * c.shared,
                              100 * c.sameColor);
                fail(TOOL, text);
            }
            // The worst of the frames: the one furthest from 1.
            if (std::abs(c.peerOverSpinlab - 1) > std::abs(f.coverage.peerOverSpinlab - 1))
                f.coverage.peerOverSpinlab = c.peerOverSpinlab;
            f.coverage.shared = std::min(f.coverage.shared, c.shared);
            f.coverage.sameColor = std::min(f.coverage.sameColor, c.sameColor);
        }
        figures.push_back(f);
    }
    // LP_NUM_THREADS took effect: as many rasterizer threads as spinlab's.
    const int rasterizers = peer.rasterizerThreads();
    if (rasterizers >= 0 && rasterizers != threads) {
        fail(TOOL, "the peer started " + std::to_string(rasterizers) +
                       " rasterizer threads for LP_NUM_THREADS=" + std::to_string(threads));
    }

    const std::vector<uint32_t> frames = timedFrames(o.step);
    std::vector<double> streaming, plain;
    for (int r = 0; r < o.repetitions; ++r) {
        for (ModeFigures& f : figures) {
            // A B, then B A: neither always runs first.
            double peerMs = 0, spinlabMs = 0;
            if (r % 2 == 0) {
                peerMs = peerTurn(peer, f.mode, frames);
                spinlabMs = spinlabTurn(f.mode, frames);
            } else {
                spinlabMs = spinlabTurn(f.mode, frames);
                peerMs = peerTurn(peer, f.mode, frames);
            }
            f.peer.push_back(peerMs);
            f.spinlab.push_back(spinlabMs);
            f.ratio.push_back(peerMs / spinlabMs);
        }
        streaming.push_back(floorMs(true));
        plain.push_back(floorMs(false));
    }

    const double megabytes = 2.0 * double(pictureBytes()) / 1e6;
    char scene[256];
    std::snprintf(scene, sizeof scene, "%dx%d, zoom %.2f, %s (%u vertices, %u faces)",
                  Picture.width, Picture.height, static_cast<double>(renderState.zoom),
                  o.scene.model.empty() ? "the embedded knot" : o.scene.model.c_str(),
                  renderState.vertexCount, renderState.faceCount);
    if (o.json) {
        std::printf("{\n  \"program\": %s,\n  \"peer\": %s,\n", jsonString(TOOL).c_str(),
                    jsonString(peer.describe()).c_str());
        std::printf(
            "  \"width\": %d, \"height\": %d, \"zoom\": %.9g, \"vertices\": %u, "
            "\"faces\": %u,\n",
            Picture.width, Picture.height, static_cast<double>(renderState.zoom),
            renderState.vertexCount, renderState.faceCount);
        std::printf(
            "  \"threads\": %d, \"peer_rasterizer_threads\": %d, \"frames\": %zu, "
            "\"step\": %d, \"repetitions\": %d,\n",
            threads, rasterizers, frames.size(), o.step, o.repetitions);
        std::printf("  \"floor\": {\"megabytes\": %.3f, \"streaming\": %s, \"plain\": %s},\n",
                    megabytes, jsonList(streaming).c_str(), jsonList(plain).c_str());
        std::printf("  \"modes\": [\n");
        for (size_t i = 0; i < figures.size(); ++i) {
            const ModeFigures& f = figures[i];
            std::printf(
                "    {\"mode\": %s, \"peer\": %s, \"spinlab\": %s, \"coverage\": "
                "{\"peer_over_spinlab\": %.4f, \"shared\": %.4f, \"same_color\": %.4f}}%s\n",
                jsonString(peerModeName(f.mode)).c_str(), jsonList(f.peer).c_str(),
                jsonList(f.spinlab).c_str(), f.coverage.peerOverSpinlab, f.coverage.shared,
                f.coverage.sameColor, i + 1 < figures.size() ? "," : "");
        }
        std::printf("  ]\n}\n");
    } else {
        std::printf("%s%s\n", versionText().c_str(), scene);
        std::printf("the peer: %s\n", peer.describe().c_str());
        std::printf("threads: %d (spinlab's frame threads; the peer's LP_NUM_THREADS, ", threads);
        if (rasterizers >= 0) {
            std::printf("%d rasterizer threads)\n", rasterizers);
        } else {
            std::printf("its rasterizer threads not found by name)\n");
        }
        std::printf(
            "\nMilliseconds per frame over %s, each frame timed alone: median "
            "(min–max) of %d repetitions, interleaved\n\n",
            frameListText(frames).c_str(), o.repetitions);
        std::printf("| Mode | peer | spinlab | peer / spinlab |\n|---|---|---|---|\n");
        for (const ModeFigures& f : figures) {
            std::printf("| %s | %s | %s | %s |\n", peerModeName(f.mode), cell(f.peer).c_str(),
                        cell(f.spinlab).c_str(), cell(f.ratio, "×", 1).c_str());
        }
        std::printf(
            "\nThe memory floor, the picture's colour and depth (%.1f MB) written once on "
            "%d threads: streaming %s ms, plain stores %s ms\n",
            megabytes, threads, cell(streaming).c_str(), cell(plain).c_str());
        std::printf(
            "\nThe pictures compared at frames 0, 64, 128 and 192, the worst of them: "
            "pixels drawn, the peer's over spinlab's; of spinlab's, those the peer drew "
            "too; of those, the colours within 32 a channel\n\n");
        std::printf(
            "| Mode | drawn, peer / spinlab | drawn by both | near colours |\n"
            "|---|---|---|---|\n");
        for (const ModeFigures& f : figures) {
            std::printf("| %s | %.3f | %.1f %% | %.1f %% |\n", peerModeName(f.mode),
                        f.coverage.peerOverSpinlab, 100 * f.coverage.shared,
                        100 * f.coverage.sameColor);
        }
    }
    exitIfStandardOutputFailed(TOOL);
    return 0;
}
