#pragma once
// The OpenGL renderer: the renderer interface over OpenGL 1.1 with the
// entry points beyond it from GLEW, on the WGL and GDI calls of the platform
// layer. Its device block is published in WorldContext::m_pRendererDevice.
#include "Vask3D/3DEngine.h"
#include "Vask3D_GL/GLStateShadow.h"
#include "platform/Gdi.h"
#include "platform/Wgl.h"

struct RenderDeviceGL {
    HWND m_hWnd;          // the window given to SetDisplayMode
    HDC m_hDC;            // taken by SetDisplayMode, released by CloseDisplay
    HGLRC m_hGLRC;        // made by Load, deleted by Unload
    HPALETTE m_hPalette;  // stays null: no window here has a palette format
    // Stays null: this GLEW build keeps one global entry-point table, which
    // Load fills once the context is current.
    void* m_glewContext;
    u8 m_bGL20;          // shaders can be used
    u8 m_bGL14;          // point parameters can be set
    u8 m_bMultiTexture;  // GL_ARB_multitexture
    // The blend pair last given to glBlendFunc by SetSrcBlend/SetDestBlend.
    u32 m_nSrcBlend;
    u32 m_nDestBlend;
    // What the renderer has set in the context, forgotten whenever the
    // context changes or is handed to others (see C3DEngineGL::ForgetState).
    CGLStateShadow m_State;
};

// The three steps of Load that bring the context up, replaceable so that
// their failures can be tested. The last one returns 0 when the entry points
// beyond OpenGL 1.1 are loaded.
struct EngineGLHooks {
    HGLRC (*pfnCreateContext)(HDC dc);
    BOOL (*pfnMakeCurrent)(HDC dc, HGLRC context);
    u32 (*pfnInitEntryPoints)();
};
extern EngineGLHooks g_EngineGLHooks;

// glewInit on the current context; 0 on success.
u32 InitGLEntryPoints();

// The OpenGL calls the renderer has made so far.
unsigned long GLCallCountGL();

class C3DEngineGL : public C3DEngine {
public:
    // Zeroes the device block and publishes it in the context.
    explicit C3DEngineGL(WorldContext* context);
    // Releases whatever Unload did not.
    ~C3DEngineGL() override;

    // ERR_FAIL when the window cannot be set up; ERR_NODEVICE (with "No
    // compatible %s was found" as the last error) when no context comes up.
    Result Load(HWND window) override;
    // Runs every step; returns the first failure.
    Result Unload() override;
    // Takes the window's device context and makes the context current on it,
    // also when it is a new window in place of a destroyed one.
    Result SetDisplayMode(HWND window, u16 width, u16 height, u8 fullScreen, u8 colorDepth,
                          u32 reason) override;
    Result CloseDisplay(u32 reason) override;
    Result SetLight(u32 index) override;
    Result PointSpriteInit() override;
    Result FogingInit() override;
    Result SetSrcBlend(BlendMode mode) override;
    Result SetDestBlend(BlendMode mode) override;
    Result SetDepthFunc(CompareFunc func) override;
    Result SetAlphaFunc(CompareFunc func, u8 reference) override;
    // Red, green, blue, alpha.
    Result SetColorMask(u8 red, u8 green, u8 blue, u8 alpha) override;
    Result BeginScene() override;
    Result EndScene() override;
    Result ClearAll() override;
    Result Clear(bool colour, bool depth, bool stencil) override;
    C3DObject* CreateObject(u32 kindFlags, u32 renderFlags) override;
    C3DObjectIndex* CreateObjectIndex(u32 indexCount, u32 indexKind) override;
    C3DTexture* CreateTexture(u32 creationFlags, u32 textureFlags) override;
    C3DShader* CreateShader(u32 shaderFlags, u32 arg) override;
    C3DStencilShadow* CreateStencilShadow(u32 casterCount, u32 colour) override;
    // The base takes the resource out of its list; once it has, the resource
    // is released and deleted here.
    Result DestroyObject(C3DObject* object) override;
    Result DestroyObjectIndex(C3DObjectIndex* index) override;
    Result DestroyTexture(C3DTexture* texture, u8 force) override;
    Result DestroyShader(C3DShader* shader) override;
    Result DestroyStencilShadow(C3DStencilShadow* shadow) override;
    Result CheckStencilSupport() override;
    Result CheckShaderSupport() override;

    // Checks that the window's pixel format serves the renderer.
    Result SetupPixelFormat();
    // Hands the context over: OpenGL gets every state the renderer still only
    // wanted, and the renderer assumes nothing of the context from then on,
    // setting each state again at its next use. For callers that use OpenGL
    // themselves: call it before.
    void ForgetState();

    RenderDeviceGL m_Device;

private:
    Result Fail(Result code);
    // ERR_NODEVICE with the "No compatible %s was found" text.
    Result NoDevice();
    void ReadCapabilities();
    Result ReleaseContext();
    // The new resource through its registration; null (with
    // ERR_OUTOFMEMORY for a failed allocation) when either fails.
    template <class Resource, class RegisterFn>
    Resource* Registered(Resource* resource, RegisterFn registerResource);

    HWND m_hDCWindow = nullptr;  // the window m_hDC belongs to
};

// The renderer for the module factory of the registry's "GL" row; null when
// memory runs out.
C3DEngine* CreateEngineGL(WorldContext* context);
