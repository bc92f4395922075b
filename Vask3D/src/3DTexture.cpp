#include "Vask3D/3DTexture.h"

#include "VaskUtils/Memory.h"
#include "VaskUtils/UtilsString.h"

const char16_t* ResourceName(const WorldContext* context, const char16_t* name) {
    if (!name) return nullptr;
    const i32 prefix = context->m_nPathPrefixLength;
    if (prefix < 0) return GetFileName(name);
    // A prefix longer than the name leaves an empty name rather than reading past it.
    const std::size_t length = StringLength(name);
    return name +
           (static_cast<std::size_t>(prefix) < length ? static_cast<std::size_t>(prefix) : length);
}

C3DTexture::C3DTexture(WorldContext* context) : m_pContext(context) {}

C3DTexture::~C3DTexture() { MemFree(m_pszName); }

Result C3DTexture::Init() { return ERR_OK; }

Result C3DTexture::Release() {
    m_nBitsPerPixel = 0;
    m_nWidth = 0;
    m_nHeight = 0;
    return ERR_OK;
}

Result C3DTexture::CreateFromRaw(u16, u16, u8, const u8*, const char16_t* name) {
    if (!name) return ERR_OK;
    // Copied before the old name goes, in case the argument is the old name.
    char16_t* kept = StringDuplicate(ResourceName(m_pContext, name));
    MemFree(m_pszName);
    m_pszName = kept;
    return ERR_OK;
}

Result C3DTexture::MakeFromAddress(const void*, u32, const char16_t*) { return ERR_FAIL; }
Result C3DTexture::LoadFromPacker(PackerEntry*) { return ERR_FAIL; }
Result C3DTexture::LoadFromFile(const char16_t*) { return ERR_FAIL; }

void C3DTexture::AddRef() { ++m_nRefCount; }
void C3DTexture::ReleaseRef() { --m_nRefCount; }
i32 C3DTexture::GetRefCount() { return m_nRefCount; }
