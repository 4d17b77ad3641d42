// The peer: the scene through OSMesa, in GL 3.3 core with one small program
// per kind of colour.
#define GL_GLEXT_PROTOTYPES 1
#include "peer_gl.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/osmesa.h>
#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "frame/frame.h"
#include "frame/frame_hooks.h"
#include "state/state.h"

namespace {

// The peer's depth: spinlab's screen depth (z * scale + depthOffset, any
// 16-bit value) over the whole int16 range, so that nothing spinlab draws is
// cut by the near or far plane; cleared to spinlab's clear depth, so that
// what lies beyond it is not drawn by either.
constexpr double DEPTH_RANGE = 32768.0;
constexpr double SPINLAB_CLEAR_DEPTH = DEPTH_CLEAR / 65536.0;  // 16.16

constexpr const char* VERTEX_SHADER = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 color;
layout(location = 2) in vec2 mapCoord;
uniform mat4 turn;
SHADE out vec4 shade;
out vec2 texCoord;
void main() {
    gl_Position = turn * vec4(position, 1.0);
    shade = color;
    texCoord = mapCoord * (1.0 / 512.0);
}
)";
constexpr const char* COLOR_SHADER = R"(#version 330 core
SHADE in vec4 shade;
out vec4 fragment;
void main() { fragment = shade; }
)";
constexpr const char* TEXTURE_SHADER = R"(#version 330 core
in vec2 texCoord;
uniform sampler2D stripes;
out vec4 fragment;
void main() { fragment = texture(stripes, texCoord); }
)";

enum Program { SMOOTH, FLAT, TEXTURED };
enum Buffer {
    POSITIONS,
    MAP_COORDS,
    VERTEX_COLORS,
    FACE_INDICES,
    LINE_INDICES,
    FLAT_POSITIONS,
    FLAT_COLORS,
    BUFFER_COUNT
};
enum Attribute { POSITION = 0, COLOR = 1, MAP_COORD = 2 };

std::string withShade(const char* source, const char* shade) {
    std::string text = source;
    const size_t at = text.find("SHADE");
    if (at != std::string::npos) text.replace(at, 5, shade);
    return text;
}

std::string compile(GLenum kind, const std::string& source, GLuint& shader) {
    shader = glCreateShader(kind);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) return {};
    char log[512] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    return std::string("a shader did not compile: ") + log;
}

std::string link(const std::string& vertex, const std::string& fragment, GLuint& program) {
    GLuint shaders[2];
    std::string why = compile(GL_VERTEX_SHADER, vertex, shaders[0]);
    if (why.empty()) why = compile(GL_FRAGMENT_SHADER, fragment, shaders[1]);
    if (!why.empty()) return why;
    program = glCreateProgram();
    glAttachShader(program, shaders[0]);
    glAttachShader(program, shaders[1]);
    glLinkProgram(program);
    glDeleteShader(shaders[0]);
    glDeleteShader(shaders[1]);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    return ok ? std::string() : "a program did not link";
}

// The frame's turn and spinlab's projection as one matrix, column-major:
// the turn about x then y by the frame's angle (as spinlab's frame turns),
// then screen x = x * scale + W / 2 and y = y * scale + H / 2 (rows down;
// the peer's row 0 is the first row in memory, as spinlab's), depth z *
// scale + depthOffset, each as GL's -1..1 of the picture.
void turnMatrix(uint32_t frameCounter, float zoom, int width, int height, float out[16]) {
    const FrameView p = frameViewFor(frameCounter, zoom, width, height);
    const double c = p.cos, s = p.sin;
    // turned x = x c + y s^2 - z c s, y = y c + z s, z = x s - y s c + z c^2
    const double turn[3][3] = {{c, s * s, -c * s}, {0, c, s}, {s, -s * c, c * c}};
    const double rowScale[3] = {2.0 * p.scale / width, 2.0 * p.scale / height,
                                p.scale / DEPTH_RANGE};
    const double offset[3] = {2.0 * p.centerX / width - 1.0, 2.0 * p.centerY / height - 1.0,
                              p.depthOffset / DEPTH_RANGE};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            out[col * 4 + row] = static_cast<float>(turn[row][col] * rowScale[row]);
        }
        out[12 + row] = static_cast<float>(offset[row]);
        out[row * 4 + 3] = 0.0f;
    }
    out[15] = 1.0f;
}

// The threads of this process whose name starts with prefix.
int threadsNamed(const char* prefix) {
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return 0;
    int count = 0;
    while (const dirent* task = readdir(tasks)) {
        if (task->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + task->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        count += name.rfind(prefix, 0) == 0;
    }
    closedir(tasks);
    return count;
}

}  // namespace

const char* peerModeName(PeerMode mode) {
    switch (mode) {
        case PeerMode::Flat:
            return "flat";
        case PeerMode::Gouraud:
            return "Gouraud";
        case PeerMode::Stripes:
            return "stripes";
        case PeerMode::Wireframe:
            return "wireframe";
    }
    return "?";
}

uint8_t spinlabModeOf(PeerMode mode) {
    switch (mode) {
        case PeerMode::Flat:
            return MODE_FLAT;
        case PeerMode::Gouraud:
            return MODE_GOURAUD;
        case PeerMode::Stripes:
            return MODE_STRIPES;
        case PeerMode::Wireframe:
            return MODE_WIREFRAME;
    }
    return MODE_FLAT;
}

Peer::~Peer() {
    if (context_) OSMesaDestroyContext(static_cast<OSMesaContext>(context_));
}

std::string Peer::open(int width, int height, int threads) {
    // Read when the context is made; the command line's count wins over
    // the environment's.
    setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 1);
    // A benchmark leaves the user's shader cache alone.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    // GL 3.3 core; the context's own picture (below) is not drawn into.
    // clang-format off
    const int attributes[] = {
        OSMESA_FORMAT, OSMESA_BGRA,
        OSMESA_DEPTH_BITS, 0, OSMESA_STENCIL_BITS, 0, OSMESA_ACCUM_BITS, 0,
        OSMESA_PROFILE, OSMESA_CORE_PROFILE,
        OSMESA_CONTEXT_MAJOR_VERSION, 3, OSMESA_CONTEXT_MINOR_VERSION, 3,
        0};
    // clang-format on
    OSMesaContext context = OSMesaCreateContextAttribs(attributes, nullptr);
    if (!context) return "OSMesa made no GL 3.3 core context";
    context_ = context;
    width_ = width;
    height_ = height;
    // OSMesa's own picture is only where the context lives: the frames go
    // to a framebuffer object of the full size, which the peer keeps to
    // itself, so that glFinish does not also copy the picture out to the
    // caller's memory (which measured slower in large pictures, the same in
    // small ones).
    buffer_.assign(size_t(MIN_PICTURE_SIDE) * MIN_PICTURE_SIDE, 0);
    if (!OSMesaMakeCurrent(context, buffer_.data(), GL_UNSIGNED_BYTE, MIN_PICTURE_SIDE,
                           MIN_PICTURE_SIDE)) {
        return "OSMesa made no context current";
    }
    glGenFramebuffers(1, &framebuffer_);
    glGenRenderbuffers(2, renderbuffers_);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT32, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                              renderbuffers_[0]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                              renderbuffers_[1]);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        return "GL took no " + std::to_string(width) + "x" + std::to_string(height) +
               " picture of 32-bit colour and depth";
    }
    glViewport(0, 0, width, height);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glClearColor(0, 0, 0, 0);
    glClearDepth((SPINLAB_CLEAR_DEPTH + DEPTH_RANGE) / (2.0 * DEPTH_RANGE));
    glDisable(GL_CULL_FACE);
    glDisable(GL_DITHER);

    const char* shades[3] = {"smooth", "flat", ""};
    for (int p = SMOOTH; p <= TEXTURED; ++p) {
        const std::string vertex = withShade(VERTEX_SHADER, shades[p]);
        const std::string fragment =
            withShade(p == TEXTURED ? TEXTURE_SHADER : COLOR_SHADER, shades[p]);
        const std::string why = link(vertex, fragment, programs_[p]);
        if (!why.empty()) return why;
        turnUniform_[p] = glGetUniformLocation(programs_[p], "turn");
    }
    glUseProgram(programs_[TEXTURED]);
    glUniform1i(glGetUniformLocation(programs_[TEXTURED], "stripes"), 0);

    // The clear depth as it reads back, to tell drawn pixels.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glReadPixels(0, 0, 1, 1, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, &clearDepthRead_);
    glFinish();
    return glGetError() == GL_NO_ERROR ? std::string() : "GL refused the set-up";
}

std::string Peer::describe() const {
    return std::string(reinterpret_cast<const char*>(glGetString(GL_RENDERER))) + ", GL " +
           reinterpret_cast<const char*>(glGetString(GL_VERSION));
}

std::string Peer::loadModel() {
    vertices_ = static_cast<int>(renderState.vertexCount);
    faces_ = static_cast<int>(renderState.faceCount);
    if (!buffers_[0]) {
        glGenBuffers(BUFFER_COUNT, buffers_);
        glGenVertexArrays(1, &meshArray_);
        glGenVertexArrays(1, &lineArray_);
        glGenVertexArrays(1, &flatArray_);
        glGenTextures(1, &texture_);
    }
    const size_t faces = size_t(faces_), vertices = size_t(vertices_);
    std::vector<uint32_t> lines(2 * faces);
    std::vector<Vec3> flat(3 * faces);
    for (size_t f = 0; f < faces; ++f) {
        // The wireframe's line of a face: corner 1 to corner 0.
        lines[2 * f] = ModelFaces[3 * f + 1];
        lines[2 * f + 1] = ModelFaces[3 * f];
        for (int i = 0; i < 3; ++i) flat[3 * f + i] = ModelVertices[ModelFaces[3 * f + i]];
    }
    vertexColors_.assign(vertices, 0);
    flatColors_.assign(3 * faces, 0);

    glBindBuffer(GL_ARRAY_BUFFER, buffers_[POSITIONS]);
    glBufferData(GL_ARRAY_BUFFER, vertices * sizeof(Vec3), ModelVertices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, buffers_[MAP_COORDS]);
    glBufferData(GL_ARRAY_BUFFER, vertices * sizeof(MapCoord), SphereCoords.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, buffers_[VERTEX_COLORS]);
    glBufferData(GL_ARRAY_BUFFER, vertices * sizeof(uint32_t), nullptr, GL_DYNAMIC_DRAW);
    // The indexed triangles and the lines read the same vertices.
    for (const unsigned array : {meshArray_, lineArray_}) {
        glBindVertexArray(array);
        glBindBuffer(GL_ARRAY_BUFFER, buffers_[POSITIONS]);
        glVertexAttribPointer(POSITION, 3, GL_FLOAT, GL_FALSE, sizeof(Vec3), nullptr);
        glEnableVertexAttribArray(POSITION);
        glBindBuffer(GL_ARRAY_BUFFER, buffers_[MAP_COORDS]);
        glVertexAttribPointer(MAP_COORD, 2, GL_UNSIGNED_SHORT, GL_FALSE, sizeof(MapCoord), nullptr);
        glEnableVertexAttribArray(MAP_COORD);
        glBindBuffer(GL_ARRAY_BUFFER, buffers_[VERTEX_COLORS]);
        // The colours as spinlab's pixels: blue, green, red, alpha bytes.
        glVertexAttribPointer(COLOR, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(uint32_t), nullptr);
        glEnableVertexAttribArray(COLOR);
    }
    glBindVertexArray(meshArray_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers_[FACE_INDICES]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, 3 * faces * sizeof(uint32_t), ModelFaces.data(),
                 GL_STATIC_DRAW);
    glBindVertexArray(lineArray_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers_[LINE_INDICES]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, lines.size() * sizeof(uint32_t), lines.data(),
                 GL_STATIC_DRAW);
    // The flat mode: each face's own three corners, and its colour on each;
    // the colour is the last corner's (flat interpolation).
    glBindVertexArray(flatArray_);
    glBindBuffer(GL_ARRAY_BUFFER, buffers_[FLAT_POSITIONS]);
    glBufferData(GL_ARRAY_BUFFER, flat.size() * sizeof(Vec3), flat.data(), GL_STATIC_DRAW);
    glVertexAttribPointer(POSITION, 3, GL_FLOAT, GL_FALSE, sizeof(Vec3), nullptr);
    glEnableVertexAttribArray(POSITION);
    glBindBuffer(GL_ARRAY_BUFFER, buffers_[FLAT_COLORS]);
    glBufferData(GL_ARRAY_BUFFER, flatColors_.size() * sizeof(uint32_t), nullptr, GL_DYNAMIC_DRAW);
    glVertexAttribPointer(COLOR, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(uint32_t), nullptr);
    glEnableVertexAttribArray(COLOR);
    glBindVertexArray(0);

    // The stripe texture: 512 x 512, nearest, repeated; its texels in
    // spinlab's pixel layout.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, MAP_SIZE, MAP_SIZE, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                 StripeTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glFinish();
    return glGetError() == GL_NO_ERROR ? std::string() : "GL refused the model";
}

void Peer::stageFrame(PeerMode mode, uint32_t frameCounter, float zoom) {
    if (mode == PeerMode::Stripes) return;
    prepareFrameValues(spinlabModeOf(mode), frameCounter, zoom);
    for (uint32_t f = 0; f < uint32_t(faces_); ++f) {
        if (mode == PeerMode::Flat) {
            const uint32_t color = frameFaceColor(f);
            for (int i = 0; i < 3; ++i) flatColors_[3 * size_t(f) + i] = color;
        } else {
            for (int i = 0; i < 3; ++i) {
                const uint32_t vertex = ModelFaces[3 * size_t(f) + i];
                vertexColors_[vertex] = frameVertexColor(vertex);
            }
        }
    }
}

void Peer::drawFrame(PeerMode mode, uint32_t frameCounter, float zoom) {
    float turn[16];
    turnMatrix(frameCounter, zoom, width_, height_, turn);
    const Program program = mode == PeerMode::Flat      ? FLAT
                            : mode == PeerMode::Stripes ? TEXTURED
                                                        : SMOOTH;
    glUseProgram(programs_[program]);
    glUniformMatrix4fv(turnUniform_[program], 1, GL_FALSE, turn);
    if (mode == PeerMode::Flat) {
        glBindBuffer(GL_ARRAY_BUFFER, buffers_[FLAT_COLORS]);
        glBufferSubData(GL_ARRAY_BUFFER, 0, flatColors_.size() * sizeof(uint32_t),
                        flatColors_.data());
    } else if (mode != PeerMode::Stripes) {
        glBindBuffer(GL_ARRAY_BUFFER, buffers_[VERTEX_COLORS]);
        glBufferSubData(GL_ARRAY_BUFFER, 0, vertexColors_.size() * sizeof(uint32_t),
                        vertexColors_.data());
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    switch (mode) {
        case PeerMode::Flat:
            glBindVertexArray(flatArray_);
            glDrawArrays(GL_TRIANGLES, 0, 3 * faces_);
            break;
        case PeerMode::Gouraud:
        case PeerMode::Stripes:
            glBindVertexArray(meshArray_);
            glDrawElements(GL_TRIANGLES, 3 * faces_, GL_UNSIGNED_INT, nullptr);
            break;
        case PeerMode::Wireframe:
            glBindVertexArray(lineArray_);
            glDrawElements(GL_LINES, 2 * faces_, GL_UNSIGNED_INT, nullptr);
            break;
    }
    glFinish();
    if (!counted_) {
        // The rasterizer threads have started by the first frame.
        counted_ = true;
        const int named = threadsNamed("llvmpipe-");
        rasterizerThreads_ = named > 0 ? named : -1;
    }
}

void Peer::readPicture(std::vector<uint32_t>& color, std::vector<uint8_t>& drawn) const {
    const size_t pixels = size_t(width_) * size_t(height_);
    color.resize(pixels);
    std::vector<uint32_t> depth(pixels);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width_, height_, GL_BGRA, GL_UNSIGNED_BYTE, color.data());
    glReadPixels(0, 0, width_, height_, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, depth.data());
    drawn.resize(pixels);
    for (size_t i = 0; i < pixels; ++i) drawn[i] = depth[i] != clearDepthRead_;
}
