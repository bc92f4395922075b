/*
 * Keeps a table of sound file names read from a string-table resource, with one audio object per
 * name, and loads the files on demand. Each entry moves through states. AddSound loads a closed
 * entry and marks it added. ReleaseUnusedSounds turns added entries into kept ones and unloads
 * kept entries not added again since the previous call, so AddSound for the sounds in use followed
 * by ReleaseUnusedSounds keeps only those. PlayListed can pin an entry so it is never unloaded.
 * One stored volume is applied to the loaded sounds.
 */
#include "Vask3D_ToolBox/SoundsManager.h"

#include "Vask3D/AudioEngine.h"
#include "Vask3D/AudioObject.h"
#include "VaskUtils/Format.h"
#include "VaskUtils/Log.h"
#include "VaskUtils/Memory.h"
#include "Vask3D_ToolBox/StringsManager.h"

namespace {

constexpr u8 kLogOff = 0;
constexpr u8 kLogOn = 1;
constexpr f32 kKeepVolume = -1.0f;
constexpr u8 kSoundIndexWidth = 2;
constexpr u32 kMaxSounds = 0xFFFF;  // sound numbers are 16 bits

}  // namespace

CSoundsManager::CSoundsManager(WorldContext* context) : m_pContext(context) {}

// Frees the three arrays only; audio objects are neither stopped nor destroyed here.
CSoundsManager::~CSoundsManager() {
    MemFree(m_pEntries);
    MemFree(m_pChars);
    MemFree(m_pOffsets);
}

Result CSoundsManager::Init() { return ERR_OK; }

// Stops every object but does not destroy it, unlike DestroyEntries, then frees the tables and
// zeroes the count.
Result CSoundsManager::Release() {
    for (u32 i = 0; i < m_nCount && m_pEntries; ++i) {
        if (m_pEntries[i].m_pObject) m_pEntries[i].m_pObject->Stop();
    }
    MemFree(m_pEntries);
    MemFree(m_pChars);
    MemFree(m_pOffsets);
    m_pEntries = nullptr;
    m_pChars = nullptr;
    m_pOffsets = nullptr;
    m_nCount = 0;
    return ERR_OK;
}

void CSoundsManager::DestroyEntries() {
    CAudioEngine* audio = WorldAudioEngine(m_pContext);
    for (u32 i = 0; i < m_nCount && m_pEntries; ++i) {
        if (audio && m_pEntries[i].m_pObject) audio->DestroyAudioObject(m_pEntries[i].m_pObject);
    }
    MemFree(m_pEntries);
    m_pEntries = nullptr;
}

Result CSoundsManager::OnRawSounds(const char16_t* folder) {
    WorldContext* ctx = m_pContext;
    const char16_t* path = FolderResourcePath(ctx, folder, SOUNDS_FILE_NAME);
    ResourceStream stream = OpenResource(ctx, path, 0);
    if (!stream) {
        LogWrite(ctx->m_szLogPath, kLogOff, u"# CSoundsManager::OnRawSounds failed! \"%s\" is missing !!!\n", path);
        return ERR_FAIL;
    }
    StringsRawHeader header;
    char16_t* chars = nullptr;
    u32* offsets = nullptr;
    // Offsets are checked as any string table's; a count beyond 16 bits would
    // give sound numbers that cannot be asked for.
    if (!ReadStringsRawHeader(stream.get(), &header) || header.m_nIndexWidth != kSoundIndexWidth ||
        header.m_nCount > kMaxSounds || Failed(ReadStringsRawBody(stream.get(), header, &chars, &offsets))) {
        return ERR_FAIL;
    }
    stream.reset();
    const u32 count = header.m_nCount;
    // A count of 0 still allocates one element, so a null return means only an allocation failure.
    auto* shortOffsets = static_cast<u16*>(MemAlloc(std::size_t(count ? count : 1) * sizeof(u16)));
    auto* entries = static_cast<SoundEntry*>(MemCalloc(count ? count : 1, sizeof(SoundEntry)));
    if (!shortOffsets || !entries) {
        MemFree(shortOffsets);
        MemFree(entries);
        MemFree(chars);
        MemFree(offsets);
        return ERR_FAIL;
    }
    // Sound names are looked up through 16-bit offsets from here on.
    for (u32 i = 0; i < count; ++i) shortOffsets[i] = static_cast<u16>(offsets[i]);
    MemFree(offsets);

    // The old sounds go back to the audio engine rather than wait for its unload.
    DestroyEntries();
    MemFree(m_pChars);
    MemFree(m_pOffsets);
    m_pChars = chars;
    m_pOffsets = shortOffsets;
    m_pEntries = entries;
    m_nCount = static_cast<u16>(count);
    CAudioEngine* audio = WorldAudioEngine(ctx);
    for (u32 i = 0; i < count; ++i) {
        entries[i].m_nState = SOUND_CLOSED;
        entries[i].m_pObject = audio ? audio->CreateAudioObject(AUDIO_CREATE_LIST_FLAG, 0) : nullptr;
        // On a failed create the manager already holds the new tables, and later entries keep the
        // null object from calloc. AddSound rejects such entries.
        if (!entries[i].m_pObject) return ERR_FAIL;
    }
    return ERR_OK;
}

Result CSoundsManager::AddSound(u16 index, u8 looping) {
    WorldContext* ctx = m_pContext;
    if (!WorldAudioEngine(ctx)) return ERR_FAIL;
    if (index >= m_nCount || !m_pEntries[index].m_pObject) {
        LogWrite(ctx->m_szLogPath, kLogOn, u"# CSoundsManager::AddSound failed! invalid index !!!\n");
        return ERR_FAIL;
    }
    SoundEntry& entry = m_pEntries[index];
    CAudioObject* sound = entry.m_pObject;
    const bool loaded = entry.m_nState == SOUND_KEPT || entry.m_nState == SOUND_PINNED;
    // A loaded entry is not reloaded; only its looping flag is brought in line with the request.
    if (loaded && sound->IsLooping() != (looping != 0)) sound->SetLooping(looping);
    // A closed entry loads from the data path followed by its name. On a load failure the object
    // is stopped and released, and the entry stays closed.
    if (entry.m_nState == SOUND_CLOSED) {
        char16_t path[MAX_PATH_UNITS];
        FormatString(path, u"%s%s", ctx->m_szDataPath, m_pChars + m_pOffsets[index]);
        sound->SetLooping(looping);
        if (Failed(sound->LoadFromFile(path, 0))) {
            LogWrite(ctx->m_szLogPath, kLogOn, u"# CSoundsManager::AddSound failed! \"%s\" is missing !!!\n", path);
            sound->Stop();
            sound->Release();
            return ERR_FAIL;
        }
        // A play-on-load sound starts only when the volume is not 0.
        if ((sound->m_nCreationFlags & AUDIO_CREATE_PLAY_ON_LOAD) && m_fVolume != 0.0f) sound->Play();
    }
    sound->SetVolume(m_fVolume);
    // A pinned sound stays pinned.
    if (entry.m_nState != SOUND_PINNED) entry.m_nState = SOUND_ADDED;
    return ERR_OK;
}

SoundEntry* CSoundsManager::ListedEntry(u16 index) const {
    // 0xFFFF means no sound. An index past the count falls back to entry 0: with 10 sounds, index
    // 12 gives entry 0.
    if (index == 0xFFFF || !m_pEntries || m_nCount == 0) return nullptr;
    return &m_pEntries[index < m_nCount ? index : 0];
}

void CSoundsManager::PlayListed(u16 index, bool pin) {
    SoundEntry* entry = WorldAudioEngine(m_pContext) ? ListedEntry(index) : nullptr;
    if (!entry) return;
    // Only an entry that is not closed can be pinned, and once pinned, AddSound and
    // ReleaseUnusedSounds never change its state again.
    if (pin && entry->m_nState != SOUND_CLOSED) entry->m_nState = SOUND_PINNED;
    if (entry->m_pObject && m_fVolume != 0.0f) entry->m_pObject->Play();
}

void CSoundsManager::ReleaseUnusedSounds() {
    if (!WorldAudioEngine(m_pContext)) return;
    for (u32 i = 0; i < m_nCount; ++i) {
        SoundEntry& entry = m_pEntries[i];
        // A kept entry was not added again since the previous call, so it is unloaded. An added
        // entry gets one more round before the same test.
        if (entry.m_nState == SOUND_KEPT) {
            entry.m_pObject->Stop();
            entry.m_pObject->Release();
            entry.m_nState = SOUND_CLOSED;
        } else if (entry.m_nState == SOUND_ADDED) {
            entry.m_nState = SOUND_KEPT;
        }
    }
}

void CSoundsManager::SetVolume(f32 volume) {
    // −1 reapplies the stored volume without changing it.
    if (volume != kKeepVolume) m_fVolume = volume;
    ApplyVolume(m_fVolume);
}

void CSoundsManager::ApplyVolume(f32 volume) {
    if (!WorldAudioEngine(m_pContext)) return;
    for (u32 i = 0; i < m_nCount; ++i) {
        const SoundEntry& entry = m_pEntries[i];
        const bool loaded = entry.m_nState == SOUND_KEPT || entry.m_nState == SOUND_PINNED;
        // Play-on-load sounds are skipped here; AddSound sets their volume when they are added.
        if (loaded && !(entry.m_pObject->m_nCreationFlags & AUDIO_CREATE_PLAY_ON_LOAD)) {
            entry.m_pObject->SetVolume(volume);
        }
    }
}
