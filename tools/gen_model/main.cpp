// Writes the torus knot as a 3DS file:
//   spinlab-gen-model [--rings R] [--sides S] OUT
// With the defaults (120 rings of 12 sides) it is the embedded model, byte
// for byte; more rings and sides make bigger knots of the same shape for
// measuring, in several objects once one object's 16-bit counts cannot hold
// them.
//
// The centre line is a (2,3) torus knot: it winds twice around the z axis and
// three times around its mean circle of radius 58.3, at 28.0 to 88.6 units from
// the z axis and within +-51.9 along it. Each ring is a circle of radius 19.6 in
// the plane of the curve's principal normal and binormal (the Frenet frame is
// periodic on a closed curve, so the tube closes without a twist). All math is
// double; each stored value is rounded once to float.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double KNOT_MEAN_RADIUS = 58.3;
constexpr double KNOT_RADIAL_SWING = 30.3;
constexpr double KNOT_HEIGHT = 51.9;
constexpr double TUBE_RADIUS = 19.6;
constexpr int TURNS_AROUND_AXIS = 2;
constexpr int TURNS_AROUND_CIRCLE = 3;

// The last ring repeats ring 0 and the last side of each ring repeats side 0,
// so every ring and side has its own vertex; faces never use the repeats.
constexpr int DEFAULT_RINGS = 120;
constexpr int DEFAULT_SIDES = 12;
constexpr size_t DEFAULT_FILE_SIZE = 53801;  // 1573 vertices, 2880 faces

// What one object's 16-bit counts hold, and what the renderer takes.
constexpr long MAX_OBJECT_COUNT = 65535;
constexpr long MAX_MODEL_COUNT = 1L << 24;
constexpr long MIN_RINGS = 3, MAX_RINGS = MAX_MODEL_COUNT / 2;
constexpr long MIN_SIDES = 3, MAX_SIDES = MAX_OBJECT_COUNT / 2 - 1;

constexpr uint16_t FACE_FLAGS_FIRST = 3;
constexpr uint16_t FACE_FLAGS_SECOND = 6;
constexpr uint32_t SMOOTHING_GROUP = 1;

struct Point {
    double x, y, z;
};

Point add(Point a, Point b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Point scale(Point a, double s) {
    return {a.x * s, a.y * s, a.z * s};
}
Point cross(Point a, Point b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Point unit(Point a) {
    return scale(a, 1.0 / std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z));
}

// Centre line c(t) = (r cos 2t, -r sin 2t, h cos 3t) with r = R + w sin 3t,
// starting at the knot's highest point, and its first two derivatives for the
// Frenet frame.
struct CurvePoint {
    Point position, d1, d2;
};

CurvePoint knotCentre(double t) {
    const double p = TURNS_AROUND_AXIS, q = TURNS_AROUND_CIRCLE;
    const double cp = std::cos(p * t), sp = std::sin(p * t);
    const double cq = std::cos(q * t), sq = std::sin(q * t);
    const double r = KNOT_MEAN_RADIUS + KNOT_RADIAL_SWING * sq;
    const double r1 = q * KNOT_RADIAL_SWING * cq;
    const double r2 = -q * q * KNOT_RADIAL_SWING * sq;
    CurvePoint c;
    c.position = {r * cp, -r * sp, KNOT_HEIGHT * cq};
    c.d1 = {r1 * cp - p * r * sp, -(r1 * sp + p * r * cp), -q * KNOT_HEIGHT * sq};
    c.d2 = {r2 * cp - 2 * p * r1 * sp - p * p * r * cp,
            -(r2 * sp + 2 * p * r1 * cp - p * p * r * sp), -q * q * KNOT_HEIGHT * cq};
    return c;
}

struct Knot {
    int rings = DEFAULT_RINGS;
    int sides = DEFAULT_SIDES;
};

// Vertex (ring, side). Sides run clockwise seen along the curve, so that the
// faces (r,s),(r+1,s),(r+1,s+1) face out of the tube.
Point tubeVertex(const Knot& k, int ring, int side) {
    const double t = 2.0 * std::numbers::pi * ring / k.rings;
    const double angle = 2.0 * std::numbers::pi * side / k.sides;
    const CurvePoint c = knotCentre(t);
    const Point tangent = unit(c.d1);
    const Point binormal = unit(cross(c.d1, c.d2));
    const Point normal = cross(binormal, tangent);
    const Point offset = add(scale(normal, std::cos(angle)), scale(binormal, -std::sin(angle)));
    return add(c.position, scale(offset, TUBE_RADIUS));
}

// Little-endian chunk writer; open chunks get their length when closed.
class ChunkWriter {
  public:
    void u8(uint8_t v) { bytes_.push_back(v); }
    void u16(uint16_t v) {
        u8(uint8_t(v));
        u8(uint8_t(v >> 8));
    }
    void u32(uint32_t v) {
        u16(uint16_t(v));
        u16(uint16_t(v >> 16));
    }
    void f32(double v) {
        const float f = float(v);
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        u32(bits);
    }
    void text(const char* s) {
        for (; *s; ++s) u8(uint8_t(*s));
        u8(0);
    }
    void begin(uint16_t id) {
        open_.push_back(bytes_.size());
        u16(id);
        u32(0);
    }
    void end() {
        const size_t start = open_.back();
        open_.pop_back();
        const uint32_t length = uint32_t(bytes_.size() - start);
        for (int i = 0; i < 4; ++i) bytes_[start + 2 + i] = uint8_t(length >> (8 * i));
    }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

  private:
    std::vector<uint8_t> bytes_;
    std::vector<size_t> open_;
};

// One object's part of the tube: the rings firstRing..lastRing, each of
// sides + 1 vertices, and the faces of the strips between them. The embedded
// model is one object of every ring, the last (rings) repeating ring 0 and
// its faces using ring 0 instead. Split, each object holds the ring it shares
// with the next, and the last object's closing ring is ring 0 itself, so that
// each object's faces name its own vertices and the seams close exactly.
struct Part {
    int firstRing, lastRing;
    bool whole;  // the one object of the embedded layout
};

int ringVertices(const Knot& k) {
    return k.sides + 1;
}

void writeVertexList(ChunkWriter& w, const Knot& k, const Part& part) {
    w.begin(0x4110);
    w.u16(uint16_t((part.lastRing - part.firstRing + 1) * ringVertices(k)));
    for (int ring = part.firstRing; ring <= part.lastRing; ++ring) {
        const int placed = !part.whole && ring == k.rings ? 0 : ring;
        for (int side = 0; side <= k.sides; ++side) {
            const Point v = tubeVertex(k, placed, side);
            w.f32(v.x);
            w.f32(v.y);
            w.f32(v.z);
        }
    }
    w.end();
}

void writeLocalAxes(ChunkWriter& w) {
    w.begin(0x4160);
    const double axes[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};  // identity, origin
    for (double v : axes) w.f32(v);
    w.end();
}

void writeFaceList(ChunkWriter& w, const Knot& k, const Part& part) {
    // Within the part; the whole knot's last strip closes on ring 0.
    auto index = [&](int ring, int side) {
        const int local = part.whole ? ring % k.rings : ring - part.firstRing;
        return uint16_t(local * ringVertices(k) + side % k.sides);
    };
    const int faces = (part.lastRing - part.firstRing) * k.sides * 2;
    w.begin(0x4120);
    w.u16(uint16_t(faces));
    for (int r = part.firstRing; r < part.lastRing; ++r) {
        for (int s = 0; s < k.sides; ++s) {
            w.u16(index(r, s));
            w.u16(index(r + 1, s));
            w.u16(index(r + 1, s + 1));
            w.u16(FACE_FLAGS_FIRST);
            w.u16(index(r, s));
            w.u16(index(r + 1, s + 1));
            w.u16(index(r, s + 1));
            w.u16(FACE_FLAGS_SECOND);
        }
    }
    w.begin(0x4150);
    for (int f = 0; f < faces; ++f) w.u32(SMOOTHING_GROUP);
    w.end();
    w.end();
}

// Frame range 0..100, frame 0, one node for each object with a still pose.
void writeKeyframer(ChunkWriter& w, const std::vector<std::string>& names) {
    w.begin(0xB000);
    w.begin(0xB00A);
    w.u16(5);
    w.text("knotanim");
    w.u32(100);
    w.end();
    w.begin(0xB008);
    w.u32(0);
    w.u32(100);
    w.end();
    w.begin(0xB009);
    w.u32(0);
    w.end();
    for (size_t node = 0; node < names.size(); ++node) {
        w.begin(0xB002);
        w.begin(0xB030);
        w.u16(uint16_t(node));
        w.end();
        w.begin(0xB010);
        w.text(names[node].c_str());
        w.u16(0);
        w.u16(0);
        w.u16(0xFFFF);  // no parent
        w.end();
        w.begin(0xB013);
        for (int i = 0; i < 3; ++i) w.f32(0);
        w.end();
        const uint16_t tracks[3] = {0xB020, 0xB021, 0xB022};
        const double keys[3][4] = {{0, 0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1, 0}};
        const int keyFloats[3] = {3, 4, 3};
        for (int k = 0; k < 3; ++k) {
            w.begin(tracks[k]);
            w.u16(0);  // track flags
            w.u32(0);
            w.u32(0);
            w.u32(1);  // one key, at frame 0
            w.u32(0);
            w.u16(0);
            for (int i = 0; i < keyFloats[k]; ++i) w.f32(keys[k][i]);
            w.end();
        }
        w.end();
    }
    w.end();
}

// The strips each object holds: all of them in one object while its counts
// fit, otherwise runs of as many whole strips as 65,535 vertices and faces take.
std::vector<Part> partsOf(const Knot& k) {
    const long vertices = long(k.rings + 1) * ringVertices(k), faces = 2L * k.rings * k.sides;
    if (vertices <= MAX_OBJECT_COUNT && faces <= MAX_OBJECT_COUNT) return {{0, k.rings, true}};
    const int strips =
        int(std::min(MAX_OBJECT_COUNT / ringVertices(k) - 1, MAX_OBJECT_COUNT / (2L * k.sides)));
    std::vector<Part> parts;
    for (int first = 0; first < k.rings; first += strips)
        parts.push_back({first, std::min(first + strips, k.rings), false});
    return parts;
}

std::vector<uint8_t> buildFile(const Knot& k) {
    const std::vector<Part> parts = partsOf(k);
    std::vector<std::string> names;
    for (size_t i = 0; i < parts.size(); ++i)
        names.push_back(parts.size() == 1 ? "Torus Knot" : "Knot " + std::to_string(i + 1));
    ChunkWriter w;
    w.begin(0x4D4D);
    w.begin(0x0002);
    w.u32(3);
    w.end();
    w.begin(0x3D3D);
    w.begin(0x3D3E);
    w.u32(3);
    w.end();
    w.begin(0x0100);
    w.f32(1.0);
    w.end();
    for (size_t i = 0; i < parts.size(); ++i) {
        w.begin(0x4000);
        w.text(names[i].c_str());
        w.begin(0x4100);
        writeVertexList(w, k, parts[i]);
        writeLocalAxes(w);
        writeFaceList(w, k, parts[i]);
        w.end();
        w.end();
    }
    w.end();
    writeKeyframer(w, names);
    w.end();
    return w.bytes();
}

const char* const PROGRAM = "spinlab-gen-model";

[[noreturn]] void usageError(const std::string& what) {
    std::fprintf(stderr, "%s: %s (see --help)\n", PROGRAM, what.c_str());
    std::exit(2);
}

[[noreturn]] void writeFault(const std::string& path, int error) {
    std::fprintf(stderr, "%s: %s: %s\n", PROGRAM, path.c_str(),
                 error ? std::strerror(error) : "write failed");
    std::exit(1);
}

// After --help or --version: exit 0, or 1 with the reason where the text
// could not be written (a full disk, a closed pipe).
[[noreturn]] void exitPrinted() {
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) writeFault("standard output", errno);
    std::exit(0);
}

int wholeNumber(const char* option, const char* text, long lo, long hi) {
    errno = 0;
    char* end = nullptr;
    const long value = text && *text ? std::strtol(text, &end, 10) : 0;
    if (!text || !*text || *end != '\0' || errno != 0 || value < lo || value > hi) {
        usageError(std::string(option) + ": expected a whole number from " + std::to_string(lo) +
                   " to " + std::to_string(hi));
    }
    return int(value);
}

}  // namespace

int main(int argc, char** argv) {
    Knot knot;
    const char* out = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help") {
            std::printf(
                "usage: %s [--rings R] [--sides S] OUT\n"
                "Writes the torus knot as a 3DS file: by default the embedded model, byte for\n"
                "byte (%d rings of %d sides); R rings of S sides make a knot of 2 x R x S faces\n"
                "(R %ld..%ld, S %ld..%ld, at most %ld faces and vertices). Past what one\n"
                "object's counts hold (65535 vertices or faces), the knot is several objects,\n"
                "each a run of whole rings that repeats the ring it shares with the next.\n\n"
                "  --rings R   rings along the knot (default %d)\n"
                "  --sides S   sides of each ring (default %d)\n"
                "  --help      this text\n"
                "  --version   the version\n",
                PROGRAM, DEFAULT_RINGS, DEFAULT_SIDES, MIN_RINGS, MAX_RINGS, MIN_SIDES, MAX_SIDES,
                MAX_MODEL_COUNT, DEFAULT_RINGS, DEFAULT_SIDES);
            exitPrinted();
        } else if (arg == "--version") {
            std::printf("%s %s\n", PROGRAM, SPINLAB_VERSION);
            exitPrinted();
        } else if (arg == "--rings" || arg == "--sides") {
            if (i + 1 >= argc) usageError(arg + ": missing value");
            const bool rings = arg == "--rings";
            const int value = wholeNumber(argv[i], argv[i + 1], rings ? MIN_RINGS : MIN_SIDES,
                                          rings ? MAX_RINGS : MAX_SIDES);
            (rings ? knot.rings : knot.sides) = value;
            ++i;
        } else if (arg.starts_with("--")) {
            usageError(arg + ": unknown option");
        } else if (out) {
            usageError(arg + ": one output file only");
        } else {
            out = argv[i];
        }
    }
    if (!out) usageError("no output file given");
    const long faces = 2L * knot.rings * knot.sides;
    long vertices = 0;
    for (const Part& part : partsOf(knot))
        vertices += long(part.lastRing - part.firstRing + 1) * ringVertices(knot);
    if (faces > MAX_MODEL_COUNT || vertices > MAX_MODEL_COUNT) {
        usageError("the knot would have " + std::to_string(faces) + " faces and " +
                   std::to_string(vertices) + " vertices; at most " +
                   std::to_string(MAX_MODEL_COUNT) + " of each");
    }
    const std::vector<uint8_t> file = buildFile(knot);
    const bool defaults = knot.rings == DEFAULT_RINGS && knot.sides == DEFAULT_SIDES;
    if (defaults && file.size() != DEFAULT_FILE_SIZE) {
        std::fprintf(stderr, "%s: built %zu bytes, expected %zu\n", PROGRAM, file.size(),
                     DEFAULT_FILE_SIZE);
        return 1;
    }
    errno = 0;
    std::FILE* stream = std::fopen(out, "wb");
    if (!stream) writeFault(out, errno);
    const bool written = std::fwrite(file.data(), 1, file.size(), stream) == file.size();
    const int writeError = errno;
    if (std::fclose(stream) != 0 || !written) writeFault(out, written ? errno : writeError);
    return 0;
}
