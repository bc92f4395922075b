/*
 * Base of the action lists: it saves and loads the list's entries through the action-list stream
 * format with the entry size m_nEntrySize, and turns entry numbers into the world's levels,
 * close-ups and their objects. Each lookup checks the world, the index against the vector and the
 * object against both counts, and gives null when any check fails, so the Execute steps of the
 * lists skip bad entries instead of failing.
 */
#include "Kestrune/actions/ParamActionList.h"

#include "Kestrune/game/GameContext.h"
#include "Kestrune/screens/ScreenLayeredBase.h"
#include "KestruneFormats/ActionListStream.h"

namespace {

// Bit 15 of a reference picks a close-up instead of a level.
constexpr u32 kTooltipReference = 0x8000;

// Both the declared object count and the vector's size bound the index, so a count larger than the
// vector cannot reach past it.
ScreenLayeredObject* ObjectOf(ScreenLayeredBase* screen, u32 object) {
    return screen && object < screen->m_nObjectCount && object < screen->m_aObjects.size()
               ? &screen->m_aObjects[object]
               : nullptr;
}

}  // namespace

Result ParamActionList::Save(CStream* stream) { return WriteActionList(stream, m_nEntrySize, m_aEntries); }

Result ParamActionList::Load(CStream* stream) {
    // Emptied first, so no entry of an earlier load stays in the list.
    m_aEntries.clear();
    return ReadActionList(stream, m_nEntrySize, &m_aEntries);
}

GameContext* ParamActionList::World() const {
    return GameOf(m_pContext);
}

ScreenLayeredBase* ParamActionList::Level(u32 index) const {
    GameContext* world = World();
    return world && index < world->m_ppLevels.size() ? world->m_ppLevels[index].get() : nullptr;
}

ScreenLayeredBase* ParamActionList::Tooltip(u32 index) const {
    GameContext* world = World();
    return world && index < world->m_ppTooltips.size() ? world->m_ppTooltips[index].get() : nullptr;
}

// Low 8 bits name the object, bits 8 to 14 the screen, bit 15 the kind. For example, 0x8203 gives
// close-up 2, object 3, and 0x0203 gives level 2, object 3, but only when that level is a
// SCREEN_TYPE_LEVEL_ZUB. *tooltip is set even when the result is null.
ScreenLayeredObject* ParamActionList::ReferencedObject(u32 reference, bool* tooltip) const {
    const u32 object = reference & 0xFF;
    const u32 screen = (reference >> 8) & 0x7F;
    *tooltip = (reference & kTooltipReference) != 0;
    if (*tooltip) return ObjectOf(Tooltip(screen), object);
    ScreenLayeredBase* level = Level(screen);
    return level && level->m_nType == SCREEN_TYPE_LEVEL_ZUB ? ObjectOf(level, object) : nullptr;
}

// Bits 8 to 15 name the level and the low 8 the object; unlike ReferencedObject, the level's type
// is not checked.
ScreenLayeredObject* ParamActionList::LevelObject(u32 entry) const {
    return ObjectOf(Level((entry >> 8) & 0xFF), entry & 0xFF);
}
