/*
 * Managed bubble-text object bound to the world context: init and release succeed, while
 * positioning, layout and alpha rendering do nothing.
 */
#include "Kestrune/BubbleText.h"

CBubbleText::CBubbleText(WorldContext* context) : CManagedObject(context) {}

CBubbleText::~CBubbleText() = default;

Result CBubbleText::Init() { return ERR_OK; }

Result CBubbleText::Release() { return ERR_OK; }

void CBubbleText::SetPosition(const f32*) {}

void CBubbleText::RenderWithAlpha(u8) {}

void CBubbleText::Layout(f32, f32, bool, u32) {}
