// Writes the embedded torus knot as a 3DS file: spinlab-gen-model <output path>.
//
// The centre line is a (2,3) torus knot: it winds twice around the z axis and
// three times around its mean circle of radius 58.3, at 28.0 to 88.6 units from
// the z axis and within +-51.9 along it. Each ring is a circle of radius 19.6 in
// the plane of the curve's principal normal and binormal (the Frenet frame is
// periodic on a closed curve, so the tube closes without a twist). All math is
// double; each stored value is rounded once to float.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numbers>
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
constexpr int RINGS = 120;
constexpr int SIDES = 12;
constexpr int RING_VERTICES = SIDES + 1;
constexpr int VERTEX_COUNT = (RINGS + 1) * RING_VERTICES;  // 1573
constexpr int FACE_COUNT = RINGS * SIDES * 2;              // 2880
constexpr size_t FILE_SIZE = 53801;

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

// Vertex (ring, side). Sides run clockwise seen along the curve, so that the
// faces (r,s),(r+1,s),(r+1,s+1) face out of the tube.
Point tubeVertex(int ring, int side) {
    const double t = 2.0 * std::numbers::pi * ring / RINGS;
    const double angle = 2.0 * std::numbers::pi * side / SIDES;
    const CurvePoint c = knotCentre(t);
    const Point tangent = unit(c.d1);
    const Point binormal = unit(cross(c.d1, c.d2));
    const Point normal = cross(binormal, tangent);
    const Point offset = add(scale(normal, std::cos(angle)), scale(binormal, -std::sin(angle)));
    return add(c.position, scale(offset, TUBE_RADIUS));
}

int vertexIndex(int ring, int side) {
    return (ring % RINGS) * RING_VERTICES + side % SIDES;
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

void writeVertexList(ChunkWriter& w) {
    w.begin(0x4110);
    w.u16(VERTEX_COUNT);
    for (int ring = 0; ring <= RINGS; ++ring) {
        for (int side = 0; side <= SIDES; ++side) {
            const Point v = tubeVertex(ring, side);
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

void writeFaceList(ChunkWriter& w) {
    w.begin(0x4120);
    w.u16(FACE_COUNT);
    for (int r = 0; r < RINGS; ++r) {
        for (int s = 0; s < SIDES; ++s) {
            w.u16(vertexIndex(r, s));
            w.u16(vertexIndex(r + 1, s));
            w.u16(vertexIndex(r + 1, s + 1));
            w.u16(FACE_FLAGS_FIRST);
            w.u16(vertexIndex(r, s));
            w.u16(vertexIndex(r + 1, s + 1));
            w.u16(vertexIndex(r, s + 1));
            w.u16(FACE_FLAGS_SECOND);
        }
    }
    w.begin(0x4150);
    for (int f = 0; f < FACE_COUNT; ++f) w.u32(SMOOTHING_GROUP);
    w.end();
    w.end();
}

// Frame range 0..100, frame 0, one node for the object with a still pose.
void writeKeyframer(ChunkWriter& w) {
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
    w.begin(0xB002);
    w.begin(0xB030);
    w.u16(0);
    w.end();
    w.begin(0xB010);
    w.text("Torus Knot");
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
    w.end();
}

std::vector<uint8_t> buildFile() {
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
    w.begin(0x4000);
    w.text("Torus Knot");
    w.begin(0x4100);
    writeVertexList(w);
    writeLocalAxes(w);
    writeFaceList(w);
    w.end();
    w.end();
    w.end();
    writeKeyframer(w);
    w.end();
    return w.bytes();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: spinlab-gen-model <output.3ds>\n");
        return 2;
    }
    const std::vector<uint8_t> file = buildFile();
    if (file.size() != FILE_SIZE) {
        std::fprintf(stderr, "spinlab-gen-model: built %zu bytes, expected %zu\n", file.size(),
                     FILE_SIZE);
        return 1;
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    if (std::fclose(out) != 0 || !written) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
