#include "Kestrune/Menus.h"

void CMenus::OnClose() {}

void CMenus::OnValidate() {}

void CMenus::OnPrevious() {}

MenuElement* CMenus::GetDialogElements(u32* count) {
    *count = 0;
    return nullptr;
}

void CMenus::SetNavButtons(C3DContainer*) {}

i32 CMenus::GetElementText(const MenuElement*, char16_t* out, u32 size, u32) {
    if (size) out[0] = 0;
    return -1;
}

f32 CMenus::GetButtonScale() { return 0.5f; }

f32* CMenus::GetElementOffset(f32* out, u32) {
    out[0] = out[1] = out[2] = 0.0f;
    return out;
}

f32 CMenus::GetElementValue(const MenuElement*) { return 0.0f; }

void CMenus::SetElementTexture(u32, const MenuElement*, C3DContainer*) {}

void CMenus::SetNavButtonTexture(u32, C3DContainer*) {}
