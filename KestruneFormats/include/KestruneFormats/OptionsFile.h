#pragma once
// The player's options file: window mode, language, profile slot, volumes,
// brightness, the three profile names and the web account, 326 bytes,
// little-endian, read and written field by field.
#include "VaskUtils/Stream.h"
#include "VaskUtils/Types.h"

constexpr u16 OPTIONS_VERSION = 14;
constexpr u8 OPTIONS_MARK = 2;
constexpr u8 OPTIONS_NAME_MARK = 2;
constexpr u32 OPTIONS_FILE_SIZE = 326;
constexpr u32 OPTIONS_NAME_RECORD_SIZE = 65;
// The language index that means "not chosen yet"; kept as it is.
constexpr u32 OPTIONS_LANGUAGE_NONE = 17;
constexpr u8 OPTIONS_LAST_SLOT = 2;
constexpr u32 OPTIONS_PROFILE_COUNT = 3;
// Stored units of each string; the buffers below have one more for the terminator.
constexpr u32 OPTIONS_NAME_UNITS = 32;
constexpr u32 OPTIONS_LOGIN_UNITS = 12;
constexpr u32 OPTIONS_PASSWORD_UNITS = 12;
constexpr u32 OPTIONS_EMAIL_UNITS = 32;

struct OptionsFile {
    u8 m_bFullScreen = 0;
    u32 m_nLanguage = OPTIONS_LANGUAGE_NONE;
    u8 m_nProfileSlot = 0;
    f32 m_fMusicVolume = 1.0f;
    f32 m_fSoundVolume = 1.0f;
    u16 m_nBrightness = 0xFFFF;  // stored as one byte; 0xFFFF: not chosen
    char16_t m_aProfileNames[OPTIONS_PROFILE_COUNT][OPTIONS_NAME_UNITS + 1] = {};
    u8 m_bWebRegistered = 0;
    char16_t m_szWebLogin[OPTIONS_LOGIN_UNITS + 1] = {};
    char16_t m_szWebPassword[OPTIONS_PASSWORD_UNITS + 1] = {};
    char16_t m_szWebEmail[OPTIONS_EMAIL_UNITS + 1] = {};
};

// Reads the fields in their order into options, each clamped as it comes
// (language to 0..17, slot to at most 2, volumes to 0..1, strings
// terminated within their fields); a short field or a wrong version, mark or
// name mark stops the reading and keeps what options held for the rest.
// ERR_OK only when every field was read.
Result ReadOptions(CStream* stream, OptionsFile* options);
// Writes every field in order, stopping at the first write the stream does
// not take; the units after a string's terminator are written as zeros.
Result WriteOptions(CStream* stream, const OptionsFile& options);

// One profile name record: the name mark, then 32 units. The read name is
// terminated at unit 32 whatever the file holds; a wrong mark or a short
// record is ERR_FAIL and leaves name as it was.
Result ReadProfileNameRecord(CStream* stream, char16_t (&name)[OPTIONS_NAME_UNITS + 1]);
// Writes at most 32 units of name, zeros after its end.
Result WriteProfileNameRecord(CStream* stream, const char16_t* name);
