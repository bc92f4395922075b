#pragma once
// What decides the shape of a draw's GLSL program, and its sources.
#include <array>
#include <cstddef>
#include <string>

#include "platform/D3D8.h"

namespace d3d8 {

struct ProgramKey {
    struct Stage {
        DWORD colorOp, colorArg0, colorArg1, colorArg2;
        DWORD alphaOp, alphaArg0, alphaArg1, alphaArg2;
        DWORD texCoord;  // texture coordinate set, 0 or 1
        DWORD textured;  // a texture is set on the stage
    };
    DWORD fvf = 0;
    DWORD lighting = 0;
    DWORD lightMask = 0;    // enabled lights
    DWORD lightPoints = 0;  // which of them are point lights
    DWORD colorVertex = 0;
    DWORD diffuseSource = 0, ambientSource = 0, emissiveSource = 0;
    DWORD specular = 0;
    DWORD fog = 0;  // linear fog
    DWORD alphaTest = 0, alphaFunc = 0;
    DWORD points = 0, pointScale = 0, pointSprite = 0;
    Stage stages[D3DMAX_STAGES] = {};
    DWORD pixelShader = 0;                 // handle; handles are never reused
    const std::string* pixelBody = nullptr;  // its GLSL, when set

    // Every field that decides the program, in a fixed order: the key of the program cache.
    static constexpr std::size_t kPackedSize = 16 + 10 * D3DMAX_STAGES;
    using Packed = std::array<DWORD, kPackedSize>;
    Packed Pack() const;
};

std::string VertexSource(const ProgramKey& key);
std::string FragmentSource(const ProgramKey& key);

}  // namespace d3d8
