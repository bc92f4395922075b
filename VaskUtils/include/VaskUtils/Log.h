#pragma once
// The log writer: a formatted line goes to standard output and is appended to
// the log file, only when its enable argument is set.
#include "VaskUtils/Format.h"

// Writes an already formatted text; a log file that cannot be opened is skipped.
void LogWriteText(const char16_t* logPath, const char16_t* text);

constexpr std::size_t LOG_LINE_UNITS = 4096;

// LogWrite's `enable` for a line kept switched off: nothing is written.
constexpr u8 LOG_OFF = 0;

template <class... A>
void LogWrite(const char16_t* logPath, u8 enable, const char16_t* format, const A&... args) {
    if (!enable) return;
    char16_t line[LOG_LINE_UNITS];
    FormatString(line, format, args...);
    LogWriteText(logPath, line);
}
