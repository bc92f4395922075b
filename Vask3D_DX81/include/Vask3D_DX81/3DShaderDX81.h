#pragma once
// The Direct3D pixel shader: shader assembly assembled by D3DX and handed
// to the device. The platform layer has no assembler, so every source is
// refused and the shader stays empty; the renderer reports shaders as
// unavailable in any case.
#include "Vask3D/3DShader.h"
#include "platform/D3D8.h"

// Sources above this size are refused before anything is read.
constexpr u32 SHADER_SOURCE_LIMIT_DX81 = 1u << 20;

class C3DShaderDX81 : public C3DShader {
public:
    using C3DShader::C3DShader;

    Result Init() override { return ERR_OK; }
    Result Release() override;
    void Apply(C3DTexture* texture, u32 level) override;
    void Begin(C3DTexture* texture0, C3DTexture* texture1, C3DTexture* texture2) override;
    void End() override;
    Result MakeFromAddress(const u8* source, u32 size, const char16_t* name) override;
    Result LoadFromPacker(PackerEntry* entry) override;
    Result LoadFromFile(const char16_t* path) override;
    Result SaveToFile(const char16_t*) override { return ERR_FAIL; }
    Result SetInt(const char*, i32) override { return ERR_FAIL; }
    Result SetFloat(const char*, f32) override { return ERR_FAIL; }
    Result SetFloat2(const char*, f32, f32) override { return ERR_FAIL; }
    Result SetFloat3(const char*, f32, f32, f32) override { return ERR_FAIL; }
    Result SetFloat4(const char*, f32, f32, f32, f32) override { return ERR_FAIL; }

    u32 m_hPixelShader = 0;

private:
    // The assembled code to the device; the code buffer is released.
    Result CreateFromCode(HRESULT assembled, ID3DXBuffer* code);
};
