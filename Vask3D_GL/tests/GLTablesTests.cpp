// The OpenGL values of the shared enumerations and the reading of GL_VERSION.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <utility>

#include "Vask3D_GL/GLTables.h"

namespace {

// Each row pairs a GL_VERSION string with the two flags ParseGLVersion must set. The version must
// lead the string as major.minor numbers, and both parts must be present. So "1.10" has minor 10:
// it reaches 1.4 but not 2.0. A twenty-digit major must not wrap around to a small number.
TEST(GLVersion, ReadsTheLeadingMajorMinorOfAnyString) {
    struct Row {
        const char* text;
        // 1 when the version is at least 2.0 ("2.0.0" sets it, "1.5" does not).
        u8 gl20;
        // 1 when the version is at least 1.4 ("1.4" sets it, "1.3.1" does not).
        u8 gl14;
    };
    const Row rows[] = {
        {"4.5 (Compatibility Profile) Mesa 22.3.6", 1, 1},
        {"3.3.0 NVIDIA 535.54", 1, 1},
        {"2.1 vendor", 1, 1},
        {"2.1", 1, 1},
        {"2.0.0", 1, 1},
        {"10.2 future", 1, 1},  // two-digit major: not a first-digit test
        {"1.4.0", 0, 1},
        {"1.4", 0, 1},
        {"1.5 Vendor 1.2", 0, 1},
        {"1.10", 0, 1},  // minor compared as a number
        {"1.3.1", 0, 0},
        {"1.3", 0, 0},
        {"1.0", 0, 0},
        {"0.9", 0, 0},
        {"99999999999999999999.1", 1, 1},  // no overflow into small numbers
        // Garbage gives nothing.
        {"", 0, 0},
        {"OpenGL ES 3.2 Mesa", 0, 0},
        {"abc", 0, 0},
        {"4", 0, 0},
        {"4.", 0, 0},
        {"4.x", 0, 0},
        {".5", 0, 0},
        {" 4.5", 0, 0},
        {"-2.1", 0, 0},
        {nullptr, 0, 0},
    };
    for (const Row& r : rows) {
        const GLVersionFlags f = ParseGLVersion(r.text);
        // A null text is printed as "(null)", because streaming a null char pointer is undefined.
        EXPECT_EQ(f.m_bGL20, r.gl20) << (r.text ? r.text : "(null)");
        EXPECT_EQ(f.m_bGL14, r.gl14) << (r.text ? r.text : "(null)");
    }
}

// Both zero modes give GL_ZERO, and BLEND_DEFAULT gives GL_ONE_MINUS_SRC_ALPHA. Mode 12 and the
// largest u32 give GL_VALUE_NONE.
TEST(GLTables, BlendModesMapToOpenGLFactors) {
    const std::pair<u32, GLenum> rows[] = {
        {BLEND_DEFAULT, GL_ONE_MINUS_SRC_ALPHA},
        {BLEND_ZERO, GL_ZERO},
        {BLEND_ZERO_ALT, GL_ZERO},
        {BLEND_ONE, GL_ONE},
        {BLEND_SRC_COLOR, GL_SRC_COLOR},
        {BLEND_SRC_ALPHA, GL_SRC_ALPHA},
        {BLEND_DEST_COLOR, GL_DST_COLOR},
        {BLEND_DEST_ALPHA, GL_DST_ALPHA},
        {BLEND_INV_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR},
        {BLEND_INV_DEST_COLOR, GL_ONE_MINUS_DST_COLOR},
        {BLEND_INV_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {BLEND_INV_DEST_ALPHA, GL_ONE_MINUS_DST_ALPHA},
        {12, GL_VALUE_NONE},
        {0xFFFFFFFFu, GL_VALUE_NONE},
    };
    for (const auto& [mode, factor] : rows) EXPECT_EQ(GLBlendFactor(mode), factor) << "mode " << mode;
}

// The eight functions map one to one; 8 and the largest u32 give GL_VALUE_NONE.
TEST(GLTables, CompareFuncsMapToOpenGLFunctions) {
    const std::pair<u32, GLenum> rows[] = {
        {CMP_NEVER, GL_NEVER},     {CMP_LESS, GL_LESS},
        {CMP_EQUAL, GL_EQUAL},     {CMP_LESS_EQUAL, GL_LEQUAL},
        {CMP_GREATER, GL_GREATER}, {CMP_NOT_EQUAL, GL_NOTEQUAL},
        {CMP_GREATER_EQUAL, GL_GEQUAL}, {CMP_ALWAYS, GL_ALWAYS},
        {8, GL_VALUE_NONE},        {0xFFFFFFFFu, GL_VALUE_NONE},
    };
    for (const auto& [func, value] : rows) EXPECT_EQ(GLCompareFunc(func), value) << "func " << func;
}

// The rows fix the index counts for n primitives. A strip or fan needs n+2 (strip 4 gives 6). A
// list needs 3n, line lists 2n, line strips n+1 and points n. Zero primitives give 0, not 2. For
// 0x60000000 triangles, 3n passes 32 bits, so the count saturates at 0xFFFFFFFF.
TEST(GLTables, PrimitiveTypesGiveModeAndIndexCount) {
    struct Row {
        u32 type;
        u32 primitives;
        GLenum mode;
        u32 indices;
    };
    const Row rows[] = {
        {PRIMITIVE_TRIANGLE_STRIP, 4, GL_TRIANGLE_STRIP, 6},
        {PRIMITIVE_TRIANGLE_LIST, 4, GL_TRIANGLES, 12},
        {PRIMITIVE_TRIANGLE_FAN, 3, GL_TRIANGLE_FAN, 5},
        {PRIMITIVE_LINE_LIST, 2, GL_LINES, 4},
        {PRIMITIVE_LINE_STRIP, 3, GL_LINE_STRIP, 4},
        {PRIMITIVE_POINT_LIST, 7, GL_POINTS, 7},
        {PRIMITIVE_POINT_LIST_ANY, 5, GL_POINTS, 5},
        {PRIMITIVE_TRIANGLE_STRIP, 1, GL_TRIANGLE_STRIP, 3},
        {PRIMITIVE_LINE_STRIP, 1, GL_LINE_STRIP, 2},
        {PRIMITIVE_TRIANGLE_STRIP, 0, GL_TRIANGLE_STRIP, 0},  // nothing to draw
        {PRIMITIVE_TRIANGLE_LIST, 0x60000000u, GL_TRIANGLES, 0xFFFFFFFFu},  // saturates
    };
    for (const Row& r : rows) {
        // Prefilled so that an output the call leaves unwritten fails the comparison.
        u32 mode = 0xDEAD, indices = 0xDEAD;
        ASSERT_TRUE(GLPrimitive(r.type, r.primitives, &mode, &indices)) << "type " << r.type;
        EXPECT_EQ(mode, r.mode) << "type " << r.type;
        EXPECT_EQ(indices, r.indices) << "type " << r.type << " x " << r.primitives;
    }
    // Types outside the table make GLPrimitive return false.
    for (u32 unknown : {6u, 7u, 0xFFFFFFFEu}) {
        u32 mode = 0xDEAD, indices = 0xDEAD;
        EXPECT_FALSE(GLPrimitive(unknown, 3, &mode, &indices)) << "type " << unknown;
    }
}

}  // namespace
