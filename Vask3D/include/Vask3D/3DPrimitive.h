#pragma once
// Procedural meshes: spheres, discs, grids, boxes, axis crosses, frustum
// outlines, tileable terrain, tubes and stepped domes, written into any 3D
// object through its own Create / Lock / SetVertex / SetIndex / Unlock, so one
// generator serves every renderer and object kind.
//
// The parameter blocks are the caller's; several shapes write corrected
// values back into them (clamped segment counts, the tube's fourth word).
#include "Vask3D/3DObject.h"

// The type argument of CreatePrimitive.
enum PrimitiveShape : u32 {
    SHAPE_SPHERE = 1,
    SHAPE_HALF_SPHERE = 2,
    SHAPE_DISC = 3,
    SHAPE_GRID = 4,
    SHAPE_BOX = 5,
    SHAPE_AXES = 6,
    SHAPE_FRUSTUM = 7,
    SHAPE_TERRAIN = 8,
    SHAPE_TUBE = 9,
    SHAPE_DOME = 10,
};

// Axis codes: the plane of a flat shape and the normal of all its vertices.
// 0: XY plane, normal (0, 0, -1); 1: YZ plane, (1, 0, 0); 2: XZ plane, (0, 1, 0).
constexpr u32 PRIMITIVE_AXIS_XY = 0;
constexpr u32 PRIMITIVE_AXIS_YZ = 1;
constexpr u32 PRIMITIVE_AXIS_XZ = 2;

// Types 1 and 2. Segments are kept within 3 to 255 (written back).
struct S3DSphereParams {
    f32 m_fRadius;
    u32 m_nSegments;
    u32 m_nDiffuse;
    u32 m_nSpecular;
};

// Type 3. Segments below 3 become 3 (written back). UV modes 0 and 1 map the
// rim onto a circle; other modes give (0, 0).
struct S3DDiscParams {
    f32 m_fDiameter;
    u32 m_nSegments;
    f32 m_fHeight;
    u32 m_nAxis;
    u32 m_nUVMode;
    u32 m_nDiffuse;
    u32 m_nSpecular;
    f32 m_fUScale;
    f32 m_fVScale;
};

// Type 4.
struct S3DGridParams {
    f32 m_fWidth;
    f32 m_fDepth;
    u32 m_nColumns;
    u32 m_nRows;
    u32 m_nAxis;
    u32 m_nDiffuse;
    u32 m_nSpecular;
    f32 m_fUScale;
    f32 m_fVScale;
};

// Type 5. Layouts 0 and 1 face outward (they differ in UVs), 2 inward.
struct S3DBoxParams {
    f32 m_fHalfX;
    f32 m_fHalfY;
    f32 m_fHalfZ;
    u32 m_nLayout;
    u32 m_nDiffuse;
    u32 m_nSpecular;
    f32 m_fT0;
    f32 m_fT1;
};

// Type 6.
struct S3DAxesParams {
    f32 m_fLength;
    u32 m_nColourX;
    u32 m_nColourY;
    u32 m_nColourZ;
};

// Type 7. Four sides draw a camera frustum (m_fAngle is the half angle);
// other counts a circle whose radius is m_fAngle x length / 2.
struct S3DFrustumParams {
    u32 m_nSides;
    f32 m_fNear;
    f32 m_fLength;
    f32 m_fAngle;
    u32 m_nApexColour;
    u32 m_nRimColour;
};

// Type 8: a square patch of random heights whose opposite edges match.
struct S3DTerrainParams {
    f32 m_fSize;
    u32 m_nCells;
    f32 m_fMinHeight;
    f32 m_fMaxHeight;
    u8 m_bKeepBorder;  // 0 flattens the border to height 0
    u32 m_nReserved1;
    u32 m_nReserved2;
    f32 m_fUScale;
    f32 m_fVScale;
};

// Type 9. Segments below 3 become 3 (written back); m_nClosed is set to 1.
struct S3DTubeParams {
    f32 m_fTopDiameter;
    f32 m_fBottomDiameter;
    f32 m_fHeight;
    u32 m_nClosed;
    u32 m_nSegments;
    u32 m_nAxis;
    u32 m_nUVMode;
    u32 m_nDiffuse;
    u32 m_nSpecular;
    f32 m_fUScale;
    f32 m_fVScale;
};

// Type 10: m_nRings rings of m_nSegments vertices around a centre; each ring
// moves m_fRatio of the rest of the way out and up.
struct S3DDomeParams {
    f32 m_fDiameter;
    u32 m_nSegments;
    f32 m_fHeight;
    f32 m_fRatio;
    u32 m_nRings;
    u32 m_nAxis;
    u32 m_nDiffuse;
    u32 m_nSpecular;
};

// Largest mesh a generator builds; bigger requests fail before anything is
// allocated.
constexpr u32 PRIMITIVE_MAX_VERTICES = 1u << 24;
constexpr u32 PRIMITIVE_MAX_INDICES = 1u << 27;
// Terrain cells per side: (n + 1)^2 vertices stay within the limit above.
constexpr u32 TERRAIN_MAX_CELLS = 4095;

// Replaces the content of object with the shape `type` (a PrimitiveShape)
// built from the block `parameters` points to. ERR_FAIL, with the object
// untouched, for an unknown type, a null block, or a block that gives no
// usable mesh (a count of 0, an axis, layout or UV mode out of range, counts
// over the limits); ERR_FAIL also when the object cannot be created.
Result CreatePrimitive(C3DObject* object, u32 type, void* parameters);

// The terrain alone (type 8), for CreatePrimitive.
Result CreateTerrain(C3DObject* object, S3DTerrainParams* parameters);
