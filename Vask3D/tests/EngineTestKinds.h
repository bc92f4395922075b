#pragma once
// Headless resource kinds and an engine that makes them, for the engine's
// list tests: every kind counts its releases and deletions, logs its device
// calls in one shared log, and can be told to fail its registration step.
#include <new>
#include <set>
#include <string>
#include <vector>

#include "Vask3D/3DCamera.h"
#include "Vask3D/3DContainer.h"
#include "NullEngine.h"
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

enum Kind { kObject, kIndex, kTexture, kVideo, kShader, kShadow, kKindCount };

struct KindsState {
    int released[kKindCount] = {};
    int deleted[kKindCount] = {};
    bool failInit[kKindCount] = {};  // Reset, Init or Create fails
    std::vector<std::string> calls;
    std::set<std::u16string> failingSources;  // texture loads of these sources fail
    int textureLoads = 0;
    bool decodeTextures = false;  // texture loads run the real load pattern

    void Reset() { *this = KindsState{}; }
};

inline KindsState g_Kinds;

inline C3DEngine* EngineOf(WorldContext* context) { return context->m_pWorld->m_p3DEngine; }

class CTestObject : public C3DObject {
public:
    CTestObject(WorldContext* context, std::string label)
        : C3DObject(context), m_Label(std::move(label)) {}
    ~CTestObject() override { g_Kinds.deleted[kObject]++; }

    Result Reset() override {
        const Result r = C3DObject::Reset();
        return g_Kinds.failInit[kObject] ? ERR_FAIL : r;
    }
    Result Release() override {
        g_Kinds.released[kObject]++;
        return C3DObject::Release();
    }
    // Like the texture slots of the object implementation: the object stops
    // showing the texture and gives its reference back to the engine.
    Result ClearTexture(u32 subset, u32 stage) override {
        C3DTexture*& slot = m_ppTextures[subset * OBJECT_TEXTURE_STAGES + stage];
        if (!slot) return ERR_OK;
        C3DTexture* texture = slot;
        slot = nullptr;
        texture->ReleaseRef();
        EngineOf(m_pContext)->DestroyTexture(texture, 0);
        return ERR_OK;
    }
    Result RestoreDeviceObjects(u32 reason) override {
        g_Kinds.calls.push_back(m_Label + ".Restore(" + std::to_string(reason) + ")");
        return m_bFailDevice ? ERR_FAIL : ERR_OK;
    }
    Result InvalidateDeviceObjects(u32 reason) override {
        g_Kinds.calls.push_back(m_Label + ".Invalidate(" + std::to_string(reason) + ")");
        return m_bFailDevice ? ERR_FAIL : ERR_OK;
    }

    // Room for the subsets, as the object's Create makes it.
    void AllocateSubsets(u32 count) {
        m_nSubsetCount = count;
        m_ppTextures = static_cast<C3DTexture**>(
            MemCalloc(count * OBJECT_TEXTURE_STAGES, sizeof(C3DTexture*)));
        m_pMaterials = static_cast<S3DMaterial*>(MemCalloc(count, sizeof(S3DMaterial)));
    }
    // Shows a texture in a slot, counting the object as one of its users.
    void Show(u32 subset, u32 stage, C3DTexture* texture) {
        m_ppTextures[subset * OBJECT_TEXTURE_STAGES + stage] = texture;
        texture->AddRef();
    }
    C3DTexture* Slot(u32 subset, u32 stage) const {
        return m_ppTextures[subset * OBJECT_TEXTURE_STAGES + stage];
    }

    std::string m_Label;
    bool m_bFailDevice = false;
};

class CTestIndex : public C3DObjectIndex {
public:
    CTestIndex(WorldContext* context, std::string label)
        : C3DObjectIndex(context), m_Label(std::move(label)) {}
    ~CTestIndex() override { g_Kinds.deleted[kIndex]++; }

    Result Init() override { return g_Kinds.failInit[kIndex] ? ERR_FAIL : ERR_OK; }
    Result Release() override {
        g_Kinds.released[kIndex]++;
        return C3DObjectIndex::Release();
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
// 1x1 picture and names the texture through the base operation. With
// g_Kinds.decodeTextures the loads decode pictures through the base, and the
// surface is a copy of the pixels.
class CTestTexture : public C3DTexture {
public:
    using C3DTexture::C3DTexture;
    ~CTestTexture() override { g_Kinds.deleted[kTexture]++; }

    Result Init() override { return g_Kinds.failInit[kTexture] ? ERR_FAIL : ERR_OK; }
    Result Release() override {
        g_Kinds.released[kTexture]++;
        m_Surface.clear();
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
    Result MakeFromAddress(const void* data, u32 size, const char16_t* name) override {
        if (g_Kinds.decodeTextures) return C3DTexture::MakeFromAddress(data, size, name);
        return Load(name);
    }
    Result LoadFromPacker(PackerEntry* entry) override {
        if (g_Kinds.decodeTextures) return C3DTexture::LoadFromPacker(entry);
        return Load(entry->m_szName);
    }
    Result LoadFromFile(const char16_t* path) override {
        if (g_Kinds.decodeTextures) return C3DTexture::LoadFromFile(path);
        return Load(path);
    }

    std::vector<u8> m_Surface;

private:
    Result Load(const char16_t* source) {
        g_Kinds.textureLoads++;
        if (source && g_Kinds.failingSources.count(source)) return ERR_FAIL;
        m_nBitsPerPixel = 32;
        m_nWidth = 1;
        m_nHeight = 1;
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
        g_Kinds.calls.push_back("camera.SetViewport(" + std::to_string(x) + "," +
                                std::to_string(y) + "," + std::to_string(width) + "," +
                                std::to_string(height) + ")");
        return ERR_OK;
    }
};

// A renderer without a device: its Create operations make the test kinds and
// register them; its Destroy operations delete what the base took out.
class CTestEngine : public CNullEngine {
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
        auto* object =
            new (std::nothrow) CTestObject(m_pContext, "o" + std::to_string(++m_nObjects));
        if (!object) {
            m_pContext->m_nLastError = ERR_OUTOFMEMORY;
            return nullptr;
        }
        return Failed(RegisterObject(object, kindFlags, renderFlags)) ? nullptr : object;
    }
    Result DestroyObject(C3DObject* object) override {
        return ReleaseRemoved(C3DEngine::DestroyObject(object), object);
    }

    C3DObjectIndex* CreateObjectIndex(u32 indexCount, u32 indexKind) override {
        if (indexKind != INDEX_KIND_16 && indexKind != INDEX_KIND_32) return nullptr;
        auto* index = new (std::nothrow) CTestIndex(m_pContext, "i" + std::to_string(++m_nIndexes));
        if (!index) {
            m_pContext->m_nLastError = ERR_OUTOFMEMORY;
            return nullptr;
        }
        return Failed(RegisterObjectIndex(index, indexCount, indexKind)) ? nullptr : index;
    }
    Result DestroyObjectIndex(C3DObjectIndex* index) override {
        return ReleaseRemoved(C3DEngine::DestroyObjectIndex(index), index);
    }

    C3DTexture* CreateTexture(u32 creationFlags, u32 textureFlags) override {
        auto* texture = new (std::nothrow) CTestTexture(m_pContext);
        if (!texture) {
            m_pContext->m_nLastError = ERR_OUTOFMEMORY;
            return nullptr;
        }
        return Failed(RegisterTexture(texture, creationFlags, textureFlags)) ? nullptr : texture;
    }
    // Only a full removal deletes; TEXTURE_STILL_SHARED leaves the texture to its holders.
    Result DestroyTexture(C3DTexture* texture, u8 force) override {
        return ReleaseRemoved(C3DEngine::DestroyTexture(texture, force), texture);
    }

    // The engine's own video kinds do not exist yet; this makes the test kind.
    C3DVideo* MakeVideo(u32 videoFlags, u32 arg) {
        auto* video = new (std::nothrow) CTestVideo(m_pContext);
        if (!video) return nullptr;
        return Failed(RegisterVideo(video, videoFlags, arg)) ? nullptr : video;
    }

    C3DShader* CreateShader(u32 shaderFlags, u32 arg) override {
        auto* shader = new (std::nothrow) CTestShader(m_pContext);
        if (!shader) {
            m_pContext->m_nLastError = ERR_OUTOFMEMORY;
            return nullptr;
        }
        return Failed(RegisterShader(shader, shaderFlags, arg)) ? nullptr : shader;
    }
    Result DestroyShader(C3DShader* shader) override {
        return ReleaseRemoved(C3DEngine::DestroyShader(shader), shader);
    }

    C3DStencilShadow* CreateStencilShadow(u32 casterCount, u32 colour) override {
        auto* shadow = new (std::nothrow) CTestShadow(m_pContext);
        if (!shadow) {
            m_pContext->m_nLastError = ERR_OUTOFMEMORY;
            return nullptr;
        }
        return Failed(RegisterStencilShadow(shadow, casterCount, colour)) ? nullptr : shadow;
    }
    Result DestroyStencilShadow(C3DStencilShadow* shadow) override {
        return ReleaseRemoved(C3DEngine::DestroyStencilShadow(shadow), shadow);
    }

    int m_nObjects = 0;
    int m_nIndexes = 0;
};

// The entry of a value in a reference list, found without the list's cursor.
inline RefListNode* EntryOf(C3DRefList* list, const void* value) {
    for (FIFOListNode* node = list->m_pHead; node; node = node->pNext) {
        if (node->nValue == reinterpret_cast<uintptr_t>(value))
            return static_cast<RefListNode*>(node);
    }
    return nullptr;
}

inline bool Holds(const CFIFOList& list, const void* value) {
    for (FIFOListNode* node = list.m_pHead; node; node = node->pNext) {
        if (node->nValue == reinterpret_cast<uintptr_t>(value)) return true;
    }
    return false;
}

}  // namespace enginetest
