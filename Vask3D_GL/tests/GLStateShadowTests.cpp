// The renderer's shadow of the OpenGL state: a repeated draw calls OpenGL for
// its transform and its draw alone, and every place where the context may
// change, or others set state in it, makes the next draw set its state again.
#include <vector>

#include "GLDrawKit.h"
#include "Vask3D_GL/3DTextureGL.h"

using namespace glkit;

namespace {

constexpr u32 kClearColour = 0xFF183848;
constexpr u32 kTextureNearest = 0x1 | 0x8;
constexpr u32 kTextureReplace = 0x100;
constexpr f32 kMoved[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 1, 0, 1};

class GLStateShadow : public GLDrawTest {
protected:
    // A one-colour texture of 2 x 2 texels.
    C3DTextureGL* Texture(u32 argb) {
        auto* t = static_cast<C3DTextureGL*>(engine->CreateTexture(CREATE_ONE_LEVEL, kTextureNearest | kTextureReplace));
        const u8 texel[3] = {static_cast<u8>(argb >> 16), static_cast<u8>(argb >> 8), static_cast<u8>(argb)};
        std::vector<u8> pixels;
        for (int i = 0; i < 4; ++i) pixels.insert(pixels.end(), texel, texel + 3);
        EXPECT_NE(t, nullptr);
        if (t) {
            EXPECT_EQ(t->CreateFromRaw(2, 2, 24, pixels.data(), u"t"), ERR_OK);
        }
        return t;
    }

    // A full-screen textured quad.
    C3DObject* TexturedScreen(C3DTexture* t) {
        C3DObject* o = engine->CreateObject(OBJECT_SCREEN, RENDER_STATE_BLOCK | RENDER_TEXTURE);
        EXPECT_NE(o, nullptr);
        if (!o) return nullptr;
        ScreenQuad(o, 0, 0, kWidth, kHeight, 0xFFFFFFFF);
        o->SetTextureAll(t, 0);
        return o;
    }

    static unsigned long CallsOf(C3DObject* o) {
        const unsigned long start = GLCallCountGL();
        o->Render();
        return GLCallCountGL() - start;
    }

public:
    // The places where the context may change or be used by others.
    void NewFrame() { EXPECT_EQ(engine->BeginScene(), ERR_OK); }

    void ResetDevice() {
        EXPECT_EQ(engine->CloseDisplay(0), ERR_OK);
        EXPECT_EQ(engine->SetDisplayMode(window, kWidth, kHeight, 0, 32, 0), ERR_OK);
        EXPECT_EQ(engine->BeginScene(), ERR_OK);
    }

    void RecreateWindow() {
        EXPECT_EQ(engine->CloseDisplay(1), ERR_OK);
        DestroyWindow(window);
        window = NewWindow();
        EXPECT_EQ(engine->SetDisplayMode(window, kWidth, kHeight, 0, 32, 1), ERR_OK);
        EXPECT_EQ(engine->BeginScene(), ERR_OK);
    }

    void SetStateBehindTheRenderersBack() {
        engine->ForgetState();
        glDisable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, 0);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT_AND_BACK);
        glDisable(GL_DEPTH_TEST);
    }
};

// The second draw is the object's transform (push, its matrix, pop) and the draw alone.
TEST_F(GLStateShadow, TheSecondDrawOfAnObjectSetsNoState) {
    C3DTextureGL* texture = Texture(0xFFFF0000);
    ASSERT_NE(texture, nullptr);
    constexpr unsigned long kTransformAndDraw = 4;
    const struct Row {
        const char* label;
        u32 kind;
        u32 flags;
        bool textured;
    } rows[] = {
        {"plain screen quad", OBJECT_SCREEN, RENDER_STATE_BLOCK, false},
        // The texture's own blending replaces the object's.
        {"textured, blended screen quad", OBJECT_SCREEN, RENDER_STATE_BLOCK | RENDER_ALPHA | RENDER_TEXTURE, true},
        {"depth-tested, lit world quad", OBJECT_NORMAL,
         RENDER_STATE_BLOCK | RENDER_DEPTH_TEST | RENDER_DEPTH_WRITE | RENDER_LIGHTING | RENDER_LIGHTS, false},
        {"stage textures", OBJECT_MULTITEXTURES, RENDER_STATE_BLOCK | RENDER_MULTITEXTURE, true},
        // From client arrays: their pointers are kept as well.
        {"dynamic screen quad", OBJECT_SCREEN | OBJECT_DYNAMIC, RENDER_STATE_BLOCK | RENDER_TEXTURE, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        C3DObject* o = engine->CreateObject(r.kind, r.flags);
        ASSERT_NE(o, nullptr);
        if (r.kind & OBJECT_SCREEN) {
            ScreenQuad(o, 0, 0, 20, 20, 0xFFFFFFFF);
            o->SetMatrix(kMoved);
        } else {
            WorldQuad(o, -1, -1, 0, 0, 2, 0xFFFFFFFF);
        }
        if (r.textured) o->SetTextureAll(texture, 0);
        EXPECT_GT(CallsOf(o), kTransformAndDraw);
        EXPECT_EQ(CallsOf(o), kTransformAndDraw) << "the second draw sets state";
        EXPECT_EQ(engine->DestroyObject(o), ERR_OK);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    engine->DestroyTexture(texture, 1);
}

// Each place where the context may have changed or been used by others: the
// draw after it sets its state again, as the first draw did, and draws right.
TEST_F(GLStateShadow, ContextChangesMakeTheNextDrawSetItsStateAgain) {
    C3DTextureGL* red = Texture(0xFFFF0000);
    ASSERT_NE(red, nullptr);
    C3DObject* o = TexturedScreen(red);
    ASSERT_NE(o, nullptr);
    o->Render();
    const unsigned long repeated = CallsOf(o);
    const struct Row {
        const char* label;
        void (GLStateShadow::*change)();
    } rows[] = {
        {"a new frame (captures and the presentation draw between frames)", &GLStateShadow::NewFrame},
        {"a device reset", &GLStateShadow::ResetDevice},
        {"a new window (full screen and back)", &GLStateShadow::RecreateWindow},
        {"state set by others, the context handed over first", &GLStateShadow::SetStateBehindTheRenderersBack},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        engine->ClearAll();
        (this->*r.change)();
        EXPECT_GT(CallsOf(o), repeated + 4) << "the state is set again";
        EXPECT_TRUE(NearColour(PixelAt(20, 20), 0xFFFF0000));
        EXPECT_EQ(CallsOf(o), repeated) << "and known again";
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A copy of the frame binds its texture: the next draw binds its own again.
TEST_F(GLStateShadow, FrameCopiesLeaveNoStaleBinding) {
    C3DTextureGL* red = Texture(0xFFFF0000);
    C3DTextureGL* copy = Texture(0xFF0000FF);
    ASSERT_NE(red, nullptr);
    ASSERT_NE(copy, nullptr);
    C3DObject* o = TexturedScreen(red);
    ASSERT_NE(o, nullptr);
    o->Render();
    ASSERT_EQ(copy->CopyFromBackBuffer(0, 1, 0, 0), ERR_OK);
    engine->ClearAll();
    o->Render();
    EXPECT_TRUE(NearColour(PixelAt(20, 20), 0xFFFF0000)) << "drawn with its own texture";

    // A texture given back frees its name: a new texture may get it and must still be bound.
    ASSERT_EQ(engine->DestroyTexture(red, 1), ERR_OK);
    C3DTextureGL* green = Texture(0xFF00FF00);
    ASSERT_NE(green, nullptr);
    o->SetTextureAll(green, 0);
    engine->ClearAll();
    o->Render();
    EXPECT_TRUE(NearColour(PixelAt(20, 20), 0xFF00FF00));
    EXPECT_FALSE(NearColour(PixelAt(20, 20), kClearColour));
}

}  // namespace
