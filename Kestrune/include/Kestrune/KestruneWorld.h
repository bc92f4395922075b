#pragma once
// The game world: a managed world that owns the game's data block. Its load,
// per-frame update and drawing grow with the game's objects and screens.
#include "Kestrune/GameData.h"
#include "Vask3D_ToolBox/ManagedWorld.h"

class CKestruneWorld : public CManagedWorld {
public:
    // Throws std::bad_alloc when the game data block cannot be allocated.
    CKestruneWorld();
    ~CKestruneWorld() override;

    // width/height: the window; virtualWidth/virtualHeight: 0xFFFF for the window size.
    Result Load(HWND window, u16 width, u16 height, u8 colorDepth, u8 fullScreen, u8 resizable,
                u8 vSync, u32 orientation, const char16_t* dataPath, u16 virtualWidth,
                u16 virtualHeight) override;
    Result Unload() override;
    Result OnMessage(const WorldMessage& message) override;
    Result Update() override;
    Result Draw() override;

    void SetSupportedOrientations(u32 mask) override;
    // Negative until the options file is read, so that the shell keeps its choice.
    Result LoadOptions(const char16_t* appName, const char16_t* dataPath, u32 flag1,
                       u32 flag2) override;
    Result SaveOptions() override;
    // String 1 of the game's table once the strings manager exists ("MISSING
    // GAME STRING !!!" with fewer than two strings); before that the
    // application name (the managed world's when null). Truncated to outSize units.
    Result GetWindowTitle(const char16_t* gameName, const char16_t* appName, char16_t* out,
                          u32 outSize) override;
    void OnMouseDown(f32 x, f32 y, u32 button) override;
    void OnMouseMove(f32 x, f32 y, u32 button) override;
    void OnMouseCancel() override;
    void OnMouseUp(f32 x, f32 y, u32 button) override;
    void OnPinch(f32 x1, f32 y1, f32 x2, f32 y2) override;
    void OnMouseWheel(f32 step) override;

    // The game's own load steps after the managed world's load, in their
    // order; the argument is not used. ERR_FAIL at the first failing step.
    virtual Result LoadWorld(u32 unused);

    // Loads the string tables of a language (LANGUAGE_NONE: the current one)
    // and has the shell retitle the window (world event 21).
    virtual Result LoadStringsFolder(u32 language);

    GameData* GetGameData() const { return m_pContext->m_pGameData; }

    // The player's language from the options file; LANGUAGE_NONE: not chosen.
    u32 m_nLanguage = 17;
    // The player's music and sound volumes from the options file, 0 to 1.
    f32 m_fMusicVolume = 1.0f;
    f32 m_fSoundVolume = 1.0f;

    // The player's brightness from the options file; 0xFFFF: not chosen.
    u16 m_nBrightness = 0xFFFF;
};
