// Fixed-function state as GLSL: one program per distinct key, made once.
#include "D3D8Programs.h"

#include <string>

namespace d3d8 {

namespace {

// The low four bits of arg pick the source. Any value not listed, current included, reads the
// running colour. For example, D3DTA_TEXTURE | D3DTA_COMPLEMENT with ".rgb" gives "(vec4(1.0) -
// t).rgb".
std::string Argument(DWORD arg, const char* swizzle) {
    std::string base;
    switch (arg & 0xF) {
        case D3DTA_DIFFUSE: base = "diffuse"; break;
        case D3DTA_TEXTURE: base = "t"; break;
        case D3DTA_TFACTOR: base = "uTFactor"; break;
        default: base = "current"; break;
    }
    if (arg & D3DTA_COMPLEMENT) base = "(vec4(1.0) - " + base + ")";
    return base + swizzle;
}

// Only MULTIPLYADD reads arg0. For example, MODULATE2X on diffuse and texture with ".rgb" gives
// "min(2.0 * diffuse.rgb * t.rgb, 1.0)". Every operation not listed is treated as a plain product.
std::string Operation(DWORD op, DWORD arg0, DWORD arg1, DWORD arg2, const char* swizzle) {
    const std::string a1 = Argument(arg1, swizzle);
    const std::string a2 = Argument(arg2, swizzle);
    switch (op) {
        case D3DTOP_SELECTARG1: return a1;
        case D3DTOP_MODULATE2X: return "min(2.0 * " + a1 + " * " + a2 + ", 1.0)";
        case D3DTOP_MULTIPLYADD: return "min(" + Argument(arg0, swizzle) + " + " + a1 + " * " + a2 + ", 1.0)";
        default: return a1 + " * " + a2;  // MODULATE
    }
}

// This returns null for NEVER, ALWAYS and unknown values. FragmentSource filters out ALWAYS before
// calling, so a null result there means discard every fragment.
const char* CompareOperator(DWORD func) {
    switch (func) {
        case D3DCMP_LESS: return "<";
        case D3DCMP_EQUAL: return "==";
        case D3DCMP_LESSEQUAL: return "<=";
        case D3DCMP_GREATER: return ">";
        case D3DCMP_NOTEQUAL: return "!=";
        case D3DCMP_GREATEREQUAL: return ">=";
        default: return nullptr;
    }
}

// The vertex's own colour is used only when colorVertex is set, the source names that colour, and
// the vertex format actually carries it. Otherwise the material slot is read: the callers pass 0
// for diffuse, 1 for ambient and 3 for emissive.
std::string Source(DWORD source, const ProgramKey& key, int material) {
    if (key.colorVertex && source == D3DMCS_COLOR1 && (key.fvf & D3DFVF_DIFFUSE)) return "aDiffuse";
    if (key.colorVertex && source == D3DMCS_COLOR2 && (key.fvf & D3DFVF_SPECULAR)) return "aSpecular";
    return "uMaterial[" + std::to_string(material) + "]";
}

}  // namespace

// The order of the 16 scalar fields and the 10 values per stage must match kPackedSize. pixelBody
// is not packed; the pixelShader handle identifies it.
ProgramKey::Packed ProgramKey::Pack() const {
    // Built per draw: a fixed array, so that finding the cached program allocates nothing.
    Packed packed = {fvf, lighting, lightMask, lightPoints, colorVertex, diffuseSource, ambientSource,
                     emissiveSource, specular, fog, alphaTest, alphaFunc, points, pointScale, pointSprite,
                     pixelShader};
    // The index starts at 16 because 16 scalars precede the stages. Adding a field to the
    // initializer means moving this start and kPackedSize together.
    std::size_t n = 16;
    for (const Stage& s : stages) {
        for (DWORD v : {s.colorOp, s.colorArg0, s.colorArg1, s.colorArg2, s.alphaOp, s.alphaArg0, s.alphaArg1,
                        s.alphaArg2, s.texCoord, s.textured}) {
            packed[n++] = v;
        }
    }
    return packed;
}

// The texture-coordinate count comes from bits 8 to 11 of the vertex format.
std::string VertexSource(const ProgramKey& key) {
    const bool rhw = (key.fvf & D3DFVF_XYZRHW) != 0;
    const DWORD texSets = (key.fvf >> 8) & 0xF;
    std::string s =
        "#version 120\n"
        "attribute vec4 aPosition; attribute vec3 aNormal; attribute vec4 aDiffuse;\n"
        "attribute vec4 aSpecular; attribute vec2 aTex0; attribute vec2 aTex1;\n"
        "uniform mat4 uWorld; uniform mat4 uView; uniform mat4 uProjection; uniform vec4 uViewport;\n"
        "uniform vec4 uMaterial[4]; uniform vec4 uAmbient;\n"
        "uniform vec4 uLightPosition[4]; uniform vec4 uLightDirection[4];\n"
        "uniform vec4 uLightDiffuse[4]; uniform vec4 uLightAmbient[4]; uniform vec4 uLightAttenuation[4];\n"
        "uniform vec2 uFog; uniform vec3 uPoint; uniform vec3 uPointScale;\n"
        "varying vec4 vDiffuse; varying vec4 vSpecular; varying vec2 vTex0; varying vec2 vTex1;\n"
        "varying float vFog;\n"
        "void main() {\n";
    // For example, with uViewport = (0, 0, 640, 480), the pixel (320, 0) maps to clip x 0 and y 1.
    // Because eye stays zero here, fog and point scaling see a distance of 0.
    if (rhw) {
        // Pixels of the render target, top-left origin; rhw is taken as 1.
        s += "  vec4 eye = vec4(0.0);\n"
             "  gl_Position = vec4((aPosition.x - uViewport.x) / uViewport.z * 2.0 - 1.0,\n"
             "                     1.0 - (aPosition.y - uViewport.y) / uViewport.w * 2.0,\n"
             "                     aPosition.z * 2.0 - 1.0, 1.0);\n";
    } else {
        s += "  vec4 world = uWorld * vec4(aPosition.xyz, 1.0);\n"
             "  vec4 eye = uView * world;\n"
             "  gl_Position = uProjection * eye;\n";
    }
    const std::string vertexDiffuse = (key.fvf & D3DFVF_DIFFUSE) ? "aDiffuse" : "vec4(1.0)";
    const std::string vertexSpecular = (key.fvf & D3DFVF_SPECULAR) ? "aSpecular" : "vec4(0.0)";
    // Pre-transformed vertices skip lighting because `world` is declared only in the other branch,
    // and point lights read it.
    if (key.lighting && !rhw) {
        // Without normals, every diffuse term is 0, so only ambient and emissive light remain.
        s += (key.fvf & D3DFVF_NORMAL) ? "  vec3 n = normalize(mat3(uWorld) * aNormal);\n"
                                       : "  vec3 n = vec3(0.0);\n";
        s += "  vec3 lit = vec3(0.0); vec3 ambient = uAmbient.rgb;\n";
        for (int i = 0; i < static_cast<int>(D3DMAX_LIGHTS); ++i) {
            if (!(key.lightMask & (1u << i))) continue;
            const std::string n = std::to_string(i);
            // k.xyz are the constant, linear and quadratic attenuation terms and k.w is the range.
            // For example, with k = (1, 0.1, 0, 50) and r = 10, a = 1 / 2 = 0.5.
            if (key.lightPoints & (1u << i)) {
                s += "  { vec3 d = uLightPosition[" + n + "].xyz - world.xyz; float r = length(d);\n"
                     "    vec4 k = uLightAttenuation[" + n + "];\n"
                     "    float a = r > k.w ? 0.0 : 1.0 / max(k.x + k.y * r + k.z * r * r, 1e-6);\n"
                     "    vec3 l = r > 0.0 ? d / r : vec3(0.0);\n"
                     "    lit += uLightDiffuse[" + n + "].rgb * max(dot(n, l), 0.0) * a;\n"
                     "    ambient += uLightAmbient[" + n + "].rgb * a; }\n";
            } else {
                // The light's direction points away from the light, so it is negated before the
                // dot product with the normal.
                s += "  lit += uLightDiffuse[" + n + "].rgb * max(dot(n, -normalize(uLightDirection[" + n +
                     "].xyz)), 0.0);\n  ambient += uLightAmbient[" + n + "].rgb;\n";
            }
        }
        s += "  vec4 md = " + Source(key.diffuseSource, key, 0) + ";\n";
        // Alpha comes from the diffuse source alone; emissive and ambient change only the RGB
        // channels.
        s += "  vDiffuse = clamp(vec4(" + Source(key.emissiveSource, key, 3) + ".rgb + " +
             Source(key.ambientSource, key, 1) + ".rgb * ambient + md.rgb * lit, md.a), 0.0, 1.0);\n";
        s += "  vSpecular = vec4(0.0);\n";
    } else {
        s += "  vDiffuse = " + vertexDiffuse + ";\n  vSpecular = " + vertexSpecular + ";\n";
    }
    s += texSets >= 1 ? "  vTex0 = aTex0;\n" : "  vTex0 = vec2(0.0);\n";
    // With a single coordinate set, the second stage samples with the first set's coordinates.
    s += texSets >= 2 ? "  vTex1 = aTex1;\n" : "  vTex1 = vTex0;\n";
    // Linear fog: uFog.x is the start and uFog.y the end. For example, start 10, end 110 and eye.z
    // = -60 give (110 - 60) / 100 = 0.5.
    s += key.fog ? "  vFog = clamp((uFog.y - abs(eye.z)) / max(uFog.y - uFog.x, 1e-6), 0.0, 1.0);\n"
                 : "  vFog = 1.0;\n";
    if (key.points) {
        // The base size is scaled by viewport height over the square root of the attenuation, then
        // held within the minimum and maximum in uPoint.y and uPoint.z.
        s += key.pointScale
                 ? "  float de = length(eye.xyz);\n"
                   "  float size = uPoint.x * uViewport.w * sqrt(1.0 / max(uPointScale.x + uPointScale.y * de + uPointScale.z * de * de, 1e-6));\n"
                 : "  float size = uPoint.x;\n";
        s += "  gl_PointSize = clamp(size, uPoint.y, uPoint.z);\n";
    }
    s += "}\n";
    return s;
}

std::string FragmentSource(const ProgramKey& key) {
    std::string s =
        "#version 120\n"
        "uniform sampler2D uSampler0; uniform sampler2D uSampler1;\n"
        "uniform sampler2D uSampler2; uniform sampler2D uSampler3;\n"
        "uniform vec4 uTFactor; uniform float uAlphaRef; uniform vec4 uFogColor;\n"
        "varying vec4 vDiffuse; varying vec4 vSpecular; varying vec2 vTex0; varying vec2 vTex1;\n"
        "varying float vFog;\n"
        "void main() {\n"
        "  vec4 diffuse = vDiffuse; vec4 current = diffuse; vec4 t;\n";
    // The per-stage constants and coordinates declared here are the only names the pixel body can
    // read besides the shared uniforms and varyings.
    if (key.pixelBody) {
        // The shader reads each stage's texture with that stage's coordinates; r0 is the colour.
        for (int i = 0; i < static_cast<int>(D3DMAX_STAGES); ++i) {
            const ProgramKey::Stage& st = key.stages[i];
            const std::string n = std::to_string(i);
            s += "  const bool uPixelTextured" + n + " = " + (st.textured ? "true" : "false") + ";\n";
            s += "  vec2 vStageTex" + n + " = " +
                 (key.pointSprite ? "gl_PointCoord" : st.texCoord == 1 ? "vTex1" : "vTex0") + ";\n";
        }
        s += *key.pixelBody + "  current = r0;\n";
    }
    // Texture stages run only without a pixel body and stop at the first stage whose colour
    // operation is disabled. Later stages are ignored even if they are enabled.
    for (int i = 0; i < static_cast<int>(D3DMAX_STAGES) && !key.pixelBody; ++i) {
        const ProgramKey::Stage& st = key.stages[i];
        if (st.colorOp == D3DTOP_DISABLE) break;
        const std::string n = std::to_string(i);
        const std::string uv = key.pointSprite ? "gl_PointCoord" : (st.texCoord == 1 ? "vTex1" : "vTex0");
        // A stage without a texture samples opaque white.
        s += st.textured ? "  t = texture2D(uSampler" + n + ", " + uv + ");\n" : "  t = vec4(1.0);\n";
        // If a stage's alpha operation is disabled, the stage keeps the incoming alpha.
        const std::string alpha = st.alphaOp == D3DTOP_DISABLE
                                      ? std::string("current.a")
                                      : Operation(st.alphaOp, st.alphaArg0, st.alphaArg1, st.alphaArg2, ".a");
        s += "  current = vec4(" + Operation(st.colorOp, st.colorArg0, st.colorArg1, st.colorArg2, ".rgb") +
             ", " + alpha + ");\n";
    }
    // Specular is added after all stages and before fog, so fog also covers highlights.
    if (key.specular) s += "  current.rgb = min(current.rgb + vSpecular.rgb, 1.0);\n";
    if (key.fog) s += "  current.rgb = mix(uFogColor.rgb, current.rgb, vFog);\n";
    // Alpha is scaled to 0..255 and rounded before the comparison. For example, a = 0.5 gives
    // floor(128.0) = 128 to compare against uAlphaRef.
    if (key.alphaTest && key.alphaFunc != D3DCMP_ALWAYS) {
        if (const char* op = CompareOperator(key.alphaFunc)) {
            s += std::string("  if (!(floor(current.a * 255.0 + 0.5) ") + op + " uAlphaRef)) discard;\n";
        } else {
            s += "  discard;\n";  // NEVER
        }
    }
    s += "  gl_FragColor = current;\n}\n";
    return s;
}

}  // namespace d3d8
