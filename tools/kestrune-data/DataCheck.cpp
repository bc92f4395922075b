#include "DataCheck.h"

#include <cstdio>
#include <vector>

#include "EmbeddedParams.h"
#include "Kestrune/GameLog.h"
#include "Kestrune/KestruneWorld.h"
#include "KestruneFormats/ConstructFile.h"
#include "KestruneFormats/ScreenTypes.h"
#include "MemoryRenderer.h"
#include "RawOutput.h"
#include "SceneFiles.h"
#include "Vask3D/3DObjectRaw.h"
#include "Vask3D/RegisterModules.h"
#include "Vask3D_ToolBox/MusicManager.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "VaskAudio/AudioEngineDX81.h"
#include "VaskUtils/Format.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/Path.h"
#include "VaskUtils/UtilsString.h"

namespace {

constexpr char16_t kDataFolder[] = u"Data_full_Win32/";
constexpr u16 kRendererId = 2;
constexpr u16 kAudioId = 2;
constexpr u16 kNoInput = 0;
constexpr u16 kNoNetwork = 0;

// The player's options stay as they are: a check is not a game.
class CCheckWorld : public CKestruneWorld {
public:
    Result SaveOptions() override { return ERR_OK; }
};

class CCheckRenderer : public memrender::CMemoryEngine {
public:
    using CMemoryEngine::CMemoryEngine;
    ~CCheckRenderer() override { delete m_pCamera; }
};

CModule* CreateCheckRenderer(WorldContext* context) { return new CCheckRenderer(context); }

bool FileExists(const std::u16string& path) {
    std::FILE* file = OpenFile(path.c_str(), "rb");
    if (file) std::fclose(file);
    return file != nullptr;
}

void RecordLine(const char16_t* line, void* user) {
    static_cast<std::vector<std::u16string>*>(user)->push_back(line);
}

// The game's failure lines start with "#"; progress lines do not.
std::u16string FirstFailure(const std::vector<std::u16string>& lines) {
    for (const std::u16string& line : lines) {
        if (!line.empty() && line[0] == u'#') {
            std::u16string text = line;
            while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r')) text.pop_back();
            return text;
        }
    }
    return {};
}

// A resource of the game's raw folder, named as the game names it: behind
// the data path for loose files, by its entry name in the archives.
std::u16string RawName(CKestruneWorld& world, const std::string& file) {
    std::u16string name = world.GetGameData()->m_szRawFolderPrefix;
    if (ResourceStreamSource(world.m_nResourceMode) == RESOURCE_SOURCE_FILE) name = world.m_pContext->m_szDataPath + name;
    return name + FromUtf8(file);
}

bool Refuse(std::u16string* failure, const std::u16string& text) {
    *failure = text;
    return false;
}

std::u16string Missing(const std::u16string& name) { return u"Missing file: " + name; }

// The models of a scene: one subset per object in each.
bool CheckSceneModels(CKestruneWorld& world, const std::string& screen, SceneKind kind, u32 objects,
                      std::u16string* failure) {
    WorldContext* ctx = world.m_pContext;
    for (const char* suffix : {".obj.3dx", ".col.3dx", ".sil.3dx"}) {
        if (suffix[1] == 'c' && !HasCollisionModel(kind)) continue;
        if (suffix[1] == 's' && !HasSilhouette(kind)) continue;
        const std::u16string name = RawName(world, SceneFileName(screen, suffix));
        ResourceStream stream(world.OpenResourceStream(name.c_str(), 0));
        if (!stream) return Refuse(failure, Missing(name));
        C3DObjectRaw raw(ctx);
        const bool read = Succeeded(raw.ReadStream(stream.get()));
        const u32 meshes = read ? raw.m_pData->m_nMeshCount : 0;
        raw.Release();
        if (!read) return Refuse(failure, name + u": not a readable model");
        if (meshes != objects)
            return Refuse(failure, name + u": " + FromUtf8(std::to_string(meshes)) + u" subsets for " +
                                       FromUtf8(std::to_string(objects)) + u" objects");
    }
    const std::u16string name = RawName(world, SceneFileName(screen, ".ani.3dx"));
    ResourceStream stream(world.OpenResourceStream(name.c_str(), 0));
    if (!stream) return Refuse(failure, Missing(name));
    std::vector<C3DObjectModifier*> table(std::size_t(objects) * MODIFIER_TYPE_COUNT);
    const bool read = Succeeded(ReadAnimationStream(stream.get(), ctx, objects, table.data()));
    for (C3DObjectModifier* m : table) DestroyObjectModifier(m);
    if (!read) return Refuse(failure, name + u": not an animation file for " + FromUtf8(std::to_string(objects)) + u" objects");
    return true;
}

// The scenes the construction file names: its find-the-objects levels.
bool ConstructionScenes(CKestruneWorld& world, const std::string& magic,
                        std::vector<std::pair<std::string, SceneKind>>* scenes, std::u16string* failure) {
    const std::u16string name = RawName(world, "_construct.raw");
    ResourceStream stream(world.OpenRawStream(name.c_str(), RAW_FILE_VERSION, magic.c_str(), 0));
    if (!stream) return Refuse(failure, Missing(name));
    ConstructFile construct;
    if (Failed(ReadConstructFile(stream.get(), &construct))) return Refuse(failure, name + u": damaged");
    for (std::size_t i = 0; i < construct.m_aLevelTypes.size(); ++i) {
        if (construct.m_aLevelTypes[i] == SCREEN_TYPE_LEVEL_ZUB)
            scenes->emplace_back("level_" + std::to_string(i), SceneKind::FindLevel);
    }
    return true;
}

// Each scene's release file through the format library, then its models.
bool CheckScenes(CKestruneWorld& world, const std::string& magic, std::u16string* failure) {
    std::vector<std::pair<std::string, SceneKind>> scenes;
    for (const std::string& screen : GameScenes()) {
        SceneKind kind = SceneKind::Menu;
        SceneKindOf(screen, &kind);
        scenes.emplace_back(screen, kind);
    }
    if (!ConstructionScenes(world, magic, &scenes, failure)) return false;
    for (const auto& [screen, kind] : scenes) {
        const std::u16string name = RawName(world, SceneFileName(screen, ".raw"));
        ResourceStream stream(world.OpenRawStream(name.c_str(), RAW_FILE_VERSION, magic.c_str(), 0));
        if (!stream) return Refuse(failure, Missing(name));
        SceneRelease release;
        std::string problem;
        if (!ReadSceneRelease(stream.get(), kind, &release, &problem)) return Refuse(failure, name + u": " + FromUtf8(problem));
        if (!CheckSceneModels(world, screen, kind, release.part.m_header.m_nObjectCount, failure)) return false;
    }
    return true;
}

}  // namespace

bool CheckGameFolder(const std::string& gameDir, std::string* failure) {
    CParameters_Keyed worldParams{g_WorldParamsBlock, g_WorldParamsBlock_Size, VASK_SCRAMBLE_KEY};
    CParameters_Keyed gameParams{g_GameParamsBlock, g_GameParamsBlock_Size, VASK_SCRAMBLE_KEY};
    const std::u16string appName = GameAppName();
    if (appName.empty()) {
        *failure = "the game parameters name no APP_NAME";
        return false;
    }
    std::u16string dataPath = FromUtf8(gameDir);
    if (!dataPath.empty() && dataPath.back() != u'/') dataPath += u'/';
    dataPath += kDataFolder;
    char16_t packPath[MAX_PATH_UNITS];
    FormatString(packPath, u"%s%s_full_%s.pak", dataPath.c_str(), appName.c_str(), u"Win32");

    std::vector<std::u16string> lines;
    SetGameLogSink(&RecordLine, &lines);
    CCheckWorld world;
    WorldContext* ctx = world.m_pContext;
    world.m_nPlatform = PLATFORM_WIN32;
    Result result = world.SetParameters(&worldParams, &gameParams, nullptr, packPath, 0, &PackerFindEntry, nullptr);
    if (!Failed(result)) {
        ModuleEntry* renderer = RegisterModule(MODULE_3D, ctx);
        ModuleEntry* audio = RegisterModule(MODULE_AUDIO, ctx);
        if (renderer && audio) {
            *renderer = {&RendererDescriptors[kRendererId], &CreateCheckRenderer, nullptr};
            *audio = {&AudioDescriptors[kAudioId], &CreateAudioEngineDX81, nullptr};
            result = ValidPlatform(kRendererId, kAudioId, kNoInput, kNoNetwork, ctx);
        } else {
            result = ERR_FAIL;
        }
    }
    if (!Failed(result)) {
        world.LoadOptions(appName.c_str(), dataPath.c_str(), 0, 0);
        result = world.Load(nullptr, 1024, 768, 32, 0, 0, 1, 1, dataPath.c_str(), 0xFFFF, 0xFFFF);
    }
    std::u16string lastError = ctx->m_szLastError;
    const std::u16string line = FirstFailure(lines);
    std::u16string sceneFailure;
    const bool scenesRead = Failed(result) || CheckScenes(world, ToUtf8(appName), &sceneFailure);
    // The music's own error text does not say which track is missing.
    if (Failed(result) && world.m_pMusicManager && world.m_pMusicManager->m_szTrack[0] &&
        !FileExists(dataPath + world.m_pMusicManager->m_szTrack)) {
        lastError += u": " + std::u16string(world.m_pMusicManager->m_szTrack);
    }
    world.Unload();
    SetGameLogSink(nullptr, nullptr);
    if (!scenesRead) {
        *failure = ToUtf8(sceneFailure);
        return false;
    }
    if (!Failed(result)) return true;
    std::u16string text = line;
    if (!lastError.empty() && line.find(lastError) == std::u16string::npos) {
        text += text.empty() ? lastError : u" (" + lastError + u")";
    }
    *failure = text.empty() ? "the load failed without a reason" : ToUtf8(text);
    return false;
}
