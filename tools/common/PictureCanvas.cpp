/*
 * Draws shapes into a Canvas of packed 32-bit pixels: filled, checkered and gradient rectangles,
 * frames and nine-part frame tiles, value noise, ellipses, polygons, hills and labelled grids.
 * Each routine that takes a PixelRect first passes it through Clip, so anything past the canvas
 * edge is dropped and the loops stay inside the canvas. Ellipses and polygons share FillRow, which
 * sets the pixels whose centres fall in a horizontal span. DrawGrid is built from FillRect and the
 * bitmap font's DrawText. Alpha sits in the top byte, as Noise, FramePart and ScaleAlpha treat it.
 */
#include "PictureCanvas.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "BitmapFont.h"

namespace vasktool {

namespace {

// The rectangle's part on the canvas, as [x0, x1) x [y0, y1).
struct Span {
    u32 x0, x1, y0, y1;
    bool Empty() const { return x0 >= x1 || y0 >= y1; }
};

// The ends are summed in 64 bits so that x + w cannot wrap. Starts are clamped to the canvas size,
// so a rectangle wholly off the canvas gives x0 == x1 and no pixels. Example: canvas width 100, x
// 90, w 20 gives [90, 100).
Span Clip(const Canvas& canvas, const PixelRect& rect) {
    const u64 x1 = std::min<u64>(u64(rect.x) + rect.w, canvas.width);
    const u64 y1 = std::min<u64>(u64(rect.y) + rect.h, canvas.height);
    return {std::min(rect.x, canvas.width), u32(x1), std::min(rect.y, canvas.height), u32(y1)};
}

// Multiplies x, y and seed by fixed constants (wrapping mod 2^32) and mixes in shifted copies with
// xor, so the same inputs always give the same value and a seed always gives the same picture.
u32 Hash(u32 x, u32 y, u32 seed) {
    u32 h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

// Value noise on a 16-pixel lattice. Each channel blends hashed values at the four lattice corners
// around the pixel bilinearly; for example, x 20 gives cx 1 and fx 0.25. It then adds jitter and
// clamps to 0..255; c 0, 1 and 2 fill red, green and blue.
u32 Noise(u32 x, u32 y, u32 seed) {
    const u32 cx = x / 16, cy = y / 16;
    const f32 fx = f32(x % 16) / 16.0f, fy = f32(y % 16) / 16.0f;
    u32 out = 0xFF000000u;
    for (int c = 0; c < 3; ++c) {
        auto v = [&](u32 ix, u32 iy) { return f32((Hash(ix, iy, seed + u32(c)) >> 8) & 0xFF); };
        const f32 top = v(cx, cy) + (v(cx + 1, cy) - v(cx, cy)) * fx;
        const f32 bottom = v(cx, cy + 1) + (v(cx + 1, cy + 1) - v(cx, cy + 1)) * fx;
        // The jitter Hash % 17 - 8 lies in [-8, 8]. It uses the seed without c, so all three
        // channels move by the same amount.
        f32 value = top + (bottom - top) * fy + f32(Hash(x, y, seed) % 17) - 8.0f;
        value = value < 0 ? 0 : value > 255 ? 255 : value;
        out |= u32(value) << (16 - 8 * c);
    }
    return out;
}

// Part q of a nine-part frame (row q / 3, column q % 3): border pixels of edge
// along the frame's outer sides, fill inside, and corners rounded with the
// part's size as radius, so that parts of the same size meet without seams.
u32 FramePart(u32 x, u32 y, u32 w, u32 h, u32 border, u32 edge, u32 fill, u32 part) {
    const u32 row = part / 3, column = part % 3;
    // Distances from the outer sides, measured to pixel centres.
    const f32 fromLeft = f32(x) + 0.5f, fromRight = f32(w - x) - 0.5f;
    const f32 fromTop = f32(y) + 0.5f, fromBottom = f32(h - y) - 0.5f;
    // Only the left and right columns have an outer side across x; -1 marks the middle column, and
    // outerY does the same for rows.
    const f32 outerX = column == 0 ? fromLeft : column == 2 ? fromRight : -1.0f;
    const f32 outerY = row == 0 ? fromTop : row == 2 ? fromBottom : -1.0f;
    if (outerX < 0.0f && outerY < 0.0f) return fill;
    // A side part has a band border wide along its one outer side; for example, border 2 in the
    // left column makes x 0 and 1 (distances 0.5 and 1.5) edge.
    if (outerX < 0.0f || outerY < 0.0f) return (outerX < 0.0f ? outerY : outerX) < f32(border) ? edge : fill;
    // A corner: the circle's centre is the part's inner corner.
    const f32 radius = f32(w < h ? w : h);
    const f32 u = (column == 0 ? f32(w) : 0.0f) - (f32(x) + 0.5f);
    const f32 v = (row == 0 ? f32(h) : 0.0f) - (f32(y) + 0.5f);
    const f32 d = std::sqrt(u * u + v * v);
    const u32 colour = d > radius - f32(border) ? edge : fill;
    // Pixels up to one beyond the circle fade out, so the curve is smooth.
    const f32 cover = radius + 1.0f - d;
    // Pixels past the circle keep their colour but lose alpha in proportion: with radius 8, d 8.5
    // gives cover 0.5 and half the alpha, and d 9 or more gives zero alpha.
    if (cover >= 1.0f) return colour;
    if (cover <= 0.0f) return colour & 0x00FFFFFFu;
    return (colour & 0x00FFFFFFu) | (u32(f32(colour >> 24) * cover) << 24);
}

// Pixels x of row y from the first centre at or after a to the last before b.
void FillRow(Canvas* canvas, u32 y, double a, double b, u32 colour) {
    // Pixel x has its centre at x + 0.5. So a 2.3 starts at pixel 2, and b 5.5 ends before pixel
    // 5, whose centre is not below b. Only x is clamped; the caller keeps y on the canvas.
    const double first = std::max(0.0, std::ceil(a - 0.5));
    const double end = std::min(double(canvas->width), std::ceil(b - 0.5));
    for (double x = first; x < end; x += 1.0) canvas->At(u32(x), y) = colour;
}

}  // namespace

// Interpolates all four bytes, alpha included, as a + (b - a) * t / span with the division
// truncating. Example: 0 to 255 at t 1, span 2 gives 127. A span of 0 gives a.
u32 LerpColour(u32 a, u32 b, u32 t, u32 span) {
    u32 out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const i64 ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        const i64 c = span ? ca + (cb - ca) * i64(t) / i64(span) : ca;
        out |= u32(c) << shift;
    }
    return out;
}

void FillRect(Canvas* canvas, const PixelRect& rect, u32 colour) {
    const Span s = Clip(*canvas, rect);
    for (u32 y = s.y0; y < s.y1; ++y) std::fill_n(&canvas->At(s.x0, y), s.x1 - s.x0, colour);
}

// Cells are counted from the rectangle's own corner, not the canvas's, so colour1 is at its
// top-left even when part of it is clipped. A cell of 0 would divide by zero, hence the early
// return.
void DrawChecker(Canvas* canvas, const PixelRect& rect, u32 cell, u32 colour1, u32 colour2) {
    if (cell == 0) return;
    const Span s = Clip(*canvas, rect);
    for (u32 y = s.y0; y < s.y1; ++y)
        for (u32 x = s.x0; x < s.x1; ++x)
            canvas->At(x, y) = (((x - rect.x) / cell + (y - rect.y) / cell) & 1) ? colour2 : colour1;
}

// The span is w - 1 (or h - 1), so the first pixel is exactly from and the last exactly to; a
// width of 1 gives span 0 and plain from.
void DrawGradient(Canvas* canvas, const PixelRect& rect, u32 from, u32 to, bool horizontal) {
    const Span s = Clip(*canvas, rect);
    for (u32 y = s.y0; y < s.y1; ++y)
        for (u32 x = s.x0; x < s.x1; ++x)
            canvas->At(x, y) = horizontal ? LerpColour(from, to, x - rect.x, rect.w - 1)
                                          : LerpColour(from, to, y - rect.y, rect.h - 1);
}

void DrawFrame(Canvas* canvas, const PixelRect& rect, u32 border, u32 edge, u32 fill, bool keepInside) {
    const Span s = Clip(*canvas, rect);
    for (u32 y = s.y0; y < s.y1; ++y)
        for (u32 x = s.x0; x < s.x1; ++x) {
            const u64 rx = x - rect.x, ry = y - rect.y;
            // The sums are taken in 64 bits, so a large border cannot wrap. With keepInside the
            // interior keeps its pixels.
            const bool onEdge = rx < border || ry < border || rx + border >= rect.w || ry + border >= rect.h;
            if (onEdge)
                canvas->At(x, y) = edge;
            else if (!keepInside)
                canvas->At(x, y) = fill;
        }
}

// The whole canvas is one frame part, with its own width and height as the part's size.
void DrawFramePart(Canvas* canvas, u32 border, u32 edge, u32 fill, u32 part) {
    for (u32 y = 0; y < canvas->height; ++y)
        for (u32 x = 0; x < canvas->width; ++x)
            canvas->At(x, y) = FramePart(x, y, canvas->width, canvas->height, border, edge, fill, part);
}

void DrawNoise(Canvas* canvas, u32 seed) {
    for (u32 y = 0; y < canvas->height; ++y)
        for (u32 x = 0; x < canvas->width; ++x) canvas->At(x, y) = Noise(x, y, seed);
}

void DrawEllipse(Canvas* canvas, const PixelRect& rect, u32 colour) {
    if (rect.w == 0 || rect.h == 0) return;
    // The ellipse is inscribed in the rectangle. Each row solves the ellipse equation at its
    // centre line: for a 4 x 4 rectangle at the origin, row 0 gives half 1.32 and the span
    // 0.68..3.32, so pixels 1 and 2.
    const double a = rect.w / 2.0, b = rect.h / 2.0;
    const double cx = rect.x + a, cy = rect.y + b;
    const Span s = Clip(*canvas, rect);
    for (u32 y = s.y0; y < s.y1; ++y) {
        const double v = (y + 0.5 - cy) / b;
        if (v * v > 1.0) continue;
        const double half = a * std::sqrt(1.0 - v * v);
        FillRow(canvas, y, std::max<double>(cx - half, s.x0), std::min<double>(cx + half, s.x1), colour);
    }
}

void DrawPolygon(Canvas* canvas, const std::vector<PixelPoint>& points, u32 colour) {
    if (points.size() < 3) return;
    double top = points[0].y, bottom = points[0].y;
    for (const PixelPoint& p : points) top = std::min(top, p.y), bottom = std::max(bottom, p.y);
    const u32 y0 = u32(std::clamp(std::floor(top), 0.0, double(canvas->height)));
    const u32 y1 = u32(std::clamp(std::ceil(bottom), 0.0, double(canvas->height)));
    std::vector<double> crossings;
    for (u32 y = y0; y < y1; ++y) {
        const double yc = y + 0.5;
        crossings.clear();
        for (std::size_t i = 0; i < points.size(); ++i) {
            const PixelPoint& p = points[i];
            const PixelPoint& q = points[(i + 1) % points.size()];
            // The half-open test counts a vertex that lies on the scanline once and skips
            // horizontal edges, so q.y - p.y is never zero in the division.
            if ((p.y <= yc) != (q.y <= yc)) crossings.push_back(p.x + (yc - p.y) * (q.x - p.x) / (q.y - p.y));
        }
        std::sort(crossings.begin(), crossings.end());
        // Sorted crossings are filled in pairs, an even-odd rule, so self-crossing outlines leave
        // holes.
        for (std::size_t i = 0; i + 1 < crossings.size(); i += 2)
            FillRow(canvas, y, crossings[i], crossings[i + 1], colour);
    }
}

void DrawHills(Canvas* canvas, const PixelRect& rect, u32 bumps, u32 base, u32 colour) {
    if (rect.w == 0 || bumps == 0) return;
    constexpr double kPi = 3.14159265358979323846;
    // the bumps take turns at three heights, so that the row does not look stamped
    const double kHeights[] = {1.0, 0.7, 0.85};
    const Span s = Clip(*canvas, rect);
    const double bottom = double(rect.y) + rect.h;
    // Each column rises along a raised cosine over its bump: height is base at whole t and base +
    // rise * kHeights at half t. With h 40 and base 10, the middle of bump 0 reaches the
    // rectangle's top.
    const double rise = rect.h > base ? double(rect.h - base) : 0.0;
    for (u32 x = s.x0; x < s.x1; ++x) {
        const double t = (x - rect.x + 0.5) / rect.w * bumps;
        // t reaches bumps only at the right edge; clamping keeps the last column in the last bump.
        const u32 bump = std::min(u32(t), bumps - 1);
        const double height =
            std::min<double>(base, rect.h) + rise * kHeights[bump % 3] * (1.0 - std::cos(2.0 * kPi * t)) / 2.0;
        const double first = std::max<double>(std::ceil(bottom - height - 0.5), s.y0);
        for (u32 y = u32(first); y < s.y1; ++y) canvas->At(x, y) = colour;
    }
}

void ScaleAlpha(Canvas* canvas, const PixelRect& rect, u32 alpha) {
    const Span s = Clip(*canvas, rect);
    for (u32 y = s.y0; y < s.y1; ++y)
        for (u32 x = s.x0; x < s.x1; ++x) {
            u32& p = canvas->At(x, y);
            // Alpha is capped at 255 and the product rounded: alpha 255 scaled by 128 gives (32640
            // + 127) / 255 = 128.
            p = (p & 0x00FFFFFFu) | (((p >> 24) * std::min(alpha, 255u) + 127) / 255 << 24);
        }
}

void DrawGrid(Canvas* canvas, const PixelRect& rect, u32 columns, u32 rows, u32 lineWidth, u32 line, bool labels,
              u32 label, u32 scale) {
    if (columns == 0 || rows == 0) return;
    // Line i starts at the cell boundary i; the last one ends at the rectangle's side.
    auto boundary = [](u32 origin, u32 size, u32 count, u32 i) { return u32(origin + u64(size) * i / count); };
    for (u32 i = 0; i <= columns; ++i) {
        const u32 x =
            i == columns ? rect.x + rect.w - std::min(lineWidth, rect.w) : boundary(rect.x, rect.w, columns, i);
        FillRect(canvas, {x, rect.y, lineWidth, rect.h}, line);
    }
    for (u32 j = 0; j <= rows; ++j) {
        const u32 y = j == rows ? rect.y + rect.h - std::min(lineWidth, rect.h) : boundary(rect.y, rect.h, rows, j);
        FillRect(canvas, {rect.x, y, rect.w, lineWidth}, line);
    }
    if (!labels) return;
    // Labels are a column letter and a 1-based row number, such as B3, placed one line width plus
    // scale inside each cell. Only the first 26 columns have letters.
    for (u32 j = 0; j < rows; ++j)
        for (u32 i = 0; i < columns && i < 26; ++i) {
            const std::string name = std::string(1, char('A' + i)) + std::to_string(j + 1);
            DrawText(canvas, boundary(rect.x, rect.w, columns, i) + lineWidth + scale,
                     boundary(rect.y, rect.h, rows, j) + lineWidth + scale, name, label, scale);
        }
}

}  // namespace vasktool
