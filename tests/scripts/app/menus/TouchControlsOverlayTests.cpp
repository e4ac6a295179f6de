// The on-screen pad over the game on the app kit: the input kit's stick and
// buttons placed, dressed and sized from the stored layout, and the pad type
// handed to the emulator front end (through a bridge that records it).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "scripts/app/frontend/EmuDriver.h"
#include "scripts/app/framework/EmulatorBase.h"
#include "scripts/app/menus/RuntimeSprite.h"
#include "scripts/app/menus/TouchControlsOverlay.h"
#include "scripts/engine/EngineInput.h"
#include "scripts/engine/EngineSprites.h"
#include "shims/InputKit/Devices.h"
#include "shims/InputKit/TouchControls.h"
#include "tests/scripts/app/support/AppKit.h"
#include "tests/support/EngineCallDouble.h"

namespace
{
namespace touchoverlay_tests
{
using InputKit::TouchButton;
using InputKit::TouchStick;
using Kavrim::TouchControlsOverlay;
using VororEngine::Sprite;
using VororEngine::Vector2;

std::vector<bool> g_SixButtonCalls;

// The fingers on the screen this frame, as the engine hands them over.
std::vector<VororEngine::Touch> g_Touches;
int32_t FakeTouchCount() { return int32_t(g_Touches.size()); }
void FakeGetTouch(int32_t index, VororEngine::Touch* out) { *out = g_Touches.at(size_t(index)); }
VororEngine::Touch Finger(int32_t id, Vector2 at, int32_t phase = 1, int32_t type = 0)
{
    VororEngine::Touch t{};
    t.m_FingerId = id;
    t.m_Position = at;
    t.m_Phase = phase;
    t.m_Type = type;
    return t;
}

// An emulator that only records the pad type it is told.
struct PadTypeRecorder : Kavrim::EmulatorBase
{
    void SetSixButton(bool on) { g_SixButtonCalls.push_back(on); }
};

class TouchOverlayTest : public AppKitTest
{
public:
    void DefineTestClasses(ScriptRuntime::ModuleBuilder& m) override
    {
        m.DefineClass<PadTypeRecorder>("TouchOverlayTests", "PadTypeRecorder")
            .Parent<Kavrim::EmulatorBase>()
            .Implements("ISixButtonPad")
            .Method<&PadTypeRecorder::SetSixButton>("SetSixButton", {"on"});
    }

protected:
    void SetUp() override
    {
        AppKitTest::SetUp();
        g_SixButtonCalls.clear();
    }

    // Enabled controls leave the kit's list of them whatever the test's outcome: later tests make their own.
    void TearDown() override
    {
        g_Touches.clear();
        if (enabledControls)
        {
            Call(AppClass("TouchStick"), "OnDisable", stick);
            for (TouchButton* b : buttons) Call(AppClass("TouchButton"), "OnDisable", b);
        }
        AppKitTest::TearDown();
    }
    bool enabledControls = false;

    ScriptRuntime::ListObject* Sprites(int count, std::vector<Sprite*>& made)
    {
        ScriptRuntime::Class* k = EngineClass("Sprite");
        ScriptRuntime::ListObject* list = ScriptRuntime::NewList(k);
        for (int i = 0; i < count; ++i)
        {
            Sprite* s = static_cast<Sprite*>(ScriptRuntime::NewObject(k));
            made.push_back(s);
            ScriptRuntime::ListAdd(list, &s);
        }
        return list;
    }

    // `withDriver`: the game screen's driver, with a game running unless
    // `gameLoaded` is false (its scene never started one).
    void Make(int width, int height, bool withDriver = true, bool gameLoaded = true)
    {
        world.screenWidth = width;
        world.screenHeight = height;
        EngineDouble::GameObjectRecord* holderObject = world.NewGameObject("Sprites");
        auto* holder = static_cast<Kavrim::SpriteSetHolder*>(world.AddComponent(holderObject, AppClass("SpriteSetHolder")));
        holder->spriteSetA = Sprites(23, styleOne);
        holder->spriteSetB = Sprites(23, styleZero);
        holder->spriteSetC = Sprites(2, analog);
        Kavrim::SpriteSetHolder::set_Instance(holder);
        EngineDouble::GameObjectRecord* pad = world.NewGameObject("Pad");
        stick = static_cast<TouchStick*>(world.AddComponent(pad, AppClass("TouchStick")));
        for (auto*& b : buttons) b = static_cast<TouchButton*>(world.AddComponent(pad, AppClass("TouchButton")));
        overlay = static_cast<TouchControlsOverlay*>(world.AddComponent(pad, AppClass("TouchControlsOverlay")));
        overlay->stick = stick;
        TouchButton** fields[7] = {&overlay->button1, &overlay->button2, &overlay->button3, &overlay->button4,
                                   &overlay->button5, &overlay->button6, &overlay->button7};
        for (int i = 0; i < 7; ++i) *fields[i] = buttons[i];
        if (withDriver)
        {
            auto* driver = static_cast<Kavrim::EmuDriver*>(world.AddComponent(world.NewGameObject("GameScreen"), AppClass("EmuDriver")));
            driver->bridge = static_cast<Kavrim::EmulatorBase*>(ScriptRuntime::NewObject(AppClass("PadTypeRecorder", "TouchOverlayTests")));
            // Paused: a game is loaded, and the recorder runs no frames.
            if (gameLoaded) driver->set_State(Kavrim::kEmuPaused);
        }
        OverlayCall("Start");
    }
    void OverlayCall(const char* method) { Call(AppClass("TouchControlsOverlay"), method, overlay); }
    Vector2 Home(int control) { return overlay->DefaultPosition(control); }

    std::vector<Sprite*> styleZero, styleOne, analog;
    TouchStick* stick = nullptr;
    TouchButton* buttons[7] = {};
    TouchControlsOverlay* overlay = nullptr;
};

TEST_F(TouchOverlayTest, FourThirdsScreensUseTheirOwnColumnAndOthersTheWideOne)
{
    struct Case
    {
        int width, height;
        float stickX, button1X, button5Y;
    };
    for (const Case& c : {Case{1024, 768, 0.1409224f, 0.3194363f, 0.3484875f}, Case{2048, 1536, 0.1409224f, 0.3194363f, 0.3484875f},
                          Case{1136, 640, 0.105838f, 0.2399125f, 0.3487304f}})
    {
        Make(c.width, c.height);
        EXPECT_FLOAT_EQ(Home(0).x, c.stickX) << c.width;
        EXPECT_FLOAT_EQ(Home(1).x, c.button1X) << c.width;
        EXPECT_FLOAT_EQ(Home(5).y, c.button5Y) << c.width;
        // Buttons 5 and 6 stand over buttons 2 and 3.
        EXPECT_FLOAT_EQ(Home(5).x, Home(2).x);
        EXPECT_FLOAT_EQ(Home(6).x, Home(3).x);
    }
}

TEST_F(TouchOverlayTest, NothingStoredGivesALeftDpadThreeRightButtonsAndTheThreeButtonCallAgainLater)
{
    Make(1136, 640);
    EXPECT_EQ(stick->angleSnapping, InputKit::kSnapEight);
    EXPECT_EQ(stick->knobIdleSprite, nullptr);
    EXPECT_EQ(stick->ringIdleSprite, styleZero[0]);
    EXPECT_EQ(stick->anchor, InputKit::kAnchorBottomLeft);
    EXPECT_EQ(stick->offsetUnit, InputKit::kOffsetPixels);
    EXPECT_FLOAT_EQ(stick->offset.x, 0.105838f * 1136);
    EXPECT_FLOAT_EQ(stick->offset.y, 0.1881836f * 640);
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ(buttons[k]->anchor, InputKit::kAnchorBottomRight) << k;
        EXPECT_FLOAT_EQ(buttons[k]->offset.x, -Home(k + 1).x * 1136) << k;
        EXPECT_FLOAT_EQ(buttons[k]->size.x, 0.027f) << k;
    }
    for (int k = 3; k < 6; ++k)
    {
        EXPECT_EQ(buttons[k]->offsetUnit, InputKit::kOffsetPercent) << k;
        EXPECT_FLOAT_EQ(buttons[k]->offset.x, 1.1f + 0.1f * float(k - 3)) << k;
    }
    EXPECT_FLOAT_EQ(stick->ringSize.x, 0.06f);
    EXPECT_FLOAT_EQ(stick->knobSize.y, 0.05f);
    EXPECT_FLOAT_EQ(buttons[0]->idleColor.a, 1.0f);
    // Button k idles on sprite 7 + 2k and shows 8 + 2k pressed; button 7 takes its sprites but no tint.
    EXPECT_EQ(buttons[0]->idleSprite, styleZero[9]);
    EXPECT_EQ(buttons[6]->pressedSprite, styleZero[22]);
    EXPECT_FLOAT_EQ(buttons[6]->idleColor.a, 0.0f);
    // Start at the middle of the bottom edge, a size below the buttons'.
    EXPECT_EQ(buttons[6]->anchor, InputKit::kAnchorBottomLeft);
    EXPECT_EQ(buttons[6]->offsetUnit, InputKit::kOffsetPixels);
    EXPECT_FLOAT_EQ(buttons[6]->offset.x, 0.5f * 1136);
    EXPECT_FLOAT_EQ(buttons[6]->offset.y, 0.06f * 640);
    EXPECT_FLOAT_EQ(buttons[6]->size.x, 0.02f);
    EXPECT_EQ(g_SixButtonCalls, std::vector<bool>{false});
    RunFrames(20, 0.03);
    EXPECT_EQ(g_SixButtonCalls, (std::vector<bool>{false, false}));
}

struct CountCase
{
    int32_t count;
    std::vector<bool> calls;
};
class TouchOverlayCountTest : public TouchOverlayTest, public ::testing::WithParamInterface<CountCase>
{
};

TEST_P(TouchOverlayCountTest, OnlyCountSixPlacesSixButtonsAndOnlyCountThreeRepeatsLater)
{
    const CountCase& c = GetParam();
    platform.prefs[Kavrim::kTouchButtonCountKey] = c.count;
    Make(1024, 768);
    RunFrames(40, 0.03);
    EXPECT_EQ(g_SixButtonCalls, c.calls);
    const int32_t unit = c.count == 6 ? InputKit::kOffsetPixels : InputKit::kOffsetPercent;
    for (int k = 3; k < 6; ++k) EXPECT_EQ(buttons[k]->offsetUnit, unit) << k;
    if (c.count == 6)
    {
        EXPECT_FLOAT_EQ(buttons[5]->offset.y, 0.4111328f * 768);
    }
}
INSTANTIATE_TEST_SUITE_P(Counts, TouchOverlayCountTest, ::testing::Values(CountCase{6, {true}}, CountCase{4, {false}}, CountCase{3, {false, false}}));

// A game screen whose game never started (its cartridge refused, or its
// scene's objects damaged) has no console: the overlay's three-button calls,
// now and later, never reach the emulator.
TEST_F(TouchOverlayTest, TheThreeButtonCallsReachNoEmulatorWithoutAGame)
{
    Make(1136, 640, true, false);
    RunFrames(20, 0.03);
    EXPECT_TRUE(g_SixButtonCalls.empty());
}

TEST_F(TouchOverlayTest, StoredSidesScalesOpacityAndStyleReachTheControls)
{
    platform.prefs["TouchStick_Side"] = std::string("Elsewhere");
    platform.prefs["TouchStick_X"] = 0.2f;
    platform.prefs["TouchButton1_Side"] = std::string("Left");
    platform.prefs["TouchButton2_Scale"] = 1.5f;
    platform.prefs["TouchStick_Scale"] = 2.0f;
    platform.prefs[Kavrim::kTouchOpacityKey] = 0.4f;
    platform.prefs[Kavrim::kTouchStyleKey] = 1;
    // Start where the editor put it: mirrored, 0.3 from the right edge, bigger.
    platform.prefs["TouchButton7_Side"] = std::string("Right");
    platform.prefs["TouchButton7_X"] = 0.3f;
    platform.prefs["TouchButton7_Y"] = 0.25f;
    platform.prefs["TouchButton7_Scale"] = 1.25f;
    Make(1136, 640);
    EXPECT_EQ(buttons[6]->anchor, InputKit::kAnchorBottomRight);
    EXPECT_FLOAT_EQ(buttons[6]->offset.x, -0.3f * 1136);
    EXPECT_FLOAT_EQ(buttons[6]->offset.y, 0.25f * 640);
    EXPECT_FLOAT_EQ(buttons[6]->size.x, 0.02f * 1.25f);
    EXPECT_FLOAT_EQ(buttons[6]->idleColor.a, 0.0f) << "Start keeps its own colours";
    // Any stick side but the left text puts it right; a button leaves the right only on the left text.
    EXPECT_EQ(stick->anchor, InputKit::kAnchorBottomRight);
    EXPECT_FLOAT_EQ(stick->offset.x, -0.2f * 1136);
    EXPECT_EQ(buttons[0]->anchor, InputKit::kAnchorBottomLeft);
    EXPECT_FLOAT_EQ(buttons[0]->offset.x, Home(1).x * 1136);
    EXPECT_FLOAT_EQ(buttons[1]->size.x, 0.027f * 1.5f);
    EXPECT_FLOAT_EQ(stick->ringSize.x, 0.12f);
    EXPECT_FLOAT_EQ(stick->knobIdleColor.a, 0.4f);
    EXPECT_FLOAT_EQ(buttons[5]->pressedColor.a, 0.4f);
    // Style 1: an analog stick on its own sprites, the ring's directions left alone.
    EXPECT_EQ(stick->angleSnapping, InputKit::kSnapNone);
    EXPECT_EQ(stick->knobIdleSprite, analog[1]);
    EXPECT_EQ(stick->ringPressedSprite, analog[0]);
    EXPECT_EQ(stick->DirectionSprite(0), nullptr);
    EXPECT_EQ(buttons[0]->idleSprite, styleOne[9]);
    // Back to style 0, and a style no skin exists for reads as 0: the directions fill in.
    for (int32_t style : {0, 7})
    {
        platform.prefs[Kavrim::kTouchStyleKey] = style;
        OverlayCall("ApplyLayout");
        EXPECT_EQ(stick->angleSnapping, InputKit::kSnapEight) << style;
        const int skinOrder[8] = {1, 6, 4, 8, 2, 7, 3, 5};
        for (int i = 0; i < 8; ++i) EXPECT_EQ(stick->DirectionSprite(i), styleZero[skinOrder[i]]) << style << " " << i;
    }
}

TEST_F(TouchOverlayTest, TheDpadSnapsToEightSectorsAndShowsTheirSprites)
{
    Make(1136, 640, false);
    struct Case
    {
        float x, y;
        int sector;
    };
    // Sector k spans 45k - 22.5 to 45k + 22.5 degrees clockwise from up.
    const float d = 0.3826834f; // sin 22.5
    for (const Case& c : {Case{0, 1, 0}, Case{d * 0.99f, 1, 0}, Case{d * 1.01f, 0.92388f, 1}, Case{1, 0.1f, 2}, Case{0.7f, -0.7f, 3},
                          Case{0, -1, 4}, Case{-0.7f, -0.7f, 5}, Case{-1, 0, 6}, Case{-0.7f, 0.7f, 7}, Case{-0.2f, 0.99f, 0}})
    {
        stick->Hold(Vector2{c.x, c.y});
        EXPECT_EQ(InputKit::SnapSector(Vector2{c.x, c.y}), c.sector) << c.x << "," << c.y;
        EXPECT_EQ(stick->value, InputKit::SectorValue(c.sector)) << c.x << "," << c.y;
        EXPECT_EQ(stick->shownRing, stick->DirectionSprite(c.sector)) << c.x << "," << c.y;
    }
    // The pads read the held stick through the kit's stick reading.
    Call(AppClass("TouchStick"), "OnEnable", stick);
    stick->Hold(Vector2{-1, 0.1f});
    EXPECT_TRUE(InputKit::TouchStickState().exists);
    EXPECT_TRUE(InputKit::TouchStickState().active);
    EXPECT_EQ(InputKit::TouchStickState().vector.x, -1);
    EXPECT_EQ(InputKit::TouchStickState().vector.y, 0);
    stick->Release();
    EXPECT_EQ(stick->shownRing, stick->ringIdleSprite);
    EXPECT_FALSE(InputKit::TouchStickState().active);
    Call(AppClass("TouchStick"), "OnDisable", stick);
    EXPECT_FALSE(InputKit::TouchStickState().exists);
    // A held button presses its control of the touch device.
    buttons[0]->controlType = int32_t(InputKit::ControlType::RightTrigger);
    buttons[0]->Press();
    EXPECT_TRUE(InputKit::TouchDevice().GetControl(InputKit::ControlType::RightTrigger).IsPressed());
    EXPECT_EQ(buttons[0]->Shown(), buttons[0]->pressedSprite);
    buttons[0]->Release();
    EXPECT_FALSE(InputKit::TouchDevice().GetControl(InputKit::ControlType::RightTrigger).IsPressed());
    // Analog: the value follows the finger, kept inside the ring.
    stick->SetAngleSnapping(InputKit::kSnapNone);
    stick->Hold(Vector2{0.3f, 0.4f});
    EXPECT_EQ(stick->value, (Vector2{0.3f, 0.4f}));
    stick->Hold(Vector2{3, 4});
    EXPECT_EQ(stick->value, (Vector2{0.6f, 0.8f}));
}

TEST_F(TouchOverlayTest, ReapplyingAnUnchangedLayoutMarksNothingForRelayout)
{
    Make(1136, 640, false);
    stick->ClearDirty();
    for (TouchButton* b : buttons) b->ClearDirty();
    OverlayCall("ApplyLayout");
    EXPECT_FALSE(stick->layoutDirty);
    for (TouchButton* b : buttons) EXPECT_FALSE(b->layoutDirty);
    platform.prefs["TouchButton3_Y"] = 0.5f;
    OverlayCall("ApplyLayout");
    EXPECT_TRUE(buttons[2]->layoutDirty);
    EXPECT_FALSE(buttons[1]->layoutDirty);
}

// The touch manager hands each finger to the free control it went down on
// (within the control's reach) and keeps it there until the finger lifts or
// goes; indirect touches, a switched-off pad and a suspended one take nothing.
TEST_F(TouchOverlayTest, TheTouchManagerHandsEachFingerToTheControlItWentDownOn)
{
    ScriptRuntime::AddInternalCall("VororEngine.Input::get_touchCount()", EngineDouble::Double<&FakeTouchCount>());
    ScriptRuntime::AddInternalCall("VororEngine.Input::INTERNAL_CALL_GetTouch(System.Int32,VororEngine.Touch&)", EngineDouble::Double<&FakeGetTouch>());
    g_Touches.clear();
    Make(1024, 768, false);
    auto* manager = static_cast<InputKit::TouchManager*>(world.AddComponent(world.NewGameObject("Touch"), AppClass("TouchManager")));
    manager->touchControls = true;
    stick->sizeUnit = 4.6f;
    stick->deadZone = 0.2f;
    const InputKit::ControlType types[3] = {InputKit::ControlType::Action1, InputKit::ControlType::Action2, InputKit::ControlType::Action3};
    for (int k = 0; k < 7; ++k)
    {
        buttons[k]->sizeUnit = 4.6f;
        buttons[k]->touchScale = 1.2f;
        buttons[k]->controlType = int32_t(k < 3 ? types[k] : InputKit::ControlType::None);
        Call(AppClass("TouchButton"), "OnEnable", buttons[k]);
    }
    Call(AppClass("TouchStick"), "OnEnable", stick);
    enabledControls = true;
    auto pressed = [](InputKit::ControlType type) { return InputKit::TouchDevice().GetControl(type).IsPressed(); };
    // A first frame lays the controls out: the stick 0.276 of the height across, button A 0.124.
    manager->Update();
    const Vector2 ring = stick->centre, a = buttons[0]->centre;
    EXPECT_FLOAT_EQ(ring.x, 0.1409224f * 1024);
    EXPECT_FLOAT_EQ(a.x, 1024 - 0.3194363f * 1024);
    EXPECT_NEAR(stick->radius, 0.06f * 4.6f * 768 / 2, 0.01f);

    struct Step
    {
        const char* what;
        std::vector<VororEngine::Touch> touches;
        bool suspended, aDown, bDown;
        Vector2 stickValue;
    };
    const float r = stick->radius, reach = buttons[0]->radius * 1.2f;
    const Step steps[] = {
        {"a finger down on A", {Finger(3, a, 0)}, false, true, false, {0, 0}},
        {"it slides off A and A stays held", {Finger(3, Vector2{a.x + 3 * reach, a.y})}, false, true, false, {0, 0}},
        {"it lifts", {Finger(3, a, 3)}, false, false, false, {0, 0}},
        {"just beyond A's reach", {Finger(4, Vector2{a.x, a.y + reach * 1.05f}, 0)}, false, false, false, {0, 0}},
        {"gone", {}, false, false, false, {0, 0}},
        {"a finger up on the stick, one on A", {Finger(1, Vector2{ring.x, ring.y + r / 2}, 0), Finger(2, a, 0)}, false, true, false, {0, 1}},
        {"the first slides right, A lets go", {Finger(1, Vector2{ring.x + r, ring.y})}, false, false, false, {1, 0}},
        {"back to the dead centre", {Finger(1, Vector2{ring.x + r * 0.1f, ring.y})}, false, false, false, {0, 0}},
        {"the finger goes without its end", {}, false, false, false, {0, 0}},
        {"an indirect touch on A", {Finger(5, a, 0, 1)}, false, false, false, {0, 0}},
        {"suspended, a finger on A", {Finger(6, a, 0)}, true, false, false, {0, 0}},
        {"suspended no more, the finger still on A takes it", {Finger(6, a)}, false, true, false, {0, 0}},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        g_Touches = step.touches;
        manager->set_Suspended(step.suspended);
        manager->Update();
        EXPECT_EQ(pressed(InputKit::ControlType::Action1), step.aDown);
        EXPECT_EQ(pressed(InputKit::ControlType::Action2), step.bDown);
        EXPECT_EQ(stick->value, step.stickValue);
    }
    // Switched off, the pad lets go; armed to show at the next touch, a touch switches it on.
    manager->set_TouchControlsFlag(false);
    g_Touches = {Finger(6, a)};
    manager->Update();
    EXPECT_FALSE(pressed(InputKit::ControlType::Action1));
    manager->ShowOnNextTouch();
    manager->Update();
    EXPECT_TRUE(manager->get_TouchControlsFlag());
    EXPECT_TRUE(pressed(InputKit::ControlType::Action1));
}
} // namespace touchoverlay_tests
} // namespace
