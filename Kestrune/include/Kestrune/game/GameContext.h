#pragma once
// The game as the screens, levels, close-ups, menus and overlays see it: the
// managed world with its managers, the game data block, the shared objects
// they talk to and, through GameFlow, the requests they make. The world on
// top derives from it; the objects below find it through their context.
#include <memory>
#include <vector>

#include "Kestrune/game/GameFlow.h"
#include "Kestrune/game/GameState.h"
#include "Vask3D_ToolBox/ManagedWorld.h"

class CBackground;
class CBorders;
class CBubbleText;
class CFlashlight;
class CHint;
class CInertiaPosition;
class CMenus;
class CMoreBonus;
class CMoreGames;
class CParticules;
class CPopupText;
class CScreenLayeredMenu;
class ScreenLayeredBase;
class ScreenLayeredLabels;
class ScreenLayeredTimer;
class CStars;
class CToolbar;
class CTouchScreen;
class CWebScoring;
struct GameData;
struct WorldContext;

class GameContext : public CManagedWorld, public GameFlow {
public:
    // Both are defined by the world, where the owned objects' classes are complete.
    GameContext();
    ~GameContext() override;
    GameContext(const GameContext&) = delete;
    GameContext& operator=(const GameContext&) = delete;

    GameData* GetGameData() const { return m_pContext->m_pGameData; }

    // The particles' text callback; user is the managed world.
    static u32 DrawParticuleText(const f32* position, u32 colour, const f32* scale, u16 textFlags,
                                 const char16_t* text, void* user);

    GameState m_nGameState = GameState::GAME_STATE_FADE_TO_MENU;
    GameState m_nPreviousGameState = GameState::GAME_STATE_NONE;
    GameState m_nPendingGameState = GameState::GAME_STATE_NONE;  // NONE: nothing pending

    // Owned interface objects.
    std::unique_ptr<CInertiaPosition> m_pInertiaCredits;
    std::unique_ptr<CInertiaPosition> m_pInertiaPos;
    std::unique_ptr<CWebScoring> m_pWebScoring;
    std::unique_ptr<CHint> m_pHint;
    std::unique_ptr<CStars> m_pStars;
    std::unique_ptr<CToolbar> m_pToolbar;
    std::unique_ptr<CBorders> m_pBorders;
    std::unique_ptr<CBackground> m_pBackground;
    std::unique_ptr<CParticules> m_pParticules;
    std::unique_ptr<CFlashlight> m_pFlashlight;
    std::unique_ptr<CBubbleText> m_pBubbleText;
    std::unique_ptr<CTouchScreen> m_pTouchScreen;
    std::unique_ptr<CMoreGames> m_pMoreGames;
    std::unique_ptr<CMoreBonus> m_pMoreBonus;
    std::unique_ptr<CScreenLayeredMenu> m_pMenuIntro;
    std::unique_ptr<CScreenLayeredMenu> m_pMenuOutro;
    CScreenLayeredMenu* m_pMenuScene = nullptr;  // one of the two
    std::unique_ptr<CMenus> m_pMenuDialog;

    // Screens in construction-file order, built by OnPrepareGame; an entry
    // stays null until its screen exists.
    std::vector<std::unique_ptr<ScreenLayeredBase>> m_ppLevels;
    std::vector<std::unique_ptr<ScreenLayeredBase>> m_ppTooltips;
    std::unique_ptr<ScreenLayeredLabels> m_pLabels;
    std::unique_ptr<ScreenLayeredTimer> m_pTimer;
    u32 m_nLevelCount = 0;
    u32 m_nFirstLevel = 0;
    i32 m_nCurrentLevel = -1;
    i32 m_nRequestedLevel = -1;
    i32 m_nRestoreRecord = -1;
    u32 m_nLevelStatus = 0;
    u32 m_nTooltipCount = 0;
    u32 m_nTooltipStatus = 0;

    std::unique_ptr<CPopupText> m_pPopupObjectif;
    i32 m_nObjectiveIndex = -1;
    std::unique_ptr<CPopupText> m_pPopupWaiting;
    std::unique_ptr<CPopupText> m_pPopupIngame;
    std::unique_ptr<CPopupText> m_pPopupTuto;
};

// The game that the context's world is, or null when that world is none.
GameContext* GameOf(WorldContext* context);
