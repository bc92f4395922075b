// vask-render: draws a ".3dx" or OBJ model, or a generated shape, with the OpenGL
// renderer into a PNG, the camera looking at the model's bounds from the
// front (from -z along +z, y up).
//
//   vask-render MODEL.3dx|MODEL.obj OUT.png [--size WxH] [--data DIR] [--frame N]
//   vask-render --shape NAME OUT.png [--size WxH]
//
// Mesh textures are loose files under --data, looked up as the engine looks
// them up; without it, in the model's folder and then in its "pictures"
// folder, where the build puts the demo data's pictures beside its models. --frame N plays the model's own
// animations N frames (of 1/30 s) in before drawing.
//
// Exit status: 0 success, 1 a model or picture that cannot be loaded, no
// display or a failed write, 2 usage errors.
#include <GL/glew.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ToolArgs.h"
#include "Vask3D/3DCamera.h"
#include "Vask3D/3DObjectRaw.h"
#include "Vask3D/3DPrimitive.h"
#include "Vask3D/3DTextureRaw.h"
#include "Vask3D/3DWorld.h"
#include "Vask3D/Math.h"
#include "Vask3D/Random.h"
#include "Vask3D/RegisterModules.h"
#include "Vask3D_GL/3DEngineGL.h"
#include "VaskUtils/AtomicFile.h"
#include "VaskUtils/Path.h"
#include "VaskUtils/UtilsString.h"
#include "platform/Window.h"

namespace {

constexpr u32 kBackground = 0xFF303030;
constexpr u32 kShapeColour = 0xFFD0A060;
constexpr u32 kMaxSide = 4096;
// Vertical field of view: 45 degrees.
constexpr f32 kFieldOfView = 0.78539816f;

const char kUsage[] =
    "usage: vask-render MODEL.3dx|MODEL.obj OUT.png [--size WxH] [--data DIR] [--frame N]\n"
    "       vask-render --shape NAME OUT.png [--size WxH]\n"
    "shapes: sphere half-sphere disc grid box axes frustum terrain tube dome\n"
    "Pictures are looked up under --data DIR; without it, in the model's folder\n"
    "and then in its pictures/ folder (the layout of the built demo data).\n"
    "Exit status: 0 drawn, 1 a model or picture that cannot be loaded, no display\n"
    "or a failed write, 2 a wrong command line.\n";

vasktool::CToolArgs g_Args("vask-render", kUsage);

int Problem(const std::string& text) { return g_Args.Problem(text); }

int Usage(const std::string& text) { return g_Args.Usage(text); }

struct Options {
    std::string model, shape, out, data;
    u32 width = 320, height = 240;
    u32 frame = 0;
};

// Empty on success, else the usage problem.
std::string TakeArguments(const vasktool::CToolArgs& args, Options* o) {
    if (args.Has("--size")) {
        const std::string v = args.Value("--size");
        const std::size_t x = v.find('x');
        if (x == std::string::npos || !vasktool::ParseNumber(v.substr(0, x), 1, kMaxSide, &o->width) ||
            !vasktool::ParseNumber(v.substr(x + 1), 1, kMaxSide, &o->height))
            return "--size takes WIDTHxHEIGHT, each 1 to 4096, not '" + vasktool::Printable(v) + "'";
    }
    o->data = args.Value("--data");
    if (args.Has("--data") && o->data.empty()) return "--data is empty";
    if (args.Has("--frame") && !vasktool::ParseNumber(args.Value("--frame"), 0, 1000000, &o->frame))
        return "--frame takes 0 to 1000000, not '" + vasktool::Printable(args.Value("--frame")) + "'";
    o->shape = args.Value("--shape");
    const std::vector<std::string>& files = args.Positional();
    if (args.Has("--shape")) {
        if (files.size() != 1) return "--shape takes one output file";
        if (args.Has("--data") || args.Has("--frame")) return "--data and --frame belong to models, not shapes";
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

// Whether the file is a valid ".ani.3dx" animation file: its object count,
// then that many objects' modifiers up to its very end.
bool IsAnimationFile(const std::u16string& path, WorldContext* context) {
    CStream_File in(STREAM_READ, path.c_str());
    u8 word[4];
    if (Failed(in.Open()) || !in.Read(word, 1, 4)) return false;
    const u32 objects = u32(word[0]) | u32(word[1]) << 8 | u32(word[2]) << 16 | u32(word[3]) << 24;
    if (objects == 0 || objects > 4096 || !in.Rewind()) return false;
    std::vector<C3DObjectModifier*> table(std::size_t(objects) * MODIFIER_TYPE_COUNT);
    const bool read = Succeeded(ReadAnimationStream(&in, context, objects, table.data()));
    for (C3DObjectModifier* m : table) DestroyObjectModifier(m);
    const bool atEnd = read && !in.Read(word, 1, 1);
    in.Close();
    return atEnd;
}

// The folders to look for the model's pictures in, with a final "/".
std::vector<std::string> PictureFolders(const Options& o) {
    std::vector<std::string> folders;
    if (!o.data.empty()) {
        folders.push_back(o.data);
    } else {
        std::string folder = std::filesystem::path(o.model).parent_path().string();
        if (folder.empty()) folder = ".";
        folders.push_back(folder);
        folders.push_back(folder + "/pictures");
    }
    for (std::string& f : folders)
        if (f.back() != '/') f += '/';
    return folders;
}

// The first folder that holds every picture the meshes name; the first
// folder when none does, so that the engine names the picture it misses.
std::size_t ChooseFolder(const C3DObjectRaw& raw, const std::vector<std::string>& folders) {
    const RawMeshData* d = raw.m_pData;
    for (std::size_t f = 0; f < folders.size(); ++f) {
        bool all = true;
        for (u32 mesh = 0; all && d && mesh < d->m_nMeshCount; ++mesh) {
            const char* name = d->m_pTextureNames ? d->m_pTextureNames[mesh] : "";
            std::error_code error;
            if (*name)
                all = std::filesystem::is_regular_file(NativePath(FromUtf8(folders[f] + name).c_str()), error);
        }
        if (all) return f;
    }
    return 0;
}

// Loads the model into the object; empty on success, else the problem.
std::string LoadModel(const Options& o, C3DObjectRaw* raw, C3DObject* object) {
    const std::u16string path = FromUtf8(o.model);
    const bool obj = StringEqualNoCase(GetFileExtension(path.c_str()), u".obj") == ERR_OK;
    if (!IsModelName(path.c_str()) && !obj) return o.model + ": the model name must end in .3dx or .obj";
    std::string error;
    if (!vasktool::CanOpen(o.model, &error)) return error;
    WorldContext* ctx = object->m_pContext;
    if (Failed(raw->LoadFromFile(path.c_str()))) {
        if (!obj && IsAnimationFile(path, ctx)) return o.model + ": an animation file, not a model";
        return o.model + (obj ? ": not a model this engine reads (damaged or truncated OBJ text)"
                              : ": not a model this engine reads (damaged or truncated .3dx)");
    }
    const std::vector<std::string> folders = PictureFolders(o);
    const std::u16string wideFolder = FromUtf8(folders[ChooseFolder(*raw, folders)]);
    const Result r = object->LoadFromRaw(raw, nullptr, nullptr, wideFolder.c_str());
    if (r == ERR_TEXTURE_MISSING) {
        std::string looked;
        for (const std::string& f : folders) looked += (looked.empty() ? "" : ", ") + f;
        return o.model + ": a picture does not load: " + ToUtf8(ctx->m_szLastError) + " (looked in " + looked + ")";
    }
    if (Failed(r)) return o.model + ": the renderer cannot build the model";
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    g_Args.Parse(argc, argv, 1, {{"--size", true}, {"--data", true}, {"--frame", true}, {"--shape", true}});
    if (const int answer = g_Args.Answer(); answer >= 0) return answer;
    Options o;
    const std::string bad = TakeArguments(g_Args, &o);
    if (!bad.empty()) return Usage(bad);
    ShapeBlock shapes;
    u32 shapeType = 0;
    void* shapeBlock = nullptr;
    if (!o.shape.empty() && !FindShape(o.shape, &shapes, &shapeType, &shapeBlock))
        return Usage("unknown shape " + vasktool::Printable(o.shape));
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
    if (StringEqualNoCase(GetFileExtension(out.c_str()), u".png") != ERR_OK)
        return Problem(o.out + ": the picture name must end in .png");
    CAtomicFile file(out.c_str());
    errno = 0;
    if (Failed(picture.SaveToFile(file.GetTempPath(), 0))) return g_Args.FileProblem("write", o.out, errno);
    if (Failed(file.Commit())) return g_Args.FileProblem("write", o.out, file.GetError());
    engine->DestroyObject(object);
    std::printf("%s: %ux%u\n", o.out.c_str(), o.width, o.height);
    return 0;
}
