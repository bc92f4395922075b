#include "Kestrune/PopupText.h"

Result CPopupText::Create(const TextStyle&) { return ERR_OK; }

Result CPopupText::Release() { return ERR_OK; }

void CPopupText::HotReloadText(const CStringsRaw*) {}
