#pragma once
// A renderer that keeps everything in memory and draws nothing: its objects
// store their vertices, its index tables their indices, so tests of anything
// built on 3D objects (containers, shadows, pictures, models, text, the
// toolbox) can fill and read meshes without a device; its textures decode
// through the real load pattern and keep the pixels (CNamedTextureEngine's
// take any source by name instead). Objects note what they
// were asked to draw in m_Drawn. Derive the kinds and override NewObject /
// NewIndex to observe more.
//
// Vertices and indices are reached only between Lock and Unlock, as under
// Direct3D 8: outside, a write is dropped, a vertex read gives zeros and an
// index read 0xFFFFFFFF, and the access is reported (LockCheck.h). m_Vertices
// and m_Indices16/32 show the storage to tests at any time.
#include <cstdio>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "LockCheck.h"
#include "NullEngine.h"
#include "Vask3D/3DCamera.h"
#include "Vask3D/3DObject.h"
#include "Vask3D/3DObjectIndex.h"
#include "Vask3D/3DObjectPrivate.h"
#include "Vask3D/3DShader.h"
#include "Vask3D/3DStencilShadow.h"
#include "Vask3D/3DTexture.h"
#include "Vask3D/3DWorld.h"
#include "Vask3D/Math.h"
#include "VaskUtils/UtilsString.h"

namespace memrender {

struct Vertex {
    f32 position[3];
    f32 normal[3];
    u32 diffuse;
    u32 specular;
    f32 uv0[2];
    f32 uv1[2];
};

// "what outside Lock on OBJECT (operation)"; an unnamed object is told by its
// kind and size.
inline void ReportUnlockedAccess(const char* what, const C3DObject* object, const char* operation) {
    std::string name;
    if (!object) {
        name = "a table of no object";
    } else if (object->m_pszName && object->m_pszName[0]) {
        name = "object '" + ToUtf8(object->m_pszName) + "'";
    } else {
        char text[80];
        std::snprintf(text, sizeof text, "an unnamed object (kind 0x%X, %u vertices)",
                      static_cast<unsigned>(object->m_nKindFlags),
                      static_cast<unsigned>(object->m_nVertexCount));
        name = text;
    }
    ReportUnlockedAccess(std::string(what) + " outside Lock on " + name + " (" + operation + ")");
}

// Drawn[k] is the subset of the k-th draw, -1 for the whole object.
class CMemoryObject : public C3DObjectPrivate {
public:
    using C3DObjectPrivate::C3DObjectPrivate;

    // A new build starts unlocked, as a new vertex buffer does.
    Result Create(u32 subsetCount, u32 vertexCount, u32 indexCount) override;
    Result Release() override {
        m_bLocked = false;
        const Result r = C3DObject::Release();
        if (r == ERR_OK) m_Vertices.clear();
        return r;
    }
    Result Lock() override {
        C3DObjectPrivate::Lock();
        m_bLocked = true;
        return ERR_OK;
    }
    // The pending normal work runs while the vertices are still locked.
    Result Unlock(u8 recordStates) override {
        const Result r = C3DObjectPrivate::Unlock(recordStates);
        m_bLocked = false;
        if (m_pCurrentIndexTable) m_pCurrentIndexTable->Unlock(recordStates);
        return r;
    }
    void Render() override { m_Drawn.push_back(-1); }
    void RenderEx(u32 subset) override { m_Drawn.push_back(static_cast<i32>(subset)); }

    void* GetVertices(u8* strideOut) override {
        if (strideOut) *strideOut = m_Vertices.empty() ? 0 : sizeof(Vertex);
        return m_Vertices.empty() ? nullptr : m_Vertices.data();
    }
    void SetVertex(u32 i, f32 x, f32 y, f32 z, u32 diffuse, f32 u, f32 v, f32 nx, f32 ny, f32 nz,
                   u32 specular) override {
        if (Vertex* p = Written(i, "SetVertex")) {
            *p = Vertex{{x, y, z}, {nx, ny, nz}, diffuse, specular, {u, v}, {0.0f, 0.0f}};
        }
    }
    void SetVertexPosition(u32 i, f32 x, f32 y, f32 z) override {
        Set3(Written(i, "SetVertexPosition"), &Vertex::position, x, y, z);
    }
    void SetVertexNormal(u32 i, f32 x, f32 y, f32 z) override {
        Set3(Written(i, "SetVertexNormal"), &Vertex::normal, x, y, z);
    }
    void SetVertexUV0(u32 i, f32 u, f32 v) override { Set2(Written(i, "SetVertexUV0"), &Vertex::uv0, u, v); }
    void SetVertexUV1(u32 i, f32 u, f32 v) override { Set2(Written(i, "SetVertexUV1"), &Vertex::uv1, u, v); }
    void SetVertexDiffuse(u32 i, u32 argb) override {
        if (Vertex* p = Written(i, "SetVertexDiffuse")) p->diffuse = argb;
    }
    void SetVertexSpecular(u32 i, u32 argb) override {
        if (Vertex* p = Written(i, "SetVertexSpecular")) p->specular = argb;
    }
    void GetVertex(u32 i, f32* position, u32* diffuse, f32* uv, f32* normal,
                   u32* specular) override {
        const Vertex v = Read(i, "GetVertex");
        if (position) std::memcpy(position, v.position, sizeof(v.position));
        if (diffuse) *diffuse = v.diffuse;
        if (uv) std::memcpy(uv, v.uv0, sizeof(v.uv0));
        if (normal) std::memcpy(normal, v.normal, sizeof(v.normal));
        if (specular) *specular = v.specular;
    }
    f32* GetVertexPosition(f32* out, u32 i) override {
        return Copy(out, Read(i, "GetVertexPosition").position, 3);
    }
    f32* GetVertexNormal(f32* out, u32 i) override {
        return Copy(out, Read(i, "GetVertexNormal").normal, 3);
    }
    f32* GetVertexUV0(f32* out, u32 i) override { return Copy(out, Read(i, "GetVertexUV0").uv0, 2); }
    f32* GetVertexUV1(f32* out, u32 i) override { return Copy(out, Read(i, "GetVertexUV1").uv1, 2); }
    u32 GetVertexDiffuse(u32 i) override { return Read(i, "GetVertexDiffuse").diffuse; }
    u32 GetVertexSpecular(u32 i) override { return Read(i, "GetVertexSpecular").specular; }

    std::vector<Vertex> m_Vertices;
    std::vector<i32> m_Drawn;

private:
    // Out of range reads zeros and writes nothing, as a test wants to see it
    // rather than corrupt the heap.
    Vertex* Written(u32 i, const char* operation) {
        if (!m_bLocked) {
            ReportUnlockedAccess("vertex write", this, operation);
            return nullptr;
        }
        return i < m_Vertices.size() ? &m_Vertices[i] : nullptr;
    }
    Vertex Read(u32 i, const char* operation) {
        if (!m_bLocked) {
            ReportUnlockedAccess("vertex read", this, operation);
            return Vertex{};
        }
        return i < m_Vertices.size() ? m_Vertices[i] : Vertex{};
    }
    static void Set3(Vertex* p, f32 (Vertex::*field)[3], f32 x, f32 y, f32 z) {
        if (!p) return;
        (p->*field)[0] = x;
        (p->*field)[1] = y;
        (p->*field)[2] = z;
    }
    static void Set2(Vertex* p, f32 (Vertex::*field)[2], f32 u, f32 v) {
        if (!p) return;
        (p->*field)[0] = u;
        (p->*field)[1] = v;
    }
    static f32* Copy(f32* out, const f32* from, int n) {
        std::memcpy(out, from, sizeof(f32) * n);
        return out;
    }

    bool m_bLocked = false;
};

// Indices of the table's width (2 or 4 bytes, from m_nIndexKind). m_pOwner
// is the object whose Create made the table, named in reports.
class CMemoryIndex : public C3DObjectIndex {
public:
    using C3DObjectIndex::C3DObjectIndex;

    Result Create(u32 recordCount, u32 indexCount) override {
        m_bLocked = false;
        const Result r = C3DObjectIndex::Create(recordCount, indexCount);
        if (m_nIndexKind == INDEX_KIND_16)
            m_Indices16.assign(indexCount, 0);
        else
            m_Indices32.assign(indexCount, 0);
        return r;
    }
    Result Release() override {
        m_bLocked = false;
        m_Indices16.clear();
        m_Indices32.clear();
        return C3DObjectIndex::Release();
    }
    void Lock() override { m_bLocked = true; }
    void Unlock(u8) override { m_bLocked = false; }
    // Null outside a lock, the width still written.
    void* GetIndices(u8* indexSizeOut) override {
        const bool narrow = m_nIndexKind == INDEX_KIND_16;
        if (indexSizeOut) *indexSizeOut = narrow ? 2 : 4;
        if (!m_bLocked) {
            ReportUnlockedAccess("index read", m_pOwner, "GetIndices");
            return nullptr;
        }
        return narrow ? static_cast<void*>(m_Indices16.data())
                      : static_cast<void*>(m_Indices32.data());
    }
    void SetIndex(u32 position, u32 value) override {
        if (!m_bLocked) {
            ReportUnlockedAccess("index write", m_pOwner, "SetIndex");
            return;
        }
        if (m_nIndexKind == INDEX_KIND_16) {
            if (position < m_Indices16.size()) m_Indices16[position] = static_cast<u16>(value);
        } else if (position < m_Indices32.size()) {
            m_Indices32[position] = value;
        }
    }
    u32 GetIndex(u32 position) override {
        if (!m_bLocked) {
            ReportUnlockedAccess("index read", m_pOwner, "GetIndex");
            return 0xFFFFFFFFu;
        }
        if (m_nIndexKind == INDEX_KIND_16)
            return position < m_Indices16.size() ? m_Indices16[position] : 0xFFFFFFFFu;
        return position < m_Indices32.size() ? m_Indices32[position] : 0xFFFFFFFFu;
    }

    std::vector<u16> m_Indices16;
    std::vector<u32> m_Indices32;
    const C3DObject* m_pOwner = nullptr;

private:
    bool m_bLocked = false;
};

inline Result CMemoryObject::Create(u32 subsetCount, u32 vertexCount, u32 indexCount) {
    m_bLocked = false;
    const Result r = C3DObject::Create(subsetCount, vertexCount, indexCount);
    m_Vertices.assign(m_nVertexCount, Vertex{});
    if (auto* table = dynamic_cast<CMemoryIndex*>(m_pIndexTable)) table->m_pOwner = this;
    return r;
}

// Lock to Unlock(0) of an object around a test's own reads and writes, as
// the engine brackets its access.
class ScopedLock {
public:
    explicit ScopedLock(C3DObject* object) : m_pObject(object) { object->Lock(); }
    ~ScopedLock() { m_pObject->Unlock(0); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    C3DObject* m_pObject;
};

// Loads go through the real load pattern; the surface is a copy of the
// decoded pixels.
class CMemoryTexture : public C3DTexture {
public:
    using C3DTexture::C3DTexture;

    Result Release() override {
        // The pixels go, as a renderer's surface does: a released texture holds no memory.
        std::vector<u8>().swap(m_Surface);
        return C3DTexture::Release();
    }
    Result CreateFromRaw(u16 width, u16 height, u8 bitsPerPixel, const u8* pixels,
                         const char16_t* name) override {
        if (!pixels) return ERR_FAIL;
        m_Surface.assign(pixels, pixels + std::size_t(width) * height * (bitsPerPixel / 8));
        m_nWidth = width;
        m_nHeight = height;
        m_nBitsPerPixel = bitsPerPixel;
        return C3DTexture::CreateFromRaw(width, height, bitsPerPixel, pixels, name);
    }
    // Like a renderer's surface: only pixels of its own size and depth.
    Result UpdateFromRaw(u16 width, u16 height, u8 bitsPerPixel, const u8* pixels) override {
        if (!pixels || width != m_nWidth || height != m_nHeight || bitsPerPixel != m_nBitsPerPixel)
            return ERR_FAIL;
        m_Surface.assign(pixels, pixels + std::size_t(width) * height * (bitsPerPixel / 8));
        ++m_nUpdates;
        return ERR_OK;
    }

    std::vector<u8> m_Surface;
    u32 m_nUpdates = 0;
};

// A texture without a surface: a load keeps the source's name and succeeds,
// unless the name is among the failing sources its engine was given.
class CNamedTexture : public C3DTexture {
public:
    CNamedTexture(WorldContext* context, const std::set<std::u16string>* failing)
        : C3DTexture(context), m_pFailing(failing) {}

    Result MakeFromAddress(const void* data, u32 size, const char16_t* name) override {
        return data && size ? Load(name) : ERR_FAIL;
    }
    Result LoadFromPacker(PackerEntry* entry) override { return Load(entry->m_szName); }
    Result LoadFromFile(const char16_t* path) override { return Load(path); }

private:
    Result Load(const char16_t* source) {
        if (source && m_pFailing && m_pFailing->count(source)) return ERR_FAIL;
        return C3DTexture::CreateFromRaw(0, 0, 0, nullptr, source);
    }
    const std::set<std::u16string>* m_pFailing;
};

// Makes and registers the memory kinds; the Destroy operations delete what
// the base took out. Shaders and stencil shadows are the base classes.
class CMemoryEngine : public CNullEngine {
public:
    using CNullEngine::CNullEngine;

    Result CheckStencilSupport() override { return ERR_OK; }
    Result CheckShaderSupport() override { return ERR_OK; }

    C3DObject* CreateObject(u32 kindFlags, u32 renderFlags) override {
        constexpr u32 kKinds =
            OBJECT_NORMAL | OBJECT_MULTITEXTURES | OBJECT_POINTSPRITE | OBJECT_SCREEN;
        if (!(kindFlags & kKinds)) {
            m_pContext->m_nLastError = ERR_OBJECT_CREATE;
            return nullptr;
        }
        return Registered(NewObject(), [&](C3DObject* object) {
            return RegisterObject(object, kindFlags, renderFlags);
        });
    }
    Result DestroyObject(C3DObject* object) override {
        return ReleaseRemoved(C3DEngine::DestroyObject(object), object);
    }

    C3DObjectIndex* CreateObjectIndex(u32 indexCount, u32 indexKind) override {
        if (indexKind != INDEX_KIND_16 && indexKind != INDEX_KIND_32) return nullptr;
        return Registered(NewIndex(), [&](C3DObjectIndex* index) {
            return RegisterObjectIndex(index, indexCount, indexKind);
        });
    }
    Result DestroyObjectIndex(C3DObjectIndex* index) override {
        return ReleaseRemoved(C3DEngine::DestroyObjectIndex(index), index);
    }

    C3DTexture* CreateTexture(u32 creationFlags, u32 textureFlags) override {
        return Registered(NewTexture(), [&](C3DTexture* texture) {
            return RegisterTexture(texture, creationFlags, textureFlags);
        });
    }
    // Only a full removal deletes; TEXTURE_STILL_SHARED leaves the texture to its holders.
    Result DestroyTexture(C3DTexture* texture, u8 force) override {
        return ReleaseRemoved(C3DEngine::DestroyTexture(texture, force), texture);
    }

    C3DShader* CreateShader(u32 shaderFlags, u32 arg) override {
        return Registered(NewShader(), [&](C3DShader* shader) {
            return RegisterShader(shader, shaderFlags, arg);
        });
    }
    Result DestroyShader(C3DShader* shader) override {
        return ReleaseRemoved(C3DEngine::DestroyShader(shader), shader);
    }

    C3DStencilShadow* CreateStencilShadow(u32 casterCount, u32 colour) override {
        return Registered(NewStencilShadow(), [&](C3DStencilShadow* shadow) {
            return RegisterStencilShadow(shadow, casterCount, colour);
        });
    }
    Result DestroyStencilShadow(C3DStencilShadow* shadow) override {
        return ReleaseRemoved(C3DEngine::DestroyStencilShadow(shadow), shadow);
    }

protected:
    virtual C3DObject* NewObject() { return new (std::nothrow) CMemoryObject(m_pContext); }
    virtual C3DObjectIndex* NewIndex() { return new (std::nothrow) CMemoryIndex(m_pContext); }
    virtual C3DTexture* NewTexture() { return new (std::nothrow) CMemoryTexture(m_pContext); }
    virtual C3DShader* NewShader() { return new (std::nothrow) C3DShader(m_pContext); }
    virtual C3DStencilShadow* NewStencilShadow() {
        return new (std::nothrow) C3DStencilShadow(m_pContext);
    }

    // A new resource through its registration; null when either fails (a
    // failed registration has already deleted the resource).
    template <class Resource, class RegisterFn>
    Resource* Registered(Resource* resource, RegisterFn registerResource) {
        if (!resource) {
            m_pContext->m_nLastError = ERR_OUTOFMEMORY;
            return nullptr;
        }
        return Failed(registerResource(resource)) ? nullptr : resource;
    }
};

// An engine whose textures take any source by name, without decoding it, for
// tests of what holds textures rather than of pictures.
class CNamedTextureEngine : public CMemoryEngine {
public:
    using CMemoryEngine::CMemoryEngine;

    // Texture sources (names or paths as given) whose loads fail.
    std::set<std::u16string> m_FailingSources;

protected:
    C3DTexture* NewTexture() override {
        return new (std::nothrow) CNamedTexture(m_pContext, &m_FailingSources);
    }
};

// A world with a math service and an engine installed, as resources reach
// their engine through the context. Engine is CMemoryEngine or a kind derived
// from it; it is unloaded and taken out again on destruction.
template <class Engine = CMemoryEngine>
class MemoryWorld {
public:
    MemoryWorld() : ctx(world.m_pContext) {
        ctx->m_pMath = &math;
        engine = new Engine(ctx);
        world.m_p3DEngine = engine;
    }
    ~MemoryWorld() {
        engine->Unload();
        world.m_p3DEngine = nullptr;
        delete engine->m_pCamera;
        delete engine;
        ctx->m_pMath = nullptr;
    }
    MemoryWorld(const MemoryWorld&) = delete;
    MemoryWorld& operator=(const MemoryWorld&) = delete;

    // A registered memory object of the given kinds.
    CMemoryObject* NewObject(u32 kindFlags = OBJECT_NORMAL, u32 renderFlags = 0) {
        return static_cast<CMemoryObject*>(engine->CreateObject(kindFlags, renderFlags));
    }

    CMath math;
    CWorld world;
    WorldContext* ctx;
    Engine* engine = nullptr;
};

}  // namespace memrender
