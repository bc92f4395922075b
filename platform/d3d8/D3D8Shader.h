#pragma once
// The ps.1.x subset this layer understands: text to our own token form, tokens to GLSL.
#include <string>
#include <string_view>
#include <vector>

#include "platform/D3D8.h"

namespace d3d8 {

// False with a one-line message naming the line on bad text.
bool AssemblePixelShader(std::string_view text, std::vector<DWORD>& code, std::string& error);
// The body of a fragment program's main(); false when the tokens are not ours.
bool PixelShaderSource(const DWORD* code, std::string& body);

}  // namespace d3d8
