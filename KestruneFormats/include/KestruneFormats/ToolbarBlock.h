#pragma once
// The toolbar's block in the profile file, right after the hint block: the
// list settings, the strip mode and one record per entry of the strip, in
// list order. Little-endian, fields packed one after the other. The record
// count is capped and checked against the bytes left before anything is
// allocated; the mode and every record's state are checked as they are read.
// Screen and subset indices depend on the loaded levels and are checked by
// the toolbar.
#include <vector>

#include "VaskUtils/Stream.h"
#include "VaskUtils/Types.h"

constexpr u32 TOOLBAR_BLOCK_HEADER_SIZE = 18;
constexpr u32 TOOLBAR_RECORD_SIZE = 44;
// A profile with more entries than this is refused as corrupt.
constexpr u32 TOOLBAR_MAX_RECORDS = 256;
// Highest stored mode (0 text, 1 images) and highest entry state (wobbling).
constexpr u32 TOOLBAR_BLOCK_MAX_MODE = 1;
constexpr u32 TOOLBAR_BLOCK_MAX_STATE = 4;

// One entry as stored; the shown flag is not.
struct ToolbarRecord {
    u32 m_nItemId = 0;
    u16 m_nScreen = 0;
    u16 m_nSubset = 0;
    u32 m_nCount = 0;
    f32 m_fTextWidth = 0.0f;
    f32 m_fTextHeight = 0.0f;
    f32 m_fPictureWidth = 0.0f;
    f32 m_fPictureHeight = 0.0f;
    u32 m_nState = 0;
    f32 m_fAnimation = 0.0f;
    f32 m_fOffset = 0.0f;
    f32 m_fSlide = 0.0f;
};

struct ToolbarProfileBlock {
    u8 m_bAnimateLastRemoval = 0;
    u32 m_nMaxShown = 0;
    u8 m_bCentred = 0;
    f32 m_fEntrySpeedFactor = 1.0f;
    u32 m_nMode = 0;
    std::vector<ToolbarRecord> m_aRecords;
};

// ERR_FAIL on a short read, a record count above TOOLBAR_MAX_RECORDS or
// beyond the bytes left, a mode above TOOLBAR_BLOCK_MAX_MODE or a record
// state above TOOLBAR_BLOCK_MAX_STATE; *block is unchanged on failure.
Result ReadToolbarProfileBlock(CStream* stream, ToolbarProfileBlock* block);
// ERR_FAIL for more than TOOLBAR_MAX_RECORDS records or a write that fails.
Result WriteToolbarProfileBlock(CStream* stream, const ToolbarProfileBlock& block);
