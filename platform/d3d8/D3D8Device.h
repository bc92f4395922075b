#pragma once
// The device: Direct3D 8 state kept as Direct3D sees it, turned into OpenGL
// state and a cached GLSL program at each draw.
#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <unordered_map>

#include "D3D8Programs.h"
#include "D3D8Resources.h"

namespace d3d8 {

// The OpenGL state the device has set in its context, so that a draw calls
// OpenGL only for what changed. Every field starts unknown.
struct GlShadow {
    static constexpr GLuint kUnknown = ~0u;
    template <std::size_t N>
    static constexpr std::array<GLuint, N> Unknown() {
        std::array<GLuint, N> names{};
        for (GLuint& name : names) name = kUnknown;
        return names;
    }
    struct Attribute {
        int enabled = -1;
        GLuint buffer = kUnknown;
        GLint size = 0;
        GLenum type = 0;
        GLboolean normalised = GL_FALSE;
        GLsizei stride = 0;
        const void* pointer = nullptr;
    };
    GLuint program = kUnknown;
    std::array<GLint, 4> viewport{-1, -1, -1, -1};
    std::array<double, 2> depthRange{-1.0, -1.0};
    int depthTest = -1, depthMask = -1, blend = -1, cull = -1, stencil = -1, colorMask = -1, points = -1;
    GLenum depthFunc = kUnknown, frontFace = kUnknown, cullFace = kUnknown, polygonMode = kUnknown;
    std::array<GLenum, 2> blendFunc{kUnknown, kUnknown};
    std::array<GLuint, 3> stencilFunc{kUnknown, kUnknown, kUnknown};
    std::array<GLenum, 3> stencilOp{kUnknown, kUnknown, kUnknown};
    long long stencilWriteMask = -1;
    GLenum activeUnit = kUnknown;
    std::array<GLuint, D3DMAX_STAGES> textures = Unknown<D3DMAX_STAGES>();
    GLuint vertexArray = kUnknown;
    // The element buffer is state of the bound vertex array object.
    GLuint arrayBuffer = kUnknown, elementBuffer = kUnknown;
    std::array<Attribute, 6> attributes{};
};

// Where a draw's vertices are: a buffer's bytes, or client memory when `buffer` is null.
struct DrawVertices {
    BufferStore* buffer;
    std::uintptr_t at;  // the address in client memory, or the offset into the buffer's bytes
    UINT stride;
    UINT bytes;  // from `at` to the end of the vertices
};

struct DrawIndices {
    BufferStore* buffer;
    UINT first;
};

// Where a draw reads a buffer's bytes: the buffer object and the offset in it
// of the first byte read; `ring` is set where that object is a streaming
// ring's store, which holds a copy of them.
struct DrawSource {
    GLuint object = 0;
    std::uintptr_t at = 0;
    StreamRing* ring = nullptr;
};

class Device final : public Counted<IDirect3DDevice8> {
public:
    Device(HWND window, HDC dc, HGLRC context, const D3DPRESENT_PARAMETERS& parameters);
    ~Device() override;

    HRESULT TestCooperativeLevel() override;
    HRESULT GetDeviceCaps(D3DCAPS8* caps) override;
    HRESULT GetDisplayMode(D3DDISPLAYMODE* mode) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override;
    HRESULT Present(const void* source, const void* dest, HWND window, const void* dirty) override;
    HRESULT GetRenderTarget(IDirect3DSurface8** surface) override;
    HRESULT CopyRects(IDirect3DSurface8* source, const void* rects, UINT count, IDirect3DSurface8* dest,
                      const void* points) override;
    void SetGammaRamp(DWORD flags, const D3DGAMMARAMP* ramp) override;
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, DWORD format, DWORD pool,
                          IDirect3DTexture8** texture) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, DWORD pool,
                               IDirect3DVertexBuffer8** buffer) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, DWORD format, DWORD pool,
                              IDirect3DIndexBuffer8** buffer) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const void* rects, DWORD flags, D3DCOLOR color, float z,
                  DWORD stencil) override;
    HRESULT SetTransform(DWORD state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(DWORD state, D3DMATRIX* matrix) override;
    HRESULT SetViewport(const D3DVIEWPORT8* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT8* viewport) override;
    HRESULT SetMaterial(const D3DMATERIAL8* material) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT8* light) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT SetRenderState(DWORD state, DWORD value) override;
    HRESULT GetRenderState(DWORD state, DWORD* value) override;
    HRESULT BeginStateBlock() override;
    HRESULT EndStateBlock(DWORD* handle) override;
    HRESULT ApplyStateBlock(DWORD handle) override;
    HRESULT CaptureStateBlock(DWORD handle) override;
    HRESULT DeleteStateBlock(DWORD handle) override;
    HRESULT SetTexture(DWORD stage, IDirect3DTexture8* texture) override;
    HRESULT SetTextureStageState(DWORD stage, DWORD type, DWORD value) override;
    HRESULT GetTextureStageState(DWORD stage, DWORD type, DWORD* value) override;
    HRESULT DrawPrimitive(DWORD type, UINT startVertex, UINT primitiveCount) override;
    HRESULT DrawIndexedPrimitive(DWORD type, UINT minIndex, UINT vertexCount, UINT startIndex,
                                 UINT primitiveCount) override;
    HRESULT DrawPrimitiveUP(DWORD type, UINT primitiveCount, const void* data, UINT stride) override;
    HRESULT SetVertexShader(DWORD fvf) override;
    HRESULT CreatePixelShader(const DWORD* function, DWORD* handle) override;
    HRESULT SetPixelShader(DWORD handle) override;
    HRESULT DeletePixelShader(DWORD handle) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer8* buffer, UINT baseVertexIndex) override;

    // Makes the device's context current and reads the drawable's size.
    void Use();
    void MakeCurrent();
    // A resource going away leaves every place that names it.
    void Forget(const void* resource);
    // The context was remade: what the shadow, the buffers, textures and
    // programs knew of the old one is gone, and is made again on use.
    void ContextChanged();
    // Deletes the buffer's OpenGL objects and drops them from the shadow: their
    // names may be given out again. `target`: what the buffer holds, vertices
    // (GL_ARRAY_BUFFER) or indices.
    void DeleteBuffer(BufferStore& buffer, GLenum target);
    void DeleteTexture(Texture& texture);
    UINT ProgramCount() const { return static_cast<UINT>(programs_.size()); }
    // Fences of presented frames not yet seen signalled; never more than kMaxFences.
    std::size_t PendingFences() const { return fences_.size(); }
    static constexpr std::size_t kMaxFences = 8;
    // The streaming ring of vertices (GL_ARRAY_BUFFER) or of indices.
    const StreamRing& Ring(GLenum target) const {
        return target == GL_ARRAY_BUFFER ? vertexRing_ : indexRing_;
    }
    StreamRing& Ring(GLenum target) { return target == GL_ARRAY_BUFFER ? vertexRing_ : indexRing_; }

    int backWidth = 0;
    int backHeight = 0;

private:
    void SetDefaultStates();
    // Draws and presents on another window from now on; false when it has no device context.
    bool MoveToWindow(HWND window);
    void ApplySwapInterval();
    // A fence after the frame just shown, then the fences polled without waiting.
    void FenceFrame();
    void PollFences();
    // Whether a draw of `frame` (0: none) may still be running in the driver.
    bool InFlight(std::uint64_t frame) const { return frame > doneFrame_; }
    // Whether a draw still in the driver may read the buffer's object (or its
    // place in a shared store): without fences, only a draw of this frame, as
    // the driver orders a write after the draws of earlier frames.
    bool ObjectInUse(const BufferStore& b) const {
        return b.generation == generation_ && (fenced_ ? InFlight(b.drawnFrame) : b.drawnFrame == frame_);
    }
    // Sets the OpenGL state and program of a draw of that vertex format.
    bool Prepare(DWORD type, DWORD fvf);
    // What decides the program of a draw under the current states.
    ProgramKey DrawKey(DWORD type, DWORD fvf) const;
    // The key's program, linked on first use; null when it does not link.
    Program* ProgramFor(const ProgramKey& key);
    void SetUniforms(Program& p, const ProgramKey& key);
    void BindStageTextures(const ProgramKey& key);
    void BindTexture(DWORD unit, Texture& texture);
    // Viewport, depth, blending, culling, fill, colour mask and stencil.
    void SetRasterStates();
    // Where a draw reads the bytes [begin, end) of the buffer, the one answer
    // for vertices (`target` GL_ARRAY_BUFFER) and indices: the buffer's
    // object, made or placed in a shared store first where it has none in
    // this context (all of its bytes go there), and given its pending bytes
    // before the draw. Where the driver has shared stores (and with them the
    // rings), a draw in flight may read the object and some of those bytes
    // are pending, the ring's copy of the whole range instead, or, where the
    // draw reads none of them, the object, the bytes waiting for a draw that
    // does; without shared stores the write waits for the draws in flight.
    // Every byte sent goes through BufferStore::ToDriver.
    DrawSource SourceOf(BufferStore& buffer, GLenum target, UINT begin, UINT end, UINT align);
    // The buffer's object in this context, or the shared store that holds its
    // place: made where it has none, a buffer object of its own from all the bytes.
    GLuint HomeOf(BufferStore& buffer, GLenum target);
    // The pending bytes into the buffer's object, bound to `target`.
    void WritePending(BufferStore& buffer, GLenum target);
    // Where the ring holds the bytes [begin, end) of the buffer, `*at`: copied
    // to free space at a multiple of `align`, unless a draw of this frame
    // copied them since they last changed, `begin` a multiple of `align` into
    // that copy, which lies as that draw aligned it; false when the driver
    // gave the ring no store. An index buffer's bytes that the copy sends and
    // its object holds otherwise become pending.
    bool CopyToRing(StreamRing& ring, GLenum target, BufferStore& buffer, UINT begin, UINT end, UINT align, UINT* at);
    // A new store of `size` bytes for the ring. The old one is deleted, and
    // left by the driver to the draws that read it, with its layouts' vertex array objects.
    bool MakeRing(StreamRing& ring, GLenum target, UINT size);
    // Returns the draw's first vertex in what is bound.
    GLint BindVertices(const DrawVertices& vertices, DWORD fvf, const DrawSource& source);
    // A buffer's vertices through a vertex array object whose attributes are
    // set only when the layout changes: the shared store's or the ring's
    // object for the layout, or the buffer's own; false when the driver made no object.
    bool BindBufferVertices(const DrawVertices& vertices, DWORD fvf, const DrawSource& source, GLint* first);
    // Binds the vertex array object `array` names, or object 0 for null.
    void BindVertexArray(BufferStore::Array* array);
    // Deletes a vertex array object of this context.
    void DeleteVertexArray(BufferStore::Array& array);
    HRESULT Draw(DWORD type, UINT primitiveCount, const DrawVertices& vertices, const DrawIndices* indices);
    // Places a small buffer that has no object yet in a shared store.
    void Share(BufferStore& buffer, GLenum target);
    // Deletes a buffer object of this context bound to `target` at times, and
    // forgets what the shadow knows of it.
    void DeleteBufferObject(GLuint* name, GLenum target);
    // Gives the buffer's place back to its store.
    void Unshare(BufferStore& buffer);
    // The driver lost the bytes of the store bound to `target`: every buffer
    // placed in it is written there again whole from the bytes it keeps.
    void WriteStoreAgain(SharedStore& store, GLenum target);

    // OpenGL calls through the shadow: each only when the value changes.
    void UseProgram(GLuint program);
    void Switch(int& shadow, GLenum capability, bool on);
    void ActiveUnit(DWORD unit);
    void BindBuffer(GLenum target, GLuint name);
    void SetColorMask(DWORD mask);
    void SetDepthMask(bool on);
    void SetStencilWriteMask(DWORD mask);
    // The texture slots of a state block, counted in `textureBlocks_` (+1) or no longer (-1).
    void CountBlockTextures(DWORD handle, const StateBlock& block, int step);
    // The handle's block as its own, out of the shared blocks, so that it can be changed.
    StateBlock& OwnBlock(std::shared_ptr<StateBlock>& block);
    void Unshare(StateBlock& block);

    HWND window_;
    HDC dc_;
    HGLRC context_;
    D3DPRESENT_PARAMETERS parameters_;
    std::array<DWORD, D3DRS_COUNT> renderStates_{};
    std::array<std::array<DWORD, D3DTSS_COUNT>, D3DMAX_STAGES> stageStates_{};
    std::array<IDirect3DTexture8*, D3DMAX_STAGES> textures_{};
    std::array<D3DLIGHT8, D3DMAX_LIGHTS> lights_{};
    std::array<BOOL, D3DMAX_LIGHTS> lightEnabled_{};
    D3DMATRIX world_{}, view_{}, projection_{};
    D3DVIEWPORT8 viewport_{};
    D3DMATERIAL8 material_{};
    DWORD fvf_ = 0;
    VertexBuffer* stream_ = nullptr;
    UINT streamStride_ = 0;
    IndexBuffer* indices_ = nullptr;
    UINT baseVertex_ = 0;
    StateBlock* recording_ = nullptr;
    // Blocks recorded with the same settings share one copy, so that the
    // blocks of many alike objects are applied from the same few bytes; a
    // block that Capture changes gets its own copy first.
    std::unordered_map<DWORD, std::shared_ptr<StateBlock>> blocks_;
    std::unordered_multimap<std::size_t, std::weak_ptr<StateBlock>> sharedBlocks_;
    // For each texture a state block names, the block's handle once per slot
    // naming it, so that a texture going away visits only those blocks.
    std::unordered_map<const void*, std::multiset<DWORD>> textureBlocks_;
    DWORD nextBlock_ = 1;
    std::map<ProgramKey::Packed, Program> programs_;
    // The programs of the last draws, latest first: draws that take turns
    // between a few programs find theirs without a search of the cache.
    struct RecentProgram {
        const ProgramKey::Packed* key = nullptr;
        Program* program = nullptr;
    };
    std::array<RecentProgram, 4> recentPrograms_{};
    std::vector<BYTE> readBack_;
    std::map<DWORD, std::string> pixelShaders_;  // GLSL bodies
    DWORD pixelShader_ = 0;
    DWORD nextPixelShader_ = 1;
    GlShadow shadow_;
    HGLRC shadowContext_ = nullptr;  // the context the shadow and GL objects belong to
    bool vertexArrays_ = false;  // the driver has vertex array objects
    bool shareStores_ = false;  // ... and draws with a base vertex, which shared stores need
    std::vector<std::unique_ptr<SharedStore>> vertexStores_, indexStores_;
    // Made with the device (again at first use in a context made anew); used
    // where the shared stores are.
    StreamRing vertexRing_, indexRing_;
    bool bufferStorage_ = false;  // the driver has buffer storage: the rings stay mapped
    BufferStore::Array* boundArray_ = nullptr;  // what is known of the bound vertex array object; null for object 0
    // Counts index buffers deleted: an element binding known from before may name a deleted buffer.
    std::uint64_t elementsEpoch_ = 1;
    BufferStore::Array zeroArray_;  // what is known of vertex array object 0's element binding
    unsigned generation_ = 1;
    std::uint64_t frame_ = 1;  // counts presented frames
    // A fence after each presented frame, oldest first: a frame's draws are
    // done once its fence, or a later one, has signalled. A driver queues
    // frames as it likes, so no count of frames tells that.
    struct FrameFence {
        std::uint64_t frame;
        GLsync sync;
    };
    std::deque<FrameFence> fences_;
    std::uint64_t doneFrame_ = 0;  // every draw of this frame and before is done
    // The driver has fences; without them no write skips the driver's wait.
    bool fenced_ = false;
};

}  // namespace d3d8
