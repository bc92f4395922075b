#pragma once
// The toolbox's screen objects are made of quads: subset i is a strip of the
// four vertices and index positions from 4i, indices 0..3, two triangles,
// counter-clockwise culling, id i.
#include <gtest/gtest.h>

#include "Vask3D/3DObject.h"

inline void ExpectStripQuads(C3DObject* o, u32 count) {
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->m_nSubsetCount, count);
    EXPECT_EQ(o->m_nVertexCount, 4 * count);
    for (u32 q = 0; q < count; ++q) {
        SCOPED_TRACE("subset " + std::to_string(q));
        u32 first, n, start, indices, prims, type, cull, id;
        o->GetSubsetFields(q, &first, &n, &start, &indices, &prims, &type, &cull, &id);
        EXPECT_EQ(first, 4 * q);
        EXPECT_EQ(n, 4u);
        EXPECT_EQ(start, 4 * q);
        EXPECT_EQ(indices, 4u);
        EXPECT_EQ(prims, 2u);
        EXPECT_EQ(type, u32{PRIMITIVE_TRIANGLE_STRIP});
        EXPECT_EQ(cull, u32{CULL_CCW});
        EXPECT_EQ(id, q);
    }
    o->Lock();
    for (u32 q = 0; q < count; ++q) {
        for (u32 k = 0; k < 4; ++k) EXPECT_EQ(o->GetIndex(4 * q + k), k) << "subset " << q;
    }
    o->Unlock(0);
}
