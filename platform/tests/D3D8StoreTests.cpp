// The places the Direct3D 8 layer gives small buffers in shared buffer
// objects, and the writes into them while presented frames may read them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "../d3d8/D3D8Device.h"
#include "WindowTestKit.h"

namespace {

using d3d8::SharedStore;
using d3d8::StreamRing;
using Runs = std::map<UINT, UINT>;

TEST(D3D8SharedStore, TakesAlignedPlacesAndGivesThemBackWhole) {
    SharedStore store;
    const struct Step {
        const char* label;
        UINT bytes, align;
        UINT at;  // where the place starts
    } steps[] = {{"the first place starts the store", 10, 4, 0},
                 {"a vertex size that is no power of two", 48, 24, 24},
                 {"the gap left by the alignment", 8, 4, 12},
                 {"the first run that holds it", 4, 4, 20}};
    std::vector<UINT> taken;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.label);
        UINT at = 0;
        ASSERT_TRUE(store.Take(s.bytes, s.align, &at));
        EXPECT_EQ(at, s.at);
        taken.push_back(at);
    }
    EXPECT_EQ(store.free, (Runs{{10, 2}, {72, SharedStore::kSize - 72}}));
    UINT at = 0;
    EXPECT_FALSE(store.Take(SharedStore::kSize - 71, 4, &at)) << "no run holds it";
    // Given back out of order, the runs join into the whole store again.
    store.Give(taken[1], 48);
    store.Give(taken[3], 4);
    store.Give(taken[0], 10);
    EXPECT_EQ(store.free, (Runs{{0, 12}, {20, SharedStore::kSize - 20}}));
    store.Give(taken[2], 8);
    EXPECT_EQ(store.free, (Runs{{0, SharedStore::kSize}}));
}

TEST(D3D8SharedStore, AHeldPlaceIsFreeOnlyOnceItsFrameIsDone) {
    SharedStore store;
    UINT at = 0;
    ASSERT_TRUE(store.Take(SharedStore::kSize, 4, &at));
    store.held.push_back({5, 0, 64});
    store.Reclaim(4);
    EXPECT_TRUE(store.free.empty());
    store.Reclaim(5);
    EXPECT_EQ(store.free, (Runs{{0, 64}}));
    EXPECT_TRUE(store.held.empty());
}

// A ring of 1000 bytes: space goes round in order, runs of one frame join,
// and space is free again only once the frame that took it is done.
TEST(D3D8StreamRing, HandsOutSpaceInOrderAndFreesItOnlyOnceItsFrameIsDone) {
    StreamRing ring;
    ring.size = 1000;
    const struct Step {
        const char* label;
        std::uint64_t done;  // the frames done before the step
        std::uint64_t frame;
        UINT bytes, align;
        bool taken;
        UINT at;
        std::size_t runs;  // runs taken after the step
    } steps[] = {{"the first space starts the store", 0, 1, 300, 4, true, 0, 1},
                 {"a vertex size that is no power of two, in the same run", 0, 1, 100, 24, true, 312, 1},
                 {"the next frame", 0, 2, 500, 4, true, 412, 2},
                 {"past the end, and the start still read", 0, 2, 100, 4, false, 0, 2},
                 {"round to the start once the first frame is done", 1, 3, 100, 4, true, 0, 2},
                 {"up to the oldest space taken", 1, 3, 300, 4, true, 100, 2},
                 {"into the oldest space taken", 1, 3, 20, 4, false, 0, 2},
                 {"the whole store once every frame is done", 3, 4, 1000, 4, true, 0, 1},
                 {"more than the store", 4, 5, 1001, 4, false, 0, 0}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.label);
        ring.Reclaim(s.done);
        UINT at = 0;
        EXPECT_EQ(ring.Take(s.bytes, s.align, s.frame, &at), s.taken);
        if (s.taken) {
            EXPECT_EQ(at, s.at);
        }
        EXPECT_EQ(ring.taken.size(), s.runs);
    }
}

// What the layer asks OpenGL to write into buffer objects, seen through
// GLEW's entry points, which the fixture replaces.
struct Write {
    GLuint buffer;
    GLintptr at;
    GLsizeiptr bytes;
    bool unsynchronised;
};
std::vector<Write> g_writes;
// The stores the layer makes for buffer objects: the object and the store's size.
struct Made {
    GLuint buffer;
    GLsizeiptr bytes;
};
std::vector<Made> g_made;
PFNGLMAPBUFFERRANGEPROC g_map = nullptr;
PFNGLBUFFERSUBDATAPROC g_subData = nullptr;
PFNGLUNMAPBUFFERPROC g_unmap = nullptr;
PFNGLBUFFERDATAPROC g_data = nullptr;
// The buffer and vertex array objects the layer made and has not deleted
// since the hooks were set.
long g_liveBuffers = 0, g_liveArrays = 0;
// That many next glGenBuffers calls hand out no name, as a driver out of memory may.
int g_failGens = 0;
// Set, the next glGenBuffers call hands out this name, as a driver may give
// out a deleted object's name again.
GLuint g_handBack = 0;
PFNGLGENBUFFERSPROC g_genBuffers = nullptr;
PFNGLDELETEBUFFERSPROC g_deleteBuffers = nullptr;
PFNGLGENVERTEXARRAYSPROC g_genArrays = nullptr;
PFNGLDELETEVERTEXARRAYSPROC g_deleteArrays = nullptr;
// Set, a mapping hands out memory of its own, and the unmap clears the whole
// buffer object and reports its bytes lost.
bool g_loseMaps = false;
std::vector<BYTE> g_lost;

GLuint Bound(GLenum target) {
    GLint name = 0;
    glGetIntegerv(target == GL_ARRAY_BUFFER ? GL_ARRAY_BUFFER_BINDING : GL_ELEMENT_ARRAY_BUFFER_BINDING, &name);
    return static_cast<GLuint>(name);
}

void* GLAPIENTRY RecordMap(GLenum target, GLintptr at, GLsizeiptr bytes, GLbitfield access) {
    g_writes.push_back({Bound(target), at, bytes, (access & GL_MAP_UNSYNCHRONIZED_BIT) != 0});
    void* mapped = g_map(target, at, bytes, access);
    if (!g_loseMaps || !mapped) return mapped;
    g_lost.assign(static_cast<std::size_t>(bytes), 0);
    return g_lost.data();
}

GLboolean GLAPIENTRY RecordUnmap(GLenum target) {
    const GLboolean kept = g_unmap(target);
    if (!g_loseMaps) return kept;
    // What the driver may do: the whole buffer object's bytes are lost, not only the range mapped.
    GLint size = 0;
    glGetBufferParameteriv(target, GL_BUFFER_SIZE, &size);
    g_lost.assign(static_cast<std::size_t>(size), 0);
    g_subData(target, 0, size, g_lost.data());
    return GL_FALSE;
}

void GLAPIENTRY RecordSubData(GLenum target, GLintptr at, GLsizeiptr bytes, const void* data) {
    g_writes.push_back({Bound(target), at, bytes, false});
    g_subData(target, at, bytes, data);
}

void GLAPIENTRY RecordData(GLenum target, GLsizeiptr bytes, const void* data, GLenum usage) {
    g_made.push_back({Bound(target), bytes});
    g_data(target, bytes, data, usage);
}

long Named(GLsizei n, const GLuint* names) {
    return static_cast<long>(std::count_if(names, names + n, [](GLuint name) { return name != 0; }));
}

void GLAPIENTRY CountGenBuffers(GLsizei n, GLuint* names) {
    if (g_failGens > 0) {
        --g_failGens;
        std::fill(names, names + n, 0u);
        return;
    }
    if (g_handBack && n == 1) {
        names[0] = std::exchange(g_handBack, 0u);
        ++g_liveBuffers;
        return;
    }
    g_genBuffers(n, names);
    g_liveBuffers += Named(n, names);
}

void GLAPIENTRY CountDeleteBuffers(GLsizei n, const GLuint* names) {
    g_liveBuffers -= Named(n, names);
    g_deleteBuffers(n, names);
}

void GLAPIENTRY CountGenArrays(GLsizei n, GLuint* names) {
    g_genArrays(n, names);
    g_liveArrays += Named(n, names);
}

void GLAPIENTRY CountDeleteArrays(GLsizei n, const GLuint* names) {
    g_liveArrays -= Named(n, names);
    g_deleteArrays(n, names);
}

// A buffer's bytes in OpenGL: the buffer object and where they lie in it.
struct Place {
    GLuint buffer;
    GLintptr at;
    GLsizeiptr bytes;
    bool Overlaps(GLuint b, GLintptr from, GLsizeiptr size) const {
        return b == buffer && from < at + bytes && at < from + size;
    }
};

struct RhwVertex {
    float x, y, z, rhw;
    DWORD colour;
};
constexpr DWORD kRhwDiffuse = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
constexpr int kSize = 64;
constexpr DWORD kRed = 0xFFFF0000, kGreen = 0xFF00FF00;

// A device of the layer on a window of its own, its buffer writes recorded.
class D3D8Fences : public kit::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        g_D3D8TestHooks = D3D8TestHooks{};
        direct3d_ = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(direct3d_, nullptr);
    }

    void TearDown() override {
        Unload();
        if (direct3d_) direct3d_->Release();
        g_D3D8TestHooks = D3D8TestHooks{};
        WindowTest::TearDown();
    }

    // A device under the hooks as set now; GLEW's entry points are set again by it.
    void Load() {
        const HWND window = Create(kit::kWindowedFixed, kSize, kSize);
        ASSERT_NE(window, nullptr);
        D3DPRESENT_PARAMETERS parameters{};
        parameters.BackBufferWidth = parameters.BackBufferHeight = kSize;
        parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
        parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
        parameters.hDeviceWindow = window;
        parameters.Windowed = TRUE;
        ASSERT_EQ(direct3d_->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                          &parameters, &d),
                  D3D_OK);
        g_map = __glewMapBufferRange;
        g_subData = __glewBufferSubData;
        g_unmap = __glewUnmapBuffer;
        g_data = __glewBufferData;
        g_genBuffers = __glewGenBuffers;
        g_deleteBuffers = __glewDeleteBuffers;
        g_genArrays = __glewGenVertexArrays;
        g_deleteArrays = __glewDeleteVertexArrays;
        __glewMapBufferRange = RecordMap;
        __glewBufferSubData = RecordSubData;
        __glewUnmapBuffer = RecordUnmap;
        __glewBufferData = RecordData;
        __glewGenBuffers = CountGenBuffers;
        __glewDeleteBuffers = CountDeleteBuffers;
        if (g_genArrays) __glewGenVertexArrays = CountGenArrays;
        if (g_deleteArrays) __glewDeleteVertexArrays = CountDeleteArrays;
        g_liveBuffers = g_liveArrays = 0;
        g_failGens = 0;
        g_handBack = 0;
        g_writes.clear();
        g_made.clear();
        g_loseMaps = false;
        d->SetRenderState(D3DRS_LIGHTING, FALSE);
        d->SetRenderState(D3DRS_ZENABLE, FALSE);
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        d->SetVertexShader(kRhwDiffuse);
    }

    void Unload() {
        if (g_map) __glewMapBufferRange = g_map;
        if (g_subData) __glewBufferSubData = g_subData;
        if (g_unmap) __glewUnmapBuffer = g_unmap;
        if (g_data) __glewBufferData = g_data;
        if (g_genBuffers) __glewGenBuffers = g_genBuffers;
        if (g_deleteBuffers) __glewDeleteBuffers = g_deleteBuffers;
        if (g_genArrays) __glewGenVertexArrays = g_genArrays;
        if (g_deleteArrays) __glewDeleteVertexArrays = g_deleteArrays;
        g_map = nullptr;
        g_subData = nullptr;
        g_unmap = nullptr;
        g_data = nullptr;
        g_genBuffers = nullptr;
        g_deleteBuffers = nullptr;
        g_genArrays = nullptr;
        g_deleteArrays = nullptr;
        if (d) d->Release();
        d = nullptr;
    }

    // A full-window quad's vertices in a buffer of their own.
    IDirect3DVertexBuffer8* Quad(DWORD colour) {
        IDirect3DVertexBuffer8* vb = nullptr;
        EXPECT_EQ(d->CreateVertexBuffer(4 * sizeof(RhwVertex), 0, kRhwDiffuse, D3DPOOL_SYSTEMMEM, &vb), D3D_OK);
        if (vb) Colour(vb, colour);
        return vb;
    }

    static void Colour(IDirect3DVertexBuffer8* vb, DWORD colour) {
        BYTE* p = nullptr;
        ASSERT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
        const float s = kSize;
        const RhwVertex v[4] = {{0, 0, 0.5f, 1, colour}, {s, 0, 0.5f, 1, colour}, {0, s, 0.5f, 1, colour},
                                {s, s, 0.5f, 1, colour}};
        std::memcpy(p, v, sizeof v);
        vb->Unlock();
    }

    // Draws the quad and reads the window's middle back.
    DWORD Draw(IDirect3DVertexBuffer8* vb) {
        d->SetStreamSource(0, vb, sizeof(RhwVertex));
        EXPECT_EQ(d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
        d->SetStreamSource(0, nullptr, 0);
        BYTE bgra[4] = {};
        glReadPixels(kSize / 2, kSize / 2, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, bgra);
        return static_cast<DWORD>(bgra[2]) << 16 | static_cast<DWORD>(bgra[1]) << 8 | bgra[0];
    }

    void Present() {
        ASSERT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    }

    template <class Buffer>
    static Place PlaceOf(Buffer* buffer) {
        const auto& b = *static_cast<const d3d8::BufferStore*>(static_cast<const d3d8::BufferOf<Buffer>*>(buffer));
        return {b.shared ? b.shared->name : b.name, static_cast<GLintptr>(b.place),
                static_cast<GLsizeiptr>(b.data.size())};
    }

    // The window's colour at the middle of its left and of its right half.
    struct Halves {
        DWORD left, right;
        bool operator==(const Halves&) const = default;
    };
    static Halves ReadHalves() {
        const auto at = [](int x) {
            BYTE bgra[4] = {};
            glReadPixels(x, kSize / 2, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, bgra);
            return static_cast<DWORD>(bgra[2]) << 16 | static_cast<DWORD>(bgra[1]) << 8 | bgra[0];
        };
        return {at(kSize / 4), at(kSize * 3 / 4)};
    }

    // The six vertices of a triangle list over the left (0) or right (1) half, from vertex `first`.
    static void PutHalf(IDirect3DVertexBuffer8* vb, UINT first, int half, DWORD colour, DWORD flags = 0) {
        BYTE* p = nullptr;
        ASSERT_EQ(vb->Lock(first * sizeof(RhwVertex), 6 * sizeof(RhwVertex), &p, flags), D3D_OK);
        const float x0 = half * kSize / 2.0f, x1 = x0 + kSize / 2.0f, h = kSize;
        const RhwVertex v[6] = {{x0, 0, 0.5f, 1, colour}, {x1, 0, 0.5f, 1, colour}, {x0, h, 0.5f, 1, colour},
                                {x0, h, 0.5f, 1, colour}, {x1, 0, 0.5f, 1, colour}, {x1, h, 0.5f, 1, colour}};
        std::memcpy(p, v, sizeof v);
        vb->Unlock();
    }

    // A buffer of `bytes` whose first twelve vertices are a triangle list over
    // the left half in `left` and over the right half in `right`.
    IDirect3DVertexBuffer8* TwoHalves(DWORD left, DWORD right, UINT bytes = 12 * sizeof(RhwVertex)) {
        IDirect3DVertexBuffer8* vb = nullptr;
        EXPECT_EQ(d->CreateVertexBuffer(bytes, 0, kRhwDiffuse, D3DPOOL_SYSTEMMEM, &vb), D3D_OK);
        if (vb) {
            PutHalf(vb, 0, 0, left);
            PutHalf(vb, 6, 1, right);
        }
        return vb;
    }

    // Draws `triangles` triangles of the list from vertex 0 of the buffer.
    Halves DrawList(IDirect3DVertexBuffer8* vb, UINT triangles) {
        d->SetStreamSource(0, vb, sizeof(RhwVertex));
        EXPECT_EQ(d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, triangles), D3D_OK);
        d->SetStreamSource(0, nullptr, 0);
        return ReadHalves();
    }

    static UINT IndexSize(IDirect3DIndexBuffer8* ib) { return static_cast<d3d8::IndexBuffer*>(ib)->IndexSize(); }

    // Six indices counting up from `from`, from index `first` of the buffer, in its index format.
    static void PutIndices(IDirect3DIndexBuffer8* ib, UINT first, DWORD from, DWORD flags = 0) {
        const UINT size = IndexSize(ib);
        BYTE* p = nullptr;
        ASSERT_EQ(ib->Lock(first * size, 6 * size, &p, flags), D3D_OK);
        for (DWORD i = 0; i < 6; ++i) {
            const DWORD index = from + i;
            const WORD index16 = static_cast<WORD>(index);
            if (size == 2) {
                std::memcpy(p + i * 2, &index16, 2);
            } else {
                std::memcpy(p + i * 4, &index, 4);
            }
        }
        ib->Unlock();
    }

    // `count` indices from index `first` as the buffer's object holds them.
    static std::vector<DWORD> HeldIndices(IDirect3DIndexBuffer8* ib, UINT first, UINT count) {
        const Place place = PlaceOf(ib);
        const UINT size = IndexSize(ib);
        std::vector<BYTE> bytes(std::size_t{count} * size);
        glBindBuffer(GL_COPY_READ_BUFFER, place.buffer);
        glGetBufferSubData(GL_COPY_READ_BUFFER, place.at + GLintptr{first} * size,
                           static_cast<GLsizeiptr>(bytes.size()), bytes.data());
        glBindBuffer(GL_COPY_READ_BUFFER, 0);
        std::vector<DWORD> indices(count);
        for (UINT i = 0; i < count; ++i) {
            if (size == 2) {
                WORD index16 = 0;
                std::memcpy(&index16, bytes.data() + i * 2, 2);
                indices[i] = index16;
            } else {
                std::memcpy(&indices[i], bytes.data() + i * 4, 4);
            }
        }
        return indices;
    }

    // The buffers of the tests of indices past the vertices: TwoHalves in red
    // and green, and an index buffer of `bytes` whose first 192 indices, three
    // runs of 64, name the left half's vertices, six after six. False where
    // either is missing.
    bool LeftHalfIndices(IDirect3DVertexBuffer8*& vb, IDirect3DIndexBuffer8*& ib, UINT bytes, DWORD format) {
        vb = TwoHalves(kRed, kGreen);
        EXPECT_EQ(d->CreateIndexBuffer(bytes, 0, format, D3DPOOL_SYSTEMMEM, &ib), D3D_OK);
        if (!vb || !ib) return false;
        for (UINT i = 0; i < 192; i += 6) PutIndices(ib, i, 0);
        return true;
    }

    // Releases the buffers, which the test holds the last references to.
    static void ReleaseBuffers(IDirect3DVertexBuffer8*& vb, IDirect3DIndexBuffer8*& ib) {
        EXPECT_EQ(ib->Release(), 0u);
        EXPECT_EQ(vb->Release(), 0u);
        ib = nullptr;
        vb = nullptr;
    }

    // Draws `triangles` triangles of the list through the indices from index `first`.
    HRESULT TryDrawIndexed(IDirect3DVertexBuffer8* vb, IDirect3DIndexBuffer8* ib, UINT vertices, UINT first,
                           UINT triangles) {
        d->SetStreamSource(0, vb, sizeof(RhwVertex));
        d->SetIndices(ib, 0);
        const HRESULT drawn = d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, vertices, first, triangles);
        d->SetIndices(nullptr, 0);
        d->SetStreamSource(0, nullptr, 0);
        return drawn;
    }

    // The same from index 0, which must draw: what it drew.
    Halves DrawIndexed(IDirect3DVertexBuffer8* vb, IDirect3DIndexBuffer8* ib, UINT vertices, UINT triangles) {
        EXPECT_EQ(TryDrawIndexed(vb, ib, vertices, 0, triangles), D3D_OK);
        return ReadHalves();
    }

    // The fences signal: every frame drawn so far is done.
    void Signal() {
        g_D3D8TestHooks.holdFences = FALSE;
        glFinish();
        Present();
        glFinish();
        Present();
    }

    const d3d8::Device& Layer() const { return *static_cast<const d3d8::Device*>(d); }

    // Releases the buffer and makes another of the same size and format in
    // its memory, as an allocator may; the sanitizers' allocator holds freed
    // memory back, so the test places it there itself.
    template <class Buffer>
    static Buffer* MakeAgainInItsPlace(Buffer* buffer) {
        auto* old = static_cast<d3d8::BufferOf<Buffer>*>(buffer);
        d3d8::Device* device = old->device;
        const std::size_t bytes = old->data.size();
        const DWORD format = old->format;
        const std::size_t runs = old->runHighest.size();
        device->AddRef();  // the old buffer's reference goes with it
        old->~BufferOf();
        auto* made = new (old) d3d8::BufferOf<Buffer>(device);
        device->Release();
        made->data.assign(bytes, 0);
        made->format = format;
        made->runHighest.assign(runs, 0);
        if (runs) made->sent.assign(bytes, 0);  // an index buffer's bytes as sent, as CreateIndexBuffer makes them
        return made;
    }

    IDirect3DDevice8* d = nullptr;

private:
    IDirect3D8* direct3d_ = nullptr;
};

// Buffers drawn in a frame whose fence has not signalled, however many frames
// were presented since, are written through synchronised calls, and a place
// given back is not handed to another buffer; once the fences signal, the
// writes go unsynchronised and the place is handed out again. Without fences
// no write is unsynchronised.
TEST_F(D3D8Fences, NoUnsynchronisedWriteOrReuseTouchesAPlaceAPendingFrameReads) {
    const struct Row {
        const char* label;
        BOOL hold, none;
    } rows[] = {{"fences kept unsignalled", TRUE, FALSE}, {"no fences", FALSE, TRUE}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        g_D3D8TestHooks.holdFences = r.hold;
        g_D3D8TestHooks.noFences = r.none;
        Load();
        ASSERT_NE(d, nullptr);
        if (!GLEW_VERSION_3_2 && !GLEW_ARB_sync) GTEST_SKIP() << "the driver has no fences";
        IDirect3DVertexBuffer8* kept = Quad(0xFFFF0000);
        IDirect3DVertexBuffer8* given = Quad(0xFFFF0000);
        ASSERT_TRUE(kept && given);
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        EXPECT_EQ(Draw(kept), 0xFF0000u);
        EXPECT_EQ(Draw(given), 0xFF0000u);
        const Place pending[2] = {PlaceOf(kept), PlaceOf(given)};
        ASSERT_NE(pending[0].buffer, 0u);
        ASSERT_EQ(pending[0].buffer, pending[1].buffer) << "small buffers share a store";
        // Many more frames than any fixed count of frames in flight.
        for (int i = 0; i < 40; ++i) Present();
        const auto& device = *static_cast<d3d8::Device*>(d);
        EXPECT_LE(device.PendingFences(), r.hold ? d3d8::Device::kMaxFences : 0u) << "fences of a long session";
        g_writes.clear();
        Colour(kept, 0xFF00FF00);
        EXPECT_EQ(Draw(kept), 0x00FF00u);
        EXPECT_EQ(given->Release(), 0u);
        IDirect3DVertexBuffer8* made = Quad(0xFF0000FF);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(Draw(made), 0x0000FFu);
        EXPECT_FALSE(g_writes.empty());
        for (const Write& w : g_writes) {
            for (const Place& p : pending) {
                EXPECT_FALSE(w.unsynchronised && p.Overlaps(w.buffer, w.at, w.bytes))
                    << "an unsynchronised write of " << w.bytes << " bytes at " << w.at;
            }
        }
        if (r.hold) {
            const Place place = PlaceOf(made);
            EXPECT_FALSE(pending[1].Overlaps(place.buffer, place.at, place.bytes)) << "a held place was reused";
            // The fences signal: the frames drawn so far are done.
            g_D3D8TestHooks.holdFences = FALSE;
            glFinish();
            Present();
            glFinish();
            Present();
            g_writes.clear();
            Colour(kept, 0xFFFFFFFF);
            EXPECT_EQ(Draw(kept), 0xFFFFFFu);
            ASSERT_EQ(g_writes.size(), 1u);
            EXPECT_TRUE(g_writes[0].unsynchronised) << "the fast path is back";
            EXPECT_TRUE(pending[0].Overlaps(g_writes[0].buffer, g_writes[0].at, g_writes[0].bytes));
            IDirect3DVertexBuffer8* again = Quad(0xFF0000FF);
            ASSERT_NE(again, nullptr);
            EXPECT_EQ(Draw(again), 0x0000FFu);
            const Place reused = PlaceOf(again);
            EXPECT_EQ(reused.buffer, pending[1].buffer);
            EXPECT_EQ(reused.at, pending[1].at) << "the place given back is free again";
            EXPECT_LE(device.PendingFences(), 1u) << "signalled fences are deleted";
            EXPECT_EQ(again->Release(), 0u);
        }
        EXPECT_EQ(made->Release(), 0u);
        EXPECT_EQ(kept->Release(), 0u);
        Unload();
    }
}

// The driver may lose a buffer object's bytes while a range of it is mapped
// (the unmap says so): every buffer in that object is written again whole,
// the one being written and the others sharing its store.
TEST_F(D3D8Fences, BytesLostAtTheUnmapAreWrittenAgain) {
    const struct Row {
        const char* label;
        bool drawnBefore;  // the buffer written was drawn, and only its last vertex is written
    } rows[] = {{"the first write of a new buffer", false}, {"a write of part of a buffer drawn before", true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        Load();
        ASSERT_NE(d, nullptr);
        if (!GLEW_VERSION_3_2 && !GLEW_ARB_sync) GTEST_SKIP() << "the driver has no fences";
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        IDirect3DVertexBuffer8* other = Quad(0xFFFF0000);
        IDirect3DVertexBuffer8* written = Quad(0xFF00FF00);
        ASSERT_TRUE(other && written);
        EXPECT_EQ(Draw(other), 0xFF0000u);
        if (r.drawnBefore) {
            EXPECT_EQ(Draw(written), 0x00FF00u);
            // The frame's fence signals: the next write is mapped.
            glFinish();
            Present();
            glFinish();
            Present();
            BYTE* p = nullptr;
            ASSERT_EQ(written->Lock(3 * sizeof(RhwVertex), sizeof(RhwVertex), &p, 0), D3D_OK);
            const RhwVertex last{kSize, kSize, 0.5f, 1, 0xFF00FF00};
            std::memcpy(p, &last, sizeof last);
            written->Unlock();
        }
        g_writes.clear();
        g_loseMaps = true;
        EXPECT_EQ(Draw(written), 0x00FF00u);
        g_loseMaps = false;
        ASSERT_FALSE(g_writes.empty());
        EXPECT_TRUE(g_writes[0].unsynchronised) << "a buffer no pending frame reads is mapped";
        const Place places[2] = {PlaceOf(other), PlaceOf(written)};
        EXPECT_EQ(places[0].buffer, places[1].buffer) << "small buffers share a store";
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        EXPECT_EQ(Draw(other), 0xFF0000u) << "a buffer sharing the store";
        EXPECT_EQ(Draw(written), 0x00FF00u);
        EXPECT_EQ(written->Release(), 0u);
        EXPECT_EQ(other->Release(), 0u);
        Unload();
    }
}

// A buffer large enough for a buffer object of its own.
constexpr UINT kLarge = 80 << 10;

// A buffer drawn, then rewritten in part and drawn again in the same frame:
// the second draw reads what it reads from the streaming ring, the new bytes
// and the old ones not rewritten, with no store made and no write into the
// buffer object that the first draw reads; drawn again unchanged, it reads
// the same place. Once that frame's fence has signalled, the buffer object
// takes the bytes rewritten, and draws read it.
TEST_F(D3D8Fences, ADrawAfterARewriteInItsFrameReadsTheRingTillTheBufferCatchesUp) {
    const struct Row {
        const char* label;
        BOOL noStorage, noFences;
    } rows[] = {{"a ring mapped for good", FALSE, FALSE},
                {"a ring mapped for each write", TRUE, FALSE},
                {"no fences", FALSE, TRUE}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        g_D3D8TestHooks.noBufferStorage = r.noStorage;
        g_D3D8TestHooks.noFences = r.noFences;
        g_D3D8TestHooks.holdFences = TRUE;
        Load();
        ASSERT_NE(d, nullptr);
        if (!GLEW_VERSION_3_2 && !GLEW_ARB_sync) GTEST_SKIP() << "the driver has no fences";
        IDirect3DVertexBuffer8* vb = nullptr;
        ASSERT_EQ(d->CreateVertexBuffer(kLarge, 0, kRhwDiffuse, D3DPOOL_SYSTEMMEM, &vb), D3D_OK);
        PutHalf(vb, 0, 0, kRed);
        PutHalf(vb, 6, 1, kRed);
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        EXPECT_EQ(DrawList(vb, 4), (Halves{0xFF0000u, 0xFF0000u}));
        const GLuint object = PlaceOf(vb).buffer;
        ASSERT_NE(object, 0u);
        g_writes.clear();
        g_made.clear();
        PutHalf(vb, 0, 0, kGreen);
        const unsigned long long sent = D3D8BufferBytesSent();
        EXPECT_EQ(DrawList(vb, 4), (Halves{0x00FF00u, 0xFF0000u}));
        EXPECT_EQ(D3D8BufferBytesSent() - sent, 12 * sizeof(RhwVertex)) << "the vertices the draw reads";
        const unsigned long long again = D3D8BufferBytesSent();
        EXPECT_EQ(DrawList(vb, 4), (Halves{0x00FF00u, 0xFF0000u}));
        EXPECT_EQ(D3D8BufferBytesSent() - again, 0u) << "drawn again unchanged, from the same place in the ring";
        EXPECT_TRUE(g_made.empty()) << "a store made for the draw";
        for (const Write& w : g_writes) EXPECT_NE(w.buffer, object) << "a write into the object a draw reads";
        Present();
        const unsigned long long nextFrame = D3D8BufferBytesSent();
        EXPECT_EQ(DrawList(vb, 4), (Halves{0x00FF00u, 0xFF0000u})) << "the next frame";
        // With fences, copied again: the space of the first copy is free once
        // its own frame is done. Without them the buffer object takes the bytes
        // rewritten, as the driver orders the write after the last frame's draws.
        EXPECT_EQ(D3D8BufferBytesSent() - nextFrame, (r.noFences ? 6 : 12) * sizeof(RhwVertex)) << "the next frame";
        Signal();
        EXPECT_EQ(DrawList(vb, 4), (Halves{0x00FF00u, 0xFF0000u})) << "once the fences signalled";
        std::vector<Write> written;
        for (const Write& w : g_writes) {
            if (w.buffer == object) written.push_back(w);
        }
        ASSERT_EQ(written.size(), 1u) << "the buffer object catches up once";
        EXPECT_EQ(written[0].at, 0);
        EXPECT_EQ(written[0].bytes, static_cast<GLsizeiptr>(6 * sizeof(RhwVertex)));
        EXPECT_EQ(written[0].unsynchronised, !r.noFences);
        g_writes.clear();
        Present();
        EXPECT_EQ(DrawList(vb, 4), (Halves{0x00FF00u, 0xFF0000u})) << "from the buffer object";
        EXPECT_TRUE(g_writes.empty());
        EXPECT_TRUE(g_made.empty());
        EXPECT_EQ(vb->Release(), 0u);
        Unload();
    }
}

// The same for indices: indices rewritten in part in the frame that drew
// them are read from the index ring, and their buffer object catches up later.
TEST_F(D3D8Fences, IndicesRewrittenInTheFrameThatDrewThemAreReadFromTheRing) {
    g_D3D8TestHooks.holdFences = TRUE;
    Load();
    ASSERT_NE(d, nullptr);
    if (!GLEW_VERSION_3_2 && !GLEW_ARB_sync) GTEST_SKIP() << "the driver has no fences";
    // The left half red, the right half red, then green.
    IDirect3DVertexBuffer8* vb = nullptr;
    ASSERT_EQ(d->CreateVertexBuffer(18 * sizeof(RhwVertex), 0, kRhwDiffuse, D3DPOOL_SYSTEMMEM, &vb), D3D_OK);
    PutHalf(vb, 0, 0, kRed);
    PutHalf(vb, 6, 1, kRed);
    PutHalf(vb, 12, 1, kGreen);
    IDirect3DIndexBuffer8* ib = nullptr;
    ASSERT_EQ(d->CreateIndexBuffer(kLarge, 0, D3DFMT_INDEX16, D3DPOOL_SYSTEMMEM, &ib), D3D_OK);
    PutIndices(ib, 0, 0);
    PutIndices(ib, 6, 6);
    const auto draw = [&] { return DrawIndexed(vb, ib, 18, 4); };
    d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    EXPECT_EQ(draw(), (Halves{0xFF0000u, 0xFF0000u}));
    const GLuint object = PlaceOf(ib).buffer;
    g_writes.clear();
    g_made.clear();
    PutIndices(ib, 6, 12);
    EXPECT_EQ(draw(), (Halves{0xFF0000u, 0x00FF00u}));
    EXPECT_TRUE(g_made.empty()) << "a store made for the draw";
    for (const Write& w : g_writes) EXPECT_NE(w.buffer, object) << "a write into the object a draw reads";
    EXPECT_FALSE(Layer().Ring(GL_ELEMENT_ARRAY_BUFFER).taken.empty());
    Signal();
    g_writes.clear();
    EXPECT_EQ(draw(), (Halves{0xFF0000u, 0x00FF00u})) << "from the buffer object, caught up";
    ASSERT_EQ(g_writes.size(), 1u);
    EXPECT_EQ(g_writes[0].buffer, object);
    EXPECT_EQ(g_writes[0].at, 12);
    EXPECT_EQ(g_writes[0].bytes, 12);
    EXPECT_EQ(ib->Release(), 0u);
    EXPECT_EQ(vb->Release(), 0u);
    Unload();
}

// A buffer of many vertices rewritten and drawn many times in one frame:
// each draw takes space of its own in the ring, and a full ring is replaced
// by a new store, twice as large where fences free space (the bytes sent
// count the new store), instead of a wait. Space is taken again only once
// the fence of the frame that took it has signalled; without fences, never.
// (The buffer's own object takes the bytes at the first draw once no draw
// reads it, and the draws after that read the ring again.)
TEST_F(D3D8Fences, RingSpaceIsReusedOnlyAfterItsFenceAndAFullRingGrowsInstead) {
    const struct Row {
        const char* label;
        BOOL noFences;
    } rows[] = {{"fences", FALSE}, {"no fences", TRUE}};
    constexpr UINT kTriangles = kLarge / sizeof(RhwVertex) / 3;
    constexpr UINT kRead = kTriangles * 3 * sizeof(RhwVertex);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        g_D3D8TestHooks.noFences = r.noFences;
        g_D3D8TestHooks.holdFences = TRUE;
        Load();
        ASSERT_NE(d, nullptr);
        if (!GLEW_VERSION_3_2 && !GLEW_ARB_sync) GTEST_SKIP() << "the driver has no fences";
        IDirect3DVertexBuffer8* vb = nullptr;
        ASSERT_EQ(d->CreateVertexBuffer(kLarge, 0, kRhwDiffuse, D3DPOOL_SYSTEMMEM, &vb), D3D_OK);
        PutHalf(vb, 0, 0, kRed);
        PutHalf(vb, 6, 1, kRed);
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        DrawList(vb, kTriangles);
        const StreamRing& ring = Layer().Ring(GL_ARRAY_BUFFER);
        struct Space {
            int store;  // counts the ring's stores
            UINT at;
        };
        std::vector<Space> pending;  // the space of draws not known to be done
        int stores = 0;
        // Rewrites the left half and draws the whole buffer: the space the
        // draw took, none where the buffer's object takes the bytes written.
        const auto rewriteAndDraw = [&](DWORD colour, bool objectTakes) -> std::optional<Space> {
            PutHalf(vb, 0, 0, colour);
            const GLuint store = ring.name;
            const UINT size = ring.size;
            const unsigned long long sent = D3D8BufferBytesSent();
            EXPECT_EQ(DrawList(vb, kTriangles).left, colour & 0xFFFFFF);
            if (objectTakes) {
                EXPECT_EQ(D3D8BufferBytesSent() - sent, 6 * sizeof(RhwVertex)) << "the buffer object takes them";
                return std::nullopt;
            }
            if (ring.name != store) {
                ++stores;
                EXPECT_EQ(ring.size, r.noFences ? size : 2 * size) << "a new store";
                EXPECT_EQ(D3D8BufferBytesSent() - sent, ring.size + kRead);
            } else {
                EXPECT_EQ(D3D8BufferBytesSent() - sent, kRead);
            }
            EXPECT_FALSE(ring.taken.empty());
            return Space{stores, ring.taken.empty() ? 0 : ring.taken.back().end - kRead};
        };
        for (int frame = 0; frame < 2; ++frame) {
            for (UINT i = 0; i < StreamRing::kFirstSize / kRead + 2; ++i) {
                SCOPED_TRACE(testing::Message() << "frame " << frame << ", draw " << i);
                // Without fences a write waits for no draw of an earlier frame that the driver orders before it.
                const std::optional<Space> s = rewriteAndDraw(i % 2 ? kRed : kGreen, r.noFences && frame && !i);
                if (!s) continue;
                for (const Space& p : pending) {
                    EXPECT_FALSE(p.store == s->store && p.at < s->at + kRead && s->at < p.at + kRead)
                        << "space taken again at " << s->at << " while a draw may read it";
                }
                pending.push_back(*s);
            }
            Present();
        }
        EXPECT_GT(stores, 0) << "a full ring";
        if (!r.noFences) {
            Signal();
            rewriteAndDraw(kRed, true);
            const std::optional<Space> s = rewriteAndDraw(kGreen, false);
            ASSERT_TRUE(s);
            EXPECT_EQ(s->store, pending.back().store);
            EXPECT_EQ(s->at, 0u) << "the space of frames done is taken again";
        }
        EXPECT_EQ(vb->Release(), 0u);
        Unload();
    }
}

// The bytes the layer counts as sent include each store it makes: a shared
// store with the first small buffer drawn, a buffer object of its own with
// all its bytes for a large one.
TEST_F(D3D8Fences, TheBytesSentCountEveryStoreMade) {
    Load();
    ASSERT_NE(d, nullptr);
    const struct Row {
        const char* label;
        UINT bytes;
        unsigned long long sent;
    } rows[] = {{"a small buffer", 4 * sizeof(RhwVertex), SharedStore::kSize + 4 * sizeof(RhwVertex)},
                {"a second small buffer, in the same store", 4 * sizeof(RhwVertex), 4 * sizeof(RhwVertex)},
                {"a large buffer", kLarge, kLarge}};
    std::vector<IDirect3DVertexBuffer8*> made;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        IDirect3DVertexBuffer8* vb = nullptr;
        ASSERT_EQ(d->CreateVertexBuffer(r.bytes, 0, kRhwDiffuse, D3DPOOL_SYSTEMMEM, &vb), D3D_OK);
        made.push_back(vb);
        Colour(vb, 0xFFFF0000);
        g_made.clear();
        const unsigned long long sent = D3D8BufferBytesSent();
        EXPECT_EQ(Draw(vb), 0xFF0000u);
        EXPECT_EQ(D3D8BufferBytesSent() - sent, r.sent);
        unsigned long long stores = 0;
        for (const Made& m : g_made) stores += static_cast<unsigned long long>(m.bytes);
        EXPECT_EQ(stores, r.bytes == kLarge ? kLarge : r.sent - r.bytes) << "the stores made";
    }
    for (IDirect3DVertexBuffer8* vb : made) EXPECT_EQ(vb->Release(), 0u);
}

// A copy of a buffer's bytes in the ring serves a later draw only where that
// draw is of the same frame, reads inside the bytes copied, and comes after
// the Unlock of every lock open at the copy, with no Lock since. The buffer
// is drawn once first, so that a draw in flight reads its object all along.
TEST_F(D3D8Fences, ARingCopyServesOnlyLaterDrawsOfItsFrameInsideItsUnlockedBytes) {
    constexpr UINT kVertex = sizeof(RhwVertex);
    const struct Row {
        const char* label;
        std::function<void(IDirect3DVertexBuffer8*)> steps;
    } rows[] = {
        {"a draw that reads past the bytes copied",
         [this](IDirect3DVertexBuffer8* vb) {
             PutHalf(vb, 0, 0, kGreen);
             EXPECT_EQ(DrawList(vb, 2).left, 0x00FF00u);
             const unsigned long long sent = D3D8BufferBytesSent();
             EXPECT_EQ(DrawList(vb, 4), (Halves{0x00FF00u, 0xFF0000u}));
             EXPECT_EQ(D3D8BufferBytesSent() - sent, 12 * kVertex) << "copied again, with the bytes past the first copy";
         }},
        {"a draw after another rewrite",
         [this](IDirect3DVertexBuffer8* vb) {
             PutHalf(vb, 0, 0, kGreen);
             EXPECT_EQ(DrawList(vb, 4), (Halves{0x00FF00u, 0xFF0000u}));
             PutHalf(vb, 0, 0, 0xFF0000FF);
             EXPECT_EQ(DrawList(vb, 4), (Halves{0x0000FFu, 0xFF0000u}));
         }},
        {"a draw of the next frame",
         [this](IDirect3DVertexBuffer8* vb) {
             PutHalf(vb, 0, 0, kGreen);
             EXPECT_EQ(DrawList(vb, 4), (Halves{0x00FF00u, 0xFF0000u}));
             Present();
             const unsigned long long sent = D3D8BufferBytesSent();
             EXPECT_EQ(DrawList(vb, 4), (Halves{0x00FF00u, 0xFF0000u}));
             EXPECT_EQ(D3D8BufferBytesSent() - sent, 12 * kVertex) << "copied again into space of its own frame";
         }},
        {"a draw after more writes under a lock still open",
         [this](IDirect3DVertexBuffer8* vb) {
             BYTE* p = nullptr;
             ASSERT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
             const auto recolour = [&](UINT first, DWORD colour) {
                 for (UINT i = first; i < first + 6; ++i) {
                     std::memcpy(p + i * kVertex + offsetof(RhwVertex, colour), &colour, sizeof colour);
                 }
             };
             recolour(0, kGreen);
             EXPECT_EQ(DrawList(vb, 4), (Halves{0x00FF00u, 0xFF0000u}));
             recolour(6, kGreen);
             EXPECT_EQ(DrawList(vb, 4), (Halves{0x00FF00u, 0x00FF00u})) << "still locked";
             vb->Unlock();
             EXPECT_EQ(DrawList(vb, 4), (Halves{0x00FF00u, 0x00FF00u})) << "unlocked";
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        g_D3D8TestHooks.holdFences = TRUE;
        Load();
        ASSERT_NE(d, nullptr);
        if (!GLEW_VERSION_3_2 && !GLEW_ARB_sync) GTEST_SKIP() << "the driver has no fences";
        IDirect3DVertexBuffer8* vb = nullptr;
        ASSERT_EQ(d->CreateVertexBuffer(kLarge, 0, kRhwDiffuse, D3DPOOL_SYSTEMMEM, &vb), D3D_OK);
        PutHalf(vb, 0, 0, kRed);
        PutHalf(vb, 6, 1, kRed);
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        EXPECT_EQ(DrawList(vb, 4), (Halves{0xFF0000u, 0xFF0000u}));
        r.steps(vb);
        EXPECT_EQ(vb->Release(), 0u);
        Unload();
    }
}

// Small vertex and index buffers sit in shared stores behind others: rewritten
// in the frame that drew them, a draw reads the bytes it reads from the ring,
// copied from the buffer's own bytes and read where the copy lies, and
// nothing is written into the buffers' places in the stores meanwhile.
TEST_F(D3D8Fences, BuffersInSharedStoresRewrittenInTheFrameThatDrewThemAreReadFromTheRing) {
    const struct Row {
        const char* label;
        bool indices;  // the indices are rewritten, else the vertices
        Halves drawn;
    } rows[] = {{"vertices", false, {0x00FF00u, 0xFF0000u}}, {"indices", true, {0xFF0000u, 0x00FF00u}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        g_D3D8TestHooks.holdFences = TRUE;
        Load();
        ASSERT_NE(d, nullptr);
        if (!GLEW_VERSION_3_2 && !GLEW_ARB_sync) GTEST_SKIP() << "the driver has no fences";
        // Drawn first, so that the buffers after them lie further into their stores.
        IDirect3DVertexBuffer8* before = nullptr;
        ASSERT_EQ(d->CreateVertexBuffer(12 * sizeof(RhwVertex), 0, kRhwDiffuse, D3DPOOL_SYSTEMMEM, &before), D3D_OK);
        PutHalf(before, 0, 0, 0xFF0000FF);
        IDirect3DIndexBuffer8* beforeIndices = nullptr;
        ASSERT_EQ(d->CreateIndexBuffer(64, 0, D3DFMT_INDEX16, D3DPOOL_SYSTEMMEM, &beforeIndices), D3D_OK);
        // The left half red, the right half red, then green.
        IDirect3DVertexBuffer8* vb = nullptr;
        ASSERT_EQ(d->CreateVertexBuffer(18 * sizeof(RhwVertex), 0, kRhwDiffuse, D3DPOOL_SYSTEMMEM, &vb), D3D_OK);
        PutHalf(vb, 0, 0, kRed);
        PutHalf(vb, 6, 1, kRed);
        PutHalf(vb, 12, 1, kGreen);
        IDirect3DIndexBuffer8* ib = nullptr;
        ASSERT_EQ(d->CreateIndexBuffer(12 * sizeof(WORD), 0, D3DFMT_INDEX16, D3DPOOL_SYSTEMMEM, &ib), D3D_OK);
        PutIndices(beforeIndices, 0, 0);
        PutIndices(ib, 0, 0);
        PutIndices(ib, 6, 6);
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        DrawIndexed(before, beforeIndices, 12, 2);
        EXPECT_EQ(DrawIndexed(vb, ib, 18, 4), (Halves{0xFF0000u, 0xFF0000u}));
        const Place places[2] = {PlaceOf(vb), PlaceOf(ib)};
        ASSERT_EQ(places[0].buffer, PlaceOf(before).buffer) << "small vertices share a store";
        ASSERT_EQ(places[1].buffer, PlaceOf(beforeIndices).buffer) << "small indices share a store";
        ASSERT_NE(places[0].at, 0);
        ASSERT_NE(places[1].at, 0);
        g_writes.clear();
        if (r.indices) {
            PutIndices(ib, 6, 12);
        } else {
            PutHalf(vb, 0, 0, kGreen);
        }
        const StreamRing& ring = Layer().Ring(r.indices ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER);
        const std::size_t taken = ring.taken.size();
        EXPECT_EQ(DrawIndexed(vb, ib, 18, 4), r.drawn);
        EXPECT_FALSE(ring.taken.empty()) << "read from the ring";
        EXPECT_GE(ring.taken.size(), taken);
        for (const Write& w : g_writes) {
            for (const Place& p : places) {
                EXPECT_FALSE(p.Overlaps(w.buffer, w.at, w.bytes)) << "a write into a place a draw reads";
            }
        }
        Signal();
        EXPECT_EQ(DrawIndexed(vb, ib, 18, 4), r.drawn) << "from the stores, caught up";
        for (IDirect3DIndexBuffer8* b : {ib, beforeIndices}) EXPECT_EQ(b->Release(), 0u);
        for (IDirect3DVertexBuffer8* b : {vb, before}) EXPECT_EQ(b->Release(), 0u);
        Unload();
    }
}

// Draws that stream through both rings frame after frame, until each has had
// new stores: without fences a full store is replaced by one of the same
// size, with fences held back by larger ones. Each old store goes with its
// replacement, and so do the vertex array objects that read it: the layer
// holds as many buffer and vertex array objects at the end as after the first
// frame.
TEST_F(D3D8Fences, TheRingsLeaveNoObjectsBehindAsTheirStoresAreReplaced) {
    const struct Row {
        const char* label;
        BOOL noFences;
    } rows[] = {{"no fences", TRUE}, {"fences held back: the rings grow", FALSE}};
    constexpr UINT kTriangles = kLarge / sizeof(RhwVertex) / 3;
    constexpr UINT kIndices = kLarge / 2 / 12 * 12;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        g_D3D8TestHooks.noFences = r.noFences;
        g_D3D8TestHooks.holdFences = TRUE;
        Load();
        ASSERT_NE(d, nullptr);
        if (!GLEW_VERSION_3_2 && !GLEW_ARB_sync) GTEST_SKIP() << "the driver has no fences";
        IDirect3DVertexBuffer8* vb = nullptr;
        ASSERT_EQ(d->CreateVertexBuffer(kLarge, 0, kRhwDiffuse, D3DPOOL_SYSTEMMEM, &vb), D3D_OK);
        PutHalf(vb, 6, 1, kRed);
        IDirect3DIndexBuffer8* ib = nullptr;
        ASSERT_EQ(d->CreateIndexBuffer(kLarge, 0, D3DFMT_INDEX16, D3DPOOL_SYSTEMMEM, &ib), D3D_OK);
        // The two halves over and over; each rewrite covers the first two.
        const auto putRepeated = [&](UINT count) {
            BYTE* p = nullptr;
            ASSERT_EQ(ib->Lock(0, count * 2, &p, 0), D3D_OK);
            for (UINT i = 0; i < count; ++i) {
                const WORD index = static_cast<WORD>(i % 12);
                std::memcpy(p + i * 2, &index, 2);
            }
            ib->Unlock();
        };
        putRepeated(kIndices);
        // The left half rewritten and the whole buffer drawn, then the same through the indices.
        const auto step = [&](DWORD colour) {
            PutHalf(vb, 0, 0, colour);
            putRepeated(12);
            d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
            EXPECT_EQ(DrawList(vb, kTriangles), (Halves{colour & 0xFFFFFF, 0xFF0000u}));
            d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
            EXPECT_EQ(DrawIndexed(vb, ib, 12, kIndices / 3), (Halves{colour & 0xFFFFFF, 0xFF0000u}));
        };
        step(kGreen);
        step(kRed);
        Present();
        const long buffers = g_liveBuffers, arrays = g_liveArrays;
        const unsigned stores[2] = {Layer().Ring(GL_ARRAY_BUFFER).stores, Layer().Ring(GL_ELEMENT_ARRAY_BUFFER).stores};
        for (int frame = 0; frame < 20; ++frame) {
            for (int i = 0; i < 3; ++i) step(i % 2 ? kRed : kGreen);
            Present();
        }
        EXPECT_GE(Layer().Ring(GL_ARRAY_BUFFER).stores - stores[0], 2u) << "the vertex ring's store replaced";
        EXPECT_GE(Layer().Ring(GL_ELEMENT_ARRAY_BUFFER).stores - stores[1], 2u) << "the index ring's store replaced";
        EXPECT_EQ(g_liveBuffers, buffers) << "buffer objects left behind";
        EXPECT_EQ(g_liveArrays, arrays) << "vertex array objects left behind";
        EXPECT_EQ(ib->Release(), 0u);
        EXPECT_EQ(vb->Release(), 0u);
        // Each buffer had an object of its own, and the vertex buffer the array that draws from it.
        EXPECT_EQ(g_liveBuffers, buffers - 2) << "a released buffer's object left behind";
        EXPECT_EQ(g_liveArrays, arrays - 1) << "a released buffer's vertex array object left behind";
        Unload();
    }
}

// Bytes rewritten in the frame that drew them, with a ring whose full store
// cannot be replaced (the driver names no new one): the draw waits for the
// GPU instead, reading the buffer's own object given the bytes, or, for a
// buffer in a shared store, an object of its own. Draws stream again once
// the ring has a store.
TEST_F(D3D8Fences, WhereTheRingGetsNoNewStoreTheBufferTakesTheBytesItself) {
    const struct Row {
        const char* label;
        UINT bytes;  // the buffer's size
    } rows[] = {{"a buffer object of its own", kLarge}, {"a place in a shared store", 3000 * sizeof(RhwVertex)}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        g_D3D8TestHooks.holdFences = TRUE;
        Load();
        ASSERT_NE(d, nullptr);
        if (!GLEW_VERSION_3_2 && !GLEW_ARB_sync) GTEST_SKIP() << "the driver has no fences";
        IDirect3DVertexBuffer8* vb = nullptr;
        ASSERT_EQ(d->CreateVertexBuffer(r.bytes, 0, kRhwDiffuse, D3DPOOL_SYSTEMMEM, &vb), D3D_OK);
        PutHalf(vb, 0, 0, kRed);
        PutHalf(vb, 6, 1, kRed);
        // The whole buffer drawn, so that a few draws fill the ring: its vertices past the halves are all zero.
        const UINT triangles = r.bytes / sizeof(RhwVertex) / 3;
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        EXPECT_EQ(DrawList(vb, triangles), (Halves{0xFF0000u, 0xFF0000u}));
        const Place before = PlaceOf(vb);
        const StreamRing& ring = Layer().Ring(GL_ARRAY_BUFFER);
        const unsigned stores = ring.stores;
        g_failGens = 1;
        DWORD colour = kRed;
        int draws = 0;
        // Rewritten and drawn till the ring is full and wants a new store.
        for (; g_failGens > 0 && draws < 1000; ++draws) {
            colour = colour == kRed ? kGreen : kRed;
            PutHalf(vb, 0, 0, colour);
            g_writes.clear();
            g_made.clear();
            ASSERT_EQ(DrawList(vb, triangles), (Halves{colour & 0xFFFFFF, 0xFF0000u}));
        }
        ASSERT_EQ(g_failGens, 0) << "the ring never wanted a new store";
        const Place after = PlaceOf(vb);
        if (r.bytes == kLarge) {
            EXPECT_EQ(after.buffer, before.buffer);
            ASSERT_EQ(g_writes.size(), 1u);
            EXPECT_TRUE(after.Overlaps(g_writes[0].buffer, g_writes[0].at, g_writes[0].bytes))
                << "the bytes go to the buffer's object";
        } else {
            EXPECT_NE(after.buffer, before.buffer) << "an object of its own, not the store a draw reads";
            ASSERT_EQ(g_made.size(), 1u);
            EXPECT_EQ(g_made[0].buffer, after.buffer);
            EXPECT_EQ(g_made[0].bytes, static_cast<GLsizeiptr>(r.bytes)) << "made with every byte";
        }
        PutHalf(vb, 0, 0, kGreen);
        EXPECT_EQ(DrawList(vb, triangles), (Halves{0x00FF00u, 0xFF0000u}));
        EXPECT_EQ(ring.stores, stores + 2) << "the store that was not made, then a new one";
        EXPECT_EQ(vb->Release(), 0u);
        Unload();
    }
}

// A small buffer takes the place in a shared store of one released before
// it, whose bytes the store still holds there: its first draw reads its own
// bytes, whether the Lock that wrote them marked none (no dirty update) or it
// was never locked, for vertices and for indices alike.
TEST_F(D3D8Fences, ABuffersFirstDrawReadsItsOwnBytesInThePlaceItTakes) {
    const struct Row {
        const char* label;
        bool indices;  // an index buffer takes the place, else a vertex buffer
        bool written;  // written under a Lock without dirty update, else never locked
        BOOL noFences;
        Halves drawn;
    } rows[] = {{"vertices written without dirty update, no fences", false, true, TRUE, {0x00FF00u, 0x00FF00u}},
                {"vertices never locked, fences", false, false, FALSE, {0u, 0u}},
                {"indices written without dirty update, fences", true, true, FALSE, {0u, 0x00FF00u}},
                {"indices never locked, no fences", true, false, TRUE, {0u, 0u}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        g_D3D8TestHooks.noFences = r.noFences;
        Load();
        ASSERT_NE(d, nullptr);
        // The left half red, the right half green: the old indices draw the
        // left half, the new ones the right.
        IDirect3DVertexBuffer8* halves = TwoHalves(kRed, kGreen);
        ASSERT_NE(halves, nullptr);
        IDirect3DVertexBuffer8* oldVertices = nullptr;
        IDirect3DIndexBuffer8* oldIndices = nullptr;
        Place old{};
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        if (r.indices) {
            ASSERT_EQ(d->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_SYSTEMMEM, &oldIndices), D3D_OK);
            PutIndices(oldIndices, 0, 0);
            EXPECT_EQ(DrawIndexed(halves, oldIndices, 12, 2), (Halves{0xFF0000u, 0u}));
            old = PlaceOf(oldIndices);
            EXPECT_EQ(oldIndices->Release(), 0u);
        } else {
            oldVertices = TwoHalves(kRed, kRed);
            ASSERT_NE(oldVertices, nullptr);
            EXPECT_EQ(DrawList(oldVertices, 4), (Halves{0xFF0000u, 0xFF0000u}));
            old = PlaceOf(oldVertices);
            EXPECT_EQ(oldVertices->Release(), 0u);
        }
        // Its frame done, the place a draw may have read is free again.
        Signal();
        IDirect3DVertexBuffer8* vb = nullptr;
        IDirect3DIndexBuffer8* ib = nullptr;
        Place taken{};
        const auto draw = [&] { return r.indices ? DrawIndexed(halves, ib, 12, 2) : DrawList(vb, 4); };
        if (r.indices) {
            ASSERT_EQ(d->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_SYSTEMMEM, &ib), D3D_OK);
            if (r.written) PutIndices(ib, 0, 6, D3DLOCK_NO_DIRTY_UPDATE);
            EXPECT_EQ(draw(), r.drawn) << "the first draw";
            taken = PlaceOf(ib);
        } else {
            ASSERT_EQ(d->CreateVertexBuffer(12 * sizeof(RhwVertex), 0, kRhwDiffuse, D3DPOOL_SYSTEMMEM, &vb), D3D_OK);
            if (r.written) {
                PutHalf(vb, 0, 0, kGreen, D3DLOCK_NO_DIRTY_UPDATE);
                PutHalf(vb, 6, 1, kGreen, D3DLOCK_NO_DIRTY_UPDATE);
            }
            EXPECT_EQ(draw(), r.drawn) << "the first draw";
            taken = PlaceOf(vb);
        }
        EXPECT_EQ(taken.buffer, old.buffer) << "the same store";
        EXPECT_EQ(taken.at, old.at) << "the old buffer's place";
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        EXPECT_EQ(draw(), r.drawn) << "the second draw";
        if (ib) {
            EXPECT_EQ(ib->Release(), 0u);
        }
        if (vb) {
            EXPECT_EQ(vb->Release(), 0u);
        }
        EXPECT_EQ(halves->Release(), 0u);
        Unload();
    }
}

// The draw that gives an index buffer its place sends every index, those
// written without dirty update too: one past the vertices among them refuses
// the draw, as an index written with dirty update does. The draw reads whole
// runs of indices, whose highest the layer keeps rather than reading them.
TEST_F(D3D8Fences, TheDrawThatPlacesAnIndexBufferChecksEveryIndex) {
    const struct Row {
        const char* label;
        UINT bytes;
    } rows[] = {{"a place in a shared store", 66 * sizeof(WORD)}, {"a buffer object of its own", kLarge}};
    constexpr UINT kTriangles = 22;  // a run of 64 indices and two more
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        Load();
        ASSERT_NE(d, nullptr);
        IDirect3DVertexBuffer8* vb = TwoHalves(kRed, kGreen);
        ASSERT_NE(vb, nullptr);
        IDirect3DIndexBuffer8* ib = nullptr;
        ASSERT_EQ(d->CreateIndexBuffer(r.bytes, 0, D3DFMT_INDEX16, D3DPOOL_SYSTEMMEM, &ib), D3D_OK);
        PutIndices(ib, 0, 12, D3DLOCK_NO_DIRTY_UPDATE);
        d->SetStreamSource(0, vb, sizeof(RhwVertex));
        d->SetIndices(ib, 0);
        EXPECT_EQ(d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 12, 0, kTriangles), D3DERR_INVALIDCALL)
            << "vertices 12 to 17";
        PutIndices(ib, 0, 6, D3DLOCK_NO_DIRTY_UPDATE);
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        EXPECT_EQ(DrawIndexed(vb, ib, 12, kTriangles), (Halves{0u, 0x00FF00u})) << "vertices 6 to 11";
        EXPECT_EQ(ib->Release(), 0u);
        EXPECT_EQ(vb->Release(), 0u);
        Unload();
    }
}

// Indices 12 to 17, past the twelve vertices, written without dirty update
// into the third run of a buffer of 192 indices that name the left half's
// vertices, reach the driver by each way the layer sends indices (with the
// bytes of a write with dirty update in the first run, or of the whole
// buffer): the draw that reads them is refused, and so is the next; written
// again without dirty update, indices 6 to 11 in their place draw the right half.
TEST_F(D3D8Fences, IndicesSentAnyWayAreChecked) {
    constexpr UINT kIndices = 192;  // three runs of 64
    constexpr UINT kProbe = 132;    // in the third run, at the start of a triangle pair
    IDirect3DVertexBuffer8* vb = nullptr;
    IDirect3DIndexBuffer8* ib = nullptr;
    IDirect3DIndexBuffer8* other = nullptr;  // a buffer beside it in its shared store
    const auto draw = [&](IDirect3DIndexBuffer8* indices, UINT first, UINT triangles) {
        return TryDrawIndexed(vb, indices, 12, first, triangles);
    };
    const auto drawAll = [&] {
        EXPECT_EQ(draw(ib, 0, kIndices / 3), D3D_OK);
        return ReadHalves();
    };
    const auto probe = [&] { PutIndices(ib, kProbe, 12, D3DLOCK_NO_DIRTY_UPDATE); };
    // A write with dirty update in the first run, of the indices it holds.
    const auto mark = [&] { PutIndices(ib, 0, 0); };
    const auto drawOther = [&] {
        if (!other) {
            EXPECT_EQ(d->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_SYSTEMMEM, &other), D3D_OK);
        }
        PutIndices(other, 0, 0);
        EXPECT_EQ(draw(other, 0, 2), D3D_OK);
        EXPECT_EQ(PlaceOf(other).buffer, PlaceOf(ib).buffer) << "the same store";
    };
    const Halves left{0xFF0000u, 0u};
    const struct Row {
        const char* label;
        BOOL holdFences, noFences;
        UINT bytes;  // the index buffer's size: a place in a shared store, or an object of its own
        UINT first, triangles;  // the draw that reads the indices
        std::function<void()> steps;  // after the indices were written, up to that draw
        std::function<void()> sent;  // checks the way they went
    } rows[] = {
        {"a ring copy, fences held", TRUE, FALSE, kIndices * 2, 0, kIndices / 3,
         [&] {
             EXPECT_EQ(drawAll(), left);
             probe();
             mark();
         },
         [&] { EXPECT_FALSE(Layer().Ring(GL_ELEMENT_ARRAY_BUFFER).taken.empty()) << "through the ring"; }},
        {"a ring copy, no fences", FALSE, TRUE, kIndices * 2, 0, kIndices / 3,
         [&] {
             EXPECT_EQ(drawAll(), left);
             probe();
             mark();
         },
         [&] { EXPECT_FALSE(Layer().Ring(GL_ELEMENT_ARRAY_BUFFER).taken.empty()) << "through the ring"; }},
        {"a move to an object of its own from a store drawn in the frame, no fences", FALSE, TRUE, kIndices * 2, 0,
         kIndices / 3,
         [&] {
             EXPECT_EQ(drawAll(), left);
             Present();
             drawOther();
             probe();
             mark();
         },
         [&] { EXPECT_NE(PlaceOf(ib).buffer, PlaceOf(other).buffer) << "an object of its own"; }},
        {"the store written again whole after a map of another buffer lost its bytes", FALSE, FALSE, kIndices * 2,
         0, kIndices / 3,
         [&] {
             EXPECT_EQ(drawAll(), left);
             drawOther();
             Signal();
             probe();
             g_writes.clear();
             g_loseMaps = true;
             drawOther();
             g_loseMaps = false;
         },
         [&] {
             ASSERT_FALSE(g_writes.empty());
             EXPECT_TRUE(g_writes[0].unsynchronised) << "the other buffer's write is mapped";
         }},
        {"the buffer's object written again whole after a map lost its bytes", FALSE, FALSE, kLarge, 0,
         kIndices / 3,
         [&] {
             EXPECT_EQ(drawAll(), left);
             Signal();
             probe();
             mark();
             g_writes.clear();
             g_loseMaps = true;
         },
         [&] {
             g_loseMaps = false;
             ASSERT_FALSE(g_writes.empty());
             EXPECT_TRUE(g_writes[0].unsynchronised) << "the write is mapped";
         }},
        {"a later draw of another run of a buffer that an earlier draw placed", FALSE, FALSE, kIndices * 2,
         kProbe - 6, 22,
         [&] {
             probe();
             EXPECT_EQ(draw(ib, 0, 22), D3D_OK) << "the first run and two indices of the second";
             EXPECT_EQ(ReadHalves(), left);
         },
         [&] { EXPECT_NE(PlaceOf(ib).buffer, 0u) << "placed"; }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        g_D3D8TestHooks.holdFences = r.holdFences;
        g_D3D8TestHooks.noFences = r.noFences;
        Load();
        ASSERT_NE(d, nullptr);
        if (!GLEW_VERSION_3_2 && !GLEW_ARB_sync) GTEST_SKIP() << "the driver has no fences";
        ASSERT_TRUE(LeftHalfIndices(vb, ib, r.bytes, D3DFMT_INDEX16));
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        r.steps();
        EXPECT_EQ(draw(ib, r.first, r.triangles), D3DERR_INVALIDCALL) << "vertices 12 to 17";
        r.sent();
        EXPECT_EQ(draw(ib, r.first, r.triangles), D3DERR_INVALIDCALL) << "drawn again";
        PutIndices(ib, kProbe, 6, D3DLOCK_NO_DIRTY_UPDATE);
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        EXPECT_EQ(draw(ib, r.first, r.triangles), D3D_OK) << "vertices 6 to 11";
        EXPECT_EQ(ReadHalves(), (Halves{0xFF0000u, 0x00FF00u}));
        if (other) {
            EXPECT_EQ(other->Release(), 0u);
        }
        other = nullptr;
        ReleaseBuffers(vb, ib);
        Unload();
    }
}

// The driver holds indices 12 to 17, past the twelve vertices, in the third
// run of a buffer of 192 indices that name the left half's vertices; a Lock
// without dirty update overwrites them with 0 to 5 in the buffer's bytes
// only. A draw that reads what the driver holds is refused, however little
// of the run a send since covered and wherever in the draw the indices lie;
// a draw through a ring copy of the new indices sends them to the object
// too, with every byte written with dirty update that waits for the object,
// above them or below, whether or not the copy or one before it sent those
// bytes to the ring. The draw after a refusal sends the indices again and
// draws what the first six and the new ones name.
TEST_F(D3D8Fences, IndicesTheDriverStillHoldsAreChecked) {
    constexpr UINT kIndices = 192;  // three runs of 64
    constexpr UINT kProbe = 132;    // in the third run, at the start of a triangle pair
    IDirect3DVertexBuffer8* vb = nullptr;
    IDirect3DIndexBuffer8* ib = nullptr;
    const auto draw = [&](UINT first, UINT triangles) { return TryDrawIndexed(vb, ib, 12, first, triangles); };
    // The six indices at kProbe as the buffer's object holds them.
    const auto held = [&] { return HeldIndices(ib, kProbe, 6); };
    const Halves left{0xFF0000u, 0u}, both{0xFF0000u, 0x00FF00u};
    // A draw of the frame that drew the object reads the new indices through
    // a ring copy, after `write` wrote with dirty update; the frame then ends.
    const auto throughRing = [&](const std::function<void()>& write, const Halves& drawn) {
        EXPECT_EQ(draw(0, 21), D3D_OK) << "the object drawn in the frame";
        write();
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        EXPECT_EQ(draw(0, kIndices / 3), D3D_OK) << "the ring's new indices";
        EXPECT_FALSE(Layer().Ring(GL_ELEMENT_ARRAY_BUFFER).taken.empty()) << "through the ring";
        EXPECT_EQ(ReadHalves(), drawn);
        Signal();
    };
    const struct Row {
        const char* label;
        std::function<void()> steps;  // after the overwrite, up to the draw
        UINT first, triangles;        // the draw
        HRESULT drawn;
        DWORD front;  // the first of the buffer's first six indices: 0, or 6 where the steps wrote 6 to 11
        Halves shown;  // by the draw once it is let through
    } rows[] = {
        {"a send of a write with dirty update elsewhere in the run, a draw of whole runs",
         [&] { PutIndices(ib, kProbe + 24, 0); }, 0, kIndices / 3, D3DERR_INVALIDCALL, 0, left},
        {"no send, the indices in a part of a run at the draw's end", [] {}, kProbe - 6, 4, D3DERR_INVALIDCALL, 0,
         left},
        {"a draw through a ring copy, bytes that wait above the indices",
         [&] { throughRing([&] { PutIndices(ib, kProbe + 24, 0); }, left); }, 0, kIndices / 3, D3D_OK, 0, left},
        {"a draw through a ring copy, bytes that wait below the indices, as the object holds them",
         [&] { throughRing([&] { PutIndices(ib, 0, 0); }, left); }, 0, kIndices / 3, D3D_OK, 0, left},
        {"a draw through a ring copy, new indices that wait below the indices, sent to the ring before",
         [&] {
             throughRing(
                 [&] {
                     PutIndices(ib, 0, 6);
                     EXPECT_EQ(draw(0, 21), D3D_OK) << "the first run through the ring";
                 },
                 both);
         },
         0, kIndices / 3, D3D_OK, 6, both},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        Load();
        ASSERT_NE(d, nullptr);
        if (!GLEW_VERSION_3_2 && !GLEW_ARB_sync) GTEST_SKIP() << "the driver has no fences";
        ASSERT_TRUE(LeftHalfIndices(vb, ib, kIndices * 2, D3DFMT_INDEX16));
        PutIndices(ib, kProbe, 12);
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        EXPECT_EQ(draw(0, 21), D3D_OK) << "the first run, which places the buffer";
        EXPECT_EQ(held(), (std::vector<DWORD>{12, 13, 14, 15, 16, 17}));
        Signal();
        PutIndices(ib, kProbe, 0, D3DLOCK_NO_DIRTY_UPDATE);
        r.steps();
        EXPECT_EQ(draw(r.first, r.triangles), r.drawn) << "vertices 12 to 17";
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        EXPECT_EQ(draw(r.first, r.triangles), D3D_OK) << "drawn again";
        EXPECT_EQ(ReadHalves(), r.shown);
        EXPECT_EQ(held(), (std::vector<DWORD>{0, 1, 2, 3, 4, 5}));
        const DWORD f = r.front;
        EXPECT_EQ(HeldIndices(ib, 0, 6), (std::vector<DWORD>{f, f + 1, f + 2, f + 3, f + 4, f + 5}));
        ReleaseBuffers(vb, ib);
        Unload();
    }
}

// 32-bit indices 0x10006 to 0x1000B lie past the twelve vertices, though
// their low 16 bits, 6 to 11, name vertices among them. Written into the
// third run of a buffer of 192 32-bit indices that name the left half's
// vertices, they refuse a draw that reads them wherever they lie in it: in a
// whole run (whose highest is noted as the indices go to the driver, also
// where only they go, from the middle of the run) or in a part of a run at
// the draw's start or end (read from the indices as sent), sent by the draw
// that places the buffer, through a ring copy or into the buffer's object.
// Written again as 6 to 11, they draw the right half.
TEST_F(D3D8Fences, ThirtyTwoBitIndicesAreCheckedWhole) {
    constexpr UINT kIndices = 192;  // three runs of 64
    constexpr UINT kProbe = 132;    // in the third run, at the start of a triangle pair
    constexpr DWORD kPast = 0x10006;
    IDirect3DVertexBuffer8* vb = nullptr;
    IDirect3DIndexBuffer8* ib = nullptr;
    const auto draw = [&](UINT first, UINT triangles) { return TryDrawIndexed(vb, ib, 12, first, triangles); };
    // Written with dirty update once a finished frame drew the buffer: only
    // their bytes go, into its object, from the middle of their run.
    const auto intoObject = [&] {
        EXPECT_EQ(draw(0, kIndices / 3), D3D_OK);
        Signal();
        PutIndices(ib, kProbe, kPast);
    };
    const struct Row {
        const char* label;
        UINT first, triangles;       // the draw that reads the indices
        std::function<void()> put;   // writes them, once the buffer holds the left half's
        bool ring;                   // they go through the ring
        Halves drawn;                // by the draw once they are 6 to 11
    } rows[] = {
        {"a whole run, sent by the draw that places the buffer", 0, kIndices / 3,
         [&] { PutIndices(ib, kProbe, kPast, D3DLOCK_NO_DIRTY_UPDATE); }, false, {0xFF0000u, 0x00FF00u}},
        {"a part of a run at the draw's start, through a ring copy", kProbe, 2,
         [&] {
             EXPECT_EQ(draw(0, kIndices / 3), D3D_OK) << "the object drawn in the frame";
             PutIndices(ib, kProbe, kPast);
         },
         true, {0u, 0x00FF00u}},
        {"a part of a run at the draw's end, into the buffer's object", 0, 46, intoObject, false,
         {0xFF0000u, 0x00FF00u}},
        {"a whole run, into the buffer's object by a write from the middle of the run", 0, kIndices / 3, intoObject,
         false, {0xFF0000u, 0x00FF00u}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        Load();
        ASSERT_NE(d, nullptr);
        if (!GLEW_VERSION_3_2 && !GLEW_ARB_sync) GTEST_SKIP() << "the driver has no fences";
        ASSERT_TRUE(LeftHalfIndices(vb, ib, kIndices * 4, D3DFMT_INDEX32));
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        r.put();
        EXPECT_EQ(draw(r.first, r.triangles), D3DERR_INVALIDCALL) << "vertices 0x10006 to 0x1000B";
        EXPECT_EQ(!Layer().Ring(GL_ELEMENT_ARRAY_BUFFER).taken.empty(), r.ring);
        EXPECT_EQ(draw(r.first, r.triangles), D3DERR_INVALIDCALL) << "drawn again";
        PutIndices(ib, kProbe, 6);
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        EXPECT_EQ(draw(r.first, r.triangles), D3D_OK) << "vertices 6 to 11";
        EXPECT_EQ(ReadHalves(), r.drawn);
        ReleaseBuffers(vb, ib);
        Unload();
    }
}

// A copy in the ring serves only the buffer it was made from: a buffer
// released after a draw copied its bytes to the ring, then another made in
// its memory in the same frame, written through as many Locks and drawn over
// the same bytes, so that the copy's count of Locks is the new buffer's too,
// reads its own bytes, for vertices and for indices alike.
TEST_F(D3D8Fences, ARingCopyServesNoBufferMadeWhereAReleasedOneWas) {
    const struct Row {
        const char* label;
        bool indices;  // the index buffer is released, else the vertex buffer
        Halves copied, remade;  // what the two buffers draw from the ring
    } rows[] = {{"vertices", false, {0x00FF00u, 0xFF0000u}, {0xFFFFFFu, 0x0000FFu}},
                {"indices", true, {0xFF0000u, 0x00FF00u}, {0x00FF00u, 0xFF0000u}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        g_D3D8TestHooks.holdFences = TRUE;
        Load();
        ASSERT_NE(d, nullptr);
        // The left half red, the right half red, the right half green, the left half green.
        IDirect3DVertexBuffer8* vb = nullptr;
        ASSERT_EQ(d->CreateVertexBuffer(24 * sizeof(RhwVertex), 0, kRhwDiffuse, D3DPOOL_SYSTEMMEM, &vb), D3D_OK);
        PutHalf(vb, 0, 0, kRed);
        PutHalf(vb, 6, 1, kRed);
        PutHalf(vb, 12, 1, kGreen);
        PutHalf(vb, 18, 0, kGreen);
        IDirect3DIndexBuffer8* ib = nullptr;
        ASSERT_EQ(d->CreateIndexBuffer(12 * sizeof(WORD), 0, D3DFMT_INDEX16, D3DPOOL_SYSTEMMEM, &ib), D3D_OK);
        PutIndices(ib, 0, 0);
        PutIndices(ib, 6, 6);
        const auto draw = [&] { return DrawIndexed(vb, ib, 24, 4); };
        const auto locksTaken = [&] {
            return r.indices ? static_cast<d3d8::IndexBuffer*>(ib)->locksTaken
                             : static_cast<d3d8::VertexBuffer*>(vb)->locksTaken;
        };
        const StreamRing& ring = Layer().Ring(r.indices ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER);
        // Drawn, rewritten in part (a second Lock) and drawn again from the ring.
        const auto drawRewriteAndDraw = [&](const Halves& first, const Halves& second, DWORD left, DWORD right) {
            d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
            EXPECT_EQ(draw(), first) << "drawn";
            if (r.indices) {
                PutIndices(ib, left, right);
            } else {
                PutHalf(vb, 0, 0, left);
            }
            const std::size_t copies = ring.copies.size();
            d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
            EXPECT_EQ(draw(), second) << "rewritten";
            EXPECT_EQ(ring.copies.size(), copies + 1) << "read from the ring";
        };
        UINT copied = 0;  // the Locks of the released buffer when the ring copied it
        if (r.indices) {
            // The second six indices name the right half's green vertices.
            drawRewriteAndDraw({0xFF0000u, 0xFF0000u}, r.copied, 6, 12);
            copied = locksTaken();
            ib = MakeAgainInItsPlace(ib);
            // Two Locks, as the released buffer had before its rewrite; the
            // rewrite's first six name the left half's green vertices.
            PutIndices(ib, 0, 0);
            PutIndices(ib, 6, 6);
            ASSERT_EQ(locksTaken() + 1, copied) << "as many Locks at the rewrite";
            drawRewriteAndDraw({0xFF0000u, 0xFF0000u}, r.remade, 0, 18);
        } else {
            drawRewriteAndDraw({0xFF0000u, 0xFF0000u}, r.copied, kGreen, 0);
            copied = locksTaken();
            vb = MakeAgainInItsPlace(vb);
            // Four Locks, as the released buffer had before its rewrite.
            PutHalf(vb, 0, 0, 0xFF0000FF);
            PutHalf(vb, 6, 1, 0xFF0000FF);
            PutHalf(vb, 12, 1, 0xFF0000FF);
            PutHalf(vb, 18, 0, 0xFF0000FF);
            ASSERT_EQ(locksTaken() + 1, copied) << "as many Locks at the rewrite";
            drawRewriteAndDraw({0x0000FFu, 0x0000FFu}, r.remade, 0xFFFFFFFF, 0);
        }
        EXPECT_EQ(ib->Release(), 0u);
        EXPECT_EQ(vb->Release(), 0u);
        Unload();
    }
}

// A copy in the ring serves no draw once the ring's store is replaced: a
// small buffer's bytes copied, then a copy of more than the store holds,
// which a new store takes, in the same frame; the small buffer's next draw
// reads its own bytes, copied again, for vertices and for indices alike.
TEST_F(D3D8Fences, ARingCopyServesNoDrawOnceTheRingsStoreIsReplaced) {
    const struct Row {
        const char* label;
        bool indices;  // the indices are streamed, else the vertices
    } rows[] = {{"vertices", false}, {"indices", true}};
    // More than the first store holds, in either kind of buffer.
    constexpr UINT kMoreThanAStore = StreamRing::kFirstSize + (64u << 10);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        g_D3D8TestHooks.holdFences = TRUE;
        Load();
        ASSERT_NE(d, nullptr);
        if (!GLEW_VERSION_3_2 && !GLEW_ARB_sync) GTEST_SKIP() << "the driver has no fences";
        // The small buffers: the left half red, the right half red, then green.
        IDirect3DVertexBuffer8* vb = nullptr;
        ASSERT_EQ(d->CreateVertexBuffer(18 * sizeof(RhwVertex), 0, kRhwDiffuse, D3DPOOL_SYSTEMMEM, &vb), D3D_OK);
        PutHalf(vb, 0, 0, kRed);
        PutHalf(vb, 6, 1, kRed);
        PutHalf(vb, 12, 1, kGreen);
        IDirect3DIndexBuffer8* ib = nullptr;
        ASSERT_EQ(d->CreateIndexBuffer(12 * sizeof(WORD), 0, D3DFMT_INDEX16, D3DPOOL_SYSTEMMEM, &ib), D3D_OK);
        PutIndices(ib, 0, 0);
        PutIndices(ib, 6, 6);
        // The large buffers: both halves blue, the right half green, then
        // only zeros (triangles of no area).
        IDirect3DVertexBuffer8* large = nullptr;
        ASSERT_EQ(d->CreateVertexBuffer(kMoreThanAStore, 0, kRhwDiffuse, D3DPOOL_SYSTEMMEM, &large), D3D_OK);
        PutHalf(large, 0, 0, 0xFF0000FF);
        PutHalf(large, 6, 1, 0xFF0000FF);
        IDirect3DIndexBuffer8* largeIndices = nullptr;
        ASSERT_EQ(d->CreateIndexBuffer(kMoreThanAStore, 0, D3DFMT_INDEX16, D3DPOOL_SYSTEMMEM, &largeIndices), D3D_OK);
        PutIndices(largeIndices, 0, 12);
        const UINT largeTriangles = r.indices ? kMoreThanAStore / 2 / 3 : kMoreThanAStore / sizeof(RhwVertex) / 3;
        const auto drawSmall = [&] {
            d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
            return DrawIndexed(vb, ib, 18, 4);
        };
        const auto drawLarge = [&] {
            d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
            return r.indices ? DrawIndexed(vb, largeIndices, 18, largeTriangles) : DrawList(large, largeTriangles);
        };
        // Each drawn, then rewritten in part and drawn again from the ring.
        EXPECT_EQ(drawSmall(), (Halves{0xFF0000u, 0xFF0000u}));
        EXPECT_EQ(drawLarge(), r.indices ? (Halves{0u, 0x00FF00u}) : (Halves{0x0000FFu, 0x0000FFu}));
        const StreamRing& ring = Layer().Ring(r.indices ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER);
        if (r.indices) {
            PutIndices(ib, 6, 12);
        } else {
            PutHalf(vb, 0, 0, kGreen);
        }
        const Halves small = r.indices ? Halves{0xFF0000u, 0x00FF00u} : Halves{0x00FF00u, 0xFF0000u};
        EXPECT_EQ(drawSmall(), small) << "from the ring";
        ASSERT_EQ(ring.copies.size(), 1u);
        const unsigned stores = ring.stores;
        if (r.indices) {
            PutIndices(largeIndices, 0, 0);
        } else {
            PutHalf(large, 0, 0, kGreen);
        }
        EXPECT_EQ(drawLarge(), r.indices ? (Halves{0xFF0000u, 0u}) : (Halves{0x00FF00u, 0x0000FFu}));
        ASSERT_EQ(ring.stores, stores + 1) << "a new store for the large copy";
        const unsigned long long sent = D3D8BufferBytesSent();
        EXPECT_EQ(drawSmall(), small) << "after the new store";
        EXPECT_GT(D3D8BufferBytesSent(), sent) << "copied again";
        for (IDirect3DIndexBuffer8* b : {ib, largeIndices}) EXPECT_EQ(b->Release(), 0u);
        for (IDirect3DVertexBuffer8* b : {vb, large}) EXPECT_EQ(b->Release(), 0u);
        Unload();
    }
}

// An index buffer's object deleted while a vertex array object not bound
// still names it, then a new object given its name (as OpenGL lets a driver
// do): a draw through that vertex array object binds the new object, and
// does not take the element binding it knew for the name. The object deleted
// is an index buffer's own, or the index ring's store that a new one replaced.
TEST_F(D3D8Fences, ANameHandedOutAgainIsBoundAfreshInEveryVertexArrayObject) {
    const struct Row {
        const char* label;
        bool ring;  // the ring's store is deleted, else an index buffer's object
    } rows[] = {{"an index buffer's object", false}, {"the index ring's store", true}};
    constexpr UINT kMoreThanAStore = StreamRing::kFirstSize + (64u << 10);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        g_D3D8TestHooks.holdFences = TRUE;
        Load();
        ASSERT_NE(d, nullptr);
        if (!GLEW_VERSION_3_2 && !GLEW_ARB_sync) GTEST_SKIP() << "the driver has no fences";
        // The same vertices, the left half red and the right half green, in a
        // shared store's vertex array object and in a large buffer's own.
        IDirect3DVertexBuffer8* shared = TwoHalves(kRed, kGreen);
        IDirect3DVertexBuffer8* own = TwoHalves(kRed, kGreen, kLarge);
        ASSERT_TRUE(shared && own);
        const auto drawn = [&](IDirect3DVertexBuffer8* vb, IDirect3DIndexBuffer8* ib, UINT triangles) {
            d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
            return DrawIndexed(vb, ib, 12, triangles);
        };
        const Halves left{0xFF0000u, 0u}, right{0u, 0x00FF00u};
        // The shared store's vertex array object binds the object that is to
        // go, whose indices draw the left half.
        GLuint deleted = 0;
        IDirect3DIndexBuffer8* old = nullptr;
        ASSERT_EQ(d->CreateIndexBuffer(r.ring ? 12 : kLarge, 0, D3DFMT_INDEX16, D3DPOOL_SYSTEMMEM, &old), D3D_OK);
        PutIndices(old, 0, r.ring ? 6 : 0);
        EXPECT_EQ(drawn(shared, old, 2), r.ring ? right : left);
        if (r.ring) {
            PutIndices(old, 0, 0);
            EXPECT_EQ(drawn(shared, old, 2), left) << "from the ring";
            deleted = Layer().Ring(GL_ELEMENT_ARRAY_BUFFER).name;
        } else {
            deleted = PlaceOf(old).buffer;
        }
        // The large buffer's own vertex array object bound from here on.
        EXPECT_EQ(DrawList(own, 2), left);
        // Released at the end: deleting its object would make every element binding unknown.
        IDirect3DIndexBuffer8* large = nullptr;
        if (r.ring) {
            // A copy larger than the ring's store: a new store, the old one deleted.
            ASSERT_EQ(d->CreateIndexBuffer(kMoreThanAStore, 0, D3DFMT_INDEX16, D3DPOOL_SYSTEMMEM, &large), D3D_OK);
            const UINT triangles = kMoreThanAStore / 2 / 3;
            drawn(own, large, triangles);
            PutIndices(large, 0, 0);
            EXPECT_EQ(drawn(own, large, triangles), left);
            EXPECT_NE(Layer().Ring(GL_ELEMENT_ARRAY_BUFFER).name, deleted) << "the store replaced";
        }
        EXPECT_EQ(old->Release(), 0u);
        // A new index buffer's object takes the deleted name, made while the large buffer's array is bound.
        g_handBack = deleted;
        IDirect3DIndexBuffer8* made = nullptr;
        ASSERT_EQ(d->CreateIndexBuffer(kLarge, 0, D3DFMT_INDEX16, D3DPOOL_SYSTEMMEM, &made), D3D_OK);
        PutIndices(made, 0, 6);
        EXPECT_EQ(drawn(own, made, 2), right);
        ASSERT_EQ(PlaceOf(made).buffer, deleted) << "the name handed out again";
        EXPECT_EQ(drawn(shared, made, 2), right) << "through the array that bound the deleted object";
        EXPECT_EQ(made->Release(), 0u);
        if (large) {
            EXPECT_EQ(large->Release(), 0u);
        }
        for (IDirect3DVertexBuffer8* vb : {shared, own}) EXPECT_EQ(vb->Release(), 0u);
        Unload();
    }
}

}  // namespace
