#pragma once
// The model descriptions of vask-model: a few lines of text that name meshes,
// their shapes, materials and textures and short keyed animations, built into
// a raw mesh with the engine's own builder and modifiers.
//
//   mesh NAME [texture FILE] [cull none|ccw|cw]   starts a mesh (a triangle list)
//   material R G B A                              diffuse colour of the mesh
//   quad X0 Y0 X1 Y1 Z ARGB                       rectangle in the plane z, its picture upright
//   box X Y Z SX SY SZ ARGB                       box of size SX SY SZ centred at X Y Z
//   anim scale D V [D V ...]                      frames of duration D (1/30 s)
//   anim position D X Y Z [...]
//   anim rotation D X Y Z [...]                   Euler angles in radians
//   anim alpha D A [...]                          alpha 0..1
//   anim color D ARGB [...]
//   anim flipbook COLUMNS ROWS D                  texture cells of a sheet, one per frame
//
// Blank lines and lines starting with # are skipped; numbers may be written
// as 0x.. hexadecimal for colours.
#include <string>
#include <vector>

#include "Vask3D/3DObjectRaw.h"

// Builds the description into raw (which must be empty); false with a
// message "LINE: problem" on the first error, or a message without a line
// for binary data and a description without meshes.
bool BuildModel(const std::string& text, C3DObjectRaw* raw, std::string* error);

// The modifiers of every mesh and type, as the ".ani.3dx" writer takes them.
std::vector<C3DObjectModifier*> ModifierTable(const C3DObjectRaw& raw);
