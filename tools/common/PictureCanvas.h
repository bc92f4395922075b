#pragma once
// The drawing the picture tools share (vask-image, kestrune-data pictures): a
// canvas of ARGB words and the primitives that paint it. Every primitive
// replaces the pixels it covers (colour and alpha, no blending), so that a
// picture's flat colours come out exactly as written; parts of a rectangle
// outside the canvas are left out.
#include <cstddef>
#include <vector>

#include "VaskUtils/Types.h"

namespace vasktool {

// A picture drawn top row first as ARGB words (0xAARRGGBB).
struct Canvas {
    u32 width = 0, height = 0;
    std::vector<u32> argb;

    Canvas() = default;
    Canvas(u32 w, u32 h, u32 colour = 0) : width(w), height(h), argb(std::size_t(w) * h, colour) {}
    u32& At(u32 x, u32 y) { return argb[std::size_t(y) * width + x]; }
    u32 At(u32 x, u32 y) const { return argb[std::size_t(y) * width + x]; }
};

// A region in pixels from the top left.
struct PixelRect {
    u32 x = 0, y = 0, w = 0, h = 0;
};

inline PixelRect WholeCanvas(const Canvas& canvas) { return {0, 0, canvas.width, canvas.height}; }

// Each of the four channels from a (t = 0) to b (t = span), in whole steps.
u32 LerpColour(u32 a, u32 b, u32 t, u32 span);

void FillRect(Canvas* canvas, const PixelRect& rect, u32 colour);
// Squares of cell pixels, colour1 in the rectangle's top-left one.
void DrawChecker(Canvas* canvas, const PixelRect& rect, u32 cell, u32 colour1, u32 colour2);
// From the top (or left) row at from to the bottom (or right) row at to.
void DrawGradient(Canvas* canvas, const PixelRect& rect, u32 from, u32 to, bool horizontal);
// border pixels of edge inside the rectangle's sides; fill inside them unless
// keepInside, which paints the border alone.
void DrawFrame(Canvas* canvas, const PixelRect& rect, u32 border, u32 edge, u32 fill, bool keepInside = false);
// Part part (0-8, upper left to lower right) of a nine-part dialog frame with
// rounded corners, over the whole canvas.
void DrawFramePart(Canvas* canvas, u32 border, u32 edge, u32 fill, u32 part);
// Smooth value noise over 16-pixel cells plus a fine grain: a photo-like load
// for the decoders.
void DrawNoise(Canvas* canvas, u32 seed);

// The ellipse inscribed in the rectangle (a circle in a square one): every
// pixel whose centre lies inside it.
void DrawEllipse(Canvas* canvas, const PixelRect& rect, u32 colour);
// A polygon of points (x, y) in pixels, filled by the even-odd rule over
// pixel centres.
struct PixelPoint {
    double x = 0, y = 0;
};
void DrawPolygon(Canvas* canvas, const std::vector<PixelPoint>& points, u32 colour);
// A row of bumps smooth hills standing on the rectangle's bottom: each
// column is filled from the bottom up to base pixels plus a raised cosine
// bump reaching the rectangle's top.
void DrawHills(Canvas* canvas, const PixelRect& rect, u32 bumps, u32 base, u32 colour);
// The alpha of every pixel in the rectangle scaled by alpha / 255; the
// colours stay, so that clear pixels stay clear.
void ScaleAlpha(Canvas* canvas, const PixelRect& rect, u32 alpha);
// cells[0] x cells[1] cells parted by lines lineWidth pixels wide (the outer
// ones inside the rectangle); with labels, each cell's name (column letter,
// row number from 1: "A1", "B1", ...) in the bitmap font at scale in its top
// left corner. At most 26 columns.
void DrawGrid(Canvas* canvas, const PixelRect& rect, u32 columns, u32 rows, u32 lineWidth, u32 line, bool labels,
              u32 label, u32 scale);

}  // namespace vasktool
