#pragma once
// The game's data block inside the world context (WorldContext::m_pGameData),
// owned by the game world: one zeroed allocation, never written to a file as
// a whole (the options and profile files store chosen fields).
#include <cfloat>
#include <type_traits>

#include "VaskUtils/Types.h"

class CParameters;

// Flags of GameData::m_abFlags (0 = off).
enum GameDataFlag : u32 {
    GAME_DATA_DEVELOPER = 0,
    GAME_DATA_OPTION1 = 1,
    GAME_DATA_LEVEL_LIST = 2,
    GAME_DATA_LEVEL_SHORTCUT = 3,
    GAME_DATA_DEBUG_OVERLAY = 4,
    GAME_DATA_WEB_ENABLED = 5,
    GAME_DATA_PREFETCH6 = 6,
    GAME_DATA_MORE_GAMES_ENABLED = 7,
    GAME_DATA_HAS_BONUS_LEVELS = 8,
    GAME_DATA_FLAG_COUNT = 9,
};

constexpr u32 GAME_DATA_PATH_UNITS = 260;
constexpr u32 PROFILE_COUNT = 3;
constexpr u32 PROFILE_NAME_UNITS = 32;
constexpr u32 PLAY_TIME_TEXT_UNITS = 32;
constexpr u32 HELP_KIND_COUNT = 9;
constexpr u32 TUTO_STRING_COUNT = 51;
constexpr u32 QUIZ_TEXT_UNITS = 4096;
constexpr u32 QUIZ_ANSWER_COUNT = 4;
constexpr u32 WEB_LOGIN_UNITS = 13;
constexpr u32 WEB_PASSWORD_UNITS = 13;
constexpr u32 WEB_EMAIL_UNITS = 33;
constexpr u32 LOGO_COUNT = 4;
constexpr u32 LOGO_NAME_UNITS = 32;

// Play modes (GameData::m_nPlayMode).
constexpr u32 PLAY_MODE_STORY = 0;
constexpr u32 PLAY_MODE_BONUS = 1;
constexpr u32 PLAY_MODE_NONE = 2;

constexpr u32 HELP_PAGE_NONE = 56;

// A play time: frames below one minute (30 a second), minutes, hours. Every
// field at its largest value means "no time".
struct PlayTime {
    f32 m_fFrames;
    u8 m_nMinutes;
    u8 m_nHours;
};

constexpr f32 PLAY_TIME_NO_FRAMES = FLT_MAX;
constexpr u8 PLAY_TIME_NO_UNIT = 0xFF;
// 0xFF hours is the "no time" marker, so a real time stops one hour short of it.
constexpr u8 PLAY_TIME_MAX_HOURS = 254;
constexpr f32 PLAY_TIME_FRAMES_PER_MINUTE = 1800.0f;

constexpr PlayTime PlayTimeNone() { return {PLAY_TIME_NO_FRAMES, PLAY_TIME_NO_UNIT, PLAY_TIME_NO_UNIT}; }
constexpr bool IsNoTime(const PlayTime& t) { return t.m_nHours == PLAY_TIME_NO_UNIT; }
// Adds frames to a play time ("no time" starts from zero); frames carry into
// minutes once they pass 1800 (exactly 1800 waits for the next frame), minutes
// into hours at 60, and hours stop at PLAY_TIME_MAX_HOURS:59 and the last
// minute's frames.
PlayTime AddPlayTime(PlayTime time, f32 frames);

struct ProfileRecord {
    u8 m_bActive;
    u8 m_bFinished;
    u8 m_bScoreSent;
    u8 m_nFinishHour;
    u8 m_nFinishMinute;
    u8 m_nFinishSecond;
    u16 m_nFinishYear;
    u8 m_nFinishMonth;
    u8 m_nFinishDay;
    u8 m_bFinishDateSet;
    PlayTime m_tPlayTime;
    PlayTime m_tBestTime;
    PlayTime* m_pLevelTimes;  // one per level; owned by the world
    char16_t m_szPlayTimeText[PLAY_TIME_TEXT_UNITS];
    u8 m_abHelpSeen[HELP_KIND_COUNT];
};

struct GameData {
    u8 m_abFlags[GAME_DATA_FLAG_COUNT];
    // Put before the name of every raw data file: "_raw.full.Win32/".
    char16_t m_szRawFolderPrefix[GAME_DATA_PATH_UNITS];
    u32 m_nUniqueIdLength;
    char m_szUniqueId[GAME_DATA_PATH_UNITS];
    CParameters* m_pMoreGamesParams;  // owned by the world
    u32 m_nElementCount;
    u32 m_nParamCount;
    u32 m_nBuildNumber;
    f32 m_fScreenRatioX;
    f32 m_fScreenRatioY;
    f32 m_fScreenRatio;
    f32 m_fFontRatio;
    u8 m_nTextureReduceShift;
    u8 m_nFontReduceShift;
    f32 m_fTimerFontWidth;
    f32 m_fTimerFontHeight;
    f32 m_fToolbarFontWidth;
    f32 m_fToolbarFontHeight;
    f32 m_fMoreGamesFontWidth;
    f32 m_fMoreGamesFontHeight;
    u32 m_nMoreGamesFontColor;
    f32 m_fLegalsFontWidth;
    f32 m_fLegalsFontHeight;
    u32 m_nLegalsFontColor;
    u32 m_nLegalsLinkColor;
    u16 m_nTextAlignFlags;
    f32 m_mLevelView[16];
    f32 m_mOverlayView[16];
    f32 m_mLevelFitView[16];
    f32 m_vViewPosition[3];
    f32 m_fDefaultZoomRatio;
    // The design size ("CAMERA"/"DEFAULT_WIDTH", "DEFAULT_HEIGHT").
    f32 m_fVirtualWidth;
    f32 m_fVirtualHeight;
    f32 m_fBackgroundObjectWidth;
    f32 m_fBackgroundObjectHeight;
    f32 m_fBackgroundTextureWidth;
    f32 m_fBackgroundTextureHeight;
    u32 m_nHelpPage;
    u8 m_bConstructFlag1;
    u8 m_bConstructFlag2;
    u32 m_aTutoStringIds[TUTO_STRING_COUNT];
    f32 m_fAbuseSecondsShowed;
    f32 m_fAbusingUnderSeconds;
    u8 m_nAbuseOverClick;
    f32 m_fSolveChargeFrames;
    f32 m_fSolveCharge;
    f32 m_fSkipChargeFrames;
    f32 m_fSkipCharge;
    u8 m_nOnButtonParticuleIndex;  // 0 to 3
    f32 m_fObjectsFadeOutSpeed;
    f32 m_fStarsFadeInSpeed;
    u32 m_nAddSecondsPerStar;
    u16 m_nQuizzQuestionTextBorder;
    u16 m_nQuizzAnswersTextBorder;
    char16_t m_szQuizQuestion[QUIZ_TEXT_UNITS];
    char16_t m_aszQuizAnswers[QUIZ_ANSWER_COUNT][QUIZ_TEXT_UNITS];
    ProfileRecord m_aProfiles[PROFILE_COUNT];
    char16_t m_aProfileNames[PROFILE_COUNT][PROFILE_NAME_UNITS];
    u8 m_nCurrentProfile;
    u32 m_nPlayMode;
    u8 m_bLegalsEnabled;
    u8 m_bTimeAttackEnabled;
    u32 m_nSecondsPerExtraObject;
    u32 m_nSecondsPerHiddenObject;
    u32 m_nSecondsPerCollectionObject;
    u32 m_nSecondsPerBonusObject;
    char16_t m_szMainWebSiteUrl[GAME_DATA_PATH_UNITS];
    char16_t m_szWebScoringServerUrl[GAME_DATA_PATH_UNITS];
    u8 m_bFacebookEnabled;
    char16_t m_szFacebookUrl[GAME_DATA_PATH_UNITS];
    u8 m_bTwitterEnabled;
    char16_t m_szTwitterUrl[GAME_DATA_PATH_UNITS];
    u8 m_bWebRegistered;
    char16_t m_szWebLogin[WEB_LOGIN_UNITS];
    char16_t m_szWebPassword[WEB_PASSWORD_UNITS];
    char16_t m_szWebEmail[WEB_EMAIL_UNITS];
    u32 m_nDataVersion;
    char16_t m_szPendingUrl[GAME_DATA_PATH_UNITS];
    char16_t m_aLogoNames[LOGO_COUNT][LOGO_NAME_UNITS];
    u32 m_aBonusAtlasSize[2];
    u32 m_aMoreGamesAtlasSize[2];
};

static_assert(std::is_trivially_copyable_v<GameData> && std::is_trivially_destructible_v<GameData>,
              "the game data block must stay valid as one zeroed allocation");
