/*
 * Keeps a mesh's vertices in a system-memory Direct3D vertex buffer, laid out by a
 * VertexLayoutDX81, and draws them through the object's current index table. Lock and Unlock nest
 * by counting: the buffer is locked once without dirty update, and each setter widens m_Written.
 * The last Unlock, or any draw made while locked, marks just those bytes with a short lock so only
 * they reach the device. Render states go into a state block keyed by RecordedFrom's eleven values
 * and recorded again only when one changes.
 */
#include "Vask3D_DX81/3DObjectDX81.h"

#include <cstring>
#include <initializer_list>

#include "DX81Internal.h"
#include "Vask3D/3DCamera.h"
#include "Vask3D/3DTexture.h"
#include "Vask3D/3DWorld.h"

namespace {

// memcpy moves the bytes through plain byte pointers, so the fields need no alignment inside the
// record.
void WriteFloats(u8* p, const f32* in, int n) { std::memcpy(p, in, sizeof(f32) * n); }
void WriteWord(u8* p, u32 v) { std::memcpy(p, &v, 4); }
u32 ReadWord(const u8* p) {
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
}

// Returns the camera of the world's engine, or null while there is no world or no engine.
C3DCamera* CameraOf(const WorldContext* context) {
    return context->m_pWorld && context->m_pWorld->m_p3DEngine ? context->m_pWorld->m_p3DEngine->m_pCamera
                                                               : nullptr;
}

}  // namespace

C3DObjectDX81::C3DObjectDX81(WorldContext* context, const VertexLayoutDX81& layout)
    : C3DObjectPrivate(context), m_Layout(layout) {}

C3DObjectDX81::~C3DObjectDX81() {
    if (m_pVertexBuffer) m_pVertexBuffer->Release();
    m_pVertexBuffer = nullptr;
}

IDirect3DDevice8* C3DObjectDX81::Device() const { return dx81internal::D3DDeviceOf(m_pContext); }

Result C3DObjectDX81::Reset() {
    const Result r = C3DObjectPrivate::Reset();
    // Every buffer made afterwards is write-only and dynamic; a failed base reset leaves the usage
    // unchanged.
    if (Succeeded(r)) m_nUsage = D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC;
    return r;
}

void C3DObjectDX81::DeleteStateBlock() {
    if (m_hStateBlock) {
        if (IDirect3DDevice8* d = Device()) d->DeleteStateBlock(m_hStateBlock);
    }
    m_hStateBlock = 0;
    m_aRecordedFrom = {};
}

Result C3DObjectDX81::Release() {
    EndLock();
    if (m_pVertexBuffer) m_pVertexBuffer->Release();
    m_pVertexBuffer = nullptr;
    DeleteStateBlock();
    return Failed(C3DObjectPrivate::Release()) ? ERR_FAIL : ERR_OK;
}

void C3DObjectDX81::EndLock() {
    // A single device unlock ends however many nested Locks were counted. The written span is
    // dropped here, so Mark must come before this call.
    if (m_nLocks > 0) m_pVertexBuffer->Unlock();
    m_pLockedVertices = nullptr;
    m_nLocks = 0;
    m_Written.Clear();
}

Result C3DObjectDX81::Create(u32 subsetCount, u32 vertexCount, u32 indexCount) {
    EndLock();  // the buffer stays when the base Create fails
    if (Failed(C3DObjectPrivate::Create(subsetCount, vertexCount, indexCount))) return ERR_FAIL;
    m_nKindId = m_Layout.m_nKindId;
    m_nFVF = m_Layout.m_nFVF;
    m_nStride = m_Layout.m_nStride;
    // The old buffer is released only after the base Create has succeeded with the new sizes.
    if (m_pVertexBuffer) m_pVertexBuffer->Release();
    m_pVertexBuffer = nullptr;
    IDirect3DDevice8* d = Device();
    // Refuses any size that would overflow 32 bits; with a 32-byte stride, that is more than
    // 134217727 vertices. On any failure the object is left without a buffer.
    if (!d || m_nVertexCount > 0xFFFFFFFFu / m_nStride ||
        d->CreateVertexBuffer(m_nVertexCount * m_nStride, m_nUsage, m_nFVF, D3DPOOL_SYSTEMMEM, &m_pVertexBuffer) < 0) {
        m_pVertexBuffer = nullptr;
        return ERR_FAIL;
    }
    return ERR_OK;
}

Result C3DObjectDX81::Lock() {
    // The index table is locked as well, even when there is no vertex buffer.
    if (m_pCurrentIndexTable) m_pCurrentIndexTable->Lock();
    if (!m_pVertexBuffer) return ERR_FAIL;
    // A Lock inside a Lock (a bounding box taken while the caller writes)
    // keeps the buffer's lock and what was written under it.
    if (m_nLocks == 0) {
        // The whole buffer, to read and write, but only the vertices written go to
        // the device: a text rewrites a line of its 1024 characters at a time.
        BYTE* data = nullptr;
        if (m_pVertexBuffer->Lock(0, 0, &data, D3DLOCK_NO_DIRTY_UPDATE) < 0) return ERR_FAIL;
        m_pLockedVertices = data;
        m_Written.Clear();
    }
    // Every Lock is counted, so only the matching last Unlock releases the buffer.
    ++m_nLocks;
    return ERR_OK;
}

Result C3DObjectDX81::Unlock(u8 recordStates) {
    // The base Unlock runs first, while the buffer is still locked.
    const Result result = C3DObjectPrivate::Unlock(recordStates);
    if (m_nLocks > 1) {
        --m_nLocks;
    } else if (m_nLocks == 1) {
        // The last Unlock marks the written span for the device, then unlocks the buffer and
        // clears the span.
        m_Written.Mark(m_pVertexBuffer, m_Layout.m_nStride);
        EndLock();
    }
    // The index table is unlocked after the vertices, the reverse of Lock's order.
    if (m_pCurrentIndexTable) m_pCurrentIndexTable->Unlock(recordStates);
    return result;
}

// --- vertex access -----------------------------------------------------------

u8* C3DObjectDX81::At(u32 i) const {
    // Null while unlocked or for an index past the last vertex. The product is taken in size_t, so
    // a large index times the stride cannot wrap.
    return m_pLockedVertices && i < m_nVertexCount ? m_pLockedVertices + std::size_t(i) * m_Layout.m_nStride
                                                   : nullptr;
}

// A negative offset means the layout has no such field, so null is returned.
u8* C3DObjectDX81::Field(u32 i, i8 offset) const {
    u8* p = offset < 0 ? nullptr : At(i);
    return p ? p + offset : nullptr;
}

// Only a reachable vertex widens the written span; a rejected index leaves the span unchanged.
u8* C3DObjectDX81::WrittenAt(u32 i) {
    u8* p = At(i);
    if (p) m_Written.Add(i);
    return p;
}

u8* C3DObjectDX81::WrittenField(u32 i, i8 offset) {
    u8* p = offset < 0 ? nullptr : WrittenAt(i);
    return p ? p + offset : nullptr;
}

f32* C3DObjectDX81::ReadField(f32* out, u32 i, i8 offset, int count) {
    // A null out does nothing. An absent field or an unreachable vertex fills out with count
    // zeros.
    if (!out) return out;
    if (const u8* p = Field(i, offset)) {
        std::memcpy(out, p, sizeof(f32) * count);
    } else {
        for (int k = 0; k < count; ++k) out[k] = 0.0f;
    }
    return out;
}

void* C3DObjectDX81::GetVertices(u8* strideOut) {
    // The stride is reported even when no pointer is returned.
    if (strideOut) *strideOut = m_Layout.m_nStride;
    BYTE* data = nullptr;
    if (!m_pVertexBuffer || m_pVertexBuffer->Lock(0, 0, &data, 0) < 0) return nullptr;
    m_pVertexBuffer->Unlock();  // system memory: the records stay where they are
    return data;
}

void C3DObjectDX81::SetVertex(u32 i, f32 x, f32 y, f32 z, u32 diffuse, f32 u, f32 v, f32 nx, f32 ny, f32 nz,
                              u32 specular) {
    // One widening of the written span for all of the record's fields.
    u8* p = WrittenAt(i);
    // An unlocked buffer or an out-of-range index means nothing is written.
    if (!p) return;
    const VertexLayoutDX81& l = m_Layout;
    // Position always fills the record's first 12 bytes; each other field is written only if the
    // layout has it.
    const f32 position[3] = {x, y, z}, uv[2] = {u, v}, normal[3] = {nx, ny, nz};
    WriteFloats(p, position, 3);
    if (l.m_nDiffuse >= 0) WriteWord(p + l.m_nDiffuse, diffuse);
    if (l.m_nUV0 >= 0) WriteFloats(p + l.m_nUV0, uv, 2);
    // The same UV pair fills both texture coordinate sets when the layout has a second one.
    if (l.m_nUV1 >= 0) WriteFloats(p + l.m_nUV1, uv, 2);
    if (l.m_nNormal >= 0) WriteFloats(p + l.m_nNormal, normal, 3);
    if (l.m_nSpecular >= 0) WriteWord(p + l.m_nSpecular, specular);
}

void C3DObjectDX81::SetVertexPosition(u32 i, f32 x, f32 y, f32 z) {
    if (u8* p = WrittenField(i, 0)) {
        const f32 v[3] = {x, y, z};
        WriteFloats(p, v, 3);
    }
}

void C3DObjectDX81::SetVertexUV0(u32 i, f32 u, f32 v) {
    if (u8* p = WrittenField(i, m_Layout.m_nUV0)) {
        const f32 uv[2] = {u, v};
        WriteFloats(p, uv, 2);
    }
}

void C3DObjectDX81::SetVertexUV1(u32 i, f32 u, f32 v) {
    if (u8* p = WrittenField(i, m_Layout.m_nUV1)) {
        const f32 uv[2] = {u, v};
        WriteFloats(p, uv, 2);
    }
}

void C3DObjectDX81::SetVertexNormal(u32 i, f32 x, f32 y, f32 z) {
    if (u8* p = WrittenField(i, m_Layout.m_nNormal)) {
        const f32 n[3] = {x, y, z};
        WriteFloats(p, n, 3);
    }
}

void C3DObjectDX81::SetVertexDiffuse(u32 i, u32 argb) {
    if (u8* p = WrittenField(i, m_Layout.m_nDiffuse)) WriteWord(p, argb);
}

void C3DObjectDX81::SetVertexSpecular(u32 i, u32 argb) {
    if (u8* p = WrittenField(i, m_Layout.m_nSpecular)) WriteWord(p, argb);
}

void C3DObjectDX81::GetVertex(u32 i, f32* position, u32* diffuse, f32* uv, f32* normal, u32* specular) {
    // An unlocked or out-of-range vertex leaves every output untouched, whereas the single-field
    // getters zero their outputs.
    if (!At(i)) return;
    if (position) ReadField(position, i, 0, 3);
    // An output whose field the layout lacks is also left untouched.
    if (diffuse && m_Layout.m_nDiffuse >= 0) *diffuse = GetVertexDiffuse(i);
    if (uv && m_Layout.m_nUV0 >= 0) ReadField(uv, i, m_Layout.m_nUV0, 2);
    if (normal && m_Layout.m_nNormal >= 0) ReadField(normal, i, m_Layout.m_nNormal, 3);
    if (specular && m_Layout.m_nSpecular >= 0) *specular = GetVertexSpecular(i);
}

f32* C3DObjectDX81::GetVertexPosition(f32* out, u32 i) { return ReadField(out, i, 0, 3); }
f32* C3DObjectDX81::GetVertexUV0(f32* out, u32 i) { return ReadField(out, i, m_Layout.m_nUV0, 2); }
f32* C3DObjectDX81::GetVertexUV1(f32* out, u32 i) { return ReadField(out, i, m_Layout.m_nUV1, 2); }
f32* C3DObjectDX81::GetVertexNormal(f32* out, u32 i) { return ReadField(out, i, m_Layout.m_nNormal, 3); }

u32 C3DObjectDX81::GetVertexDiffuse(u32 i) {
    const u8* p = Field(i, m_Layout.m_nDiffuse);
    return p ? ReadWord(p) : 0;
}

u32 C3DObjectDX81::GetVertexSpecular(u32 i) {
    const u8* p = Field(i, m_Layout.m_nSpecular);
    return p ? ReadWord(p) : 0;
}

// --- states ------------------------------------------------------------------

std::array<u32, 11> C3DObjectDX81::RecordedFrom() const {
    const WorldContext* ctx = m_pContext;
    u32 pointSize;
    // The float is compared by its bit pattern, so any change of point size, however small, counts
    // as different.
    std::memcpy(&pointSize, &ctx->m_fPointSpriteMaxSize, sizeof pointSize);
    return {m_nRenderFlags,
            m_nKindFlags,
            m_nColor,
            ctx->m_aLights[0].m_bEnabled,
            ctx->m_aLights[1].m_bEnabled,
            ctx->m_Fog.m_bEnabled,
            ctx->m_bLighting[0],
            ctx->m_bSpecular[0],
            ctx->m_nAmbientColor,
            pointSize,
            1u};  // never zero: a cleared record matches no block
}

Result C3DObjectDX81::RecordRenderStates() {
    IDirect3DDevice8* d = Device();
    if (!d) return ERR_OK;
    // A text redrawn each frame unlocks with a record each time: the block it
    // has already holds the same states.
    const std::array<u32, 11> from = RecordedFrom();
    // The existing block is reused only when all eleven values match those it was recorded with.
    if (m_hStateBlock && from == m_aRecordedFrom) return ERR_OK;
    // A block recorded for earlier flags would miss the states of the new ones.
    DeleteStateBlock();
    // If the block cannot begin, the object has no block, and ApplyRenderStates then skips
    // applying one.
    if (d->BeginStateBlock() < 0) return ERR_OK;
    const u32 f = m_nRenderFlags;
    const WorldContext* ctx = m_pContext;
    const bool textured = (f & RENDER_TEXTURE) != 0;
    // Every stage and light is first switched off, so the block does not inherit what another
    // object left on the device.
    for (DWORD s = 0; s < D3DMAX_STAGES; ++s) {
        d->SetTexture(s, nullptr);
        d->LightEnable(s, FALSE);
        d->SetTextureStageState(s, D3DTSS_COLOROP, D3DTOP_DISABLE);
        d->SetTextureStageState(s, D3DTSS_COLORARG0, D3DTA_CURRENT);
        d->SetTextureStageState(s, D3DTSS_COLORARG1, D3DTA_CURRENT);
        d->SetTextureStageState(s, D3DTSS_COLORARG2, D3DTA_CURRENT);
        d->SetTextureStageState(s, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        d->SetTextureStageState(s, D3DTSS_ALPHAARG0, D3DTA_CURRENT);
        d->SetTextureStageState(s, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
        d->SetTextureStageState(s, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
        d->SetTextureStageState(s, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
        d->SetTextureStageState(s, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
        d->SetTextureStageState(s, D3DTSS_ADDRESSW, D3DTADDRESS_WRAP);
        d->SetTextureStageState(s, D3DTSS_TEXCOORDINDEX, 0);
    }
    // Stage 0 multiplies arg1 by arg2. Tinted and textured gives texture factor times texture;
    // tinted only gives texture factor times vertex colour; untinted gives texture times vertex
    // colour.
    const DWORD arg1 = (f & RENDER_TINT) ? D3DTA_TFACTOR : D3DTA_TEXTURE;
    const DWORD arg2 = (f & RENDER_TINT) ? (textured ? D3DTA_TEXTURE : D3DTA_DIFFUSE) : D3DTA_DIFFUSE;
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_COLORARG0, D3DTA_CURRENT);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, arg1);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, arg2);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG0, D3DTA_CURRENT);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, arg1);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG2, arg2);
    // Lights 0 and 1 follow both the object's flag and the context's switch; light 2 stays off.
    d->LightEnable(0, (f & RENDER_LIGHTS) && ctx->m_aLights[0].m_bEnabled);
    d->LightEnable(1, (f & RENDER_LIGHTS) && ctx->m_aLights[1].m_bEnabled);
    d->LightEnable(2, FALSE);
    d->SetRenderState(D3DRS_FOGENABLE, (f & RENDER_FOG) && ctx->m_Fog.m_bEnabled);
    d->SetRenderState(D3DRS_LIGHTING, (f & RENDER_LIGHTING) && ctx->m_bLighting[0]);
    d->SetRenderState(D3DRS_SPECULARENABLE, (f & RENDER_SPECULAR) && ctx->m_bSpecular[0]);
    d->SetRenderState(D3DRS_ZENABLE, (f & RENDER_DEPTH_TEST) ? TRUE : FALSE);
    d->SetRenderState(D3DRS_ZWRITEENABLE, (f & RENDER_DEPTH_WRITE) ? TRUE : FALSE);
    // The tint colour is recorded here and is also set again on every apply and every draw.
    d->SetRenderState(D3DRS_TEXTUREFACTOR, m_nColor);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_ALWAYS);
    d->SetRenderState(D3DRS_ALPHAREF, 0);
    d->SetRenderState(D3DRS_CLIPPING, TRUE);
    d->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    d->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    d->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
    d->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE);
    d->SetRenderState(D3DRS_POINTSPRITEENABLE, FALSE);
    d->SetRenderState(D3DRS_POINTSCALEENABLE, FALSE);
    d->SetRenderState(D3DRS_AMBIENT, ctx->m_nAmbientColor);
    d->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    d->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
    d->SetRenderState(D3DRS_DITHERENABLE, FALSE);
    d->SetRenderState(D3DRS_LOCALVIEWER, FALSE);
    // With colour material, the vertex diffuse colour feeds diffuse and ambient, the vertex
    // specular colour feeds specular, and emission comes from the material. Without it, every
    // source takes the vertex specular colour.
    if (f & RENDER_COLOR_MATERIAL) {
        d->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
        d->SetRenderState(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2);
        d->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1);
        d->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL);
    } else {
        for (DWORD s : {D3DRS_DIFFUSEMATERIALSOURCE, D3DRS_SPECULARMATERIALSOURCE, D3DRS_AMBIENTMATERIALSOURCE,
                        D3DRS_EMISSIVEMATERIALSOURCE}) {
            d->SetRenderState(s, D3DMCS_COLOR2);
        }
    }
    d->SetRenderState(D3DRS_COLORVERTEX, TRUE);
    // The alpha test passes any pixel with alpha 1 or more, so only fully transparent pixels are
    // dropped.
    if (f & RENDER_ALPHA_TEST) {
        d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
        d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
        d->SetRenderState(D3DRS_ALPHAREF, 1);
    }
    // Point sprites override the states above: no lighting, flat shading, stage 0 modulated by the
    // texture factor, stage 1 off, and sizes from 0 to 100.
    if (m_nKindFlags & OBJECT_POINTSPRITE) {
        d->SetRenderState(D3DRS_LIGHTING, FALSE);
        d->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
        d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        d->SetRenderState(D3DRS_POINTSPRITEENABLE, TRUE);
        d->SetRenderState(D3DRS_POINTSIZE, dx81internal::FloatBits(ctx->m_fPointSpriteMaxSize));
        d->SetRenderState(D3DRS_POINTSIZE_MIN, dx81internal::FloatBits(0.0f));
        d->SetRenderState(D3DRS_POINTSIZE_MAX, dx81internal::FloatBits(100.0f));
        d->SetRenderState(D3DRS_POINTSCALEENABLE, FALSE);
        d->SetRenderState(D3DRS_POINTSCALE_A, dx81internal::FloatBits(1.0f));
        d->SetRenderState(D3DRS_POINTSCALE_B, dx81internal::FloatBits(0.0f));
        d->SetRenderState(D3DRS_POINTSCALE_C, dx81internal::FloatBits(0.0f));
    }
    DWORD handle = 0;
    // A block is kept with its key only if it ended successfully. Otherwise the key stays cleared,
    // and the next record tries again.
    if (d->EndStateBlock(&handle) >= 0) {
        m_hStateBlock = handle;
        m_aRecordedFrom = from;
    }
    return ERR_OK;
}

void C3DObjectDX81::ApplyRenderStates() {
    IDirect3DDevice8* d = Device();
    if (!d) return;
    if (m_hStateBlock) d->ApplyStateBlock(m_hStateBlock);
    // Set after the block, so the object's current colour wins over the one the block recorded.
    d->SetRenderState(D3DRS_TEXTUREFACTOR, m_nColor);
}

Result C3DObjectDX81::RestoreDeviceObjects(u32) {
    // A cleared key matches no RecordedFrom result, which forces the block to be recorded again.
    m_aRecordedFrom = {};  // a device made again records anew
    return RecordRenderStates();
}

Result C3DObjectDX81::InvalidateDeviceObjects(u32) {
    DeleteStateBlock();
    return ERR_OK;
}

// --- drawing -----------------------------------------------------------------

void C3DObjectDX81::BeginTransform() {
    if (C3DCamera* camera = CameraOf(m_pContext)) {
        // Screen-layout objects are drawn with the orthographic screen camera, and every other
        // layout with the perspective one.
        if (m_Layout.m_nKindId == kLayoutScreenDX81.m_nKindId)
            camera->ApplyOrtho();
        else
            camera->ApplyPerspective();
    }
}

void C3DObjectDX81::SetDrawStates() {
    // Every caller has already checked that the device is not null.
    IDirect3DDevice8* d = Device();
    const u32 f = m_nRenderFlags;
    const WorldContext* ctx = m_pContext;
    if (f & RENDER_STATE_BLOCK) ApplyRenderStates();
    d->SetRenderState(D3DRS_ZENABLE, (f & RENDER_DEPTH_TEST) ? TRUE : FALSE);
    d->SetRenderState(D3DRS_ZWRITEENABLE, (f & RENDER_DEPTH_WRITE) ? TRUE : FALSE);
    d->SetRenderState(D3DRS_FOGENABLE, (f & RENDER_FOG) && ctx->m_Fog.m_bEnabled);
    // A single flag switches blending and alpha testing together.
    const BOOL alpha = (f & RENDER_ALPHA) && ctx->m_bAlpha[0];
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, alpha);
    d->SetRenderState(D3DRS_ALPHATESTENABLE, alpha);
    d->SetRenderState(D3DRS_SPECULARENABLE, (f & RENDER_SPECULAR) && ctx->m_bSpecular[0]);
    d->SetRenderState(D3DRS_FILLMODE,
                      (f & RENDER_WIREFRAME) || ctx->m_bWireframe ? D3DFILL_WIREFRAME : D3DFILL_SOLID);
}

void C3DObjectDX81::SetStream() {
    IDirect3DDevice8* d = Device();
    // Drawn while locked: what is written so far.
    if (m_pLockedVertices) m_Written.Mark(m_pVertexBuffer, m_Layout.m_nStride);
    BeginTransform();
    // An object without its own matrix is drawn with whatever world transform is already set.
    if (m_pMatrix) d->SetTransform(D3DTS_WORLD, dx81internal::AsMatrix(m_pMatrix));
    d->SetStreamSource(0, m_pVertexBuffer, m_nStride);
    // In Direct3D 8, passing a flexible vertex format as the vertex shader selects fixed-function
    // processing.
    d->SetVertexShader(m_nFVF);
    d->SetPixelShader(0);
}

void C3DObjectDX81::ApplySubsetTextures(u32 record, bool tint) {
    IDirect3DDevice8* d = Device();
    const u32 f = m_nRenderFlags;
    // Materials are indexed by record and are set only with colour material, where the material
    // supplies emission.
    if (m_pMaterials && (f & RENDER_COLOR_MATERIAL)) {
        d->SetMaterial(reinterpret_cast<const D3DMATERIAL8*>(&m_pMaterials[record]));
    }
    // Each record owns OBJECT_TEXTURE_STAGES texture slots in a row, so record 2's slots start at
    // 2 times that count.
    C3DTexture* const* stages = m_ppTextures ? m_ppTextures + std::size_t(record) * OBJECT_TEXTURE_STAGES : nullptr;
    if ((f & RENDER_TEXTURE) && stages && stages[0]) {
        stages[0]->Apply(f, 0);
    } else if (tint && (f & RENDER_TINT)) {
        // An untextured but tinted subset has stage 0 multiply vertex colour and alpha by the
        // texture factor, with source-alpha blending. RenderSubsetTextured passes false and skips
        // this.
        d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        d->SetTextureStageState(0, D3DTSS_ALPHAARG0, D3DTA_CURRENT);
        d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        d->SetTextureStageState(0, D3DTSS_COLORARG0, D3DTA_CURRENT);
        d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    }
    if ((f & RENDER_MULTITEXTURE) && stages) {
        // Stages 1 and up are applied only with the multitexture flag, and empty slots keep
        // whatever the device already has.
        for (u32 s = 1; s < OBJECT_TEXTURE_STAGES; ++s) {
            if (stages[s]) stages[s]->Apply(f, s);
        }
    }
}

void C3DObjectDX81::DrawRecord(const S3DIndexRecord& record) {
    IDirect3DDevice8* d = Device();
    // The index table sets up this record's indices before either draw.
    m_pCurrentIndexTable->Apply(&record);
    if (m_Layout.m_nKindId == kLayoutPointSpriteDX81.m_nKindId) {
        // Point sprites draw without indices: the record's start index serves as the first vertex
        // and its primitive count as the number of points.
        d->DrawPrimitive(D3DPT_POINTLIST, record.m_nStartIndex, record.m_nPrimitiveCount);
    } else {
        // Indexed draws use the vertex range from 0 to the record's vertex count and start at the
        // record's first index.
        d->DrawIndexedPrimitive(D3DPrimitiveType(static_cast<i32>(record.m_nPrimitiveType)), 0, record.m_nVertexCount,
                                record.m_nStartIndex, record.m_nPrimitiveCount);
    }
}

void C3DObjectDX81::RenderOne(u32 subset) {
    IDirect3DDevice8* d = Device();
    const S3DIndexRecord* record = m_pCurrentIndexTable->DrawnRecord(subset);
    if (!record) return;  // an id from a file that names no record
    // The record's position in the table indexes materials and textures, and it may differ from
    // the subset number.
    const u32 r = static_cast<u32>(record - m_pCurrentIndexTable->m_pRecords);
    // Stage 0 is cleared first, so an untextured subset does not draw with the previous subset's
    // texture.
    d->SetTexture(0, nullptr);
    ApplySubsetTextures(r, true);
    d->SetRenderState(D3DRS_CULLMODE, D3DCullMode(static_cast<i32>(record->m_nCullMode)));
    DrawRecord(*record);
}

void C3DObjectDX81::Render() {
    IDirect3DDevice8* d = Device();
    if (!d || !m_pVertexBuffer || !m_pCurrentIndexTable) return;
    SetDrawStates();
    // The object's own point size replaces the one recorded in its state block.
    if (m_Layout.m_nKindId == kLayoutPointSpriteDX81.m_nKindId) d->SetRenderState(D3DRS_POINTSIZE, dx81internal::FloatBits(m_fPointSize));
    SetStream();
    // States and stream are set once; each subset then applies its own textures and cull mode.
    for (u32 i = 0; i < m_nSubsetCount; ++i) RenderOne(i);
}

void C3DObjectDX81::RenderEx(u32 subset) {
    IDirect3DDevice8* d = Device();
    if (!d || !m_pVertexBuffer || !m_pCurrentIndexTable) return;
    SetDrawStates();
    if (m_Layout.m_nKindId == kLayoutPointSpriteDX81.m_nKindId) d->SetRenderState(D3DRS_POINTSIZE, dx81internal::FloatBits(m_fPointSize));
    SetStream();
    RenderOne(subset);
}

void C3DObjectDX81::RenderAllSubsets() {
    IDirect3DDevice8* d = Device();
    if (!d || !m_pVertexBuffer || !m_pCurrentIndexTable) return;
    // No draw states, textures or materials are set here; only each record's cull mode is set, so
    // the subsets draw with whatever the caller left on the device.
    SetStream();
    for (u32 i = 0; i < m_nSubsetCount; ++i) {
        const S3DIndexRecord* record = m_pCurrentIndexTable->DrawnRecord(i);
        if (!record) continue;
        d->SetRenderState(D3DRS_CULLMODE, D3DCullMode(static_cast<i32>(record->m_nCullMode)));
        DrawRecord(*record);
    }
}

void C3DObjectDX81::RenderSubset(u32 subset) {
    if (!Device() || !m_pVertexBuffer || !m_pCurrentIndexTable) return;
    // Like RenderAllSubsets for one subset, but without even setting its cull mode.
    SetStream();
    if (const S3DIndexRecord* record = m_pCurrentIndexTable->DrawnRecord(subset)) DrawRecord(*record);
}

void C3DObjectDX81::RenderSubsetTextured(u32 subset) {
    IDirect3DDevice8* d = Device();
    if (!d || !m_pVertexBuffer || !m_pCurrentIndexTable) return;
    SetDrawStates();
    SetStream();
    d->SetTexture(0, nullptr);
    const S3DIndexRecord* record = m_pCurrentIndexTable->DrawnRecord(subset);
    if (!record) return;
    const u32 r = static_cast<u32>(record - m_pCurrentIndexTable->m_pRecords);
    ApplySubsetTextures(r, false);
    // Everything for the subset is set up and its indices are applied, but nothing is drawn here.
    m_pCurrentIndexTable->Apply(record);
}

void C3DObjectDX81::DrawSubset(u32 subset) {
    if (!m_pCurrentIndexTable) return;
    const S3DIndexRecord* record = m_pCurrentIndexTable->DrawnRecord(subset);
    if (!record) return;
    // The record's own values are passed along; DrawPrimitives takes the start and the count from
    // the record itself.
    DrawPrimitives(static_cast<u32>(record - m_pCurrentIndexTable->m_pRecords), record->m_nStartIndex,
                   record->m_nPrimitiveCount, static_cast<PrimitiveType>(record->m_nPrimitiveType),
                   static_cast<CullMode>(record->m_nCullMode));
}

void C3DObjectDX81::DrawPrimitives(u32 record, u32, u32, PrimitiveType type, CullMode cull) {
    IDirect3DDevice8* d = Device();
    if (!d || !m_pCurrentIndexTable) return;
    const S3DIndexRecord* r = m_pCurrentIndexTable->GetRecord(record);
    // A record starting beyond the end of the index table is not drawn; a start equal to the index
    // count still passes this check.
    if (!r || r->m_nStartIndex > m_pCurrentIndexTable->m_nIndexCount) return;
    if (m_pLockedVertices) m_Written.Mark(m_pVertexBuffer, m_Layout.m_nStride);
    if (m_Layout.m_nKindId == kLayoutPointSpriteDX81.m_nKindId) d->SetRenderState(D3DRS_POINTSIZE, dx81internal::FloatBits(m_fPointSize));
    d->SetRenderState(D3DRS_TEXTUREFACTOR, m_nColor);
    d->SetRenderState(D3DRS_CULLMODE, D3DCullMode(static_cast<i32>(cull)));
    // The record's own indices, as every other drawing operation reads them.
    S3DIndexRecord drawn = *r;
    // Only the primitive type is replaced, and only in the copy, so the table's record keeps its
    // own type.
    drawn.m_nPrimitiveType = static_cast<u32>(type);
    m_pCurrentIndexTable->Apply(&drawn);
    const u32 deviceType = D3DPrimitiveType(static_cast<i32>(type));
    if (m_Layout.m_nKindId == kLayoutPointSpriteDX81.m_nKindId || deviceType == D3DPT_POINTLIST) {
        // A record whose first vertex is 100 and whose start index is 6 draws its points from
        // vertex 106.
        d->DrawPrimitive(D3DPT_POINTLIST, r->m_nFirstVertex + r->m_nStartIndex, r->m_nPrimitiveCount);
    } else {
        d->DrawIndexedPrimitive(deviceType, 0, r->m_nVertexCount, r->m_nStartIndex, r->m_nPrimitiveCount);
    }
}
