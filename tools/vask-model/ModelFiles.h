#pragma once
// Model and animation files written beside their targets (CAtomicFile) and
// read back before they take their names: vask-model and kestrune-data write
// their ".3dx" and ".ani.3dx" files through these.
#include "Vask3D/3DObjectRaw.h"
#include "VaskUtils/AtomicFile.h"

// The ".ani.3dx" of raw's modifiers, one object per mesh in mesh order, into
// the file's temporary; false when it cannot be opened or written.
bool WriteAnimationFile(const C3DObjectRaw& raw, CAtomicFile* file);

// Whether the ".ani.3dx" at path reads back for this many objects.
bool CheckAnimationFile(WorldContext* context, u32 objects, const char16_t* path);

// Whether the ".3dx" at path reads back with raw's vertex and mesh counts.
bool CheckModelFile(WorldContext* context, const C3DObjectRaw& raw, const char16_t* path);
