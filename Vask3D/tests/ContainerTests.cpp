/*
 * Checks C3DContainer trees built through a CTestEngine in a memory world. It covers parenting and
 * transform propagation, inheritance of colour and alpha, the drawing order of object and text
 * containers, hit testing and lookup, and destruction of nested and shared containers. Draws are
 * observed through g_Log, which CRecordingObject and RecordText write in call order; RecordText
 * also keeps each text draw's arguments in g_Texts. SetUp clears both logs and the kind counters,
 * so each test sees only its own calls. Plain, Object and Text create containers through the
 * engine so that they join its container list.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "EngineTestKinds.h"
#include "MemoryRenderer.h"
#include "Vask3D/Math.h"

using namespace enginetest;

namespace {

// Every draw and texture bind is appended in call order; tests compare the whole vector, so the
// order is part of what they check.
std::vector<std::string> g_Log;

// Notes each draw with its label, colour and the matrix it was pointed at.
class CRecordingObject : public memrender::CMemoryObject {
public:
    CRecordingObject(WorldContext* context, std::string label)
        : CMemoryObject(context), m_Label(std::move(label)) {}
    // A whole-object draw is logged as "all" and a subset draw by its number, which shows whether
    // the container chose Render or RenderEx.
    void Render() override { Note("all"); }
    void RenderEx(u32 subset) override { Note(std::to_string(subset)); }
    // Binds are logged only for a non-null texture, so a container without a texture leaves no
    // bind line.
    void SetTextureAll(C3DTexture* texture, u32 stage) override {
        if (texture) g_Log.push_back(m_Label + " texture all stage " + std::to_string(stage));
    }
    void SetTexture(C3DTexture* texture, u32 subset, u32 stage) override {
        if (texture)
            g_Log.push_back(m_Label + " texture " + std::to_string(subset) + " stage " +
                            std::to_string(stage));
    }

    // The matrix pointer seen at the last draw. It is compared with the container's world matrix,
    // or with a matrix passed to RenderAt.
    const f32* m_pLastMatrix = nullptr;

private:
    void Note(const std::string& what) {
        m_pLastMatrix = m_pMatrix;
        char colour[16];
        // The colour is printed as eight upper-case hex digits, so 0x40FFFFFF is logged as
        // 40FFFFFF, matching the expected strings.
        std::snprintf(colour, sizeof(colour), "%08X", m_nColor);
        g_Log.push_back(m_Label + " " + what + " " + colour);
    }
    std::string m_Label;
};

// The arguments of one text draw, copied out of the caller's arrays at call time so that later
// changes to those arrays do not alter the record.
struct TextCall {
    f32 position[3];
    u32 colour;
    f32 scale[2];
    u16 param;
    std::u16string text;
    void* context;
};
std::vector<TextCall> g_Texts;

void RecordText(const f32* position, u32 colour, const f32* scale, u16 param,
                const char16_t* text, void* drawContext) {
    // A null text is recorded as an empty string, so the u16string is never built from a null
    // pointer.
    g_Texts.push_back({{position[0], position[1], position[2]},
                       colour,
                       {scale[0], scale[1]},
                       param,
                       text ? text : u"",
                       drawContext});
    // Only the param reaches g_Log, for example "text 42", which places the text draw among the
    // object draws.
    g_Log.push_back("text " + std::to_string(param));
}

class ContainerTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_Kinds.Reset();
        g_Log.clear();
        g_Texts.clear();
    }

    C3DContainer* Plain(u32 id, u8 group = 0) { return w.engine->CreateContainer(id, group); }
    C3DContainerObject* Object(u32 id) {
        // The engine returns the base container type, so it is cast down to reach the object and
        // text setters.
        return static_cast<C3DContainerObject*>(w.engine->CreateContainerObject(id, 0));
    }
    C3DContainerText* Text(u32 id) {
        return static_cast<C3DContainerText*>(w.engine->CreateContainerText(id, 0));
    }
    // The rectangle holds left, up, right and down distances around the position. At 100,50 with
    // 10,10,20,20 it spans x from 90 to 120 and y from 40 to 70.
    C3DContainer* At(C3DContainer* c, f32 x, f32 y, f32 l, f32 u, f32 r, f32 d) {
        c->SetPosition(x, y, 0);
        const f32 rect[4] = {l, u, r, d};
        c->SetRect(rect);
        return c;
    }

    memrender::MemoryWorld<CTestEngine> w;
};

using ContainerTree = ContainerTest;
using ContainerDraw = ContainerTest;
using ContainerLookup = ContainerTest;
using ContainerDestroy = ContainerTest;

// ---- transforms -------------------------------------------------------------------

TEST_F(ContainerTree, WorldMatricesComeFromTheParents) {
    C3DContainer* root = Plain(1);
    C3DContainer* child = Plain(2);
    C3DContainer* grandchild = Plain(3);
    C3DContainer* hidden = Plain(4);
    root->AddChild(child, 1);
    child->AddChild(grandchild, 1);
    root->AddChild(hidden, 0);
    root->SetPosition(100, 50, 0);
    child->ScaleUniform(2);
    child->SetPosition(10, 0, 0);
    grandchild->SetPosition(1, 2, 3);
    hidden->SetPosition(7, 7, 7);

    root->UpdateTransform();
    struct Case {
        const char* label;
        C3DContainer* c;
        f32 x, y, z;
    };
    // The grandchild's local (1,2,3) is scaled by its parent's uniform 2 to (2,4,6), then offset
    // by the parent's world (110,50,0), giving (112,54,6). The invisible child is skipped by
    // UpdateTransform, so its world translation stays zero.
    const Case cases[] = {
        {"root", root, 100, 50, 0},
        {"child", child, 110, 50, 0},
        {"grandchild, scaled by its parent", grandchild, 112, 54, 6},
        {"invisible child keeps its old world matrix", hidden, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        f32 p[3];
        c.c->GetPosition(p);
        EXPECT_FLOAT_EQ(p[0], c.x);
        EXPECT_FLOAT_EQ(p[1], c.y);
        EXPECT_FLOAT_EQ(p[2], c.z);
        // Index 12 of the world matrix holds the x translation, which the check compares with
        // GetPosition's x.
        EXPECT_EQ(c.c->GetWorldMatrix()[12], c.x);
    }
    f32 expected[16];
    // The expected world matrix is the local matrix multiplied by the parent's world matrix, in
    // that operand order.
    w.math.MatrixMultiply(expected, grandchild->m_matLocal, child->m_matWorld);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(grandchild->m_matWorld[i], expected[i]) << i;
}

TEST_F(ContainerTree, AncestorsAreRefusedAsChildren) {
    C3DContainer* a = Plain(1);
    C3DContainer* b = Plain(2);
    C3DContainer* c = Plain(3);
    ASSERT_EQ(a->AddChild(b, 1), ERR_OK);
    ASSERT_EQ(b->AddChild(c, 1), ERR_OK);
    struct Case {
        const char* label;
        C3DContainer* parent;
        C3DContainer* child;
    };
    const Case cases[] = {
        {"itself", a, a},
        {"its parent", b, a},
        {"its grandparent", c, a},
        {"its parent, one level down", c, b},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        EXPECT_EQ(k.parent->AddChild(k.child, 1), ERR_FAIL);
        // A refused add leaves reference counts as they were: a is nobody's child, so 0, while b
        // and c keep one parent each.
        EXPECT_EQ(k.child->GetRefCount(), k.child == a ? 0 : 1);
    }
    // The refusals leave m_pRoot on the top of the tree, and c gains no children.
    EXPECT_EQ(a->m_pRoot, a);
    EXPECT_EQ(c->m_pRoot, a);
    EXPECT_EQ(c->m_listChildren.GetCount(), 0u);
    // Every walk still ends.
    a->UpdateTransform();
    a->SetVisible(1);
    EXPECT_EQ(a->FindById(99), nullptr);
    // A child of two parents is not an ancestor of either.
    C3DContainer* other = Plain(4);
    EXPECT_EQ(other->AddChild(c, 1), ERR_OK);
}

TEST_F(ContainerTree, AlphaAndColourReachTheVisibleChildren) {
    C3DContainer* parent = Plain(1);
    C3DContainer* white = Plain(2);
    C3DContainer* red = Plain(3);
    C3DContainer* hidden = Plain(4);
    C3DContainer* whiteBelowWhite = Plain(5);
    parent->AddChild(white, 1);
    parent->AddChild(red, 1);
    parent->AddChild(hidden, 0);
    white->AddChild(whiteBelowWhite, 1);
    red->SetColor(0xFFFF0000u, 0, 0);

    // SetAlpha changes only the high byte. Children that still have the default white follow, down
    // to whiteBelowWhite; red, given its own colour, stays 0xFFFF0000, and the hidden child keeps
    // its default.
    parent->SetAlpha(0x80);
    EXPECT_EQ(parent->GetColor(), 0x80FFFFFFu);
    EXPECT_EQ(parent->GetAlpha(), 0x80);
    EXPECT_EQ(white->GetColor(), 0x80FFFFFFu);
    EXPECT_EQ(whiteBelowWhite->GetColor(), 0x80FFFFFFu);
    EXPECT_EQ(red->GetColor(), 0xFFFF0000u);
    EXPECT_EQ(hidden->GetColor(), 0xFFFFFFFFu);

    // SetColor reaches every visible descendant, red included, but the hidden child still keeps
    // 0xFFFFFFFF.
    parent->SetColor(0x12345678u, 0, 0xABCDu);
    for (C3DContainer* c : {parent, white, red, whiteBelowWhite})
        EXPECT_EQ(c->GetColor(), 0x12345678u);
    EXPECT_EQ(hidden->GetColor(), 0xFFFFFFFFu);

    f32 rect[4] = {1, 2, 3, 4};
    parent->SetRect(rect);
    f32 out[4];
    parent->GetRect(out);
    EXPECT_EQ(std::vector<f32>(out, out + 4), (std::vector<f32>{1, 2, 3, 4}));
    // ClearRect sets all four distances to zero.
    EXPECT_EQ(parent->ClearRect(), ERR_OK);
    parent->GetRect(out);
    EXPECT_EQ(std::vector<f32>(out, out + 4), (std::vector<f32>(4, 0.0f)));
}

// ---- drawing --------------------------------------------------------------------------

TEST_F(ContainerDraw, ChildByChildInListOrder) {
    CRecordingObject box(w.ctx, "box"), glyphs(w.ctx, "glyphs");
    C3DTexture* texture = w.engine->FindTextureFromFile(0, 0, u"t.png");
    int drawContext = 0;

    C3DContainer* root = Plain(1);
    C3DContainerObject* whole = Object(2);
    C3DContainerText* label = Text(3);
    C3DContainerObject* subset = Object(4);
    C3DContainerObject* hidden = Object(5);
    // empty's colour 0x01020304 never appears in the expected log, which shows that no draw
    // happens for it.
    C3DContainerObject* empty = Object(6);  // no object: skipped, its children still drawn
    C3DContainerText* silent = Text(7);     // no function: likewise
    C3DContainerObject* belowEmpty = Object(8);
    whole->SetObject(&box);
    whole->SetTexture(texture);
    label->SetDrawFunction(RecordText);
    label->SetDrawContext(&drawContext);
    label->SetParam1(42);
    label->SetText(u"hello");
    subset->SetObject(&glyphs);
    subset->SetSubset(1);
    subset->SetTexture(texture);
    hidden->SetObject(&box);
    belowEmpty->SetObject(&glyphs);
    root->AddChild(whole, 1);
    root->AddChild(label, 1);
    root->AddChild(subset, 1);
    root->AddChild(hidden, 0);
    root->AddChild(empty, 1);
    root->AddChild(silent, 1);
    silent->AddChild(belowEmpty, 1);
    empty->SetColor(0x01020304u, 0, 0);
    belowEmpty->SetColor(0x11223344u, 0, 0);
    whole->SetAlpha(0x40);
    label->SetScale(2, 3);
    // SetScale (2,3) is multiplied by the matrix scale (2,4), so the text is drawn at scale 4,12.
    label->ScaleXYZ(2, 4, 1);
    label->SetPosition(5, 6, 0);

    root->UpdateTransform();
    root->Render(0);
    // The order follows AddChild order. whole binds its texture, then draws all with alpha 0x40;
    // the label's text follows; subset binds for subset 1, then draws subset 1 only; belowEmpty is
    // drawn under silent. hidden's box never appears.
    EXPECT_EQ(g_Log, (std::vector<std::string>{"box texture all stage 0", "box all 40FFFFFF",
                                               "text 42", "glyphs texture 1 stage 0",
                                               "glyphs 1 FFFFFFFF", "glyphs all 11223344"}));
    EXPECT_EQ(box.m_pLastMatrix, whole->m_matWorld);
    ASSERT_EQ(g_Texts.size(), 1u);
    const TextCall& t = g_Texts[0];
    EXPECT_EQ(std::vector<f32>(t.position, t.position + 3), (std::vector<f32>{5, 6, 0}));
    EXPECT_EQ(std::vector<f32>(t.scale, t.scale + 2), (std::vector<f32>{4, 12}));
    EXPECT_EQ(t.colour, 0xFFFFFFFFu);
    EXPECT_EQ(t.text, u"hello");
    EXPECT_EQ(t.context, &drawContext);

    // At a given matrix: objects are pointed at it, texts take its position.
    g_Log.clear();
    g_Texts.clear();
    f32 elsewhere[16];
    w.math.MatrixIdentity(elsewhere);
    w.math.MatrixSetTranslationXYZ(elsewhere, 70, 80, 0);
    // RenderAt points objects at elsewhere, and the text takes x 70 from its translation. The
    // scale stays 4,12, so only the position comes from the given matrix, and all six log lines
    // appear again.
    root->RenderAt(elsewhere);
    EXPECT_EQ(g_Log.size(), 6u);
    EXPECT_EQ(box.m_pLastMatrix, elsewhere);
    ASSERT_EQ(g_Texts.size(), 1u);
    EXPECT_EQ(g_Texts[0].position[0], 70.0f);
    EXPECT_EQ(std::vector<f32>(g_Texts[0].scale, g_Texts[0].scale + 2),
              (std::vector<f32>{4, 12}));

    // A text container draws with scale 0 until SetScale.
    g_Texts.clear();
    C3DContainerText* fresh = Text(9);
    fresh->SetDrawFunction(RecordText);
    fresh->UpdateTransform();
    fresh->Render(0);
    ASSERT_EQ(g_Texts.size(), 1u);
    EXPECT_EQ(g_Texts[0].scale[0], 0.0f);
    EXPECT_EQ(g_Texts[0].scale[1], 0.0f);
}

// ---- lookup ----------------------------------------------------------------------------

TEST_F(ContainerLookup, HitTestIsStrictOnEveryEdge) {
    C3DContainer* c = At(Plain(1), 100, 50, 10, 10, 20, 20);
    c->UpdateTransform();
    struct Case {
        f32 x, y;
        bool hit;
    };
    // Points on any edge miss, for example x 90 or 120 and y 40 or 70; points just inside, such as
    // 119.9,69.9 or 90.1,40.1, hit.
    const Case cases[] = {
        {95, 55, true},  {120, 50, false}, {90, 50, false}, {100, 40, false},
        {100, 70, false}, {119.9f, 69.9f, true}, {90.1f, 40.1f, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.x << "," << k.y);
        const f32 point[2] = {k.x, k.y};
        EXPECT_EQ(c->HitTest(point), k.hit);
    }
}

TEST_F(ContainerLookup, FindAtTakesTheTopmostVisibleContainer) {
    C3DContainer* root = At(Plain(1), 0, 0, 0, 0, 200, 200);
    C3DContainer* below = At(Plain(2), 50, 50, 20, 20, 20, 20);
    C3DContainer* above = At(Plain(3), 60, 60, 20, 20, 20, 20);
    C3DContainer* inside = At(Plain(4), 5, 5, 2, 2, 2, 2);  // relative to `below`
    C3DContainer* hiddenOnTop = At(Plain(5), 50, 50, 50, 50, 50, 50);
    root->AddChild(below, 1);
    root->AddChild(above, 1);
    root->AddChild(hiddenOnTop, 0);
    below->AddChild(inside, 1);
    root->UpdateTransform();

    struct Case {
        const char* label;
        f32 x, y;
        C3DContainer* want;
    };
    // below spans 30..70, above 40..80, and inside, placed at 55,55 in world space, spans 53..57.
    // Later children are checked first, and a later sibling beats a match in an earlier sibling's
    // subtree, so above wins at 55,55. At 150,150 only root's 0..200 rectangle matches.
    // hiddenOnTop is invisible, so it is never returned.
    const Case cases[] = {
        {"overlap: the one added last", 55, 55, above},
        {"only the lower one", 35, 35, below},
        {"a child before its parent", 55.5f, 55.5f, above},
        {"the root itself", 150, 150, root},
        {"nothing", 300, 300, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        const f32 point[2] = {k.x, k.y};
        EXPECT_EQ(root->FindAt(point), k.want);
    }
    // Raised above the other, the inner child of `below` is found first.
    root->RemoveChild(above);
    const f32 point[2] = {55.5f, 55.5f};
    EXPECT_EQ(root->FindAt(point), inside);
}

TEST_F(ContainerLookup, FindByIdSearchesDescendantsFirst) {
    C3DContainer* root = Plain(5);
    C3DContainer* a = Plain(1);
    C3DContainerText* deep = Text(5);
    C3DContainer* b = Plain(2);
    root->AddChild(a, 1);
    root->AddChild(b, 0);
    a->AddChild(deep, 1);
    // root's id and deep's id are both 5 once the high kind byte is dropped, and 0x1000005 carries
    // yet another kind byte; deep is the one returned.
    EXPECT_EQ(root->FindById(0x1000005u), deep) << "kind byte ignored, descendants first";
    EXPECT_EQ(root->FindById(2), b) << "invisible children are searched too";
    // A search covers only the subtree below the container it starts from, so b, a sibling of a,
    // is not found from a.
    EXPECT_EQ(a->FindById(2), nullptr);
    EXPECT_EQ(root->FindById(7), nullptr);
}

TEST_F(ContainerLookup, ChildrenBoundsOverOneAndSeveralChildren) {
    C3DContainer* slider = At(Plain(1), 100, 100, 10, 10, 10, 10);
    struct Case {
        const char* label;
        std::vector<std::pair<f32, f32>> children;
        std::vector<f32> want;
    };
    // Bounds start with min at the rectangle's far corner (110,110) and max at its near corner
    // (90,90); each counted child lowers min and raises max. One child at 50,60 gives min 50,60
    // with max left at 90,90. Three children at y 100, 120 and 80 give min y 80 and max y 120.
    const Case cases[] = {
        {"none: the rectangle with min and max exchanged", {}, {110, 110, 90, 90}},
        {"one child inside the rectangle is both min and max", {{100, 105}}, {100, 105, 100, 105}},
        {"one child below both corners", {{50, 60}}, {50, 60, 90, 90}},
        {"one child beyond the rectangle", {{150, 160}}, {110, 110, 150, 160}},
        {"several in ascending x", {{10, 100}, {200, 120}, {300, 80}}, {10, 80, 300, 120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Emptying the slider first means each case counts only the children it adds.
        w.engine->DestroyContainerChildren(slider);
        // Children are placed relative to the slider.
        for (auto [x, y] : c.children)
            slider->AddChild(At(Object(9), x - 100, y - 100, 0, 0, 0, 0), 1);
        // Plain children and invisible ones do not count.
        slider->AddChild(At(Plain(8), -500, -500, 0, 0, 0, 0), 1);
        slider->AddChild(At(Object(7), 900, 900, 0, 0, 0, 0), 0);
        slider->UpdateTransform();
        f32 out[4];
        slider->GetChildrenBounds(out, CONTAINER_KIND_OBJECT);
        EXPECT_EQ(std::vector<f32>(out, out + 4), c.want);
    }
}

// ---- destruction (the sanitizer build sees any use after free) -------------------------

TEST_F(ContainerDestroy, AnAttachedContainerLeavesItsParentFirst) {
    C3DContainer* parent = Plain(1);
    C3DContainer* child = Plain(2);
    C3DContainer* grandchild = Plain(3);
    C3DContainer* sibling = Plain(4);
    parent->AddChild(child, 1);
    parent->AddChild(sibling, 1);
    child->AddChild(grandchild, 1);

    // Destroying child takes it out of parent and destroys its subtree, leaving parent and sibling
    // as the two containers in the engine list. The calls that follow walk the shortened child
    // list.
    EXPECT_EQ(w.engine->DestroyContainer(child), ERR_OK);
    EXPECT_FALSE(Holds(parent->m_listChildren, child));
    EXPECT_TRUE(Holds(parent->m_listChildren, sibling));
    EXPECT_FALSE(Holds(w.engine->m_listContainer, grandchild));
    EXPECT_EQ(w.engine->m_listContainer.GetCount(), 2u);
    parent->SetVisible(0);
    parent->UpdateTransform();
    parent->Render(0);
    EXPECT_EQ(parent->FindById(2), nullptr);
}

TEST_F(ContainerDestroy, ASharedChildSurvivesAsARootOfItsOwn) {
    C3DContainer* left = Plain(1, 1);
    C3DContainer* right = Plain(2, 1);
    C3DContainer* shared = Plain(3);
    C3DContainer* leaf = Plain(4);
    left->AddChild(shared, 1);
    right->AddChild(shared, 1);
    shared->AddChild(leaf, 1);
    // The second AddChild makes right the root of shared.
    ASSERT_EQ(shared->m_pRoot, right);

    // right's destruction drops only right's hold, so shared survives with one reference. shared
    // becomes its own root and group, and leaf follows it.
    EXPECT_EQ(w.engine->DestroyContainer(right), ERR_OK);
    EXPECT_EQ(shared->GetRefCount(), 1);
    EXPECT_EQ(shared->m_pRoot, shared);
    EXPECT_EQ(shared->m_pGroup, shared);
    EXPECT_EQ(leaf->m_pRoot, shared);
    EXPECT_EQ(leaf->m_pGroup, shared);
    EXPECT_TRUE(Holds(left->m_listChildren, shared));
    shared->SetVisible(1);
    left->UpdateTransform();

    // Destroying it while `left` holds it takes it out of `left` as well.
    EXPECT_EQ(w.engine->DestroyContainer(shared), ERR_OK);
    EXPECT_TRUE(left->m_listChildren.IsEmpty());
    EXPECT_EQ(w.engine->m_listContainer.GetCount(), 1u);
    left->SetVisible(0);
}

TEST_F(ContainerDestroy, AContainerOfTwoParentsLeavesOneAtATime) {
    C3DContainer* left = Plain(1);
    C3DContainer* right = Plain(2);
    C3DContainer* shared = Plain(3);
    left->AddChild(shared, 1);
    right->AddChild(shared, 1);

    // With two parents, the first destroy fails and removes shared from exactly one of them, so
    // exactly one parent still holds it. The second destroy removes it from the other parent and
    // deletes it.
    EXPECT_EQ(w.engine->DestroyContainer(shared), ERR_FAIL);
    EXPECT_EQ(shared->GetRefCount(), 1);
    EXPECT_NE(Holds(left->m_listChildren, shared), Holds(right->m_listChildren, shared));
    EXPECT_EQ(w.engine->DestroyContainer(shared), ERR_OK);
    EXPECT_TRUE(left->m_listChildren.IsEmpty());
    EXPECT_TRUE(right->m_listChildren.IsEmpty());
    left->SetVisible(1);
    right->SetVisible(1);
}

}  // namespace
