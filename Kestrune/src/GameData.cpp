#include "Kestrune/GameData.h"

#include <cmath>

PlayTime AddPlayTime(PlayTime time, f32 frames) {
    if (IsNoTime(time)) time = {0.0f, 0, 0};
    const f64 add = frames > 0.0f ? frames : 0.0;
    const f64 total = (static_cast<f64>(time.m_nHours) * 60.0 + time.m_nMinutes) * PLAY_TIME_FRAMES_PER_MINUTE +
                      time.m_fFrames + add;
    const f64 minutes = std::floor(total / PLAY_TIME_FRAMES_PER_MINUTE);
    if (minutes >= (PLAY_TIME_MAX_HOURS + 1) * 60.0) {
        // 0xFF hours means "no time": a real time stops in the last minute of hour 254.
        return {PLAY_TIME_FRAMES_PER_MINUTE - 1.0f, 59, PLAY_TIME_MAX_HOURS};
    }
    const u32 m = static_cast<u32>(minutes);
    return {static_cast<f32>(total - minutes * PLAY_TIME_FRAMES_PER_MINUTE), static_cast<u8>(m % 60),
            static_cast<u8>(m / 60)};
}
