/*
 * Owns the engine's resource registries. Objects, textures, videos and shaders sit in
 * reference-counted lists, index buffers in a plain list held by pointer, and stencil shadows and
 * containers in member lists. Each Register call stores flags on a new resource, initialises it
 * and lists it, or releases and deletes it when either step fails. Textures are found or created
 * through FindTexture, which reuses a shared texture with the same name and flags. DestroyVideo
 * and DestroyContainer delete here, while the other Destroy calls only drop references or unlist.
 * SetDisplayMode and CloseDisplay pass device reset and loss to every object and index, and Unload
 * empties every list, logging leftovers as leaks.
 */
#include "Vask3D/3DEngine.h"

#include <cmath>
#include <new>

#include "Vask3D/3DCamera.h"
#include "Vask3D/3DContainer.h"
#include "Vask3D/3DObject.h"
#include "Vask3D/3DObjectIndex.h"
#include "Vask3D/3DShader.h"
#include "Vask3D/3DStencilShadow.h"
#include "Vask3D/3DTexture.h"
#include "Vask3D/3DVideo.h"
#include "Vask3D/3DVideoNative.h"
#include "Vask3D/3DVideoOgg.h"
#include "VaskUtils/Log.h"
#include "VaskUtils/UtilsString.h"

// Every walk below follows the nodes itself (m_pHead / pNext) and never the
// list's shared cursor, so a Destroy reached from inside a walk (an object's
// Release dropping its textures during Unload) cannot derail it.

namespace {

// A size times a scale factor, in whole pixels that fit the 16-bit viewport.
u16 ScaledSize(u16 size, f32 scale) {
    // The result is floored, then clamped. For example, 640 × 1.5 gives 960, a zero, negative or
    // NaN product gives 0, and anything past the 16-bit range gives 0xFFFF.
    const f32 scaled = std::floor(static_cast<f32>(size) * scale);
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= 65535.0f) return 0xFFFF;
    return static_cast<u16>(scaled);
}

template <class T>
uintptr_t ValueOf(T* resource) {
    // Every list stores a resource as its pointer's integer value.
    return reinterpret_cast<uintptr_t>(resource);
}

template <class T>
T* ResourceOf(const FIFOListNode* node) {
    return reinterpret_cast<T*>(node->nValue);
}

FIFOListNode* FindNode(const CFIFOList& list, uintptr_t value) {
    // The search is linear from the head, and the first node holding the value wins.
    for (FIFOListNode* node = list.m_pHead; node; node = node->pNext) {
        if (node->nValue == value) return node;
    }
    return nullptr;
}

RefListNode* FindEntry(const C3DRefList& list, uintptr_t value) {
    // The cast holds only for nodes of a C3DRefList.
    return static_cast<RefListNode*>(FindNode(list, value));
}

// Takes the node out whatever its counters; the cursor stays where it was
// (on the next node when it stood on this one).
void RemoveNode(CFIFOList& list, FIFOListNode* node) {
    // RemoveCurrent removes the cursor's node, so the cursor is pointed at the target first. For
    // example, with the cursor on node B while B is removed, the cursor ends on B's next node, and
    // otherwise it returns to where it was.
    FIFOListNode* cursor = list.m_pCurrent == node ? node->pNext : list.m_pCurrent;
    list.m_pCurrent = node;
    list.CFIFOList::RemoveCurrent(0);
    list.m_pCurrent = cursor;
}

// Drops one reference; the entry goes when none is left. ERR_FAIL when the
// value is not listed or references remain.
Result DropReference(C3DRefList& list, uintptr_t value) {
    RefListNode* entry = FindEntry(list, value);
    if (!entry) return ERR_FAIL;
    // A count already at 0 is not lowered further, so the entry goes on this call. For example, 2
    // becomes 1 and stays listed, while 1 becomes 0 and is removed.
    if (entry->nRefA) --entry->nRefA;
    // Still-referenced returns the same code as not listed.
    if (entry->nRefA > 0) return ERR_FAIL;
    RemoveNode(list, entry);
    return ERR_OK;
}

Result RemoveValue(CFIFOList& list, uintptr_t value) {
    FIFOListNode* node = FindNode(list, value);
    if (!node) return ERR_FAIL;
    RemoveNode(list, node);
    return ERR_OK;
}

// The registration's failure path: the resource never joined its list.
template <class T>
Result DropUnregistered(T* resource) {
    // After a failed registration, the pointer the caller passed no longer refers to a live
    // resource.
    resource->Release();
    delete resource;
    return ERR_FAIL;
}

// Empties a list head first, releasing (when given) and deleting each
// resource; logs the list's leak line when it was not empty.
template <class T, class ReleaseFn>
void EmptyList(WorldContext* context, CFIFOList& list, const char16_t* name, ReleaseFn release) {
    if (!list.m_pHead) return;
    // One line is written per non-empty list, not per resource.
    LogWrite(context->m_szLogPath, 0, u"# C3DEngine::%s detected memory leaks !\n", name);
    // The head is re-read on every pass, so a release that destroys other entries of the same list
    // still leaves the loop on a live node.
    while (FIFOListNode* head = list.m_pHead) {
        T* resource = ResourceOf<T>(head);
        // The node is unlinked before the release, so nothing the release reaches finds this
        // resource still listed.
        RemoveNode(list, head);
        release(resource);
        delete resource;
    }
}

// The find part shared by the three sources; `load` runs the texture's own
// load operation on a new texture.
template <class LoadFn>
C3DTexture* FindTexture(C3DEngine& engine, u32 creationFlags, u32 textureFlags,
                        const char16_t* sourceName, LoadFn load) {
    // The pin bit is never stored on the texture, so stored flags from RegisterTexture compare
    // equal.
    const u32 storedFlags = creationFlags & ~CREATE_PINNED;
    const bool pinned = (creationFlags & CREATE_PINNED) != 0;
    const char16_t* key = ResourceName(engine.m_pContext, sourceName);

    // Reuse needs CREATE_SHARED and a non-null key. A candidate must be listed with its share flag
    // and match the texture flags, the stored creation flags and the name, where StringEqual gives
    // 0 on a match.
    if ((creationFlags & CREATE_SHARED) && key) {
        for (FIFOListNode* node = engine.m_plistTextures->m_pHead; node; node = node->pNext) {
            auto* entry = static_cast<RefListNode*>(node);
            C3DTexture* texture = ResourceOf<C3DTexture>(node);
            if (!entry->nFlag || texture->m_nTextureFlags != textureFlags ||
                texture->m_nCreationFlags != storedFlags || !texture->m_pszName ||
                StringEqual(texture->m_pszName, key) != 0) {
                continue;
            }
            if (!pinned) {
                // Each unpinned find adds a reference, while pinned finds add one only on the
                // first. For example, at a count of 1, two unpinned and three pinned finds give 4.
                ++entry->nRefA;
            } else if (entry->nRefB == 0) {
                // The objects together hold one reference, taken by the first of them.
                entry->nRefB = 1;
                ++entry->nRefA;
            }
            return texture;
        }
    }

    // If the new texture is listed, a failed load unlists it before it is released and deleted, so
    // the list never keeps a deleted texture.
    C3DTexture* texture = engine.CreateTexture(storedFlags, textureFlags);
    if (!texture) return nullptr;
    if (textureFlags & TEXTURE_NAME_ONLY) {
        // The base naming alone: the caller fills the image later.
        if (!texture->m_pszName) texture->C3DTexture::CreateFromRaw(0, 0, 0, nullptr, sourceName);
    } else if (Failed(load(texture))) {
        if (FIFOListNode* node = FindNode(*engine.m_plistTextures, ValueOf(texture))) {
            RemoveNode(*engine.m_plistTextures, node);
        }
        texture->Release();
        delete texture;
        return nullptr;
    }
    // A pinned new texture gets the pin mark that a non-forced DestroyTexture later clears.
    if (pinned) {
        if (RefListNode* entry = FindEntry(*engine.m_plistTextures, ValueOf(texture))) {
            entry->nRefB = 1;
        }
    }
    return texture;
}

}  // namespace

C3DEngine::C3DEngine(WorldContext* context)
    : m_pContext(context),
      m_plistObjects(new C3DRefList),
      m_plistObjectsIndex(new CFIFOList),
      m_plistTextures(new C3DRefList),
      m_plistVideos(new C3DRefList),
      m_plistShaders(new C3DRefList) {}

C3DEngine::~C3DEngine() {
    // These free the five lists made in the constructor, and the two member lists go with the
    // engine object.
    delete m_plistObjects;
    delete m_plistObjectsIndex;
    delete m_plistTextures;
    delete m_plistVideos;
    delete m_plistShaders;
}

Result C3DEngine::Load(HWND) { return ERR_OK; }

Result C3DEngine::Unload() {
    WorldContext* ctx = m_pContext;
    // Videos first: each gives its frame texture back, which must still be listed.
    EmptyList<C3DVideo>(ctx, *m_plistVideos, u"m_plistVideos", [](C3DVideo* v) { v->Release(); });
    EmptyList<C3DObject>(ctx, *m_plistObjects, u"m_plistObjects",
                         [](C3DObject* o) { o->Release(); });
    EmptyList<C3DObjectIndex>(ctx, *m_plistObjectsIndex, u"m_plistObjectsIndex",
                              [](C3DObjectIndex* i) { i->Release(); });
    // Textures come after videos and objects, whose releases hand textures back through this list.
    EmptyList<C3DTexture>(ctx, *m_plistTextures, u"m_plistTextures",
                          [](C3DTexture* t) { t->Release(); });
    EmptyList<C3DShader>(ctx, *m_plistShaders, u"m_plistShaders",
                         [](C3DShader* s) { s->Release(); });
    EmptyList<C3DStencilShadow>(ctx, m_listStencilShadow, u"m_listStencilShadow",
                                [](C3DStencilShadow* s) { s->Release(); });
    // Containers are deleted without any release call.
    EmptyList<C3DContainer>(ctx, m_listContainer, u"m_listContainer", [](C3DContainer*) {});
    return ERR_OK;
}

Result C3DEngine::SetDisplayMode(HWND window, u16 width, u16 height, u8 fullScreen, u8 colorDepth,
                                 u32 reason) {
    // This stores only the virtual size, leaving the real size as it is.
    m_pContext->m_nVirtualWidth = width;
    m_pContext->m_nVirtualHeight = height;
    m_pContext->m_bFullScreen = fullScreen;
    m_pContext->m_nColorDepth = colorDepth;
    m_pContext->m_hWnd = window;
    // The size written here is unswapped, whatever orientation turned the old one.
    if (m_pCamera) m_pCamera->m_bSwappedVirtual = 0;
    // The next node is read before the call. The first failure stops the walk and returns
    // ERR_FAIL, leaving later entries unrestored, and CloseDisplay does the same.
    for (FIFOListNode* node = m_plistObjects->m_pHead; node;) {
        FIFOListNode* next = node->pNext;
        if (Failed(ResourceOf<C3DObject>(node)->RestoreDeviceObjects(reason))) return ERR_FAIL;
        node = next;
    }
    for (FIFOListNode* node = m_plistObjectsIndex->m_pHead; node;) {
        FIFOListNode* next = node->pNext;
        if (Failed(ResourceOf<C3DObjectIndex>(node)->OnResetDevice(reason))) return ERR_FAIL;
        node = next;
    }
    if (m_pCamera) {
        // The viewport is the virtual size times the per-axis scale. For example, 800x600 at
        // (1.5,1.5) gives 1200x900.
        m_pCamera->SetViewport(0, 0, ScaledSize(width, m_pContext->m_vScale[0]),
                               ScaledSize(height, m_pContext->m_vScale[1]));
    }
    return ERR_OK;
}

Result C3DEngine::CloseDisplay(u32 reason) {
    for (FIFOListNode* node = m_plistObjects->m_pHead; node;) {
        FIFOListNode* next = node->pNext;
        if (Failed(ResourceOf<C3DObject>(node)->InvalidateDeviceObjects(reason))) return ERR_FAIL;
        node = next;
    }
    for (FIFOListNode* node = m_plistObjectsIndex->m_pHead; node;) {
        FIFOListNode* next = node->pNext;
        if (Failed(ResourceOf<C3DObjectIndex>(node)->OnLostDevice(reason))) return ERR_FAIL;
        node = next;
    }
    return ERR_OK;
}

Result C3DEngine::LightingInit(u32 count) {
    // LIGHTING_ALL sets both entries of the context's two-light arrays, and any other count is
    // used as given.
    const u32 n = count == LIGHTING_ALL ? 2u : count;
    for (u32 i = 0; i < n; ++i) SetLight(i);
    return ERR_OK;
}

Result C3DEngine::BeginScene() { return ERR_OK; }
Result C3DEngine::EndScene() { return ERR_OK; }
Result C3DEngine::ClearAll() { return ERR_OK; }
Result C3DEngine::Clear(bool, bool, bool) { return ERR_OK; }

// --- Registration ---

Result C3DEngine::RegisterObject(C3DObject* object, u32 kindFlags, u32 renderFlags) {
    if (!object) return ERR_FAIL;
    object->m_nKindFlags = kindFlags;
    object->m_nRenderFlags = renderFlags;
    // Reset runs before listing, and the object's OBJECT_SHARED bit becomes its list flag.
    if (Failed(object->Reset())) return DropUnregistered(object);
    if (Failed(
            m_plistObjects->AddTail(ValueOf(object), static_cast<u8>(kindFlags & OBJECT_SHARED)))) {
        return DropUnregistered(object);
    }
    return ERR_OK;
}

Result C3DEngine::RegisterObjectIndex(C3DObjectIndex* index, u32, u32 indexKind) {
    if (!index) return ERR_FAIL;
    index->m_nIndexKind = indexKind;
    if (Failed(index->Init())) return DropUnregistered(index);
    // Indices are always listed with flag 1 and carry no reference count.
    if (Failed(m_plistObjectsIndex->AddTail(ValueOf(index), 1))) return DropUnregistered(index);
    return ERR_OK;
}

Result C3DEngine::RegisterTexture(C3DTexture* texture, u32 creationFlags, u32 textureFlags) {
    if (!texture) return ERR_FAIL;
    // The pin bit is stripped here as in FindTexture, so shared lookups match this texture.
    texture->m_nCreationFlags = creationFlags & ~CREATE_PINNED;
    texture->m_nTextureFlags = textureFlags;
    if (Failed(texture->Init())) return DropUnregistered(texture);
    if (Failed(m_plistTextures->AddTail(ValueOf(texture),
                                        static_cast<u8>(creationFlags & CREATE_SHARED)))) {
        return DropUnregistered(texture);
    }
    if (creationFlags & CREATE_PINNED) {
        // The tail is the entry just added, and the pin mark is set only if it is still 0.
        auto* entry = static_cast<RefListNode*>(m_plistTextures->m_pTail);
        if (entry->nRefB == 0) entry->nRefB = 1;
    }
    return ERR_OK;
}

Result C3DEngine::RegisterVideo(C3DVideo* video, u32 videoFlags, u32 arg) {
    if (!video) return ERR_FAIL;
    video->m_nCreationFlags = videoFlags;
    video->m_nPlayFlags = arg;
    if (Failed(video->Init())) return DropUnregistered(video);
    if (Failed(m_plistVideos->AddTail(ValueOf(video),
                                      static_cast<u8>(videoFlags & VIDEO_LIST_FLAG)))) {
        return DropUnregistered(video);
    }
    return ERR_OK;
}

Result C3DEngine::RegisterShader(C3DShader* shader, u32 shaderFlags, u32) {
    if (!shader) return ERR_FAIL;
    if (Failed(shader->Init())) return DropUnregistered(shader);
    // The low bit of the shader flags becomes the list flag.
    if (Failed(m_plistShaders->AddTail(ValueOf(shader), static_cast<u8>(shaderFlags & 1u)))) {
        return DropUnregistered(shader);
    }
    return ERR_OK;
}

Result C3DEngine::RegisterStencilShadow(C3DStencilShadow* shadow, u32 casterCount, u32 colour) {
    if (!shadow) return ERR_FAIL;
    // Create receives the caster count and colour, and a failure deletes the shadow.
    if (Failed(shadow->Create(casterCount, colour))) return DropUnregistered(shadow);
    if (Failed(m_listStencilShadow.AddTail(ValueOf(shadow), 1))) return DropUnregistered(shadow);
    return ERR_OK;
}

// --- Base Destroy operations: the renderer releases and deletes on 0 ---

Result C3DEngine::DestroyObject(C3DObject* object) {
    if (!object) return ERR_FAIL;
    // ERR_OK means the last reference went and the object was unlisted, leaving it for the caller
    // to release and delete.
    return DropReference(*m_plistObjects, ValueOf(object));
}

Result C3DEngine::DestroyObjectIndex(C3DObjectIndex* index) {
    if (!index) return ERR_FAIL;
    // An index of any other kind is refused and stays listed.
    if (index->m_nIndexKind != INDEX_KIND_16 && index->m_nIndexKind != INDEX_KIND_32) {
        return ERR_FAIL;
    }
    // With no counts, one destroy unlists the index.
    return RemoveValue(*m_plistObjectsIndex, ValueOf(index));
}

Result C3DEngine::DestroyShader(C3DShader* shader) {
    if (!shader) return ERR_FAIL;
    return DropReference(*m_plistShaders, ValueOf(shader));
}

Result C3DEngine::DestroyStencilShadow(C3DStencilShadow* shadow) {
    if (!shadow) return ERR_FAIL;
    return RemoveValue(m_listStencilShadow, ValueOf(shadow));
}

// --- Textures ---

C3DTexture* C3DEngine::FindTextureFromAddress(u32 creationFlags, u32 textureFlags, const void* data,
                                              u32 size, const char16_t* name) {
    return FindTexture(*this, creationFlags, textureFlags, name, [&](C3DTexture* texture) {
        // The name serves both as the sharing key and as the texture's own name.
        return texture->MakeFromAddress(data, size, name);
    });
}

C3DTexture* C3DEngine::FindTextureFromPacker(u32 creationFlags, u32 textureFlags,
                                             PackerEntry* entry) {
    // A null entry returns null without touching any list.
    if (!entry) return nullptr;
    return FindTexture(*this, creationFlags, textureFlags, entry->m_szName,
                       [&](C3DTexture* texture) { return texture->LoadFromPacker(entry); });
}

C3DTexture* C3DEngine::FindTextureFromFile(u32 creationFlags, u32 textureFlags,
                                           const char16_t* path) {
    return FindTexture(*this, creationFlags, textureFlags, path,
                       [&](C3DTexture* texture) { return texture->LoadFromFile(path); });
}

C3DTexture* C3DEngine::AddTextureReference(C3DTexture* texture) {
    // Only shared textures gain references here, and the rest return null.
    if (!texture || !(texture->m_nCreationFlags & CREATE_SHARED)) return nullptr;
    RefListNode* entry = FindEntry(*m_plistTextures, ValueOf(texture));
    if (!entry) return nullptr;
    ++entry->nRefA;
    return texture;
}

Result C3DEngine::DestroyTexture(C3DTexture* texture, u8 force) {
    if (!texture) return ERR_FAIL;
    RefListNode* entry = FindEntry(*m_plistTextures, ValueOf(texture));
    if (!entry) return ERR_FAIL;
    const bool pinned = entry->nRefB != 0;
    // A texture still referenced by its own count goes only on a forced destroy of an unpinned
    // entry.
    if (texture->GetRefCount() != 0 && (!force || pinned)) return ERR_FAIL;
    // A non-forced destroy works only on a pinned entry and gives back the pin's reference. For
    // example, a pinned entry at count 2 ends unpinned at count 1, returning TEXTURE_STILL_SHARED.
    if (!force) {
        if (!pinned) return ERR_FAIL;
        entry->nRefB = 0;
    }
    if (entry->nRefA) --entry->nRefA;
    if (entry->nRefA > 0) return TEXTURE_STILL_SHARED;
    // Unlisted here but not released or deleted. That falls to the caller on ERR_OK.
    RemoveNode(*m_plistTextures, entry);

    // Nothing may keep showing a texture that is about to be deleted.
    for (FIFOListNode* node = m_plistObjects->m_pHead; node; node = node->pNext) {
        C3DObject* object = ResourceOf<C3DObject>(node);
        if (!object->m_ppTextures) continue;
        // Each object has m_nSubsetCount × OBJECT_TEXTURE_STAGES texture slots, and every slot
        // matching this texture is cleared.
        const u32 slots = object->m_nSubsetCount * OBJECT_TEXTURE_STAGES;
        for (u32 i = 0; i < slots; ++i) {
            if (object->m_ppTextures[i] == texture) object->m_ppTextures[i] = nullptr;
        }
    }
    for (FIFOListNode* node = m_listContainer.m_pHead; node; node = node->pNext) {
        C3DContainer* container = ResourceOf<C3DContainer>(node);
        // Only object containers hold a texture.
        if (container->GetKind() != CONTAINER_KIND_OBJECT) continue;
        auto* holder = static_cast<C3DContainerObject*>(container);
        if (holder->GetTexture() == texture) holder->SetTexture(nullptr);
    }
    return ERR_OK;
}

// --- Videos ---

C3DVideo* C3DEngine::CreateVideo(u32 videoFlags, u32 arg) {
    // VIDEO_NATIVE picks the native class, and otherwise Ogg. Both use nothrow new, so a failure
    // shows as null.
    C3DVideo* video = (videoFlags & VIDEO_NATIVE)
                          ? static_cast<C3DVideo*>(new (std::nothrow) C3DVideoNative(m_pContext))
                          : new (std::nothrow) C3DVideoOgg(m_pContext);
    if (!video) {
        m_pContext->m_nLastError = ERR_OUTOFMEMORY;
        return nullptr;
    }
    // On a failed registration, DropUnregistered has already released and deleted the video.
    return Failed(RegisterVideo(video, videoFlags, arg)) ? nullptr : video;
}

Result C3DEngine::DestroyVideo(C3DVideo* video) {
    if (!video) return ERR_FAIL;
    FIFOListNode* node = FindNode(*m_plistVideos, ValueOf(video));
    if (!node) return ERR_FAIL;
    // Out of the list first, so nothing reached from Release sees a half-released video.
    RemoveNode(*m_plistVideos, node);
    // Release runs before delete, which is the same order used on Unload.
    video->Release();
    delete video;
    return ERR_OK;
}

// --- Containers ---

namespace {
template <class T>
C3DContainer* MakeContainer(C3DEngine& engine, u32 id, u8 arg, u32 kind) {
    // The u8 argument goes to the constructor, and for C3DContainer it is the group flag.
    T* container = new (std::nothrow) T(engine.m_pContext, arg);
    if (!container) {
        engine.m_pContext->m_nLastError = ERR_OUTOFMEMORY;
        return nullptr;
    }
    // For example, CreateContainerText(7, 0) stores 7 | CONTAINER_KIND_TEXT, and GetId and GetKind
    // split it back.
    container->m_nId = (id & CONTAINER_ID_MASK) | kind;
    // Nothing else holds the pointer yet, so it is deleted directly.
    if (Failed(engine.m_listContainer.AddTail(ValueOf(container), 1))) {
        delete container;
        engine.m_pContext->m_nLastError = ERR_OUTOFMEMORY;
        return nullptr;
    }
    return container;
}
}  // namespace

C3DContainer* C3DEngine::CreateContainer(u32 id, u8 arg) {
    return MakeContainer<C3DContainer>(*this, id, arg, CONTAINER_KIND_PLAIN);
}

C3DContainer* C3DEngine::CreateContainerObject(u32 id, u8 arg) {
    return MakeContainer<C3DContainerObject>(*this, id, arg, CONTAINER_KIND_OBJECT);
}

C3DContainer* C3DEngine::CreateContainerText(u32 id, u8 arg) {
    return MakeContainer<C3DContainerText>(*this, id, arg, CONTAINER_KIND_TEXT);
}

Result C3DEngine::DestroyContainer(C3DContainer* container) {
    if (!container) return ERR_FAIL;
    FIFOListNode* node = FindNode(m_listContainer, ValueOf(container));
    if (!node) return ERR_FAIL;
    // The count is the number of parents holding this container.
    if (container->GetRefCount() != 0) {
        // A parent must not keep a container that is about to go: the
        // destroy takes it out of one parent, which gives that parent's
        // reference back.
        C3DContainer* parent = nullptr;
        // The search covers registered containers only and stops at the first parent found.
        for (FIFOListNode* n = m_listContainer.m_pHead; n && !parent; n = n->pNext) {
            C3DContainer* candidate = ResourceOf<C3DContainer>(n);
            if (FindNode(candidate->m_listChildren, ValueOf(container))) parent = candidate;
        }
        if (parent)
            parent->RemoveChild(container);
        else
            container->ReleaseRef();
        // A container that another parent still holds keeps its whole subtree.
        if (container->GetRefCount() > 0) return ERR_FAIL;
    }
    // The container is unlisted before its subtree goes, so later lookups of it fail.
    RemoveNode(m_listContainer, node);
    // Children left without a parent are destroyed in turn, and any held elsewhere survive
    // detached.
    DestroyContainerChildren(container);
    const u32 kind = container->GetKind();
    if (kind != CONTAINER_KIND_PLAIN && kind != CONTAINER_KIND_OBJECT &&
        kind != CONTAINER_KIND_TEXT) {
        return ERR_FAIL;
    }
    delete container;
    return ERR_OK;
}

Result C3DEngine::DestroyContainerChildren(C3DContainer* container) {
    if (!container) return ERR_FAIL;
    CFIFOList& children = container->m_listChildren;
    // Every pass removes the current head, so the loop ends once the list is empty.
    while (FIFOListNode* head = children.m_pHead) {
        C3DContainer* child = ResourceOf<C3DContainer>(head);
        // Unlinked as a child properly, so a child that another parent still
        // holds is re-rooted instead of pointing at this dying container.
        if (Failed(container->RemoveChild(child))) {
            // When RemoveChild refuses, the node is still unlinked and its reference dropped, so
            // the loop advances.
            RemoveNode(children, head);
            child->ReleaseRef();
        }
        // A child with a remaining reference from another parent is kept.
        if (child->GetRefCount() <= 0) DestroyContainer(child);
    }
    return ERR_OK;
}

// The reserved entries return fixed values and touch no state.
Result C3DEngine::Reserved38() { return ERR_FAIL; }
i32 C3DEngine::Reserved39(u32) { return -1; }
void C3DEngine::Reserved40(u32, u32) {}
i32 C3DEngine::Reserved41(u32) { return -1; }
void C3DEngine::Reserved42(u32, u32) {}
