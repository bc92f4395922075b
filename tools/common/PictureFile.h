#pragma once
// Writing a drawn picture in the formats the engine reads, through the
// engine's own writers: PNG by C3DTextureRaw, TGA and JPEG by the image
// writers, raw as the bare pixels. The file is written beside its name, read
// back through the engine's readers and compared (JPEG, being lossy, by size
// and depth alone), and only then takes its name.
#include <string>
#include <vector>

#include "PictureCanvas.h"
#include "VaskUtils/Types.h"

namespace vasktool {

enum class PictureFormat { Unknown, Png, Tga, Jpeg, Raw };

// By the name's extension (.png, .tga, .jpg, .raw, any case).
PictureFormat FormatOfName(const std::string& path);

// The engine's layout: bottom row first, red, green, blue, alpha; bits 8 is
// grey (the mean of the three colours), 16 grey and alpha, 24 no alpha.
std::vector<u8> ToEngineRaw(const Canvas& canvas, u32 bits);

// Writes canvas to path at bits per pixel (which must suit the format);
// empty on success, else the message to show: "cannot write PATH: REASON" or
// "PATH: the written picture does not read back the same".
std::string WritePicture(const Canvas& canvas, const std::string& path, PictureFormat format, u32 bits);

}  // namespace vasktool
