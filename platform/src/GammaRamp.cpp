// The screen's gamma ramp where the display refuses one (Xvfb, most
// compositors): the ramp is kept here and applied to each picture as it is
// presented, so the setting still shows and the desktop's own ramp is never
// touched. The picture is read back, mapped and drawn again (a copy through
// OpenGL's colour maps is not dependable across drivers).
#include "GammaRamp.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <vector>

namespace platform_detail {

namespace {

using ByteTable = Uint8[256];

struct PresentationRamp {
    bool active = false;   // false: the identity ramp
    bool visible = false;  // some pixel changes by more than one level
    Uint16 table[GAMMA_TABLE_SIZE] = {};
    ByteTable maps[3];  // by channel: red, green, blue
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
    void(APIENTRY* PixelTransferi)(GLenum, GLint);
    void(APIENTRY* PixelStorei)(GLenum, GLint);
    void(APIENTRY* PushClientAttrib)(GLbitfield);
    void(APIENTRY* PopClientAttrib)();
    void(APIENTRY* RasterPos2f)(GLfloat, GLfloat);
    void(APIENTRY* ReadPixels)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*);
    void(APIENTRY* DrawPixels)(GLsizei, GLsizei, GLenum, GLenum, const void*);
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
    Load(gl.PixelTransferi, "glPixelTransferi", &all);
    Load(gl.PixelStorei, "glPixelStorei", &all);
    Load(gl.PushClientAttrib, "glPushClientAttrib", &all);
    Load(gl.PopClientAttrib, "glPopClientAttrib", &all);
    Load(gl.RasterPos2f, "glRasterPos2f", &all);
    Load(gl.ReadPixels, "glReadPixels", &all);
    Load(gl.DrawPixels, "glDrawPixels", &all);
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
    ramp.visible = false;
    if (!ramp.active) return;
    std::copy(table, table + GAMMA_TABLE_SIZE, ramp.table);
    for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < 256; ++i) {
            // A display takes the high byte of each entry.
            const int level = table[c * 256 + i] >> 8;
            ramp.maps[c][i] = static_cast<Uint8>(level);
            // One level off the identity (the default brightness, i x 255) is not worth a redraw.
            if (level < i - 1 || level > i + 1) ramp.visible = true;
        }
    }
}

void ApplyPresentationRamp(SDL_Window* window) {
    const PresentationRamp& ramp = Ramp();
    if (!ramp.visible) return;
    const GLCalls& gl = GL();
    if (!gl.usable) return;
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(window, &width, &height);
    if (width <= 0 || height <= 0) return;

    static std::vector<Uint8> pixels;  // kept between frames: one allocation per size
    pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);

    // Whatever the renderer left set must neither change the redraw nor be changed by it.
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
                         GL_SCISSOR_TEST, GL_COLOR_LOGIC_OP, GL_DITHER}) {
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
    gl.PixelTransferi(GL_MAP_COLOR, GL_FALSE);
    gl.PushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    for (GLenum store : {GL_PACK_ALIGNMENT, GL_UNPACK_ALIGNMENT}) gl.PixelStorei(store, 4);
    for (GLenum store : {GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS, GL_PACK_SKIP_PIXELS, GL_UNPACK_ROW_LENGTH,
                         GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS, GL_PACK_SWAP_BYTES, GL_UNPACK_SWAP_BYTES}) {
        gl.PixelStorei(store, 0);
    }
    gl.ReadBuffer(GL_BACK);
    gl.DrawBuffer(GL_BACK);
    gl.ReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        // B, G, R, A in memory.
        pixels[i] = ramp.maps[2][pixels[i]];
        pixels[i + 1] = ramp.maps[1][pixels[i + 1]];
        pixels[i + 2] = ramp.maps[0][pixels[i + 2]];
    }
    gl.RasterPos2f(-1.0f, -1.0f);
    gl.DrawPixels(width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
    gl.PopClientAttrib();
    gl.MatrixMode(GL_PROJECTION);
    gl.PopMatrix();
    gl.MatrixMode(GL_MODELVIEW);
    gl.PopMatrix();
    gl.PopAttrib();
    if (gl.ActiveTexture) gl.ActiveTexture(static_cast<GLenum>(activeTexture));
    if (program) gl.UseProgram(static_cast<GLuint>(program));
}

}  // namespace platform_detail
