#pragma once
// The pixel masks of a find-the-objects level: one bit per pixel of an
// object's picture, set where the picture is opaque, as the scene's click
// reads it.
#include <vector>

#include "PictureCanvas.h"
#include "VaskUtils/Types.h"

// Alpha from this value up counts as the object's own pixel.
constexpr u32 MASK_ALPHA_THRESHOLD = 128;

// The mask words of a picture, read through the engine's picture
// (C3DTextureRaw, rows bottom first) and C3DTexture::GetPixelColor: word w
// bit b is pixel (x, r) of the engine's row r with r x width + x = 32 w + b,
// so that the scene's row H - trunc(H x v) - 1 of a picture point (u, v) finds
// it. Empty when the picture cannot be made.
std::vector<u32> PictureMask(const vasktool::Canvas& picture);
