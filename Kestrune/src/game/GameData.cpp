#include "Kestrune/game/GameData.h"

#include <cmath>

PlayTime AddPlayTime(PlayTime time, f32 frames) {
    if (IsNoTime(time)) time = {0.0f, 0, 0};
    // Frames from a damaged file (negative, not a number) count as none.
    f64 f = time.m_fFrames >= 0.0f ? time.m_fFrames : 0.0;
    if (frames > 0.0f) f += frames;
    // A minute carries once its frames pass 1800, not at exactly 1800.
    f64 carried = 0.0;
    if (f > PLAY_TIME_FRAMES_PER_MINUTE) {
        carried = std::ceil(f / PLAY_TIME_FRAMES_PER_MINUTE) - 1.0;
        f -= carried * PLAY_TIME_FRAMES_PER_MINUTE;
    }
    const f64 minutes = static_cast<f64>(time.m_nHours) * 60.0 + time.m_nMinutes + carried;
    if (minutes >= (PLAY_TIME_MAX_HOURS + 1) * 60.0) {
        // 0xFF hours means "no time": a real time stops in the last minute of hour 254.
        return {PLAY_TIME_FRAMES_PER_MINUTE - 1.0f, 59, PLAY_TIME_MAX_HOURS};
    }
    const u32 m = static_cast<u32>(minutes);
    return {static_cast<f32>(f), static_cast<u8>(m % 60), static_cast<u8>(m / 60)};
}
