// The credits' own container: the three studio logos, which open their web
// pages when the player may leave for the web, and the version line.
#include "Kestrune/game/GameData.h"
#include "Kestrune/interface/Menus.h"
#include "Vask3D/3DContainer.h"
#include "Vask3D/3DEngine.h"
#include "Vask3D/3DTexture.h"
#include "Vask3D/3DWorld.h"
#include "Vask3D_ToolBox/ManagedWorld.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "VaskUtils/Format.h"
#include "platform/Locale.h"

namespace {

// Section of the strings table in which each logo's texture file name is looked up by key, with
// its default name used in its place.
constexpr char16_t kCreditsSection[] = u"LOGOS_CREDITS";
// One past the last commons id, so no logo id can equal it: it is what GetClickedCreditsLogo
// returns when nothing is clicked, and what GetClickedButton is given as its value for none.
constexpr u32 kNoLogo = MENU_COMMONS_COUNT;
constexpr u32 kVersionUnits = 256;

// Logo ids are the texture slots, so the id GetClickedButton reports can index m_apTextures
// directly; y is a fraction of the virtual height, e.g. 0.825 of a height of 600 puts the logo's
// centre at 495.
struct CreditsLogo {
    u32 slot;  // the texture slot is also the logo's id
    const char16_t* key;
    const char16_t* def;
    f32 y;  // a part of the screen height
};
constexpr CreditsLogo kLogos[] = {
    {MENU_TEXTURE_CREDITS_EDITOR, u"LOGO_EDITOR_TEXTURE_FILE_NAME", u"logo_editor.png", 0.175f},
    {MENU_TEXTURE_CREDITS_GRAPH, u"LOGO_GRAPH_TEXTURE_FILE_NAME", u"logo_graph.png", 0.825f},
    {MENU_TEXTURE_CREDITS_DEV, u"LOGO_DEV_TEXTURE_FILE_NAME", u"logo_dev.png", 0.5f},
};

}  // namespace

Result CMenus::LoadCredits() {
    // Loading again does nothing while the container exists; UnloadCredits clears m_pCredits, so a
    // later call builds everything anew.
    if (m_pCredits) return ERR_OK;
    C3DEngine* engine = World3DEngine(m_pContext);
    // A logo that does not load leaves none of them behind.
    for (const CreditsLogo& logo : kLogos) {
        // UnloadCredits walks every slot and nulls it, so a failure here also destroys the logos
        // already loaded in this loop.
        m_apTextures[logo.slot] = LoadMenuTexture(kCreditsSection, logo.key, logo.def);
        if (!m_apTextures[logo.slot]) {
            UnloadCredits();
            return ERR_FAIL;
        }
    }
    m_pCredits = engine ? engine->CreateContainer(static_cast<u32>(-1), 0) : nullptr;
    if (!m_pCredits) {
        UnloadCredits();
        return ERR_FAIL;
    }
    const GameData* data = m_pContext->m_pGameData;
    const f32 w = m_pContext->m_nVirtualWidth, h = m_pContext->m_nVirtualHeight;
    // Without the web the logos show but take no click.
    const bool hit = data && data->m_abFlags[GAME_DATA_PREFETCH6] != 0;
    const f32 half = m_fCreditsHalfSize;
    bool ok = true;
    for (const CreditsLogo& logo : kLogos) {
        // All three logos share x at 0.15 of the virtual width and one square half size; once one
        // button fails, the && skips the rest and no version text is made, so the load fails as a
        // whole.
        ok = ok && Succeeded(AddScreenButton(m_pCredits, logo.slot, logo.slot, MENU_CELL_CREDITS, 0.15f * w, logo.y * h,
                                             half, half, hit));
    }

    auto* version = ok ? static_cast<C3DContainerText*>(engine->CreateContainerText(static_cast<u32>(-1), 0)) : nullptr;
    // A text that failed to attach is destroyed here, since UnloadCredits destroys only
    // m_pCredits.
    if (version && Failed(m_pCredits->AddChild(version, 1))) {
        engine->DestroyContainer(version);
        version = nullptr;
    }
    if (!version) {
        UnloadCredits();
        return ERR_FAIL;
    }
    auto* world = ManagedWorldOf(m_pContext);
    // With no managed world both styles are default-constructed, so the line's place and scale
    // come from those defaults.
    const TextStyle game = world ? world->m_GameTextStyle : TextStyle{};
    const TextStyle menu = world ? world->m_MenuTextStyle : TextStyle{};
    version->SetPosition(0.5f * game.m_fCharWidth, h - 0.75f * game.m_fCharHeight, 0.0f);
    version->SetDrawFunction(m_pfnDrawText);
    version->SetDrawContext(m_pContext->m_pWorld);
    version->SetScale(0.6f * menu.m_fCharWidth, 0.6f * menu.m_fCharHeight);
    version->SetParam1(0);
    char16_t line[kVersionUnits];
    FormatVersionLine(line, kVersionUnits);
    version->SetText(line);
    return ERR_OK;
}

void CMenus::UnloadCredits() {
    C3DEngine* engine = World3DEngine(m_pContext);
    for (const CreditsLogo& logo : kLogos) {
        C3DTexture*& texture = m_apTextures[logo.slot];
        // Without an engine nothing is destroyed, but every pointer is still cleared, so a second
        // call is harmless.
        if (texture && engine) engine->DestroyTexture(texture, 1);
        texture = nullptr;
    }
    if (m_pCredits && engine) engine->DestroyContainer(m_pCredits);
    m_pCredits = nullptr;
}

u32 CMenus::GetClickedCreditsLogo() {
    if (!m_pCredits) return kNoLogo;
    // The transform is brought up to date before the hit test, so clicks are checked against the
    // buttons' current places.
    m_pCredits->UpdateTransform();
    return GetClickedButton(m_pCredits, kNoLogo);
}

void CMenus::DrawCredits() {
    if (m_pCredits) m_pCredits->Render(0);
}

void CMenus::FormatVersionLine(char16_t* out, u32 size) const {
    // A null or empty buffer is left untouched.
    if (!out || !size) return;
    const GameData* data = m_pContext->m_pGameData;
    const ModuleDescriptor* renderer = m_pContext->m_aModules[MODULE_3D].m_pDescriptor;
    const char16_t* name = renderer && renderer->m_szDisplayName ? renderer->m_szDisplayName : u"";
    // The build number falls back to 0 without game data and the renderer name to empty; e.g.
    // build 17 gives "v 2,556 [17] (0x…) " followed by the name.
    FormatString(out, size, u"v %d,%03d [%d] (0x%x) %s%s", 2, 556, data ? data->m_nBuildNumber : 0u,
                 static_cast<u32>(GetSystemDefaultLangID()), name, u"");
    // The charset font draws symbol codes.
    const CManagedWorld* world = ManagedWorldOf(m_pContext);
    if (world && world->m_nFontType == FONT_TYPE_CHARSET && world->m_pStringsManager) {
        world->m_pStringsManager->SymbolsToText(out);
    }
}
