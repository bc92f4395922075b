// What the dialogs do until their clicks are written: nothing is hit, closing
// and validating change nothing. The build leaves it out beside MenusClicks.cpp.
#include "Kestrune/Menus.h"

bool CMenus::OnClick() { return false; }

bool CMenus::DragSliders() { return false; }

void CMenus::OnClose() {}

void CMenus::OnValidate() {}

void CMenus::OnPrevious() {}

f32 CMenus::GetElementValue(const MenuElement*) { return -1.0f; }
