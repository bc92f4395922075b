#pragma once
// The game's texts: chooses the language, loads its string table followed by
// its commons table into one CStringsRaw, holds the charset font's symbol
// table and the punctuation sets that line wrapping consults.
#include <memory>

#include "Vask3D/WorldContext.h"
#include "Vask3D_ToolBox/StringsRaw.h"

constexpr u32 LANGUAGE_COUNT = 17;
constexpr u32 LANGUAGE_NONE = 17;  // "none chosen"; OnRawLanguage keeps the current one

// Flag bits of a language row.
constexpr u32 LANGUAGE_FLAG_EXTRA_PAGES = 0x1;  // needs charset pages beyond page 0
constexpr u32 LANGUAGE_FLAG_ASIAN = 0x100;

struct LanguageInfo {
    u32 m_nPageMask;  // charset font pages the language needs
    const char16_t* m_szCode;  // names the language's files
    const char16_t* m_szName;
    u32 m_nFlags;
};

inline constexpr LanguageInfo LanguageTable[LANGUAGE_COUNT] = {
    {0x1, u"en", u"English", 0x0},       {0x1, u"fr", u"French", 0x0},
    {0x1, u"es", u"Spanish", 0x0},       {0x1, u"de", u"Deutch", 0x0},
    {0x1, u"it", u"Italian", 0x0},       {0x4, u"jp", u"Japanese", 0x101},
    {0x8, u"ch", u"Chinese", 0x101},     {0x10, u"ko", u"Korean", 0x101},
    {0x2, u"ru", u"Russian", 0x1},       {0x1, u"nl", u"Netherlander", 0x0},
    {0x1, u"pt", u"Portuguese", 0x0},    {0x1, u"sv", u"Swedich", 0x0},
    {0x40, u"th", u"Thai", 0x101},       {0x80, u"vi", u"Vietnamese", 0x1},
    {0x1, u"id", u"Indonesian", 0x0},    {0x1, u"br", u"Brazilian", 0x0},
    {0x1, u"tr", u"Turkish", 0x0},
};

// The font type whose language files hold charset codes instead of characters.
constexpr u32 FONT_TYPE_CHARSET = 2;

// File names inside the strings folder.
inline constexpr char16_t STRINGS_EXTENSION[] = u".utf8.ucs2.raw";
inline constexpr char16_t STRINGS_EXTENSION_INDEXED[] = u".utf8.indexed.ucs2.raw";
inline constexpr char16_t STRINGS_COMMONS[] = u".commons";
inline constexpr char16_t SYMBOLS_FILE_NAME[] = u"_symbols.utf8.indexed.ucs2.raw";
inline constexpr char16_t SOUNDS_FILE_NAME[] = u"_sounds.ascii.ucs2.raw";

// "_strings.<code><commons or nothing><extension>" of a language, into out.
void StringsFileName(u32 language, bool commons, u32 fontType, char16_t* out, u32 outSize);

class CManagedWorld;
// The managed world of a context, or null.
CManagedWorld* ManagedWorldOf(WorldContext* context);

// The path of a file in a data folder as the world's stream source expects it
// (behind the data path for loose files), formatted into the context's
// scratch path, which it returns.
const char16_t* FolderResourcePath(WorldContext* context, const char16_t* folder,
                                   const char16_t* name);

// Closes and deletes a resource stream.
struct ResourceStreamCloser {
    void operator()(CStream* stream) const {
        stream->Close();
        delete stream;
    }
};
using ResourceStream = std::unique_ptr<CStream, ResourceStreamCloser>;

// The world's resource stream on a path (see OpenResourceStream), or null.
ResourceStream OpenResource(WorldContext* context, const char16_t* path, u32 flag);

// The language number of a Windows language identifier (English for the rest).
u32 LanguageFromLangId(u16 langId);

class CStringsManager : public CRootObject {
public:
    // The current language starts as the system's.
    explicit CStringsManager(WorldContext* context);
    ~CStringsManager() override;
    CStringsManager(const CStringsManager&) = delete;
    CStringsManager& operator=(const CStringsManager&) = delete;

    // Creates the empty table; ERR_OUTOFMEMORY (recorded) when it cannot.
    virtual Result Load();
    virtual Result Release();

    // The charset font's symbol table (font type 2), else the identity.
    // A failed read keeps the table there was.
    Result OnRawSymbols(u32 fontType, const char16_t* folder);
    // Sets the punctuation sets, as codes with the charset font.
    Result IsNoLineStartChar(u32 fontType);
    // Marks the languages whose files exist and settles the current language.
    Result ProbeLanguage(u32 fontType, const char16_t* folder, bool allowMissingMain);
    // Loads a language (LANGUAGE_NONE: the current one) and its commons;
    // ERR_FAIL for a language past the table.
    Result OnRawLanguage(u32 fontType, const char16_t* folder, u32 language, bool commonsOnly);
    void SymbolsToText(char16_t* text) const;
    void TextToSymbols(char16_t* text) const;
    u32 GetLanguageFromLocale() const;

    WorldContext* m_pContext;
    CStringsRaw* m_pTable = nullptr;
    u32 m_nCommonsCount = 0;
    u32 m_nLanguage = 0;
    u8 m_aAvailable[LANGUAGE_COUNT] = {};
    u8 m_nAvailableCount = 0;
    u16* m_pSymbols = nullptr;
    u32 m_nSymbolCount = 0;
    char16_t m_szNoLineEnd[2] = {};
    char16_t m_szNoLineStart[13] = {};

private:
    bool m_bIdentitySymbols = false;
};
