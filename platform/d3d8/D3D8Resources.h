#pragma once
// The layer's objects behind the Direct3D 8 interfaces.
#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/D3D8.h"
#include "platform/Wgl.h"

namespace d3d8 {

class Device;
struct SharedStore;

// Reference counting shared by every object of the layer.
template <class Interface>
class Counted : public Interface {
public:
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

protected:
    ULONG refs_ = 1;
};

class Texture final : public Counted<IDirect3DTexture8> {
public:
    Texture(Device* device, UINT width, UINT height, DWORD format);
    ~Texture() override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const void* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) override;

    static UINT BytesPerPixel(DWORD format);
    // Sends the picture to the texture bound to the active unit.
    void Upload();

    Device* device;
    UINT width;
    UINT height;
    DWORD format;
    UINT pitch;
    // Zeroed by calloc, which writes no zeros over fresh pages from the
    // system, and its pages mapped at once. Null when the allocation failed.
    struct FreeBytes {
        void operator()(BYTE* p) const { std::free(p); }
    };
    std::unique_ptr<BYTE, FreeBytes> bits;
    GLuint name = 0;
    unsigned generation = 0;  // the device's context generation that made `name`
    bool dirty = true;
    // Wrap S and T, magnification and minification filters as last set on the
    // texture object, which keeps them: a draw sets only those that change.
    std::array<GLint, 4> sampler{-1, -1, -1, -1};
};

class Surface final : public Counted<IDirect3DSurface8> {
public:
    // Either the back buffer of the device or level 0 of the texture.
    Surface(Device* device, Texture* texture);
    ~Surface() override;
    Device* device;
    Texture* texture;
};

// What a vertex or index buffer keeps: its bytes in system memory, which Lock
// hands out and reads back, and the buffer object that draws read, given the
// bytes unlocked since its last write at the next draw from it. The fields
// that every draw reads come first, so that a draw touches few cache lines.
struct BufferStore {
    unsigned generation = 0;  // the device's context generation that made `name`
    GLuint name = 0;
    // Set while the bytes sit in one of the device's shared buffer objects,
    // from `place` on; `name` is then 0. `drawnFrame` then counts draws from
    // the place only.
    SharedStore* shared = nullptr;
    UINT place = 0;
    // The bytes locked since the last write into the buffer object, pending
    // while locked: the object holds every other byte as it is here.
    UINT writeBegin = 0, writeEnd = 0;
    UINT locks = 0;
    // The device's frame of its last draw from the buffer object: until that
    // frame's fence signals, the driver may still read it.
    std::uint64_t drawnFrame = 0;
    std::vector<BYTE> data;
    DWORD format = 0;  // vertex format or index format
    // Counts the Locks taken: a ring's copy of the bytes made before the last one may be out of date.
    UINT locksTaken = 0;
    // Rewritten during a frame that drew from its store, where a write into
    // the store would wait for those draws: kept in a buffer object of its own from then on.
    bool ownObject = false;
    // A vertex array object that draws from a buffer object, the layout its
    // attributes were last given and the index buffer bound in it as last
    // known (valid while `elementsEpoch` is the device's).
    struct Array {
        GLuint name = 0;
        unsigned generation = 0;
        DWORD fvf = 0;
        UINT stride = 0;
        std::uintptr_t at = 0;
        GLuint elements = 0;
        std::uint64_t elementsEpoch = 0;
    };
    // Vertex buffers with a buffer object of their own: the vertex array
    // object that draws from it, made at its first draw. (Those in a shared
    // store draw through the store's.)
    std::unique_ptr<Array> array;
    // Index buffers: the bytes as last sent to the driver, into the buffer
    // object or a ring (the object differs from them only in bytes pending),
    // which may differ from `data` where a Lock without dirty update wrote,
    // and the highest index of each run of kRun indices among them, so that
    // a draw's highest index is that of the indices the driver reads, known
    // without reading all of them.
    std::vector<BYTE> sent;
    static constexpr UINT kRun = 64;
    std::vector<DWORD> runHighest;

    UINT IndexSize() const { return format == D3DFMT_INDEX32 ? 4 : 2; }
    // Whether the bytes have a home in the context of `now`: else the next draw
    // gives them one, and every byte goes there.
    bool Placed(unsigned now) const { return generation == now && (name || shared); }
    // The bytes have a new home in the context of `now`: all of them are to be written there.
    void Renew(unsigned now) {
        generation = now;
        writeBegin = 0;
        writeEnd = static_cast<UINT>(data.size());
        drawnFrame = 0;
    }
    // Index `i` as last sent to the driver.
    DWORD SentIndex(UINT i) const {
        if (IndexSize() == 2) {
            WORD v;
            std::memcpy(&v, sent.data() + std::size_t(i) * 2, 2);
            return v;
        }
        DWORD v;
        std::memcpy(&v, sent.data() + std::size_t(i) * 4, 4);
        return v;
    }
    // The bytes [begin, end) as they go to the driver. Every write of the
    // bytes into a buffer object or a ring takes them here, so that an index
    // buffer keeps them as sent and notes the highest of each run they reach,
    // whichever way they go: no index reaches the driver that a draw's check
    // does not see, and none that a later Lock without dirty update
    // overwrote here is forgotten while the driver holds it.
    const BYTE* ToDriver(UINT begin, UINT end) {
        if (!runHighest.empty() && begin < end) {
            std::memcpy(sent.data() + begin, data.data() + begin, end - begin);
            NoteIndices(begin, end);
        }
        return data.data() + begin;
    }
    // Brings the runs over those bytes up to date from the bytes as sent.
    void NoteIndices(UINT beginByte, UINT endByte);
    // The highest of `count` indices from index `first` as the driver holds
    // them; they lie inside the buffer.
    DWORD HighestIndex(UINT first, UINT count) const {
        DWORD highest = 0;
        UINT i = first;
        const UINT end = first + count;
        for (; i < end && i % kRun != 0; ++i) highest = std::max(highest, SentIndex(i));
        for (; i + kRun <= end; i += kRun) highest = std::max(highest, runHighest[i / kRun]);
        for (; i < end; ++i) highest = std::max(highest, SentIndex(i));
        return highest;
    }
};

// One buffer object holding the bytes of many small buffers. Draws from
// different buffers of one vertex layout then keep one vertex array object,
// and switching vertex array objects costs the driver more than a small draw.
struct SharedStore {
    // Every store's size. The driver may fill a store's memory when it is made: stores stay small.
    static constexpr UINT kSize = 1u << 20;
    static constexpr UINT kLargestBuffer = 64u << 10;  // larger buffers keep their own object

    GLuint name = 0;
    unsigned generation = 0;  // the device's context generation that made `name`
    // The device's frame of the last draw from the store: until it is shown,
    // a write into the store waits for the draws of the frame so far.
    std::uint64_t drawnFrame = 0;
    std::map<UINT, UINT> free{{0, kSize}};  // offset to length of each free run; no two runs touch
    // Vertex stores: an object for each layout drawn from the store.
    std::vector<std::unique_ptr<BufferStore::Array>> arrays;
    // The buffers placed in the store: all of them are written again when the driver loses its bytes.
    std::unordered_set<BufferStore*> buffers;

    // Places given back while a draw in flight may still read them, with the
    // frame of that draw: free once the frame's fence has signalled.
    struct Held {
        std::uint64_t frame;
        UINT at, bytes;
    };
    std::vector<Held> held;

    // Takes `bytes` at a multiple of `align`; false when no free run holds them.
    bool Take(UINT bytes, UINT align, UINT* at);
    void Give(UINT at, UINT bytes);
    // Frees the held places whose draws are done: those of frames up to `done`.
    void Reclaim(std::uint64_t done);
};

// Where a draw reads bytes written since a draw in flight read its buffer's
// object: the bytes it reads are copied to free space here, so that no write
// waits for the GPU and no store is made per draw. Space is handed out in
// order round the store and is free again once the fence of the frame that
// took it has signalled.
struct StreamRing {
    // The first store's size: a full store is replaced by a larger one.
    static constexpr UINT kFirstSize = 1u << 20;

    GLuint name = 0;
    unsigned generation = 0;  // the device's context generation that made `name`
    UINT size = 0;
    unsigned stores = 0;  // counts the stores made
    BYTE* mapped = nullptr;  // the whole store, mapped for good where the driver has buffer storage
    // The space taken, oldest first, in the order round the store: one run a
    // frame, and one more where a frame went past the end to the start.
    struct Taken {
        std::uint64_t frame;
        UINT begin, end;
    };
    std::deque<Taken> taken;
    // Vertex rings: an object for each layout drawn from the store, deleted with it.
    std::vector<std::unique_ptr<BufferStore::Array>> arrays;
    // Where draws of frame `copiesFrame` read bytes [begin, end) of a buffer
    // from the store, copied since the buffer's last Lock (`locksTaken` then):
    // a later draw of that frame reading inside them reads them there again.
    // Kept here rather than in every buffer, which most draws never stream.
    struct Copy {
        UINT locksTaken;
        UINT at, begin, end;
    };
    std::unordered_map<const BufferStore*, Copy> copies;
    std::uint64_t copiesFrame = 0;

    // Takes `bytes` at a multiple of `align` for the draws of `frame`; false when no free space holds them.
    bool Take(UINT bytes, UINT align, std::uint64_t frame, UINT* at);
    // Frees the space of frames up to `done`.
    void Reclaim(std::uint64_t done);
};

template <class Interface>
class BufferOf final : public Counted<Interface>, public BufferStore {
public:
    explicit BufferOf(Device* owner);
    ~BufferOf() override;
    // Offset and size 0 lock the whole buffer.
    HRESULT Lock(UINT offset, UINT size, BYTE** out, DWORD flags) override;
    // The last Unlock of nested locks leaves what they locked for the buffer object's next write.
    HRESULT Unlock() override;

    Device* device;
};

using VertexBuffer = BufferOf<IDirect3DVertexBuffer8>;
using IndexBuffer = BufferOf<IDirect3DIndexBuffer8>;

// A state block's settings, each key once in the order first recorded, so
// that applying and capturing the block walk contiguous memory.
template <class Key, class Value>
using Settings = std::vector<std::pair<Key, Value>>;

template <class Key, class Value>
void Put(Settings<Key, Value>& settings, const Key& key, const Value& value) {
    for (auto& [k, v] : settings) {
        if (k == key) {
            v = value;
            return;
        }
    }
    settings.emplace_back(key, value);
}

struct StateBlock {
    Settings<DWORD, DWORD> renderStates;
    Settings<std::pair<DWORD, DWORD>, DWORD> stageStates;
    Settings<DWORD, IDirect3DTexture8*> textures;  // a texture that goes is cleared from it
    Settings<DWORD, BOOL> lights;
    // Where the block sits among the device's shared blocks; no place when it is its handle's own.
    bool shared = false;
    std::size_t sharedHash = 0;

    bool SameSettings(const StateBlock& other) const {
        return renderStates == other.renderStates && stageStates == other.stageStates &&
               textures == other.textures && lights == other.lights;
    }
    std::size_t Hash() const;
};

// A uniform's value as last sent to its program, so that an unchanged value is not sent again.
template <std::size_t N>
struct SentUniform {
    std::array<GLfloat, N> value{};
    bool known = false;
    // True when `v` differs from what the program holds; it is then taken as sent.
    bool Update(const GLfloat* v) {
        if (known && std::memcmp(value.data(), v, sizeof value) == 0) return false;
        std::memcpy(value.data(), v, sizeof value);
        known = true;
        return true;
    }
};

struct Program {
    GLuint program = 0;
    GLint world = -1, view = -1, projection = -1, viewport = -1, tfactor = -1, alphaRef = -1;
    GLint material = -1, ambient = -1, lightPosition = -1, lightDirection = -1, lightDiffuse = -1;
    GLint lightAmbient = -1, lightAttenuation = -1, fog = -1, fogColor = -1, point = -1;
    GLint pointScale = -1;
    // Uniforms keep their values in the program: these are the values it holds.
    SentUniform<16> worldSent, viewSent, projectionSent, materialSent;
    SentUniform<4> viewportSent, tfactorSent, ambientSent, fogColorSent;
    SentUniform<1> alphaRefSent;
    SentUniform<2> fogSent;
    SentUniform<3> pointSent, pointScaleSent;
    std::array<SentUniform<16>, 5> lightsSent;  // position, direction, diffuse, ambient, attenuation
};

}  // namespace d3d8
