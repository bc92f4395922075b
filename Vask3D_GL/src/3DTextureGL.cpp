/*
 * Wraps one GL texture name: maps bit depth and flag bits to pixel formats and filters, uploads
 * pixels, and sets the unit's texture environment when the texture is applied. Most state goes
 * through the context's state shadow. Wrap modes are instead cached on the texture in m_nWrapS and
 * m_nWrapT, since GL keeps them per texture object. DeleteName zeroes that cache so a new name has
 * them set again. Apply picks replace, interpolate, light projection or modulate from flag bits.
 * CopyFromBackBuffer fills the texture from the screen, and CreateFromRaw and UpdateFromRaw upload
 * client pixels.
 */
#include "Vask3D_GL/3DTextureGL.h"

#include <utility>

#include "GLInternal.h"
#include "VaskUtils/Bytes.h"

using namespace glinternal;

// 8 bits give alpha when flag 0x40 is set, otherwise luminance. The other depths give the formats
// shown, with the internal format as a component count (24 bits gives GL_RGB with 3). Any other
// depth returns false and the caller fails.
bool TextureFormatOfDepthGL(u8 bitsPerPixel, u32 textureFlags, TextureFormatGL* out) {
    switch (bitsPerPixel) {
        case 8:
            *out = (textureFlags & 0x40) ? TextureFormatGL{GL_ALPHA, GL_ALPHA8}
                                         : TextureFormatGL{GL_LUMINANCE, 1};
            return true;
        case 16: *out = {GL_LUMINANCE_ALPHA, 2}; return true;
        case 24: *out = {GL_RGB, 3}; return true;
        case 32: *out = {GL_RGBA, 4}; return true;
        default: return false;
    }
}

// Magnification is linear unless 0x8 is set. Minification is linear by default; 0x1 forces
// nearest; 0x4 without 0x2 picks trilinear unless 0x400 is set. For example, flags 0x4 give
// GL_LINEAR_MIPMAP_LINEAR and 0x5 give GL_NEAREST.
TextureFiltersGL TextureFiltersOfFlagsGL(u32 flags) {
    TextureFiltersGL f{GL_LINEAR, (flags & 0x8) ? static_cast<u32>(GL_NEAREST) : GL_LINEAR};
    if (flags & 0x1)
        f.m_nMin = GL_NEAREST;
    else if ((flags & 0x4) && !(flags & 0x2))
        f.m_nMin = (flags & 0x400) ? GL_LINEAR : GL_LINEAR_MIPMAP_LINEAR;
    return f;
}

C3DTextureGL::~C3DTextureGL() { DeleteName(); }

// The state shadow is told of the deleted name, since it tracks bindings through BindTexture.
void C3DTextureGL::DeleteName() {
    if (m_nTextureName) {
        glDeleteTextures(1, &m_nTextureName);
        StateOf(m_pContext).TextureDeleted(m_nTextureName);
    }
    m_nTextureName = 0;
    m_nWrapS = m_nWrapT = 0;
}

Result C3DTextureGL::Release() {
    // If the base Release fails, the GL name is kept.
    if (Failed(C3DTexture::Release())) return ERR_FAIL;
    DeleteName();
    return ERR_OK;
}

// The argument is ignored; the name is bound on whichever unit is active.
void C3DTextureGL::Bind(u32) { StateOf(m_pContext).BindTexture(m_nTextureName); }

namespace {

void SetCombine(CGLStateShadow& state, GLint rgb) {
    state.TexEnv(GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
    state.TexEnv(GL_COMBINE_RGB_ARB, rgb);
}

void Modulate(CGLStateShadow& state) {
    SetCombine(state, GL_MODULATE);
    state.TexEnv(GL_SOURCE0_RGB_ARB, GL_TEXTURE);
    state.TexEnv(GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
    // The second argument of the modulation: the colour coming in.
    state.TexEnv(GL_SOURCE1_RGB_ARB, GL_PREVIOUS_ARB);
    state.TexEnv(GL_OPERAND1_RGB_ARB, GL_SRC_COLOR);
}

// The texture's own wrap parameter, set only when it changes.
void Wrap(GLenum parameter, u32* current, u32 wanted) {
    // Sets the parameter on the texture currently bound to GL_TEXTURE_2D, so callers bind first,
    // as Apply does.
    if (*current == wanted) return;
    glTexParameterf(GL_TEXTURE_2D, parameter, static_cast<GLfloat>(wanted));
    *current = wanted;
}

}  // namespace

// The projected texture's coordinates, seen from the first light. The
// matrices are set up on a pushed model-view matrix so that the object's own
// transform survives.
void C3DTextureGL::ProjectFromLight() {
    static constexpr GLfloat kPlanes[4][4] = {
        {-0.97831f, -0.46783715f, -0.72879684f, 1603.1221f},
        {-0.92340457f, -0.041891571f, 0.92340457f, 1603.1221f},
        {-0.24951814f, -0.93569303f, 0.24951814f, 3205.3083f},
        {-0.24951315f, -0.93567431f, 0.24951315f, 3206.2441f}};
    static constexpr GLenum kCoords[4] = {GL_S, GL_T, GL_R, GL_Q};
    static constexpr GLenum kGen[4] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R,
                                       GL_TEXTURE_GEN_Q};
    const WorldContext* ctx = m_pContext;
    const f32* eye = ctx->m_aLights[0].m_vPosition;
    CGLStateShadow& state = StateOf(ctx);
    state.MatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    gluPerspective(ctx->m_fFieldOfView, 1.0, ctx->m_fViewNear, ctx->m_fViewFar);
    glLoadIdentity();
    // Looks from the first light's position towards the origin, with y up.
    gluLookAt(eye[0], eye[1], eye[2], 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
    Modulate(state);
    for (int c = 0; c < 4; ++c) {
        glTexGeni(kCoords[c], GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
        // GL takes eye planes through the model-view in force now, the light's look-at, so the
        // planes are relative to the light.
        glTexGenfv(kCoords[c], GL_EYE_PLANE, kPlanes[c]);
        state.Enable(kGen[c], true);
    }
    // Restores the model-view pushed above.
    glPopMatrix();
}

void C3DTextureGL::Apply(u32 renderFlags, u32 stage) {
    const u32 flags = m_nTextureFlags;
    CGLStateShadow& state = StateOf(m_pContext);
    // Blending and alpha testing are switched together, and only when the context allows alpha,
    // the caller asks for RENDER_ALPHA and the texture has flag 0x40.
    const bool alpha = m_pContext->m_bAlpha[0] && (renderFlags & RENDER_ALPHA) && (flags & 0x40);
    state.Enable(GL_BLEND, alpha);
    state.Enable(GL_ALPHA_TEST, alpha);
    // Flag 0x80 gives additive blending; otherwise, ordinary alpha blending.
    state.BlendFunc(GL_SRC_ALPHA, (flags & 0x80) ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
    // Without unit activation, the stage is ignored and the current unit is used.
    if (CanActivateUnits(m_pContext)) state.ActiveUnit(stage);
    state.Enable(GL_TEXTURE_2D, true);
    state.BindTexture(m_nTextureName);
    // Bits 0x1000 and 0x2000 ask for repeat on S and T; otherwise coordinates clamp to the edge.
    Wrap(GL_TEXTURE_WRAP_S, &m_nWrapS, (flags & 0x1000) ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    Wrap(GL_TEXTURE_WRAP_T, &m_nWrapT, (flags & 0x2000) ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    // Generated coordinates are switched off on every apply; only the projection branch turns them
    // back on, so they do not carry over to the next texture on this unit.
    state.Enable(GL_TEXTURE_GEN_S, false);
    state.Enable(GL_TEXTURE_GEN_T, false);
    state.Enable(GL_TEXTURE_GEN_R, false);
    state.Enable(GL_TEXTURE_GEN_Q, false);
    // The first matching bit wins: flags 0x300 give replace, not interpolate.
    if (flags & 0x100) {
        state.TexEnv(GL_TEXTURE_ENV_MODE, GL_REPLACE);
    } else if (flags & 0x200) {
        // Blends the incoming colour with the texture, weighted by the primary colour.
        SetCombine(state, GL_INTERPOLATE_ARB);
        state.TexEnv(GL_SOURCE0_RGB_ARB, GL_PREVIOUS_ARB);
        state.TexEnv(GL_SOURCE1_RGB_ARB, GL_TEXTURE);
        state.TexEnv(GL_SOURCE2_RGB_ARB, GL_PRIMARY_COLOR_ARB);
        state.TexEnv(GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
        state.TexEnv(GL_OPERAND1_RGB_ARB, GL_SRC_COLOR);
        state.TexEnv(GL_OPERAND2_RGB_ARB, GL_SRC_COLOR);
    } else if (flags & 0x400) {
        ProjectFromLight();
    } else {
        Modulate(state);
    }
    // Callers may read the stage back before any draw.
    state.Settle();
}

Result C3DTextureGL::CopyFromBackBuffer(u8 subImage, u8 screenSize, u8 luminance, u32 level) {
    const WorldContext* ctx = m_pContext;
    StateOf(ctx).Enable(GL_TEXTURE_2D, true);
    Bind(level);
    u32 w = screenSize ? ctx->m_nRealWidth : m_nWidth;
    u32 h = screenSize ? ctx->m_nRealHeight : m_nHeight;
    // Orientations 3 and 4 swap the sides. An 800 by 480 screen is copied as 480 wide and 800 high
    // before rounding.
    if (ctx->m_nOrientation == 3 || ctx->m_nOrientation == 4) std::swap(w, h);
    w = NextPowerOfTwo(w);
    h = NextPowerOfTwo(h);
    // From the picture's bottom-left corner, past the window's bars.
    const GLint x = ctx->m_nPictureLeft;
    const GLint y = PictureBottomOf(ctx);
    if (subImage) {
        // The sub-image path writes into existing storage at offset 0, 0; the other path redefines
        // the level as RGB or luminance.
        glCopyTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), 0, 0, x, y,
                            static_cast<GLsizei>(w), static_cast<GLsizei>(h));
    } else {
        glCopyTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), luminance ? GL_LUMINANCE : GL_RGB,
                         x, y, static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0);
    }
    // No GL error is checked, so this always reports success.
    return ERR_OK;
}

// Texel reads are not available here and always give 0.
u32 C3DTextureGL::GetTexelColor(f32, f32) { return 0; }
Result C3DTextureGL::SaveToFile(const char16_t*) { return ERR_FAIL; }

Result C3DTextureGL::CreateFromRaw(u16 width, u16 height, u8 bitsPerPixel, const u8* pixels,
                                   const char16_t* name) {
    TextureFormatGL format{};
    // These checks run before anything changes, so a bad depth, null pixels or a zero side leave
    // the old texture intact.
    if (!TextureFormatOfDepthGL(bitsPerPixel, m_nTextureFlags, &format) || !pixels || !width ||
        !height) {
        return ERR_FAIL;
    }
    m_nBitsPerPixel = bitsPerPixel;
    m_nWidth = width;
    m_nHeight = height;
    DeleteName();
    glGenTextures(1, &m_nTextureName);
    // A zero name means no texture could be made.
    if (!m_nTextureName) return ERR_FAIL;
    Bind(0);
    const TextureFiltersGL filters = TextureFiltersOfFlagsGL(m_nTextureFlags);
    // Filters are set on the new name before any image is uploaded.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(filters.m_nMin));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(filters.m_nMag));
    // Rows are packed: without this, narrow pictures are read past their end.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (m_nCreationFlags & CREATE_ONE_LEVEL) {
        // A single level must not grow mipmaps on its own.
        glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, 0);
        // Drains earlier errors so the check after the upload sees only the upload's error.
        while (glGetError() != GL_NO_ERROR) {
        }
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format.m_nInternalFormat), width, height,
                     0, format.m_nFormat, GL_UNSIGNED_BYTE, pixels);
        const GLenum error = glGetError();
        if (error != GL_NO_ERROR) {
            Release();
            // Running out of memory is reported as such; any other GL error is a plain failure.
            const Result r = error == GL_OUT_OF_MEMORY ? ERR_OUTOFMEMORY : ERR_FAIL;
            m_pContext->m_nLastError = r;
            return r;
        }
    } else if (gluBuild2DMipmaps(GL_TEXTURE_2D, static_cast<GLint>(format.m_nInternalFormat), width,
                                 height, format.m_nFormat, GL_UNSIGNED_BYTE, pixels) != 0) {
        Release();
        return ERR_FAIL;
    }
    // The base class records the texture only after GL accepted the pixels.
    return C3DTexture::CreateFromRaw(width, height, bitsPerPixel, pixels, name);
}

Result C3DTextureGL::UpdateFromRaw(u16 width, u16 height, u8 bitsPerPixel, const u8* pixels) {
    TextureFormatGL format{};
    if (!TextureFormatOfDepthGL(bitsPerPixel, m_nTextureFlags, &format) || !pixels) return ERR_FAIL;
    // The texture's own area only: a larger picture would write past it.
    if (!m_nTextureName || width > m_nWidth || height > m_nHeight) return ERR_FAIL;
    // Writes from the corner: a 128 by 64 update of a 256 by 256 texture changes only that area.
    StateOf(m_pContext).Enable(GL_TEXTURE_2D, true);
    Bind(0);
    // Uses the same packed rows as CreateFromRaw.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, format.m_nFormat, GL_UNSIGNED_BYTE,
                    pixels);
    return ERR_OK;
}
