#pragma once
// A text that rises and fades; the emitter's text callback draws it.
#include "Vask3D_ToolBox/Particule.h"

class CParticuleText : public CParticule {
public:
    CParticuleText(WorldContext* context, CParticuleEmitter* emitter);
    using CParticule::Init;
    // Frees the own copy of the text.
    Result Release() override;
    void Draw() override;
    bool Update(f32 dt) override;
    // copyText: keep an own copy (ERR_OUTOFMEMORY when it cannot be made);
    // otherwise the caller keeps the text alive while the particle lives.
    virtual Result Init(const f32* position, const char16_t* text, u8 copyText, f32 scaleX,
                        f32 scaleY, u16 textFlags, f32 duration, u32 colour);

    f32 m_fScaleX = 0.0f;
    f32 m_fScaleY = 0.0f;
    u16 m_nTextFlags = 0;
    u8 m_bOwnsText = 0;
    const char16_t* m_pText = nullptr;
    f32 m_vDrawPosition[3] = {0.0f, 0.0f, 0.0f};
};
