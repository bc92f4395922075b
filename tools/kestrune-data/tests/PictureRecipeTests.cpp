// kestrune-data pictures: recipes drawn to PNG and JPEG and read back through
// the engine's reader; refused recipes named by recipe and field; the demo
// recipes' pictures in the main archive.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "TestSupport.h"
#include "Vask3D/3DTextureRaw.h"
#include "Vask3D/WorldContext.h"
#include "VaskUtils/UtilsString.h"

namespace picturerecipedatatest {

namespace fs = std::filesystem;

// The command merges stderr into stdout with 2>&1, so refusal messages reach output. The tool path
// is single-quoted, so a build path with spaces stays one word.
int RunTool(const std::string& args, std::string* output) {
    const std::string tool = vasktest::BuildPath("tools/kestrune-data/kestrune-data").string();
    return vasktest::RunCommand("'" + tool + "' " + args + " 2>&1", output);
}

// A picture read back as the game reads it, with pixels by (x, y) from the top left.
struct ReadBack {
    // The context is declared before the image, so it already exists when the image is built from
    // its pointer, and is destroyed after it.
    std::unique_ptr<WorldContext> context = std::make_unique<WorldContext>();
    C3DTextureRaw image{context.get()};

    explicit ReadBack(const fs::path& path) {
        context->m_nPathPrefixLength = -1;
        EXPECT_EQ(image.LoadFromFile(FromUtf8(path.string()).c_str()), ERR_OK) << path;
    }
    // 0xAARRGGBB (alpha 0xFF without an alpha channel)
    u32 At(u32 x, u32 y) const {
        const u32 bytes = image.m_nBitsPerPixel / 8;
        const u8* p = image.m_pPixels + (std::size_t(image.m_nHeight - 1 - y) * image.m_nWidth + x) * bytes;
        const u32 alpha = bytes == 4 ? p[3] : 0xFF;
        return alpha << 24 | u32(p[0]) << 16 | u32(p[1]) << 8 | p[2];
    }
};

TEST(KestruneDataPictures, ARecipeDrawsToPngAndReadsBack) {
    vasktest::TempDir dir;
    // The picture is 64 by 32 but only 40 by 20 is drawn. The gradient spans the content, the fill
    // covers x 8 to 31 and y 4 to 15, and the ellipse sits in a 10-pixel square at (30, 0).
    const fs::path recipe = dir.Write("card.json", R"({
      "file": "cards/card.png", "size": [64, 32], "content": [40, 20], "colour": "3A6EA5",
      "draw": [
        {"op": "gradient", "from": "102030", "to": "F0E0D0", "direction": "horizontal"},
        {"op": "fill", "rect": [8, 4, 24, 12], "colour": "3a6ea5"},
        {"op": "ellipse", "rect": [30, 0, 10, 10], "colour": "FFFFFF", "alpha": 128}
      ]})");
    std::string output;
    ASSERT_EQ(RunTool("pictures '" + recipe.string() + "' --out '" + (dir / "out").string() + "'", &output), 0)
        << output;
    // A good run prints nothing at all.
    EXPECT_EQ(output, "");
    ReadBack picture(dir / "out/cards/card.png");
    ASSERT_EQ(picture.image.m_nWidth, 64);
    ASSERT_EQ(picture.image.m_nHeight, 32);
    ASSERT_EQ(picture.image.m_nBitsPerPixel, 32);
    // Every pixel outside the 40 by 20 content must be clear yet carry its nearest edge pixel's
    // colour. For example, (50, 25) must equal (39, 19) with alpha 0.
    for (u32 y = 0; y < 32; ++y)
        for (u32 x = 0; x < 64; ++x)
            if (x >= 40 || y >= 20) {
                ASSERT_EQ(picture.At(x, y) >> 24, 0u) << "outside the content at " << x << "," << y;
                // clear in the nearest edge pixel's colour, which filtering blends in
                const u32 edge = picture.At(std::min(x, 39u), std::min(y, 19u));
                ASSERT_EQ(picture.At(x, y), edge & 0x00FFFFFFu) << "outside the content at " << x << "," << y;
            }
    // (20, 10) lies inside the fill rect, and the lower-case "3a6ea5" gives the same colour as the
    // recipe's "3A6EA5".
    EXPECT_EQ(picture.At(20, 10), 0xFF3A6EA5u);  // the flat colour inside
    // Row 19 is below the fill and the ellipse, so x = 0 and x = 39 show the gradient's exact
    // "from" and "to" colours.
    EXPECT_EQ(picture.At(0, 19), 0xFF102030u);   // the gradient's two ends
    EXPECT_EQ(picture.At(39, 19), 0xFFF0E0D0u);
    // (35, 5) is the ellipse's centre, and it reads 0x80FFFFFF. The ellipse's colour and alpha
    // replace the gradient there rather than blending over it.
    EXPECT_EQ(picture.At(35, 5), 0x80FFFFFFu);   // the ellipse at its own alpha
}

TEST(KestruneDataPictures, AJpegRecipeDecodes) {
    vasktest::TempDir dir;
    const fs::path recipe = dir.Write("photo.json", R"({
      "file": "photo.jpg", "size": [128, 64], "colour": "C04030",
      "draw": [{"op": "fill", "colour": "C04030"}, {"op": "grid", "cells": [4, 2], "colour": "000000",
                "labels": "FFFFFF", "scale": 2}]})");
    std::string output;
    ASSERT_EQ(RunTool("pictures '" + recipe.string() + "' --out '" + dir.Path().string() + "'", &output), 0)
        << output;
    ReadBack picture(dir / "photo.jpg");
    EXPECT_EQ(picture.image.m_nWidth, 128);
    EXPECT_EQ(picture.image.m_nHeight, 64);
    // A JPEG comes back with 24 bits per pixel, so At reports alpha 0xFF for every pixel.
    EXPECT_EQ(picture.image.m_nBitsPerPixel, 24);
    // lossy: near the flat colour in a cell's empty middle
    const u32 c = picture.At(24, 24);
    EXPECT_NEAR(int(c >> 16 & 0xFF), 0xC0, 8);
    EXPECT_NEAR(int(c >> 8 & 0xFF), 0x40, 8);
    EXPECT_NEAR(int(c & 0xFF), 0x30, 8);
}

TEST(KestruneDataPictures, RefusedRecipesNameTheRecipeAndTheField) {
    const std::string base = R"("file": "x.png", "size": [64, 32], "content": [40, 20], "colour": "3A6EA5")";
    const std::string flat = R"({"op": "fill", "colour": "3A6EA5"}, )";
    // the base fields with these operations
    auto with = [&](const std::string& operations) { return "{" + base + R"(, "draw": [)" + operations + "]}"; };
    // The rect case fails because 30 + 20 = 50 is beyond the content's 40 pixels, and the point
    // case because x = 41 passes 40. The "colour drawn nowhere" case fills 3A6EA6, one step from
    // the recipe's 3A6EA5, so no opaque pixel shows the recipe colour.
    const struct {
        const char* label;
        std::string recipe;
        const char* message;  // after "RECIPE: "
    } cases[] = {
        {"side not a power of two", R"({"file": "x.png", "size": [48, 32], "colour": "3A6EA5", "draw": []})",
         "size[0]: 48 is not a power of two"},
        {"content larger than size",
         R"({"file": "x.png", "size": [64, 32], "content": [40, 64], "colour": "3A6EA5", "draw": []})",
         "content[1]: 64 is larger than the size 32"},
        {"unknown operation", with(flat + R"({"op": "spiral"})"),
         "draw[1].op: unknown operation \"spiral\""},
        {"bad colour text", R"({"file": "x.png", "size": [64, 32], "colour": "12345G", "draw": []})",
         "colour: \"12345G\" is not a colour RRGGBB"},
        {"short colour in an operation", with(R"({"op": "fill", "colour": "FFF"})"),
         "draw[0].colour: \"FFF\" is not a colour RRGGBB"},
        {"unknown field", "{" + base + R"(, "shade": 1, "draw": []})", "shade: unknown field"},
        {"unknown field of an operation", with(R"({"op": "fill", "colour": "3A6EA5", "radius": 2})"),
         "draw[0].radius: unknown field"},
        {"rect beyond the content", with(R"({"op": "fill", "rect": [30, 0, 20, 5], "colour": "3A6EA5"})"),
         "draw[0].rect: [30,0,20,5] reaches beyond the content 40x20"},
        {"point beyond the content",
         with(flat + R"({"op": "polygon", "points": [[0, 0], [41, 0], [0, 5]], "colour": "000000"})"),
         "draw[1].points[1]: [41,0] lies outside the content 40x20"},
        {"text beyond the content",
         with(flat + R"({"op": "text", "at": [0, 0], "text": "KESTRUNE", "colour": "000000"})"),
         "draw[1].text: \"KESTRUNE\" reaches beyond the content"},
        {"text without a glyph",
         with(flat + R"({"op": "text", "at": [0, 0], "text": "a~", "colour": "000000"})"),
         "draw[1].text: the font has no glyph for ~"},
        {"negative number", with(R"({"op": "frame", "width": -1, "colour": "3A6EA5"})"),
         "draw[0].width: -1 is negative"},
        {"alpha out of range", with(R"({"op": "fill", "colour": "3A6EA5", "alpha": 256})"),
         "draw[0].alpha: 256 is outside 0-255"},
        {"colour drawn nowhere", with(R"({"op": "fill", "colour": "3A6EA6"})"),
         "colour: \"3A6EA5\" shows nowhere in the content as an opaque pixel"},
        {"missing draw", "{" + base + "}", "draw: missing"},
        {"file leaving the folder", R"({"file": "../x.png", "size": [64, 32], "colour": "3A6EA5", "draw": []})",
         "file: \"../x.png\" is not a relative name of letters, digits, _ . - and /"},
        {"file of another format", R"({"file": "x.gif", "size": [64, 32], "colour": "3A6EA5", "draw": []})",
         "file: \"x.gif\" ends neither in .png nor in .jpg"},
        {"not JSON", "{" + base, "not JSON"},
        {"cut short", "", "not JSON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        vasktest::TempDir dir;
        const fs::path recipe = dir.Write("r.json", c.recipe);
        std::string output;
        EXPECT_EQ(RunTool("pictures '" + recipe.string() + "' --out '" + (dir / "out").string() + "'", &output), 1);
        // The whole output must be exactly one line, the recipe path and the message, with nothing
        // before or after it.
        EXPECT_EQ(output, "kestrune-data: " + recipe.string() + ": " + c.message + "\n");
        // A refused recipe writes no picture.
        EXPECT_FALSE(fs::exists(dir / "out/x.png"));
    }
}

TEST(KestruneDataPictures, ARecipeCutShortIsRefused) {
    const std::string whole =
        R"({"file":"t.png","size":[64,16],"colour":"102030","draw":[{"op":"fill","colour":"102030"},)"
        R"({"op":"text","at":[1,1],"text":"AB","colour":"FFFFFF","scale":2}]})";
    vasktest::TempDir dir;
    // The first cut, at 0, is the empty file. Every shorter prefix of the recipe must be refused
    // with exit 1, whatever it cuts through.
    for (std::size_t cut = 0; cut < whole.size(); cut += 3) {  // every third byte: each run starts the program
        const fs::path recipe = dir.Write("r.json", whole.substr(0, cut));
        std::string output;
        EXPECT_EQ(RunTool("pictures '" + recipe.string() + "' --out '" + dir.Path().string() + "'", &output), 1)
            << "cut at " << cut << ": " << output;
    }
    // No prefix, refused or not, may have left the picture behind.
    EXPECT_FALSE(fs::exists(dir / "t.png"));
}

TEST(KestruneDataPictures, CommandLineProblems) {
    vasktest::TempDir dir;
    const std::string recipe = R"({"file": "same.png", "size": [4, 4], "colour": "000000",
                                   "draw": [{"op": "fill", "colour": "000000"}]})";
    // Both recipes draw "same.png", so the second one on a command line must be refused.
    const fs::path a = dir.Write("a.json", recipe), b = dir.Write("b.json", recipe);
    const std::string out = " --out '" + (dir / "out").string() + "'";
    // A missing recipe and a clash of names exit 1, not 2, because the command line itself is well
    // formed. The other three rows are usage errors and exit 2.
    const struct {
        const char* label;
        std::string args;
        int status;
        std::string shown;
    } cases[] = {
        {"no recipe", "pictures" + out, 2, "pictures needs at least one RECIPE.json"},
        {"no output folder", "pictures '" + a.string() + "'", 2, "pictures needs --out DIR"},
        {"--out for check", "check x" + out, 2, "--out belongs to pictures"},
        {"missing recipe", "pictures '" + (dir / "missing.json").string() + "'" + out, 1,
         "cannot open " + (dir / "missing.json").string() + ": No such file or directory"},
        {"two recipes, one name", "pictures '" + a.string() + "' '" + b.string() + "'" + out, 1,
         b.string() + ": file: \"same.png\" is drawn by " + a.string() + " already"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string output;
        EXPECT_EQ(RunTool(c.args, &output), c.status) << output;
        EXPECT_NE(output.find(c.shown), std::string::npos) << output;
    }
}

// Each demo recipe's picture is packed under its name with its size, draws on
// its content and shows its flat colour opaque on a large part of what it draws.
TEST(KestruneDataPictures, TheDemoRecipesPicturesAreInTheMainArchive) {
    const fs::path pak = vasktest::BuildPath("game/Data_full_Win32/Kestrune_full_Win32.pak");
    const std::string pakTool = vasktest::BuildPath("tools/vask-pak/vask-pak").string();
    vasktest::TempDir dir;
    int recipes = 0;
    // Only .json entries of the recipe folder count as recipes, and the total is checked at the
    // end.
    for (const auto& entry : fs::directory_iterator(KESTRUNE_PICTURE_RECIPES)) {
        if (entry.path().extension() != ".json") continue;
        SCOPED_TRACE(entry.path().string());
        ++recipes;
        const nlohmann::json recipe = nlohmann::json::parse(vasktest::ReadFileBytes(entry.path()));
        const std::string name = recipe["file"];
        // Each extracted copy gets a numbered name that keeps the packed name's extension, so a
        // PNG and a JPEG never share a file.
        const fs::path extracted = dir / ("picture" + std::to_string(recipes) + fs::path(name).extension().string());
        std::string output;
        ASSERT_EQ(vasktest::RunCommand("'" + pakTool + "' extract '" + pak.string() + "' '" + name + "' '" +
                                           extracted.string() + "'",
                                       &output),
                  0)
            << output;
        ReadBack picture(extracted);
        EXPECT_EQ(picture.image.m_nWidth, recipe["size"][0].get<u32>());
        EXPECT_EQ(picture.image.m_nHeight, recipe["size"][1].get<u32>());
        // The recipe's "colour" text is read in base 16 and given alpha 0xFF, the form At returns
        // for an opaque pixel.
        const u32 flat = 0xFF000000u | u32(std::stoul(recipe["colour"].get<std::string>(), nullptr, 16));
        // A recipe without "content" is drawn over its whole size, so the scan then covers every
        // pixel.
        const nlohmann::json content = recipe.value("content", recipe["size"]);
        const u32 w = content[0], h = content[1];
        // A sprite's shape leaves much of its content clear: the flat colour
        // counts against what the picture draws there.
        u64 covered = 0, drawn = 0;
        for (u32 y = 0; y < h; ++y)
            for (u32 x = 0; x < w; ++x) {
                covered += picture.At(x, y) == flat;
                drawn += picture.At(x, y) >> 24 != 0;
            }
        // For 40 by 20 content, 800 pixels, at least 50 must be drawn. Of 50 drawn, at least 13
        // must show the flat colour, since 13 * 4 = 52 reaches 50 and 12 * 4 = 48 does not.
        EXPECT_GE(drawn * 16, u64(w) * h) << name << ": it draws on less than a sixteenth of its content";
        EXPECT_GE(covered * 4, drawn) << name << ": the flat colour covers less than a quarter of what it draws";
    }
    // At least 12 recipes must have been found, so an empty or wrong recipe folder does not pass
    // with no checks run.
    EXPECT_GE(recipes, 12);
}

// A negative object bursts into the first image of the star sheet, the finds
// of the demo's scenes into the others: that first image shows no star, so
// that a wrong click does not look like a find.
TEST(KestruneDataPictures, TheNegativeObjectsBurstIsNoStar) {
    const fs::path pak = vasktest::BuildPath("game/Data_full_Win32/Kestrune_full_Win32.pak");
    const std::string pakTool = vasktest::BuildPath("tools/vask-pak/vask-pak").string();
    vasktest::TempDir dir;
    std::string output;
    ASSERT_EQ(vasktest::RunCommand("'" + pakTool + "' extract '" + pak.string() + "' textures/star.png '" +
                                       (dir / "star.png").string() + "'",
                                   &output),
              0)
        << output;
    ReadBack sheet(dir / "star.png");
    // The sheet is read as 2 by 2 images, each half the width square on both axes. Image i sits at
    // column i % 2 and row i / 2, so image 3 starts at (half, half).
    const u32 half = sheet.image.m_nWidth / 2;
    // A star pixel must match this colour exactly, so blended edge pixels are not counted.
    const u32 star = 0xFFFFE060u;
    for (u32 image = 0; image < 4; ++image) {
        u32 stars = 0;
        for (u32 y = 0; y < half; ++y)
            for (u32 x = 0; x < half; ++x) stars += sheet.At(image % 2 * half + x, image / 2 * half + y) == star;
        if (image == 0) {
            EXPECT_EQ(stars, 0u) << "the negative object's burst shows a star";
        } else {
            // Each other image must show the star colour on more than an eighth of its pixels.
            EXPECT_GT(stars, half * half / 8) << "image " << image << " shows no star";
        }
    }
    // The finds' bursts: each finding mode's "burst" and the "any" objects' one.
    for (const char* scene : {"hall", "study"}) {
        // The scenes are read from the data source folder, not from the archive, because the burst
        // numbers live in the scene sources.
        const nlohmann::json source = nlohmann::json::parse(
            vasktest::ReadFileBytes(fs::path(KESTRUNE_DATA_SOURCE_DIR) / "game/scenes" / (std::string(scene) + ".json")));
        for (const nlohmann::json& record : source["level"]["records"]) {
            if (!record.contains("find")) continue;
            const nlohmann::json& find = record["find"];
            if (find.contains("any")) {
                // value("burst", 0) gives 0 when burst is absent, so a missing burst fails the
                // same way as burst 0, the star sheet's first image.
                EXPECT_GE(find["any"].value("burst", 0), 1) << scene << ": the any objects' burst";
            }
            if (!find.contains("modes")) continue;
            for (const auto& mode : find["modes"].items()) {
                // Only modes that have a "list" are checked for a burst of at least 1.
                if (mode.value().contains("list")) {
                    EXPECT_GE(mode.value().value("burst", 0), 1) << scene << ": " << mode.key();
                }
            }
        }
    }
}

}  // namespace picturerecipedatatest
