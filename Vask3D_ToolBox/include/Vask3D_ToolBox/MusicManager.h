#pragma once
// One looping music track with the player's volume and a fade level.
#include "Vask3D/WorldContext.h"

class CAudioObject;

class CMusicManager : public CRootObject {
public:
    explicit CMusicManager(WorldContext* context);
    ~CMusicManager() override = default;
    CMusicManager(const CMusicManager&) = delete;
    CMusicManager& operator=(const CMusicManager&) = delete;

    // Creates the music object and loads "MUSIC"/"MUSIC_FILE_NAME" of the game
    // parameters when it is set; ERR_FAIL without an audio engine or the file.
    virtual Result Load();
    // Gives the music object back to the audio engine.
    virtual Result Release();

    // Loads a track of the data folder (null or empty: the configured one)
    // unless it is the one loaded; does not start it.
    Result Play(const char16_t* name, bool force);
    // Whether the name (null: the configured track) differs from the loaded
    // file, comparing file names without regard to case.
    bool IsOtherTrack(const char16_t* name, bool force) const;
    // Stores the volume (-1.0 keeps it) and applies it: a silent track stops
    // when stopAtZero is set, an audible one starts.
    void SetVolume(f32 volume, bool stopAtZero);
    // One frame of the fade towards the level of the fade direction.
    void UpdateFade(f32 rate);

    WorldContext* m_pContext;
    f32 m_fFadeLevel = 0.0f;
    u8 m_bFadingIn = 0;
    CAudioObject* m_pMusic = nullptr;
    f32 m_fVolume = 1.0f;
    char16_t m_szTrack[MAX_PATH_UNITS] = {};
};
