#pragma once
// A menus manager whose game operations answer nothing, for tests and fuzz
// targets that reach only the manager's own part (users link the toolbox).
#include "Vask3D_ToolBox/MenusManager.h"

class CStubMenus : public CMenusManager {
public:
    using CMenusManager::CMenusManager;
    void OnClose() override {}
    void OnValidate() override {}
    void OnPrevious() override {}
    MenuElement* GetDialogElements(u32* count) override {
        *count = 0;
        return nullptr;
    }
    void SetNavButtons(C3DContainer*) override {}
    i32 GetElementText(const MenuElement*, char16_t* out, u32, u32) override {
        out[0] = 0;
        return -1;
    }
    f32 GetButtonScale() override { return 0.5f; }
    f32* GetElementOffset(f32* out, u32) override {
        out[0] = out[1] = out[2] = 0.0f;
        return out;
    }
    f32 GetElementValue(const MenuElement*) override { return 0.0f; }
    void SetElementTexture(u32, const MenuElement*, C3DContainer*) override {}
    void SetNavButtonTexture(u32, C3DContainer*) override {}
};
