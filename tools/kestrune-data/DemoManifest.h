#pragma once
// `kestrune-data manifest`: the demo manifest that the end-to-end scripts
// read for their @NAME points:
//   {"points": {"NAME": {"x": X, "y": Y, "colour": "RRGGBB"}},
//    "objects": {"SCREEN": {"NAME": INDEX}}}
// One point per layer of a menu scene, with the flat colour its picture
// recipe names: a virtual pixel at view
// position (0, 0), after the scene's fitting on a 1024 x 768 display, where
// the picture shows that colour all around, at least MANIFEST_MARGIN pixels
// (a third of its smaller side for a smaller picture, such as a banner) inside
// the picture and clear of the objects drawn over it (later layers and the
// fixed records).
#include <string>

#include "SceneSource.h"

// Each level (find-the-objects, match-three, shoot, jigsaw or sliding) adds its objects:
//   "levels": {"LEVEL": {"level": N, "objects": {"NAME": {"index": I, "kind": K,
//              "key": ITEM_KEY, "colour": "RRGGBB", "x": X, "y": Y}}}}
// and their points to "points" as "LEVEL.NAME": a virtual pixel of the level
// at view (0, 0) where the object's picture shows its flat colour, at least
// MANIFEST_LEVEL_MARGIN pixels from its edges and clear of the objects drawn
// over it that show from the start (an object they cover all over has none;
// a match-three level's cells, a jigsaw level's pieces and a sliding
// level's board cover their board rectangles). A sliding level's solution
// adds its drags (see SlidingSolution.h) to its level as
//   "drags": [{"from": "LEVEL.BOARD.drag-1-from", "to": "LEVEL.BOARD.drag-1-to"}, ...]
// with those points, the middles of the drag's board cells in the level's
// units, placed as the board object BOARD is, with the colour of the dragged
// piece there.
#include <vector>

constexpr float MANIFEST_MARGIN = 40.0f;
constexpr float MANIFEST_LEVEL_MARGIN = 6.0f;

// False with a message naming the object without room for its point, or the
// file that cannot be written.
bool WriteManifest(const std::vector<Scene>& scenes, const std::string& outPath, std::string* error);
