/*
 * Drives an OpenGL rendering context on a Windows window for the engine's shared base class. Load
 * sets the display mode, which sets the pixel format and takes a device context. It then creates
 * the GL context through replaceable hooks, makes it current, loads entry points, and sets
 * fixed-pipeline defaults before calling the base Load. Blend, depth, alpha and light switches are
 * recorded in a CGLStateShadow. The shadow is forgotten whenever the context or device context
 * changes, and settled before clears, swaps and draws that depend on it. The Create methods
 * allocate GL-specific objects and hand them to the base class registration.
 */
#include "Vask3D_GL/3DEngineGL.h"

#include <cstring>
#include <new>

#include "Vask3D/3DObject.h"
#include "Vask3D/3DObjectIndex.h"
#include "Vask3D/3DShader.h"
#include "Vask3D/3DStencilShadow.h"
#include "Vask3D/3DTexture.h"
#include "Vask3D/Math.h"
#include "Vask3D_GL/3DCameraGL.h"
#include "Vask3D_GL/3DObjectGL.h"
#include "Vask3D_GL/3DObjectIndexGL.h"
#include "Vask3D_GL/3DShaderGL.h"
#include "Vask3D_GL/3DStencilShadowGL.h"
#include "Vask3D_GL/3DTextureGL.h"
#include "Vask3D_GL/GLTables.h"
#include "GLInternal.h"
#include "VaskUtils/Log.h"
#include "VaskUtils/UtilsString.h"
#include "platform/Window.h"

// The tables are indexed by the engine's enums, so reordering either side must keep these pairs,
// or the build fails. BLEND_DEFAULT maps to inverse source alpha, the same as BLEND_INV_SRC_ALPHA.
static_assert(GLBlendFactors[BLEND_DEFAULT] == GL_ONE_MINUS_SRC_ALPHA &&
              GLBlendFactors[BLEND_ZERO] == GL_ZERO && GLBlendFactors[BLEND_ZERO_ALT] == GL_ZERO &&
              GLBlendFactors[BLEND_ONE] == GL_ONE && GLBlendFactors[BLEND_SRC_COLOR] == GL_SRC_COLOR &&
              GLBlendFactors[BLEND_SRC_ALPHA] == GL_SRC_ALPHA &&
              GLBlendFactors[BLEND_DEST_COLOR] == GL_DST_COLOR &&
              GLBlendFactors[BLEND_DEST_ALPHA] == GL_DST_ALPHA &&
              GLBlendFactors[BLEND_INV_SRC_COLOR] == GL_ONE_MINUS_SRC_COLOR &&
              GLBlendFactors[BLEND_INV_DEST_COLOR] == GL_ONE_MINUS_DST_COLOR &&
              GLBlendFactors[BLEND_INV_SRC_ALPHA] == GL_ONE_MINUS_SRC_ALPHA &&
              GLBlendFactors[BLEND_INV_DEST_ALPHA] == GL_ONE_MINUS_DST_ALPHA);
static_assert(GLCompareFuncs[CMP_NEVER] == GL_NEVER && GLCompareFuncs[CMP_LESS] == GL_LESS &&
              GLCompareFuncs[CMP_EQUAL] == GL_EQUAL && GLCompareFuncs[CMP_LESS_EQUAL] == GL_LEQUAL &&
              GLCompareFuncs[CMP_GREATER] == GL_GREATER &&
              GLCompareFuncs[CMP_NOT_EQUAL] == GL_NOTEQUAL &&
              GLCompareFuncs[CMP_GREATER_EQUAL] == GL_GEQUAL &&
              GLCompareFuncs[CMP_ALWAYS] == GL_ALWAYS);
static_assert(GLPrimitiveRows[PRIMITIVE_TRIANGLE_STRIP].m_nMode == GL_TRIANGLE_STRIP &&
              GLPrimitiveRows[PRIMITIVE_TRIANGLE_LIST].m_nMode == GL_TRIANGLES &&
              GLPrimitiveRows[PRIMITIVE_TRIANGLE_FAN].m_nMode == GL_TRIANGLE_FAN &&
              GLPrimitiveRows[PRIMITIVE_LINE_LIST].m_nMode == GL_LINES &&
              GLPrimitiveRows[PRIMITIVE_LINE_STRIP].m_nMode == GL_LINE_STRIP &&
              GLPrimitiveRows[PRIMITIVE_POINT_LIST].m_nMode == GL_POINTS);

using glinternal::ColorToFloats;

// Shared counter exposed through GLCallCountGL; it starts at zero.
unsigned long glinternal::g_nGLCalls = 0;

unsigned long GLCallCountGL() { return glinternal::g_nGLCalls; }

namespace {

// The format every game window is created with (the window layer fixes it
// then): asking for more than that would only be a wish.
PIXELFORMATDESCRIPTOR RequestedFormat() {
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof(PIXELFORMATDESCRIPTOR);
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER | PFD_STEREO_DONTCARE;
    pfd.iPixelType = PFD_TYPE_RGBA;
    // 8 bits per colour channel with red in the top byte, 24 depth bits and 8 stencil bits;
    // ClearAll clears the stencil buffer every frame.
    pfd.cColorBits = 24;
    pfd.cRedBits = 8;
    pfd.cRedShift = 16;
    pfd.cGreenBits = 8;
    pfd.cGreenShift = 8;
    pfd.cBlueBits = 8;
    pfd.cBlueShift = 0;
    pfd.cDepthBits = 24;
    pfd.cStencilBits = 8;
    pfd.iLayerType = PFD_MAIN_PLANE;
    return pfd;
}

// Tests for an extension by its exact name. In the legacy single string, a hit counts only when a
// space or the string's ends bound it on both sides, so a longer name that begins with the wanted
// one does not match. After each rejected hit, the search resumes past it.
bool HasExtension(const char* name) {
    const std::size_t length = std::strlen(name);
    if (const char* all = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS))) {
        for (const char* p = all; (p = std::strstr(p, name)) != nullptr; p += length) {
            if ((p == all || p[-1] == ' ') && (p[length] == ' ' || p[length] == '\0')) return true;
        }
        return false;
    }
    // Core profiles list the extensions one by one only.
    if (!VASK_GL_ENTRY(GetStringi)) return false;
    // If the query leaves the count at 0, the loop does not run and the answer is false.
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const char* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (e && std::strcmp(e, name) == 0) return true;
    }
    return false;
}

// Keeps r only when it is a failure and no earlier failure was kept, so a teardown runs every step
// and reports its first error.
void KeepFirstFailure(Result* first, Result r) {
    if (Failed(r) && Succeeded(*first)) *first = r;
}

}  // namespace

// Returns 0 on success, matching GLEW_OK; Load treats any other value as no device.
u32 InitGLEntryPoints() {
    const GLenum r = glewInit();
    // The GLX part comes after the OpenGL entry points and fails without a
    // GLX display (an EGL context); the renderer needs only the first part.
    if (r == GLEW_ERROR_NO_GLX_DISPLAY || r == GLEW_ERROR_GLX_VERSION_11_ONLY) return 0;
    return r;
}

// Context creation, activation and entry-point loading are called through this table rather than
// directly, so they can be replaced. Load uses all three; SetDisplayMode uses the second.
EngineGLHooks g_EngineGLHooks = {&wglCreateContext, &wglMakeCurrent, &InitGLEntryPoints};

// Starts the device zeroed, records OpenGL's initial blend pair and publishes the device on the
// world context. The destructor withdraws it only if the context still points here.
C3DEngineGL::C3DEngineGL(WorldContext* context) : C3DEngine(context) {
    std::memset(&m_Device, 0, sizeof(m_Device));
    m_Device.m_nSrcBlend = GL_ONE;  // OpenGL's initial pair
    m_Device.m_nDestBlend = GL_ZERO;
    m_Device.m_State.Forget();
    m_Device.m_State.Track(true);
    context->m_pRendererDevice = &m_Device;
}

// Tears down in this order: the camera, then the device context (released against the window it
// was taken from), then the GL context.
C3DEngineGL::~C3DEngineGL() {
    delete m_pCamera;
    m_pCamera = nullptr;
    if (m_Device.m_hDC) ReleaseDC(m_hDCWindow, m_Device.m_hDC);
    m_Device.m_hDC = nullptr;
    ReleaseContext();
    if (m_pContext->m_pRendererDevice == &m_Device) m_pContext->m_pRendererDevice = nullptr;
}

Result C3DEngineGL::Fail(Result code) {
    m_pContext->m_nLastError = code;
    return code;
}

// Puts the 3D module's display name in the error text. If the descriptor or its name is missing,
// it uses "OpenGL" instead.
Result C3DEngineGL::NoDevice() {
    WorldContext* ctx = m_pContext;
    const ModuleDescriptor* descriptor = ctx->m_aModules[MODULE_3D].m_pDescriptor;
    const char16_t* name =
        descriptor && descriptor->m_szDisplayName ? descriptor->m_szDisplayName : u"OpenGL";
    FormatString(ctx->m_szLastError, u"No compatible %s was found", name);
    return Fail(ERR_NODEVICE);
}

// Fails when a context already exists. The order matters: SetDisplayMode supplies the device
// context the context is created on. The context must be current before entry points load, and
// entry points must be loaded before wglSwapIntervalEXT and every GL call below.
Result C3DEngineGL::Load(HWND window) {
    WorldContext* ctx = m_pContext;
    if (m_Device.m_hGLRC) return ERR_FAIL;  // loaded already
    if (Failed(SetDisplayMode(window, ctx->m_nVirtualWidth, ctx->m_nVirtualHeight, ctx->m_bFullScreen,
                              ctx->m_nColorDepth, 0))) {
        return ERR_FAIL;
    }

    // A null context, a failed MakeCurrent or a nonzero entry-point result all report ERR_NODEVICE
    // with a message.
    m_Device.m_hGLRC = g_EngineGLHooks.pfnCreateContext(m_Device.m_hDC);
    if (!m_Device.m_hGLRC || !g_EngineGLHooks.pfnMakeCurrent(m_Device.m_hDC, m_Device.m_hGLRC) ||
        g_EngineGLHooks.pfnInitEntryPoints() != 0) {
        return NoDevice();
    }
    // The shadow's cached values belong to no context yet; forgetting them makes the next settle
    // send everything.
    m_Device.m_State.Forget();  // a new context
    wglSwapIntervalEXT(ctx->m_bVSync ? 1 : 0);  // a driver without swap control draws unsynchronised

    m_pCamera = new (std::nothrow) C3DCameraGL(ctx);
    // A failed allocation records ERR_OUTOFMEMORY; a failed Init returns ERR_FAIL without
    // recording anything.
    if (!m_pCamera) return Fail(ERR_OUTOFMEMORY);
    if (Failed(m_pCamera->Init())) return ERR_FAIL;

    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    LogWrite(ctx->m_szLogPath, 0, u"# OpenGL implementation (%S)\n", version ? version : "");
    ReadCapabilities();

    // These fixed-function defaults last for the context's life. They set linear fog (FogingInit
    // sets its colour, start and end each frame), smooth shading, round points, and sprite texture
    // coordinates that replace the per-vertex ones.
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glHint(GL_FOG_HINT, GL_NICEST);
    glShadeModel(GL_SMOOTH);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glEnable(GL_POINT_SMOOTH);
    glTexEnvf(GL_POINT_SPRITE, GL_COORD_REPLACE, 1.0f);
    // Pictures and read-backs are packed rows, whatever their width.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    m_Device.m_nSrcBlend = GL_ONE;  // a new context starts with OpenGL's initial pair
    m_Device.m_nDestBlend = GL_ZERO;

    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // A failed or nonpositive query gives 0. Width and height share the single GL limit.
    ctx->m_nMaxTextureWidth = maxSize > 0 ? static_cast<u32>(maxSize) : 0;
    ctx->m_nMaxTextureHeight = ctx->m_nMaxTextureWidth;

    // The base Load runs last, with the context current and the capabilities known; any failure
    // there becomes ERR_FAIL.
    return Failed(C3DEngine::Load(window)) ? ERR_FAIL : ERR_OK;
}

void C3DEngineGL::ReadCapabilities() {
    const GLVersionFlags flags =
        ParseGLVersion(reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    m_Device.m_bGL20 = flags.m_bGL20;
    m_Device.m_bGL14 = flags.m_bGL14;
    // Stored as a 0/1 flag. An exact token match is required, as HasExtension does it.
    m_Device.m_bMultiTexture = HasExtension("GL_ARB_multitexture") ? 1 : 0;
}

void C3DEngineGL::ForgetState() {
    // Without a device context the context is not current: nothing can be given to it.
    if (m_Device.m_hGLRC && m_Device.m_hDC) m_Device.m_State.Settle();
    m_Device.m_State.Forget();
}

// Forgets the shadow first, because its values die with the context. The handle is cleared even
// when deletion fails; that failure is reported as ERR_FAIL.
Result C3DEngineGL::ReleaseContext() {
    Result result = ERR_OK;
    m_Device.m_State.Forget();
    if (m_Device.m_hGLRC && !wglDeleteContext(m_Device.m_hGLRC)) result = ERR_FAIL;
    m_Device.m_hGLRC = nullptr;
    return result;
}

// Reverses Load and runs every step even after a failure, returning the first one. The order is
// base resources, the camera, the display, then the context.
Result C3DEngineGL::Unload() {
    Result first = ERR_OK;
    KeepFirstFailure(&first, C3DEngine::Unload());
    if (m_pCamera) {
        KeepFirstFailure(&first, m_pCamera->Release());
        delete m_pCamera;
        m_pCamera = nullptr;
    }
    KeepFirstFailure(&first, CloseDisplay(0));
    KeepFirstFailure(&first, ReleaseContext());
    // No palette was made (see RenderDeviceGL::m_hPalette).
    return first;
}

// The window is stored even when it is null; a null window then fails with ERR_INVALIDARG. Full
// screen only changes the colour depth. If that change is refused, fullScreen becomes 0 and the
// base class is told the mode is windowed.
Result C3DEngineGL::SetDisplayMode(HWND window, u16 width, u16 height, u8 fullScreen,
                                   u8 colorDepth, u32 reason) {
    m_Device.m_hWnd = window;
    if (!window) return Fail(ERR_INVALIDARG);
    if (fullScreen) {
        // The desktop keeps its own size; the picture is fitted into it.
        DEVMODEW mode{};
        mode.dmSize = sizeof(DEVMODEW);
        mode.dmFields = DM_BITSPERPEL;
        mode.dmBitsPerPel = colorDepth;
        // A display that refuses even that: carry on in a window.
        if (ChangeDisplaySettingsW(&mode, CDS_FULLSCREEN) != DISP_CHANGE_SUCCESSFUL) fullScreen = 0;
    }
    if (Failed(SetupPixelFormat())) return ERR_FAIL;

    // Pending state is settled into the context while it is still current on the old device
    // context. Then the new device context is taken, and an existing context is made current on
    // it.
    ForgetState();
    const HDC previousDC = m_Device.m_hDC;
    const HWND previousOwner = m_hDCWindow;
    m_Device.m_hDC = GetDC(window);
    // m_hDCWindow records which window owns m_Device.m_hDC, because ReleaseDC needs that window;
    // it is null when GetDC fails.
    m_hDCWindow = m_Device.m_hDC ? window : nullptr;
    Result made = m_Device.m_hDC ? ERR_OK : ERR_NODEVICE;
    if (Succeeded(made) && m_Device.m_hGLRC &&
        !g_EngineGLHooks.pfnMakeCurrent(m_Device.m_hDC, m_Device.m_hGLRC)) {
        made = ERR_NODEVICE;
    }
    // Only now that the context has left it: the old window may go with its device context.
    if (previousDC) ReleaseDC(previousOwner, previousDC);
    // A reset or a new window: nothing is taken for granted in the context from here.
    m_Device.m_State.Forget();
    if (Failed(made)) return Fail(made);
    // Reapplied after the context is made current on the new device context. Before Load no
    // context exists yet, and Load sets the interval itself.
    if (m_Device.m_hGLRC) wglSwapIntervalEXT(m_pContext->m_bVSync ? 1 : 0);

    return Failed(C3DEngine::SetDisplayMode(window, width, height, fullScreen, colorDepth, reason))
               ? ERR_FAIL
               : ERR_OK;
}

// Works on a device context fetched and released here, not on m_Device.m_hDC. ChoosePixelFormat
// returning 0, or SetPixelFormat failing, gives ERR_FAIL without recording the error.
Result C3DEngineGL::SetupPixelFormat() {
    const HDC dc = GetDC(m_Device.m_hWnd);
    if (!dc) return Fail(ERR_NODEVICE);
    PIXELFORMATDESCRIPTOR pfd = RequestedFormat();
    const int format = ChoosePixelFormat(dc, &pfd);
    Result result = ERR_OK;
    if (format == 0 || !SetPixelFormat(dc, format, &pfd)) {
        result = ERR_FAIL;
    } else {
        // Only a palette display would need more; the platform has none, so
        // the description decides nothing here.
        DescribePixelFormat(dc, format, sizeof(pfd), &pfd);
    }
    ReleaseDC(m_Device.m_hWnd, dc);
    return result;
}

// The base class closes first. Then pending state is settled and forgotten while the context is
// still current, and the desktop mode is restored when running full screen. The context is
// detached before its device context is released. A later failure is kept only if the base call
// succeeded.
Result C3DEngineGL::CloseDisplay(u32 reason) {
    Result first = C3DEngine::CloseDisplay(reason);
    ForgetState();
    if (m_pContext->m_bFullScreen) ChangeDisplaySettingsW(nullptr, 0);
    if (m_Device.m_hGLRC && !wglMakeCurrent(nullptr, nullptr)) KeepFirstFailure(&first, ERR_FAIL);
    if (m_Device.m_hDC && !ReleaseDC(m_hDCWindow, m_Device.m_hDC)) KeepFirstFailure(&first, ERR_FAIL);
    m_Device.m_hDC = nullptr;
    m_hDCWindow = nullptr;
    return first;
}

// Only lights 0 and 1 exist. A disabled light is switched off and nothing else is sent. Type 0 is
// directional: its normalised position becomes the direction, is written back into the record and
// is sent with w 0. Any other type is positional, with w 1 and a zero direction. Positions are
// transformed by the modelview matrix current at this call, which is why BeginScene loads the view
// first.
Result C3DEngineGL::SetLight(u32 index) {
    if (index >= 2) return ERR_INVALIDARG;
    LightRecord& light = m_pContext->m_aLights[index];
    const GLenum id = GL_LIGHT0 + index;
    CGLStateShadow& state = m_Device.m_State;
    if (!light.m_bEnabled) {
        state.Enable(id, false);
        state.Settle();
        return ERR_OK;
    }
    CMath* math = m_pContext->m_pMath;
    // Normalising needs the math helper. Without it, a directional light fails before anything is
    // changed.
    if (light.m_nType == 0 && !math) return ERR_FAIL;

    state.Enable(id, true);
    state.Settle();
    // Each level is a grey with alpha 1: an ambient level of 0.2 gives {0.2, 0.2, 0.2, 1}.
    const GLfloat ambient[4] = {light.m_fAmbient, light.m_fAmbient, light.m_fAmbient, 1.0f};
    const GLfloat diffuse[4] = {light.m_fDiffuse, light.m_fDiffuse, light.m_fDiffuse, 1.0f};
    const GLfloat specular[4] = {light.m_fSpecular, light.m_fSpecular, light.m_fSpecular, 1.0f};
    glLightfv(id, GL_AMBIENT, ambient);
    glLightfv(id, GL_DIFFUSE, diffuse);
    glLightfv(id, GL_SPECULAR, specular);
    // The material follows the light's levels; the record's material levels are not used here.
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 25.0f);
    const GLfloat emission[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, emission);
    // Constant attenuation is 1 and the others are 0, so the light's strength does not fall off
    // with distance.
    glLightf(id, GL_CONSTANT_ATTENUATION, 1.0f);
    glLightf(id, GL_LINEAR_ATTENUATION, 0.0f);
    glLightf(id, GL_QUADRATIC_ATTENUATION, 0.0f);

    GLfloat position[4];
    if (light.m_nType == 0) {
        const CVector3 from(light.m_vPosition[0], light.m_vPosition[1], light.m_vPosition[2]);
        CVector3 direction;
        math->Vec3Normalize(&direction, &from);  // a zero vector stays zero
        light.m_vDirection[0] = direction.x;
        light.m_vDirection[1] = direction.y;
        light.m_vDirection[2] = direction.z;
        position[0] = direction.x;
        position[1] = direction.y;
        position[2] = direction.z;
        position[3] = 0.0f;
    } else {
        light.m_vDirection[0] = light.m_vDirection[1] = light.m_vDirection[2] = 0.0f;
        position[0] = light.m_vPosition[0];
        position[1] = light.m_vPosition[1];
        position[2] = light.m_vPosition[2];
        position[3] = 1.0f;
    }
    glLightfv(id, GL_POSITION, position);
    return ERR_OK;
}

Result C3DEngineGL::PointSpriteInit() {
    // Skipped below OpenGL 1.4. Each parameter call also requires its entry point to have loaded.
    if (!m_Device.m_bGL14) return ERR_OK;
    const WorldContext* ctx = m_pContext;
    if (VASK_GL_ENTRY(PointParameterfv)) {
        glPointParameterfv(GL_POINT_DISTANCE_ATTENUATION, ctx->m_aPointSpriteAttenuation);
    }
    if (VASK_GL_ENTRY(PointParameterf)) {
        glPointParameterf(GL_POINT_SIZE_MAX, ctx->m_fPointSpriteMaxSize);
        glPointParameterf(GL_POINT_SIZE_MIN, ctx->m_fPointSpriteMinSize);
    }
    return ERR_OK;
}

Result C3DEngineGL::FogingInit() {
    const FogRecord& fog = m_pContext->m_Fog;
    GLfloat colour[4];
    // The colour comes from the packed fog colour through ColorToFloats.
    ColorToFloats(fog.m_nColor, colour);
    glFogfv(GL_FOG_COLOR, colour);
    glFogf(GL_FOG_START, fog.m_fStart);
    glFogf(GL_FOG_END, fog.m_fEnd);
    glFogf(GL_FOG_DENSITY, fog.m_fDensity);
    return ERR_OK;
}

// GL sets both factors in one call, so the other factor is the last one recorded, starting from
// GL_ONE/GL_ZERO. An unknown mode changes nothing.
Result C3DEngineGL::SetSrcBlend(BlendMode mode) {
    const u32 factor = GLBlendFactor(mode);
    if (factor == GL_VALUE_NONE) return ERR_INVALIDARG;
    m_Device.m_nSrcBlend = factor;
    m_Device.m_State.BlendFunc(m_Device.m_nSrcBlend, m_Device.m_nDestBlend);
    m_Device.m_State.Settle();
    return ERR_OK;
}

Result C3DEngineGL::SetDestBlend(BlendMode mode) {
    const u32 factor = GLBlendFactor(mode);
    if (factor == GL_VALUE_NONE) return ERR_INVALIDARG;
    m_Device.m_nDestBlend = factor;
    m_Device.m_State.BlendFunc(m_Device.m_nSrcBlend, m_Device.m_nDestBlend);
    m_Device.m_State.Settle();
    return ERR_OK;
}

Result C3DEngineGL::SetDepthFunc(CompareFunc func) {
    const u32 value = GLCompareFunc(func);
    if (value == GL_VALUE_NONE) return ERR_INVALIDARG;
    // Only recorded in the shadow; it reaches GL at the next settle.
    m_Device.m_State.DepthFunc(value);
    return ERR_OK;
}

Result C3DEngineGL::SetAlphaFunc(CompareFunc func, u8 reference) {
    const u32 value = GLCompareFunc(func);
    if (value == GL_VALUE_NONE) return ERR_INVALIDARG;
    // The reference 0..255 becomes 0..1, so 128 gives about 0.502.
    m_Device.m_State.AlphaFunc(value, static_cast<GLfloat>(reference) / 255.0f);
    return ERR_OK;
}

Result C3DEngineGL::SetColorMask(u8 red, u8 green, u8 blue, u8 alpha) {
    m_Device.m_State.ColorMask(red, green, blue, alpha);
    return ERR_OK;
}

// Prepares the frame in this order: forget cached state, clear the buffers, load the view matrix
// into modelview, load the camera's projection, then set fog and lights.
Result C3DEngineGL::BeginScene() {
    if (!m_Device.m_hGLRC || !m_Device.m_hDC) return ERR_FAIL;  // between CloseDisplay and SetDisplayMode
    // Between frames others may have used the context (captures, the presentation's own drawing).
    ForgetState();
    ClearAll();
    m_Device.m_State.MatrixMode(GL_MODELVIEW);
    glLoadMatrixf(m_pContext->m_matView);
    if (m_pCamera) m_pCamera->ApplyPerspective();
    // After the view matrix: OpenGL places the lights with it.
    FogingInit();
    LightingInit(LIGHTING_ALL);
    return ERR_OK;
}

Result C3DEngineGL::EndScene() {
    // Pending shadow state is settled before presenting; a failed SwapBuffers gives ERR_FAIL.
    m_Device.m_State.Settle();
    return SwapBuffers(m_Device.m_hDC) ? ERR_OK : ERR_FAIL;
}

// Depth writes are switched on and settled before glClear, because a disabled depth mask would
// leave the depth buffer uncleared. Depth clears to 1, stencil to 0, and colour to the world's
// clear colour.
Result C3DEngineGL::ClearAll() {
    CGLStateShadow& state = m_Device.m_State;
    state.Enable(GL_DEPTH_TEST, true);
    state.DepthFunc(GL_LEQUAL);
    state.DepthMask(true);
    GLfloat colour[4];
    ColorToFloats(m_pContext->m_nClearColor, colour);
    glClearColor(colour[0], colour[1], colour[2], colour[3]);
    glClearDepth(1.0);
    glClearStencil(0);
    state.Settle();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    return ERR_OK;
}

Result C3DEngineGL::Clear(bool colour, bool depth, bool stencil) {
    GLbitfield mask = 0;
    if (colour) mask |= GL_COLOR_BUFFER_BIT;
    if (depth) mask |= GL_DEPTH_BUFFER_BIT;
    if (stencil) mask |= GL_STENCIL_BUFFER_BIT;
    m_Device.m_State.Settle();  // the depth mask decides what is cleared
    glClear(mask);
    return ERR_OK;
}

// The shared tail of the Create methods. A null allocation records ERR_OUTOFMEMORY. A failed
// registration returns null, and nothing is deleted here.
template <class Resource, class RegisterFn>
Resource* C3DEngineGL::Registered(Resource* resource, RegisterFn registerResource) {
    if (!resource) {
        Fail(ERR_OUTOFMEMORY);
        return nullptr;
    }
    // A failed registration has already deleted the resource.
    return Failed(registerResource(resource)) ? nullptr : resource;
}

// The first matching kind bit wins, in the order normal, multitextures, point sprite, screen. With
// none of them set, ERR_OBJECT_CREATE is recorded.
C3DObject* C3DEngineGL::CreateObject(u32 kindFlags, u32 renderFlags) {
    C3DObject* object = nullptr;
    if (kindFlags & OBJECT_NORMAL)
        object = new (std::nothrow) C3DObjectNormalGL(m_pContext);
    else if (kindFlags & OBJECT_MULTITEXTURES)
        object = new (std::nothrow) C3DObjectMultiTexturesGL(m_pContext);
    else if (kindFlags & OBJECT_POINTSPRITE)
        object = new (std::nothrow) C3DObjectPointSpriteGL(m_pContext);
    else if (kindFlags & OBJECT_SCREEN)
        object = new (std::nothrow) C3DObjectScreenGL(m_pContext);
    else {
        Fail(ERR_OBJECT_CREATE);
        return nullptr;
    }
    return Registered(object, [&](C3DObject* o) { return RegisterObject(o, kindFlags, renderFlags); });
}

// Only the 16-bit and 32-bit kinds are accepted; any other kind returns null without recording an
// error.
C3DObjectIndex* C3DEngineGL::CreateObjectIndex(u32 indexCount, u32 indexKind) {
    C3DObjectIndex* index = nullptr;
    if (indexKind == INDEX_KIND_16)
        index = new (std::nothrow) C3DObjectIndex16GL(m_pContext);
    else if (indexKind == INDEX_KIND_32)
        index = new (std::nothrow) C3DObjectIndex32GL(m_pContext);
    else
        return nullptr;
    return Registered(index, [&](C3DObjectIndex* i) {
        return RegisterObjectIndex(i, indexCount, indexKind);
    });
}

C3DTexture* C3DEngineGL::CreateTexture(u32 creationFlags, u32 textureFlags) {
    return Registered(static_cast<C3DTexture*>(new (std::nothrow) C3DTextureGL(m_pContext)),
                      [&](C3DTexture* t) { return RegisterTexture(t, creationFlags, textureFlags); });
}

C3DShader* C3DEngineGL::CreateShader(u32 shaderFlags, u32 arg) {
    return Registered(static_cast<C3DShader*>(new (std::nothrow) C3DShaderGL(m_pContext)),
                      [&](C3DShader* s) { return RegisterShader(s, shaderFlags, arg); });
}

C3DStencilShadow* C3DEngineGL::CreateStencilShadow(u32 casterCount, u32 colour) {
    return Registered(
        static_cast<C3DStencilShadow*>(new (std::nothrow) C3DStencilShadowGL(m_pContext)),
        [&](C3DStencilShadow* s) { return RegisterStencilShadow(s, casterCount, colour); });
}

// Always reports stencil support; the requested pixel format asks for 8 stencil bits.
Result C3DEngineGL::CheckStencilSupport() { return ERR_OK; }

// Each Destroy method lets the base class remove the resource, then passes its result and the
// pointer to ReleaseRemoved.
Result C3DEngineGL::DestroyObject(C3DObject* object) {
    return ReleaseRemoved(C3DEngine::DestroyObject(object), object);
}

Result C3DEngineGL::DestroyObjectIndex(C3DObjectIndex* index) {
    return ReleaseRemoved(C3DEngine::DestroyObjectIndex(index), index);
}

Result C3DEngineGL::DestroyTexture(C3DTexture* texture, u8 force) {
    return ReleaseRemoved(C3DEngine::DestroyTexture(texture, force), texture);
}

Result C3DEngineGL::DestroyShader(C3DShader* shader) {
    return ReleaseRemoved(C3DEngine::DestroyShader(shader), shader);
}

Result C3DEngineGL::DestroyStencilShadow(C3DStencilShadow* shadow) {
    return ReleaseRemoved(C3DEngine::DestroyStencilShadow(shadow), shadow);
}

// Shaders need OpenGL 2.0 as parsed by ReadCapabilities, so the answer is meaningful only after
// Load.
Result C3DEngineGL::CheckShaderSupport() { return m_Device.m_bGL20 ? ERR_OK : ERR_FAIL; }

// Returns null when allocation fails.
C3DEngine* CreateEngineGL(WorldContext* context) { return new (std::nothrow) C3DEngineGL(context); }
