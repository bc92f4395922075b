// The speech bubble on the memory renderer: its pictures from a pack, the
// frame's minimum size, the arrow quad under the frame on either side and
// which arrow picture shows. The memory renderer fails any test that
// touches the arrow's vertices outside Lock and Unlock.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "Kestrune/overlay/BubbleText.h"
#include "ScreenTestKit.h"
#include "TestSupport.h"
#include "Vask3D/3DTexture.h"
#include "Vask3D_ToolBox/DialogFrame.h"
#include "VaskUtils/Packer.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/Path.h"
#include "VaskUtils/UtilsString.h"

namespace {

using overlaytest::ScreenWorld;
using toolboxtest::PackEntry;

// The nine frame pieces, a 3 x 3 grid of corners, edges and body, followed by the default arrow
// and a second arrow picture.
const char* const kPictures[] = {
    "bubble_up_left.png",     "bubble_up.png",     "bubble_up_right.png",
    "bubble_left.png",        "bubble_body.png",   "bubble_right.png",
    "bubble_bottom_left.png", "bubble_bottom.png", "bubble_bottom_right.png",
    "bubble_arrow.png",       "arrow_b.png",
};

// Each picture is packed with the same small content; naming one in without leaves it out to test
// a missing file, and the default leaves none out.
std::string Archive(const std::string& without = "") {
    std::string archive;
    for (const char* name : kPictures) {
        if (without != name) archive += PackEntry(name, "picture");
    }
    return archive;
}

// Static parameters that note every key whose text is asked for.
class CRecordingParameters : public CParameters_Static {
public:
    using CParameters_Static::CParameters_Static;
    Result GetString(const char16_t* section, const char16_t* key, const char16_t* def, char16_t* out,
                     u32 outSize) override {
        // The key is noted before the lookup, so keys that are missing are recorded too.
        m_Keys.insert(ToUtf8(key));
        return CParameters_Static::GetString(section, key, def, out, outSize);
    }
    std::set<std::string> m_Keys;
};

// The border key is spelled BUUBLE_BORDER here, which is the spelling the bubble reads: the test
// expects its 20 to come back scaled.
const std::string kSizes =
    "[BUBBLE_TEXT]\nBUUBLE_BORDER = 20\nBUBBLE_ARROW_WIDTH = 40\nBUBBLE_ARROW_HEIGHT = 30\n"
    "BUBBLE_MIN_WIDTH = 200\nBUBBLE_MIN_HEIGHT = 100\n";

class BubbleTextTest : public ::testing::Test {
protected:
    // The bubble is released before the archive closes and before the parameters pointer, which
    // points at this fixture's object, is cleared.
    void TearDown() override {
        bubble.Release();
        Close();
        w.ctx->m_pParamsGame = nullptr;
    }
    void Close() { overlaytest::CloseMainArchive(w.ctx); }
    // The bubble's Init over a pack holding the pictures and these parameters.
    Result Init(const std::string& keys, const std::string& archive = Archive()) {
        Close();
        text = keys;
        params = std::make_unique<CRecordingParameters>(text.data(), static_cast<u32>(text.size()));
        w.ctx->m_pParamsGame = params.get();
        pak = dir.Write("main.pak", archive);
        overlaytest::OpenMainArchive(w.ctx, pak);
        bubble.Release();
        return bubble.Init();
    }
    std::vector<memrender::Vertex> Arrow() {
        // The memory renderer's object exposes the raw vertices, read here without a lock.
        return static_cast<memrender::CMemoryObject*>(bubble.m_pArrow)->m_Vertices;
    }
    std::u16string ArrowPicture() {
        const C3DTexture* t = bubble.m_pArrow->GetTexture(0, 0);
        // An empty string means no texture or no name.
        return t && t->m_pszName ? std::u16string(t->m_pszName) : u"";
    }

    ScreenWorld w;
    vasktest::TempDir dir;
    std::filesystem::path pak;
    std::string text;
    std::unique_ptr<CRecordingParameters> params;
    CBubbleText bubble{w.ctx};
};

TEST_F(BubbleTextTest, SizesFollowTheScreenRatioAndTheBorderKeyAsSpelled) {
    // The ratio 0.5 halves every size: 20 gives 10, 40 gives 20, 30 gives 15, 200 gives 100 and
    // 100 gives 50.
    w.data->m_fScreenRatio = 0.5f;
    ASSERT_EQ(Init(kSizes), ERR_OK) << ToUtf8(w.ctx->m_szLastError);
    EXPECT_EQ(bubble.m_fBorder, 10.0f);
    EXPECT_EQ(bubble.m_fArrowWidth, 20.0f);
    EXPECT_EQ(bubble.m_fArrowHeight, 15.0f);
    EXPECT_EQ(bubble.m_fMinWidth, 100.0f);
    EXPECT_EQ(bubble.m_fMinHeight, 50.0f);
}

TEST_F(BubbleTextTest, TheFrameIsAtLeastTheMinimumSizeAndOtherwiseTheTextAndOneAndAHalfBorders) {
    ASSERT_EQ(Init(kSizes), ERR_OK) << ToUtf8(w.ctx->m_szLastError);
    const struct {
        const char* label;
        f32 w, h;
        f32 frameW, frameH;
    } cases[] = {
        {"a one-word text", 30.0f, 20.0f, 200.0f, 100.0f},
        {"wide and one line", 400.0f, 20.0f, 430.0f, 100.0f},
        {"narrow and three lines", 60.0f, 90.0f, 200.0f, 120.0f},
        {"exactly the minimum", 170.0f, 70.0f, 200.0f, 100.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        bubble.Layout(c.w, c.h, true, 0);
        EXPECT_EQ(bubble.m_pFrame->m_fWidth, c.frameW);
        EXPECT_EQ(bubble.m_pFrame->m_fHeight, c.frameH);
    }
}

TEST_F(BubbleTextTest, TheArrowHangsUnderTheFramesMiddleTowardsTheSpeakerMirroredOnTheRight) {
    ASSERT_EQ(Init(kSizes), ERR_OK) << ToUtf8(w.ctx->m_szLastError);
    struct Corner {
        f32 x, y, u, v;
    };
    // A 430 x 130 frame: left -215, right 215, bottom 65; the arrow is 40 x 30.
    const struct {
        const char* label;
        bool left;
        Corner corners[4];
    } cases[] = {
        {"left", true, {{-40, 65, 0, 0}, {0, 65, 1, 0}, {-40, 95, 0, 1}, {0, 95, 1, 1}}},
        {"right", false, {{0, 65, 1, 0}, {40, 65, 0, 0}, {0, 95, 1, 1}, {40, 95, 0, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        bubble.Layout(400.0f, 100.0f, c.left, 0);
        const std::vector<memrender::Vertex> quad = Arrow();
        ASSERT_EQ(quad.size(), 4u);
        for (u32 k = 0; k < 4; ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(quad[k].position[0], c.corners[k].x);
            EXPECT_EQ(quad[k].position[1], c.corners[k].y);
            EXPECT_EQ(quad[k].position[2], 0.0f);
            EXPECT_EQ(quad[k].uv0[0], c.corners[k].u);
            EXPECT_EQ(quad[k].uv0[1], c.corners[k].v);
            // The vertex colour is opaque white.
            EXPECT_EQ(quad[k].diffuse, 0xFFFFFFFFu);
        }
    }
}

TEST_F(BubbleTextTest, AnArrowPictureNotBelowTheCountShowsPictureZero) {
    ASSERT_EQ(Init(kSizes + "BUBBLE_ARROW_TEXTURE_COUNT = 2\nBUBBLE_ARROW_1_TEXTURE_FILE_NAME = arrow_b.png\n"),
              ERR_OK)
        << ToUtf8(w.ctx->m_szLastError);
    ASSERT_EQ(bubble.m_nArrowTextureCount, 2u);
    const struct {
        const char* label;
        u32 picture;
        std::u16string shown;
    } cases[] = {
        {"picture 1", 1, u"arrow_b.png"},
        {"picture 0", 0, u"bubble_arrow.png"},
        {"the count", 2, u"bubble_arrow.png"},
        {"far beyond", 0xFFFFFFFFu, u"bubble_arrow.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Laying out with picture 1 first makes each case a change away from picture 1. Any
        // picture at or beyond the count of 2, even 0xFFFFFFFF, shows picture 0.
        bubble.Layout(10.0f, 10.0f, true, 1);
        bubble.Layout(10.0f, 10.0f, true, c.picture);
        EXPECT_EQ(ArrowPicture(), c.shown);
    }
}

TEST_F(BubbleTextTest, ACountBelowOneKeepsOnePictureAndEveryPictureFallsBackToIt) {
    // A count of 0 or -3 is raised to 1, leaving only the default arrow picture.
    for (const char* count : {"0", "-3"}) {
        SCOPED_TRACE(count);
        ASSERT_EQ(Init(kSizes + "BUBBLE_ARROW_TEXTURE_COUNT = " + count + "\n"), ERR_OK)
            << ToUtf8(w.ctx->m_szLastError);
        EXPECT_EQ(bubble.m_nArrowTextureCount, 1u);
        ASSERT_EQ(bubble.m_apArrowTextures.size(), 1u);
        EXPECT_EQ(ArrowPicture(), u"bubble_arrow.png") << "picture 0 is on the arrow from the start";
        for (u32 picture : {0u, 1u, 5u}) {
            bubble.Layout(10.0f, 10.0f, false, picture);
            EXPECT_EQ(ArrowPicture(), u"bubble_arrow.png") << picture;
        }
    }
}

TEST_F(BubbleTextTest, WithOneArrowPictureOnlyTheDefaultKeyIsRead) {
    // The second picture's key names a file the pack lacks: reading it would fail the bubble.
    const std::string missingSecond = kSizes + "BUBBLE_ARROW_1_TEXTURE_FILE_NAME = nowhere.png\n";
    const struct {
        const char* label;
        std::string count;
        Result result;
        bool secondRead;
    } cases[] = {
        {"count 1", "BUBBLE_ARROW_TEXTURE_COUNT = 1\n", ERR_OK, false},
        {"no count", "", ERR_OK, false},
        {"count 2", "BUBBLE_ARROW_TEXTURE_COUNT = 2\n", ERR_FAIL, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Init(missingSecond + c.count), c.result);
        EXPECT_TRUE(params->m_Keys.count("BUBBLE_ARROW_DEFAULT_TEXTURE_FILE_NAME"));
        EXPECT_EQ(params->m_Keys.count("BUBBLE_ARROW_1_TEXTURE_FILE_NAME") == 1, c.secondRead);
        EXPECT_FALSE(params->m_Keys.count("BUBBLE_ARROW_2_TEXTURE_FILE_NAME"));
    }
}

TEST_F(BubbleTextTest, AMissingPictureFailsInitAndReleaseStillCleansUp) {
    for (const char* missing :
         {"bubble_up_left.png", "bubble_body.png", "bubble_bottom_right.png", "bubble_arrow.png"}) {
        SCOPED_TRACE(missing);
        EXPECT_EQ(Init(kSizes, Archive(missing)), ERR_FAIL);
        // The error names the file, and Release afterwards still returns OK and empties the frame,
        // the arrow and the arrow textures.
        EXPECT_EQ(std::u16string(w.ctx->m_szLastError), u"Missing file: " + FromUtf8(missing));
        EXPECT_EQ(bubble.Release(), ERR_OK);
        EXPECT_EQ(bubble.m_pFrame, nullptr);
        EXPECT_EQ(bubble.m_pArrow, nullptr);
        EXPECT_TRUE(bubble.m_apArrowTextures.empty());
    }
}

TEST_F(BubbleTextTest, TheFrameSitsOnTheScreenPointAndTheArrowFollowsIt) {
    ASSERT_EQ(Init(kSizes), ERR_OK) << ToUtf8(w.ctx->m_szLastError);
    bubble.Layout(10.0f, 10.0f, true, 0);
    const f32 at[2] = {-100.0f, 50.0f};
    bubble.SetPosition(at);
    bubble.RenderWithAlpha(0x80);
    const std::vector<overlaytest::Draw>& arrow = overlaytest::DrawsOf(bubble.m_pArrow);
    const std::vector<overlaytest::Draw>& frame = overlaytest::DrawsOf(bubble.m_pFrame->m_pFrameObject);
    ASSERT_EQ(arrow.size(), 1u);
    ASSERT_EQ(frame.size(), 1u);
    for (const auto* d : {&arrow[0], &frame[0]}) {
        // The point (-100, 50) is drawn offset by (512, 384), giving 412 and 434 for both the
        // arrow and the frame. There is no scale, and the alpha of 0x80 reaches the top byte of
        // the colour.
        EXPECT_EQ(d->matrix[12], 412.0f);
        EXPECT_EQ(d->matrix[13], 434.0f);
        EXPECT_EQ(d->matrix[0], 1.0f);
        EXPECT_EQ(d->colour >> 24, 0x80u);
    }
}

}  // namespace
