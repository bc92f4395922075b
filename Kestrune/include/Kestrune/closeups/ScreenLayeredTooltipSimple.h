#pragma once
// The simple close-up: its targets are toggled by the game's AddinTooltips
// lists, each toggle may queue a text, and once every target has been
// toggled the close-up completes, once: its completion text, lists and sound.
#include <vector>

#include "Kestrune/closeups/ScreenLayeredTooltipBase.h"

class ScreenLayeredTooltipSimple : public ScreenLayeredTooltipBase {
public:
    ScreenLayeredTooltipSimple(WorldContext* context, u32 index);
    ~ScreenLayeredTooltipSimple() override;

    Result Release() override;
    // The close-up state, then the completion text.
    Result SaveState(CStream* stream) override;
    Result LoadState(CStream* stream, u32 version) override;
    // The close-up's parts, then the targets' texts and the completion record.
    Result ReadReleaseData(CStream* stream) override;
    // The open/close sound unless locked, then the completion sound.
    void PlayRecordSounds() override;
    // A toggle queues the text of the first target on the toggled object.
    Result AddinObject(u32 key, u32 key2, u8 fade) override;
    // When every target with an object has been toggled: the completion
    // text, the object lists, UnlockParams and the sound, and the close-up
    // is completed (true). A completed close-up does not complete again.
    bool CheckCompletion() override;

    // The world's screen factory.
    static ScreenLayeredBase* Make(WorldContext* context, u32 index);

    std::vector<u32> m_aTargetTexts;  // one per target
    u32 m_nCompletionText = RECORD_ENTRY_NONE;
    TooltipLists m_lists;
    u16 m_nCompletionSound = LEVEL_SOUND_NONE;
};
