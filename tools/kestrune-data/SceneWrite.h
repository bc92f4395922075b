#pragma once
// `kestrune-data scenes`: a scene source's release file and models, written
// beside their targets in OUTDIR and read back (the release file through the
// format library, the models through the engine's readers) before any of
// them takes its name.
#include <string>

#include "SceneSource.h"

// magic: the application name the game's raw header carries. False with a
// message naming the file that could not be written or did not read back.
bool WriteScene(const Scene& scene, const std::string& outDir, const std::string& magic, std::string* error);
