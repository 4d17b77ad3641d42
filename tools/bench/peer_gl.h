// The peer of the peer benchmark: the GL software rasterizer that Debian
// ships, reached through its off-screen API (OSMesa), drawing the scene that
// spinlab draws: the same vertices and faces, the same projection and
// framing, and the per-frame colours spinlab computes for the frame.
//
// What the peer holds in its buffers is uploaded once, when the model is
// given: the positions (and, for the flat mode, the positions three to a
// face), the sphere coordinates, the faces and lines as indices, the stripe
// texture. A frame is the turn as one matrix, the frame's colours (flat,
// Gouraud and wireframe; none for the stripes), a clear, one draw call and
// glFinish.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The four modes the peer draws, each as spinlab's mode of the same name.
enum class PeerMode { Flat, Gouraud, Stripes, Wireframe };
constexpr int PEER_MODE_COUNT = 4;
// "flat", "Gouraud", "stripes", "wireframe"
const char* peerModeName(PeerMode mode);
// Spinlab's mode number of it (frame/modes.h).
uint8_t spinlabModeOf(PeerMode mode);

class Peer {
  public:
    Peer() = default;
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;
    ~Peer();

    // Makes the context and its width x height picture (32-bit colour in
    // spinlab's byte order, 32-bit depth) with `threads` rasterizer threads
    // (LP_NUM_THREADS, set here before the context is made; 0 rasterizes on
    // the calling thread). Empty on success, otherwise why not.
    std::string open(int width, int height, int threads);
    // The renderer and version strings the context reports.
    std::string describe() const;
    // The rasterizer threads the peer started, counted by their names once a
    // frame has been drawn; -1 when none bears the name (another version may
    // name them otherwise).
    int rasterizerThreads() const { return rasterizerThreads_; }

    // Uploads the scene's model as it is now in the mesh arrays (after any
    // fit) and the stripe texture: once per model.
    std::string loadModel();

    // The frame's colours for `mode` from spinlab's own per-frame values
    // (the turn, the vertex and face colours of its frame driver), into the
    // peer's staging arrays; not part of the peer's frame.
    void stageFrame(PeerMode mode, uint32_t frameCounter, float zoom);
    // The peer's frame: the staged colours uploaded, the turn, a full clear,
    // the draw and glFinish. What is timed.
    void drawFrame(PeerMode mode, uint32_t frameCounter, float zoom);

    // The drawn picture, rows top to bottom as spinlab's: colour in
    // spinlab's pixel layout, and whether each pixel's depth was written
    // this frame. Read back through GL (not timed).
    void readPicture(std::vector<uint32_t>& color, std::vector<uint8_t>& drawn) const;

  private:
    void* context_ = nullptr;       // OSMesaContext
    std::vector<uint32_t> buffer_;  // OSMesa's own picture, which nothing draws into
    unsigned framebuffer_ = 0, renderbuffers_[2] = {};  // the picture: colour, depth
    int width_ = 0, height_ = 0;
    int rasterizerThreads_ = -1;
    bool counted_ = false;
    uint32_t clearDepthRead_ = 0;  // the clear depth as glReadPixels returns it
    int faces_ = 0, vertices_ = 0;
    // GL names: programs (smooth, flat, textured), their matrix uniforms,
    // the vertex arrays (indexed triangles, lines, flat triangles), buffers.
    unsigned programs_[3] = {}, turnUniform_[3] = {};
    unsigned meshArray_ = 0, lineArray_ = 0, flatArray_ = 0;
    unsigned buffers_[7] = {};
    unsigned texture_ = 0;
    std::vector<uint32_t> vertexColors_, flatColors_;
};
