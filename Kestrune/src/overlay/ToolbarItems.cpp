// The toolbar's list of entries: adding and removing units, the entry pass
// of the update, drawing the entries and the toolbar's profile block.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Kestrune/game/GameContext.h"
#include "Kestrune/game/GameData.h"
#include "Kestrune/overlay/Toolbar.h"
#include "Kestrune/screens/ScreenLayeredBase.h"
#include "KestruneFormats/ScreenTypes.h"
#include "KestruneFormats/ToolbarBlock.h"
#include "Vask3D/3DObject.h"
#include "Vask3D/WorldContext.h"
#include "Vask3D_ToolBox/Font.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "VaskUtils/Format.h"
#include "VaskUtils/UtilsString.h"

namespace {

constexpr u32 kTextCentredOnY = 2;
constexpr u32 kTextCentredOnPoint = 3;
// The wobble turns the picture by sin(animation x 25) x 0.1 radians.
constexpr f32 kWobbleFrequency = 25.0f;
constexpr f32 kWobbleAngle = 0.1f;
// The room a picture keeps from the strip's top and bottom edges.
constexpr f32 kPictureMargin = 4.0f;

ToolbarItem* ItemOf(uintptr_t value) { return reinterpret_cast<ToolbarItem*>(value); }

// The list's records in order, so a walk may unlink the one it is on.
std::vector<ToolbarItem*> Records(CFIFOList& list) {
    std::vector<ToolbarItem*> records;
    for (FIFOListNode* node = list.m_pHead; node; node = node->pNext) records.push_back(ItemOf(node->nValue));
    return records;
}

// Each of A, R, G, B from `from` towards `to` by t, truncated towards zero.
u32 MixColour(u32 from, u32 to, f32 t) {
    u32 out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const f32 a = static_cast<f32>((from >> shift) & 0xFF);
        const f32 b = static_cast<f32>((to >> shift) & 0xFF);
        const i32 c = std::clamp(static_cast<i32>(a + (b - a) * t), 0, 255);
        out |= static_cast<u32>(c) << shift;
    }
    return out;
}

bool IsImagesMode(const CToolbar& t) { return t.m_nMode == TOOLBAR_MODE_IMAGES_AND_TEXTS; }

// "%d x" alone (in the font's codes) or, with the name, "%d x " and the
// item's name, cut to the scratch text's size; the name alone for a single
// unit. The count alone keeps no space of its own: the separator parts it
// from its picture, as it parts every entry from the next.
char16_t* BuildItemText(WorldContext* context, const ToolbarItem& item, bool withName) {
    GameContext* world = GameOf(context);
    char16_t* text = context->m_szScratchPath;
    text[0] = 0;
    if (item.m_nCount > 1) {
        FormatString(text, MAX_PATH_UNITS, withName ? u"%d x " : u"%d x", item.m_nCount);
        if (world && world->m_nFontType == FONT_TYPE_CHARSET && world->m_pStringsManager) {
            world->m_pStringsManager->SymbolsToText(text);
        }
        if (!withName) return text;
        const std::size_t used = StringLength(text);
        if (world) world->CopyGameStringTo(item.m_nItemId, text + used, static_cast<u32>(MAX_PATH_UNITS - used));
        return text;
    }
    if (world) world->CopyGameStringTo(item.m_nItemId, text, MAX_PATH_UNITS);
    return text;
}

ToolbarItem* FindItem(CFIFOList& list, u32 itemId) {
    for (FIFOListNode* node = list.m_pHead; node; node = node->pNext) {
        if (ItemOf(node->nValue)->m_nItemId == itemId) return ItemOf(node->nValue);
    }
    return nullptr;
}

void AppendItem(CToolbar* t, ToolbarItem* item) {
    t->m_listItems.AddTail(reinterpret_cast<uintptr_t>(item), 0);
    ++t->m_nItemCount;
}

void FreeItem(CToolbar* t, ToolbarItem* item) {
    t->m_listItems.Remove(reinterpret_cast<uintptr_t>(item));
    delete item;
    if (t->m_nItemCount) --t->m_nItemCount;
}

// The entry got shorter: it and those after it slide back over the gap.
void RelayoutShrunk(CToolbar* t, ToolbarItem* item) {
    t->LayoutItem(item, true);
    t->m_nMarqueeState = 3;
    t->m_fMarqueeTime = 0.0f;
}

// The entry's picture's scale on screen: the screen ratio, less for a
// picture taller than the strip's inside, so that none passes its edges.
f32 PictureScale(const CToolbar& t, const ToolbarItem& item) {
    const GameData* data = t.m_pContext->m_pGameData;
    const f32 ratio = data ? data->m_fScreenRatio : 1.0f;
    const f32 height = item.m_fPictureHeight * ratio;
    const f32 room = t.GetStripHeight() - 2.0f * kPictureMargin * ratio;
    return height > room && room > 0.0f ? ratio * room / height : ratio;
}

// The entry's picture width on screen.
f32 PictureWidth(const CToolbar& t, const ToolbarItem& item) { return item.m_fPictureWidth * PictureScale(t, item); }

// The room a picture's count ("2 x") takes before its picture: its text and
// the separator after it. The row's layout, the drawing and the slide when
// the count goes take this one width, so that none drifts from the others.
f32 CountWidth(const CToolbar& t, f32 textWidth) { return textWidth + t.m_fSeparatorX; }

// The entry's layout width: its text, or its picture on screen after its
// count's room.
f32 ItemWidth(const CToolbar& t, const ToolbarItem& item) {
    if (!IsImagesMode(t)) return item.m_fTextWidth;
    return PictureWidth(t, item) + (item.m_nCount > 1 ? CountWidth(t, item.m_fTextWidth) : 0.0f);
}

// The entry's picture: its subset of its find-the-objects level's
// silhouette at the given scale, nothing when the level or the subset is not there.
void DrawPicture(WorldContext* context, const ToolbarItem& item, f32 x, f32 y, f32 scale, f32 f) {
    GameContext* world = GameOf(context);
    if (!world || item.m_nScreen >= world->m_ppLevels.size()) return;
    ScreenLayeredBase* level = world->m_ppLevels[item.m_nScreen].get();
    if (!level || level->m_nType != SCREEN_TYPE_LEVEL_ZUB) return;
    C3DObject* silhouette = level->GetSilhouette();
    if (!silhouette || item.m_nSubset >= silhouette->m_nSubsetCount) return;
    silhouette->Identity();
    silhouette->Translate(x, y, 0.0f);
    silhouette->ScaleUniform(scale);
    if (item.m_nState == TOOLBAR_ITEM_LEAVING) silhouette->ScaleUniform(f);
    if (item.m_nState == TOOLBAR_ITEM_WOBBLING) {
        silhouette->RotateZ(std::sin(item.m_fAnimation * kWobbleFrequency) * kWobbleAngle);
    }
    silhouette->RenderEx(item.m_nSubset);
}

// A record may only name a find-the-objects level and one of its objects.
bool IsValidRecord(WorldContext* context, const ToolbarRecord& record) {
    GameContext* world = GameOf(context);
    if (!world || record.m_nScreen >= world->m_ppLevels.size()) return false;
    const ScreenLayeredBase* level = world->m_ppLevels[record.m_nScreen].get();
    return level && level->m_nType == SCREEN_TYPE_LEVEL_ZUB && record.m_nSubset < level->m_nObjectCount;
}

}  // namespace

void CToolbar::AddItem(u32 itemId, u16 screen, u16 subset, const f32* size, bool fadeIn) {
    if (ToolbarItem* item = FindItem(m_listItems, itemId)) {
        item->m_fPictureWidth = std::max(item->m_fPictureWidth, size[0]);
        item->m_fPictureHeight = std::max(item->m_fPictureHeight, size[1]);
        ++item->m_nCount;
        LayoutItem(item, false);
        return;
    }
    auto* item = new ToolbarItem{};
    item->m_nCount = 1;
    item->m_nItemId = itemId;
    item->m_nScreen = screen;
    item->m_nSubset = subset;
    item->m_nState = fadeIn ? TOOLBAR_ITEM_APPEARING : TOOLBAR_ITEM_SHOWN;
    LayoutItem(item, false);
    item->m_fPictureWidth = size[0];
    item->m_fPictureHeight = size[1];
    AppendItem(this, item);
}

bool CToolbar::RemoveItem(u32 itemId, u32, u32, bool animate) {
    const bool mayAnimate = m_bAnimateLastRemoval || m_listItems.GetCount() >= 2;
    ToolbarItem* item = FindItem(m_listItems, itemId);
    if (!item) {
        ResetScroll();
        return false;
    }
    if (item->m_nCount == 0) {
        RelayoutShrunk(this, item);
        return false;
    }
    if (--item->m_nCount > 0) {
        RelayoutShrunk(this, item);
        return false;
    }
    if (animate && mayAnimate) {
        item->m_nState = IsImagesMode(*this) ? TOOLBAR_ITEM_LEAVING : TOOLBAR_ITEM_FLASHING;
        item->m_fAnimation = 1.0f;
        if (m_nItemCount == 1) return true;
        RelayoutShrunk(this, item);
        return false;
    }
    FreeItem(this, item);
    return m_listItems.IsEmpty();
}

void CToolbar::HighlightItem(u32 itemId, u32, u32) {
    if (ToolbarItem* item = FindItem(m_listItems, itemId)) {
        item->m_nState = TOOLBAR_ITEM_WOBBLING;
        item->m_fAnimation = 1.0f;
    }
}

bool CToolbar::GetItemFlag(u32 itemId, u32, u32) {
    const ToolbarItem* item = FindItem(m_listItems, itemId);
    return item && item->m_bShown;
}

u32 CToolbar::GetTotalItemCount() {
    u32 total = 0;
    for (FIFOListNode* node = m_listItems.m_pHead; node; node = node->pNext) total += ItemOf(node->nValue)->m_nCount;
    return total;
}

bool CToolbar::IsEmpty(bool ignoreLeaving) {
    const u32 count = m_listItems.GetCount();
    if (count == 0) return true;
    return ignoreLeaving && count == 1 && ItemOf(m_listItems.m_pHead->nValue)->m_nState == TOOLBAR_ITEM_LEAVING;
}

void CToolbar::RemoveAllItems() {
    for (ToolbarItem* item : Records(m_listItems)) delete item;
    m_listItems.RemoveAll();
    m_nItemCount = 0;
}

void CToolbar::LayoutItem(ToolbarItem* item, bool slide) {
    GameContext* world = GameOf(m_pContext);
    const GameData* data = m_pContext->m_pGameData;
    if (!world || !world->m_pFont || !data) return;
    const bool images = IsImagesMode(*this);
    const char16_t* text = BuildItemText(m_pContext, *item, !images || item->m_nCount <= 1);
    f32 size[3] = {};
    world->m_pFont->MeasureText(size, text, data->m_fToolbarFontWidth, data->m_fToolbarFontHeight);
    const f32 oldWidth = item->m_fTextWidth;
    item->m_fTextWidth = size[0];
    item->m_fTextHeight = size[1];
    if (item->m_nCount <= 1 && slide && size[0] > 0.0f) {
        item->m_fAnimation = 1.0f;
        // A picture loses its count's room.
        item->m_fSlide = images ? CountWidth(*this, oldWidth) : oldWidth - size[0];
    }
}

void CToolbar::LayoutAllItems() {
    for (FIFOListNode* node = m_listItems.m_pHead; node; node = node->pNext) LayoutItem(ItemOf(node->nValue), false);
}

void CToolbar::ResetScroll() {
    m_fScroll = 0.0f;
    m_fMarqueeTime = 0.0f;
    m_nMarqueeState = 0;
}

// The pen is an absolute x that starts after the menubar, yet it is compared
// with the available width alone: an entry is queued about a menubar width
// before the strip's end. No entry is lost by it, only placed later.
void CToolbar::UpdateItems() {
    const f32 r = static_cast<f32>(m_pContext->m_fFrameRatio);
    const f32 k = m_fEntrySpeedFactor;
    f32 pen = m_fMenubarWidth + m_fStartX;
    u32 placed = 0;
    f32 sum = 0.0f;
    f32 shift = 0.0f;
    m_nStayingCount = 0;
    const uintptr_t first = m_listItems.m_pHead ? m_listItems.m_pHead->nValue : 0;
    std::vector<ToolbarItem*> holding;
    for (ToolbarItem* item : Records(m_listItems)) {
        const f32 w = ItemWidth(*this, *item);
        if (placed < m_nMaxShown) {
            if (!(pen + w < m_fAvailableWidth) && reinterpret_cast<uintptr_t>(item) != first && !m_bCentred) {
                m_listItems.Remove(reinterpret_cast<uintptr_t>(item));
                holding.push_back(item);
                continue;
            }
            item->m_bShown = 1;
        }
        if (!item->m_bShown) continue;
        item->m_fOffset = shift;
        switch (item->m_nState) {
            case TOOLBAR_ITEM_APPEARING:
                ++m_nStayingCount;
                item->m_fAnimation += r * k * m_fFadeInSpeed;
                if (item->m_fAnimation > 1.0f) {
                    item->m_nState = TOOLBAR_ITEM_SHOWN;
                    item->m_fAnimation = 1.0f;
                }
                break;
            case TOOLBAR_ITEM_SHOWN:
                ++m_nStayingCount;
                item->m_fAnimation -= r * k * m_fRenderSpeed;
                if (item->m_fAnimation < 0.0f) {
                    item->m_fAnimation = 0.0f;
                    item->m_fSlide = 0.0f;
                }
                item->m_fOffset -= item->m_fSlide * item->m_fAnimation;
                shift -= item->m_fSlide * item->m_fAnimation;
                break;
            case TOOLBAR_ITEM_FLASHING:
                item->m_fAnimation -= r * k * m_fHighlightSpeed;
                if (item->m_fAnimation < 0.0f) {
                    item->m_nState = TOOLBAR_ITEM_LEAVING;
                    item->m_fAnimation = 1.0f;
                }
                break;
            case TOOLBAR_ITEM_LEAVING:
                item->m_fAnimation -= r * k * m_fFadeOutSpeed;
                if (item->m_fAnimation < 0.0f) {
                    FreeItem(this, item);
                    continue;
                }
                shift += (1.0f - item->m_fAnimation) * w + m_fSeparatorX;
                break;
            case TOOLBAR_ITEM_WOBBLING:
                ++m_nStayingCount;
                item->m_fAnimation -= r * m_fHighlightSpeed;
                if (item->m_fAnimation < 0.0f) {
                    item->m_nState = TOOLBAR_ITEM_SHOWN;
                    item->m_fAnimation = 1.0f;
                }
                break;
            default: break;
        }
        ++placed;
        sum += w + m_fSeparatorX;
        pen += w + m_fSeparatorX;
    }
    for (ToolbarItem* item : holding) m_listItems.AddTail(reinterpret_cast<uintptr_t>(item), 0);
    if (m_bCentred) {
        const f32 c = ((m_fAvailableWidth - m_fStartX) - (sum - m_fSeparatorX)) / 2.0f;
        for (FIFOListNode* node = m_listItems.m_pHead; node; node = node->pNext) {
            if (ItemOf(node->nValue)->m_bShown) ItemOf(node->nValue)->m_fOffset -= c;
        }
    }
}

void CToolbar::DrawItems() {
    GameContext* world = GameOf(m_pContext);
    const GameData* data = m_pContext->m_pGameData;
    if (!world || !world->m_pFont || !data || m_nMode >= TOOLBAR_MODE_COUNT) return;
    CVaskFont* font = world->m_pFont;
    const ToolbarModeRecord& mode = m_aModes[m_nMode];
    const bool images = IsImagesMode(*this);
    const f32 fontW = data->m_fToolbarFontWidth;
    const f32 fontH = data->m_fToolbarFontHeight;
    f32 pen = m_fMenubarWidth + m_fStartX;
    const f32 screenH = static_cast<f32>(m_pContext->m_nVirtualHeight);
    const f32 baseY = screenH - fontH / 2.0f - mode.m_fHeight / 2.0f;
    for (FIFOListNode* node = m_listItems.m_pHead; node; node = node->pNext) {
        ToolbarItem& item = *ItemOf(node->nValue);
        if (!item.m_bShown) continue;
        const f32 w = images ? PictureWidth(*this, item) : item.m_fTextWidth;
        u32 colour = mode.m_nTextColor;
        if (item.m_nState == TOOLBAR_ITEM_FLASHING || item.m_nState == TOOLBAR_ITEM_WOBBLING) {
            colour = MixColour(mode.m_nTextColor, m_nFadeColor, 1.0f - item.m_fAnimation);
        } else if (item.m_nState == TOOLBAR_ITEM_LEAVING) {
            colour = m_nFadeColor;
        }
        f32 f = item.m_fAnimation;
        if (item.m_nState == TOOLBAR_ITEM_SHOWN || item.m_nState == TOOLBAR_ITEM_FLASHING ||
            (item.m_nState == TOOLBAR_ITEM_WOBBLING && data->m_abFlags[GAME_DATA_DEVELOPER])) {
            f = 1.0f;
        }
        f32 cx = pen + w / 2.0f - item.m_fOffset;
        // A picture stands in the strip's middle, whatever its height.
        const f32 cy = images ? screenH - mode.m_fHeight / 2.0f : baseY + item.m_fTextHeight / 2.0f;
        f32 out[3] = {};
        if (!images) {
            if (item.m_fTextWidth > m_fAvailableWidth) {
                const f32 d = item.m_fTextWidth - m_fAvailableWidth;
                const bool held = m_bDragging || m_fScrollHold > 0.0f;
                const f32 low = held ? -d - m_fAvailableWidth / 4.0f : -d;
                const f32 high = held ? m_fAvailableWidth / 4.0f : 0.0f;
                m_fScroll = std::clamp(m_fScroll, low, high);
                cx += (d + m_fStartX) / 2.0f + m_fScroll;
            }
            char16_t* text = BuildItemText(m_pContext, item, true);
            f32 measured[3] = {};
            font->MeasureText(measured, text, f * fontW, f * fontH);
            if (m_fMenubarWidth + m_fStartX + w > m_fAvailableWidth) {
                const f32 cut = std::clamp(m_fAvailableWidth - m_fScroll + m_fStartX, 0.0f, 65535.0f);
                font->TextFits(f * fontW, text, static_cast<u16>(cut));
            }
            font->BuildText(out, text, cx - measured[0] / 2.0f, cy, 0.0f, kTextCentredOnY, colour, f * fontW, f * fontH,
                            nullptr, nullptr, 0);
        } else {
            // The count comes first, inside the entry's place, and the picture a separator after it.
            if (item.m_nCount > 1) {
                font->BuildText(out, BuildItemText(m_pContext, item, false), pen + item.m_fTextWidth / 2.0f - item.m_fOffset,
                                cy, 0.0f, kTextCentredOnPoint, colour, fontW, fontH, nullptr, nullptr, 0);
                pen += CountWidth(*this, item.m_fTextWidth);
                cx = pen + w / 2.0f - item.m_fOffset;
            }
            DrawPicture(m_pContext, item, cx, cy, PictureScale(*this, item), f);
        }
        pen += m_fSeparatorX + w;
    }
}

Result CToolbar::SaveToProfile(CStream* stream) {
    ToolbarProfileBlock block;
    block.m_bAnimateLastRemoval = m_bAnimateLastRemoval;
    block.m_nMaxShown = m_nMaxShown;
    block.m_bCentred = m_bCentred;
    block.m_fEntrySpeedFactor = m_fEntrySpeedFactor;
    block.m_nMode = m_nMode;
    for (FIFOListNode* node = m_listItems.m_pHead; node; node = node->pNext) {
        const ToolbarItem& i = *ItemOf(node->nValue);
        block.m_aRecords.push_back({i.m_nItemId, i.m_nScreen, i.m_nSubset, i.m_nCount, i.m_fTextWidth, i.m_fTextHeight,
                                    i.m_fPictureWidth, i.m_fPictureHeight, i.m_nState, i.m_fAnimation, i.m_fOffset,
                                    i.m_fSlide});
    }
    return WriteToolbarProfileBlock(stream, block);
}

Result CToolbar::LoadFromProfile(CStream* stream, u32) {
    RemoveAllItems();
    ToolbarProfileBlock block;
    if (Failed(ReadToolbarProfileBlock(stream, &block))) return ERR_FAIL;
    for (const ToolbarRecord& record : block.m_aRecords) {
        if (!IsValidRecord(m_pContext, record)) return ERR_FAIL;
    }
    if (Failed(SetMode(block.m_nMode))) return ERR_FAIL;
    m_bAnimateLastRemoval = block.m_bAnimateLastRemoval;
    m_nMaxShown = block.m_nMaxShown;
    m_bCentred = block.m_bCentred;
    m_fEntrySpeedFactor = block.m_fEntrySpeedFactor;
    for (const ToolbarRecord& r : block.m_aRecords) {
        auto* item = new ToolbarItem{r.m_nCount,       0,           r.m_nItemId, r.m_nScreen, r.m_nSubset,
                                     r.m_fTextWidth,   r.m_fTextHeight, r.m_fPictureWidth, r.m_fPictureHeight,
                                     r.m_nState,       r.m_fAnimation,  r.m_fOffset,       r.m_fSlide};
        LayoutItem(item, false);
        AppendItem(this, item);
    }
    ResetScroll();
    return ERR_OK;
}
