// vask-model: builds a model from a short description and writes it as a
// ".3dx" file (kind 32, every part present) through the engine's own writer,
// and its animations as an ".ani.3dx" file. Both are read back to check them.
//
//   vask-model DESCRIPTION OUT.3dx [--ani OUT.ani.3dx]
//
// Exit status: 0 success, 1 a problem in the description or a failed read or
// write, 2 usage errors. The description language is in ModelDescription.h.
#include <cstdio>
#include <string>
#include <vector>

#include "ModelDescription.h"
#include "VaskUtils/Path.h"
#include "VaskUtils/UtilsString.h"

namespace {

constexpr int kExitProblem = 1;
constexpr int kExitUsage = 2;

const char kUsage[] = "usage: vask-model DESCRIPTION OUT.3dx [--ani OUT.ani.3dx]\n";

int Problem(const std::string& text) {
    std::fprintf(stderr, "vask-model: %s\n", text.c_str());
    return kExitProblem;
}

// The animation file: one object per mesh, in mesh order.
bool WriteAnimations(const C3DObjectRaw& raw, const std::string& path) {
    const std::u16string wide = FromUtf8(path);
    CStream_File out(STREAM_WRITE, wide.c_str());
    if (Failed(out.Open())) return false;
    const std::vector<C3DObjectModifier*> table = ModifierTable(raw);
    const bool ok = Succeeded(WriteAnimationStream(&out, table.data(), raw.m_pData->m_nMeshCount));
    return Succeeded(out.Close()) && ok;
}

bool CheckAnimations(WorldContext* context, u32 objects, const std::string& path) {
    const std::u16string wide = FromUtf8(path);
    CStream_File in(STREAM_READ, wide.c_str());
    if (Failed(in.Open())) return false;
    std::vector<C3DObjectModifier*> table(std::size_t(objects) * MODIFIER_TYPE_COUNT);
    const bool ok = Succeeded(ReadAnimationStream(&in, context, objects, table.data()));
    for (C3DObjectModifier* m : table) DestroyObjectModifier(m);
    in.Close();
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string description, model, animation;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--ani" && i + 1 < args.size()) {
            animation = args[++i];
        } else if (!args[i].empty() && args[i][0] != '-' && description.empty()) {
            description = args[i];
        } else if (!args[i].empty() && args[i][0] != '-' && model.empty()) {
            model = args[i];
        } else {
            std::fprintf(stderr, "vask-model: unexpected argument %s\n%s", args[i].c_str(), kUsage);
            return kExitUsage;
        }
    }
    if (description.empty() || model.empty()) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    const std::u16string modelPath = FromUtf8(model);
    if (!IsModelName(modelPath.c_str())) return Problem(model + ": the model name must end in .3dx");

    std::string text;
    if (ReadWholeFile(FromUtf8(description).c_str(), &text) != FileReadResult::Ok) {
        return Problem("cannot read " + description);
    }

    // a zeroed context is all the raw mesh and the modifiers need
    static WorldContext context{};
    C3DObjectRaw raw(&context);
    std::string error;
    if (!BuildModel(text, &raw, &error)) return Problem(description + ":" + error);
    if (Failed(raw.SaveToFile(modelPath.c_str(), MODEL_ALL)))
        return Problem("cannot write " + model);
    if (!animation.empty() && !WriteAnimations(raw, animation))
        return Problem("cannot write " + animation);

    C3DObjectRaw back(&context);
    if (Failed(back.LoadFromFile(modelPath.c_str())) ||
        back.m_pData->m_nVertexCount != raw.m_pData->m_nVertexCount ||
        back.m_pData->m_nMeshCount != raw.m_pData->m_nMeshCount) {
        return Problem(model + " does not read back");
    }
    if (!animation.empty() && !CheckAnimations(&context, raw.m_pData->m_nMeshCount, animation))
        return Problem(animation + " does not read back");
    std::printf("%s: %u meshes, %u vertices\n", model.c_str(), raw.m_pData->m_nMeshCount,
                raw.m_pData->m_nVertexCount);
    return 0;
}
