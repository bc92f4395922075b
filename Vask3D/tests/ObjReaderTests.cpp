/*
 * Tests C3DObjectRaw::ParseObj on OBJ text stored as UTF-16LE, which the fixture builds with Utf16
 * and feeds through an in-memory read stream. The tests check that the first line must be an
 * accepted banner, and how g, v, vt, usemtl and f lines become meshes with group-local indices and
 * per-group texture names. They also cover the line-length limit, list growth, and the index
 * checks that reject a file. In every case, m_pData is set only when parsing succeeds, and the
 * last test reads the same format from a file.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MemoryRenderer.h"
#include "TestSupport.h"
#include "Vask3D/3DObjectRaw.h"
#include "VaskUtils/UtilsString.h"

namespace {

// UTF-16LE bytes of a text.
std::string Utf16(const std::u16string& text) {
    // Writes each code unit low byte first and adds no byte-order mark, because the banner check
    // refuses a file that starts with one.
    std::string bytes;
    for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

// Appends CR LF so that the banner ends its line.
std::u16string Banner(int which = 0) { return std::u16string(OBJ_BANNERS[which]) + u"\r\n"; }

// Four positions and texture coordinates of a unit square.
const std::u16string kSquare =
    u"v 0 0 0\r\nv 1 0 0\r\nv 1 1 0\r\nv 0 1 0\r\n"
    u"vt 0 0 0\r\nvt 1 0 0\r\nvt 1 1 0\r\nvt 0.25 0.75 0\r\n";

class ObjReader : public ::testing::Test {
protected:
    Result Parse(C3DObjectRaw* raw, const std::string& bytes) {
        // The const_cast is needed because CStream_Static takes a writable pointer, although the
        // stream only reads.
        CStream_Static s(STREAM_READ, const_cast<char*>(bytes.data()),
                         static_cast<u32>(bytes.size()));
        EXPECT_EQ(s.Open(), ERR_OK);
        return raw->ParseObj(&s);
    }
    Result Parse(C3DObjectRaw* raw, const std::u16string& text) { return Parse(raw, Utf16(text)); }

    memrender::MemoryWorld<> w;
};

TEST_F(ObjReader, FirstLineMustBeAnAcceptedBanner) {
    const std::u16string body = u"g a\nv 0 0 0\nvt 0 0 0\nf 1/1 1/1 1/1\n";
    struct Case {
        const char* label;
        std::string bytes;
        Result expected;
    };
    // The line end after the banner may be CR LF, LF or the end of the file. An extra character, a
    // byte-order mark, 8-bit text or a different comment each fails.
    const Case cases[] = {
        {"first banner with CR LF", Utf16(Banner(0) + body), ERR_OK},
        {"second banner with LF only", Utf16(std::u16string(OBJ_BANNERS[1]) + u"\n" + body), ERR_OK},
        {"banner alone, no line end", Utf16(OBJ_BANNERS[0]), ERR_OK},
        {"an extra space", Utf16(std::u16string(OBJ_BANNERS[0]) + u" \r\n" + body), ERR_FAIL},
        {"byte-order mark first", Utf16(u"\xFEFF" + Banner() + body), ERR_FAIL},
        {"8-bit text", std::string("# Exported by vask-model OBJ writer\r\n"), ERR_FAIL},
        {"another comment", Utf16(u"# something else\n" + body), ERR_FAIL},
        {"empty file", std::string(), ERR_FAIL},
        {"one odd byte", std::string("#"), ERR_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        C3DObjectRaw raw(w.ctx);
        EXPECT_EQ(Parse(&raw, c.bytes), c.expected);
        // m_pData is set exactly when parsing succeeds.
        EXPECT_EQ(raw.m_pData != nullptr, c.expected == ERR_OK);
    }
}

TEST_F(ObjReader, ReadsEveryRecordKind) {
    // One group with a quad, one with a triangle; normals, smoothing, object
    // and library lines and a face with normal indices are skipped.
    const std::u16string text = Banner(1) + u"mtllib scene.mtl\r\no thing\r\n" +
                                u"g first\r\n" + kSquare + u"vn 0 0 1\r\n"
                                u"usemtl wall.png\r\ns 1\r\n"
                                u"f 1/1 2/2 3/3 4/4\r\n"
                                u"f 1/1/1 2/2/1 3/3/1\r\n"
                                u"g _ second\r\n"
                                u"v 5 5 5\r\nv 6 5 5\r\nv 6 6 5\r\n"
                                u"vt 0.5 0.5 0\r\n"
                                u"usemtl floor.jpg\r\n"
                                u"f   5/5\t6/5 7/0x5\r\n";
    // The last face also shows that runs of spaces and a tab are accepted between corners.
    C3DObjectRaw raw(w.ctx);
    ASSERT_EQ(Parse(&raw, text), ERR_OK);
    const RawMeshData* d = raw.m_pData;
    ASSERT_EQ(d->m_nMeshCount, 2u);
    ASSERT_EQ(d->m_nVertexCount, 7u);
    ASSERT_EQ(d->m_nIndexCount, 9u);

    // The quad 1 2 3 4 splits into the triangles 0 1 2 and 0 2 3. The second group's triangle is
    // also 0 1 2, because indices count from the group's first vertex, which is file position 5.
    // The face with normal indices adds nothing.
    const u32 indices[9] = {0, 1, 2, 0, 2, 3, 0, 1, 2};
    for (u32 k = 0; k < 9; ++k) EXPECT_EQ(d->m_pIndices[k], indices[k]) << k;
    // the fourth corner: position 4, texture coordinates (0.25, 1 - 0.75)
    EXPECT_EQ(d->m_pPositions[3 * 3 + 1], 1.0f);
    EXPECT_EQ(d->m_pUVs[2 * 3], 0.25f);
    // UVs are stored two per vertex, and v is flipped: 1 - 0.75 = 0.25.
    EXPECT_EQ(d->m_pUVs[2 * 3 + 1], 0.25f);
    // Vertex 5, counting from 0, is "v 6 5 5".
    EXPECT_EQ(d->m_pPositions[3 * 5], 6.0f);
    // Vertices get a diffuse of 0xFFFFFFFF, a specular of 0xFF000000 and zero normals.
    EXPECT_EQ(d->m_pDiffuse[6], 0xFFFFFFFFu);
    EXPECT_EQ(d->m_pSpecular[6], 0xFF000000u);
    EXPECT_EQ(d->m_pNormals[0], 0.0f);

    const S3DMeshRecord& a = d->m_pRecords[0];
    EXPECT_EQ(a.m_nId, 0u);
    EXPECT_EQ(a.m_nLink, -1);
    EXPECT_EQ(a.m_nFirstVertex, 0u);
    EXPECT_EQ(a.m_nVertexCount, 4u);
    EXPECT_EQ(a.m_nIndexCount, 6u);
    EXPECT_EQ(a.m_nPrimitiveCount, 2u);
    EXPECT_EQ(a.m_nPrimitiveType, u32(PRIMITIVE_TRIANGLE_LIST));
    const S3DMeshRecord& b = d->m_pRecords[1];
    EXPECT_EQ(b.m_nFirstVertex, 4u);
    EXPECT_EQ(b.m_nVertexCount, 3u);
    EXPECT_EQ(b.m_nStartIndex, 6u);
    EXPECT_EQ(b.m_nPrimitiveCount, 1u);
    EXPECT_STREQ(d->m_pTextureNames[0], "wall.png");
    EXPECT_STREQ(d->m_pTextureNames[1], "floor.jpg");
    EXPECT_EQ(d->m_pTextureCreationFlags[1], 1u);
    EXPECT_EQ(d->m_pTextureFlags[1], 82u);
}

TEST_F(ObjReader, TextureNamesFollowTheirGroups) {
    // A group's line, then its own triangle: the k-th group's three corners.
    const auto group = [](int k, const std::u16string& line) {
        std::string body = "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0 0 0\nvt 1 0 0\nvt 1 1 0\nf";
        // Each call adds three positions, three texture coordinates and one triangle that names
        // them by their file-wide numbers, 3k + 1 to 3k + 3.
        for (int i = 1; i <= 3; ++i) body += " " + std::to_string(3 * k + i) + "/" + std::to_string(3 * k + i);
        body += "\n";
        return line + std::u16string(body.begin(), body.end());
    };
    // a line holds 259 characters: "usemtl " and 252 of the name
    const std::u16string longest(252, u'n');
    struct Case {
        const char* label;
        std::u16string body;
        std::vector<std::string> names;
    };
    std::vector<Case> cases = {
        {"a name before any group is dropped", u"usemtl early.png\n" + group(0, u"g a\n"), {""}},
        {"a group without usemtl has none", group(0, u"g a\nusemtl a.png\n") + group(1, u"g b\n"), {"a.png", ""}},
        {"the group's last usemtl wins", group(0, u"g a\nusemtl first.png\nusemtl second.png\n"), {"second.png"}},
        {"a shorter name after a longer one", group(0, u"g a\nusemtl longer.png\nusemtl s.png\n"), {"s.png"}},
        {"the longest name a line holds", group(0, u"g a\nusemtl " + longest + u"\n"), {std::string(252, 'n')}},
        {"a longer name is cut at the line's end", group(0, u"g a\nusemtl " + longest + u"xyz\n"),
         {std::string(252, 'n')}},
    };
    // more groups and name text than one growth step of their lists
    Case many{"300 groups", u"", {}};
    for (int i = 0; i < 300; ++i) {
        // Groups whose number is divisible by 3 get no usemtl and must read back an empty name.
        // The other names vary by up to 39 extra characters.
        const std::string name = i % 3 ? "tex" + std::to_string(i) + std::string(i % 40, 'x') : "";
        const std::string lines = "g g" + std::to_string(i) + "\n" + (name.empty() ? "" : "usemtl " + name + "\n");
        many.body += group(i, std::u16string(lines.begin(), lines.end()));
        many.names.push_back(name);
    }
    cases.push_back(many);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        C3DObjectRaw raw(w.ctx);
        ASSERT_EQ(Parse(&raw, Banner() + c.body), ERR_OK);
        // There is one mesh per group, each holding its texture name or an empty string.
        ASSERT_EQ(raw.m_pData->m_nMeshCount, c.names.size());
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            EXPECT_EQ(raw.m_pData->m_pTextureNames[i], c.names[i]) << i;
        }
    }
}

TEST_F(ObjReader, FacesWithoutGroupMakeNoMesh) {
    C3DObjectRaw raw(w.ctx);
    // A face with no group before it parses without error but adds no mesh.
    ASSERT_EQ(Parse(&raw, Banner() + kSquare + u"f 1/1 2/2 3/3\n"), ERR_OK);
    EXPECT_EQ(raw.m_pData->m_nMeshCount, 0u);
}

TEST_F(ObjReader, LongLinesContinueAsTheNextRead) {
    // 259 characters of comment, then the rest of the line reads as a position
    const std::u16string text = Banner() + u"g a\n#" + std::u16string(258, u'x') + u"v 9 9 9\n" +
                                kSquare + u"f 1/1 2/2 3/3 4/4\nf 1/1 4/4 5/4\n";
    C3DObjectRaw raw(w.ctx);
    ASSERT_EQ(Parse(&raw, text), ERR_OK);
    EXPECT_EQ(raw.m_pData->m_pPositions[0], 9.0f);
}

TEST_F(ObjReader, ListsGrowPastTheirFirstStep) {
    // 600 positions and 200 triangles, more than one growth step of each list
    std::u16string text = Banner() + u"g strip\nusemtl strip.png\n";
    for (int i = 0; i < 600; ++i) {
        const std::string line = "v " + std::to_string(i) + " 0 0\nvt 0 0 0\n";
        text += std::u16string(line.begin(), line.end());
    }
    for (int t = 0; t < 200; ++t) {
        std::string line = "f";
        for (int k = 1; k <= 3; ++k) line += " " + std::to_string(3 * t + k) + "/" + std::to_string(3 * t + k);
        line += "\n";
        text += std::u16string(line.begin(), line.end());
    }
    C3DObjectRaw raw(w.ctx);
    ASSERT_EQ(Parse(&raw, text), ERR_OK);
    EXPECT_EQ(raw.m_pData->m_nVertexCount, 600u);
    EXPECT_EQ(raw.m_pData->m_nIndexCount, 600u);
    // Each triangle names its own three positions, so the last index is 599 and the 600th
    // position's x is 599.
    EXPECT_EQ(raw.m_pData->m_pIndices[599], 599u);
    EXPECT_EQ(raw.m_pData->m_pPositions[3 * 599], 599.0f);
}

TEST_F(ObjReader, RejectsFacesOutsideTheLists) {
    struct Case {
        const char* label;
        std::u16string faces;
    };
    // Indices count from 1, and one file's faces may use only their own group's positions. A
    // texture index of 9 with four vt lines is refused, as is any index above 16 bits.
    const Case cases[] = {
        {"position 0", u"f 0/1 2/2 3/3 4/4\n"},
        {"relative (negative) position", u"f -1/1 2/2 3/3 4/4\n"},
        {"position past the list", u"f 1/1 2/2 3/3 4/4\nf 1/1 2/2 5/3\n"},
        {"texture past the list", u"f 1/1 2/2 3/3 4/9\n"},
        {"index beyond 16 bits", u"f 1/1 2/2 3/3 4/4\nf 65537/1 2/2 3/3\n"},
        {"huge index", u"f 99999999999/1 2/2 3/3 4/4\n"},
        {"positions left unused", u"f 1/1 2/2 3/3\n"},
        {"group using an earlier group's positions",
         u"f 1/1 2/2 3/3 4/4\ng b\nv 7 7 7\nf 1/1 2/2 5/4\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        C3DObjectRaw raw(w.ctx);
        EXPECT_EQ(Parse(&raw, Banner() + u"g a\n" + kSquare + c.faces), ERR_FAIL);
        // A failed parse must leave no data behind.
        EXPECT_EQ(raw.m_pData, nullptr);
    }
}

TEST_F(ObjReader, TruncatedFilesNeverReadOutside) {
    const std::string whole = Utf16(Banner() + u"g a\n" + kSquare + u"usemtl m\nf 1/1 2/2 3/3 4/4\n");
    // Every prefix, including odd lengths that split a code unit, must either fail or succeed with
    // data set.
    for (std::size_t n = 0; n <= whole.size(); ++n) {
        C3DObjectRaw raw(w.ctx);
        const Result r = Parse(&raw, whole.substr(0, n));
        if (Succeeded(r)) {
            ASSERT_NE(raw.m_pData, nullptr);
        }
    }
}

TEST_F(ObjReader, ObjectsLoadObjFiles) {
    vasktest::TempDir dir;
    // The file has an uppercase extension, and both loaders below must still read it.
    const auto path = dir.Write("shape.OBJ", Utf16(Banner() + u"g a\n" + kSquare +
                                                   u"usemtl none.png\nf 1/1 2/2 3/3 4/4\n"));
    const std::u16string wide = FromUtf8(path.string());
    C3DObjectRaw raw(w.ctx);
    ASSERT_EQ(raw.LoadFromFile(wide.c_str()), ERR_OK);
    EXPECT_EQ(raw.m_pData->m_nMeshCount, 1u);

    memrender::CMemoryObject* object = w.NewObject();
    ASSERT_NE(object, nullptr);
    object->LoadFromFile(wide.c_str(), nullptr);
    // The engine object builds one subset from the file's one group.
    EXPECT_EQ(object->m_nSubsetCount, 1u);
    w.engine->DestroyObject(object);

    const std::u16string missing = FromUtf8((dir / "none.obj").string());
    // Clearing the last error first shows that the failed load itself set it.
    w.ctx->m_nLastError = ERR_OK;
    EXPECT_EQ(raw.LoadFromFile(missing.c_str()), ERR_FILE_NOT_FOUND);
    EXPECT_EQ(w.ctx->m_nLastError, ERR_FILE_NOT_FOUND);
}

}  // namespace
