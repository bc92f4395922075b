#pragma once
// The bonus levels screen, open only while the player looks at it.
// Until its own part arrives it opens nothing and draws nothing, and no level
// counts as a bonus level.
#include "Vask3D_ToolBox/ManagedObject.h"

class CMoreBonus : public CManagedObject {
public:
    using CManagedObject::CManagedObject;
    Result Init() override;
    Result Release() override;

    // Whether some level of the world is a bonus (mini-game) level.
    static bool HasBonusLevels();
};
