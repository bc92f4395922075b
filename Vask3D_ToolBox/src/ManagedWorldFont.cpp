// The main font of the managed world: TrueType, glyph or charset, by the
// game parameters' "MAIN_FONT" keys and the resource sources.
#include <iterator>
#include <memory>
#include <new>
#include <vector>

#include "Vask3D/3DEngine.h"
#include "Vask3D/3DTexture.h"
#include "Vask3D_ToolBox/AutoLoad.h"
#include "Vask3D_ToolBox/Font.h"
#include "Vask3D_ToolBox/ManagedWorld.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "VaskUtils/Format.h"
#include "VaskUtils/Log.h"
#include "VaskUtils/Parameters.h"

namespace {

// Font types as read from MAIN_FONT / LOAD_FONT_TYPE. Any other value ends up as kFontNone, and
// LoadFontLanguage refuses that type.
constexpr u32 kFontTrueType = 0;
constexpr u32 kFontGlyph = 1;
constexpr u32 kFontCharset = FONT_TYPE_CHARSET;
constexpr u32 kFontNone = 3;

// A page name pattern is a format of exactly one integer: "%d" once, "%%"
// for a percent sign, nothing else, as the name comes from the data.
bool IsPageNamePattern(const char16_t* pattern) {
    u32 conversions = 0;
    for (const char16_t* p = pattern; *p; ++p) {
        if (*p != u'%') continue;
        if (p[1] == u'%') {
            ++p;
        } else if (p[1] == u'd') {
            ++conversions;
            ++p;
        } else {
            // Any other character after '%' rejects the pattern, and so does a trailing '%', whose
            // next character is the terminator.
            return false;
        }
    }
    // For example "charset.%d.png" counts one and passes, "%d-%d" counts two and fails, and
    // "100%%" counts none and fails.
    return conversions == 1;
}

}  // namespace

Result CManagedWorld::LoadFont(u8 forceCharset) {
    WorldContext* ctx = m_pContext;
    CParameters* params = ctx->m_pParamsGame;
    // A forced charset wins over the parameters. With no game parameters the type falls back to 0,
    // TrueType.
    m_nFontType = forceCharset ? kFontCharset
                               : static_cast<u32>(params ? params->GetInt(u"MAIN_FONT", u"LOAD_FONT_TYPE", 0) : 0);
    // The previous font is released and deleted first, so after any later failure m_pFont is
    // either null or a new font that may be unloaded.
    if (m_pFont) {
        m_pFont->Release();
        delete m_pFont;
        m_pFont = nullptr;
    }
    // Only the charset type gets a CVaskFontEx. LoadCharsetFont and LoadFontLanguage cast m_pFont
    // to that class because m_nFontType says charset, so the type and the object must stay in
    // step.
    m_pFont = m_nFontType == kFontCharset ? new (std::nothrow) CVaskFontEx(ctx) : new (std::nothrow) CVaskFont(ctx);
    if (!m_pFont) {
        // Out of memory is recorded in the context as well as returned, and m_pFont stays null.
        ctx->m_nLastError = ERR_OUTOFMEMORY;
        return ERR_OUTOFMEMORY;
    }
    if (m_pFont->CreateObject(FONT_OBJECT_SCREEN, FONT_MAX_CHARS) != ERR_OK) return ERR_FAIL;
    const u8 stream = static_cast<u8>(ResourceStreamSource(m_nResourceMode));
    switch (m_nFontType) {
    case kFontTrueType: {
        // Sizes are read as integers and cut to u8, so a value of 300 becomes 44. The defaults are
        // 30 and 3.
        const u8 charSize = static_cast<u8>(params->GetInt(u"MAIN_FONT", u"MAIN_FONT_TTF_CHAR_SIZE_REF", 30));
        const u8 spaceSize = static_cast<u8>(params->GetInt(u"MAIN_FONT", u"MAIN_FONT_TTF_SPACE_SIZE_REF", 3));
        return Failed(AutoLoadFontTTFFromParam(stream, m_pFont, charSize, spaceSize, params, u"MAIN_FONT",
                                               u"MAIN_FONT_TTF_FILE_PATH", u"MAIN_FONT_TTF_FILE_PATH", ctx))
                   ? ERR_FAIL
                   : ERR_OK;
    }
    case kFontGlyph:
        return Failed(AutoLoadFontGlyphFromParam(stream, m_pFont, params, u"MAIN_FONT",
                                                 u"MAIN_FONT_GLYPH_TEXTURE_PATH", u"MAIN_FONT_GLYPH_TEXTURE_PATH",
                                                 u"MAIN_FONT", u"MAIN_FONT_GLYPH_FILE_PATH",
                                                 u"MAIN_FONT_GLYPH_FILE_PATH", ctx))
                   ? ERR_FAIL
                   : ERR_OK;
    case kFontCharset:
        return LoadCharsetFont();
    default:
        // An unknown type is recorded as kFontNone so that LoadFontLanguage will refuse this font.
        m_nFontType = kFontNone;
        return ERR_FAIL;
    }
}

Result CManagedWorld::LoadCharsetFont() {
    WorldContext* ctx = m_pContext;
    CParameters* params = ctx->m_pParamsGame;
    // LoadFont calls this only after creating a CVaskFontEx for the charset type.
    auto* font = static_cast<CVaskFontEx*>(m_pFont);
    if (!params) return ERR_FAIL;
    const u8 stream = static_cast<u8>(ResourceStreamSource(m_nResourceMode));
    if (stream == RESOURCE_SOURCE_PACKER) {
        // The name goes into the context's shared scratch path, so it holds only until the next
        // user of that buffer. The log lines below print it.
        char16_t* name = ctx->m_szScratchPath;
        params->GetString(u"MAIN_FONT", u"MAIN_FONT_CHARSET_FILE_PATH", u"", name, MAX_PATH_UNITS);
        const PackerFindEntryFn find = ctx->m_pfnPackerFindEntry;
        // An open external packer that holds the name takes priority. Once the name is found
        // there, a load failure is final and the main packer is not tried.
        if (m_ExternalPacker.m_pFile && find && Succeeded(find(name, &m_ExternalPacker))) {
            if (Failed(font->LoadFontCharsetFromPacker(&m_ExternalPacker))) {
                LogWrite(ctx->m_szLogPath, 1,
                         u"# CManagedWorld::LoadFont LoadFontCharsetFromPacker external failed! (\"%s\")\n", name);
                return ERR_FAIL;
            }
        } else if (!find || !name[0] || Failed(find(name, &ctx->m_MainPacker)) ||
                   Failed(font->LoadFontCharsetFromPacker(&ctx->m_MainPacker))) {
            LogWrite(ctx->m_szLogPath, 1, u"# CManagedWorld::LoadFont LoadFontCharsetFromPacker failed! (\"%s\")\n",
                     name);
            return ERR_FAIL;
        }
    } else if (Failed(AutoLoadFontCharsetFromParam(stream, font, params, u"MAIN_FONT",
                                                   u"MAIN_FONT_CHARSET_FILE_PATH", u"", ctx))) {
        return ERR_FAIL;
    }

    char16_t pattern[MAX_PATH_UNITS];
    // Pages are named by formatting their index into this pattern: index 2 with the default gives
    // "charset.2.png". A pattern that fails the check never reaches FormatString.
    params->GetString(u"MAIN_FONT", u"MAIN_FONT_CHARSET_TEXTURE_PATH", u"charset.%d.png", pattern, MAX_PATH_UNITS);
    if (!IsPageNamePattern(pattern)) return ERR_FAIL;
    C3DEngine* engine = m_p3DEngine;
    if (!engine) return ERR_FAIL;
    std::vector<C3DTexture*> textures;
    bool fromExternal = false;
    Result r = ERR_OK;
    // m_nPageCount comes from the charset file just loaded. The loop stops at the first page that
    // fails.
    for (u32 i = 0; i < font->m_nPageCount && Succeeded(r); ++i) {
        C3DTexture* texture = engine->CreateTexture(0x10000001u, 0x52);
        if (!texture) {
            r = ERR_FAIL;
            break;
        }
        // The texture is kept before it is loaded, so the cleanup below also frees the page that
        // failed.
        textures.push_back(texture);
        char16_t name[MAX_PATH_UNITS];
        FormatString(name, pattern, static_cast<i32>(i));
        // fromExternal is shared by all pages of this pass, so the packer choice made for one page
        // limits the later ones.
        r = LoadCharsetPage(texture, name, &fromExternal);
    }
    // Only a complete set of pages is handed to the font.
    if (Succeeded(r)) r = font->SetPageTextures(textures.data(), static_cast<u32>(textures.size()));
    if (Failed(r)) {
        // Pages the font did not take go back to the engine now.
        for (C3DTexture* texture : textures) engine->DestroyTexture(texture, 1);
        return ERR_FAIL;
    }
    return ERR_OK;
}

Result CManagedWorld::LoadCharsetPage(C3DTexture* texture, const char16_t* name, bool* fromExternal) {
    WorldContext* ctx = m_pContext;
    const u8 source = static_cast<u8>(ResourceTextureSource(m_nResourceMode));
    // Non-packer sources load by name, with no external or main packer to choose between.
    if (source != RESOURCE_SOURCE_PACKER) return AutoLoadTexture(source, texture, name, ctx);
    const PackerFindEntryFn find = ctx->m_pfnPackerFindEntry;
    if (!find) return ERR_FAIL;
    // The external packer is tried first and, when it holds the page, decides the result alone.
    if (m_ExternalPacker.m_pFile && Succeeded(find(name, &m_ExternalPacker))) {
        *fromExternal = true;
        return Failed(texture->LoadFromPacker(&m_ExternalPacker)) ? ERR_FAIL : ERR_OK;
    }
    // A page missing from the external packer falls back to the main packer only until some page
    // has come from the external one. After that, a missing page fails.
    if (*fromExternal || Failed(find(name, &ctx->m_MainPacker))) return ERR_FAIL;
    return Failed(texture->LoadFromPacker(&ctx->m_MainPacker)) ? ERR_FAIL : ERR_OK;
}

Result CManagedWorld::LoadFontLanguage(u32 language) {
    // Only a loaded charset font has per-language pages, and language must index LanguageTable.
    if (m_nFontType != kFontCharset || !m_pFont || language >= LANGUAGE_COUNT) return ERR_FAIL;
    auto* font = static_cast<CVaskFontEx*>(m_pFont);
    CParameters* params = m_pContext->m_pParamsGame;
    char16_t pattern[MAX_PATH_UNITS];
    if (params) {
        params->GetString(u"MAIN_FONT", u"MAIN_FONT_CHARSET_TEXTURE_PATH", u"charset.%d.png", pattern, MAX_PATH_UNITS);
    }
    if (!params || !IsPageNamePattern(pattern)) return ERR_FAIL;
    // A page belongs to the language when its mask has every bit of the language's mask. With mask
    // 0b0110, a page of 0b0111 is loaded and one of 0b0010 is released.
    const u32 mask = LanguageTable[language].m_nPageMask;
    bool fromExternal = false;
    for (u32 i = 0; i < font->m_nPageCount; ++i) {
        C3DTexture* texture = font->GetTexture(i);
        if (!texture) continue;
        if ((font->m_pPages[i].m_nLanguageMask & mask) == mask) {
            // Pages already created are not loaded again.
            if (texture->IsCreated()) continue;
            char16_t name[MAX_PATH_UNITS];
            FormatString(name, pattern, static_cast<i32>(i));
            // The external-packer rule of LoadCharsetPage restarts with each call, as fromExternal
            // starts false here.
            if (Failed(LoadCharsetPage(texture, name, &fromExternal))) return ERR_FAIL;
        } else if (Failed(texture->Release())) {
            return ERR_FAIL;
        }
    }
    return ERR_OK;
}
