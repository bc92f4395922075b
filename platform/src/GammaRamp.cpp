// The screen's gamma ramp where the display refuses one (Xvfb, most
// compositors): the ramp is kept here and applied to each picture as it is
// presented, so the setting still shows and the desktop's own ramp is never
// touched. The map runs inside OpenGL as a pixel copy through colour maps.
#include "GammaRamp.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>

namespace platform_detail {

namespace {

struct PresentationRamp {
    bool active = false;  // false: the identity ramp, nothing to do
    Uint16 table[GAMMA_TABLE_SIZE] = {};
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

// The fixed-function calls of the copy, looked up once.
struct GLCalls {
    bool loaded = false;
    bool usable = false;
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
    void(APIENTRY* PixelMapfv)(GLenum, GLsizei, const GLfloat*);
    void(APIENTRY* PixelTransferi)(GLenum, GLint);
    void(APIENTRY* RasterPos2f)(GLfloat, GLfloat);
    void(APIENTRY* CopyPixels)(GLint, GLint, GLsizei, GLsizei, GLenum);
    void(APIENTRY* GetIntegerv)(GLenum, GLint*);
    // Optional: present from OpenGL 1.3 and 2.0 on.
    void(APIENTRY* ActiveTexture)(GLenum);
    void(APIENTRY* UseProgram)(GLuint);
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
    Load(gl.PixelMapfv, "glPixelMapfv", &all);
    Load(gl.PixelTransferi, "glPixelTransferi", &all);
    Load(gl.RasterPos2f, "glRasterPos2f", &all);
    Load(gl.CopyPixels, "glCopyPixels", &all);
    Load(gl.GetIntegerv, "glGetIntegerv", &all);
    Load(gl.ActiveTexture, "glActiveTexture", nullptr);
    Load(gl.UseProgram, "glUseProgram", nullptr);
    gl.usable = all;
    return gl;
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
    if (ramp.active) std::copy(table, table + GAMMA_TABLE_SIZE, ramp.table);
}

void ApplyPresentationRamp(SDL_Window* window) {
    const PresentationRamp& ramp = Ramp();
    if (!ramp.active) return;
    const GLCalls& gl = GL();
    if (!gl.usable) return;
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(window, &width, &height);
    if (width <= 0 || height <= 0) return;

    GLfloat maps[3][256];
    for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < 256; ++i) maps[c][i] = ramp.table[c * 256 + i] / 65535.0f;
    }
    const GLfloat alpha[2] = {0.0f, 1.0f};  // the default alpha map would make every pixel clear

    // Whatever the renderer left set must neither change the copy nor be changed by it.
    GLint program = 0, activeTexture = GL_TEXTURE0, units = 1;
    if (gl.UseProgram) {
        gl.GetIntegerv(GL_CURRENT_PROGRAM, &program);
        if (program) gl.UseProgram(0);
    }
    gl.PushAttrib(GL_ALL_ATTRIB_BITS);
    if (gl.ActiveTexture) {
        gl.GetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
        gl.GetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    }
    for (GLint unit = 0; unit < std::max(units, 1); ++unit) {
        if (gl.ActiveTexture) gl.ActiveTexture(GL_TEXTURE0 + unit);
        for (GLenum target : {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP}) {
            gl.Disable(target);
        }
    }
    if (gl.ActiveTexture) gl.ActiveTexture(GL_TEXTURE0);
    for (GLenum state : {GL_LIGHTING, GL_FOG, GL_BLEND, GL_DEPTH_TEST, GL_ALPHA_TEST, GL_STENCIL_TEST,
                         GL_SCISSOR_TEST, GL_COLOR_LOGIC_OP, GL_DITHER, GL_FRAGMENT_PROGRAM_ARB}) {
        gl.Disable(state);
    }
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.Viewport(0, 0, width, height);
    gl.MatrixMode(GL_PROJECTION);
    gl.PushMatrix();
    gl.LoadIdentity();
    gl.MatrixMode(GL_MODELVIEW);
    gl.PushMatrix();
    gl.LoadIdentity();
    gl.PixelZoom(1.0f, 1.0f);
    gl.ReadBuffer(GL_BACK);
    gl.DrawBuffer(GL_BACK);
    gl.PixelMapfv(GL_PIXEL_MAP_R_TO_R, 256, maps[0]);
    gl.PixelMapfv(GL_PIXEL_MAP_G_TO_G, 256, maps[1]);
    gl.PixelMapfv(GL_PIXEL_MAP_B_TO_B, 256, maps[2]);
    gl.PixelMapfv(GL_PIXEL_MAP_A_TO_A, 2, alpha);
    gl.PixelTransferi(GL_MAP_COLOR, GL_TRUE);
    gl.RasterPos2f(-1.0f, -1.0f);
    gl.CopyPixels(0, 0, width, height, GL_COLOR);
    gl.MatrixMode(GL_PROJECTION);
    gl.PopMatrix();
    gl.MatrixMode(GL_MODELVIEW);
    gl.PopMatrix();
    gl.PopAttrib();
    if (gl.ActiveTexture) gl.ActiveTexture(static_cast<GLenum>(activeTexture));
    if (program) gl.UseProgram(static_cast<GLuint>(program));
}

}  // namespace platform_detail
