#include "DemoManifest.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include <nlohmann/json.hpp>

#include "VaskUtils/AtomicFile.h"
#include "VaskUtils/UtilsString.h"

namespace {

// The design size, where the game's width and height scales are 1.
constexpr f32 kDisplayWidth = 1024.0f;
constexpr f32 kDisplayHeight = 768.0f;
constexpr f32 kFitLimit = 1.05f;
constexpr int kStep = 2;

// Pixels a point keeps from a change of colour in its picture, against
// texture filtering and rounding.
constexpr f32 kFlatRadius = 6.0f;

struct Box {
    f32 x0, y0, x1, y1;
};

// The pixels of a picture that are not its flat colour, counted over
// rectangles (a summed-area table of the content).
class CFlatness {
public:
    CFlatness(const ScenePicture& p) : m_nWidth(p.content[0]), m_nHeight(p.content[1]) {
        m_Sums.assign(std::size_t(m_nWidth + 1) * (m_nHeight + 1), 0);
        const u32 flat = 0xFF000000u | p.colour;
        for (u32 y = 0; y < m_nHeight; ++y) {
            for (u32 x = 0; x < m_nWidth; ++x) {
                const u32 other = p.canvas->At(x, y) != flat ? 1 : 0;
                Sum(x + 1, y + 1) = other + Sum(x, y + 1) + Sum(x + 1, y) - Sum(x, y);
            }
        }
    }
    // Whether every pixel from (x0, y0) to (x1, y1) (inclusive, may be
    // fractional) lies in the content and is the flat colour.
    bool Flat(f32 x0, f32 y0, f32 x1, f32 y1) const {
        if (x0 < 0 || y0 < 0 || x1 >= f32(m_nWidth) || y1 >= f32(m_nHeight)) return false;
        const u32 l = u32(x0), t = u32(y0), r = u32(x1) + 1, b = u32(y1) + 1;
        return Sum(r, b) - Sum(l, b) - Sum(r, t) + Sum(l, t) == 0;
    }

private:
    u32& Sum(u32 x, u32 y) { return m_Sums[std::size_t(y) * (m_nWidth + 1) + x]; }
    u32 Sum(u32 x, u32 y) const { return m_Sums[std::size_t(y) * (m_nWidth + 1) + x]; }

    u32 m_nWidth, m_nHeight;
    std::vector<u32> m_Sums;
};

// Where an object shows on the display: picture pixel p lands at scale x p +
// origin, moved by its position track anywhere from lo to hi.
struct Shown {
    u32 object;
    f32 scale[2];
    f32 origin[2];
    f32 lo[2], hi[2];
    Box extent;  // its picture over all of the motion
    Box core;    // where its picture is whatever the motion
};

// The menu scene's fitting at load: group B layers wider than the display
// are scaled by f about x 0 and their bottom (the largest y of their
// rectangles), vertices and position keys alike.
struct Fit {
    bool active = false;
    f32 f = 1.0f;
    f32 bottom = 0.0f;
    f32 X(f32 x) const { return active ? x * f : x; }
    f32 Y(f32 y) const { return active ? (y - f * bottom) * f : y; }
};

Fit GroupBFit(const Scene& scene) {
    Fit fit;
    bool any = false;
    f32 left = 0, right = 0;
    for (const MenuLayerRecord& layer : scene.release.menu.m_aLayers) {
        if (!layer.m_bGroupB) continue;
        const f32* r = scene.release.part.m_aObjects[layer.m_nObject].m_aRect;
        left = any ? std::min(left, r[0]) : r[0];
        right = any ? std::max(right, r[2]) : r[2];
        fit.bottom = any ? std::max(fit.bottom, r[3]) : r[3];
        any = true;
    }
    const f32 w = right - left;
    if (!any || !(w > kDisplayWidth)) return fit;
    fit.active = true;
    fit.f = w <= kFitLimit * kDisplayWidth ? 1.0f : kFitLimit * kDisplayWidth / w;
    return fit;
}

Shown Place(const Scene& scene, u32 index, f32 zoomFactor, const Fit& fit) {
    const SceneObject& object = scene.objects[index];
    const ScreenLayeredObject& record = scene.release.part.m_aObjects[index];
    // DrawAtViewPosition: zoom 1, offset 0; the layer is scaled by s and placed at position / s
    const f32 s = 1.0f + zoomFactor;
    const f32* q = object.quad;
    const f32 content[2] = {f32(object.picture.content[0]), f32(object.picture.content[1])};
    const f32 at0[2] = {fit.X(q[0]) * s + record.m_vPosition[0] / s, fit.Y(q[1]) * s + record.m_vPosition[1] / s};
    const f32 at1[2] = {fit.X(q[2]) * s + record.m_vPosition[0] / s, fit.Y(q[3]) * s + record.m_vPosition[1] / s};
    Shown shown{index, {}, {}, {0, 0}, {0, 0}, {}, {}};
    for (int k = 0; k < 2; ++k) {
        shown.scale[k] = (at1[k] - at0[k]) / content[k];
        shown.origin[k] = at0[k];
    }
    // the position track's keys are kept relative to its first frame, and fitted with the layer
    const std::vector<ValueFrame>& frames = object.tracks[MODIFIER_POSITION];
    for (const ValueFrame& frame : frames) {
        const f32 d[2] = {fit.X(frame.value[0] - frames[0].value[0]), fit.Y(frame.value[1] - frames[0].value[1])};
        for (int k = 0; k < 2; ++k) {
            shown.lo[k] = std::min(shown.lo[k], d[k]);
            shown.hi[k] = std::max(shown.hi[k], d[k]);
        }
    }
    shown.extent = {at0[0] + shown.lo[0], at0[1] + shown.lo[1], at1[0] + shown.hi[0], at1[1] + shown.hi[1]};
    shown.core = {at0[0] + shown.hi[0], at0[1] + shown.hi[1], at1[0] + shown.lo[0], at1[1] + shown.lo[1]};
    return shown;
}

// The scene's objects in drawing order: layers, then fixed records.
std::vector<Shown> DrawOrder(const Scene& scene) {
    const Fit fit = GroupBFit(scene);
    const Fit none;
    std::vector<Shown> order;
    for (const MenuLayerRecord& layer : scene.release.menu.m_aLayers)
        order.push_back(Place(scene, layer.m_nObject, layer.m_fZoomFactor, layer.m_bGroupB ? fit : none));
    for (const MenuFixedRecord& fixed : scene.release.menu.m_aFixed)
        order.push_back(Place(scene, fixed.m_nObject, 0.0f, none));
    return order;
}

f32 Inside(const Box& b, f32 x, f32 y) { return std::min({x - b.x0, b.x1 - x, y - b.y0, b.y1 - y}); }

f32 Outside(const Box& b, f32 x, f32 y) {
    const f32 dx = std::max({b.x0 - x, 0.0f, x - b.x1});
    const f32 dy = std::max({b.y0 - y, 0.0f, y - b.y1});
    return dx == 0.0f && dy == 0.0f ? -Inside(b, x, y) : std::sqrt(dx * dx + dy * dy);
}

// Whether the picture shows its flat colour around display point (x, y)
// wherever the motion puts it.
bool ShowsFlat(const Shown& shown, const CFlatness& flatness, f32 x, f32 y) {
    f32 from[2], to[2];
    const f32 p[2] = {x, y};
    for (int k = 0; k < 2; ++k) {
        const f32 a = (p[k] - shown.hi[k] - kFlatRadius - shown.origin[k]) / shown.scale[k];
        const f32 b = (p[k] - shown.lo[k] + kFlatRadius - shown.origin[k]) / shown.scale[k];
        from[k] = std::min(a, b);
        to[k] = std::max(a, b);
    }
    return flatness.Flat(from[0], from[1], to[0], to[1]);
}

// The display pixel of the picture's flat colour farthest from the
// picture's edges, the screen's edges and the objects drawn later; none when
// the best is nearer than the margin.
std::optional<std::pair<int, int>> FindPoint(const Scene& scene, const std::vector<Shown>& order, std::size_t at,
                                             f32 margin) {
    const Box screen{0.0f, 0.0f, kDisplayWidth, kDisplayHeight};
    const CFlatness flatness(scene.objects[order[at].object].picture);
    std::optional<std::pair<int, int>> best;
    f32 bestClearance = margin;
    for (int y = 0; y <= int(kDisplayHeight); y += kStep) {
        for (int x = 0; x <= int(kDisplayWidth); x += kStep) {
            f32 c = std::min(Inside(order[at].core, f32(x), f32(y)), Inside(screen, f32(x), f32(y)));
            for (std::size_t later = at + 1; later < order.size() && c >= bestClearance; ++later)
                c = std::min(c, Outside(order[later].extent, f32(x), f32(y)));
            if (c < bestClearance || (best && c == bestClearance) || !ShowsFlat(order[at], flatness, f32(x), f32(y)))
                continue;
            best = std::make_pair(x, y);
            bestClearance = c;
        }
    }
    return best;
}

std::string Hex(u32 colour) {
    char text[8];
    std::snprintf(text, sizeof text, "%06X", colour & 0xFFFFFFu);
    return text;
}

// A sliding level's solution of its first record as drags between the
// middles of board cells: "LEVEL.BOARD.drag-N-from" and "-to" in the level's
// units, placed as the board object is, with the colour the dragged piece
// shows there, and the level's "drags" listing them in order.
void AddSlidingDrags(const Scene& scene, nlohmann::json* points, nlohmann::json* level) {
    if (scene.solutions.empty() || scene.solutions[0].drags.empty()) return;
    const SlidingRecordPart& record = scene.release.sliding.m_aRecords[0];
    const u32 index = scene.release.sliding.m_nBoardObject;
    const Box board = Place(scene, index, 0.0f, Fit()).extent;
    const f32 cellWidth = (board.x1 - board.x0) / record.m_nColumns;
    const f32 cellHeight = (board.y1 - board.y0) / record.m_nRows;
    const SceneSolution& solution = scene.solutions[0];
    nlohmann::json drags = nlohmann::json::array();
    for (std::size_t i = 0; i < solution.drags.size(); ++i) {
        const SlidingDrag& drag = solution.drags[i];
        const std::string name = scene.name + "." + scene.objects[index].name + ".drag-" + std::to_string(i + 1);
        for (const auto& [end, cell] : {std::pair{"-from", drag.from}, std::pair{"-to", drag.to}}) {
            (*points)[name + end] = {{"x", std::lround(board.x0 + (f32(cell[0]) + 0.5f) * cellWidth)},
                                     {"y", std::lround(board.y0 + (f32(cell[1]) + 0.5f) * cellHeight)},
                                     {"colour", Hex(solution.colours[i])}};
        }
        drags.push_back({{"from", name + "-from"}, {"to", name + "-to"}});
    }
    (*level)["drags"] = drags;
}

// A level's objects at view (0, 0), each with the objects after it that
// show from the start (the scene draws them in object order). A match-three
// level's cells and a jigsaw level's pieces cover its board rectangle, where
// no object keeps a point.
void AddLevel(const Scene& scene, nlohmann::json* points, nlohmann::json* levels) {
    const Fit none;
    const std::vector<ScreenLayeredObject>& records = scene.release.part.m_aObjects;
    std::optional<Shown> cells;
    if (scene.kind == SceneKind::Match3Level) {
        const f32* r = records[scene.release.match3.m_nBoardObject].m_aRect;
        const Box board{r[0], r[1], r[2], r[3]};
        cells = Shown{scene.release.match3.m_nBoardObject, {1, 1}, {0, 0}, {0, 0}, {0, 0}, board, board};
    }
    if (scene.kind == SceneKind::JigsawLevel) {
        const f32* r = records[scene.release.jigsaw.m_nBoardObject].m_aRect;
        const Box board{r[0], r[1], r[2], r[3]};
        cells = Shown{scene.release.jigsaw.m_nBoardObject, {1, 1}, {0, 0}, {0, 0}, {0, 0}, board, board};
    }
    if (scene.kind == SceneKind::SlidingLevel) {
        // the pieces move over the board object's bounds
        const u32 index = scene.release.sliding.m_nBoardObject;
        const Box board = Place(scene, index, 0.0f, none).extent;
        cells = Shown{index, {1, 1}, {0, 0}, {0, 0}, {0, 0}, board, board};
    }
    nlohmann::json objects = nlohmann::json::object();
    for (std::size_t i = 0; i < scene.objects.size(); ++i) {
        std::vector<Shown> order = {Place(scene, static_cast<u32>(i), 0.0f, none)};
        for (std::size_t later = i + 1; later < scene.objects.size(); ++later) {
            if (records[later].m_nFlags & OBJECT_VISIBLE) order.push_back(Place(scene, static_cast<u32>(later), 0.0f, none));
        }
        if (cells) order.push_back(*cells);
        const SceneObject& object = scene.objects[i];
        nlohmann::json entry = {{"index", i}, {"kind", records[i].m_nKind}, {"key", records[i].m_nItemKey},
                                {"colour", Hex(object.picture.colour)}};
        // an object covered all over (until what covers it goes) has no point
        if (const auto point = FindPoint(scene, order, 0, MANIFEST_LEVEL_MARGIN)) {
            entry["x"] = point->first;
            entry["y"] = point->second;
            (*points)[scene.name + "." + object.name] = {
                {"x", point->first}, {"y", point->second}, {"colour", Hex(object.picture.colour)}};
        }
        objects[object.name] = entry;
    }
    (*levels)[scene.name] = {{"level", SceneLevelNumber(scene)}, {"objects", objects}};
    if (scene.kind == SceneKind::SlidingLevel) AddSlidingDrags(scene, points, &(*levels)[scene.name]);
}

// A menu scene's layer points and object indices; false with the message.
bool AddMenu(const Scene& scene, nlohmann::json* allPoints, nlohmann::json* allIndices, std::string* error);

}  // namespace

bool WriteManifest(const std::vector<Scene>& scenes, const std::string& outPath, std::string* error) {
    nlohmann::json points = nlohmann::json::object();
    nlohmann::json indices = nlohmann::json::object();
    nlohmann::json levels = nlohmann::json::object();
    for (const Scene& scene : scenes) {
        if (scene.kind == SceneKind::FindLevel || scene.kind == SceneKind::Match3Level ||
            scene.kind == SceneKind::ShootLevel || scene.kind == SceneKind::JigsawLevel ||
            scene.kind == SceneKind::SlidingLevel) {
            AddLevel(scene, &points, &levels);
            continue;
        }
        if (scene.kind != SceneKind::Menu) {
            *error = scene.screen + ": the manifest's points come from a menu scene and the levels";
            return false;
        }
        if (!AddMenu(scene, &points, &indices, error)) return false;
    }
    nlohmann::json manifest = {{"points", points}, {"objects", indices}};
    if (!levels.empty()) manifest["levels"] = levels;
    const std::string text = manifest.dump(2) + "\n";
    int failure = 0;
    if (Failed(WriteWholeFile(FromUtf8(outPath).c_str(), text.data(), text.size(), &failure))) {
        *error = "cannot write " + outPath + (failure ? std::string(": ") + std::strerror(failure) : std::string());
        return false;
    }
    return true;
}

namespace {

bool AddMenu(const Scene& scene, nlohmann::json* allPoints, nlohmann::json* allIndices, std::string* error) {
    nlohmann::json& points = *allPoints;
    const std::vector<Shown> order = DrawOrder(scene);
    // the fixed records are drawn over the layers, but are small marks without room for a point
    for (std::size_t i = 0; i < scene.release.menu.m_aLayers.size(); ++i) {
        const SceneObject& object = scene.objects[order[i].object];
        const Box& core = order[i].core;
        const f32 margin = std::min(MANIFEST_MARGIN, std::min(core.x1 - core.x0, core.y1 - core.y0) / 3.0f);
        const auto point = FindPoint(scene, order, i, margin);
        if (!point) {
            *error = scene.screen + ": " + object.name + ": no point " + std::to_string(int(margin)) +
                     " px inside its picture, on its flat colour and clear of the layers over it";
            return false;
        }
        points[object.name] = {{"x", point->first}, {"y", point->second}, {"colour", Hex(object.picture.colour)}};
    }
    nlohmann::json indices = nlohmann::json::object();
    for (std::size_t i = 0; i < scene.objects.size(); ++i) indices[scene.objects[i].name] = i;
    (*allIndices)[scene.screen] = indices;
    return true;
}

}  // namespace
