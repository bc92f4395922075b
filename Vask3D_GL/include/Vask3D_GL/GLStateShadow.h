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
#include "VaskUtils/Types.h"

// Texture units the shadow follows (the objects' texture stages).
constexpr u32 GL_SHADOW_UNITS = 4;

class CGLStateShadow {
public:
    // Starts a shadow that tracks nothing; Forget then Track(true) starts tracking.
    void Forget();
    // Gives OpenGL the wanted values that differ from its own.
    void Settle();
    void Track(bool on) { m_bTracking = on ? 1 : 0; }
    bool Tracking() const { return m_bTracking != 0; }

    // glEnable or glDisable; per unit for the texture target and texture
    // generation (on the active unit).
    void Enable(u32 capability, bool on);
    // A unit's 2D texturing off, activating the unit only when it may be on.
    void DisableTextureUnit(u32 unit);
    void ActiveUnit(u32 unit);
    void BindTexture(u32 name);
    // A texture name given back: no unit has it bound any more.
    void TextureDeleted(u32 name);
    // glTexEnvi of the active unit's environment.
    void TexEnv(u32 parameter, i32 value);
    void BlendFunc(u32 source, u32 destination);
    void DepthFunc(u32 func);
    void DepthMask(bool on);
    void AlphaFunc(u32 func, f32 reference);
    void ColorMask(bool red, bool green, bool blue, bool alpha);
    void PolygonMode(u32 mode);  // of both faces
    void FrontFace(u32 mode);
    void CullFace(u32 mode);
    void LightModelColorControl(u32 value);
    void PointSize(f32 size);
    void MatrixMode(u32 mode);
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
    // Index of a capability in m_aSwitch / m_aUnitSwitch; -1 when not followed.
    static int SwitchSlot(u32 capability);
    static int UnitSwitchSlot(u32 capability);
    static int TexEnvSlot(u32 parameter);
    static int ClientArraySlot(u32 array);
    bool UnitKnown() const { return m_bTracking && m_nActiveUnit < GL_SHADOW_UNITS; }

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
