#include "SceneFiles.h"

bool SceneKindOf(const std::string& screen, SceneKind* kind) {
    const std::string menu = "menu_";
    if (screen.rfind(menu, 0) == 0 && screen.size() > menu.size() && screen.size() <= menu.size() + 4 &&
        screen.find_first_not_of("0123456789", menu.size()) == std::string::npos) {
        *kind = SceneKind::Menu;
        return true;
    }
    if (screen == "labels_0" || screen == "timer_0") {
        *kind = screen[0] == 'l' ? SceneKind::Labels : SceneKind::Timer;
        return true;
    }
    return false;
}

bool WriteSceneRelease(CStream* stream, SceneKind kind, const SceneRelease& release) {
    if (Failed(WriteScreenPart(stream, release.part, HasRecordTables(kind)))) return false;
    switch (kind) {
        case SceneKind::Menu: return Succeeded(WriteMenuScenePart(stream, release.menu));
        case SceneKind::Labels: return Succeeded(WriteLabelsPart(stream, release.labels));
        case SceneKind::Timer: return Succeeded(WriteTimerPart(stream, release.timer));
    }
    return false;
}

bool ReadSceneRelease(CStream* stream, SceneKind kind, SceneRelease* release, std::string* problem) {
    ScreenPart& part = release->part;
    if (Failed(ReadScreenPartHeader(stream, &part.m_header))) {
        *problem = "a damaged screen part";
        return false;
    }
    const u32 records = part.m_header.m_nRecordCount;
    if (kind != SceneKind::Labels && records != 0) {
        *problem = std::to_string(records) + " records where the screen keeps none";
        return false;
    }
    if (kind == SceneKind::Labels && records == 0) {
        *problem = "no record 0 for the labels' companions";
        return false;
    }
    if (HasRecordTables(kind)) part.m_aRecordTables.resize(records);
    if (Failed(ReadScreenPartBody(stream, HasRecordTables(kind), &part))) {
        *problem = "a damaged screen part";
        return false;
    }
    const u32 objects = part.m_header.m_nObjectCount;
    bool ok = false;
    switch (kind) {
        case SceneKind::Menu: ok = Succeeded(ReadMenuScenePart(stream, objects, &release->menu)); break;
        case SceneKind::Labels: ok = Succeeded(ReadLabelsPart(stream, objects, &release->labels)); break;
        case SceneKind::Timer: ok = Succeeded(ReadTimerPart(stream, &release->timer)); break;
    }
    if (!ok) {
        *problem = kind == SceneKind::Menu ? "a damaged menu part" : kind == SceneKind::Labels ? "a damaged labels part" : "a damaged timer part";
        return false;
    }
    if (kind == SceneKind::Labels && !part.m_aRecordTables[0]) {
        *problem = "record 0 has no entry table for the labels' companions";
        return false;
    }
    u8 extra = 0;
    if (stream->Read(&extra, 1, 1)) {
        *problem = "bytes after the " + std::string(kind == SceneKind::Menu ? "menu" : kind == SceneKind::Labels ? "labels" : "timer") + " part";
        return false;
    }
    return true;
}
