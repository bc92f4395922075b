/*
 * Owns the drag object in m_pDrag and the items in m_listItems, which holds each ToolbarItem as a
 * raw address, and frees both when destroyed. Open state is read from m_bOpen, and the remaining
 * members report fixed results without touching state.
 */
#include "Kestrune/Toolbar.h"

#include "Kestrune/InertiaPosition.h"

CToolbar::CToolbar(WorldContext* context) : CManagedObject(context) {}

CToolbar::~CToolbar() {
    delete m_pDrag;
    // The list hands back each item as a uintptr_t, and a zero value ends the walk, so every
    // stored item must be non-null to be reached and deleted.
    for (uintptr_t value = m_listItems.GetFirst(); value; value = m_listItems.GetNext()) {
        delete reinterpret_cast<ToolbarItem*>(value);
    }
}

Result CToolbar::Init() { return ERR_OK; }

Result CToolbar::Release() { return ERR_OK; }

void CToolbar::Update() {}
Result CToolbar::SetMode(u32) { return ERR_OK; }
void CToolbar::DrawBar() {}
void CToolbar::DrawFrame() {}
void CToolbar::DrawButtons() {}
void CToolbar::DrawHandle() {}
void CToolbar::DrawHandleAt(f32, bool) {}
void CToolbar::DrawButtonFrame0(const f32*) {}
void CToolbar::DrawButtonFrame1(const f32*) {}
void CToolbar::DrawButtonFrame2(const f32*) {}
void CToolbar::DrawButtonFrame3(const f32*) {}
void CToolbar::DrawButtonFrame4(const f32*) {}
void CToolbar::DrawLabel(u32) {}
void CToolbar::UpdateButtonStates() {}
Result CToolbar::OnClick() { return ERR_FAIL; }
Result CToolbar::TestPoint(f32, f32) { return ERR_FAIL; }
Result CToolbar::OnMouseDown(f32, f32) { return ERR_FAIL; }
Result CToolbar::OnMouseMove(f32, f32, const f32*) { return ERR_FAIL; }
Result CToolbar::OnMouseUp(f32, f32) { return ERR_FAIL; }
// Any nonzero m_bOpen counts as open, not only 1.
bool CToolbar::IsOpen() const { return m_bOpen != 0; }
void CToolbar::SetClosed(bool, bool, bool) {}
