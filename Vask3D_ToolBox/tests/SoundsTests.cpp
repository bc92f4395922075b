// The sounds and music managers over the DirectSound engine with a pulled
// device: a sound list and music made by the data tools play (samples pulled from the mixer),
// sounds are swept, volumes applied, damaged lists refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "PulledAudio.h"
#include "SoundData.h"
#include "TestSupport.h"
#include "ToolBoxTestKit.h"
#include "Vask3D_ToolBox/MusicManager.h"
#include "Vask3D_ToolBox/SoundsManager.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "VaskAudio/AudioEngineDX81.h"
#include "VaskAudio/AudioObjectDX81.h"
#include "VaskUtils/FIFOList.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/UtilsString.h"

using namespace toolboxtest;

namespace {

// Built on the first call to SharedSoundData, during this file's static initialisation, so the
// data tools run once per test program. SetUp checks Made() before any test uses the data.
const SoundData& kSounds = SharedSoundData();
// Indexes follow the order of the tools' sound list: click 0, chime 1, music loop 2.
constexpr u16 kClick = 0;
constexpr u16 kChime = 1;
// The tests' own sound list: click, chime and a music loop.
constexpr u32 kDemoSoundCount = 3;

// The states of the first three entries.
std::vector<u32> Head(std::vector<u32> states) {
    // Cuts longer vectors and pads shorter ones with 0, so comparisons always see exactly the
    // first three entries.
    states.resize(3);
    return states;
}

// Installs the pulled audio engine, checks that the shared data was made, then binds the world to
// its archive and data folder. Every step ASSERTs, so a test body never runs on a half-built
// world.
class SoundsTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine = InstallPulledAudio(world);
        ASSERT_NE(engine, nullptr);
        ASSERT_TRUE(kSounds.Made()) << kSounds.Output();
        UseData(0x42422, kSounds.Folder());
    }
    void TearDown() override { world.Unload(); }

    // Rebuilds the game parameters from gameText on every call. This lets a test, or MusicTest
    // before SoundsTest::SetUp, change the text first. params keeps the object alive for the
    // fixture's lifetime.
    void UseData(u32 mode, const std::string& dataPath) {
        world.m_nResourceMode = mode;
        params = std::make_unique<CParameters_Static>(gameText.data(), u32(gameText.size()));
        ASSERT_EQ(world.SetParameters(nullptr, params.get(), nullptr,
                                      FromUtf8(kSounds.Pack()).c_str(), 0, &PackerFindEntry,
                                      nullptr),
                  ERR_OK);
        // The data path is set after SetParameters, and loose files are looked up behind it. The
        // tests that use 0x44444 point it at their own temporary folder.
        StringCopy(world.m_pContext->m_szDataPath, FromUtf8(dataPath).c_str());
    }
    // Uses EXPECT rather than ASSERT because it returns a value; it hands back whatever manager
    // the world holds after the load.
    CSoundsManager* LoadSounds() {
        EXPECT_EQ(world.LoadSoundsManager(), ERR_OK);
        EXPECT_NE(world.m_pSoundsManager, nullptr);
        return world.m_pSoundsManager;
    }
    // The loudest sample of the next frames the device mixes.
    int Peak(u32 frames = 2205) { return MixPeak(engine, frames); }
    // Entry states in list order. The tests expect 0 for closed, 1 after AddSound, 2 after one
    // sweep and 3 (SOUND_PINNED) for pinned.
    std::vector<u32> States(CSoundsManager* s) const {
        std::vector<u32> v;
        for (u32 i = 0; i < s->m_nCount; ++i) v.push_back(s->m_pEntries[i].m_nState);
        return v;
    }

    CProbeWorld world;
    CAudioEngineDX81* engine = nullptr;
    std::string gameText;
    std::unique_ptr<CParameters_Static> params;
    vasktest::TempDir dir;
};

// After the list loads, every entry has an engine object, but none is created yet. AddSound
// creates the chime's object, without playing it. Its second argument sets looping, and an index
// at or past the count fails.
TEST_F(SoundsTest, DemoSoundsLoadOnFirstUseAndPlay) {
    CSoundsManager* sounds = LoadSounds();
    ASSERT_EQ(sounds->OnRawSounds(u"strings/"), ERR_OK);
    ASSERT_EQ(sounds->m_nCount, kDemoSoundCount);
    EXPECT_EQ(Head(States(sounds)), (std::vector<u32>{0, 0, 0}));
    EXPECT_EQ(engine->m_plistObjects->GetCount(), kDemoSoundCount);
    EXPECT_FALSE(sounds->m_pEntries[kChime].m_pObject->IsCreated()) << "no file before its first use";

    ASSERT_EQ(sounds->AddSound(kChime, 0), ERR_OK);
    CAudioObject* chime = sounds->m_pEntries[kChime].m_pObject;
    EXPECT_TRUE(chime->IsCreated());
    EXPECT_FALSE(chime->IsPlaying()) << "the game plays it";
    EXPECT_EQ(Peak(), 0);
    chime->Play();
    // A peak above 1000 is the tests' sign that something is audible; 0 means silence.
    EXPECT_GT(Peak(), 1000);

    ASSERT_EQ(sounds->AddSound(kClick, 1), ERR_OK);
    EXPECT_TRUE(sounds->m_pEntries[kClick].m_pObject->IsLooping());
    EXPECT_EQ(sounds->AddSound(kDemoSoundCount, 0), ERR_FAIL) << "past the list";
    EXPECT_EQ(sounds->AddSound(0xFFFF, 0), ERR_FAIL);
}

// A sweep moves added entries (1) to 2 and closes entries already at 2, even a playing one. Adding
// an entry again between two sweeps brings it back to 1, so it survives one more sweep.
TEST_F(SoundsTest, TwoSweepsCloseASoundUnlessItIsAddedBetween) {
    CSoundsManager* sounds = LoadSounds();
    ASSERT_EQ(sounds->OnRawSounds(u"strings/"), ERR_OK);
    ASSERT_EQ(sounds->AddSound(kClick, 0), ERR_OK);
    ASSERT_EQ(sounds->AddSound(kChime, 0), ERR_OK);
    sounds->m_pEntries[kChime].m_pObject->Play();
    sounds->ReleaseUnusedSounds();
    EXPECT_EQ(Head(States(sounds)), (std::vector<u32>{2, 2, 0}));
    ASSERT_EQ(sounds->AddSound(kClick, 1), ERR_OK);
    EXPECT_TRUE(sounds->m_pEntries[kClick].m_pObject->IsLooping()) << "a kept sound takes the new looping";
    EXPECT_GT(Peak(), 1000) << "the kept chime still plays";
    sounds->ReleaseUnusedSounds();
    EXPECT_EQ(Head(States(sounds)), (std::vector<u32>{2, 0, 0}));
    EXPECT_FALSE(sounds->m_pEntries[kChime].m_pObject->IsCreated());
    EXPECT_EQ(Peak(), 0) << "the closed chime stopped";
    sounds->ReleaseUnusedSounds();
    EXPECT_EQ(Head(States(sounds)), (std::vector<u32>{0, 0, 0}));
    ASSERT_EQ(sounds->AddSound(kChime, 0), ERR_OK) << "a closed sound opens again";
}

// The pin is written straight into the entry. Sweeps never close it, AddSound keeps state 3 while
// updating the looping, and SetVolume still reaches the pinned object.
TEST_F(SoundsTest, APinnedSoundSurvivesEverySweepAndStaysPinned) {
    CSoundsManager* sounds = LoadSounds();
    ASSERT_EQ(sounds->OnRawSounds(u"strings/"), ERR_OK);
    ASSERT_EQ(sounds->AddSound(kChime, 0), ERR_OK);
    sounds->m_pEntries[kChime].m_nState = SOUND_PINNED;
    CAudioObject* chime = sounds->m_pEntries[kChime].m_pObject;
    chime->Play();
    for (int sweep = 0; sweep < 3; ++sweep) sounds->ReleaseUnusedSounds();
    EXPECT_EQ(Head(States(sounds)), (std::vector<u32>{0, 3, 0}));
    EXPECT_TRUE(chime->IsCreated());
    EXPECT_GT(Peak(), 1000) << "the pinned chime still plays";

    ASSERT_EQ(sounds->AddSound(kChime, 1), ERR_OK);
    EXPECT_EQ(sounds->m_pEntries[kChime].m_nState, SOUND_PINNED) << "asking for it again keeps the pin";
    EXPECT_TRUE(chime->IsLooping());
    sounds->SetVolume(0.0f);
    EXPECT_LT(chime->GetVolume(), 0.01f) << "the volume reaches it as a kept sound";
    sounds->ReleaseUnusedSounds();
    EXPECT_TRUE(chime->IsCreated());
}

// Each case loads a fresh manager and sets its volume before adding and playing. With the pin
// flag, the loaded entry becomes 3. An index past the list (3 + 4 = 7) pins entry 0, while 0xFFFF
// pins nothing. A zero volume pins without sound.
TEST_F(SoundsTest, PlayingAListedSoundPinsItWhenAskedAndLoaded) {
    constexpr u16 kNone = 0xFFFF;
    const struct Case {
        const char* label;
        u16 added;  // kNone: nothing added first
        f32 volume;
        u16 played;
        bool pin;
        std::vector<u32> states;
        bool audible;
    } cases[] = {
        {"played as it is", kChime, 1.0f, kChime, false, {0, 1, 0}, true},
        {"played and pinned", kChime, 1.0f, kChime, true, {0, 3, 0}, true},
        {"a closed sound is not pinned", kNone, 1.0f, kChime, true, {0, 0, 0}, false},
        {"past the list pins the first", kClick, 1.0f, kDemoSoundCount + 4, true, {3, 0, 0}, true},
        {"no sound pins nothing", kClick, 1.0f, kNone, true, {1, 0, 0}, false},
        {"silent: pinned, not played", kChime, 0.0f, kChime, true, {0, 3, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Loading again replaces the previous case's manager, so every case starts with all states
        // at 0.
        CSoundsManager* sounds = LoadSounds();
        ASSERT_EQ(sounds->OnRawSounds(u"strings/"), ERR_OK);
        sounds->SetVolume(c.volume);
        if (c.added != kNone) {
            ASSERT_EQ(sounds->AddSound(c.added, 0), ERR_OK);
        }
        sounds->PlayListed(c.played, c.pin);
        EXPECT_EQ(Head(States(sounds)), c.states);
        EXPECT_EQ(Peak() > 1000, c.audible);
    }
}

// SetVolume stores m_fVolume and applies it to the swept chime (state 2), but not to the re-added
// click (state 1). ApplyVolume applies without storing. SetVolume(-1) re-applies the stored value,
// and AddSound hands the stored value to the sound it adds.
TEST_F(SoundsTest, VolumeReachesOnlyKeptSounds) {
    CSoundsManager* sounds = LoadSounds();
    ASSERT_EQ(sounds->OnRawSounds(u"strings/"), ERR_OK);
    ASSERT_EQ(sounds->AddSound(kClick, 0), ERR_OK);
    ASSERT_EQ(sounds->AddSound(kChime, 0), ERR_OK);
    sounds->ReleaseUnusedSounds();
    ASSERT_EQ(sounds->AddSound(kClick, 0), ERR_OK);
    CAudioObject* click = sounds->m_pEntries[kClick].m_pObject;
    CAudioObject* chime = sounds->m_pEntries[kChime].m_pObject;
    sounds->SetVolume(0.0f);
    EXPECT_EQ(sounds->m_fVolume, 0.0f);
    EXPECT_GT(click->GetVolume(), 0.99f) << "an added sound waits for its next add or sweep";
    EXPECT_LT(chime->GetVolume(), 0.01f);
    chime->Play();
    EXPECT_EQ(Peak(), 0);
    sounds->ApplyVolume(1.0f);
    EXPECT_EQ(sounds->m_fVolume, 0.0f) << "applied, not stored";
    EXPECT_GT(chime->GetVolume(), 0.99f);
    sounds->SetVolume(-1.0f);
    EXPECT_LT(chime->GetVolume(), 0.01f) << "-1 applies the stored volume again";
    ASSERT_EQ(sounds->AddSound(kClick, 0), ERR_OK);
    EXPECT_LT(click->GetVolume(), 0.01f) << "adding gives the stored volume";
}

// The list is a loose file in the test's folder. A failed AddSound leaves the entry closed at
// state 0 and keeps no record of the failure, so the same call succeeds once the file exists.
TEST_F(SoundsTest, MissingFilesStayClosedAndAreTriedAgain) {
    UseData(0x44444, dir.Path().string() + "/");
    dir.Write("strings/_sounds.ascii.ucs2.raw", Table({u"sounds/late.wav", u"sounds/none.wav"}));
    CSoundsManager* sounds = LoadSounds();
    ASSERT_EQ(sounds->OnRawSounds(u"strings/"), ERR_OK) << "a loose list behind the data path";
    EXPECT_EQ(sounds->AddSound(0, 0), ERR_FAIL);
    EXPECT_EQ(States(sounds), (std::vector<u32>{0, 0}));
    EXPECT_FALSE(sounds->m_pEntries[0].m_pObject->IsCreated());
    dir.Write("sounds/late.wav", vasktest::ReadFileBytes(kSounds.Folder() + "sounds/click.wav"));
    EXPECT_EQ(sounds->AddSound(0, 0), ERR_OK);
    EXPECT_EQ(States(sounds), (std::vector<u32>{1, 0}));
}

// A second OnRawSounds over the same two-entry list gives the engine's objects back instead of
// adding more. Each damaged list after that fails and keeps the old list: the count stays 2, and
// entry 1's name is unchanged.
TEST_F(SoundsTest, DamagedListsAreRefusedAndReloadsGiveTheOldSoundsBack) {
    UseData(0x44444, dir.Path().string() + "/");
    const std::string list = "strings/_sounds.ascii.ucs2.raw";
    dir.Write(list, Table({u"sounds/a.wav", u"sounds/b.wav"}));
    CSoundsManager* sounds = LoadSounds();
    ASSERT_EQ(sounds->OnRawSounds(u"strings/"), ERR_OK);
    ASSERT_EQ(sounds->OnRawSounds(u"strings/"), ERR_OK);
    EXPECT_EQ(engine->m_plistObjects->GetCount(), 2u) << "a reload gives the old objects back";

    // A single NUL character: with every offset 0, all entries share one empty name, so only the
    // offset count matters. 0x10000 entries are refused and 0xFFFF are accepted.
    std::u16string many(1, char16_t(0));
    const struct {
        const char* label;
        std::string bytes;
    } cases[] = {
        {"one-byte offsets", Table({u"a"}, 1)},
        {"four-byte offsets", Table({u"a"}, 4)},
        {"character width 1", RawTable(1, 2, 2, std::u16string(u"a\0", 2), {0})},
        {"offset past the characters", RawTable(2, 2, 2, std::u16string(u"a\0", 2), {2})},
        {"no final terminator", RawTable(2, 2, 2, std::u16string(u"ab", 2), {0})},
        {"more sounds than 16-bit numbers", RawTable(2, 1, 2, many, std::vector<u32>(0x10000, 0))},
        {"offsets cut", Table({u"a", u"b"}).substr(0, 16)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        dir.Write(list, c.bytes);
        EXPECT_EQ(sounds->OnRawSounds(u"strings/"), ERR_FAIL);
        EXPECT_EQ(sounds->m_nCount, 2u);
        // Reads entry 1's name straight from the character block at its offset.
        EXPECT_EQ(std::u16string(sounds->m_pChars + sounds->m_pOffsets[1]), u"sounds/b.wav");
    }
    std::filesystem::remove(dir / list);
    EXPECT_EQ(sounds->OnRawSounds(u"strings/"), ERR_FAIL) << "missing";
    // 65535 sounds still fit.
    dir.Write(list, RawTable(2, 1, 2, many, std::vector<u32>(0xFFFF, 0)));
    EXPECT_EQ(sounds->OnRawSounds(u"strings/"), ERR_OK);
    EXPECT_EQ(sounds->m_nCount, 0xFFFFu);
}

// A world with no audio engine: both loaders return ERR_OK but create no manager. Managers built
// directly over that context fail AddSound and Load, and Release is still called on each.
TEST_F(SoundsTest, WithoutAudioTheManagersStayAbsent) {
    CProbeWorld silent;
    EXPECT_EQ(silent.LoadSoundsManager(), ERR_OK);
    EXPECT_EQ(silent.LoadMusicManager(), ERR_OK);
    EXPECT_EQ(silent.m_pSoundsManager, nullptr);
    EXPECT_EQ(silent.m_pMusicManager, nullptr);
    CSoundsManager sounds(silent.m_pContext);
    EXPECT_EQ(sounds.AddSound(0, 0), ERR_FAIL);
    CMusicManager music(silent.m_pContext);
    EXPECT_EQ(music.Load(), ERR_FAIL);
    sounds.Release();
    music.Release();
}

// gameText is set before the base SetUp, so UseData's parameters carry the [MUSIC] section, and
// the music manager is loaded afterwards.
class MusicTest : public SoundsTest {
protected:
    void SetUp() override {
        gameText = "[MUSIC]\nMUSIC_FILE_NAME = sounds/music_loop.wav\n";
        SoundsTest::SetUp();
        ASSERT_EQ(world.LoadMusicManager(), ERR_OK);
        music = world.m_pMusicManager;
        ASSERT_NE(music, nullptr);
    }
    // Returns the DirectSound buffer behind the current music object. Comparing pointers shows
    // whether a Play call loaded the track again.
    IDirectSoundBuffer* Buffer() const { return static_cast<CAudioObjectDX81*>(music->m_pMusic)->m_pBuffer; }
    CMusicManager* music = nullptr;
};

// Passing true to SetVolume starts the track once the volume is audible. Passing false only
// changes the level, so a track at 0 keeps playing silently. SetVolume(-1, true) takes the stored
// 0 and stops it. Loading the manager again leaves one engine object, so the old manager released
// its own.
TEST_F(MusicTest, TheConfiguredTrackLoopsOnceAudible) {
    CAudioObject* track = music->m_pMusic;
    EXPECT_EQ(std::u16string(music->m_szTrack), u"sounds/music_loop.wav");
    EXPECT_TRUE(track->IsCreated());
    EXPECT_TRUE(track->IsLooping());
    EXPECT_FALSE(track->IsPlaying()) << "loading does not start it";
    music->SetVolume(1.0f, true);
    EXPECT_TRUE(track->IsPlaying());
    EXPECT_GT(Peak(), 1000);
    music->SetVolume(0.0f, false);
    EXPECT_TRUE(track->IsPlaying()) << "silent, still playing";
    EXPECT_EQ(Peak(), 0);
    music->SetVolume(-1.0f, true);
    EXPECT_FALSE(track->IsPlaying()) << "the stored 0 stops it";
    music->SetVolume(0.5f, false);
    EXPECT_TRUE(track->IsPlaying());
    EXPECT_GT(Peak(), 100);
    EXPECT_EQ(world.LoadMusicManager(), ERR_OK);
    EXPECT_EQ(engine->m_plistObjects->GetCount(), 1u) << "the old manager gave its music back";
}

// Each request in the table names the loaded track, case-insensitively or by a null or empty name,
// so Play keeps the same buffer. A forced empty name counts as another track but still resolves to
// the configured one. After switching to the chime, null counts as another track and "" does not.
// A failed Play leaves no track loaded.
TEST_F(MusicTest, PlayingTheLoadedTrackDoesNothing) {
    IDirectSoundBuffer* buffer = Buffer();
    const struct {
        const char16_t* name;
        bool force;
        bool other;
    } same[] = {
        {u"sounds/music_loop.wav", false, false}, {u"SOUNDS\\Music_Loop.WAV", true, false},
        {u"other/music_loop.wav", false, false},  {nullptr, false, false},
        {u"", false, false},
        {u"", true, true},  // forced empty: the configured track, which is the loaded one
    };
    for (const auto& c : same) {
        EXPECT_EQ(music->IsOtherTrack(c.name, c.force), c.other);
        EXPECT_EQ(music->Play(c.name, c.force), ERR_OK);
        EXPECT_EQ(Buffer(), buffer) << "not loaded again";
    }
    ASSERT_EQ(music->Play(u"sounds/chime.wav", false), ERR_OK);
    EXPECT_EQ(StringEqualNoCase(GetFileName(music->m_pMusic->m_pszName), u"chime.wav"), ERR_OK);
    EXPECT_EQ(std::u16string(music->m_szTrack), u"sounds/music_loop.wav") << "the configured track stays";
    EXPECT_TRUE(music->IsOtherTrack(nullptr, false));
    EXPECT_FALSE(music->IsOtherTrack(u"", false));
    ASSERT_EQ(music->Play(u"", true), ERR_OK) << "forced: back to the configured track";
    EXPECT_EQ(StringEqualNoCase(GetFileName(music->m_pMusic->m_pszName), u"music_loop.wav"), ERR_OK);
    EXPECT_EQ(music->Play(u"sounds/none.wav", false), ERR_FAIL);
    EXPECT_TRUE(music->IsOtherTrack(u"sounds/music_loop.wav", false)) << "nothing is loaded after a failure";
}

// m_fFrameRatio scales each step. At ratio 1, 0.25 per call reaches 1.0 after four calls; the
// extra calls stay there. At ratio 2, 0.3 steps by 0.6: 1.0 goes to 0.4, then clamps to 0.0.
// Fading in from silence starts the track; fading out leaves it playing at zero level.
TEST_F(MusicTest, FadesStepWithTheFrameAndStopAtTheirTarget) {
    CAudioObject* track = music->m_pMusic;
    world.m_pContext->m_fFrameRatio = 1.0;
    const f32 before = track->GetVolume();
    music->UpdateFade(0.25f);
    EXPECT_EQ(music->m_fFadeLevel, 0.0f);
    EXPECT_EQ(track->GetVolume(), before) << "at its target nothing changes";
    EXPECT_FALSE(track->IsPlaying());
    music->m_bFadingIn = 1;
    music->UpdateFade(0.25f);
    EXPECT_EQ(music->m_fFadeLevel, 0.25f);
    EXPECT_LT(track->GetVolume(), before);
    EXPECT_TRUE(track->IsPlaying()) << "an audible fade starts the music";
    for (int i = 0; i < 5; ++i) music->UpdateFade(0.25f);
    EXPECT_EQ(music->m_fFadeLevel, 1.0f);
    music->m_bFadingIn = 0;
    world.m_pContext->m_fFrameRatio = 2.0;
    music->UpdateFade(0.3f);
    EXPECT_FLOAT_EQ(music->m_fFadeLevel, 0.4f);
    music->UpdateFade(0.3f);
    EXPECT_EQ(music->m_fFadeLevel, 0.0f);
    EXPECT_TRUE(track->IsPlaying()) << "faded out, still playing";
    EXPECT_EQ(Peak(), 0);
}

// A configured track that does not exist fails the load, but the manager is kept. Rebuilding the
// parameters without a [MUSIC] section loads an empty manager whose music object is never created.
TEST_F(SoundsTest, AMissingTrackFailsTheMusicManager) {
    gameText = "[MUSIC]\nMUSIC_FILE_NAME = sounds/none.wav\n";
    UseData(0x42422, kSounds.Folder());
    EXPECT_EQ(world.LoadMusicManager(), ERR_FAIL);
    ASSERT_NE(world.m_pMusicManager, nullptr) << "the manager stays until the next load";
    gameText = "[OTHER]\n";
    UseData(0x42422, kSounds.Folder());
    EXPECT_EQ(world.LoadMusicManager(), ERR_OK) << "no track configured";
    EXPECT_FALSE(world.m_pMusicManager->m_pMusic->IsCreated());
}

}  // namespace
