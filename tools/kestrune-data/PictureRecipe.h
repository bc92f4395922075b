#pragma once
// kestrune-data pictures: a picture recipe (JSON, layout in
// PictureRecipe.cpp) drawn on a canvas and written as PNG or JPEG.
#include <string>
#include <vector>

#include "PictureCanvas.h"
#include "VaskUtils/Types.h"

struct PictureRecipe {
    std::string file;                         // entry name, "menu/intro_sky.png"
    u32 width = 0, height = 0;                // the picture, powers of two
    u32 contentWidth = 0, contentHeight = 0;  // the drawn region, top left
    u32 colour = 0;                           // the flat interior colour, 0xRRGGBB
    vasktool::Canvas canvas;                  // the drawn picture, clear outside the content
};

// Reads and draws the recipe whose text is json; name is what messages call
// it. False with "NAME: FIELD: PROBLEM" (or "NAME: PROBLEM") in *error.
bool DrawPictureRecipe(const std::string& name, const std::string& json, PictureRecipe* recipe, std::string* error);

// Draws each recipe and writes its picture under outDir by its "file" name,
// in order, stopping at the first that fails; false with the message.
bool WritePictureRecipes(const std::vector<std::string>& recipePaths, const std::string& outDir, std::string* error);
