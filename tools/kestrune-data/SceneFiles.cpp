/*
 * Maps screen names to scene kinds, and writes and reads one scene's release data. That data is a
 * screen part, with record tables only for kinds that keep them, followed by the parts its kind
 * adds; every level kind puts a level part first. Writing and reading follow the same order for
 * each kind. Reading also checks the header's record count, the record tables that labels and
 * close-ups need, and that nothing follows the last part. Failures return false, and a read
 * failure also gives a short problem text.
 */
#include "SceneFiles.h"

namespace {

// Names a kind in read problems, as in "a damaged match-three part". A kind value outside the
// switch gets the fallback "kind's".
std::string PartName(SceneKind kind) {
    switch (kind) {
        case SceneKind::Menu: return "menu";
        case SceneKind::Labels: return "labels";
        case SceneKind::Timer: return "timer";
        case SceneKind::Level: return "level";
        case SceneKind::FindLevel: return "find-the-objects";
        case SceneKind::Match3Level: return "match-three";
        case SceneKind::ShootLevel: return "shoot";
        case SceneKind::SlidingLevel: return "sliding";
        case SceneKind::JigsawLevel: return "jigsaw";
        case SceneKind::InventoryTooltip: return "inventory close-up";
        case SceneKind::SimpleTooltip: return "simple close-up";
    }
    return "kind's";
}

}  // namespace

// Only four kinds come from a name. These are "menu_" with 1 to 4 digits (menu_7, menu_0012),
// "level_" with 1 to 3 digits (level_105, but not level_1000 or a bare level_), and exactly
// "labels_0" or "timer_0". Any other name returns false and leaves *kind untouched.
bool SceneKindOf(const std::string& screen, SceneKind* kind) {
    const std::string menu = "menu_";
    // rfind from position 0 can only match at the start, so this is a prefix test.
    if (screen.rfind(menu, 0) == 0 && screen.size() > menu.size() && screen.size() <= menu.size() + 4 &&
        screen.find_first_not_of("0123456789", menu.size()) == std::string::npos) {
        *kind = SceneKind::Menu;
        return true;
    }
    const std::string level = "level_";
    if (screen.rfind(level, 0) == 0 && screen.size() > level.size() && screen.size() <= level.size() + 3 &&
        screen.find_first_not_of("0123456789", level.size()) == std::string::npos) {
        *kind = SceneKind::Level;
        return true;
    }
    if (screen == "labels_0" || screen == "timer_0") {
        *kind = screen[0] == 'l' ? SceneKind::Labels : SceneKind::Timer;
        return true;
    }
    return false;
}

// Writes the screen part, with record tables only where HasRecordTables allows, then the kind's
// own parts. Each level kind follows its level part with its game part, sized by the record and
// object counts in the screen part's header.
bool WriteSceneRelease(CStream* stream, SceneKind kind, const SceneRelease& release) {
    if (Failed(WriteScreenPart(stream, release.part, HasRecordTables(kind)))) return false;
    switch (kind) {
        case SceneKind::Menu: return Succeeded(WriteMenuScenePart(stream, release.menu));
        case SceneKind::Labels: return Succeeded(WriteLabelsPart(stream, release.labels));
        case SceneKind::Timer: return Succeeded(WriteTimerPart(stream, release.timer));
        case SceneKind::Level: return Succeeded(WriteLevelPart(stream, release.level));
        case SceneKind::FindLevel: {
            const u32 records = release.part.m_header.m_nRecordCount;
            const u32 objects = release.part.m_header.m_nObjectCount;
            return Succeeded(WriteLevelPart(stream, release.level)) &&
                   Succeeded(WriteZubPart(stream, records, objects, release.zub));
        }
        case SceneKind::Match3Level:
        case SceneKind::ShootLevel: {
            const u32 records = release.part.m_header.m_nRecordCount;
            const u32 objects = release.part.m_header.m_nObjectCount;
            if (Failed(WriteLevelPart(stream, release.level))) return false;
            return kind == SceneKind::Match3Level ? Succeeded(WriteMatch3Part(stream, records, objects, release.match3))
                                                  : Succeeded(WriteShootPart(stream, records, objects, release.shoot));
        }
        case SceneKind::SlidingLevel: {
            const u32 records = release.part.m_header.m_nRecordCount;
            const u32 objects = release.part.m_header.m_nObjectCount;
            return Succeeded(WriteLevelPart(stream, release.level)) &&
                   Succeeded(WriteSlidingPart(stream, records, objects, release.sliding));
        }
        case SceneKind::JigsawLevel: {
            const u32 records = release.part.m_header.m_nRecordCount;
            const u32 objects = release.part.m_header.m_nObjectCount;
            return Succeeded(WriteLevelPart(stream, release.level)) &&
                   Succeeded(WriteJigsawPart(stream, records, objects, release.jigsaw));
        }
        case SceneKind::InventoryTooltip:
        case SceneKind::SimpleTooltip: {
            const u32 records = release.part.m_header.m_nRecordCount;
            const u32 objects = release.part.m_header.m_nObjectCount;
            // Both close-up parts are sized by the tooltip's target count; the read side takes
            // this count from the tooltip part it has just read.
            const u32 targets = static_cast<u32>(release.tooltip.m_aTargets.size());
            if (Failed(WriteTooltipPart(stream, records, objects, release.tooltip))) return false;
            return kind == SceneKind::InventoryTooltip
                       ? Succeeded(WriteTooltipInventoryPart(stream, targets, release.inventory))
                       : Succeeded(WriteTooltipSimplePart(stream, targets, release.simple));
        }
    }
    // Reached only for a kind value outside the enumeration, since every listed case returns.
    return false;
}

// Reads in the same order the writer uses and refuses data that breaks the kind's rules; *problem
// names the first problem found.
bool ReadSceneRelease(CStream* stream, SceneKind kind, SceneRelease* release, std::string* problem) {
    ScreenPart& part = release->part;
    if (Failed(ReadScreenPartHeader(stream, &part.m_header))) {
        *problem = "a damaged screen part";
        return false;
    }
    const u32 records = part.m_header.m_nRecordCount;
    // Kinds without record tables must declare zero records, since no tables are read for them.
    if (!HasRecordTables(kind) && records != 0) {
        *problem = std::to_string(records) + " records where the screen keeps none";
        return false;
    }
    // Labels keep their companions in record 0's table, so they need at least one record.
    if (kind == SceneKind::Labels && records == 0) {
        *problem = "no record 0 for the labels' companions";
        return false;
    }
    // The tables are sized from the header's count before the body is read into the part.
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
        case SceneKind::Level: ok = Succeeded(ReadLevelPart(stream, records, objects, &release->level)); break;
        case SceneKind::FindLevel:
            ok = Succeeded(ReadLevelPart(stream, records, objects, &release->level)) &&
                 Succeeded(ReadZubPart(stream, records, objects, &release->zub)) &&
                 Succeeded(CheckZubScreenPart(part, release->zub.m_trailer));
            break;
        case SceneKind::Match3Level:
            ok = Succeeded(ReadLevelPart(stream, records, objects, &release->level)) &&
                 Succeeded(ReadMatch3Part(stream, records, objects, &release->match3));
            break;
        case SceneKind::ShootLevel:
            ok = Succeeded(ReadLevelPart(stream, records, objects, &release->level)) &&
                 Succeeded(ReadShootPart(stream, records, objects, &release->shoot));
            break;
        case SceneKind::SlidingLevel:
            ok = Succeeded(ReadLevelPart(stream, records, objects, &release->level)) &&
                 Succeeded(ReadSlidingPart(stream, records, objects, &release->sliding));
            break;
        case SceneKind::JigsawLevel:
            ok = Succeeded(ReadLevelPart(stream, records, objects, &release->level)) &&
                 Succeeded(ReadJigsawPart(stream, records, objects, &release->jigsaw));
            break;
        case SceneKind::InventoryTooltip:
        case SceneKind::SimpleTooltip: {
            // the close-up's clicks and lists read its one record's table
            ok = Succeeded(ReadTooltipPart(stream, records, objects, &release->tooltip)) && part.m_aRecordTables[0];
            // The target count from the tooltip part just read sizes the inventory or simple part
            // that follows it.
            const u32 targets = static_cast<u32>(release->tooltip.m_aTargets.size());
            ok = ok && (kind == SceneKind::InventoryTooltip
                            ? Succeeded(ReadTooltipInventoryPart(stream, targets, &release->inventory))
                            : Succeeded(ReadTooltipSimplePart(stream, targets, &release->simple)));
            break;
        }
    }
    if (!ok) {
        *problem = "a damaged " + PartName(kind) + " part";
        return false;
    }
    // Checked only after the labels part is read, so a damaged labels part is reported as damage
    // first.
    if (kind == SceneKind::Labels && !part.m_aRecordTables[0]) {
        *problem = "record 0 has no entry table for the labels' companions";
        return false;
    }
    u8 extra = 0;
    // A release must end exactly at its last part, so any byte that can still be read is refused.
    if (stream->Read(&extra, 1, 1)) {
        *problem = "bytes after the " + PartName(kind) + " part";
        return false;
    }
    return true;
}
