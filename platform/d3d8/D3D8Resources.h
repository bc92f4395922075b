#pragma once
// The layer's objects behind the Direct3D 8 interfaces.
#include <GL/glew.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "platform/D3D8.h"
#include "platform/Wgl.h"

namespace d3d8 {

class Device;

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
    // Binds the texture to the active unit, uploading the picture when it changed.
    void Bind();

    Device* device;
    UINT width;
    UINT height;
    DWORD format;
    UINT pitch;
    std::vector<BYTE> bits;
    GLuint name = 0;
    bool dirty = true;
};

class Surface final : public Counted<IDirect3DSurface8> {
public:
    // Either the back buffer of the device or level 0 of the texture.
    Surface(Device* device, Texture* texture);
    ~Surface() override;
    Device* device;
    Texture* texture;
};

// A vertex or index buffer: its bytes in system memory, read at each draw.
template <class Interface>
class BufferOf final : public Counted<Interface> {
public:
    explicit BufferOf(Device* owner);
    ~BufferOf() override;
    // Offset and size 0 lock the whole buffer.
    HRESULT Lock(UINT offset, UINT size, BYTE** out, DWORD) override {
        if (!out || offset > data.size() || size > data.size() - offset) return D3DERR_INVALIDCALL;
        *out = data.data() + offset;
        return D3D_OK;
    }
    HRESULT Unlock() override { return D3D_OK; }

    Device* device;
    std::vector<BYTE> data;
    DWORD format = 0;  // vertex format or index format
};

using VertexBuffer = BufferOf<IDirect3DVertexBuffer8>;
using IndexBuffer = BufferOf<IDirect3DIndexBuffer8>;

struct StateBlock {
    std::map<DWORD, DWORD> renderStates;
    std::map<std::pair<DWORD, DWORD>, DWORD> stageStates;
    std::map<DWORD, IDirect3DTexture8*> textures;  // each holds a reference
    std::map<DWORD, BOOL> lights;
};

struct Program {
    GLuint program = 0;
    GLint world = -1, view = -1, projection = -1, viewport = -1, tfactor = -1, alphaRef = -1;
    GLint material = -1, ambient = -1, lightPosition = -1, lightDirection = -1, lightDiffuse = -1;
    GLint lightAmbient = -1, lightAttenuation = -1, fog = -1, fogColor = -1, point = -1;
    GLint pointScale = -1;
};

}  // namespace d3d8
