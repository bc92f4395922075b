/*
 * Draws a particle's text through the font of the managed world that arrives as the opaque user
 * pointer, and finds the GameContext behind a world context.
 */
#include "Kestrune/game/GameContext.h"

#include "Vask3D_ToolBox/Font.h"
#include "Vask3D_ToolBox/StringsManager.h"

// Returns 0 on every path; a null world, font or text draws nothing.
u32 GameContext::DrawParticuleText(const f32* position, u32 colour, const f32* scale, u16 textFlags,
                                   const char16_t* text, void* user) {
    auto* world = static_cast<CManagedWorld*>(user);
    if (!world || !world->m_pFont || !text) return 0;
    f32 out[3];
    world->m_pFont->BuildText(out, text, position[0], position[1], position[2], textFlags, colour, scale[0], scale[1],
                              nullptr, nullptr, 0);
    return 0;
}

// dynamic_cast gives null when the managed world is not a GameContext.
GameContext* GameOf(WorldContext* context) { return dynamic_cast<GameContext*>(ManagedWorldOf(context)); }
