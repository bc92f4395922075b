#pragma once
// A game that is not the world: a GameContext whose requests are noted as
// text in their order, with its own game data block, for building screens
// and levels without CKestruneWorld.
#include <memory>
#include <string>
#include <vector>

#include "Kestrune/game/GameContext.h"
#include "Kestrune/game/GameData.h"
#include "Kestrune/screens/ScreenLayeredBase.h"
#include "KestruneFormats/LevelPart.h"

namespace gameflowtest {

class FakeGame : public GameContext {
public:
    // The base GameContext is built before this body runs, so its context already exists and can
    // be pointed at the new block. From then on, screens that read the game data through the
    // context find this block.
    FakeGame() : data(std::make_unique<GameData>()) { m_pContext->m_pGameData = data.get(); }
    // The screens go first, while the data block they read is still there.
    ~FakeGame() override {
        // `data` is destroyed after this body but before the GameContext base that holds these
        // lists. Without these clears, the levels and tooltips would be torn down after the block
        // they read had been freed.
        m_ppLevels.clear();
        m_ppTooltips.clear();
        // Clearing the link leaves the context without a dangling pointer once `data` has freed
        // the block.
        m_pContext->m_pGameData = nullptr;
    }

    // The managed world's input and options: nothing here.
    void SetSupportedOrientations(u32) override {}
    // ERR_FAIL tells callers that no options file was read; the next line does the same for
    // writing one.
    Result LoadOptions(const char16_t*, const char16_t*, u32, u32) override { return ERR_FAIL; }
    Result SaveOptions() override { return ERR_FAIL; }
    void OnMouseDown(f32, f32, u32) override {}
    void OnMouseMove(f32, f32, u32) override {}
    void OnMouseCancel() override {}
    void OnMouseUp(f32, f32, u32) override {}
    void OnPinch(f32, f32, f32, f32) override {}
    void OnMouseWheel(f32) override {}

    // The attempt is recorded first, so a test sees it even when `refuseLevels` turns the result
    // into ERR_FAIL.
    Result RequestLevel(i32 index) override {
        Note("RequestLevel " + std::to_string(index));
        return refuseLevels ? ERR_FAIL : ERR_OK;
    }
    Result RequestRecord(i32 record) override { return Note("RequestRecord " + std::to_string(record)); }
    void SetObjective(const RecordEntry* entry) override {
        // A null entry is recorded as "null" in place of an id, so a call that clears the
        // objective stays distinct from one that sets it.
        Note("SetObjective " + (entry ? std::to_string(entry->m_nId) : std::string("null")));
    }
    // std::to_string on a bool gives "1" or "0", so the line reads "FinishGame 1" when the save is
    // skipped.
    void FinishGame(bool skipSave) override { Note("FinishGame " + std::to_string(skipSave)); }
    void EnterLevelEndPanel() override { Note("EnterLevelEndPanel"); }
    // With no current level, any caller that asks for one must cope with null.
    ScreenLayeredBase* GetCurrentLevel() const override { return nullptr; }
    u8 GetLevelToolbarFlag() const override { return 0; }
    void SkipPuzzle() override { Note("SkipPuzzle"); }
    Result StartBonusLevel(u32 level) override { return Note("StartBonusLevel " + std::to_string(level)); }
    Result ShowHelp(u32 argument) override { return Note("ShowHelp " + std::to_string(argument)); }
    Result ReturnToMainMenu() override { return Note("ReturnToMainMenu"); }
    void Quit() override { Note("Quit"); }
    void ChangeLanguage(u32 language) override { Note("ChangeLanguage " + std::to_string(language)); }
    void RequestOpenUrl(const char16_t*) override { Note("RequestOpenUrl"); }
    void SetSoundVolume(f32) override { Note("SetSoundVolume"); }
    void SetMusicVolume(f32, bool) override { Note("SetMusicVolume"); }
    void OpenInGameMenu() override { Note("OpenInGameMenu"); }
    void OpenMoreBonus() override { Note("OpenMoreBonus"); }
    void ResumePlaying() override { Note("ResumePlaying"); }
    void ShowObjective() override { Note("ShowObjective"); }
    Result ClearProfile(u32 slot, bool) override { return Note("ClearProfile " + std::to_string(slot)); }
    Result AutoSaveProfile(u32 slot) override { return Note("AutoSaveProfile " + std::to_string(slot)); }
    bool IsLoadCompleted() const override { return true; }
    void RequestViewReset() override { Note("RequestViewReset"); }
    bool IsZoomedOut() const override { return true; }
    void MoveViewTo(const f32*) override { Note("MoveViewTo"); }
    void MoveViewToPoint(f32, f32, f32) override { Note("MoveViewToPoint"); }
    void MoveViewToRightTop() override { Note("MoveViewToRightTop"); }
    void MoveViewToRightBottom() override { Note("MoveViewToRightBottom"); }
    void InitLevelView() override { Note("InitLevelView"); }
    // Fixed ratios of 1 let sizes pass through unscaled in any layout code that asks for them.
    f32 GetFitRatio(f32, f32, bool, bool) override { return 1.0f; }
    f32 GetFitRatioX(f32, f32, bool) override { return 1.0f; }
    f32 GetFitRatioY(f32, f32, bool) override { return 1.0f; }
    // `out` must have room for two values; the context's virtual size fills them and both flags
    // are ignored.
    void GetPlayAreaSize(f32* out, bool, bool) override {
        out[0] = m_pContext->m_nVirtualWidth;
        out[1] = m_pContext->m_nVirtualHeight;
    }
    bool GetSceneInSight(ScreenLayeredBase*, f32, f32*) override { return false; }
    void CheckTooltipCompletion() override { Note("CheckTooltipCompletion"); }
    void DrawTooltipsAtRest(u32) override { Note("DrawTooltipsAtRest"); }
    void CloseTooltips(u32 type) override { Note("CloseTooltips " + std::to_string(type)); }
    void LockTooltip(u32 index) override { Note("LockTooltip " + std::to_string(index)); }
    void UnlockTooltip(u32 index) override { Note("UnlockTooltip " + std::to_string(index)); }
    Result DeliverToTooltip(u32, u32) override { return ERR_FAIL; }
    // Only a terminator is written, and only when the buffer has room, so every game string comes
    // back empty and a zero-sized buffer is left untouched.
    void CopyGameStringTo(u32, char16_t* out, u32 size) const override {
        if (size) out[0] = 0;
    }
    std::u16string GetStringFilePath(u32, const char16_t*) const override { return {}; }

    bool refuseLevels = false;
    // One line per recorded request, in call order, such as "RequestLevel 3" or "SetObjective
    // null"; tests compare the whole sequence.
    std::vector<std::string> calls;
    std::unique_ptr<GameData> data;

private:
    // Each recorded request succeeds, which is why most Result-returning requests above report
    // ERR_OK.
    Result Note(const std::string& call) {
        calls.push_back(call);
        return ERR_OK;
    }
};

}  // namespace gameflowtest
