#pragma once
// `kestrune-data construct`: the construction file from its JSON source
// (data/game/construct.json): the screens by name and kind, the build
// number, the two help switches, the two atlas sizes and the first story
// level by name.
#include <string>
#include <vector>

#include "KestruneFormats/ConstructFile.h"

struct ConstructSource {
    ConstructFile m_file;
    // Screen names in file order: a screen's index is its place in its list.
    std::vector<std::string> m_aLevelNames;
    std::vector<std::string> m_aTooltipNames;
};

// Parses `text`, named `sourceName` in messages. firstLevel, when given,
// replaces the source's "first-level". False with "SOURCE: FIELD: PROBLEM"
// in *error when the text is not JSON or the source is inconsistent.
bool ParseConstructSource(const std::string& text, const std::string& sourceName, const std::string* firstLevel,
                          ConstructSource* out, std::string* error);
