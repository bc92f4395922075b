// Empty list operations of the toolbar until its list lands in
// ToolbarItems.cpp, which replaces this file.
#include "Kestrune/Toolbar.h"

void CToolbar::LayoutAllItems() {}

void CToolbar::UpdateItems() {}

void CToolbar::DrawItems() {}

void CToolbar::RemoveAllItems() {}
