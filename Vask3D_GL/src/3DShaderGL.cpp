/*
 * Builds an ARB fragment shader program from source text in memory, a packed entry or a file, and
 * drives it while drawing. Every load path calls Release, then Compile, which deletes old objects,
 * then creates, compiles and links new ones. On failure, Compile logs GL's info log and deletes
 * both, leaving m_hProgram zero, so Begin, Apply and the uniform setters do nothing or fail. Begin
 * puts the program in use through the context's state shadow, applies up to three textures and
 * points the sampler uniforms at their units. End takes the program out of use. Uniform locations
 * are cached by name with the last value sent.
 */
#include "Vask3D_GL/3DShaderGL.h"

#include <cstring>
#include <string>

#include "GLInternal.h"
#include "Vask3D/3DTexture.h"
#include "VaskUtils/Log.h"
#include "VaskUtils/Memory.h"
#include "VaskUtils/Path.h"

using namespace glinternal;

namespace {

// Every ARB shader entry point this class calls.
bool HasShaderObjects() {
    // Every one must resolve: if any is missing, Compile returns ERR_NODEVICE, and Find and
    // DeleteObjects return early.
    return VASK_GL_ENTRY(CreateShaderObjectARB) && VASK_GL_ENTRY(ShaderSourceARB) &&
           VASK_GL_ENTRY(CompileShaderARB) && VASK_GL_ENTRY(CreateProgramObjectARB) &&
           VASK_GL_ENTRY(AttachObjectARB) && VASK_GL_ENTRY(LinkProgramARB) &&
           VASK_GL_ENTRY(UseProgramObjectARB) && VASK_GL_ENTRY(DetachObjectARB) &&
           VASK_GL_ENTRY(DeleteObjectARB) && VASK_GL_ENTRY(GetUniformLocationARB) &&
           VASK_GL_ENTRY(Uniform1iARB) && VASK_GL_ENTRY(Uniform1fARB) &&
           VASK_GL_ENTRY(Uniform2fvARB) && VASK_GL_ENTRY(Uniform3fvARB) &&
           VASK_GL_ENTRY(Uniform4fvARB) && VASK_GL_ENTRY(GetObjectParameterivARB) &&
           VASK_GL_ENTRY(GetInfoLogARB);
}

// Handles are stored as uintptr_t and converted back for each GL call.
GLhandleARB Handle(uintptr_t h) { return static_cast<GLhandleARB>(h); }

// Frees the text on every path out.
struct SourceText {
    char* m_pText = nullptr;
    ~SourceText() { MemFree(m_pText); }
};

}  // namespace

C3DShaderGL::~C3DShaderGL() { DeleteObjects(); }

void C3DShaderGL::DeleteObjects() {
    // The cache is cleared even when no objects exist, since its locations belong only to the
    // program being deleted.
    m_Uniforms.clear();
    if (!m_hShader && !m_hProgram) return;
    if (!HasShaderObjects()) return;  // no context: nothing was made
    // The shader is detached before either object is deleted.
    if (m_hProgram && m_hShader) glDetachObjectARB(Handle(m_hProgram), Handle(m_hShader));
    if (m_hProgram) {
        glDeleteObjectARB(Handle(m_hProgram));
        // The state shadow is told of the deletion, since it tracks the program in use through
        // UseProgram.
        StateOf(m_pContext).ProgramDeleted(m_hProgram);
    }
    if (m_hShader) glDeleteObjectARB(Handle(m_hShader));
    m_hProgram = 0;
    m_hShader = 0;
}

Result C3DShaderGL::Release() {
    // If the base Release fails, the GL objects are kept.
    if (Failed(C3DShader::Release())) return ERR_FAIL;
    DeleteObjects();
    return ERR_OK;
}

Result C3DShaderGL::Compile(const char* text, u32 size) {
    DeleteObjects();
    // The assignment both records the error in the context and returns it.
    if (!HasShaderObjects()) return m_pContext->m_nLastError = ERR_NODEVICE;
    m_hShader = static_cast<uintptr_t>(glCreateShaderObjectARB(GL_FRAGMENT_SHADER_ARB));
    if (!m_hShader) return m_pContext->m_nLastError = ERR_NODEVICE;
    // An explicit length is passed, so the text needs no terminating zero; the loaders allocate
    // one spare byte but never write it.
    const GLint length = static_cast<GLint>(size);
    const GLcharARB* source = text;
    glShaderSourceARB(Handle(m_hShader), 1, &source, &length);
    glCompileShaderARB(Handle(m_hShader));
    // The program is created and linked even if compilation failed; both statuses are checked
    // together afterwards.
    m_hProgram = static_cast<uintptr_t>(glCreateProgramObjectARB());
    if (!m_hProgram) {
        DeleteObjects();
        return m_pContext->m_nLastError = ERR_NODEVICE;
    }
    glAttachObjectARB(Handle(m_hProgram), Handle(m_hShader));
    glLinkProgramARB(Handle(m_hProgram));

    GLint compiled = 0, linked = 0;
    glGetObjectParameterivARB(Handle(m_hShader), GL_OBJECT_COMPILE_STATUS_ARB, &compiled);
    glGetObjectParameterivARB(Handle(m_hProgram), GL_OBJECT_LINK_STATUS_ARB, &linked);
    if (compiled && linked) return ERR_OK;
    // A broken shader would silently draw wrong: say why and keep nothing.
    char log[1024] = {};
    // Takes the shader's log when compilation failed, otherwise the program's link log; passing
    // one less than the buffer keeps the last zero byte.
    glGetInfoLogARB(Handle(compiled ? m_hProgram : m_hShader), sizeof(log) - 1, nullptr, log);
    LogWrite(m_pContext->m_szLogPath, 1, u"# Shader %s does not build: %S\n",
             m_pszName ? m_pszName : u"", log);
    DeleteObjects();
    return ERR_FAIL;
}

Result C3DShaderGL::MakeFromAddress(const u8* source, u32 size, const char16_t* name) {
    if (Failed(Release())) return ERR_FAIL;
    C3DShader::MakeFromAddress(source, size, name);
    // The base call runs before this check, so it records source and name even when nothing will
    // compile.
    if (!source || !size) return ERR_FAIL;
    return Compile(reinterpret_cast<const char*>(source), size);
}

Result C3DShaderGL::LoadFromPacker(PackerEntry* entry) {
    if (Failed(Release())) return ERR_FAIL;
    if (!entry || !entry->m_pFile) return ERR_FAIL;
    C3DShader::LoadFromPacker(entry);
    const u32 size = entry->m_nSize;
    // Empty entries and entries above SHADER_SOURCE_LIMIT are rejected before any allocation.
    if (!size || size > SHADER_SOURCE_LIMIT) return ERR_FAIL;
    SourceText text;
    text.m_pText = static_cast<char*>(MemAlloc(std::size_t(size) + 1));
    if (!text.m_pText) return m_pContext->m_nLastError = ERR_OUTOFMEMORY;
    // Seeks to the entry's data in the packer's file; the read must deliver the whole size as one
    // item, or the load fails.
    if (std::fseek(entry->m_pFile, static_cast<long>(entry->m_nDataOffset), SEEK_SET) != 0 ||
        std::fread(text.m_pText, size, 1, entry->m_pFile) != 1) {
        return ERR_FAIL;
    }
    return Compile(text.m_pText, size);
}

Result C3DShaderGL::LoadFromFile(const char16_t* path) {
    if (Failed(Release())) return ERR_FAIL;
    std::FILE* file = OpenFile(path, "rb");
    if (!file) return m_pContext->m_nLastError = ERR_FILE_NOT_FOUND;
    C3DShader::LoadFromFile(path);
    long size = -1;
    // If the seek fails, size stays -1. An empty file gives 0, and both fail the size > 0 test
    // below.
    if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    SourceText text;
    bool read = size > 0 && static_cast<unsigned long>(size) <= SHADER_SOURCE_LIMIT &&
                std::fseek(file, 0, SEEK_SET) == 0;
    if (read) {
        text.m_pText = static_cast<char*>(MemAlloc(static_cast<std::size_t>(size) + 1));
        read = text.m_pText && std::fread(text.m_pText, static_cast<std::size_t>(size), 1, file) == 1;
    }
    // The file is closed on every path after a successful open, before compiling.
    std::fclose(file);
    if (!read) return ERR_FAIL;
    return Compile(text.m_pText, static_cast<u32>(size));
}

// Saving is not available here and always fails.
Result C3DShaderGL::SaveToFile(const char16_t*) { return ERR_FAIL; }

void C3DShaderGL::Apply(C3DTexture* texture, u32 level) {
    // Copies the screen-sized back buffer into the whole given level as RGB (not a sub-image, not
    // luminance).
    if (m_hProgram && texture) texture->CopyFromBackBuffer(0, 1, 0, level);
}

void C3DShaderGL::Begin(C3DTexture* texture0, C3DTexture* texture1, C3DTexture* texture2) {
    if (!m_hProgram) return;
    constexpr u32 kStates = 0x18C3F;
    StateOf(m_pContext).UseProgram(m_hProgram);
    // Remembered so End knows whether unit 2 needs resetting.
    m_bStage2 = texture2 ? 1 : 0;
    // Applied from 2 down to 0, so when units can be activated, unit 0 is the active one at the
    // end.
    if (texture2) texture2->Apply(kStates, 2);
    if (texture1) texture1->Apply(kStates, 1);
    if (texture0) texture0->Apply(kStates, 0);
    // Set after UseProgram, because Changes caches values only while this program is in use. A
    // sampler name missing from the shader just fails quietly.
    SetInt("Texture0", 0);
    SetInt("Texture1", 1);
    SetInt("Texture2", 2);
}

void C3DShaderGL::End() {
    CGLStateShadow& state = StateOf(m_pContext);
    if (m_hProgram) state.UseProgram(0);
    if (!m_bStage2) return;
    // Without unit activation, the reset falls on whatever unit is current.
    if (CanActivateUnits(m_pContext)) state.ActiveUnit(2);
    state.Enable(GL_TEXTURE_2D, true);
    state.BindTexture(0);
}

C3DShaderGL::Uniform* C3DShaderGL::Find(const char* name) {
    if (!m_hProgram || !name || !HasShaderObjects()) return nullptr;
    for (Uniform& u : m_Uniforms) {
        // A cached name whose location is -1 returns null without asking GL again.
        if (u.m_Name == name) return u.m_nLocation >= 0 ? &u : nullptr;
    }
    // Asked once per program: the location stays until the program is made again.
    Uniform u;
    u.m_Name = name;
    // A name the program does not use gets -1; it is cached too, so later calls for it fail at
    // once.
    u.m_nLocation = glGetUniformLocationARB(Handle(m_hProgram), name);
    m_Uniforms.push_back(u);
    return u.m_nLocation >= 0 ? &m_Uniforms.back() : nullptr;
}

bool C3DShaderGL::Changes(Uniform& u, const void* value, int size) {
    // OpenGL sets the uniforms of the program in use: only then is the value known to be the program's.
    if (!StateOf(m_pContext).ProgramInUse(m_hProgram)) {
        // Forgetting the cached value makes the next call, made while the program is in use,
        // upload for certain.
        u.m_nSize = 0;
        return true;
    }
    // For example, SetFloat2 with (1, 2) twice while in use: the second call compares 8 equal
    // bytes and sends nothing.
    if (u.m_nSize == size && std::memcmp(u.m_aValue, value, static_cast<std::size_t>(size)) == 0) return false;
    std::memcpy(u.m_aValue, value, static_cast<std::size_t>(size));
    u.m_nSize = size;
    return true;
}

Result C3DShaderGL::SetInt(const char* name, i32 value) {
    Uniform* u = Find(name);
    if (!u) return ERR_FAIL;
    if (Changes(*u, &value, sizeof(value))) glUniform1iARB(u->m_nLocation, value);
    return ERR_OK;
}

Result C3DShaderGL::SetFloats(const char* name, const f32* values, int count) {
    Uniform* u = Find(name);
    if (!u) return ERR_FAIL;
    // The byte size is four per float, so the cache compares exactly the values being sent.
    if (!Changes(*u, values, static_cast<int>(sizeof(f32)) * count)) return ERR_OK;
    const i32 at = u->m_nLocation;
    // One float uses the scalar call, two and three use the vector calls, and the default sends
    // four.
    switch (count) {
        case 1: glUniform1fARB(at, values[0]); break;
        case 2: glUniform2fvARB(at, 1, values); break;
        case 3: glUniform3fvARB(at, 1, values); break;
        default: glUniform4fvARB(at, 1, values); break;
    }
    return ERR_OK;
}

Result C3DShaderGL::SetFloat(const char* name, f32 x) { return SetFloats(name, &x, 1); }

Result C3DShaderGL::SetFloat2(const char* name, f32 x, f32 y) {
    const f32 v[2] = {x, y};
    return SetFloats(name, v, 2);
}

Result C3DShaderGL::SetFloat3(const char* name, f32 x, f32 y, f32 z) {
    const f32 v[3] = {x, y, z};
    return SetFloats(name, v, 3);
}

Result C3DShaderGL::SetFloat4(const char* name, f32 x, f32 y, f32 z, f32 w) {
    const f32 v[4] = {x, y, z, w};
    return SetFloats(name, v, 4);
}
