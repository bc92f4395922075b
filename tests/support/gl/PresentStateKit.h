/*
 * Checks that presenting through a non-default gamma ramp leaves the OpenGL state a game set
 * exactly as it was. LeftState owns the objects it binds: a program, two framebuffers, two
 * buffers, three textures and two samplers. Set moves a broad list of states to unusual values,
 * Clear returns them to defaults, and Read snapshots them by name. The check function presents
 * once with the GPU mapping and once with the read-back. Each time it compares the snapshot taken
 * before present with the one taken after, then checks the mapped colour of the centre pixel.
 */
#pragma once
// What a renderer may leave set in its context when it presents a picture
// through a brightness other than the default: each state at a value of its
// own, which the brightness pass must not follow when it maps the picture and
// must leave as it found it, under both of its ways of mapping.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "GLTestKit.h"
#include "platform/Gdi.h"

namespace glkit {

// Every state by name, as numbers.
using StateValues = std::map<std::string, std::vector<double>>;

class LeftState {
public:
    // The viewport and scissor box are captured here, so LeftState must be built while the test's
    // own values are in effect. Clear restores these rather than any fixed size.
    LeftState() {
        glGetIntegerv(GL_VIEWPORT, viewport_);
        glGetIntegerv(GL_SCISSOR_BOX, scissor_);
        program_ = glCreateProgram();
        const char* vertex = "#version 110\nvoid main() { gl_Position = gl_Vertex; }\n";
        const char* fragment = "#version 110\nvoid main() { gl_FragColor = vec4(1.0); }\n";
        // Each shader is deleted right after it is attached; the program alone then keeps it
        // alive.
        for (const auto& [type, source] : {std::pair{GL_VERTEX_SHADER, vertex}, {GL_FRAGMENT_SHADER, fragment}}) {
            const GLuint shader = glCreateShader(type);
            glShaderSource(shader, 1, &source, nullptr);
            glCompileShader(shader);
            glAttachShader(program_, shader);
            glDeleteShader(shader);
        }
        glLinkProgram(program_);
        glGenFramebuffers(2, framebuffers_);
        glGenBuffers(2, buffers_);
        glGenTextures(3, textures_);
        glGenSamplers(2, samplers_);
    }

    ~LeftState() {
        // Clear unbinds everything first, so none of the objects deleted next is still bound.
        Clear();
        glDeleteSamplers(2, samplers_);
        glDeleteTextures(3, textures_);
        glDeleteBuffers(2, buffers_);
        glDeleteFramebuffers(2, framebuffers_);
        glDeleteProgram(program_);
    }

    LeftState(const LeftState&) = delete;
    LeftState& operator=(const LeftState&) = delete;

    // Each state at a value that neither OpenGL's default nor the pass gives
    // it; the switches and tests such that, followed, they would spoil the
    // mapped picture.
    void Set() const {
        glUseProgram(program_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers_[0]);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers_[1]);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, buffers_[0]);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffers_[1]);
        // Each pixel-store parameter takes its Set value from kStores; for example, pack alignment
        // becomes 1 where the initial value is 4.
        for (const Store& s : kStores) glPixelStorei(s.name, s.set);
        // GL_NEVER tests, a colour mask of green only, blending that keeps the destination and
        // culling of both faces would each leave the pixel unchanged if the pass obeyed them.
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_NEVER);
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(GL_NEVER, 0, 0xFF);
        glColorMask(GL_FALSE, GL_TRUE, GL_FALSE, GL_FALSE);
        glEnable(GL_FRAMEBUFFER_SRGB);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ZERO, GL_ONE);
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_NEVER, 0.0f);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT_AND_BACK);
        glEnable(GL_SCISSOR_TEST);
        // The 1 by 1 scissor box and the 3 by 4 viewport at (1, 2) would confine a pass that
        // followed them to a corner. That is far from the centre pixel, (32, 24), that the test
        // reads.
        glScissor(0, 0, 1, 1);
        glViewport(1, 2, 3, 4);
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        glEnable(GL_LIGHTING);
        glEnable(GL_FOG);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0.0, 2.0, 0.0, 4.0, -1.0, 1.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(5.0f, 6.0f, 7.0f);
        // The matrix mode stays at GL_TEXTURE after Set, and Read compares the mode too.
        glMatrixMode(GL_TEXTURE);
        // Units 0 to 2 each get their own texture enabled, but samplers are bound on units 0 and 1
        // only. Read checks exactly the same units.
        for (int unit = 0; unit < 3; ++unit) {
            glActiveTexture(GL_TEXTURE0 + unit);
            glBindTexture(GL_TEXTURE_2D, textures_[unit]);
            glEnable(GL_TEXTURE_2D);
            if (unit < 2) glBindSampler(unit, samplers_[unit]);
        }
    }

    // OpenGL's defaults again, the test's viewport and scissor box kept.
    void Clear() const {
        glUseProgram(0);
        // Binding to GL_FRAMEBUFFER resets the draw and read bindings in one call.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        for (const Store& s : kStores) glPixelStorei(s.name, s.initial);
        for (GLenum state : {GL_DEPTH_TEST, GL_STENCIL_TEST, GL_FRAMEBUFFER_SRGB, GL_BLEND, GL_ALPHA_TEST, GL_CULL_FACE,
                             GL_SCISSOR_TEST, GL_LIGHTING, GL_FOG}) {
            glDisable(state);
        }
        glDepthFunc(GL_LESS);
        glStencilFunc(GL_ALWAYS, 0, 0xFF);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glBlendFunc(GL_ONE, GL_ZERO);
        glAlphaFunc(GL_ALWAYS, 0.0f);
        glCullFace(GL_BACK);
        glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
        glScissor(scissor_[0], scissor_[1], scissor_[2], scissor_[3]);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        for (int unit = 0; unit < 3; ++unit) {
            glActiveTexture(GL_TEXTURE0 + unit);
            glBindTexture(GL_TEXTURE_2D, 0);
            glDisable(GL_TEXTURE_2D);
            if (unit < 2) glBindSampler(unit, 0);
        }
        // Unit 0 is made active before the matrix loop, so the texture matrix that gets reset is
        // unit 0's. The loop ends in GL_MODELVIEW, the default mode.
        glActiveTexture(GL_TEXTURE0);
        for (GLenum mode : {GL_TEXTURE, GL_PROJECTION, GL_MODELVIEW}) {
            glMatrixMode(mode);
            glLoadIdentity();
        }
    }

    static StateValues Read() {
        StateValues v;
        // Both lambdas read into a 16-entry array, enough for the largest query here (a matrix),
        // and keep only count values.
        auto ints = [](GLenum name, int count) {
            GLint got[16] = {};
            glGetIntegerv(name, got);
            return std::vector<double>(got, got + count);
        };
        auto floats = [](GLenum name, int count) {
            GLfloat got[16] = {};
            glGetFloatv(name, got);
            return std::vector<double>(got, got + count);
        };
        auto on = [](GLenum state) { return std::vector<double>{glIsEnabled(state) ? 1.0 : 0.0}; };
        v["program"] = ints(GL_CURRENT_PROGRAM, 1);
        v["draw framebuffer"] = ints(GL_DRAW_FRAMEBUFFER_BINDING, 1);
        v["read framebuffer"] = ints(GL_READ_FRAMEBUFFER_BINDING, 1);
        v["pack buffer"] = ints(GL_PIXEL_PACK_BUFFER_BINDING, 1);
        v["unpack buffer"] = ints(GL_PIXEL_UNPACK_BUFFER_BINDING, 1);
        for (const Store& s : kStores) v[s.label] = ints(s.name, 1);
        v["depth test"] = on(GL_DEPTH_TEST);
        v["depth function"] = ints(GL_DEPTH_FUNC, 1);
        v["stencil test"] = on(GL_STENCIL_TEST);
        v["stencil function"] = ints(GL_STENCIL_FUNC, 1);
        // The colour mask reads four values; after Set they are 0, 1, 0, 0.
        v["colour mask"] = ints(GL_COLOR_WRITEMASK, 4);
        v["framebuffer sRGB"] = on(GL_FRAMEBUFFER_SRGB);
        v["blend"] = on(GL_BLEND);
        // Only the RGB source and destination factors are recorded. glBlendFunc gives the alpha
        // factors the same values.
        v["blend factors"] = {ints(GL_BLEND_SRC_RGB, 1)[0], ints(GL_BLEND_DST_RGB, 1)[0]};
        v["alpha test"] = on(GL_ALPHA_TEST);
        v["alpha function"] = ints(GL_ALPHA_TEST_FUNC, 1);
        v["cull face"] = on(GL_CULL_FACE);
        v["culled faces"] = ints(GL_CULL_FACE_MODE, 1);
        v["scissor test"] = on(GL_SCISSOR_TEST);
        v["scissor box"] = ints(GL_SCISSOR_BOX, 4);
        v["viewport"] = ints(GL_VIEWPORT, 4);
        v["polygon mode"] = ints(GL_POLYGON_MODE, 2);
        v["lighting"] = on(GL_LIGHTING);
        v["fog"] = on(GL_FOG);
        v["matrix mode"] = ints(GL_MATRIX_MODE, 1);
        v["projection matrix"] = floats(GL_PROJECTION_MATRIX, 16);
        v["modelview matrix"] = floats(GL_MODELVIEW_MATRIX, 16);
        v["active texture"] = ints(GL_ACTIVE_TEXTURE, 1);
        // The active unit is recorded before the loop changes it and restored at the end. The
        // snapshot therefore holds the unit as found, and reading changes nothing.
        const auto active = static_cast<GLenum>(v["active texture"][0]);
        for (int unit = 0; unit < 3; ++unit) {
            glActiveTexture(GL_TEXTURE0 + unit);
            const std::string on_unit = " on unit " + std::to_string(unit);
            v["texture" + on_unit] = ints(GL_TEXTURE_BINDING_2D, 1);
            v["2D texturing" + on_unit] = on(GL_TEXTURE_2D);
            if (unit < 2) v["sampler" + on_unit] = ints(GL_SAMPLER_BINDING, 1);
        }
        glActiveTexture(active);
        return v;
    }

private:
    struct Store {
        const char* label;
        GLenum name;
        GLint initial, set;
    };
    // Each entry pairs a pixel-store parameter with its OpenGL initial value, which Clear
    // restores, and a different value that Set applies. Read files the current value under the
    // label.
    static constexpr Store kStores[] = {
        {"pack alignment", GL_PACK_ALIGNMENT, 4, 1},        {"unpack alignment", GL_UNPACK_ALIGNMENT, 4, 2},
        {"pack row length", GL_PACK_ROW_LENGTH, 0, 7},      {"unpack row length", GL_UNPACK_ROW_LENGTH, 0, 9},
        {"pack skip rows", GL_PACK_SKIP_ROWS, 0, 1},        {"unpack skip rows", GL_UNPACK_SKIP_ROWS, 0, 3},
        {"pack skip pixels", GL_PACK_SKIP_PIXELS, 0, 2},    {"unpack skip pixels", GL_UNPACK_SKIP_PIXELS, 0, 4},
        {"pack swap bytes", GL_PACK_SWAP_BYTES, 0, 1},      {"unpack swap bytes", GL_UNPACK_SWAP_BYTES, 0, 1},
        {"pack LSB first", GL_PACK_LSB_FIRST, 0, 1},        {"unpack LSB first", GL_UNPACK_LSB_FIRST, 0, 1},
    };

    GLint viewport_[4] = {}, scissor_[4] = {};
    GLuint program_ = 0;
    GLuint framebuffers_[2] = {}, buffers_[2] = {}, textures_[3] = {}, samplers_[2] = {};
};

// Presents a picture through a ramp of a different curve on each channel,
// with every state of LeftState set, by the GPU and by the read-back: the
// picture carries the ramp and every state is what it was. The picture is
// read from the back buffer, which the pass draws into and Mesa's swap leaves
// as it was (a hidden window's front buffer reads black). `setRamp` hands the
// renderer the ramp as its game would; `present` presents through the renderer.
inline void ExpectTheRampPassLeavesTheStateAsFound(const std::function<void(const WORD*)>& setRamp,
                                                   const std::function<bool()>& present) {
    WORD ramp[3][256];
    WORD identity[3][256];
    // The identity ramp scales by 257, so input 255 maps to 65535, full output.
    for (int i = 0; i < 256; ++i) {
        ramp[0][i] = static_cast<WORD>(i * 128);                    // red: half
        ramp[1][i] = static_cast<WORD>(65535 - i * 257);            // green: inverted
        ramp[2][i] = static_cast<WORD>(i < 128 ? i * 512 : 65535);  // blue: doubled
        identity[0][i] = identity[1][i] = identity[2][i] = static_cast<WORD>(i * 257);
    }
    // One LeftState serves both passes. Its constructor reads the viewport and scissor box of the
    // current context as they stand here.
    const LeftState left;
    // The GPU pass runs first, then the read-back. Each runs under SCOPED_TRACE, so a failure
    // names its pass.
    for (const bool readBack : {false, true}) {
        const char* pass = readBack ? "read-back" : "gpu";
        SCOPED_TRACE(pass);
        SetGammaReadBackForTesting(readBack);
        // The ramp is handed over again in each pass, after the mapping has been chosen.
        setRamp(&ramp[0][0]);
        // Clearing with the states at their defaults fills the whole back buffer with the known
        // colour before Set can mask or scissor anything.
        left.Clear();
        glClearColor(0.5f, 1.0f, 0.25f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        // found is the default snapshot. Each entry of set must differ from it, which shows the
        // test really moved every state, so a pass that reset a state to its default would be
        // caught.
        const StateValues found = LeftState::Read();
        left.Set();
        const StateValues set = LeftState::Read();
        for (const auto& [name, value] : set) EXPECT_NE(value, found.at(name)) << name << " is set by the test";
        ASSERT_TRUE(present());
        // The pass must name the mapping that was chosen, so a present that used the other mapping
        // fails.
        EXPECT_STREQ(LastGammaPassForTesting(), pass);
        const StateValues after = LeftState::Read();
        // The comparison goes name by name against set, so any state the pass changed and did not
        // restore is reported by name.
        for (const auto& [name, value] : set) EXPECT_EQ(after.at(name), value) << name;
        // glGetError is checked after the present and the reads, so an error raised by any of them
        // shows up here.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

        // The states are cleared before the pixel is read because Set bound a read framebuffer and
        // a pack buffer, and either would redirect glReadPixels.
        left.Clear();
        // The clear colour 0.5, 1.0, 0.25 is stored as about 128, 255, 64. Red gives 128*128 =
        // 16384 of 65535, about 64. Green gives 65535 - 255*257 = 0. Blue gives 64*512 = 32768,
        // about 128. Each is allowed to be off by 1.
        const u32 shown = ReadPixel(kWidth / 2, kHeight / 2);
        // 128, 255, 64 through the three curves.
        EXPECT_NEAR(int(shown >> 16 & 0xFF), 64, 1) << std::hex << shown;
        EXPECT_NEAR(int(shown >> 8 & 0xFF), 0, 1) << std::hex << shown;
        EXPECT_NEAR(int(shown & 0xFF), 128, 1) << std::hex << shown;
    }
    // After both passes, the GPU mapping is chosen again and the identity ramp is handed over, so
    // later tests start at the default brightness.
    SetGammaReadBackForTesting(false);
    setRamp(&identity[0][0]);
}

}  // namespace glkit
