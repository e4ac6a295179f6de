// The layout editor's pad controls, and the layout of all of them, on the app
// kit: positions, scales, the camera (100 pixels a world unit, the screen's
// centre at the origin), the pointer, the renderers and the press clock are
// faked for this program alone.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "scripts/app/menus/ControlsLayout.h"
#include "scripts/app/menus/LayoutControl.h"
#include "scripts/app/menus/TouchControlsOverlay.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineMath.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "tests/scripts/app/support/AppKit.h"

namespace
{
namespace layoutcontrol_tests
{
using Kavrim::LayoutControl;
using VororEngine::Vector3;

// Keyed by transform. World and local positions share this map, so a parent never shifts its child
// here: what is set as a label's local position is read back just as it was written.
std::map<ScriptRuntime::Object*, Vector3> g_Positions;
std::map<ScriptRuntime::Object*, Vector3> g_Scales;
// In screen pixels, as ScreenToWorld takes them. SetUp does not reset it, so a test that depends
// on the pointer has to set it before the press.
Vector3 g_Mouse{};
int64_t g_Ticks = 0;
int g_Width = 1136, g_Height = 640;
ScriptRuntime::Object* g_Camera = nullptr;

// A transform that was never placed gets a default entry from operator[], so reading it first is
// allowed and adds it to the map.
void GetPosition(ScriptRuntime::Object* self, Vector3* out) { *out = g_Positions[self]; }
void SetPosition(ScriptRuntime::Object* self, Vector3* at) { g_Positions[self] = *at; }
void GetScale(ScriptRuntime::Object* self, Vector3* out) { *out = g_Scales[self]; }
void SetScale(ScriptRuntime::Object* self, Vector3* at) { g_Scales[self] = *at; }
void Mouse(Vector3* out) { *out = g_Mouse; }
ScriptRuntime::Object* MainCamera() { return g_Camera; }
// At 1136 by 640, pixel (0, 0) becomes world (-5.68, -3.2) and pixel (568, 320) the origin. The
// expected bounds in the tests are worked out from these numbers.
void ScreenToWorld(ScriptRuntime::Object*, Vector3* in, Vector3* out)
{
    *out = Vector3{(in->x - g_Width / 2.0f) / 100, (in->y - g_Height / 2.0f) / 100, in->z};
}
// The inverse of ScreenToWorld: world x 3 gives 3 * 100 + 568 = 868 pixels. The two have to change
// together, or a place saved in pixels no longer matches the world position it came from.
void WorldToScreen(ScriptRuntime::Object*, Vector3* in, Vector3* out)
{
    *out = Vector3{in->x * 100 + g_Width / 2.0f, in->y * 100 + g_Height / 2.0f, in->z};
}
// Ten million ticks make a second, so the 0.15 second limit of a tap is 1,500,000 ticks.
int64_t Ticks() { return g_Ticks; }
// The double's game objects are no engine objects: their transforms as the test pairs them.
std::map<ScriptRuntime::Object*, ScriptRuntime::Object*> g_TransformOf;
// Gives null for a game object that no test has paired, so a pair has to be entered before code
// asks for that transform.
ScriptRuntime::Object* TransformOf(ScriptRuntime::Object* gameObject) { return g_TransformOf[gameObject]; }

// Fixture for one control on the faked engine. SetUp registers the doubles before it builds the
// camera and the control; the helpers then place, press and read controls straight through the
// maps, so an expectation does not depend on the engine calls that LayoutControl itself makes.
class LayoutControlTest : public AppKitTest
{
protected:
    void SetUp() override
    {
        AppKitTest::SetUp();
        // Before the first call of each: a call resolves once per process.
        for (const char* name : {"VororEngine.Transform::INTERNAL_get_position", "VororEngine.Transform::INTERNAL_get_localPosition"})
            EngineDouble::Add<&GetPosition>(name);
        // The setters write the map that the getters read, so a control that moves itself sees its
        // new place on the next read.
        for (const char* name : {"VororEngine.Transform::INTERNAL_set_position", "VororEngine.Transform::INTERNAL_set_localPosition"})
            EngineDouble::Add<&SetPosition>(name);
        EngineDouble::Add<&GetScale>("VororEngine.Transform::INTERNAL_get_localScale");
        EngineDouble::Add<&SetScale>("VororEngine.Transform::INTERNAL_set_localScale");
        EngineDouble::Add<&Mouse>("VororEngine.Input::INTERNAL_get_mousePosition");
        EngineDouble::Add<&TransformOf>("VororEngine.GameObject::get_transform");
        EngineDouble::Add<&MainCamera>("VororEngine.Camera::get_main");
        EngineDouble::Add<&ScreenToWorld>("VororEngine.Camera::INTERNAL_CALL_ScreenToWorldPoint");
        EngineDouble::Add<&WorldToScreen>("VororEngine.Camera::INTERNAL_CALL_WorldToScreenPoint");
        // Set through the class and not on a control, so it outlives the test; TearDown takes it
        // back with null.
        LayoutControl::SetTickSource(&Ticks);
        // The maps are globals keyed by address. An entry left by an earlier test could otherwise
        // be read for a new object that happens to get the same address.
        g_Positions.clear();
        g_Scales.clear();
        world.screenWidth = g_Width;
        world.screenHeight = g_Height;
        g_Camera = world.AddComponent(world.NewGameObject("Camera"), EngineClass("Camera"));
        // Last, because Make runs Start, which needs the doubles, the screen size and the camera
        // in place to work out the bounds.
        control = Make("TouchButton1");
    }
    void TearDown() override
    {
        LayoutControl::SetTickSource(nullptr);
        AppKitTest::TearDown();
    }

    // Builds a control the way a scene would: fields first, then Start. The name is also the
    // prefix of its stored keys, so two controls made with one name share their saved values. On
    // return the bounds are already worked out for the base radius and the left side.
    LayoutControl* Make(const char* name)
    {
        auto* c = static_cast<LayoutControl*>(world.AddComponent(world.NewGameObject(name), AppClass("LayoutControl")));
        c->controlName = ScriptRuntime::NewString(name);
        c->baseRadius = 0.5f;
        // Different x and y, so a scale applied to the wrong axis or evenly to both shows up.
        c->baseScale = Vector3{2, 3, 1};
        Call(AppClass("LayoutControl"), "Start", c);
        return c;
    }
    // Presses and releases with the pointer left where it is, so the held time alone decides the
    // outcome. The clock starts from a fixed value on each call, which keeps one tap from
    // affecting the next.
    void Tap(int64_t heldTicks)
    {
        g_Ticks = 1'000'000'000;
        control->OnMouseDown();
        g_Ticks += heldTicks;
        control->OnMouseUp();
    }
    // A reference into the map: assigning to it places the control without a call of the position
    // setter and without any clamping to the bounds. It stays valid while other transforms are
    // added.
    Vector3& At(LayoutControl* c) { return g_Positions[c->get_transform()]; }
    Vector3& ScaleOf(LayoutControl* c) { return g_Scales[c->get_transform()]; }

    LayoutControl* control = nullptr;
};

TEST_F(LayoutControlTest, OnlyAPressUnderFifteenHundredthsOfASecondStepsTheSize)
{
    struct Case
    {
        int64_t held;
        int32_t index;
    };
    // The limit is strict: 1,499,999 ticks still step the size and 1,500,000, exactly 0.15
    // seconds, do not. A release in the same tick as the press counts as a tap.
    for (const Case& c : {Case{0, 1}, Case{1'499'999, 1}, Case{1'500'000, 0}, Case{50'000'000, 0}})
    {
        control->scaleIndex = 0;
        Tap(c.held);
        EXPECT_EQ(control->scaleIndex, c.index) << c.held;
        EXPECT_FALSE(control->pressed);
        EXPECT_TRUE(control->feedbackArmed);
    }
}

TEST_F(LayoutControlTest, FourTapsReturnToTheBaseScaleExactly)
{
    for (int tap = 1; tap <= 4; ++tap)
    {
        // Ten ticks are far below the limit, so each pass steps the size by one entry. There are
        // four entries, and the fourth tap wraps the index to 0.
        Tap(10);
        const float s = control->GetScale();
        if (tap < 4)
        {
            // The factor applies to the base scale and not to the current one. After the first tap
            // it is 1.25, which makes x 2 * 1.25 = 2.5 and the radius 0.5 * 1.25 = 0.625.
            EXPECT_FLOAT_EQ(ScaleOf(control).x, 2 * s) << tap;
            EXPECT_FLOAT_EQ(control->radius, 0.5f * s) << tap;
        }
    }
    EXPECT_EQ(control->scaleIndex, 0);
    // Compared without tolerance: the base scale has to come back bit for bit, so sizes that were
    // multiplied up and divided down again would fail here.
    EXPECT_EQ(ScaleOf(control).x, 2.0f);
    EXPECT_EQ(ScaleOf(control).y, 3.0f);
    // Scale 1 while on a larger entry: the base scale, but the bounds keep that entry's radius.
    control->scaleIndex = 2;
    // The argument is a factor, not an index. The transform follows it, while the radius is taken
    // from scaleIndex, which stays 2.
    control->ApplyScale(1);
    EXPECT_EQ(ScaleOf(control).x, 2.0f);
    EXPECT_EQ(ScaleOf(control).y, 3.0f);
    EXPECT_FLOAT_EQ(control->radius, 0.5f * control->GetScale());
}

TEST_F(LayoutControlTest, FlipMirrorsThePositionAndTheBoundsAndFlippingBackRestoresBoth)
{
    At(control) = Vector3{-3, 1, 0};
    // Read before the first flip. They come from the Start call in Make; placing the control
    // through At does not change them.
    const float minX = control->minX, maxX = control->maxX;
    // Left: from the screen's left edge (world -5.68) to 45 % across (world -0.568), one radius in.
    EXPECT_FLOAT_EQ(minX, -5.68f + 0.5f);
    EXPECT_FLOAT_EQ(maxX, -0.568f - 0.5f);
    // The mirror axis is world x 0, the screen's centre, so the position only changes its sign.
    control->Flip();
    EXPECT_FLOAT_EQ(At(control).x, 3);
    EXPECT_EQ(control->rightSide, 1);
    // The bounds swap as well as change sign: -5.18 to -1.068 on the left becomes 1.068 to 5.18 on
    // the right. Negating each in place would leave the minimum above the maximum.
    EXPECT_FLOAT_EQ(control->minX, -maxX);
    EXPECT_FLOAT_EQ(control->maxX, -minX);
    control->Flip();
    EXPECT_FLOAT_EQ(At(control).x, -3);
    EXPECT_EQ(control->rightSide, 0);
    EXPECT_FLOAT_EQ(control->minX, minX);
    EXPECT_FLOAT_EQ(control->maxX, maxX);
}

// Start goes anywhere along the lower part: its region is the screen's whole width, on either side.
TEST_F(LayoutControlTest, AControlOfTheWholeWidthRangesFromEdgeToEdge)
{
    LayoutControl* start = Make("TouchButton7");
    start->regionWidth = 1;
    // Start has already worked out the bounds for the default width, so a change of regionWidth
    // takes effect only after this call.
    start->RecalculateBounds();
    EXPECT_FLOAT_EQ(start->minX, -5.68f + 0.5f);
    EXPECT_FLOAT_EQ(start->maxX, 5.68f - 0.5f);
    // The region from -5.18 to 5.18 is its own mirror image, so the flip leaves both ends as they
    // were.
    start->Flip();
    EXPECT_FLOAT_EQ(start->minX, -5.68f + 0.5f);
    EXPECT_FLOAT_EQ(start->maxX, 5.68f - 0.5f);
}

TEST_F(LayoutControlTest, DraggingStopsOneRadiusInsideTheRegion)
{
    At(control) = Vector3{-3, -1, 0};
    // World (-3.68, -1.2), some way off the control's centre at (-3, -1). The press comes first
    // because the drag continues from it.
    g_Mouse = Vector3{200, 200, 0};
    control->OnMouseDown();
    g_Mouse = Vector3{1100, 630, 0}; // far right and top
    control->OnMouseDrag();
    // The pointer is at world (5.32, 3.1), beyond both limits, so the control stops at x = -0.568
    // - 0.5 = -1.068. Dragging does not carry it over to the other side; Flip does that.
    EXPECT_FLOAT_EQ(At(control).x, control->maxX);
    EXPECT_FLOAT_EQ(At(control).y, control->maxY);
    // 60 % of the height: world 0.64, less the radius.
    EXPECT_FLOAT_EQ(control->maxY, 0.64f - 0.5f);
}

TEST_F(LayoutControlTest, SaveWritesWhatTheOverlayReadsAndEnableReadsTheStoredSize)
{
    At(control) = Vector3{3, -2, 0};
    // Set directly instead of through Flip, which would also mirror the position to x -3.
    control->rightSide = 1;
    control->scaleIndex = 2;
    control->Save();
    // 3 world units right of centre is 868 of 1136 pixels; the right side measures from the right edge.
    EXPECT_FLOAT_EQ(std::get<float>(platform.prefs["TouchButton1_X"]), (1136.0f - 868.0f) / 1136.0f);
    // y -2 is pixel -2 * 100 + 320 = 120, measured from the bottom on either side. std::get raises
    // if the value was stored as another type, so the type is checked too.
    EXPECT_FLOAT_EQ(std::get<float>(platform.prefs["TouchButton1_Y"]), 120.0f / 640.0f);
    // The factor is stored and not the index, so reading it back means looking for the entry with
    // that factor.
    EXPECT_FLOAT_EQ(std::get<float>(platform.prefs["TouchButton1_Scale"]), control->GetScale());
    EXPECT_EQ(std::get<std::string>(platform.prefs["TouchButton1_Side"]), Kavrim::kTouchRightSide);

    // Has the same name and so the same keys, but its own scaleIndex; the 2 found below can only
    // come from the stored size.
    LayoutControl* other = Make("TouchButton1");
    Call(AppClass("LayoutControl"), "OnEnable", other);
    EXPECT_EQ(other->scaleIndex, 2);
    platform.prefs["TouchButton1_Scale"] = 1.1f; // no entry: the index stays
    Call(AppClass("LayoutControl"), "OnEnable", other);
    EXPECT_EQ(other->scaleIndex, 2);
}

TEST_F(LayoutControlTest, EditorActsOnAllItsControlsStartToo)
{
    // The object is of the class ControlsLayoutEditor and is reached through ControlsLayout, which
    // holds the eight control fields.
    auto* editor = static_cast<Kavrim::ControlsLayout*>(world.AddComponent(world.NewGameObject("Editor"), AppClass("ControlsLayoutEditor")));
    // Addresses of the fields in the order of kTouchControlNames, so that index i means the same
    // control in both.
    LayoutControl** fields[Kavrim::kLayoutControls] = {&editor->control0, &editor->control1, &editor->control2, &editor->control3,
                                                       &editor->control4, &editor->control5, &editor->control6, &editor->control7};
    for (int i = 0; i < Kavrim::kLayoutControls; ++i)
    {
        *fields[i] = Make(Kavrim::kTouchControlNames[i]);
        // A place of its own for each control, none of them the home position, so the reset below
        // has to move every one.
        At(*fields[i]) = Vector3{-1.0f - float(i) * 0.1f, 0, 0};
        (*fields[i])->SetHomePosition(Vector3{-2, -1, 0});
    }
    editor->MirrorAll();
    for (int i = 0; i < Kavrim::kLayoutControls; ++i) EXPECT_EQ((*fields[i])->rightSide, 1) << i;
    // Has to undo the side as well as the position: all eight were mirrored just before, and the
    // home position at x -2 is on the left.
    editor->ResetLayout();
    for (int i = 0; i < Kavrim::kLayoutControls; ++i)
    {
        EXPECT_EQ((*fields[i])->rightSide, 0) << i;
        EXPECT_FLOAT_EQ(At(*fields[i]).x, -2) << i;
    }
    editor->padMode = 6;
    editor->SaveLayout();
    EXPECT_EQ(std::get<int32_t>(platform.prefs[Kavrim::kTouchButtonCountKey]), 6);
    EXPECT_EQ(std::get<std::string>(platform.prefs["TouchStick_Side"]), Kavrim::kTouchLeftSide);
    // Start is saved with the others, although the stored button count is 6 and its name ends in
    // 7.
    EXPECT_EQ(std::get<std::string>(platform.prefs["TouchButton7_Side"]), Kavrim::kTouchLeftSide);
    EXPECT_EQ(platform.prefs.count("TouchButton7_X"), 1u);
}
TEST_F(LayoutControlTest, TheBadgeFollowsTheSizeAndTheControlsEnabling)
{
    // Text lives in the UI image, so the class is looked up there by its namespace and name.
    ScriptRuntime::Class* text = ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.UI.dll"), "VororEngine.UI", "Text");
    EngineDouble::GameObjectRecord* badgeObject = world.NewGameObject("Badge");
    auto* badge = static_cast<Kavrim::LayoutScaleBadge*>(world.AddComponent(badgeObject, AppClass("LayoutScaleBadge")));
    badge->label = static_cast<VororEngine::UI::Text*>(world.AddComponent(world.NewGameObject("Label", badgeObject), text));
    badge->offset = 10;
    // Fills in the label at once; the checks below run without an Update in between. At the first
    // size the label shows a text key instead of a number.
    Call(AppClass("LayoutControl"), "SetBadge", control, {badge});
    EXPECT_EQ(ScriptRuntime::StringToUtf8(badge->label->get_text()), Kavrim::kNormalSizeKey);
    EXPECT_FLOAT_EQ(g_Positions[badge->label->get_transform()].x, 10);
    Tap(10);
    EXPECT_EQ(ScriptRuntime::StringToUtf8(badge->label->get_text()), "1.25");
    // The label's distance grows with the control: 10 * 1.25 = 12.5.
    EXPECT_FLOAT_EQ(g_Positions[badge->label->get_transform()].y, 12.5f);
    Call(AppClass("LayoutControl"), "OnDisable", control);
    EXPECT_FALSE(badge->label->get_enabled());
    Call(AppClass("LayoutControl"), "OnEnable", control);
    EXPECT_TRUE(badge->label->get_enabled());
    // The badge stands where its control stands.
    At(control) = Vector3{1, 2, 0};
    // The double knows no transform for a game object until it is paired. Without this line it
    // would hand out null instead of the transform that was just placed.
    g_TransformOf[control->get_gameObject()] = control->get_transform();
    badge->Update();
    EXPECT_FLOAT_EQ(g_Positions[badge->get_transform()].y, 2);
}
} // namespace layoutcontrol_tests
} // namespace

namespace layout_tests
{
using namespace layoutcontrol_tests;

// The renderers' colours, sprites and enabling as the layout sets them.
std::map<ScriptRuntime::Object*, VororEngine::Color> g_Colors;
// An entry exists only once a sprite was set, so an empty map proves that no renderer was touched.
// The colours are checked in the same way.
std::map<ScriptRuntime::Object*, ScriptRuntime::Object*> g_Sprites;
std::map<ScriptRuntime::Object*, bool> g_Enabled;
void SetColor(ScriptRuntime::Object* self, VororEngine::Color* c) { g_Colors[self] = *c; }
void SetSprite(ScriptRuntime::Object* self, ScriptRuntime::Object* sprite) { g_Sprites[self] = sprite; }
void SetRendererEnabled(ScriptRuntime::Object* self, bool on) { g_Enabled[self] = on; }

// Adds a whole layout to the single control: eight controls with a renderer each. Settings are
// left out of SetUp, so a test can run the layout without them; Start is left to the test, which
// may first store values for it to read.
class ControlsLayoutTest : public LayoutControlTest
{
protected:
    void SetUp() override
    {
        LayoutControlTest::SetUp();
        EngineDouble::Add<&SetColor>("VororEngine.SpriteRenderer::INTERNAL_set_color");
        EngineDouble::Add<&SetSprite>("VororEngine.SpriteRenderer::SetSprite_INTERNAL");
        EngineDouble::Add<&SetRendererEnabled>("VororEngine.Renderer::set_enabled");
        g_Colors.clear();
        g_Sprites.clear();
        g_Enabled.clear();
        layout = static_cast<Kavrim::ControlsLayout*>(world.AddComponent(world.NewGameObject("Layout"), AppClass("ControlsLayout")));
        LayoutControl** fields[kControls] = {&layout->control0, &layout->control1, &layout->control2, &layout->control3,
                                             &layout->control4, &layout->control5, &layout->control6, &layout->control7};
        // Runs parallel to the control fields: renderer i draws control i, and both sit on the
        // same game object.
        layout->renderers = ScriptRuntime::NewArray(EngineClass("SpriteRenderer"), kControls);
        for (int i = 0; i < kControls; ++i)
        {
            *fields[i] = Make(Kavrim::kTouchControlNames[i]);
            // As the scene has them: the stick and Start measured from the left, the buttons from the right.
            (*fields[i])->homeRightSide = i == 0 || i == Kavrim::kTouchStartControl ? 0 : 1;
            ScriptRuntime::Object* r = world.AddComponent(EngineDouble::OwnerOf(*fields[i]), EngineClass("SpriteRenderer"));
            ScriptRuntime::ArraySetRef(layout->renderers, i, r);
            renderers[i] = r;
        }
    }
    // Layout settings with the default fractions and two skins of a sprite a control each.
    void AddSettings()
    {
        // Fractions grow by 0.05 a control, from 0.1 for the stick to 0.45 for Start, so two
        // controls that trade places are noticed.
        settings = static_cast<Kavrim::ControlsLayoutSettings*>(world.AddComponent(world.NewGameObject("Settings"), AppClass("ControlsLayoutSettings")));
        settings->fractions = ScriptRuntime::NewArray(EngineClass("Vector2"), kControls);
        for (int i = 0; i < kControls; ++i) ScriptRuntime::ArrayAt<VororEngine::Vector2>(settings->fractions, i) = {0.1f + 0.05f * float(i), 0.2f};
        settings->skins = ScriptRuntime::NewArray(AppClass("ControlsSkin"), 2);
        for (int s = 0; s < 2; ++s)
        {
            auto* skin = static_cast<Kavrim::ControlsSkin*>(ScriptRuntime::NewObject(AppClass("ControlsSkin")));
            skin->sprites = ScriptRuntime::NewArray(EngineClass("Sprite"), kControls);
            for (int i = 0; i < kControls; ++i)
            {
                // Kept by skin and control, so a test can tell by identity which skin a renderer
                // got and whether it got its own control's sprite.
                sprites[s][i] = world.NewAsset(EngineClass("Sprite"));
                ScriptRuntime::ArraySetRef(skin->sprites, i, sprites[s][i]);
            }
            ScriptRuntime::ArraySetRef(settings->skins, s, skin);
        }
        layout->settings = settings;
    }
    // Does the sum of WorldToScreen on the stored position, so expectations can be written in
    // pixels.
    Vector3 ScreenOf(LayoutControl* c)
    {
        const Vector3 w = At(c);
        return Vector3{w.x * 100 + g_Width / 2.0f, w.y * 100 + g_Height / 2.0f, 0};
    }

    Kavrim::ControlsLayout* layout = nullptr;
    Kavrim::ControlsLayoutSettings* settings = nullptr;
    static constexpr int kControls = Kavrim::kLayoutControls;
    ScriptRuntime::Object* renderers[kControls] = {};
    ScriptRuntime::Object* sprites[2][kControls] = {};
};

TEST_F(ControlsLayoutTest, WithNothingStoredEachControlSitsOnItsHomeSide)
{
    AddSettings();
    Call(AppClass("ControlsLayout"), "Start", layout);
    for (int i = 0; i < kControls; ++i)
    {
        LayoutControl* c = layout->Control(i);
        const float fx = 0.1f + 0.05f * float(i);
        const Vector3 at = ScreenOf(c);
        const bool left = i == 0 || i == Kavrim::kTouchStartControl;
        // The fraction counts from the home side's edge: the stick at 0.1 stands at 113.6 pixels,
        // the first button at 0.15 stands at 0.85 * 1136 = 965.6.
        EXPECT_NEAR(at.x, left ? fx * g_Width : (1 - fx) * g_Width, 1e-3) << i;
        EXPECT_NEAR(at.y, 0.2f * g_Height, 1e-3) << i;
        EXPECT_EQ(c->rightSide, left ? 0 : 1) << i;
        EXPECT_FLOAT_EQ(ScaleOf(c).x, 2) << i;
        // Start keeps its own colours, as over the game.
        if (i == Kavrim::kTouchStartControl)
            EXPECT_EQ(g_Colors.count(renderers[i]), 0u);
        else
            EXPECT_FLOAT_EQ(g_Colors[renderers[i]].a, 1) << i;
        EXPECT_EQ(g_Sprites[renderers[i]], sprites[0][i]) << i;
    }
    // Built once: a second start leaves a moved control where it is.
    At(layout->Control(2)) = Vector3{0, 0, 0};
    Call(AppClass("ControlsLayout"), "Start", layout);
    EXPECT_FLOAT_EQ(At(layout->Control(2)).x, 0);
}

TEST_F(ControlsLayoutTest, StoredSidesFractionsSizesOpacityAndSkinAreRestored)
{
    AddSettings();
    // Wrapped in std::string so that the stored value has the type the layout reads. This button's
    // home side is the right, so the stored side has to win over it.
    platform.prefs["TouchButton3_Side"] = std::string(Kavrim::kTouchLeftSide);
    platform.prefs["TouchButton3_X"] = 0.25f;
    platform.prefs["TouchButton3_Scale"] = 1.25f;
    platform.prefs["TouchStick_Side"] = std::string("anything else");
    platform.prefs[Kavrim::kTouchOpacityKey] = 0.5f;
    platform.prefs[Kavrim::kTouchStyleKey] = int32_t(1);
    Call(AppClass("ControlsLayout"), "Start", layout);
    EXPECT_EQ(layout->Control(3)->rightSide, 0);
    // 0.25 * 1136 = 284 pixels from the left edge. No Y is stored for this control; the side, the
    // X and the size are each looked up under their own key.
    EXPECT_NEAR(ScreenOf(layout->Control(3)).x, 0.25f * g_Width, 1e-3);
    EXPECT_FLOAT_EQ(ScaleOf(layout->Control(3)).x, 1.25f * 2);
    EXPECT_EQ(layout->Control(0)->rightSide, 1) << "any side but the plain one mirrors";
    EXPECT_FLOAT_EQ(g_Colors[renderers[5]].a, 0.5f);
    EXPECT_EQ(g_Sprites[renderers[5]], sprites[1][5]);
}

TEST_F(ControlsLayoutTest, ShowingTheControlsLeavesTheSixButtonRowOffOnTheThreeButtonPadAndStartOnEither)
{
    // (The upper row's objects follow the mode: the settings popup's tests, on a scene with them.)
    layout->padMode = 6;
    // Hiding first with six buttons puts the upper row off as well; showing with three then
    // switches on the stick, three buttons and Start and leaves indices 4 to 6 as they are.
    layout->SetVisible(false);
    layout->padMode = 3;
    layout->SetVisible(true);
    for (int i = 0; i < kControls; ++i) EXPECT_EQ(g_Enabled[renderers[i]], i < 4 || i == Kavrim::kTouchStartControl) << i;
    layout->SetEditable(false);
    for (int i = 0; i < kControls; ++i) EXPECT_FALSE(layout->Control(i)->dragEnabled) << i;
}

TEST_F(ControlsLayoutTest, ASkinWithoutLayoutSettingsLeavesTheSprites)
{
    // Without settings there are no sprites to hand out, but the choice is still remembered in
    // skinIndex.
    layout->ApplySkin(1);
    EXPECT_EQ(layout->skinIndex, 1);
    EXPECT_TRUE(g_Sprites.empty());
    AddSettings();
    layout->ApplySkin(1);
    EXPECT_EQ(g_Sprites[renderers[0]], sprites[1][0]);
}
} // namespace layout_tests
