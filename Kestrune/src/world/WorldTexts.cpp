// The world's longer texts outside the menus' dialogs: the level and close-up
// texts fed into the "ingame" and "waiting" popups, the whole-text string
// files, the credits text and the legal texts with their web links.
#include <cmath>
#include <memory>
#include <new>

#include "Kestrune/overlay/PopupText.h"
#include "Kestrune/game/GameConstants.h"
#include "Kestrune/screens/ScreenLayeredBase.h"
#include "Kestrune/world/KestruneWorld.h"
#include "Vask3D/AudioEngine.h"
#include "Vask3D/AudioObject.h"
#include "Vask3D_ToolBox/Font.h"
#include "Vask3D_ToolBox/SoundsManager.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "VaskUtils/Format.h"
#include "VaskUtils/Log.h"
#include "VaskUtils/Memory.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/UtilsString.h"

namespace {

constexpr char16_t kCreditsMain[] = u".credits_main";
constexpr char16_t kCopyrights[] = u".copyrights";
constexpr char16_t kMissingCommonsString[] = u"MISSING COMMONS STRING !!!";
constexpr char16_t kTooBig[] = u"# CKestruneWorld::OnWhoisTextEx failed! \"%s\" is too big !!!\n";
constexpr char16_t kLegalsMissing[] = u"# CKestruneWorld::Load_Legals failed! \"%s\" is missing !!!\n";
// "LOGOS_CREDITS" "EXTRA_CREDITS_NAME_<platform>": at most 31 characters.
constexpr u32 kExtraNameUnits = 32;
// Two-byte offsets reach no further into a legal text file.
constexpr u32 kLegalTextCap = 0x10000;
constexpr u32 kInfoGameTitle = 1;
constexpr u32 kInfoGameLanguage = 0;

// The text and entry offsets of a legal text file while it is read.
struct LegalsBody {
    char16_t* chars = nullptr;
    u32* offsets = nullptr;
    LegalsBody() = default;
    LegalsBody(const LegalsBody&) = delete;
    LegalsBody& operator=(const LegalsBody&) = delete;
    ~LegalsBody() {
        MemFree(chars);
        MemFree(offsets);
    }
};

// The code the world's font draws for character c.
char16_t SymbolOf(const CStringsManager* strings, char16_t c) {
    char16_t s[2] = {c, 0};
    if (strings) strings->SymbolsToText(s);
    return s[0];
}

// The game's own strings come first in the table, the commons after them.
u32 GameStringCount(const CStringsManager* strings) {
    const CStringsRaw* table = strings ? strings->m_pTable : nullptr;
    if (!table || table->m_nCount < strings->m_nCommonsCount) return 0;
    return table->m_nCount - strings->m_nCommonsCount;
}

}  // namespace

std::u16string CKestruneWorld::GetStringFilePath(u32 language, const char16_t* suffix) const {
    char16_t name[MAX_PATH_UNITS];
    FormatString(name, u"_strings.%s%s%s", language < LANGUAGE_COUNT ? LanguageTable[language].m_szCode : u"",
                 suffix ? suffix : u"",
                 m_nFontType == FONT_TYPE_CHARSET ? STRINGS_EXTENSION_INDEXED : STRINGS_EXTENSION);
    return FolderResourcePath(m_pContext, STRINGS_FOLDER, name);
}

namespace {

// Text of the literal fallbacks and the display sizes in the font's codes.
void ToFontCodes(const CKestruneWorld& world, char16_t* text) {
    if (world.m_nFontType == FONT_TYPE_CHARSET && world.m_pStringsManager) {
        world.m_pStringsManager->SymbolsToText(text);
    }
}

// Game string id into out (size units), or the fallback in the font's codes.
void CopyGameString(const CKestruneWorld& world, i32 id, const char16_t* fallback, char16_t* out, u32 size) {
    const CStringsManager* strings = world.m_pStringsManager;
    if (id >= 0 && static_cast<u32>(id) < GameStringCount(strings)) {
        StringCopy(out, size, strings->m_pTable->Get(static_cast<u32>(id)));
        return;
    }
    StringCopy(out, size, fallback);
    ToFontCodes(world, out);
}

// The character the font wraps at: the space's code, or none for the
// languages written without spaces.
char16_t BreakCharOf(const CKestruneWorld& world, u32 language) {
    if (language < LANGUAGE_COUNT && (LanguageTable[language].m_nFlags & LANGUAGE_FLAG_ASIAN)) return 0;
    return SymbolOf(world.m_pStringsManager, u' ');
}

// Wraps source into destination (capacity units) at the legals' font size;
// out receives the wrapped text's measure. Without a font the text is copied
// as it is and measures nothing.
void LayOutLegalsText(CKestruneWorld& world, u32 language, const char16_t* source, char16_t* destination,
                      u32 capacity, i32 width, f32* out) {
    const GameData* data = world.GetGameData();
    out[0] = out[1] = out[2] = 0.0f;
    if (!world.m_pFont || !data) {
        StringCopy(destination, capacity, source);
        return;
    }
    const CStringsManager* strings = world.m_pStringsManager;
    const u16 lineWidth = static_cast<u16>(width < 0 ? 0 : width > 0xFFFF ? 0xFFFF : width);
    world.m_pFont->FitText(data->m_fLegalsFontWidth, data->m_fLegalsFontHeight, source, destination, capacity,
                           lineWidth, BreakCharOf(world, language), strings ? strings->m_szNoLineEnd : nullptr,
                           strings ? strings->m_szNoLineStart : nullptr, false);
    world.m_pFont->MeasureText(out, destination, data->m_fLegalsFontWidth, data->m_fLegalsFontHeight);
}

}  // namespace

void CKestruneWorld::CopyGameStringTo(u32 id, char16_t* out, u32 size) const {
    ::CopyGameString(*this, id > 0x7FFFFFFFu ? -1 : static_cast<i32>(id), MISSING_GAME_STRING, out, size);
}

Result CKestruneWorld::OnWhoisTextEx(const char16_t* path, char16_t* out, u32) {
    if (!out) return ERR_FAIL;
    ResourceStream stream = OpenResource(m_pContext, path, 0);
    if (!stream) return ERR_FAIL;
    StringsRawHeader header;
    if (!ReadStringsRawHeader(stream.get(), &header) || header.m_nCharWidth != STRINGS_RAW_CHAR_WIDTH ||
        header.m_nIndexWidth != 2) {
        return ERR_FAIL;
    }
    const u32 n = header.m_nCharCount;
    if (n > WHOLE_TEXT_UNITS) {
        LogWrite(m_pContext->m_szLogPath, LOG_OFF, kTooBig, path);
        return ERR_FAIL;
    }
    if (!stream->ReadChar16s(out, n)) return ERR_FAIL;
    // out holds WHOLE_TEXT_UNITS + 1 units: the text always ends.
    out[n] = 0;
    const char16_t pipe = SymbolOf(m_pStringsManager, u'|');
    // The entries' terminators become line breaks; the last unit stays, so
    // that a file ending with its terminator ends the text there.
    for (u32 i = 0; i + 1 < n; ++i) {
        if (out[i] == 0 || out[i] == pipe) out[i] = u'\n';
    }
    return ERR_OK;
}

Result CKestruneWorld::LoadCreditsText(u32 language) {
    WorldContext* ctx = m_pContext;
    std::unique_ptr<char16_t[]> text(new (std::nothrow) char16_t[CREDITS_TEXT_UNITS]());
    std::unique_ptr<char16_t[]> extra(new (std::nothrow) char16_t[CREDITS_TEXT_UNITS]());
    if (!text || !extra) return ERR_FAIL;
    if (Failed(OnWhoisTextEx(GetStringFilePath(language, kCreditsMain).c_str(), text.get(), 0))) return ERR_FAIL;

    // The extra credits file is optional, and an empty name names none.
    char16_t key[64];
    const PlatformRow* row = GetPlatformRow(m_nPlatform);
    FormatString(key, u"EXTRA_CREDITS_NAME_%s", (row ? row : &PlatformTable[PLATFORM_WIN32])->m_szUpperName);
    char16_t extraName[kExtraNameUnits] = {};
    if (ctx->m_pParamsGame) ctx->m_pParamsGame->GetString(u"LOGOS_CREDITS", key, u"", extraName, kExtraNameUnits);
    if (extraName[0]) {
        char16_t suffix[kExtraNameUnits + 1];
        FormatString(suffix, u".%s", extraName);
        if (Succeeded(OnWhoisTextEx(GetStringFilePath(language, suffix).c_str(), extra.get(), 0))) {
            StringAppend(text.get(), CREDITS_TEXT_UNITS, extra.get());
        }
    }

    // The info lines: the game's title, the first commons text, the
    // language's name and the display sizes.
    const CStringsManager* strings = m_pStringsManager;
    char16_t* line = extra.get();
    auto appendLine = [&]() {
        StringAppend(text.get(), CREDITS_TEXT_UNITS, line);
        StringAppend(text.get(), CREDITS_TEXT_UNITS, u"\n");
    };
    CopyGameString(*this, kInfoGameTitle, MISSING_GAME_STRING, line, CREDITS_TEXT_UNITS);
    appendLine();
    const u32 gameCount = GameStringCount(strings);
    if (strings && strings->m_nCommonsCount > 0) {
        StringCopy(line, CREDITS_TEXT_UNITS, strings->m_pTable->Get(gameCount));
    } else {
        StringCopy(line, CREDITS_TEXT_UNITS, kMissingCommonsString);
        ToFontCodes(*this, line);
    }
    appendLine();
    CopyGameString(*this, kInfoGameLanguage, MISSING_GAME_STRING, line, CREDITS_TEXT_UNITS);
    appendLine();
    const GameData* data = GetGameData();
    FormatString(line, CREDITS_TEXT_UNITS, u"%dx%d (%dx%d)", static_cast<i32>(ctx->m_nVirtualWidth),
                 static_cast<i32>(ctx->m_nVirtualHeight), static_cast<i32>(std::trunc(data->m_fVirtualWidth)),
                 static_cast<i32>(std::trunc(data->m_fVirtualHeight)));
    ToFontCodes(*this, line);
    appendLine();

    if (!m_pCreditsBuffer) {
        m_pCreditsBuffer.reset(new (std::nothrow) char16_t[CREDITS_TEXT_UNITS]());
        if (!m_pCreditsBuffer) return ERR_FAIL;
    }
    f32 size[3];
    LayOutLegalsText(*this, language, text.get(), m_pCreditsBuffer.get(), CREDITS_TEXT_UNITS,
                     static_cast<i32>(ctx->m_nVirtualWidth) - m_nPopupTextBorder, size);
    m_fCreditsHeight = size[1];
    m_bCreditsDragged = 1;
    m_fCreditsScroll = static_cast<f32>(ctx->m_nVirtualHeight);
    return ERR_OK;
}

Result CKestruneWorld::Load_Legals(u32 language) {
    WorldContext* ctx = m_pContext;
    UnloadLegals();
    const std::u16string path = GetStringFilePath(language, kCopyrights);
    ResourceStream stream = OpenResource(ctx, path.c_str(), 0);
    if (!stream) {
        LogWrite(ctx->m_szLogPath, LOG_OFF, kLegalsMissing, path.c_str());
        return ERR_FAIL;
    }
    StringsRawHeader header;
    if (!ReadStringsRawHeader(stream.get(), &header) || header.m_nCharWidth != STRINGS_RAW_CHAR_WIDTH ||
        header.m_nIndexWidth != 2 || header.m_nCharCount > kLegalTextCap || header.m_nCount > LEGAL_ENTRY_CAP) {
        return ERR_FAIL;
    }
    // Checked by the reader: every offset below N and every entry ended.
    LegalsBody body;
    if (Failed(ReadStringsRawBody(stream.get(), header, &body.chars, &body.offsets))) return ERR_FAIL;
    char16_t* chars = body.chars;
    const u32* offsets = body.offsets;

    const char16_t at = SymbolOf(m_pStringsManager, u'@');
    const char16_t pipe = SymbolOf(m_pStringsManager, u'|');
    const i32 virtualWidth = ctx->m_nVirtualWidth;
    const i32 width = virtualWidth - static_cast<i32>(std::trunc(static_cast<f32>(virtualWidth) * 0.1f)) -
                      m_nPopupTextBorder;
    m_fCreditsHeight = 0.0f;
    for (u32 i = 0; i < header.m_nCount; ++i) {
        auto* entry = new (std::nothrow) LegalEntry();
        if (!entry) return ERR_FAIL;
        char16_t* text = chars + offsets[i];
        if (text[0] == at) {
            entry->m_bLink = 1;
            ++text;
        }
        for (char16_t* p = text; *p; ++p) {
            if (*p == pipe) *p = u'\n';
        }
        if (entry->m_bLink) {
            // The address is opened as characters, whatever codes the font draws.
            StringCopy(entry->m_szLink, WHOLE_TEXT_UNITS, text);
            if (m_nFontType == FONT_TYPE_CHARSET && m_pStringsManager) {
                m_pStringsManager->TextToSymbols(entry->m_szLink);
            }
        }
        f32 size[3];
        LayOutLegalsText(*this, language, text, entry->m_szText, WHOLE_TEXT_UNITS, width, size);
        entry->m_fWidth = size[0];
        entry->m_fHeight = size[1];
        entry->m_fThird = size[2];
        m_fCreditsHeight += entry->m_fHeight;
        if (Failed(m_listLegals.AddTail(reinterpret_cast<uintptr_t>(entry), 0))) {
            delete entry;
            return ERR_FAIL;
        }
    }
    m_fCreditsScroll = 0.0f;
    m_bCreditsDragged = 1;
    return ERR_OK;
}

void CKestruneWorld::UnloadLegals() {
    for (uintptr_t v = m_listLegals.GetFirst(); v; v = m_listLegals.GetNext()) {
        delete reinterpret_cast<LegalEntry*>(v);
    }
    m_listLegals.RemoveAll();
}

namespace {

// Gives popup the game string id (or the fallback in the font's codes).
void GivePopupText(const CKestruneWorld& world, CPopupText* popup, i32 id) {
    char16_t text[POPUP_TEXT_UNITS];
    CopyGameString(world, id, MISSING_STRING_TEXT, text, POPUP_TEXT_UNITS);
    popup->SetText(id, text);
}

}  // namespace

void CKestruneWorld::GivePopupGameText(CPopupText* popup, i32 id) const { GivePopupText(*this, popup, id); }

Result CKestruneWorld::ShowPendingIngameText(GameState next) {
    CPopupText* popup = m_pPopupIngame.get();
    if (!popup) return ERR_FAIL;
    if (popup->IsIdle()) {
        ScreenLayeredBase* level = GetCurrentLevel();
        const i32 levelText = level ? level->PeekIngameText() : -1;
        if (levelText >= 0) {
            GivePopupText(*this, popup, levelText);
            level->PopIngameText();
        } else {
            for (const std::unique_ptr<ScreenLayeredBase>& tooltip : m_ppTooltips) {
                const i32 text = tooltip ? tooltip->PeekText() : -1;
                if (text < 0) continue;
                GivePopupText(*this, popup, text);
                tooltip->PopText();
                break;
            }
        }
    }
    if (popup->IsIdle()) return ERR_FAIL;
    // A page built on an empty popup cross-fades in; one already on screen changes at once.
    SetGameState(next, popup->BuildPage(true));
    return ERR_OK;
}

Result CKestruneWorld::ShowWaitingText() {
    CPopupText* popup = m_pPopupWaiting.get();
    if (!popup) return ERR_FAIL;
    ScreenLayeredBase* level = m_nRequestedLevel >= 0 && static_cast<size_t>(m_nRequestedLevel) < m_ppLevels.size()
                                   ? m_ppLevels[static_cast<size_t>(m_nRequestedLevel)].get()
                                   : nullptr;
    const i32 text = popup->IsIdle() && level ? level->GetWaitingText(m_nRestoreRecord) : -1;
    if (text >= 0) {
        GivePopupText(*this, popup, text);
        level->ClearWaitingText();
        CSoundsManager* sounds = m_pSoundsManager;
        const u16 sound = level->GetWaitingTextSound();
        if (WorldAudioEngine(m_pContext) && sounds && sounds->m_fVolume != 0.0f && sound != 0xFFFF &&
            Succeeded(sounds->AddSound(sound, 0)) && sound < sounds->m_nCount) {
            if (CAudioObject* object = sounds->m_pEntries[sound].m_pObject) object->Play();
        }
    }
    if (popup->IsIdle()) return ERR_FAIL;
    popup->BuildPage(false);
    return ERR_OK;
}
