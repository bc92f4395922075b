/*
 * Loads the localized string tables and the symbol map that converts between text characters and
 * font symbol codes, along with shared helpers that build resource paths and open streams through
 * the managed world. A language's table is its own file followed by a commons file. OnRawLanguage
 * reads both into temporary parts and joins them into one character block and one offset array for
 * the table that Load creates, with the commons entries last. Load must therefore run first.
 * ProbeLanguage records which languages have files and settles on an available one. OnRawSymbols
 * loads or builds the map that SymbolsToText and TextToSymbols use.
 */
#include "Vask3D_ToolBox/StringsManager.h"

#include <algorithm>
#include <memory>
#include <new>

#include "VaskUtils/Format.h"
#include "VaskUtils/Log.h"
#include "VaskUtils/Memory.h"
#include "VaskUtils/UtilsString.h"
#include "Vask3D_ToolBox/ManagedWorld.h"
#include "platform/Locale.h"

namespace {

// Missing files are logged with the log switched off.
constexpr u8 kLogMissing = 0;
constexpr u32 kIdentitySymbols = 0xFFFF;
// A character is 16 bits: entries past this are never looked up.
constexpr u32 kMaxSymbols = 0x10000;

// The arrays of one table file while a language loads.
struct TablePart {
    StringsRawHeader header = {};
    char16_t* chars = nullptr;
    u32* offsets = nullptr;
    // Frees on scope exit, so each early return in OnRawLanguage drops what was read. The arrays
    // are copied out and never handed on.
    ~TablePart() {
        MemFree(chars);
        MemFree(offsets);
    }
};

struct LangIdRow {
    u16 m_nLangId;
    u8 m_nLanguage;
};

// Only these identifiers choose a language other than English. Thai,
// Vietnamese and Indonesian are listed by their neutral identifiers alone.
constexpr LangIdRow kLangIds[] = {
    {0x000C, 1},  {0x040C, 1},  {0x080C, 1},  {0x0C0C, 1},  {0x100C, 1},  {0x140C, 1},
    {0x000A, 2},  {0x040A, 2},  {0x080A, 2},  {0x0C0A, 2},  {0x100A, 2},  {0x140A, 2},
    {0x180A, 2},  {0x1C0A, 2},  {0x200A, 2},  {0x240A, 2},  {0x280A, 2},  {0x2C0A, 2},
    {0x300A, 2},  {0x340A, 2},  {0x380A, 2},  {0x3C0A, 2},  {0x400A, 2},  {0x440A, 2},
    {0x480A, 2},  {0x4C0A, 2},  {0x500A, 2},  {0x0007, 3},  {0x0407, 3},  {0x0807, 3},
    {0x0C07, 3},  {0x1007, 3},  {0x1407, 3},  {0x0010, 4},  {0x0410, 4},  {0x0810, 4},
    {0x0011, 5},  {0x0411, 5},  {0x0004, 6},  {0x0404, 6},  {0x0804, 6},  {0x0C04, 6},
    {0x1004, 6},  {0x0012, 7},  {0x0412, 7},  {0x0019, 8},  {0x0419, 8},  {0x0413, 9},
    {0x0416, 10}, {0x0816, 10}, {0x041D, 11}, {0x081D, 11}, {0x001E, 12}, {0x002A, 13},
    {0x0021, 14},
};

constexpr char16_t kNoLineEnd[] = u"\u00AB";
constexpr char16_t kNoLineStart[] = u"!?:;,.\"')]}\u00BB";
static_assert(sizeof kNoLineStart / sizeof kNoLineStart[0] == 13, "12 characters and a terminator");

// Opens a language's own or commons table from the external archive when one
// is open; a missing table is logged with missingLine when it is given.
ResourceStream OpenLanguageTable(WorldContext* ctx, const char16_t* folder, u32 language, bool commons,
                                 u32 fontType, const char16_t* missingLine) {
    char16_t name[MAX_PATH_UNITS];
    StringsFileName(language, commons, fontType, name, MAX_PATH_UNITS);
    // The path lives in the context's scratch buffer, so the next path built overwrites it.
    const char16_t* path = FolderResourcePath(ctx, folder, name);
    ResourceStream stream = OpenResource(ctx, path, RESOURCE_EXTERNAL_ONLY);
    if (!stream && missingLine) LogWrite(ctx->m_szLogPath, kLogMissing, missingLine, path);
    return stream;
}

}  // namespace

ResourceStream OpenResource(WorldContext* ctx, const char16_t* path, u32 flag) {
    CManagedWorld* world = ManagedWorldOf(ctx);
    // Without a managed world the stream is empty, and callers treat it as a missing file.
    return ResourceStream(world ? world->OpenResourceStream(path, flag) : nullptr);
}

CManagedWorld* ManagedWorldOf(WorldContext* context) {
    // Null when the world is not a CManagedWorld.
    return context ? dynamic_cast<CManagedWorld*>(context->m_pWorld) : nullptr;
}

// Memory and packer sources take folder + name as given; any other source puts the data path
// first. The result is the context's scratch buffer and is valid only until the next call.
const char16_t* FolderResourcePath(WorldContext* ctx, const char16_t* folder, const char16_t* name) {
    CManagedWorld* world = ManagedWorldOf(ctx);
    const u32 source = world ? ResourceStreamSource(world->m_nResourceMode) : RESOURCE_SOURCE_FILE;
    if (!folder) folder = u"";
    if (source == RESOURCE_SOURCE_MEMORY || source == RESOURCE_SOURCE_PACKER) {
        FormatString(ctx->m_szScratchPath, u"%s%s", folder, name);
    } else {
        FormatString(ctx->m_szScratchPath, u"%s%s%s", ctx->m_szDataPath, folder, name);
    }
    return ctx->m_szScratchPath;
}

void StringsFileName(u32 language, bool commons, u32 fontType, char16_t* out, u32 outSize) {
    // Produces "_strings." + language code + commons suffix + extension. A language out of range
    // gives an empty code.
    FormatString(out, outSize, u"_strings.%s%s%s",
                 language < LANGUAGE_COUNT ? LanguageTable[language].m_szCode : u"",
                 commons ? STRINGS_COMMONS : u"",
                 fontType == FONT_TYPE_CHARSET ? STRINGS_EXTENSION_INDEXED : STRINGS_EXTENSION);
}

// Linear search; an identifier not listed gives 0.
u32 LanguageFromLangId(u16 langId) {
    for (const LangIdRow& row : kLangIds) {
        if (row.m_nLangId == langId) return row.m_nLanguage;
    }
    return 0;
}

CStringsManager::CStringsManager(WorldContext* context)
    : m_pContext(context), m_nLanguage(GetLanguageFromLocale()) {}

CStringsManager::~CStringsManager() { Release(); }

Result CStringsManager::Load() {
    // Any previous table is deleted first; on an allocation failure m_pTable stays null and the
    // context's last error is set.
    delete m_pTable;
    m_pTable = new (std::nothrow) CStringsRaw(m_pContext);
    if (!m_pTable) {
        m_pContext->m_nLastError = ERR_OUTOFMEMORY;
        return ERR_OUTOFMEMORY;
    }
    return ERR_OK;
}

Result CStringsManager::Release() {
    delete m_pTable;  // clears its arrays
    m_pTable = nullptr;
    MemFree(m_pSymbols);
    m_pSymbols = nullptr;
    m_nSymbolCount = 0;
    m_bIdentitySymbols = false;
    return ERR_OK;
}

u32 CStringsManager::GetLanguageFromLocale() const { return LanguageFromLangId(GetSystemDefaultLangID()); }

Result CStringsManager::OnRawSymbols(u32 fontType, const char16_t* folder) {
    WorldContext* ctx = m_pContext;
    // Fonts other than charset get an identity map of codes 0 to 65534, flagged so that
    // TextToSymbols can skip its search.
    if (fontType != FONT_TYPE_CHARSET) {
        auto* identity = static_cast<u16*>(MemAlloc(kIdentitySymbols * sizeof(u16)));
        if (!identity) return ERR_FAIL;
        for (u32 c = 0; c < kIdentitySymbols; ++c) identity[c] = static_cast<u16>(c);
        MemFree(m_pSymbols);
        m_pSymbols = identity;
        m_nSymbolCount = kIdentitySymbols;
        m_bIdentitySymbols = true;
        return ERR_OK;
    }
    const char16_t* path = FolderResourcePath(ctx, folder, SYMBOLS_FILE_NAME);
    ResourceStream stream = OpenResource(ctx, path, 0);
    if (!stream) {
        LogWrite(ctx->m_szLogPath, kLogMissing, u"# CStringsManager::OnRawSymbols failed! \"%s\" is missing !!!\n",
                 path);
        return ERR_FAIL;
    }
    StringsRawHeader header;
    if (!ReadStringsRawHeader(stream.get(), &header) || header.m_nIndexWidth != 2 ||
        header.m_nCharCount > kMaxSymbols) {
        return ERR_FAIL;
    }
    char16_t* symbols = nullptr;
    if (Failed(ReadStringsRawChars(stream.get(), header, &symbols))) return ERR_FAIL;
    // Swapped only now, so that a failed read keeps the table there was.
    MemFree(m_pSymbols);
    m_pSymbols = reinterpret_cast<u16*>(symbols);
    m_nSymbolCount = header.m_nCharCount;
    m_bIdentitySymbols = false;
    return ERR_OK;
}

Result CStringsManager::IsNoLineStartChar(u32 fontType) {
    StringCopy(m_szNoLineEnd, kNoLineEnd);
    StringCopy(m_szNoLineStart, kNoLineStart);
    // For a charset font, each character below the symbol count is replaced by the map's entry at
    // that code, so OnRawSymbols must run first; without a map the strings stay as copied.
    if (fontType == FONT_TYPE_CHARSET) {
        SymbolsToText(m_szNoLineEnd);
        SymbolsToText(m_szNoLineStart);
    }
    return ERR_OK;
}

void CStringsManager::SymbolsToText(char16_t* text) const {
    if (!text || !m_pSymbols) return;
    for (; *text; ++text) {
        // Codes at or past the symbol count stay unchanged.
        if (*text < m_nSymbolCount) *text = m_pSymbols[*text];
    }
}

void CStringsManager::TextToSymbols(char16_t* text) const {
    if (!text || !m_pSymbols || m_bIdentitySymbols) return;
    for (; *text; ++text) {
        // Reverse lookup: the first index whose entry matches wins, and characters with no match
        // stay unchanged. Example: if entry 5 holds 'A', then 'A' becomes 5. Each character costs
        // a scan of the whole map.
        for (u32 i = 0; i < m_nSymbolCount; ++i) {
            if (m_pSymbols[i] == *text) {
                *text = static_cast<char16_t>(i);
                break;
            }
        }
    }
}

Result CStringsManager::ProbeLanguage(u32 fontType, const char16_t* folder, bool allowMissingMain) {
    WorldContext* ctx = m_pContext;
    m_nAvailableCount = 0;
    for (u32 language = 0; language < LANGUAGE_COUNT; ++language) {
        m_aAvailable[language] = 0;
        // Each table is opened only to test that it exists; the temporary stream closes at once,
        // and nothing is logged.
        const bool main = OpenLanguageTable(ctx, folder, language, false, fontType, nullptr) != nullptr;
        const bool commons = OpenLanguageTable(ctx, folder, language, true, fontType, nullptr) != nullptr;
        // The commons file is always required; the language's own file is required unless
        // allowMissingMain is set.
        if (commons && (main || allowMissingMain)) {
            m_aAvailable[language] = 1;
            ++m_nAvailableCount;
        }
    }
    auto available = [this](u32 language) { return language < LANGUAGE_COUNT && m_aAvailable[language]; };
    // An unavailable language falls back to the locale's, then to the lowest-numbered available
    // one. Example: locale language 3 is missing while 1 and 4 exist, which gives 1. If none
    // exist, the locale's language is kept.
    if (!available(m_nLanguage)) {
        m_nLanguage = GetLanguageFromLocale();
        for (u32 language = 0; !available(m_nLanguage) && language < LANGUAGE_COUNT; ++language) {
            if (available(language)) m_nLanguage = language;
        }
    }
    return ERR_OK;
}

Result CStringsManager::OnRawLanguage(u32 fontType, const char16_t* folder, u32 language,
                                      bool commonsOnly) {
    WorldContext* ctx = m_pContext;
    // LANGUAGE_NONE keeps the current language; anything above it fails.
    if (language > LANGUAGE_NONE || !m_pTable) return ERR_FAIL;
    if (language != LANGUAGE_NONE) m_nLanguage = language;
    TablePart main;
    if (!commonsOnly) {
        ResourceStream stream = OpenLanguageTable(ctx, folder, m_nLanguage, false, fontType,
                                                  u"# CStringsManager::OnRawLanguage failed! \"%s\" is missing !!!\n");
        if (!stream) return ERR_FAIL;
        // The language's own file must hold at least one character and one entry.
        if (!ReadStringsRawHeader(stream.get(), &main.header) || !main.header.m_nCharCount ||
            !main.header.m_nCount ||
            Failed(ReadStringsRawBody(stream.get(), main.header, &main.chars, &main.offsets))) {
            return ERR_FAIL;
        }
    }

    TablePart commons;
    ResourceStream stream = OpenLanguageTable(ctx, folder, m_nLanguage, true, fontType,
                                              u"# CKestruneWorld::OnRawLanguage failed! \"%s\" is missing !!!\n");
    if (!stream) return ERR_FAIL;
    if (!ReadStringsRawHeader(stream.get(), &commons.header) ||
        commons.header.m_nCharWidth != STRINGS_RAW_CHAR_WIDTH) {
        return ERR_FAIL;
    }
    // A commons file with no characters and no entries is allowed, and its body is not read.
    const bool emptyCommons = !commons.header.m_nCharCount && !commons.header.m_nCount;
    if (!emptyCommons &&
        Failed(ReadStringsRawBody(stream.get(), commons.header, &commons.chars, &commons.offsets))) {
        return ERR_FAIL;
    }
    if (emptyCommons) commons.header.m_nCharCount = commons.header.m_nCount = 0;
    // Offsets from both files go into one array, so their index widths must match.
    if (!commonsOnly && main.header.m_nIndexWidth != commons.header.m_nIndexWidth) return ERR_FAIL;

    // From here on the old table is gone, as a rebuild in place would leave it.
    m_pTable->Clear();
    m_nCommonsCount = 0;
    const u64 charCount = u64(main.header.m_nCharCount) + commons.header.m_nCharCount;
    const u64 count = u64(main.header.m_nCount) + commons.header.m_nCount;
    // The joined table needs at least one character and one entry, a character count that fits in
    // 32 bits, and at most 2^31 − 1 entries.
    if (!charCount || !count || charCount > 0xFFFFFFFFu || count > 0x7FFFFFFFu) return ERR_FAIL;
    // Two bytes per character.
    auto* chars = static_cast<char16_t*>(MemAlloc(charCount * 2));
    auto* offsets = static_cast<u32*>(MemAlloc(count * sizeof(u32)));
    if (!chars || !offsets) {
        MemFree(chars);
        MemFree(offsets);
        return ERR_FAIL;
    }
    const u32 mainChars = main.header.m_nCharCount;
    const u32 mainCount = main.header.m_nCount;
    if (mainChars) std::copy_n(main.chars, mainChars, chars);
    if (commons.header.m_nCharCount) std::copy_n(commons.chars, commons.header.m_nCharCount, chars + mainChars);
    if (mainCount) std::copy_n(main.offsets, mainCount, offsets);
    // The commons characters start right after the language's whole block.
    for (u32 i = 0; i < commons.header.m_nCount; ++i) offsets[mainCount + i] = commons.offsets[i] + mainChars;
    // The new arrays are passed to the table and not freed here.
    m_pTable->Adopt(chars, static_cast<u32>(charCount), offsets, static_cast<u32>(count));
    // Commons entries are the last m_nCommonsCount of the table. With commonsOnly, every entry is
    // a commons entry.
    m_nCommonsCount = commons.header.m_nCount;
    return ERR_OK;
}
