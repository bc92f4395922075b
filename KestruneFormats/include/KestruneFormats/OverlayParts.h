#pragma once
// The kind parts that follow the screen part in the release files of the
// menu scenes ("%s_menu_%d.raw"), the labels ("%s_labels_0.raw") and the
// timer ("%s_timer_0.raw"), and the timer's profile block.
#include <vector>

#include "VaskUtils/Stream.h"
#include "VaskUtils/Types.h"

constexpr u32 MENU_LAYER_RECORD_SIZE = 20;
constexpr u32 MENU_FIXED_RECORD_SIZE = 56;
constexpr u32 LABEL_RECORD_SIZE = 23;
constexpr u32 LABEL_KIND_COUNT = 5;
// Caps of the record counts; object indices are checked against the screen's objects.
constexpr u32 MENU_MAX_RECORDS = 4096;
constexpr u32 LABELS_MAX_RECORDS = 4096;

struct MenuLayerRecord {
    u32 m_nObject = 0;
    u8 m_bGroupA = 0;
    u8 m_bGroupB = 0;
    u8 m_aPadding[2] = {};
    f32 m_fZoomFactor = 0.0f;
    f32 m_fParallaxX = 0.0f;
    f32 m_fParallaxY = 0.0f;
};

struct MenuFixedRecord {
    u32 m_nObject = 0;
    u8 m_aData[52] = {};  // kept, not interpreted
};

struct MenuScenePart {
    std::vector<MenuLayerRecord> m_aLayers;
    std::vector<MenuFixedRecord> m_aFixed;
};

// ERR_FAIL on a short read, a count above its cap or an object index not
// below objectCount.
Result ReadMenuScenePart(CStream* stream, u32 objectCount, MenuScenePart* part);
Result WriteMenuScenePart(CStream* stream, const MenuScenePart& part);

struct LabelRecord {
    u32 m_nObject = 0;
    u8 m_bBand = 0;
    u16 m_nMargin = 0;
    f32 m_fX = 0.0f;
    f32 m_fY = 0.0f;
    f32 m_fZ = 0.0f;
    u32 m_nKind = 0;  // 0 to 4
};

// Values as stored (the screen scales x and y). ERR_FAIL on a short read, a
// count above its cap, an object index not below objectCount or a kind above 4.
Result ReadLabelsPart(CStream* stream, u32 objectCount, std::vector<LabelRecord>* labels);
Result WriteLabelsPart(CStream* stream, const std::vector<LabelRecord>& labels);

struct TimerPart {
    f32 m_fTextX = 0.0f;
    f32 m_fTextY = 0.0f;
    f32 m_fUnused = 0.0f;
    f32 m_fTextSize = 0.0f;
};

Result ReadTimerPart(CStream* stream, TimerPart* part);
Result WriteTimerPart(CStream* stream, const TimerPart& part);

// The timer's own profile values after the screen's state block.
struct TimerState {
    f32 m_fProgress = 0.0f;
    u32 m_nState = 1;
    f32 m_fFramesLeft = 0.0f;
};

// A stored state above 3 is clamped to 3 (fading out), a progress outside 0..1 or not
// finite is clamped (0 when not finite), and frames left that are negative
// or not finite become 0.
Result ReadTimerState(CStream* stream, TimerState* state);
Result WriteTimerState(CStream* stream, const TimerState& state);
