// The button quads: 64 atlas cells that every button, icon and screen button
// draws, and the screen buttons placed on the menu scene and in the levels.
#include <cmath>

#include "Kestrune/game/GameContext.h"
#include "Kestrune/game/GameConstants.h"
#include "Kestrune/game/GameData.h"
#include "Kestrune/interface/Menus.h"
#include "Vask3D/3DContainer.h"
#include "Vask3D/3DEngine.h"
#include "Vask3D/3DObject.h"
#include "Vask3D/3DWorld.h"

namespace {

struct Cell {
    f32 hx, hy;          // half sizes
    f32 u0, v0, u1, v1;  // atlas rectangle
};

// Writes quad k into the four vertex slots 4*k to 4*k+3, so the object needs room for at least
// 4*(k+1) vertices. The corners go in the order (-hx,-hy), (hx,-hy), (-hx,hy), (hx,hy). Texture
// coordinates (u0,v0) go on the negative corner and (u1,v1) on the positive one. Every vertex is
// white with a zero normal.
void WriteQuad(C3DObject* o, u32 k, const Cell& c) {
    o->SetVertex(4 * k + 0, -c.hx, -c.hy, 0.0f, COLOUR_WHITE, c.u0, c.v0, 0.0f, 0.0f, 0.0f, 0);
    o->SetVertex(4 * k + 1, c.hx, -c.hy, 0.0f, COLOUR_WHITE, c.u1, c.v0, 0.0f, 0.0f, 0.0f, 0);
    o->SetVertex(4 * k + 2, -c.hx, c.hy, 0.0f, COLOUR_WHITE, c.u0, c.v1, 0.0f, 0.0f, 0.0f, 0);
    o->SetVertex(4 * k + 3, c.hx, c.hy, 0.0f, COLOUR_WHITE, c.u1, c.v1, 0.0f, 0.0f, 0.0f, 0);
}

// Cell i of a grid of columns x rows, read row by row.
Cell GridCell(u32 i, u32 columns, u32 rows, f32 half) {
    // For i = 5 in a 4 x 4 grid: c = 1, r = 1 and w = h = 0.25, so the cell reads u 0.25 to 0.5
    // and v 0.25 to 0.5. Nothing bounds i, so an i of columns*rows or more gives v past 1.
    const f32 c = static_cast<f32>(i % columns), r = static_cast<f32>(i / columns);
    const f32 w = 1.0f / static_cast<f32>(columns), h = 1.0f / static_cast<f32>(rows);
    return {half, half, c * w, r * h, (c + 1.0f) * w, (r + 1.0f) * h};
}

// The full texture at the given half sizes, used for the quads whose texture is a single picture.
Cell Whole(f32 hx, f32 hy) { return {hx, hy, 0.0f, 0.0f, 1.0f, 1.0f}; }

// The mini-game buttons: cell and place (x as a part of the width, y of the play area's height).
struct GameButton {
    // The quad index handed to SetSubset when the button is made.
    u32 cell;
    f32 x, y;
};
// Indexed by screen button id, which BuildScreenButtons also uses as the container id. Several
// entries share a place: the first two both sit at (0.95, 0.65), and the last seven all sit at
// (0.5, 0.15). So any of those drawn together overlap.
constexpr GameButton kGameButtons[SCREEN_BUTTON_GAME_LAST + 1] = {
    {49, 0.95f, 0.65f}, {53, 0.95f, 0.65f}, {52, 0.95f, 0.77f}, {56, 0.95f, 0.77f}, {50, 0.95f, 0.89f},
    {54, 0.95f, 0.89f}, {42, 0.95f, 0.22f}, {46, 0.95f, 0.22f}, {41, 0.95f, 0.22f}, {45, 0.95f, 0.22f},
    {43, 0.95f, 0.34f}, {47, 0.95f, 0.34f}, {44, 0.95f, 0.46f}, {48, 0.95f, 0.46f}, {49, 0.5f, 0.15f},
    {52, 0.5f, 0.15f},  {50, 0.5f, 0.15f},  {42, 0.5f, 0.15f},  {41, 0.5f, 0.15f},  {43, 0.5f, 0.15f},
    {44, 0.5f, 0.15f},
};

}  // namespace

// Fills the shared buttons object that every screen and navigation button draws. Each quad is
// stored at the index named by its MENU_CELL constant, which is the subset number the
// Set...Texture and AddScreenButton methods pass. It fails only when the object does not exist.
// logoHalfSize must point at two floats: the width first, then the height.
Result CMenus::BuildButtons(f32 collectionHalfW, f32 collectionHalfH, f32 spareHalfW, f32 spareHalfH,
                            const f32* logoHalfSize) {
    C3DObject* o = m_pButtonsObject;
    if (!o) return ERR_FAIL;
    const f32 normal = m_fNormalButtonHalfWidth, small = m_fSmallButtonHalfWidth;
    WriteQuad(o, MENU_CELL_WHOLE, Whole(normal, normal));
    // A 2 x 2 split at the normal size: index i = 3 reads u 0.5 to 1 and v 0.5 to 1.
    for (u32 i = 0; i < 4; ++i) WriteQuad(o, MENU_CELL_QUARTER_0 + i, GridCell(i, 2, 2, normal));
    // The same 4 x 4 atlas layout is written twice, at the normal size and at m_fBigHalfSize.
    // Index i therefore samples the same region in both runs and only the on-screen size differs.
    for (u32 i = 0; i < 16; ++i) {
        WriteQuad(o, MENU_CELL_GRID4_0 + i, GridCell(i, 4, 4, normal));
        WriteQuad(o, MENU_CELL_BIG_0 + i, GridCell(i, 4, 4, m_fBigHalfSize));
    }
    // Only 20 of the 8 x 4 grid's 32 cells are written, row by row. The last one, i = 19, has c =
    // 3 and r = 2, so it reads u 0.375 to 0.5 and v 0.5 to 0.75.
    for (u32 i = 0; i < 20; ++i) WriteQuad(o, MENU_CELL_LANGUAGE_0 + i, GridCell(i, 8, 4, normal));
    // The three small quads take hand-set rectangles in the lower-right quarter of the atlas, each
    // a quarter of the width and height across.
    WriteQuad(o, MENU_CELL_SMALL_57, {small, small, 0.5f, 0.5f, 0.75f, 0.75f});
    WriteQuad(o, MENU_CELL_SMALL_58, {small, small, 0.75f, 0.5f, 1.0f, 0.75f});
    WriteQuad(o, MENU_CELL_SMALL_59, {small, small, 0.75f, 0.75f, 1.0f, 1.0f});
    // These four quads each span their whole texture, sized by the arguments or by members set
    // before this call.
    WriteQuad(o, MENU_CELL_COLLECTION, Whole(collectionHalfW, collectionHalfH));
    WriteQuad(o, MENU_CELL_SPARE, Whole(spareHalfW, spareHalfH));
    WriteQuad(o, MENU_CELL_CREDITS, Whole(m_fCreditsHalfSize, m_fCreditsHalfSize));
    WriteQuad(o, MENU_CELL_PLATFORM_LOGO, Whole(logoHalfSize[0], logoHalfSize[1]));
    return ERR_OK;
}

// Maps the navigation ids to quads 3, 2 and 1; the plain and _EX variants share a quad. Any other
// id leaves the button untouched. The button is cast without a check, so callers pass a container
// object.
void CMenus::SetNavButtonTexture(u32 id, C3DContainer* button) {
    u32 cell = 0;
    switch (id) {
    case NAV_PREV: cell = 3; break;
    case NAV_NEXT_EX:
    case NAV_NEXT: cell = 2; break;
    case NAV_CLOSE_EX:
    case NAV_CLOSE: cell = 1; break;
    default: return;
    }
    auto* b = static_cast<C3DContainerObject*>(button);
    b->SetObject(m_pButtonsObject);
    b->SetTexture(m_apTextures[MENU_TEXTURE_NAV]);
    b->SetSubset(static_cast<i32>(cell));
}

// Picks a texture and quad from the decoration bit and the open dialog. The decoration is left
// unchanged when no texture is picked or the computed quad is out of range.
void CMenus::SetElementTexture(u32 bit, const MenuElement* element, C3DContainer* decoration) {
    if (!element || !decoration) return;
    u32 texture = MENU_TEXTURE_COUNT;
    i64 cell = -1;
    const bool languages = m_nDialog == DLG_LANGUAGES, profiles = m_nDialog == DLG_PROFILES;
    switch (bit) {
    case MENU_DECORATION_LEFT:
    case MENU_DECORATION_RIGHT:
        if (languages) {
            texture = MENU_TEXTURE_LANGS;
            // In the languages dialog the quad is the element's offset from slot 0. It is kept
            // only inside [MENU_CELL_LANGUAGE_0, MENU_CELL_BIG_0).
            cell = static_cast<i64>(element->nId) - MENU_ELEMENT_SLOT_0;
            if (cell < MENU_CELL_LANGUAGE_0 || cell >= MENU_CELL_BIG_0) return;
        } else if (profiles && bit == MENU_DECORATION_LEFT) {
            texture = MENU_TEXTURE_PROFILES;
            // An nAltId equal to MENU_ELEMENT_SLOT_0 gives quad 1. Only quads 1 to 3 are accepted.
            cell = static_cast<i64>(element->nAltId) - (MENU_ELEMENT_SLOT_0 - 1);
            if (cell < 1 || cell > 3) return;
        } else if (profiles) {
            texture = MENU_TEXTURE_PROFILES;
            // The right decoration of every profile row uses quad 4.
            cell = 4;
        }
        break;
    case MENU_DECORATION_INNER_LEFT:
        // The inner icons use the two outer small quads in any dialog.
        texture = MENU_TEXTURE_NAV;
        cell = MENU_CELL_SMALL_57;
        break;
    case MENU_DECORATION_INNER_RIGHT:
        texture = MENU_TEXTURE_NAV;
        cell = MENU_CELL_SMALL_59;
        break;
    default:
        break;
    }
    // MENU_TEXTURE_COUNT marks that no case matched, for example a left or right decoration in a
    // dialog that is neither languages nor profiles.
    if (texture == MENU_TEXTURE_COUNT) return;
    auto* icon = static_cast<C3DContainerObject*>(decoration);
    icon->SetTexture(m_apTextures[texture]);
    icon->SetSubset(static_cast<i32>(cell));
}

// Creates one button and points it at the shared quads, a texture and a quad index. It then places
// it and adds it to parent. The hit rectangle, halfW by halfH on each side of the position, is set
// only when hit is true. It returns ERR_FAIL when the engine, the parent or the new object is
// missing. When the parent refuses the child, the button is destroyed here.
Result CMenus::AddScreenButton(C3DContainer* parent, u32 id, u32 texture, u32 cell, f32 x, f32 y, f32 halfW,
                               f32 halfH, bool hit) {
    C3DEngine* engine = m_pContext->m_pWorld ? m_pContext->m_pWorld->m_p3DEngine : nullptr;
    auto* button = engine && parent ? static_cast<C3DContainerObject*>(engine->CreateContainerObject(id, 0)) : nullptr;
    if (!button) return ERR_FAIL;
    button->SetObject(m_pButtonsObject);
    button->SetTexture(m_apTextures[texture]);
    button->SetSubset(static_cast<i32>(cell));
    button->SetPosition(x, y, 0.0f);
    if (hit) {
        const f32 rect[4] = {halfW, halfH, halfW, halfH};
        button->SetRect(rect);
    }
    if (Failed(parent->AddChild(button, 1))) {
        engine->DestroyContainer(button);
        return ERR_FAIL;
    }
    return ERR_OK;
}

// Builds every screen button once, in virtual-screen units, under a container whose id is the
// all-ones u32. It leaves the container hidden for the Show methods to reveal.
Result CMenus::BuildScreenButtons() {
    C3DEngine* engine = m_pContext->m_pWorld ? m_pContext->m_pWorld->m_p3DEngine : nullptr;
    m_pScreenButtons = engine ? engine->CreateContainer(static_cast<u32>(-1), 0) : nullptr;
    if (!m_pScreenButtons) return ERR_FAIL;
    const GameData* data = m_pContext->m_pGameData;
    const u16 wu = m_pContext->m_nVirtualWidth, hu = m_pContext->m_nVirtualHeight;
    const f32 w = wu, h = hu;
    // When the prefetch flag is clear, the web-site button gets no hit rectangle and no social
    // button is made.
    const bool prefetch = data->m_abFlags[GAME_DATA_PREFETCH6] != 0;
    // The collection and web-site buttons exist only when their texture was loaded.
    const bool collection = m_apTextures[MENU_TEXTURE_COLLECTION] != nullptr;
    const f32 normal = m_fNormalButtonHalfWidth;
    bool ok = true;
    auto add = [&](u32 id, u32 texture, u32 cell, f32 x, f32 y, f32 hw, f32 hh, bool hit) {
        // ok && short-circuits, so after the first failure every later add is skipped and the
        // build returns ERR_FAIL.
        ok = ok && AddScreenButton(m_pScreenButtons, id, texture, cell, x, y, hw, hh, hit) == ERR_OK;
    };

    const f32 cw = m_fCollectionHalfWidth, ch = m_fCollectionHalfHeight;
    if (collection) {
        add(SCREEN_BUTTON_WEB_SITE, MENU_TEXTURE_COLLECTION, MENU_CELL_COLLECTION, 0.07f * w, 0.93f * h, cw, ch,
            prefetch);
        add(SCREEN_BUTTON_COLLECTION, MENU_TEXTURE_COLLECTION, MENU_CELL_COLLECTION, 0.5f * w, 0.93f * h, cw, ch,
            true);
    }
    const f32 factor = m_fFrameBorder;
    // The stop button sits near the top-right corner, inset by three frame borders scaled by the
    // small-button border on each axis.
    add(SCREEN_BUTTON_STOP, MENU_TEXTURE_NAV, MENU_CELL_SMALL_58, w - 3.0f * factor * m_fSmallButtonBorderX,
        3.0f * factor * m_fSmallButtonBorderY, normal, normal, true);
    // Centred across the width, with its centre one half height in from h.
    add(SCREEN_BUTTON_PLATFORM_LOGO, MENU_TEXTURE_PLATFORM_LOGO, MENU_CELL_PLATFORM_LOGO, 0.5f * w,
        h - m_afLogoHalfSize[1], m_afLogoHalfSize[0], m_afLogoHalfSize[1], true);
    // The social buttons stack upwards above the web-site button.
    const f32 y1 = collection ? 0.93f * h - 3.0f * ch : 0.93f * h;
    // With the collection shown, h = 600 and ch = 20, y1 = 558 - 60 = 498. A shown Twitter button
    // with normal = 24 then puts Facebook at 498 - 72 = 426.
    const bool twitter = prefetch && data->m_bTwitterEnabled;
    const bool facebook = prefetch && data->m_bFacebookEnabled;
    if (twitter) add(SCREEN_BUTTON_TWITTER, MENU_TEXTURE_SOCIAL, 2, 0.07f * w, y1, normal, normal, true);
    const f32 y2 = twitter ? y1 - 3.0f * normal : y1;
    if (facebook) add(SCREEN_BUTTON_FACEBOOK, MENU_TEXTURE_SOCIAL, 1, 0.07f * w, y2, normal, normal, true);

    // Without a game world the play area defaults to the full virtual height.
    f32 play[2] = {0.0f, h};
    if (auto* world = GameOf(m_pContext)) world->GetPlayAreaSize(play, true, false);
    // This centres the play area vertically. With hu = 600 and a play height of 480, y0 = 300 -
    // 240 = 60, and an entry at y = 0.65 lands at 60 + 312 = 372.
    const f32 y0 = static_cast<f32>(hu / 2) - play[1] / 2.0f;
    for (u32 id = 0; id <= SCREEN_BUTTON_GAME_LAST; ++id) {
        const GameButton& b = kGameButtons[id];
        add(id, MENU_TEXTURE_GAMES, b.cell, b.x * w, y0 + b.y * play[1], m_fBigHalfSize, m_fBigHalfSize, true);
    }
    // Hidden until one of the Show methods is called.
    m_pScreenButtons->SetVisible(0);
    return ok ? ERR_OK : ERR_FAIL;
}

void CMenus::HideScreenButtons() {
    if (m_pScreenButtons) m_pScreenButtons->SetVisible(0);
}

// Showing one button never hides another, so a fresh set starts from HideScreenButtons. Unknown
// ids and a missing container are ignored.
void CMenus::ShowScreenButton(u32 id) {
    if (!m_pScreenButtons) return;
    C3DContainer* button = m_pScreenButtons->FindById(id);
    if (!button) return;
    // Only the container itself: its visibility would carry to every button.
    m_pScreenButtons->m_bVisible = 1;
    button->SetVisible(1);
}

// The web-site button wins over the collection button when both flags are set. The social buttons
// appear only on the main dialog, with the prefetch flag set and the network enabled.
void CMenus::ShowScreenButtons(u8 flags) {
    const GameData* data = m_pContext->m_pGameData;
    // While the player types only the stop button and the logo may show.
    if (!m_pEditContainer) {
        if (flags & SCREEN_SHOW_WEB_SITE) {
            ShowScreenButton(SCREEN_BUTTON_WEB_SITE);
        } else if (flags & SCREEN_SHOW_COLLECTION) {
            ShowScreenButton(SCREEN_BUTTON_COLLECTION);
        }
        if (m_nDialog == DLG_MAIN && data && data->m_abFlags[GAME_DATA_PREFETCH6]) {
            if ((flags & SCREEN_SHOW_FACEBOOK) && data->m_bFacebookEnabled) ShowScreenButton(SCREEN_BUTTON_FACEBOOK);
            if ((flags & SCREEN_SHOW_TWITTER) && data->m_bTwitterEnabled) ShowScreenButton(SCREEN_BUTTON_TWITTER);
        }
    }
    if (flags & SCREEN_SHOW_STOP) ShowScreenButton(SCREEN_BUTTON_STOP);
    if (flags & SCREEN_SHOW_PLATFORM_LOGO) ShowScreenButton(SCREEN_BUTTON_PLATFORM_LOGO);
}

void CMenus::ShowScreenButtonList(const u32* ids, u32 count) {
    // A null list shows nothing.
    for (u32 i = 0; ids && i < count; ++i) ShowScreenButton(ids[i]);
}

void CMenus::UpdateScreenButtons() {
    if (m_pScreenButtons) m_pScreenButtons->UpdateTransform();
}

void CMenus::DrawScreenButtons() {
    if (m_pScreenButtons) m_pScreenButtons->Render(0);
}

// Only a release counts as a click, and only when the press point and the current point find the
// same child. The container itself, nothing found, a hidden container or no release all give back
// none.
u32 CMenus::GetClickedButton(C3DContainer* buttons, u32 none) const {
    const WorldContext* ctx = m_pContext;
    if (!buttons || !ctx->m_aButtonReleased[0] || !buttons->IsVisible()) return none;
    C3DContainer* pressed = buttons->FindAt(ctx->m_vMousePressPos);
    C3DContainer* now = buttons->FindAt(ctx->m_vMousePos);
    if (!pressed || pressed != now || pressed == buttons) return none;
    return pressed->GetId();
}

u32 CMenus::GetClickedScreenButton() { return GetClickedButton(m_pScreenButtons, SCREEN_BUTTON_NONE); }
