/*
 * Loads a screen's model files. Each name is built from the raw folder prefix, the kind and the
 * screen index, then an extension, giving <prefix>_menu_3.obj.3dx for screen 3. The scene model
 * and then its animation load when SCREEN_MODELS_SCENE is set, and the collision model loads when
 * SCREEN_MODELS_COLLISION is set, each only if everything before it succeeded. The context's
 * texture reduce shift applies during loading and is reset to 0 on every path.
 */
#include "Kestrune/screens/ScreenModels.h"

#include "Kestrune/game/GameData.h"
#include "VaskUtils/Format.h"

Result LoadScreenModels(ScreenLayeredBase* screen, const char16_t* kind, u32 which) {
    WorldContext* ctx = screen->m_pContext;
    const GameData* data = screen->GetGameData();
    auto name = [&](char16_t* out, const char16_t* extension) {
        FormatString(out, MAX_PATH_UNITS, u"%s_%s_%d%s", data->m_szRawFolderPrefix, kind,
                     static_cast<u32>(screen->m_nIndex), extension);
    };
    char16_t path[MAX_PATH_UNITS];
    ctx->m_nTextureReduceShift = (which & SCREEN_MODELS_FULL_SIZE) ? 0 : data->m_nTextureReduceShift;
    Result result = ERR_OK;
    if (which & SCREEN_MODELS_SCENE) {
        name(path, u".obj.3dx");
        if (Failed(screen->LoadModelFile(path, screen->m_pSceneObject))) result = ERR_FAIL;
        name(path, u".ani.3dx");
        if (!Failed(result) && Failed(screen->LoadAnimationFile(path))) result = ERR_FAIL;
    }
    if (!Failed(result) && (which & SCREEN_MODELS_COLLISION)) {
        name(path, u".col.3dx");
        if (Failed(screen->LoadModelFile(path, screen->m_pCollisionObject))) result = ERR_FAIL;
    }
    ctx->m_nTextureReduceShift = 0;
    return result;
}
