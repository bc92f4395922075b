// The sound index files of the hint and the stars over arbitrary bytes,
// behind the raw header as the game opens them: the hint's, the stars' and
// the shared reader agree, keep the low 16 bits of the word after the header
// and leave the sound they had when fewer than four bytes follow; the entry
// the index then plays is one of the list's, or none.
//
// Seeds: _menu_hint.raw and _menu_stars.raw written by vask-raw from
// data/menus/menu_hint.txt and menu_stars.txt, and one naming no sound.
#include <vector>

#include "Kestrune/overlay/Hint.h"
#include "Kestrune/overlay/SoundIndex.h"
#include "Kestrune/overlay/Stars.h"
#include "Vask3D/WorldContext.h"
#include "Vask3D_ToolBox/SoundsManager.h"
#include "VaskUtils/RawFile.h"
#include "VaskUtils/Stream.h"

namespace {

constexpr u16 kRawVersion = 325;
constexpr char kMagic[] = "Kestrune";
constexpr u16 kListedSounds = 15;  // as many as the demo lists

// A stream standing on the body, or false when the header is refused.
bool OpenBody(CStream_Static* stream) {
    return Succeeded(stream->Open()) && ReadRawHeader(stream, kRawVersion, kMagic) == RAW_HEADER_OK;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, std::size_t size) {
    if (size > 512) return 0;
    static WorldContext* context = new WorldContext();
    static CHint* hint = new CHint(context);
    static CStars* stars = new CStars(context);
    static SoundEntry entries[kListedSounds] = {};
    static CSoundsManager* sounds = [] {
        auto* manager = new CSoundsManager(context);
        manager->m_pEntries = entries;
        manager->m_nCount = kListedSounds;
        return manager;
    }();
    std::vector<u8> bytes(data, data + size);
    u8* start = bytes.empty() ? nullptr : bytes.data();
    CStream_Static shared(STREAM_READ, start, static_cast<u32>(size));
    if (!OpenBody(&shared)) return 0;
    const u32 body = static_cast<u32>(size) - shared.Tell();
    u16 index = 0x1234;
    const Result read = ReadSoundIndex(&shared, &index);
    if (Succeeded(read) != (body >= 4)) __builtin_trap();
    if (Failed(read) && index != 0x1234) __builtin_trap();
    if (Succeeded(read) && index != (data[size - body] | (data[size - body + 1] << 8))) __builtin_trap();

    hint->m_nSound = 0x1234;
    stars->m_nSound = 0x1234;
    CStream_Static forHint(STREAM_READ, start, static_cast<u32>(size));
    CStream_Static forStars(STREAM_READ, start, static_cast<u32>(size));
    if (!OpenBody(&forHint) || !OpenBody(&forStars)) __builtin_trap();
    if (hint->ReadSoundIndex(&forHint) != read || stars->ReadSoundIndex(&forStars) != read) __builtin_trap();
    if (hint->m_nSound != index || stars->m_nSound != index) __builtin_trap();

    const SoundEntry* entry = sounds->ListedEntry(index);
    if (index == SOUND_NONE ? entry != nullptr : (entry < entries || entry >= entries + kListedSounds)) {
        __builtin_trap();
    }
    return 0;
}
