/*
 * Loads textures, object textures and fonts whose names come from parameter keys, taking them from
 * one of three sources: a static in-memory resource found through the context's lookup callback, a
 * record in the main archive, or a file under the data path. Each public loader reads its name
 * with ReadName, then hands three lambdas to LoadFrom, which runs only the one for the source. Any
 * failure there logs that loader's line and writes "Missing file: <name>" into the context's last
 * error. A packer lookup stores the found record in the context's main packer entry, so each
 * lookup replaces the one before. Helpers at the end parse a size suffix, build a localized file
 * name and test whether a data file exists.
 */
#include "Vask3D_ToolBox/AutoLoad.h"

#include <cstdio>
#include <cstring>

#include "Vask3D/3DEngine.h"
#include "Vask3D/3DObject.h"
#include "Vask3D/3DTexture.h"
#include "Vask3D/3DWorld.h"
#include "Vask3D_ToolBox/Font.h"
#include "Vask3D_ToolBox/ManagedWorld.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "VaskUtils/Log.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/Path.h"
#include "VaskUtils/UtilsString.h"

namespace {

// The log lines of one loader, by source.
struct LoadLines {
    // Each field is a log format with one %s for the name, used when that source fails.
    const char16_t* memory;
    const char16_t* packer;
    const char16_t* file;
};

// Builds the three lines by joining string literals: the loader "A" and memory step "B" give "#
// A::B failed! (\"%s\")\n".
#define VASK_LOAD_LINES(loader, memoryOp, packerOp, fileOp)                    \
    LoadLines {                                                                \
        u"# " loader u"::" memoryOp u" failed! (\"%s\")\n",                    \
            u"# " loader u"::" packerOp u" failed! (\"%s\")\n",                \
            u"# " loader u"::" fileOp u" failed! (\"%s\")\n"                   \
    }

// Accepts 1 to MAX_PATH_UNITS - 2 units. A name of MAX_PATH_UNITS - 1 units fills the buffer and
// may have been cut by the read, so it is refused.
bool NameFits(const char16_t* name) {
    const std::size_t n = StringLength(name);
    return n > 0 && n < MAX_PATH_UNITS - 1;
}

// The value of a key (data path first for files); false when there is no
// name at all, so that a stale buffer is never taken for one. A name that
// fills the whole buffer may have been cut, and is refused too.
bool ReadName(u8 source, CParameters* params, const char16_t* section, const char16_t* key,
              const char16_t* def, WorldContext* ctx, char16_t* out) {
    // Cleared first so that the early return on null params leaves an empty buffer, not a stale
    // one.
    out[0] = 0;
    if (!params) return false;
    // For files the data path is put in front, so the name comes back as a full path.
    if (source == RESOURCE_SOURCE_FILE)
        params->GetStringPrefixed(section, key, def, out, MAX_PATH_UNITS, ctx->m_szDataPath);
    else
        params->GetString(section, key, def, out, MAX_PATH_UNITS);
    // An empty name fails too, so a default of "" counts as no name.
    return NameFits(out);
}

// Logs at level 1. The logged text and the error text can differ: the file source logs the full
// path but reports the caller's name. Returns ERR_FAIL so callers can return the result directly.
Result Missing(WorldContext* ctx, const char16_t* line, const char16_t* logged, const char16_t* missing) {
    LogWrite(ctx->m_szLogPath, 1, line, logged);
    FormatString(ctx->m_szLastError, u"Missing file: %s", missing);
    return ERR_FAIL;
}

// A lookup that succeeds but gives null data counts as not found.
bool StaticFind(WorldContext* ctx, const char16_t* name, StaticResource* record) {
    return ctx->m_pfnStaticLookup && Succeeded(ctx->m_pfnStaticLookup(name, record)) && record->m_pData;
}

// Fills entry with the record. The callers pass the context's main entry or a copy of it.
bool PackerFind(WorldContext* ctx, const char16_t* name, PackerEntry* entry) {
    return ctx->m_pfnPackerFindEntry && Succeeded(ctx->m_pfnPackerFindEntry(name, entry));
}

// The common run of a loader: source 1 gives data and size, 2 the main
// archive's record, 4 the path; each load answers a result code. missingName
// (null: the name) is what the error text carries.
template <class Memory, class Packer, class File>
Result LoadFrom(u8 source, WorldContext* ctx, bool named, const char16_t* name, const LoadLines& lines,
                Memory fromMemory, Packer fromPacker, File fromFile, const char16_t* missingName = nullptr) {
    // Each failure below, whether no name, not found or a failed load, gives the same Missing
    // result for its source.
    const char16_t* missing = missingName ? missingName : name;
    switch (source) {
    case RESOURCE_SOURCE_MEMORY: {
        StaticResource record = {};
        if (!named || !StaticFind(ctx, name, &record) || Failed(fromMemory(record.m_pData, record.m_nSize)))
            return Missing(ctx, lines.memory, missing, missing);
        return ERR_OK;
    }
    case RESOURCE_SOURCE_PACKER:
        // The record is written into ctx->m_MainPacker before the load, and it stays there even
        // when the load fails.
        if (!named || !PackerFind(ctx, name, &ctx->m_MainPacker) || Failed(fromPacker(&ctx->m_MainPacker)))
            return Missing(ctx, lines.packer, missing, missing);
        return ERR_OK;
    case RESOURCE_SOURCE_FILE:
        if (!named || Failed(fromFile(name))) return Missing(ctx, lines.file, name, missing);
        return ERR_OK;
    // An unknown source loads nothing and still answers ERR_OK.
    default:
        return ERR_OK;
    }
}

}  // namespace

Result AutoLoadTextureFromParam(u8 source, C3DTexture* texture, const char16_t* section, const char16_t* key,
                                const char16_t* def, CParameters* params, WorldContext* ctx) {
    char16_t name[MAX_PATH_UNITS];
    const bool named = ReadName(source, params, section, key, def, ctx, name);
    // A null texture is folded into named, so it ends in the missing-file error instead of a call
    // through null.
    return LoadFrom(
        source, ctx, named && texture, name,
        VASK_LOAD_LINES(u"AutoLoadTextureFromParam", u"MakeTextureFromAddress", u"LoadTextureFromPacker",
                        u"LoadTextureFromFile"),
        [&](const void* data, u32 size) { return texture->MakeFromAddress(data, size, name); },
        [&](PackerEntry* entry) { return texture->LoadFromPacker(entry); },
        [&](const char16_t* path) { return texture->LoadFromFile(path); });
}

C3DTexture* AutoLoadTextureFromParamEx(u8 source, u32 creationFlags, u32 textureFlags, const char16_t* section,
                                       const char16_t* key, const char16_t* def, CParameters* params,
                                       WorldContext* ctx) {
    char16_t name[MAX_PATH_UNITS];
    const bool named = ReadName(source, params, section, key, def, ctx, name);
    // With no world there is no engine, and every source then fails as missing.
    C3DEngine* engine = ctx->m_pWorld ? ctx->m_pWorld->m_p3DEngine : nullptr;
    C3DTexture* texture = nullptr;
    // Records the engine's texture and turns a null one into ERR_FAIL, so LoadFrom logs it like a
    // failed load.
    auto found = [&](C3DTexture* t) {
        texture = t;
        return t ? ERR_OK : ERR_FAIL;
    };
    // The result code is dropped; the caller sees only the texture, which stays null on any
    // failure.
    LoadFrom(
        source, ctx, named && engine, name,
        VASK_LOAD_LINES(u"AutoLoadTextureFromParamEx", u"eMakeTextureFromAddress", u"eLoadTextureFromPacker",
                        u"eLoadTextureFromFile"),
        [&](const void* data, u32 size) {
            return found(engine->FindTextureFromAddress(creationFlags, textureFlags, data, size, name));
        },
        [&](PackerEntry* entry) { return found(engine->FindTextureFromPacker(creationFlags, textureFlags, entry)); },
        [&](const char16_t* path) { return found(engine->FindTextureFromFile(creationFlags, textureFlags, path)); });
    return texture;
}

Result AutoLoadTexture(u8 source, C3DTexture* texture, const char16_t* name, WorldContext* ctx) {
    char16_t path[MAX_PATH_UNITS] = {};
    const char16_t* used = name;
    // This loader takes the name directly rather than from a key, so it builds the data path here.
    // A null name becomes "" and is then refused by NameFits.
    if (source == RESOURCE_SOURCE_FILE) {
        FormatString(path, u"%s%s", ctx->m_szDataPath, name ? name : u"");
        used = path;
    }
    // Both the bare name and the built path must fit. The error text carries the bare name, or ""
    // when it is null.
    return LoadFrom(
        source, ctx, texture && NameFits(name) && NameFits(used), used,
        VASK_LOAD_LINES(u"AutoLoadTexture", u"MakeTextureFromAddress", u"LoadTextureFromPacker",
                        u"LoadTextureFromFile"),
        [&](const void* data, u32 size) { return texture->MakeFromAddress(data, size, name); },
        [&](PackerEntry* entry) { return texture->LoadFromPacker(entry); },
        [&](const char16_t* p) { return texture->LoadFromFile(p); }, name ? name : u"");
}

Result AutoLoad3DObjectTextureFromParam(u8 source, C3DObject* object, u32 creationFlags, u32 textureFlags,
                                        u32 stage, const char16_t* section, const char16_t* key,
                                        const char16_t* def, CParameters* params, WorldContext* ctx) {
    char16_t name[MAX_PATH_UNITS];
    const bool named = ReadName(source, params, section, key, def, ctx, name);
    return LoadFrom(
        source, ctx, named && object, name,
        VASK_LOAD_LINES(u"AutoLoad3DObjectTextureFromParam", u"MakeTextureFromAddress", u"LoadTextureFromPacker",
                        u"LoadTextureFromFile"),
        [&](const void* data, u32 size) {
            return object->MakeTextureFromAddress(creationFlags, textureFlags, data, size, stage, name);
        },
        [&](PackerEntry* entry) { return object->LoadTextureFromPacker(creationFlags, textureFlags, entry, stage); },
        [&](const char16_t* path) { return object->LoadTextureFromFile(creationFlags, textureFlags, path, stage); });
}

Result AutoLoad3DObjectOneTextureFromParam(u8 source, C3DObject* object, u32 creationFlags,
                                           u32 textureFlags, i32 subset, u32 stage, const char16_t* section,
                                           const char16_t* key, const char16_t* def, CParameters* params,
                                           WorldContext* ctx) {
    char16_t name[MAX_PATH_UNITS];
    const bool named = ReadName(source, params, section, key, def, ctx, name);
    // A negative subset is passed on as its two's-complement value, so -1 becomes 0xFFFFFFFF.
    const u32 s = static_cast<u32>(subset);
    return LoadFrom(
        source, ctx, named && object, name,
        VASK_LOAD_LINES(u"AutoLoad3DObjectOneTextureFromParam", u"MakeOneTextureFromAddress",
                        u"LoadOneTextureFromPacker", u"LoadOneTextureFromFile"),
        [&](const void* data, u32 size) {
            return object->MakeOneTextureFromAddress(creationFlags, textureFlags, data, size, s, stage, name);
        },
        [&](PackerEntry* entry) {
            return object->LoadOneTextureFromPacker(creationFlags, textureFlags, entry, s, stage);
        },
        [&](const char16_t* path) {
            return object->LoadOneTextureFromFile(creationFlags, textureFlags, path, s, stage);
        });
}

Result AutoLoadFontTTFFromParam(u8 source, CVaskFont* font, u8 charSize, u8 spaceSize, CParameters* params,
                                const char16_t* section, const char16_t* key, const char16_t* def,
                                WorldContext* ctx) {
    char16_t name[MAX_PATH_UNITS];
    const bool named = ReadName(source, params, section, key, def, ctx, name);
    return LoadFrom(
        source, ctx, named && font, name,
        VASK_LOAD_LINES(u"AutoLoadFontTTFFromParam", u"MakeFontTTFFromAddress", u"LoadFontTTFFromPacker",
                        u"LoadFontTTFFromFile"),
        [&](const void* data, u32 size) { return font->MakeFontTTFFromAddress(name, data, size, charSize, spaceSize); },
        [&](PackerEntry* entry) { return font->LoadFontTTFFromPacker(entry, charSize, spaceSize); },
        [&](const char16_t* path) { return font->LoadFontTTFFromFile(path, charSize, spaceSize); });
}

Result AutoLoadFontGlyphFromParam(u8 source, CVaskFont* font, CParameters* params,
                                  const char16_t* textureSection, const char16_t* textureKey,
                                  const char16_t* textureDef, const char16_t* tableSection,
                                  const char16_t* tableKey, const char16_t* tableDef, WorldContext* ctx) {
    const LoadLines lines = VASK_LOAD_LINES(u"AutoLoadFontGlyphFromParam", u"MakeFontGlyphFromAddress",
                                            u"LoadFontGlyphFromPacker", u"LoadFontGlyphFromFile");
    char16_t textureName[MAX_PATH_UNITS];
    char16_t tableName[MAX_PATH_UNITS];
    // A null font counts as no name, so every source then fails as missing.
    const bool named = font && ReadName(source, params, textureSection, textureKey, textureDef, ctx, textureName);
    switch (source) {
    case RESOURCE_SOURCE_MEMORY: {
        // Once both names are read, the error text carries the table's name whichever step failed.
        // Otherwise it carries the texture's name.
        const bool both = named && ReadName(source, params, tableSection, tableKey, tableDef, ctx, tableName);
        StaticResource texture = {}, table = {};
        if (!both || !StaticFind(ctx, textureName, &texture) || !StaticFind(ctx, tableName, &table) ||
            Failed(font->MakeFontGlyphFromAddress(texture.m_pData, texture.m_nSize, table.m_pData, table.m_nSize)))
            return Missing(ctx, lines.memory, both ? tableName : textureName, both ? tableName : textureName);
        return ERR_OK;
    }
    case RESOURCE_SOURCE_PACKER: {
        // Two records on the main archive's file, each keeping its own entry;
        // both keep the archive's base offset.
        PackerEntry textureEntry = ctx->m_MainPacker;
        // The texture is loaded alone, with a null table. Its failure returns before the table key
        // is even read.
        if (!named || !PackerFind(ctx, textureName, &textureEntry) ||
            Failed(font->LoadFontGlyphFromPacker(&textureEntry, nullptr)))
            return Missing(ctx, lines.packer, textureName, textureName);
        // PackerFind writes only into these local copies, so ctx->m_MainPacker itself stays
        // unchanged here.
        PackerEntry tableEntry = ctx->m_MainPacker;
        if (!ReadName(source, params, tableSection, tableKey, tableDef, ctx, tableName) ||
            !PackerFind(ctx, tableName, &tableEntry) || Failed(font->LoadFontGlyphFromPacker(nullptr, &tableEntry)))
            return Missing(ctx, lines.packer, tableName, tableName);
        return ERR_OK;
    }
    case RESOURCE_SOURCE_FILE: {
        // Both names come back with the data path in front and are loaded in one call.
        const bool both = named && ReadName(source, params, tableSection, tableKey, tableDef, ctx, tableName);
        if (!both || Failed(font->LoadFontGlyphFromFile(textureName, tableName)))
            return Missing(ctx, lines.file, both ? tableName : textureName, both ? tableName : textureName);
        return ERR_OK;
    }
    default:
        return ERR_OK;
    }
}

Result AutoLoadFontCharsetFromParam(u8 source, CVaskFontEx* font, CParameters* params, const char16_t* section,
                                    const char16_t* key, const char16_t* def, WorldContext* ctx) {
    char16_t name[MAX_PATH_UNITS];
    const bool named = ReadName(source, params, section, key, def, ctx, name);
    return LoadFrom(
        source, ctx, named && font, name,
        VASK_LOAD_LINES(u"AutoLoadFontCharsetFromParam", u"MakeFontCharsetFromAddress", u"LoadFontCharsetFromPacker",
                        u"LoadFontCharsetFromFile"),
        [&](const void* data, u32 size) { return font->MakeFontCharsetFromAddress(data, size); },
        [&](PackerEntry* entry) { return font->LoadFontCharsetFromPacker(entry); },
        [&](const char16_t* path) { return font->LoadFontCharsetFromFile(path); });
}

// Reads the two numbers in the second-to-last dot-separated part of a name. With a format such as
// ".%dx%d", "tree.256x128.png" loses ".png", the last dot then starts ".256x128", and sscanf gives
// 256 and 128.
void ParseTextureSizeSuffix(i32* out, const char16_t* name, const char* format) {
    // -1 in both slots means that no size was found. Every early return leaves it that way.
    out[0] = out[1] = -1;
    if (!name || !format) return;
    char narrow[MAX_PATH_UNITS];
    // The narrow copy is MAX_PATH_UNITS bytes long.
    WideToNarrow(name, narrow, sizeof narrow);
    char* dot = std::strrchr(narrow, '.');
    if (!dot) return;
    *dot = 0;
    dot = std::strrchr(narrow, '.');
    if (!dot) return;
    int width = 0;
    int height = 0;
    // Both numbers must be read; a partial match keeps -1, -1.
    if (std::sscanf(dot, format, &width, &height) != 2) return;
    out[0] = width;
    out[1] = height;
}

// Inserts ".<code>" before the last extension. With "menu.png" and language 1 ("fr"): length 8,
// the scan stops at dot = 5, base = 4, extension = 4 (".png") and code = 2. The parts "menu" + "."
// + "fr" + ".png" give "menu.fr.png".
Result MakeLocalizedFileName(char16_t* out, const char16_t* name, u32 language) {
    constexpr std::size_t kExtensionUnits = 32;
    if (!out || !name || language >= LANGUAGE_COUNT) return ERR_FAIL;
    const std::size_t length = StringLength(name);
    std::size_t dot = length;
    while (dot > 0 && name[dot - 1] != u'.') --dot;
    // A name without a dot has no extension to put the code before and is refused.
    if (dot == 0) return ERR_FAIL;
    const std::size_t base = dot - 1;
    const std::size_t extension = length - base;  // with its dot
    const std::size_t code = StringLength(LanguageTable[language].m_szCode);
    // Refuses an extension of 32 units or more, and any total that would leave no room for the
    // terminator.
    if (extension >= kExtensionUnits || base + 1 + code + extension >= MAX_PATH_UNITS) return ERR_FAIL;
    char16_t result[MAX_PATH_UNITS];
    std::size_t at = 0;
    for (std::size_t i = 0; i < base; ++i) result[at++] = name[i];
    result[at++] = u'.';
    for (std::size_t i = 0; i < code; ++i) result[at++] = LanguageTable[language].m_szCode[i];
    for (std::size_t i = base; i < length; ++i) result[at++] = name[i];
    result[at] = 0;
    // The name is built in a local buffer first, so out may be the same buffer as name.
    StringCopy(out, MAX_PATH_UNITS, result);
    return ERR_OK;
}

// Tests only whether the named data exists, without loading it. The packer source still stores the
// found record in ctx->m_MainPacker.
Result FindDataFile(u8 source, const char16_t* name, WorldContext* ctx) {
    switch (source) {
    case RESOURCE_SOURCE_MEMORY: {
        StaticResource record = {};
        return name && StaticFind(ctx, name, &record) ? ERR_OK : ERR_FAIL;
    }
    case RESOURCE_SOURCE_PACKER:
        return name && PackerFind(ctx, name, &ctx->m_MainPacker) ? ERR_OK : ERR_FAIL;
    case RESOURCE_SOURCE_FILE: {
        char16_t path[MAX_PATH_UNITS];
        FormatString(path, u"%s%s", ctx->m_szDataPath, name ? name : u"");
        // A file exists here if it opens for reading; it is closed again at once.
        std::FILE* file = OpenFile(path, "rb");
        if (!file) return ERR_FAIL;
        std::fclose(file);
        return ERR_OK;
    }
    default:
        return ERR_OK;
    }
}
