#pragma once
// The renderer-independent half of the renderer module: the interface that
// every renderer implements, the resource lists the engine owns, and the
// enumerations shared by the engine, its objects and the renderers.
#include "Vask3D/Module.h"
#include "Vask3D/WorldContext.h"
#include "VaskUtils/FIFOList.h"

class C3DCamera;
class C3DObject;
class C3DObjectIndex;
class C3DTexture;
class C3DVideo;
class C3DShader;
class C3DStencilShadow;
class C3DContainer;

// Blend factors (SetSrcBlend, SetDestBlend); each renderer maps them to its API.
enum BlendMode : u32 {
    BLEND_DEFAULT = 0,  // the two renderers map this one differently
    BLEND_ZERO = 1,
    BLEND_ZERO_ALT = 2,
    BLEND_ONE = 3,
    BLEND_SRC_COLOR = 4,
    BLEND_SRC_ALPHA = 5,
    BLEND_DEST_COLOR = 6,
    BLEND_DEST_ALPHA = 7,
    BLEND_INV_SRC_COLOR = 8,
    BLEND_INV_DEST_COLOR = 9,
    BLEND_INV_SRC_ALPHA = 10,
    BLEND_INV_DEST_ALPHA = 11,
};

// Depth and alpha comparisons.
enum CompareFunc : u32 {
    CMP_NEVER = 0,
    CMP_LESS = 1,
    CMP_EQUAL = 2,
    CMP_LESS_EQUAL = 3,
    CMP_GREATER = 4,
    CMP_NOT_EQUAL = 5,
    CMP_GREATER_EQUAL = 6,
    CMP_ALWAYS = 7,
};

// Primitive type of a subset record.
enum PrimitiveType : u32 {
    PRIMITIVE_TRIANGLE_STRIP = 0,
    PRIMITIVE_TRIANGLE_LIST = 1,
    PRIMITIVE_TRIANGLE_FAN = 2,
    PRIMITIVE_LINE_LIST = 3,
    PRIMITIVE_LINE_STRIP = 4,
    PRIMITIVE_POINT_LIST = 5,
    PRIMITIVE_POINT_LIST_ANY = 0xFFFFFFFFu,  // -1 in the records: also a point list
};

// Cull mode of a subset record.
enum CullMode : u32 {
    CULL_NONE = 0,
    CULL_CCW = 1,
    CULL_CW = 2,
    CULL_CCW_ALT = 3,
    CULL_CCW_ANY = 0xFFFFFFFFu,  // -1 in the records: counter-clockwise faces
};

// ObjectKindFlags: first argument of CreateObject.
constexpr u32 OBJECT_SHARED = 0x00001;
constexpr u32 OBJECT_NORMAL = 0x00002;
constexpr u32 OBJECT_MULTITEXTURES = 0x00004;
constexpr u32 OBJECT_POINTSPRITE = 0x00008;
constexpr u32 OBJECT_SCREEN = 0x00010;
constexpr u32 OBJECT_RECOMPUTE_NORMALS = 0x02000;
constexpr u32 OBJECT_REBUILD_NORMALS = 0x04000;
constexpr u32 OBJECT_INDEX16 = 0x08000;
constexpr u32 OBJECT_INDEX32 = 0x10000;
constexpr u32 OBJECT_DYNAMIC = 0x20000;

// ObjectRenderFlags: second argument of CreateObject.
constexpr u32 RENDER_LIGHTS = 0x00001;
constexpr u32 RENDER_LIGHTING = 0x00002;
constexpr u32 RENDER_FOG = 0x00004;
constexpr u32 RENDER_ALPHA = 0x00008;
constexpr u32 RENDER_SPECULAR = 0x00010;
constexpr u32 RENDER_COLOR_MATERIAL = 0x00020;
constexpr u32 RENDER_CULL_NONE = 0x00040;
constexpr u32 RENDER_CULL_CCW = 0x00080;
constexpr u32 RENDER_CULL_CW = 0x00100;
constexpr u32 RENDER_STATE_BLOCK = 0x00400;
constexpr u32 RENDER_TEXTURE = 0x00800;
constexpr u32 RENDER_MULTITEXTURE = 0x01000;
constexpr u32 RENDER_ALPHA_TEST = 0x02000;
constexpr u32 RENDER_WIREFRAME = 0x04000;
constexpr u32 RENDER_DEPTH_TEST = 0x08000;
constexpr u32 RENDER_DEPTH_WRITE = 0x10000;
constexpr u32 RENDER_TINT = 0x20000;
constexpr u32 RENDER_TEXTURE_NAME_ONLY = 0x40000;

// Texture creation flags and the one texture flag the engine reads.
constexpr u32 CREATE_SHARED = 0x00000001;
constexpr u32 CREATE_PINNED = 0x10000000;  // stripped before the flags are stored
constexpr u32 TEXTURE_NAME_ONLY = 0x800;

// LightingInit's count for both lights of the world.
constexpr u32 LIGHTING_ALL = 0xFFFFFFFFu;

// DestroyTexture dropped one reference but the texture stays for its other
// holders: not a failure, and the renderer must not delete the texture.
constexpr Result TEXTURE_STILL_SHARED = 1;

// The engine owns every resource it registers, one list per kind, until the
// resource's Destroy operation or Unload. A renderer's Create allocates its
// class, calls the matching Register, and returns null when that fails: a
// failed Register has already released and deleted the resource. The base
// Destroy operations of objects, index tables, shaders and stencil shadows
// only take the entry out (0 when it went); the renderer then releases and
// deletes the resource. DestroyTexture likewise, deleting only on ERR_OK.
class C3DEngine : public CModule {
public:
    explicit C3DEngine(WorldContext* context);
    // Destroys the list objects only; Unload deletes what they still hold.
    ~C3DEngine() override;
    C3DEngine(const C3DEngine&) = delete;
    C3DEngine& operator=(const C3DEngine&) = delete;

    Result Load(HWND window) override;
    // Releases and deletes what the lists still hold: videos, objects, index
    // tables, textures, shaders, stencil shadows, containers; one (disabled)
    // leak line per list that was not empty.
    Result Unload() override;
    // Stores the mode, then RestoreDeviceObjects of every object and
    // OnResetDevice of every index table in list order (ERR_FAIL at the first
    // failure), then the camera's viewport.
    virtual Result SetDisplayMode(HWND window, u16 width, u16 height, u8 fullScreen, u8 colorDepth,
                                  u32 reason);
    // InvalidateDeviceObjects of every object, then OnLostDevice of every
    // index table; ERR_FAIL at the first failure.
    virtual Result CloseDisplay(u32 reason);
    virtual Result SetLight(u32 index) = 0;
    // Count LIGHTING_ALL means both lights; SetLight failures are ignored.
    virtual Result LightingInit(u32 count);
    virtual Result PointSpriteInit() = 0;
    virtual Result FogingInit() = 0;
    virtual Result SetSrcBlend(BlendMode mode) = 0;
    virtual Result SetDestBlend(BlendMode mode) = 0;
    virtual Result SetDepthFunc(CompareFunc func) = 0;
    virtual Result SetAlphaFunc(CompareFunc func, u8 reference) = 0;
    virtual Result SetColorMask(u8 a, u8 b, u8 c, u8 d) = 0;
    virtual Result BeginScene();
    virtual Result EndScene();
    virtual Result ClearAll();
    virtual Result Clear(bool colour, bool depth, bool stencil);
    virtual C3DObject* CreateObject(u32 kindFlags, u32 renderFlags) = 0;
    virtual Result DestroyObject(C3DObject* object);
    virtual C3DObjectIndex* CreateObjectIndex(u32 indexCount, u32 indexKind) = 0;
    virtual Result DestroyObjectIndex(C3DObjectIndex* index);
    // One more reference on a shared texture of the list; null otherwise.
    virtual C3DTexture* AddTextureReference(C3DTexture* texture);
    virtual C3DTexture* CreateTexture(u32 creationFlags, u32 textureFlags) = 0;
    // Objects drop their textures with force 0, other holders with force 1.
    // ERR_FAIL: refused (not listed; shown by objects, unless forced on an
    // unpinned entry; unpinned without force). TEXTURE_STILL_SHARED: one
    // reference dropped, the texture stays. ERR_OK: the entry went and every
    // stage slot and object container showing the texture was cleared.
    virtual Result DestroyTexture(C3DTexture* texture, u8 force);
    virtual C3DVideo* CreateVideo(u32 videoFlags, u32 arg);
    // Takes the video out of its list, releases and deletes it.
    virtual Result DestroyVideo(C3DVideo* video);
    virtual C3DShader* CreateShader(u32 shaderFlags, u32 arg) = 0;
    virtual Result DestroyShader(C3DShader* shader);
    virtual C3DStencilShadow* CreateStencilShadow(u32 casterCount, u32 colour) = 0;
    virtual Result DestroyStencilShadow(C3DStencilShadow* shadow);
    virtual C3DContainer* CreateContainer(u32 id, u8 arg);
    virtual C3DContainer* CreateContainerObject(u32 id, u8 arg);
    virtual C3DContainer* CreateContainerText(u32 id, u8 arg);
    // Drops one reference, taking the container out of one parent that holds
    // it; a container still held stays with its subtree (ERR_FAIL).
    // Otherwise it leaves the list, its children are destroyed the same way,
    // and it is deleted.
    virtual Result DestroyContainer(C3DContainer* container);
    // Removes every child (RemoveChild: a survivor becomes a root of its own)
    // and destroys those no other parent holds; 0.
    virtual Result DestroyContainerChildren(C3DContainer* container);
    virtual Result CheckStencilSupport() = 0;
    virtual Result CheckShaderSupport() = 0;
    virtual Result Reserved38();
    virtual i32 Reserved39(u32 value);
    virtual void Reserved40(u32 a, u32 b);
    virtual i32 Reserved41(u32 value);
    virtual void Reserved42(u32 a, u32 b);

    // Registration: stores the creation arguments in the resource, runs its
    // Init (objects: Reset; stencil shadows: Create) and appends it to its
    // list as the cursor, reference count 1. Null gives ERR_FAIL; any other
    // failure releases and deletes the resource and gives ERR_FAIL.
    Result RegisterObject(C3DObject* object, u32 kindFlags, u32 renderFlags);
    Result RegisterObjectIndex(C3DObjectIndex* index, u32 indexCount, u32 indexKind);
    // CREATE_PINNED is stripped from the stored flags and pins the entry.
    Result RegisterTexture(C3DTexture* texture, u32 creationFlags, u32 textureFlags);
    Result RegisterVideo(C3DVideo* video, u32 videoFlags, u32 arg);
    Result RegisterShader(C3DShader* shader, u32 shaderFlags, u32 arg);
    Result RegisterStencilShadow(C3DStencilShadow* shadow, u32 casterCount, u32 colour);

    // A texture by key (creation flags without CREATE_PINNED, texture flags,
    // ResourceName of the name, entry name or path). With CREATE_SHARED a
    // listed match is shared (one more reference; with CREATE_PINNED the
    // first pinned request pins it and takes the objects' one reference).
    // Otherwise a new texture loads itself from the source (TEXTURE_NAME_ONLY:
    // only takes the name). Null when creation or the load fails; a failed
    // texture does not stay.
    C3DTexture* FindTextureFromAddress(u32 creationFlags, u32 textureFlags, const void* data,
                                       u32 size, const char16_t* name);
    C3DTexture* FindTextureFromPacker(u32 creationFlags, u32 textureFlags, PackerEntry* entry);
    C3DTexture* FindTextureFromFile(u32 creationFlags, u32 textureFlags, const char16_t* path);

    // The renderer's half of a Destroy: releases and deletes the resource once
    // the base has removed it (ERR_OK); a refused or still shared one stays.
    template <class Resource>
    static Result ReleaseRemoved(Result baseResult, Resource* resource) {
        if (baseResult != ERR_OK) return baseResult;
        resource->Release();
        delete resource;
        return ERR_OK;
    }

    WorldContext* m_pContext;
    C3DCamera* m_pCamera = nullptr;  // made and deleted by the renderer
    C3DRefList* m_plistObjects;
    CFIFOList* m_plistObjectsIndex;
    C3DRefList* m_plistTextures;
    C3DRefList* m_plistVideos;
    C3DRefList* m_plistShaders;
    CFIFOList m_listStencilShadow;
    CFIFOList m_listContainer;
};
