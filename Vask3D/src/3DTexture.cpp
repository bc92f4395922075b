/*
 * Holds a texture's name, size, key colour, reduce shift and reference count. Each load decodes
 * into a temporary C3DTextureRaw, then calls Release and CreateFromRaw, which here only stores a
 * name trimmed by ResourceName. It then reads the key colour from the picture's first pixel.
 * Drawing, copying and saving do nothing here or report failure.
 */
#include "Vask3D/3DTexture.h"

#include <new>

#include "Vask3D/3DTextureRaw.h"

#include "VaskUtils/Memory.h"
#include "VaskUtils/UtilsString.h"

// Returns a pointer into the given name, not a copy. A negative prefix length means only the file
// name is used. With a prefix of 5, a 12-character name yields name+5, and a 3-character name
// yields name+3.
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

// Only the size is cleared; the name stays, and IsCreated is false afterwards.
Result C3DTexture::Release() {
    m_nBitsPerPixel = 0;
    m_nWidth = 0;
    m_nHeight = 0;
    return ERR_OK;
}

// The pixel arguments are not read. A null name keeps the current name and still succeeds.
Result C3DTexture::CreateFromRaw(u16, u16, u8, const u8*, const char16_t* name) {
    if (!name) return ERR_OK;
    // Copied before the old name goes, in case the argument is the old name.
    char16_t* kept = StringDuplicate(ResourceName(m_pContext, name));
    MemFree(m_pszName);
    m_pszName = kept;
    return ERR_OK;
}

void C3DTexture::Reserved3() {}
void C3DTexture::Apply(u32, u32) {}
void C3DTexture::Bind(u32) {}
Result C3DTexture::CopyFromBackBuffer(u8, u8, u8, u32) { return ERR_FAIL; }
void C3DTexture::Reserved7(u32, u32, u32) {}
u32 C3DTexture::GetTexelColor(f32, f32) { return 0; }

void C3DTexture::SetName(const char16_t* name) {
    // A null name clears the stored name.
    char16_t* kept = name ? StringDuplicate(name) : nullptr;
    MemFree(m_pszName);
    m_pszName = kept;
}

namespace {

// The load pattern: decode into a raw image that lives only during the load,
// then let the renderer make its surface from the pixels.
template <class Decode>
Result LoadThroughRaw(C3DTexture& texture, const char16_t* name, Decode decode) {
    auto* raw = new (std::nothrow) C3DTextureRaw(texture.m_pContext);
    if (!raw) return ERR_FAIL;
    // If decoding fails, the texture is left exactly as it was.
    if (Failed(decode(*raw))) {
        delete raw;
        return ERR_FAIL;
    }
    Result result = texture.Release();
    if (Succeeded(result))
        result = texture.CreateFromRaw(raw->m_nWidth, raw->m_nHeight, raw->m_nBitsPerPixel,
                                       raw->m_pPixels, name);
    // The key colour is taken from pixel (0,0) even when creation failed, and is 0 when there are
    // no pixels.
    texture.m_nKeyColor = texture.GetPixelColor(raw->m_nWidth, raw->m_nHeight,
                                                raw->m_nBitsPerPixel, raw->m_pPixels, 0, 0);
    texture.m_nReduceShift = raw->m_nReduceShift;
    delete raw;
    return result;
}

}  // namespace

Result C3DTexture::MakeFromAddress(const void* data, u32 size, const char16_t* name) {
    return LoadThroughRaw(*this, name, [&](C3DTextureRaw& raw) {
        return raw.MakeFromAddress(data, size, name);
    });
}

Result C3DTexture::LoadFromPacker(PackerEntry* entry) {
    if (!entry) return ERR_FAIL;
    return LoadThroughRaw(*this, entry->m_szName,
                          [&](C3DTextureRaw& raw) { return raw.LoadFromPacker(entry); });
}

Result C3DTexture::LoadFromFile(const char16_t* path) {
    return LoadThroughRaw(*this, path, [&](C3DTextureRaw& raw) { return raw.LoadFromFile(path); });
}

Result C3DTexture::SaveToFile(const char16_t*) { return ERR_FAIL; }

bool C3DTexture::IsCreated() { return m_nBitsPerPixel || m_nWidth || m_nHeight; }

void C3DTexture::ClearSize() {
    m_nBitsPerPixel = 0;
    m_nWidth = 0;
    m_nHeight = 0;
}

Result C3DTexture::UpdateFromRaw(u16, u16, u8, const u8*) { return ERR_FAIL; }

// Reads by the picture's own depth: the texture's may differ when making its
// surface failed, and a wider read would run past a narrower picture.
u32 C3DTexture::GetPixelColor(u16 width, u16 height, u8 bitsPerPixel, const u8* pixels, u16 x,
                              u16 y) {
    if (!pixels || x >= width || y >= height) return 0;
    // Byte offset for 24 bits, width 4, at x=1, y=2: (2*4+1)*3 = 27.
    const std::size_t at = (std::size_t(y) * width + x) * (bitsPerPixel / 8u);
    const u8* p = pixels + at;
    switch (bitsPerPixel) {
        // Grey is copied into R, G and B with full alpha. At 16 bits, byte 0 is the alpha and byte
        // 1 the grey. At 24 bits, bytes are read as R, G, B. At 32 bits, bytes are stored B, G, R,
        // A and returned as ARGB.
        case 8: return 0xFF000000u | (u32(p[0]) << 16) | (u32(p[0]) << 8) | p[0];
        case 16: return (u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[1]) << 8) | p[1];
        case 24: return 0xFF000000u | (u32(p[0]) << 16) | (u32(p[1]) << 8) | p[2];
        case 32: return (u32(p[3]) << 24) | (u32(p[2]) << 16) | (u32(p[1]) << 8) | p[0];
        default: return 0;
    }
}

// A plain counter: nothing is freed when it reaches zero.
void C3DTexture::AddRef() { ++m_nRefCount; }
void C3DTexture::ReleaseRef() { --m_nRefCount; }
i32 C3DTexture::GetRefCount() { return m_nRefCount; }
