#pragma once
// The game's failure and progress lines. They are formatted with the log's
// enable argument clear, so they are never written; a sink attached here
// (tests, the data tool) receives every line.
#include "Vask3D/WorldContext.h"
#include "VaskUtils/Log.h"

using GameLogSink = void (*)(const char16_t* line, void* user);

// One sink for the process; null detaches it.
void SetGameLogSink(GameLogSink sink, void* user);

void GameLogText(const WorldContext* context, const char16_t* line);

template <class... A>
void GameLog(const WorldContext* context, const char16_t* format, const A&... args) {
    char16_t line[LOG_LINE_UNITS];
    FormatString(line, format, args...);
    GameLogText(context, line);
}
