/*
 * Keeps, per module kind, a null-terminated array of heap-allocated entries in the WorldContext,
 * then copies one chosen entry per kind into the context's selection and frees all lists.
 * RegisterModule appends a zeroed entry for its caller to fill, ValidPlatform matches entries on
 * the low 16 bits of their descriptor id and demands a 3D renderer, and FreeModuleLists releases
 * every entry and array and resets the list pointers.
 */
#include "Vask3D/RegisterModules.h"

#include "VaskUtils/Memory.h"

namespace {

// A null list counts as empty.
u32 CountEntries(ModuleEntry** list) {
    u32 count = 0;
    if (list) {
        while (list[count]) ++count;
    }
    return count;
}

const ModuleEntry* FindEntry(ModuleEntry** list, u16 id) {
    for (u32 i = 0; list && list[i]; ++i) {
        const ModuleDescriptor* d = list[i]->m_pDescriptor;
        // The first match wins, so a duplicate id registered later is never chosen; entries
        // without a descriptor are skipped.
        if (d && static_cast<u16>(d->m_nId & 0xFFFF) == id) return list[i];
    }
    return nullptr;
}

}  // namespace

ModuleEntry* RegisterModule(u32 kind, WorldContext* context) {
    if (!context || kind >= MODULE_KIND_COUNT) return nullptr;
    ModuleEntry** list = context->m_aModuleLists[kind];
    const u32 count = CountEntries(list);
    // Two more slots than entries: one for the new entry and one for the terminator, so 3 entries
    // grow to 5 slots with the entry at 3 and null at 4.
    auto** grown = static_cast<ModuleEntry**>(MemRealloc(list, (count + 2) * sizeof(ModuleEntry*)));
    if (!grown) return nullptr;
    grown[count] = nullptr;
    grown[count + 1] = nullptr;
    context->m_aModuleLists[kind] = grown;
    auto* entry = static_cast<ModuleEntry*>(MemCalloc(1, sizeof(ModuleEntry)));
    if (!entry) return nullptr;  // the list stays closed by its nulls
    grown[count] = entry;
    return entry;
}

Result ValidPlatform(u16 rendererId, u16 audioId, u16 inputId, u16 networkId,
                     WorldContext* context) {
    if (!context) return ERR_FAIL;
    const u32 kinds[] = {MODULE_AUDIO, MODULE_INPUT, MODULE_NETWORK, MODULE_3D};
    // Each id lines up with the kind at the same index in kinds.
    const u16 ids[] = {audioId, inputId, networkId, rendererId};
    for (u32 i = 0; i < 4; ++i) {
        const ModuleEntry* found = FindEntry(context->m_aModuleLists[kinds[i]], ids[i]);
        // A copy, so that the selection outlives the lists.
        context->m_aModules[kinds[i]] = found ? *found : ModuleEntry{};
    }
    // With no renderer the lists are kept, so modules can be registered again and the selection
    // retried.
    if (!context->m_aModules[MODULE_3D].m_pDescriptor) return ERR_FAIL;
    FreeModuleLists(context);
    return ERR_OK;
}

void FreeModuleLists(WorldContext* context) {
    if (!context) return;
    for (ModuleEntry**& list : context->m_aModuleLists) {
        if (!list) continue;
        for (u32 i = 0; list[i]; ++i) MemFree(list[i]);
        MemFree(list);
        list = nullptr;
    }
}
