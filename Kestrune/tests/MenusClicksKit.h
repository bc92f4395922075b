#pragma once
// What the menu tests give a world that was never loaded: an audio and a
// network engine that do nothing, the managers the menus read and write,
// a world that notes the actions the menus call instead of running them, and
// menus that note the dialogs they open and the clicks they play.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Kestrune/interface/Menus.h"
#include "Kestrune/world/KestruneWorld.h"
#include "Vask3D/AudioEngine.h"
#include "Vask3D/Module.h"
#include "Vask3D_ToolBox/BrightnessManager.h"
#include "Vask3D_ToolBox/MusicManager.h"
#include "Vask3D_ToolBox/SoundsManager.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "VaskUtils/UtilsString.h"

namespace menustest {

class CIdleModule : public CModule {
public:
    Result Load(HWND) override { return ERR_OK; }
    Result Unload() override { return ERR_OK; }
};

// An audio engine that makes no sounds: the managers see an engine of the
// audio kind without a sound device.
class CIdleAudioEngine : public CAudioEngine {
public:
    explicit CIdleAudioEngine(WorldContext* context) : CAudioEngine(context) {}
    CAudioObject* CreateAudioObject(u32, u32) override { return nullptr; }
    Result DestroyAudioObject(CAudioObject* object) override { return object ? 0 : ERR_FAIL; }
};

// Owns the parts and takes them back from the world before it goes: declare
// it after the world. Languages 0 and 1 are available, 0 is current.
struct WorldParts {
    WorldParts(CKestruneWorld& w, bool withAudio) : world(w) {
        music = std::make_unique<CMusicManager>(w.m_pContext);
        sounds = std::make_unique<CSoundsManager>(w.m_pContext);
        brightness = std::make_unique<CBrightnessManager>(w.m_pContext);
        strings = std::make_unique<CStringsManager>(w.m_pContext);
        strings->m_aAvailable[0] = strings->m_aAvailable[1] = 1;
        strings->m_nAvailableCount = 2;
        strings->m_nLanguage = 0;
        if (withAudio) w.m_pAudioEngine = &audio;
        w.m_pNetworkEngine = &network;
        w.m_pMusicManager = music.get();
        w.m_pSoundsManager = sounds.get();
        w.m_pBrightnessManager = brightness.get();
        w.m_pStringsManager = strings.get();
    }
    ~WorldParts() {
        world.m_pAudioEngine = nullptr;
        world.m_pNetworkEngine = nullptr;
        world.m_pMusicManager = nullptr;
        world.m_pSoundsManager = nullptr;
        world.m_pBrightnessManager = nullptr;
        world.m_pStringsManager = nullptr;
    }
    CKestruneWorld& world;
    CIdleAudioEngine audio{world.m_pContext};
    CIdleModule network;
    std::unique_ptr<CMusicManager> music;
    std::unique_ptr<CSoundsManager> sounds;
    std::unique_ptr<CBrightnessManager> brightness;
    std::unique_ptr<CStringsManager> strings;
};

inline std::string Number(f32 v) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.2f", static_cast<double>(v));
    return text;
}

// A world whose actions are noted, in order, rather than run.
class CRecordingWorld : public CKestruneWorld {
public:
    Result NewGame() override { return Note("NewGame"); }
    Result ContinueGame() override { return Note("ContinueGame"); }
    Result ClearProfile(u32 slot, bool clearName) override {
        return Note("ClearProfile " + std::to_string(slot) + " " + std::to_string(clearName));
    }
    Result ShowHelp(u32 argument) override { return Note("ShowHelp " + std::to_string(argument)); }
    Result ReturnToMainMenu() override { return Note("ReturnToMainMenu"); }
    void Quit() override { Note("Quit"); }
    void ChangeLanguage(u32 language) override { Note("ChangeLanguage " + std::to_string(language)); }
    void RequestOpenUrl(const char16_t* url) override {
        Note(url ? "RequestOpenUrl \"" + ToUtf8(url) + "\"" : "RequestOpenUrl null");
    }
    void SetSoundVolume(f32 volume) override { Note("SetSoundVolume " + Number(volume)); }
    void SetMusicVolume(f32 volume, bool stopAtZero) override {
        Note("SetMusicVolume " + Number(volume) + " " + std::to_string(stopAtZero));
    }
    void CloseToMainMenu() override { Note("CloseToMainMenu"); }
    void OpenInGameMenu() override { Note("OpenInGameMenu"); }
    void ResumePlaying() override { Note("ResumePlaying"); }
    Result RecreateWindow(const char16_t* className, const char16_t* title, u8 fullScreen, u8 hasMenu) override {
        Note("RecreateWindow " + ToUtf8(className) + " " + ToUtf8(title) + " " + std::to_string(fullScreen) + " " +
             std::to_string(hasMenu));
        return recreateResult;
    }

    std::vector<std::string> calls;
    Result recreateResult = ERR_OK;

private:
    Result Note(const std::string& call) {
        calls.push_back(call);
        return ERR_FAIL;
    }
};

// Menus that note every dialog they open and every click sound.
class CRecordingMenus : public CMenus {
public:
    using CMenus::CMenus;
    void OpenDialog(i32 dialog, u32 parameter) override {
        opened.push_back(dialog);
        CMenus::OpenDialog(dialog, parameter);
    }
    void PlayClickSound() override { ++clickSounds; }

    std::vector<i32> opened;
    u32 clickSounds = 0;
};

// The recording world with its parts and recording menus on it, a dialog open.
struct RecordingSetup {
    RecordingSetup(i32 dialog, bool withAudio) : parts(world, withAudio), menus(world.m_pContext) {
        menus.m_nDialog = dialog;
    }
    CRecordingWorld world;
    WorldParts parts;
    CRecordingMenus menus;
};

}  // namespace menustest
