/*
 * Turns one Scene into the game's release file and its model files in OUTDIR. WriteScene first
 * encodes the release body and decodes it again. It then builds the scenery meshes, the collision
 * and silhouette meshes where the scene's kind has them, and the scenery's animation tracks, all
 * on the shared zeroed context. Each model is saved to its CAtomicFile's temporary path, read back
 * through the checkers, and only then committed. The release file is written last through
 * WriteRawFile. Mesh i, object i and release record i describe the same object.
 */
#include "SceneWrite.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "ModelFiles.h"
#include "RawOutput.h"
#include "ToolArgs.h"
#include "VaskUtils/UtilsString.h"

namespace {

// The colour every quad is added with, all bits set.
constexpr u32 kWhite = 0xFFFFFFFFu;
// The animations live in the ".ani.3dx", not in the model.
constexpr u32 kModelParts = MODEL_ALL & ~MODEL_MODIFIERS;

// A zeroed context is all the raw meshes and the modifiers need.
WorldContext g_Context{};

// One quad per object, mesh i = object i. The scene quad stands about the
// drawing position with the picture's content on it; the collision quad is
// the same rectangle about the reference position, at z 0.
// A PNG picture is drawn with its alpha channel blended (hills over the sky,
// round emblems); a JPEG has none.
u32 TextureFlagsOf(const std::string& texture) {
    constexpr u32 kTextureAlphaBlend = 0x40;
    // The test is case-sensitive, so "a.PNG" gets no blend flag, and a name shorter than four
    // characters is never compared.
    const bool png = texture.size() >= 4 && texture.compare(texture.size() - 4, 4, ".png") == 0;
    return png ? kTextureAlphaBlend : 0;
}

// Adds one mesh per object in order and reads scene.release.part.m_aObjects with the same i, so
// that array must hold at least as many records as there are objects; WriteScene's call to
// EncodeRelease checks the count first. The collision set gets no texture. The first failing
// engine call returns false and leaves raw half built.
bool BuildModel(const Scene& scene, bool collision, C3DObjectRaw* raw) {
    for (std::size_t i = 0; i < scene.objects.size(); ++i) {
        const SceneObject& object = scene.objects[i];
        const ScreenLayeredObject& record = scene.release.part.m_aObjects[i];
        const u32 mesh = static_cast<u32>(i);
        if (Failed(raw->AddMeshes(1, PRIMITIVE_TRIANGLE_LIST, CULL_NONE, 0, 0, 0, object.name.c_str()))) return false;
        f32 rect[4];
        std::memcpy(rect, object.quad, sizeof rect);
        if (collision) {
            // k % 2 picks x for rect[0] and rect[2] and y for rect[1] and rect[3]. With position
            // (100, 40) and reference (90, 30), the rect {0, 0, 50, 20} becomes {10, 10, 60, 30}.
            for (int k = 0; k < 4; ++k) rect[k] += record.m_vPosition[k % 2] - record.m_vReference[k % 2];
        } else if (Failed(raw->SetMeshTexture(mesh, object.picture.texture.c_str(), CREATE_SHARED,
                                              TextureFlagsOf(object.picture.texture)))) {
            return false;
        }
        const ScenePicture& p = object.picture;
        // The picture's content covers only part of its texture, starting at uv 0, 0. Content
        // 300×200 in a 512×256 texture gives uv {0, 0, 0.586, 0.781}.
        const f32 uv[4] = {0.0f, 0.0f, f32(p.content[0]) / f32(p.size[0]), f32(p.content[1]) / f32(p.size[1])};
        if (!AddQuad(raw, mesh, rect, 0.0f, kWhite, uv)) return false;
    }
    return FinishModel(raw);
}

// The toolbar's pictures: one quad per object, its picture at its item size
// centred on 0, where the toolbar moves it.
bool BuildSilhouette(const Scene& scene, C3DObjectRaw* raw) {
    for (std::size_t i = 0; i < scene.objects.size(); ++i) {
        const SceneObject& object = scene.objects[i];
        const ScenePicture& p = object.picture;
        const u32 mesh = static_cast<u32>(i);
        if (Failed(raw->AddMeshes(1, PRIMITIVE_TRIANGLE_LIST, CULL_NONE, 0, 0, 0, object.name.c_str())) ||
            Failed(raw->SetMeshTexture(mesh, p.texture.c_str(), CREATE_SHARED, TextureFlagsOf(p.texture))))
            return false;
        // An item size of 80×60 gives the rect {-40, -30, 40, 30}, whatever the picture's own
        // size.
        const f32 w = object.itemSize[0] / 2.0f, h = object.itemSize[1] / 2.0f;
        const f32 rect[4] = {-w, -h, w, h};
        const f32 uv[4] = {0.0f, 0.0f, f32(p.content[0]) / f32(p.size[0]), f32(p.content[1]) / f32(p.size[1])};
        if (!AddQuad(raw, mesh, rect, 0.0f, kWhite, uv)) return false;
    }
    return FinishModel(raw);
}

// A track's index in tracks is passed as its animation type, and empty tracks are skipped.
// WriteScene calls this only for the scenery set, which it later hands to WriteAnimationFile.
bool AddAnimations(const Scene& scene, C3DObjectRaw* raw, std::string* error) {
    for (std::size_t i = 0; i < scene.objects.size(); ++i) {
        for (u32 type = 0; type < scene.objects[i].tracks.size(); ++type) {
            const std::vector<ValueFrame>& frames = scene.objects[i].tracks[type];
            if (!frames.empty() && !SetValueAnimation(raw, static_cast<u32>(i), type, frames, error)) {
                *error = scene.objects[i].name + ": " + *error;
                return false;
            }
        }
    }
    return true;
}

// The release file's body, and whether it reads back as written.
bool EncodeRelease(const Scene& scene, std::string* bytes, std::string* problem) {
    // A growable stream with no memory given to it, so the body may be any length.
    CStream_Static out(STREAM_WRITE | STREAM_NO_BUFFER | STREAM_GROWABLE, nullptr, 0);
    if (Failed(out.Open()) || !WriteSceneRelease(&out, scene.kind, scene.release)) {
        *problem = "cannot be encoded";
        return false;
    }
    // The reader runs over the very bytes that are later written as the file's body.
    bytes->assign(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
    CStream_Static in(STREAM_READ, bytes->data(), static_cast<u32>(bytes->size()));
    SceneRelease back;
    if (Failed(in.Open()) || !ReadSceneRelease(&in, scene.kind, &back, problem)) {
        *problem = "does not read back: " + *problem;
        return false;
    }
    // BuildModel reads release record i for object i, so the counts must match before any mesh is
    // built.
    if (back.part.m_aObjects.size() != scene.objects.size()) {
        *problem = "does not read back: another object count";
        return false;
    }
    return true;
}

// A model file, written beside its target until every file of the scene is whole.
struct Output {
    std::string path;
    std::unique_ptr<CAtomicFile> file;
};

Output MakeOutput(const std::string& outDir, const Scene& scene, const char* suffix) {
    Output o;
    o.path = (std::filesystem::path(outDir) / SceneFileName(scene.screen, suffix)).string();
    o.file = std::make_unique<CAtomicFile>(FromUtf8(o.path).c_str());
    return o;
}

}  // namespace

// Returns false at the first step that fails, with *error naming the target path of the file
// concerned. The release body is encoded and checked before any Output is created.
bool WriteScene(const Scene& scene, const std::string& outDir, const std::string& magic, std::string* error) {
    const std::string releasePath = (std::filesystem::path(outDir) / SceneFileName(scene.screen, ".raw")).string();
    std::string body, problem;
    if (!EncodeRelease(scene, &body, &problem)) {
        *error = releasePath + ": " + problem;
        return false;
    }

    C3DObjectRaw scenery(&g_Context), collision(&g_Context), silhouette(&g_Context);
    Output model = MakeOutput(outDir, scene, ".obj.3dx");
    Output animation = MakeOutput(outDir, scene, ".ani.3dx");
    Output hits = MakeOutput(outDir, scene, ".col.3dx");
    Output items = MakeOutput(outDir, scene, ".sil.3dx");
    // The collision and silhouette Outputs are made for every kind, but they are saved, checked
    // and committed only when these flags hold.
    const bool withCollision = HasCollisionModel(scene.kind);
    const bool withSilhouette = HasSilhouette(scene.kind);
    if (!BuildModel(scene, false, &scenery) || (withCollision && !BuildModel(scene, true, &collision))) {
        *error = model.path + ": the meshes cannot be built";
        return false;
    }
    if (withSilhouette && !BuildSilhouette(scene, &silhouette)) {
        *error = items.path + ": the meshes cannot be built";
        return false;
    }
    // Runs after BuildModel, so every object's mesh already exists. A failure here is reported
    // against the .ani path.
    if (!AddAnimations(scene, &scenery, &problem)) {
        *error = animation.path + ": " + problem;
        return false;
    }
    const auto save = [&](Output& o, C3DObjectRaw& raw) {
        // Cleared so that the message carries only what the save itself left in errno.
        errno = 0;
        if (Succeeded(raw.SaveToFile(o.file->GetTempPath(), kModelParts))) return true;
        *error = vasktool::FileMessage("write", o.path, errno);
        return false;
    };
    // The first failed save stops the rest, and only the files this kind has are saved.
    if (!save(model, scenery) || (withCollision && !save(hits, collision)) ||
        (withSilhouette && !save(items, silhouette)))
        return false;
    errno = 0;
    if (!WriteAnimationFile(scenery, animation.file.get())) {
        *error = vasktool::FileMessage("write", animation.path, animation.file->GetError() ? animation.file->GetError() : errno);
        return false;
    }
    const u32 objects = static_cast<u32>(scene.objects.size());
    // Each file is read back from its temporary path, and the animation check is given the object
    // count. Whichever check fails, the message names the .obj path.
    const bool readBack = CheckModelFile(&g_Context, scenery, model.file->GetTempPath()) &&
                          (!withCollision || CheckModelFile(&g_Context, collision, hits.file->GetTempPath())) &&
                          (!withSilhouette || CheckModelFile(&g_Context, silhouette, items.file->GetTempPath())) &&
                          CheckAnimationFile(&g_Context, objects, animation.file->GetTempPath());
    if (!readBack) {
        *error = model.path + ": the models do not read back";
        return false;
    }
    // the release file last: a scene whose models did not make it keeps its old one
    for (Output* o : {&model, &animation, &hits, &items}) {
        // Skips the outputs this kind never built. Commits run in list order, so a failed commit
        // leaves the files before it already committed.
        if ((o == &hits && !withCollision) || (o == &items && !withSilhouette)) continue;
        if (Failed(o->file->Commit())) {
            *error = vasktool::FileMessage("write", o->path, o->file->GetError());
            return false;
        }
    }
    // WriteRawFile is given the magic and this writer, which writes the whole encoded body as one
    // block.
    const auto write = [&](CStream* stream) { return stream->Write(body.data(), 1, static_cast<u32>(body.size())); };
    return WriteRawFile(releasePath, magic, write, error);
}
