// vask-model: builds a model from a short description and writes it as a
// ".3dx" file (kind 32, every part present) through the engine's own writer,
// and its animations as an ".ani.3dx" file. Both are read back to check them.
//
//   vask-model DESCRIPTION OUT.3dx [--ani OUT.ani.3dx]
//
// Exit status: 0 success, 1 a problem in the description or a failed read or
// write, 2 usage errors. The description language is in ModelDescription.h.
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "ModelDescription.h"
#include "ModelFiles.h"
#include "ToolArgs.h"
#include "VaskUtils/AtomicFile.h"
#include "VaskUtils/Path.h"
#include "VaskUtils/UtilsString.h"

namespace {

using vasktool::EXIT_PROBLEM;

const char kUsage[] =
    "usage: vask-model DESCRIPTION OUT.3dx [--ani OUT.ani.3dx]\n"
    "\n"
    "Builds the model of a description (see data/models/demo.model) into OUT.3dx\n"
    "and, with --ani, its animations into OUT.ani.3dx; both are read back.\n"
    "Exit status: 0 done, 1 a problem in the description or a file that cannot be\n"
    "read or written, 2 a wrong command line.\n";

vasktool::CToolArgs g_Args("vask-model", kUsage);

int Problem(const std::string& text) { return g_Args.Problem(text); }

}  // namespace

int main(int argc, char** argv) {
    g_Args.Parse(argc, argv, 1, {{"--ani", true}});
    if (const int answer = g_Args.Answer(); answer >= 0) return answer;
    const std::vector<std::string>& files = g_Args.Positional();
    if (files.size() < 2) return g_Args.Usage(files.empty() ? "missing DESCRIPTION and OUT.3dx" : "missing OUT.3dx");
    if (files.size() > 2) return g_Args.Usage("unexpected argument " + vasktool::Printable(files[2]));
    const std::string& description = files[0];
    const std::string& model = files[1];
    const std::string animation = g_Args.Value("--ani");
    if (g_Args.Has("--ani") && animation.empty()) return g_Args.Usage("--ani needs a file name");
    const std::u16string modelPath = FromUtf8(model);
    if (!IsModelName(modelPath.c_str())) return Problem(model + ": the model name must end in .3dx");

    std::string text, error;
    if (!vasktool::ReadInputFile(description, &text, &error)) return Problem(error);

    // a zeroed context is all the raw mesh and the modifiers need
    static WorldContext context{};
    C3DObjectRaw raw(&context);
    if (!BuildModel(text, &raw, &error))
        return Problem(description + (error[0] >= '0' && error[0] <= '9' ? ":" : ": ") + error);

    // both files are written and read back beside their targets, and take
    // their names only when both are whole
    CAtomicFile modelFile(modelPath.c_str());
    errno = 0;
    if (Failed(raw.SaveToFile(modelFile.GetTempPath(), MODEL_ALL)))
        return g_Args.FileProblem("write", model, errno);
    const std::u16string aniPath = FromUtf8(animation);
    CAtomicFile aniFile(aniPath.c_str());
    errno = 0;
    if (!animation.empty() && !WriteAnimationFile(raw, &aniFile))
        return g_Args.FileProblem("write", animation, aniFile.GetError() ? aniFile.GetError() : errno);

    if (!CheckModelFile(&context, raw, modelFile.GetTempPath())) return Problem(model + " does not read back");
    if (!animation.empty() && !CheckAnimationFile(&context, raw.m_pData->m_nMeshCount, aniFile.GetTempPath()))
        return Problem(animation + " does not read back");
    if (!animation.empty() && Failed(aniFile.Commit()))
        return g_Args.FileProblem("write", animation, aniFile.GetError());
    if (Failed(modelFile.Commit())) return g_Args.FileProblem("write", model, modelFile.GetError());
    std::printf("%s: %u meshes, %u vertices\n", model.c_str(), raw.m_pData->m_nMeshCount,
                raw.m_pData->m_nVertexCount);
    return 0;
}
