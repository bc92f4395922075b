/*
 * Shared loading for screens. BuildLocalizedFileName turns a file name into its per-language
 * variant and checks that it fits. LoadModelFile reads a raw model from whichever source the
 * world's resource mode names, then builds the target object from it. Before that build,
 * LocalizeTextureNames swaps the raw model's texture names for localized pictures found in the
 * packer. The release-model hooks here only keep m_bModelLoaded, and ReadReleaseData reads just
 * the visibility byte.
 */
#include <cstring>

#include "Kestrune/game/GameLog.h"
#include "Kestrune/screens/ScreenLayeredBase.h"
#include "Vask3D/3DObject.h"
#include "Vask3D/3DObjectRaw.h"
#include "Vask3D_ToolBox/AutoLoad.h"
#include "Vask3D_ToolBox/ManagedWorld.h"
#include "VaskUtils/UtilsString.h"

// Fails on a null out or a failed localization. The length test keeps room for the terminator:
// with outSize 32, a 32-unit result fails and a 31-unit one is copied.
Result BuildLocalizedFileName(const char16_t* name, u32 language, char16_t* out, u32 outSize) {
    char16_t localized[MAX_PATH_UNITS];
    if (!out || Failed(MakeLocalizedFileName(localized, name, language))) return ERR_FAIL;
    if (StringLength(localized) >= outSize) return ERR_FAIL;
    StringCopy(out, outSize, localized);
    return ERR_OK;
}

// The index is stored in 16 bits.
ScreenBase::ScreenBase(WorldContext* context, u32 index) : CManagedObject(context), m_nIndex(static_cast<u16>(index)) {}

GameData* ScreenBase::GetGameData() const { return m_pContext ? m_pContext->m_pGameData : nullptr; }

Result ScreenBase::LoadReleaseModel() {
    m_bModelLoaded = 1;
    return ERR_OK;
}

Result ScreenBase::UnloadReleaseModel() {
    m_bModelLoaded = 0;
    return ERR_OK;
}

Result ScreenBase::ReadReleaseData(CStream* stream) {
    // One byte from the stream becomes m_bVisible; a null stream or a short read fails.
    return stream && stream->ReadU8(&m_bVisible) ? ERR_OK : ERR_FAIL;
}

Result ScreenBase::LoadModelFile(const char16_t* name, C3DObject* target) {
    WorldContext* ctx = m_pContext;
    CManagedWorld* world = ManagedWorldOf(ctx);
    if (!world || !name || !target) return ERR_FAIL;
    C3DObjectRaw raw(ctx);
    Result read = ERR_FAIL;
    // The model source here and the texture source below are taken separately from the same
    // resource mode, so a model and its pictures may come from different places. An unknown model
    // source leaves read failed.
    switch (ResourceModelSource(world->m_nResourceMode)) {
        case RESOURCE_SOURCE_MEMORY:
            // The lookups fill shared slots in the context, m_StaticResource and m_MainPacker, so
            // each result is consumed at once, before another lookup overwrites it.
            if (ctx->m_pfnStaticLookup && Succeeded(ctx->m_pfnStaticLookup(name, &ctx->m_StaticResource)) &&
                ctx->m_StaticResource.m_pData) {
                read = raw.MakeFromAddress(ctx->m_StaticResource.m_pData, ctx->m_StaticResource.m_nSize, name);
            }
            break;
        case RESOURCE_SOURCE_PACKER:
            if (ctx->m_pfnPackerFindEntry && Succeeded(ctx->m_pfnPackerFindEntry(name, &ctx->m_MainPacker)))
                read = raw.LoadFromPacker(&ctx->m_MainPacker);
            break;
        case RESOURCE_SOURCE_FILE: {
            char16_t path[MAX_PATH_UNITS];
            // Loose files are found by joining the data path and the name.
            FormatString(path, u"%s%s", ctx->m_szDataPath, name);
            read = raw.LoadFromFile(path);
            break;
        }
        default:
            break;
    }
    if (Failed(read)) {
        GameLog(ctx, u"# ScreenBase::LoadModelFile failed! \"%s\"\n", name);
        // Only a missing raw model sets m_szLastError; a failed build is just logged.
        FormatString(ctx->m_szLastError, u"Missing file: %s", name);
        return ERR_FAIL;
    }
    // Names are rewritten in the raw data before the build, so LoadFromRaw fetches the localized
    // pictures.
    if (target->m_nRenderFlags & RENDER_TEXTURE) LocalizeTextureNames(&raw);
    Result built = ERR_OK;
    switch (ResourceTextureSource(world->m_nResourceMode)) {
        case RESOURCE_SOURCE_MEMORY:
            built = target->LoadFromRaw(&raw, ctx->m_pfnStaticLookup, nullptr, nullptr);
            break;
        case RESOURCE_SOURCE_PACKER:
            built = target->LoadFromRaw(&raw, nullptr, ctx->m_pfnPackerFindEntry, nullptr);
            break;
        case RESOURCE_SOURCE_FILE:
            built = target->LoadFromRaw(&raw, nullptr, nullptr, ctx->m_szDataPath);
            break;
        default:
            break;
    }
    if (Failed(built)) {
        GameLog(ctx, u"# ScreenBase::LoadModelFile LoadFromRaw failed! \"%s\"\n", name);
        return ERR_FAIL;
    }
    return ERR_OK;
}

Result ScreenBase::LocalizeTextureNames(C3DObjectRaw* raw) {
    WorldContext* ctx = m_pContext;
    CManagedWorld* world = ManagedWorldOf(ctx);
    // If any piece is missing, the names stay as they are and the call still succeeds.
    if (!raw || !raw->m_pData || !raw->m_pData->m_pTextureNames || !world || !world->m_pStringsManager ||
        !ctx->m_pfnPackerFindEntry) {
        return ERR_OK;
    }
    const u32 language = world->m_pStringsManager->m_nLanguage;
    // Meshes of one model often share a picture: the answer for the previous
    // name is kept, so that the archive is searched once for a run of them.
    char previous[RAW_NAME_SLOT] = {};
    char previousAnswer[RAW_NAME_SLOT] = {};  // empty: no localized variant
    for (u32 mesh = 0; mesh < raw->m_pData->m_nMeshCount; ++mesh) {
        char* slot = raw->m_pData->m_pTextureNames[mesh];
        // Empty slots are skipped and leave the cached answer alone. Only the last name is cached,
        // so a run of a, a, b, a searches the archive three times.
        if (!slot[0]) continue;
        if (!previous[0] || std::strncmp(slot, previous, RAW_NAME_SLOT) != 0) {
            std::memcpy(previous, slot, RAW_NAME_SLOT);
            // The copy is terminated by hand because a slot may use all RAW_NAME_SLOT bytes.
            previous[RAW_NAME_SLOT - 1] = 0;
            previousAnswer[0] = 0;
            char16_t wide[RAW_NAME_SLOT];
            char16_t localized[RAW_NAME_SLOT];
            NarrowToWide(previous, wide, RAW_NAME_SLOT);
            // A localized name must fit the model's name slot with its terminator.
            if (Succeeded(BuildLocalizedFileName(wide, language, localized, RAW_NAME_SLOT)) &&
                Succeeded(ctx->m_pfnPackerFindEntry(localized, &ctx->m_MainPacker))) {
                WideToNarrow(localized, previousAnswer, RAW_NAME_SLOT);
            }
        }
        // Without a localized picture the slot keeps its original name.
        if (previousAnswer[0]) std::memcpy(slot, previousAnswer, RAW_NAME_SLOT);
    }
    return ERR_OK;
}
