#pragma once
// The game's menus over the toolbox's menus manager. The manager's part runs
// (frame border and click sound, the slider, the dialog number); the game's
// dialogs answer nothing until their own part arrives.
#include "Vask3D_ToolBox/MenusManager.h"

class CMenus : public CMenusManager {
public:
    using CMenusManager::CMenusManager;
    void OnClose() override;
    void OnValidate() override;
    void OnPrevious() override;
    MenuElement* GetDialogElements(u32* count) override;
    void SetNavButtons(C3DContainer* dialog) override;
    i32 GetElementText(const MenuElement* element, char16_t* out, u32 size, u32 mode) override;
    f32 GetButtonScale() override;
    f32* GetElementOffset(f32* out, u32 key) override;
    f32 GetElementValue(const MenuElement* element) override;
    void SetElementTexture(u32 bit, const MenuElement* element, C3DContainer* decoration) override;
    void SetNavButtonTexture(u32 id, C3DContainer* button) override;
};
