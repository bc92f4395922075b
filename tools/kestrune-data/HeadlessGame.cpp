/*
 * Loads the game world with no window. CHeadlessGame owns a CToolWorld that never saves. It
 * registers the memory renderer and, when asked, the DX81 audio engine, then runs the world's own
 * option and data load from the game folder's data subfolder. Game log lines are captured during
 * the load. On failure they are merged with the context's last error and, if the music track file
 * is missing, its name.
 */
#include "HeadlessGame.h"

#include <cstdio>
#include <vector>

#include "EmbeddedParams.h"
#include "Kestrune/game/GameLog.h"
#include "MemoryRenderer.h"
#include "RawOutput.h"
#include "Vask3D/RegisterModules.h"
#include "Vask3D_ToolBox/MusicManager.h"
#include "VaskAudio/AudioEngineDX81.h"
#include "VaskUtils/Format.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/Path.h"
#include "VaskUtils/UtilsString.h"

namespace {

// The folder under gameDir that holds the data and the pack file.
constexpr char16_t kDataFolder[] = u"Data_full_Win32/";
// Index into RendererDescriptors and AudioDescriptors. The zero ids tell ValidPlatform that there
// is no audio, input or network module.
constexpr u16 kRendererId = 2;
constexpr u16 kAudioId = 2;
constexpr u16 kNoAudio = 0;
constexpr u16 kNoInput = 0;
constexpr u16 kNoNetwork = 0;

class CToolRenderer : public memrender::CMemoryEngine {
public:
    using CMemoryEngine::CMemoryEngine;
    // The only addition to the memory engine: it deletes m_pCamera when destroyed.
    ~CToolRenderer() override { delete m_pCamera; }
};

CModule* CreateToolRenderer(WorldContext* context) { return new CToolRenderer(context); }

// Used only to tell whether the music track named after a failed load is missing.
bool FileExists(const std::u16string& path) {
    std::FILE* file = OpenFile(path.c_str(), "rb");
    if (file) std::fclose(file);
    return file != nullptr;
}

// Log sink callback. user is the vector passed to SetGameLogSink.
void RecordLine(const char16_t* line, void* user) {
    static_cast<std::vector<std::u16string>*>(user)->push_back(line);
}

// The game's failure lines start with "#"; progress lines do not.
std::u16string FirstFailure(const std::vector<std::u16string>& lines) {
    // Returns the first "#" line with trailing CR/LF removed, or empty when no line failed.
    for (const std::u16string& line : lines) {
        if (!line.empty() && line[0] == u'#') {
            std::u16string text = line;
            while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r')) text.pop_back();
            return text;
        }
    }
    return {};
}

}  // namespace

// The player's files stay as they are, and none of them steers a tool run:
// there is no save folder.
class CHeadlessGame::CToolWorld : public CKestruneWorld {
public:
    // Reports success without writing options, and fails every save-path request, so no save
    // folder is ever used.
    Result SaveOptions() override { return ERR_OK; }
    Result GetSavePath(const char16_t*, bool, std::u16string*, const char16_t*, const char16_t*) override {
        return ERR_FAIL;
    }
};

CHeadlessGame::CHeadlessGame(bool withAudio) : m_pWorld(new CToolWorld), m_bWithAudio(withAudio) {}

// The world is unloaded before it is deleted.
CHeadlessGame::~CHeadlessGame() {
    m_pWorld->Unload();
    delete m_pWorld;
}

CKestruneWorld& CHeadlessGame::World() { return *m_pWorld; }

bool CHeadlessGame::Load(const std::string& gameDir, std::string* failure) {
    CParameters_Keyed worldParams{g_WorldParamsBlock, g_WorldParamsBlock_Size, VASK_SCRAMBLE_KEY};
    CParameters_Keyed gameParams{g_GameParamsBlock, g_GameParamsBlock_Size, VASK_SCRAMBLE_KEY};
    const std::u16string appName = GameAppName();
    // APP_NAME names both the pack file and the options, so the load cannot start without it.
    if (appName.empty()) {
        *failure = "the game parameters name no APP_NAME";
        return false;
    }
    std::u16string dataPath = FromUtf8(gameDir);
    // Adds a slash if needed, so "game" and "game/" both give "game/Data_full_Win32/". With app
    // name N the pack is "game/Data_full_Win32/N_full_Win32.pak".
    if (!dataPath.empty() && dataPath.back() != u'/') dataPath += u'/';
    dataPath += kDataFolder;
    char16_t packPath[MAX_PATH_UNITS];
    FormatString(packPath, u"%s%s_full_%s.pak", dataPath.c_str(), appName.c_str(), u"Win32");

    std::vector<std::u16string> lines;
    // The sink is cleared again before Load returns, so the logger never keeps a pointer to the
    // local vector.
    SetGameLogSink(&RecordLine, &lines);
    CKestruneWorld& world = *m_pWorld;
    WorldContext* ctx = world.m_pContext;
    world.m_nPlatform = PLATFORM_WIN32;
    Result result = world.SetParameters(&worldParams, &gameParams, nullptr, packPath, 0, &PackerFindEntry, nullptr);
    if (!Failed(result)) {
        ModuleEntry* renderer = RegisterModule(MODULE_3D, ctx);
        ModuleEntry* audio = m_bWithAudio ? RegisterModule(MODULE_AUDIO, ctx) : nullptr;
        // The renderer slot is required, and the audio slot only when audio was asked for; a
        // missing slot fails the load.
        if (renderer && (audio || !m_bWithAudio)) {
            *renderer = {&RendererDescriptors[kRendererId], &CreateToolRenderer, nullptr};
            if (audio) *audio = {&AudioDescriptors[kAudioId], &CreateAudioEngineDX81, nullptr};
            result = ValidPlatform(kRendererId, m_bWithAudio ? kAudioId : kNoAudio, kNoInput, kNoNetwork, ctx);
        } else {
            result = ERR_FAIL;
        }
    }
    if (!Failed(result)) {
        world.LoadOptions(appName.c_str(), dataPath.c_str(), 0, 0);
        // The display size of 1024 x 768 matches the design size the demo manifest places points
        // on.
        result = world.Load(nullptr, 1024, 768, 32, 0, 0, 1, 1, dataPath.c_str(), 0xFFFF, 0xFFFF);
    }
    SetGameLogSink(nullptr, nullptr);
    if (!Failed(result)) return true;

    std::u16string lastError = ctx->m_szLastError;
    // The music's own error text does not say which track is missing.
    if (world.m_pMusicManager && world.m_pMusicManager->m_szTrack[0] &&
        !FileExists(dataPath + world.m_pMusicManager->m_szTrack)) {
        lastError += u": " + std::u16string(world.m_pMusicManager->m_szTrack);
    }
    std::u16string text = FirstFailure(lines);
    // lastError is added only if the log line does not already contain it. For example, "#x" with
    // "y" gives "#x (y)".
    if (!lastError.empty() && text.find(lastError) == std::u16string::npos) {
        text += text.empty() ? lastError : u" (" + lastError + u")";
    }
    *failure = text.empty() ? "the load failed without a reason" : ToUtf8(text);
    return false;
}
