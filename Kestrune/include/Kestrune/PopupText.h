#pragma once
// A popup text box ("objectif", "waiting", "ingame", "tuto").
// Until its own part arrives it opens nothing and draws nothing.
#include "Vask3D_ToolBox/ManagedObject.h"
#include "Vask3D_ToolBox/ManagedWorld.h"

class CStringsRaw;

class CPopupText : public CManagedObject {
public:
    CPopupText(WorldContext* context, const char16_t* name) : CManagedObject(context), m_szName(name) {}
    // Builds the box for texts of this style.
    Result Create(const TextStyle& style);
    Result Release() override;
    // Takes its text again from table, or from the current language's table
    // when null, and rebuilds its page.
    virtual void HotReloadText(const CStringsRaw* table);

    const char16_t* m_szName;
};
