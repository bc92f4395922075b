// The OBJ text reader of C3DObjectRaw: UTF-16LE lines, a scanf-like
// tokeniser for the few record kinds the two accepted exporters write, and
// one triangle-list mesh per group.
#include <charconv>
#include <cstring>
#include <new>

#include "Vask3D/3DObjectRaw.h"
#include "VaskUtils/Memory.h"
#include "VaskUtils/UtilsString.h"

const char16_t* const OBJ_BANNERS[2] = {u"# Exported by vask-model OBJ writer",
                                        u"# Kestrune scene exporter (Wavefront OBJ)"};

namespace {

constexpr u32 kLineUnits = 260;  // 259 characters and the terminator
constexpr u32 kGrowStep = 256;
// Corners pack both indices into 16 bits each.
constexpr i64 kMaxIndex = 0xFFFF;

// Characters up to and including a line feed, at most 259; false when the
// stream has no whole character left.
bool ReadLine(CStream* file, char16_t* line) {
    u32 n = 0;
    while (n < kLineUnits - 1) {
        char16_t c;
        if (!file->ReadChar16s(&c, 1)) break;
        line[n++] = c;
        if (c == u'\n') break;
    }
    line[n] = u'\0';
    return n != 0;
}

bool IsSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

void SkipSpace(const char16_t*& s) {
    while (IsSpace(*s)) ++s;
}

// A decimal float the way %f reads one; the C locale plays no part.
bool ScanFloat(const char16_t*& s, f32* out) {
    SkipSpace(s);
    char text[64];
    u32 n = 0;
    const char16_t* p = s;
    auto take = [&](char16_t c) {
        if (n + 1 < sizeof(text)) text[n++] = static_cast<char>(c);
        ++p;
    };
    bool negative = false;
    if (*p == u'+' || *p == u'-') {
        negative = *p == u'-';
        ++p;
    }
    u32 digits = 0;
    while (*p >= u'0' && *p <= u'9') take(*p), ++digits;
    if (*p == u'.') {
        take(*p);
        while (*p >= u'0' && *p <= u'9') take(*p), ++digits;
    }
    if (!digits) return false;
    if (*p == u'e' || *p == u'E') {
        const char16_t* e = p + 1;
        if (*e == u'+' || *e == u'-') ++e;
        if (*e >= u'0' && *e <= u'9') {
            take(*p);
            while (p < e) take(*p);
            while (*p >= u'0' && *p <= u'9') take(*p);
        }
    }
    text[n] = '\0';
    f32 value = 0;
    // a value beyond the f32 range reads as 0; no exporter writes one
    if (std::from_chars(text, text + n, value).ec != std::errc()) value = 0.0f;
    *out = negative ? -value : value;
    s = p;
    return true;
}

// An integer the way %i reads one: sign, then 0x hexadecimal, 0 octal or
// decimal. Values beyond the i32 range saturate.
bool ScanInt(const char16_t*& s, i64* out) {
    SkipSpace(s);
    const char16_t* p = s;
    bool negative = false;
    if (*p == u'+' || *p == u'-') {
        negative = *p == u'-';
        ++p;
    }
    u32 base = 10;
    if (p[0] == u'0' && (p[1] == u'x' || p[1] == u'X')) {
        base = 16;
        p += 2;
    } else if (p[0] == u'0') {
        base = 8;
    }
    i64 value = 0;
    u32 digits = 0;
    for (;; ++p, ++digits) {
        u32 d;
        if (*p >= u'0' && *p <= u'9') d = *p - u'0';
        else if (*p >= u'a' && *p <= u'f') d = *p - u'a' + 10;
        else if (*p >= u'A' && *p <= u'F') d = *p - u'A' + 10;
        else break;
        if (d >= base) break;
        if (value < (i64(1) << 40)) value = value * base + d;
    }
    // "0x" without hex digits reads as the 0 before the x
    if (!digits && base == 16) {
        p = s;
        while (*p != u'0') ++p;
        ++p;
        digits = 1;
    }
    if (!digits) return false;
    if (value > 0x7FFFFFFF) value = 0x7FFFFFFF;
    *out = negative ? -value : value;
    s = p;
    return true;
}

bool ScanString(const char16_t*& s, char16_t* out) {
    SkipSpace(s);
    u32 n = 0;
    while (*s && !IsSpace(*s)) {
        if (n + 1 < kLineUnits) out[n++] = *s;
        ++s;
    }
    out[n] = u'\0';
    return n != 0;
}

struct Scanned {
    f32 f[3];
    i64 i[8];
    char16_t text[kLineUnits];
};

// The fields a pattern converts before the line or the pattern stops it: a
// space in the pattern takes any run of white space, %f, %i and %s convert,
// any other character must be the next one on the line.
u32 Scan(const char16_t* line, const char* pattern, Scanned* out) {
    u32 count = 0, floats = 0, ints = 0;
    for (const char* f = pattern; *f; ++f) {
        if (*f == ' ') {
            SkipSpace(line);
        } else if (*f == '%') {
            ++f;
            const bool ok = *f == 'f'   ? ScanFloat(line, &out->f[floats++])
                            : *f == 'i' ? ScanInt(line, &out->i[ints++])
                                        : ScanString(line, out->text);
            if (!ok) break;
            ++count;
        } else {
            if (*line != static_cast<char16_t>(*f)) break;
            ++line;
        }
    }
    return count;
}

// A working list that grows in steps of 256 entries.
template <class T>
struct WorkList {
    T* m_pItems = nullptr;
    u32 m_nCount = 0;
    u32 m_nRoom = 0;

    ~WorkList() { MemFree(m_pItems); }
    bool Push(const T& item) {
        if (m_nCount == m_nRoom) {
            std::size_t bytes = 0;
            if (m_nRoom > 0xFFFFFFFFu - kGrowStep ||
                !CheckedMul(std::size_t(m_nRoom) + kGrowStep, sizeof(T), &bytes))
                return false;
            T* grown = static_cast<T*>(MemRealloc(m_pItems, bytes));
            if (!grown) return false;
            m_pItems = grown;
            m_nRoom += kGrowStep;
        }
        m_pItems[m_nCount++] = item;
        return true;
    }
};

struct Vec3 {
    f32 v[3];
};
struct GroupRecord {
    u32 m_nPositions;
    u32 m_nTexCoords;
    u32 m_nCorners;
};

bool Banner(char16_t* line) {
    TruncateAtLastChar(line, u'\n');
    TruncateAtLastChar(line, u'\r');
    for (const char16_t* banner : OBJ_BANNERS)
        if (StringEqual(line, banner) == 0) return true;
    return false;
}

}  // namespace

Result C3DObjectRaw::LoadObj(const char16_t* path) {
    CStream_File file(STREAM_READ, path);
    if (Failed(file.Open())) {
        m_pContext->m_nLastError = ERR_FILE_NOT_FOUND;
        return ERR_FILE_NOT_FOUND;
    }
    const Result r = ParseObj(&file);
    file.Close();
    return r;
}

Result C3DObjectRaw::ParseObj(CStream* file) {
    char16_t line[kLineUnits];
    if (!ReadLine(file, line) || !Banner(line)) return ERR_FAIL;

    WorkList<Vec3> positions, texCoords;
    WorkList<u32> corners;
    WorkList<GroupRecord> groups;
    // Each group's texture name as where it starts in the text list; the
    // text's first unit is the empty name. A slot of the longest name per
    // group would cost half a kilobyte a group for names most files never set.
    WorkList<u32> names;
    WorkList<char16_t> text;
    if (!text.Push(u'\0') || !names.Push(0)) return OutOfMemory();

    Scanned s;
    bool faulty = false;
    // A face corner as written (1-based); indices the packing cannot hold, or
    // that name entries not read, make the file faulty.
    auto corner = [&](i64 v, i64 t) -> u32 {
        if (v < 1 || v > kMaxIndex || t < 1 || t > kMaxIndex) faulty = true;
        return (u32(t & 0xFFFF) << 16) | u32(v & 0xFFFF);
    };
    while (ReadLine(file, line)) {
        bool ok = true;
        if (Scan(line, "g %s", &s) == 1 || Scan(line, "g _ %s", &s) == 1) {
            ok = groups.Push({positions.m_nCount, texCoords.m_nCount, corners.m_nCount}) &&
                 names.Push(0);
        } else if (Scan(line, "v %f %f %f", &s) == 3) {
            ok = positions.Push({{s.f[0], s.f[1], s.f[2]}});
        } else if (Scan(line, "vt %f %f %f", &s) == 3) {
            ok = texCoords.Push({{s.f[0], s.f[1], s.f[2]}});
        } else if (Scan(line, "usemtl %s", &s) == 1) {
            names.m_pItems[groups.m_nCount] = text.m_nCount;
            for (const char16_t* c = s.text; ok; ++c) {
                ok = text.Push(*c);
                if (!*c) break;
            }
        } else if (Scan(line, "f %i/%i %i/%i %i/%i %i/%i", &s) == 8) {
            const u32 c[4] = {corner(s.i[0], s.i[1]), corner(s.i[2], s.i[3]),
                              corner(s.i[4], s.i[5]), corner(s.i[6], s.i[7])};
            for (u32 k : {0, 1, 2, 0, 2, 3}) ok = ok && corners.Push(c[k]);
        } else if (Scan(line, "f %i/%i %i/%i %i/%i", &s) == 6) {
            for (u32 k = 0; k < 3; ++k) ok = ok && corners.Push(corner(s.i[2 * k], s.i[2 * k + 1]));
        }
        if (!ok) return OutOfMemory();
    }
    if (!groups.Push({positions.m_nCount, texCoords.m_nCount, corners.m_nCount}))
        return OutOfMemory();
    if (faulty) return ERR_FAIL;
    for (u32 k = 0; k < corners.m_nCount; ++k) {
        const u32 c = corners.m_pItems[k];
        if ((c & 0xFFFF) > positions.m_nCount || (c >> 16) > texCoords.m_nCount) return ERR_FAIL;
    }

    // the distinct corners in order of first appearance, and where each
    // corner's value sits among them
    WorkList<u32> distinct;
    WorkList<u32> slot;
    for (u32 k = 0; k < corners.m_nCount; ++k) {
        const u32 c = corners.m_pItems[k];
        u32 p = 0;
        while (p < distinct.m_nCount && distinct.m_pItems[p] != c) ++p;
        if (p == distinct.m_nCount && !distinct.Push(c)) return OutOfMemory();
        if (!slot.Push(p)) return OutOfMemory();
    }

    const u32 meshes = groups.m_nCount - 1;
    if (Failed(Create(meshes, distinct.m_nCount, corners.m_nCount))) return ERR_FAIL;
    RawMeshData* d = m_pData;
    for (u32 p = 0; p < distinct.m_nCount; ++p) {
        const u32 c = distinct.m_pItems[p];
        const Vec3& pos = positions.m_pItems[(c & 0xFFFF) - 1];
        const Vec3& uv = texCoords.m_pItems[(c >> 16) - 1];
        std::memcpy(d->m_pPositions + 3 * p, pos.v, sizeof(pos.v));
        d->m_pUVs[2 * p] = uv.v[0];
        d->m_pUVs[2 * p + 1] = 1.0f - uv.v[1];
        d->m_pDiffuse[p] = 0xFFFFFFFFu;
        d->m_pSpecular[p] = 0xFF000000u;
    }
    for (u32 i = 0; i < meshes; ++i) {
        const GroupRecord& from = groups.m_pItems[i];
        const GroupRecord& to = groups.m_pItems[i + 1];
        // a vertex before the group's base wraps far past the end, which the
        // check below rejects
        for (u32 k = from.m_nCorners; k < to.m_nCorners; ++k)
            d->m_pIndices[k] = slot.m_pItems[k] - from.m_nPositions;
        S3DMeshRecord& r = d->m_pRecords[i];
        r.m_nId = i;
        r.m_nLink = -1;
        r.m_nFirstVertex = from.m_nPositions;
        r.m_nVertexCount = to.m_nPositions - from.m_nPositions;
        r.m_nStartIndex = from.m_nCorners;
        r.m_nIndexCount = to.m_nCorners - from.m_nCorners;
        r.m_nPrimitiveCount = r.m_nIndexCount / 3;
        r.m_nPrimitiveType = PRIMITIVE_TRIANGLE_LIST;
        r.m_nCullMode = 0;
        d->m_pTextureCreationFlags[i] = 1;
        d->m_pTextureFlags[i] = 82;
        WideToNarrow(text.m_pItems + names.m_pItems[i + 1], d->m_pTextureNames[i], RAW_NAME_SLOT);
    }
    // groups that share positions break the exporters' shape: their indices
    // would reach outside their vertices
    if (Failed(CheckMeshes())) {
        Release();
        return ERR_FAIL;
    }
    return ERR_OK;
}
