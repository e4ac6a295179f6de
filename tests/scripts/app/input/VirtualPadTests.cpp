// A virtual game controller end to end in one process: SDL's virtual
// joystick, the host's controller events, the engine's input step, the input
// kit, PadInput and the emulator driver, down to the demo cartridge's own
// copy of pad 1 in work RAM.
#include <gtest/gtest.h>

#include <SDL.h>

#include "Classes/SdlInput.h"
#include "Classes/Voror/EngineHost.h"
#include "platform/Wrapper.h"
#include "scripts/app/input/PadInput.h"
#include "shims/InputKit/InputKit.h"
#include "tests/Runtime/Export/InputTestSupport.h"
#include "tests/scripts/app/DriverTestScene.h"

namespace
{
namespace virtualpad_tests
{
constexpr uint32_t kPad1State = 0x0004; // work RAM offset of the demo's pad 1 word (0xFF0004)
// The demo's pad word bits of a three-button pad.
constexpr int kRightBit = 1 << 3;
constexpr int kABit = 1 << 6;

int PadWord() { return EmuReadWorkRam(kPad1State) << 8 | EmuReadWorkRam(kPad1State + 1); }

class VirtualPad : public drivertest::DriverScene
{
protected:
    void SetUp() override
    {
        DriverScene::SetUp();
        input = StartInputPath();
        ASSERT_NE(input, nullptr);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
        ASSERT_GE(index, 0) << SDL_GetError();
        joystick = SDL_JoystickOpen(index);
        ASSERT_NE(joystick, nullptr) << SDL_GetError();
        virtualIndex = index;
    }
    void TearDown() override
    {
        if (joystick) SDL_JoystickClose(joystick);
        if (virtualIndex >= 0) SDL_JoystickDetachVirtual(virtualIndex);
        host.closeDevices();
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        if (input) StopInputPath(input);
        InputKit::SetActiveDevice(InputKit::DeviceKind::None);
        DriverScene::TearDown();
    }

    // One frame as the player runs it: the window system's events, the
    // engine's input step, the scripts' frame, the frame state cleared.
    void Frame()
    {
        SDL_Event e;
        while (SDL_PollEvent(&e)) host.handleEvent(e);
        EngineProcessInput();
        input->UpdateAxes(1.f / 60.f);
        RunFrames(1);
        input->ClearFrameState();
    }
    bool FramesUntil(int limit, bool (*done)())
    {
        for (int i = 0; i < limit; ++i)
        {
            Frame();
            if (done()) return true;
        }
        return false;
    }

    InputManagerImpl* input = nullptr;
    SdlInput host;
    SDL_Joystick* joystick = nullptr;
    int virtualIndex = -1;
};

TEST_F(VirtualPad, RightAndAOnAVirtualControllerReachTheCartridgesPadWord)
{
    Make(Kavrim::kPlayOneDevice, 0); // frames on the main thread
    Start();
    StartGame();
    ASSERT_TRUE(FramesUntil(600, [] { return drivertest::DemoFrameCount() >= 5; }));
    EXPECT_EQ(PadWord() & (kRightBit | kABit), 0);

    // The controller's left face button (Action3) plays the console's A.
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_X, 1);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 1);
    EXPECT_TRUE(FramesUntil(600, [] { return (PadWord() & (kRightBit | kABit)) == (kRightBit | kABit); }))
        << std::hex << PadWord();
    EXPECT_EQ(PadWord() & 0xB7, 0) << "nothing else is pressed: " << std::hex << PadWord();
    EXPECT_EQ(InputKit::ActiveDevice().kind, InputKit::DeviceKind::Controller);

    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_X, 0);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0);
    EXPECT_TRUE(FramesUntil(600, [] { return (PadWord() & (kRightBit | kABit)) == 0; })) << std::hex << PadWord();
}
} // namespace virtualpad_tests
} // namespace
