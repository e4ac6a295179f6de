/*
 * Feeds made-up SDL events and host records into the input code and checks what reaches the
 * engine's side. For controllers, the fixture installs services that write axes and buttons into
 * maps; a test sends events, runs a frame to publish them, then reads the maps. The sensor and
 * location tests call the host functions directly and compare the shared stores. Much of the
 * checking is about numbering: which joystick, axis or button a value lands on, and how the screen
 * orientation turns it. The host state outlives a single test, so tests reset it or close their
 * devices.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <map>
#include <string>

#include "Classes/HostFlags.h"
#include "Classes/SdlInput.h"
#include "Classes/Voror/EngineHost.h"
#include "Classes/Voror/Location.h"
#include "Classes/Voror/ScreenManager.h"
#include "Classes/Voror/Sensors.h"
#include "Classes/Voror/TouchInput.h"

namespace
{
// What the controllers hand to the engine, with key codes made from names.
struct Engine
{
    // The key is the joystick number, counted from 1, and then the axis number.
    std::map<std::pair<int, int>, float> axes;
    std::map<std::string, bool> buttons;
    // The inverse of codes: the button service receives only a code, and this map turns it back
    // into the name the tests look up.
    std::map<int, std::string> names;
    std::map<std::string, int> codes;
};
// The installed lambdas capture nothing and reach the running test's maps through this pointer, so
// it is set only between SetUp and TearDown.
Engine* g_Engine = nullptr;

struct Controllers : ::testing::Test
{
    SdlInput input;
    Engine engine;
    // Indexing the map adds a missing axis with the value 0, so after Axis has been asked for a
    // pair, HasAxis is true for it even if the engine was sent nothing. Ask HasAxis first.
    float Axis(int j, int a) { return engine.axes[{j, a}]; }
    bool HasAxis(int j, int a) { return engine.axes.count({j, a}) != 0; }

    void SetUp() override
    {
        EngineResetHostInterface();
        HostControllersClear();
        g_Engine = &engine;
        EngineServices services;
        services.setJoystickAxis = [](int j, int a, float v) { g_Engine->axes[{j, a}] = v; };
        services.setJoystickButton = [](int code, bool pressed) {
            if (code != 0)
                g_Engine->buttons[g_Engine->names[code]] = pressed;
        };
        services.keyCodeForName = [](const char* name) {
            auto& codes = g_Engine->codes;
            auto it = codes.find(name);
            if (it != codes.end())
                return it->second;
            // Codes start at 1, because the button service above treats 0 as no key. The size is
            // read before the new name is added: the first name gets 1, the second 2.
            const int code = int(codes.size()) + 1;
            codes[name] = code;
            g_Engine->names[code] = name;
            return code;
        };
        EngineInstallServices(services);
        ResetInputState();
    }
    void TearDown() override
    {
        // The services go before the pointer is cleared, since their lambdas dereference it
        // without a check.
        HostControllersClear();
        EngineResetHostInterface();
        g_Engine = nullptr;
    }

    // The meaning of part depends on the type: an axis, a button, or nothing for a device event.
    // Only axis motion uses value. The button's state field stays zero, so a press and a release
    // differ by event type alone. Each event sent here must be accepted by the handler.
    void Send(Uint32 type, int32_t which, int part, int value)
    {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_CONTROLLERAXISMOTION)
        {
            e.caxis.which = which;
            e.caxis.axis = Uint8(part);
            e.caxis.value = Sint16(value);
        }
        else if (type == SDL_CONTROLLERBUTTONDOWN || type == SDL_CONTROLLERBUTTONUP)
        {
            e.cbutton.which = which;
            e.cbutton.button = Uint8(part);
        }
        else
            e.cdevice.which = which;
        EXPECT_TRUE(input.handleEvent(e));
    }
    // Publishing is the step that carries the controller state to the services, so the tests read
    // the maps after it.
    void Frame() { PublishTouches(); }
};

TEST_F(Controllers, SticksAndButtonsReachTheJoystickCalls)
{
    Send(SDL_CONTROLLERDEVICEADDED, 40, 0, 0);
    // Both ends of the stick's range must give a full 1, although the negative side is one step
    // longer: 32767 becomes 1 and -32768 becomes -1. For 16384 the result is about 0.50002 or 0.5,
    // depending on which end divides it, and the tolerance below takes either.
    Send(SDL_CONTROLLERAXISMOTION, 40, SDL_CONTROLLER_AXIS_LEFTX, 32767);
    Send(SDL_CONTROLLERAXISMOTION, 40, SDL_CONTROLLER_AXIS_LEFTY, -32768);
    Send(SDL_CONTROLLERAXISMOTION, 40, SDL_CONTROLLER_AXIS_RIGHTY, 16384);
    Send(SDL_CONTROLLERAXISMOTION, 40, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 20000);
    Send(SDL_CONTROLLERBUTTONDOWN, 40, SDL_CONTROLLER_BUTTON_A, 0);
    Send(SDL_CONTROLLERBUTTONDOWN, 40, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0);
    Frame();
    EXPECT_FLOAT_EQ(1.f, Axis(1, 0));
    EXPECT_FLOAT_EQ(-1.f, Axis(1, 1));
    EXPECT_NEAR(0.5f, Axis(1, 3), 1e-4);
    // Each of these elements is reported three ways under one number: as an axis, as a button of
    // joystick 1 and as a button of any joystick. Left on the d-pad is 7, the right trigger 11 and
    // A 14. The trigger was sent as 20000, about 0.61 of its range, yet is expected as a pressed
    // button and a full 1 on its axis.
    const struct
    {
        int number;
        bool pressed;
    } elements[] = {{4, false}, {5, false}, {6, false}, {7, true}, {8, false}, {9, false}, {10, false}, {11, true}, {12, false},
        {13, false}, {14, true}, {15, false}};
    for (const auto& e : elements)
    {
        EXPECT_FLOAT_EQ(e.pressed ? 1.f : 0.f, Axis(1, e.number)) << "axis " << e.number;
        EXPECT_EQ(e.pressed, engine.buttons["joystick 1 button " + std::to_string(e.number)]) << e.number;
        EXPECT_EQ(e.pressed, engine.buttons["joystick button " + std::to_string(e.number)]) << e.number;
    }
    Send(SDL_CONTROLLERBUTTONUP, 40, SDL_CONTROLLER_BUTTON_A, 0);
    Frame();
    EXPECT_FALSE(engine.buttons["joystick button 14"]);
}

TEST_F(Controllers, AnyControllerPressesTheSharedButtonAndEachHasItsNumber)
{
    Send(SDL_CONTROLLERDEVICEADDED, 1, 0, 0);
    Send(SDL_CONTROLLERDEVICEADDED, 2, 0, 0);
    Send(SDL_CONTROLLERBUTTONDOWN, 2, SDL_CONTROLLER_BUTTON_B, 0);
    Send(SDL_CONTROLLERAXISMOTION, 2, SDL_CONTROLLER_AXIS_LEFTX, -32767);
    Frame();
    // The shared button is pressed if one controller presses it; the idle first controller must
    // not overwrite that with a release.
    EXPECT_TRUE(engine.buttons["joystick button 13"]);
    EXPECT_FALSE(engine.buttons["joystick 1 button 13"]);
    EXPECT_TRUE(engine.buttons["joystick 2 button 13"]);
    EXPECT_FLOAT_EQ(-1.f, Axis(2, 0));
    EXPECT_FLOAT_EQ(0.f, Axis(1, 0));
    Send(SDL_CONTROLLERDEVICEREMOVED, 1, 0, 0);
    // The count drops with the event itself, before a frame is published.
    EXPECT_EQ(1, HostJoystickCount());
    // The remaining controller is joystick 1 now; joystick 2 reads as released.
    Frame();
    EXPECT_FLOAT_EQ(-1.f, Axis(1, 0));
    EXPECT_FLOAT_EQ(0.f, Axis(2, 0));
    EXPECT_TRUE(engine.buttons["joystick 1 button 13"]);
    EXPECT_FALSE(engine.buttons["joystick 2 button 13"]);
    EXPECT_TRUE(engine.buttons["joystick button 13"]);
    // With no controller left, the frame still has to send zeros for joystick 1. The maps keep the
    // last value they were given, so without that the axis would stay at -1 and the button
    // pressed.
    Send(SDL_CONTROLLERDEVICEREMOVED, 2, 0, 0);
    Frame();
    EXPECT_FLOAT_EQ(0.f, Axis(1, 0));
    EXPECT_FALSE(engine.buttons["joystick button 13"]);
}

// The window system reports Start's release too: button 0 stays pressed while
// Start is held (a held Start opens the pause menu), and a tap reads as one
// frame's press.
TEST_F(Controllers, StartIsButtonZeroWhileItIsHeld)
{
    Send(SDL_CONTROLLERDEVICEADDED, 5, 0, 0);
    Send(SDL_CONTROLLERBUTTONDOWN, 5, SDL_CONTROLLER_BUTTON_START, 0);
    Frame();
    EXPECT_TRUE(engine.buttons["joystick 1 button 0"]);
    EXPECT_TRUE(engine.buttons["joystick button 0"]);
    // No event comes between the two frames, so the second press can only come from state that is
    // kept.
    Frame();
    EXPECT_TRUE(engine.buttons["joystick button 0"]);
    Send(SDL_CONTROLLERBUTTONUP, 5, SDL_CONTROLLER_BUTTON_START, 0);
    Frame();
    EXPECT_FALSE(engine.buttons["joystick button 0"]);
    Send(SDL_CONTROLLERBUTTONDOWN, 5, SDL_CONTROLLER_BUTTON_START, 0);
    Send(SDL_CONTROLLERBUTTONUP, 5, SDL_CONTROLLER_BUTTON_START, 0);
    Frame();
    EXPECT_TRUE(engine.buttons["joystick button 0"]);
    Frame();
    EXPECT_FALSE(engine.buttons["joystick button 0"]);
}

// A tap whose press and release both come before the frame reads them (a
// quick tap on a slow frame) reads as pressed for that frame, then released,
// for every button of the pad; the d-pad's also as its axis on the basic profile.
TEST_F(Controllers, AButtonTappedWithinOneFrameReadsAsPressedForThatFrame)
{
    // Pairs each SDL button with its joystick button number. Numbers 10 and 11 are missing because
    // SDL reports the triggers as axes, and Start has its own test above.
    const struct
    {
        int button, number;
    } buttons[] = {{SDL_CONTROLLER_BUTTON_DPAD_UP, 4}, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 5}, {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 6},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 7}, {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 8}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 9},
        {SDL_CONTROLLER_BUTTON_Y, 12}, {SDL_CONTROLLER_BUTTON_B, 13}, {SDL_CONTROLLER_BUTTON_A, 14}, {SDL_CONTROLLER_BUTTON_X, 15}};
    Send(SDL_CONTROLLERDEVICEADDED, 6, 0, 0);
    for (bool extended : {true, false})
        for (const auto& b : buttons)
        {
            SCOPED_TRACE(std::to_string(b.number) + (extended ? " extended" : " basic"));
            // The profile is switched on the host's record while the controller stays connected,
            // so both rounds use the same joystick number 1.
            HostFindController(6)->extended = extended;
            Send(SDL_CONTROLLERBUTTONDOWN, 6, b.button, 0);
            Send(SDL_CONTROLLERBUTTONUP, 6, b.button, 0);
            Frame();
            EXPECT_TRUE(engine.buttons["joystick 1 button " + std::to_string(b.number)]);
            EXPECT_TRUE(engine.buttons["joystick button " + std::to_string(b.number)]);
            // On the basic profile the d-pad stands in for the stick, so a tap to the right must
            // give axis 0 a 1 for this frame although the button is already up.
            if (!extended && b.number == 5) { EXPECT_FLOAT_EQ(1.f, Axis(1, 0)); }
            Frame();
            EXPECT_FALSE(engine.buttons["joystick 1 button " + std::to_string(b.number)]);
            EXPECT_FALSE(engine.buttons["joystick button " + std::to_string(b.number)]);
            if (!extended) { EXPECT_FLOAT_EQ(0.f, Axis(1, 0)); }
        }
}

TEST_F(Controllers, BasicProfileTakesItsAxesFromThePadAndHasNoTriggers)
{
    HostController* c = HostControllerConnected(9);
    c->extended = false;
    // Down on the d-pad gives +1 on axis 1, the same direction as a stick pulled down, since SDL
    // counts stick y downwards.
    c->buttons[kPadDown] = true;
    c->triggers[0] = 1.f;
    Frame();
    EXPECT_FLOAT_EQ(1.f, Axis(1, 1));
    // These ask whether the axis was ever sent, which a value of 0 could not tell. The trigger is
    // set to full above, yet a basic pad must report neither its axis nor its button.
    EXPECT_FALSE(HasAxis(1, 2));
    EXPECT_FALSE(HasAxis(1, 10));
    EXPECT_FALSE(engine.buttons["joystick button 10"]);
}

TEST_F(Controllers, MotionIsReportedAfterTheButtons)
{
    SDL_Event e{};
    e.type = SDL_CONTROLLERSENSORUPDATE;
    // No device event announces controller 3. The sensor update alone has to create its record,
    // because the lookup below uses the pointer at once.
    e.csensor.which = 3;
    e.csensor.sensor = SDL_SENSOR_ACCEL;
    // SDL gives acceleration in metres per second squared, so this is one g.
    e.csensor.data[0] = SDL_STANDARD_GRAVITY;
    input.handleEvent(e);
    HostFindController(3)->buttons[kPadX] = true;
    Frame();
    EXPECT_FLOAT_EQ(1.f, Axis(1, 15)); // gravity x, not button X
    EXPECT_TRUE(engine.buttons["joystick button 15"]);
}

TEST_F(Controllers, Names)
{
    HostController* c = HostControllerConnected(1);
    c->vendorName = "Acme Pad";
    // The first record prints as extended and the second as wireless without either being set
    // here, so those are the values a new record starts with.
    c->attached = true;
    HostController* d = HostControllerConnected(2);
    d->vendorName = "Wave";
    d->extended = false;
    char name[128];
    // The index counts from 0 while the number in the text counts from 1. An index past the last
    // controller gives "unknown".
    HostJoystickNames(0, name, sizeof name);
    EXPECT_STREQ("[extended,wired] joystick 1 by Acme Pad", name);
    HostJoystickNames(1, name, sizeof name);
    EXPECT_STREQ("[basic,wireless] joystick 2 by Wave", name);
    HostJoystickNames(2, name, sizeof name);
    EXPECT_STREQ("unknown", name);
    // Ten bytes leave room for nine characters and the terminating zero, so the text is cut after
    // "[extended".
    HostJoystickNames(0, name, 10);
    EXPECT_STREQ("[extended", name);
}

// The vector (1, 2, 3) turns about the z axis only. Orientation 2 negates x and y, 3 gives (-y, x)
// = (-2, 1), 4 gives (y, -x) = (2, -1), and 0 is treated like 1.
TEST(Sensors, OrientationTurnsVectorsAndAttitude)
{
    const struct
    {
        int orientation;
        float x, y;
    } cases[] = {{1, 1, 2}, {2, -1, -2}, {3, -2, 1}, {4, 2, -1}, {0, 1, 2}};
    for (const auto& c : cases)
    {
        float v[3] = {1, 2, 3};
        CompensateVector(c.orientation, v);
        EXPECT_FLOAT_EQ(c.x, v[0]) << c.orientation;
        EXPECT_FLOAT_EQ(c.y, v[1]) << c.orientation;
        EXPECT_FLOAT_EQ(3.f, v[2]);
    }
    // The order is x, y, z, w, so this is no rotation. Orientation 3 adds a quarter turn about z,
    // hence sine and cosine of 45 degrees. A quaternion and its negative mean the same rotation,
    // but the check fixes the signs as well.
    float identity[4] = {0, 0, 0, 1};
    CompensateAttitude(3, identity);
    EXPECT_FLOAT_EQ(0.70710677f, identity[2]);
    EXPECT_FLOAT_EQ(-0.70710677f, identity[3]);
}

TEST(Sensors, WithoutDevicesTheGyroIsAbsentAndTheAttitudeIdentity)
{
    SdlInput input;
    input.closeDevices();
    SDL_Event e{};
    e.type = SDL_SENSORUPDATE;
    e.sensor.which = 12; // no such device
    e.sensor.data[0] = 5;
    input.handleEvent(e);
    HostSensorsUpdate();
    EXPECT_FALSE(HostIsGyroAvailable());
    EXPECT_FALSE(GetHostFlags().gyroFeature);
    float q[4];
    GyroscopeAttitude(q);
    EXPECT_FLOAT_EQ(0.f, q[0]);
    EXPECT_FLOAT_EQ(1.f, q[3]);
    EXPECT_FLOAT_EQ(0.f, GetSensorStore().rotationRate[0]);

    // The same event that was ignored above is sent again. Only the registration of id 12 has
    // changed, so that is what lets its value through.
    input.addSensor(12, SDL_SENSOR_GYRO);
    input.handleEvent(e);
    HostSensorsUpdate();
    EXPECT_TRUE(HostIsGyroAvailable());
    EXPECT_TRUE(GetHostFlags().gyroFeature);
    EXPECT_FLOAT_EQ(5.f, GetSensorStore().rotationRate[0]);
    EXPECT_FALSE(HostHeadingAvailable()) << "a gyroscope is no compass";
    input.closeDevices();
}

TEST(Sensors, AccelerometerQueueBelongsToOneInputFrame)
{
    EngineResetHostInterface();
    ResetInputState();
    SdlInput input;
    input.addSensor(8, SDL_SENSOR_ACCEL);
    // The size has to be wider than high for a landscape orientation to be kept.
    GetScreenManager().SetScreenSizeAndOrientation(200, 100, 3); // landscape left
    SDL_Event e{};
    e.type = SDL_SENSORUPDATE;
    e.sensor.which = 8;
    e.sensor.data[0] = -SDL_STANDARD_GRAVITY * 0.5f; // x 0.5 g
    e.sensor.data[1] = -SDL_STANDARD_GRAVITY * 0.25f; // y 0.25 g
    // The samples are 10 ms apart, 10000 in the event's microseconds and 0.01 in the queue's
    // seconds. Only the final sample has a z part, so it can be recognised later.
    for (int i = 0; i < 121; ++i)
    {
        e.sensor.timestamp_us = uint64_t(1000000 + i * 10000);
        if (i == 120)
            e.sensor.data[2] = -SDL_STANDARD_GRAVITY;
        input.handleEvent(e);
    }
    std::vector<AccelerationEvent> events = GetAccelerationEvents();
    ASSERT_EQ(kMaxAccelerationEvents, events.size());
    // A delta of 0 belongs to the very first sample. It is still at the front, so a full queue
    // turns new samples away and does not push old ones out.
    EXPECT_FLOAT_EQ(0.f, events[0].timeDelta);
    EXPECT_NEAR(0.01f, events[1].timeDelta, 1e-5);
    EXPECT_FLOAT_EQ(-0.25f, events[0].x); // (x, y) arrives as (-y, x)
    EXPECT_FLOAT_EQ(0.5f, events[0].y);
    float last[3];
    GetLastAcceleration(last);
    EXPECT_FLOAT_EQ(1.f, last[2]); // the dropped sample still counts as the last
    PublishTouches();
    input.handleEvent(e);
    EXPECT_EQ(1u, GetAccelerationEvents().size()); // a new frame empties the queue first
    EngineResetHostInterface();
}
} // namespace

TEST(Location, ReportsSetStatusesAndHeadingsFollowTheScreen)
{
    HostLocationReset();
    LocationData fix;
    fix.timestamp = 1.8e9;
    fix.latitude = 52.5f;
    fix.longitude = 13.4f;
    HostLocationUpdated(fix);
    EXPECT_EQ(kLocationServiceRunning, GetLocationService().locationStatus);
    // A position report starts the location service only; the heading keeps its own status until a
    // heading arrives.
    EXPECT_EQ(kLocationServiceStopped, GetLocationService().headingStatus);
    EXPECT_FLOAT_EQ(13.4f, GetLocationData().longitude);

    // The heading of 10 degrees gets the screen's turn added: 0 for orientation 1, 180 for 2, 90
    // for 3 and 270 for 4, which gives 10, 190, 100 and 280. The raw vector is turned as in the
    // sensor test above.
    const struct
    {
        int orientation;
        float heading;
        float raw[3];
    } cases[] = {
        {1, 10.f, {1, 2, 3}}, {2, 190.f, {-1, -2, 3}}, {3, 100.f, {-2, 1, 3}}, {4, 280.f, {2, -1, 3}},
    };
    const float raw[3] = {1, 2, 3};
    const int before = GetScreenManager().GetScreenOrientation();
    for (const auto& c : cases)
    {
        const bool portrait = c.orientation <= 2;
        // The sides are swapped to suit the orientation, because a size that contradicts it makes
        // the screen manager choose another one. The assertion below stops the test if that
        // happens.
        GetScreenManager().SetScreenSizeAndOrientation(portrait ? 100 : 200, portrait ? 200 : 100, c.orientation);
        ASSERT_EQ(c.orientation, GetScreenManager().GetScreenOrientation());
        HostHeadingUpdated(10.f, 10.f, raw, 5.0);
        const HeadingData& h = GetHeadingData();
        EXPECT_FLOAT_EQ(c.heading, h.magneticHeading) << "orientation " << c.orientation;
        EXPECT_FLOAT_EQ(c.heading, h.trueHeading) << "orientation " << c.orientation;
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(c.raw[k], h.raw[k]) << "orientation " << c.orientation << " axis " << k;
    }
    EXPECT_EQ(kLocationServiceRunning, GetLocationService().headingStatus);
    // One failure report marks both services as failed, including the heading that was running.
    HostLocationFailed();
    EXPECT_EQ(kLocationServiceFailed, GetLocationService().locationStatus);
    EXPECT_EQ(kLocationServiceFailed, GetLocationService().headingStatus);
    GetScreenManager().SetScreenSizeAndOrientation(200, 100, before);
    HostLocationReset();
}
