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
    virtual void Reserved3();
    // Renderers set the stage's states from the texture flags, and bind the surface.
    virtual void Apply(u32 stateMask, u32 stage);
    virtual void Bind(u32 stage);
    virtual Result CopyFromBackBuffer(u8 subImage, u8 screenSize, u8 luminance, u32 level);
    virtual void Reserved7(u32, u32, u32);
    virtual u32 GetTexelColor(f32 u, f32 v);
    // Keeps a copy of the name as given.
    virtual void SetName(const char16_t* name);
    // Base: keeps ResourceName(name) (a null name changes nothing). Renderers
    // make the surface first, then call this. The engine calls the base alone
    // to name a TEXTURE_NAME_ONLY texture.
    virtual Result CreateFromRaw(u16 width, u16 height, u8 bitsPerPixel, const u8* pixels,
                                 const char16_t* name);
    // The three sources: the picture is decoded into a raw image and handed to
    // CreateFromRaw. A failed decode leaves the texture as it was.
    virtual Result MakeFromAddress(const void* data, u32 size, const char16_t* name);
    virtual Result LoadFromPacker(PackerEntry* entry);
    virtual Result LoadFromFile(const char16_t* path);
    // Textures are not saved.
    virtual Result SaveToFile(const char16_t* path);
    virtual bool IsCreated();
    virtual void ClearSize();
    // Renderers refresh the surface from pixels of its own size and depth.
    virtual Result UpdateFromRaw(u16 width, u16 height, u8 bitsPerPixel, const u8* pixels);
    // How many 3D objects show the texture (not the engine's reference count).
    virtual void AddRef();
    virtual void ReleaseRef();
    virtual i32 GetRefCount();
    // The colour of one pixel of a picture in the raw image's layout: ARGB for
    // 8, 16 and 24 bits; at 32 bits the four bytes as one little-endian word
    // (red in the low byte), as stored key colours have always been. 0 outside
    // the picture or for another depth.
    virtual u32 GetPixelColor(u16 width, u16 height, u8 bitsPerPixel, const u8* pixels, u16 x,
                              u16 y);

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
