#pragma once
// The scene sources of kestrune-data: data/game/scenes/SCREEN.json, one per
// layered screen ("menu_N", "labels_0", "timer_0"; the file name is the
// screen's name and its prefix the kind). Coordinates are virtual pixels
// (1024 x 768 by default), y down. Unknown fields are refused, so a typo
// does not pass as a default.
//
// {
//   "background": [W, H],                    screen part's background size (1024, 768)
//   "visible": true,                         screen part's visible flag (true)
//   "objects": [                             object i = subset i of every model
//     { "name": "hills",                     unique within the scene
//       "picture": "menu/intro_hills.png",   the "file" of a recipe in data/pictures/
//                                            (its archive name, which the model names);
//                                            the recipe gives its size, its content (top
//                                            left) and the flat colour the manifest finds
//       "position": [x, y, z],               drawing position ([0, 0, 0])
//       "reference": [x, y, z],              picking position (the drawing position)
//       "quad": [l, t, r, b],                picture quad about the drawing position
//                                            ([0, 0, content w, content h]); the collision
//                                            quad is the same rectangle about the reference
//       "rect": [l, t, r, b],                the record's rectangle (the quad)
//       "parallax": [x, y],                  ([0, 0]; a menu layer's default too)
//       "flags": ["visible", ...],           visible unlocked tooltip_unlocked fading_in
//                                            fading_out negative interface (["visible"])
//       "kind": 0, "key": VALUE, "header": 0, "occluder": 0, "occluder2": 0, "kept": 0,
//       "mask": 0, "hint_size": 0, "tooltip": 0  (the other record fields, 0)
//       "animation": {                       value tracks, frames of a duration (1/30 s)
//         "position": [[30, 0, 0, 0], [30, 0, -4, 0]],   and x y z
//         "rotation": [[D, x, y, z], ...], "scale": [[D, s], ...], "alpha": [[D, a], ...],
//         "color": [[D, "AARRGGBB"], ...] } } ],
//   "order": ["name", ...],                  per-object order table (object order)
//   "records": [ { "name": {"state": 0, "list": [VALUE, ...]} } | null ],
//                                            labels only: record r's entries (objects not
//                                            named get state 0 and no list); null: no table
//   menu_N:   "layers": [{"object": "sky", "group_a": false, "group_b": false,
//                         "zoom": 0, "parallax": [x, y]}]   layer i must be object i
//             "fixed": [{"object": "emblem"}]
//   labels_0: "labels": [{"object": "left", "kind": 1, "margin": 120, "band": true,
//                         "anchor": [x, y, z]}]             kind 0 to 4; record 0 required
//   timer_0:  "text": {"position": [x, y], "size": 40}
//   level_N:  "level": {                     the level part (the kind's own part is not written)
//               "start": 0,                  start record
//               "exits": [{"object": "door", "level": 2}],   (a level by number or by its name)
//               "records": [{                record r of the screen part too
//                 "entries": {"name": {"state": 0, "list": [VALUE]}} | null,  its entry table
//                 "byte4": 0, "view_lock": 0, "bytes": [b12, b13, b14, b15], "kept": 0,
//                 "value": 0, "byte24": 0, "navigation_take": false,
//                 "waiting", "start", "time_out", "leave": VALUE or
//                            {"text": VALUE, "flag": false, "second": 0, "done": false},
//                 "waiting_sound", "time_out_sound": "snd:NAME" (none when left out),
//                 "background": "NAME.png", "music": NAME (a track of the sound list),
//                 "open": {"show", "hide", "lock", "unlock": [VALUE],
//                          "lock_tooltips", "unlock_tooltips": [VALUE]},
//                 "close": {"lock_tooltips", "unlock_tooltips", "unlock_params",
//                           "show", "hide", "lock", "unlock": [VALUE]},
//                 "ambient": [{"min": 30, "max": 90, "sound": "snd:NAME", "loop": true}],  up to 2
//                 "exit_sounds": ["snd:NAME" | null, ...] }] }                           one per exit
//             In the object lists obj:NAME is the object of this level (object | N << 8).
//
// A level named in data/game/construct.json (hall.json for its level "hall",
// of the kind "find-the-objects") is the find-the-objects level of that index:
// its files are "_level_N.*" with N its place in the construction's levels,
// and the scene adds its own part, a silhouette model "_level_N.sil.3dx" (one
// quad per object, its picture at its item size, centred on 0) and the start
// values of the blank profile. Objects there may give "item_size": [w, h]
// (their toolbar entry; the quad's size) and no "mask" (the masks below set it).
//   "level": { ...,
//     "find": {"switch": false,                the toolbar switch (it turns on the swing and the masks)
//              "swing_done": false,
//              "masks": ["NAME", ...]},        mask i is the alpha of object NAME's picture
//                                              (a picture of its own, its whole size on the quad:
//                                              row r is the picture's row r as the engine keeps
//                                              it, bottom first, 32 pixels a word, low bit first);
//                                              the other objects name an empty mask after them
//     "records": [{ ...,
//       "find": {                              the record's own part (navigation when left out)
//         "max_shown": 0, "random_groups": 0,  groups a random mode keeps (1 or more when one is random)
//         "first_mode": MODE,                  ("navigation")
//         "negative": {"objects": [obj:NAME], "record": -1, "level": -1, "mode": MODE or "again",
//                      "text": ENTRY},         what a negative object's click does ("again")
//         "interface": [obj:NAME],
//         "modes": {"extra" | "hidden" | "collection" | "bonus": {
//             "burst": 0, "sparkle": 0,         effect indices
//             "start": ENTRY, "end": ENTRY, "random": false,
//             "timer": SECONDS,                 time attack's extra seconds (none when left out)
//             "flashlight": false, "byte8": 0, "any": false (kind-8 objects can be taken),
//             "next": {"record": -1, "level": -1},  a level by number or by name
//             "next_mode": MODE,                ("navigation")
//             "lock_tooltips": [N], "unlock_tooltips": [N],
//             "list": ["NAME", ...] }},         the objects to find (all of the mode's kind with
//                                              state 0 when left out)
//         "no_effect": ["NAME"], "sparkle": ["NAME"],
//         "companions": {"NAME": ["NAME", ...]},
//         "any": {"sound": "snd:NAME", "sparkle": 0, "burst": 0},
//         "quiz": {"question": VALUE, "layout": 1, "answers": [{"text": VALUE, "correct": false,
//                  "right": OUTCOME, "wrong": OUTCOME}]},      up to 4; the right outcome's lists
//                                              only when correct
//         "found_sounds", "list_sounds": {"extra" | "hidden" | "collection" | "bonus": "snd:NAME"},
//         "zoom": 0.0 }}]}                     the record's extra zoom (external "ZOOM_RATIO")
//   "start": {"records": [{"objective": ENTRY, "leave_objective": ENTRY,
//                          "modes": {"hidden": ENTRY, ...}}]}   the blank profile's values
//   MODE: "extra", "hidden", "collection", "bonus", "navigation" or "quiz".
//   OUTCOME: {"text": VALUE, "close_ups": [N], "show", "hide", "lock", "unlock": [obj:NAME],
//             "unlock_params": [N], "record": -1, "level": -1, "sound": "snd:NAME"}
//   ENTRY: a text VALUE, or {"text": VALUE, "flag": false, "second": 0, "done": false};
//          -1 or null is none.
//   A mode's timer goes to the external parameters as "TIME_ATTACK"
//   "LEVEL_I_PARAM_J_EXTRA_SECONDS_ON_XO" (HO, CO, BO; I and J from 1), which
//   the game reads over the file's value (`kestrune-data external`).
// }
//
// A level of the kind "match-three", "shoot", "jigsaw" or "sliding" in data/game/construct.json
// is likewise the level of that index ("_level_N.*"), the kind's own part
// after the level part; every record gives its own part.
//   match-three: "level": { ...,
//     "match_three": {"frame": "NAME", "board": "NAME",   the frame's and the board's objects
//                     "counter": [x, y]},                 the counter, in board coordinates
//     "records": [{ ...,
//       "match_three": {
//         "atlas": [columns, rows],            the pictures of the tiles texture
//         "board": [columns, rows],            at least 4 x 4
//         "kinds": 4,                          3 or more, the pictures 0 to kinds - 1 of the atlas
//         "first_kind": 0,                     (0; the only first kind written)
//         "modes": ["rotate", "one_cell", "swap"],   ([]; both rotate and swap start in swap)
//         "selected_colour": "AARRGGBB",       ("FFFFFFFF")
//         "texture": "NAME.png",               the tiles texture (the one made at start when left out)
//         "show_board": false, "hint_particle": 0, "hint_delay": 0.0 (frames),
//         "next": {"record": -1, "level": -1}, where the goal leads (a level by number or by name)
//         "points": 0, "goal": N,              points a cell, the score to reach
//         "help_number": 0, "popup_seconds": 0.0,
//         "release_sound", "goal_sound", "match_sound": "snd:NAME" (none when left out),
//         "hint_reward": 0 }}]}
//   shoot: "level": { ...,
//     "shoot": {"targets": [{"object": "NAME", "enabled": true}],   at most 255; the object's
//                                              hint_size above 0 (its radius in a wave's spacing)
//               "counter": [x, y]},
//     "records": [{ ...,
//       "shoot": {
//         "grid": {"columns": 3, "rows": 2, "offset_y": 0.0},   (no grid when left out)
//         "texture": "NAME.png",               (the targets keep theirs when left out)
//         "delay": [min, max], "stay": [min, max],   whole seconds between waves, shown ([0, 0])
//         "max_wave": 2,                       2 or more (a wave draws fewer targets than this)
//         "next": {"record": -1, "level": -1},
//         "goal": N, "solve_points": 0, "lose_score": 0, "solve_popup_time": 0.0,
//         "release_sound", "miss_sound", "goal_sound": "snd:NAME",
//         "types": [{"escape": 0, "hit": 0, "effect": 0, "hit_sound": "snd:NAME",
//                    "appear": SECONDS, "leave": SECONDS,   both above 0
//                    "help": ENTRY, "picture": 0}],        the target shown on its help page
//                                              (target 0); 1 to 255 types
//         "target_types": [0, ...],            one type index per target, below the types (all 0)
//         "lose": ENTRY, "hint_reward": 0 }}]}
//   jigsaw: "level": { ...,
//     "jigsaw": {"frame": "NAME", "board": "NAME"},   the frame's and the board's objects
//     "records": [{ ...,
//       "jigsaw": {
//         "board": [columns, rows],            at least 1 x 1: the board object's picture cut into
//                                              columns x rows pieces
//         "hidden_columns": [N], "hidden_rows": [N],   left out of the end panel's picture ([])
//         "hidden_pieces": [N],                positions (row x columns + column) left out ([])
//         "gap": N,                            the piece that is the gap (none when left out or null)
//         "modes": ["drag", "horizontal", "vertical", "line_turn", "swap", "turn", "flip"],
//                                              ([]: not scrambled); with modes the board must allow
//                                              a move: drag with a gap and horizontal or vertical
//                                              room, line_turn with a line of two, swap two pieces,
//                                              turn or flip a piece that is not the gap
//         "scramble_moves": 0,                 random moves a pass, at least 1 with modes
//         "selected_colour": "AARRGGBB",       ("FFFFFFFF")
//         "texture": "NAME.png", "back_texture": "NAME.png",   the picture (the one made at start
//                                              when left out) and its back, shown by flipped pieces
//         "show_board": false,
//         "next": {"record": -1, "level": -1}, where the solved puzzle leads
//         "move_sound", "solved_sound": "snd:NAME" (none when left out),
//         "hint_reward": 0 }}]}
//   sliding: "level": { ...,
//     "sliding": {"board": "NAME",             the board's object: its bounds are the board
//                 "picture_texture": 0},       the scene model's texture the board frame shows (0)
//     "records": [{ ...,
//       "sliding": {
//         "picture": [columns, rows],          the tile picture's cells, 1 to 64 a side
//         "picture_cells": [1, ...],           (all 1) row by row; 0: that picture cell has no tile
//         "board": [columns, rows],            1 to 64 a side
//         "shapes": [{"cells": [[dc, dr], ...],   offsets from the anchor, at least one
//                     "axes": ["horizontal", "vertical"]}],   ([]: the piece never moves)
//         "pieces": [{"shape": 0, "at": [c, r],   the anchor in the start layout
//                     "help_at": [c, r],       in the help layout (as "at")
//                     "tiles": [t, ...],       one picture cell per shape cell (the picture
//                                              cell under each cell at the start)
//                     "key": false}],          exactly one key piece
//         "goals": [[c, r], ...],              at least one: the cells the key piece must cover
//         "exit": "first_row",                 where the key glides out: first_row, last_row,
//         "help_exit": "last_column",          first_column or last_column (help: as "exit")
//         "texture": "NAME.png",               the tile picture (none when left out)
//         "solution": [{"from": [c, r], "to": [c, r]}],   drags that solve the start layout,
//                                              each from the middle of a piece's cell along its
//                                              axis (none when left out; needs the texture)
//         "next": {"record": -1, "level": -1},
//         "move_sound", "solved_sound": "snd:NAME",
//         "hint_reward": 0 }}]}
//   Pieces may not leave the board or lie on each other in either layout.
//
// A close-up named in data/game/construct.json (chest.json for its close-up
// "chest") is the close-up of that index: its files are "_tooltip_N.*" with
// N its place in the construction's close-ups, its one record is written
// with its entry table, and an inventory close-up gives the start values of
// the blank profile. In its lists obj:NAME is an object of the close-up
// (0x8000 | N << 8 | object), and LEVEL_OBJECT one of a level.
//   "close_up": {
//     "locked": false, "state": "closed",     or "open", "opening", "closing"
//     "slide_width": 300,                      (0)
//     "sound": "snd:NAME",                     open/close sound (none when left out)
//     "entries": {"name": {"state": 0, "list": [VALUE]}},  the record's table (all 0)
//     "targets": [{"object": "NAME" | null, "keys": [KEY, KEY2] | LEVEL_OBJECT,
//                  inventory: "accepts": [LEVEL_OBJECT | item id], "uses": 1,
//                             "use_text", "wrong_text", "last_use_text": VALUE,
//                             "use_sound", "wrong_sound": "snd:NAME"
//                  simple:    "text": VALUE}],
//     inventory: "records": [{"watch": [target index], "text": VALUE, "sound": "snd:NAME",
//                             "unlock_params": [VALUE], "show", "hide", "lock", "unlock": [REF]}]
//     simple:    "completion": {"text": VALUE, "sound": "snd:NAME", "unlock_params": [VALUE],
//                               "show", "hide", "lock", "unlock": [REF]} }
//   "start": {"records": [{"armed": 1}]}      inventory: each action record's armed value (0)
//   LEVEL_OBJECT: {"level": NAME or N, "object": NAME}: an object of a level's
//                 source, as keys (level, object), an item (level << 16 | object)
//                 or a reference (level << 8 | object).
//   REF: obj:NAME, LEVEL_OBJECT or a number.
// VALUE: a number, "obj:NAME" (an object's index), "snd:NAME" (the sound's
// place in data/sounds/sounds.list, with or without ".wav"; 0 the click) or
// "str:N" (a string number that every data/strings/*.txt holds).
#include <array>
#include <functional>
#include <string>
#include <vector>

#include <map>
#include <memory>

#include "ModelDescription.h"
#include "PictureCanvas.h"
#include "SceneFiles.h"
#include "SlidingSolution.h"
#include "Vask3D/3DObjectModifier.h"

// What a picture recipe tells the scenes.
struct ScenePicture {
    std::string texture;  // the archive name the model's mesh names
    u32 size[2] = {};
    u32 content[2] = {};
    u32 colour = 0;  // 0xRRGGBB of the flat interior
    std::shared_ptr<const vasktool::Canvas> canvas;  // the drawn picture
};

struct SceneObject {
    std::string name;
    ScenePicture picture;
    f32 quad[4] = {};  // about the drawing position
    f32 itemSize[2] = {};  // a find-the-objects level's toolbar entry
    // Value tracks by modifier type (scale .. color); empty where none.
    std::array<std::vector<ValueFrame>, MODIFIER_VERTEX_POSITION> tracks;
};

// The blank profile's values of one record of a find-the-objects level.
struct SceneStartRecord {
    RecordEntry objective;
    RecordEntry leaveObjective;
    RecordEntry modes[ZUB_MODE_ENTRY_COUNT];
};

// A sliding level record's solution ("solution") and, per drag, the colour
// 0xRRGGBB the dragged piece shows at the middle of its first cell.
struct SceneSolution {
    std::vector<SlidingDrag> drags;
    std::vector<u32> colours;
};

struct Scene {
    std::string screen;  // "menu_0", "level_0"
    std::string name;    // the source's name: the screen, or the construction's level name
    SceneKind kind = SceneKind::Menu;
    SceneRelease release;
    std::vector<SceneObject> objects;  // beside release.part.m_aObjects, in the same order
    std::vector<f32> extraZoom;        // per record of a find-the-objects level
    std::vector<SceneStartRecord> start;  // per record of a find-the-objects level
    std::vector<u16> armed;              // per action record of an inventory close-up
    std::vector<SceneSolution> solutions;  // per record of a sliding level
};

// The level number of a "level_N" screen, the close-up number of a "tooltip_N" one.
u32 SceneLevelNumber(const Scene& scene);

// The data folder's sources that the scenes name, read once.
struct SceneSources {
    std::string dataDir;                     // data/
    std::map<std::string, std::string> recipes;  // picture "file" -> its recipe's path
    std::vector<std::string> sounds;         // data/sounds/sounds.list names
    std::vector<std::string> languages;      // data/strings/*.txt paths
    std::vector<std::size_t> stringCounts;   // [strings] entries of each
    // data/game/construct.json's levels in order, when there is one
    std::vector<std::string> levelNames;
    std::vector<u32> levelTypes;
    std::vector<std::string> tooltipNames;  // and its close-ups
    std::vector<u32> tooltipTypes;
};

// Reads the sound list and the string sources under dataDir; false with a
// message naming the file.
bool LoadSceneSources(const std::string& dataDir, SceneSources* sources, std::string* error);

// Reads and checks a scene source; false with "PATH: FIELD: problem" (or the
// recipe's path and field for a faulty recipe).
bool LoadScene(const std::string& path, const SceneSources& sources, Scene* scene, std::string* error);

// Loads the scene of each find-the-objects level of the construction source,
// in level order, and hands it to `each` with its level number (from 0);
// false with the first message (a scene's, or what `each` put in *error
// when it answered false).
bool ForEachFindLevelScene(const SceneSources& sources, const std::function<bool(u32, const Scene&)>& each,
                           std::string* error);
// The same for the sliding levels.
bool ForEachSlidingLevelScene(const SceneSources& sources, const std::function<bool(u32, const Scene&)>& each,
                              std::string* error);
// The same for the inventory close-ups, with their close-up numbers.
bool ForEachInventoryTooltipScene(const SceneSources& sources, const std::function<bool(u32, const Scene&)>& each,
                                  std::string* error);
