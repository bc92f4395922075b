#pragma once
// Everything that covers the whole screen outside the scenes: the intro logos
// and splash screens, the dialog background, a level's extra background, the
// black fades, the abuse colour and the two loading indicators (small in the
// lower right corner, big in the centre). Positions are virtual units.
#include "Kestrune/game/GameData.h"
#include "Vask3D_ToolBox/ManagedObject.h"

class C3DObject;
class C3DTexture;

constexpr u32 LOGO_NONE = 4;

// Backdrop quads: the logo, the background, the extra background, the
// background drawn black for fades, and one that nothing draws.
enum BackdropQuad : u32 {
    BACKDROP_LOGO = 0,
    BACKDROP_BACKGROUND = 1,
    BACKDROP_EXTRA = 2,
    BACKDROP_BLACK = 3,
    BACKDROP_QUAD_COUNT = 5,
};

// Loading indicator quads.
enum LoadingQuad : u32 {
    LOADING_SMALL = 0,
    LOADING_BIG = 1,
};

class CBackground : public CManagedObject {
public:
    explicit CBackground(WorldContext* context) : CManagedObject(context) {}
    ~CBackground() override = default;

    Result Init() override;
    // Destroys both objects and the three textures.
    Result Release() override;

    // Checks that a named logo has a picture (localized or plain) in the
    // world's resource source, and, for splash k, looks for its loose file.
    Result CheckLogo(u32 logo, u8 splash, u8* found);
    // ERR_FAIL for an unnamed logo without splash, the logo already shown, or
    // once UnloadLogo ran.
    Result LoadLogo(u32 logo, u8 splash);
    // The logo texture is gone for the rest of the run.
    void UnloadLogo();
    // The logo quad in white; nothing once the logo texture is gone.
    void Draw() override;
    // Logo time += frame ratio; true once it is above the shown time.
    bool StepLogo();
    // As StepLogo, and the time starts again when it answers true.
    bool StepLogoAndRestart();
    // Ends the logo's time at the next step; ERR_FAIL so that the press goes on.
    Result SkipLogo(u32 state);
    void DrawAbuse();
    void DrawFade(u8 alpha);
    void DrawLoadingScreen();
    void DrawLayers(bool small, bool big, bool black, bool extra);
    // Mirrors each indicator that may be mirrored, by one draw of the world's random generator.
    void RandomizeLoading();
    Result Load_ExtraBackground(const char16_t* name);

    // "splashscreen_<k>_<width>x<height>.jpg" for the virtual size.
    void SplashName(char16_t* out, u32 outSize, u8 splash) const;

    f32 m_fLogoTime = 0.0f;
    C3DObject* m_pBackdrop = nullptr;
    C3DObject* m_pLoading = nullptr;
    u8 m_bSmallRandom = 1;
    u8 m_bBigRandom = 1;
    u32 m_nAbuseColor = 0xFFFF0000u;
    C3DTexture* m_pBackgroundTexture = nullptr;
    C3DTexture* m_pExtraTexture = nullptr;
    u32 m_nCurrentLogo = LOGO_NONE;
    C3DTexture* m_pLogoTexture = nullptr;
    f32 m_fLogoShownTime = 0.0f;
    u8 m_bSplash1 = 0;
    u8 m_bSplash2 = 0;
    // The picture in the extra texture; empty while it holds none.
    char16_t m_szExtraName[GAME_DATA_PATH_UNITS] = {};

private:
    GameData* Data() const { return m_pContext->m_pGameData; }
    u8 Source() const;
    u32 Language() const;
    // The logo's file name under "LOGO_TEXTURE_<name>"; false when it has none.
    bool LogoFileName(u32 logo, char16_t* out, u32 outSize) const;
    // The localized form of name when that exists in source, else name.
    const char16_t* PreferLocalized(u8 source, const char16_t* name, char16_t* localized) const;
    void SetIndicatorMirrored(u32 quad, bool mirrored);
    void RenderBackdrop(u32 quad, u32 colour);
};
