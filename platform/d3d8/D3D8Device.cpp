// The Direct3D 8 device over OpenGL.
#include "D3D8Device.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <type_traits>

#include "D3D8Programs.h"
#include "D3D8Shader.h"
#include "platform/Window.h"
// Last: it counts the OpenGL calls below.
#include "D3D8Gl.h"

namespace d3d8 {

// Counts OpenGL calls made through D3D8Gl.h, which is included last so that the calls in this file
// are the ones counted; D3D8GLCallCount returns it.
unsigned long g_glCalls = 0;
// Every byte handed to a buffer object adds to this: uploads, rewrites, ring copies, and the full
// size of each shared store or ring when its memory is asked for.
unsigned long long g_bufferBytes = 0;

namespace {

// Attribute locations bound by name in LinkProgram and used by ForEachAttribute, so that any
// vertex layout feeds any program without looking locations up.
constexpr GLuint kPosition = 0, kNormal = 1, kDiffuse = 2, kSpecular = 3, kTex0 = 4, kTex1 = 5;

// Float render states such as fog start or point size are kept as the DWORD bits of the float;
// memcpy moves the bits without breaking aliasing rules, and BitsFloat is its inverse.
DWORD FloatBits(float f) {
    DWORD d;
    std::memcpy(&d, &f, sizeof d);
    return d;
}

float BitsFloat(DWORD d) {
    float f;
    std::memcpy(&f, &d, sizeof f);
    return f;
}

// A D3DCOLOR holds A, R, G, B from the high byte down; OpenGL wants R, G, B, A from 0 to 1.
// Example: 0x80FF0000 gives 1, 0, 0 and 128/255, about 0.502.
void ColorToFloats(D3DCOLOR c, GLfloat out[4]) {
    out[0] = static_cast<float>((c >> 16) & 0xFF) / 255.0f;
    out[1] = static_cast<float>((c >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>(c & 0xFF) / 255.0f;
    out[3] = static_cast<float>((c >> 24) & 0xFF) / 255.0f;
}

GLenum BlendFactor(DWORD v) {
    // Direct3D blend values start at 1 with D3DBLEND_ZERO, so entry 0 only pads the table and a
    // value indexes it directly: D3DBLEND_SRCALPHA, which is 5, gives GL_SRC_ALPHA.
    static const GLenum table[] = {GL_ONE,       GL_ZERO,           GL_ONE,
                                   GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA,
                                   GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA,
                                   GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR};
    // Values past D3DBLEND_INVDESTCOLOR fall back to GL_ONE.
    return v <= D3DBLEND_INVDESTCOLOR ? table[v] : GL_ONE;
}

GLenum CompareFunc(DWORD v) {
    // Both APIs list the eight comparisons in the same order, so an offset maps them:
    // D3DCMP_LESSEQUAL, 3 past D3DCMP_NEVER, gives GL_NEVER + 3, which is GL_LEQUAL. Values out of
    // range pass everything.
    return v >= D3DCMP_NEVER && v <= D3DCMP_ALWAYS ? GL_NEVER + (v - D3DCMP_NEVER) : GL_ALWAYS;
}

GLenum StencilOp(DWORD v) {
    switch (v) {
        case D3DSTENCILOP_ZERO: return GL_ZERO;
        case D3DSTENCILOP_REPLACE: return GL_REPLACE;
        // Direct3D's saturating increment and decrement clamp, as GL_INCR and GL_DECR do; the
        // plain D3DSTENCILOP_INCR and DECR wrap, hence the _WRAP ops below.
        case D3DSTENCILOP_INCRSAT: return GL_INCR;
        case D3DSTENCILOP_DECRSAT: return GL_DECR;
        case D3DSTENCILOP_INVERT: return GL_INVERT;
        case D3DSTENCILOP_INCR: return GL_INCR_WRAP;
        case D3DSTENCILOP_DECR: return GL_DECR_WRAP;
        default: return GL_KEEP;
    }
}

// Turns a primitive count into the number of vertices or indices it reads. Example: 10 strip
// triangles read 12, 10 list triangles 30. An unknown type returns false and leaves both outputs
// unset.
bool PrimitiveShape(DWORD type, UINT count, GLenum* mode, UINT* vertices) {
    switch (type) {
        case D3DPT_POINTLIST: *mode = GL_POINTS; *vertices = count; return true;
        case D3DPT_LINELIST: *mode = GL_LINES; *vertices = count * 2; return true;
        case D3DPT_LINESTRIP: *mode = GL_LINE_STRIP; *vertices = count + 1; return true;
        case D3DPT_TRIANGLELIST: *mode = GL_TRIANGLES; *vertices = count * 3; return true;
        case D3DPT_TRIANGLESTRIP: *mode = GL_TRIANGLE_STRIP; *vertices = count + 2; return true;
        case D3DPT_TRIANGLEFAN: *mode = GL_TRIANGLE_FAN; *vertices = count + 2; return true;
        default: return false;
    }
}

UINT VertexSize(DWORD fvf) {
    // A pretransformed position (x, y, z, rhw) takes 16 bytes, an untransformed one 12, and each
    // texture coordinate set two floats. Example: XYZ with DIFFUSE and one set gives 12 + 4 + 8 =
    // 24. A format with no position, normal, colour or set gives 0, which callers reject.
    UINT size = (fvf & D3DFVF_XYZRHW) ? 16 : (fvf & D3DFVF_XYZ) ? 12 : 0;
    if (fvf & D3DFVF_NORMAL) size += 12;
    if (fvf & D3DFVF_DIFFUSE) size += 4;
    if (fvf & D3DFVF_SPECULAR) size += 4;
    return size + 8 * ((fvf >> 8) & 0xF);
}

// Returns 0 after deleting the shader when compilation fails; the log is not read, so a failing
// key shows only as a program of 0.
GLuint Compile(GLenum kind, const std::string& source) {
    const GLuint shader = glCreateShader(kind);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// True when the shadowed value differs from `value`, which the shadow then holds.
template <class T>
bool Changed(T& shadow, const T& value) {
    if (shadow == value) return false;
    shadow = value;
    return true;
}

void Identity(D3DMATRIX* m) {
    std::memset(m, 0, sizeof *m);
    for (int i = 0; i < 4; ++i) m->m[i][i] = 1.0f;
}

// The program of a key, its attributes bound to the vertex layout and its
// samplers to their stages; program 0 when it does not compile or link.
Program LinkProgram(const ProgramKey& key) {
    Program p;
    // Both stages compile first; if either fails no program object is made and the result keeps
    // program 0.
    const GLuint vs = Compile(GL_VERTEX_SHADER, VertexSource(key));
    const GLuint fs = Compile(GL_FRAGMENT_SHADER, FragmentSource(key));
    if (vs && fs) {
        p.program = glCreateProgram();
        glAttachShader(p.program, vs);
        glAttachShader(p.program, fs);
        // Locations must be bound before the link, for a binding takes effect only when the
        // program links.
        glBindAttribLocation(p.program, kPosition, "aPosition");
        glBindAttribLocation(p.program, kNormal, "aNormal");
        glBindAttribLocation(p.program, kDiffuse, "aDiffuse");
        glBindAttribLocation(p.program, kSpecular, "aSpecular");
        glBindAttribLocation(p.program, kTex0, "aTex0");
        glBindAttribLocation(p.program, kTex1, "aTex1");
        glLinkProgram(p.program);
        GLint ok = 0;
        glGetProgramiv(p.program, GL_LINK_STATUS, &ok);
        if (!ok) {
            glDeleteProgram(p.program);
            p.program = 0;
        }
    }
    // The shaders can be deleted once the link has run; a program keeps its attached shaders alive
    // until the program itself goes.
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    if (p.program) {
        const GLuint g = p.program;
        // A uniform that the shaders of this key leave out gets location -1, and SetUniforms skips
        // every location below 0.
        p.world = glGetUniformLocation(g, "uWorld");
        p.view = glGetUniformLocation(g, "uView");
        p.projection = glGetUniformLocation(g, "uProjection");
        p.viewport = glGetUniformLocation(g, "uViewport");
        p.tfactor = glGetUniformLocation(g, "uTFactor");
        p.alphaRef = glGetUniformLocation(g, "uAlphaRef");
        p.material = glGetUniformLocation(g, "uMaterial");
        p.ambient = glGetUniformLocation(g, "uAmbient");
        p.lightPosition = glGetUniformLocation(g, "uLightPosition");
        p.lightDirection = glGetUniformLocation(g, "uLightDirection");
        p.lightDiffuse = glGetUniformLocation(g, "uLightDiffuse");
        p.lightAmbient = glGetUniformLocation(g, "uLightAmbient");
        p.lightAttenuation = glGetUniformLocation(g, "uLightAttenuation");
        p.fog = glGetUniformLocation(g, "uFog");
        p.fogColor = glGetUniformLocation(g, "uFogColor");
        p.point = glGetUniformLocation(g, "uPoint");
        p.pointScale = glGetUniformLocation(g, "uPointScale");
        // glUniform1i sets the uniforms of the current program, so the program is made current
        // here and ProgramFor then marks the shadowed program unknown. Sampler s is set to unit s,
        // so stage s samples the texture bound to unit s.
        glUseProgram(g);
        for (int s = 0; s < static_cast<int>(D3DMAX_STAGES); ++s) {
            const std::string name = "uSampler" + std::to_string(s);
            glUniform1i(glGetUniformLocation(g, name.c_str()), s);
        }
    }
    return p;
}

}  // namespace

Device::Device(HWND window, HDC dc, HGLRC context, const D3DPRESENT_PARAMETERS& parameters)
    : window_(window), dc_(dc), context_(context), parameters_(parameters) {
    // State starts at Direct3D's defaults: identity transforms, then the render and stage states.
    // SetDefaultStates reads backWidth before Use updates it, so a zero size there falls back to
    // the back buffer size of the parameters.
    Identity(&world_);
    Identity(&view_);
    Identity(&projection_);
    SetDefaultStates();
    // Makes the context current, so that the feature checks and rings below act on it, and reads
    // the window's client size.
    Use();
    // Each feature is used only when GLEW loaded every entry point it needs; shared stores need
    // vertex array objects, base-vertex draws and mapping, for their draws reach a buffer's
    // vertices through a base vertex.
    vertexArrays_ = __glewGenVertexArrays && __glewBindVertexArray && __glewDeleteVertexArrays;
    shareStores_ = vertexArrays_ && __glewDrawElementsBaseVertex && __glewMapBufferRange && __glewUnmapBuffer;
    // Fences need OpenGL 3.2 or ARB_sync, and buffer storage 4.4 or ARB_buffer_storage; the hooks
    // can turn either off. Without fences no frame is ever known done.
    fenced_ = !g_D3D8TestHooks.noFences && (GLEW_VERSION_3_2 || GLEW_ARB_sync) && __glewFenceSync &&
              __glewClientWaitSync && __glewDeleteSync;
    bufferStorage_ = !g_D3D8TestHooks.noBufferStorage && (GLEW_VERSION_4_4 || GLEW_ARB_buffer_storage) &&
                     __glewBufferStorage;
    // The rings are made only with shared stores, since SourceOf copies pending bytes to a ring
    // only then.
    if (shareStores_) {
        MakeRing(vertexRing_, GL_ARRAY_BUFFER, StreamRing::kFirstSize);
        MakeRing(indexRing_, GL_ELEMENT_ARRAY_BUFFER, StreamRing::kFirstSize);
    }
    // Vsync follows the parameters; Reset applies it again.
    ApplySwapInterval();
}

Device::~Device() {
    // A block still being recorded is freed with the device.
    delete recording_;
    if (context_) {
        // The context is made current so that the deletes below reach its objects; textures and
        // buffers delete their own objects in their destructors.
        Use();
        for (auto& [key, program] : programs_) glDeleteProgram(program.program);
        for (const FrameFence& f : fences_) glDeleteSync(f.sync);
        // Deleting the context frees every object it still owns.
        wglDeleteContext(context_);
    }
    // The DC goes after the context that drew to it.
    if (dc_) ReleaseDC(window_, dc_);
}

void Device::MakeCurrent() {
    // Another context may be current when a call arrives; switching only when it differs saves a
    // wgl call per draw.
    if (wglGetCurrentContext() != context_) wglMakeCurrent(dc_, context_);
    // shadowContext_ is the context that the shadowed state and cached names belong to; when the
    // device's context is another, none of them hold.
    if (shadowContext_ != context_) {
        ContextChanged();
        shadowContext_ = context_;
    }
}

void Device::ContextChanged() {
    // The old context's objects went with it; programs link again on use, and
    // buffers and textures compare their generation with the device's.
    shadow_ = GlShadow{};
    programs_.clear();
    // Recent entries point into programs_, so they are cleared with it.
    recentPrograms_.fill({});
    boundArray_ = nullptr;
    // The remembered element binding of vertex array object 0 belonged to the old context too.
    zeroArray_ = BufferStore::Array{};
    fences_.clear();  // the old context's fences went with it
    // Textures, buffers, stores, rings and vertex array objects keep the generation they were made
    // in; a mismatch later makes them drop their names and make new objects.
    ++generation_;
}

// API calls that reach OpenGL call this or MakeCurrent first. backWidth and backHeight follow the
// client area, so the viewport flip, Clear and CopyRects track window resizes; a failed
// GetClientRect keeps the last size.
void Device::Use() {
    MakeCurrent();
    RECT client{};
    if (GetClientRect(window_, &client)) {
        backWidth = client.right - client.left;
        backHeight = client.bottom - client.top;
    }
}

// Called by a texture or buffer as it is destroyed, so that no stage, state block, recording,
// stream or index binding keeps a pointer to it; blocks naming a texture are found through
// textureBlocks_ instead of walking every block.
void Device::Forget(const void* resource) {
    for (auto& t : textures_) {
        if (t == resource) t = nullptr;
    }
    if (auto named = textureBlocks_.find(resource); named != textureBlocks_.end()) {
        const std::multiset<DWORD>& handles = named->second;
        // The multiset holds a handle once per stage of its block that names the texture;
        // upper_bound steps past the repeats, so each block is walked once. blocks_.at finds the
        // handle because CountBlockTextures keeps only live handles in the index.
        for (auto h = handles.begin(); h != handles.end(); h = handles.upper_bound(*h)) {
            // A shared block names the texture for every handle that shares it.
            for (auto& [stage, t] : blocks_.at(*h)->textures) {
                if (t == resource) t = nullptr;
            }
        }
        // None of those blocks names the texture now, so its entry goes.
        textureBlocks_.erase(named);
    }
    if (recording_) {
        for (auto& [stage, t] : recording_->textures) {
            if (t == resource) t = nullptr;
        }
    }
    if (stream_ == resource) stream_ = nullptr;
    if (indices_ == resource) indices_ = nullptr;
}

// Keeps textureBlocks_ in step with the blocks: step +1 adds the handle once for each stage naming
// a texture, any other step takes one copy away, so a block naming one texture in stages 0 and 1
// adds the handle twice and needs two removals. Callers remove before a block's textures change
// and add after.
void Device::CountBlockTextures(DWORD handle, const StateBlock& block, int step) {
    for (const auto& [stage, t] : block.textures) {
        if (!t) continue;
        if (step > 0) {
            textureBlocks_[t].insert(handle);
            continue;
        }
        auto named = textureBlocks_.find(t);
        if (named == textureBlocks_.end()) continue;
        // Erasing through the iterator removes one copy of the handle, not all of them.
        if (auto h = named->second.find(handle); h != named->second.end()) named->second.erase(h);
        // A texture that no block names leaves the map, so Forget finds nothing for it.
        if (named->second.empty()) textureBlocks_.erase(named);
    }
}

// Puts every render and stage state, the stage textures, the light enables and the material back
// to Direct3D's initial values; Reset calls it, so a reset device draws as a new one. Transforms,
// light settings, streams and state blocks are not touched.
void Device::SetDefaultStates() {
    renderStates_.fill(0);
    // Depth testing starts on only when the device was made with a depth buffer.
    renderStates_[D3DRS_ZENABLE] = parameters_.EnableAutoDepthStencil ? TRUE : FALSE;
    renderStates_[D3DRS_FILLMODE] = D3DFILL_SOLID;
    renderStates_[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    renderStates_[D3DRS_ZWRITEENABLE] = TRUE;
    renderStates_[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    renderStates_[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    renderStates_[D3DRS_CULLMODE] = D3DCULL_CCW;
    renderStates_[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    renderStates_[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    // Float states are stored as their bits, the form SetRenderState receives them in.
    renderStates_[D3DRS_FOGSTART] = FloatBits(0.0f);
    renderStates_[D3DRS_FOGEND] = FloatBits(1.0f);
    renderStates_[D3DRS_FOGDENSITY] = FloatBits(1.0f);
    renderStates_[D3DRS_STENCILFAIL] = D3DSTENCILOP_KEEP;
    renderStates_[D3DRS_STENCILZFAIL] = D3DSTENCILOP_KEEP;
    renderStates_[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    renderStates_[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    renderStates_[D3DRS_STENCILMASK] = 0xFFFFFFFFu;
    renderStates_[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFFu;
    renderStates_[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    renderStates_[D3DRS_CLIPPING] = TRUE;
    renderStates_[D3DRS_LIGHTING] = TRUE;
    renderStates_[D3DRS_COLORVERTEX] = TRUE;
    renderStates_[D3DRS_LOCALVIEWER] = TRUE;
    renderStates_[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    renderStates_[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    renderStates_[D3DRS_AMBIENTMATERIALSOURCE] = D3DMCS_MATERIAL;
    renderStates_[D3DRS_EMISSIVEMATERIALSOURCE] = D3DMCS_MATERIAL;
    renderStates_[D3DRS_POINTSIZE] = FloatBits(1.0f);
    renderStates_[D3DRS_POINTSIZE_MIN] = FloatBits(0.0f);
    renderStates_[D3DRS_POINTSCALE_A] = FloatBits(1.0f);
    renderStates_[D3DRS_POINTSIZE_MAX] = FloatBits(64.0f);
    renderStates_[D3DRS_COLORWRITEENABLE] = 0xF;
    // Stage 0 modulates texture by diffuse colour and takes alpha from the texture; later stages
    // start disabled, which ends the stage chain after stage 0 in DrawKey.
    for (DWORD s = 0; s < D3DMAX_STAGES; ++s) {
        auto& st = stageStates_[s];
        st.fill(0);
        st[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        st[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        st[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        st[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        st[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        st[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        st[D3DTSS_COLORARG0] = D3DTA_CURRENT;
        st[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
        // Stage s reads coordinate set s by default.
        st[D3DTSS_TEXCOORDINDEX] = s;
        st[D3DTSS_ADDRESSU] = st[D3DTSS_ADDRESSV] = st[D3DTSS_ADDRESSW] = D3DTADDRESS_WRAP;
        st[D3DTSS_MAGFILTER] = st[D3DTSS_MINFILTER] = D3DTEXF_POINT;
        st[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
    }
    textures_.fill(nullptr);
    lightEnabled_.fill(FALSE);
    std::memset(&material_, 0, sizeof material_);
    // The viewport covers the client area; while that size is still 0, the back buffer size from
    // the parameters stands in.
    viewport_ = D3DVIEWPORT8{0, 0, static_cast<DWORD>(std::max(backWidth, 0)),
                             static_cast<DWORD>(std::max(backHeight, 0)), 0.0f, 1.0f};
    if (viewport_.Width == 0) {
        viewport_.Width = parameters_.BackBufferWidth;
        viewport_.Height = parameters_.BackBufferHeight;
    }
}

void Device::ApplySwapInterval() {
    // Windowed, only the COPY_VSYNC swap effect waits for the vertical blank; full screen, only an
    // interval of one does, and every other interval draws unsynchronised.
    const bool sync = parameters_.Windowed ? parameters_.SwapEffect == D3DSWAPEFFECT_COPY_VSYNC
                                           : parameters_.FullScreen_PresentationInterval == D3DPRESENT_INTERVAL_ONE;
    wglSwapIntervalEXT(sync ? 1 : 0);  // a driver without swap control draws unsynchronised
}

// The result is whatever the hook holds; nothing in the device changes it.
HRESULT Device::TestCooperativeLevel() { return g_D3D8TestHooks.cooperativeLevel; }

// Fills only the device type, fog, stencil and texture size caps; other fields keep what the
// caller passed. The hook masks clear chosen bits, so a caller's handling of a missing cap can be
// exercised.
HRESULT Device::GetDeviceCaps(D3DCAPS8* caps) {
    if (!caps || g_D3D8TestHooks.failCaps) return D3DERR_INVALIDCALL;
    Use();
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    caps->DeviceType = D3DDEVTYPE_HAL;
    caps->RasterCaps = (D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_FOGTABLE | D3DPRASTERCAPS_WFOG |
                        D3DPRASTERCAPS_ZFOG) & ~g_D3D8TestHooks.rasterCapsMask;
    caps->StencilCaps = (D3DSTENCILCAPS_KEEP | D3DSTENCILCAPS_ZERO | D3DSTENCILCAPS_REPLACE |
                         D3DSTENCILCAPS_DECRSAT | D3DSTENCILCAPS_INVERT | D3DSTENCILCAPS_INCR |
                         D3DSTENCILCAPS_DECR) & ~g_D3D8TestHooks.stencilCapsMask;
    // A context that reports no size gets 2048.
    caps->MaxTextureWidth = caps->MaxTextureHeight = maxSize > 0 ? static_cast<DWORD>(maxSize) : 2048;
    return D3D_OK;
}

// The mode is the window's client size, read now, in the one format windows use here.
HRESULT Device::GetDisplayMode(D3DDISPLAYMODE* mode) {
    if (!mode) return D3DERR_INVALIDCALL;
    Use();
    *mode = D3DDISPLAYMODE{static_cast<UINT>(backWidth), static_cast<UINT>(backHeight), 0, D3DFMT_X8R8G8B8};
    return D3D_OK;
}

// failResets fails that many resets with DEVICELOST before one goes through.
HRESULT Device::Reset(D3DPRESENT_PARAMETERS* parameters) {
    if (!parameters) return D3DERR_INVALIDCALL;
    if (g_D3D8TestHooks.failResets > 0) {
        --g_D3D8TestHooks.failResets;
        return D3DERR_DEVICELOST;
    }
    // A window named in the new parameters takes the same context, so textures, buffers and
    // programs survive the move.
    parameters_ = *parameters;
    if (parameters_.hDeviceWindow && parameters_.hDeviceWindow != window_ && !MoveToWindow(parameters_.hDeviceWindow)) {
        return D3DERR_DEVICELOST;
    }
    Use();
    // Defaults come after Use has read the client size, so the default viewport covers the window
    // as it is now.
    SetDefaultStates();
    ApplySwapInterval();
    return D3D_OK;
}

// The new DC is got and made current before the old one is released, so a failure leaves the
// device on its old window and DC.
bool Device::MoveToWindow(HWND window) {
    // The same context on the new window: textures, buffers and programs stay.
    const HDC dc = GetDC(window);
    if (!dc) return false;
    if (!wglMakeCurrent(dc, context_)) {
        ReleaseDC(window, dc);
        return false;
    }
    if (dc_) ReleaseDC(window_, dc_);
    window_ = window;
    dc_ = dc;
    return true;
}

// The rectangles, override window and dirty region are not read: the whole back buffer is shown on
// the device's DC.
HRESULT Device::Present(const void*, const void*, HWND, const void*) {
    if (g_D3D8TestHooks.failPresent) return D3DERR_DEVICELOST;
    Use();
    // A frame not shown has not passed: its draws count with the next frame's.
    if (!SwapBuffers(dc_)) return E_FAIL;
    // The fence follows the swap's commands, so its signal means every draw of frame_ has
    // finished.
    FenceFrame();
    // Draws from here on are the next frame's. Without fences a buffer drawn
    // only in earlier frames is written in place; with them it waits for its
    // frame's fence, and draws of bytes written meanwhile read the ring.
    ++frame_;
    return D3D_OK;
}

// Without fences doneFrame_ stays where it is, and held space is never reclaimed by frame.
void Device::FenceFrame() {
    if (!fenced_) return;
    // A fence that could not be made leaves its frame unmarked; the next fence covers it, since
    // fences signal in order.
    if (const GLsync sync = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0)) fences_.push_back({frame_, sync});
    // kMaxFences bounds the queue when the GPU falls behind.
    if (fences_.size() > kMaxFences) {
        // Fences signal in order: the frames of the one dropped are done once a later one signals.
        glDeleteSync(fences_.front().sync);
        fences_.pop_front();
    }
    PollFences();
}

// Takes signalled fences from the front and stops at the first still pending, so doneFrame_ ends
// at the frame of the newest signalled one; stores and rings reclaim the space of frames up to it.
// While holdFences is set every frame stays in flight.
void Device::PollFences() {
    if (g_D3D8TestHooks.holdFences) return;
    while (!fences_.empty()) {
        // A timeout of 0 asks without waiting; the flush sends a fence still held in the driver.
        const GLenum state = glClientWaitSync(fences_.front().sync, GL_SYNC_FLUSH_COMMANDS_BIT, 0);
        if (state != GL_ALREADY_SIGNALED && state != GL_CONDITION_SATISFIED) return;
        doneFrame_ = fences_.front().frame;
        glDeleteSync(fences_.front().sync);
        fences_.pop_front();
    }
}

// A surface without a texture stands for the back buffer; CopyRects tells the two kinds apart by
// that.
HRESULT Device::GetRenderTarget(IDirect3DSurface8** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = new (std::nothrow) Surface(this, nullptr);
    return *surface ? D3D_OK : E_OUTOFMEMORY;
}

// Copies only from the back buffer into a texture: the source must be the render target surface
// and the destination a texture's surface, with one source rectangle or none and no destination
// points.
HRESULT Device::CopyRects(IDirect3DSurface8* source, const void* rects, UINT count, IDirect3DSurface8* dest,
                          const void* points) {
    auto* from = static_cast<Surface*>(source);
    auto* to = static_cast<Surface*>(dest);
    if (!from || !to || from->texture || !to->texture || (rects ? count != 1 : count != 0) || points) {
        return D3DERR_INVALIDCALL;
    }
    Use();
    Texture* t = to->texture;
    // With no rectangle the whole back buffer is read; a given rectangle is clipped to it.
    RECT area{0, 0, backWidth, backHeight};
    if (rects) {
        const RECT* r = static_cast<const RECT*>(rects);
        area = RECT{std::max<LONG>(r->left, 0), std::max<LONG>(r->top, 0), std::min<LONG>(r->right, backWidth),
                    std::min<LONG>(r->bottom, backHeight)};
    }
    // The copy is cut to the texture's size from the top-left: an 800 by 600 back buffer into a
    // 256 by 256 texture copies the top-left 256 by 256 pixels.
    const int w = std::min<int>(static_cast<int>(t->width), area.right - area.left);
    const int h = std::min<int>(static_cast<int>(t->height), area.bottom - area.top);
    // An empty or inverted rectangle copies nothing and still succeeds.
    if (w <= 0 || h <= 0) return D3D_OK;
    // Rows are packed without padding, so a row of w pixels takes w * 4 bytes in readBack_.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    // OpenGL counts rows from the bottom: with backHeight 600, a top of 100 and h of 200 the read
    // starts at row 300.
    const GLint bottom = backHeight - area.top - h;
    const UINT bpp = Texture::BytesPerPixel(t->format);
    // The next bind of the texture uploads the copied bytes.
    t->dirty = true;
    if (bpp == 4) {
        // The read's BGRA bytes are the texture's own: read in place at the
        // texture's pitch, then its rows turned over, for OpenGL's rows come
        // bottom first and the texture's top row first. A frame-sized block
        // of fresh memory costs more than the read.
        glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(t->pitch / 4));
        glReadPixels(area.left, bottom, w, h, GL_BGRA, GL_UNSIGNED_BYTE, t->bits.get());
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        const std::size_t rowBytes = static_cast<std::size_t>(w) * 4;
        // readBack_ persists between calls; here it holds one row as scratch for the swaps.
        readBack_.resize(rowBytes);
        // Swaps row top with row h - 1 - top until the two meet; the middle row of an odd height
        // stays.
        for (int top = 0, low = h - 1; top < low; ++top, --low) {
            BYTE* upper = t->bits.get() + static_cast<std::size_t>(top) * t->pitch;
            BYTE* lower = t->bits.get() + static_cast<std::size_t>(low) * t->pitch;
            std::memcpy(readBack_.data(), upper, rowBytes);
            std::memcpy(upper, lower, rowBytes);
            std::memcpy(lower, readBack_.data(), rowBytes);
        }
        return D3D_OK;
    }
    // Two-byte formats are read as BGRA first and converted row by row.
    readBack_.resize(static_cast<std::size_t>(w) * h * 4);
    glReadPixels(area.left, bottom, w, h, GL_BGRA, GL_UNSIGNED_BYTE, readBack_.data());
    for (int row = 0; row < h; ++row) {
        // OpenGL's rows come bottom first; the texture's top row first.
        const BYTE* in = readBack_.data() + static_cast<std::size_t>(h - 1 - row) * w * 4;
        BYTE* out = t->bits.get() + static_cast<std::size_t>(row) * t->pitch;
        for (int x = 0; x < w; ++x, in += 4, out += bpp) {
            switch (t->format) {
                case D3DFMT_R5G6B5: {
                    // Keeps the top 5, 6 and 5 bits of red, green and blue: red 255, green 128,
                    // blue 0 give 0xF800 | 0x400 | 0 = 0xFC00.
                    const WORD v = static_cast<WORD>(((in[2] >> 3) << 11) | ((in[1] >> 2) << 5) | (in[0] >> 3));
                    std::memcpy(out, &v, 2);
                    break;
                }
                case D3DFMT_A8L8:
                    // Luminance from the B, G, R bytes weights green twice: pure red gives 255 / 4
                    // = 63. The alpha byte is kept as read.
                    out[0] = static_cast<BYTE>((in[0] + in[1] * 2 + in[2]) / 4);
                    out[1] = in[3];
                    break;
                // Only formats BytesPerPixel accepts reach here, and both two-byte ones are
                // handled above.
                default: break;
            }
        }
    }
    return D3D_OK;
}

void Device::SetGammaRamp(DWORD, const D3DGAMMARAMP* ramp) {
    if (ramp) SetDeviceGammaRamp(dc_, ramp);  // a display without a ramp ignores it
}

// Levels, usage and pool are not read: a texture has level 0 only, kept in memory and uploaded
// whole.
HRESULT Device::CreateTexture(UINT width, UINT height, UINT, DWORD, DWORD format, DWORD,
                              IDirect3DTexture8** texture) {
    // BytesPerPixel returns 0 for a format this layer cannot hold.
    if (!texture || width == 0 || height == 0 || Texture::BytesPerPixel(format) == 0) return D3DERR_INVALIDCALL;
    if (width > 16384 || height > 16384) return D3DERR_INVALIDCALL;
    auto* made = new (std::nothrow) Texture(this, width, height, format);
    // A failed calloc leaves bits null; releasing the half-made texture also drops the device
    // reference it took.
    if (made && !made->bits) {
        made->Release();
        made = nullptr;
    }
    *texture = made;
    return made ? D3D_OK : E_OUTOFMEMORY;
}

// Usage and pool are not read. The bytes start zeroed in memory; a buffer object or store place
// comes at the first draw, and the FVF is kept for the vertex alignment in Share.
HRESULT Device::CreateVertexBuffer(UINT length, DWORD, DWORD fvf, DWORD, IDirect3DVertexBuffer8** buffer) {
    if (!buffer) return D3DERR_INVALIDCALL;
    auto* vb = new (std::nothrow) VertexBuffer(this);
    if (!vb) return E_OUTOFMEMORY;
    vb->data.assign(length, 0);
    vb->format = fvf;
    *buffer = vb;
    return D3D_OK;
}

// Usage and pool are not read. A length that is not a multiple of the index size leaves its last
// bytes outside every index.
HRESULT Device::CreateIndexBuffer(UINT length, DWORD, DWORD format, DWORD, IDirect3DIndexBuffer8** buffer) {
    if (!buffer || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32)) return D3DERR_INVALIDCALL;
    auto* ib = new (std::nothrow) IndexBuffer(this);
    if (!ib) return E_OUTOFMEMORY;
    ib->data.assign(length, 0);
    ib->format = format;
    ib->sent.assign(length, 0);  // nothing sent yet: the first draw sends all of the bytes
    const UINT indices = length / ib->IndexSize();
    // One entry per run of kRun indices, rounded up, each holding the run's highest sent index;
    // all 0 while the sent bytes are zero.
    ib->runHighest.assign((indices + BufferStore::kRun - 1) / BufferStore::kRun, 0);
    *buffer = ib;
    return D3D_OK;
}

HRESULT Device::BeginScene() { return D3D_OK; }
HRESULT Device::EndScene() { return D3D_OK; }

// Only a clear of the whole viewport is supported; any rectangles are rejected.
HRESULT Device::Clear(DWORD count, const void* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
    if (count || rects) return D3DERR_INVALIDCALL;
    Use();
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET) {
        GLfloat c[4];
        ColorToFloats(color, c);
        glClearColor(c[0], c[1], c[2], c[3]);
        // glClear honours the write masks, so each cleared buffer's mask is opened first; the
        // shadow notes the change, and the next draw's SetRasterStates sets the render states'
        // masks again.
        SetColorMask(0xF);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_ZBUFFER) {
        glClearDepth(z);
        SetDepthMask(true);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_STENCIL) {
        glClearStencil(static_cast<GLint>(stencil));
        SetStencilWriteMask(0xFF);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    // Direct3D clears the viewport's rectangle only.
    glEnable(GL_SCISSOR_TEST);
    // The scissor counts from the bottom: a viewport at Y 0, 600 high, on a 600-pixel window gives
    // a scissor from row 0.
    glScissor(static_cast<GLint>(viewport_.X),
              backHeight - static_cast<GLint>(viewport_.Y) - static_cast<GLint>(viewport_.Height),
              static_cast<GLsizei>(viewport_.Width), static_cast<GLsizei>(viewport_.Height));
    glClear(mask);
    // Scissor testing is on only inside this call, so draws run without it.
    glDisable(GL_SCISSOR_TEST);
    return D3D_OK;
}

// Only world, view and projection are kept; any other transform is rejected. Transforms are not
// recorded into state blocks.
HRESULT Device::SetTransform(DWORD state, const D3DMATRIX* matrix) {
    if (!matrix) return D3DERR_INVALIDCALL;
    switch (state) {
        case D3DTS_WORLD: world_ = *matrix; return D3D_OK;
        case D3DTS_VIEW: view_ = *matrix; return D3D_OK;
        case D3DTS_PROJECTION: projection_ = *matrix; return D3D_OK;
        default: return D3DERR_INVALIDCALL;
    }
}

HRESULT Device::GetTransform(DWORD state, D3DMATRIX* matrix) {
    if (!matrix) return D3DERR_INVALIDCALL;
    switch (state) {
        case D3DTS_WORLD: *matrix = world_; return D3D_OK;
        case D3DTS_VIEW: *matrix = view_; return D3D_OK;
        case D3DTS_PROJECTION: *matrix = projection_; return D3D_OK;
        default: return D3DERR_INVALIDCALL;
    }
}

// Kept as given; SetRasterStates flips its Y and uses a depth range of 0 to 1 whenever MinZ and
// MaxZ are out of range or order.
HRESULT Device::SetViewport(const D3DVIEWPORT8* viewport) {
    if (!viewport) return D3DERR_INVALIDCALL;
    viewport_ = *viewport;
    return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT8* viewport) {
    if (!viewport) return D3DERR_INVALIDCALL;
    *viewport = viewport_;
    return D3D_OK;
}

HRESULT Device::SetMaterial(const D3DMATERIAL8* material) {
    if (!material) return D3DERR_INVALIDCALL;
    material_ = *material;
    return D3D_OK;
}

// Light settings take effect at once even while a block is recorded; only the enable is recorded.
HRESULT Device::SetLight(DWORD index, const D3DLIGHT8* light) {
    if (!light || index >= D3DMAX_LIGHTS) return D3DERR_INVALIDCALL;
    lights_[index] = *light;
    return D3D_OK;
}

HRESULT Device::LightEnable(DWORD index, BOOL enable) {
    if (index >= D3DMAX_LIGHTS) return D3DERR_INVALIDCALL;
    // While recording, the change goes into the block and the device's own state stays as it was.
    if (recording_) {
        Put(recording_->lights, index, enable ? TRUE : FALSE);
        return D3D_OK;
    }
    lightEnabled_[index] = enable ? TRUE : FALSE;
    return D3D_OK;
}

// Every state below D3DRS_COUNT is stored, whether or not a draw reads it.
HRESULT Device::SetRenderState(DWORD state, DWORD value) {
    if (state >= D3DRS_COUNT) return D3DERR_INVALIDCALL;
    if (recording_) {
        Put(recording_->renderStates, state, value);
        return D3D_OK;
    }
    renderStates_[state] = value;
    return D3D_OK;
}

HRESULT Device::GetRenderState(DWORD state, DWORD* value) {
    if (state >= D3DRS_COUNT || !value) return D3DERR_INVALIDCALL;
    *value = renderStates_[state];
    return D3D_OK;
}

// Blocks do not nest: a second Begin before End fails.
HRESULT Device::BeginStateBlock() {
    if (recording_) return D3DERR_INVALIDCALL;
    recording_ = new (std::nothrow) StateBlock;
    return recording_ ? D3D_OK : E_OUTOFMEMORY;
}

// Handles count up from nextBlock_. Blocks of equal settings share one StateBlock, found by hash
// in sharedBlocks_; the index holds weak pointers, so a block goes once no handle holds it.
HRESULT Device::EndStateBlock(DWORD* handle) {
    if (!recording_ || !handle) return D3DERR_INVALIDCALL;
    const DWORD h = nextBlock_++;
    const std::size_t hash = recording_->Hash();
    std::shared_ptr<StateBlock> block;
    // Equal hashes do not prove equal settings, so SameSettings decides; an expired entry locks to
    // null and is passed over.
    for (auto [at, end] = sharedBlocks_.equal_range(hash); at != end && !block; ++at) {
        std::shared_ptr<StateBlock> alike = at->second.lock();
        if (alike && alike->SameSettings(*recording_)) block = std::move(alike);
    }
    if (!block) {
        // The recorded settings move into the new block; the recording object is deleted below
        // either way.
        block = std::make_shared<StateBlock>(std::move(*recording_));
        block->shared = true;
        block->sharedHash = hash;
        sharedBlocks_.emplace(hash, block);
    }
    delete recording_;
    recording_ = nullptr;
    // The texture index counts the handle for whichever block it got.
    CountBlockTextures(h, *block, +1);
    blocks_[h] = std::move(block);
    *handle = h;
    return D3D_OK;
}

// Only the entries the block recorded or captured are set; every other state keeps its value.
// Applying during a recording fails.
HRESULT Device::ApplyStateBlock(DWORD handle) {
    auto it = blocks_.find(handle);
    if (it == blocks_.end() || recording_) return D3DERR_INVALIDCALL;
    const StateBlock& b = *it->second;
    for (auto [state, value] : b.renderStates) renderStates_[state] = value;
    for (auto [key, value] : b.stageStates) stageStates_[key.first][key.second] = value;
    for (auto [stage, texture] : b.textures) textures_[stage] = texture;
    for (auto [index, on] : b.lights) lightEnabled_[index] = on;
    return D3D_OK;
}

// Takes a block out of the sharing index before it changes, so a later EndStateBlock with the old
// settings cannot find it; the entry is matched by address, since blocks with equal hashes sit
// under one key.
void Device::Unshare(StateBlock& block) {
    if (!block.shared) return;
    for (auto [at, end] = sharedBlocks_.equal_range(block.sharedHash); at != end; ++at) {
        if (at->second.lock().get() == &block) {
            sharedBlocks_.erase(at);
            break;
        }
    }
    block.shared = false;
}

// Copy on write: a block held by other handles too is copied, and the copy, held by this handle
// alone, is not indexed; a block held by this handle alone leaves the index and is changed in
// place. Example: handles 3 and 4 share a block; capturing 3 gives 3 a copy and leaves 4 the old
// one.
StateBlock& Device::OwnBlock(std::shared_ptr<StateBlock>& block) {
    if (block.use_count() > 1) {
        block = std::make_shared<StateBlock>(*block);
        block->shared = false;
    } else {
        Unshare(*block);
    }
    return *block;
}

// Refreshes only the entries the block already holds from the device's current values. The texture
// counts come off before OwnBlock, which may swap the block, and go back once the new textures are
// read.
HRESULT Device::CaptureStateBlock(DWORD handle) {
    auto it = blocks_.find(handle);
    if (it == blocks_.end() || recording_) return D3DERR_INVALIDCALL;
    CountBlockTextures(handle, *it->second, -1);
    StateBlock& b = OwnBlock(it->second);
    for (auto& [state, value] : b.renderStates) value = renderStates_[state];
    for (auto& [key, value] : b.stageStates) value = stageStates_[key.first][key.second];
    for (auto& [stage, texture] : b.textures) texture = textures_[stage];
    CountBlockTextures(handle, b, +1);
    for (auto& [index, on] : b.lights) on = lightEnabled_[index];
    return D3D_OK;
}

HRESULT Device::DeleteStateBlock(DWORD handle) {
    auto it = blocks_.find(handle);
    if (it == blocks_.end()) return D3DERR_INVALIDCALL;
    CountBlockTextures(handle, *it->second, -1);
    // While other handles hold the block it stays in the index; only its last handle takes it out.
    if (it->second.use_count() == 1) Unshare(*it->second);
    blocks_.erase(it);
    return D3D_OK;
}

// The pointer is kept without a reference; Forget clears it when the texture is destroyed.
HRESULT Device::SetTexture(DWORD stage, IDirect3DTexture8* texture) {
    if (stage >= D3DMAX_STAGES) return D3DERR_INVALIDCALL;
    if (recording_) {
        Put(recording_->textures, stage, texture);
        return D3D_OK;
    }
    textures_[stage] = texture;
    return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD stage, DWORD type, DWORD value) {
    if (stage >= D3DMAX_STAGES || type >= D3DTSS_COUNT) return D3DERR_INVALIDCALL;
    if (recording_) {
        Put(recording_->stageStates, std::make_pair(stage, type), value);
        return D3D_OK;
    }
    stageStates_[stage][type] = value;
    return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD stage, DWORD type, DWORD* value) {
    if (stage >= D3DMAX_STAGES || type >= D3DTSS_COUNT || !value) return D3DERR_INVALIDCALL;
    *value = stageStates_[stage][type];
    return D3D_OK;
}

// Only fixed-function formats are taken: a value whose VertexSize is 0 is rejected.
HRESULT Device::SetVertexShader(DWORD fvf) {
    if (VertexSize(fvf) == 0) return D3DERR_INVALIDCALL;
    fvf_ = fvf;
    return D3D_OK;
}

// The token stream becomes shader text kept by handle for the program keys; handles count up from
// nextPixelShader_.
HRESULT Device::CreatePixelShader(const DWORD* function, DWORD* handle) {
    if (!handle) return D3DERR_INVALIDCALL;
    std::string body;
    if (!PixelShaderSource(function, body)) return D3DERR_INVALIDCALL;
    *handle = nextPixelShader_++;
    pixelShaders_.emplace(*handle, std::move(body));
    return D3D_OK;
}

HRESULT Device::SetPixelShader(DWORD handle) {
    // 0 turns pixel shaders off so the stage states drive the colour; an unknown handle fails.
    if (handle != 0 && !pixelShaders_.count(handle)) return D3DERR_INVALIDCALL;
    pixelShader_ = handle;
    return D3D_OK;
}

HRESULT Device::DeletePixelShader(DWORD handle) {
    if (!pixelShaders_.erase(handle)) return D3DERR_INVALIDCALL;
    if (pixelShader_ == handle) pixelShader_ = 0;
    // Its programs go too: the handle is never given out again.
    recentPrograms_.fill({});
    for (auto it = programs_.begin(); it != programs_.end();) {
        // A packed key holds the pixel shader's handle in word 15. Programs built from this shader
        // go, and the shadow forgets a current one, so a later program given the same OpenGL name
        // is still made current.
        if (it->first.size() > 15 && it->first[15] == handle) {
            // Reached only on a match, so deleting a shader no program used touches no context.
            MakeCurrent();
            if (shadow_.program == it->second.program) shadow_.program = GlShadow::kUnknown;
            glDeleteProgram(it->second.program);
            it = programs_.erase(it);
        } else {
            ++it;
        }
    }
    return D3D_OK;
}

HRESULT Device::SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) {
    // Only stream 0 exists. The buffer is kept without a reference, and the stride is checked at
    // draw time.
    if (stream != 0) return D3DERR_INVALIDCALL;
    stream_ = static_cast<VertexBuffer*>(buffer);
    streamStride_ = stride;
    return D3D_OK;
}

// The base vertex becomes a byte offset into the stream at each indexed draw.
HRESULT Device::SetIndices(IDirect3DIndexBuffer8* buffer, UINT baseVertexIndex) {
    indices_ = static_cast<IndexBuffer*>(buffer);
    baseVertex_ = baseVertexIndex;
    return D3D_OK;
}

// The program is made current before its uniforms are set, for glUniform calls act on the current
// program. A program that fails to link fails the draw.
bool Device::Prepare(DWORD type, DWORD fvf) {
    const ProgramKey key = DrawKey(type, fvf);
    Program* p = ProgramFor(key);
    if (!p) return false;
    UseProgram(p->program);
    SetUniforms(*p, key);
    BindStageTextures(key);
    SetRasterStates();
    return true;
}

// Gathers every state that changes the generated shaders into a key; states that do not affect
// this draw stay 0 so that they do not split programs.
ProgramKey Device::DrawKey(DWORD type, DWORD fvf) const {
    const auto& rs = renderStates_;
    ProgramKey key;
    key.fvf = fvf;
    // Pretransformed vertices are not lit, as in Direct3D.
    key.lighting = rs[D3DRS_LIGHTING] && !(fvf & D3DFVF_XYZRHW) ? 1 : 0;
    if (key.lighting) {
        for (DWORD i = 0; i < D3DMAX_LIGHTS; ++i) {
            if (!lightEnabled_[i]) continue;
            // One bit per enabled light; point lights also set a bit in lightPoints, for they
            // light from a position, not a direction.
            key.lightMask |= 1u << i;
            if (lights_[i].Type == D3DLIGHT_POINT) key.lightPoints |= 1u << i;
        }
        key.colorVertex = rs[D3DRS_COLORVERTEX] ? 1 : 0;
        key.diffuseSource = rs[D3DRS_DIFFUSEMATERIALSOURCE];
        key.ambientSource = rs[D3DRS_AMBIENTMATERIALSOURCE];
        key.emissiveSource = rs[D3DRS_EMISSIVEMATERIALSOURCE];
    }
    key.specular = rs[D3DRS_SPECULARENABLE] ? 1 : 0;
    // Only linear fog is keyed; other fog modes draw with key.fog 0.
    key.fog = rs[D3DRS_FOGENABLE] && (rs[D3DRS_FOGTABLEMODE] == D3DFOG_LINEAR ||
                                      rs[D3DRS_FOGVERTEXMODE] == D3DFOG_LINEAR) ? 1 : 0;
    key.alphaTest = rs[D3DRS_ALPHATESTENABLE] ? 1 : 0;
    // The compare function splits programs only while the test is on.
    key.alphaFunc = key.alphaTest ? rs[D3DRS_ALPHAFUNC] : 0;
    key.points = type == D3DPT_POINTLIST ? 1 : 0;
    key.pointScale = key.points && rs[D3DRS_POINTSCALEENABLE] ? 1 : 0;
    key.pointSprite = key.points && rs[D3DRS_POINTSPRITEENABLE] ? 1 : 0;
    for (DWORD s = 0; s < D3DMAX_STAGES; ++s) {
        const auto& st = stageStates_[s];
        auto& k = key.stages[s];
        // Only the low bit of the coordinate index is kept, for two coordinate sets are fed to the
        // shaders.
        k = ProgramKey::Stage{st[D3DTSS_COLOROP], st[D3DTSS_COLORARG0], st[D3DTSS_COLORARG1],
                              st[D3DTSS_COLORARG2], st[D3DTSS_ALPHAOP], st[D3DTSS_ALPHAARG0],
                              st[D3DTSS_ALPHAARG1], st[D3DTSS_ALPHAARG2], st[D3DTSS_TEXCOORDINDEX] & 1,
                              textures_[s] ? 1u : 0u};
        // Stages after the first disabled one are cleared so that their unused states make no new
        // programs; with a pixel shader every stage is kept.
        if (k.colorOp == D3DTOP_DISABLE && !pixelShader_) {
            for (DWORD r = s + 1; r < D3DMAX_STAGES; ++r) key.stages[r] = ProgramKey::Stage{};
            break;
        }
    }

    if (pixelShader_) {
        key.pixelShader = pixelShader_;
        // The pointer is into pixelShaders_, whose nodes stay put, so it holds until the shader is
        // deleted, which also drops its programs.
        key.pixelBody = &pixelShaders_.at(pixelShader_);
    }
    return key;
}

// Looks a key up in a short most-recently-used list before the programs_ map, linking on a miss.
// The entry found moves to the front: a hit in slot 2 moves slots 0 and 1 to 1 and 2; a miss
// shifts all but the last slot down and drops the last.
Program* Device::ProgramFor(const ProgramKey& key) {
    const ProgramKey::Packed packed = key.Pack();
    Program* found = nullptr;
    std::size_t slot = recentPrograms_.size() - 1;
    // The list fills from the front, so the first empty key ends the search.
    for (std::size_t i = 0; i < recentPrograms_.size() && recentPrograms_[i].key; ++i) {
        if (*recentPrograms_[i].key == packed) {
            found = recentPrograms_[i].program;
            slot = i;
            break;
        }
    }
    RecentProgram recent{};
    if (found) {
        recent = recentPrograms_[slot];
    } else {
        auto it = programs_.find(packed);
        if (it == programs_.end()) {
            // A failed link is stored too, with program 0, so the same key is not compiled again
            // at each draw; the null return below fails the draw.
            it = programs_.emplace(packed, LinkProgram(key)).first;
            shadow_.program = GlShadow::kUnknown;  // linking used the program to set its samplers
        }
        // Pointers into the map stay valid until ContextChanged or DeletePixelShader erases
        // entries, and both clear the list.
        recent = RecentProgram{&it->first, &it->second};
        found = &it->second;
    }
    std::copy_backward(recentPrograms_.begin(), recentPrograms_.begin() + slot, recentPrograms_.begin() + slot + 1);
    recentPrograms_[0] = recent;
    return found->program ? found : nullptr;
}

// Uniforms belong to each program, so each keeps what it was last sent and a value goes to the
// driver only when Update reports a change; switching back to a program sends only what moved
// since it last drew.
void Device::SetUniforms(Program& p, const ProgramKey& key) {
    const auto& rs = renderStates_;
    if (p.world >= 0 && p.worldSent.Update(&world_.m[0][0])) {
        glUniformMatrix4fv(p.world, 1, GL_FALSE, &world_.m[0][0]);
    }
    if (p.view >= 0 && p.viewSent.Update(&view_.m[0][0])) glUniformMatrix4fv(p.view, 1, GL_FALSE, &view_.m[0][0]);
    if (p.projection >= 0 && p.projectionSent.Update(&projection_.m[0][0])) {
        glUniformMatrix4fv(p.projection, 1, GL_FALSE, &projection_.m[0][0]);
    }
    // Width and height are at least 1, so the viewport uniform never has a zero size.
    const GLfloat viewport[4] = {static_cast<float>(viewport_.X), static_cast<float>(viewport_.Y),
                                 static_cast<float>(std::max<DWORD>(viewport_.Width, 1)),
                                 static_cast<float>(std::max<DWORD>(viewport_.Height, 1))};
    if (p.viewport >= 0 && p.viewportSent.Update(viewport)) glUniform4fv(p.viewport, 1, viewport);
    GLfloat c[4];
    ColorToFloats(rs[D3DRS_TEXTUREFACTOR], c);
    if (p.tfactor >= 0 && p.tfactorSent.Update(c)) glUniform4fv(p.tfactor, 1, c);
    // Only the low byte of the alpha reference counts, a value from 0 to 255.
    const GLfloat alphaRef = static_cast<float>(rs[D3DRS_ALPHAREF] & 0xFF);
    if (p.alphaRef >= 0 && p.alphaRefSent.Update(&alphaRef)) glUniform1f(p.alphaRef, alphaRef);
    if (key.lighting) {
        // Four vec4 rows: diffuse, ambient, specular, emissive.
        const GLfloat material[16] = {
            material_.Diffuse.r,  material_.Diffuse.g,  material_.Diffuse.b,  material_.Diffuse.a,
            material_.Ambient.r,  material_.Ambient.g,  material_.Ambient.b,  material_.Ambient.a,
            material_.Specular.r, material_.Specular.g, material_.Specular.b, material_.Specular.a,
            material_.Emissive.r, material_.Emissive.g, material_.Emissive.b, material_.Emissive.a};
        if (p.material >= 0 && p.materialSent.Update(material)) glUniform4fv(p.material, 4, material);
        ColorToFloats(rs[D3DRS_AMBIENT], c);
        if (p.ambient >= 0 && p.ambientSent.Update(c)) glUniform4fv(p.ambient, 1, c);
        // Five arrays, one per light field, each packing one vec4 per light: positions with w 1,
        // directions with w 0, diffuse and ambient colours, and the three attenuation factors with
        // the range in w. Every light is sent, enabled or not; the key's mask tells the shaders
        // which to use.
        GLfloat lights[5][16];
        for (int i = 0; i < static_cast<int>(D3DMAX_LIGHTS); ++i) {
            const D3DLIGHT8& l = lights_[i];
            const GLfloat pv[4] = {l.Position.x, l.Position.y, l.Position.z, 1.0f};
            const GLfloat dv[4] = {l.Direction.x, l.Direction.y, l.Direction.z, 0.0f};
            const GLfloat fv[4] = {l.Diffuse.r, l.Diffuse.g, l.Diffuse.b, l.Diffuse.a};
            const GLfloat av[4] = {l.Ambient.r, l.Ambient.g, l.Ambient.b, l.Ambient.a};
            const GLfloat tv[4] = {l.Attenuation0, l.Attenuation1, l.Attenuation2, l.Range};
            std::memcpy(lights[0] + 4 * i, pv, sizeof pv);
            std::memcpy(lights[1] + 4 * i, dv, sizeof dv);
            std::memcpy(lights[2] + 4 * i, fv, sizeof fv);
            std::memcpy(lights[3] + 4 * i, av, sizeof av);
            std::memcpy(lights[4] + 4 * i, tv, sizeof tv);
        }
        const GLint locations[5] = {p.lightPosition, p.lightDirection, p.lightDiffuse, p.lightAmbient,
                                    p.lightAttenuation};
        for (int k = 0; k < 5; ++k) {
            if (locations[k] >= 0 && p.lightsSent[k].Update(lights[k])) glUniform4fv(locations[k], 4, lights[k]);
        }
    }
    if (key.fog) {
        // Fog start and end come from their stored float bits.
        const GLfloat fog[2] = {BitsFloat(rs[D3DRS_FOGSTART]), BitsFloat(rs[D3DRS_FOGEND])};
        if (p.fog >= 0 && p.fogSent.Update(fog)) glUniform2f(p.fog, fog[0], fog[1]);
        ColorToFloats(rs[D3DRS_FOGCOLOR], c);
        if (p.fogColor >= 0 && p.fogColorSent.Update(c)) glUniform4fv(p.fogColor, 1, c);
    }
    if (key.points) {
        const GLfloat point[3] = {BitsFloat(rs[D3DRS_POINTSIZE]), BitsFloat(rs[D3DRS_POINTSIZE_MIN]),
                                  BitsFloat(rs[D3DRS_POINTSIZE_MAX])};
        if (p.point >= 0 && p.pointSent.Update(point)) glUniform3f(p.point, point[0], point[1], point[2]);
        const GLfloat scale[3] = {BitsFloat(rs[D3DRS_POINTSCALE_A]), BitsFloat(rs[D3DRS_POINTSCALE_B]),
                                  BitsFloat(rs[D3DRS_POINTSCALE_C])};
        if (p.pointScale >= 0 && p.pointScaleSent.Update(scale)) {
            glUniform3f(p.pointScale, scale[0], scale[1], scale[2]);
        }
        // Program point size and sprites are turned on at the first point draw in a context and
        // left on; the shadow keeps the enables to that once.
        if (Changed(shadow_.points, 1)) {
            glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
            glEnable(GL_POINT_SPRITE);
        }
    }
}

// Only stages keyed as textured bind, and DrawKey keys a stage textured only when its pointer is
// set, so the dereference has a texture.
void Device::BindStageTextures(const ProgramKey& key) {
    for (DWORD s = 0; s < D3DMAX_STAGES; ++s) {
        if (key.stages[s].textured) BindTexture(s, *static_cast<Texture*>(textures_[s]));
    }
}

// Makes the unit hold the texture's current bytes and sampler settings, each step skipped when its
// cache already matches.
void Device::BindTexture(DWORD unit, Texture& t) {
    // A texture last bound in an older context holds a name from that context: the name is
    // dropped, the bytes marked for upload and the cached sampler settings forgotten.
    if (t.generation != generation_) {
        t.generation = generation_;
        t.name = 0;
        t.dirty = true;
        t.sampler.fill(-1);
    }
    if (!t.name) glGenTextures(1, &t.name);
    if (shadow_.textures[unit] != t.name) {
        ActiveUnit(unit);
        glBindTexture(GL_TEXTURE_2D, t.name);
        shadow_.textures[unit] = t.name;
    }
    // Upload replaces the texture bound on the active unit, so the unit is made active first even
    // when the bind was skipped.
    if (t.dirty) {
        ActiveUnit(unit);
        t.Upload();
        t.dirty = false;
    }
    const auto& st = stageStates_[unit];
    // Only clamp maps to clamp to edge, every other address mode repeats; only point filtering is
    // nearest. The mip filter is not read, for only level 0 is uploaded.
    const GLint sampler[4] = {st[D3DTSS_ADDRESSU] == D3DTADDRESS_CLAMP ? GL_CLAMP_TO_EDGE : GL_REPEAT,
                              st[D3DTSS_ADDRESSV] == D3DTADDRESS_CLAMP ? GL_CLAMP_TO_EDGE : GL_REPEAT,
                              st[D3DTSS_MAGFILTER] == D3DTEXF_POINT ? GL_NEAREST : GL_LINEAR,
                              st[D3DTSS_MINFILTER] == D3DTEXF_POINT ? GL_NEAREST : GL_LINEAR};
    static constexpr GLenum kParameters[4] = {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_MAG_FILTER,
                                              GL_TEXTURE_MIN_FILTER};
    // Sampler parameters are state of the texture object in OpenGL, not of the unit, so they are
    // cached in the texture.
    for (int i = 0; i < 4; ++i) {
        if (t.sampler[i] == sampler[i]) continue;
        ActiveUnit(unit);
        glTexParameteri(GL_TEXTURE_2D, kParameters[i], sampler[i]);
        t.sampler[i] = sampler[i];
    }
}

// Sets viewport, depth, blending, culling, fill, colour mask and stencil from the render states;
// each OpenGL call is made only when its shadow differs.
void Device::SetRasterStates() {
    const auto& rs = renderStates_;
    // The viewport's top Y becomes OpenGL's bottom row: on a 600-pixel window a viewport at Y 100
    // and 200 high starts at row 300.
    const GLint vy = backHeight - static_cast<GLint>(viewport_.Y) - static_cast<GLint>(viewport_.Height);
    const std::array<GLint, 4> viewport{static_cast<GLint>(viewport_.X), vy, static_cast<GLint>(viewport_.Width),
                                        static_cast<GLint>(viewport_.Height)};
    if (Changed(shadow_.viewport, viewport)) glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    const bool inRange = viewport_.MinZ >= 0.0f && viewport_.MaxZ <= 1.0f && viewport_.MinZ <= viewport_.MaxZ;
    const std::array<double, 2> depthRange{inRange ? viewport_.MinZ : 0.0, inRange ? viewport_.MaxZ : 1.0};
    if (Changed(shadow_.depthRange, depthRange)) glDepthRange(depthRange[0], depthRange[1]);
    Switch(shadow_.depthTest, GL_DEPTH_TEST, rs[D3DRS_ZENABLE] != 0);
    // The depth function is sent only while the test is on, so the shadow may hold an older one
    // until then.
    if (rs[D3DRS_ZENABLE] && Changed(shadow_.depthFunc, CompareFunc(rs[D3DRS_ZFUNC]))) glDepthFunc(shadow_.depthFunc);
    SetDepthMask(rs[D3DRS_ZWRITEENABLE] != 0);
    Switch(shadow_.blend, GL_BLEND, rs[D3DRS_ALPHABLENDENABLE] != 0);
    if (rs[D3DRS_ALPHABLENDENABLE]) {
        const std::array<GLenum, 2> factors{BlendFactor(rs[D3DRS_SRCBLEND]), BlendFactor(rs[D3DRS_DESTBLEND])};
        if (Changed(shadow_.blendFunc, factors)) glBlendFunc(factors[0], factors[1]);
    }
    // Direct3D culls by the winding seen on screen, OpenGL's front faces are counter-clockwise.
    Switch(shadow_.cull, GL_CULL_FACE, rs[D3DRS_CULLMODE] != D3DCULL_NONE);
    if (rs[D3DRS_CULLMODE] != D3DCULL_NONE) {
        if (Changed(shadow_.frontFace, static_cast<GLenum>(GL_CCW))) glFrontFace(GL_CCW);
        // With counter-clockwise front faces, Direct3D's CCW mode culls OpenGL's front faces and
        // its CW mode the back faces.
        const GLenum face = rs[D3DRS_CULLMODE] == D3DCULL_CCW ? GL_FRONT : GL_BACK;
        if (Changed(shadow_.cullFace, face)) glCullFace(face);
    }
    // Every fill mode but wireframe draws filled, points included.
    const GLenum fill = rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE : GL_FILL;
    if (Changed(shadow_.polygonMode, fill)) glPolygonMode(GL_FRONT_AND_BACK, fill);
    SetColorMask(rs[D3DRS_COLORWRITEENABLE]);
    Switch(shadow_.stencil, GL_STENCIL_TEST, rs[D3DRS_STENCILENABLE] != 0);
    // The stencil function, ops and write mask go only while stenciling is on; Clear may have
    // opened the write mask meanwhile, and the shadow makes the next stenciled draw set it back.
    if (rs[D3DRS_STENCILENABLE]) {
        const std::array<GLuint, 3> func{CompareFunc(rs[D3DRS_STENCILFUNC]), rs[D3DRS_STENCILREF],
                                         rs[D3DRS_STENCILMASK]};
        if (Changed(shadow_.stencilFunc, func)) glStencilFunc(func[0], static_cast<GLint>(func[1]), func[2]);
        const std::array<GLenum, 3> ops{StencilOp(rs[D3DRS_STENCILFAIL]), StencilOp(rs[D3DRS_STENCILZFAIL]),
                                        StencilOp(rs[D3DRS_STENCILPASS])};
        if (Changed(shadow_.stencilOp, ops)) glStencilOp(ops[0], ops[1], ops[2]);
        SetStencilWriteMask(rs[D3DRS_STENCILWRITEMASK]);
    }
}

void Device::UseProgram(GLuint program) {
    if (Changed(shadow_.program, program)) glUseProgram(program);
}

// Enables or disables a capability only when its shadowed value differs, so repeated draws make no
// call.
void Device::Switch(int& shadow, GLenum capability, bool on) {
    if (!Changed(shadow, on ? 1 : 0)) return;
    if (on) {
        glEnable(capability);
    } else {
        glDisable(capability);
    }
}

void Device::ActiveUnit(DWORD unit) {
    if (Changed(shadow_.activeUnit, static_cast<GLenum>(GL_TEXTURE0 + unit))) glActiveTexture(GL_TEXTURE0 + unit);
}

// The element binding shadowed here is that of the vertex array object bound; BindVertexArray
// swaps it when the object changes.
void Device::BindBuffer(GLenum target, GLuint name) {
    if (Changed(target == GL_ARRAY_BUFFER ? shadow_.arrayBuffer : shadow_.elementBuffer, name)) {
        glBindBuffer(target, name);
    }
}

// Only the four low bits are write-enable flags, so the shadow compares those.
void Device::SetColorMask(DWORD mask) {
    if (!Changed(shadow_.colorMask, static_cast<int>(mask & 0xF))) return;
    glColorMask((mask & D3DCOLORWRITEENABLE_RED) ? GL_TRUE : GL_FALSE,
                (mask & D3DCOLORWRITEENABLE_GREEN) ? GL_TRUE : GL_FALSE,
                (mask & D3DCOLORWRITEENABLE_BLUE) ? GL_TRUE : GL_FALSE,
                (mask & D3DCOLORWRITEENABLE_ALPHA) ? GL_TRUE : GL_FALSE);
}

void Device::SetDepthMask(bool on) {
    if (Changed(shadow_.depthMask, on ? 1 : 0)) glDepthMask(on ? GL_TRUE : GL_FALSE);
}

void Device::SetStencilWriteMask(DWORD mask) {
    if (Changed(shadow_.stencilWriteMask, static_cast<long long>(mask))) glStencilMask(mask);
}

// First fit over the free runs, kept as start to length. The start rounds up to the alignment; the
// bytes skipped before it and those left after stay free. Example: a free run of 100 at 10, 40
// bytes at 16 alignment: the place is 16, with 6 bytes left free at 10 and 54 at 56.
bool SharedStore::Take(UINT bytes, UINT align, UINT* at) {
    for (auto run = free.begin(); run != free.end(); ++run) {
        const UINT start = (run->first + align - 1) / align * align;
        const UINT end = run->first + run->second;
        // Rounding can pass the run's end, and a run too short once aligned is skipped.
        if (start > end || end - start < bytes) continue;
        const UINT before = start - run->first;
        const UINT after = end - start - bytes;
        if (before) {
            // Shrinking the run keeps its key, so no erase is needed.
            run->second = before;
        } else {
            free.erase(run);
        }
        if (after) free.emplace(start + bytes, after);
        *at = start;
        return true;
    }
    return false;
}

// Returns a place to the free runs, joined to the run ending at it and the run starting after it
// so that free space does not break up: with 6 free at 10 and 54 at 56, giving back 40 at 16
// leaves one run of 100 at 10.
void SharedStore::Give(UINT at, UINT bytes) {
    auto next = free.lower_bound(at);
    if (next != free.begin()) {
        const auto previous = std::prev(next);
        if (previous->first + previous->second == at) {
            at = previous->first;
            bytes += previous->second;
            free.erase(previous);
        }
    }
    if (next != free.end() && at + bytes == next->first) {
        bytes += next->second;
        free.erase(next);
    }
    free.emplace(at, bytes);
}

// Places held for frames up to done come back to the free runs; those of later frames stay held.
void SharedStore::Reclaim(std::uint64_t done) {
    std::erase_if(held, [&](const Held& h) {
        if (h.frame > done) return false;
        Give(h.at, h.bytes);
        return true;
    });
}

// Takes the buffer out of its store; its place comes free at once or, while a frame that drew from
// it is in flight, is held until that frame is done.
void Device::Unshare(BufferStore& b) {
    SharedStore& store = *b.shared;
    const UINT bytes = static_cast<UINT>(b.data.size());
    // Without fences every write waits for the draws it overwrites: the place is free at once.
    if (fenced_ && b.generation == generation_ && InFlight(b.drawnFrame)) {
        store.held.push_back({b.drawnFrame, b.place, bytes});
    } else {
        store.Give(b.place, bytes);
    }
    store.buffers.erase(&b);
    b.shared = nullptr;
    b.place = 0;
    b.drawnFrame = 0;
}

// Puts a small buffer in a shared store so that many buffers draw from one buffer object; a buffer
// with an object of its own, an empty one or one above kLargestBuffer stays out. Stores are tried
// in order, each reclaiming done space first, and a new store is made when none fits.
void Device::Share(BufferStore& b, GLenum target) {
    const UINT bytes = static_cast<UINT>(b.data.size());
    if (!shareStores_ || b.ownObject || bytes == 0 || bytes > SharedStore::kLargestBuffer) return;
    // Vertices start at a multiple of their size, so that a base vertex reaches them.
    const UINT vertex = target == GL_ARRAY_BUFFER ? VertexSize(b.format) : 0;
    // Example: 24-byte vertices align to 24, so a place of 480 is vertex 20 of the store; index
    // buffers and vertices of 4 bytes or less align to 4.
    const UINT align = vertex > 4 ? vertex : 4;
    auto& stores = target == GL_ARRAY_BUFFER ? vertexStores_ : indexStores_;
    SharedStore* home = nullptr;
    for (auto& store : stores) {
        store->Reclaim(doneFrame_);
        if (store->Take(bytes, align, &b.place)) {
            home = store.get();
            break;
        }
    }
    if (!home) {
        auto store = std::make_unique<SharedStore>();
        // A buffer that does not fit even an empty store stays unshared, and HomeOf gives it an
        // object of its own.
        if (!store->Take(bytes, align, &b.place)) return;
        home = store.get();
        stores.push_back(std::move(store));
    }
    b.shared = home;
    home->buffers.insert(&b);
}

// Rewrites every buffer of this context in the store from its memory, after a failed unmap left
// the store's bytes undefined.
void Device::WriteStoreAgain(SharedStore& store, GLenum target) {
    for (BufferStore* b : store.buffers) {
        // A buffer of an older context is written whole at its next draw anyway.
        if (b->generation == generation_) {
            const UINT size = static_cast<UINT>(b->data.size());
            glBufferSubData(target, b->place, static_cast<GLsizeiptr>(size), b->ToDriver(0, size));
            g_bufferBytes += b->data.size();
        }
    }
}

// Picks the buffer object and offset a draw reads a buffer's bytes from, sending pending bytes
// first where needed. begin and end bound the bytes the draw reads; align is the vertex stride, or
// 4 for indices.
DrawSource Device::SourceOf(BufferStore& b, GLenum target, UINT begin, UINT end, UINT align) {
    const bool pending = b.writeBegin < b.writeEnd;
    const bool placed = b.Placed(generation_);
    // The common draw: nothing pending, the object made in this context.
    if (!pending && placed) {
        return {b.shared ? b.shared->name : b.name, b.place + static_cast<std::uintptr_t>(begin), nullptr};
    }
    // Pending bytes that a draw in flight keeps from the object.
    bool wait = false;
    // A draw in flight still reads the object, so writing the pending bytes into it now would wait
    // for that draw.
    if (pending && placed && shareStores_ && ObjectInUse(b)) {
        // Example: bytes 0 to 96 pending and a draw reading 200 to 400 touches none of them, so
        // they stay pending and the draw reads the object.
        if (b.writeEnd <= begin || end <= b.writeBegin) {
            wait = true;  // the draw reads none of them: they wait for one that does
        } else {
            StreamRing& ring = Ring(target);
            UINT at = 0;
            // The draw reads the ring's copy of its range; the object keeps its bytes pending for
            // a later write.
            if (CopyToRing(ring, target, b, begin, end, align, &at)) return {ring.name, at, &ring};
            // No ring store: the write below waits for the draws that read the object.
        }
    }
    // Example: a buffer whose store was drawn from in this frame, locked again and drawn with no
    // ring copy: writing into the store would wait for those draws, so the buffer leaves the store
    // for an object of its own.
    if (pending && !wait && b.shared && b.generation == generation_ && InFlight(b.drawnFrame) &&
        b.shared->drawnFrame == frame_ && (!fenced_ || ObjectInUse(b))) {
        // Written again, without a wait-free write, in a frame that drew from its store:
        // a write into the store would wait for those draws, a buffer object of its own need not.
        Unshare(b);
        b.ownObject = true;
    }
    // HomeOf also makes the store's object or the buffer's own in this context when needed.
    const GLuint object = HomeOf(b, target);
    // Read afresh: a buffer placed in a store just now has all of its bytes pending there.
    if (!wait && b.writeBegin < b.writeEnd) {
        BindBuffer(target, object);
        WritePending(b, target);
    }
    return {object, b.place + static_cast<std::uintptr_t>(begin), nullptr};
}

// Returns the object holding the buffer's bytes in this context, its store's or its own, made here
// if needed. A buffer that gets a store place here keeps name 0.
GLuint Device::HomeOf(BufferStore& b, GLenum target) {
    if (!b.shared && !b.name) Share(b, target);
    if (b.shared) {
        SharedStore& store = *b.shared;
        // A store gets its object in a context the first time it is drawn from there; its vertex
        // array layouts named the old object and go.
        if (store.generation != generation_) {
            glGenBuffers(1, &store.name);
            store.generation = generation_;
            store.arrays.clear();  // their objects went with the old context
            BindBuffer(target, store.name);
            // The driver gives the new store memory, as much as bytes sent.
            glBufferData(target, SharedStore::kSize, nullptr, GL_DYNAMIC_DRAW);
            g_bufferBytes += SharedStore::kSize;
        }
        if (b.generation != generation_) b.Renew(generation_);
        return store.name;
    }
    if (b.name && b.generation == generation_) return b.name;
    glGenBuffers(1, &b.name);
    b.Renew(generation_);
    BindBuffer(target, b.name);
    const UINT size = static_cast<UINT>(b.data.size());
    // A buffer of its own gets all of its bytes at once, which sends any pending range too.
    glBufferData(target, static_cast<GLsizeiptr>(size), b.ToDriver(0, size), GL_DYNAMIC_DRAW);
    g_bufferBytes += static_cast<unsigned long long>(size);
    // With a lock still open the pending range stays, for the locker may write more before Unlock.
    if (b.locks == 0) b.writeBegin = b.writeEnd = 0;
    return b.name;
}

// Sends the pending range into the object at the buffer's place; the caller has bound the object
// to target.
void Device::WritePending(BufferStore& b, GLenum target) {
    const GLintptr at = b.place + b.writeBegin;
    const GLsizeiptr bytes = b.writeEnd - b.writeBegin;
    const BYTE* sent = b.ToDriver(b.writeBegin, b.writeEnd);
    void* mapped = nullptr;
    // Without fences the unsynchronised map is not used: glBufferSubData is ordered after the
    // draws that read the old bytes.
    if (fenced_ && !ObjectInUse(b)) {
        // No draw reads the object: written without waiting for the draws of other buffers in a shared store.
        mapped = glMapBufferRange(target, at, bytes,
                                  GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
    }
    if (mapped) {
        std::memcpy(mapped, sent, static_cast<std::size_t>(bytes));
        // False when the driver lost the whole object's bytes while it was mapped
        // (a display change on some drivers).
        if (!glUnmapBuffer(target)) {
            if (b.shared) {
                WriteStoreAgain(*b.shared, target);
            } else {
                const UINT size = static_cast<UINT>(b.data.size());
                glBufferSubData(target, 0, static_cast<GLsizeiptr>(size), b.ToDriver(0, size));
                g_bufferBytes += size;
            }
        }
    } else {
        glBufferSubData(target, at, bytes, sent);
    }
    g_bufferBytes += static_cast<unsigned long long>(bytes);
    // A lock still open may write more before its Unlock: its bytes stay pending till then.
    if (b.locks == 0) b.writeBegin = b.writeEnd = 0;
}

// Takes space for a copy from a ring of regions kept oldest first; tail is where the oldest
// starts, head where the newest ends. While head is past tail, space comes after head or else from
// 0 up to tail; once wrapped, only between head and tail. Example: size 1000, one region 200 to
// 700: 200 bytes go at 700; 150 more no longer fit after 900 and go at 0; 250 would fail.
bool StreamRing::Take(UINT bytes, UINT align, std::uint64_t frame, UINT* at) {
    if (bytes == 0 || bytes > size) return false;
    UINT start = 0;
    if (!taken.empty()) {
        const UINT tail = taken.front().begin, head = taken.back().end;
        const std::uint64_t next = (static_cast<std::uint64_t>(head) + align - 1) / align * align;
        // next is 64-bit, so rounding near the end of a large ring cannot wrap around.
        if (head > tail && next + bytes <= size) {
            start = static_cast<UINT>(next);
        } else if (head > tail && bytes <= tail) {
            start = 0;  // round to the start, before the oldest space taken
        } else if (head <= tail && next + bytes <= tail) {
            start = static_cast<UINT>(next);
        } else {
            return false;
        }
    }
    // Takes of one frame that go forward join its last region, any alignment gap included, so the
    // deque holds about one region per frame; a wrap to 0 starts a new one.
    if (!taken.empty() && taken.back().frame == frame && start >= taken.back().end) {
        taken.back().end = start + bytes;
    } else {
        taken.push_back({frame, start, start + bytes});
    }
    *at = start;
    return true;
}

// Regions are pushed in frame order, so those of done frames are all at the front.
void StreamRing::Reclaim(std::uint64_t done) {
    while (!taken.empty() && taken.front().frame <= done) taken.pop_front();
}

// Gives the ring a new store of size bytes, dropping its regions and remembered copies; the old
// object is deleted only when it is of this context. Returns false when no name was given.
bool Device::MakeRing(StreamRing& ring, GLenum target, UINT size) {
    // Named before the old store goes, so that the two names differ.
    GLuint name = 0;
    glGenBuffers(1, &name);
    if (ring.generation == generation_) {
        // The draws in flight keep the old store and their arrays till they are done.
        for (auto& layout : ring.arrays) DeleteVertexArray(*layout);
        if (ring.name) DeleteBufferObject(&ring.name, target);
    }
    ring.arrays.clear();
    ring.generation = generation_;
    // stores counts the stores the ring has had.
    ++ring.stores;
    ring.size = 0;
    ring.mapped = nullptr;
    ring.taken.clear();
    ring.copies.clear();
    ring.name = name;
    if (!ring.name) return false;
    // Made and written through the vertex binding, which no vertex array object keeps.
    BindBuffer(GL_ARRAY_BUFFER, ring.name);
    if (bufferStorage_) {
        // Buffer storage maps the store once, persistently and coherently, so each copy is a plain
        // memcpy with no map call.
        constexpr GLbitfield kMapped = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
        glBufferStorage(GL_ARRAY_BUFFER, size, nullptr, kMapped);
        ring.mapped = static_cast<BYTE*>(glMapBufferRange(GL_ARRAY_BUFFER, 0, size, kMapped));
        if (!ring.mapped) {
            bufferStorage_ = false;  // mapped per write from now on
            // The retry runs with buffer storage off, so it goes at most one level deep.
            return MakeRing(ring, target, size);
        }
    } else {
        glBufferData(GL_ARRAY_BUFFER, size, nullptr, GL_STREAM_DRAW);
    }
    g_bufferBytes += size;
    ring.size = size;
    return true;
}

// Copies bytes begin to end of a buffer into the ring so a draw reads them there while draws in
// flight still read the object. A copy made earlier in the frame is reused while no lock has been
// taken since; a full ring is replaced by a new store rather than waited on.
bool Device::CopyToRing(StreamRing& ring, GLenum target, BufferStore& b, UINT begin, UINT end, UINT align,
                        UINT* at) {
    if (ring.copiesFrame != frame_ || ring.generation != generation_) {
        ring.copies.clear();
        ring.copiesFrame = frame_;
    }
    if (const auto copy = ring.copies.find(&b); copy != ring.copies.end()) {
        const StreamRing::Copy& c = copy->second;
        // The offset into the old copy must keep the alignment: a copy of 0 to 960 placed at 4800,
        // read again from 480 with a 24-byte stride, gives 5280, 20 vertices in.
        if (c.locksTaken == b.locksTaken && begin >= c.begin && end <= c.end && (begin - c.begin) % align == 0) {
            *at = c.at + (begin - c.begin);  // copied by a draw of this frame, unchanged since
            return true;
        }
    }
    const UINT bytes = end - begin;
    // A ring of an older context is remade at the first size.
    if (ring.generation != generation_ && !MakeRing(ring, target, StreamRing::kFirstSize)) return false;
    // Without fences no frame is known done, so ring space is never reclaimed and a full ring
    // always gets a new store.
    if (fenced_) ring.Reclaim(doneFrame_);
    if (!ring.Take(bytes, align, frame_, at)) {
        // Every free byte may still be read: a new store rather than a wait,
        // twice as large where fences free space for reuse.
        UINT size = ring.size ? ring.size : StreamRing::kFirstSize;
        // Example: a full ring of S bytes, fenced, is replaced by one of 2S, doubled again while
        // still smaller than the copy; the doubling stops before it would overflow a UINT.
        if (fenced_) size *= 2;
        while (size < bytes && size <= (~0u >> 1)) size *= 2;
        if (!MakeRing(ring, target, size) || !ring.Take(bytes, align, frame_, at)) return false;
    }
    // Only index buffers have runs, so this part works on indices. Example: over bytes 100 to 200,
    // memory and sent bytes differing at 130 to 139 widen the pending range to take 130 to 140.
    if (!b.runHighest.empty()) {
        // The indices as sent become the ring's: where they differ from the
        // object's outside the bytes pending (a Lock without dirty update
        // wrote them), the object takes them too before a draw reads them there.
        const BYTE* kept = b.data.data() + begin;
        const BYTE* sent = b.sent.data() + begin;
        const auto first = std::mismatch(kept, kept + bytes, sent).first;
        if (first != kept + bytes) {
            const auto last = std::mismatch(std::reverse_iterator(kept + bytes), std::reverse_iterator(first),
                                            std::reverse_iterator(sent + bytes))
                                  .first;
            const UINT from = begin + static_cast<UINT>(first - kept);
            const UINT to = begin + static_cast<UINT>(last.base() - kept);
            b.writeBegin = std::min(b.writeBegin, from);
            b.writeEnd = std::max(b.writeEnd, to);
        }
    }
    const BYTE* data = b.ToDriver(begin, end);
    if (ring.mapped) {
        std::memcpy(ring.mapped + *at, data, bytes);
    } else {
        // No draw reads free space: written without waiting for those that read the rest.
        BindBuffer(GL_ARRAY_BUFFER, ring.name);
        void* mapped = glMapBufferRange(GL_ARRAY_BUFFER, *at, bytes,
                                        GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
        if (mapped) std::memcpy(mapped, data, bytes);
        if (!mapped || !glUnmapBuffer(GL_ARRAY_BUFFER)) glBufferSubData(GL_ARRAY_BUFFER, *at, bytes, data);
    }
    g_bufferBytes += bytes;
    // A lock still open may change the bytes before a later draw.
    if (b.locks == 0) ring.copies[&b] = {b.locksTaken, *at, begin, end};
    return true;
}

// Frees what the buffer holds in this context: its store place, or its vertex array object and
// buffer object. An object of an older context went with that context, so nothing is deleted then.
void Device::DeleteBuffer(BufferStore& b, GLenum target) {
    Ring(target).copies.erase(&b);  // another buffer may be made at its address
    if (b.shared) {
        Unshare(b);
        return;
    }
    if (!b.name) return;
    MakeCurrent();
    if (b.generation != generation_) return;
    if (b.array) DeleteVertexArray(*b.array);
    DeleteBufferObject(&b.name, target);
}

// An array of an older context went with it and has no name here to delete.
void Device::DeleteVertexArray(BufferStore::Array& a) {
    if (!a.name || a.generation != generation_) return;
    // The array is left first, so boundArray_ does not point at one whose name is gone.
    if (boundArray_ == &a) BindVertexArray(nullptr);
    glDeleteVertexArrays(1, &a.name);
    a.name = 0;
}

void Device::DeleteBufferObject(GLuint* name, GLenum target) {
    // Deleting unbinds it everywhere in the context, and the name may be given
    // out again; vertex array objects not bound keep naming it. An index
    // buffer's name may then stand in an element binding known from before.
    if (target == GL_ELEMENT_ARRAY_BUFFER) ++elementsEpoch_;
    // The shadows forget the name so that a later object given the same name is bound again.
    if (shadow_.arrayBuffer == *name) shadow_.arrayBuffer = 0;
    if (shadow_.elementBuffer == *name) shadow_.elementBuffer = 0;
    for (auto& a : shadow_.attributes) {
        if (a.buffer == *name) a = GlShadow::Attribute{};
    }
    glDeleteBuffers(1, name);
    *name = 0;
}

// Units that had the texture bound forget it, so a new texture given the same name is bound again.
void Device::DeleteTexture(Texture& t) {
    if (!t.name) return;
    MakeCurrent();
    if (t.generation != generation_) return;
    for (auto& bound : shadow_.textures) {
        if (bound == t.name) bound = 0;
    }
    glDeleteTextures(1, &t.name);
    t.name = 0;
}

namespace {

// Calls f(index, present, size, type, normalised, bytes) for each attribute
// of the vertex format, in the order of the vertex's fields.
template <class F>
void ForEachAttribute(DWORD fvf, F f) {
    // The position is always present, four floats when pretransformed. The caller sums offsets
    // over present attributes only: XYZ with DIFFUSE and one set puts the colour at 12 and the
    // coordinates at 16. A size of GL_BGRA makes OpenGL swap the colour bytes into R, G, B, A and
    // normalise them to 0 to 1.
    const bool rhw = (fvf & D3DFVF_XYZRHW) != 0;
    f(kPosition, true, rhw ? 4 : 3, GL_FLOAT, GL_FALSE, rhw ? 16u : 12u);
    f(kNormal, (fvf & D3DFVF_NORMAL) != 0, 3, GL_FLOAT, GL_FALSE, 12u);
    // Direct3D colours are B, G, R, A bytes in memory.
    f(kDiffuse, (fvf & D3DFVF_DIFFUSE) != 0, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4u);
    f(kSpecular, (fvf & D3DFVF_SPECULAR) != 0, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4u);
    const DWORD sets = (fvf >> 8) & 0xF;
    // Sets past the second are not fed to the shaders; their bytes only count in the stride.
    f(kTex0, sets >= 1, 2, GL_FLOAT, GL_FALSE, 8u);
    f(kTex1, sets >= 2, 2, GL_FLOAT, GL_FALSE, 8u);
}

}  // namespace

// shadow_.elementBuffer follows the vertex array object bound; saving and restoring it here keeps
// BindBuffer's shadow right across switches. A saved binding from before an index buffer object
// was deleted no longer matches the epoch and reads as unknown.
void Device::BindVertexArray(BufferStore::Array* array) {
    const GLuint name = array ? array->name : 0;
    if (shadow_.vertexArray == name) return;
    // The element binding stays with the object left and comes with the one bound.
    if (shadow_.vertexArray != GlShadow::kUnknown) {
        BufferStore::Array& left = boundArray_ ? *boundArray_ : zeroArray_;
        left.elements = shadow_.elementBuffer;
        left.elementsEpoch = elementsEpoch_;
    }
    glBindVertexArray(name);
    shadow_.vertexArray = name;
    boundArray_ = array;
    const BufferStore::Array& bound = array ? *array : zeroArray_;
    shadow_.elementBuffer = bound.elementsEpoch == elementsEpoch_ ? bound.elements : GlShadow::kUnknown;
}

// Binds a vertex array object set up for the buffer's layout and returns in first the vertex the
// draw starts at; false when no array object can be made.
bool Device::BindBufferVertices(const DrawVertices& v, DWORD fvf, const DrawSource& source, GLint* first) {
    BufferStore& b = *v.buffer;
    // The layouts of the object the attributes name, if it holds more than the buffer.
    std::vector<std::unique_ptr<BufferStore::Array>>* layouts =
        source.ring ? &source.ring->arrays : b.shared ? &b.shared->arrays : nullptr;
    const GLuint name = source.object;
    const std::uintptr_t start = source.at;
    BufferStore::Array* a = nullptr;
    std::uintptr_t at = start;
    *first = 0;
    // For a store or ring, the array's attributes start at the offset within one vertex and the
    // draw starts at a whole vertex: a stride of 24 and a start of 1000 give at 16 and first 41,
    // as 41 * 24 + 16 is 1000. Buffers of one layout in one store share the array object.
    if (layouts) {
        // The store's object for the layout, its attributes from the first
        // vertex boundary: the draw starts at a vertex of it.
        at = start % v.stride;
        *first = static_cast<GLint>(start / v.stride);
        a = nullptr;
        for (auto& layout : *layouts) {
            if (layout->fvf == fvf && layout->stride == v.stride && layout->at == at) {
                a = layout.get();
                break;
            }
        }
        if (!a) {
            layouts->push_back(std::make_unique<BufferStore::Array>());
            a = layouts->back().get();
        }
    } else {
        // A buffer of its own has one array object, its attributes at the draw's start offset; a
        // new start rewrites its pointers.
        if (!b.array) b.array = std::make_unique<BufferStore::Array>();
        a = b.array.get();
    }
    // A reset array has fvf 0, so its pointers are set below.
    if (!a->name || a->generation != generation_) {
        *a = BufferStore::Array{};
        glGenVertexArrays(1, &a->name);
        a->generation = generation_;
        if (!a->name) return false;
    }
    BindVertexArray(a);
    // An array already set to this layout needs no further calls.
    if (a->fvf == fvf && a->stride == v.stride && a->at == at) return true;
    BindBuffer(GL_ARRAY_BUFFER, name);  // the buffer the pointers name
    const GLsizei s = static_cast<GLsizei>(v.stride);
    a->fvf = fvf;
    a->stride = v.stride;
    a->at = at;
    ForEachAttribute(fvf, [&](GLuint index, bool present, GLint size, GLenum type, GLboolean normalised, UINT bytes) {
        if (!present) {
            glDisableVertexAttribArray(index);
            return;
        }
        glEnableVertexAttribArray(index);
        glVertexAttribPointer(index, size, type, normalised, s, reinterpret_cast<const void*>(at));
        at += bytes;
    });
    return true;
}

// Returns the vertex the draw starts at, nonzero only for store and ring draws through array
// objects. Without array objects the attributes are set on the default state, each call skipped
// when its shadow matches.
GLint Device::BindVertices(const DrawVertices& v, DWORD fvf, const DrawSource& source) {
    GLint first = 0;
    if (vertexArrays_) {
        if (v.buffer && BindBufferVertices(v, fvf, source, &first)) return first;
        BindVertexArray(nullptr);  // client memory, or no object made: the attributes of object 0
    }
    // A buffer's bytes where its source has them, or client memory.
    const GLuint buffer = v.buffer ? source.object : 0;
    // A client memory draw passes the vertices' address as the pointer, with no buffer bound.
    std::uintptr_t at = v.buffer ? source.at : v.at;
    const GLsizei s = static_cast<GLsizei>(v.stride);
    ForEachAttribute(fvf, [&](GLuint index, bool present, GLint size, GLenum type, GLboolean normalised, UINT bytes) {
        GlShadow::Attribute& a = shadow_.attributes[index];
        if (!present) {
            if (Changed(a.enabled, 0)) glDisableVertexAttribArray(index);
            return;
        }
        if (Changed(a.enabled, 1)) glEnableVertexAttribArray(index);
        const void* pointer = reinterpret_cast<const void*>(at);
        if (a.buffer != buffer || a.size != size || a.type != type || a.normalised != normalised || a.stride != s ||
            a.pointer != pointer) {
            BindBuffer(GL_ARRAY_BUFFER, buffer);
            glVertexAttribPointer(index, size, type, normalised, s, pointer);
            a = GlShadow::Attribute{1, buffer, size, type, normalised, s, pointer};
        }
        at += bytes;
    });
    return 0;
}

// Common path of the three draws: checks the shape and stride, sends the indices, finds the
// highest vertex read, prepares program and states, sends the vertices and draws.
HRESULT Device::Draw(DWORD type, UINT primitiveCount, const DrawVertices& vertices, const DrawIndices* indices) {
    GLenum mode;
    UINT count;
    const UINT stride = vertices.stride;
    // The stride must cover one vertex of the current format.
    if (!PrimitiveShape(type, primitiveCount, &mode, &count) || VertexSize(fvf_) == 0 ||
        stride < VertexSize(fvf_)) {
        return D3DERR_INVALIDCALL;
    }
    if (count == 0) return D3D_OK;
    // Every vertex the draw reads must lie inside the buffer.
    const auto inside = [&](UINT highest) {
        // The last vertex needs only its own bytes, not a full stride: stride 32, 24-byte vertices
        // and 2408 bytes give (h + 1) * 32 <= 2416, so the highest may be 74.
        return (static_cast<std::uint64_t>(highest) + 1) * stride <= vertices.bytes + (stride - VertexSize(fvf_));
    };
    if (!indices && !inside(count - 1)) return D3DERR_INVALIDCALL;
    // The drawable's size was read by the frame's Clear.
    MakeCurrent();
    // The indices go to the driver first, and the runs they reach are noted
    // as they go: the highest index is then that of the indices the draw reads.
    UINT highest = count - 1;
    DrawSource indexSource;
    if (indices) {
        BufferStore& b = *indices->buffer;
        // Indices start at the byte offset of the first index times the index size.
        const UINT begin = indices->first * b.IndexSize();
        indexSource = SourceOf(b, GL_ELEMENT_ARRAY_BUFFER, begin, begin + count * b.IndexSize(), 4);
        highest = b.HighestIndex(indices->first, count);
        if (!inside(highest)) {
            // What this draw sent goes again at the next, so that indices
            // written meanwhile, with dirty update or without, take its place.
            b.writeBegin = 0;
            b.writeEnd = static_cast<UINT>(b.data.size());
            return D3DERR_INVALIDCALL;
        }
    }
    if (!Prepare(type, fvf_)) return D3DERR_INVALIDCALL;
    // A draw that reads a buffer's object marks it read until its frame is done.
    const auto drawn = [this](const DrawSource& source, BufferStore& b) {
        // A ring draw read the ring, not the buffer's object, so the object is not kept busy by
        // it.
        if (source.ring) return;
        b.drawnFrame = frame_;
        if (b.shared) b.shared->drawnFrame = frame_;
    };
    DrawSource vertexSource;
    if (vertices.buffer) {
        const UINT begin = static_cast<UINT>(vertices.at);
        // The bytes read run from begin to the end of the highest vertex: begin 0, highest 99,
        // stride 32 and 24-byte vertices give 0 to 3192.
        vertexSource = SourceOf(*vertices.buffer, GL_ARRAY_BUFFER, begin, begin + highest * stride + VertexSize(fvf_),
                                stride);
    }
    const GLint first = BindVertices(vertices, fvf_, vertexSource);
    if (indices) {
        BufferStore& b = *indices->buffer;
        BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexSource.object);  // in the vertex array object just bound
        const GLenum type = b.IndexSize() == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
        const void* at = reinterpret_cast<const void*>(indexSource.at);
        // A store or ring draw starts at a vertex inside the object, and the base vertex adds it
        // to each index.
        if (first) {
            glDrawElementsBaseVertex(mode, static_cast<GLsizei>(count), type, at, first);
        } else {
            glDrawElements(mode, static_cast<GLsizei>(count), type, at);
        }
        drawn(indexSource, b);
    } else {
        // In an array draw first is the start vertex itself.
        glDrawArrays(mode, first, static_cast<GLsizei>(count));
    }
    if (vertices.buffer) drawn(vertexSource, *vertices.buffer);
    return D3D_OK;
}

// The stream's bytes from startVertex on are what the draw may read; an offset past the end fails,
// and one at the end leaves no bytes, which Draw rejects unless the count is 0.
HRESULT Device::DrawPrimitive(DWORD type, UINT startVertex, UINT primitiveCount) {
    if (!stream_ || streamStride_ == 0) return D3DERR_INVALIDCALL;
    const std::uint64_t offset = static_cast<std::uint64_t>(startVertex) * streamStride_;
    if (offset > stream_->data.size()) return D3DERR_INVALIDCALL;
    const DrawVertices vertices{stream_, static_cast<std::uintptr_t>(offset), streamStride_,
                                static_cast<UINT>(stream_->data.size() - offset)};
    return Draw(type, primitiveCount, vertices, nullptr);
}

// The minimum index and vertex count arguments are not read; the range comes from the indices. The
// index range must lie inside the index buffer, and the base vertex becomes a byte offset into the
// stream.
HRESULT Device::DrawIndexedPrimitive(DWORD type, UINT, UINT, UINT startIndex, UINT primitiveCount) {
    if (!stream_ || !indices_ || streamStride_ == 0) return D3DERR_INVALIDCALL;
    GLenum mode;
    UINT count;
    if (!PrimitiveShape(type, primitiveCount, &mode, &count)) return D3DERR_INVALIDCALL;
    if ((static_cast<std::uint64_t>(startIndex) + count) * indices_->IndexSize() > indices_->data.size()) {
        return D3DERR_INVALIDCALL;
    }
    const std::uint64_t offset = static_cast<std::uint64_t>(baseVertex_) * streamStride_;
    if (offset > stream_->data.size()) return D3DERR_INVALIDCALL;
    const DrawVertices vertices{stream_, static_cast<std::uintptr_t>(offset), streamStride_,
                                static_cast<UINT>(stream_->data.size() - offset)};
    const DrawIndices indices{indices_, startIndex};
    return Draw(type, primitiveCount, vertices, &indices);
}

// The vertices are read from caller memory during the call; the stride is checked against the
// format in Draw.
HRESULT Device::DrawPrimitiveUP(DWORD type, UINT primitiveCount, const void* data, UINT stride) {
    GLenum mode;
    UINT count;
    if (!data || !PrimitiveShape(type, primitiveCount, &mode, &count)) return D3DERR_INVALIDCALL;
    const DrawVertices vertices{nullptr, reinterpret_cast<std::uintptr_t>(data), stride, count * stride};
    return Draw(type, primitiveCount, vertices, nullptr);
}

// --- resources -----------------------------------------------------------------

namespace {

// Makes the whole pages of a fresh block the program's in one call: a
// picture's bytes are all written next, and a fault per page costs more.
void MapPagesNow(BYTE* block, std::size_t size) {
#if defined(MADV_POPULATE_WRITE)
    // Only pages wholly inside the block are populated, and blocks under 16 pages are left to
    // fault as they are written.
    constexpr std::uintptr_t kPage = 4096;
    constexpr std::size_t kWorthIt = 16 * kPage;
    if (!block || size < kWorthIt) return;
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(block) + kPage - 1) & ~(kPage - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(block) + size) & ~(kPage - 1);
    // A system without the call faults the pages in one by one, as before.
    if (begin < end) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)block;
    (void)size;
#endif
}

}  // namespace

// Rows are packed with no padding: a 256-wide R5G6B5 texture has a pitch of 512. The texture keeps
// the device alive; a failed calloc leaves bits null, which CreateTexture checks.
Texture::Texture(Device* owner, UINT w, UINT h, DWORD fmt)
    : device(owner), width(w), height(h), format(fmt), pitch(w * BytesPerPixel(fmt)) {
    device->AddRef();
    const std::size_t size = static_cast<std::size_t>(pitch) * h;
    bits.reset(static_cast<BYTE*>(std::calloc(size, 1)));
    MapPagesNow(bits.get(), size);
}

// Forget runs first so that no stage or block keeps the pointer; the device reference goes last,
// since the two calls before need the device.
Texture::~Texture() {
    device->Forget(this);
    device->DeleteTexture(*this);
    device->Release();
}

UINT Texture::BytesPerPixel(DWORD format) {
    switch (format) {
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8: return 4;
        case D3DFMT_R5G6B5:
        case D3DFMT_A8L8: return 2;
        default: return 0;
    }
}

// Hands out the memory itself; rectangles and levels other than 0 are refused and the flags are
// not read. OpenGL gets the bytes at the first bind after UnlockRect.
HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* locked, const void* rect, DWORD) {
    if (level != 0 || !locked || rect) return D3DERR_INVALIDCALL;
    locked->Pitch = static_cast<int>(pitch);
    locked->pBits = bits.get();
    return D3D_OK;
}

HRESULT Texture::UnlockRect(UINT level) {
    if (level != 0) return D3DERR_INVALIDCALL;
    dirty = true;
    return D3D_OK;
}

HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) {
    if (level != 0 || !surface) return D3DERR_INVALIDCALL;
    *surface = new (std::nothrow) Surface(device, this);
    return *surface ? D3D_OK : E_OUTOFMEMORY;
}

// Sends the whole level each time, replacing the object's image; the unpack settings are set each
// time so no earlier setting changes the layout.
void Texture::Upload() {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    const GLsizei w = static_cast<GLsizei>(width), h = static_cast<GLsizei>(height);
    // Rows go up in memory order: row 0 is v = 0, as Direct3D has it.
    switch (format) {
        case D3DFMT_R5G6B5:
            // GL_UNSIGNED_SHORT_5_6_5 keeps red in the top bits, as R5G6B5 does, so the words go
            // as stored.
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, w, h, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, bits.get());
            break;
        case D3DFMT_A8L8:
            // A8L8 holds luminance then alpha in each pixel's two bytes, the order
            // GL_LUMINANCE_ALPHA reads.
            glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, w, h, 0, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE,
                         bits.get());
            break;
        case D3DFMT_X8R8G8B8:
            // Stored without alpha, so that it samples as opaque whatever the X bytes hold.
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, bits.get());
            break;
        default:
            // A8R8G8B8's bytes are B, G, R, A in memory.
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, bits.get());
            break;
    }
}

// A surface keeps its texture and the device alive.
Surface::Surface(Device* owner, Texture* t) : device(owner), texture(t) {
    if (texture) texture->AddRef();
    device->AddRef();
}

Surface::~Surface() {
    if (texture) texture->Release();
    device->Release();
}

template <class Interface>
BufferOf<Interface>::BufferOf(Device* owner) : device(owner) {
    device->AddRef();
}

// Forget runs first so the device drops its stream or index pointer; the target tells DeleteBuffer
// which ring's copies to forget and whether element bindings change.
template <class Interface>
BufferOf<Interface>::~BufferOf() {
    device->Forget(this);
    device->DeleteBuffer(*this, std::is_same_v<Interface, IDirect3DIndexBuffer8> ? GL_ELEMENT_ARRAY_BUFFER
                                                                                : GL_ARRAY_BUFFER);
    device->Release();
}

// Hands out the memory itself; nothing reaches OpenGL until a draw reads the buffer. A size of 0
// locks to the end: Lock(200, 0) on 1000 bytes marks 200 to 1000, widening any pending range to
// take it.
template <class Interface>
HRESULT BufferOf<Interface>::Lock(UINT offset, UINT size, BYTE** out, DWORD flags) {
    // size is compared with what is left after offset, so offset + size cannot overflow.
    if (!out || offset > data.size() || size > data.size() - offset) return D3DERR_INVALIDCALL;
    const UINT end = size ? offset + size : static_cast<UINT>(data.size());
    // Without dirty update the locker marks what it wrote by locks of those bytes alone.
    ++locksTaken;  // the bytes may change from now on
    if (!(flags & D3DLOCK_NO_DIRTY_UPDATE)) {
        const bool pending = writeBegin < writeEnd;
        writeBegin = pending ? std::min(writeBegin, offset) : offset;
        writeEnd = pending ? std::max(writeEnd, end) : end;
    }
    ++locks;
    *out = data.data() + offset;
    return D3D_OK;
}

template <class Interface>
HRESULT BufferOf<Interface>::Unlock() {
    // The buffer object takes the bytes at the next draw from it, in the
    // device's context, so that Unlock leaves the caller's context current.
    if (locks > 0) --locks;
    return D3D_OK;
}

// Mixes every entry of the block into one value; collisions are settled by SameSettings in
// EndStateBlock. Textures count by address.
std::size_t StateBlock::Hash() const {
    std::size_t h = 0;
    const auto mix = [&h](std::uintptr_t v) { h = (h ^ v) * 0x100000001B3ull; };
    for (auto [state, value] : renderStates) mix(state << 16 ^ value);
    for (auto [key, value] : stageStates) mix(key.first << 24 ^ key.second << 16 ^ value);
    for (auto [stage, texture] : textures) mix(stage ^ reinterpret_cast<std::uintptr_t>(texture));
    for (auto [index, on] : lights) mix(index << 1 ^ static_cast<std::uintptr_t>(on));
    return h;
}

// Recomputes, from the indices as sent, the highest index of every run the byte range touches;
// whole runs are scanned. Example with 2-byte indices: bytes 0 to 8 are indices 0 to 3, all in run
// 0.
void BufferStore::NoteIndices(UINT beginByte, UINT endByte) {
    if (beginByte >= endByte) return;
    const UINT size = IndexSize();
    const UINT indices = static_cast<UINT>(data.size()) / size;
    // lastRun is capped at the run count, and the loop's own bound keeps run below it.
    const UINT lastRun = std::min<UINT>((endByte - 1) / size / kRun, static_cast<UINT>(runHighest.size()));
    for (UINT run = beginByte / size / kRun; run < runHighest.size() && run <= lastRun; ++run) {
        DWORD highest = 0;
        for (UINT i = run * kRun, end = std::min(indices, i + kRun); i < end; ++i) {
            highest = std::max(highest, SentIndex(i));
        }
        runHighest[run] = highest;
    }
}

// The members of both buffer kinds are defined in this file, so both are instantiated here.
template class BufferOf<IDirect3DVertexBuffer8>;
template class BufferOf<IDirect3DIndexBuffer8>;

}  // namespace d3d8
