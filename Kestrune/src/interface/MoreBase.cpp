// The paged picture grid of the more-games and bonus levels screens.
#include "Kestrune/interface/MoreBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Kestrune/game/GameConstants.h"
#include "Kestrune/game/GameContext.h"
#include "Kestrune/game/GameData.h"
#include "Kestrune/interface/Menus.h"
#include "Vask3D/3DContainer.h"
#include "Vask3D/3DEngine.h"
#include "Vask3D/3DObject.h"
#include "Vask3D/3DWorld.h"
#include "Vask3D_ToolBox/AutoLoad.h"
#include "Vask3D_ToolBox/Font.h"
#include "Vask3D_ToolBox/ManagedWorld.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "Vask3D_ToolBox/StringsRaw.h"
#include "VaskUtils/Format.h"
#include "VaskUtils/Log.h"
#include "VaskUtils/Memory.h"

namespace {

// Passed with kAtlasRender to the engine's CreateObject when Load makes the atlas object that
// every entry's picture shares.
constexpr u32 kAtlasKinds = 0x28010;
constexpr u32 kAtlasRender = 0x20C29;
// Texture flags handed to the auto-loader in LoadAtlas, along with texture slot 1.
constexpr u32 kAtlasTextureFlags = 0x52;
// Tint given to the shadow copy of each picture. The plain copy gets no SetColor call.
constexpr u32 kShadowColour = 0x7F000000u;
// A fraction of half the quad size. For a 100 x 80 quad, the shadow is moved by (7.5, 6) from the
// picture.
constexpr f32 kShadowOffset = 0.15f;
// Caption placement word: centred across the screen width from the x given.
constexpr u16 kCaptionPlacement = 0x104;
// The %s receives the full path of the string file that could not be opened.
constexpr char16_t kStringsMissing[] = u"# CMoreGames::Load failed! \"%s\" is missing !!!\n";

// Adapter with the signature that text containers call through SetDrawFunction. It passes every
// argument on unchanged to the particle text drawer.
void DrawCaption(const f32* position, u32 colour, const f32* scale, u16 param, const char16_t* text, void* context) {
    GameContext::DrawParticuleText(position, colour, scale, param, text, context);
}

// The column and row the next entry takes after `placed` entries.
void CellAfter(const MoreGridMetrics& grid, u32 placed, u32* column, u32* row) {
    // Zero counts are raised to 1 so the modulo and division stay defined. With 4 columns and 3
    // rows, 9 placed gives column 1, row 2, and 12 placed wraps back to column 0, row 0.
    const u32 columns = std::max(grid.m_nColumns, 1u), rows = std::max(grid.m_nRows, 1u);
    *column = placed % columns;
    *row = (placed / columns) % rows;
}

// The negated test also catches NaN, so anything below 1, negative or NaN gives 0. Values at or
// above the largest float below 2^32 are clamped so the cast stays defined. Otherwise the value is
// truncated, so 3.9 gives 3.
u32 WholePart(f32 value) {
    if (!(value >= 1.0f)) return 0;
    return value >= 4294967040.0f ? 0xFFFFFF00u : static_cast<u32>(value);
}

}  // namespace

// The atlas is cut into columns x rows pictures, so a 512-wide atlas at ratio 1 with 4 columns
// gives 128-wide quads. The horizontal pitch is 25% more than the wider of quad and caption. The
// vertical pitch is 10% more than half a font line plus quad plus caption.
MoreGridMetrics MeasureMoreGrid(u32 count, u32 columns, u32 rows, const f32* captionSize, f32 reserved,
                                const u32* atlasSize, f32 screenRatio, f32 fontHeight, f32 virtualWidth,
                                f32 virtualHeight) {
    MoreGridMetrics grid = {};
    grid.m_fQuadWidth = columns ? screenRatio * static_cast<f32>(atlasSize[0]) / static_cast<f32>(columns) : 0.0f;
    grid.m_fQuadHeight = rows ? screenRatio * static_cast<f32>(atlasSize[1]) / static_cast<f32>(rows) : 0.0f;
    grid.m_fPitchX = 1.25f * (grid.m_fQuadWidth > captionSize[0] ? grid.m_fQuadWidth : captionSize[0]);
    grid.m_fPitchY = 1.1f * (fontHeight / 2.0f + grid.m_fQuadHeight + captionSize[1]);
    // Cells that fit across the virtual width, and down the height left after the reserved band,
    // at least 1 of each. Width 800 with pitch 160 gives 5 columns. A zero pitch (from zero counts
    // or sizes) gives 1.
    grid.m_nColumns = std::max(grid.m_fPitchX > 0.0f ? WholePart(virtualWidth / grid.m_fPitchX) : 1u, 1u);
    grid.m_nRows = std::max(grid.m_fPitchY > 0.0f ? WholePart((virtualHeight - reserved) / grid.m_fPitchY) : 1u, 1u);
    // Capped so that the page ids N x (p + 1) stay apart.
    grid.m_nColumns = std::min(grid.m_nColumns, 0xFFFFu);
    grid.m_nRows = std::min(grid.m_nRows, 0xFFFFu);
    // m_nPerPage is at least 1 here, so the rounded-up division never divides by zero. 10 entries
    // at 6 per page give 2 pages, and 0 entries give 0 pages.
    grid.m_nPerPage = grid.m_nColumns * grid.m_nRows;
    grid.m_nPageCount = (count + grid.m_nPerPage - 1) / grid.m_nPerPage;
    return grid;
}

// Centres the whole grid, lifts it by half the reserved height, then moves it by half of each
// unused column and row so a short page stays centred. With 4 columns, 3 rows and 6 entries,
// CellAfter gives c 2, r 1. That means 4 used columns and 2 used rows, so x stays and y moves by
// half a pitch.
void PlaceMorePage(const MoreGridMetrics& grid, u32 onPage, f32 reserved, f32 virtualWidth, f32 virtualHeight,
                   f32* out) {
    const u32 columns = std::max(grid.m_nColumns, 1u), rows = std::max(grid.m_nRows, 1u);
    f32 x = (virtualWidth - static_cast<f32>(columns - 1) * grid.m_fPitchX) / 2.0f;
    f32 y = (virtualHeight - static_cast<f32>(rows - 1) * grid.m_fPitchY) / 2.0f - reserved / 2.0f;
    u32 c = 0, r = 0;
    CellAfter(grid, onPage, &c, &r);
    // Once a second row has begun, every column is in use; before that, only the first c columns
    // are. A full page wraps CellAfter to (0, 0), so both counts are 0 and the origin is left
    // unshifted.
    const u32 usedColumns = r != 0 ? columns : c;
    const u32 usedRows = r + (c != 0 ? 1 : 0);
    if (usedColumns) x += static_cast<f32>(columns - usedColumns) * grid.m_fPitchX / 2.0f;
    if (usedRows) y += static_cast<f32>(rows - usedRows) * grid.m_fPitchY / 2.0f;
    out[0] = x;
    out[1] = y;
}

CMoreBase::CMoreBase(WorldContext* context) : CManagedObject(context) {}

// Covers screens destroyed without Release. Release nulls these pointers, so after it this frees
// nothing a second time.
CMoreBase::~CMoreBase() {
    FreeTables();
    delete m_pStrings;
    m_pStrings = nullptr;
}

// Both pointers are nulled after freeing, so a later call from Release or the destructor is handed
// null rather than freed memory.
void CMoreBase::FreeTables() {
    MemFree(m_pEntries);
    m_pEntries = nullptr;
    MemFree(m_pOrder);
    m_pOrder = nullptr;
}

// The derived Load must set m_nEntryCount before calling this. The atlas object gets one subset
// per entry, with four vertices and four indices each, so 7 entries give 28 vertices. The count is
// checked for overflow and for fitting in 32 bits. The root container made here holds every page
// that BuildGrid adds.
Result CMoreBase::Load(u32, f32) {
    C3DEngine* engine = World3DEngine(m_pContext);
    m_pAtlasObject = engine ? engine->CreateObject(kAtlasKinds, kAtlasRender) : nullptr;
    if (!m_pAtlasObject) return ERR_FAIL;
    std::size_t vertices = 0;
    if (!CheckedMul(m_nEntryCount, 4, &vertices) || vertices > 0xFFFFFFFFu) return ERR_FAIL;
    if (Failed(m_pAtlasObject->Create(m_nEntryCount, static_cast<u32>(vertices), static_cast<u32>(vertices)))) {
        return ERR_FAIL;
    }
    m_pRootContainer = engine->CreateContainer(static_cast<u32>(-1), 0);
    return m_pRootContainer ? ERR_OK : ERR_FAIL;
}

// Engine objects go first, then the strings and the entry tables. Each pointer is nulled, so the
// destructor and a repeated Release skip what is already gone.
Result CMoreBase::Release() {
    C3DEngine* engine = World3DEngine(m_pContext);
    if (engine && m_pAtlasObject) engine->DestroyObject(m_pAtlasObject);
    m_pAtlasObject = nullptr;
    if (engine && m_pRootContainer) engine->DestroyContainer(m_pRootContainer);
    m_pRootContainer = nullptr;
    if (m_pStrings) m_pStrings->Clear();
    delete m_pStrings;
    m_pStrings = nullptr;
    FreeTables();
    return ERR_OK;
}

// The platform's upper-case name is put into keyFormat to make the parameter key, cut to 64 units.
// A platform without a row falls back to the Win32 row. The atlas object must exist, so this comes
// after CMoreBase::Load.
Result CMoreBase::LoadAtlas(const char16_t* section, const char16_t* keyFormat, const char16_t* def) {
    GameContext* world = GameOf(m_pContext);
    if (!world || !m_pAtlasObject) return ERR_FAIL;
    char16_t key[64];
    const PlatformRow* row = GetPlatformRow(world->m_nPlatform);
    FormatString(key, 64, keyFormat, (row ? row : &PlatformTable[PLATFORM_WIN32])->m_szUpperName);
    return AutoLoad3DObjectTextureFromParam(static_cast<u8>(ResourceTextureSource(world->m_nResourceMode)),
                                            m_pAtlasObject, 1, kAtlasTextureFlags, 0, section, key, def,
                                            m_pContext->m_pParamsGame, m_pContext);
}

// The memory is zeroed, so every record starts with m_bEnabled 0 and empty strings. A zero count
// or a size that overflows fails without allocating.
Result CMoreBase::AllocEntries(u32 count, std::size_t recordSize) {
    std::size_t bytes = 0;
    if (!count || !CheckedMul(count, recordSize, &bytes)) return ERR_FAIL;
    m_pEntries = MemAlloc(bytes);
    if (!m_pEntries) return ERR_FAIL;
    std::memset(m_pEntries, 0, bytes);
    return ERR_OK;
}

// The new table replaces m_pStrings only once it has fully loaded, so on any failure the old table
// stays in use. With logMissing set, an absent file also writes its path to the log.
Result CMoreBase::LoadStrings(u32 language, const char16_t* suffix, bool logMissing) {
    GameContext* world = GameOf(m_pContext);
    // Without a code the name would fall on no language's file.
    if (!world || language >= LANGUAGE_COUNT) return ERR_FAIL;
    const std::u16string path = world->GetStringFilePath(language, suffix);
    ResourceStream stream = OpenResource(m_pContext, path.c_str(), 1);
    if (!stream) {
        if (logMissing) LogWrite(m_pContext->m_szLogPath, LOG_OFF, kStringsMissing, path.c_str());
        return ERR_FAIL;
    }
    auto* strings = new (std::nothrow) CStringsRaw(m_pContext);
    if (!strings || Failed(strings->LoadFromStream(stream.get()))) {
        delete strings;
        return ERR_FAIL;
    }
    delete m_pStrings;
    m_pStrings = strings;
    return ERR_OK;
}

// Rewrites the caption in place, turning each line-break symbol into a newline. The symbol starts
// as '|' and goes through the strings manager's symbol mapping when there is one. maxSize then
// grows to the widest and tallest caption so far. Without a font or game data the caption is still
// rewritten, but maxSize is left alone.
void CMoreBase::MeasureCaption(char16_t* caption, f32* maxSize) {
    GameContext* world = GameOf(m_pContext);
    char16_t lineBreak[2] = {u'|', 0};
    if (world && world->m_pStringsManager) world->m_pStringsManager->SymbolsToText(lineBreak);
    for (char16_t* c = caption; *c; ++c) {
        if (*c == lineBreak[0]) *c = u'\n';
    }
    const GameData* data = m_pContext->m_pGameData;
    if (!world || !world->m_pFont || !data) return;
    f32 size[3] = {};
    world->m_pFont->MeasureText(size, caption, data->m_fMoreGamesFontWidth, data->m_fMoreGamesFontHeight);
    maxSize[0] = std::max(maxSize[0], size[0]);
    maxSize[1] = std::max(maxSize[1], size[1]);
}

// count is how many entries to show. Disabled entries are skipped, so the n-th shown cell takes
// the n-th enabled entry. This needs the atlas object and root container from CMoreBase::Load and
// a filled entry table. With no entries it returns success and builds nothing.
Result CMoreBase::BuildGrid(u32 count, u32 columns, u32 rows, const f32* captionSize, f32 reservedHeight,
                            const u32* atlasSize) {
    if (m_nEntryCount == 0) return ERR_OK;
    C3DEngine* engine = World3DEngine(m_pContext);
    const GameData* data = m_pContext->m_pGameData;
    if (!engine || !data || !m_pAtlasObject || !m_pRootContainer || !columns || !rows) return ERR_FAIL;
    const f32 vw = m_pContext->m_nVirtualWidth, vh = m_pContext->m_nVirtualHeight;
    const MoreGridMetrics grid = MeasureMoreGrid(count, columns, rows, captionSize, reservedHeight, atlasSize,
                                                 data->m_fScreenRatio, data->m_fMoreGamesFontHeight, vw, vh);
    const f32 w = grid.m_fQuadWidth, h = grid.m_fQuadHeight;

    C3DObject* o = m_pAtlasObject;
    o->Lock();
    for (u32 i = 0; i < m_nEntryCount; ++i) {
        const MoreEntry* e = GetEntry(i);
        if (e && e->m_bEnabled) {
            // m_nRow picks the atlas column and m_nLine the atlas row. With 4 columns, m_nRow 2
            // spans u from 0.5 to 0.75.
            const f32 u0 = static_cast<f32>(e->m_nRow) / columns, u1 = static_cast<f32>(e->m_nRow + 1) / columns;
            const f32 v0 = static_cast<f32>(e->m_nLine) / rows, v1 = static_cast<f32>(e->m_nLine + 1) / rows;
            // The quad is centred on the entry's origin. The corner order is both ends of one
            // edge, then both ends of the opposite edge, which is the order a two-triangle strip
            // needs.
            o->SetVertex(4 * i + 0, -w / 2, -h / 2, 0.0f, COLOUR_WHITE, u0, v0, 0.0f, 0.0f, 0.0f, 0);
            o->SetVertex(4 * i + 1, w / 2, -h / 2, 0.0f, COLOUR_WHITE, u1, v0, 0.0f, 0.0f, 0.0f, 0);
            o->SetVertex(4 * i + 2, -w / 2, h / 2, 0.0f, COLOUR_WHITE, u0, v1, 0.0f, 0.0f, 0.0f, 0);
            o->SetVertex(4 * i + 3, w / 2, h / 2, 0.0f, COLOUR_WHITE, u1, v1, 0.0f, 0.0f, 0.0f, 0);
        } else {
            // A hidden entry's subset still exists: it draws nothing.
            for (u32 k = 0; k < 4; ++k) o->SetVertex(4 * i + k, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        }
    }
    for (u32 i = 0; i < m_nEntryCount; ++i) {
        // Subset i covers only vertices and indices 4i to 4i+3, so the subset number of a picture
        // is its entry index.
        o->SetSubsetRecord(i, 4 * i, 4, 4 * i, 4, 2, PRIMITIVE_TRIANGLE_STRIP, CULL_CCW, -1);
        o->FillIndexRange(4 * i, 4);
    }
    // Unlocking after all vertex and subset writes hands the finished buffers to the object. Lock
    // was taken before the first write.
    o->Unlock(1);

    m_nPageCount = grid.m_nPageCount;
    const f32 ch = captionSize[1];
    u32 next = 0;  // the next record to place, in display order
    u32 remaining = count;
    // Page ids are N x (p + 1), all at or above N, so they never match an entry id from 0 to N-1.
    // ShowPage finds the pages by these same ids.
    for (u32 p = 0; p < m_nPageCount && remaining; ++p) {
        C3DContainer* page = engine->CreateContainer(m_nEntryCount * (p + 1), 0);
        // A page that cannot be attached is destroyed here. Pages attached earlier stay under the
        // root.
        if (!page || Failed(m_pRootContainer->AddChild(page, 1))) {
            if (page) engine->DestroyContainer(page);
            return ERR_FAIL;
        }
        const u32 onPage = std::min(grid.m_nPerPage, remaining);
        for (u32 placed = 0; placed < onPage; ++placed) {
            while (next < m_nEntryCount && !(GetEntry(next) && GetEntry(next)->m_bEnabled)) ++next;
            if (next >= m_nEntryCount) break;
            const u32 e = next++;
            u32 c = 0, r = 0;
            CellAfter(grid, placed, &c, &r);
            // The entry container's id is the entry index, which UpdateGrid reads back with GetId
            // to find the clicked entry.
            C3DContainer* entry = engine->CreateContainer(e, 0);
            if (!entry || Failed(page->AddChild(entry, 1))) {
                if (entry) engine->DestroyContainer(entry);
                return ERR_FAIL;
            }
            entry->SetPosition(c * grid.m_fPitchX, r * grid.m_fPitchY - ch / 2, 0.0f);
            // The rectangle set on the entry uses half the pitch less half a caption height on
            // each side.
            const f32 hx = grid.m_fPitchX / 2 - ch / 2, hy = grid.m_fPitchY / 2 - ch / 2;
            const f32 rect[4] = {hx, hy, hx, hy};
            entry->SetRect(rect);
            // The same subset is added twice: first as the tinted, offset shadow, then as the
            // plain picture at the entry's origin.
            for (const bool shadow : {true, false}) {
                auto* picture = static_cast<C3DContainerObject*>(engine->CreateContainerObject(static_cast<u32>(-1), 0));
                if (!picture || Failed(entry->AddChild(picture, 1))) {
                    if (picture) engine->DestroyContainer(picture);
                    return ERR_FAIL;
                }
                picture->SetObject(m_pAtlasObject);
                picture->SetSubset(static_cast<i32>(e));
                if (shadow) {
                    picture->SetColor(kShadowColour, 1, static_cast<u32>(-1));
                    picture->SetPosition(kShadowOffset * w / 2, kShadowOffset * h / 2, 0.0f);
                }
            }
            auto* caption = static_cast<C3DContainerText*>(engine->CreateContainerText(static_cast<u32>(-1), 0));
            if (!caption || Failed(entry->AddChild(caption, 1))) {
                if (caption) engine->DestroyContainer(caption);
                return ERR_FAIL;
            }
            // The text pointer refers to the entry's own caption buffer, so the entry table must
            // outlive these containers. Release destroys the containers before it frees the
            // tables.
            caption->SetDrawFunction(&DrawCaption);
            caption->SetDrawContext(m_pContext->m_pWorld);
            caption->SetScale(data->m_fMoreGamesFontWidth, data->m_fMoreGamesFontHeight);
            caption->SetParam1(kCaptionPlacement);
            caption->SetTextPointer(GetEntry(e)->m_szCaption);
            // The x of minus half the screen width lets the placement word centre the caption
            // across the whole width. The y moves it from the picture's centre by half a font line
            // plus half a quad.
            caption->SetPosition(-vw / 2, data->m_fMoreGamesFontHeight / 2 + h / 2, 0.0f);
        }
        f32 origin[2];
        // Uses the number of cells this page was meant to hold, so a short last page is centred on
        // its own.
        PlaceMorePage(grid, onPage, reservedHeight, vw, vh, origin);
        page->SetPosition(origin[0], origin[1], 0.0f);
        remaining -= onPage;
    }
    // Shows only the current page, since every page container was just created.
    ShowPage(m_nPage);
    return ERR_OK;
}

// A page index at or past m_nPageCount matches no page, so every page is hidden.
void CMoreBase::ShowPage(u32 page) {
    if (!m_pRootContainer) return;
    for (u32 i = 0; i < m_nPageCount; ++i) {
        if (C3DContainer* c = m_pRootContainer->FindById(m_nEntryCount * (i + 1))) c->SetVisible(i == page ? 1 : 0);
    }
}

// A click counts only on a frame where the first button was released. The container under the
// press and the one under the release must be the same, and not the root. The result may be a page
// or a child container, so callers check its id against the entry count.
C3DContainer* CMoreBase::FindClickedEntry() {
    if (!m_pRootContainer || !m_pContext->m_aButtonReleased[0]) return nullptr;
    C3DContainer* down = m_pRootContainer->FindAt(m_pContext->m_vMousePressPos);
    C3DContainer* up = m_pRootContainer->FindAt(m_pContext->m_vMousePos);
    return down && down == up && down != m_pRootContainer ? down : nullptr;
}

void CMoreBase::UpdateGridButtons() {
    GameContext* world = GameOf(m_pContext);
    CMenus* menus = world ? world->m_pMenuDialog.get() : nullptr;
    if (menus) {
        menus->HideNavButtons();
        // Previous shows unless on the first page. Next shows only when a later page exists. The
        // m_nPageCount test keeps m_nPageCount - 1 from wrapping when there are no pages.
        menus->ShowNavButtons(m_nPage != 0 ? 1 : 0, m_nPageCount != 0 && m_nPage < m_nPageCount - 1 ? 1 : 0, 1, 1);
        menus->UpdateButtons();
    }
    if (m_pRootContainer) m_pRootContainer->UpdateTransform();
}

// Returns true for any page button, even at the first or last page: the click sound plays and the
// page stays. Any other button returns false and changes nothing.
bool CMoreBase::TurnPage(u32 button) {
    GameContext* world = GameOf(m_pContext);
    CMenus* menus = world ? world->m_pMenuDialog.get() : nullptr;
    if (button == NAV_PREV) {
        if (menus) menus->PlayClickSound();
        if (m_nPage != 0) --m_nPage;
    } else if (button == NAV_NEXT || button == NAV_NEXT_EX) {
        if (menus) menus->PlayClickSound();
        if (m_nPage + 1 < m_nPageCount) ++m_nPage;
    } else {
        return false;
    }
    ShowPage(m_nPage);
    if (m_pRootContainer) m_pRootContainer->UpdateTransform();
    return true;
}
