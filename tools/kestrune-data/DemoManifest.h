#pragma once
// `kestrune-data manifest`: the demo manifest that the end-to-end scripts
// read for their @NAME points:
//   {"points": {"NAME": {"x": X, "y": Y, "colour": "RRGGBB"}},
//    "objects": {"SCREEN": {"NAME": INDEX}}}
// One point per layer of a menu scene, with the flat colour its picture
// recipe names: a virtual pixel at view
// position (0, 0), after the scene's fitting on a 1024 x 768 display, where
// the picture shows that colour all around, at least MANIFEST_MARGIN pixels
// inside the picture and clear of the objects drawn over it (later layers and
// the fixed records).
#include <string>

#include "SceneSource.h"

constexpr float MANIFEST_MARGIN = 40.0f;

// False with a message naming the object without room for its point, or the
// file that cannot be written.
bool WriteManifest(const Scene& scene, const std::string& outPath, std::string* error);
