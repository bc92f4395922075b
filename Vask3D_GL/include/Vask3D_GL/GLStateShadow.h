#pragma once
// The OpenGL state the renderer has set in its context, so that a draw calls
// OpenGL only for what changed. Every value starts unknown, and is unknown
// again after Forget: whenever the context may have changed or someone else
// may have set state in it. A shadow that does not track passes every call on.
//
// The switches of Enable (all but the per-unit ones), the depth mask and the
// blend factors are only wanted until Settle gives OpenGL those that differ:
// the renderer settles before each of its draws and clears, so that what an
// object sets, and the defaults after it set back, cost nothing when the next
// object wants the same again.
//
// A call that changes nothing returns here, inline, without reaching the
// renderer's sources: a frame of small objects makes dozens of them each.
#include "VaskUtils/Types.h"

// Texture units the shadow follows (the objects' texture stages).
constexpr u32 GL_SHADOW_UNITS = 4;

class CGLStateShadow {
public:
    // Starts a shadow that tracks nothing; Forget then Track(true) starts tracking.
    void Forget();
    // Gives OpenGL the wanted values that differ from its own.
    void Settle() {
        if (m_nPending) SettlePending();
    }
    void Track(bool on) { m_bTracking = on ? 1 : 0; }
    bool Tracking() const { return m_bTracking != 0; }

    // glEnable or glDisable; per unit for the texture target and texture
    // generation (on the active unit).
    void Enable(u32 capability, bool on) {
        const u8 value = on ? 1 : 0;
        if (const int slot = SwitchSlot(capability); slot >= 0) {
            if (m_bTracking) {
                m_aSwitchWanted[slot] = value;
                m_nPending |= 1u << slot;
                return;
            }
        } else if (const int unitSlot = UnitSwitchSlot(capability); unitSlot >= 0 && UnitKnown()) {
            if (!Changes(m_aUnitSwitch[m_nActiveUnit][unitSlot], value)) return;
        }
        Switch(capability, on);
    }
    // A unit's 2D texturing off, activating the unit only when it may be on.
    void DisableTextureUnit(u32 unit) {
        if (m_bTracking && unit < GL_SHADOW_UNITS && m_aUnitSwitch[unit][0] == 0) return;
        ActiveUnit(unit);
        Enable(kTexture2D, false);
    }
    void ActiveUnit(u32 unit) {
        if (m_bTracking && unit < GL_SHADOW_UNITS && m_nActiveUnit == unit) return;
        CallActiveUnit(unit);
    }
    void BindTexture(u32 name) {
        if (UnitKnown() && !Changes(m_aTexture[m_nActiveUnit], name)) return;
        CallBindTexture(name);
    }
    // A texture name given back: no unit has it bound any more.
    void TextureDeleted(u32 name);
    // glTexEnvi of the active unit's environment.
    void TexEnv(u32 parameter, i32 value) {
        const int slot = TexEnvSlot(parameter);
        if (slot >= 0 && UnitKnown() && !Changes(m_aTexEnv[m_nActiveUnit][slot], static_cast<u32>(value)))
            return;
        CallTexEnv(parameter, value);
    }
    void BlendFunc(u32 source, u32 destination) {
        m_nBlendSourceWanted = source;
        m_nBlendDestinationWanted = destination;
        if (m_bTracking)
            m_nPending |= kPendingBlend;
        else
            CallBlendFunc(source, destination);
    }
    void DepthFunc(u32 func) {
        if (m_bTracking && m_nDepthFunc == func) return;
        CallDepthFunc(func);
    }
    void DepthMask(bool on) {
        m_nDepthMaskWanted = on ? 1 : 0;
        if (m_bTracking)
            m_nPending |= kPendingDepthMask;
        else
            CallDepthMask(on);
    }
    void AlphaFunc(u32 func, f32 reference);
    void ColorMask(bool red, bool green, bool blue, bool alpha);
    void PolygonMode(u32 mode) {  // of both faces
        if (m_bTracking && m_nPolygonMode == mode) return;
        CallPolygonMode(mode);
    }
    void FrontFace(u32 mode) {
        if (m_bTracking && m_nFrontFace == mode) return;
        CallFrontFace(mode);
    }
    void CullFace(u32 mode) {
        if (m_bTracking && m_nCullFace == mode) return;
        CallCullFace(mode);
    }
    void LightModelColorControl(u32 value) {
        if (m_bTracking && m_nLightModelColorControl == value) return;
        CallLightModelColorControl(value);
    }
    void PointSize(f32 size);
    void MatrixMode(u32 mode) {
        if (m_bTracking && m_nMatrixMode == mode) return;
        CallMatrixMode(mode);
    }
    // The projection matrix, loaded when it is not already; the matrix mode
    // is the projection's afterwards.
    void LoadProjection(const f32* matrix);
    // Loads the projection only when it differs, and leaves the model-view
    // matrix current.
    void ProjectionThenModelView(const f32* matrix);
    void EnableClientArray(u32 array, bool on);
    // Whether a client array's pointer must be given: the memory or the
    // stride differs from the last given. Remembers them.
    bool ArrayPointerChanges(u32 array, const void* pointer, u32 stride);
    void UseProgram(uintptr_t program);
    // A program deleted: the next UseProgram calls OpenGL.
    void ProgramDeleted(uintptr_t program);
    bool ProgramInUse(uintptr_t program) const {
        return m_bTracking && m_bProgramKnown && m_hProgram == program;
    }

private:
    // OpenGL's values of GL_TEXTURE_2D and of the names below, which this
    // header does not include (GLStateShadow.cpp checks them against OpenGL's).
    static constexpr u32 kTexture2D = 0x0DE1;
    // Index of a capability in m_aSwitch / m_aUnitSwitch; -1 when not followed.
    static constexpr int SwitchSlot(u32 capability) {
        switch (capability) {
            case 0x0B60: return 0;   // GL_FOG
            case 0x0BC0: return 1;   // GL_ALPHA_TEST
            case 0x0BE2: return 2;   // GL_BLEND
            case 0x8861: return 3;   // GL_POINT_SPRITE
            case 0x0B57: return 4;   // GL_COLOR_MATERIAL
            case 0x4000: return 5;   // GL_LIGHT0
            case 0x4001: return 6;   // GL_LIGHT1
            case 0x0B50: return 7;   // GL_LIGHTING
            case 0x0B71: return 8;   // GL_DEPTH_TEST
            case 0x0B44: return 9;   // GL_CULL_FACE
            case 0x0B90: return 10;  // GL_STENCIL_TEST
            case 0x0C11: return 11;  // GL_SCISSOR_TEST
            case 0x0B10: return 12;  // GL_POINT_SMOOTH
            default: return -1;
        }
    }
    static constexpr int UnitSwitchSlot(u32 capability) {
        switch (capability) {
            case kTexture2D: return 0;
            case 0x0C60: return 1;  // GL_TEXTURE_GEN_S
            case 0x0C61: return 2;  // GL_TEXTURE_GEN_T
            case 0x0C62: return 3;  // GL_TEXTURE_GEN_R
            case 0x0C63: return 4;  // GL_TEXTURE_GEN_Q
            default: return -1;
        }
    }
    static constexpr int TexEnvSlot(u32 parameter) {
        switch (parameter) {
            case 0x2200: return 0;  // GL_TEXTURE_ENV_MODE
            case 0x8571: return 1;  // GL_COMBINE_RGB_ARB
            case 0x8580: return 2;  // GL_SOURCE0_RGB_ARB
            case 0x8581: return 3;  // GL_SOURCE1_RGB_ARB
            case 0x8582: return 4;  // GL_SOURCE2_RGB_ARB
            case 0x8590: return 5;  // GL_OPERAND0_RGB_ARB
            case 0x8591: return 6;  // GL_OPERAND1_RGB_ARB
            case 0x8592: return 7;  // GL_OPERAND2_RGB_ARB
            default: return -1;
        }
    }
    static int ClientArraySlot(u32 array);
    bool UnitKnown() const { return m_bTracking && m_nActiveUnit < GL_SHADOW_UNITS; }
    // A tracked value that differs: remembered, and true.
    template <class T>
    static bool Changes(T& shadow, T value) {
        if (shadow == value) return false;
        shadow = value;
        return true;
    }

    // The calls behind the inline checks above, in GLStateShadow.cpp.
    void SettlePending();
    static void Switch(u32 capability, bool on);
    void CallActiveUnit(u32 unit);
    void CallBindTexture(u32 name);
    void CallTexEnv(u32 parameter, i32 value);
    static void CallBlendFunc(u32 source, u32 destination);
    void CallDepthFunc(u32 func);
    static void CallDepthMask(bool on);
    void CallPolygonMode(u32 mode);
    void CallFrontFace(u32 mode);
    void CallCullFace(u32 mode);
    void CallLightModelColorControl(u32 value);
    void CallMatrixMode(u32 mode);

    static constexpr u8 kUnknown = 0xFF;
    static constexpr u32 kUnknownValue = 0xFFFFFFFFu;
    static constexpr int kSwitches = 13;
    static constexpr int kUnitSwitches = 5;
    static constexpr int kTexEnvs = 8;
    static constexpr int kClientArrays = 4;
    // Bits of m_nPending past the switches' own.
    static constexpr u32 kPendingDepthMask = 1u << 16;
    static constexpr u32 kPendingBlend = 1u << 17;

    u8 m_bTracking;
    u8 m_aSwitch[kSwitches];  // 0 off, 1 on, kUnknown
    u8 m_aSwitchWanted[kSwitches];
    u32 m_nPending;  // which wanted values Settle still has to look at
    u8 m_aUnitSwitch[GL_SHADOW_UNITS][kUnitSwitches];
    u8 m_aClientArray[kClientArrays];
    u8 m_nDepthMask;
    u8 m_nColorMask;  // red, green, blue, alpha in bits 0 to 3
    u8 m_bProjectionKnown;
    u8 m_bProgramKnown;
    u32 m_nActiveUnit;
    u32 m_aTexture[GL_SHADOW_UNITS];
    u32 m_aTexEnv[GL_SHADOW_UNITS][kTexEnvs];
    u32 m_nBlendSource;
    u32 m_nBlendDestination;
    u32 m_nBlendSourceWanted;
    u32 m_nBlendDestinationWanted;
    u32 m_nDepthFunc;
    u8 m_nDepthMaskWanted;
    u32 m_nAlphaFunc;
    f32 m_fAlphaReference;
    u32 m_nPolygonMode;
    u32 m_nFrontFace;
    u32 m_nCullFace;
    u32 m_nLightModelColorControl;
    f32 m_fPointSize;
    u32 m_nMatrixMode;
    f32 m_aProjection[16];
    const void* m_aArrayPointer[kClientArrays];
    u32 m_aArrayStride[kClientArrays];
    uintptr_t m_hProgram;
};
