#pragma once
// The game's sound effects: a table of sounds by 16-bit number, read from the
// sound list (a string table of file names under the data path). A sound's
// file loads on its first use; a mark-and-sweep pass closes the sounds that
// nothing asked for since the sweep before.
#include "Vask3D/WorldContext.h"

class CAudioObject;

// States of a sound entry.
constexpr u32 SOUND_CLOSED = 0;  // no file loaded in the object
constexpr u32 SOUND_ADDED = 1;   // loaded and asked for since the last sweep
constexpr u32 SOUND_KEPT = 2;    // loaded; not asked for since the last sweep (so far)
constexpr u32 SOUND_PINNED = 3;  // loaded and set aside by the game: no sweep closes it

struct SoundEntry {
    CAudioObject* m_pObject;  // the audio engine's
    u32 m_nState;
};

class CSoundsManager : public CRootObject {
public:
    explicit CSoundsManager(WorldContext* context);
    // Frees the tables; the audio objects stay with the audio engine.
    ~CSoundsManager() override;
    CSoundsManager(const CSoundsManager&) = delete;
    CSoundsManager& operator=(const CSoundsManager&) = delete;

    virtual Result Init();
    // Stops every sound and frees the tables.
    virtual Result Release();

    // Reads the sound list from the folder; each sound gets an object of the
    // audio engine. A damaged list keeps the table there was.
    Result OnRawSounds(const char16_t* folder);
    // Makes sound `index` ready: loads its file when it is closed, sets its
    // looping, gives it the volume and marks it asked for.
    Result AddSound(u16 index, u8 looping);
    void ReleaseUnusedSounds();
    // Plays sound `index` as it is, unless there is no audio engine, the index
    // is 0xFFFF (no sound) or the volume is 0. An index beyond the list plays
    // the first sound; an empty list plays nothing. With pin a sound that is
    // loaded is also set aside, so that no sweep closes it.
    void PlayListed(u16 index, bool pin = false);
    // The entry a sound index plays: null for 0xFFFF or an empty list; an
    // index beyond the list takes the first entry.
    SoundEntry* ListedEntry(u16 index) const;
    // Stores the volume (-1.0 keeps it) and applies it to the kept sounds.
    void SetVolume(f32 volume);
    void ApplyVolume(f32 volume);

    WorldContext* m_pContext;
    SoundEntry* m_pEntries = nullptr;
    char16_t* m_pChars = nullptr;
    u16* m_pOffsets = nullptr;
    u16 m_nCount = 0;
    f32 m_fVolume = 1.0f;

private:
    void DestroyEntries();
};
