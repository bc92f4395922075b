// The game's gamma ramp, applied to each picture as it is presented. No
// display can be trusted to show a ramp a client hands it (Xvfb stores it
// where nothing shows it, compositors ignore it), so the desktop's ramp is
// never touched and the ramp is always applied here. A context with shaders
// copies the back buffer into a texture and draws it back through a 256x1
// ramp texture; any other reads the picture back, maps it and draws it again
// (a copy through OpenGL's colour maps is not dependable across drivers).
// Every state either pass changes is put back, so neither renderer's
// cached view of the context goes stale.
#include "GammaRamp.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace platform_detail {

namespace {

struct PresentationRamp {
    bool active = false;   // false: the identity ramp
    bool visible = false;  // some pixel changes by more than one level
    unsigned version = 0;  // counts the changes, for the ramp textures
    Uint16 table[GAMMA_TABLE_SIZE] = {};
    // By level: the red, green and blue it maps to, and 255; the GPU pass's
    // ramp texture and the read-back's table.
    Uint8 texels[256 * 4] = {};
    RampPass pass = RampPass::Automatic;
    const char* last = "none";
};

PresentationRamp& Ramp() {
    static PresentationRamp ramp;
    return ramp;
}

bool IsIdentity(const Uint16* table) {
    for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < 256; ++i) {
            if (table[c * 256 + i] != i * 257) return false;
        }
    }
    return true;
}

// The calls of both passes, looked up once. GLX hands out an entry for any
// name, so what a context really has is told by its version (ContextPass).
struct GLCalls {
    bool loaded = false;
    bool usable = false;  // the read-back's fixed-function calls
    void(APIENTRY* PushAttrib)(GLbitfield);
    void(APIENTRY* PopAttrib)();
    void(APIENTRY* MatrixMode)(GLenum);
    void(APIENTRY* PushMatrix)();
    void(APIENTRY* PopMatrix)();
    void(APIENTRY* LoadIdentity)();
    void(APIENTRY* Disable)(GLenum);
    void(APIENTRY* ColorMask)(GLboolean, GLboolean, GLboolean, GLboolean);
    void(APIENTRY* Viewport)(GLint, GLint, GLsizei, GLsizei);
    void(APIENTRY* PixelZoom)(GLfloat, GLfloat);
    void(APIENTRY* ReadBuffer)(GLenum);
    void(APIENTRY* DrawBuffer)(GLenum);
    void(APIENTRY* PixelTransferi)(GLenum, GLint);
    void(APIENTRY* PixelStorei)(GLenum, GLint);
    void(APIENTRY* PushClientAttrib)(GLbitfield);
    void(APIENTRY* PopClientAttrib)();
    void(APIENTRY* RasterPos2f)(GLfloat, GLfloat);
    void(APIENTRY* ReadPixels)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*);
    void(APIENTRY* DrawPixels)(GLsizei, GLsizei, GLenum, GLenum, const void*);
    void(APIENTRY* GetIntegerv)(GLenum, GLint*);
    const GLubyte*(APIENTRY* GetString)(GLenum);
    void(APIENTRY* PolygonMode)(GLenum, GLenum);
    // The GPU pass (OpenGL 2.0).
    void(APIENTRY* ActiveTexture)(GLenum);
    void(APIENTRY* UseProgram)(GLuint);
    void(APIENTRY* GenTextures)(GLsizei, GLuint*);
    void(APIENTRY* BindTexture)(GLenum, GLuint);
    void(APIENTRY* TexParameteri)(GLenum, GLenum, GLint);
    void(APIENTRY* TexImage2D)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*);
    void(APIENTRY* TexSubImage2D)(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*);
    void(APIENTRY* CopyTexSubImage2D)(GLenum, GLint, GLint, GLint, GLint, GLint, GLsizei, GLsizei);
    void(APIENTRY* Begin)(GLenum);
    void(APIENTRY* End)();
    void(APIENTRY* Vertex2f)(GLfloat, GLfloat);
    GLuint(APIENTRY* CreateShader)(GLenum);
    void(APIENTRY* ShaderSource)(GLuint, GLsizei, const GLchar* const*, const GLint*);
    void(APIENTRY* CompileShader)(GLuint);
    void(APIENTRY* GetShaderiv)(GLuint, GLenum, GLint*);
    void(APIENTRY* DeleteShader)(GLuint);
    GLuint(APIENTRY* CreateProgram)();
    void(APIENTRY* AttachShader)(GLuint, GLuint);
    void(APIENTRY* LinkProgram)(GLuint);
    void(APIENTRY* GetProgramiv)(GLuint, GLenum, GLint*);
    void(APIENTRY* DeleteProgram)(GLuint);
    GLint(APIENTRY* GetUniformLocation)(GLuint, const GLchar*);
    void(APIENTRY* Uniform1i)(GLint, GLint);
    void(APIENTRY* Uniform2f)(GLint, GLfloat, GLfloat);
    // Bindings a renderer may leave set, where the context has them.
    void(APIENTRY* BindFramebuffer)(GLenum, GLuint);
    void(APIENTRY* BindBuffer)(GLenum, GLuint);
    void(APIENTRY* BindSampler)(GLuint, GLuint);
};

template <class F>
void Load(F& function, const char* name, bool* all) {
    function = reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
    if (all && !function) *all = false;
}

const GLCalls& GL() {
    static GLCalls gl;
    if (gl.loaded) return gl;
    gl.loaded = true;
    bool all = true;
    Load(gl.PushAttrib, "glPushAttrib", &all);
    Load(gl.PopAttrib, "glPopAttrib", &all);
    Load(gl.MatrixMode, "glMatrixMode", &all);
    Load(gl.PushMatrix, "glPushMatrix", &all);
    Load(gl.PopMatrix, "glPopMatrix", &all);
    Load(gl.LoadIdentity, "glLoadIdentity", &all);
    Load(gl.Disable, "glDisable", &all);
    Load(gl.ColorMask, "glColorMask", &all);
    Load(gl.Viewport, "glViewport", &all);
    Load(gl.PixelZoom, "glPixelZoom", &all);
    Load(gl.ReadBuffer, "glReadBuffer", &all);
    Load(gl.DrawBuffer, "glDrawBuffer", &all);
    Load(gl.PixelTransferi, "glPixelTransferi", &all);
    Load(gl.PixelStorei, "glPixelStorei", &all);
    Load(gl.PushClientAttrib, "glPushClientAttrib", &all);
    Load(gl.PopClientAttrib, "glPopClientAttrib", &all);
    Load(gl.RasterPos2f, "glRasterPos2f", &all);
    Load(gl.ReadPixels, "glReadPixels", &all);
    Load(gl.DrawPixels, "glDrawPixels", &all);
    Load(gl.GetIntegerv, "glGetIntegerv", &all);
    Load(gl.GetString, "glGetString", &all);
    Load(gl.PolygonMode, "glPolygonMode", &all);
    gl.usable = all;
    Load(gl.ActiveTexture, "glActiveTexture", nullptr);
    Load(gl.UseProgram, "glUseProgram", nullptr);
    Load(gl.GenTextures, "glGenTextures", nullptr);
    Load(gl.BindTexture, "glBindTexture", nullptr);
    Load(gl.TexParameteri, "glTexParameteri", nullptr);
    Load(gl.TexImage2D, "glTexImage2D", nullptr);
    Load(gl.TexSubImage2D, "glTexSubImage2D", nullptr);
    Load(gl.CopyTexSubImage2D, "glCopyTexSubImage2D", nullptr);
    Load(gl.Begin, "glBegin", nullptr);
    Load(gl.End, "glEnd", nullptr);
    Load(gl.Vertex2f, "glVertex2f", nullptr);
    Load(gl.CreateShader, "glCreateShader", nullptr);
    Load(gl.ShaderSource, "glShaderSource", nullptr);
    Load(gl.CompileShader, "glCompileShader", nullptr);
    Load(gl.GetShaderiv, "glGetShaderiv", nullptr);
    Load(gl.DeleteShader, "glDeleteShader", nullptr);
    Load(gl.CreateProgram, "glCreateProgram", nullptr);
    Load(gl.AttachShader, "glAttachShader", nullptr);
    Load(gl.LinkProgram, "glLinkProgram", nullptr);
    Load(gl.GetProgramiv, "glGetProgramiv", nullptr);
    Load(gl.DeleteProgram, "glDeleteProgram", nullptr);
    Load(gl.GetUniformLocation, "glGetUniformLocation", nullptr);
    Load(gl.Uniform1i, "glUniform1i", nullptr);
    Load(gl.Uniform2f, "glUniform2f", nullptr);
    Load(gl.BindFramebuffer, "glBindFramebuffer", nullptr);
    Load(gl.BindBuffer, "glBindBuffer", nullptr);
    Load(gl.BindSampler, "glBindSampler", nullptr);
    return gl;
}

// What one context has and what the GPU pass keeps in it between frames.
struct ContextPass {
    bool checked = false;
    bool shaders = false;       // OpenGL 2.0: the GPU pass can run
    bool tried = false;         // the program was built, or failed to
    bool gpu = false;           // ... and linked
    bool multisample = false;   // OpenGL 1.3's multisample states
    bool framebuffers = false;  // framebuffer objects: bindings to save
    bool srgb = false;          // GL_FRAMEBUFFER_SRGB: a switch to turn off
    bool pixelBuffers = false;  // pixel buffer objects: bindings to save
    bool samplers = false;      // sampler objects: bindings to save
    GLint units = 1;            // fixed-function texture units
    GLint clipPlanes = 0;
    GLuint program = 0;
    GLuint picture = 0;  // the back buffer's copy, sized to the drawable
    GLuint rampTexture = 0;
    GLint sizeUniform = -1;
    int width = 0, height = 0;  // of the copy's texture
    unsigned rampVersion = 0;   // the ramp the ramp texture holds
};

std::map<SDL_GLContext, ContextPass>& Contexts() {
    static auto* contexts = new std::map<SDL_GLContext, ContextPass>;
    return *contexts;
}

void CheckContext(const GLCalls& gl, ContextPass& c) {
    c.checked = true;
    int major = 0, minor = 0;
    const char* version = reinterpret_cast<const char*>(gl.GetString(GL_VERSION));
    if (!version || std::sscanf(version, "%d.%d", &major, &minor) != 2) return;
    const auto atLeast = [&](int wantMajor, int wantMinor) {
        return major > wantMajor || (major == wantMajor && minor >= wantMinor);
    };
    c.shaders = atLeast(2, 0);
    c.multisample = atLeast(1, 3);
    c.framebuffers = atLeast(3, 0) || SDL_GL_ExtensionSupported("GL_ARB_framebuffer_object");
    c.srgb = atLeast(3, 0) || SDL_GL_ExtensionSupported("GL_ARB_framebuffer_sRGB") ||
             SDL_GL_ExtensionSupported("GL_EXT_framebuffer_sRGB");
    c.pixelBuffers = atLeast(2, 1) || SDL_GL_ExtensionSupported("GL_ARB_pixel_buffer_object");
    c.samplers = atLeast(3, 3) || SDL_GL_ExtensionSupported("GL_ARB_sampler_objects");
    if (atLeast(1, 3)) gl.GetIntegerv(GL_MAX_TEXTURE_UNITS, &c.units);
    gl.GetIntegerv(GL_MAX_CLIP_PLANES, &c.clipPlanes);
}

// The ramp by channel, looked up at the centre of the level's texel.
constexpr const char* kVertexShader =
    "#version 110\n"
    "void main() { gl_Position = gl_Vertex; }\n";
constexpr const char* kFragmentShader =
    "#version 110\n"
    "uniform sampler2D picture;\n"
    "uniform sampler2D ramp;\n"
    "uniform vec2 size;\n"
    "void main() {\n"
    "    vec4 c = texture2D(picture, gl_FragCoord.xy / size);\n"
    "    vec3 at = (floor(c.rgb * 255.0 + 0.5) + 0.5) / 256.0;\n"
    "    gl_FragColor = vec4(texture2D(ramp, vec2(at.r, 0.5)).r, texture2D(ramp, vec2(at.g, 0.5)).g,\n"
    "                        texture2D(ramp, vec2(at.b, 0.5)).b, c.a);\n"
    "}\n";

GLuint Compile(const GLCalls& gl, GLenum type, const char* source) {
    const GLuint shader = gl.CreateShader(type);
    if (!shader) return 0;
    gl.ShaderSource(shader, 1, &source, nullptr);
    gl.CompileShader(shader);
    GLint ok = GL_FALSE;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) return shader;
    gl.DeleteShader(shader);
    return 0;
}

// Builds the program and the textures on the first pass in the context;
// the caller has saved the state. False leaves the context to the read-back.
bool MakeObjects(const GLCalls& gl, ContextPass& c) {
    const GLuint vertex = Compile(gl, GL_VERTEX_SHADER, kVertexShader);
    const GLuint fragment = Compile(gl, GL_FRAGMENT_SHADER, kFragmentShader);
    GLint linked = GL_FALSE;
    if (vertex && fragment) {
        c.program = gl.CreateProgram();
        gl.AttachShader(c.program, vertex);
        gl.AttachShader(c.program, fragment);
        gl.LinkProgram(c.program);
        gl.GetProgramiv(c.program, GL_LINK_STATUS, &linked);
    }
    if (vertex) gl.DeleteShader(vertex);  // kept alive by the program
    if (fragment) gl.DeleteShader(fragment);
    if (!linked) {
        if (c.program) gl.DeleteProgram(c.program);
        c.program = 0;
        return false;
    }
    gl.UseProgram(c.program);
    gl.Uniform1i(gl.GetUniformLocation(c.program, "picture"), 0);
    gl.Uniform1i(gl.GetUniformLocation(c.program, "ramp"), 1);
    c.sizeUniform = gl.GetUniformLocation(c.program, "size");
    GLuint textures[2] = {};
    gl.GenTextures(2, textures);
    c.picture = textures[0];
    c.rampTexture = textures[1];
    for (GLuint texture : textures) {
        gl.BindTexture(GL_TEXTURE_2D, texture);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    return true;
}

// The renderer's state, saved before a pass and put back after it: the
// program and the sampler, framebuffer and pixel buffer bindings by hand,
// the rest (switches, texture bindings and the active unit, pixel storage,
// matrices) through the attribute stacks.
class SavedState {
public:
    SavedState(const GLCalls& gl, const ContextPass& c) : gl_(gl), c_(c) {
        if (c.shaders) gl.GetIntegerv(GL_CURRENT_PROGRAM, &program_);
        if (c.samplers) {
            GLint activeTexture = GL_TEXTURE0;
            gl.GetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
            for (GLint unit = 0; unit < 2; ++unit) {
                gl.ActiveTexture(GL_TEXTURE0 + unit);
                gl.GetIntegerv(GL_SAMPLER_BINDING, &samplers_[unit]);
                gl.BindSampler(static_cast<GLuint>(unit), 0);
            }
            gl.ActiveTexture(static_cast<GLenum>(activeTexture));
        }
        // The picture is the window's: no framebuffer object is read or drawn.
        // Bound before the push, whose draw and read buffers are the bound framebuffer's.
        if (c.framebuffers) {
            gl.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer_);
            gl.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer_);
            gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        }
        if (c.pixelBuffers) {
            gl.GetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer_);
            gl.GetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpackBuffer_);
            gl.BindBuffer(GL_PIXEL_PACK_BUFFER, 0);
            gl.BindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        }
        gl.PushAttrib(GL_ALL_ATTRIB_BITS);
        gl.PushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    }

    ~SavedState() {
        const GLCalls& gl = gl_;
        gl.PopClientAttrib();
        gl.PopAttrib();
        if (c_.pixelBuffers) {
            gl.BindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(packBuffer_));
            gl.BindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(unpackBuffer_));
        }
        if (c_.framebuffers) {
            gl.BindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer_));
            gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer_));
        }
        if (c_.samplers) {
            for (GLint unit = 0; unit < 2; ++unit) {
                gl.BindSampler(static_cast<GLuint>(unit), static_cast<GLuint>(samplers_[unit]));
            }
        }
        if (c_.shaders) gl.UseProgram(static_cast<GLuint>(program_));
    }

    SavedState(const SavedState&) = delete;
    SavedState& operator=(const SavedState&) = delete;

private:
    const GLCalls& gl_;
    const ContextPass& c_;
    GLint program_ = 0;
    GLint samplers_[2] = {};
    GLint readFramebuffer_ = 0, drawFramebuffer_ = 0;
    GLint packBuffer_ = 0, unpackBuffer_ = 0;
};

// Whatever the renderer left set must not change the redraw: every
// per-fragment operation off, the whole window drawn, the back buffer read.
void PlainDrawing(const GLCalls& gl, const ContextPass& c, int width, int height) {
    for (GLenum state : {GL_LIGHTING, GL_FOG, GL_BLEND, GL_DEPTH_TEST, GL_ALPHA_TEST, GL_STENCIL_TEST,
                         GL_SCISSOR_TEST, GL_COLOR_LOGIC_OP, GL_DITHER, GL_CULL_FACE, GL_POLYGON_STIPPLE}) {
        gl.Disable(state);
    }
    if (c.multisample) {
        for (GLenum state : {GL_MULTISAMPLE, GL_SAMPLE_ALPHA_TO_COVERAGE, GL_SAMPLE_COVERAGE}) gl.Disable(state);
    }
    if (c.srgb) gl.Disable(GL_FRAMEBUFFER_SRGB);
    for (GLint plane = 0; plane < c.clipPlanes; ++plane) gl.Disable(GL_CLIP_PLANE0 + plane);
    gl.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.Viewport(0, 0, width, height);
    gl.PixelTransferi(GL_MAP_COLOR, GL_FALSE);
    for (GLenum store : {GL_PACK_ALIGNMENT, GL_UNPACK_ALIGNMENT}) gl.PixelStorei(store, 4);
    for (GLenum store : {GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS, GL_PACK_SKIP_PIXELS, GL_UNPACK_ROW_LENGTH,
                         GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS, GL_PACK_SWAP_BYTES, GL_UNPACK_SWAP_BYTES,
                         GL_PACK_LSB_FIRST, GL_UNPACK_LSB_FIRST}) {
        gl.PixelStorei(store, 0);
    }
    gl.ReadBuffer(GL_BACK);
    gl.DrawBuffer(GL_BACK);
}

void GpuPass(const GLCalls& gl, ContextPass& c, const PresentationRamp& ramp, int width, int height) {
    gl.ActiveTexture(GL_TEXTURE1);
    gl.BindTexture(GL_TEXTURE_2D, c.rampTexture);
    if (c.rampVersion != ramp.version) {
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 256, 1, GL_RGBA, GL_UNSIGNED_BYTE, ramp.texels);
        c.rampVersion = ramp.version;
    }
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, c.picture);
    if (c.width != width || c.height != height) {
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        c.width = width;
        c.height = height;
    }
    gl.CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width, height);
    gl.UseProgram(c.program);
    gl.Uniform2f(c.sizeUniform, static_cast<GLfloat>(width), static_cast<GLfloat>(height));
    // One triangle over the whole window; the vertex shader leaves the matrices alone.
    gl.Begin(GL_TRIANGLES);
    gl.Vertex2f(-1.0f, -1.0f);
    gl.Vertex2f(3.0f, -1.0f);
    gl.Vertex2f(-1.0f, 3.0f);
    gl.End();
}

void ReadBackPass(const GLCalls& gl, const ContextPass& c, const PresentationRamp& ramp, int width, int height) {
    static std::vector<Uint8> pixels;  // kept between frames: one allocation per size
    pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    if (c.shaders) gl.UseProgram(0);
    for (GLint unit = 0; unit < std::max(c.units, 1); ++unit) {
        if (c.units > 1) gl.ActiveTexture(GL_TEXTURE0 + unit);
        for (GLenum target : {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP}) {
            gl.Disable(target);
        }
    }
    if (c.units > 1) gl.ActiveTexture(GL_TEXTURE0);
    gl.MatrixMode(GL_PROJECTION);
    gl.PushMatrix();
    gl.LoadIdentity();
    gl.MatrixMode(GL_MODELVIEW);
    gl.PushMatrix();
    gl.LoadIdentity();
    gl.PixelZoom(1.0f, 1.0f);
    gl.ReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        // B, G, R, A in memory.
        pixels[i] = ramp.texels[pixels[i] * 4 + 2];
        pixels[i + 1] = ramp.texels[pixels[i + 1] * 4 + 1];
        pixels[i + 2] = ramp.texels[pixels[i + 2] * 4];
    }
    gl.RasterPos2f(-1.0f, -1.0f);
    gl.DrawPixels(width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
    gl.MatrixMode(GL_PROJECTION);
    gl.PopMatrix();
    gl.MatrixMode(GL_MODELVIEW);
    gl.PopMatrix();
}

}  // namespace

bool GetPresentationRamp(Uint16* table) {
    const PresentationRamp& ramp = Ramp();
    if (!ramp.active) return false;
    std::copy(ramp.table, ramp.table + GAMMA_TABLE_SIZE, table);
    return true;
}

void SetPresentationRamp(const Uint16* table) {
    PresentationRamp& ramp = Ramp();
    ramp.active = table && !IsIdentity(table);
    ramp.visible = false;
    if (!ramp.active) return;
    ++ramp.version;
    std::copy(table, table + GAMMA_TABLE_SIZE, ramp.table);
    for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < 256; ++i) {
            // A display takes the high byte of each entry.
            const int level = table[c * 256 + i] >> 8;
            ramp.texels[i * 4 + c] = static_cast<Uint8>(level);
            // One level off the identity (the default brightness, i x 255) is not worth a redraw.
            if (level < i - 1 || level > i + 1) ramp.visible = true;
        }
    }
    for (int i = 0; i < 256; ++i) ramp.texels[i * 4 + 3] = 255;
}

void ApplyPresentationRamp(SDL_Window* window) {
    PresentationRamp& ramp = Ramp();
    ramp.last = "none";
    if (!ramp.visible) return;
    const GLCalls& gl = GL();
    SDL_GLContext context = SDL_GL_GetCurrentContext();
    if (!gl.usable || !context) return;
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(window, &width, &height);
    if (width <= 0 || height <= 0) return;

    ContextPass& c = Contexts()[context];
    if (!c.checked) CheckContext(gl, c);
    const SavedState saved(gl, c);
    PlainDrawing(gl, c, width, height);
    // A driver that cannot build the program keeps to the read-back.
    if (c.shaders && !c.tried && ramp.pass == RampPass::Automatic) {
        c.tried = true;
        c.gpu = MakeObjects(gl, c);
    }
    if (c.gpu && ramp.pass == RampPass::Automatic) {
        GpuPass(gl, c, ramp, width, height);
        ramp.last = "gpu";
    } else {
        ReadBackPass(gl, c, ramp, width, height);
        ramp.last = "read-back";
    }
}

void ForgetPresentationContext(SDL_GLContext context) { Contexts().erase(context); }

void SetRampPassForTesting(RampPass pass) { Ramp().pass = pass; }

const char* LastRampPassForTesting() { return Ramp().last; }

int RampContextsForTesting() { return static_cast<int>(Contexts().size()); }

}  // namespace platform_detail
