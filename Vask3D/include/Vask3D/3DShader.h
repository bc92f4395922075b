#pragma once
// The renderer-independent pixel or fragment shader: a name and the
// interface; compiling and binding belong to the renderers' classes. The
// engine registers and owns every shader.
#include "Vask3D/WorldContext.h"
#include "VaskUtils/Packer.h"

class C3DTexture;

class C3DShader : public CRootObject {
public:
    explicit C3DShader(WorldContext* context);
    // Frees the name; renderers also free their handles.
    ~C3DShader() override;
    C3DShader(const C3DShader&) = delete;
    C3DShader& operator=(const C3DShader&) = delete;

    // Called by the engine's registration; a failure drops the shader.
    virtual Result Init();
    // Frees the name (null afterwards).
    virtual Result Release();
    // Renderers: copy the current frame into the texture.
    virtual void Apply(C3DTexture* texture, u32 level);
    // Renderers: put the shader in force, and take it out again.
    virtual void Begin(C3DTexture* texture0, C3DTexture* texture1, C3DTexture* texture2);
    virtual void End();
    // The base only names the shader; renderers call it first, then compile.
    // From memory: the part of `name` after the last "\" or "/" (a null name
    // changes nothing); the source stays the caller's.
    virtual Result MakeFromAddress(const u8* source, u32 size, const char16_t* name);
    // The entry's name.
    virtual Result LoadFromPacker(PackerEntry* entry);
    // The path less the context's path prefix (ResourceName).
    virtual Result LoadFromFile(const char16_t* path);
    // Shaders are not saved: ERR_FAIL.
    virtual Result SaveToFile(const char16_t* path);
    // Named constants: the OpenGL renderer sets them; elsewhere ERR_FAIL.
    virtual Result SetInt(const char* name, i32 value);
    virtual Result SetFloat(const char* name, f32 x);
    virtual Result SetFloat2(const char* name, f32 x, f32 y);
    virtual Result SetFloat3(const char* name, f32 x, f32 y, f32 z);
    virtual Result SetFloat4(const char* name, f32 x, f32 y, f32 z, f32 w);

    WorldContext* m_pContext;
    char16_t* m_pszName = nullptr;  // owned

private:
    void Rename(const char16_t* name);
};
