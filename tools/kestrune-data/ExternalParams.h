#pragma once
// `kestrune-data external`: the external parameters the archive packs, the
// hand-written file with the keys the find-the-objects levels give appended:
// per level I and record J (both from 1, by the construction's order and the
// record's place, so that they follow a level put in between)
//   [TIME_ATTACK] LEVEL_I_PARAM_J_EXTRA_SECONDS_ON_XO (HO, CO, BO): the
//                 extra seconds of each finding mode the record walks
//                 through (its first mode, then each next mode, while it is
//                 a finding mode not yet walked), -1 for none;
//   [ZOOM_RATIO]  LEVEL_I_PARAM_J_EXTRA_ZOOM: the record's extra zoom, when
//                 it starts in a finding mode.
// The game reads them at load over the values of the level files.
#include <string>
#include <vector>

#include "SceneSource.h"

struct ExternalKey {
    std::string section;
    std::string key;
    std::string value;
};

// The keys of one level, numbered levelNumber (from 1).
std::vector<ExternalKey> LevelExternalKeys(const Scene& scene, u32 levelNumber);

// base with the keys put at the end of their sections (a section the base
// lacks is appended).
std::string AppendExternalKeys(const std::string& base, const std::vector<ExternalKey>& keys);

// Reads the construction source and the scene of each find-the-objects level
// under dataDir and writes base plus their keys to outPath; false with the
// message.
bool WriteExternalParams(const std::string& dataDir, const std::string& basePath, const std::string& outPath,
                         std::string* error);
