// Direct3DCreate8 and the D3DX calls over the layer's device.
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "D3D8Device.h"
#include "D3D8Gl.h"
#include "D3D8Shader.h"
#include "platform/Window.h"

// Settings that make the layer fail or narrow on purpose: failCreateDevice counts down failing
// CreateDevice calls, refOnly accepts only the reference device type, and noRuntime makes
// Direct3DCreate8 return null; the device file reads further fields of it the same way.
D3D8TestHooks g_D3D8TestHooks = {};

namespace {

class Direct3D final : public d3d8::Counted<IDirect3D8> {
public:
    // Only adapter 0 exists; the mode reports no size or refresh rate, only the pixel format, and
    // a null mode pointer is rejected.
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override {
        if (adapter != 0 || !mode) return D3DERR_INVALIDCALL;
        // Windows here are always drawn 8 bits a channel.
        *mode = D3DDISPLAYMODE{0, 0, 0, D3DFMT_X8R8G8B8};
        return D3D_OK;
    }

    // Makes an OpenGL context on the window's device context, makes it current and loads the entry
    // points through GLEW before the device is built on them; each failure releases what was got
    // so far, the context before the DC. The behaviour flags argument is not read.
    HRESULT CreateDevice(UINT adapter, DWORD deviceType, HWND window, DWORD, D3DPRESENT_PARAMETERS* parameters,
                         IDirect3DDevice8** device) override {
        // The out pointer is cleared before any other check, so every failure below leaves it
        // null.
        if (!device) return D3DERR_INVALIDCALL;
        *device = nullptr;
        if (adapter != 0 || !window || !parameters) return D3DERR_INVALIDCALL;
        // Each failing call uses up one count: a value of 2 fails the next two calls and lets the
        // third go on.
        if (g_D3D8TestHooks.failCreateDevice > 0) {
            --g_D3D8TestHooks.failCreateDevice;
            return D3DERR_NOTAVAILABLE;
        }
        if (g_D3D8TestHooks.refOnly && deviceType != D3DDEVTYPE_REF) return D3DERR_NOTAVAILABLE;
        const HDC dc = GetDC(window);
        if (!dc) return D3DERR_NOTAVAILABLE;
        // wglCreateContext does not make the context current, and glewInit needs a current context
        // to look the entry points up.
        const HGLRC context = wglCreateContext(dc);
        if (!context || !wglMakeCurrent(dc, context)) {
            if (context) wglDeleteContext(context);
            ReleaseDC(window, dc);
            return D3DERR_NOTAVAILABLE;
        }
        // The GLX part fails without a GLX display; only the OpenGL entry points matter.
        const GLenum r = glewInit();
        if (r != GLEW_OK && r != GLEW_ERROR_NO_GLX_DISPLAY && r != GLEW_ERROR_GLX_VERSION_11_ONLY) {
            wglDeleteContext(context);
            ReleaseDC(window, dc);
            return D3DERR_NOTAVAILABLE;
        }
        // From here the device holds the window's DC and the context and frees both itself.
        auto* made = new (std::nothrow) d3d8::Device(window, dc, context, *parameters);
        if (!made) {
            wglDeleteContext(context);
            ReleaseDC(window, dc);
            return E_OUTOFMEMORY;
        }
        *device = made;
        return D3D_OK;
    }
};

// Assembler output: a copy of the bytes, freed by the last Release.
class Buffer final : public ID3DXBuffer {
public:
    // The bytes are copied, so the caller's memory may go as soon as the constructor returns.
    Buffer(const void* data, std::size_t size)
        : bytes_(static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + size) {}
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    void* GetBufferPointer() override { return bytes_.data(); }
    DWORD GetBufferSize() override { return static_cast<DWORD>(bytes_.size()); }

private:
    std::vector<BYTE> bytes_;
    ULONG references_ = 1;
};

}  // namespace

// Returns null for any SDK version but the compiled one and while noRuntime is set, and also when
// allocation fails.
IDirect3D8* Direct3DCreate8(UINT sdkVersion) {
    if (sdkVersion != D3D_SDK_VERSION || g_D3D8TestHooks.noRuntime) return nullptr;
    return new (std::nothrow) Direct3D;
}

HRESULT D3DXCreateTexture(IDirect3DDevice8* device, UINT width, UINT height, UINT levels, DWORD usage,
                          DWORD format, DWORD pool, IDirect3DTexture8** texture) {
    if (!device) return D3DERR_INVALIDCALL;
    return device->CreateTexture(width, height, levels, usage, format, pool, texture);
}

// Only pixel shader text is assembled; the flags and defines arguments are not read. On success
// the code buffer holds the assembled DWORD tokens, in the form CreatePixelShader takes.
HRESULT D3DXAssembleShader(const void* source, UINT length, DWORD, void*, ID3DXBuffer** code,
                           ID3DXBuffer** errors) {
    if (code) *code = nullptr;
    if (errors) *errors = nullptr;
    // Both outputs are cleared before this check, so a call without a code pointer still leaves a
    // given errors pointer null.
    if (!code) return D3DERR_INVALIDCALL;
    const std::string_view text = source ? std::string_view(static_cast<const char*>(source), length)
                                         : std::string_view();
    std::vector<DWORD> words;
    std::string error;
    if (!d3d8::AssemblePixelShader(text, words, error)) {
        // One byte more than the text holds the terminating NUL, so GetBufferPointer reads as a C
        // string. If this allocation fails errors stays null and E_FAIL is still returned.
        if (errors) *errors = new (std::nothrow) Buffer(error.c_str(), error.size() + 1);
        return E_FAIL;
    }
    *code = new (std::nothrow) Buffer(words.data(), words.size() * sizeof(DWORD));
    return *code ? D3D_OK : E_OUTOFMEMORY;
}

// Both outputs are cleared and E_FAIL is returned whatever the arguments.
HRESULT D3DXAssembleShaderFromFileW(const char16_t*, DWORD, void*, ID3DXBuffer** code, ID3DXBuffer** errors) {
    // Shaders come from memory or the archive; files are not read.
    if (code) *code = nullptr;
    if (errors) *errors = nullptr;
    return E_FAIL;
}

// The cast holds only for devices that CreateDevice made; a null device counts 0 programs.
UINT D3D8ProgramCount(IDirect3DDevice8* device) {
    return device ? static_cast<d3d8::Device*>(device)->ProgramCount() : 0;
}

// Never reset here: a caller takes the difference of two reads to count the calls of a span of
// work.
unsigned long D3D8GLCallCount() { return d3d8::g_glCalls; }

unsigned long long D3D8BufferBytesSent() { return d3d8::g_bufferBytes; }
