#pragma once
// The OpenGL fragment shader: an ARB shader object linked into a program,
// with its textures on units 0 to 2 as "Texture0" to "Texture2".
#include <string>
#include <vector>

#include "Vask3D/3DShader.h"

// The longest shader text accepted from a file or an archive.
constexpr u32 SHADER_SOURCE_LIMIT = 1u << 20;

class C3DShaderGL : public C3DShader {
public:
    using C3DShader::C3DShader;
    ~C3DShaderGL() override;

    Result Release() override;
    void Apply(C3DTexture* texture, u32 level) override;
    void Begin(C3DTexture* texture0, C3DTexture* texture1, C3DTexture* texture2) override;
    void End() override;
    // Each compiles the text (no terminator needed). ERR_NODEVICE without
    // shader objects; ERR_FAIL when the text does not compile or link (the
    // driver's log goes to the log file) and nothing is kept.
    Result MakeFromAddress(const u8* source, u32 size, const char16_t* name) override;
    Result LoadFromPacker(PackerEntry* entry) override;
    Result LoadFromFile(const char16_t* path) override;
    Result SaveToFile(const char16_t* path) override;
    // ERR_FAIL when the program has no such uniform.
    Result SetInt(const char* name, i32 value) override;
    Result SetFloat(const char* name, f32 x) override;
    Result SetFloat2(const char* name, f32 x, f32 y) override;
    Result SetFloat3(const char* name, f32 x, f32 y, f32 z) override;
    Result SetFloat4(const char* name, f32 x, f32 y, f32 z, f32 w) override;

    uintptr_t m_hShader = 0;
    uintptr_t m_hProgram = 0;
    u8 m_bStage2 = 0;

private:
    // A uniform of the program: its location and the value last given to it.
    struct Uniform {
        std::string m_Name;
        i32 m_nLocation = -1;
        int m_nSize = 0;  // bytes of m_aValue known; 0: unknown
        u8 m_aValue[16] = {};
    };

    void DeleteObjects();
    Result Compile(const char* text, u32 size);
    // The named uniform of the program; null when it has none.
    Uniform* Find(const char* name);
    // Whether the value must be given to OpenGL; remembers it.
    bool Changes(Uniform& u, const void* value, int size);
    Result SetFloats(const char* name, const f32* values, int count);

    std::vector<Uniform> m_Uniforms;
};
