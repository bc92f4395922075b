// The profiles: the profile file's writer and reader over the world, the
// blank profile that starts a game, clearing a slot and the play clock.
#include <algorithm>
#include <cstring>
#include <string>

#include "Kestrune/game/GameLog.h"
#include "Kestrune/levels/ScreenLayeredLevelBase.h"
#include "Kestrune/overlay/Hint.h"
#include "Kestrune/overlay/PopupText.h"
#include "Kestrune/overlay/Toolbar.h"
#include "Kestrune/screens/ScreenLayeredTimer.h"
#include "Kestrune/world/KestruneWorld.h"
#include "KestruneFormats/ProfileFile.h"
#include "KestruneFormats/SaveFile.h"
#include "KestruneFormats/ScreenTypes.h"
#include "VaskUtils/Format.h"
#include "platform/Time.h"

namespace {

// Filled into the profile file name together with the slot number.
constexpr char16_t kEdition[] = u"full";
constexpr char16_t kVersionChanged[] =
    u"# CKestruneWorld::LoadProfile failed! SAVE profile files version has changed !!!\n";
constexpr char16_t kLevelsChanged[] =
    u"# CKestruneWorld::LoadProfile failed! SAVE profile levels count has changed !!!\n";
constexpr char16_t kTooltipsChanged[] =
    u"# CKestruneWorld::LoadProfile failed! SAVE profile tooltips count has changed !!!\n";
constexpr char16_t kElementsChanged[] =
    u"# CKestruneWorld::LoadProfile failed! SAVE profile element count has changed !!!\n";
constexpr char16_t kParamsChanged[] =
    u"# CKestruneWorld::LoadProfile failed! SAVE profile param count has changed !!!\n";
constexpr char16_t kBlankMissing[] = u"# CKestruneWorld::OnLoadVirginProfile failed! \"%s\" is missing !!!\n";

// Maps the header check to its log line. NONE gives null, and the load goes on.
const char16_t* HeaderFaultLine(ProfileHeaderFault fault) {
    switch (fault) {
        case ProfileHeaderFault::VERSION: return kVersionChanged;
        case ProfileHeaderFault::LEVEL_COUNT: return kLevelsChanged;
        case ProfileHeaderFault::TOOLTIP_COUNT: return kTooltipsChanged;
        case ProfileHeaderFault::ELEMENT_COUNT: return kElementsChanged;
        case ProfileHeaderFault::PARAM_COUNT: return kParamsChanged;
        case ProfileHeaderFault::NONE: break;
    }
    return nullptr;
}

ProfileTime ToFile(const PlayTime& t) { return {t.m_fFrames, t.m_nMinutes, t.m_nHours}; }
PlayTime FromFile(const ProfileTime& t) { return {t.m_fFrames, t.m_nMinutes, t.m_nHours}; }

// Copies exactly levelCount level times, so the record's array must hold at least that many.
ProfileRecordPart ToFile(const ProfileRecord& r, u32 levelCount) {
    ProfileRecordPart part;
    part.m_bActive = r.m_bActive;
    part.m_bFinished = r.m_bFinished;
    part.m_bScoreSent = r.m_bScoreSent;
    part.m_tPlayTime = ToFile(r.m_tPlayTime);
    part.m_tBestTime = ToFile(r.m_tBestTime);
    part.m_nFinishHour = r.m_nFinishHour;
    part.m_nFinishMinute = r.m_nFinishMinute;
    part.m_nFinishSecond = r.m_nFinishSecond;
    part.m_nFinishYear = r.m_nFinishYear;
    part.m_nFinishMonth = r.m_nFinishMonth;
    part.m_nFinishDay = r.m_nFinishDay;
    part.m_bFinishDateSet = r.m_bFinishDateSet;
    std::copy_n(r.m_abHelpSeen, HELP_KIND_COUNT, part.m_abHelpSeen);
    part.m_aLevelTimes.reserve(levelCount);
    for (u32 i = 0; i < levelCount; ++i) part.m_aLevelTimes.push_back(ToFile(r.m_pLevelTimes[i]));
    return part;
}

void FromFile(const ProfileRecordPart& part, ProfileRecord* r) {
    r->m_bActive = part.m_bActive;
    r->m_bFinished = part.m_bFinished;
    r->m_bScoreSent = part.m_bScoreSent;
    r->m_tPlayTime = FromFile(part.m_tPlayTime);
    r->m_tBestTime = FromFile(part.m_tBestTime);
    r->m_nFinishHour = part.m_nFinishHour;
    r->m_nFinishMinute = part.m_nFinishMinute;
    r->m_nFinishSecond = part.m_nFinishSecond;
    r->m_nFinishYear = part.m_nFinishYear;
    r->m_nFinishMonth = part.m_nFinishMonth;
    r->m_nFinishDay = part.m_nFinishDay;
    r->m_bFinishDateSet = part.m_bFinishDateSet;
    std::copy_n(part.m_abHelpSeen, HELP_KIND_COUNT, r->m_abHelpSeen);
    // Takes as many level times as the part holds; the part was read for m_nLevelCount levels.
    for (size_t i = 0; i < part.m_aLevelTimes.size(); ++i) r->m_pLevelTimes[i] = FromFile(part.m_aLevelTimes[i]);
}

// The string a popup shows, as stored: none while it shows nothing.
u32 PopupStringOf(const CPopupText& popup) {
    // A negative string id is stored as PROFILE_STRING_NONE.
    return popup.m_nStringId < 0 ? PROFILE_STRING_NONE : static_cast<u32>(popup.m_nStringId);
}

}  // namespace

// Writes, in order, the header, the record, the world part, the hint, the toolbar, the timer, the
// available tooltips and then the levels, and last the current level's and every tooltip's
// progress. LoadProfile and LoadGameState read in this same order, so the writer and the readers
// must change together.
Result CKestruneWorld::WriteProfile(CStream* stream, const ProfileRecord* record) {
    const GameData* data = GetGameData();
    // A slot with levels needs its level times array.
    if (!stream || !record || (m_nLevelCount && !record->m_pLevelTimes)) return ERR_FAIL;
    // Every overlay the file holds must exist before anything is written.
    if (!m_pPopupWaiting || !m_pPopupIngame || !m_pHint || !m_pToolbar || !m_pTimer) return ERR_FAIL;
    const ProfileCounts counts{m_nLevelCount, m_nTooltipCount, data->m_nElementCount, data->m_nParamCount};
    if (!WriteProfileHeader(stream, counts) ||
        Failed(WriteProfileRecordPart(stream, ToFile(*record, m_nLevelCount), m_nLevelCount))) {
        return ERR_FAIL;
    }
    // What LoadGameState refuses is not saved over the slot: the old file stays.
    const auto levelValid = [this](i32 level) {
        return level == PROFILE_INDEX_NONE || (level >= 0 && static_cast<u32>(level) < m_nLevelCount);
    };
    // With twelve levels, a current or requested level of 12 is refused. So is a restore record
    // outside the current level's record count.
    if (!levelValid(m_nCurrentLevel) || !levelValid(m_nRequestedLevel)) return ERR_FAIL;
    if (m_nRestoreRecord != PROFILE_INDEX_NONE) {
        const ScreenLayeredBase* level =
            m_nCurrentLevel == PROFILE_INDEX_NONE ? nullptr : m_ppLevels[static_cast<size_t>(m_nCurrentLevel)].get();
        if (!level || m_nRestoreRecord < 0 || static_cast<u32>(m_nRestoreRecord) >= level->m_nRecordCount) {
            return ERR_FAIL;
        }
    }
    ProfileWorldPart world;
    world.m_nCurrentLevel = m_nCurrentLevel;
    world.m_nRequestedLevel = m_nRequestedLevel;
    world.m_nRestoreRecord = m_nRestoreRecord;
    world.m_fMisclickWindow = m_fMisclickWindow;
    world.m_nMisclickCount = m_nMisclickCount;
    world.m_fViewZoom = m_fViewZoom;
    world.m_fViewX = m_vViewTarget[0];
    world.m_fViewY = m_vViewTarget[1];
    world.m_nObjectiveIndex = m_nObjectiveIndex;
    world.m_nWaitingString = PopupStringOf(*m_pPopupWaiting);
    world.m_nIngameString = PopupStringOf(*m_pPopupIngame);
    if (Failed(WriteProfileWorldPart(stream, world)) || Failed(m_pHint->Save(stream)) ||
        Failed(m_pToolbar->SaveToProfile(stream)) || Failed(m_pTimer->SaveState(stream))) {
        return ERR_FAIL;
    }
    // Tooltips go before levels. A screen that is not available writes nothing, and the reader
    // skips it by the same flag.
    for (const auto* screens : {&m_ppTooltips, &m_ppLevels}) {
        for (const std::unique_ptr<ScreenLayeredBase>& screen : *screens) {
            if (!screen) return ERR_FAIL;
            if (screen->m_bAvailable && Failed(screen->SaveState(stream))) return ERR_FAIL;
        }
    }
    // A current level index whose screen is missing fails the save, since the reader would expect
    // its progress.
    if (ScreenLayeredBase* level = GetCurrentLevel()) {
        if (Failed(level->SaveProgress(stream))) return ERR_FAIL;
        // A close-up's progress that did not reach the file would fail the next load.
        for (const std::unique_ptr<ScreenLayeredBase>& tooltip : m_ppTooltips) {
            // The loop above has already failed on any empty entry, so each tooltip here exists.
            if (Failed(tooltip->SaveProgress(stream))) return ERR_FAIL;
        }
    } else if (m_nCurrentLevel != PROFILE_INDEX_NONE) {
        return ERR_FAIL;
    }
    return ERR_OK;
}

Result CKestruneWorld::LoadProfile(CStream* stream, ProfileRecord* record, bool readGameState, bool force) {
    GameData* data = GetGameData();
    // The popups and the objective are cleared before any check, so even a failed load leaves them
    // empty.
    for (CPopupText* popup : {m_pPopupObjectif.get(), m_pPopupWaiting.get(), m_pPopupIngame.get(), m_pPopupTuto.get()}) {
        if (popup) popup->Clear();
    }
    m_nObjectiveIndex = -1;
    if (!stream || !record || (m_nLevelCount && !record->m_pLevelTimes)) return ERR_FAIL;

    const ProfileCounts counts{m_nLevelCount, m_nTooltipCount, data->m_nElementCount, data->m_nParamCount};
    // A version or count that differs from this build is logged and refused before the record is
    // touched.
    if (const char16_t* line = HeaderFaultLine(CheckProfileHeader(stream, counts))) {
        GameLogText(m_pContext, line);
        return ERR_FAIL;
    }
    // The record is taken only when its part was read whole.
    ProfileRecordPart part;
    if (Failed(ReadProfileRecordPart(stream, m_nLevelCount, &part))) return ERR_FAIL;
    FromFile(part, record);
    // An inactive record stops after its own part unless force is set, and the world keeps its
    // state.
    if (!readGameState || (!record->m_bActive && !force)) return ERR_OK;

    if (Succeeded(LoadGameState(stream))) return ERR_OK;
    // The screens may be half loaded: no play starts from them and nothing is
    // saved over the slot until a load succeeds.
    data->m_nPlayMode = PLAY_MODE_NONE;
    return ERR_FAIL;
}

Result CKestruneWorld::LoadGameState(CStream* stream) {
    ProfileWorldPart world;
    if (Failed(ReadProfileWorldPart(stream, m_nLevelCount, &world))) return ERR_FAIL;
    // The restore record is checked against the file's own current level before any world field is
    // set, so a refused part changes nothing. A negative record other than PROFILE_INDEX_NONE
    // wraps to a huge u32 and is refused too.
    if (world.m_nRestoreRecord != PROFILE_INDEX_NONE) {
        const ScreenLayeredBase* level =
            world.m_nCurrentLevel == PROFILE_INDEX_NONE ? nullptr : m_ppLevels[static_cast<size_t>(world.m_nCurrentLevel)].get();
        if (!level || static_cast<u32>(world.m_nRestoreRecord) >= level->m_nRecordCount) return ERR_FAIL;
    }
    m_nCurrentLevel = world.m_nCurrentLevel;
    m_nRequestedLevel = world.m_nRequestedLevel;
    m_nRestoreRecord = world.m_nRestoreRecord;
    m_fMisclickWindow = world.m_fMisclickWindow;
    m_nMisclickCount = world.m_nMisclickCount;
    m_fViewZoom = world.m_fViewZoom;
    m_vViewTarget[0] = world.m_fViewX;
    m_vViewTarget[1] = world.m_fViewY;
    m_nObjectiveIndex = world.m_nObjectiveIndex;

    // Only one of the two popups gets its text back, the waiting one first.
    if (world.m_nWaitingString != PROFILE_STRING_NONE) {
        if (m_pPopupWaiting) GivePopupGameText(m_pPopupWaiting.get(), static_cast<i32>(world.m_nWaitingString));
    } else if (world.m_nIngameString != PROFILE_STRING_NONE) {
        if (m_pPopupIngame) GivePopupGameText(m_pPopupIngame.get(), static_cast<i32>(world.m_nIngameString));
    }

    // These are read in the order WriteProfile wrote them.
    if (!m_pHint || !m_pToolbar || !m_pTimer || Failed(m_pHint->LoadState(stream, PROFILE_VERSION)) ||
        Failed(m_pToolbar->LoadFromProfile(stream, PROFILE_VERSION)) ||
        Failed(m_pTimer->LoadState(stream, PROFILE_VERSION))) {
        return ERR_FAIL;
    }
    for (const auto* screens : {&m_ppTooltips, &m_ppLevels}) {
        for (const std::unique_ptr<ScreenLayeredBase>& screen : *screens) {
            if (!screen) return ERR_FAIL;
            if (screen->m_bAvailable && Failed(screen->LoadState(stream, PROFILE_VERSION))) return ERR_FAIL;
        }
    }
    ScreenLayeredBase* level = GetCurrentLevel();
    // With no current level, the file holds no progress section.
    if (!level) return ERR_OK;
    if (Failed(level->LoadProgress(stream, PROFILE_VERSION))) return ERR_FAIL;
    for (const std::unique_ptr<ScreenLayeredBase>& tooltip : m_ppTooltips) {
        if (Failed(tooltip->LoadProgress(stream, PROFILE_VERSION))) return ERR_FAIL;
    }
    // Only Zub levels have their ambient sounds reset, and only after their progress is read.
    if (level->m_nType == SCREEN_TYPE_LEVEL_ZUB) {
        if (auto* base = dynamic_cast<ScreenLayeredLevelBase*>(level)) base->ResetAmbientSounds();
    }
    return ERR_OK;
}

Result CKestruneWorld::GetProfilePath(u32 slot, bool create, std::u16string* path) {
    // Slots at or beyond PROFILE_COUNT have no file.
    if (slot >= PROFILE_COUNT) return ERR_FAIL;
    char16_t name[64];
    FormatString(name, PROFILE_FILE_PATTERN, kEdition, static_cast<i32>(slot));
    return GetSavePath(name, create, path, m_szAppName, m_szSaveSubFolder);
}

Result CKestruneWorld::OnLoadProfile(u32 slot, bool readGameState) {
    std::u16string path;
    if (Failed(GetProfilePath(slot, false, &path))) return ERR_FAIL;
    CStream_File stream(STREAM_READ, path.c_str());
    if (Failed(stream.Open())) return ERR_FAIL;
    // Reads into the slot's own record without force, so an inactive record brings back only its
    // record part.
    const Result result = LoadProfile(&stream, &GetGameData()->m_aProfiles[slot], readGameState, false);
    stream.Close();
    return result;
}

Result CKestruneWorld::SaveProfile(u32 slot) {
    std::u16string path;
    if (Failed(GetProfilePath(slot, false, &path))) return ERR_FAIL;
    const ProfileRecord* record = &GetGameData()->m_aProfiles[slot];
    // The path is looked up without create, and the bytes come from WriteProfile.
    return SavePlayerFile("profile", path.c_str(),
                          [this, record](CStream* stream) { return WriteProfile(stream, record); });
}

std::string CKestruneWorld::ProfileBytes(u32 slot) {
    // An out-of-range slot gives an empty string. Any other slot gives the bytes SaveProfile would
    // write.
    if (slot >= PROFILE_COUNT) return {};
    const ProfileRecord* record = &GetGameData()->m_aProfiles[slot];
    return SaveBytes([this, record](CStream* stream) { return WriteProfile(stream, record); });
}

Result CKestruneWorld::AutoSaveProfile(u32 slot) {
    // Bonus play never writes the slot, yet it still reports success.
    if (GetGameData()->m_nPlayMode == PLAY_MODE_BONUS) return ERR_OK;
    return SaveProfile(slot);
}

Result CKestruneWorld::OnLoadVirginProfile(u32 slot) {
    if (slot >= PROFILE_COUNT) return ERR_FAIL;
    GameData* data = GetGameData();
    ProfileRecord& record = data->m_aProfiles[slot];
    // The finish-date flag is kept across the blank read, whatever that read copies.
    const u8 finishDateSet = record.m_bFinishDateSet;
    return ReadRawFile(
        BLANK_PROFILE_PATTERN,
        [this, data, &record, finishDateSet](CStream* stream) {
            ProfileRecord scratch;
            std::memset(&scratch, 0, sizeof(scratch));
            // The scratch record gets its own zeroed level times, which live until the lambda
            // returns.
            std::vector<PlayTime> times(m_nLevelCount, PlayTime{0.0f, 0, 0});
            scratch.m_pLevelTimes = times.data();
            // The load is forced, so the game state is read whatever the blank record's active
            // flag says.
            const Result result = LoadProfile(stream, &scratch, true, true);
            // The slot's times are replaced only outside bonus mode, and only after a whole load.
            if (data->m_nPlayMode != PLAY_MODE_BONUS && Succeeded(result)) {
                CopyProfileTimes(&record, &scratch, m_nLevelCount);
            }
            record.m_bFinishDateSet = finishDateSet;
            return result;
        },
        0, kBlankMissing);
}

Result CKestruneWorld::ClearProfile(u32 slot, bool clearName) {
    std::u16string path;
    if (slot >= PROFILE_COUNT) return ERR_FAIL;
    // An empty file stands for the slot; without a save folder there is none to empty.
    if (Succeeded(GetProfilePath(slot, false, &path))) {
        CStream_File stream(STREAM_WRITE, path.c_str());
        if (Succeeded(stream.Open())) stream.Close();
    }
    GameData* data = GetGameData();
    // The name is kept unless clearName is set.
    if (clearName) std::fill_n(data->m_aProfileNames[slot], PROFILE_NAME_UNITS, u'\0');
    ProfileRecord& record = data->m_aProfiles[slot];
    ResetProfileRecord(&record, m_nLevelCount);
    // The help-seen flags are cleared here because ResetProfileRecord leaves them.
    std::fill_n(record.m_abHelpSeen, HELP_KIND_COUNT, u8{0});
    // Succeeds even when no file could be emptied.
    return ERR_OK;
}

void CKestruneWorld::AccumulatePlayTime(u32 slot) {
    GameData* data = GetGameData();
    // Counts only in story mode. Both the total and the current level's time grow by this frame's
    // ratio.
    if (data->m_nPlayMode != PLAY_MODE_STORY || slot >= PROFILE_COUNT) return;
    ProfileRecord& record = data->m_aProfiles[slot];
    const f32 frames = static_cast<f32>(m_pContext->m_fFrameRatio);
    record.m_tPlayTime = AddPlayTime(record.m_tPlayTime, frames);
    // The level time is added only when the array exists and the current level is in range.
    if (record.m_pLevelTimes && m_nCurrentLevel >= 0 && static_cast<u32>(m_nCurrentLevel) < m_nLevelCount) {
        PlayTime& level = record.m_pLevelTimes[m_nCurrentLevel];
        level = AddPlayTime(level, frames);
    }
}

void SetFinishDate(ProfileRecord* record) {
    // The fields are zeroed first, so a failed clock read leaves a zero date while the flag still
    // marks it as set.
    record->m_nFinishHour = record->m_nFinishMinute = record->m_nFinishSecond = 0;
    record->m_nFinishYear = 0;
    record->m_nFinishMonth = record->m_nFinishDay = 0;
    LocalDateTime now;
    if (GetLocalDateTime(&now)) {
        record->m_nFinishHour = now.m_nHour;
        record->m_nFinishMinute = now.m_nMinute;
        record->m_nFinishSecond = now.m_nSecond;
        record->m_nFinishYear = now.m_nYear;
        record->m_nFinishMonth = now.m_nMonth;
        record->m_nFinishDay = now.m_nDay;
    }
    record->m_bFinishDateSet = 1;
}

// Compares hours, then minutes, then frames. A best of 1h05 against a play of 1h10 keeps the best
// and returns ERR_FAIL. An equal or longer best, or no best at all, is replaced by the play time.
Result UpdateBestTime(ProfileRecord* record) {
    const PlayTime& play = record->m_tPlayTime;
    const PlayTime& best = record->m_tBestTime;
    bool bestShorter = false;
    if (!IsNoTime(best)) {
        if (best.m_nHours != play.m_nHours) {
            bestShorter = best.m_nHours < play.m_nHours;
        } else if (best.m_nMinutes != play.m_nMinutes) {
            bestShorter = best.m_nMinutes < play.m_nMinutes;
        } else {
            bestShorter = best.m_fFrames < play.m_fFrames;
        }
    }
    if (bestShorter) return ERR_FAIL;
    record->m_tBestTime = play;
    return ERR_OK;
}

// Leaves the best time, the finish date and the help flags as they are.
void ResetProfileRecord(ProfileRecord* record, u32 levelCount) {
    record->m_bActive = 0;
    record->m_bFinished = 0;
    record->m_bScoreSent = 0;
    std::fill_n(record->m_szPlayTimeText, PLAY_TIME_TEXT_UNITS, u'\0');
    record->m_tPlayTime = PlayTimeNone();
    if (record->m_pLevelTimes) std::fill_n(record->m_pLevelTimes, levelCount, PlayTimeNone());
}

// Copies the finish-date flag, the total and each level time. The best time is not copied.
void CopyProfileTimes(ProfileRecord* destination, const ProfileRecord* source, u32 levelCount) {
    destination->m_bFinishDateSet = source->m_bFinishDateSet;
    destination->m_tPlayTime = source->m_tPlayTime;
    if (destination->m_pLevelTimes && source->m_pLevelTimes) {
        std::copy_n(source->m_pLevelTimes, levelCount, destination->m_pLevelTimes);
    }
}
