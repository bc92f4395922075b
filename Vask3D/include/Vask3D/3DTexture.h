#pragma once
// The renderer-independent base of every texture the engine creates. The
// engine keeps textures in its texture list and shares them by key; the
// renderer classes add the device surface.
#include "Vask3D/WorldContext.h"

// The name a loaded resource keeps: the source name without its first
// m_nPathPrefixLength characters, or only the part after the last "\" or "/"
// when that length is negative. Points into `name`; null for null.
const char16_t* ResourceName(const WorldContext* context, const char16_t* name);

class C3DTexture : public CRootObject {
public:
    explicit C3DTexture(WorldContext* context);
    // Frees the name and nothing else.
    ~C3DTexture() override;
    C3DTexture(const C3DTexture&) = delete;
    C3DTexture& operator=(const C3DTexture&) = delete;

    // Called by the engine's registration; a failure drops the texture.
    virtual Result Init();
    // Clears bits per pixel, width and height; renderers also drop the surface.
    virtual Result Release();
    // Base: keeps ResourceName(name) (a null name changes nothing). Renderers
    // make the surface first, then call this. The engine calls the base alone
    // to name a TEXTURE_NAME_ONLY texture.
    virtual Result CreateFromRaw(u16 width, u16 height, u8 bitsPerPixel, const u8* pixels,
                                 const char16_t* name);
    // The three sources; ERR_FAIL until image decoding is available.
    virtual Result MakeFromAddress(const void* data, u32 size, const char16_t* name);
    virtual Result LoadFromPacker(PackerEntry* entry);
    virtual Result LoadFromFile(const char16_t* path);
    // How many 3D objects show the texture (not the engine's reference count).
    virtual void AddRef();
    virtual void ReleaseRef();
    virtual i32 GetRefCount();

    WorldContext* m_pContext;
    u32 m_nCreationFlags = 0;  // without CREATE_PINNED
    u32 m_nTextureFlags = 0;
    u8 m_nBitsPerPixel = 0;
    u16 m_nWidth = 0;
    u16 m_nHeight = 0;
    char16_t* m_pszName = nullptr;  // owned
    u8 m_nReduceShift = 0;
    u32 m_nKeyColor = 0;
    i32 m_nRefCount = 0;
};
