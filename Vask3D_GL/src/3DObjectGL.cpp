/*
 * Holds an object's vertices in one interleaved buffer. Its layout gives a stride and byte offsets
 * for position, colour, two UV sets, normal and specular, and a negative offset means the kind
 * lacks that field. Setters and getters convert on the way in and out: colours have red and blue
 * swapped, and v is stored flipped. On Unlock each index record is checked against the index table
 * and the vertex count, and static objects compile one display list per valid record. Drawing
 * records render states and culling in the state shadow, binds textures per subset, then calls a
 * list or draws through the index table with client arrays.
 */
#include "Vask3D_GL/3DObjectGL.h"

#include <algorithm>
#include <cstring>

#include "GLInternal.h"
#include "Vask3D/3DTexture.h"
#include "Vask3D_GL/3DObjectIndexGL.h"
#include "Vask3D_GL/GLTables.h"
#include "VaskUtils/Memory.h"

using namespace glinternal;

// Without the depth-test flag, depth testing follows the write request and writes stay on.
// RENDER_DEPTH_TEST alone gives test on and write off. RENDER_DEPTH_WRITE alone with the depth
// switch on gives test on and write on. Neither flag gives test off and write on.
RenderStatesGL DecideRenderStatesGL(u32 renderFlags, u8 depthSwitch, u8 worldWireframe) {
    const bool write = (renderFlags & RENDER_DEPTH_WRITE) && depthSwitch;
    RenderStatesGL states{};
    if (renderFlags & RENDER_DEPTH_TEST) {
        states.m_bDepthTest = true;
        states.m_bDepthWrite = write;
    } else {
        states.m_bDepthTest = write;
        states.m_bDepthWrite = true;
    }
    // Wireframe comes from either the object's flag or the world's setting.
    states.m_bWireframe = (renderFlags & RENDER_WIREFRAME) || worldWireframe;
    return states;
}

// Returns whether culling is on and whether clockwise faces are front. CULL_NONE turns culling
// off. CULL_CW makes counter-clockwise the front, so clockwise faces are culled. Every other value
// culls counter-clockwise faces.
CullStateGL DecideCullGL(u32 cullMode) {
    if (cullMode == CULL_NONE) return {false, true};
    if (cullMode == CULL_CW) return {true, false};
    return {true, true};  // 1, 3 and -1
}

namespace {

// memcpy keeps reads and writes valid at any byte offset, whatever the alignment the layout gives.
void ReadFloats(const u8* p, f32* out, int n) { std::memcpy(out, p, sizeof(f32) * n); }
void WriteFloats(u8* p, const f32* in, int n) { std::memcpy(p, in, sizeof(f32) * n); }

u32 ReadWord(const u8* p) {
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
}
void WriteWord(u8* p, u32 v) { std::memcpy(p, &v, 4); }

// v is stored as 1 - v and ReadUV flips it back, so a getter returns what the setter was given: v
// 0.25 is stored as 0.75.
void WriteUV(u8* p, f32 u, f32 v) {
    const f32 uv[2] = {u, 1.0f - v};
    WriteFloats(p, uv, 2);
}

void ReadUV(const u8* p, f32* out) {
    ReadFloats(p, out, 2);
    out[1] = 1.0f - out[1];
}

}  // namespace

C3DObjectGL::C3DObjectGL(WorldContext* context, const VertexLayoutGL& layout)
    : C3DObjectPrivate(context), m_Layout(layout) {}

C3DObjectGL::~C3DObjectGL() { MemFree(m_pVertices); }

C3DObjectIndexGL* C3DObjectGL::Table() const {
    return static_cast<C3DObjectIndexGL*>(m_pCurrentIndexTable);
}

// Returns null when there is no buffer or i is past the vertex count. The offset is computed in
// size_t, so index times stride is not done in 32 bits.
u8* C3DObjectGL::At(u32 i) const {
    return m_pVertices && i < m_nVertexCount ? m_pVertices + std::size_t(i) * m_Layout.m_nStride
                                             : nullptr;
}

// A negative offset marks a field the layout lacks; it gives null, just as an out-of-range index
// does.
u8* C3DObjectGL::Field(u32 i, i8 offset) const {
    u8* p = offset < 0 ? nullptr : At(i);
    return p ? p + offset : nullptr;
}

Result C3DObjectGL::Release() {
    MemFree(m_pVertices);
    m_pVertices = nullptr;
    return Failed(C3DObjectPrivate::Release()) ? ERR_FAIL : ERR_OK;
}

// Frees any earlier buffer first, so Create can be called again; the new buffer is zeroed. Zero
// vertices leaves the buffer null.
Result C3DObjectGL::Create(u32 subsetCount, u32 vertexCount, u32 indexCount) {
    MemFree(m_pVertices);
    m_pVertices = nullptr;
    if (Failed(C3DObjectPrivate::Create(subsetCount, vertexCount, indexCount))) return ERR_FAIL;
    if (vertexCount) {
        m_pVertices = static_cast<u8*>(MemCalloc(vertexCount, m_Layout.m_nStride));
        if (!m_pVertices) {
            m_nVertexCount = 0;  // nothing may walk vertices that are not there
            m_pContext->m_nLastError = ERR_OUTOFMEMORY;
            return ERR_OUTOFMEMORY;
        }
    }
    return ERR_OK;
}

// --- vertex access ---

void* C3DObjectGL::GetVertices(u8* strideOut) {
    if (strideOut) *strideOut = m_Layout.m_nStride;
    return m_pVertices;
}

void C3DObjectGL::SetVertex(u32 i, f32 x, f32 y, f32 z, u32 diffuse, f32 u, f32 v, f32 nx, f32 ny,
                            f32 nz, u32 specular) {
    // Text and sprites rewrite thousands of vertices a frame: one bounds
    // check, then the fields the kind has, as the single setters store them.
    u8* p = At(i);
    if (!p) return;
    const VertexLayoutGL layout = m_Layout;  // stores through p cannot change it
    const f32 position[3] = {x, y, z};
    WriteFloats(p, position, 3);
    // Diffuse is stored with red and blue swapped, which on this little-endian platform puts the
    // bytes in the RGBA order glColorPointer reads. Both UV sets get the same coordinates.
    if (layout.m_nColor >= 0) WriteWord(p + layout.m_nColor, SwapRedBlue(diffuse));
    if (layout.m_nUV0 >= 0) WriteUV(p + layout.m_nUV0, u, v);
    if (layout.m_nUV1 >= 0) WriteUV(p + layout.m_nUV1, u, v);
    if (layout.m_nNormal >= 0) {
        const f32 normal[3] = {nx, ny, nz};
        WriteFloats(p + layout.m_nNormal, normal, 3);
    }
    // Specular is stored unswapped, unlike diffuse.
    if (layout.m_nSpecular >= 0) WriteWord(p + layout.m_nSpecular, specular);
}

void C3DObjectGL::SetVertexPosition(u32 i, f32 x, f32 y, f32 z) {
    const f32 v[3] = {x, y, z};
    if (u8* p = At(i)) WriteFloats(p, v, 3);
}

void C3DObjectGL::SetVertexUV0(u32 i, f32 u, f32 v) {
    if (u8* p = Field(i, m_Layout.m_nUV0)) WriteUV(p, u, v);
}

void C3DObjectGL::SetVertexUV1(u32 i, f32 u, f32 v) {
    if (u8* p = Field(i, m_Layout.m_nUV1)) WriteUV(p, u, v);
}

void C3DObjectGL::SetVertexNormal(u32 i, f32 x, f32 y, f32 z) {
    const f32 v[3] = {x, y, z};
    if (u8* p = Field(i, m_Layout.m_nNormal)) WriteFloats(p, v, 3);
}

void C3DObjectGL::SetVertexDiffuse(u32 i, u32 argb) {
    if (u8* p = Field(i, m_Layout.m_nColor)) WriteWord(p, SwapRedBlue(argb));
}

void C3DObjectGL::SetVertexSpecular(u32 i, u32 argb) {
    if (u8* p = Field(i, m_Layout.m_nSpecular)) WriteWord(p, argb);
}

// Each output is optional. UV1 is not returned here.
void C3DObjectGL::GetVertex(u32 i, f32* position, u32* diffuse, f32* uv, f32* normal,
                            u32* specular) {
    if (position) GetVertexPosition(position, i);
    if (diffuse) *diffuse = GetVertexDiffuse(i);
    if (uv) GetVertexUV0(uv, i);
    if (normal) GetVertexNormal(normal, i);
    if (specular) *specular = GetVertexSpecular(i);
}

// Offset 0 means position, read through At. A negative offset or a bad index fills the output with
// count zeros. A count of 2 is read as UV and flipped back.
f32* C3DObjectGL::ReadField(f32* out, u32 i, i8 offset, int count) {
    const u8* p = offset == 0 ? At(i) : Field(i, offset);
    if (!p) {
        std::fill(out, out + count, 0.0f);
        return out;
    }
    if (count == 2)
        ReadUV(p, out);
    else
        ReadFloats(p, out, count);
    return out;
}

f32* C3DObjectGL::GetVertexPosition(f32* out, u32 i) { return ReadField(out, i, 0, 3); }
f32* C3DObjectGL::GetVertexUV0(f32* out, u32 i) { return ReadField(out, i, m_Layout.m_nUV0, 2); }
f32* C3DObjectGL::GetVertexUV1(f32* out, u32 i) { return ReadField(out, i, m_Layout.m_nUV1, 2); }
f32* C3DObjectGL::GetVertexNormal(f32* out, u32 i) {
    return ReadField(out, i, m_Layout.m_nNormal, 3);
}

u32 C3DObjectGL::GetVertexDiffuse(u32 i) {
    const u8* p = Field(i, m_Layout.m_nColor);
    // Swaps red and blue back, so the setter's ARGB value is returned; a missing field gives 0.
    return p ? SwapRedBlue(ReadWord(p)) : 0;
}

u32 C3DObjectGL::GetVertexSpecular(u32 i) {
    const u8* p = Field(i, m_Layout.m_nSpecular);
    return p ? ReadWord(p) : 0;
}

// --- states ---

Result C3DObjectGL::RecordRenderStates() {
    // Only records into the shadow; nothing reaches GL until the next Settle, which DrawRecord
    // does before drawing. Alpha objects get both alpha testing and standard alpha blending. Light
    // 1 is on only when the world enables it as well.
    const WorldContext* ctx = m_pContext;
    CGLStateShadow& state = StateOf(ctx);
    const u32 flags = m_nRenderFlags;
    state.Enable(GL_FOG, (flags & RENDER_FOG) && ctx->m_Fog.m_bEnabled);
    const bool alpha = flags & RENDER_ALPHA;
    state.Enable(GL_ALPHA_TEST, alpha);
    state.Enable(GL_BLEND, alpha);
    if (alpha) state.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const bool sprite = m_nKindFlags & OBJECT_POINTSPRITE;
    state.Enable(GL_POINT_SPRITE, sprite);
    // A world without sprite sizes gives size 0, which OpenGL refuses.
    if (sprite && m_fPointSize > 0.0f) state.PointSize(m_fPointSize);
    state.Enable(GL_COLOR_MATERIAL, flags & RENDER_COLOR_MATERIAL);
    state.Enable(GL_LIGHT0, flags & RENDER_LIGHTS);
    state.Enable(GL_LIGHT1, (flags & RENDER_LIGHTS) && ctx->m_aLights[1].m_bEnabled);
    state.Enable(GL_LIGHTING, flags & RENDER_LIGHTING);
    const RenderStatesGL states =
        DecideRenderStatesGL(flags, ctx->m_bDepthEnable[0], ctx->m_bWireframe);
    state.Enable(GL_DEPTH_TEST, states.m_bDepthTest);
    state.DepthMask(states.m_bDepthWrite);
    state.PolygonMode(states.m_bWireframe ? GL_LINE : GL_FILL);
    return ERR_OK;
}

// The same recording as RecordRenderStates; its Result is dropped.
void C3DObjectGL::ApplyRenderStates() { RecordRenderStates(); }

// Restores the depth and light-model states that a state-block object may have changed during its
// draw.
void C3DObjectGL::SetDefaultStates() {
    CGLStateShadow& state = StateOf(m_pContext);
    state.Enable(GL_DEPTH_TEST, true);
    state.DepthFunc(GL_LESS);
    state.DepthMask(true);
    state.LightModelColorControl(GL_SINGLE_COLOR);
}

// Back faces are culled only when culling is on; the front face is recorded either way.
void C3DObjectGL::ApplyCull(u32 cullMode) {
    CGLStateShadow& state = StateOf(m_pContext);
    const CullStateGL cull = DecideCullGL(cullMode);
    state.Enable(GL_CULL_FACE, cull.m_bCull);
    state.FrontFace(cull.m_bFrontCW ? GL_CW : GL_CCW);
    if (cull.m_bCull) state.CullFace(GL_BACK);
}

C3DObjectGL::TextureUnits C3DObjectGL::AllUnitsOff() const {
    // Every unit starts marked off, with unit 0 active. The mask covers all GL_SHADOW_UNITS bits
    // when units can be activated, and only bit 0 otherwise.
    return {CanActivateUnits(m_pContext) ? (1u << GL_SHADOW_UNITS) - 1 : 1u, 0};
}

// Turns off the units still marked and clears the mark set, so a second call does nothing. Units
// are walked down to 0, then the active unit is set back to the last one a texture was bound on.
void C3DObjectGL::TextureUnitsOff(TextureUnits* units) {
    const u32 off = units->m_nOff;
    units->m_nOff = 0;
    if (!off) return;
    CGLStateShadow& state = StateOf(m_pContext);
    if (!CanActivateUnits(m_pContext)) {
        state.Enable(GL_TEXTURE_2D, false);
        return;
    }
    // A unit known to be off is not even activated.
    for (u32 unit = GL_SHADOW_UNITS; unit-- > 0;) {
        if (off & (1u << unit)) state.DisableTextureUnit(unit);
    }
    state.ActiveUnit(units->m_nActive);
}

// Textures sit in rows of OBJECT_TEXTURE_STAGES per record, so record 2, stage 1 is entry
// 2*OBJECT_TEXTURE_STAGES+1. The multitexture flag walks every stage; the texture flag walks stage
// 0 only. Each unit that gets a texture is cleared from the off mask, so TextureUnitsOff leaves it
// on.
void C3DObjectGL::BindTextures(u32 record, TextureUnits* units) {
    if (!m_ppTextures || record >= m_nSubsetCount) return;
    u32 stages = 0;
    if (m_nRenderFlags & RENDER_MULTITEXTURE)
        stages = OBJECT_TEXTURE_STAGES;
    else if (m_nRenderFlags & RENDER_TEXTURE)
        stages = 1;
    const bool multi = CanActivateUnits(m_pContext);
    for (u32 stage = 0; stage < stages; ++stage) {
        if (C3DTexture* t = m_ppTextures[record * OBJECT_TEXTURE_STAGES + stage]) {
            t->Apply(m_nRenderFlags, stage);
            // Apply turns its unit's texturing on and leaves the unit active.
            const u32 unit = multi ? stage : 0;
            units->m_nOff &= ~(1u << unit);
            units->m_nActive = unit;
        }
    }
}

// --- transform ---

void C3DObjectGL::BeginTransform() {
    // Loads the perspective projection through ProjectThenModelView, then pushes, so
    // EndTransform's pop restores the matrix. The object's matrix, if any, is multiplied onto the
    // view.
    ProjectThenModelView(m_pContext, m_pContext->m_matProjection);
    glPushMatrix();
    if (m_pMatrix) glMultMatrixf(m_pMatrix);
}

// Screen objects use the orthographic projection and load their matrix instead of multiplying it,
// replacing the view for this draw.
void C3DObjectScreenGL::BeginTransform() {
    ProjectThenModelView(m_pContext, m_pContext->m_matOrtho);
    glPushMatrix();
    if (m_pMatrix) glLoadMatrixf(m_pMatrix);
}

void C3DObjectGL::EndTransform() {
    // Selects modelview before popping, so the pop matches the push whatever matrix mode was left
    // current.
    StateOf(m_pContext).MatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

// --- client arrays ---

void C3DObjectGL::SetVertexArray(u32 baseVertex) {
    // Pointers start at the record's first vertex, so indices count from it. ArrayPointerChanges
    // skips the gl*Pointer call when the pointer and stride are what was last set.
    CGLStateShadow& state = StateOf(m_pContext);
    state.EnableClientArray(GL_VERTEX_ARRAY, true);
    const u8* p = At(baseVertex);
    if (state.ArrayPointerChanges(GL_VERTEX_ARRAY, p, m_Layout.m_nStride))
        glVertexPointer(3, GL_FLOAT, m_Layout.m_nStride, p);
}

void C3DObjectGL::SetTexCoordArray(u32 baseVertex) {
    CGLStateShadow& state = StateOf(m_pContext);
    if (const u8* p = Field(baseVertex, m_Layout.m_nUV0)) {
        state.EnableClientArray(GL_TEXTURE_COORD_ARRAY, true);
        if (state.ArrayPointerChanges(GL_TEXTURE_COORD_ARRAY, p, m_Layout.m_nStride))
            glTexCoordPointer(2, GL_FLOAT, m_Layout.m_nStride, p);
    } else {
        // A layout without UV0 disables the array, so a pointer left by another object is not
        // read.
        state.EnableClientArray(GL_TEXTURE_COORD_ARRAY, false);
    }
}

void C3DObjectGL::SetNormalArray(u32 baseVertex) {
    CGLStateShadow& state = StateOf(m_pContext);
    if (const u8* p = Field(baseVertex, m_Layout.m_nNormal)) {
        state.EnableClientArray(GL_NORMAL_ARRAY, true);
        if (state.ArrayPointerChanges(GL_NORMAL_ARRAY, p, m_Layout.m_nStride))
            glNormalPointer(GL_FLOAT, m_Layout.m_nStride, p);
    } else {
        state.EnableClientArray(GL_NORMAL_ARRAY, false);
    }
}

void C3DObjectGL::SetColorArray(u32 baseVertex) {
    CGLStateShadow& state = StateOf(m_pContext);
    if (const u8* p = Field(baseVertex, m_Layout.m_nColor)) {
        state.EnableClientArray(GL_COLOR_ARRAY, true);
        if (state.ArrayPointerChanges(GL_COLOR_ARRAY, p, m_Layout.m_nStride))
            glColorPointer(4, GL_UNSIGNED_BYTE, m_Layout.m_nStride, p);
    } else {
        state.EnableClientArray(GL_COLOR_ARRAY, false);
    }
}

// Only UV0 feeds the texture-coordinate array; UV1 reaches GL only in DrawImmediate.
void C3DObjectGL::SetArrays(u32 baseVertex) {
    SetVertexArray(baseVertex);
    SetColorArray(baseVertex);
    SetNormalArray(baseVertex);
    SetTexCoordArray(baseVertex);
}

void C3DObjectGL::Reserved112() {}
void C3DObjectGL::Reserved115() {}

// --- records and lists ---

bool C3DObjectGL::CheckRecord(const S3DIndexRecord& record) {
    // Rejects an unknown primitive type, and any record whose indices run past the table or, after
    // adding the first vertex, past the vertex count. Example: start 10 with 6 indices in a
    // 12-entry table fails, since 10 + 6 > 12.
    C3DObjectIndexGL* table = Table();
    u32 mode = 0, drawn = 0;
    if (!GLPrimitive(record.m_nPrimitiveType, record.m_nPrimitiveCount, &mode, &drawn)) return false;
    // Display lists read the record's index count, client arrays the count
    // its primitives take: both must stay inside the table and the vertices.
    const u64 count = std::max(drawn, record.m_nIndexCount);
    if (u64{record.m_nStartIndex} + count > table->m_nIndexCount) return false;
    for (u64 k = 0; k < count; ++k) {
        u32 value = 0;
        if (!table->ReadIndex(static_cast<u32>(record.m_nStartIndex + k), &value) ||
            u64{value} + record.m_nFirstVertex >= m_nVertexCount) {
            return false;
        }
    }
    return true;
}

const S3DIndexRecord* C3DObjectGL::Drawable(u32 subset, u32* recordNumber) {
    // Returns null when there is no table or no marks, when the subset draws no record, or when
    // its record failed CheckRecord. Otherwise it writes out the record's position in the table.
    C3DObjectIndexGL* table = Table();
    if (!table || !table->m_pDrawable) return nullptr;
    const S3DIndexRecord* record = table->DrawnRecord(subset);
    if (!record) return nullptr;
    const u32 number = static_cast<u32>(record - table->m_pRecords);
    if (!table->m_pDrawable[number]) return nullptr;
    *recordNumber = number;
    return record;
}

// List names form one contiguous block, first through first+count-1, one per record. Records that
// failed the check are skipped. A zero from glGenLists leaves the table drawing from client
// arrays.
void C3DObjectGL::CompileDisplayLists() {
    C3DObjectIndexGL* table = Table();
    table->DeleteDisplayLists();
    const u32 count = table->m_nRecordCount;
    if (!count || !m_pVertices) return;
    const GLuint first = glGenLists(static_cast<GLsizei>(count));
    if (!first) return;  // drawn from client arrays then
    table->m_nFirstList = first;
    table->m_nListCount = count;
    // One list per record, shared by every subset that draws it.
    for (u32 r = 0; r < count; ++r) {
        if (!table->m_pDrawable[r]) continue;
        glNewList(first + r, GL_COMPILE);
        DrawImmediate(&table->m_pRecords[r]);
        glEndList();
        table->m_pDisplayLists[r] = first + r;
    }
}

Result C3DObjectGL::Unlock(u8 recordStates) {
    // Marks are rebuilt only when MarksHold finds them stale for this vertex count. They are
    // rebuilt before lists compile, because compilation skips unmarked records. Dynamic objects
    // drop their lists; static ones compile lists when recordStates is set. The table's own Unlock
    // comes last.
    const Result result = C3DObjectPrivate::Unlock(recordStates);
    C3DObjectIndexGL* table = Table();
    if (!table) return result;
    // An unlock after vertex writes alone (text, sprites) keeps the marks:
    // they read only the records, the indices and the vertex count.
    if (table->m_pDrawable && !table->MarksHold(m_nVertexCount)) {
        for (u32 r = 0; r < table->m_nRecordCount; ++r)
            table->m_pDrawable[r] = CheckRecord(table->m_pRecords[r]) ? 1 : 0;
        table->MarksSet(m_nVertexCount);
    }
    if (m_nKindFlags & OBJECT_DYNAMIC)
        table->DeleteDisplayLists();
    else if (recordStates)
        CompileDisplayLists();
    table->Unlock(recordStates);
    return result;
}

// Replays one record between glBegin and glEnd, for list compilation. It stops at the first index
// that cannot be read or that leads outside the vertices. With units available, UV1 goes to unit
// 1, falling back to UV0. A vertex with UV but no normal gets a zero normal. Specular is sent per
// vertex as the material's specular colour.
void C3DObjectGL::DrawImmediate(const S3DIndexRecord* record) {
    C3DObjectIndexGL* table = Table();
    u32 mode = 0, unused = 0;
    if (!table || !record ||
        !GLPrimitive(record->m_nPrimitiveType, record->m_nPrimitiveCount, &mode, &unused)) {
        return;
    }
    const bool units = (m_nRenderFlags & RENDER_MULTITEXTURE) && CanActivateUnits(m_pContext) &&
                       VASK_GL_ENTRY(MultiTexCoord2fARB);
    glBegin(mode);
    for (u32 j = 0; j < record->m_nIndexCount; ++j) {
        u32 value = 0;
        if (!table->ReadIndex(record->m_nStartIndex + j, &value)) break;
        const u8* v = At(value + record->m_nFirstVertex);
        if (!v || u64{value} + record->m_nFirstVertex >= m_nVertexCount) break;
        glColor4ubv(v + m_Layout.m_nColor);
        if (m_Layout.m_nUV0 >= 0) {
            const f32* uv0 = reinterpret_cast<const f32*>(v + m_Layout.m_nUV0);
            const f32* uv1 = m_Layout.m_nUV1 >= 0 ? reinterpret_cast<const f32*>(v + m_Layout.m_nUV1)
                                                  : uv0;
            if (units) {
                glMultiTexCoord2fARB(GL_TEXTURE0_ARB, uv0[0], uv0[1]);
                glMultiTexCoord2fARB(GL_TEXTURE1_ARB, uv1[0], uv1[1]);
            } else {
                glTexCoord2f(uv0[0], uv0[1]);
            }
        }
        if (m_Layout.m_nSpecular >= 0) {
            GLfloat specular[4];
            const u32 argb = ReadWord(v + m_Layout.m_nSpecular);
            ColorToFloats(argb, specular);
            glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
        }
        if (m_Layout.m_nNormal >= 0)
            glNormal3fv(reinterpret_cast<const f32*>(v + m_Layout.m_nNormal));
        else if (m_Layout.m_nUV0 >= 0)
            glNormal3f(0.0f, 0.0f, 0.0f);
        glVertex3fv(reinterpret_cast<const f32*>(v));
    }
    glEnd();
}

void C3DObjectGL::DrawRecord(u32 record, bool setArrays) {
    C3DObjectIndexGL* table = Table();
    // Settles shadow state first, so the list or array draw sees it. A compiled list is called as
    // it is. Otherwise arrays are set when asked, and tint replaces the per-vertex colour with the
    // object's colour before the table draws the record.
    StateOf(m_pContext).Settle();
    if (table->m_pDisplayLists && table->m_pDisplayLists[record]) {
        glCallList(table->m_pDisplayLists[record]);
        return;
    }
    const S3DIndexRecord& r = table->m_pRecords[record];
    if (setArrays) SetArrays(r.m_nFirstVertex);
    if (m_nRenderFlags & RENDER_TINT) {
        StateOf(m_pContext).EnableClientArray(GL_COLOR_ARRAY, false);
        GLfloat colour[4];
        ColorToFloats(m_nColor, colour);
        glColor4fv(colour);
    }
    table->Apply(&r);
}

// --- drawing ---

void C3DObjectGL::RenderOne(u32 subset, TextureUnits* units) {
    // Culling and textures are set per record. In wireframe no texture is bound, so every unit
    // stays off.
    u32 number = 0;
    const S3DIndexRecord* record = Drawable(subset, &number);
    if (!record) return;
    ApplyCull(record->m_nCullMode);
    if (!(m_nRenderFlags & RENDER_WIREFRAME)) BindTextures(number, units);
    TextureUnitsOff(units);
    DrawRecord(number, true);
}

// Every unit's texturing goes off before the first draw, except on the units
// that the draw's textures turn on again.
void C3DObjectGL::Render() {
    // RENDER_STATE_BLOCK objects record their own states before drawing and restore defaults
    // afterwards.
    if (m_nRenderFlags & RENDER_STATE_BLOCK) ApplyRenderStates();
    BeginTransform();
    TextureUnits units = AllUnitsOff();
    for (u32 i = 0; i < m_nSubsetCount; ++i) RenderOne(i, &units);
    TextureUnitsOff(&units);
    if (m_nRenderFlags & RENDER_STATE_BLOCK) SetDefaultStates();
    EndTransform();
}

void C3DObjectGL::RenderEx(u32 subset) {
    if (m_nRenderFlags & RENDER_STATE_BLOCK) ApplyRenderStates();
    BeginTransform();
    TextureUnits units = AllUnitsOff();
    RenderOne(subset, &units);
    TextureUnitsOff(&units);
    if (m_nRenderFlags & RENDER_STATE_BLOCK) SetDefaultStates();
    EndTransform();
}

// Draws with whatever states and texture bindings are current; no culling or texture work is done
// per subset.
void C3DObjectGL::RenderAllSubsets() {
    BeginTransform();
    for (u32 i = 0; i < m_nSubsetCount; ++i) RenderSubsetUntransformed(i);
    EndTransform();
}

void C3DObjectGL::RenderSubset(u32 subset) {
    BeginTransform();
    RenderSubsetUntransformed(subset);
    EndTransform();
}

void C3DObjectGL::RenderSubsetUntransformed(u32 subset) {
    u32 number = 0;
    if (Drawable(subset, &number)) DrawRecord(number, true);
}

// Prepares one subset for DrawSubset or DrawPrimitives. It sets states, the transform, culling,
// arrays and textures, and the transform stays pushed until EndRender pops it.
void C3DObjectGL::RenderSubsetTextured(u32 subset) {
    if (m_nRenderFlags & RENDER_STATE_BLOCK) ApplyRenderStates();
    BeginTransform();
    u32 number = 0;
    const S3DIndexRecord* record = Drawable(subset, &number);
    if (!record) return;
    ApplyCull(record->m_nCullMode);
    SetArrays(record->m_nFirstVertex);
    TextureUnits units = AllUnitsOff();
    if (!(m_nRenderFlags & RENDER_WIREFRAME)) BindTextures(number, &units);
    TextureUnitsOff(&units);
}

void C3DObjectGL::DrawSubset(u32 subset) {
    u32 number = 0;
    if (const S3DIndexRecord* r = Drawable(subset, &number)) {
        DrawPrimitives(number, r->m_nStartIndex, r->m_nPrimitiveCount,
                       static_cast<PrimitiveType>(r->m_nPrimitiveType),
                       static_cast<CullMode>(r->m_nCullMode));
    }
}

// The start, count, type and cull arguments are not used; the record number alone selects what is
// drawn. Arrays are not reset, so those last set, as by RenderSubsetTextured, are used.
void C3DObjectGL::DrawPrimitives(u32 record, u32, u32, PrimitiveType, CullMode) {
    C3DObjectIndexGL* table = Table();
    if (!table || record >= table->m_nRecordCount || !table->m_pDrawable ||
        !table->m_pDrawable[record]) {
        return;
    }
    DrawRecord(record, false);
}

// Closes what RenderSubsetTextured opened: defaults for state-block objects, then the transform
// pop.
void C3DObjectGL::EndRender(u32) {
    if (m_nRenderFlags & RENDER_STATE_BLOCK) SetDefaultStates();
    EndTransform();
}
