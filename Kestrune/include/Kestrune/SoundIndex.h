#pragma once
// The sound index files of the hint and the stars: after the raw header one
// little-endian u32 whose low 16 bits index the game's sound list (0xFFFF: none).
#include "VaskUtils/Types.h"

class CStream;
struct WorldContext;

constexpr u16 SOUND_NONE = 0xFFFF;

// ERR_FAIL, out untouched, when the stream is null or shorter than four bytes.
Result ReadSoundIndex(CStream* stream, u16* out);

// Plays sound `index` of the sounds manager's list, as the game's own sound
// effects do: nothing without an audio engine, a sounds manager, an entry
// or with the sound volume at 0; an index beyond the list plays entry 0.
void PlayListedSound(WorldContext* context, u16 index);
