/*
 * Owns the full-screen backdrop, the two loading indicators and their textures. Init builds the
 * backdrop as quads around the object's origin and moves that object to the screen centre. It
 * builds the indicators as scaled squares, loads the indicator, background and logo pictures, and
 * checks every named logo and splash before loading the first one it shows. The draw methods tint
 * one quad each through RenderBackdrop. StepLogo and SkipLogo measure how long a logo has been
 * shown. Load_ExtraBackground fills the extra quad's texture, preferring the external packer.
 * Release frees everything that Init created.
 */
#include "Kestrune/interface/Background.h"

#include "Kestrune/game/GameConstants.h"
#include "Kestrune/game/GameLog.h"
#include "Vask3D/3DObject.h"
#include "Vask3D/3DTexture.h"
#include "Vask3D/Random.h"
#include "Vask3D_ToolBox/AutoLoad.h"
#include "Vask3D_ToolBox/ManagedWorld.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/UtilsString.h"

namespace {

constexpr u32 kBackdropKinds = OBJECT_SCREEN | OBJECT_INDEX16 | OBJECT_DYNAMIC;  // 0x28010
constexpr u32 kBackdropRender = RENDER_TINT | RENDER_TEXTURE | RENDER_STATE_BLOCK | RENDER_COLOR_MATERIAL |
                                RENDER_ALPHA | RENDER_LIGHTS;                      // 0x20C29
constexpr u32 kLoadingKinds = OBJECT_SCREEN | OBJECT_INDEX16;                      // 0x8010
constexpr u32 kLoadingRender =
    RENDER_TEXTURE | RENDER_STATE_BLOCK | RENDER_COLOR_MATERIAL | RENDER_ALPHA | RENDER_LIGHTS;  // 0xC29
constexpr u32 kPictureFlags = 0x52;
constexpr u32 kLogoFlags = 100;
constexpr u32 kBlack = 0xFF000000u;
// An indicator is mirrored when RandomNext gives a value at or above the upper half of the 32-bit
// range.
constexpr u32 kMirrorThreshold = 0x80000000u;

// Corners top left, top right, bottom left, bottom right.
constexpr f32 kCornerX[4] = {-1.0f, 1.0f, -1.0f, 1.0f};
constexpr f32 kCornerY[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
constexpr f32 kUV[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
// Same corners as kUV with left and right swapped, so the picture shows flipped horizontally.
constexpr f32 kMirroredUV[4][2] = {{1, 0}, {0, 0}, {1, 1}, {0, 1}};

// Subsets of four vertices each, drawn as strips; vertices and indices are
// written between Lock and Unlock only.
void BuildQuads(C3DObject* object, u32 count, const f32 (*centres)[2], const f32 (*halves)[2]) {
    // Quad q uses the four vertex and four index slots starting at 4*q.
    object->Create(count, 4 * count, 4 * count);
    object->Lock();
    for (u32 q = 0; q < count; ++q) {
        object->SetSubsetRecord(q, 4 * q, 4, 4 * q, 4, 2, PRIMITIVE_TRIANGLE_STRIP, CULL_CCW, -1);
        object->FillIndexRange(4 * q, 4);
        for (u32 k = 0; k < 4; ++k) {
            // Vertex k lies at the centre plus the corner sign times the half size. Example:
            // centre (0,0) with halves (W/2,H/2) spans (-W/2,-H/2) to (W/2,H/2). After Init's
            // SetPosition(W/2,H/2), that span covers the screen.
            object->SetVertex(4 * q + k, centres[q][0] + kCornerX[k] * halves[q][0],
                              centres[q][1] + kCornerY[k] * halves[q][1], 0.0f, COLOUR_WHITE, kUV[k][0], kUV[k][1],
                              0.0f, 0.0f, 0.0f, 0);
        }
    }
    object->Unlock(1);
}

// Reads from the ABUSE section and keeps only the low byte, so 256 becomes 0 and -1 becomes 255.
u32 ColourByte(CParameters* params, const char16_t* key, i32 def) {
    return static_cast<u32>(params ? params->GetInt(u"ABUSE", key, def) : def) & 0xFFu;
}

// Sets the context's reduce shift for a load and gives the old one back on every path.
class ReduceShiftScope {
public:
    // The old shift is saved before the new one is set. The copy operations are deleted, so
    // exactly one destructor restores it.
    ReduceShiftScope(WorldContext* context, u8 shift) : m_pContext(context), m_nOld(context->m_nTextureReduceShift) {
        context->m_nTextureReduceShift = shift;
    }
    ~ReduceShiftScope() { m_pContext->m_nTextureReduceShift = m_nOld; }
    ReduceShiftScope(const ReduceShiftScope&) = delete;
    ReduceShiftScope& operator=(const ReduceShiftScope&) = delete;

private:
    WorldContext* m_pContext;
    u8 m_nOld;
};

}  // namespace

u8 CBackground::Source() const {
    CManagedWorld* world = ManagedWorldOf(m_pContext);
    // Falls back to the packer source when the context has no managed world.
    return static_cast<u8>(world ? ResourceTextureSource(world->m_nResourceMode) : RESOURCE_SOURCE_PACKER);
}

u32 CBackground::Language() const {
    CManagedWorld* world = ManagedWorldOf(m_pContext);
    // LANGUAGE_NONE when there is no managed world or strings manager.
    return world && world->m_pStringsManager ? world->m_pStringsManager->m_nLanguage : LANGUAGE_NONE;
}

// Example: splash 1 with a 1024 by 768 virtual screen gives "splashscreen_1_1024x768.jpg";
// fractional virtual sizes are truncated.
void CBackground::SplashName(char16_t* out, u32 outSize, u8 splash) const {
    const GameData* data = Data();
    FormatString(out, outSize, u"splashscreen_%d_%dx%d.jpg", static_cast<i32>(splash),
                 static_cast<i32>(data->m_fVirtualWidth), static_cast<i32>(data->m_fVirtualHeight));
}

// out is empty on every false return: an index out of range, an unnamed logo, no parameters, or an
// empty value. A logo named X is looked up as LOGO_TEXTURE_X in LOGOS_INTRO.
bool CBackground::LogoFileName(u32 logo, char16_t* out, u32 outSize) const {
    out[0] = 0;
    if (logo >= LOGO_COUNT || !Data()->m_aLogoNames[logo][0]) return false;
    CParameters* params = m_pContext->m_pParamsGame;
    if (!params) return false;
    char16_t key[GAME_DATA_PATH_UNITS];
    FormatString(key, u"LOGO_TEXTURE_%s", Data()->m_aLogoNames[logo]);
    params->GetString(u"LOGOS_INTRO", key, u"", out, outSize);
    return out[0] != 0;
}

// localized is scratch space. It is returned only when the localized name can be built and found;
// otherwise name is returned. The caller must keep both buffers alive while it uses the result.
const char16_t* CBackground::PreferLocalized(u8 source, const char16_t* name, char16_t* localized) const {
    if (Succeeded(MakeLocalizedFileName(localized, name, Language())) &&
        Succeeded(FindDataFile(source, localized, m_pContext))) {
        return localized;
    }
    return name;
}

Result CBackground::Init() {
    WorldContext* ctx = m_pContext;
    C3DEngine* engine = World3DEngine(ctx);
    const GameData* data = Data();
    CParameters* params = ctx->m_pParamsGame;
    if (!engine || !data || !params) return ERR_FAIL;

    // With no parameters, the defaults A=255 R=255 G=0 B=0 give 0xFFFF0000.
    m_nAbuseColor = ColourByte(params, u"ABUSE_COLOR_A", 255) << 24 | ColourByte(params, u"ABUSE_COLOR_R", 255) << 16 |
                    ColourByte(params, u"ABUSE_COLOR_G", 0) << 8 | ColourByte(params, u"ABUSE_COLOR_B", 0);

    // The backdrop: full-screen quads around the screen's centre.
    const f32 W = ctx->m_nVirtualWidth;
    const f32 H = ctx->m_nVirtualHeight;
    const f32 vw = data->m_fVirtualWidth > 0.0f ? data->m_fVirtualWidth : W;
    const f32 vh = data->m_fVirtualHeight > 0.0f ? data->m_fVirtualHeight : H;
    // The logo keeps the virtual screen's aspect, fitted to the display's longer side.
    const f32 logoW = W > H ? W : H * vw / vh;
    const f32 logoH = W > H ? W * vh / vw : H;
    // Every centre is zero: the quads sit around the object's origin, and SetPosition below moves
    // that origin to the screen's centre.
    const f32 backdropCentres[BACKDROP_QUAD_COUNT][2] = {};
    const f32 backdropHalves[BACKDROP_QUAD_COUNT][2] = {
        {logoW / 2, logoH / 2}, {W / 2, H / 2}, {logoW / 2, logoH / 2}, {W / 2, H / 2}, {W / 2, H / 2}};
    m_pBackdrop = engine->CreateObject(kBackdropKinds, kBackdropRender);
    if (!m_pBackdrop) return ERR_FAIL;
    BuildQuads(m_pBackdrop, BACKDROP_QUAD_COUNT, backdropCentres, backdropHalves);
    m_pBackdrop->Identity();
    // Identity comes first, so the translation starts from a reset transform.
    m_pBackdrop->SetPosition(W / 2, H / 2, 0.0f);

    m_bSmallRandom = params->GetBool(u"LOADING", u"LOADING_SMALL_ENABLE_RANDOM", true) ? 1 : 0;
    m_bBigRandom = params->GetBool(u"LOADING", u"LOADING_BIG_ENABLE_RANDOM", true) ? 1 : 0;

    // The loading indicators: squares placed in reference units, scaled to the screen.
    const f32 smallHalf = params->GetFloat(u"LOADING", u"LOADING_SMALL_SIZE", 128.0f) * data->m_fScreenRatio / 2;
    // The big indicator reads only a width, so it stays square like the small one.
    const f32 bigHalf = params->GetFloat(u"LOADING", u"LOADING_BIG_SIZE_WIDTH", 256.0f) * data->m_fScreenRatio / 2;
    // Positions scale per axis with the X and Y ratios, while sizes use the single overall ratio.
    const f32 loadingCentres[2][2] = {
        {params->GetFloat(u"LOADING", u"LOADING_SMALL_POS_X", 908.0f) * data->m_fScreenRatioX,
         params->GetFloat(u"LOADING", u"LOADING_SMALL_POS_Y", 652.0f) * data->m_fScreenRatioY},
        {params->GetFloat(u"LOADING", u"LOADING_BIG_POS_X", 512.0f) * data->m_fScreenRatioX,
         params->GetFloat(u"LOADING", u"LOADING_BIG_POS_Y", 384.0f) * data->m_fScreenRatioY}};
    const f32 loadingHalves[2][2] = {{smallHalf, smallHalf}, {bigHalf, bigHalf}};
    m_pLoading = engine->CreateObject(kLoadingKinds, kLoadingRender);
    if (!m_pLoading) return ERR_FAIL;
    BuildQuads(m_pLoading, 2, loadingCentres, loadingHalves);
    const u8 source = Source();
    // Both pictures go into the one indicator object, at subsets LOADING_SMALL and LOADING_BIG; a
    // failure of either fails Init.
    if (Failed(AutoLoad3DObjectOneTextureFromParam(source, m_pLoading, 1, kPictureFlags, LOADING_SMALL, 0,
                                                   u"LOADING", u"LOADING_SMALL_TEXTURE_FILE_NAME",
                                                   u"loading_lower_right.png", params, ctx)) ||
        Failed(AutoLoad3DObjectOneTextureFromParam(source, m_pLoading, 1, kPictureFlags, LOADING_BIG, 0,
                                                   u"LOADING", u"LOADING_BIG_TEXTURE_FILE_NAME",
                                                   u"loading_centered.png", params, ctx))) {
        return ERR_FAIL;
    }

    m_pBackgroundTexture = engine->CreateTexture(1, kPictureFlags);
    if (!m_pBackgroundTexture ||
        Failed(AutoLoadTextureFromParam(source, m_pBackgroundTexture, u"LOADING", u"BACKGROUND_TEXTURE_FILE_NAME",
                                        u"dlg_background.png", params, ctx))) {
        return ERR_FAIL;
    }
    // The black quad shares the background picture, and the colour given at render time decides
    // its look: kBlack for fades and loading, m_nAbuseColor for the abuse screen.
    m_pBackdrop->SetTexture(m_pBackgroundTexture, BACKDROP_BACKGROUND, 0);
    m_pBackdrop->SetTexture(m_pBackgroundTexture, BACKDROP_BLACK, 0);

    // Created empty; Load_ExtraBackground fills it later.
    m_pExtraTexture = engine->CreateTexture(1, kPictureFlags);
    if (!m_pExtraTexture) return ERR_FAIL;
    m_pBackdrop->SetTexture(m_pExtraTexture, BACKDROP_EXTRA, 0);

    m_pLogoTexture = engine->CreateTexture(1, kLogoFlags);
    if (!m_pLogoTexture) return ERR_FAIL;
    // Seconds are turned into frames, the same unit StepLogo accumulates from the frame ratio.
    m_fLogoShownTime = params->GetFloat(u"LOGOS_INTRO", u"LOGOS_SECONDS_SHOWED", 3.0f) * GAME_FRAMES_PER_SECOND;
    m_pBackdrop->SetTexture(m_pLogoTexture, BACKDROP_LOGO, 0);

    // Logos 0 and 1 also look for splash screens 1 and 2 and set the flags; logos 2 and 3 check
    // only their named pictures. Any missing picture fails Init with m_szLastError set.
    if (Failed(CheckLogo(0, 1, &m_bSplash1)) || Failed(CheckLogo(1, 2, &m_bSplash2)) ||
        Failed(CheckLogo(2, 0, nullptr)) || Failed(CheckLogo(3, 0, nullptr))) {
        return ERR_FAIL;
    }
    // Splash 1 is preferred over splash 2, then the first named logo; with none of these, no logo
    // is loaded and Init still succeeds.
    if (m_bSplash1) return LoadLogo(0, 1);
    if (m_bSplash2) return LoadLogo(1, 2);
    for (u32 i = 0; i < LOGO_COUNT; ++i) {
        if (data->m_aLogoNames[i][0]) return LoadLogo(i, 0);
    }
    return ERR_OK;
}

Result CBackground::Release() {
    // Objects and textures are destroyed only when an engine exists, but the pointers are cleared
    // either way, so a second Release destroys nothing again.
    if (C3DEngine* engine = World3DEngine(m_pContext)) {
        if (m_pBackdrop) engine->DestroyObject(m_pBackdrop);
        if (m_pLoading) engine->DestroyObject(m_pLoading);
        for (C3DTexture* texture : {m_pBackgroundTexture, m_pExtraTexture, m_pLogoTexture}) {
            if (texture) engine->DestroyTexture(texture, 1);
        }
    }
    m_pBackdrop = nullptr;
    m_pLoading = nullptr;
    m_pBackgroundTexture = nullptr;
    m_pExtraTexture = nullptr;
    m_pLogoTexture = nullptr;
    m_szExtraName[0] = 0;
    return ERR_OK;
}

// Splash screens are searched only among loose files. found is only ever set to 1 here, never
// cleared, so the caller must start it at 0.
Result CBackground::CheckLogo(u32 logo, u8 splash, u8* found) {
    const u8 source = Source();
    if (logo < LOGO_COUNT && Data()->m_aLogoNames[logo][0]) {
        char16_t file[GAME_DATA_PATH_UNITS];
        char16_t localized[MAX_PATH_UNITS];
        // A named logo without its picture stops the start: the error text names what is missing.
        if (!LogoFileName(logo, file, GAME_DATA_PATH_UNITS)) {
            FormatString(m_pContext->m_szLastError, u"Missing parameter: LOGOS_INTRO LOGO_TEXTURE_%s",
                         Data()->m_aLogoNames[logo]);
            return ERR_FAIL;
        }
        // Existence is checked for the localized name when one exists; the error text still names
        // the unlocalized file.
        if (Failed(FindDataFile(source, PreferLocalized(source, file, localized), m_pContext))) {
            FormatString(m_pContext->m_szLastError, u"Missing file: %s", file);
            return ERR_FAIL;
        }
    }
    if (splash && found) {
        char16_t name[MAX_PATH_UNITS];
        char16_t localized[MAX_PATH_UNITS];
        SplashName(name, MAX_PATH_UNITS, splash);
        if (Succeeded(FindDataFile(RESOURCE_SOURCE_FILE, PreferLocalized(RESOURCE_SOURCE_FILE, name, localized),
                                   m_pContext))) {
            *found = 1;
        }
    }
    return ERR_OK;
}

Result CBackground::LoadLogo(u32 logo, u8 splash) {
    // After UnloadLogo there is no texture to load into.
    if (!m_pLogoTexture || logo >= LOGO_COUNT) return ERR_FAIL;
    // m_nCurrentLogo is set by every attempt that gets past these checks, even a failed one, so
    // that index is refused afterwards. Example: after Init's LoadLogo(0, 1) shows splash 1,
    // LoadLogo(0, 0) returns ERR_FAIL.
    if ((!Data()->m_aLogoNames[logo][0] && !splash) || logo == m_nCurrentLogo) return ERR_FAIL;
    // The scope puts back the context's previous shift when the method returns, on success and
    // failure alike.
    ReduceShiftScope shift(m_pContext, Data()->m_nTextureReduceShift);
    char16_t name[GAME_DATA_PATH_UNITS];
    char16_t localized[MAX_PATH_UNITS];
    u8 source;
    if (splash) {
        // Splash screens exist only as loose files of the data folder.
        source = RESOURCE_SOURCE_FILE;
        SplashName(name, GAME_DATA_PATH_UNITS, splash);
    } else {
        source = Source();
        LogoFileName(logo, name, GAME_DATA_PATH_UNITS);
    }
    const Result result = AutoLoadTexture(source, m_pLogoTexture, PreferLocalized(source, name, localized), m_pContext);
    m_nCurrentLogo = logo;
    return Failed(result) ? ERR_FAIL : ERR_OK;
}

// After this, LoadLogo fails and Draw draws no logo.
void CBackground::UnloadLogo() {
    if (!m_pLogoTexture) return;
    // The quad forgets the texture before it goes, so nothing can draw it.
    if (m_pBackdrop) m_pBackdrop->SetTexture(nullptr, BACKDROP_LOGO, 0);
    if (C3DEngine* engine = World3DEngine(m_pContext)) engine->DestroyTexture(m_pLogoTexture, 1);
    m_pLogoTexture = nullptr;
}

// The colour is set just before the quad is drawn, so each call tints only what it draws.
void CBackground::RenderBackdrop(u32 quad, u32 colour) {
    if (!m_pBackdrop) return;
    m_pBackdrop->SetColor(colour);
    m_pBackdrop->RenderEx(quad);
}

void CBackground::Draw() {
    if (m_pLogoTexture) RenderBackdrop(BACKDROP_LOGO, COLOUR_WHITE);
}

// Returns true only once the accumulated time is strictly past the shown time; the time is not
// reset here.
bool CBackground::StepLogo() {
    m_fLogoTime += static_cast<f32>(m_pContext->m_fFrameRatio);
    return m_fLogoTime > m_fLogoShownTime;
}

bool CBackground::StepLogoAndRestart() {
    if (!StepLogo()) return false;
    m_fLogoTime = 0.0f;
    return true;
}

// Sets the time to its limit, so the next StepLogo returns true once the frame ratio is positive.
// It returns ERR_FAIL on every call and ignores its argument.
Result CBackground::SkipLogo(u32) {
    m_fLogoTime = m_fLogoShownTime;
    return ERR_FAIL;
}

void CBackground::DrawAbuse() { RenderBackdrop(BACKDROP_BACKGROUND, m_nAbuseColor); }

// The alpha goes into the top byte over kBlack's colour bits: alpha 128 gives 0x80000000.
void CBackground::DrawFade(u8 alpha) { RenderBackdrop(BACKDROP_BLACK, (kBlack & 0x00FFFFFFu) | u32(alpha) << 24); }

void CBackground::DrawLoadingScreen() {
    RenderBackdrop(BACKDROP_BLACK, kBlack);
    if (m_pLoading) m_pLoading->RenderEx(LOADING_BIG);
}

// Layers draw in the order extra, black, small, big. The extra quad is drawn only after
// Load_ExtraBackground has stored a name.
void CBackground::DrawLayers(bool small, bool big, bool black, bool extra) {
    if (extra && m_szExtraName[0]) RenderBackdrop(BACKDROP_EXTRA, COLOUR_WHITE);
    if (black) RenderBackdrop(BACKDROP_BLACK, kBlack);
    if (!m_pLoading) return;
    if (small) m_pLoading->RenderEx(LOADING_SMALL);
    if (big) m_pLoading->RenderEx(LOADING_BIG);
}

// Only the UVs of vertices 4*quad to 4*quad+3 change, written between Lock and Unlock.
void CBackground::SetIndicatorMirrored(u32 quad, bool mirrored) {
    if (!m_pLoading) return;
    const f32 (*uv)[2] = mirrored ? kMirroredUV : kUV;
    m_pLoading->Lock();
    for (u32 k = 0; k < 4; ++k) m_pLoading->SetVertexUV0(4 * quad + k, uv[k][0], uv[k][1]);
    m_pLoading->Unlock(1);
}

// Each indicator whose flag is set takes its own random number; an indicator without the flag
// keeps its current UVs.
void CBackground::RandomizeLoading() {
    if (m_bSmallRandom) SetIndicatorMirrored(LOADING_SMALL, RandomNext(m_pContext) >= kMirrorThreshold);
    if (m_bBigRandom) SetIndicatorMirrored(LOADING_BIG, RandomNext(m_pContext) >= kMirrorThreshold);
}

// When the stored name compares equal, nothing is reloaded. A copy of the external packer entry is
// searched, so the world's entry stays unchanged. A name missing from the packer falls through to
// AutoLoadTexture. Any failure clears the stored name, so DrawLayers skips the extra quad.
Result CBackground::Load_ExtraBackground(const char16_t* name) {
    if (!name || !m_pExtraTexture) return ERR_FAIL;
    if (m_szExtraName[0] && StringEqual(m_szExtraName, name) == 0) return ERR_OK;
    CManagedWorld* world = ManagedWorldOf(m_pContext);
    const u8 source = Source();
    if (world && world->m_ExternalPacker.m_pFile && source == RESOURCE_SOURCE_PACKER) {
        PackerEntry entry = world->m_ExternalPacker;
        if (Succeeded(PackerFindEntry(name, &entry))) {
            if (Failed(m_pExtraTexture->LoadFromPacker(&entry))) {
                GameLog(m_pContext, u"# CBackground::Load_ExtraBackground failed! \"%s\" can't be loaded\n", name);
                FormatString(m_pContext->m_szLastError, u"Missing file: %s", name);
                m_szExtraName[0] = 0;
                return ERR_FAIL;
            }
            StringCopy(m_szExtraName, name);
            return ERR_OK;
        }
    }
    if (Failed(AutoLoadTexture(source, m_pExtraTexture, name, m_pContext))) {
        m_szExtraName[0] = 0;
        return ERR_FAIL;
    }
    StringCopy(m_szExtraName, name);
    return ERR_OK;
}
