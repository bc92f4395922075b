// The picture tools' drawing: what each primitive paints and what it leaves,
// and the bitmap font's glyphs pixel by pixel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BitmapFont.h"
#include "PictureCanvas.h"

using namespace vasktool;

namespace {

// An opaque colour unlike the clear background, so '#' in Picture marks exactly the pixels a
// primitive wrote.
constexpr u32 kInk = 0xFF102030u;
constexpr u32 kClear = 0;

// The canvas as rows of '#' (colour) and '.' (anything else).
std::vector<std::string> Picture(const Canvas& canvas, u32 colour) {
    std::vector<std::string> rows;
    for (u32 y = 0; y < canvas.height; ++y) {
        std::string row;
        for (u32 x = 0; x < canvas.width; ++x) row += canvas.At(x, y) == colour ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

TEST(BitmapFont, DrawsTheGlyphsPixels) {
    const struct {
        const char* label;
        std::string text;
        u32 scale;
        std::vector<std::string> expected;
    } cases[] = {
        {"K at scale 1", "K", 1,
         {"#...#..", "#..#...", "#.#....", "##.....", "#.#....", "#..#...", "#...#..", "......."}},
        {"lower case as upper case", "k", 1,
         {"#...#..", "#..#...", "#.#....", "##.....", "#.#....", "#..#...", "#...#..", "......."}},
        {"two glyphs one column apart", "1-", 1,
         {"..#........", ".##........", "..#........", "..#...#####", "..#........", "..#........", ".###.......",
          "..........."}},
    };
    // The "1-" case shows the advance: five glyph columns and one gap, so "-" starts at column 6
    // and the canvas is 11 wide.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The canvas is exactly the expected picture's size, so a stray pixel anywhere on it fails
        // the comparison.
        Canvas canvas(u32(c.expected[0].size()), u32(c.expected.size()));
        DrawText(&canvas, 0, 0, c.text, kInk, c.scale);
        EXPECT_EQ(Picture(canvas, kInk), c.expected);
    }
    // at scale 3 each font pixel is a 3 x 3 block, placed from the given corner
    Canvas big(20, 25);
    DrawText(&big, 2, 1, "T", kInk, 3);
    for (u32 y = 0; y < 25; ++y)
        for (u32 x = 0; x < 20; ++x) {
            // The T's top bar is one font row, so three pixels tall (rows 1 to 3), and five font
            // columns, so fifteen pixels wide (columns 2 to 16).
            const bool top = y >= 1 && y < 4 && x >= 2 && x < 17;
            // The stem is font column 2, so x = 2 + 2 * 3 = 8 to 10, and its seven font rows end
            // at y = 1 + 7 * 3 = 22, the eighth font row being empty.
            const bool stem = y >= 1 && y < 22 && x >= 8 && x < 11;
            EXPECT_EQ(big.At(x, y) == kInk, top || stem) << x << "," << y;
        }
}

TEST(BitmapFont, KnowsWhichCharactersItLacks) {
    EXPECT_EQ(FindMissingGlyph("KESTRUNE 2024: Intro!"), std::string::npos);
    // The index is that of the first character lacking a glyph: '~' at 2.
    EXPECT_EQ(FindMissingGlyph("ab~c"), 2u);
    // A byte outside ASCII has no glyph, so the first one, at index 0, is reported.
    EXPECT_EQ(FindMissingGlyph("\xC3\xA9"), 0u);
    EXPECT_EQ(TextWidth(0, 4), 0u);
    // Each glyph is five font pixels wide: (8 * 5 + 7) * 8 = 376.
    EXPECT_EQ(TextWidth(8, 8), 376u);  // eight glyphs and seven gaps of 8-pixel font pixels
}

TEST(PictureCanvas, GradientRunsFromEndToEndInsideItsRectangle) {
    const struct {
        const char* label;
        bool horizontal;
        PixelRect rect;
    } cases[] = {
        {"vertical", false, {2, 3, 5, 9}},
        {"horizontal", true, {1, 0, 11, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Canvas canvas(16, 16, kClear);
        DrawGradient(&canvas, c.rect, 0xFF0000FFu, 0x80FF0000u, c.horizontal);
        // The far end's row or column: the vertical rectangle {2, 3, 5, 9} ends at row 11, the
        // horizontal {1, 0, 11, 4} at column 11.
        const u32 last = c.horizontal ? c.rect.x + c.rect.w - 1 : c.rect.y + c.rect.h - 1;
        for (u32 y = 0; y < 16; ++y)
            for (u32 x = 0; x < 16; ++x) {
                const bool inside =
                    x >= c.rect.x && x < c.rect.x + c.rect.w && y >= c.rect.y && y < c.rect.y + c.rect.h;
                const u32 at = c.horizontal ? x : y;
                const u32 p = canvas.At(x, y);
                if (!inside) EXPECT_EQ(p, kClear) << x << "," << y;
                else if (at == (c.horizontal ? c.rect.x : c.rect.y)) EXPECT_EQ(p, 0xFF0000FFu) << x << "," << y;
                else if (at == last) EXPECT_EQ(p, 0x80FF0000u) << x << "," << y;
                else EXPECT_TRUE(p != 0xFF0000FFu && p != 0x80FF0000u) << x << "," << y;
            }
    }
}

// The crossed polygon's x values 0.2 and 7.8 keep the outer columns' centres, 0.5 and 7.5, inside
// it, and its crossing edges leave a left and a right triangle meeting at the centre.
TEST(PictureCanvas, ShapesCoverTheirPixelCentres) {
    const struct {
        const char* label;
        void (*draw)(Canvas*);
        std::vector<std::string> expected;
    } cases[] = {
        {"circle in a square", [](Canvas* c) { DrawEllipse(c, {1, 1, 6, 6}, kInk); },
         {"........", "..####..", ".######.", ".######.", ".######.", ".######.", "..####..", "........"}},
        {"ellipse in a wide rectangle", [](Canvas* c) { DrawEllipse(c, {0, 2, 8, 4}, kInk); },
         {"........", "........", ".######.", "########", "########", ".######.", "........", "........"}},
        {"triangle", [](Canvas* c) { DrawPolygon(c, {{0, 0}, {8, 0}, {0, 8}}, kInk); },
         {"#######.", "######..", "#####...", "####....", "###.....", "##......", "#.......", "........"}},
        {"crossed polygon", [](Canvas* c) { DrawPolygon(c, {{0.2, 0}, {7.8, 8}, {7.8, 0}, {0.2, 8}}, kInk); },
         {"#......#", "##....##", "###..###", "########", "########", "###..###", "##....##", "#......#"}},
        {"rectangle partly off the canvas", [](Canvas* c) { FillRect(c, {6, 5, 100, 100}, kInk); },
         {"........", "........", "........", "........", "........", "......##", "......##", "......##"}},
        {"frame border only", [](Canvas* c) { DrawFrame(c, {1, 1, 6, 5}, 1, kInk, 0, true); },
         {"........", ".######.", ".#....#.", ".#....#.", ".#....#.", ".######.", "........", "........"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // In the wide ellipse, centre (4, 4) with radii 4 and 2, row 2's centre lies 0.75 of the
        // half-height away, leaving half-widths below about 2.65, so columns 1 to 6 fill.
        Canvas canvas(8, 8, kClear);
        // The triangle's long side is x + y = 8, so row 0 (centre y 0.5) covers centres 0.5 to
        // 6.5, seven pixels, and row 7 (centre y 7.5) covers none, since 0.5 + 7.5 is not below 8.
        c.draw(&canvas);
        EXPECT_EQ(Picture(canvas, kInk), c.expected);
    }
}

TEST(PictureCanvas, HillsStandOnTheBaseAndReachTheTopAtTheFirstPeak) {
    Canvas canvas(64, 40, kClear);
    const PixelRect rect{0, 8, 64, 32};
    // The rectangle's bottom is 8 + 32 = 40, so the solid base's top row is 40 - 12 = 28; the test
    // samples x 16 and x 48, the middles of the two 32-column bumps.
    DrawHills(&canvas, rect, 2, 12, kInk);
    auto top = [&](u32 x) {
        u32 y = 0;
        while (y < canvas.height && canvas.At(x, y) != kInk) ++y;
        return y;
    };
    for (u32 x = 0; x < 64; ++x) {
        EXPECT_LE(top(x), 40u - 12u) << "the base is solid at " << x;
        EXPECT_GE(top(x), 8u) << "nothing above the rectangle at " << x;
        for (u32 y = top(x); y < 40; ++y) ASSERT_EQ(canvas.At(x, y), kInk) << "no holes at " << x << "," << y;
    }
    EXPECT_EQ(top(0), 40u - 12u);  // a valley at each end
    EXPECT_EQ(top(16), 8u);        // the first peak reaches the rectangle's top
    EXPECT_GT(top(48), 8u);        // the second stands lower
    EXPECT_LT(top(48), 40u - 12u);
}

TEST(PictureCanvas, AlphaScalesAndKeepsClearPixelsClear) {
    Canvas canvas(4, 1, 0xFF336699u);
    canvas.At(0, 0) = 0x00FFFFFFu;
    canvas.At(1, 0) = 0x80112233u;
    // Alpha 128: 0x80 becomes 0x80 * 128 / 255, which is 64 (0x40), and 0xFF becomes 128 (0x80);
    // pixel 0's zero alpha stays zero with its colour bits unchanged.
    ScaleAlpha(&canvas, {0, 0, 3, 1}, 128);
    EXPECT_EQ(canvas.At(0, 0), 0x00FFFFFFu);
    EXPECT_EQ(canvas.At(1, 0), 0x40112233u);
    EXPECT_EQ(canvas.At(2, 0), 0x80336699u);
    EXPECT_EQ(canvas.At(3, 0), 0xFF336699u);  // outside the rectangle
}

TEST(PictureCanvas, GridHasLinesOnEveryBoundaryAndLabelsEachCell) {
    constexpr u32 kLine = 0xFF000000u, kLabel = 0xFFFFFFFFu;
    Canvas canvas(40, 20, kClear);
    // Two columns and one row, lines one pixel wide, over 40 x 20: lines lie on x 0, 20 and 39 and
    // on y 0 and 19, leaving cells at x 1 to 19 and 21 to 38.
    DrawGrid(&canvas, {0, 0, 40, 20}, 2, 1, 1, kLine, true, kLabel, 1);
    for (u32 y = 0; y < 20; ++y) {
        EXPECT_EQ(canvas.At(0, y), kLine);
        EXPECT_EQ(canvas.At(20, y), kLine);
        EXPECT_EQ(canvas.At(39, y), kLine);
    }
    for (u32 x = 0; x < 40; ++x) EXPECT_EQ(canvas.At(x, 0), kLine) << x;
    for (u32 x = 0; x < 40; ++x) EXPECT_EQ(canvas.At(x, 19), kLine) << x;
    // "A1" and "B1" drawn one pixel inside each cell's lines: the A's apex, the B's corner
    Canvas a(40, 20, kClear), b(40, 20, kClear);
    // The reference labels sit one pixel inside each cell: cell interiors start at x 1 and 21 and
    // at y 1, the labels at x 2 and 22 and y 2.
    DrawText(&a, 2, 2, "A1", kLabel, 1);
    DrawText(&b, 22, 2, "B1", kLabel, 1);
    for (u32 y = 1; y < 19; ++y)
        for (u32 x = 1; x < 39; ++x)
            if (x != 20) {
                EXPECT_EQ(canvas.At(x, y) == kLabel, a.At(x, y) == kLabel || b.At(x, y) == kLabel) << x << "," << y;
            }
}

}  // namespace
