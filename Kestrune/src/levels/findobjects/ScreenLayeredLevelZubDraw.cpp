// The find-the-objects scene on screen: the sparkles following their objects,
// the object pass, the exits in navigation, the borders, the flashlight, the
// interface objects, and the developer overlay of every object's collision
// subset in a colour that tells its state. While the entry swing runs the
// scene sways sideways instead of following the view.
#include <algorithm>

#include "Kestrune/game/GameContext.h"
#include "Kestrune/game/GameConstants.h"
#include "Kestrune/game/GameData.h"
#include "Kestrune/levels/findobjects/ScreenLayeredLevelZub.h"
#include "Kestrune/overlay/Borders.h"
#include "Kestrune/overlay/Flashlight.h"
#include "Kestrune/overlay/Particules.h"
#include "Kestrune/overlay/Toolbar.h"
#include "Vask3D/3DEngine.h"
#include "Vask3D/3DObject.h"
#include "Vask3D/Math.h"
#include "Vask3D_ToolBox/Font.h"
#include "Vask3D_ToolBox/Particule.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "VaskUtils/Format.h"

namespace {

// The developer overlay's colours.
constexpr u32 kOverlayDefault = 0xFF808080u;
constexpr u32 kOverlayUnlocked = 0xFFC8C800u;
constexpr u32 kOverlayNegative = 0xFFFF0000u;
constexpr u32 kOverlayTaken = 0xFFFF9600u;
constexpr u32 kOverlayListed = 0xFF00FF00u;
constexpr u32 kOverlayLocked = 0xFF0000FFu;
constexpr u32 kCharsetFont = 2;

// Only objects that are not either unpicked kind, not exits and not interface objects pass. Exits
// are left to the navigation pass in Draw, and interface objects are drawn later by
// DrawInterfaceObjects, so neither is drawn twice.
bool IsDrawnByObjectPass(const ScreenLayeredObject& o) {
    return o.m_nKind != OBJECT_KIND_UNPICKED_5 && o.m_nKind != OBJECT_KIND_EXIT &&
           o.m_nKind != OBJECT_KIND_UNPICKED_10 && !(o.m_nFlags & OBJECT_INTERFACE);
}

// Clamps the fade to 0..1 before scaling, and the cast truncates: 0.5 gives 127, -0.2 gives 0 and
// 1.3 gives 255.
u8 FadeAlpha(f32 fade) { return static_cast<u8>(std::clamp(fade, 0.0f, 1.0f) * 255.0f); }

// The swing counts only while the toolbar switch flag is set and the swing amount is above zero.
// Every position call in this file passes this result together with m_fSwing.
bool IsSwinging(const ScreenLayeredLevelZub& level) { return level.m_bToolbarSwitch && level.m_fSwing > 0.0f; }

}  // namespace

namespace {

// Draws only objects flagged as interface, placed from the level-fit view rather than the level
// view the other passes use. A fading object is drawn at its fade alpha even without the visible
// flag. Any other interface object is drawn at full opacity only if it is visible.
void DrawInterfaceObjects(ScreenLayeredLevelZub& level) {
    C3DObject* scene = level.m_pSceneObject;
    const GameData* data = level.GetGameData();
    if (!scene || !data || !level.m_bModelLoaded) return;
    scene->UseOwnMatrix();
    // Taking the smaller of the two counts keeps both the subset index and the object array within
    // range.
    const u32 subsets = std::min(level.GetSubsetCount(), level.m_nObjectCount);
    for (u32 i = 0; i < subsets; ++i) {
        const ScreenLayeredObject& o = level.m_aObjects[i];
        if (!(o.m_nFlags & OBJECT_INTERFACE)) continue;
        // The matrix is reset to the view for each object, so each translation starts from the
        // view.
        scene->SetMatrix(data->m_mLevelFitView);
        scene->Translate(o.m_vPosition[0], o.m_vPosition[1], o.m_vPosition[2]);
        scene->SetColor(COLOUR_WHITE);
        if (IsFading(o)) {
            scene->SetAlpha(FadeAlpha(o.m_fFade));
            scene->RenderEx(i);
        } else if (o.m_nFlags & OBJECT_VISIBLE) {
            scene->SetAlpha(255);
            scene->RenderEx(i);
        }
    }
}

// Objects whose kind differs from the level state are always given the default colour. In
// navigation, only the unlocked flag matters. Otherwise the first matching test in this order
// wins: negative, then taken (tooltip unlocked or fading), then listed on the toolbar, then
// unlocked, and finally locked.
u32 OverlayColour(const ScreenLayeredLevelZub& level, u32 index) {
    const ScreenLayeredObject& o = level.m_aObjects[index];
    const u32 mode = level.m_nLevelState;
    if (o.m_nKind != mode) return kOverlayDefault;
    if (mode == ZUB_MODE_NAVIGATION) return (o.m_nFlags & OBJECT_UNLOCKED) ? kOverlayUnlocked : kOverlayDefault;
    if (o.m_nFlags & OBJECT_NEGATIVE) return kOverlayNegative;
    if ((o.m_nFlags & OBJECT_TOOLTIP_UNLOCKED) || IsFading(o)) return kOverlayTaken;
    GameContext* world = level.World();
    CToolbar* toolbar = world ? world->m_pToolbar.get() : nullptr;
    // The toolbar is asked by item key, level index and object index. With no world or toolbar,
    // this test is passed over.
    if (toolbar && toolbar->GetItemFlag(o.m_nItemKey, level.m_nIndex, index)) return kOverlayListed;
    return (o.m_nFlags & OBJECT_UNLOCKED) ? kOverlayUnlocked : kOverlayLocked;
}

// Draws every collision subset as wireframe in its state colour. With the level list flag it adds
// a number label, and while not paused it adds a star. Wireframe is switched on only for this
// pass.
void DrawDeveloperOverlay(ScreenLayeredLevelZub& level) {
    C3DObject* collision = level.m_pCollisionObject;
    const GameData* data = level.GetGameData();
    GameContext* world = level.World();
    CMath* math = level.m_pContext->m_pMath;
    if (!collision || !data || !world || !level.m_bModelLoaded) return;
    collision->UseOwnMatrix();
    // The caller's render flags are saved here and put back at the end, so wireframe does not leak
    // into later drawing.
    const u32 flags = collision->m_nRenderFlags;
    collision->m_nRenderFlags = flags | RENDER_WIREFRAME;
    const u32 subsets = std::min(collision->m_nSubsetCount, level.m_nObjectCount);
    for (u32 i = 0; i < subsets; ++i) {
        const ScreenLayeredObject& o = level.m_aObjects[i];
        // The collision subset sits on the picking position.
        ScreenLayeredObject at = o;
        // Only the copy is changed, so the object's own position stays as it was.
        std::copy(std::begin(at.m_vReference), std::end(at.m_vReference), at.m_vPosition);
        f32 position[3];
        level.ExitPosition(at, IsSwinging(level), level.m_fSwing, position);
        collision->SetMatrix(data->m_mLevelView);
        collision->Translate(position[0], position[1], position[2]);
        const u32 colour = OverlayColour(level, i);
        collision->SetColor(colour);
        collision->RenderEx(i);
        if (data->m_abFlags[GAME_DATA_LEVEL_LIST] && world->m_pFont && math) {
            i64 label = -1;
            // The label is the item key for objects of the current mode's kind that have a key
            // other than the all-ones sentinel. Exits are labelled with their index. Every other
            // object gets no label.
            if (o.m_nKind == level.m_nLevelState && o.m_nItemKey != 0xFFFFFFFFu) {
                label = o.m_nItemKey;
            } else if (o.m_nKind == OBJECT_KIND_EXIT) {
                label = i;
            }
            if (label >= 0) {
                char16_t text[16];
                // The label is known to be non-negative here, so the cast to u32 cannot change it.
                FormatString(text, 16, u"%d", static_cast<u32>(label));
                // For this font type, the digits are passed through the strings manager's symbol
                // conversion before drawing.
                if (world->m_nFontType == kCharsetFont && world->m_pStringsManager) {
                    world->m_pStringsManager->SymbolsToText(text);
                }
                CVector3 shown;
                // The subset's world position is put through the level view, so the label is
                // centred on the drawn subset.
                math->Vec3TransformXYZ(&shown, position[0], position[1], position[2], data->m_mLevelView);
                const TextStyle& style = world->m_GameTextStyle;
                f32 out[3];
                world->m_pFont->BuildText(out, text, shown.x, shown.y, 0.0f, TEXT_CENTER_X | TEXT_CENTER_Y, colour,
                                          style.m_fCharWidth, style.m_fCharHeight, nullptr, nullptr, 0);
            }
        }
        if (!level.IsPaused()) level.DrawStarOnObject(static_cast<i32>(i), IsSwinging(level), level.m_fSwing);
    }
    collision->m_nRenderFlags = flags;
}

}  // namespace

// Borders always update, and the flashlight updates in its sub mode, even when there is no record.
// Then each sparkle emitter is moved to its object's picking position, shifted by the swing when
// one runs.
void ScreenLayeredLevelZub::Update() {
    GameContext* world = World();
    ZubRecord* record = CurrentZubRecord();
    if (!world) return;
    if (world->m_pBorders) world->m_pBorders->Update();
    if (IsSubModeEnabled() && world->m_pFlashlight) world->m_pFlashlight->Update();
    if (!record || !world->m_pParticules || !GetGameData()) return;
    // Only objects that have an emitter slot are visited, and null slots are skipped.
    const u32 n = std::min<u32>(m_nObjectCount, static_cast<u32>(record->m_pEmitters.size()));
    for (u32 i = 0; i < n; ++i) {
        if (!record->m_pEmitters[i]) continue;
        // The sparkle sits on the picking position.
        ScreenLayeredObject at = m_aObjects[i];
        std::copy(std::begin(at.m_vReference), std::end(at.m_vReference), at.m_vPosition);
        f32 position[3];
        ExitPosition(at, IsSwinging(*this), m_fSwing, position);
        world->m_pParticules->MoveParticule(record->m_pEmitters[i], position);
    }
}

// Finding and quiz modes draw the object pass, and navigation adds the exits to it. Any other
// state draws no objects. Borders, the flashlight, interface objects and the overlay then follow
// in that order.
void ScreenLayeredLevelZub::Draw() {
    GameContext* world = World();
    const GameData* data = GetGameData();
    if (!world || !data) return;
    const u32 mode = m_nLevelState;
    if (IsZubFindingMode(mode) || mode == ZUB_MODE_QUIZ) {
        ZubDrawObjects();
    } else if (mode == ZUB_MODE_NAVIGATION) {
        ZubDrawObjects();
        DrawExitObjects(IsSwinging(*this), m_fSwing);
    }
    if (world->m_pBorders) world->m_pBorders->Draw();
    if (IsSubModeEnabled() && world->m_pFlashlight) world->m_pFlashlight->Draw();
    DrawInterfaceObjects(*this);
    // The developer overlay needs both the developer flag and the level shortcut flag.
    if (data->m_abFlags[GAME_DATA_DEVELOPER] && data->m_abFlags[GAME_DATA_LEVEL_SHORTCUT]) DrawDeveloperOverlay(*this);
}

// For each object that passes IsDrawnByObjectPass, this draws the animated object and then its
// star, both following the swing.
void ScreenLayeredLevelZub::ZubDrawObjects() {
    if (!m_pSceneObject || !GetGameData() || !m_bModelLoaded) return;
    m_pSceneObject->UseOwnMatrix();
    const u32 subsets = std::min(GetSubsetCount(), m_nObjectCount);
    for (u32 i = 0; i < subsets; ++i) {
        if (!IsDrawnByObjectPass(m_aObjects[i])) continue;
        DrawAnimatedObject(i, IsSwinging(*this), m_fSwing);
        DrawStar(static_cast<i32>(i), IsSwinging(*this), m_fSwing);
    }
}

// --- Mouse: the flashlight follows the pointer in its modes ---

Result ScreenLayeredLevelZub::OnMouseDown(f32 x, f32 y) {
    GameContext* world = World();
    // With the sub mode off or no flashlight, the press is reported as ERR_FAIL and nothing moves.
    if (!IsSubModeEnabled() || !world || !world->m_pFlashlight) return ERR_FAIL;
    world->m_pFlashlight->SetTarget(x, y);
    return ERR_OK;
}

Result ScreenLayeredLevelZub::OnMouseMove(f32 x, f32 y, f32) {
    GameContext* world = World();
    if (!IsSubModeEnabled() || !world || !world->m_pFlashlight) return ERR_FAIL;
    world->m_pFlashlight->SetTargetEx(x, y, 0);  // its third value is not used
    return ERR_OK;
}

Result ScreenLayeredLevelZub::OnMouseUp(f32 x, f32 y) {
    GameContext* world = World();
    if (!IsSubModeEnabled() || !world || !world->m_pFlashlight) return ERR_FAIL;
    // The release is handed to the flashlight with 0 as its third value.
    world->m_pFlashlight->OnRelease(x, y, 0);
    return ERR_OK;
}
