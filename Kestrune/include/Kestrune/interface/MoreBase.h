#pragma once
// The paged picture grid shared by the more-games and the bonus levels
// screens: one textured quad per entry cut from one atlas, an entry table
// filled by the derived screen, and page containers under one root.
#include "Vask3D_ToolBox/ManagedObject.h"

class C3DContainer;
class C3DObject;
class CStringsRaw;

constexpr u32 MORE_CAPTION_UNITS = 260;
constexpr u32 MORE_LIST_UNITS = 4096;

// The head of every record; BuildGrid reads it through GetEntry.
struct MoreEntry {
    char16_t m_szCaption[MORE_CAPTION_UNITS];
    u32 m_nRow;   // atlas column
    u32 m_nLine;  // atlas row
    u8 m_bEnabled;
};

// The grid's measures, from the atlas cell and the largest caption.
struct MoreGridMetrics {
    f32 m_fQuadWidth;
    f32 m_fQuadHeight;
    f32 m_fPitchX;
    f32 m_fPitchY;
    u32 m_nColumns;
    u32 m_nRows;
    u32 m_nPerPage;
    u32 m_nPageCount;
};

// Cell size scaled to the screen, pitches, columns and rows that fit in the
// virtual screen less the reserved height, and the pages count entries need.
MoreGridMetrics MeasureMoreGrid(u32 count, u32 columns, u32 rows, const f32* captionSize, f32 reserved,
                                const u32* atlasSize, f32 screenRatio, f32 fontHeight, f32 virtualWidth,
                                f32 virtualHeight);
// Where a page holding onPage entries goes: full pages centred on the screen,
// a partial one centred on the cells it fills.
void PlaceMorePage(const MoreGridMetrics& grid, u32 onPage, f32 reserved, f32 virtualWidth, f32 virtualHeight,
                   f32* out);

class CMoreBase : public CManagedObject {
public:
    explicit CMoreBase(WorldContext* context);
    ~CMoreBase() override;
    CMoreBase(const CMoreBase&) = delete;
    CMoreBase& operator=(const CMoreBase&) = delete;

    // The picture object (N quads) and the root container; the derived Loads
    // call it once the entry table is filled.
    using CManagedObject::Load;
    virtual Result Load(u32 language, f32 reservedHeight);
    virtual MoreEntry* GetEntry(u32 index) = 0;
    Result Release() override;

    // Writes the shown entries' quads (hidden ones zeroed) and lays the pages out.
    Result BuildGrid(u32 count, u32 columns, u32 rows, const f32* captionSize, f32 reservedHeight,
                     const u32* atlasSize);
    void ShowPage(u32 page);

    // The strings table of the screen's language ("_strings.<code><suffix>...");
    // ERR_FAIL for a language outside the table or a missing or damaged file.
    Result LoadStrings(u32 language, const char16_t* suffix, bool logMissing);
    // The entry container under the press and under the release, when they
    // are the same one and the left button was released this frame.
    C3DContainer* FindClickedEntry();
    // The navigation of the grid: previous, next and the close buttons.
    void UpdateGridButtons();
    // 995 goes back a page, 996 and 997 forward; true when the button was one of them.
    bool TurnPage(u32 button);
    // The atlas named by the key (its "%s" the platform's upper name) into
    // every subset of the picture object.
    Result LoadAtlas(const char16_t* section, const char16_t* keyFormat, const char16_t* def);
    // Zeroed records of recordSize bytes.
    Result AllocEntries(u32 count, std::size_t recordSize);
    // Caption line breaks as line feeds; the max caption size grows to its measure.
    void MeasureCaption(char16_t* caption, f32* maxSize);

    void* m_pEntries = nullptr;  // MemAlloc'ed records of the derived type
    C3DObject* m_pAtlasObject = nullptr;
    u32* m_pOrder = nullptr;  // MemAlloc'ed, or null
    u32 m_nEntryCount = 0;
    u32 m_nPage = 0;
    u32 m_nPageCount = 0;
    C3DContainer* m_pRootContainer = nullptr;
    CStringsRaw* m_pStrings = nullptr;

protected:
    void FreeTables();
};
