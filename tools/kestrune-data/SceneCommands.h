#pragma once
// kestrune-data's scene commands over the command line's words (the command
// first); each returns the exit status.
#include <string>
#include <vector>

#include "ToolArgs.h"

// scenes SCENE.json... OUTDIR [--data DIR]
int RunScenes(const vasktool::CToolArgs& args, const std::vector<std::string>& words);
// manifest SCENE.json OUT.json [--data DIR]
int RunManifest(const vasktool::CToolArgs& args, const std::vector<std::string>& words);
