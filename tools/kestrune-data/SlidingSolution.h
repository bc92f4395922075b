#pragma once
// A sliding level's solution: drags of its pieces between the middles of
// board cells, kept in the level's scene source beside the layout they solve.
// The manifest hands them to the end-to-end scripts as points, and the data
// check replays them on the built level with the game's own board rules, so
// that a layout and its solution cannot drift apart.
#include <string>
#include <vector>

#include "KestruneFormats/SlidingPart.h"

// A drag from the middle of board cell `from` to the middle of `to`, two
// cells of one row or one column.
struct SlidingDrag {
    i32 from[2] = {};  // column, row
    i32 to[2] = {};
};

// Replays the drags on the record's start layout as the level plays them:
// each takes the piece under its first cell along the drag's axis, which the
// piece's shape must allow, as far as its slide range lets the pointer take
// it, and must move it the whole way to the drag's end. The board must be
// solved after the last drag and not before. The tile under each drag's
// first cell as the drag starts goes to *tiles. False with "drag N: ..." in
// *problem.
bool ReplaySlidingSolution(const SlidingRecordPart& record, const std::vector<SlidingDrag>& drags,
                           std::vector<i16>* tiles, std::string* problem);
