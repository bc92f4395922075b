#pragma once
// The stream form of an action list: u8 count, then count entries of the
// kind's entry size (1, 2 or 4 bytes), little-endian.
#include <vector>

#include "VaskUtils/Stream.h"
#include "VaskUtils/Types.h"

constexpr u32 ACTION_LIST_MAX_ENTRIES = 255;
// The smallest list: its count byte alone.
constexpr u64 ACTION_LIST_MIN_BYTES = 1;

// entrySize 1, 2 or 4; each value holds one entry. ERR_FAIL on a short read
// (entries is then empty) or a wrong entry size.
Result ReadActionList(CStream* stream, u32 entrySize, std::vector<u32>* entries);
// ERR_FAIL when there are more than 255 entries, a value does not fit the
// entry size, or a write fails.
Result WriteActionList(CStream* stream, u32 entrySize, const std::vector<u32>& entries);
