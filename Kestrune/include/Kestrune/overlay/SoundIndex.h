#pragma once
// The sound index files of the hint and the stars: after the raw header one
// little-endian u32 whose low 16 bits index the game's sound list (0xFFFF: none).
#include "VaskUtils/Types.h"

class CStream;
struct WorldContext;

constexpr u16 SOUND_NONE = 0xFFFF;

// ERR_FAIL, out untouched, when the stream is null or shorter than four bytes.
Result ReadSoundIndex(CStream* stream, u16* out);

