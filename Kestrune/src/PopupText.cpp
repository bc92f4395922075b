/*
 * Named popup text whose create ignores the style and succeeds; release succeeds, and hot reload
 * and drawing do nothing.
 */
#include "Kestrune/PopupText.h"

CPopupText::CPopupText(WorldContext* context, const char16_t* name) : CManagedObject(context), m_szName(name) {}

CPopupText::~CPopupText() = default;

Result CPopupText::Create(const TextStyle&) { return ERR_OK; }

Result CPopupText::Release() { return ERR_OK; }

void CPopupText::HotReloadText(const CStringsRaw*) {}
void CPopupText::Draw() {}
