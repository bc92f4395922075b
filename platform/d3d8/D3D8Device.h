#pragma once
// The device: Direct3D 8 state kept as Direct3D sees it, turned into OpenGL
// state and a cached GLSL program at each draw.
#include "D3D8Programs.h"
#include "D3D8Resources.h"

namespace d3d8 {

class Device final : public Counted<IDirect3DDevice8> {
public:
    Device(HWND window, HDC dc, HGLRC context, const D3DPRESENT_PARAMETERS& parameters);
    ~Device() override;

    HRESULT TestCooperativeLevel() override;
    HRESULT GetDeviceCaps(D3DCAPS8* caps) override;
    HRESULT GetDisplayMode(D3DDISPLAYMODE* mode) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override;
    HRESULT Present(const void* source, const void* dest, HWND window, const void* dirty) override;
    HRESULT GetRenderTarget(IDirect3DSurface8** surface) override;
    HRESULT CopyRects(IDirect3DSurface8* source, const void* rects, UINT count, IDirect3DSurface8* dest,
                      const void* points) override;
    void SetGammaRamp(DWORD flags, const D3DGAMMARAMP* ramp) override;
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, DWORD format, DWORD pool,
                          IDirect3DTexture8** texture) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, DWORD pool,
                               IDirect3DVertexBuffer8** buffer) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, DWORD format, DWORD pool,
                              IDirect3DIndexBuffer8** buffer) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const void* rects, DWORD flags, D3DCOLOR color, float z,
                  DWORD stencil) override;
    HRESULT SetTransform(DWORD state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(DWORD state, D3DMATRIX* matrix) override;
    HRESULT SetViewport(const D3DVIEWPORT8* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT8* viewport) override;
    HRESULT SetMaterial(const D3DMATERIAL8* material) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT8* light) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT SetRenderState(DWORD state, DWORD value) override;
    HRESULT GetRenderState(DWORD state, DWORD* value) override;
    HRESULT BeginStateBlock() override;
    HRESULT EndStateBlock(DWORD* handle) override;
    HRESULT ApplyStateBlock(DWORD handle) override;
    HRESULT CaptureStateBlock(DWORD handle) override;
    HRESULT DeleteStateBlock(DWORD handle) override;
    HRESULT SetTexture(DWORD stage, IDirect3DTexture8* texture) override;
    HRESULT SetTextureStageState(DWORD stage, DWORD type, DWORD value) override;
    HRESULT GetTextureStageState(DWORD stage, DWORD type, DWORD* value) override;
    HRESULT DrawPrimitive(DWORD type, UINT startVertex, UINT primitiveCount) override;
    HRESULT DrawIndexedPrimitive(DWORD type, UINT minIndex, UINT vertexCount, UINT startIndex,
                                 UINT primitiveCount) override;
    HRESULT DrawPrimitiveUP(DWORD type, UINT primitiveCount, const void* data, UINT stride) override;
    HRESULT SetVertexShader(DWORD fvf) override;
    HRESULT CreatePixelShader(const DWORD* function, DWORD* handle) override;
    HRESULT SetPixelShader(DWORD handle) override;
    HRESULT DeletePixelShader(DWORD handle) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer8* buffer, UINT baseVertexIndex) override;

    // Makes the device's context current and reads the drawable's size.
    void Use();
    void MakeCurrent();
    // A resource going away leaves every place that names it.
    void Forget(const void* resource);
    UINT ProgramCount() const { return static_cast<UINT>(programs_.size()); }

    int backWidth = 0;
    int backHeight = 0;

private:
    void SetDefaultStates();
    // Draws and presents on another window from now on; false when it has no device context.
    bool MoveToWindow(HWND window);
    void ApplySwapInterval();
    // Sets the OpenGL state and program of a draw of that vertex format.
    bool Prepare(DWORD type, DWORD fvf);
    // What decides the program of a draw under the current states.
    ProgramKey DrawKey(DWORD type, DWORD fvf) const;
    // The key's program, linked on first use; null when it does not link.
    const Program* ProgramFor(const ProgramKey& key);
    void SetUniforms(const Program& p, const ProgramKey& key);
    void BindStageTextures(const ProgramKey& key);
    // Viewport, depth, blending, culling, fill, colour mask and stencil.
    void SetRasterStates();
    void BindVertices(const BYTE* base, UINT stride, DWORD fvf);
    HRESULT Draw(DWORD type, UINT primitiveCount, const BYTE* vertices, UINT stride, UINT vertexBytes,
                 const void* indices, UINT indexSize);

    HWND window_;
    HDC dc_;
    HGLRC context_;
    D3DPRESENT_PARAMETERS parameters_;
    std::array<DWORD, D3DRS_COUNT> renderStates_{};
    std::array<std::array<DWORD, D3DTSS_COUNT>, D3DMAX_STAGES> stageStates_{};
    std::array<IDirect3DTexture8*, D3DMAX_STAGES> textures_{};
    std::array<D3DLIGHT8, D3DMAX_LIGHTS> lights_{};
    std::array<BOOL, D3DMAX_LIGHTS> lightEnabled_{};
    D3DMATRIX world_{}, view_{}, projection_{};
    D3DVIEWPORT8 viewport_{};
    D3DMATERIAL8 material_{};
    DWORD fvf_ = 0;
    VertexBuffer* stream_ = nullptr;
    UINT streamStride_ = 0;
    IndexBuffer* indices_ = nullptr;
    UINT baseVertex_ = 0;
    StateBlock* recording_ = nullptr;
    std::map<DWORD, StateBlock> blocks_;
    DWORD nextBlock_ = 1;
    std::map<ProgramKey::Packed, Program> programs_;
    std::vector<BYTE> readBack_;
    std::map<DWORD, std::string> pixelShaders_;  // GLSL bodies
    DWORD pixelShader_ = 0;
    DWORD nextPixelShader_ = 1;
};

}  // namespace d3d8
