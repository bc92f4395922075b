// vask-render: draws a ".3dx" or OBJ model, or a generated shape, with the OpenGL
// renderer into a PNG, the camera looking at the model's bounds from the
// front (from -z along +z, y up).
//
//   vask-render MODEL.3dx|MODEL.obj OUT.png [--size WxH] [--data DIR] [--frame N]
//   vask-render --shape NAME OUT.png [--size WxH]
//
// Mesh textures are loose files under --data (default: the model's folder),
// looked up as the engine looks them up. --frame N plays the model's own
// animations N frames (of 1/30 s) in before drawing.
//
// Exit status: 0 success, 1 a model or picture that cannot be loaded, no
// display or a failed write, 2 usage errors.
#include <GL/glew.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Vask3D/3DCamera.h"
#include "Vask3D/3DObjectRaw.h"
#include "Vask3D/3DPrimitive.h"
#include "Vask3D/3DTextureRaw.h"
#include "Vask3D/3DWorld.h"
#include "Vask3D/Math.h"
#include "Vask3D/Random.h"
#include "Vask3D/RegisterModules.h"
#include "Vask3D_GL/3DEngineGL.h"
#include "VaskUtils/UtilsString.h"
#include "platform/Window.h"

namespace {

constexpr int kExitProblem = 1;
constexpr int kExitUsage = 2;
constexpr u32 kBackground = 0xFF303030;
constexpr u32 kShapeColour = 0xFFD0A060;
constexpr u32 kMaxSide = 4096;
// Vertical field of view: 45 degrees.
constexpr f32 kFieldOfView = 0.78539816f;

const char kUsage[] =
    "usage: vask-render MODEL.3dx|MODEL.obj OUT.png [--size WxH] [--data DIR] [--frame N]\n"
    "       vask-render --shape NAME OUT.png [--size WxH]\n"
    "shapes: sphere half-sphere disc grid box axes frustum terrain tube dome\n";

int Problem(const std::string& text) {
    std::fprintf(stderr, "vask-render: %s\n", text.c_str());
    return kExitProblem;
}

int Usage(const std::string& text) {
    std::fprintf(stderr, "vask-render: %s\n%s", text.c_str(), kUsage);
    return kExitUsage;
}

struct Options {
    std::string model, shape, out, data;
    u32 width = 320, height = 240;
    u32 frame = 0;
};

bool ParseNumber(const std::string& s, u32 limit, u32* out) {
    if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long v = std::stoul(s);
    if (v > limit) return false;
    *out = static_cast<u32>(v);
    return true;
}

// Empty on success, else the usage problem.
std::string ParseArguments(const std::vector<std::string>& args, Options* o) {
    std::vector<std::string> files;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--size" && hasValue) {
            const std::string v = args[++i];
            const std::size_t x = v.find('x');
            if (x == std::string::npos || !ParseNumber(v.substr(0, x), kMaxSide, &o->width) ||
                !ParseNumber(v.substr(x + 1), kMaxSide, &o->height) || !o->width || !o->height)
                return "--size takes WIDTHxHEIGHT, each 1 to 4096";
        } else if (a == "--data" && hasValue) {
            o->data = args[++i];
        } else if (a == "--frame" && hasValue) {
            if (!ParseNumber(args[++i], 1000000, &o->frame)) return "--frame takes 0 to 1000000";
        } else if (a == "--shape" && hasValue) {
            o->shape = args[++i];
        } else if (!a.empty() && a[0] != '-') {
            files.push_back(a);
        } else {
            return "unexpected argument " + a;
        }
    }
    if (!o->shape.empty()) {
        if (files.size() != 1) return "--shape takes one output file";
        o->out = files[0];
    } else {
        if (files.size() != 2) return "a model and an output file are needed";
        o->model = files[0];
        o->out = files[1];
    }
    return "";
}

// The generated shapes, each about two units across.
struct ShapeBlock {
    S3DSphereParams sphere{1.0f, 24, kShapeColour, 0xFFFFFFFF};
    S3DDiscParams disc{2.0f, 32, 0.0f, PRIMITIVE_AXIS_XY, 0, kShapeColour, 0xFFFFFFFF, 1, 1};
    S3DGridParams grid{2.0f, 2.0f, 8, 8, PRIMITIVE_AXIS_XY, kShapeColour, 0xFFFFFFFF, 1, 1};
    S3DBoxParams box{1.0f, 1.0f, 1.0f, 0, kShapeColour, 0xFFFFFFFF, 0, 1};
    S3DAxesParams axes{1.0f, 0xFFFF4040, 0xFF40FF40, 0xFF4040FF};
    S3DFrustumParams frustum{4, 0.1f, 2.0f, 0.5f, 0xFFFFFFFF, kShapeColour};
    S3DTerrainParams terrain{2.0f, 16, 0.0f, 0.6f, 1, 0, 0, 1, 1};
    // clang-format off
    S3DTubeParams tube{1.0f, 2.0f, 2.0f, 1, 24, PRIMITIVE_AXIS_XZ, 0, kShapeColour, 0xFFFFFFFF, 1, 1};
    // clang-format on
    S3DDomeParams dome{2.0f, 24, 1.0f, 0.5f, 6, PRIMITIVE_AXIS_XY, kShapeColour, 0xFFFFFFFF};
};

// The shape's type and parameter block; false for an unknown name.
bool FindShape(const std::string& name, ShapeBlock* b, u32* type, void** block) {
    const struct {
        const char* name;
        u32 type;
        void* block;
    } shapes[] = {{"sphere", SHAPE_SPHERE, &b->sphere},
                  {"half-sphere", SHAPE_HALF_SPHERE, &b->sphere},
                  {"disc", SHAPE_DISC, &b->disc},
                  {"grid", SHAPE_GRID, &b->grid},
                  {"box", SHAPE_BOX, &b->box},
                  {"axes", SHAPE_AXES, &b->axes},
                  {"frustum", SHAPE_FRUSTUM, &b->frustum},
                  {"terrain", SHAPE_TERRAIN, &b->terrain},
                  {"tube", SHAPE_TUBE, &b->tube},
                  {"dome", SHAPE_DOME, &b->dome}};
    for (const auto& s : shapes) {
        if (name == s.name) {
            *type = s.type;
            *block = s.block;
            return true;
        }
    }
    return false;
}

// The renderer on a hidden window of its own, installed in a world so that
// the objects and textures find it.
class CRenderWindow {
public:
    CRenderWindow() : m_pContext(m_World.m_pContext) {}
    ~CRenderWindow() {
        if (m_pEngine) {
            m_pEngine->Unload();
            delete m_pEngine;
        }
        m_World.m_p3DEngine = nullptr;
        if (m_hWindow) DestroyWindow(m_hWindow);
        if (m_bClass) UnregisterClassW(kClass, nullptr);
    }
    CRenderWindow(const CRenderWindow&) = delete;
    CRenderWindow& operator=(const CRenderWindow&) = delete;

    // Empty on success, else the problem.
    std::string Open(u32 width, u32 height) {
        WorldContext* ctx = m_pContext;
        ctx->m_pMath = &m_Math;
        for (f32* m : {ctx->m_matProjection, ctx->m_matOrtho, ctx->m_matCamera, ctx->m_matView})
            m_Math.MatrixIdentity(m);
        ctx->m_nVirtualWidth = ctx->m_nRealWidth = static_cast<u16>(width);
        ctx->m_nVirtualHeight = ctx->m_nRealHeight = static_cast<u16>(height);
        ctx->m_nColorDepth = 32;
        ctx->m_nOrientation = 1;
        ctx->m_nClearColor = kBackground;
        ctx->m_bAlpha[0] = 1;
        ctx->m_aModules[MODULE_3D].m_pDescriptor = &RendererDescriptors[4];
        RandomSeed(ctx, 1);  // the terrain's heights are the same on every run

        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = kClass;
        m_bClass = RegisterClassW(&wc) != 0;
        if (!m_bClass) return "cannot register a window class";
        m_hWindow =
            CreateWindowExW(0, kClass, u"vask-render", 0x06CA0000, 0, 0, static_cast<int>(width),
                            static_cast<int>(height), nullptr, nullptr, nullptr, nullptr);
        if (!m_hWindow) return "cannot open a window: no usable display (run it under xvfb-run)";
        m_pEngine = static_cast<C3DEngineGL*>(CreateEngineGL(ctx));
        if (!m_pEngine) return "cannot make the OpenGL renderer";
        m_World.m_p3DEngine = m_pEngine;
        if (Failed(m_pEngine->Load(m_hWindow)))
            return "the OpenGL renderer does not start on this display";
        return "";
    }

    // Looks at the box from the front with the box filling most of the view.
    void Frame(const f32* min, const f32* max) {
        WorldContext* ctx = m_pContext;
        const f32 aspect = static_cast<f32>(ctx->m_nRealWidth) / ctx->m_nRealHeight;
        f32 centre[3], half[3];
        for (int a = 0; a < 3; ++a) {
            centre[a] = 0.5f * (min[a] + max[a]);
            half[a] = std::fmax(0.5f * (max[a] - min[a]), 1e-3f);
        }
        const f32 t = std::tan(0.5f * kFieldOfView);
        // from the front face of the box, with a margin of a tenth
        const f32 distance = 1.1f * std::fmax(half[1], half[0] / aspect) / t + half[2];
        const f32 depth = 2.0f * half[2];
        m_Math.MatrixPerspectiveLH(ctx->m_matProjection, kFieldOfView, aspect,
                                   std::fmax(distance - half[2], 1e-3f) * 0.5f,
                                   (distance + depth) * 2.0f);
        m_Math.MatrixIdentity(ctx->m_matCamera);
        m_Math.MatrixSetTranslationXYZ(ctx->m_matCamera, centre[0], centre[1],
                                       centre[2] - distance);
        m_pEngine->m_pCamera->ResetView();
    }

    // The frame as a picture, bottom row first, opaque.
    bool ReadFrame(C3DTextureRaw* picture) {
        const u32 w = m_pContext->m_nRealWidth, h = m_pContext->m_nRealHeight;
        std::vector<u8> pixels(std::size_t(w) * h * 4);
        glFinish();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h), GL_RGBA,
                     GL_UNSIGNED_BYTE, pixels.data());
        if (glGetError() != GL_NO_ERROR) return false;
        for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 0xFF;
        return Succeeded(
            picture->CopyFrom(static_cast<u16>(w), static_cast<u16>(h), 32, pixels.data()));
    }

    static constexpr const char16_t* kClass = u"vask-render";
    CWorld m_World;
    WorldContext* m_pContext;
    CMath m_Math;
    C3DEngineGL* m_pEngine = nullptr;
    HWND m_hWindow = nullptr;
    bool m_bClass = false;
};

// What the value modifiers of one mesh give at the chosen frame.
struct MeshPose {
    f32 matrix[16];
    bool alpha = false, colour = false;
    u32 alphaValue = 255, colourValue = 0;
};

// Steps every modifier of the mesh `frames` frames in and gathers its pose;
// the vertex kinds write into the object themselves. Scale and turn act
// about the mesh's centre.
MeshPose PoseMesh(C3DObjectRaw* raw, u32 mesh, C3DObject* object, CMath* math) {
    MeshPose pose;
    f32 scale = 1.0f, offset[3] = {0, 0, 0}, angles[3] = {0, 0, 0};
    for (u32 type = 0; type < MODIFIER_TYPE_COUNT; ++type) {
        C3DObjectModifier* m = raw->GetModifier(mesh, type);
        if (!m) continue;
        m->m_pTarget = object;
        switch (type) {
            case MODIFIER_SCALE: scale = static_cast<C3DObjectModifierScale*>(m)->Evaluate(); break;
            case MODIFIER_POSITION:
                static_cast<C3DObjectModifierPosition*>(m)->Evaluate(offset);
                break;
            case MODIFIER_ROTATION:
                static_cast<C3DObjectModifierRotation*>(m)->Evaluate(angles);
                break;
            case MODIFIER_DIRECT_ALPHA:
                pose.alpha = true;
                pose.alphaValue = static_cast<C3DObjectModifierDirectAlpha*>(m)->Evaluate();
                break;
            case MODIFIER_DIRECT_COLOR:
                pose.colour = true;
                pose.colourValue = static_cast<C3DObjectModifierDirectColor*>(m)->Evaluate();
                break;
            case MODIFIER_VERTEX_POSITION:
                static_cast<C3DObjectModifierVertexPosition*>(m)->Evaluate();
                break;
            case MODIFIER_VERTEX_TEXTURE:
                static_cast<C3DObjectModifierVertexTexture*>(m)->Evaluate();
                break;
        }
    }
    f32 min[3], max[3];
    raw->GetMeshBoundingBox(mesh, min, max);
    f32 c[3];
    for (int a = 0; a < 3; ++a) c[a] = min[a] <= max[a] ? 0.5f * (min[a] + max[a]) : 0.0f;
    f32 step[16];
    math->MatrixIdentity(pose.matrix);
    math->MatrixSetTranslationXYZ(pose.matrix, -c[0], -c[1], -c[2]);
    math->MatrixMultiply(pose.matrix, pose.matrix,
                         math->MatrixScaleUniform(math->MatrixIdentity(step), scale));
    const CVector3 turn(angles[0], angles[1], angles[2]);
    math->MatrixMultiply(pose.matrix, pose.matrix,
                         math->MatrixRotateXYZ(math->MatrixIdentity(step), &turn));
    math->MatrixSetTranslationXYZ(math->MatrixIdentity(step), c[0] + offset[0], c[1] + offset[1],
                                  c[2] + offset[2]);
    math->MatrixMultiply(pose.matrix, pose.matrix, step);
    return pose;
}

// The alpha and colour modifiers set the mesh's vertex colours, as a tint
// of the mesh would.
void TintMesh(C3DObject* object, const S3DMeshRecord& record, const MeshPose& pose) {
    if (!pose.alpha && !pose.colour) return;
    object->Lock();
    for (u32 k = 0; k < record.m_nVertexCount; ++k) {
        const u64 v = u64(record.m_nFirstVertex) + k;
        if (v >= object->m_nVertexCount) break;
        u32 argb = object->GetVertexDiffuse(static_cast<u32>(v));
        if (pose.colour) argb = pose.colourValue;
        if (pose.alpha) argb = (argb & 0x00FFFFFFu) | (pose.alphaValue << 24);
        object->SetVertexDiffuse(static_cast<u32>(v), argb);
    }
    object->Unlock(1);
}

// Loads the model into the object; empty on success, else the problem.
std::string LoadModel(const Options& o, C3DObjectRaw* raw, C3DObject* object) {
    const std::u16string path = FromUtf8(o.model);
    const bool obj = StringEqualNoCase(GetFileExtension(path.c_str()), u".obj") == ERR_OK;
    if (!IsModelName(path.c_str()) && !obj) return o.model + ": the model name must end in .3dx or .obj";
    std::error_code error;
    if (!std::filesystem::is_regular_file(o.model, error))
        return "cannot open the model " + o.model;
    if (Failed(raw->LoadFromFile(path.c_str())))
        return o.model + (obj ? ": not a model this engine reads (damaged or truncated OBJ text)"
                              : ": not a model this engine reads (damaged or truncated .3dx)");
    std::string folder = o.data;
    if (folder.empty()) folder = std::filesystem::path(o.model).parent_path().string();
    if (folder.empty()) folder = ".";
    if (folder.back() != '/') folder += '/';
    const std::u16string wideFolder = FromUtf8(folder);
    WorldContext* ctx = object->m_pContext;
    const Result r = object->LoadFromRaw(raw, nullptr, nullptr, wideFolder.c_str());
    if (r == ERR_TEXTURE_MISSING)
        return o.model + ": a picture does not load: " + ToUtf8(ctx->m_szLastError);
    if (Failed(r)) return o.model + ": the renderer cannot build the model";
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    const std::string bad = ParseArguments(std::vector<std::string>(argv + 1, argv + argc), &o);
    if (!bad.empty()) return Usage(bad);
    ShapeBlock shapes;
    u32 shapeType = 0;
    void* shapeBlock = nullptr;
    if (!o.shape.empty() && !FindShape(o.shape, &shapes, &shapeType, &shapeBlock))
        return Usage("unknown shape " + o.shape);
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") &&
        !std::getenv("SDL_VIDEODRIVER"))
        return Problem("no display: set DISPLAY or run it under xvfb-run");

    CRenderWindow window;
    const std::string opened = window.Open(o.width, o.height);
    if (!opened.empty()) return Problem(opened);
    WorldContext* ctx = window.m_pContext;
    C3DEngineGL* engine = window.m_pEngine;

    const u32 renderFlags =
        RENDER_STATE_BLOCK | RENDER_TEXTURE | RENDER_ALPHA | RENDER_DEPTH_TEST | RENDER_DEPTH_WRITE;
    C3DObject* object = engine->CreateObject(OBJECT_NORMAL | OBJECT_DYNAMIC, renderFlags);
    if (!object) return Problem("cannot make an object");
    C3DObjectRaw raw(ctx);
    if (o.shape.empty()) {
        const std::string loaded = LoadModel(o, &raw, object);
        if (!loaded.empty()) return Problem(loaded);
    } else if (Failed(CreatePrimitive(object, shapeType, shapeBlock))) {
        return Problem("cannot build the shape " + o.shape);
    } else {
        // both faces: some shapes (the frustum, inward boxes) face away from the front
        object->SetCullModeAll(CULL_NONE);
    }

    f32 min[3], max[3];
    object->GetBoundingBox(min, max, 0);
    if (!(min[0] <= max[0] && min[1] <= max[1] && min[2] <= max[2]))
        return Problem((o.shape.empty() ? o.model : o.shape) + ": nothing to draw");
    window.Frame(min, max);
    if (Failed(engine->BeginScene())) return Problem("the renderer cannot draw");

    if (o.shape.empty()) {
        // every modifier steps the whole way in one go
        ctx->m_fFrameRatio = o.frame;
        for (u32 mesh = 0; mesh < object->m_nSubsetCount; ++mesh) {
            const MeshPose pose = PoseMesh(&raw, mesh, object, &window.m_Math);
            TintMesh(object, raw.m_pData->m_pRecords[mesh], pose);
            object->SetMatrix(pose.matrix);
            object->RenderEx(mesh);
        }
    } else {
        object->Render();
    }

    C3DTextureRaw picture(ctx);
    if (!window.ReadFrame(&picture)) return Problem("cannot read the frame back");
    const std::u16string out = FromUtf8(o.out);
    if (Failed(picture.SaveToFile(out.c_str(), 0))) return Problem("cannot write " + o.out);
    engine->DestroyObject(object);
    std::printf("%s: %ux%u\n", o.out.c_str(), o.width, o.height);
    return 0;
}
