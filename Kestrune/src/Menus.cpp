/*
 * Game menus built on CMenusManager: lifecycle, stream reading and line counts go to the base,
 * while buttons, textures, offsets and navigation get empty defaults.
 */
#include "Kestrune/Menus.h"

CMenus::CMenus(WorldContext* context) : CMenusManager(context) {}

CMenus::~CMenus() = default;

Result CMenus::Init() { return CMenusManager::Init(); }

Result CMenus::Release() { return CMenusManager::Release(); }

void CMenus::Update() { CMenusManager::Update(); }

void CMenus::Draw() { CMenusManager::Draw(); }

// Reading is delegated to the inherited LoadFromStream, and its result is returned.
Result CMenus::ReadFromStream(CStream* stream) { return LoadFromStream(stream); }

void CMenus::SetNavButtons(C3DContainer*) {}

u16 CMenus::GetElementLineCount(const MenuElement* element) { return CMenusManager::GetElementLineCount(element); }

// A fixed button scale that does not depend on any state.
f32 CMenus::GetButtonScale() { return 0.5f; }

// Writes zeros into three floats whatever the index, and returns out for chaining; out must hold
// at least three.
f32* CMenus::GetElementOffset(f32* out, u32) {
    out[0] = out[1] = out[2] = 0.0f;
    return out;
}

void CMenus::SetElementTexture(u32, const MenuElement*, C3DContainer*) {}

void CMenus::SetNavButtonTexture(u32, C3DContainer*) {}

Result CMenus::BuildButtons(f32, f32, f32, f32, const f32*) { return ERR_OK; }

Result CMenus::LoadDialogFrameTextures(C3DTexture**) { return ERR_OK; }

void CMenus::HideScreenButtons() {}

void CMenus::ShowScreenButtons(u8) {}

void CMenus::ShowScreenButtonList(const u32*, u32) {}

void CMenus::UpdateScreenButtons() {}

void CMenus::DrawScreenButtons() {}

// Always reports SCREEN_BUTTON_NONE, so callers never see a screen-button click.
u32 CMenus::GetClickedScreenButton() { return SCREEN_BUTTON_NONE; }

Result CMenus::LoadGamesButtonsTexture() { return ERR_OK; }

void CMenus::UnloadGamesButtonsTexture() {}
