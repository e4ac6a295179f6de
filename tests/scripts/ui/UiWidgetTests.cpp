// Mesh effects, image geometry, raw image, text settings, stencil masking and
// rectangular clipping, on the engine double.
#include <cmath>
#include <vector>

#include "scripts/engine/EngineObjects.h"
#include "scripts/ui/graphics/UIMasking.h"
#include "scripts/ui/graphics/UIMeshEffects.h"
#include "scripts/ui/layout/UILayout.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "tests/scripts/ui/UiEngineDouble.h"

using namespace VororEngine::UI;
using VororEngine::Color32;
using VororEngine::Rect;
using VororEngine::UIVertex;
using VororEngine::Vector2;

namespace
{
// Components made here are script objects attached to records in world, the engine double, and
// meshes are checked by reading vertices back from a VertexHelper.
class UiWidgetTest : public UiDoubleTest
{
protected:
    // A quad of four vertices with the given alpha in the helper.
    VertexHelper* Quad(uint8_t alpha)
    {
        // Corner order matters to the tests: 0 is lower left, 1 upper left, 2 upper right, 3 lower
        // right. The two triangles share the diagonal from 0 to 2.
        VertexHelper* vh = VertexHelper::New();
        const Vector2 corners[4] = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
        for (const Vector2 c : corners) vh->AppendVertexSimple({c.x, c.y, 0}, {255, 255, 255, alpha}, {0, 0});
        vh->AppendTriangle(0, 1, 2);
        vh->AppendTriangle(2, 3, 0);
        return vh;
    }
    UIVertex VertexOf(VertexHelper* vh, int32_t i)
    {
        UIVertex v{};
        vh->ReadVertex(v, i);
        return v;
    }
    template <class T> T* Add(UiDouble::GameObjectRecord* go, const char* klass)
    {
        // The cast is unchecked, so klass has to name T or a class that can be handled as a T, as
        // when Outline is added as a Shadow.
        return static_cast<T*>(world.AddComponent(go, UiClass(klass)));
    }
    // Writes the flag straight into the native record and sends no OnEnable or OnDisable. A test
    // that needs those messages sends them itself with UiDouble::Send.
    void SetEnabled(ScriptRuntime::Object* c, bool on) { static_cast<UiDouble::NativeRecord*>(VororEngine::CachedPtrOf(c))->enabled = on; }
};

TEST_F(UiWidgetTest, ShadowAndOutlineMultiplyVertices)
{
    struct Case
    {
        const char* effect;
        uint8_t sourceAlpha;
        int32_t vertices;
        uint8_t copyAlpha;
    };
    // An effect unrolls the quad's two triangles into 6 vertices, then adds copies: Shadow makes
    // one (6 x 2 = 12), Outline four (6 x 5 = 30). Copy alpha is source alpha times the effect's
    // 127 over 255, rounded down: 128 * 127 / 255 = 63.7 gives 63.
    for (const Case c : {Case{"Shadow", 255, 12, 127}, Case{"Shadow", 128, 12, 63}, Case{"Outline", 255, 30, 127}})
    {
        UiDouble::GameObjectRecord* go = world.NewGameObject(c.effect);
        auto* effect = Add<Shadow>(go, c.effect);
        VertexHelper* vh = Quad(c.sourceAlpha);
        // Through the interface, as the graphic's rebuild calls it.
        static ScriptMethodRef modify(IMeshModifierClass(), "ModifyMesh", 1);
        CallSlot<void>(modify, effect, vh);
        // Asserted rather than expected, because the index of the original further down is worked
        // out from this count.
        ASSERT_EQ(vh->get_streamVertexCount(), c.vertices) << c.effect;
        const UIVertex first = VertexOf(vh, 0);
        EXPECT_EQ(first.color.a, c.copyAlpha) << c.effect;
        EXPECT_EQ(first.color.r, 0) << c.effect;
        EXPECT_FLOAT_EQ(first.position.x, 1) << c.effect;  // (0, 0) moved by (1, -1)
        EXPECT_FLOAT_EQ(first.position.y, -1) << c.effect;
        // The original's six vertices come last, after the copies, so it is drawn over them: index
        // 6 for Shadow and 24 for Outline.
        const UIVertex original = VertexOf(vh, c.vertices - 6);
        EXPECT_EQ(original.color.a, c.sourceAlpha) << c.effect;
        EXPECT_FLOAT_EQ(original.position.x, 0) << c.effect;
        vh->ReleaseStreams();
    }
}

TEST_F(UiWidgetTest, ShadowSettingsAndInactiveEffects)
{
    UiDouble::GameObjectRecord* go = world.NewGameObject("shadow");
    auto* shadow = Add<Shadow>(go, "Shadow");
    // Each offset component is limited to 600 in either direction, with its sign kept.
    shadow->set_shadowOffset({1000, -1000});
    EXPECT_FLOAT_EQ(shadow->m_ShadowOffset.x, 600);
    EXPECT_FLOAT_EQ(shadow->m_ShadowOffset.y, -600);
    EXPECT_EQ(Color32::FromColor(shadow->m_ShadowColor).a, 127);

    SetEnabled(shadow, false);
    VertexHelper* vh = Quad(255);
    shadow->ModifyMesh(vh);
    // Still 4 and not 6: a disabled effect does not even unroll the triangles. The PositionAsUV1
    // check below relies on this, since it expects vertex 2 of the same helper to be the (10, 10)
    // corner.
    EXPECT_EQ(vh->get_streamVertexCount(), 4);

    // Without multiplying, the copies take the shadow colour's own alpha.
    SetEnabled(shadow, true);
    shadow->m_MultiplyVertexAlpha = false;
    // An alpha of 10 tells the two modes apart: multiplied, the copy would get 10 * 127 / 255,
    // about 4, instead of 127.
    VertexHelper* faint = Quad(10);
    shadow->ModifyMesh(faint);
    EXPECT_EQ(VertexOf(faint, 0).color.a, 127);

    // Positions go into the second UV set whether or not the effect is enabled.
    auto* uv1 = Add<PositionAsUV1>(go, "PositionAsUV1");
    SetEnabled(uv1, false);
    uv1->ModifyMesh(vh);
    EXPECT_FLOAT_EQ(VertexOf(vh, 2).uv1.x, 10);
    EXPECT_FLOAT_EQ(VertexOf(vh, 2).uv1.y, 10);
}

// A 10 x 10 sprite whose inner and outer UVs both span the whole texture, which leaves no border
// to slice.
SpriteFacts TenPixelSprite(bool repeats)
{
    SpriteFacts s{};
    s.present = true;
    s.size = {10, 10};
    s.outerUV = s.innerUV = {0, 0, 1, 1};
    s.repeats = repeats;
    return s;
}

// The snapped and unsnapped rects are the same, so pixel snapping cannot shift a result. The fill
// fields left zeroed are set by the tests that use them.
ImageShape Shape(Rect r)
{
    ImageShape g{};
    g.rect = g.unsnapped = r;
    g.pivot = {0.5f, 0.5f};
    g.pixelScale = 1;
    g.color = {255, 255, 255, 255};
    g.drawCentre = true;
    g.fillFraction = 1;
    g.clockwise = true;
    return g;
}

TEST_F(UiWidgetTest, TilingASmallSpriteOverAHugeRectCapsTheTiles)
{
    // Uncapped, 4000 / 10 = 400 tiles a side would take 400 * 400 * 4 = 640,000 vertices. At 127 a
    // side it is 64,516, and 128 a side would reach 65,536.
    const TileCounts t = CountTiles(4000, 4000, 10, 10, false, true);
    EXPECT_TRUE(t.capped);
    EXPECT_EQ(t.nx, 127);
    EXPECT_EQ(t.ny, 127);

    VertexHelper* vh = VertexHelper::New();
    // The result is true for this capped mesh and false for the single quad and the hollow shape
    // below.
    EXPECT_TRUE(BuildTiling(vh, TenPixelSprite(false), Shape({0, 0, 4000, 4000})));
    EXPECT_EQ(vh->get_streamVertexCount(), 127 * 127 * 4);
    EXPECT_LT(vh->get_streamVertexCount(), kMaxUiVertices);

    // A repeating texture draws one quad and lets the sampler tile.
    EXPECT_FALSE(BuildTiling(vh, TenPixelSprite(true), Shape({0, 0, 4000, 4000})));
    // The helper held 64,516 vertices from the call before, so a count of 4 also shows that
    // BuildTiling clears it first.
    EXPECT_EQ(vh->get_streamVertexCount(), 4);
    // Vertex 2 is the far corner: 4000 units over a 10-unit sprite is 400 repeats, and the UV runs
    // past 1 to let the sampler wrap.
    EXPECT_FLOAT_EQ(VertexOf(vh, 2).uv0.x, 400);

    // No centre and no border: nothing.
    ImageShape hollow = Shape({0, 0, 100, 100});
    hollow.drawCentre = false;
    EXPECT_FALSE(BuildTiling(vh, TenPixelSprite(false), hollow));
    EXPECT_EQ(vh->get_streamVertexCount(), 0);

    // A sprite of almost no width cannot overflow the counts.
    const TileCounts thin = CountTiles(4000, 4000, 1e-30f, 10, false, true);
    // 4000 / 1e-30 is 4e33, far beyond an int32_t, so the counts must be limited before they are
    // converted to integers.
    EXPECT_TRUE(thin.capped);
    EXPECT_GE(thin.nx, 1);
    EXPECT_GE(thin.ny, 1);
    // Multiplied as doubles, so that the check itself cannot overflow if the counts are wrong.
    EXPECT_LE(double(thin.nx) * thin.ny * 4, kMaxUiVertices);
    // A rect with no width gets no columns, whereas a merely thin sprite still gets at least one.
    EXPECT_EQ(CountTiles(0, 100, 10, 10, false, true).nx, 0);
}

TEST_F(UiWidgetTest, NineSliceBordersShrinkToMeetAndFillsCut)
{
    // The side borders want 60 + 60 = 120 units of a 100-unit rect, so both shrink by 100 / 120,
    // to 50 each, and meet in the middle.
    const VororEngine::Vector4 b = FitBorders({60, 0, 60, 0}, {0, 0, 100, 100}, {0, 0, 100, 100});
    EXPECT_FLOAT_EQ(b.x, 50);
    EXPECT_FLOAT_EQ(b.z, 50);

    VertexHelper* vh = VertexHelper::New();
    ImageShape fill = Shape({0, 0, 100, 100});
    fill.fillShape = kSweep360;
    // A sliver this small counts as empty and emits no vertices, rather than degenerate quads.
    fill.fillFraction = 0.0005f;
    BuildPartialFill(vh, TenPixelSprite(false), fill);
    EXPECT_EQ(vh->get_streamVertexCount(), 0);
    fill.fillFraction = 0.5f;
    BuildPartialFill(vh, TenPixelSprite(false), fill);
    EXPECT_EQ(vh->get_streamVertexCount(), 8); // two of the four quadrants
    fill.fillShape = kFillHorizontal;
    // Start 1 fills from the right, so half of a 100-unit rect begins at x = 50. The UV is cut in
    // the same proportion and begins at 0.5, which keeps the picture from being squeezed.
    fill.fillStart = 1;
    BuildPartialFill(vh, TenPixelSprite(false), fill);
    ASSERT_EQ(vh->get_streamVertexCount(), 4);
    EXPECT_FLOAT_EQ(VertexOf(vh, 0).position.x, 50);
    EXPECT_FLOAT_EQ(VertexOf(vh, 0).uv0.x, 0.5f);

    // The sweep's uncut quad only when the sweep is not inverted at that corner.
    VororEngine::Vector3 p[4] = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, uv[4] = {p[0], p[1], p[2], p[3]};
    // SweepCut edits p and uv in place and returns whether anything is left to draw. At 0.9995 the
    // sweep counts as full and the corners stay as they were, which is why the same arrays can
    // serve the next call; at 0.0005 it counts as empty.
    EXPECT_TRUE(SweepCut(p, uv, 0.9995f, false, 0));
    EXPECT_FLOAT_EQ(p[1].x, 0);
    EXPECT_FALSE(SweepCut(p, uv, 0.0005f, false, 0));
}

TEST_F(UiWidgetTest, AliasesReachTheOneImplementation)
{
    UiDouble::GameObjectRecord* go = world.NewGameObject("image");
    world.AddComponent(go, EngineClass("CanvasRenderer"));
    auto* image = Add<Image>(go, "Image");
    // The methods are looked up by name in the runtime, as script code would reach them. Here
    // set_preserveAspect has to end at m_KeepAspect, and below get_spacing has to read m_ItemGap.
    const ScriptRuntime::Method* alias = ScriptRuntime::FindMethod(UiClass("Image"), "set_preserveAspect", 1);
    ASSERT_NE(alias, nullptr);
    bool on = true;
    // Invoke takes a pointer to each value argument, so on has to stay alive until the call
    // returns.
    void* args[1] = {&on};
    ScriptRuntime::ExceptionObject* e = nullptr;
    ScriptRuntime::Invoke(alias, image, args, &e);
    EXPECT_EQ(e, nullptr);
    EXPECT_TRUE(image->m_KeepAspect);

    auto* group = Add<HorizontalLayoutGroup>(world.NewGameObject("row"), "HorizontalLayoutGroup");
    group->m_ItemGap = 7;
    const ScriptRuntime::Method* spacing = ScriptRuntime::FindMethod(UiClass("HorizontalLayoutGroup"), "get_spacing", 0);
    ASSERT_NE(spacing, nullptr);
    ScriptRuntime::Object* boxed = ScriptRuntime::Invoke(spacing, group, nullptr, &e);
    // A value result comes back boxed, and Unbox gives the address of the float inside the box.
    EXPECT_FLOAT_EQ(*static_cast<float*>(ScriptRuntime::Unbox(boxed)), 7);
}

TEST_F(UiWidgetTest, RawImageRegionsMapOntoTheQuad)
{
    VertexHelper* vh = VertexHelper::New();
    // The region is x, y, width, height in UV space: u runs from 0.25 to 0.25 + 0.5 = 0.75, and v
    // from 0.5 to 0.5 + 0.5 = 1.
    AppendRawQuad(vh, {0, 0, 128, 64}, {0.25f, 0.5f, 0.5f, 0.5f}, {1, 1}, {255, 255, 255, 255});
    EXPECT_FLOAT_EQ(VertexOf(vh, 0).uv0.x, 0.25f);
    EXPECT_FLOAT_EQ(VertexOf(vh, 2).uv0.x, 0.75f);
    EXPECT_FLOAT_EQ(VertexOf(vh, 0).uv0.y, 0.5f);
    EXPECT_FLOAT_EQ(VertexOf(vh, 1).uv0.y, 1.0f);
    // AppendRawQuad adds to what is there; without clearing, index 0 would still be the first
    // quad's corner.
    vh->ClearStreams();
    // A negative width mirrors the picture: u starts at 1 on the left and ends at 1 - 1 = 0 on the
    // right.
    AppendRawQuad(vh, {0, 0, 10, 10}, {1, 0, -1, 1}, {1, 1}, {});
    EXPECT_FLOAT_EQ(VertexOf(vh, 0).uv0.x, 1);
    EXPECT_FLOAT_EQ(VertexOf(vh, 1).uv0.x, 1);
    EXPECT_FLOAT_EQ(VertexOf(vh, 2).uv0.x, 0);

    // Setting the same texture marks nothing.
    UiDouble::GameObjectRecord* go = world.NewGameObject("raw");
    world.AddComponent(go, EngineClass("CanvasRenderer"));
    auto* raw = Add<RawImage>(go, "RawImage");
    UiDouble::Send(raw, "OnEnable");
    // Empties the queue of whatever enabling put there, so the count below reflects only the two
    // setters. Both are given the values a new RawImage already has.
    CanvasRebuildQueue::get_shared()->RunRebuilds();
    raw->set_texture(nullptr);
    raw->set_uvRegion({0, 0, 1, 1});
    EXPECT_EQ(CanvasRebuildQueue::get_shared()->m_GraphicQueue->get_Count(), 0);
}

TEST_F(UiWidgetTest, FontSizesClampAndTextMarksAsItShould)
{
    struct Case
    {
        int32_t size, minimum, maximum;
        int32_t expected[3];
    };
    // Each case is copied because ClampFontSizes rewrites its arguments in place. 500 and 600 are
    // cut to 300; -4 is raised to 0, and the minimum of 5 then drops to 0 so that it does not
    // exceed the size.
    for (Case c : {Case{500, 20, 600, {300, 20, 300}}, Case{-4, 5, 8, {0, 0, 8}}})
    {
        ClampFontSizes(c.size, c.minimum, c.maximum);
        EXPECT_EQ(c.size, c.expected[0]);
        EXPECT_EQ(c.minimum, c.expected[1]);
        EXPECT_EQ(c.maximum, c.expected[2]);
    }
    // Anchors are numbered from 0 in the top row, through 4 at the centre, to 8 at the right edge.
    // A number outside that range, such as 42, gives x = 0.
    EXPECT_EQ(Text::AnchorPivot(4).x, 0.5f);
    EXPECT_EQ(Text::AnchorPivot(4).y, 0.5f);
    EXPECT_EQ(Text::AnchorPivot(0).y, 1.0f);
    EXPECT_EQ(Text::AnchorPivot(8).x, 1.0f);
    EXPECT_EQ(Text::AnchorPivot(42).x, 0.0f);

    UiDouble::GameObjectRecord* go = world.NewGameObject("text");
    world.AddComponent(go, EngineClass("CanvasRenderer"));
    auto* text = Add<Text>(go, "Text");
    EXPECT_EQ(text->m_FontSettings->m_FontSize, 14);
    UiDouble::Send(text, "OnEnable");
    CanvasRebuildQueue::get_shared()->RunRebuilds();
    text->set_text(ScriptRuntime::NewString(""));
    EXPECT_EQ(CanvasRebuildQueue::get_shared()->m_GraphicQueue->get_Count(), 0);
    text->set_text(ScriptRuntime::NewString("abc"));
    EXPECT_EQ(CanvasRebuildQueue::get_shared()->m_GraphicQueue->get_Count(), 1);
    // The text is still queued from "abc", so this call shows nothing by itself. The queue is run
    // and the same size set again, and only then does a count of 0 mean that an unchanged size
    // marks nothing.
    text->set_fontSize(14);
    CanvasRebuildQueue::get_shared()->RunRebuilds();
    text->set_fontSize(14);
    EXPECT_EQ(CanvasRebuildQueue::get_shared()->m_GraphicQueue->get_Count(), 0);
}

// A disabled text hears no font rebuilds, so the layout it kept may point at
// glyphs that moved or went: enabled again, it lays out afresh.
TEST_F(UiWidgetTest, ATextEnabledAgainDropsTheLayoutItKeptWhileOff)
{
    UiDouble::GameObjectRecord* go = world.NewGameObject("text");
    world.AddComponent(go, EngineClass("CanvasRenderer"));
    auto* text = Add<Text>(go, "Text");
    UiDouble::Send(text, "OnEnable");
    text->set_text(ScriptRuntime::NewString("abc"));
    // The engine double lays nothing out: the generator stands as a real one
    // does after its layout.
    text->get_drawGenerator()->m_HasGenerated = true;
    // The layout is dropped on the way back in: the flag survives OnDisable and is cleared by
    // OnEnable.
    UiDouble::Send(text, "OnDisable");
    EXPECT_TRUE(text->m_DrawGenerator->m_HasGenerated) << "a text switched off keeps its layout";
    UiDouble::Send(text, "OnEnable");
    EXPECT_FALSE(text->m_DrawGenerator->m_HasGenerated);
}

TEST_F(UiWidgetTest, FontRebuildWatchSubscribesWhileTextsAreWatched)
{
    auto* fontA = static_cast<VororEngine::Font*>(world.NewAsset(EngineClass("Font")));
    auto* fontB = static_cast<VororEngine::Font*>(world.NewAsset(EngineClass("Font")));
    UiDouble::GameObjectRecord* go = world.NewGameObject("texts");
    auto* a = Add<Text>(go, "Text");
    auto* b = Add<Text>(world.NewGameObject("other"), "Text");
    // The fonts are written straight to the settings, past any setter, so the counts below come
    // from the explicit WatchText calls.
    a->m_FontSettings->m_Font = fontA;
    b->m_FontSettings->m_Font = fontB;
    FontRebuildWatch::WatchText(a);
    // Watching a text twice counts once, and the single UnwatchText below is enough to let it go.
    // The engine event carries one handler however many texts or fonts are watched.
    FontRebuildWatch::WatchText(a);
    EXPECT_NE(VororEngine::Font::s_TextureRebuilt, nullptr);
    EXPECT_EQ(ScriptRuntime::GetDelegateCount(VororEngine::Font::s_TextureRebuilt), 1);
    FontRebuildWatch::WatchText(b);
    EXPECT_EQ(ScriptRuntime::GetDelegateCount(VororEngine::Font::s_TextureRebuilt), 1);
    EXPECT_EQ(FontRebuildWatch::WatchedFontCount(), 2);
    // A rebuild of a font that no text uses must pass without effect.
    FontRebuildWatch::NotifyFontRebuilt(static_cast<VororEngine::Font*>(world.NewAsset(EngineClass("Font"))));
    FontRebuildWatch::UnwatchText(a);
    FontRebuildWatch::UnwatchText(b);
    // The last text to leave also removes the handler. The event is static, so a handler left
    // behind would carry over into later tests.
    EXPECT_EQ(VororEngine::Font::s_TextureRebuilt, nullptr);
    EXPECT_EQ(FontRebuildWatch::WatchedFontCount(), 0);
}

TEST_F(UiWidgetTest, StencilReferenceValuesOfNestedMasks)
{
    // Each nesting depth owns one stencil bit. At depth 0 nothing lies above to test against, so
    // the mask writes 1 unconditionally; colour mask 0 keeps its own graphic invisible.
    const StencilParams push0 = MaskPushParams(0, false);
    EXPECT_EQ(push0.stencilRef, 1);
    EXPECT_EQ(push0.operation, kStencilReplace);
    EXPECT_EQ(push0.compare, kCompareAlways);
    EXPECT_EQ(push0.colorMask, 0);
    const StencilParams pop0 = MaskPopParams(0);
    EXPECT_EQ(pop0.stencilRef, 1);
    EXPECT_EQ(pop0.operation, kStencilZero);

    // At depth 2 the parents' bits are 3 and this mask's bit is 4, so the reference is 3 + 4 = 7.
    // Read mask 3 compares only the parents' bits, and pixels that pass are written as 7.
    const StencilParams push2 = MaskPushParams(2, true);
    EXPECT_EQ(push2.stencilRef, 7);
    EXPECT_EQ(push2.compare, kCompareEqual);
    EXPECT_EQ(push2.readMask, 3);
    EXPECT_EQ(push2.writeMask, 7);
    // Popping writes 3 back where the parents' bits match, which clears bit 4 and leaves the outer
    // masks intact.
    const StencilParams pop2 = MaskPopParams(2);
    EXPECT_EQ(pop2.stencilRef, 3);
    EXPECT_EQ(pop2.operation, kStencilReplace);
    EXPECT_EQ(pop2.readMask, 3);
    EXPECT_EQ(pop2.writeMask, 7);
    // A graphic under three masks draws only where all three bits are set (7), and its write mask
    // of 0 leaves the stencil unchanged.
    const StencilParams below = MaskedGraphicParams(3);
    EXPECT_EQ(below.stencilRef, 7);
    EXPECT_EQ(below.operation, kStencilKeep);
    EXPECT_EQ(below.readMask, 7);
    EXPECT_EQ(below.writeMask, 0);
    EXPECT_EQ(below.colorMask, 15);

    // Stencil ref 0 with all colours: the base material, no copy.
    auto* base = static_cast<VororEngine::Material*>(world.NewAsset(EngineClass("Material")));
    EXPECT_EQ(StencilMaterialCache::Add(base, 0, kStencilKeep, kCompareAlways, 15, 255, 255), base);
    EXPECT_EQ(StencilMaterialCache::EntryCount(), 0);
    // A material without the stencil properties is refused with a warning.
    EXPECT_EQ(StencilMaterialCache::Add(base, 1, kStencilReplace, kCompareAlways, 15, 255, 255), base);
    // Level 2 counts warnings; the next test uses level 0 for errors.
    EXPECT_EQ(world.CountLogs(2), 1);
}

TEST_F(UiWidgetTest, TheNinthNestedMaskFallsBackWithOneError)
{
    UiDouble::GameObjectRecord* parent = nullptr;
    Mask* deepest = nullptr;
    for (int level = 0; level < 9; ++level)
    {
        UiDouble::GameObjectRecord* go = world.NewGameObject("mask", parent);
        world.AddComponent(go, EngineClass("CanvasRenderer"));
        world.AddComponent(go, UiClass("Graphic"));
        deepest = Add<Mask>(go, "Mask");
        parent = go;
    }
    // The ninth mask has eight above it. Depth 7 already uses the top bit of an 8-bit stencil
    // (reference 255), so depth 8 has no bit left.
    EXPECT_EQ(MaskSearch::GetStencilDepth(deepest->get_transform(), nullptr), 8);
    auto* base = static_cast<VororEngine::Material*>(world.NewAsset(EngineClass("Material")));
    EXPECT_EQ(deepest->RewriteMaterial(base), base);
    EXPECT_EQ(world.CountLogs(0), 1);
    // The fallback hands back the base material and creates no push material, so the mask simply
    // does not clip.
    EXPECT_EQ(deepest->m_PushMaterial, nullptr);
}

TEST_F(UiWidgetTest, ClipRectsIntersectAndCullTheirGraphics)
{
    // The second rect reaches 125 but the first ends at 100, so 25 units remain.
    const Rect inner = ClipMath::IntersectRects({0, 0, 100, 100}, {75, 75, 50, 50});
    EXPECT_FLOAT_EQ(inner.x, 75);
    EXPECT_FLOAT_EQ(inner.width, 25);
    struct Case
    {
        Rect a, b;
        bool valid;
    };
    // The last pair shares only the edge at x = 10. An overlap of zero width counts as no overlap.
    for (const Case c : {Case{{0, 0, 100, 100}, {75, 75, 50, 50}, true}, Case{{0, 0, 10, 10}, {50, 50, 10, 10}, false},
                         Case{{0, 0, 10, 10}, {10, 0, 10, 10}, false}})
    {
        const Rect rects[2] = {c.a, c.b};
        bool valid = true;
        const Rect r = ClipMath::CombineRects(rects, 2, valid);
        EXPECT_EQ(valid, c.valid);
        if (!valid)
        {
            EXPECT_EQ(r.width, 0);
        }
    }

    UiDouble::GameObjectRecord* go = world.NewGameObject("graphic");
    // With its pivot at the corner, the graphic covers (0, 0) to (10, 10): clear of inner, which
    // starts at 75, and overlapping the 5 x 5 rect.
    go->pivot = {0, 0};
    go->sizeDelta = {10, 10};
    world.AddComponent(go, EngineClass("CanvasRenderer"));
    auto* g = Add<RawImage>(go, "RawImage");
    UiDouble::Send(g, "OnEnable");
    CanvasRebuildQueue::get_shared()->RunRebuilds();
    g->CullByClipRect(inner, true);
    auto* renderer = static_cast<UiDouble::RendererRecord*>(VororEngine::CachedPtrOf(g->get_cachedRenderer()));
    EXPECT_TRUE(renderer->cull);
    g->CullByClipRect({0, 0, 5, 5}, true);
    EXPECT_FALSE(renderer->cull);
    // The same overlapping rect culls once it is flagged invalid, so the flag outranks the
    // geometry.
    g->CullByClipRect({0, 0, 5, 5}, false);
    EXPECT_TRUE(renderer->cull);
    // Clipping is switched separately from culling, and an invalid rect turns it off.
    g->ApplyClipRect(inner, true);
    EXPECT_TRUE(renderer->clipping);
    g->ApplyClipRect(inner, false);
    EXPECT_FALSE(renderer->clipping);
}
} // namespace
