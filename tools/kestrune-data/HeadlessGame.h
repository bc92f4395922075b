#pragma once
// A game folder loaded as the program loads it, but headless: the memory
// renderer, no input and no network module, and the audio engine on whatever
// driver SDL is given (or none). The player's options are never saved.
#include <string>

#include "Kestrune/world/KestruneWorld.h"

class CHeadlessGame {
public:
    // withAudio: the sound list and the music load for real, on no device.
    explicit CHeadlessGame(bool withAudio);
    // Unloads the world.
    ~CHeadlessGame();
    CHeadlessGame(const CHeadlessGame&) = delete;
    CHeadlessGame& operator=(const CHeadlessGame&) = delete;

    // Loads GAME_DIR/Data_full_Win32 with the program's parameter blocks.
    // False with the first failing step, file or key and the load's error
    // text in *failure.
    bool Load(const std::string& gameDir, std::string* failure);

    CKestruneWorld& World();

private:
    class CToolWorld;
    CToolWorld* m_pWorld;
    bool m_bWithAudio;
};
