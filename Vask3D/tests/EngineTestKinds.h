/*
 * CTestEngine's factory overrides, CreateTexture and MakeVideo hand out the counting kinds, so
 * every instance they make reports into the single global g_Kinds. Objects and indexes get labels
 * numbered per engine, such as o1, o2 and i1, so each entry in g_Kinds.calls shows which instance
 * saw a device call and in what order. g_Kinds outlives any one engine, so a test calls
 * g_Kinds.Reset() before it starts. EntryOf and Holds inspect list contents by comparing each
 * node's stored value with an address.
 */
#pragma once
// Headless resource kinds over the memory renderer, for the engine's list
// tests: every kind counts its releases and deletions, logs its device
// calls in one shared log, and can be told to fail its registration step.
#include <new>
#include <set>
#include <string>
#include <vector>

#include "Vask3D/3DCamera.h"
#include "Vask3D/3DContainer.h"
#include "MemoryRenderer.h"
#include "Vask3D/3DEngine.h"
#include "Vask3D/3DObject.h"
#include "Vask3D/3DObjectIndex.h"
#include "Vask3D/3DShader.h"
#include "Vask3D/3DStencilShadow.h"
#include "Vask3D/3DTexture.h"
#include "Vask3D/3DVideo.h"
#include "Vask3D/3DWorld.h"
#include "VaskUtils/Memory.h"
#include "VaskUtils/UtilsString.h"

namespace enginetest {

// Kind indexes the per-kind arrays of KindsState; kKindCount is only their size and names no kind.
enum Kind { kObject, kIndex, kTexture, kVideo, kShader, kShadow, kKindCount };

struct KindsState {
    int released[kKindCount] = {};
    int deleted[kKindCount] = {};
    bool failInit[kKindCount] = {};  // Reset, Init or Create fails
    std::vector<std::string> calls;
    std::set<std::u16string> failingSources;  // texture loads of these sources fail
    int textureLoads = 0;

    // Assigning a value-initialised state clears the counters, flags, call log, failing sources
    // and load count in one step.
    void Reset() { *this = KindsState{}; }
};

// An inline variable, so every translation unit that includes this header shares one instance.
inline KindsState g_Kinds;

// Follows the context's world to its engine, so the context must already have a world.
inline C3DEngine* EngineOf(WorldContext* context) { return context->m_pWorld->m_p3DEngine; }

class CTestObject : public memrender::CMemoryObject {
public:
    CTestObject(WorldContext* context, std::string label)
        : CMemoryObject(context), m_Label(std::move(label)) {}
    // Deletions are counted apart from releases, so a test can tell a dropped reference from the
    // object actually being destroyed.
    ~CTestObject() override { g_Kinds.deleted[kObject]++; }

    Result Reset() override {
        // The base Reset runs even when failure is forced, so its effects still happen and only
        // the returned result changes.
        const Result r = C3DObject::Reset();
        return g_Kinds.failInit[kObject] ? ERR_FAIL : r;
    }
    Result Release() override {
        // Counted before delegating, so a Release that destroys the object is still recorded.
        g_Kinds.released[kObject]++;
        return CMemoryObject::Release();
    }
    Result RestoreDeviceObjects(u32 reason) override {
        // For example, o1 restored with reason 2 logs "o1.Restore(2)".
        g_Kinds.calls.push_back(m_Label + ".Restore(" + std::to_string(reason) + ")");
        // m_bFailDevice fails device calls for this one instance, while failInit fails a whole
        // kind.
        return m_bFailDevice ? ERR_FAIL : ERR_OK;
    }
    Result InvalidateDeviceObjects(u32 reason) override {
        g_Kinds.calls.push_back(m_Label + ".Invalidate(" + std::to_string(reason) + ")");
        return m_bFailDevice ? ERR_FAIL : ERR_OK;
    }

    // Room for the subsets, as the object's Create makes it.
    void AllocateSubsets(u32 count) {
        // Slots are grouped by subset, with count * OBJECT_TEXTURE_STAGES zeroed pointers, so an
        // empty slot reads as null.
        m_nSubsetCount = count;
        m_ppTextures = static_cast<C3DTexture**>(
            MemCalloc(count * OBJECT_TEXTURE_STAGES, sizeof(C3DTexture*)));
        m_pMaterials = static_cast<S3DMaterial*>(MemCalloc(count, sizeof(S3DMaterial)));
    }
    // Shows a texture in a slot, counting the object as one of its users.
    void Show(u32 subset, u32 stage, C3DTexture* texture) {
        // With two stages, subset 1 stage 1 lands at index 1 * 2 + 1 = 3.
        m_ppTextures[subset * OBJECT_TEXTURE_STAGES + stage] = texture;
        texture->AddRef();
    }
    C3DTexture* Slot(u32 subset, u32 stage) const {
        return m_ppTextures[subset * OBJECT_TEXTURE_STAGES + stage];
    }

    std::string m_Label;
    bool m_bFailDevice = false;
};

class CTestIndex : public memrender::CMemoryIndex {
public:
    CTestIndex(WorldContext* context, std::string label)
        : CMemoryIndex(context), m_Label(std::move(label)) {}
    ~CTestIndex() override { g_Kinds.deleted[kIndex]++; }

    // The base Init is not called; only the flag decides the result.
    Result Init() override { return g_Kinds.failInit[kIndex] ? ERR_FAIL : ERR_OK; }
    Result Release() override {
        g_Kinds.released[kIndex]++;
        return CMemoryIndex::Release();
    }
    Result OnResetDevice(u32 reason) override {
        g_Kinds.calls.push_back(m_Label + ".Reset(" + std::to_string(reason) + ")");
        return m_bFailDevice ? ERR_FAIL : ERR_OK;
    }
    Result OnLostDevice(u32 reason) override {
        g_Kinds.calls.push_back(m_Label + ".Lost(" + std::to_string(reason) + ")");
        return m_bFailDevice ? ERR_FAIL : ERR_OK;
    }

    std::string m_Label;
    bool m_bFailDevice = false;
};

// Loads succeed unless the source is in g_Kinds.failingSources; a load sets a
// 1x1 picture and names the texture through the base operation.
class CTestTexture : public C3DTexture {
public:
    using C3DTexture::C3DTexture;
    ~CTestTexture() override { g_Kinds.deleted[kTexture]++; }

    Result Init() override { return g_Kinds.failInit[kTexture] ? ERR_FAIL : ERR_OK; }
    Result Release() override {
        g_Kinds.released[kTexture]++;
        return C3DTexture::Release();
    }
    Result MakeFromAddress(const void*, u32, const char16_t* name) override { return Load(name); }
    Result LoadFromPacker(PackerEntry* entry) override { return Load(entry->m_szName); }
    Result LoadFromFile(const char16_t* path) override { return Load(path); }

private:
    Result Load(const char16_t* source) {
        // Counted before the check, so failed loads are included in textureLoads.
        g_Kinds.textureLoads++;
        // A null source is never looked up, so it cannot fail here.
        if (source && g_Kinds.failingSources.count(source)) return ERR_FAIL;
        m_nBitsPerPixel = 32;
        m_nWidth = 1;
        m_nHeight = 1;
        // No pixel data is passed; the source string becomes the texture's name.
        return C3DTexture::CreateFromRaw(1, 1, 32, nullptr, source);
    }
};

class CTestVideo : public C3DVideo {
public:
    using C3DVideo::C3DVideo;
    ~CTestVideo() override { g_Kinds.deleted[kVideo]++; }

    Result Init() override { return g_Kinds.failInit[kVideo] ? ERR_FAIL : ERR_OK; }
    Result Release() override {
        g_Kinds.released[kVideo]++;
        return C3DVideo::Release();
    }
};

class CTestShader : public C3DShader {
public:
    using C3DShader::C3DShader;
    ~CTestShader() override { g_Kinds.deleted[kShader]++; }

    Result Init() override { return g_Kinds.failInit[kShader] ? ERR_FAIL : ERR_OK; }
    Result Release() override {
        g_Kinds.released[kShader]++;
        return C3DShader::Release();
    }
};

class CTestShadow : public C3DStencilShadow {
public:
    using C3DStencilShadow::C3DStencilShadow;
    ~CTestShadow() override { g_Kinds.deleted[kShadow]++; }

    Result Create(u32 casterCount, u32 colour) override {
        // As with the object's Reset, the base Create runs first and only its result is
        // overridden.
        const Result r = C3DStencilShadow::Create(casterCount, colour);
        return g_Kinds.failInit[kShadow] ? ERR_FAIL : r;
    }
    Result Release() override {
        g_Kinds.released[kShadow]++;
        return C3DStencilShadow::Release();
    }
};

class CTestCamera : public C3DCamera {
public:
    using C3DCamera::C3DCamera;
    Result SetViewport(u16 x, u16 y, u16 width, u16 height) override {
        // Logging into the shared call log places viewport changes in order with the device calls;
        // the base SetViewport is not called.
        g_Kinds.calls.push_back("camera.SetViewport(" + std::to_string(x) + "," +
                                std::to_string(y) + "," + std::to_string(width) + "," +
                                std::to_string(height) + ")");
        return ERR_OK;
    }
};

// The memory renderer making the counting kinds, plus textures and videos.
class CTestEngine : public memrender::CMemoryEngine {
public:
    using CMemoryEngine::CMemoryEngine;

    C3DTexture* CreateTexture(u32 creationFlags, u32 textureFlags) override {
        return Registered(static_cast<C3DTexture*>(new (std::nothrow) CTestTexture(m_pContext)),
                          [&](C3DTexture* texture) {
                              return RegisterTexture(texture, creationFlags, textureFlags);
                          });
    }

    // The engine's own video kinds do not exist yet; this makes the test kind.
    C3DVideo* MakeVideo(u32 videoFlags, u32 arg) {
        auto* video = new (std::nothrow) CTestVideo(m_pContext);
        if (!video) return nullptr;
        // Returns nullptr either when allocation fails or when RegisterVideo fails.
        return Failed(RegisterVideo(video, videoFlags, arg)) ? nullptr : video;
    }

    // Per-engine counters, pre-incremented, so each engine's first object is o1 and its first
    // index is i1.
    int m_nObjects = 0;
    int m_nIndexes = 0;

protected:
    C3DObject* NewObject() override {
        // The label is built before the object, so a failed allocation still uses up a number.
        return new (std::nothrow) CTestObject(m_pContext, "o" + std::to_string(++m_nObjects));
    }
    C3DObjectIndex* NewIndex() override {
        return new (std::nothrow) CTestIndex(m_pContext, "i" + std::to_string(++m_nIndexes));
    }
    C3DShader* NewShader() override { return new (std::nothrow) CTestShader(m_pContext); }
    C3DStencilShadow* NewStencilShadow() override {
        return new (std::nothrow) CTestShadow(m_pContext);
    }
};

// The entry of a value in a reference list, found without the list's cursor.
inline RefListNode* EntryOf(C3DRefList* list, const void* value) {
    // Nodes hold addresses as uintptr_t, so the match is by identity; the cast assumes every node
    // of a reference list is a RefListNode.
    for (FIFOListNode* node = list->m_pHead; node; node = node->pNext) {
        if (node->nValue == reinterpret_cast<uintptr_t>(value))
            return static_cast<RefListNode*>(node);
    }
    // Null when the value is absent, and also for an empty list.
    return nullptr;
}

inline bool Holds(const CFIFOList& list, const void* value) {
    // Same identity match as EntryOf, but for any CFIFOList, and it reports only presence.
    for (FIFOListNode* node = list.m_pHead; node; node = node->pNext) {
        if (node->nValue == reinterpret_cast<uintptr_t>(value)) return true;
    }
    return false;
}

}  // namespace enginetest
