/*
 * Reads and writes the options record in one fixed order that ReadOptions and WriteOptions must
 * both keep. The record holds a version word and a mark, then screen, language, profile-slot,
 * volume and brightness settings, one name record per profile, a registered byte and three web
 * text fields stored complemented. Reading rejects any other version or mark before it stores
 * anything, and it pulls the language, slot and volumes into range. Each text field has a fixed
 * number of UTF-16 units, handled by ReadUnits and WriteUnits.
 */
#include "KestruneFormats/OptionsFile.h"

#include <algorithm>

namespace {

// A volume outside 0..1 (or not a number) is brought to the nearest end.
f32 ClampVolume(f32 v) {
    // The comparison is negated so that NaN, which fails every comparison, also lands on 0: -0.2
    // and NaN give 0, 1.7 gives 1 and 0.4 stays 0.4.
    if (!(v > 0.0f)) return 0.0f;
    return v > 1.0f ? 1.0f : v;
}

// Reads `units` units into a scratch buffer first, so that a short field
// leaves the destination as it was; the copy is terminated at `units`.
template <u32 N>
bool ReadUnits(CStream* stream, char16_t (&out)[N], u32 units, bool complemented) {
    static_assert(N >= 1);
    char16_t scratch[N] = {};
    // When units is larger than N - 1, only N - 1 units are taken from the stream, so the next
    // read starts right after them.
    const u32 count = std::min(units, N - 1);
    if (!stream->ReadChar16s(scratch, count)) return false;
    scratch[count] = 0;
    if (complemented) {
        // Complementing stops at the first stored zero, so a stored zero stays a terminator and
        // does not become 0xFFFF.
        for (u32 i = 0; i < count && scratch[i]; ++i) scratch[i] = static_cast<char16_t>(~scratch[i]);
    }
    // The string ends at its first zero (a stored 0xFFFF complements to one);
    // what follows inside the field is not part of it.
    char16_t* end = std::find(scratch, scratch + count, u'\0');
    // Everything after the first zero is cleared, so out never keeps old or stray units: a stored
    // "AB", zero, "C" comes out as "AB" followed only by zeros.
    std::fill(end, scratch + N, u'\0');
    std::copy(scratch, scratch + N, out);
    return true;
}

// Writes exactly `units` units: the string up to its terminator (at most
// `units`, complemented when asked), zeros after.
bool WriteUnits(CStream* stream, const char16_t* text, u32 units, bool complemented) {
    char16_t scratch[64] = {};
    bool ended = false;
    // Copying stops at the text's first zero or at units, whichever comes first. Later units stay
    // zero from the initialiser, so a null text writes a field of zeros.
    for (u32 i = 0; i < units && i < 64; ++i) {
        if (!text || !text[i]) ended = true;
        if (ended) break;
        scratch[i] = complemented ? static_cast<char16_t>(~text[i]) : text[i];
    }
    // A field wider than the 64-unit scratch is refused. Otherwise exactly units units are
    // written, which keeps the reader's fixed widths lined up.
    return units <= 64 && stream->WriteChar16s(scratch, units);
}

}  // namespace

Result ReadProfileNameRecord(CStream* stream, char16_t (&name)[OPTIONS_NAME_UNITS + 1]) {
    u8 mark = 0;
    // Each name record starts with its own mark byte, and any other byte fails before the name is
    // touched.
    if (!stream->ReadU8(&mark) || mark != OPTIONS_NAME_MARK) return ERR_FAIL;
    return ReadUnits(stream, name, OPTIONS_NAME_UNITS, false) ? ERR_OK : ERR_FAIL;
}

Result WriteProfileNameRecord(CStream* stream, const char16_t* name) {
    return stream->WriteU8(OPTIONS_NAME_MARK) && WriteUnits(stream, name, OPTIONS_NAME_UNITS, false) ? ERR_OK
                                                                                                      : ERR_FAIL;
}

Result ReadOptions(CStream* stream, OptionsFile* options) {
    u16 version = 0;
    u8 mark = 0;
    // A wrong version or mark fails before any field of options has been changed.
    if (!stream->ReadU16(&version) || version != OPTIONS_VERSION) return ERR_FAIL;
    if (!stream->ReadU8(&mark) || mark != OPTIONS_MARK) return ERR_FAIL;

    u8 fullScreen = 0;
    if (!stream->ReadU8(&fullScreen)) return ERR_FAIL;
    // Any nonzero byte is stored as 1.
    options->m_bFullScreen = fullScreen ? 1 : 0;
    u32 language = 0;
    if (!stream->ReadU32(&language)) return ERR_FAIL;
    // Larger language codes collapse to OPTIONS_LANGUAGE_NONE, and the slot below is capped at
    // OPTIONS_LAST_SLOT in the same way.
    options->m_nLanguage = std::min(language, OPTIONS_LANGUAGE_NONE);
    u8 slot = 0;
    if (!stream->ReadU8(&slot)) return ERR_FAIL;
    options->m_nProfileSlot = std::min(slot, OPTIONS_LAST_SLOT);
    f32 volume = 0.0f;
    if (!stream->ReadF32(&volume)) return ERR_FAIL;
    options->m_fMusicVolume = ClampVolume(volume);
    if (!stream->ReadF32(&volume)) return ERR_FAIL;
    options->m_fSoundVolume = ClampVolume(volume);
    u8 brightness = 0;
    if (!stream->ReadU8(&brightness)) return ERR_FAIL;
    options->m_nBrightness = brightness;
    // Fields are stored into options as they are read, so a failure here or later leaves the
    // earlier fields already updated.
    for (auto& name : options->m_aProfileNames) {
        if (Failed(ReadProfileNameRecord(stream, name))) return ERR_FAIL;
    }
    u8 registered = 0;
    if (!stream->ReadU8(&registered)) return ERR_FAIL;
    options->m_bWebRegistered = registered;
    // The web fields are stored with every unit complemented, so they are read with complemented
    // true. WriteOptions passes true for the same three fields.
    if (!ReadUnits(stream, options->m_szWebLogin, OPTIONS_LOGIN_UNITS, true)) return ERR_FAIL;
    if (!ReadUnits(stream, options->m_szWebPassword, OPTIONS_PASSWORD_UNITS, true)) return ERR_FAIL;
    if (!ReadUnits(stream, options->m_szWebEmail, OPTIONS_EMAIL_UNITS, true)) return ERR_FAIL;
    return ERR_OK;
}

Result WriteOptions(CStream* stream, const OptionsFile& options) {
    // Fields go out in ReadOptions' order and at its widths, but as they are held, without the
    // clamping that reading applies.
    bool ok = stream->WriteU16(OPTIONS_VERSION) && stream->WriteU8(OPTIONS_MARK) &&
              stream->WriteU8(options.m_bFullScreen) && stream->WriteU32(options.m_nLanguage) &&
              stream->WriteU8(options.m_nProfileSlot) && stream->WriteF32(options.m_fMusicVolume) &&
              stream->WriteF32(options.m_fSoundVolume) &&
              stream->WriteU8(static_cast<u8>(options.m_nBrightness));
    for (const auto& name : options.m_aProfileNames) {
        // Because ok short-circuits, no record after the first failed one is written, even though
        // the loop runs to its end.
        ok = ok && !Failed(WriteProfileNameRecord(stream, name));
    }
    ok = ok && stream->WriteU8(options.m_bWebRegistered) &&
         WriteUnits(stream, options.m_szWebLogin, OPTIONS_LOGIN_UNITS, true) &&
         WriteUnits(stream, options.m_szWebPassword, OPTIONS_PASSWORD_UNITS, true) &&
         WriteUnits(stream, options.m_szWebEmail, OPTIONS_EMAIL_UNITS, true);
    return ok ? ERR_OK : ERR_FAIL;
}
