// What the dialogs hold until their catalogue is written: no elements, no
// texts, no typing. The build leaves it out beside MenusElements.cpp or MenusText.cpp.
#include "Kestrune/Menus.h"

MenuElement* CMenus::GetDialogElements(u32* count) {
    *count = 0;
    return nullptr;
}

i32 CMenus::GetElementText(const MenuElement*, char16_t* out, u32 size, u32) {
    if (size) out[0] = 0;
    return -1;
}

u16 CMenus::GetElementWidth(const MenuElement* element) { return CMenusManager::GetElementWidth(element); }

bool CMenus::GetEditRule(u8*, const char16_t**) const { return false; }

void CMenus::OnProfileNameEntered(char16_t*) {}

void CMenus::OnLoginEntered(char16_t*) {}

void CMenus::OnPasswordEntered(char16_t*) {}

void CMenus::OnEmailEntered(char16_t*) {}

void CMenus::FormatPlayTime(ProfileRecord*) {}
