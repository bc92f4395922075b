/*
 * A floating text particle that moves down its y axis by its vertical scale over its life and
 * fades by the first fade profile. It is drawn through a text callback and user pointer held by
 * the emitter. Init can copy the text so that the particle owns it, and Release frees only such a
 * copy.
 */
#include "Vask3D_ToolBox/ParticuleText.h"

#include "VaskUtils/Memory.h"
#include "VaskUtils/UtilsString.h"
#include "Vask3D_ToolBox/ParticuleEmitter.h"

CParticuleText::CParticuleText(WorldContext* context, CParticuleEmitter* emitter)
    : CParticule(context, emitter) {
    m_nKind = PARTICULE_TEXT;
}

// With copyText 0 or a null text, the pointer is kept as given, so the caller's string must
// outlive the particle.
Result CParticuleText::Init(const f32* position, const char16_t* text, u8 copyText, f32 scaleX,
                            f32 scaleY, u16 textFlags, f32 duration, u32 colour) {
    SetPosition(position);
    m_fScaleX = scaleX;
    m_fScaleY = scaleY;
    m_nTextFlags = textFlags;
    m_fRemaining = m_fDuration = duration;
    m_nColor = colour;
    if (copyText && text) {
        char16_t* copy = StringDuplicate(text);
        if (!copy) return ERR_OUTOFMEMORY;
        m_pText = copy;
        m_bOwnsText = 1;
    } else {
        m_pText = text;
    }
    return ERR_OK;
}

Result CParticuleText::Release() {
    if (m_bOwnsText && m_pText) {
        MemFree(const_cast<char16_t*>(m_pText));
        m_pText = nullptr;
    }
    m_bOwnsText = 0;
    return ERR_OK;
}

bool CParticuleText::Update(f32 dt) {
    f32 t;
    if (Age(dt, &t)) return true;
    m_vDrawPosition[0] = m_vPosition[0];
    // Draw y moves linearly from y to y − scaleY over the life; the stored position itself never
    // changes.
    m_vDrawPosition[1] = m_vPosition[1] - t * m_fScaleY;
    m_vDrawPosition[2] = m_vPosition[2];
    // Always the first profile's curve, whatever the profile field holds.
    const f32 alpha = ParticuleFadeAlpha(0, t, 0.0f, nullptr);
    // The alpha byte replaces the colour's top 8 bits, and the low 24 colour bits are kept.
    m_nColor = (static_cast<u32>(ParticuleAlphaByte(alpha)) << 24) | (m_nColor & 0x00FFFFFFu);
    return false;
}

void CParticuleText::Draw() {
    if (!m_pEmitter || !m_pEmitter->m_pfnDrawText || !m_pText) return;
    const f32 scale[2] = {m_fScaleX, m_fScaleY};
    m_pEmitter->m_pfnDrawText(m_vDrawPosition, m_nColor, scale, m_nTextFlags, m_pText,
                              m_pEmitter->m_pDrawTextUser);
}
