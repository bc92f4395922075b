// Picture recipes: one JSON object per picture, drawn in order onto a clear
// canvas and written through the engine's writers.
//
//   {
//     "file":    "menu/intro_sky.png",  entry name, relative, ending in .png
//                                       (32 bits with alpha) or .jpg (24 bits,
//                                       what is clear comes out opaque in its
//                                       colour, black where nothing was drawn)
//     "size":    [1024, 1024],          the picture; powers of two up to 4096
//     "content": [1024, 768],           the drawn region from the top left, at
//                                       most size (default: size); pixels
//                                       outside it stay clear, in the colour
//                                       of the nearest edge pixel
//     "colour":  "3A6EA5",              RRGGBB, the flat colour of a large
//                                       interior region, which tests and the
//                                       demo manifest look for; it must show
//     "draw":    [ OPERATION, ... ]     painted in order
//   }
//
// Each operation is an object with "op" and its own fields. Every operation
// replaces the pixels it covers (no blending). Positions are pixels from the
// content's top left; "rect" is [x, y, width, height] inside the content,
// the whole content when left out; colours are "RRGGBB"; "alpha" (0-255,
// default 255) is the alpha of what an operation paints.
//
//   fill      rect, colour, alpha
//   gradient  rect, from, to, direction ("vertical": from at the top, the
//             default; "horizontal": from at the left), alpha
//   ellipse   rect, colour, alpha          the ellipse inscribed in rect
//                                          (a circle in a square)
//   polygon   points [[x, y], ...] (three or more, inside the content),
//             colour, alpha
//   hills     rect, bumps (1-64), base (pixels, at most rect's height),
//             colour, alpha                bumps smooth hills on rect's
//                                          bottom, at least base high
//   frame     rect, width, colour, alpha   a border width pixels wide inside
//                                          rect; its inside stays
//   alpha     rect, alpha                  scales the alpha of rect's pixels
//   grid      rect, cells [columns, rows] (at most 26 columns), width (line
//             width, default 1), colour (lines), labels (RRGGBB: each cell's
//             name, "A1", "B1", ..., in the bitmap font), scale, alpha
//   text      at [x, y] (the first glyph's top left), text, colour, scale
//             (1-64, each font pixel scale x scale), alpha; the 5 x 7
//             bitmap font has letters, digits, the space and . , : - ! ? ' /
//             ( ) + = #, and the text must fit inside the content
//
// A field or operation not listed, a value out of range or of the wrong kind,
// and a rect, point or text outside the content are refused, naming the
// recipe and the field ("draw[2].rect").
#include "PictureRecipe.h"

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <nlohmann/json.hpp>
#include <system_error>

#include "BitmapFont.h"
#include "PictureFile.h"
#include "ToolArgs.h"
#include "Vask3D/3DTextureRaw.h"

namespace {

using nlohmann::json;
using vasktool::PixelRect;

constexpr u32 kMaxSide = 4096;  // a 4096 x 4096 canvas is 64 MiB, drawn before it is written
constexpr std::size_t kMaxRecipeBytes = 1 << 20;

std::string Shown(const json& value) { return vasktool::Printable(value.dump(), 60); }

std::string Size(u32 w, u32 h) { return std::to_string(w) + "x" + std::to_string(h); }

// Reads one recipe's fields; the first problem is kept, named by field.
class CRecipeReader {
public:
    CRecipeReader(const std::string& name, u32 contentWidth, u32 contentHeight)
        : m_Name(name), m_nContentWidth(contentWidth), m_nContentHeight(contentHeight) {}

    // "NAME: FIELD: PROBLEM", or "NAME: PROBLEM" for the whole recipe.
    bool Fail(const std::string& field, const std::string& problem) {
        m_Error = m_Name + ": " + (field.empty() ? "" : field + ": ") + problem;
        return false;
    }
    const std::string& Error() const { return m_Error; }
    void SetContent(u32 w, u32 h) { m_nContentWidth = w, m_nContentHeight = h; }

    bool OnlyFields(const json& object, const std::string& prefix, std::initializer_list<const char*> allowed) {
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (std::find_if(allowed.begin(), allowed.end(), [&](const char* a) { return it.key() == a; }) ==
                allowed.end())
                return Fail(prefix + vasktool::Printable(it.key()), "unknown field");
        }
        return true;
    }

    const json* Find(const json& object, const char* key) {
        const auto it = object.find(key);
        return it == object.end() ? nullptr : &*it;
    }

    bool Number(const json& value, const std::string& field, u32 lo, u32 hi, u32* out) {
        if (value.is_number_integer() && !value.is_number_unsigned()) return Fail(field, Shown(value) + " is negative");
        if (!value.is_number_unsigned()) return Fail(field, Shown(value) + " is not a whole number");
        const u64 v = value.get<u64>();
        if (v < lo || v > hi)
            return Fail(field, Shown(value) + " is outside " + std::to_string(lo) + "-" + std::to_string(hi));
        *out = u32(v);
        return true;
    }

    bool NumberField(const json& object, const std::string& prefix, const char* key, u32 lo, u32 hi, u32 def,
                     u32* out) {
        const json* value = Find(object, key);
        if (!value) {
            *out = def;
            return true;
        }
        return Number(*value, prefix + key, lo, hi, out);
    }

    // [a, b] of whole numbers from lo to hi.
    bool Pair(const json& value, const std::string& field, u32 lo, u32 hi, u32 out[2]) {
        if (!value.is_array() || value.size() != 2) return Fail(field, Shown(value) + " is not a pair [a, b]");
        return Number(value[0], field + "[0]", lo, hi, &out[0]) && Number(value[1], field + "[1]", lo, hi, &out[1]);
    }

    bool Colour(const json& object, const std::string& prefix, const char* key, u32* rgb) {
        const json* value = Find(object, key);
        if (!value) return Fail(prefix + key, "missing");
        const std::string text = value->is_string() ? value->get<std::string>() : std::string();
        if (text.size() != 6 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return Fail(prefix + key, Shown(*value) + " is not a colour RRGGBB");
        *rgb = u32(std::stoul(text, nullptr, 16));
        return true;
    }

    // The colour at the operation's alpha, 0xAARRGGBB.
    bool Paint(const json& object, const std::string& prefix, const char* key, u32* argb) {
        u32 rgb = 0, alpha = 0;
        if (!Colour(object, prefix, key, &rgb) || !NumberField(object, prefix, "alpha", 0, 255, 255, &alpha))
            return false;
        *argb = alpha << 24 | rgb;
        return true;
    }

    bool Rect(const json& object, const std::string& prefix, PixelRect* rect) {
        const json* value = Find(object, "rect");
        if (!value) {
            *rect = {0, 0, m_nContentWidth, m_nContentHeight};
            return true;
        }
        const std::string field = prefix + "rect";
        if (!value->is_array() || value->size() != 4)
            return Fail(field, Shown(*value) + " is not [x, y, width, height]");
        u32 v[4];
        for (u32 i = 0; i < 4; ++i)
            if (!Number((*value)[i], field + "[" + std::to_string(i) + "]", i < 2 ? 0 : 1, kMaxSide, &v[i]))
                return false;
        if (v[0] + v[2] > m_nContentWidth || v[1] + v[3] > m_nContentHeight)
            return Fail(field,
                        Shown(*value) + " reaches beyond the content " + Size(m_nContentWidth, m_nContentHeight));
        *rect = {v[0], v[1], v[2], v[3]};
        return true;
    }

    bool Point(const json& value, const std::string& field, vasktool::PixelPoint* point) {
        if (!value.is_array() || value.size() != 2 || !value[0].is_number() || !value[1].is_number())
            return Fail(field, Shown(value) + " is not a point [x, y]");
        point->x = value[0].get<double>();
        point->y = value[1].get<double>();
        if (!(point->x >= 0 && point->x <= m_nContentWidth && point->y >= 0 && point->y <= m_nContentHeight))
            return Fail(field, Shown(value) + " lies outside the content " + Size(m_nContentWidth, m_nContentHeight));
        return true;
    }

private:
    std::string m_Name;
    std::string m_Error;
    u32 m_nContentWidth, m_nContentHeight;
};

bool DrawOperation(CRecipeReader& r, const json& op, const std::string& prefix, vasktool::Canvas* canvas) {
    if (!op.is_object()) return r.Fail(prefix.substr(0, prefix.size() - 1), "not an object");
    const json* kind = r.Find(op, "op");
    if (!kind) return r.Fail(prefix + "op", "missing");
    const std::string name = kind->is_string() ? kind->get<std::string>() : std::string();
    PixelRect rect;
    u32 paint = 0;
    if (name == "fill") {
        if (!r.OnlyFields(op, prefix, {"op", "rect", "colour", "alpha"}) || !r.Rect(op, prefix, &rect) ||
            !r.Paint(op, prefix, "colour", &paint))
            return false;
        vasktool::FillRect(canvas, rect, paint);
    } else if (name == "gradient") {
        u32 from = 0, to = 0;
        if (!r.OnlyFields(op, prefix, {"op", "rect", "from", "to", "direction", "alpha"}) ||
            !r.Rect(op, prefix, &rect) || !r.Paint(op, prefix, "from", &from) || !r.Paint(op, prefix, "to", &to))
            return false;
        const json* direction = r.Find(op, "direction");
        const std::string way = direction && direction->is_string() ? direction->get<std::string>() : "";
        if (direction && way != "vertical" && way != "horizontal")
            return r.Fail(prefix + "direction", Shown(*direction) + " is neither \"vertical\" nor \"horizontal\"");
        vasktool::DrawGradient(canvas, rect, from, to, way == "horizontal");
    } else if (name == "ellipse") {
        if (!r.OnlyFields(op, prefix, {"op", "rect", "colour", "alpha"}) || !r.Rect(op, prefix, &rect) ||
            !r.Paint(op, prefix, "colour", &paint))
            return false;
        vasktool::DrawEllipse(canvas, rect, paint);
    } else if (name == "polygon") {
        if (!r.OnlyFields(op, prefix, {"op", "points", "colour", "alpha"}) || !r.Paint(op, prefix, "colour", &paint))
            return false;
        const json* points = r.Find(op, "points");
        if (!points) return r.Fail(prefix + "points", "missing");
        if (!points->is_array() || points->size() < 3 || points->size() > 1024)
            return r.Fail(prefix + "points", "needs 3 to 1024 points [x, y]");
        std::vector<vasktool::PixelPoint> corners(points->size());
        for (std::size_t i = 0; i < points->size(); ++i)
            if (!r.Point((*points)[i], prefix + "points[" + std::to_string(i) + "]", &corners[i])) return false;
        vasktool::DrawPolygon(canvas, corners, paint);
    } else if (name == "hills") {
        u32 bumps = 0, base = 0;
        if (!r.OnlyFields(op, prefix, {"op", "rect", "bumps", "base", "colour", "alpha"}) ||
            !r.Rect(op, prefix, &rect) || !r.Paint(op, prefix, "colour", &paint) ||
            !r.NumberField(op, prefix, "bumps", 1, 64, 3, &bumps) ||
            !r.NumberField(op, prefix, "base", 0, rect.h, rect.h / 2, &base))
            return false;
        vasktool::DrawHills(canvas, rect, bumps, base, paint);
    } else if (name == "frame") {
        u32 width = 0;
        if (!r.OnlyFields(op, prefix, {"op", "rect", "width", "colour", "alpha"}) || !r.Rect(op, prefix, &rect) ||
            !r.Paint(op, prefix, "colour", &paint) || !r.NumberField(op, prefix, "width", 1, kMaxSide, 1, &width))
            return false;
        vasktool::DrawFrame(canvas, rect, width, paint, 0, true);
    } else if (name == "alpha") {
        u32 alpha = 0;
        if (!r.OnlyFields(op, prefix, {"op", "rect", "alpha"}) || !r.Rect(op, prefix, &rect)) return false;
        if (!r.Find(op, "alpha")) return r.Fail(prefix + "alpha", "missing");
        if (!r.NumberField(op, prefix, "alpha", 0, 255, 255, &alpha)) return false;
        vasktool::ScaleAlpha(canvas, rect, alpha);
    } else if (name == "grid") {
        u32 cells[2] = {}, width = 0, scale = 0, labels = 0;
        if (!r.OnlyFields(op, prefix, {"op", "rect", "cells", "width", "colour", "labels", "scale", "alpha"}) ||
            !r.Rect(op, prefix, &rect) || !r.Paint(op, prefix, "colour", &paint) ||
            !r.NumberField(op, prefix, "width", 1, kMaxSide, 1, &width) ||
            !r.NumberField(op, prefix, "scale", 1, 64, 1, &scale))
            return false;
        const json* count = r.Find(op, "cells");
        if (!count) return r.Fail(prefix + "cells", "missing");
        if (!r.Pair(*count, prefix + "cells", 1, kMaxSide, cells)) return false;
        if (cells[0] > 26) return r.Fail(prefix + "cells[0]", "more than 26 columns have no letter");
        const bool labelled = r.Find(op, "labels") != nullptr;
        if (labelled && !r.Paint(op, prefix, "labels", &labels)) return false;
        vasktool::DrawGrid(canvas, rect, cells[0], cells[1], width, paint, labelled, labels, scale);
    } else if (name == "text") {
        u32 at[2] = {}, scale = 0;
        if (!r.OnlyFields(op, prefix, {"op", "at", "text", "colour", "scale", "alpha"}) ||
            !r.Paint(op, prefix, "colour", &paint) || !r.NumberField(op, prefix, "scale", 1, 64, 1, &scale))
            return false;
        const json* where = r.Find(op, "at");
        const json* text = r.Find(op, "text");
        if (!where) return r.Fail(prefix + "at", "missing");
        if (!text) return r.Fail(prefix + "text", "missing");
        if (!r.Pair(*where, prefix + "at", 0, kMaxSide, at)) return false;
        if (!text->is_string() || text->get<std::string>().empty()) return r.Fail(prefix + "text", "not a text");
        const std::string words = text->get<std::string>();
        if (const std::size_t missing = vasktool::FindMissingGlyph(words); missing != std::string::npos)
            return r.Fail(prefix + "text",
                          "the font has no glyph for " + vasktool::Printable(words.substr(missing, 1)));
        const u64 right = u64(at[0]) + vasktool::TextWidth(words.size(), scale);
        const u64 bottom = u64(at[1]) + u64(vasktool::GLYPH_HEIGHT) * scale;
        if (right > canvas->width || bottom > canvas->height)
            return r.Fail(prefix + "text", Shown(*text) + " reaches beyond the content");
        vasktool::DrawText(canvas, at[0], at[1], words, paint, scale);
    } else {
        return r.Fail(prefix + "op", "unknown operation " + Shown(*kind));
    }
    return true;
}

// A relative name of plain parts ([A-Za-z0-9_.-], no "." or ".."), so that
// it stays inside the output folder and the archive.
bool PlainEntryName(const std::string& name) {
    if (name.empty() || name.size() > 200) return false;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        const std::string part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == ".." ||
            part.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.-") !=
                std::string::npos)
            return false;
        if (end == name.size()) return true;
        start = end + 1;
    }
}

bool EndsWith(const std::string& text, const char* tail) {
    const std::string t = tail;
    return text.size() > t.size() && text.compare(text.size() - t.size(), t.size(), t) == 0;
}

// The recipe's fields in turn; false at the first problem, kept in r.
bool ReadRecipe(CRecipeReader& r, const json& root, PictureRecipe* recipe) {
    if (!root.is_object()) return r.Fail("", "not a JSON object");
    if (!r.OnlyFields(root, "", {"file", "size", "content", "colour", "draw"})) return false;
    for (const char* key : {"file", "size", "colour", "draw"})
        if (!r.Find(root, key)) return r.Fail(key, "missing");

    const json& file = root["file"];
    recipe->file = file.is_string() ? file.get<std::string>() : std::string();
    if (!PlainEntryName(recipe->file))
        return r.Fail("file", Shown(file) + " is not a relative name of letters, digits, _ . - and /");
    if (!EndsWith(recipe->file, ".png") && !EndsWith(recipe->file, ".jpg"))
        return r.Fail("file", Shown(file) + " ends neither in .png nor in .jpg");

    u32 size[2] = {}, content[2] = {};
    if (!r.Pair(root["size"], "size", 1, kMaxSide, size)) return false;
    for (int i = 0; i < 2; ++i)
        if (!IsPowerOfTwo(size[i]))
            return r.Fail("size[" + std::to_string(i) + "]", std::to_string(size[i]) + " is not a power of two");
    content[0] = size[0], content[1] = size[1];
    if (const json* c = r.Find(root, "content")) {
        if (!r.Pair(*c, "content", 1, kMaxSide, content)) return false;
        for (int i = 0; i < 2; ++i)
            if (content[i] > size[i])
                return r.Fail("content[" + std::to_string(i) + "]",
                              std::to_string(content[i]) + " is larger than the size " + std::to_string(size[i]));
    }
    if (!r.Colour(root, "", "colour", &recipe->colour)) return false;
    recipe->width = size[0], recipe->height = size[1];
    recipe->contentWidth = content[0], recipe->contentHeight = content[1];
    r.SetContent(content[0], content[1]);

    // Drawn on a canvas of the content's size, so that nothing reaches beyond it.
    const json& draw = root["draw"];
    if (!draw.is_array()) return r.Fail("draw", "not a list of operations");
    vasktool::Canvas drawn(content[0], content[1]);
    for (std::size_t i = 0; i < draw.size(); ++i)
        if (!DrawOperation(r, draw[i], "draw[" + std::to_string(i) + "].", &drawn)) return false;
    const u32 flat = 0xFF000000u | recipe->colour;
    if (std::find(drawn.argb.begin(), drawn.argb.end(), flat) == drawn.argb.end())
        return r.Fail("colour", Shown(root["colour"]) + " shows nowhere in the content as an opaque pixel");

    // Outside the content the nearest edge pixel's colour, kept clear: a
    // picture drawn scaled samples across its edge, and clear black there
    // would darken the edge into a thin line.
    recipe->canvas = vasktool::Canvas(size[0], size[1]);
    for (u32 y = 0; y < size[1]; ++y) {
        const u32* row = &drawn.At(0, std::min(y, content[1] - 1));
        for (u32 x = 0; x < size[0]; ++x) {
            const bool inside = x < content[0] && y < content[1];
            const u32 pixel = row[std::min(x, content[0] - 1)];
            recipe->canvas.At(x, y) = inside ? pixel : pixel & 0x00FFFFFFu;
        }
    }
    return true;
}

}  // namespace

bool DrawPictureRecipe(const std::string& name, const std::string& text, PictureRecipe* recipe, std::string* error) {
    CRecipeReader r(name, 0, 0);
    const json root = json::parse(text, nullptr, false);
    const bool drawn = root.is_discarded() ? r.Fail("", "not JSON") : ReadRecipe(r, root, recipe);
    if (!drawn) *error = r.Error();
    return drawn;
}

bool WritePictureRecipes(const std::vector<std::string>& recipePaths, const std::string& outDir, std::string* error) {
    std::map<std::string, std::string> drawnBy;  // entry name -> recipe
    for (const std::string& path : recipePaths) {
        std::string text;
        if (!vasktool::ReadInputFile(path, &text, error, kMaxRecipeBytes)) return false;
        PictureRecipe recipe;
        if (!DrawPictureRecipe(path, text, &recipe, error)) return false;
        const auto [at, fresh] = drawnBy.emplace(recipe.file, path);
        if (!fresh) {
            *error = path + ": file: \"" + recipe.file + "\" is drawn by " + at->second + " already";
            return false;
        }
        const std::filesystem::path out = std::filesystem::path(outDir) / recipe.file;
        std::error_code failure;
        std::filesystem::create_directories(out.parent_path(), failure);
        if (failure) {
            *error = vasktool::FileMessage("write", out.parent_path().string(), failure.value());
            return false;
        }
        const bool jpeg = EndsWith(recipe.file, ".jpg");
        *error =
            vasktool::WritePicture(recipe.canvas, out.string(),
                                   jpeg ? vasktool::PictureFormat::Jpeg : vasktool::PictureFormat::Png, jpeg ? 24 : 32);
        if (!error->empty()) return false;
    }
    return true;
}
