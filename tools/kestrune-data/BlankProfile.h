#pragma once
// `kestrune-data blank-profile`: the profile a new game starts from,
// "_profile.full.raw" of the game's raw folder. The stage-one game folder
// (its archive without the blank profile) is loaded headless, each
// find-the-objects level takes the "start" values of its scene source
// (its records' objectives, leave objectives and finding modes'
// objectives), each inventory close-up the "start" armed values of its
// action records, and the game's own profile writer writes the world behind
// the raw header, with an inactive record whose play time and level times
// are zero. Format and counts thus follow the game and the built data.
#include <string>

// gameDir holds Data_full_Win32/ with the stage-one archive; dataDir is the
// data folder of the scene sources. False with the message in *error; an
// older file at outPath is then left as it was.
bool WriteBlankProfile(const std::string& gameDir, const std::string& dataDir, const std::string& outPath,
                       std::string* error);
