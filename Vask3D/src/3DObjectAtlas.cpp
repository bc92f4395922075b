// The texture atlas of C3DObjectPrivate: measures the stage-0 texture regions
// of the subsets, packs them into pages first fit, writes the pages and
// points the subsets at them.
#include <cmath>
#include <cstring>
#include <new>

#include "Vask3D/3DEngine.h"
#include "Vask3D/3DObjectIndex.h"
#include "Vask3D/3DObjectPrivate.h"
#include "Vask3D/3DTexture.h"
#include "Vask3D/3DTextureRaw.h"
#include "VaskUtils/Bytes.h"
#include "VaskUtils/FIFOList.h"
#include "VaskUtils/Format.h"
#include "VaskUtils/Memory.h"

namespace {
// Free space on a page is never kept in slivers this thin or thinner.
constexpr u32 kSliver = 8;
// Texels left between neighbours, so filtering does not bleed across.
constexpr u32 kGap = 2;
// Words of one exclusion entry; the last one set leaves the subset out.
constexpr u32 kExcludeWords = 7;
// Pages are shown as the interface's pictures are.
constexpr u32 kPageTextureFlags = 0x52;

struct AtlasSubsetRecord {
    u8 skip;
    f32 umin, vmin, umax, vmax;
    u32 texture;  // into the distinct texture list
    u32 textureWidth, textureHeight;
    i32 x0, y0;
    f32 fu0, fv0;
    u32 w, h;
    u32 key;
    u8 taken;
    i32 duplicateOf;
    u32 page;
    u32 x, y;
};

struct AtlasRect {
    u32 x, y, width, height;
};

// A new free rectangle at the list's cursor (or head or tail); dropped when
// the list cannot take it, which only loses free space.
enum class Put { Before, Head, Tail };
void AddRect(CFIFOList* list, Put where, u32 x, u32 y, u32 width, u32 height) {
    auto* rect = new (std::nothrow) AtlasRect{x, y, width, height};
    if (!rect) return;
    const uintptr_t value = reinterpret_cast<uintptr_t>(rect);
    Result r = ERR_FAIL;
    switch (where) {
        case Put::Before:
            r = list->InsertBefore(value);
            break;
        case Put::Head:
            r = list->AddHead(value, 0);
            break;
        case Put::Tail:
            r = list->AddTail(value, 0);
            break;
    }
    if (Failed(r)) delete rect;
}

// Everything the atlas allocates, freed on every way out.
struct AtlasWork {
    AtlasSubsetRecord* records = nullptr;
    C3DTexture** textures = nullptr;
    u32 textureCount = 0;
    u32* order = nullptr;
    CFIFOList** pages = nullptr;
    u32 pageCount = 0;
    AtlasPicture* sources = nullptr;
    u32* pageWidth = nullptr;
    u32* pageHeight = nullptr;
    u8* remapped = nullptr;

    ~AtlasWork() {
        for (u32 p = 0; p < pageCount; ++p) {
            if (!pages[p]) continue;
            for (uintptr_t v = pages[p]->GetFirst(); v; v = pages[p]->GetNext())
                delete reinterpret_cast<AtlasRect*>(v);
            delete pages[p];
        }
        MemFree(pages);
        MemFree(order);
        if (sources) {
            for (u32 u = 0; u < textureCount; ++u) MemFree(sources[u].m_pPixels);
        }
        MemFree(sources);
        MemFree(pageWidth);
        MemFree(pageHeight);
        MemFree(textures);
        MemFree(records);
        MemFree(remapped);
    }

    // A new page holding no free space yet; false when out of memory.
    bool AddPage() {
        auto* grown =
            static_cast<CFIFOList**>(MemRealloc(pages, sizeof(CFIFOList*) * (pageCount + 1)));
        if (!grown) return false;
        pages = grown;
        pages[pageCount] = new (std::nothrow) CFIFOList;
        if (!pages[pageCount]) return false;
        ++pageCount;
        return true;
    }
};

// Four bytes of a page from one source pixel, by the source's depth; false
// for a depth that gives nothing.
bool ConvertPixel(const u8* src, u8 bitsPerPixel, u8* out) {
    if (bitsPerPixel == 8 || bitsPerPixel == 16) {
        // Grey first, then alpha, as the raw images store them.
        out[0] = out[1] = out[2] = src[0];
        out[3] = bitsPerPixel == 16 ? src[1] : 255;
        return true;
    }
    if (bitsPerPixel == 24 || bitsPerPixel == 32) {
        std::memcpy(out, src, 3);
        out[3] = bitsPerPixel == 32 ? src[3] : 255;
        return true;
    }
    return false;
}

f32 Clamp01(f32 v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
}  // namespace

Result C3DObjectPrivate::LoadAtlasSource(const char16_t* path, AtlasPicture* out) {
    *out = AtlasPicture{};
    C3DTextureRaw raw(m_pContext);
    if (Failed(raw.LoadFromFile(path)) || !raw.m_pPixels) return ERR_FAIL;
    out->m_nWidth = raw.m_nWidth;
    out->m_nHeight = raw.m_nHeight;
    out->m_nBitsPerPixel = raw.m_nBitsPerPixel;
    out->m_pPixels = raw.m_pPixels;  // taken over: the raw image no longer frees it
    raw.m_pPixels = nullptr;
    return ERR_OK;
}

Result C3DObjectPrivate::SaveAtlasPage(const char16_t* path, const AtlasPicture& page) {
    if (!page.m_pPixels || page.m_nWidth > 0xFFFF || page.m_nHeight > 0xFFFF) return ERR_FAIL;
    C3DTextureRaw raw(m_pContext);
    return raw.SavePng(static_cast<u16>(page.m_nWidth), static_cast<u16>(page.m_nHeight), 32,
                       page.m_pPixels, path, 1);
}

Result C3DObjectPrivate::BuildTextureAtlas(const char16_t* folder, const char16_t* nameFormat,
                                           const u32* exclude, const u8* include, u16 maxWidth,
                                           u16 maxHeight) {
    if (!include || !nameFormat || !m_ppTextures || !m_pCurrentIndexTable) return ERR_FAIL;
    if (!folder) folder = u"";
    const u32 S = m_nSubsetCount;
    AtlasWork work;
    auto outOfMemory = [this] {
        m_pContext->m_nLastError = ERR_OUTOFMEMORY;
        return ERR_OUTOFMEMORY;
    };

    // 1-2. Records and measures.
    work.records = static_cast<AtlasSubsetRecord*>(MemCalloc(S ? S : 1, sizeof(AtlasSubsetRecord)));
    if (!work.records) {
        return outOfMemory();
    }
    AtlasSubsetRecord* rec = work.records;
    for (u32 s = 0; s < S; ++s) {
        AtlasSubsetRecord& r = rec[s];
        r.skip = 1;
        r.duplicateOf = 0;
        C3DTexture* texture = GetTexture(s, 0);
        if (!include[s] || !texture) continue;
        if (exclude && exclude[s * kExcludeWords + kExcludeWords - 1]) continue;

        f32 min[2], max[2];
        GetSubsetUVBounds(s, min, max);
        r.umin = Clamp01(min[0]);
        r.vmin = Clamp01(min[1]);
        r.umax = Clamp01(max[0]);
        r.vmax = Clamp01(max[1]);
        r.textureWidth = texture->m_nWidth;
        r.textureHeight = texture->m_nHeight;
        const f32 a = r.textureWidth * r.umin, b = r.textureHeight * r.vmin;
        r.fu0 = a - std::trunc(a);
        r.fv0 = b - std::trunc(b);
        r.x0 = static_cast<i32>(std::floor(a));
        r.y0 = static_cast<i32>(std::floor(b));
        const i64 x1 = static_cast<i64>(std::ceil(r.textureWidth * r.umax));
        const i64 y1 = static_cast<i64>(std::ceil(r.textureHeight * r.vmax));
        // A subset without vertices has no region; one larger than a page
        // cannot be placed: both keep their texture.
        if (x1 < r.x0 || y1 < r.y0) continue;
        r.w = static_cast<u32>(x1 - r.x0);
        r.h = static_cast<u32>(y1 - r.y0);
        if (r.w > maxWidth || r.h > maxHeight) continue;

        u32 index = 0;
        while (index < work.textureCount && work.textures[index] != texture) ++index;
        if (index == work.textureCount) {
            auto* grown = static_cast<C3DTexture**>(
                MemRealloc(work.textures, sizeof(C3DTexture*) * (work.textureCount + 1)));
            if (!grown) {
                return outOfMemory();
            }
            work.textures = grown;
            work.textures[work.textureCount++] = texture;
        }
        r.texture = index;
        r.key = r.h;
        r.skip = 0;
        r.duplicateOf = -1;
        for (u32 i = 0; i < s; ++i) {
            const AtlasSubsetRecord& o = rec[i];
            if (!o.skip && o.texture == r.texture && o.key == r.key && o.x0 == r.x0 &&
                o.y0 == r.y0 && o.w == r.w && o.h == r.h) {
                r.duplicateOf = static_cast<i32>(i);
                break;
            }
        }
    }

    if (work.textureCount == 0) return ERR_OK;  // no region to pack

    // 3. Tallest first; among equal heights the higher subset number.
    work.order = static_cast<u32*>(MemCalloc(S ? S : 1, sizeof(u32)));
    if (!work.order) {
        return outOfMemory();
    }
    for (u32 pass = 0; pass < S; ++pass) {
        u32 best = S;
        for (u32 s = 0; s < S; ++s) {
            if (rec[s].taken) continue;
            if (best == S || rec[s].key >= rec[best].key) best = s;
        }
        rec[best].taken = 1;
        work.order[pass] = best;
    }

    // 4-5. Pages, first fit.
    if (!work.AddPage()) {
        return outOfMemory();
    }
    AddRect(work.pages[0], Put::Head, 0, 0, maxWidth, maxHeight);
    for (u32 n = 0; n < S; ++n) {
        AtlasSubsetRecord& r = rec[work.order[n]];
        if (r.skip || r.duplicateOf != -1) continue;
        const u32 w = r.w, h = r.h;
        bool placed = false;
        for (u32 p = 0; p < work.pageCount && !placed; ++p) {
            CFIFOList* list = work.pages[p];
            for (uintptr_t v = list->GetFirst(); v; v = list->GetNext()) {
                const AtlasRect f = *reinterpret_cast<AtlasRect*>(v);
                if (w > f.width || h > f.height) continue;
                list->RemoveCurrent(0);
                delete reinterpret_cast<AtlasRect*>(v);
                r.page = p;
                r.x = f.x;
                r.y = f.y;
                const u32 W = f.width, H = f.height;
                if (h > H - h && W - w > kSliver && H > kSliver) {
                    AddRect(list, Put::Before, f.x + w + kGap, f.y, W - w - kGap, H);
                    if (w > kSliver && H - h > kSliver)
                        AddRect(list, Put::Before, f.x + kGap, f.y + h + kGap, w, H - h - kGap);
                } else {
                    if (W > kSliver && H - h > kSliver)
                        AddRect(list, Put::Before, f.x, f.y + h + kGap, W, H - h - kGap);
                    if (W - w > kSliver && h > kSliver)
                        AddRect(list, Put::Before, f.x + w + kGap, f.y, W - w - kGap, h);
                }
                placed = true;
                break;
            }
        }
        if (placed) continue;
        // Out of memory for a page: nothing is changed rather than a half atlas.
        if (!work.AddPage()) return ERR_FAIL;
        CFIFOList* list = work.pages[work.pageCount - 1];
        r.page = work.pageCount - 1;
        r.x = 0;
        r.y = 0;
        const u32 PW = maxWidth, PH = maxHeight;
        if (h > PH - h && PW - w > kSliver && h > kSliver) {
            AddRect(list, Put::Head, w, 0, PW - w, h);
            if (PH - h > kSliver) AddRect(list, Put::Tail, 0, h, PW, PH - h);
        } else {
            if (PH - h > kSliver) AddRect(list, Put::Tail, 0, h + kGap, PW, PH - h - kGap);
            if (PW - w > kSliver && h > kSliver)
                AddRect(list, Put::Head, w + kGap, 0, PW - w - kGap, h);
        }
    }

    // 6. The source pictures, from the data folder.
    const u32 pages = work.pageCount;
    work.sources = static_cast<AtlasPicture*>(
        MemCalloc(work.textureCount ? work.textureCount : 1, sizeof(AtlasPicture)));
    work.pageWidth = static_cast<u32*>(MemCalloc(pages, sizeof(u32)));
    work.pageHeight = static_cast<u32*>(MemCalloc(pages, sizeof(u32)));
    if (!work.sources || !work.pageWidth || !work.pageHeight) {
        return outOfMemory();
    }
    u64 sourceArea = 0;
    for (u32 u = 0; u < work.textureCount; ++u) {
        const C3DTexture* texture = work.textures[u];
        AtlasPicture& picture = work.sources[u];
        char16_t path[MAX_PATH_UNITS];
        FormatString(path, u"%s%s", m_pContext->m_szDataPath,
                     texture->m_pszName ? texture->m_pszName : u"");
        // A picture that does not load counts as empty and gives no pixels.
        if (!texture->m_pszName || Failed(LoadAtlasSource(path, &picture)) || !picture.m_pPixels) {
            MemFree(picture.m_pPixels);
            picture = AtlasPicture{};
        }
        sourceArea += static_cast<u64>(picture.m_nWidth) * picture.m_nHeight;
    }

    // 7-8. Page sizes, and whether the atlas saves anything.
    for (u32 s = 0; s < S; ++s) {
        const AtlasSubsetRecord& r = rec[s];
        if (r.skip || r.duplicateOf != -1) continue;
        if (r.x + r.w > work.pageWidth[r.page]) work.pageWidth[r.page] = r.x + r.w;
        if (r.y + r.h > work.pageHeight[r.page]) work.pageHeight[r.page] = r.y + r.h;
    }
    u64 atlasArea = 0;
    u32 widest = 0, tallest = 0;
    for (u32 p = 0; p < pages; ++p) {
        // 32-bit sizes: a 16-bit 65536 would wrap to 0 and divide by it later.
        work.pageWidth[p] = NextPowerOfTwo(work.pageWidth[p]);
        work.pageHeight[p] = NextPowerOfTwo(work.pageHeight[p]);
        atlasArea += static_cast<u64>(work.pageWidth[p]) * work.pageHeight[p];
        if (work.pageWidth[p] > widest) widest = work.pageWidth[p];
        if (work.pageHeight[p] > tallest) tallest = work.pageHeight[p];
    }
    if (sourceArea <= atlasArea || widest > maxWidth || tallest > maxHeight) return ERR_OK;

    // 9. The pages: each region copied from its source, rows from the top.
    for (u32 p = 0; p < pages; ++p) {
        const u32 PW = work.pageWidth[p], PH = work.pageHeight[p];
        AtlasPicture page;
        page.m_nWidth = PW;
        page.m_nHeight = PH;
        page.m_nBitsPerPixel = 32;
        page.m_pPixels = static_cast<u8*>(MemCalloc(static_cast<std::size_t>(PW) * PH, 4));
        if (!page.m_pPixels) {
            return outOfMemory();
        }
        for (u32 s = 0; s < S; ++s) {
            const AtlasSubsetRecord& r = rec[s];
            if (r.skip || r.duplicateOf != -1 || r.page != p) continue;
            const AtlasPicture& source = work.sources[r.texture];
            const u32 bytes = source.m_nBitsPerPixel / 8u;
            for (u32 j = 0; j < r.h; ++j) {
                // Checked per axis: a region past the picture's side must not
                // wrap into the next row or before the first.
                const i64 fromTop = static_cast<i64>(r.y0) + j;
                if (fromTop < 0 || fromTop >= source.m_nHeight) continue;
                const u64 row = source.m_nHeight - 1 - static_cast<u64>(fromTop);
                for (u32 i = 0; i < r.w; ++i) {
                    const i64 sx = static_cast<i64>(r.x0) + i;
                    if (sx < 0 || sx >= source.m_nWidth) continue;
                    const u64 dx = static_cast<u64>(r.x) + i, dy = static_cast<u64>(r.y) + j;
                    if (dx >= PW || dy >= PH) continue;
                    const u8* from = source.m_pPixels + (row * source.m_nWidth + sx) * bytes;
                    ConvertPixel(from, source.m_nBitsPerPixel, page.m_pPixels + (dy * PW + dx) * 4);
                }
            }
        }
        char16_t name[MAX_PATH_UNITS], path[MAX_PATH_UNITS];
        FormatString(name, nameFormat, p);
        FormatString(path, u"%s%s", folder, name);
        SaveAtlasPage(path, page);
        MemFree(page.m_pPixels);
    }

    // 10. The subsets onto their pages, each vertex remapped once.
    work.remapped = static_cast<u8*>(MemCalloc(m_nVertexCount ? m_nVertexCount : 1, 1));
    if (!work.remapped) {
        return outOfMemory();
    }
    Lock();
    for (u32 s = 0; s < S; ++s) {
        if (rec[s].skip) continue;
        const AtlasSubsetRecord& r = rec[s].duplicateOf == -1 ? rec[s] : rec[rec[s].duplicateOf];
        char16_t name[MAX_PATH_UNITS], path[MAX_PATH_UNITS];
        FormatString(name, nameFormat, r.page);
        FormatString(path, u"%s%s", folder, name);
        // A subset whose page does not load keeps its texture and its UVs.
        if (Failed(LoadOneTextureFromFile(CREATE_SHARED, kPageTextureFlags, path, s, 0))) continue;
        const S3DIndexRecord* own = OwnRecord(s);
        const S3DIndexRecord* g = own ? m_pCurrentIndexTable->GetRecord(own->m_nId) : nullptr;
        if (!g) continue;
        const f32 PW = static_cast<f32>(work.pageWidth[r.page]);
        const f32 PH = static_cast<f32>(work.pageHeight[r.page]);
        for (u32 k = 0; k < g->m_nIndexCount; ++k) {
            u32 q = 0;
            if (!SubsetVertex(*g, k, &q) || work.remapped[q]) continue;
            work.remapped[q] = 1;
            f32 uv[2];
            GetVertexUV0(uv, q);
            SetVertexUV0(q, ((uv[0] - r.umin) * r.textureWidth + r.x + r.fu0) / PW,
                         ((uv[1] - r.vmin) * r.textureHeight + r.y + r.fv0) / PH);
        }
    }
    Unlock(1);
    return ERR_OK;
}
