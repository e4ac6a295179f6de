/*
 * Runs style drawing, style measuring and the button and label controls against a GUITestRenderer,
 * which keeps the draws, clip matrix and projection for the tests to compare. Textures are plain
 * instance IDs: AddTexture makes an ID resolve to a size, and a style naming an ID that doesn't
 * resolve falls back to another background. Pass wraps drawing in the clip stack and OnGUI calls
 * of one event. The hot control is shared between tests, so Pass clears it at both ends and the
 * button test clears it before its first press.
 */
#include "Runtime/IMGUI/GUIDispatcher.h"
#include "Runtime/IMGUI/GUIStyleDraw.h"
#include "tests/Runtime/IMGUI/GUILogText.h"
#include "tests/Runtime/IMGUI/GUITestRenderer.h"

#include <cmath>
#include <gtest/gtest.h>

namespace
{
enum : int32_t
{
    kNormalTexture = 100,
    kHoverTexture = 101,
    kOnNormalTexture = 102,
    kImageTexture = 103,
};

// A state that is inside an OnGUI pass of the given event type, the pointer at (x, y).
struct Pass
{
    explicit Pass(int32_t type, float x = 0.f, float y = 0.f)
    {
        InputEvent& e = state.Event();
        e.type = type;
        e.mousePosition[0] = x;
        e.mousePosition[1] = y;
        // The type and pointer are filled in before this call because the clip stack starts from
        // the event as it stands.
        state.ClipStack().BeginEvent(e);
        state.BeginOnGUI(list);
        GetGUIControlState().hotControl = 0;
    }
    // Undoes the constructor, and Clear also drops clips that a test left on the stack, for
    // instance after a failed assertion returned early.
    ~Pass()
    {
        state.EndOnGUI();
        state.ClipStack().Clear();
        GetGUIControlState().hotControl = 0;
    }
    GUIDisplayState state;
    // A member, because the pass opened in the constructor uses it until EndOnGUI runs in the
    // destructor.
    GUIControlIDList list;
};

// An ID of 0 leaves that state without a background.
GUIStyle StyleWith(int32_t normal, int32_t hover, int32_t onNormal)
{
    GUIStyle style;
    style.states[GUIStyle::kNormal].background.instanceID = normal;
    style.states[GUIStyle::kHover].background.instanceID = hover;
    style.states[GUIStyle::kOnNormal].background.instanceID = onNormal;
    return style;
}
} // namespace

TEST(GUIStyleDraw, StateChoiceFallsBackToTexturesThatResolve)
{
    GUITestRenderer renderer;
    // kHoverTexture is deliberately not registered: the style names it, but it doesn't resolve, so
    // the hover case has to end at the normal texture.
    GUITestRenderer::AddTexture(kNormalTexture, 8, 8);
    GUITestRenderer::AddTexture(kOnNormalTexture, 8, 8);
    const GUIRect rect{10, 10, 50, 20};
    GUIContentRecord content;

    struct Case
    {
        const char* what;
        bool hover, on, enabled;
        int32_t expect;
        float alpha;
    } cases[] = {
        {"hover without a hover background draws normal", true, false, true, kNormalTexture, 1.f},
        {"disabled on-style draws onNormal at half alpha", false, true, false, kOnNormalTexture, 0.5f},
    };
    for (const Case& c : cases)
    {
        Pass pass(kGUIRepaint);
        pass.state.enabled = c.enabled ? 1 : 0;
        // The renderer outlives the cases, so old draws are dropped to make the count of one hold
        // for this case alone.
        renderer.draws.clear();
        DrawGUIStyle(StyleWith(kNormalTexture, kHoverTexture, kOnNormalTexture), pass.state, rect, content,
            GUIDrawFlags{c.hover, false, c.on, false});
        ASSERT_EQ(renderer.draws.size(), 1u) << c.what;
        EXPECT_EQ(renderer.draws[0].texture, c.expect) << c.what;
        EXPECT_EQ(renderer.draws[0].color.a, c.alpha) << c.what;
    }

    // Without an onNormal background an on-style draws normal.
    Pass pass(kGUIRepaint);
    pass.state.enabled = 0;
    renderer.draws.clear();
    DrawGUIStyle(StyleWith(kNormalTexture, 0, 0), pass.state, rect, content, GUIDrawFlags{false, false, true, false});
    ASSERT_EQ(renderer.draws.size(), 1u);
    EXPECT_EQ(renderer.draws[0].texture, kNormalTexture);
}

TEST(GUIStyleDraw, BackgroundCoversOverflowAndRowsOutsideTheClipAreSkipped)
{
    GUITestRenderer renderer;
    GUITestRenderer::AddTexture(kNormalTexture, 8, 8);
    GUIStyle style = StyleWith(kNormalTexture, 0, 0);
    style.overflow = RectOffset{2, 3, 4, 5};
    Pass pass(kGUIRepaint);
    GUIContentRecord content;
    DrawGUIStyle(style, pass.state, GUIRect{10.4f, 20.6f, 30.f, 10.f}, content, GUIDrawFlags{});
    ASSERT_EQ(renderer.draws.size(), 1u);
    const GUIRect& r = renderer.draws[0].rect;
    // Overflow is left 2, right 3, top 4, bottom 5, and the result sits on whole pixels: 10.4 - 2
    // = 8.4 gives 8, 20.6 - 4 = 16.6 gives 17, 30 + 2 + 3 = 35 and 10 + 4 + 5 = 19.
    EXPECT_EQ(r.x, 8.f);
    EXPECT_EQ(r.y, 17.f);
    EXPECT_EQ(r.width, 35.f);
    EXPECT_EQ(r.height, 19.f);

    float scroll[2] = {}, render[2] = {};
    pass.state.ClipStack().Push(pass.state.Event(), GUIRect{0, 0, 100, 50}, scroll, render, false);
    renderer.draws.clear();
    // Both rects stay outside the 50 high clip even with overflow added: the first starts at 60 -
    // 4 = 56, the second ends at -20 + 10 + 5 = -5.
    DrawGUIStyle(style, pass.state, GUIRect{0, 60, 30, 10}, content, GUIDrawFlags{});
    DrawGUIStyle(style, pass.state, GUIRect{0, -20, 30, 10}, content, GUIDrawFlags{});
    EXPECT_TRUE(renderer.draws.empty());
    pass.state.ClipStack().Pop(pass.state.Event());
}

TEST(GUIStyleDraw, ImageBesideNoTextIsPlacedInTheContentRect)
{
    GUITestRenderer renderer;
    GUITestRenderer::AddTexture(kImageTexture, 16, 16);
    GUIStyle style;
    style.padding = RectOffset{4, 4, 2, 2};
    // Alignment 4 centres on both axes: x = 4 + (40 - 16) / 2 = 16 and y = 2 + (20 - 16) / 2 = 4.
    style.alignment = 4;
    Pass pass(kGUIRepaint);
    GUIContentRecord content;
    content.image = kImageTexture;
    DrawGUIStyle(style, pass.state, GUIRect{0, 0, 48, 24}, content, GUIDrawFlags{});
    ASSERT_EQ(renderer.draws.size(), 1u);
    EXPECT_EQ(renderer.draws[0].texture, kImageTexture);
    // Content rect (4, 2, 40, 20): the 16 x 16 image centred.
    EXPECT_EQ(renderer.draws[0].rect.x, 16.f);
    EXPECT_EQ(renderer.draws[0].rect.y, 4.f);
    EXPECT_EQ(renderer.draws[0].rect.width, 16.f);
}

TEST(GUIStyleDraw, SizesWithoutTextOrFont)
{
    GUITestRenderer renderer;
    GUITestRenderer::AddTexture(kImageTexture, 64, 32);
    GUIStyle style;
    style.padding = RectOffset{3, 5, 7, 11};
    GUIDisplayState state;
    GUIContentRecord empty;
    float w, h;
    GUILogText log;
    // No font: the line height counts 0, and the missing built-in font is reported.
    CalcGUIStyleSize(style, state, empty, 0, 0, w, h);
    // Only the padding is left: 3 + 5 = 8 wide and 7 + 11 = 18 high.
    EXPECT_EQ(w, 8.f);
    EXPECT_EQ(h, 18.f);
    EXPECT_NE(log.Take().find("Couldn't load default font or font material!"), std::string::npos);

    GUIContentRecord image;
    image.image = kImageTexture;
    CalcGUIStyleSize(style, state, image, 40, 0, w, h);
    EXPECT_EQ(w, 48.f); // shrunk to the 40 allowed, plus padding
    // The image keeps its shape: 64 x 32 shrinks to 40 x 20, and 20 + 18 = 38.
    EXPECT_EQ(h, 38.f);
    style.fixedWidth = 90;
    style.fixedHeight = 12;
    CalcGUIStyleSize(style, state, image, 0, 0, w, h);
    // Fixed sizes replace the computed ones outright, with no padding added on top.
    EXPECT_EQ(w, 90.f);
    EXPECT_EQ(h, 12.f);
    style.fixedWidth = 0;
    float minWidth, maxWidth;
    // With the fixed width gone, the image gives 64 + 8 = 72 as both minimum and maximum, so it
    // doesn't stretch.
    EXPECT_EQ(CalcGUIStyleMinMaxWidth(style, state, image, minWidth, maxWidth), 72.f);
    EXPECT_EQ(minWidth, 72.f);
    // fixedHeight is still 12 and wins whatever width is passed.
    EXPECT_EQ(CalcGUIStyleHeight(style, state, image, 100), 12.f);
}

TEST(GUIStyleDraw, ClipTextureMatrixMapsTheRectOntoTheOpaqueTexels)
{
    GUITestRenderer renderer;
    Matrix4x4f identity;
    identity.SetIdentity();
    SetGUIClipTextureMatrix(GUIRect{10, 20, 70, 140}, identity);
    // The rect's edges must land on 1/16 and 15/16 of the texture. For x from 10 to 80 the scale
    // is 0.875 / 70 = 0.0125 and the offset -0.0625, so 10 gives 0.0625 and 80 gives 0.9375.
    EXPECT_FLOAT_EQ(renderer.clipMatrix.Get(0, 0) * 10 + renderer.clipMatrix.Get(0, 3), 0.0625f);
    EXPECT_FLOAT_EQ(renderer.clipMatrix.Get(0, 0) * 80 + renderer.clipMatrix.Get(0, 3), 0.9375f);
    EXPECT_FLOAT_EQ(renderer.clipMatrix.Get(1, 1) * 160 + renderer.clipMatrix.Get(1, 3), 0.9375f);
    // A zero width makes the scale a division by zero, which in floating point isn't finite; the
    // clip rect is still recorded.
    SetGUIClipTextureMatrix(GUIRect{0, 0, 0, 10}, identity);
    EXPECT_FALSE(std::isfinite(renderer.clipMatrix.Get(0, 0))); // nothing samples the inside
    EXPECT_EQ(GetGUICurrentClipRect().width, 0.f);
}

TEST(GUIControls, ButtonClicksOnReleaseInsideAndOnSpaceWithFocus)
{
    GUITestRenderer renderer;
    GUIStyle style;
    GUIContentRecord content;
    const GUIRect rect{10, 10, 40, 20};
    GUIControlIDList list;
    GUIDisplayState state;
    // Plays one event through a whole pass. The event is rebuilt each time, while list and state
    // carry over, so the button keeps its ID and a press in one run can be matched by the release
    // in the next.
    auto run = [&](int32_t type, float x, float y, uint16_t character = 0) {
        InputEvent& e = state.Event();
        e = InputEvent();
        e.type = type;
        e.mousePosition[0] = x;
        e.mousePosition[1] = y;
        e.character = character;
        state.ClipStack().BeginEvent(e);
        state.BeginOnGUI(list);
        const bool clicked = GUIDoButton(state, rect, content, style);
        state.EndOnGUI();
        state.ClipStack().Clear();
        return clicked;
    };
    GetGUIControlState().hotControl = 0;
    // A press only makes the button hot and uses the event; the click is reported on release.
    EXPECT_FALSE(run(kGUIMouseDown, 20, 20));
    const int32_t id = GetGUIControlState().hotControl;
    EXPECT_NE(id, 0);
    EXPECT_EQ(state.Event().type, kGUIUsed);
    EXPECT_FALSE(run(kGUIMouseDrag, 500, 500)); // dragged outside, still hot
    EXPECT_EQ(state.Event().type, kGUIUsed);
    EXPECT_TRUE(run(kGUIMouseUp, 20, 25));
    EXPECT_EQ(GetGUIControlState().hotControl, 0);
    EXPECT_EQ(state.changed, 1);

    EXPECT_FALSE(run(kGUIMouseDown, 20, 20));
    EXPECT_FALSE(run(kGUIMouseUp, 200, 200)); // released outside
    // A release outside isn't a click, yet it must still give up the hot control, or the button
    // would go on capturing the mouse.
    EXPECT_EQ(GetGUIControlState().hotControl, 0);

    // The ID from the first press is still valid here because every run used the same list.
    // Character 32 is the space key, and without focus the same key does nothing.
    state.keyboardControl = id;
    EXPECT_TRUE(run(kGUIKeyDown, 0, 0, 32));
    state.keyboardControl = 0;
    EXPECT_FALSE(run(kGUIKeyDown, 0, 0, 32));
}

TEST(GUIControls, DrawControlShowsHoverOnlyWhenNoOtherControlIsHot)
{
    GUITestRenderer renderer;
    GUITestRenderer::AddTexture(kNormalTexture, 8, 8);
    GUITestRenderer::AddTexture(kHoverTexture, 8, 8);
    const GUIStyle style = StyleWith(kNormalTexture, kHoverTexture, 0);
    GUIContentRecord content;
    content.tooltip = u"tip";
    const GUIRect rect{0, 0, 40, 20};
    Pass pass(kGUIRepaint, 5, 5);
    GUIDrawControl(style, pass.state, rect, content, 7, false);
    ASSERT_EQ(renderer.draws.size(), 1u);
    EXPECT_EQ(renderer.draws[0].texture, kHoverTexture);
    // The hovered control also publishes its tooltip, converted from UTF-16, and marks the mouse
    // as used.
    EXPECT_EQ(pass.state.mouseTooltip, "tip");
    EXPECT_EQ(pass.state.mouseUsed, 1);

    // Control 8 now holds the mouse, so control 7 draws as normal although the pointer is still
    // over it.
    GetGUIControlState().hotControl = 8;
    renderer.draws.clear();
    GUIDrawControl(style, pass.state, rect, content, 7, false);
    ASSERT_EQ(renderer.draws.size(), 1u);
    EXPECT_EQ(renderer.draws[0].texture, kNormalTexture);
}

TEST(GUIControls, LabelDrawsOnlyInRepaint)
{
    GUITestRenderer renderer;
    GUITestRenderer::AddTexture(kNormalTexture, 8, 8);
    const GUIStyle style = StyleWith(kNormalTexture, 0, 0);
    GUIContentRecord content;
    for (int32_t type : {kGUILayout, kGUIMouseDown, kGUIRepaint})
    {
        Pass pass(type);
        GUIDoLabel(pass.state, GUIRect{0, 0, 10, 10}, content, style);
    }
    // Draws aren't cleared between the passes, so a total of one means that layout and mouse down
    // drew nothing.
    EXPECT_EQ(renderer.draws.size(), 1u);
}

TEST(GUIClipRendering, RepaintPushLoadsAProjectionForTheClip)
{
    GUITestRenderer renderer;
    Pass pass(kGUIRepaint);
    // Read after Pass has begun its event, so that the difference counts the Push alone.
    const int before = renderer.projections;
    float scroll[2] = {}, render[2] = {};
    pass.state.ClipStack().Push(pass.state.Event(), GUIRect{100, 50, 200, 100}, scroll, render, false);
    EXPECT_EQ(renderer.projections, before + 1);
    // The clip's local origin lands on its pixel corner: (100, 50) of the 800 x 600 target.
    const Matrix4x4f& p = renderer.projection;
    // At local (0, 0) only the translation column matters: x = 2 * 100 / 800 - 1 = -0.75 and y = 1
    // - 2 * 50 / 600, about 0.833. The checks below turn these back into pixels, with y flipped
    // because clip space points up.
    const float x = p.Get(0, 0) * 0 + p.Get(0, 3), y = p.Get(1, 1) * 0 + p.Get(1, 3);
    EXPECT_NEAR((x + 1.f) * 0.5f * 800.f, 100.f, 1e-3f);
    EXPECT_NEAR((1.f - y) * 0.5f * 600.f, 50.f, 1e-3f);
    pass.state.ClipStack().Pop(pass.state.Event());
}
