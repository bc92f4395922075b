#include "Vask3D_GL/GLStateShadow.h"

#include <cstring>

#include "GLInternal.h"

namespace {

// Whether a shadowed value must be set: always when not tracking, else when it differs.
template <class T>
bool Changes(bool tracking, T& shadow, T value) {
    if (tracking && shadow == value) return false;
    if (tracking) shadow = value;
    return true;
}

void Switch(GLenum capability, bool on) {
    if (on)
        glEnable(capability);
    else
        glDisable(capability);
}

// The capabilities of CGLStateShadow's switch slots, in slot order.
constexpr GLenum kSwitchCapabilities[] = {GL_FOG,        GL_ALPHA_TEST,     GL_BLEND,    GL_POINT_SPRITE,
                                          GL_COLOR_MATERIAL, GL_LIGHT0,     GL_LIGHT1,   GL_LIGHTING,
                                          GL_DEPTH_TEST, GL_CULL_FACE,      GL_STENCIL_TEST,
                                          GL_SCISSOR_TEST, GL_POINT_SMOOTH};

}  // namespace

void CGLStateShadow::Forget() {
    const u8 tracking = m_bTracking;
    std::memset(this, kUnknown, sizeof(*this));
    m_bTracking = tracking;
    m_nPending = 0;
    m_bProjectionKnown = 0;
    m_bProgramKnown = 0;
    m_nActiveUnit = kUnknownValue;
}

int CGLStateShadow::SwitchSlot(u32 capability) {
    static_assert(sizeof(kSwitchCapabilities) / sizeof(kSwitchCapabilities[0]) == kSwitches);
    switch (capability) {
        case GL_FOG: return 0;
        case GL_ALPHA_TEST: return 1;
        case GL_BLEND: return 2;
        case GL_POINT_SPRITE: return 3;
        case GL_COLOR_MATERIAL: return 4;
        case GL_LIGHT0: return 5;
        case GL_LIGHT1: return 6;
        case GL_LIGHTING: return 7;
        case GL_DEPTH_TEST: return 8;
        case GL_CULL_FACE: return 9;
        case GL_STENCIL_TEST: return 10;
        case GL_SCISSOR_TEST: return 11;
        case GL_POINT_SMOOTH: return 12;
        default: return -1;
    }
}

int CGLStateShadow::UnitSwitchSlot(u32 capability) {
    switch (capability) {
        case GL_TEXTURE_2D: return 0;
        case GL_TEXTURE_GEN_S: return 1;
        case GL_TEXTURE_GEN_T: return 2;
        case GL_TEXTURE_GEN_R: return 3;
        case GL_TEXTURE_GEN_Q: return 4;
        default: return -1;
    }
}

int CGLStateShadow::TexEnvSlot(u32 parameter) {
    switch (parameter) {
        case GL_TEXTURE_ENV_MODE: return 0;
        case GL_COMBINE_RGB_ARB: return 1;
        case GL_SOURCE0_RGB_ARB: return 2;
        case GL_SOURCE1_RGB_ARB: return 3;
        case GL_SOURCE2_RGB_ARB: return 4;
        case GL_OPERAND0_RGB_ARB: return 5;
        case GL_OPERAND1_RGB_ARB: return 6;
        case GL_OPERAND2_RGB_ARB: return 7;
        default: return -1;
    }
}

int CGLStateShadow::ClientArraySlot(u32 array) {
    switch (array) {
        case GL_VERTEX_ARRAY: return 0;
        case GL_COLOR_ARRAY: return 1;
        case GL_NORMAL_ARRAY: return 2;
        case GL_TEXTURE_COORD_ARRAY: return 3;
        default: return -1;
    }
}

void CGLStateShadow::Settle() {
    u32 pending = m_nPending;
    if (!pending) return;
    m_nPending = 0;
    for (int slot = 0; slot < kSwitches; ++slot) {
        if ((pending & (1u << slot)) && m_aSwitch[slot] != m_aSwitchWanted[slot]) {
            m_aSwitch[slot] = m_aSwitchWanted[slot];
            Switch(kSwitchCapabilities[slot], m_aSwitch[slot] != 0);
        }
    }
    if ((pending & kPendingDepthMask) && m_nDepthMask != m_nDepthMaskWanted) {
        m_nDepthMask = m_nDepthMaskWanted;
        glDepthMask(m_nDepthMask ? GL_TRUE : GL_FALSE);
    }
    if ((pending & kPendingBlend) &&
        (m_nBlendSource != m_nBlendSourceWanted || m_nBlendDestination != m_nBlendDestinationWanted)) {
        m_nBlendSource = m_nBlendSourceWanted;
        m_nBlendDestination = m_nBlendDestinationWanted;
        glBlendFunc(m_nBlendSource, m_nBlendDestination);
    }
}

void CGLStateShadow::Enable(u32 capability, bool on) {
    const u8 value = on ? 1 : 0;
    bool call = true;
    if (const int slot = SwitchSlot(capability); slot >= 0) {
        if (m_bTracking) {
            m_aSwitchWanted[slot] = value;
            m_nPending |= 1u << slot;
            return;
        }
    } else if (const int unitSlot = UnitSwitchSlot(capability); unitSlot >= 0 && UnitKnown()) {
        call = Changes(true, m_aUnitSwitch[m_nActiveUnit][unitSlot], value);
    }
    if (call) Switch(capability, on);
}

void CGLStateShadow::DisableTextureUnit(u32 unit) {
    if (m_bTracking && unit < GL_SHADOW_UNITS && m_aUnitSwitch[unit][0] == 0) return;
    ActiveUnit(unit);
    Enable(GL_TEXTURE_2D, false);
}

void CGLStateShadow::ActiveUnit(u32 unit) {
    // A unit past those followed leaves the shadow not knowing which is active.
    if (unit >= GL_SHADOW_UNITS) {
        m_nActiveUnit = kUnknownValue;
    } else if (!Changes(m_bTracking != 0, m_nActiveUnit, unit)) {
        return;
    }
    glActiveTextureARB(GL_TEXTURE0_ARB + unit);
}

void CGLStateShadow::BindTexture(u32 name) {
    if (UnitKnown() && !Changes(true, m_aTexture[m_nActiveUnit], name)) return;
    glBindTexture(GL_TEXTURE_2D, name);
}

void CGLStateShadow::TextureDeleted(u32 name) {
    // OpenGL unbinds a deleted texture from every unit.
    for (u32& bound : m_aTexture) {
        if (bound == name) bound = 0;
    }
}

void CGLStateShadow::TexEnv(u32 parameter, i32 value) {
    const int slot = TexEnvSlot(parameter);
    if (slot >= 0 && UnitKnown() &&
        !Changes(true, m_aTexEnv[m_nActiveUnit][slot], static_cast<u32>(value))) {
        return;
    }
    glTexEnvi(GL_TEXTURE_ENV, parameter, value);
}

void CGLStateShadow::BlendFunc(u32 source, u32 destination) {
    m_nBlendSourceWanted = source;
    m_nBlendDestinationWanted = destination;
    if (m_bTracking)
        m_nPending |= kPendingBlend;
    else
        glBlendFunc(source, destination);
}

void CGLStateShadow::DepthFunc(u32 func) {
    if (Changes(m_bTracking != 0, m_nDepthFunc, func)) glDepthFunc(func);
}

void CGLStateShadow::DepthMask(bool on) {
    m_nDepthMaskWanted = on ? 1 : 0;
    if (m_bTracking)
        m_nPending |= kPendingDepthMask;
    else
        glDepthMask(on ? GL_TRUE : GL_FALSE);
}

void CGLStateShadow::AlphaFunc(u32 func, f32 reference) {
    const bool same = m_bTracking && m_nAlphaFunc == func && m_fAlphaReference == reference;
    if (same) return;
    m_nAlphaFunc = func;
    m_fAlphaReference = reference;
    glAlphaFunc(func, reference);
}

void CGLStateShadow::ColorMask(bool red, bool green, bool blue, bool alpha) {
    const u8 mask = static_cast<u8>((red ? 1 : 0) | (green ? 2 : 0) | (blue ? 4 : 0) | (alpha ? 8 : 0));
    if (Changes(m_bTracking != 0, m_nColorMask, mask)) {
        glColorMask(red ? GL_TRUE : GL_FALSE, green ? GL_TRUE : GL_FALSE, blue ? GL_TRUE : GL_FALSE,
                    alpha ? GL_TRUE : GL_FALSE);
    }
}

void CGLStateShadow::PolygonMode(u32 mode) {
    if (Changes(m_bTracking != 0, m_nPolygonMode, mode)) glPolygonMode(GL_FRONT_AND_BACK, mode);
}

void CGLStateShadow::FrontFace(u32 mode) {
    if (Changes(m_bTracking != 0, m_nFrontFace, mode)) glFrontFace(mode);
}

void CGLStateShadow::CullFace(u32 mode) {
    if (Changes(m_bTracking != 0, m_nCullFace, mode)) glCullFace(mode);
}

void CGLStateShadow::LightModelColorControl(u32 value) {
    if (Changes(m_bTracking != 0, m_nLightModelColorControl, value))
        glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, static_cast<GLint>(value));
}

void CGLStateShadow::PointSize(f32 size) {
    if (Changes(m_bTracking != 0, m_fPointSize, size)) glPointSize(size);
}

void CGLStateShadow::MatrixMode(u32 mode) {
    if (Changes(m_bTracking != 0, m_nMatrixMode, mode)) glMatrixMode(mode);
}

void CGLStateShadow::LoadProjection(const f32* matrix) {
    MatrixMode(GL_PROJECTION);
    if (m_bTracking && m_bProjectionKnown && std::memcmp(m_aProjection, matrix, sizeof(m_aProjection)) == 0)
        return;
    glLoadMatrixf(matrix);
    std::memcpy(m_aProjection, matrix, sizeof(m_aProjection));
    m_bProjectionKnown = m_bTracking;
}

void CGLStateShadow::ProjectionThenModelView(const f32* matrix) {
    const bool loaded = m_bTracking && m_bProjectionKnown &&
                        std::memcmp(m_aProjection, matrix, sizeof(m_aProjection)) == 0;
    if (!loaded) LoadProjection(matrix);
    MatrixMode(GL_MODELVIEW);
}

void CGLStateShadow::EnableClientArray(u32 array, bool on) {
    const int slot = ClientArraySlot(array);
    if (slot >= 0 && !Changes(m_bTracking != 0, m_aClientArray[slot], static_cast<u8>(on ? 1 : 0)))
        return;
    if (on)
        glEnableClientState(array);
    else
        glDisableClientState(array);
}

bool CGLStateShadow::ArrayPointerChanges(u32 array, const void* pointer, u32 stride) {
    const int slot = ClientArraySlot(array);
    if (!m_bTracking || slot < 0) return true;
    if (m_aArrayStride[slot] == stride && m_aArrayPointer[slot] == pointer) return false;
    m_aArrayPointer[slot] = pointer;
    m_aArrayStride[slot] = stride;
    return true;
}

void CGLStateShadow::UseProgram(uintptr_t program) {
    if (ProgramInUse(program)) return;
    glUseProgramObjectARB(static_cast<GLhandleARB>(program));
    m_hProgram = program;
    m_bProgramKnown = m_bTracking;
}

void CGLStateShadow::ProgramDeleted(uintptr_t program) {
    if (m_hProgram == program) m_bProgramKnown = 0;
}
