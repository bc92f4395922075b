#pragma once
// The head of the game's raw data files, little-endian: u16 version, u32 n,
// then n bytes of magic text (the application name) with its terminating 0.
// The body that follows belongs to the caller. One reader and one writer,
// shared by the managed world and vask-raw.
#include "VaskUtils/Stream.h"

// The reader's buffer for the magic text; longer announcements are refused.
constexpr u32 RAW_MAGIC_MAX = 260;

enum RawHeaderCheck {
    RAW_HEADER_OK,       // the stream stands on the first byte of the body
    RAW_HEADER_CUT,      // the header is shorter than it announces
    RAW_HEADER_VERSION,  // another version than the one expected
    RAW_HEADER_MAGIC     // n of 0 or above RAW_MAGIC_MAX, no terminator within n, or another text
};

// Reads and checks the header against the expected version and magic text.
RawHeaderCheck ReadRawHeader(CStream* stream, u16 version, const char* magic);

// Writes the header with the magic text and its terminator; false when the
// text (with its 0) is longer than RAW_MAGIC_MAX or a write fails.
bool WriteRawHeader(CStream* stream, u16 version, const char* magic);
