#pragma once
// The object work that does not depend on the renderer, between C3DObject and
// the renderers' object classes: texture slots with their references, the
// common part of Unlock, vertex normals, merging objects, normal lines and
// texture atlases. It reaches vertices, indices and records only through the
// virtual operations of the object and its subset table, so each renderer
// keeps its own vertex layout.
#include "Vask3D/3DObject.h"

// A picture the atlas reads or writes: rows bottom first for sources, in
// buffer order (top first) for pages; channels red, green, blue, alpha
// (grey, alpha at 16 bits). The pixels are MemAlloc'ed and owned.
struct AtlasPicture {
    u32 m_nWidth = 0;
    u32 m_nHeight = 0;
    u8 m_nBitsPerPixel = 0;
    u8* m_pPixels = nullptr;
};

class C3DObjectPrivate : public C3DObject {
public:
    using C3DObject::C3DObject;

    // Stage below 4 and subset below the subset count, or nothing happens.
    // The slot holds one use (AddRef) of its texture.
    void SetTextureAll(C3DTexture* texture, u32 stage) override;
    void SetTexture(C3DTexture* texture, u32 subset, u32 stage) override;
    // The renderers run this first: the pending normal work (not for screen
    // or point-sprite objects), then the render states when asked.
    Result Unlock(u8 recordStates) override;
    // A running normalised sum of face normals per corner.
    void ComputeNormals() override;
    // Face normals weighted by how often each index is used, then vertices of
    // one subset at exactly the same position share their normal.
    void RebuildNormals() override;

    // The texture sources. A bad stage or subset fails before anything is
    // made; a texture that ends in no slot is given back to the engine.
    Result MakeTexture(u32 creationFlags, u32 textureFlags, u32 subset, u32 stage) override;
    Result MakeTextureFromAddress(u32 creationFlags, u32 textureFlags, const void* data, u32 size,
                                  u32 stage, const char16_t* name) override;
    Result MakeOneTextureFromAddress(u32 creationFlags, u32 textureFlags, const void* data,
                                     u32 size, u32 subset, u32 stage,
                                     const char16_t* name) override;
    Result LoadTextureFromPacker(u32 creationFlags, u32 textureFlags, PackerEntry* entry,
                                 u32 stage) override;
    Result LoadOneTextureFromPacker(u32 creationFlags, u32 textureFlags, PackerEntry* entry,
                                    u32 subset, u32 stage) override;
    Result LoadTextureFromFile(u32 creationFlags, u32 textureFlags, const char16_t* path,
                               u32 stage) override;
    Result LoadOneTextureFromFile(u32 creationFlags, u32 textureFlags, const char16_t* path,
                                  u32 subset, u32 stage) override;
    Result SaveTextureToFile(u32 arg) override;
    // Null for a stage or subset out of range.
    C3DTexture* GetTexture(u32 subset, u32 stage) override;
    Result ClearTextureAll(u32 stage) override;
    // Empties the slot and offers the texture back to the engine; ERR_FAIL
    // for a stage or subset out of range.
    Result ClearTexture(u32 subset, u32 stage) override;

    // Rebuilds this object as the sources one after another (positions
    // through each source's matrix). With a texture folder the textures are
    // loaded again from folder + name. The object itself may not be a source.
    Result CreateFromObjects(C3DObject** objects, u32 count,
                             const char16_t* textureFolder) override;
    // One line list showing the vertex normals of the sources.
    Result CreateNormalLines(C3DObject** objects, u32 count, f32 length, u32 colour) override;
    // The generators write the counts they clamped back into the block.
    Result CreatePrimitive(u32 type, const void* parameters) override;
    // Packs the stage-0 texture regions the included subsets use into pages
    // written as folder + FormatString(nameFormat, page), and points the
    // subsets at them, when that saves texture area.
    Result BuildTextureAtlas(const char16_t* folder, const char16_t* nameFormat, const u32* exclude,
                             const u8* include, u16 maxWidth, u16 maxHeight) override;

protected:
    // The atlas's picture input and output: the engine's picture reader and
    // its PNG writer. Tests replace them to work without files.
    virtual Result LoadAtlasSource(const char16_t* path, AtlasPicture* out);
    virtual Result SaveAtlasPage(const char16_t* path, const AtlasPicture& page);

private:
    bool ValidSlot(u32 subset, u32 stage) const;
    // A stage below 4 and a subset in range, or every subset.
    bool ValidTarget(u32 subset, u32 stage) const;
    // The common end of the texture sources: puts the texture in its slots
    // and gives it back when no slot took it.
    Result Assign(C3DTexture* texture, u32 subset, u32 stage);
    template <class Visit>
    void ForEachTriangle(const S3DIndexRecord& record, Visit visit);
    template <class Visit>
    void ForEachFace(const S3DIndexRecord& record, Visit visit);
    void FaceNormal(u32 a, u32 b, u32 c, f32* out);
    void ZeroNormals();
    // Record `subset` of the current table (not the one it draws), or null.
    const S3DIndexRecord* OwnRecord(u32 subset);
    void WeldSubsetNormals(const S3DIndexRecord& record);
    // Sources that are present and not this object.
    bool ValidSources(C3DObject** objects, u32 count) const;
};
