#pragma once
// OpenGL meanings of the enumerations shared by the engine and the renderers,
// and the reading of the GL_VERSION string. The numbers are OpenGL's own
// (checked against the OpenGL headers where the renderer is built).
#include <iterator>

#include "Vask3D/3DEngine.h"

// "No OpenGL value": not an enum that OpenGL defines.
constexpr u32 GL_VALUE_NONE = 0xFFFFFFFFu;

// By BlendMode: 0 ONE_MINUS_SRC_ALPHA, 1-2 ZERO, 3 ONE, 4 SRC_COLOR, 5 SRC_ALPHA,
// 6 DST_COLOR, 7 DST_ALPHA, 8 ONE_MINUS_SRC_COLOR, 9 ONE_MINUS_DST_COLOR,
// 10 ONE_MINUS_SRC_ALPHA, 11 ONE_MINUS_DST_ALPHA.
inline constexpr u32 GLBlendFactors[] = {0x0303, 0x0000, 0x0000, 0x0001, 0x0300, 0x0302,
                                         0x0306, 0x0304, 0x0301, 0x0307, 0x0303, 0x0305};

// By CompareFunc: NEVER, LESS, EQUAL, LEQUAL, GREATER, NOTEQUAL, GEQUAL, ALWAYS.
inline constexpr u32 GLCompareFuncs[] = {0x0200, 0x0201, 0x0202, 0x0203,
                                         0x0204, 0x0205, 0x0206, 0x0207};

// By PrimitiveType: the drawing mode and the indices that n primitives take
// (n x perPrimitive + extra).
struct GLPrimitiveRow {
    u32 m_nMode;
    u32 m_nPerPrimitive;
    u32 m_nExtra;
};
inline constexpr GLPrimitiveRow GLPrimitiveRows[] = {
    {0x0005, 1, 2},  // triangle strip: n + 2
    {0x0004, 3, 0},  // triangle list: 3n
    {0x0006, 1, 2},  // triangle fan: n + 2
    {0x0001, 2, 0},  // line list: 2n
    {0x0003, 1, 1},  // line strip: n + 1
    {0x0000, 1, 0},  // point list: n
};

// GL_VALUE_NONE for a mode outside the table.
constexpr u32 GLBlendFactor(u32 mode) {
    return mode < std::size(GLBlendFactors) ? GLBlendFactors[mode] : GL_VALUE_NONE;
}

constexpr u32 GLCompareFunc(u32 func) {
    return func < std::size(GLCompareFuncs) ? GLCompareFuncs[func] : GL_VALUE_NONE;
}

// The mode and index count of n primitives; false (draw nothing) for a type
// outside the table. -1 in a record is a point list too. No primitives take
// no indices; counts beyond 32 bits saturate.
constexpr bool GLPrimitive(u32 type, u32 primitiveCount, u32* mode, u32* indexCount) {
    if (type == PRIMITIVE_POINT_LIST_ANY) type = PRIMITIVE_POINT_LIST;
    if (type >= std::size(GLPrimitiveRows)) return false;
    const GLPrimitiveRow& row = GLPrimitiveRows[type];
    const u64 count =
        primitiveCount == 0 ? 0 : u64{primitiveCount} * row.m_nPerPrimitive + row.m_nExtra;
    *mode = row.m_nMode;
    *indexCount = count > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(count);
    return true;
}

// Capabilities read from a GL_VERSION string.
struct GLVersionFlags {
    u8 m_bGL20;  // version 2.0 or later: shaders
    u8 m_bGL14;  // version 1.4 or later: point parameters
};

// Reads the leading "major.minor" of the string (vendor text may follow);
// anything else, or null, gives no capability.
constexpr GLVersionFlags ParseGLVersion(const char* version) {
    if (!version) return {0, 0};
    u32 parts[2] = {0, 0};
    const char* p = version;
    for (int i = 0; i < 2; ++i) {
        if (*p < '0' || *p > '9') return {0, 0};
        while (*p >= '0' && *p <= '9') {
            if (parts[i] < 100000) parts[i] = parts[i] * 10 + static_cast<u32>(*p - '0');
            ++p;
        }
        if (i == 0) {
            if (*p != '.') return {0, 0};
            ++p;
        }
    }
    const u32 major = parts[0];
    const u32 minor = parts[1];
    return {static_cast<u8>(major >= 2), static_cast<u8>(major > 1 || (major == 1 && minor >= 4))};
}
