#pragma once
// The Direct3D 8 renderer: the renderer interface over the platform's
// Direct3D 8 calls. Its device block is published in
// WorldContext::m_pRendererDevice.
#include "Vask3D/3DEngine.h"
#include "platform/D3D8.h"

struct RenderDeviceDX81 {
    HWND m_hWnd;
    u8 m_bFpuPreserve;
    u8 m_bPureDevice;
    u32 m_nPreferredBehavior;
    // 1 hardware, 2 mixed, 4 software vertex processing; 0x10 pure, 0x20 FPU
    // preserve; 0x100 the hardware device, 0x200 the reference rasterizer.
    u32 m_nDeviceDescription;
    u32 m_nBehaviorFlags;
    u8 m_bReferenceDevice;
    IDirect3D8* m_pD3D;
    D3DDISPLAYMODE m_DisplayMode;
    D3DPRESENT_PARAMETERS m_PresentParams;
    D3DCAPS8 m_Caps;
    IDirect3DDevice8* m_pDevice;
    u32 m_hStateBlock;
    D3DLIGHT8 m_aD3DLights[2];
    u8 m_bTableFog;
    u8 m_bVertexFog;
    u8 m_bWFog;
    u8 m_bZFog;
};

// Direct3D values of the shared enumerations; 0 for a value outside them.
u32 D3DBlendFactor(i32 mode);
u32 D3DCompareFunc(i32 func);
// PRIMITIVE_* and -1 (a point list).
u32 D3DPrimitiveType(i32 type);
// CULL_* and -1 (counter-clockwise).
u32 D3DCullMode(i32 mode);

class C3DEngineDX81 : public C3DEngine {
public:
    explicit C3DEngineDX81(WorldContext* context);
    ~C3DEngineDX81() override;

    Result Load(HWND window) override;
    Result Unload() override;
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
    // Red, green, blue, alpha, as the OpenGL renderer takes them.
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
    Result DestroyObject(C3DObject* object) override;
    Result DestroyObjectIndex(C3DObjectIndex* index) override;
    Result DestroyTexture(C3DTexture* texture, u8 force) override;
    Result DestroyShader(C3DShader* shader) override;
    Result DestroyStencilShadow(C3DStencilShadow* shadow) override;
    Result CheckStencilSupport() override;
    Result CheckShaderSupport() override;
    // The answer to a failed TestCooperativeLevel or Present: waits while the
    // device is lost, resets it once it can be.
    virtual Result HandleDeviceResult(i32 result);

    // The creation attempts of Load: four behaviour sets on the chosen device type.
    Result CreateDevice();

    RenderDeviceDX81 m_Device;

private:
    Result Fail(Result code);
    void FillPresentParams(HWND window, u16 width, u16 height, u8 fullScreen, u8 colorDepth);
    Result RecordEngineStateBlock();
    void ReleaseDevice();
    template <class Resource, class RegisterFn>
    Resource* Registered(Resource* resource, RegisterFn registerResource);
};

// The renderer for the module factory of the registry's "DX81" row; null
// when memory runs out.
C3DEngine* CreateEngineDX81(WorldContext* context);
