#include "Kestrune/Toolbar.h"

Result CToolbar::Init() { return ERR_OK; }

Result CToolbar::Release() { return ERR_OK; }

void CToolbar::LayoutAllItems() {}
