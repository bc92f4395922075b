#pragma once
// The system's one random generator (MT19937, state in the world context) and
// a clock-based seed.
#include "Vask3D/WorldContext.h"

// Seed 0 takes a seed from the clock (RandomSeedFromTime).
void RandomSeed(WorldContext* context, u32 seed);
u32 RandomNext(WorldContext* context);
// A draw below n: the next output scaled by n / 2^32, truncated.
u32 RandomBelow(WorldContext* context, u32 n);

void RandomSeed(RandomState* state, u32 seed);
u32 RandomNext(RandomState* state);

// The 15-bit runtime-library generator seeded with the tick count; its next output (0-32767).
i32 RandomSeedFromTime();

// The runtime library's simple generator, reproduced so that seeds do not
// depend on the platform's C library: s = s * 214013 + 2531011, output bits 16-30.
void CrtSrand(u32 seed);
i32 CrtRand();
