/*
 * Runs the Direct3D 8 device for the engine: it creates the device, falling back from hardware to
 * the reference rasterizer. It resets the device on a display change or a lost device, clears and
 * presents each frame, and maps the engine's blend, compare, primitive and cull enums to device
 * values. Device state lives in m_Device, whose address the context publishes. Load must come
 * before the scene calls. BeginScene skips a frame while the device is lost, and EndScene hands a
 * failed present to HandleDeviceResult.
 */
#include "Vask3D_DX81/3DEngineDX81.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

#include "DX81Internal.h"
#include "Vask3D/3DObject.h"
#include "Vask3D/3DObjectIndex.h"
#include "Vask3D/3DShader.h"
#include "Vask3D/3DStencilShadow.h"
#include "Vask3D/3DTexture.h"
#include "Vask3D/Math.h"
#include "Vask3D_DX81/3DCameraDX81.h"
#include "Vask3D_DX81/3DObjectDX81.h"
#include "Vask3D_DX81/3DObjectIndexDX81.h"
#include "Vask3D_DX81/3DShaderDX81.h"
#include "Vask3D_DX81/3DStencilShadowDX81.h"
#include "Vask3D_DX81/3DTextureDX81.h"
#include "VaskUtils/Log.h"
#include "VaskUtils/UtilsString.h"
#include "platform/Time.h"

namespace {

// Indexed by the engine's blend mode 0..11; D3DBlendFactor returns 0 outside that range, and the
// blend setters refuse a 0.
constexpr u32 kBlendFactors[] = {D3DBLEND_ONE,         D3DBLEND_ZERO,         D3DBLEND_ZERO,
                                 D3DBLEND_ONE,         D3DBLEND_SRCCOLOR,     D3DBLEND_SRCALPHA,
                                 D3DBLEND_DESTCOLOR,   D3DBLEND_DESTALPHA,    D3DBLEND_INVSRCCOLOR,
                                 D3DBLEND_INVDESTCOLOR, D3DBLEND_INVSRCALPHA, D3DBLEND_INVDESTALPHA};
// Indexed by primitive type 0..5; type -1 is handled apart in D3DPrimitiveType and also gives a
// point list.
constexpr u32 kPrimitiveTypes[] = {D3DPT_TRIANGLESTRIP, D3DPT_TRIANGLELIST, D3DPT_TRIANGLEFAN,
                                   D3DPT_LINELIST,      D3DPT_LINESTRIP,    D3DPT_POINTLIST};
// Indexed by cull mode 0..3; D3DCullMode also maps -1 to counter-clockwise culling.
constexpr u32 kCullModes[] = {D3DCULL_NONE, D3DCULL_CCW, D3DCULL_CW, D3DCULL_CCW};

// SetDisplayMode waits up to 10 times 100 ms, about one second, for a lost device to become
// resettable; HandleDeviceResult waits 100 ms for each lost frame.
constexpr u32 kRetries = 10;
constexpr u32 kLostWaitMs = 100;

}  // namespace

u32 D3DBlendFactor(i32 mode) {
    return mode >= 0 && mode < 12 ? kBlendFactors[mode] : 0;
}

// Compare functions 0..7 become 1..8, the device's comparison values from never to always, so 0
// gives 1. Anything else gives 0, which the depth and alpha setters reject.
u32 D3DCompareFunc(i32 func) { return func >= 0 && func < 8 ? static_cast<u32>(func) + 1 : 0; }

u32 D3DPrimitiveType(i32 type) {
    if (type == -1) return D3DPT_POINTLIST;
    return type >= 0 && type < 6 ? kPrimitiveTypes[type] : 0;
}

u32 D3DCullMode(i32 mode) {
    if (mode == -1) return D3DCULL_CCW;
    return mode >= 0 && mode < 4 ? kCullModes[mode] : 0;
}

// Zeroes the device record so every handle and pointer starts null, then stores its address in the
// context's m_pRendererDevice.
C3DEngineDX81::C3DEngineDX81(WorldContext* context) : C3DEngine(context) {
    std::memset(&m_Device, 0, sizeof(m_Device));
    context->m_pRendererDevice = &m_Device;
}

C3DEngineDX81::~C3DEngineDX81() {
    delete m_pCamera;
    m_pCamera = nullptr;
    ReleaseDevice();
    // Cleared only while the context still points at this engine's record, so a record belonging
    // to another engine is not unhooked.
    if (m_pContext->m_pRendererDevice == &m_Device) m_pContext->m_pRendererDevice = nullptr;
}

Result C3DEngineDX81::Fail(Result code) {
    m_pContext->m_nLastError = code;
    return code;
}

void C3DEngineDX81::ReleaseDevice() {
    if (m_Device.m_pDevice) {
        // The state block belongs to the device, so it is deleted while the device still exists.
        if (m_Device.m_hStateBlock) m_Device.m_pDevice->DeleteStateBlock(m_Device.m_hStateBlock);
        m_Device.m_hStateBlock = 0;
        // Release returns the references still held on the device; any count above 0 is logged.
        const ULONG left = m_Device.m_pDevice->Release();
        m_Device.m_pDevice = nullptr;
        if (left > 0) {
            LogWrite(m_pContext->m_szLogPath, 0, u"# C3DEngineDX81 detected memory leaks in DX81! (%u lost)\n",
                     static_cast<u32>(left));
        }
    }
    if (m_Device.m_pD3D) m_Device.m_pD3D->Release();
    m_Device.m_pD3D = nullptr;
}

void C3DEngineDX81::FillPresentParams(HWND window, u16 width, u16 height, u8 fullScreen, u8 colorDepth) {
    D3DPRESENT_PARAMETERS& p = m_Device.m_PresentParams;
    const u8 vsync = m_pContext->m_bVSync;
    p.BackBufferWidth = width;
    p.BackBufferHeight = height;
    // Full screen uses 32-bit X8R8G8B8 for depth 32 and 16-bit R5G6B5 for every other depth; a
    // window takes the desktop format that Load read.
    p.BackBufferFormat = fullScreen ? (colorDepth == 32 ? D3DFMT_X8R8G8B8 : D3DFMT_R5G6B5)
                                    : m_Device.m_DisplayMode.Format;
    p.BackBufferCount = 1;
    p.MultiSampleType = D3DMULTISAMPLE_NONE;
    // A window with vsync uses a copying swap synchronised to the refresh; full screen handles
    // vsync through the presentation interval set below.
    p.SwapEffect = !fullScreen && vsync ? D3DSWAPEFFECT_COPY_VSYNC : D3DSWAPEFFECT_DISCARD;
    p.hDeviceWindow = window;
    p.Windowed = fullScreen ? FALSE : TRUE;
    p.EnableAutoDepthStencil = TRUE;
    p.AutoDepthStencilFormat = D3DFMT_D24S8;
    p.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    p.FullScreen_RefreshRateInHz = 0;
    p.FullScreen_PresentationInterval =
        fullScreen ? (vsync ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE) : D3DPRESENT_INTERVAL_DEFAULT;
}

Result C3DEngineDX81::Load(HWND window) {
    WorldContext* ctx = m_pContext;
    m_Device.m_hWnd = window;
    // The handle is stored before the check, so a null window also clears the stored one.
    if (!window) return Fail(ERR_INVALIDARG);
    if (m_Device.m_pDevice) return ERR_FAIL;  // loaded already

    m_Device.m_pD3D = Direct3DCreate8(D3D_SDK_VERSION);
    if (!m_Device.m_pD3D) {
        const ModuleDescriptor* descriptor = ctx->m_aModules[MODULE_3D].m_pDescriptor;
        const char16_t* name =
            descriptor && descriptor->m_szDisplayName ? descriptor->m_szDisplayName : u"DirectX 8.1";
        FormatString(ctx->m_szLastError, u"No compatible %s was found", name);
        LogWrite(ctx->m_szLogPath, 0, u"# C3DEngineDX81::Load failed! %s\n", ctx->m_szLastError);
        return Fail(ERR_NODEVICE);
    }
    // Read before the present parameters are filled, because a windowed back buffer takes this
    // format.
    m_Device.m_pD3D->GetAdapterDisplayMode(0, &m_Device.m_DisplayMode);

    m_Device.m_bFpuPreserve = 0;
    m_Device.m_bPureDevice = 0;
    m_Device.m_bReferenceDevice = 0;
    m_Device.m_nPreferredBehavior = D3DCREATE_HARDWARE_VERTEXPROCESSING;
    std::memset(&m_Device.m_PresentParams, 0, sizeof(m_Device.m_PresentParams));
    FillPresentParams(window, ctx->m_nRealWidth, ctx->m_nRealHeight, ctx->m_bFullScreen, ctx->m_nColorDepth);

    // A hardware device is tried first with every vertex-processing choice, and the reference
    // rasterizer only when all of them fail.
    if (Failed(CreateDevice())) {
        m_Device.m_bReferenceDevice = 1;
        if (Failed(CreateDevice())) {
            LogWrite(ctx->m_szLogPath, 0,
                     u"# No compatible device found.\nYour video card is not installed correctly.\n"
                     u"Or your video card is too old.\nThe application must exit now.\n");
            return Fail(ERR_NODEVICE);
        }
    }
    const u32 flags = m_Device.m_nBehaviorFlags;
    // Packs how the device was made into one value: vertex processing 1 hardware, 2 mixed, 4
    // software, plus 0x20 for FPU preservation, 0x10 for a pure device, and 0x100 or 0x200 for a
    // hardware or reference device. Hardware vertex processing on a hardware device gives 0x101.
    u32 description = (flags & D3DCREATE_HARDWARE_VERTEXPROCESSING) ? 1
                      : (flags & D3DCREATE_MIXED_VERTEXPROCESSING)  ? 2
                      : (flags & D3DCREATE_SOFTWARE_VERTEXPROCESSING) ? 4
                                                                      : 0;
    if (flags & D3DCREATE_FPU_PRESERVE) description |= 0x20;
    if (flags & D3DCREATE_PUREDEVICE) description |= 0x10;
    description |= m_Device.m_bReferenceDevice ? 0x200 : 0x100;
    m_Device.m_nDeviceDescription = description;

    if (m_Device.m_pDevice->GetDeviceCaps(&m_Device.m_Caps) < 0) {
        ReleaseDevice();  // nothing else holds it yet
        return ERR_FAIL;
    }
    if (Failed(RecordEngineStateBlock())) return ERR_FAIL;

    m_pCamera = new (std::nothrow) C3DCameraDX81(ctx);
    if (!m_pCamera) return Fail(ERR_OUTOFMEMORY);
    if (Failed(m_pCamera->Init())) return ERR_FAIL;

    // The base Load runs only once the device and camera exist, and the texture limits are
    // published only after it succeeds.
    if (Failed(C3DEngine::Load(window))) return ERR_FAIL;
    ctx->m_nMaxTextureWidth = m_Device.m_Caps.MaxTextureWidth;
    ctx->m_nMaxTextureHeight = m_Device.m_Caps.MaxTextureHeight;
    return ERR_OK;
}

Result C3DEngineDX81::CreateDevice() {
    const u32 extra = (m_Device.m_bFpuPreserve ? D3DCREATE_FPU_PRESERVE : 0) |
                      (m_Device.m_bPureDevice ? D3DCREATE_PUREDEVICE : 0);
    // With Load's settings the first two entries are the same hardware request, since extra is 0;
    // mixed and software processing follow. m_nBehaviorFlags keeps the last flags tried, so after
    // a success it holds the flags the device was made with.
    const u32 attempts[4] = {m_Device.m_nPreferredBehavior, D3DCREATE_HARDWARE_VERTEXPROCESSING | extra,
                             D3DCREATE_MIXED_VERTEXPROCESSING, D3DCREATE_SOFTWARE_VERTEXPROCESSING};
    for (u32 flags : attempts) {
        m_Device.m_nBehaviorFlags = flags;
        IDirect3DDevice8* device = nullptr;
        const HRESULT r = m_Device.m_pD3D->CreateDevice(
            0, m_Device.m_bReferenceDevice ? D3DDEVTYPE_REF : D3DDEVTYPE_HAL, m_Device.m_hWnd, flags,
            &m_Device.m_PresentParams, &device);
        if (r < 0 || !device) continue;
        // A device that is created but reports lost or not reset cannot draw, so the next flags
        // are tried.
        if (device->TestCooperativeLevel() == D3D_OK) {
            m_Device.m_pDevice = device;
            return ERR_OK;
        }
        device->Release();  // a device that is not usable is not kept
    }
    return ERR_FAIL;
}

Result C3DEngineDX81::RecordEngineStateBlock() {
    IDirect3DDevice8* device = m_Device.m_pDevice;
    if (!device) return ERR_FAIL;
    // Any earlier block is deleted first, so recording again after a reset leaves no old handle on
    // the device.
    if (m_Device.m_hStateBlock) device->DeleteStateBlock(m_Device.m_hStateBlock);
    m_Device.m_hStateBlock = 0;
    DWORD handle = 0;
    // Nothing is set between begin and end; the block is then captured from the device as it is
    // now.
    if (device->BeginStateBlock() < 0 || device->EndStateBlock(&handle) < 0) return ERR_FAIL;
    m_Device.m_hStateBlock = handle;
    device->CaptureStateBlock(handle);
    return ERR_OK;
}

Result C3DEngineDX81::Unload() {
    // The base unload runs first; if it fails, the camera and the device are both kept.
    if (Failed(C3DEngine::Unload())) return ERR_FAIL;
    if (m_pCamera) {
        m_pCamera->Release();
        delete m_pCamera;
        m_pCamera = nullptr;
    }
    ReleaseDevice();
    return ERR_OK;
}

Result C3DEngineDX81::SetDisplayMode(HWND window, u16 width, u16 height, u8 fullScreen, u8 colorDepth,
                                     u32 reason) {
    WorldContext* ctx = m_pContext;
    m_Device.m_hWnd = window;
    if (!window) return Fail(ERR_INVALIDARG);
    IDirect3DDevice8* device = m_Device.m_pDevice;
    if (device) {
        // The back buffer is as large as the window's pixels, not the design
        // size the arguments give (the viewport is scaled to the window).
        const f32 sx = ctx->m_vScale[0] > 0.0f ? ctx->m_vScale[0] : 1.0f;
        const f32 sy = ctx->m_vScale[1] > 0.0f ? ctx->m_vScale[1] : 1.0f;
        // The back buffer size is the design size times the context scale, with a scale of 0 or
        // less counting as 1. A width of 640 at scale 1.5 gives a 960-pixel back buffer.
        FillPresentParams(window, static_cast<u16>(std::lround(width * sx)), static_cast<u16>(std::lround(height * sy)),
                          fullScreen, colorDepth);
        // A failed reset is tried once more, after waiting up to ten times 100 ms for the device
        // to report that it can be reset.
        if (device->Reset(&m_Device.m_PresentParams) < 0) {
            for (u32 i = 0; i < kRetries; ++i) {
                if (device->TestCooperativeLevel() == D3DERR_DEVICENOTRESET) break;
                Sleep(kLostWaitMs);
            }
            if (device->Reset(&m_Device.m_PresentParams) < 0) return Fail(ERR_NODEVICE);
        }
    }
    // The base runs even when no device exists yet, so a mode set before Load still reaches it.
    if (Failed(C3DEngine::SetDisplayMode(window, width, height, fullScreen, colorDepth, reason))) return ERR_FAIL;
    // Only a device that went through Reset gets a newly recorded engine block.
    if (device) RecordEngineStateBlock();
    return ERR_OK;
}

Result C3DEngineDX81::CloseDisplay(u32 reason) {
    if (Failed(C3DEngine::CloseDisplay(reason))) return ERR_FAIL;
    // The base close runs first; the engine's state block is then dropped, and the next
    // SetDisplayMode records it again.
    if (m_Device.m_pDevice && m_Device.m_hStateBlock) m_Device.m_pDevice->DeleteStateBlock(m_Device.m_hStateBlock);
    m_Device.m_hStateBlock = 0;
    return ERR_OK;
}

Result C3DEngineDX81::HandleDeviceResult(i32 result) {
    // A lost device cannot be reset yet, so this waits briefly and reports success; the caller
    // tries again on a later frame.
    if (result == D3DERR_DEVICELOST) {
        Sleep(kLostWaitMs);
        return ERR_OK;
    }
    // The device can be reset now, so the display is closed and reopened at the virtual design
    // size with reason 1; SetDisplayMode scales that size to the window.
    if (result == D3DERR_DEVICENOTRESET) {
        const WorldContext* ctx = m_pContext;
        if (Failed(CloseDisplay(1))) return ERR_FAIL;
        return Failed(SetDisplayMode(m_Device.m_hWnd, ctx->m_nVirtualWidth, ctx->m_nVirtualHeight, ctx->m_bFullScreen,
                                     ctx->m_nColorDepth, 1))
                   ? ERR_FAIL
                   : ERR_OK;
    }
    // Any other device error counts as failure.
    return ERR_FAIL;
}

Result C3DEngineDX81::SetLight(u32 index) {
    // The context keeps only lights 0 and 1.
    if (index >= 2) return ERR_INVALIDARG;
    IDirect3DDevice8* device = m_Device.m_pDevice;
    LightRecord& r = m_pContext->m_aLights[index];
    D3DLIGHT8& l = m_Device.m_aD3DLights[index];
    // A disabled light keeps its last device description, and only its enable flag changes below.
    if (r.m_bEnabled) {
        std::memset(&l, 0, sizeof l);
        // A non-zero type is a point light; its direction is unused and is stored as zero.
        l.Type = r.m_nType != 0 ? D3DLIGHT_POINT : D3DLIGHT_DIRECTIONAL;
        l.Diffuse = D3DCOLORVALUE{r.m_fDiffuse, r.m_fDiffuse, r.m_fDiffuse, 0.0f};
        l.Specular = D3DCOLORVALUE{r.m_fSpecular, r.m_fSpecular, r.m_fSpecular, 0.0f};
        l.Ambient = D3DCOLORVALUE{r.m_fAmbient, r.m_fAmbient, r.m_fAmbient, 0.0f};
        l.Position = D3DVECTOR{r.m_vPosition[0], r.m_vPosition[1], r.m_vPosition[2]};
        if (r.m_nType != 0) {
            r.m_vDirection[0] = r.m_vDirection[1] = r.m_vDirection[2] = 0.0f;
        } else if (CMath* math = m_pContext->m_pMath) {
            // From the light's position towards the origin.
            const CVector3 towards(-r.m_vPosition[0], -r.m_vPosition[1], -r.m_vPosition[2]);
            CVector3 direction;
            // A light at (0, 10, 0) shines along (0, -1, 0). Without a math module, the record's
            // earlier direction is sent unchanged.
            math->Vec3Normalize(&direction, &towards);
            r.m_vDirection[0] = direction.x;
            r.m_vDirection[1] = direction.y;
            r.m_vDirection[2] = direction.z;
        }
        l.Direction = D3DVECTOR{r.m_vDirection[0], r.m_vDirection[1], r.m_vDirection[2]};
        // The largest range whose square is still a finite float, with constant attenuation 1, so
        // the light never fades with distance.
        l.Range = std::sqrt(FLT_MAX);
        l.Attenuation0 = 1.0f;
        if (device) device->SetLight(index, &l);
    }
    if (device) device->LightEnable(index, r.m_bEnabled ? TRUE : FALSE);
    return ERR_OK;
}

Result C3DEngineDX81::PointSpriteInit() { return ERR_OK; }

Result C3DEngineDX81::FogingInit() {
    FogRecord& fog = m_pContext->m_Fog;
    const DWORD caps = m_Device.m_Caps.RasterCaps;
    // Table fog needs table support plus either W-based or Z-based fog.
    m_Device.m_bTableFog =
        (caps & D3DPRASTERCAPS_FOGTABLE) && (caps & (D3DPRASTERCAPS_WFOG | D3DPRASTERCAPS_ZFOG)) ? 1 : 0;
    m_Device.m_bVertexFog = (caps & D3DPRASTERCAPS_FOGVERTEX) ? 1 : 0;
    m_Device.m_bWFog = (caps & D3DPRASTERCAPS_WFOG) ? 1 : 0;
    m_Device.m_bZFog = (caps & D3DPRASTERCAPS_ZFOG) ? 1 : 0;
    IDirect3DDevice8* device = m_Device.m_pDevice;
    // Fog is kept only with both W-fog and table-fog support. Otherwise the enabled and configured
    // flags are both cleared, and fog stays off on every later frame until something sets them
    // again.
    if (fog.m_bEnabled && m_Device.m_bWFog && device) {
        device->SetRenderState(D3DRS_FOGCOLOR, fog.m_nColor);
        // Float states travel as their bit pattern in a DWORD, as Direct3D expects.
        device->SetRenderState(D3DRS_FOGSTART, dx81internal::FloatBits(fog.m_fStart));
        device->SetRenderState(D3DRS_FOGEND, dx81internal::FloatBits(fog.m_fEnd));
        device->SetRenderState(D3DRS_FOGDENSITY, dx81internal::FloatBits(fog.m_fDensity));
        fog.m_bSupported = m_Device.m_bTableFog;
        if (fog.m_bSupported) {
            device->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
            device->SetRenderState(D3DRS_FOGTABLEMODE, fog.m_nMode);
        } else {
            fog.m_bEnabled = fog.m_bEnabledConfigured = 0;
        }
    } else {
        fog.m_bEnabled = fog.m_bEnabledConfigured = 0;
    }
    return ERR_OK;
}

Result C3DEngineDX81::SetSrcBlend(BlendMode mode) {
    const u32 v = D3DBlendFactor(static_cast<i32>(mode));
    // A 0 marks a mode outside the table, so the call fails without touching the device.
    if (!v) return ERR_INVALIDARG;
    if (m_Device.m_pDevice) m_Device.m_pDevice->SetRenderState(D3DRS_SRCBLEND, v);
    return ERR_OK;
}

Result C3DEngineDX81::SetDestBlend(BlendMode mode) {
    const u32 v = D3DBlendFactor(static_cast<i32>(mode));
    if (!v) return ERR_INVALIDARG;
    if (m_Device.m_pDevice) m_Device.m_pDevice->SetRenderState(D3DRS_DESTBLEND, v);
    return ERR_OK;
}

Result C3DEngineDX81::SetDepthFunc(CompareFunc func) {
    const u32 v = D3DCompareFunc(static_cast<i32>(func));
    if (!v) return ERR_INVALIDARG;
    if (m_Device.m_pDevice) m_Device.m_pDevice->SetRenderState(D3DRS_ZFUNC, v);
    return ERR_OK;
}

// The reference is an alpha value from 0 to 255 that each pixel's alpha is compared against.
Result C3DEngineDX81::SetAlphaFunc(CompareFunc func, u8 reference) {
    const u32 v = D3DCompareFunc(static_cast<i32>(func));
    if (!v) return ERR_INVALIDARG;
    if (m_Device.m_pDevice) {
        m_Device.m_pDevice->SetRenderState(D3DRS_ALPHAFUNC, v);
        m_Device.m_pDevice->SetRenderState(D3DRS_ALPHAREF, reference);
    }
    return ERR_OK;
}

Result C3DEngineDX81::SetColorMask(u8 red, u8 green, u8 blue, u8 alpha) {
    const DWORD mask = (red ? D3DCOLORWRITEENABLE_RED : 0) | (green ? D3DCOLORWRITEENABLE_GREEN : 0) |
                       (blue ? D3DCOLORWRITEENABLE_BLUE : 0) | (alpha ? D3DCOLORWRITEENABLE_ALPHA : 0);
    if (m_Device.m_pDevice) m_Device.m_pDevice->SetRenderState(D3DRS_COLORWRITEENABLE, mask);
    return ERR_OK;
}

Result C3DEngineDX81::BeginScene() {
    IDirect3DDevice8* device = m_Device.m_pDevice;
    if (!device) return ERR_FAIL;
    // Checked before anything is drawn: a lost device returns failure so the caller skips the
    // frame, and HandleDeviceResult may reset the device on the way.
    const HRESULT level = device->TestCooperativeLevel();
    if (level != D3D_OK) {
        HandleDeviceResult(level);
        return ERR_FAIL;  // no frame while the device is lost or being reset
    }
    const WorldContext* ctx = m_pContext;
    const DWORD all = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL;
    // When the window's client area is larger than the picture, the viewport is widened to the
    // whole client area for the clear and then restored, so the bars around the picture are
    // cleared too.
    if (ClientWidthOf(ctx) > ctx->m_nRealWidth || ClientHeightOf(ctx) > ctx->m_nRealHeight) {
        // Direct3D clears the viewport only: the bars around the picture too.
        D3DVIEWPORT8 picture{};
        device->GetViewport(&picture);
        const D3DVIEWPORT8 client{0, 0, ClientWidthOf(ctx), ClientHeightOf(ctx), picture.MinZ, picture.MaxZ};
        device->SetViewport(&client);
        device->Clear(0, nullptr, all, ctx->m_nClearColor, 1.0f, 0);
        device->SetViewport(&picture);
    } else {
        device->Clear(0, nullptr, all, ctx->m_nClearColor, 1.0f, 0);
    }
    device->BeginScene();
    // Fog, lights and the perspective camera are sent again on every frame, so changes made to the
    // context between frames reach the device.
    FogingInit();
    LightingInit(LIGHTING_ALL);
    if (m_pCamera) m_pCamera->ApplyPerspective();
    return ERR_OK;
}

Result C3DEngineDX81::EndScene() {
    IDirect3DDevice8* device = m_Device.m_pDevice;
    if (!device) return ERR_FAIL;
    device->EndScene();
    // A failed present goes to HandleDeviceResult, and the frame counts as failed.
    const HRESULT r = device->Present(nullptr, nullptr, nullptr, nullptr);
    if (r < 0) {
        HandleDeviceResult(r);
        return ERR_FAIL;
    }
    return ERR_OK;
}

Result C3DEngineDX81::ClearAll() {
    if (m_Device.m_pDevice) {
        m_Device.m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL,
                                  m_pContext->m_nClearColor, 1.0f, 0);
    }
    return ERR_OK;
}

Result C3DEngineDX81::Clear(bool colour, bool depth, bool stencil) {
    const DWORD flags = (colour ? D3DCLEAR_TARGET : 0) | (depth ? D3DCLEAR_ZBUFFER : 0) |
                        (stencil ? D3DCLEAR_STENCIL : 0);
    // With no flags, Clear is not called at all.
    if (m_Device.m_pDevice && flags) m_Device.m_pDevice->Clear(0, nullptr, flags, m_pContext->m_nClearColor, 1.0f, 0);
    return ERR_OK;
}

// The shared tail of the Create methods. A null from a failed allocation records an out-of-memory
// error; otherwise the callback registers the resource with the base engine, and its result
// decides what is returned.
template <class Resource, class RegisterFn>
Resource* C3DEngineDX81::Registered(Resource* resource, RegisterFn registerResource) {
    if (!resource) {
        Fail(ERR_OUTOFMEMORY);
        return nullptr;
    }
    // A failed registration has already deleted the resource.
    return Failed(registerResource(resource)) ? nullptr : resource;
}

Result C3DEngineDX81::CheckStencilSupport() {
    const DWORD caps = m_Device.m_Caps.StencilCaps;
    // All seven stencil operations are required; if any one is missing, the check fails.
    for (DWORD needed : {D3DSTENCILCAPS_DECR, D3DSTENCILCAPS_DECRSAT, D3DSTENCILCAPS_INCR, D3DSTENCILCAPS_INVERT,
                         D3DSTENCILCAPS_KEEP, D3DSTENCILCAPS_REPLACE, D3DSTENCILCAPS_ZERO}) {
        if (!(caps & needed)) return ERR_FAIL;
    }
    return ERR_OK;
}

// Always reports that shaders are not supported.
Result C3DEngineDX81::CheckShaderSupport() { return ERR_FAIL; }

Result C3DEngineDX81::DestroyObject(C3DObject* object) {
    // Each Destroy method lets the base engine remove the resource first, then passes its result
    // and the pointer to ReleaseRemoved.
    return ReleaseRemoved(C3DEngine::DestroyObject(object), object);
}

Result C3DEngineDX81::DestroyObjectIndex(C3DObjectIndex* index) {
    return ReleaseRemoved(C3DEngine::DestroyObjectIndex(index), index);
}

Result C3DEngineDX81::DestroyTexture(C3DTexture* texture, u8 force) {
    return ReleaseRemoved(C3DEngine::DestroyTexture(texture, force), texture);
}

Result C3DEngineDX81::DestroyShader(C3DShader* shader) {
    return ReleaseRemoved(C3DEngine::DestroyShader(shader), shader);
}

Result C3DEngineDX81::DestroyStencilShadow(C3DStencilShadow* shadow) {
    return ReleaseRemoved(C3DEngine::DestroyStencilShadow(shadow), shadow);
}

C3DObject* C3DEngineDX81::CreateObject(u32 kindFlags, u32 renderFlags) {
    C3DObject* object = nullptr;
    // The first matching kind bit wins, in the order normal, multitextures, point sprite, screen.
    // Flags with both the normal and the screen bits make a normal object.
    if (kindFlags & OBJECT_NORMAL)
        object = new (std::nothrow) C3DObjectNormalDX81(m_pContext);
    else if (kindFlags & OBJECT_MULTITEXTURES)
        object = new (std::nothrow) C3DObjectMultiTexturesDX81(m_pContext);
    else if (kindFlags & OBJECT_POINTSPRITE)
        object = new (std::nothrow) C3DObjectPointSpriteDX81(m_pContext);
    else if (kindFlags & OBJECT_SCREEN)
        object = new (std::nothrow) C3DObjectScreenDX81(m_pContext);
    else {
        // With no known kind bit, the error is recorded and nothing is allocated.
        Fail(ERR_OBJECT_CREATE);
        return nullptr;
    }
    return Registered(object, [&](C3DObject* o) { return RegisterObject(o, kindFlags, renderFlags); });
}

C3DObjectIndex* C3DEngineDX81::CreateObjectIndex(u32 indexCount, u32 indexKind) {
    C3DObjectIndex* index = nullptr;
    if (indexKind == INDEX_KIND_16)
        index = new (std::nothrow) C3DObjectIndex16DX81(m_pContext);
    else if (indexKind == INDEX_KIND_32)
        index = new (std::nothrow) C3DObjectIndex32DX81(m_pContext);
    else
        return nullptr;  // the last error stays as it was
    return Registered(index, [&](C3DObjectIndex* i) { return RegisterObjectIndex(i, indexCount, indexKind); });
}

C3DTexture* C3DEngineDX81::CreateTexture(u32 creationFlags, u32 textureFlags) {
    return Registered(static_cast<C3DTexture*>(new (std::nothrow) C3DTextureDX81(m_pContext)),
                      [&](C3DTexture* t) { return RegisterTexture(t, creationFlags, textureFlags); });
}

C3DShader* C3DEngineDX81::CreateShader(u32 shaderFlags, u32 arg) {
    return Registered(static_cast<C3DShader*>(new (std::nothrow) C3DShaderDX81(m_pContext)),
                      [&](C3DShader* s) { return RegisterShader(s, shaderFlags, arg); });
}

C3DStencilShadow* C3DEngineDX81::CreateStencilShadow(u32 casterCount, u32 colour) {
    return Registered(static_cast<C3DStencilShadow*>(new (std::nothrow) C3DStencilShadowDX81(m_pContext)),
                      [&](C3DStencilShadow* s) { return RegisterStencilShadow(s, casterCount, colour); });
}

// Returns null when the allocation fails.
C3DEngine* CreateEngineDX81(WorldContext* context) { return new (std::nothrow) C3DEngineDX81(context); }
