#pragma once
// The Direct3D 8 and D3DX 8 calls of the Direct3D renderer, drawing with
// OpenGL on the window's own context (Wgl.h) and presenting through
// SwapBuffers (Gdi.h), so the software brightness ramp applies. Only what
// the renderer calls is here. One thread only.
//
// Decisions of this layer:
// - the device starts in Direct3D 8's default states;
// - fixed-function state becomes a small GLSL program per state combination,
//   made once and cached; a texture stage without a texture samples opaque white;
// - vertex and index buffers live in system memory and are handed to OpenGL
//   at each draw; textures keep their picture in memory and upload it when
//   it changed;
// - a viewport whose MinZ/MaxZ lie outside 0..1 uses the whole 0..1 depth range;
// - projections are clipped the OpenGL way (depth -w..w);
// - the back buffer follows the window's drawable size;
// - CreateIndexBuffer and CreateVertexBuffer accept a length of 0 (an empty buffer);
// - state blocks record without applying.
#include <cstdint>

#include "platform/Gdi.h"
#include "platform/WinTypes.h"

using D3DCOLOR = DWORD;

constexpr HRESULT D3D_OK = 0;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT D3DERR_INVALIDCALL = static_cast<HRESULT>(0x8876086Cu);
constexpr HRESULT D3DERR_NOTAVAILABLE = static_cast<HRESULT>(0x8876086Au);
constexpr HRESULT D3DERR_DEVICELOST = static_cast<HRESULT>(0x88760868u);
constexpr HRESULT D3DERR_DEVICENOTRESET = static_cast<HRESULT>(0x88760869u);
constexpr UINT D3D_SDK_VERSION = 220;

// Device types and behaviour flags.
constexpr DWORD D3DDEVTYPE_HAL = 1;
constexpr DWORD D3DDEVTYPE_REF = 2;
constexpr DWORD D3DCREATE_FPU_PRESERVE = 0x2;
constexpr DWORD D3DCREATE_PUREDEVICE = 0x10;
constexpr DWORD D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
constexpr DWORD D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40;
constexpr DWORD D3DCREATE_MIXED_VERTEXPROCESSING = 0x80;

// Formats.
constexpr DWORD D3DFMT_UNKNOWN = 0;
constexpr DWORD D3DFMT_A8R8G8B8 = 21;
constexpr DWORD D3DFMT_X8R8G8B8 = 22;
constexpr DWORD D3DFMT_R5G6B5 = 23;
constexpr DWORD D3DFMT_A8L8 = 51;
constexpr DWORD D3DFMT_D24S8 = 75;
constexpr DWORD D3DFMT_INDEX16 = 101;
constexpr DWORD D3DFMT_INDEX32 = 102;

constexpr DWORD D3DPOOL_MANAGED = 1;
constexpr DWORD D3DPOOL_SYSTEMMEM = 2;
constexpr DWORD D3DUSAGE_WRITEONLY = 0x8;
constexpr DWORD D3DUSAGE_DYNAMIC = 0x200;
// A buffer lock that leaves the bytes it hands out unsent: a later lock of the
// bytes written marks them for the next draw.
constexpr DWORD D3DLOCK_NO_DIRTY_UPDATE = 0x8000;

constexpr DWORD D3DSWAPEFFECT_DISCARD = 1;
constexpr DWORD D3DSWAPEFFECT_COPY_VSYNC = 4;
constexpr DWORD D3DPRESENTFLAG_LOCKABLE_BACKBUFFER = 1;
constexpr DWORD D3DPRESENT_INTERVAL_DEFAULT = 0;
constexpr DWORD D3DPRESENT_INTERVAL_ONE = 1;
constexpr DWORD D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000u;
constexpr DWORD D3DMULTISAMPLE_NONE = 0;

constexpr DWORD D3DCLEAR_TARGET = 1;
constexpr DWORD D3DCLEAR_ZBUFFER = 2;
constexpr DWORD D3DCLEAR_STENCIL = 4;

// Capabilities.
constexpr DWORD D3DPRASTERCAPS_FOGVERTEX = 0x80;
constexpr DWORD D3DPRASTERCAPS_FOGTABLE = 0x100;
constexpr DWORD D3DPRASTERCAPS_WFOG = 0x100000;
constexpr DWORD D3DPRASTERCAPS_ZFOG = 0x200000;
constexpr DWORD D3DSTENCILCAPS_KEEP = 0x1;
constexpr DWORD D3DSTENCILCAPS_ZERO = 0x2;
constexpr DWORD D3DSTENCILCAPS_REPLACE = 0x4;
constexpr DWORD D3DSTENCILCAPS_DECRSAT = 0x10;
constexpr DWORD D3DSTENCILCAPS_INVERT = 0x20;
constexpr DWORD D3DSTENCILCAPS_INCR = 0x40;
constexpr DWORD D3DSTENCILCAPS_DECR = 0x80;

// Flexible vertex format bits.
constexpr DWORD D3DFVF_XYZ = 0x2;
constexpr DWORD D3DFVF_XYZRHW = 0x4;
constexpr DWORD D3DFVF_NORMAL = 0x10;
constexpr DWORD D3DFVF_DIFFUSE = 0x40;
constexpr DWORD D3DFVF_SPECULAR = 0x80;
constexpr DWORD D3DFVF_TEX1 = 0x100;
constexpr DWORD D3DFVF_TEX2 = 0x200;

constexpr DWORD D3DPT_POINTLIST = 1;
constexpr DWORD D3DPT_LINELIST = 2;
constexpr DWORD D3DPT_LINESTRIP = 3;
constexpr DWORD D3DPT_TRIANGLELIST = 4;
constexpr DWORD D3DPT_TRIANGLESTRIP = 5;
constexpr DWORD D3DPT_TRIANGLEFAN = 6;

constexpr DWORD D3DTS_VIEW = 2;
constexpr DWORD D3DTS_PROJECTION = 3;
constexpr DWORD D3DTS_WORLD = 256;

// Render states.
constexpr DWORD D3DRS_ZENABLE = 7;
constexpr DWORD D3DRS_FILLMODE = 8;
constexpr DWORD D3DRS_SHADEMODE = 9;
constexpr DWORD D3DRS_ZWRITEENABLE = 14;
constexpr DWORD D3DRS_ALPHATESTENABLE = 15;
constexpr DWORD D3DRS_SRCBLEND = 19;
constexpr DWORD D3DRS_DESTBLEND = 20;
constexpr DWORD D3DRS_CULLMODE = 22;
constexpr DWORD D3DRS_ZFUNC = 23;
constexpr DWORD D3DRS_ALPHAREF = 24;
constexpr DWORD D3DRS_ALPHAFUNC = 25;
constexpr DWORD D3DRS_DITHERENABLE = 26;
constexpr DWORD D3DRS_ALPHABLENDENABLE = 27;
constexpr DWORD D3DRS_FOGENABLE = 28;
constexpr DWORD D3DRS_SPECULARENABLE = 29;
constexpr DWORD D3DRS_FOGCOLOR = 34;
constexpr DWORD D3DRS_FOGTABLEMODE = 35;
constexpr DWORD D3DRS_FOGSTART = 36;
constexpr DWORD D3DRS_FOGEND = 37;
constexpr DWORD D3DRS_FOGDENSITY = 38;
constexpr DWORD D3DRS_STENCILENABLE = 52;
constexpr DWORD D3DRS_STENCILFAIL = 53;
constexpr DWORD D3DRS_STENCILZFAIL = 54;
constexpr DWORD D3DRS_STENCILPASS = 55;
constexpr DWORD D3DRS_STENCILFUNC = 56;
constexpr DWORD D3DRS_STENCILREF = 57;
constexpr DWORD D3DRS_STENCILMASK = 58;
constexpr DWORD D3DRS_STENCILWRITEMASK = 59;
constexpr DWORD D3DRS_TEXTUREFACTOR = 60;
constexpr DWORD D3DRS_CLIPPING = 136;
constexpr DWORD D3DRS_LIGHTING = 137;
constexpr DWORD D3DRS_AMBIENT = 139;
constexpr DWORD D3DRS_FOGVERTEXMODE = 140;
constexpr DWORD D3DRS_COLORVERTEX = 141;
constexpr DWORD D3DRS_LOCALVIEWER = 142;
constexpr DWORD D3DRS_NORMALIZENORMALS = 143;
constexpr DWORD D3DRS_DIFFUSEMATERIALSOURCE = 145;
constexpr DWORD D3DRS_SPECULARMATERIALSOURCE = 146;
constexpr DWORD D3DRS_AMBIENTMATERIALSOURCE = 147;
constexpr DWORD D3DRS_EMISSIVEMATERIALSOURCE = 148;
constexpr DWORD D3DRS_VERTEXBLEND = 151;
constexpr DWORD D3DRS_CLIPPLANEENABLE = 152;
constexpr DWORD D3DRS_POINTSIZE = 154;
constexpr DWORD D3DRS_POINTSIZE_MIN = 155;
constexpr DWORD D3DRS_POINTSPRITEENABLE = 156;
constexpr DWORD D3DRS_POINTSCALEENABLE = 157;
constexpr DWORD D3DRS_POINTSCALE_A = 158;
constexpr DWORD D3DRS_POINTSCALE_B = 159;
constexpr DWORD D3DRS_POINTSCALE_C = 160;
constexpr DWORD D3DRS_POINTSIZE_MAX = 166;
constexpr DWORD D3DRS_INDEXEDVERTEXBLENDENABLE = 167;
constexpr DWORD D3DRS_COLORWRITEENABLE = 168;
constexpr DWORD D3DRS_COUNT = 169;  // this layer's table size

constexpr DWORD D3DFILL_WIREFRAME = 2;
constexpr DWORD D3DFILL_SOLID = 3;
constexpr DWORD D3DSHADE_FLAT = 1;
constexpr DWORD D3DSHADE_GOURAUD = 2;
constexpr DWORD D3DCULL_NONE = 1;
constexpr DWORD D3DCULL_CW = 2;
constexpr DWORD D3DCULL_CCW = 3;
constexpr DWORD D3DCOLORWRITEENABLE_RED = 1;
constexpr DWORD D3DCOLORWRITEENABLE_GREEN = 2;
constexpr DWORD D3DCOLORWRITEENABLE_BLUE = 4;
constexpr DWORD D3DCOLORWRITEENABLE_ALPHA = 8;

constexpr DWORD D3DBLEND_ZERO = 1;
constexpr DWORD D3DBLEND_ONE = 2;
constexpr DWORD D3DBLEND_SRCCOLOR = 3;
constexpr DWORD D3DBLEND_INVSRCCOLOR = 4;
constexpr DWORD D3DBLEND_SRCALPHA = 5;
constexpr DWORD D3DBLEND_INVSRCALPHA = 6;
constexpr DWORD D3DBLEND_DESTALPHA = 7;
constexpr DWORD D3DBLEND_INVDESTALPHA = 8;
constexpr DWORD D3DBLEND_DESTCOLOR = 9;
constexpr DWORD D3DBLEND_INVDESTCOLOR = 10;

constexpr DWORD D3DCMP_NEVER = 1;
constexpr DWORD D3DCMP_LESS = 2;
constexpr DWORD D3DCMP_EQUAL = 3;
constexpr DWORD D3DCMP_LESSEQUAL = 4;
constexpr DWORD D3DCMP_GREATER = 5;
constexpr DWORD D3DCMP_NOTEQUAL = 6;
constexpr DWORD D3DCMP_GREATEREQUAL = 7;
constexpr DWORD D3DCMP_ALWAYS = 8;

constexpr DWORD D3DSTENCILOP_KEEP = 1;
constexpr DWORD D3DSTENCILOP_ZERO = 2;
constexpr DWORD D3DSTENCILOP_REPLACE = 3;
constexpr DWORD D3DSTENCILOP_INCRSAT = 4;
constexpr DWORD D3DSTENCILOP_DECRSAT = 5;
constexpr DWORD D3DSTENCILOP_INVERT = 6;
constexpr DWORD D3DSTENCILOP_INCR = 7;
constexpr DWORD D3DSTENCILOP_DECR = 8;

constexpr DWORD D3DFOG_NONE = 0;
constexpr DWORD D3DFOG_EXP = 1;
constexpr DWORD D3DFOG_EXP2 = 2;
constexpr DWORD D3DFOG_LINEAR = 3;

constexpr DWORD D3DMCS_MATERIAL = 0;
constexpr DWORD D3DMCS_COLOR1 = 1;
constexpr DWORD D3DMCS_COLOR2 = 2;
constexpr DWORD D3DVBF_DISABLE = 0;

// Texture stage states and their values.
constexpr DWORD D3DTSS_COLOROP = 1;
constexpr DWORD D3DTSS_COLORARG1 = 2;
constexpr DWORD D3DTSS_COLORARG2 = 3;
constexpr DWORD D3DTSS_ALPHAOP = 4;
constexpr DWORD D3DTSS_ALPHAARG1 = 5;
constexpr DWORD D3DTSS_ALPHAARG2 = 6;
constexpr DWORD D3DTSS_TEXCOORDINDEX = 11;
constexpr DWORD D3DTSS_ADDRESSU = 13;
constexpr DWORD D3DTSS_ADDRESSV = 14;
constexpr DWORD D3DTSS_MAGFILTER = 16;
constexpr DWORD D3DTSS_MINFILTER = 17;
constexpr DWORD D3DTSS_MIPFILTER = 18;
constexpr DWORD D3DTSS_ADDRESSW = 25;
constexpr DWORD D3DTSS_COLORARG0 = 26;
constexpr DWORD D3DTSS_ALPHAARG0 = 27;
constexpr DWORD D3DTSS_COUNT = 28;  // this layer's table size

constexpr DWORD D3DTOP_DISABLE = 1;
constexpr DWORD D3DTOP_SELECTARG1 = 2;
constexpr DWORD D3DTOP_MODULATE = 4;
constexpr DWORD D3DTOP_MODULATE2X = 5;
constexpr DWORD D3DTOP_MULTIPLYADD = 25;
constexpr DWORD D3DTA_DIFFUSE = 0;
constexpr DWORD D3DTA_CURRENT = 1;
constexpr DWORD D3DTA_TEXTURE = 2;
constexpr DWORD D3DTA_TFACTOR = 3;
constexpr DWORD D3DTA_COMPLEMENT = 0x10;
constexpr DWORD D3DTADDRESS_WRAP = 1;
constexpr DWORD D3DTADDRESS_CLAMP = 3;
constexpr DWORD D3DTEXF_NONE = 0;
constexpr DWORD D3DTEXF_POINT = 1;
constexpr DWORD D3DTEXF_LINEAR = 2;
constexpr DWORD D3DTEXF_ANISOTROPIC = 3;
constexpr DWORD D3DMAX_STAGES = 4;  // the stages this layer draws with

constexpr DWORD D3DLIGHT_POINT = 1;
constexpr DWORD D3DLIGHT_DIRECTIONAL = 3;
constexpr DWORD D3DMAX_LIGHTS = 4;
constexpr DWORD D3DSGR_NO_CALIBRATION = 0;

struct D3DCOLORVALUE {
    float r, g, b, a;
};
// Row-vector convention: a point is transformed as v * M.
struct D3DMATRIX {
    float m[4][4];
};

struct D3DDISPLAYMODE {
    UINT Width;
    UINT Height;
    UINT RefreshRate;
    DWORD Format;
};

struct D3DPRESENT_PARAMETERS {
    UINT BackBufferWidth;
    UINT BackBufferHeight;
    DWORD BackBufferFormat;
    UINT BackBufferCount;
    DWORD MultiSampleType;
    DWORD SwapEffect;
    HWND hDeviceWindow;
    BOOL Windowed;
    BOOL EnableAutoDepthStencil;
    DWORD AutoDepthStencilFormat;
    DWORD Flags;
    UINT FullScreen_RefreshRateInHz;
    UINT FullScreen_PresentationInterval;
};

// Only the capabilities the renderer reads.
struct D3DCAPS8 {
    DWORD DeviceType;
    DWORD RasterCaps;
    DWORD StencilCaps;
    DWORD MaxTextureWidth;
    DWORD MaxTextureHeight;
};

struct D3DLIGHT8 {
    DWORD Type;
    D3DCOLORVALUE Diffuse;
    D3DCOLORVALUE Specular;
    D3DCOLORVALUE Ambient;
    D3DVECTOR Position;
    D3DVECTOR Direction;
    float Range;
    float Falloff;
    float Attenuation0;
    float Attenuation1;
    float Attenuation2;
    float Theta;
    float Phi;
};

struct D3DMATERIAL8 {
    D3DCOLORVALUE Diffuse;
    D3DCOLORVALUE Ambient;
    D3DCOLORVALUE Specular;
    D3DCOLORVALUE Emissive;
    float Power;
};

struct D3DVIEWPORT8 {
    DWORD X;
    DWORD Y;
    DWORD Width;
    DWORD Height;
    float MinZ;
    float MaxZ;
};

struct D3DGAMMARAMP {
    WORD red[256];
    WORD green[256];
    WORD blue[256];
};

struct D3DLOCKED_RECT {
    int Pitch;
    void* pBits;
};

class IDirect3DSurface8 {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IDirect3DSurface8() = default;
};

class IDirect3DTexture8 {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    // Only level 0 exists; Pitch is the real row length in bytes.
    virtual HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const void* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect(UINT level) = 0;
    virtual HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) = 0;

protected:
    virtual ~IDirect3DTexture8() = default;
};

class IDirect3DVertexBuffer8 {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    // Offset and size 0 lock the whole buffer. The bytes locked reach the
    // draws after the Unlock, unless the flags hold D3DLOCK_NO_DIRTY_UPDATE.
    virtual HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;

protected:
    virtual ~IDirect3DVertexBuffer8() = default;
};

class IDirect3DIndexBuffer8 {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;

protected:
    virtual ~IDirect3DIndexBuffer8() = default;
};

class IDirect3DDevice8 {
public:
    virtual ULONG AddRef() = 0;
    // The references left; resources hold one each on their device.
    virtual ULONG Release() = 0;
    virtual HRESULT TestCooperativeLevel() = 0;
    virtual HRESULT GetDeviceCaps(D3DCAPS8* caps) = 0;
    virtual HRESULT GetDisplayMode(D3DDISPLAYMODE* mode) = 0;
    // A new hDeviceWindow moves the device, its context and every resource,
    // onto that window.
    virtual HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) = 0;
    virtual HRESULT Present(const void* source, const void* dest, HWND window, const void* dirty) = 0;
    virtual HRESULT GetRenderTarget(IDirect3DSurface8** surface) = 0;
    // Copies the top-left of the source, or of the one source RECT given
    // (count 1), into the top-left of the destination, top row first; the
    // destination points must be null.
    virtual HRESULT CopyRects(IDirect3DSurface8* source, const void* rects, UINT count,
                              IDirect3DSurface8* dest, const void* points) = 0;
    virtual void SetGammaRamp(DWORD flags, const D3DGAMMARAMP* ramp) = 0;
    virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, DWORD format,
                                  DWORD pool, IDirect3DTexture8** texture) = 0;
    virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, DWORD pool,
                                       IDirect3DVertexBuffer8** buffer) = 0;
    virtual HRESULT CreateIndexBuffer(UINT length, DWORD usage, DWORD format, DWORD pool,
                                      IDirect3DIndexBuffer8** buffer) = 0;
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    // Clears the viewport's rectangle; rects must be null.
    virtual HRESULT Clear(DWORD count, const void* rects, DWORD flags, D3DCOLOR color, float z,
                          DWORD stencil) = 0;
    virtual HRESULT SetTransform(DWORD state, const D3DMATRIX* matrix) = 0;
    virtual HRESULT GetTransform(DWORD state, D3DMATRIX* matrix) = 0;
    virtual HRESULT SetViewport(const D3DVIEWPORT8* viewport) = 0;
    virtual HRESULT GetViewport(D3DVIEWPORT8* viewport) = 0;
    virtual HRESULT SetMaterial(const D3DMATERIAL8* material) = 0;
    virtual HRESULT SetLight(DWORD index, const D3DLIGHT8* light) = 0;
    virtual HRESULT LightEnable(DWORD index, BOOL enable) = 0;
    virtual HRESULT SetRenderState(DWORD state, DWORD value) = 0;
    virtual HRESULT GetRenderState(DWORD state, DWORD* value) = 0;
    virtual HRESULT BeginStateBlock() = 0;
    virtual HRESULT EndStateBlock(DWORD* handle) = 0;
    virtual HRESULT ApplyStateBlock(DWORD handle) = 0;
    virtual HRESULT CaptureStateBlock(DWORD handle) = 0;
    virtual HRESULT DeleteStateBlock(DWORD handle) = 0;
    virtual HRESULT SetTexture(DWORD stage, IDirect3DTexture8* texture) = 0;
    virtual HRESULT SetTextureStageState(DWORD stage, DWORD type, DWORD value) = 0;
    virtual HRESULT GetTextureStageState(DWORD stage, DWORD type, DWORD* value) = 0;
    virtual HRESULT DrawPrimitive(DWORD type, UINT startVertex, UINT primitiveCount) = 0;
    virtual HRESULT DrawIndexedPrimitive(DWORD type, UINT minIndex, UINT vertexCount, UINT startIndex,
                                         UINT primitiveCount) = 0;
    virtual HRESULT DrawPrimitiveUP(DWORD type, UINT primitiveCount, const void* data, UINT stride) = 0;
    // Direct3D 8 passes the vertex format through the vertex-shader slot.
    virtual HRESULT SetVertexShader(DWORD fvf) = 0;
    virtual HRESULT CreatePixelShader(const DWORD* function, DWORD* handle) = 0;
    virtual HRESULT SetPixelShader(DWORD handle) = 0;
    virtual HRESULT DeletePixelShader(DWORD handle) = 0;
    virtual HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) = 0;
    virtual HRESULT SetIndices(IDirect3DIndexBuffer8* buffer, UINT baseVertexIndex) = 0;

protected:
    virtual ~IDirect3DDevice8() = default;
};

class IDirect3D8 {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) = 0;
    virtual HRESULT CreateDevice(UINT adapter, DWORD deviceType, HWND window, DWORD behaviorFlags,
                                 D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice8** device) = 0;

protected:
    virtual ~IDirect3D8() = default;
};

class ID3DXBuffer {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual void* GetBufferPointer() = 0;
    virtual DWORD GetBufferSize() = 0;

protected:
    virtual ~ID3DXBuffer() = default;
};

// Null when the version is not 220.
IDirect3D8* Direct3DCreate8(UINT sdkVersion);

// One level only; the size is kept as asked.
HRESULT D3DXCreateTexture(IDirect3DDevice8* device, UINT width, UINT height, UINT levels,
                          DWORD usage, DWORD format, DWORD pool, IDirect3DTexture8** texture);

// Pixel shader assembly of a ps.1.x subset (def tex mov add sub mul mad lrp dp3; c0-7 v0-1 t0-3 r0-1;
// _sat _x2 _bias 1- and negation). Bad text fails with E_FAIL and a "line N: ..." error buffer.
// Files are not read.
HRESULT D3DXAssembleShader(const void* source, UINT length, DWORD flags, void* constants,
                           ID3DXBuffer** code, ID3DXBuffer** errors);
HRESULT D3DXAssembleShaderFromFileW(const char16_t* path, DWORD flags, void* constants,
                                    ID3DXBuffer** code, ID3DXBuffer** errors);

// Failures that tests inject into the layer; all zero for normal running.
struct D3D8TestHooks {
    BOOL noRuntime;                 // Direct3DCreate8 returns null
    UINT failCreateDevice;          // that many next CreateDevice calls fail
    BOOL refOnly;                   // only D3DDEVTYPE_REF devices can be made
    HRESULT cooperativeLevel;       // what TestCooperativeLevel answers (0: D3D_OK)
    UINT failResets;                // that many next Reset calls fail
    BOOL failPresent;               // Present answers D3DERR_DEVICELOST
    BOOL failCaps;                  // GetDeviceCaps fails
    DWORD stencilCapsMask;          // stencil capabilities removed from the answer
    DWORD rasterCapsMask;           // raster capabilities removed from the answer
    BOOL holdFences;                // the fences of presented frames stay unsignalled
    BOOL noFences;                  // devices made from now on have no fences (no OpenGL 3.2 or ARB_sync)
    BOOL noBufferStorage;           // devices made from now on map their streaming rings per write
};
extern D3D8TestHooks g_D3D8TestHooks;

// The number of distinct fixed-function programs made so far (for tests).
UINT D3D8ProgramCount(IDirect3DDevice8* device);
// The number of OpenGL calls the layer has made so far, in every device (for tests).
unsigned long D3D8GLCallCount();
// The bytes of vertex and index buffers the layer has sent to OpenGL so far, in every device,
// with the size of every store it has made for them
// (for tests and benchmarks).
unsigned long long D3D8BufferBytesSent();
