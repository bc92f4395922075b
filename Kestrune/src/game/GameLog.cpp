/*
 * Writes game log lines to the context's log path, with writing held off by kGameLogEnabled, and
 * also hands each line to an optional sink.
 */
#include "Kestrune/game/GameLog.h"

namespace {

// The game's lines stay off in every build.
constexpr u8 kGameLogEnabled = 0;

GameLogSink g_pfnSink = nullptr;
void* g_pSinkUser = nullptr;

}  // namespace

// A null sink stops forwarding; the user pointer comes back with each line.
void SetGameLogSink(GameLogSink sink, void* user) {
    g_pfnSink = sink;
    g_pSinkUser = user;
}

void GameLogText(const WorldContext* context, const char16_t* line) {
    LogWrite(context ? context->m_szLogPath : nullptr, kGameLogEnabled, u"%s", line);
    if (g_pfnSink) g_pfnSink(line, g_pSinkUser);
}
