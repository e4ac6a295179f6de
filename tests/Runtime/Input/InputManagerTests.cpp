/*
 * Drives the input manager by hand, one simulated frame at a time, and checks the axis, button and
 * mouse values it reports, along with the mapping between key codes and names. State is injected
 * first, UpdateAxes turns it into axis values, and ClearFrameState then ends the frame. The
 * expected numbers depend on the manager's default axes, so changing a default sensitivity, dead
 * zone or order changes them too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include "Runtime/Input/InputManager.h"
#include "tests/Runtime/GameCode/PlayerTestSupport.h"

namespace
{
// Gives each test a newly produced manager, which the fixture owns and destroys.
struct Input : ::testing::Test
{
    InputManagerImpl* input = nullptr;
    void SetUp() override
    {
        StartPlayerClasses();
        input = static_cast<InputManagerImpl*>(Object::Produce(TypeOf<InputManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(nullptr, input);
    }
    void TearDown() override { Object::DestroySingle(input); }
    // UpdateAxes has to come before ClearFrameState, which drops the presses recorded during the
    // frame; the other way round, a key tapped within one frame would never reach an axis.
    void Frames(int count, float dt = 1.f / 60.f)
    {
        for (int i = 0; i < count; ++i)
        {
            input->UpdateAxes(dt);
            input->ClearFrameState();
        }
    }
    // KeyNameToCode returns 0 for a name it does not know, so a misspelt name here would press
    // code 0 without any error.
    void Key(const char* name, bool pressed) { input->SetKeyState(KeyNameToCode(name), pressed); }
};

TEST(KeyNames, TableAndEdges)
{
    // Includes gaps inside the table (37 and 297) and codes outside it (600 and -1), which all
    // give an empty name.
    const struct { int code; const char* name; } cases[] = {
        { 8, "backspace" }, { 33, "!" }, { 37, "" }, { 48, "0" }, { 64, "@" }, { 91, "[" }, { 96, "`" }, { 97, "a" }, { 122, "z" },
        { 160, "world 0" }, { 255, "world 95" }, { 256, "[0]" }, { 270, "[+]" }, { 271, "enter" }, { 274, "down" }, { 296, "f15" },
        { 297, "" }, { 306, "left ctrl" }, { 322, "undo" }, { 323, "mouse 0" }, { 329, "mouse 6" }, { 330, "joystick button 0" },
        { 350, "joystick 1 button 0" }, { 569, "joystick 11 button 19" }, { 600, "" }, { -1, "" } };
    for (const auto& c : cases)
    {
        EXPECT_STREQ(c.name, KeyCodeToName(c.code)) << c.code;
        // An empty name maps to 0 and not back to its code, so unnamed codes are checked in one
        // direction only.
        if (*c.name)
        {
            EXPECT_EQ(c.code, KeyNameToCode(c.name)) << c.name;
        }
    }
    EXPECT_EQ(0, KeyNameToCode(""));
    EXPECT_EQ(0, KeyNameToCode("Left Ctrl")); // exact case only
}

TEST_F(Input, KeyboardAxisRampsSnapsAndFalls)
{
    Key("d", true);
    Frames(6);
    // Six frames of 1/60 s are 0.1 s, and the axis climbs 3 per second, or 0.05 a frame. The raw
    // value skips the ramp.
    EXPECT_NEAR(0.3f, input->GetAxis("Horizontal"), 1e-5f);
    EXPECT_EQ(1.f, input->GetAxisRaw("Horizontal"));
    Key("d", false);
    Key("a", true);
    Frames(1); // snap: back to 0 first
    EXPECT_EQ(0.f, input->GetAxis("Horizontal"));
    Frames(1);
    EXPECT_NEAR(-0.05f, input->GetAxis("Horizontal"), 1e-5f);
    Key("a", false);
    Frames(60); // gravity brings it back and stops at 0
    EXPECT_EQ(0.f, input->GetAxis("Horizontal"));
    Frames(1);
    EXPECT_EQ(0.f, input->GetAxisRaw("Horizontal"));
}

TEST_F(Input, JoystickDeadZoneInversionAndLargestMagnitude)
{
    // Values inside the 0.19 dead zone give 0, and the remainder is rescaled to reach 1: -0.5
    // becomes -(0.31 / 0.81), about -0.383. An input of 2 is held at 1.
    const struct { float joystick; float horizontal; } cases[] = {
        { 0.1f, 0.f }, { -0.18f, 0.f }, { 1.f, 1.f }, { 2.f, 1.f }, { -0.5f, -(0.5f - 0.19f) / 0.81f } };
    for (const auto& c : cases)
    {
        input->SetJoystickAxis(3, 0, c.joystick);
        input->SetJoystickAxis(3, 1, c.joystick);
        Frames(1);
        EXPECT_NEAR(c.horizontal, input->GetAxis("Horizontal"), 1e-5f) << c.joystick;
        EXPECT_NEAR(-c.horizontal, input->GetAxis("Vertical"), 1e-5f) << c.joystick; // the joystick's vertical is inverted
    }
    // Keys at 0.3 and the joystick at -0.5: the larger magnitude wins.
    Key("d", true);
    // The joystick still holds -0.5 from the last case of the loop while the key ramps up to 0.3.
    Frames(6);
    EXPECT_NEAR(-0.383f, input->GetAxis("Horizontal"), 1e-3f);
    // Out-of-range rows and axes are neither written nor read.
    input->SetJoystickAxis(12, 0, 1.f);
    input->SetJoystickAxis(0, 28, 1.f);
    EXPECT_EQ(0.f, input->GetJoystickAxis(12, 0));
    EXPECT_EQ(0.f, input->GetJoystickAxis(-1, 0));
}

TEST_F(Input, ButtonsCountPressesInsideOneFrame)
{
    Key("left ctrl", true);
    Key("left ctrl", false); // pressed and released before the axes update
    // Both edges are remembered until ClearFrameState, so the press counts although the key is
    // already up.
    EXPECT_TRUE(input->GetButtonDown("Fire1"));
    EXPECT_TRUE(input->GetKeyUp(KeyNameToCode("left ctrl")));
    input->UpdateAxes(1.f / 60.f);
    EXPECT_EQ(1.f, input->GetAxisRaw("Fire1"));
    input->ClearFrameState();
    EXPECT_FALSE(input->GetButtonDown("Fire1"));
    Frames(1);
    EXPECT_EQ(0.f, input->GetAxisRaw("Fire1"));
    EXPECT_FALSE(input->GetButtonDown("NoSuchAxis"));
    EXPECT_EQ(0.f, input->GetAxis("NoSuchAxis"));

    input->SetMouseDelta(4.f, -2.f);
    input->SetMousePosition(10.f, 20.f);
    Key("mouse 0", true);
    input->UpdateAxes(1.f / 60.f);
    // The movement is scaled by 0.1 without frame time: 4 becomes 0.4.
    EXPECT_NEAR(0.4f, input->GetAxis("Mouse X"), 1e-6f);
    EXPECT_NEAR(-0.2f, input->GetAxisRaw("Mouse Y"), 1e-6f); // raw reads the scaled value for mouse axes
    EXPECT_TRUE(input->GetMouseButton(0));
    input->ResetInputState();
    EXPECT_FALSE(input->GetMouseButton(0));
    EXPECT_EQ(0.f, input->GetAxis("Mouse X"));
    EXPECT_EQ(10.f, input->GetMousePosition()[0]); // the position stays
}

TEST_F(Input, DefaultsAndReset)
{
    ASSERT_EQ(18u, input->m_Axes.size());
    // This is the float nearest to 0.19, compared exactly. The fixed indices rely on the order of
    // the default axes.
    EXPECT_EQ(0.18999999761581421f, input->m_Axes[9].dead);
    EXPECT_TRUE(input->m_Axes[10].invert);
    EXPECT_EQ(KeyNameToCode("escape"), input->m_Axes[17].positiveButton);
    // Shrinks the list so that Reset has to rebuild it.
    input->m_Axes.resize(1);
    input->Reset();
    EXPECT_EQ(18u, input->m_Axes.size());
}
}
