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

// The builders under the description, for tools that make models from other
// sources.

// Two triangles over rect (x0, y0, x1, y1) in the plane z; the texture
// coordinates run from (uv[0], uv[1]) at (x0, y0) to (uv[2], uv[3]) at (x1, y1).
bool AddQuad(C3DObjectRaw* raw, u32 mesh, const f32* rect, f32 z, u32 colour, const f32* uv);

// The indices and records of a built model, 16-bit indices when they fit.
bool FinishModel(C3DObjectRaw* raw);

// A new modifier of a type, owned by the mesh; null when out of memory.
C3DObjectModifier* AttachModifier(C3DObjectRaw* raw, u32 mesh, u32 type);

// One frame of a value animation: its duration (1/30 s) and its value: the
// first of value for scale and alpha, all three for position and rotation,
// colour (ARGB) for color.
struct ValueFrame {
    f32 duration = 1.0f;
    f32 value[3] = {};
    u32 colour = 0;
};

// A keyed animation of a value type (scale, position, rotation, alpha,
// color) for the mesh; false with the problem.
bool SetValueAnimation(C3DObjectRaw* raw, u32 mesh, u32 type, const std::vector<ValueFrame>& frames,
                       std::string* problem);
