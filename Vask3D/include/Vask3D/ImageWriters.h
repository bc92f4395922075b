#pragma once
// Writers for the picture formats the engine reads but never writes itself
// (TGA, JPEG), for the data tools and the tests' fixtures. PNG is written by
// C3DTextureRaw::SaveToFile. Pixels come in the engine's layout: rows
// bottom first, red, green, blue (alpha) or grey.
#include <string>

#include "VaskUtils/Types.h"

// A true-colour TGA (24 or 32 bits) whose rows keep the buffer's order, as the
// engine reads them back; runLength picks image type 10 over type 2.
std::string EncodeTga(u16 width, u16 height, u8 bitsPerPixel, const u8* pixels, bool runLength);

// A baseline JPEG of an 8-bit grey or 24-bit RGB buffer; empty on failure.
std::string EncodeJpeg(u16 width, u16 height, u8 bitsPerPixel, const u8* pixels, int quality);
