#pragma once
// Keyed parameter texts: INI-like byte texts ("[SECTION]" headers, "KEY = value"
// lines) read through typed getters, each with a default.
//
// Each byte is one UTF-16 unit (zero extension, no UTF-8 decoding). Lines end at
// LF, CR or a 0 byte, so CR LF gives a line and then an empty line; the end of
// the data also ends the last line. Blanks (tab, space) are ignored anywhere in
// a header before "]" and in a key line before "=", also inside names. A ";" or
// "/" before the "=" makes a comment. A section runs up to the first line whose
// first unit is "["; only the first header of a name is ever searched.
//
// Lines longer than PARAM_MAX_LINE_CHARS units are cut: their first
// PARAM_MAX_LINE_CHARS units are examined as the line and the rest up to the
// line end is skipped, so the tail of a long line never reads as a line of its
// own.
#include <string>

#include "VaskUtils/Packer.h"
#include "VaskUtils/Types.h"

// The line buffer: a line of up to 4094 units, its line end unit and a 0.
constexpr u32 PARAM_LINE_UNITS = 4096;
constexpr u32 PARAM_MAX_LINE_CHARS = PARAM_LINE_UNITS - 2;
// The value buffer of the getters.
constexpr u32 PARAM_VALUE_UNITS = 4096;
// Files and archive entries above this size are refused as damaged.
constexpr u32 PARAM_MAX_TEXT_SIZE = 64u * 1024u * 1024u;

class CParameters : public CRootObject {
public:
    CParameters() = default;
    ~CParameters() override = default;

    // Stores and returns the mode; 1 turns the section cache on.
    virtual u32 SetSearchMode(u32 mode);

    virtual bool GetBool(const char16_t* section, const char16_t* key, bool def) = 0;
    virtual u8 GetUInt8(const char16_t* section, const char16_t* key, u8 def) = 0;
    virtual u16 GetUInt16(const char16_t* section, const char16_t* key, u16 def) = 0;
    virtual i32 GetInt(const char16_t* section, const char16_t* key, i32 def) = 0;
    virtual u32 GetHex(const char16_t* section, const char16_t* key, u32 def) = 0;
    virtual float GetFloat(const char16_t* section, const char16_t* key, float def) = 0;
    virtual double GetDouble(const char16_t* section, const char16_t* key, double def) = 0;
    // Both write at most outSize-1 units and terminate.
    virtual Result GetString(const char16_t* section, const char16_t* key, const char16_t* def,
                             char16_t* out, u32 outSize) = 0;
    virtual Result GetStringPrefixed(const char16_t* section, const char16_t* key,
                                     const char16_t* def, char16_t* out, u32 outSize,
                                     const char16_t* prefix) = 0;

    // Parameter texts are read-only: every setter returns ERR_FAIL.
    virtual Result SetBool(const char16_t* section, const char16_t* key, bool value);
    virtual Result SetUInt8(const char16_t* section, const char16_t* key, u8 value);
    virtual Result SetUInt16(const char16_t* section, const char16_t* key, u16 value);
    virtual Result SetInt(const char16_t* section, const char16_t* key, i32 value);
    virtual Result SetHex(const char16_t* section, const char16_t* key, u32 value);
    virtual Result SetFloat(const char16_t* section, const char16_t* key, float value);
    virtual Result SetDouble(const char16_t* section, const char16_t* key, double value);
    virtual Result SetString(const char16_t* section, const char16_t* key, const char16_t* value);

    u32 m_nSearchMode = 0;
};

// Parameters over a text in memory that the caller keeps alive (not owned).
class CParameters_Static : public CParameters {
public:
    CParameters_Static(const void* data, u32 size);
    ~CParameters_Static() override;
    CParameters_Static(const CParameters_Static&) = delete;
    CParameters_Static& operator=(const CParameters_Static&) = delete;

    bool GetBool(const char16_t* section, const char16_t* key, bool def) override;
    u8 GetUInt8(const char16_t* section, const char16_t* key, u8 def) override;
    u16 GetUInt16(const char16_t* section, const char16_t* key, u16 def) override;
    i32 GetInt(const char16_t* section, const char16_t* key, i32 def) override;
    u32 GetHex(const char16_t* section, const char16_t* key, u32 def) override;
    float GetFloat(const char16_t* section, const char16_t* key, float def) override;
    double GetDouble(const char16_t* section, const char16_t* key, double def) override;
    Result GetString(const char16_t* section, const char16_t* key, const char16_t* def,
                     char16_t* out, u32 outSize) override;
    Result GetStringPrefixed(const char16_t* section, const char16_t* key, const char16_t* def,
                             char16_t* out, u32 outSize, const char16_t* prefix) override;

    // Finds the key line of the key in the section (using the section cache in
    // search mode 1); on success the line buffer holds that line and
    // equalsIndex the position of its "=".
    virtual bool FindKey(const u8* data, u32 size, const char16_t* section, const char16_t* key,
                         u32* equalsIndex, char16_t (&line)[PARAM_LINE_UNITS]);
    // The line scanner. Without a start it scans from the data's beginning,
    // outside the section; with one it scans from there, inside the section.
    // On success returns the position just after the section's header line
    // (or the start when one was given); null otherwise.
    virtual const u8* ScanText(const u8* data, u32 size, const char16_t* section,
                               const char16_t* key, u32* equalsIndex,
                               char16_t (&line)[PARAM_LINE_UNITS], const u8* start);

    const u8* m_pSectionStart = nullptr;  // just after the cached section's header line
    char16_t* m_szSection = nullptr;      // owned copy of the cached section's name
    const u8* m_pData = nullptr;
    u32 m_nSize = 0;

protected:
    CParameters_Static() = default;  // empty text; the owning kinds load their own
    // Owning kinds only: XORs their buffer with the key when the key is not 0
    // and the first four bytes (LE u32) equal the size.
    void Unscramble(u32 key);
    // Owning kinds only: takes a MemAlloc'ed buffer as the text and unscrambles it.
    void AdoptText(u8* buffer, u32 size, u32 key);
    // Owning kinds only: releases the buffer taken by AdoptText.
    void ReleaseText();

private:
    bool Lookup(const char16_t* section, const char16_t* key, char16_t (&value)[PARAM_VALUE_UNITS]);
};

// A scrambled block copied from memory (the embedded parameter blocks).
class CParameters_Keyed : public CParameters_Static {
public:
    CParameters_Keyed(const void* block, u32 size, u32 key);
    ~CParameters_Keyed() override;
};

// The stored form of a scrambled text, as the keyed kinds read it: LE32(total
// size), then a line end and the text, bytes 4.. XORed with the key bytes. The
// leading line end makes the size word, garbage after unscrambling, a line of
// its own.
std::string ScrambleText(const std::string& plain, u32 key);

// The keyed readers' side of it, in place: a text whose first four bytes (LE32)
// equal its size is XORed with the key bytes, the size word turning to
// garbage; false, and the bytes left as they are, for a key of 0 or a plain text.
bool UnscrambleText(u8* data, u32 size, u32 key);

// A whole file; a missing, empty, oversized or unreadable file gives an empty object.
class CParameters_File : public CParameters_Static {
public:
    CParameters_File(const char16_t* path, u32 key);
    ~CParameters_File() override;
};

// A whole pack archive entry, found with the lookup on the record and read from
// the record's file at the entry's data offset.
class CParameters_Packer : public CParameters_Static {
public:
    CParameters_Packer(const char16_t* entryName, PackerFindEntryFn lookup, PackerEntry* entry,
                       u32 key);
    ~CParameters_Packer() override;
};

// Header test: length counts the line's units with its line end unit, without
// the terminating 0. True when the line opens the named section.
bool SectionLineMatches(const char16_t* name, const char16_t* line, u32 length);
// Key test: true when the line is a key line of the key; stores the position
// of its "=".
bool KeyLineMatches(const char16_t* key, const char16_t* line, u32 length, u32* equalsIndex);
// The value after the "=": leading blanks skipped, up to a 0, LF or CR;
// at most outSize-1 units, terminated.
void ReadValueToken(const char16_t* line, u32 equalsIndex, char16_t* out, u32 outSize);
// Optional "0x", then one to eight hex digits; units after the eighth are
// ignored. False (the getter's default) for no digits or any other unit.
bool ParseHex8(const char16_t* value, u32* out);
// Locale-independent decimal floating-point reading: leading white space, sign,
// digits, "." and fraction, exponent; stops at the first unit that does not
// fit. No digits give 0.
double ParseFloat(const char16_t* value);
