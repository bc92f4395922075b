// The pixel shader assembler over arbitrary text: what it accepts must translate.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "D3D8Shader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Texts over 65,536 bytes are dropped before assembling.
    if (size > 1u << 16) return 0;
    std::vector<DWORD> code;
    std::string error;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!d3d8::AssemblePixelShader(text, code, error)) {
        // A refusal must leave no code and must set an error text; anything else traps.
        if (!code.empty() || error.empty()) __builtin_trap();
        return 0;
    }
    std::string body;
    // Whatever assembles must also translate back to source.
    if (!d3d8::PixelShaderSource(code.data(), body)) __builtin_trap();
    return 0;
}
