#pragma once
// The files of the game's layered scenes in its raw folder: "_SCREEN.raw"
// (the raw header, the screen part, the kind's part), "_SCREEN.obj.3dx",
// "_SCREEN.ani.3dx" and, for the menu scenes, the levels and the close-ups,
// "_SCREEN.col.3dx". Read here
// as the game reads them, for kestrune-data's scenes (the read-back) and
// check.
#include <string>
#include <vector>

#include "KestruneFormats/JigsawPart.h"
#include "KestruneFormats/LevelPart.h"
#include "KestruneFormats/Match3Part.h"
#include "KestruneFormats/OverlayParts.h"
#include "KestruneFormats/ScreenRelease.h"
#include "KestruneFormats/ShootPart.h"
#include "KestruneFormats/SlidingPart.h"
#include "KestruneFormats/TooltipPart.h"
#include "KestruneFormats/ZubPart.h"

// Level: the level part alone (a "level_N" source); FindLevel: a
// find-the-objects level, its own part after the level part; Match3Level,
// ShootLevel, JigsawLevel, SlidingLevel: a match-three, a shoot, a jigsaw or a sliding-block level,
// likewise; InventoryTooltip, SimpleTooltip: a close-up ("tooltip_N"), the close-up
// part and its kind's part.
enum class SceneKind {
    Menu,
    Labels,
    Timer,
    Level,
    FindLevel,
    Match3Level,
    ShootLevel,
    JigsawLevel,
    InventoryTooltip,
    SimpleTooltip,
    SlidingLevel,
};

// The scenes the game loads.
inline const std::vector<std::string>& GameScenes() {
    static const std::vector<std::string> kScenes = {"menu_0", "menu_1", "labels_0", "timer_0"};
    return kScenes;
}

// The kind of a screen name: "menu_N", "labels_0", "timer_0", "level_N"; false for others.
bool SceneKindOf(const std::string& screen, SceneKind* kind);

// Whether the kind keeps entry tables for its records (the labels: record 0
// lists each label's companions; a level: its records' object entries; a
// close-up: its one record's), and whether it ships a collision model.
inline bool IsLevel(SceneKind kind) {
    return kind == SceneKind::Level || kind == SceneKind::FindLevel || kind == SceneKind::Match3Level ||
           kind == SceneKind::ShootLevel || kind == SceneKind::JigsawLevel || kind == SceneKind::SlidingLevel;
}
inline bool IsTooltip(SceneKind kind) {
    return kind == SceneKind::InventoryTooltip || kind == SceneKind::SimpleTooltip;
}
inline bool HasRecordTables(SceneKind kind) { return kind == SceneKind::Labels || IsLevel(kind) || IsTooltip(kind); }
inline bool HasCollisionModel(SceneKind kind) { return kind == SceneKind::Menu || IsLevel(kind) || IsTooltip(kind); }
inline bool HasSilhouette(SceneKind kind) { return kind == SceneKind::FindLevel; }

// What a release file holds after its raw header.
struct SceneRelease {
    ScreenPart part;
    MenuScenePart menu;
    std::vector<LabelRecord> labels;
    TimerPart timer;
    LevelPart level;  // the level part; a plain level writes no kind's part after it
    ZubPart zub;      // a find-the-objects level's own part
    Match3Part match3;  // a match-three level's
    ShootPart shoot;    // a shoot level's
    SlidingPart sliding;  // a sliding-block level's
    JigsawPart jigsaw;  // a jigsaw level's
    TooltipPart tooltip;              // a close-up's part
    TooltipInventoryPart inventory;   // and its kind's
    TooltipSimplePart simple;
};

// Writes the body (after the raw header); false when a write fails.
bool WriteSceneRelease(CStream* stream, SceneKind kind, const SceneRelease& release);

// Reads the body as the game does, and the record rules of the kind (menus
// and the timer without records, the labels with record 0 and its table, a
// level with its start record, a find-the-objects level with the entry
// tables, objects and masks its part names, a close-up with its one record
// and its table);
// false with the problem.
bool ReadSceneRelease(CStream* stream, SceneKind kind, SceneRelease* release, std::string* problem);

// "_SCREEN.raw", "_SCREEN.obj.3dx" ...
inline std::string SceneFileName(const std::string& screen, const char* suffix) { return "_" + screen + suffix; }
