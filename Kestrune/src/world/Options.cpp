// The per-user save folder, the options file and the developer file.
#include <algorithm>
#include <cstdlib>

#include "Kestrune/world/KestruneWorld.h"
#include "KestruneFormats/OptionsFile.h"
#include "KestruneFormats/PrefetchFile.h"
#include "KestruneFormats/SaveFile.h"
#include "Vask3D_ToolBox/BrightnessManager.h"
#include "Vask3D_ToolBox/MusicManager.h"
#include "Vask3D_ToolBox/SoundsManager.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "VaskUtils/AtomicFile.h"
#include "VaskUtils/Path.h"
#include "VaskUtils/UtilsString.h"

namespace {

// Only the tail of the options file's name: GetSavePath puts the folder, the game name and
// kSaveVersion in front of it.
constexpr char16_t kOptionsFile[] = u"options.sav";
// Sits between the game name and the file name, so for a game name "Demo" the options file is
// called "Demo.v2.5.options.sav".
constexpr char16_t kSaveVersion[] = u".v2.5.";

// A variable that is set but empty counts as unset, so SaveRoot moves on to the next candidate
// instead of building a path from an empty root.
const char* NonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// Where the per-user folders live; empty when the environment names none.
std::u16string SaveRoot() {
    // The first non-empty variable wins, in this order: APPDATA, then XDG_DATA_HOME, then HOME.
    // For example, with only HOME=/home/p set, the root is "/home/p/.local/share".
    if (const char* appData = NonEmptyEnv("APPDATA")) return FromUtf8(appData);
    if (const char* xdg = NonEmptyEnv("XDG_DATA_HOME")) return FromUtf8(xdg);
    if (const char* home = NonEmptyEnv("HOME")) return FromUtf8(home) + u"/.local/share";
    return {};
}

// The profile names and the web account, which the options file and the game
// data both hold.
void CopyNamesAndAccount(const GameData& data, OptionsFile* options) {
    // This copies the same fields as the overload below but in the opposite direction, and
    // LoadOptions uses both around ReadOptions. A field added to one overload must be added to the
    // other, or it is lost on load or on save.
    for (u32 i = 0; i < PROFILE_COUNT; ++i) StringCopy(options->m_aProfileNames[i], data.m_aProfileNames[i]);
    options->m_bWebRegistered = data.m_bWebRegistered;
    StringCopy(options->m_szWebLogin, data.m_szWebLogin);
    StringCopy(options->m_szWebPassword, data.m_szWebPassword);
    StringCopy(options->m_szWebEmail, data.m_szWebEmail);
}

// Mirror of the overload above: from the options file back into the game data.
void CopyNamesAndAccount(const OptionsFile& options, GameData* data) {
    for (u32 i = 0; i < PROFILE_COUNT; ++i) StringCopy(data->m_aProfileNames[i], options.m_aProfileNames[i]);
    data->m_bWebRegistered = options.m_bWebRegistered;
    StringCopy(data->m_szWebLogin, options.m_szWebLogin);
    StringCopy(data->m_szWebPassword, options.m_szWebPassword);
    StringCopy(data->m_szWebEmail, options.m_szWebEmail);
}

}  // namespace

Result CKestruneWorld::CreateDirectories(const char16_t* path) {
    // A null or empty path fails before the file system is touched.
    if (!path || !*path) return ERR_FAIL;
    // Only a zero return from MakeFolders counts as success; any other value becomes ERR_FAIL.
    return MakeFolders(NativePath(path)) == 0 ? ERR_OK : ERR_FAIL;
}

Result CKestruneWorld::GetSavePath(const char16_t* fileName, bool create, std::u16string* out,
                                   const char16_t* gameName, const char16_t* subFolder) {
    const std::u16string root = SaveRoot();
    if (root.empty()) return ERR_FAIL;
    // A null or empty subFolder falls back to gameName. For example, root "/h", m_szGameName "K"
    // and gameName "Demo" give the folder "/h/K Demo/".
    std::u16string folder = root + u"/" + m_szGameName + u" " + (subFolder && *subFolder ? subFolder : gameName) + u"/";
    // Folders are created only when asked; both callers in this file pass false.
    if (create && Failed(CreateDirectories(folder.c_str()))) return ERR_FAIL;
    *out = folder + gameName + kSaveVersion + fileName;
    return ERR_OK;
}

Result CKestruneWorld::ReadProfileName(char16_t* name, CStream* stream) {
    // The record is zeroed, and its one extra unit keeps it terminated when the read fills the
    // first OPTIONS_NAME_UNITS.
    char16_t record[OPTIONS_NAME_UNITS + 1] = {};
    if (Failed(ReadProfileNameRecord(stream, record))) return ERR_FAIL;
    // The name is cut to PROFILE_NAME_UNITS, so the caller's buffer needs at least that many
    // units.
    StringCopy(name, PROFILE_NAME_UNITS, record);
    return ERR_OK;
}

Result CKestruneWorld::WriteProfileName(const char16_t* name, CStream* stream) {
    return WriteProfileNameRecord(stream, name);
}

Result CKestruneWorld::LoadPrefetchParams() {
    u8* flags = GetGameData()->m_abFlags;
    // This is the default: when the prefetch file is missing or unreadable, the flag stays on.
    flags[GAME_DATA_PREFETCH6] = 1;
    const std::u16string path = std::u16string(m_pContext->m_szDataPath) + PREFETCH_FILE_NAME;
    CStream_File stream(STREAM_READ, path.c_str());
    Result result = ERR_FAIL;
    // A missing file returns ERR_FAIL. A file that opens but does not parse still returns ERR_OK
    // and keeps the defaults.
    if (!Failed(stream.Open())) {
        result = ERR_OK;
        PrefetchFile prefetch;
        if (!Failed(ReadPrefetch(&stream, &prefetch))) {
            flags[GAME_DATA_DEVELOPER] = prefetch.m_bDeveloper;
            flags[GAME_DATA_WEB_ENABLED] = prefetch.m_bWebEnabled;
            flags[GAME_DATA_PREFETCH6] = prefetch.m_bPrefetch6;
            m_bForceCharsetFont = prefetch.m_bForceCharsetFont;
        }
        stream.Close();
    }
    // Set after the read so it takes the final developer flag, whether that came from the file or
    // was left as it was.
    flags[GAME_DATA_DEBUG_OVERLAY] = flags[GAME_DATA_DEVELOPER];
    return result;
}

Result CKestruneWorld::LoadOptions(const char16_t* appName, const char16_t* dataPath, u32 flag1, u32 flag2) {
    if (!m_bHosted) SetupPaths(appName, dataPath, flag1, flag2);
    // Its result is ignored: the options load goes on with the defaults when the prefetch file
    // fails.
    LoadPrefetchParams();
    SetRawFolderPrefix();
    std::u16string path;
    if (Failed(GetSavePath(kOptionsFile, false, &path, m_szAppName, m_szSaveSubFolder))) return ERR_FAIL;
    // saves cut short by a crash or a power cut
    RemoveStaleTemporaries(path.substr(0, path.find_last_of(u'/') + 1).c_str());
    CStream_File stream(STREAM_READ, path.c_str());
    // A missing options file, as on a first run, fails here and leaves every current setting
    // untouched.
    if (Failed(stream.Open())) return ERR_FAIL;

    GameData* data = GetGameData();
    OptionsFile options;
    // The options are seeded with the current settings. Every field is copied back after the read,
    // so a field the read leaves alone keeps its current value rather than a default.
    options.m_bFullScreen = m_pContext->m_bFullScreen;
    options.m_nLanguage = m_nLanguage;
    options.m_nProfileSlot = data->m_nCurrentProfile;
    options.m_fMusicVolume = m_fMusicVolume;
    options.m_fSoundVolume = m_fSoundVolume;
    options.m_nBrightness = m_nBrightness;
    CopyNamesAndAccount(*data, &options);

    // The copy-back below happens whatever the read returns, and the caller gets the read's
    // result.
    const Result result = ReadOptions(&stream, &options);
    stream.Close();

    if (!m_bHosted) m_pContext->m_bFullScreen = options.m_bFullScreen;
    m_nLanguage = options.m_nLanguage;
    data->m_nCurrentProfile = options.m_nProfileSlot;
    m_fMusicVolume = options.m_fMusicVolume;
    m_fSoundVolume = options.m_fSoundVolume;
    m_nBrightness = options.m_nBrightness;
    CopyNamesAndAccount(options, data);
    return result;
}

Result CKestruneWorld::GatherOptions(OptionsFile* options) const {
    // The strings and brightness managers are always required. The music and sound managers are
    // required only when an audio engine exists.
    if (!m_pStringsManager || !m_pBrightnessManager) return ERR_FAIL;
    if (m_pAudioEngine && (!m_pMusicManager || !m_pSoundsManager)) return ERR_FAIL;
    const GameData* data = GetGameData();
    options->m_bFullScreen = m_pContext->m_bFullScreen;
    options->m_nLanguage = m_pStringsManager->m_nLanguage;
    options->m_nProfileSlot = data->m_nCurrentProfile;
    // Without an audio engine both volumes are saved as 1.0.
    options->m_fMusicVolume = m_pAudioEngine ? m_pMusicManager->m_fVolume : 1.0f;
    options->m_fSoundVolume = m_pAudioEngine ? m_pSoundsManager->m_fVolume : 1.0f;
    // Brightness is capped at 255, so a manager value of 300 is saved as 255.
    options->m_nBrightness = std::min<u16>(m_pBrightnessManager->m_nBrightness, 0xFF);
    CopyNamesAndAccount(*data, options);
    return ERR_OK;
}

Result CKestruneWorld::SaveOptions() {
    std::u16string path;
    OptionsFile options;
    // Either failure returns before anything is written.
    if (Failed(GetSavePath(kOptionsFile, false, &path, m_szAppName, m_szSaveSubFolder)) ||
        Failed(GatherOptions(&options))) {
        return ERR_FAIL;
    }
    // The lambda holds options by reference; options lives until SavePlayerFile returns.
    return SavePlayerFile("options", path.c_str(),
                          [&options](CStream* stream) { return WriteOptions(stream, options); });
}

std::string CKestruneWorld::OptionsBytes() const {
    OptionsFile options;
    // Here an empty string stands for failure.
    if (Failed(GatherOptions(&options))) return {};
    return SaveBytes([&options](CStream* stream) { return WriteOptions(stream, options); });
}

Result CKestruneWorld::SaveState() {
    // After a failed load the player's files are left as they are.
    if (!m_bLoadCompleted) return ERR_FAIL;
    // The options result is kept so that the profile save below still runs.
    const Result options = SaveOptions();
    // The profile is saved even when the options could not be.
    const GameData* data = GetGameData();
    // Only story play has a profile to save; in any other mode the profile step counts as success.
    const Result profile = data->m_nPlayMode == PLAY_MODE_STORY ? SaveProfile(data->m_nCurrentProfile) : ERR_OK;
    // Both saves have been attempted by now; a failure in either makes the whole call fail.
    return Failed(options) || Failed(profile) ? ERR_FAIL : ERR_OK;
}
