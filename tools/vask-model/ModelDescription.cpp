/*
 * Turns a line-based text description into a C3DObjectRaw. BuildModel first rejects binary input,
 * then splits each line into whitespace-separated words and dispatches on the first word: it adds
 * meshes, materials and quad or box triangles, or it queues an animation. Animations are held back
 * until every mesh has its vertices and FinishModel has built the indices, because the flip-book
 * reads each mesh's index and UV arrays. Each queued animation then becomes a modifier: value
 * kinds go through MakeValueModifier and SetValueAnimation, flip-books through AttachModifier and
 * MakeFlipbook. ModifierTable lays the modifiers out mesh-major, with MODIFIER_TYPE_COUNT slots
 * per mesh.
 */
#include "ModelDescription.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "ToolArgs.h"
#include "VaskUtils/Memory.h"

namespace {

// An anim line kept until the model is finished: its line number for messages, the mesh that was
// current when it was read, the kind word, and the remaining words still unparsed.
struct Animation {
    int line;
    u32 mesh;
    std::string kind;
    std::vector<std::string> values;
};

// Whole-word parse: strtod must stop at the terminator and give a finite value, so "1.5x", "inf",
// "nan" and an overflowing "1e999" all fail and leave *out untouched.
bool ParseFloat(const std::string& text, f32* out) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // On an empty string strtod leaves end at the terminator, so *end alone would accept it; the
    // empty test rejects it.
    if (text.empty() || *end || !std::isfinite(v)) return false;
    *out = static_cast<f32>(v);
    return true;
}

// Base 0 lets colours be written as 0x.. hex; "0xFFFF0000" fits in 32 bits, and a leading 0 reads
// as octal, so "010" is 8.
bool ParseU32(const std::string& text, u32* out) {
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    // strtoull would wrap "-1" to its largest value, so a leading minus is refused, and values
    // above 32 bits are refused rather than truncated.
    if (text.empty() || *end || text[0] == '-' || v > 0xFFFFFFFFull) return false;
    *out = static_cast<u32>(v);
    return true;
}

// Reads count words starting at words[from] into out[0..count); on a bad word the earlier slots
// are already written.
bool ParseFloats(const std::vector<std::string>& words, std::size_t from, std::size_t count,
                 f32* out) {
    if (words.size() < from + count) return false;
    for (std::size_t i = 0; i < count; ++i) {
        if (!ParseFloat(words[from + i], out + i)) return false;
    }
    return true;
}

// Six faces of two triangles, each with its outward normal and UVs 0..1,
// v running down the face's second axis as on quads.
bool AddBox(C3DObjectRaw* raw, u32 mesh, const f32* v, u32 colour) {
    // per face: normal axis, its sign, and the two axes the face spans
    const int faces[6][4] = {{2, -1, 0, 1}, {2, 1, 1, 0}, {0, -1, 1, 2},
                             {0, 1, 2, 1},  {1, -1, 2, 0}, {1, 1, 0, 2}};
    // Two triangles, (0,0)(1,0)(1,1) and (0,0)(1,1)(0,1), cover the unit square of each face, so a
    // box adds 6 x 6 = 36 vertices.
    const f32 corners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
    for (const auto& f : faces) {
        for (const auto& c : corners) {
            f32 p[3], n[3] = {0, 0, 0};
            n[f[0]] = static_cast<f32>(f[1]);
            // v is centre xyz then size xyz; e.g. box 0 0 2 1 2 3 on its +z face gives z = 2 + 0.5
            // * 3 = 3.5.
            p[f[0]] = v[f[0]] + 0.5f * f[1] * v[3 + f[0]];
            p[f[2]] = v[f[2]] + (c[0] - 0.5f) * v[3 + f[2]];
            p[f[3]] = v[f[3]] + (c[1] - 0.5f) * v[3 + f[3]];
            // V is flipped (1 - c[1]) so that v runs down the face's second axis; a failure
            // returns midway and leaves the face's earlier vertices in the mesh.
            if (Failed(raw->AddVertex(mesh, p[0], p[1], p[2], colour, c[0], 1.0f - c[1], n[0], n[1],
                                      n[2], 0)))
                return false;
        }
    }
    return true;
}

// MODIFIER_TYPE_COUNT stands for "no such kind"; BuildModel rejects anim lines on that value.
u32 ModifierType(const std::string& kind) {
    if (kind == "scale") return MODIFIER_SCALE;
    if (kind == "position") return MODIFIER_POSITION;
    if (kind == "rotation") return MODIFIER_ROTATION;
    if (kind == "alpha") return MODIFIER_DIRECT_ALPHA;
    if (kind == "color") return MODIFIER_DIRECT_COLOR;
    if (kind == "flipbook") return MODIFIER_VERTEX_TEXTURE;
    return MODIFIER_TYPE_COUNT;
}

// The frames of a value animation: (duration, values...) groups.
bool MakeValueModifier(C3DObjectRaw* raw, u32 mesh, u32 type, const Animation& a, std::string* problem) {
    // Each frame is a duration plus three numbers for position and rotation, or a duration plus
    // one number otherwise; "anim scale 10 1 10 1.5" has 4 words, which gives 2 frames.
    const std::size_t per = (type == MODIFIER_POSITION || type == MODIFIER_ROTATION) ? 4 : 2;
    if (a.values.empty() || a.values.size() % per) {
        *problem = "anim " + a.kind + " takes groups of " + std::to_string(per) + " numbers";
        return false;
    }
    std::vector<ValueFrame> frames(a.values.size() / per);
    for (std::size_t f = 0; f < frames.size(); ++f) {
        const std::string* g = &a.values[f * per];
        // A zero or negative duration fails here, so every frame takes time.
        bool ok = ParseFloat(g[0], &frames[f].duration) && frames[f].duration > 0.0f;
        if (per == 4) {
            for (int k = 0; k < 3; ++k) ok = ok && ParseFloat(g[1 + k], &frames[f].value[k]);
        } else {
            // Colour frames parse as integers so that 0x.. colours work; the other kinds parse as
            // floats.
            ok = ok && (type == MODIFIER_DIRECT_COLOR ? ParseU32(g[1], &frames[f].colour)
                                                      : ParseFloat(g[1], &frames[f].value[0]));
        }
        if (!ok) {
            *problem = "anim " + a.kind + ": frame " + std::to_string(f) +
                       " needs a positive duration and numbers";
            return false;
        }
    }
    // SetValueAnimation fills in the problem, and this line prefixes the kind so the message names
    // the anim.
    if (!SetValueAnimation(raw, mesh, type, frames, problem)) {
        *problem = "anim " + a.kind + ": " + *problem;
        return false;
    }
    return true;
}

// One frame per cell of a COLUMNS x ROWS sheet: each face's UVs scaled into
// the cell, from the mesh's own UVs (0..1).
bool MakeFlipbook(C3DObjectModifier* m, const C3DObjectRaw& raw, u32 mesh, const Animation& a,
                  std::string* problem) {
    u32 columns = 0, rows = 0;
    f32 duration = 0.0f;
    // The cell count is multiplied in 64 bits, so huge COLUMNS and ROWS cannot wrap below the 256
    // limit.
    if (a.values.size() != 3 || !ParseU32(a.values[0], &columns) || !ParseU32(a.values[1], &rows) ||
        !ParseFloat(a.values[2], &duration) || !columns || !rows || columns * u64(rows) > 256 ||
        !(duration > 0.0f)) {
        *problem = "anim flipbook takes COLUMNS ROWS DURATION (at most 256 cells)";
        return false;
    }
    // Reads the mesh's record and index data, which exist only after FinishModel; BuildModel calls
    // this only after that.
    const RawMeshData* d = raw.m_pData;
    const S3DMeshRecord& r = d->m_pRecords[mesh];
    const u32 faces = r.m_nIndexCount / 3;
    if (!faces) {
        *problem = "anim flipbook needs a mesh with faces";
        return false;
    }
    // At most 256 by the check above, so the u32 product cannot overflow.
    const u32 count = columns * rows;
    auto* frames = static_cast<S3DModifierFrame*>(MemCalloc(count, sizeof(S3DModifierFrame)));
    if (!frames) return false;
    for (u32 f = 0; f < count; ++f) {
        auto* uv = static_cast<S3DModifierFaceUV*>(MemCalloc(faces, sizeof(S3DModifierFaceUV)));
        frames[f] = S3DModifierFrame{0, duration, faces, uv};
        if (!uv) continue;
        // Cells run left to right, then top to bottom; for a 2 x 2 sheet, frame 3 gives u0 = 1/2 =
        // 0.5 and v0 = (3/2 = 1)/2 = 0.5.
        const f32 u0 = f32(f % columns) / columns, v0 = f32(f / columns) / rows;
        for (u32 k = 0; k < 3 * faces; ++k) {
            // Index k belongs to face k/3, corner k%3; stored indices are offset by the mesh's
            // first vertex to reach its UVs.
            const u32 vertex = r.m_nFirstVertex + d->m_pIndices[r.m_nStartIndex + k];
            // The mesh's own 0..1 UVs shrink to one cell and shift to its corner; frame 3's u runs
            // from 0.5 to 1.
            uv[k / 3].m_vUV[2 * (k % 3)] = u0 + d->m_pUVs[2 * vertex] / columns;
            uv[k / 3].m_vUV[2 * (k % 3) + 1] = v0 + d->m_pUVs[2 * vertex + 1] / rows;
        }
    }
    // the modifier owns the frames from here on, even when it fails
    if (Failed(m->CreateKeys(nullptr, mesh, frames, count, 0, 1.0f))) {
        *problem = "anim flipbook: the keys cannot be built";
        return false;
    }
    return true;
}

// Bytes no text editor writes: a NUL, a control other than tab and line
// ends, DEL. Their offset, or npos for a text.
std::size_t FirstBinaryByte(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Bytes at or above 0x80 pass, so UTF-8 text is accepted; only NUL, other C0 controls
        // except tab, CR and LF, and DEL are flagged.
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) return i;
    }
    return std::string::npos;
}

// Words and lines in messages: bytes outside printable ASCII as \xHH.
std::string Shown(const std::string& text) { return vasktool::Printable(text); }

}  // namespace

bool BuildModel(const std::string& text, C3DObjectRaw* raw, std::string* error) {
    // Binary input is caught before any parsing, and the offset reported is zero-based.
    if (const std::size_t at = FirstBinaryByte(text); at != std::string::npos) {
        char byte[8];
        // Going through unsigned char keeps the value to two hex digits, e.g. byte 1 prints as
        // 0x01.
        std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned>(static_cast<unsigned char>(text[at])));
        *error = "binary data, not a model description (byte " + std::string(byte) + " at offset " +
                 std::to_string(at) + ")";
        return false;
    }
    std::istringstream lines(text);
    std::string line;
    // Counts every line, blank and comment ones included, so messages give the file's own line
    // numbers.
    int number = 0;
    bool haveMesh = false;
    u32 mesh = 0;
    std::vector<Animation> animations;
    // Returns false so that callers can write return fail(...).
    auto fail = [&](int at, const std::string& problem) {
        *error = std::to_string(at) + ": " + problem;
        return false;
    };
    // the form the line should have had, and the line as it was
    auto expected = [&](const std::string& form) {
        std::string shown = line;
        // getline splits only on LF, so CRLF lines keep their CR; it is dropped here so messages
        // show the line as written.
        if (!shown.empty() && shown.back() == '\r') shown.pop_back();
        return fail(number, "expected " + form + ", found: " + Shown(shown));
    };
    while (std::getline(lines, line)) {
        ++number;
        std::istringstream in(line);
        std::vector<std::string> w;
        // operator>> treats CR as whitespace, so no word carries it.
        for (std::string word; in >> word;) w.push_back(word);
        // Only a first word starting with # makes a comment; a # later in a line is an ordinary
        // word.
        if (w.empty() || w[0][0] == '#') continue;
        const std::string& command = w[0];
        if (command == "mesh") {
            // NAME plus option pairs makes the word count even: "mesh a" is 2 words and "mesh a
            // texture t.png" is 4.
            if (w.size() < 2 || w.size() % 2) return expected("mesh NAME [texture FILE] [cull none|ccw|cw]");
            u32 cull = CULL_NONE;
            std::string texture;
            // A repeated option overrides its earlier value.
            for (std::size_t i = 2; i + 1 < w.size(); i += 2) {
                if (w[i] == "texture") {
                    texture = w[i + 1];
                } else if (w[i] == "cull" && (w[i + 1] == "none" || w[i + 1] == "ccw" || w[i + 1] == "cw")) {
                    cull = w[i + 1] == "none" ? CULL_NONE : (w[i + 1] == "ccw" ? CULL_CCW : CULL_CW);
                } else {
                    return fail(number, "unknown mesh option " + Shown(w[i] + " " + w[i + 1]) +
                                            "; expected texture FILE or cull none|ccw|cw");
                }
            }
            // >= keeps room for the terminator within RAW_NAME_SLOT.
            if (w[1].size() >= RAW_NAME_SLOT || texture.size() >= RAW_NAME_SLOT)
                return fail(number, "names hold at most 259 characters");
            if (Failed(raw->AddMeshes(1, PRIMITIVE_TRIANGLE_LIST, cull, 0, 0, 0, w[1].c_str())))
                return fail(number, "out of memory");
            // The new mesh is the last one; every later line up to the next mesh applies to it.
            mesh = raw->m_pData->m_nMeshCount - 1;
            haveMesh = true;
            if (!texture.empty()) raw->SetMeshTexture(mesh, texture.c_str(), CREATE_SHARED, 0);
            continue;
        }
        // Every command except mesh needs a current mesh.
        if (!haveMesh)
            return fail(number, Shown(command) + " before the first mesh; a description starts with mesh NAME");
        if (command == "material") {
            f32 c[4];
            if (w.size() != 5 || !ParseFloats(w, 1, 4, c)) return expected("material R G B A (four numbers)");
            std::memcpy(raw->m_pData->m_pMaterials[mesh].m_vDiffuse, c, sizeof(c));
        } else if (command == "quad" || command == "box") {
            const std::size_t n = command == "quad" ? 5 : 6;
            f32 v[6];
            u32 colour = 0;
            // The word count is the command, n numbers and the colour; for quad, v[4] is Z.
            if (w.size() != n + 2 || !ParseFloats(w, 1, n, v) || !ParseU32(w[n + 1], &colour))
                return expected(command == "quad" ? "quad X0 Y0 X1 Y1 Z ARGB (five numbers and a colour)"
                                                  : "box X Y Z SX SY SZ ARGB (six numbers and a colour)");
            // v runs down the picture (0 at its top row), so with y up the
            // picture stands upright on the quad seen from the front
            const f32 uv[4] = {0.0f, 1.0f, 1.0f, 0.0f};
            // A quad gets uv {0,1,1,0}: corner (x0,y0) takes (0,1) and corner (x1,y1) takes (1,0).
            const bool ok = command == "quad" ? AddQuad(raw, mesh, v, v[4], colour, uv)
                                              : AddBox(raw, mesh, v, colour);
            if (!ok) return fail(number, "out of memory");
        } else if (command == "anim") {
            if (w.size() < 2 || ModifierType(w[1]) == MODIFIER_TYPE_COUNT)
                return expected("anim scale|position|rotation|alpha|color|flipbook and its frames");
            // The frame words are copied unparsed; their errors surface only after the whole text
            // has been read, at this line's number.
            animations.push_back(Animation{number, mesh, w[1], {w.begin() + 2, w.end()}});
        } else {
            return fail(number, "unknown command " + Shown(command) + "; expected mesh, material, quad, box or anim");
        }
    }
    if (!haveMesh) {
        *error = number == 0 ? "the description is empty; it needs at least one mesh NAME line"
                             : "no mesh: the description needs at least one mesh NAME line";
        return false;
    }
    // Indices must exist before the animations are built, since MakeFlipbook reads them; a failure
    // is reported at the last line.
    if (!FinishModel(raw)) return fail(number, "the indices cannot be built");

    for (const Animation& a : animations) {
        const u32 type = ModifierType(a.kind);
        // A mesh holds one modifier per type, so the second anim of a kind is reported at its own
        // line.
        if (raw->GetModifier(a.mesh, type)) return fail(a.line, "a second anim " + a.kind + " for the mesh");
        std::string problem;
        bool ok = false;
        if (type == MODIFIER_VERTEX_TEXTURE) {
            // A flip-book attaches its modifier first and fills it in afterwards; value kinds
            // attach inside SetValueAnimation.
            C3DObjectModifier* m = AttachModifier(raw, a.mesh, type);
            if (!m) return fail(a.line, "out of memory");
            ok = MakeFlipbook(m, *raw, a.mesh, a, &problem);
        } else {
            ok = MakeValueModifier(raw, a.mesh, type, a, &problem);
        }
        if (!ok) return fail(a.line, problem);
    }
    return true;
}

std::vector<C3DObjectModifier*> ModifierTable(const C3DObjectRaw& raw) {
    const u32 meshes = raw.m_pData ? raw.m_pData->m_nMeshCount : 0;
    // Slot m * MODIFIER_TYPE_COUNT + t holds mesh m's modifier of type t, or null; with no data
    // the table is empty.
    std::vector<C3DObjectModifier*> table(std::size_t(meshes) * MODIFIER_TYPE_COUNT);
    for (u32 m = 0; m < meshes; ++m) {
        for (u32 t = 0; t < MODIFIER_TYPE_COUNT; ++t)
            table[std::size_t(m) * MODIFIER_TYPE_COUNT + t] = raw.GetModifier(m, t);
    }
    return table;
}

C3DObjectModifier* AttachModifier(C3DObjectRaw* raw, u32 mesh, u32 type) {
    C3DObjectModifier* m = CreateObjectModifier(type, raw->m_pContext);
    // If creation or attachment fails, the new modifier is destroyed and null is returned.
    if (!m || Failed(raw->SetModifier(mesh, type, m))) {
        DestroyObjectModifier(m);
        return nullptr;
    }
    return m;
}

bool SetValueAnimation(C3DObjectRaw* raw, u32 mesh, u32 type, const std::vector<ValueFrame>& frames,
                       std::string* problem) {
    const bool vector = type == MODIFIER_POSITION || type == MODIFIER_ROTATION;
    // Only types numbered below MODIFIER_VERTEX_POSITION are taken as value types here.
    if (frames.empty() || type >= MODIFIER_VERTEX_POSITION) {
        *problem = "a value animation needs frames of scale, position, rotation, alpha or color";
        return false;
    }
    const u32 count = static_cast<u32>(frames.size());
    // Both key arrays are sized, but only the one picked by vector is filled and passed on.
    std::vector<S3DModifierKey3> three(count);
    std::vector<S3DModifierKey5> five(count);
    for (u32 f = 0; f < count; ++f) {
        if (vector) {
            five[f] = S3DModifierKey5{0, frames[f].duration, {frames[f].value[0], frames[f].value[1], frames[f].value[2]}};
        } else {
            // {} zeroes the value before either the colour or the float is set.
            three[f] = S3DModifierKey3{0, frames[f].duration, {}};
            if (type == MODIFIER_DIRECT_COLOR) {
                three[f].m_nColor = frames[f].colour;
            } else {
                three[f].m_fValue = frames[f].value[0];
            }
        }
    }
    // The modifier is attached only once every frame has been converted.
    C3DObjectModifier* m = AttachModifier(raw, mesh, type);
    if (!m) {
        *problem = "out of memory";
        return false;
    }
    // CreateKeys takes an untyped pointer, so the record layout is chosen by the same vector test.
    void* records = vector ? static_cast<void*>(five.data()) : static_cast<void*>(three.data());
    if (Failed(m->CreateKeys(nullptr, mesh, records, count, 0, 1.0f))) {
        *problem = "the keys cannot be built";
        return false;
    }
    return true;
}

bool AddQuad(C3DObjectRaw* raw, u32 mesh, const f32* rect, f32 z, u32 colour, const f32* uv) {
    const f32 corners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
    for (const auto& c : corners) {
        // Corner c interpolates between the rect and uv corners; for quad -1 -1 1 1 0, corner
        // (1,0) gives x = 1, y = -1, u = 1, v = 1, with normal (0,0,-1).
        if (Failed(raw->AddVertex(mesh, rect[0] + (rect[2] - rect[0]) * c[0], rect[1] + (rect[3] - rect[1]) * c[1], z,
                                  colour, uv[0] + (uv[2] - uv[0]) * c[0], uv[1] + (uv[3] - uv[1]) * c[1], 0.0f,
                                  0.0f, -1.0f, 0)))
            return false;
    }
    return true;
}

bool FinishModel(C3DObjectRaw* raw) {
    if (!raw->m_pData || Failed(raw->BuildIndices())) return false;
    // Index width 1 is set when every vertex index fits in 16 bits (at most 65535 vertices);
    // otherwise BuildIndices' width is kept.
    if (raw->m_pData->m_nVertexCount <= 0xFFFFu) raw->m_pData->m_nIndexWidth = 1;
    return true;
}
