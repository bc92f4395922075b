#pragma once
// `kestrune-data check`: the game folder loaded as the program loads it, but
// headless: the memory renderer, the audio engine on whatever driver SDL is
// given, no network module. Nothing is saved.
#include <string>

// True when the load completed and the scenes' files read as the game reads
// them, and with a data folder (dataDir not null) each sliding level's
// solutions in its scene source there solve the built level's records with
// the game's board rules (SlidingSolution.h); otherwise *failure holds the
// first failing step, file or key and the load's error text.
bool CheckGameFolder(const std::string& gameDir, const std::string* dataDir, std::string* failure);
