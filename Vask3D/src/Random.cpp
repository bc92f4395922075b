/*
 * Keeps a 624-word generator state in each WorldContext, fills it from the seed with a
 * multiplicative recurrence, regenerates every word once per 624 draws and scrambles each word
 * with shifts and masks on the way out. A seed of 0 is replaced by one taken from the tick count
 * through a linear congruential generator shaped like the runtime library's rand, whose single
 * state is shared by all callers.
 */
#include "Vask3D/Random.h"

#include "platform/Time.h"

namespace {
constexpr u32 kStateSize = 624;
constexpr u32 kShift = 397;
constexpr u32 kMatrixA = 0x9908B0DFu;
constexpr u32 kUpperMask = 0x80000000u;
constexpr u32 kLowerMask = 0x7FFFFFFFu;

u32 g_nCrtState = 1;  // the runtime library's state before any seeding
}  // namespace

void RandomSeed(RandomState* state, u32 seed) {
    // The time-based seed is at most 0x7FFF, so a clock seed only ever starts from one of 32768
    // states.
    if (seed == 0) seed = static_cast<u32>(RandomSeedFromTime());
    state->mt[0] = seed;
    for (u32 i = 1; i < kStateSize; ++i) {
        const u32 prev = state->mt[i - 1];
        state->mt[i] = 1812433253u * (prev ^ (prev >> 30)) + i;
    }
    // The first draw regenerates the whole state.
    state->index = kStateSize;
}

u32 RandomNext(RandomState* state) {
    if (state->index >= kStateSize) {
        u32* mt = state->mt;
        for (u32 k = 0; k < kStateSize; ++k) {
            // The modulo makes word 623 pair with word 0 and sends k + 397 past the end back to
            // words already regenerated in this pass.
            const u32 y = (mt[k] & kUpperMask) | (mt[(k + 1) % kStateSize] & kLowerMask);
            mt[k] = mt[(k + kShift) % kStateSize] ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
        }
        state->index = 0;
    }
    u32 y = state->mt[state->index++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

void RandomSeed(WorldContext* context, u32 seed) { RandomSeed(&context->m_Random, seed); }

u32 RandomNext(WorldContext* context) { return RandomNext(&context->m_Random); }

u32 RandomBelow(WorldContext* context, u32 n) {
    // Multiply and shift rather than modulo: n = 6 and a draw of 0x80000000 give 3; n = 0 always
    // gives 0.
    return static_cast<u32>(static_cast<u64>(RandomNext(context)) * n >> 32);
}

void CrtSrand(u32 seed) { g_nCrtState = seed; }

i32 CrtRand() {
    g_nCrtState = g_nCrtState * 214013u + 2531011u;
    // Only bits 16 to 30 are kept, so results run from 0 to 32767.
    return static_cast<i32>((g_nCrtState >> 16) & 0x7FFFu);
}

i32 RandomSeedFromTime() {
    CrtSrand(GetTickCount());
    return CrtRand();
}
