#pragma once
// A find-the-objects level of N objects and R records made in memory: its
// release file is built by the format library's writers (screen part, level
// part, the scene's part) and read by the scene, in the level kit's world
// (memory renderer, fixed random seed, level requests and objectives noted).
#include <memory>
#include <string>
#include <vector>

#include "Kestrune/levels/findobjects/ScreenLayeredLevelZub.h"
#include "KestruneFormats/ZubPart.h"
#include "LevelTestKit.h"

namespace zubtest {

// Everything the release file of a level holds, for the tests to edit before
// it is written.
struct ZubLevel {
    std::vector<ScreenLayeredObject> objects;
    // One entry table per record (N entries each); a record whose flag in
    // hasTable is false has none in the file.
    std::vector<ScreenEntryTable> tables;
    std::vector<bool> hasTable;
    LevelPart level;
    ZubPart zub;

    u32 ObjectCount() const { return static_cast<u32>(objects.size()); }
    u32 RecordCount() const { return static_cast<u32>(zub.m_aRecords.size()); }
    ZubRecordPart& Record(u32 r) { return zub.m_aRecords[r]; }
};

// N visible, unlocked hidden objects (kind 1, item key = index) in a row, and
// R records that start in the hidden mode and go on to navigation, with
// per-object tables of N zeros and item sizes of 32 x 32.
inline ZubLevel MakeZubLevel(u32 objects, u32 records) {
    ZubLevel l;
    for (u32 i = 0; i < objects; ++i) {
        ScreenLayeredObject o = overlaytest::Object(20.0f * static_cast<f32>(i), 20.0f);
        o.m_nKind = OBJECT_KIND_HIDDEN;
        o.m_nItemKey = i;
        o.m_nFlags = OBJECT_VISIBLE | OBJECT_UNLOCKED;
        l.objects.push_back(o);
    }
    l.tables.assign(records, ScreenEntryTable(objects));
    l.hasTable.assign(records, true);
    l.level.m_aRecords.resize(records);
    l.zub.m_aRecords.resize(records);
    for (ZubRecordPart& r : l.zub.m_aRecords) {
        r.m_nFirstMode = ZUB_MODE_HIDDEN;
        r.m_aNoEffect.assign(objects, 0);
        r.m_aSparkle.assign(objects, 0);
        r.m_aCompanions.assign(objects, ZubCompanionsData{});
    }
    l.zub.m_trailer.m_aItemSizes.assign(objects, ZubItemSize{32.0f, 32.0f});
    return l;
}

// The screen part of the level.
inline ScreenPart ScreenPartOf(const ZubLevel& l) {
    ScreenPart part = overlaytest::Part(l.objects, l.RecordCount());
    for (u32 r = 0; r < l.RecordCount(); ++r) {
        part.m_aRecordTables[r] =
            r < l.hasTable.size() && !l.hasTable[r] ? nullptr : std::make_unique<ScreenEntryTable>(l.tables[r]);
    }
    return part;
}

// The screen, level and scene parts' bytes: the body of "%s_level_%d.raw".
inline std::string ZubScreenBytes(const ZubLevel& l) {
    return overlaytest::PartBytes(ScreenPartOf(l), true) +
           vasktest::StreamBytes([&](CStream* s) { return Succeeded(WriteLevelPart(s, l.level)); });
}
inline std::string ZubBytes(const ZubLevel& l) {
    return ZubScreenBytes(l) + vasktest::StreamBytes([&](CStream* s) {
               return Succeeded(WriteZubPart(s, l.RecordCount(), l.ObjectCount(), l.zub));
           });
}

// Draws with their subset and colour (alpha in the top byte).
struct Drawn {
    i32 subset;
    u32 colour;
};

// A memory object that notes each draw.
class CNotingObject : public memrender::CMemoryObject {
public:
    using memrender::CMemoryObject::CMemoryObject;
    void Render() override { m_Notes.push_back({-1, m_nColor}); }
    void RenderEx(u32 subset) override { m_Notes.push_back({static_cast<i32>(subset), m_nColor}); }
    std::vector<Drawn> m_Notes;
};

// The scene with the quiz layout and the sparkles' restarts counted (each
// still runs the scene's own).
class TestZub : public ScreenLayeredLevelZub {
public:
    using ScreenLayeredLevelZub::ScreenLayeredLevelZub;
    void ZubLayoutQuiz() override {
        ++quizLayouts;
        ScreenLayeredLevelZub::ZubLayoutQuiz();
    }
    void ZubStartSparkles() override {
        ++sparkleStarts;
        ScreenLayeredLevelZub::ZubStartSparkles();
    }
    u32 quizLayouts = 0;
    u32 sparkleStarts = 0;
};

// The level kit's world with one find-the-objects level (index 0 unless
// levels were added before), made current.
struct ZubFixture : leveltest::LevelFixture {
    TestZub* zub = nullptr;

    // ERR_FAIL when Init or the release data fail; the scene stays in the
    // world either way, so that Release can be tested on what was read.
    Result BuildBytes(const std::string& bytes) {
        auto made = std::make_unique<TestZub>(ctx, static_cast<u32>(world.m_ppLevels.size()));
        zub = made.get();
        world.m_ppLevels.push_back(std::move(made));
        world.m_nCurrentLevel = static_cast<i32>(zub->m_nIndex);
        if (Failed(zub->Init())) return ERR_FAIL;
        leveltest::ReadStream in(bytes);
        return zub->ReadReleaseData(&in.stream);
    }
    Result BuildZub(const ZubLevel& l) { return BuildBytes(ZubBytes(l)); }

    ZubRecord& Record(u32 r) const { return *zub->GetZubRecord(r); }
};

}  // namespace zubtest
