/*
 * Keeps a shader's name for its world context; the load calls only record a name, Apply, Begin and
 * End do nothing, and saving and every parameter setter report failure. The name is a heap copy
 * that the object owns: Rename, Release and the destructor each free it.
 */
#include "Vask3D/3DShader.h"

#include "Vask3D/3DTexture.h"
#include "VaskUtils/Memory.h"
#include "VaskUtils/UtilsString.h"

C3DShader::C3DShader(WorldContext* context) : m_pContext(context) {}

C3DShader::~C3DShader() { MemFree(m_pszName); }

Result C3DShader::Init() { return ERR_OK; }

Result C3DShader::Release() {
    // The pointer is cleared after freeing, so the destructor's later MemFree is not handed the
    // same freed block again.
    MemFree(m_pszName);
    m_pszName = nullptr;
    return ERR_OK;
}

void C3DShader::Apply(C3DTexture*, u32) {}
void C3DShader::Begin(C3DTexture*, C3DTexture*, C3DTexture*) {}
void C3DShader::End() {}

void C3DShader::Rename(const char16_t* name) {
    // Copied before the old name goes, in case the argument points into it.
    char16_t* kept = StringDuplicate(name);
    MemFree(m_pszName);
    m_pszName = kept;
}

Result C3DShader::MakeFromAddress(const u8*, u32, const char16_t* name) {
    // A null name leaves the current name as it is; the data and size are not read.
    if (name) Rename(GetFileName(name));
    return ERR_OK;
}

Result C3DShader::LoadFromPacker(PackerEntry* entry) {
    if (entry) Rename(entry->m_szName);
    return ERR_OK;
}

Result C3DShader::LoadFromFile(const char16_t* path) {
    if (path) Rename(ResourceName(m_pContext, path));
    return ERR_OK;
}

Result C3DShader::SaveToFile(const char16_t*) { return ERR_FAIL; }
Result C3DShader::SetInt(const char*, i32) { return ERR_FAIL; }
Result C3DShader::SetFloat(const char*, f32) { return ERR_FAIL; }
Result C3DShader::SetFloat2(const char*, f32, f32) { return ERR_FAIL; }
Result C3DShader::SetFloat3(const char*, f32, f32, f32) { return ERR_FAIL; }
Result C3DShader::SetFloat4(const char*, f32, f32, f32, f32) { return ERR_FAIL; }
