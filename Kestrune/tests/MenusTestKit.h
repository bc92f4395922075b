#pragma once
// A headless world for the menus' texts and validators: a strings manager
// whose table holds one line per element ("text <id>" unless given), a
// commons table naming line i for element i, and the game's menus, without
// frames, so that opening a dialog only records its number.
#include <memory>
#include <string>

#include "Kestrune/interface/Menus.h"
#include "Kestrune/world/KestruneWorld.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "VaskUtils/Memory.h"
#include "VaskUtils/UtilsString.h"

namespace menustest {

struct MenusWorld {
    CKestruneWorld world;
    WorldContext* ctx = world.m_pContext;
    GameData* data = world.GetGameData();
    CStringsManager* strings = nullptr;
    std::unique_ptr<CMenus> menus;

    MenusWorld() {
        strings = new CStringsManager(ctx);
        strings->Load();
        world.m_pStringsManager = strings;
        for (u32 id = 0; id < MENU_COMMONS_COUNT; ++id) {
            strings->m_pTable->Insert(Widen("text " + std::to_string(id)).c_str(), -1);
        }
        menus = std::make_unique<CMenus>(ctx);
        auto* commons = static_cast<u32*>(MemAlloc(MENU_COMMONS_COUNT * sizeof(u32)));
        for (u32 id = 0; id < MENU_COMMONS_COUNT; ++id) commons[id] = id;
        menus->m_pCommonsTable = commons;
    }
    ~MenusWorld() {
        menus.reset();
        world.m_pStringsManager = nullptr;
        delete strings;
    }
    MenusWorld(const MenusWorld&) = delete;
    MenusWorld& operator=(const MenusWorld&) = delete;

    // Element id's line becomes text.
    void SetText(u32 id, const char16_t* text) { strings->m_pTable->Replace(text, id); }
    u32* Commons() { return static_cast<u32*>(menus->m_pCommonsTable); }
};

inline std::u16string Text(const char16_t* s) { return s ? std::u16string(s) : std::u16string(); }

}  // namespace menustest
