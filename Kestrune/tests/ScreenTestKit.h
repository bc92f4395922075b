#pragma once
// What the layered-screen tests share: a memory renderer whose objects note
// the matrix, colour and subset of every draw, and the release files and
// models of the menu scenes, the labels, the timer and the construction step,
// built with the format library's and the engine's writers.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Kestrune/game/GameData.h"
#include "KestruneFormats/ConstructFile.h"
#include "KestruneFormats/OverlayParts.h"
#include "KestruneFormats/ScreenRelease.h"
#include "MemoryRenderer.h"
#include "StreamBytes.h"
#include "ToolBoxTestKit.h"
#include "Vask3D/3DObjectModifier.h"
#include "Vask3D/3DObjectRaw.h"
#include "Vask3D/3DWorld.h"
#include "Vask3D/Math.h"
#include "Vask3D_ToolBox/ManagedWorld.h"
#include "VaskUtils/Packer.h"
#include "VaskUtils/Path.h"
#include "VaskUtils/UtilsString.h"

namespace overlaytest {

struct Draw {
    i32 subset;  // -1: the whole object
    f32 matrix[16];
    u32 colour;
};

class CRecordingObject : public memrender::CMemoryObject {
public:
    using memrender::CMemoryObject::CMemoryObject;
    void Render() override { Note(-1); }
    void RenderEx(u32 subset) override { Note(static_cast<i32>(subset)); }
    std::vector<Draw> m_Draws;

private:
    void Note(i32 subset) {
        Draw d{subset, {}, m_nColor};
        std::memcpy(d.matrix, m_pMatrix, sizeof(d.matrix));
        m_Draws.push_back(d);
    }
};

template <class Base>
class CRecordingEngineOf : public Base {
public:
    using Base::Base;

protected:
    C3DObject* NewObject() override { return new (std::nothrow) CRecordingObject(this->m_pContext); }
};
using CRecordingEngine = CRecordingEngineOf<memrender::CNamedTextureEngine>;

// A memory world with a game data block at the design size, ratios 1.
class ScreenWorld : public memrender::MemoryWorld<CRecordingEngine> {
public:
    ScreenWorld() : data(std::make_unique<GameData>()) {
        ctx->m_pGameData = data.get();
        ctx->m_nVirtualWidth = 1024;
        ctx->m_nVirtualHeight = 768;
        data->m_fVirtualWidth = 1024.0f;
        data->m_fVirtualHeight = 768.0f;
        data->m_fScreenRatioX = data->m_fScreenRatioY = data->m_fScreenRatio = data->m_fFontRatio = 1.0f;
        math.MatrixIdentity(data->m_mOverlayView);
        ctx->m_fFrameRatio = 1.0;
    }
    ~ScreenWorld() { ctx->m_pGameData = nullptr; }
    std::unique_ptr<GameData> data;
};

inline std::vector<Draw>& DrawsOf(C3DObject* object) { return static_cast<CRecordingObject*>(object)->m_Draws; }

// A raw data file as the game's build writes it: version 325 and the
// application name before the body.
inline std::string RawFile(const std::string& body) {
    std::string bytes = {char(325 & 0xFF), char(325 >> 8), 9, 0, 0, 0};
    bytes += std::string("Kestrune", 9);
    return bytes + body;
}

// An object at a drawing position whose rectangle in its own frame is rect.
inline ScreenLayeredObject Object(f32 x, f32 y, const std::vector<f32>& rect = {0, -10, 10, 0}) {
    ScreenLayeredObject o;
    o.m_nFlags = OBJECT_VISIBLE;
    o.m_vPosition[0] = o.m_vReference[0] = x;
    o.m_vPosition[1] = o.m_vReference[1] = y;
    for (u32 i = 0; i < 4; ++i) o.m_aRect[i] = rect[i];
    return o;
}

// The screen part of a release file: the objects, R records (tables with
// empty entries when present, else null) and the identity order.
inline ScreenPart Part(const std::vector<ScreenLayeredObject>& objects, u32 records = 0, bool present = true) {
    ScreenPart part;
    part.m_header.m_fBackgroundWidth = 1024.0f;
    part.m_header.m_fBackgroundHeight = 768.0f;
    part.m_header.m_nRecordCount = records;
    part.m_header.m_nObjectCount = static_cast<u32>(objects.size());
    part.m_aObjects = objects;
    for (u32 r = 0; r < records; ++r) {
        part.m_aRecordTables.push_back(present ? std::make_unique<ScreenEntryTable>(objects.size()) : nullptr);
    }
    for (u32 i = 0; i < objects.size(); ++i) part.m_aOrder.push_back(static_cast<u16>(i));
    return part;
}

inline std::string PartBytes(const ScreenPart& part, bool tables) {
    return vasktest::StreamBytes([&](CStream* s) { return Succeeded(WriteScreenPart(s, part, tables)); });
}

inline std::string MenuFile(const ScreenPart& part, const MenuScenePart& menu) {
    return RawFile(PartBytes(part, false) +
                   vasktest::StreamBytes([&](CStream* s) { return Succeeded(WriteMenuScenePart(s, menu)); }));
}

inline std::string LabelsFile(const ScreenPart& part, const std::vector<LabelRecord>& labels) {
    return RawFile(PartBytes(part, true) +
                   vasktest::StreamBytes([&](CStream* s) { return Succeeded(WriteLabelsPart(s, labels)); }));
}

inline std::string TimerFile(const ScreenPart& part, const TimerPart& timer) {
    return RawFile(PartBytes(part, false) +
                   vasktest::StreamBytes([&](CStream* s) { return Succeeded(WriteTimerPart(s, timer)); }));
}

inline std::string ConstructBytes(const ConstructFile& file) {
    return RawFile(vasktest::StreamBytes([&](CStream* s) { return Succeeded(WriteConstructFile(s, file)); }));
}

inline std::string TutoBytes() {
    u32 ids[TUTO_TABLE_COUNT];
    for (u32 i = 0; i < TUTO_TABLE_COUNT; ++i) ids[i] = 100 + i;
    return RawFile(vasktest::StreamBytes([&](CStream* s) { return Succeeded(WriteTutoTable(s, ids)); }));
}

// A ".3dx" model of one untextured quad per object, each of the object's
// rectangle in its own frame.
inline std::string ModelBytes(WorldContext* ctx, const std::vector<ScreenLayeredObject>& objects) {
    C3DObjectRaw raw(ctx);
    const u32 n = static_cast<u32>(objects.size());
    if (n && Failed(raw.AddMeshes(n, PRIMITIVE_TRIANGLE_LIST, CULL_NONE, 0, 0, 0, "quad"))) return "<failed>";
    for (u32 m = 0; m < n; ++m) {
        const f32* r = objects[m].m_aRect;
        const f32 corners[6][2] = {{r[0], r[1]}, {r[2], r[1]}, {r[0], r[3]}, {r[2], r[1]}, {r[2], r[3]}, {r[0], r[3]}};
        for (const auto& c : corners) {
            raw.AddVertex(m, c[0], c[1], 0.0f, 0xFFFFFFFFu, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0);
        }
    }
    if (n && Failed(raw.BuildIndices())) return "<failed>";
    return vasktest::StreamBytes(
        [&](CStream* s) { return Succeeded(raw.WriteStream(s, MODEL_POSITION | MODEL_DIFFUSE | MODEL_NORMAL)); });
}

// An animation file in which no object moves.
inline std::string StillAnimationBytes(u32 objects) {
    std::vector<C3DObjectModifier*> none(std::size_t(objects) * MODIFIER_TYPE_COUNT, nullptr);
    return vasktest::StreamBytes(
        [&](CStream* s) { return Succeeded(WriteAnimationStream(s, none.data(), objects)); });
}

// Pack entries of a screen's release file and models under the raw folder.
inline std::string ScreenEntries(WorldContext* ctx, const std::string& stem, const std::string& release,
                                 const std::vector<ScreenLayeredObject>& objects, bool collision) {
    const std::string prefix = "_raw.full.Win32/_" + stem;
    std::string entries = toolboxtest::PackEntry(prefix + ".raw", release) +
                          toolboxtest::PackEntry(prefix + ".obj.3dx", ModelBytes(ctx, objects)) +
                          toolboxtest::PackEntry(prefix + ".ani.3dx", StillAnimationBytes(u32(objects.size())));
    if (collision) entries += toolboxtest::PackEntry(prefix + ".col.3dx", ModelBytes(ctx, objects));
    return entries;
}

// The files of the construction step and the menu scenes of a game without
// levels: two scenes, labels with a companion, a two-object timer.
inline std::string GameScreenEntries(const std::string& constructRaw = ConstructBytes(ConstructFile{})) {
    CWorld world;
    WorldContext* ctx = world.m_pContext;
    const std::vector<ScreenLayeredObject> scene0 = {Object(0, 768, {0, -768, 1024, 0}),
                                                     Object(0, 768, {0, -300, 1500, 0}), Object(512, 200)};
    MenuScenePart menu0;
    menu0.m_aLayers = {{0, 0, 0, {}, 0.0f, 0.0f, 0.0f}, {1, 0, 1, {}, 0.1f, 0.5f, 0.0f}, {2, 1, 0, {}, 0.2f, 0.2f, 0.2f}};
    const std::vector<ScreenLayeredObject> scene1 = {Object(0, 768, {0, -768, 1024, 0}), Object(100, 100)};
    MenuScenePart menu1;
    menu1.m_aLayers = {{0, 0, 0, {}, 0.0f, 0.0f, 0.0f}, {1, 0, 0, {}, 0.5f, 1.0f, 1.0f}};
    const std::vector<ScreenLayeredObject> labels = {Object(0, 700), Object(900, 700), Object(400, 300)};
    ScreenPart labelsPart = Part(labels, 1);
    (*labelsPart.m_aRecordTables[0])[0].m_aList = {2};
    const std::vector<LabelRecord> labelRecords = {{0, 1, 120, 10, 20, 0, 1}, {1, 0, 120, 900, 20, 0, 3},
                                                   {2, 0, 0, 400, 300, 0, 2}};
    const std::vector<ScreenLayeredObject> timer = {Object(900, 40), Object(960, 40)};
    return ScreenEntries(ctx, "menu_0", MenuFile(Part(scene0), menu0), scene0, true) +
           ScreenEntries(ctx, "menu_1", MenuFile(Part(scene1), menu1), scene1, true) +
           ScreenEntries(ctx, "labels_0", LabelsFile(labelsPart, labelRecords), labels, false) +
           ScreenEntries(ctx, "timer_0", TimerFile(Part(timer), TimerPart{930, 40, 0, 16}), timer, false) +
           toolboxtest::PackEntry("_raw.full.Win32/_construct.raw", constructRaw) +
           toolboxtest::PackEntry("_raw.full.Win32/_menu_tuto.raw", TutoBytes());
}

// The translation a recorded matrix gives to the point (0, 0, 0).
inline std::vector<f32> Origin(const Draw& d) { return {d.matrix[12], d.matrix[13], d.matrix[14]}; }

// The archive at pak becomes the context's main pack archive.
inline void OpenMainArchive(WorldContext* ctx, const std::filesystem::path& pak) {
    ctx->m_MainPacker.m_pFile = OpenFile(FromUtf8(pak.string()).c_str(), "rb");
    ctx->m_MainPacker.m_nBaseOffset = 0;
    ctx->m_pfnPackerFindEntry = &PackerFindEntry;
}

inline void CloseMainArchive(WorldContext* ctx) {
    if (ctx->m_MainPacker.m_pFile) std::fclose(ctx->m_MainPacker.m_pFile);
    ctx->m_MainPacker.m_pFile = nullptr;
}

// A game world's recording memory engine and math, at 1024 x 768 with ratios
// 1 and a frame ratio of 1; resources read from the main archive, as the game
// reads them. Declared after the world and before the objects under test, so
// that it goes after them (their Release first) and before the world.
class RecordingGameRenderer {
public:
    explicit RecordingGameRenderer(CManagedWorld& world) : m_World(world), m_pContext(world.m_pContext) {
        m_pContext->m_pMath = &math;
        engine = new CRecordingEngine(m_pContext);
        world.m_p3DEngine = engine;
        m_pContext->m_nVirtualWidth = 1024;
        m_pContext->m_nVirtualHeight = 768;
        m_pContext->m_fFrameRatio = 1.0;
        world.m_nResourceMode = 0x42422;
        if (GameData* data = m_pContext->m_pGameData) {
            data->m_fScreenRatioX = data->m_fScreenRatioY = data->m_fScreenRatio = data->m_fFontRatio = 1.0f;
            math.MatrixIdentity(data->m_mLevelView);
        }
    }
    ~RecordingGameRenderer() {
        CloseMainArchive(m_pContext);
        m_pContext->m_pParamsGame = nullptr;
        engine->Unload();
        m_World.m_p3DEngine = nullptr;
        delete engine->m_pCamera;
        delete engine;
        m_pContext->m_pMath = nullptr;
    }
    RecordingGameRenderer(const RecordingGameRenderer&) = delete;
    RecordingGameRenderer& operator=(const RecordingGameRenderer&) = delete;

    CMath math;
    CRecordingEngine* engine = nullptr;

private:
    CManagedWorld& m_World;
    WorldContext* m_pContext;
};

}  // namespace overlaytest
