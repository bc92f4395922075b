/*
 * CGLStateShadow keeps a copy of OpenGL state so that a setter can skip a call that would store a
 * value already there. While tracking, each setter compares against the copy and records the new
 * value. While not tracking, the MustSet-based setters call OpenGL every time and record nothing.
 * Capability switches, the depth mask and the blend factors are deferred: wanted values build up
 * with bits in m_nPending, and SettlePending issues only those that still differ from the copy.
 * Forget discards the whole copy, so once OpenGL state changes outside these methods, it is what
 * stops stale comparisons from skipping needed calls.
 */
#include "Vask3D_GL/GLStateShadow.h"

#include <bit>
#include <cstring>

#include "GLInternal.h"

namespace {

// Whether a shadowed value must be set: always when not tracking, else when it differs.
template <class T>
bool MustSet(bool tracking, T& shadow, T value) {
    // Example while tracking: a shadow of GL_LESS and a value of GL_LESS return false with no
    // call. A value of GL_LEQUAL stores GL_LEQUAL and returns true.
    if (tracking && shadow == value) return false;
    if (tracking) shadow = value;
    return true;
}

// The capabilities of CGLStateShadow's switch slots, in slot order.
constexpr GLenum kSwitchCapabilities[] = {GL_FOG,        GL_ALPHA_TEST,     GL_BLEND,    GL_POINT_SPRITE,
                                          GL_COLOR_MATERIAL, GL_LIGHT0,     GL_LIGHT1,   GL_LIGHTING,
                                          GL_DEPTH_TEST, GL_CULL_FACE,      GL_STENCIL_TEST,
                                          GL_SCISSOR_TEST, GL_POINT_SMOOTH};

}  // namespace

void CGLStateShadow::Forget() {
    // The header names OpenGL's values without OpenGL's header.
    static_assert(sizeof(kSwitchCapabilities) / sizeof(kSwitchCapabilities[0]) == kSwitches);
    // Each capability must map back through SwitchSlot to its own index, so reordering the table
    // or the header's slots breaks the build rather than switching the wrong capability.
    static_assert([] {
        for (int slot = 0; slot < kSwitches; ++slot) {
            if (SwitchSlot(kSwitchCapabilities[slot]) != slot) return false;
        }
        return true;
    }());
    static_assert(kTexture2D == GL_TEXTURE_2D && UnitSwitchSlot(GL_TEXTURE_GEN_S) == 1 &&
                  UnitSwitchSlot(GL_TEXTURE_GEN_T) == 2 && UnitSwitchSlot(GL_TEXTURE_GEN_R) == 3 &&
                  UnitSwitchSlot(GL_TEXTURE_GEN_Q) == 4);
    static_assert(TexEnvSlot(GL_TEXTURE_ENV_MODE) == 0 && TexEnvSlot(GL_COMBINE_RGB_ARB) == 1 &&
                  TexEnvSlot(GL_SOURCE0_RGB_ARB) == 2 && TexEnvSlot(GL_SOURCE1_RGB_ARB) == 3 &&
                  TexEnvSlot(GL_SOURCE2_RGB_ARB) == 4 && TexEnvSlot(GL_OPERAND0_RGB_ARB) == 5 &&
                  TexEnvSlot(GL_OPERAND1_RGB_ARB) == 6 && TexEnvSlot(GL_OPERAND2_RGB_ARB) == 7);
    // memset overwrites every byte, m_bTracking included, so that flag is saved first and restored
    // after. Every other shadowed field, arrays and floats alike, becomes the kUnknown byte
    // pattern instead of a recorded value.
    const u8 tracking = m_bTracking;
    std::memset(this, kUnknown, sizeof(*this));
    m_bTracking = tracking;
    // These must read as zero, not kUnknown: nothing is pending to settle, and no projection or
    // program is trusted until one is loaded again.
    m_nPending = 0;
    m_bProjectionKnown = 0;
    m_bProgramKnown = 0;
    m_nActiveUnit = kUnknownValue;
}

void CGLStateShadow::Switch(u32 capability, bool on) {
    if (on)
        glEnable(capability);
    else
        glDisable(capability);
}

// Only these four arrays have shadow slots; the -1 makes EnableClientArray and ArrayPointerChanges
// pass any other array straight to OpenGL.
int CGLStateShadow::ClientArraySlot(u32 array) {
    switch (array) {
        case GL_VERTEX_ARRAY: return 0;
        case GL_COLOR_ARRAY: return 1;
        case GL_NORMAL_ARRAY: return 2;
        case GL_TEXTURE_COORD_ARRAY: return 3;
        default: return -1;
    }
}

void CGLStateShadow::SettlePending() {
    const u32 pending = m_nPending;
    m_nPending = 0;
    // Only the switches asked for since the last settle.
    for (u32 left = pending & ((1u << kSwitches) - 1); left; left &= left - 1) {
        const int slot = std::countr_zero(left);
        // A switch turned on and back off before settling matches the copy again and costs no
        // call.
        if (m_aSwitch[slot] != m_aSwitchWanted[slot]) {
            m_aSwitch[slot] = m_aSwitchWanted[slot];
            Switch(kSwitchCapabilities[slot], m_aSwitch[slot] != 0);
        }
    }
    if ((pending & kPendingDepthMask) && m_nDepthMask != m_nDepthMaskWanted) {
        m_nDepthMask = m_nDepthMaskWanted;
        glDepthMask(m_nDepthMask ? GL_TRUE : GL_FALSE);
    }
    // Both factors are compared and stored together because glBlendFunc sets the pair in one call.
    if ((pending & kPendingBlend) &&
        (m_nBlendSource != m_nBlendSourceWanted || m_nBlendDestination != m_nBlendDestinationWanted)) {
        m_nBlendSource = m_nBlendSourceWanted;
        m_nBlendDestination = m_nBlendDestinationWanted;
        glBlendFunc(m_nBlendSource, m_nBlendDestination);
    }
}

void CGLStateShadow::CallActiveUnit(u32 unit) {
    // A unit past those followed leaves the shadow not knowing which is active.
    if (unit >= GL_SHADOW_UNITS)
        m_nActiveUnit = kUnknownValue;
    else if (m_bTracking)
        m_nActiveUnit = unit;
    // GL_TEXTURE0_ARB + unit names the unit, so unit 2 gives GL_TEXTURE2_ARB. The call goes out
    // whether or not the shadow follows that unit.
    glActiveTextureARB(GL_TEXTURE0_ARB + unit);
}

void CGLStateShadow::CallBindTexture(u32 name) { glBindTexture(GL_TEXTURE_2D, name); }

void CGLStateShadow::TextureDeleted(u32 name) {
    // OpenGL unbinds a deleted texture from every unit.
    for (u32& bound : m_aTexture) {
        if (bound == name) bound = 0;
    }
}

void CGLStateShadow::CallTexEnv(u32 parameter, i32 value) { glTexEnvi(GL_TEXTURE_ENV, parameter, value); }

void CGLStateShadow::CallBlendFunc(u32 source, u32 destination) { glBlendFunc(source, destination); }

void CGLStateShadow::CallDepthFunc(u32 func) {
    if (MustSet(m_bTracking != 0, m_nDepthFunc, func)) glDepthFunc(func);
}

void CGLStateShadow::CallDepthMask(bool on) { glDepthMask(on ? GL_TRUE : GL_FALSE); }

void CGLStateShadow::AlphaFunc(u32 func, f32 reference) {
    // Unlike the MustSet setters, the function and reference are compared as a pair and are stored
    // even when not tracking.
    const bool same = m_bTracking && m_nAlphaFunc == func && m_fAlphaReference == reference;
    if (same) return;
    m_nAlphaFunc = func;
    m_fAlphaReference = reference;
    glAlphaFunc(func, reference);
}

void CGLStateShadow::ColorMask(bool red, bool green, bool blue, bool alpha) {
    // The four flags are packed into one byte so they compare at once; red, blue and alpha on
    // gives 1 | 4 | 8 = 13.
    const u8 mask = static_cast<u8>((red ? 1 : 0) | (green ? 2 : 0) | (blue ? 4 : 0) | (alpha ? 8 : 0));
    if (MustSet(m_bTracking != 0, m_nColorMask, mask)) {
        glColorMask(red ? GL_TRUE : GL_FALSE, green ? GL_TRUE : GL_FALSE, blue ? GL_TRUE : GL_FALSE,
                    alpha ? GL_TRUE : GL_FALSE);
    }
}

void CGLStateShadow::CallPolygonMode(u32 mode) {
    if (MustSet(m_bTracking != 0, m_nPolygonMode, mode)) glPolygonMode(GL_FRONT_AND_BACK, mode);
}

void CGLStateShadow::CallFrontFace(u32 mode) {
    if (MustSet(m_bTracking != 0, m_nFrontFace, mode)) glFrontFace(mode);
}

void CGLStateShadow::CallCullFace(u32 mode) {
    if (MustSet(m_bTracking != 0, m_nCullFace, mode)) glCullFace(mode);
}

void CGLStateShadow::CallLightModelColorControl(u32 value) {
    if (MustSet(m_bTracking != 0, m_nLightModelColorControl, value))
        glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, static_cast<GLint>(value));
}

void CGLStateShadow::PointSize(f32 size) {
    if (MustSet(m_bTracking != 0, m_fPointSize, size)) glPointSize(size);
}

void CGLStateShadow::CallMatrixMode(u32 mode) {
    if (MustSet(m_bTracking != 0, m_nMatrixMode, mode)) glMatrixMode(mode);
}

void CGLStateShadow::LoadProjection(const f32* matrix) {
    // Projection mode is selected first, so it is current on return even when the load itself is
    // skipped.
    MatrixMode(GL_PROJECTION);
    if (m_bTracking && m_bProjectionKnown && std::memcmp(m_aProjection, matrix, sizeof(m_aProjection)) == 0)
        return;
    glLoadMatrixf(matrix);
    std::memcpy(m_aProjection, matrix, sizeof(m_aProjection));
    // Without tracking the matrix is copied but not trusted, so the next load compares nothing.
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
    // Arrays without a slot skip the comparison and are always switched.
    if (slot >= 0 && !MustSet(m_bTracking != 0, m_aClientArray[slot], static_cast<u8>(on ? 1 : 0)))
        return;
    if (on)
        glEnableClientState(array);
    else
        glDisableClientState(array);
}

// Returns whether the caller must reissue the array pointer. While tracking, a true result records
// the new pointer and stride, so the same pair passed twice returns true and then false.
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
    // Clearing the known flag keeps a later UseProgram with the same handle value from being
    // skipped.
    if (m_hProgram == program) m_bProgramKnown = 0;
}
