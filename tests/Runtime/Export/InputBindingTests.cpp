// Host input through to the script calls: SDL events injected into the host,
// one engine input step, then the values scripts read.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstring>
#include <string>

#include "EngineBindings.h"
#include "EngineCallWrappers.h"
#include "Classes/MainThreadQueue.h"
#include "Classes/SdlInput.h"
#include "Classes/UI/FullScreenMovie.h"
#include "Classes/UI/Keyboard.h"
#include "Classes/Voror/DeviceInfo.h"
#include "Classes/Voror/DisplayManager.h"
#include "Classes/Voror/EngineHost.h"
#include "Classes/Voror/PlayerPrefs.h"
#include "Classes/Voror/ScreenManager.h"
#include "Classes/Voror/Sensors.h"
#include "Classes/Voror/TouchInput.h"
#include "Runtime/Export/InputServices.h"
#include "Runtime/Export/SystemInfoFacts.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector.h"
#include "Runtime/Misc/ApplicationInfo.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "tests/Runtime/Export/InputTestSupport.h"
#include "tests/scripts/engine/EngineApiFixture.h"
#include "scripts/engine/EngineInput.h"
#include "tests/support/Files.h"

using namespace EngineBinding;

namespace
{
// Makes a new script string on each call, so the calls under test must match names by content and
// not by object identity.
ScriptRuntime::String* InputText(const char* text)
{
    return ScriptRuntime::NewString(text);
}

// The engine assembly open, an input manager in its slot and the host's
// input services installed.
struct InputCalls : EngineApiTest
{
    // Set by StartInputPath in SetUp and handed back to StopInputPath in TearDown.
    InputManagerImpl* input = nullptr;
    SdlInput host;

    // The base fixture goes first because the input path needs the engine it opens. Engine and
    // host get the same 400 by 200 size, so a finger position given as a fraction turns into
    // predictable pixels: x 0.25 becomes 100.
    void SetUp() override
    {
        EngineApiTest::SetUp();
        input = StartInputPath();
        ASSERT_NE(nullptr, input);
        GetScreenManager().SetRenderingSize(400, 200);
        host.setViewSize(400, 200);
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the input path stops while the engine is still
        // there.
        StopInputPath(input);
        EngineApiTest::TearDown();
    }

    // One frame as the host runs it: input step, axes, frame state cleared after.
    void Frame()
    {
        // Events handed to the host take effect in this step, and the axes are computed after it
        // so that they see the new controller state.
        EngineProcessInput();
        input->UpdateAxes(1.f / 60.f);
    }
    // Kept apart from Frame because key-down, key-up and ended-touch readings last for one frame:
    // tests read them between the two calls.
    void EndFrame() { input->ClearFrameState(); }

    // Sends one controller event. The part is an axis or a button depending on the type, and the
    // value is used for axis motion alone. The device ID stays 3 for all events, so they count as
    // one joystick.
    void Controller(Uint32 type, int part, int value)
    {
        // Fields that are not filled in stay zero, including the button state, so a press and a
        // release differ by event type alone.
        SDL_Event e{};
        e.type = type;
        if (type == SDL_CONTROLLERAXISMOTION)
        {
            e.caxis.which = 3;
            e.caxis.axis = Uint8(part);
            e.caxis.value = Sint16(value);
        }
        else
        {
            e.cbutton.which = 3;
            e.cbutton.button = Uint8(part);
        }
        host.handleEvent(e);
    }
    // Positions are fractions of the view measured from the top left, as SDL reports them, not
    // pixels.
    void Finger(Uint32 type, SDL_FingerID id, float x, float y)
    {
        SDL_Event e{};
        e.type = type;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        host.handleEvent(e);
    }
};

TEST_F(InputCalls, ControllerAxesReachTheScriptAxisReading)
{
    // One frame without events gives a neutral reading to compare with.
    Frame();
    EndFrame();
    EXPECT_FLOAT_EQ(0.f, EngineCall::Input_GetAxisRaw(InputText("Horizontal")));
    // 32767 is full deflection and must arrive as exactly 1.
    Controller(SDL_CONTROLLERAXISMOTION, SDL_CONTROLLER_AXIS_LEFTX, 32767);
    Controller(SDL_CONTROLLERAXISMOTION, SDL_CONTROLLER_AXIS_LEFTY, -32767);
    Controller(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_A, 0);
    Frame();
    EXPECT_FLOAT_EQ(1.f, EngineCall::Input_GetAxisRaw(InputText("Horizontal")));
    // The filtered reading also reaches 1 within a single step of 1/60 s, so a stick is not ramped
    // up over several frames.
    EXPECT_FLOAT_EQ(1.f, EngineCall::Input_GetAxis(InputText("Horizontal")));
    // Stick up is negative on axis 1; "Vertical" inverts it.
    EXPECT_FLOAT_EQ(1.f, EngineCall::Input_GetAxis(InputText("Vertical")));
    // SDL's A button appears to scripts as button 14, both under the name for any joystick and
    // under the one for joystick 1.
    EXPECT_TRUE(EngineCall::Input_GetKeyString(InputText("joystick button 14")));
    EXPECT_TRUE(EngineCall::Input_GetKeyString(InputText("joystick 1 button 14")));
    EXPECT_TRUE(EngineCall::Input_GetKeyDownInt(KeyNameToCode("joystick button 14")));
    EndFrame();

    Controller(SDL_CONTROLLERAXISMOTION, SDL_CONTROLLER_AXIS_LEFTX, 0);
    // The release has to be followed by a Frame and read before EndFrame, because the key-up flag
    // is cleared there.
    Controller(SDL_CONTROLLERBUTTONUP, SDL_CONTROLLER_BUTTON_A, 0);
    Frame();
    EXPECT_FLOAT_EQ(0.f, EngineCall::Input_GetAxisRaw(InputText("Horizontal")));
    EXPECT_TRUE(EngineCall::Input_GetKeyUpInt(KeyNameToCode("joystick button 14")));
    EndFrame();

    ScriptRuntime::Array* names = EngineCall::Input_GetJoystickNames();
    // The list has one entry and calls it joystick 1, although the events carried device ID 3:
    // scripts see a position in the list, not SDL's ID.
    ASSERT_EQ(1, ScriptRuntime::GetArrayLength(names));
    EXPECT_EQ("[extended,wireless] joystick 1 by ",
        ScriptRuntime::StringToUtf8(reinterpret_cast<ScriptRuntime::String*>(ScriptRuntime::ArrayGetRef(names, 0))));
}

TEST_F(InputCalls, TouchesAndTheMouseMadeFromThem)
{
    Frame();
    EXPECT_EQ(0, EngineCall::Input_get_touchCount());
    // Index 0 is already out of range while there are no touches.
    EXPECT_EQ("System.ArgumentException: Index out of bounds.", RaisedBy([] {
        TouchRecord t;
        EngineCall::Input_INTERNAL_CALL_GetTouch(0, reinterpret_cast<VororEngine::Touch*>(&t));
    }));
    EndFrame();

    // On the 400 by 200 view the fingers land at x 100 and 300, both at y 100.
    Finger(SDL_FINGERDOWN, 1, 0.25f, 0.5f);
    Finger(SDL_FINGERDOWN, 2, 0.75f, 0.5f);
    Frame();
    ASSERT_EQ(2, EngineCall::Input_get_touchCount());
    TouchRecord t{};
    EngineCall::Input_INTERNAL_CALL_GetTouch(1, reinterpret_cast<VororEngine::Touch*>(&t));
    // Touch IDs are handed out from zero: SDL finger 2 is the second to go down and becomes ID 1.
    EXPECT_EQ(1, t.touchId);
    EXPECT_EQ(kTouchBegan, t.phase);
    EXPECT_FLOAT_EQ(300.f, t.screenPosition[0]);
    // Two fingers hold mouse buttons 0 and 1; button 2 would need a third.
    EXPECT_TRUE(EngineCall::Input_GetMouseButton(0));
    EXPECT_TRUE(EngineCall::Input_GetMouseButton(1));
    EXPECT_FALSE(EngineCall::Input_GetMouseButton(2));
    Vector3f mouse;
    EngineCall::Input_INTERNAL_get_mousePosition(reinterpret_cast<VororEngine::Vector3*>(&mouse));
    // The pointer sits midway between the touches: (100 + 300) / 2 = 200, and y stays 100.
    EXPECT_FLOAT_EQ(200.f, mouse.x);
    EXPECT_FLOAT_EQ(100.f, mouse.y);
    EndFrame();

    Finger(SDL_FINGERUP, 1, 0.25f, 0.5f);
    Finger(SDL_FINGERUP, 2, 0.75f, 0.5f);
    Frame();
    // The comma operator makes the call fill the record before the phase is read. A lifted finger
    // can still be queried during the frame in which it ended.
    EXPECT_EQ(kTouchEnded, (EngineCall::Input_INTERNAL_CALL_GetTouch(0, reinterpret_cast<VororEngine::Touch*>(&t)), t.phase));
    EXPECT_TRUE(EngineCall::Input_GetMouseButtonUp(0));
    EXPECT_TRUE(EngineCall::Input_GetMouseButtonUp(1));
    EXPECT_TRUE(EngineCall::Input_get_mousePresent()); // a desktop host has a pointer
    EXPECT_TRUE(EngineCall::Input_get_touchSupported());
    EndFrame();
}

TEST_F(InputCalls, MisuseRaisesWithTheFixedTexts)
{
    // An empty expected text means that the call must return without raising. Format 25 is
    // accepted and 26 refused, which pins the upper border of the valid range; -1 covers the lower
    // side.
    const struct
    {
        std::function<void()> call;
        const char* raised;
    } cases[] = {
        {[] { EngineCall::Input_GetKeyInt(570); }, "System.ArgumentException: Invalid KeyCode enum."},
        {[] { EngineCall::Input_GetKeyDownInt(-1); }, "System.ArgumentException: Invalid KeyCode enum."},
        {[] { EngineCall::Input_GetMouseButton(7); }, "System.ArgumentException: Invalid mouse button index."},
        {[] { EngineCall::Input_GetMouseButtonUp(-1); }, "System.ArgumentException: Invalid mouse button index."},
        {[] { EngineCall::Input_GetKeyString(InputText("")); }, "System.ArgumentException: Input Key named:  is unknown"},
        {[] { EngineCall::Input_GetKeyString(InputText("no such key")); }, "System.ArgumentException: Input Key named: no such key is unknown"},
        {[] { EngineCall::Input_GetKeyInt(0); }, ""},
        {[] { EngineCall::SystemInfo_SupportsRenderTextureFormat(25); }, ""},
        {[] { EngineCall::SystemInfo_SupportsRenderTextureFormat(26); },
            "System.ArgumentException: Failed SupportsRenderTextureFormat; format is not a valid RenderTextureFormat"},
        {[] { EngineCall::SystemInfo_SupportsRenderTextureFormat(-1); },
            "System.ArgumentException: Failed SupportsRenderTextureFormat; format is not a valid RenderTextureFormat"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.raised, RaisedBy(c.call));
    // Key code 0 is valid but reads as not pressed. Unknown axis and button names give a neutral
    // answer, whereas an unknown key name raises.
    EXPECT_FALSE(EngineCall::Input_GetKeyInt(0));
    EXPECT_FLOAT_EQ(0.f, EngineCall::Input_GetAxis(InputText("")));
    EXPECT_FALSE(EngineCall::Input_GetButtonDown(InputText("nothing")));
}

// The movie call returns true in every case; the host plays nothing for an
// empty path or while a movie plays, and pauses the engine for one it plays.
TEST_F(InputCalls, HandheldMoviesGoToTheHostPlayerAndTheCallAnswersTrue)
{
    // Components outside 0..1 and a NaN must not keep the movie from starting.
    const VororEngine::Color odd{2.0f, -1.0f, 0.5f, std::nanf("")};
    EXPECT_TRUE(VororEngine::Handheld::PlayFullScreenMovie(InputText(""), VororEngine::Color::get_black(), 2));
    EXPECT_FALSE(HostIsMoviePlaying());
    EXPECT_TRUE(VororEngine::Handheld::PlayFullScreenMovie(InputText("absent.webm"), odd, 2));
    EXPECT_TRUE(HostIsMoviePlaying());
    EXPECT_TRUE(EngineIsPaused());
    // This request arrives while the first movie plays. It is dropped and not queued, which shows
    // below: finishing one movie leaves nothing playing.
    EXPECT_TRUE(VororEngine::Handheld::PlayFullScreenMovieScaled(InputText("other.webm"), odd, 3, 1));
    FinishCurrentFullScreenMovie();
    // Runs the work that finishing handed to the main thread before the playing and paused states
    // are read.
    HostRunMainThreadCalls();
    EXPECT_FALSE(HostIsMoviePlaying());
    EXPECT_FALSE(EngineIsPaused());
}

TEST_F(InputCalls, GyroscopeAttitudeStartsAsIdentityAndFollowsTheOrientation)
{
    Frame();
    // Starts from values that are not the identity, so the checks prove that the call wrote its
    // result.
    Quaternionf q(1, 2, 3, 4);
    EngineCall::Gyroscope_INTERNAL_CALL_attitude_Internal(0, reinterpret_cast<VororEngine::Quaternion*>(&q));
    EXPECT_FLOAT_EQ(0.f, q.x);
    EXPECT_FLOAT_EQ(1.f, q.w);
    EXPECT_EQ(0, EngineCall::Input_mainGyroIndex_Internal());
    MotionReading reading;
    // The reading keeps its default attitude, so the rotation expected below comes from the screen
    // orientation.
    reading.hasDeviceMotion = true;
    HostSetMotionReading(reading);
    GetScreenManager().SetScreenSizeAndOrientation(200, 400, 2); // upside down
    // The new reading and orientation show up after another input step. Upside down is a half turn
    // about z, and the quaternion for 180 degrees is (0, 0, sin 90, cos 90) = (0, 0, 1, 0).
    Frame();
    EngineCall::Gyroscope_INTERNAL_CALL_attitude_Internal(0, reinterpret_cast<VororEngine::Quaternion*>(&q));
    EXPECT_FLOAT_EQ(1.f, q.z);
    EXPECT_FLOAT_EQ(0.f, q.w);
    // The reading is held by the host and outlives the fixture, so it is put back to the default
    // for later tests.
    HostSetMotionReading(MotionReading());
}

// Displays the host reports, and what the screen and system calls answer.
TEST_F(InputCalls, ScreenAndSystemInformationForInjectedDisplays)
{
    // The second display renders at 640 by 360 on a 1280 by 720 panel, so a call that mixes up
    // panel size and rendering size fails there.
    const struct
    {
        int width, height;
        int renderWidth, renderHeight; // 0: the screen's size
        float dpi;
    } displays[] = {{1920, 1080, 0, 0, 96.f}, {1280, 720, 640, 360, 144.f}, {800, 1280, 0, 0, 220.5f}};
    for (const auto& d : displays)
    {
        // The display manager is given the address of this local, and its callback refers to the
        // loop variable. Both end with the iteration, so the manager is destroyed at the bottom of
        // the loop before they do.
        HostScreen screen;
        screen.pixelSize = [&d](int* w, int* h) {
            *w = d.width;
            *h = d.height;
        };
        // Drops displays left from earlier use, so the screen registered next becomes the main
        // one.
        DisplayManager::Destroy();
        DisplayManager::Instance().registerScreen(&screen);
        if (d.renderWidth)
            DisplayManager::Instance().mainDisplay()->requestRenderingResolution(d.renderWidth, d.renderHeight);
        EngineReportScreenSize(unsigned(d.width), unsigned(d.height), 1);
        // The engine has just been told the panel size; this sets the rendering size, which is
        // what the Screen calls report.
        GetScreenManager().SetRenderingSize(d.renderWidth ? d.renderWidth : d.width, d.renderWidth ? d.renderHeight : d.height);
        HostSetDeviceDPI(d.dpi);

        const int rw = d.renderWidth ? d.renderWidth : d.width;
        const int rh = d.renderWidth ? d.renderHeight : d.height;
        EXPECT_EQ(rw, EngineCall::Screen_get_width());
        EXPECT_EQ(rh, EngineCall::Screen_get_height());
        EXPECT_FLOAT_EQ(d.dpi, EngineCall::Screen_get_dpi());
        int32_t resolution[3] = {};
        EngineCall::Screen_get_currentResolution(reinterpret_cast<VororEngine::Resolution*>(resolution));
        EXPECT_EQ(rw, resolution[0]);
        EXPECT_EQ(rh, resolution[1]);
        EXPECT_EQ(60, resolution[2]);
        // A null handle and the screen's own address must both name the main display. The system
        // call answers with the panel size, the rendering call with the size drawn at.
        for (void* handle : {static_cast<void*>(nullptr), static_cast<void*>(&screen)})
        {
            int32_t w = -1, h = -1;
            EngineCall::Display_GetSystemExtImpl(handle, &w, &h);
            EXPECT_EQ(d.width, w);
            EXPECT_EQ(d.height, h);
            EngineCall::Display_GetRenderingExtImpl(handle, &w, &h);
            EXPECT_EQ(rw, w);
            EXPECT_EQ(rh, h);
        }
        // Starting at -1 makes the zeros below proof that the calls wrote them. The address of an
        // unrelated int serves as an unknown handle.
        int32_t w = -1, h = -1;
        int other = 0;
        EngineCall::Display_GetSystemExtImpl(&other, &w, &h); // not a display
        EXPECT_EQ(0, w);
        EXPECT_EQ(0, EngineCall::Display_RelativeMouseAtImpl(5, 6, &w, &h));
        EXPECT_EQ(0, w);
        EXPECT_EQ(0, h);
        DisplayManager::Destroy();
    }

    EXPECT_EQ(std::string(HostSystemName()) + " " + HostSystemVersion(),
        ScriptRuntime::StringToUtf8(EngineCall::SystemInfo_get_operatingSystem()));
    EXPECT_EQ(0, EngineCall::SystemInfo_get_operatingSystemFamily());
    EXPECT_EQ(GetPhysicalMemoryMB(), EngineCall::SystemInfo_get_systemMemorySize());
    EXPECT_EQ(GetGraphicsMemoryMB(), EngineCall::SystemInfo_get_graphicsMemorySize());
    EXPECT_EQ(HostDeviceModel(), ScriptRuntime::StringToUtf8(EngineCall::SystemInfo_get_deviceModel()));
    EXPECT_EQ(HostDeviceName(), ScriptRuntime::StringToUtf8(EngineCall::SystemInfo_get_deviceName()));
    EXPECT_EQ(1, EngineCall::SystemInfo_get_deviceType());
    // This is a reference to shared facts, so the edits are visible to the calls at once. They are
    // undone below by assigning a default object.
    GraphicsFacts& g = GetGraphicsFacts();
    g.rendererName = "software";
    g.renderTextureCount = 1;
    g.renderTextureFormats[25] = 1;
    g.maxTextureSize = 8192;
    EXPECT_EQ("software", ScriptRuntime::StringToUtf8(EngineCall::SystemInfo_get_graphicsDeviceName()));
    EXPECT_TRUE(EngineCall::SystemInfo_get_supportsImageEffects());
    EXPECT_TRUE(EngineCall::SystemInfo_SupportsRenderTextureFormat(25));
    // Format 24 is a valid number that is not marked as supported. It answers false, while a
    // number outside the range raises.
    EXPECT_FALSE(EngineCall::SystemInfo_SupportsRenderTextureFormat(24));
    EXPECT_EQ(8192, EngineCall::SystemInfo_get_maxTextureSize());
    g = GraphicsFacts();
    EXPECT_EQ(0, EngineCall::Cursor_get_lockState());
}

TEST_F(InputCalls, FullScreenIsRequestedOnlyWhenItChanges)
{
    ScreenManagerHost& screen = GetScreenManager();
    // Fixes the starting state, so that asking for windowed mode is no change and must leave no
    // request behind.
    screen.SetFullScreenState(false);
    EngineCall::Screen_set_fullScreen(false);
    EXPECT_FALSE(screen.HasFullScreenRequest());
    EngineCall::Screen_set_fullScreen(true);
    EXPECT_TRUE(screen.HasFullScreenRequest());
    EngineCall::Screen_set_fullScreen(true); // already pending
    bool value = false;
    // Taking the request hands its value to the host. The script reading stays false, because it
    // reports the applied state and not the requested one.
    EXPECT_TRUE(screen.TakeFullScreenRequest(&value));
    EXPECT_TRUE(value);
    EXPECT_FALSE(EngineCall::Screen_get_fullScreen()); // until the host applies it
    EngineCall::Screen_set_sleepTimeout(-1);
    EXPECT_EQ(-1, screen.GetSleepTimeout());
    EngineCall::Screen_set_sleepTimeout(30);
    // The value is not stored as given: after 30 is set, 15 is read back, whereas -1 is kept.
    EXPECT_EQ(15, screen.GetSleepTimeout());
}

TEST_F(InputCalls, PreferencesThroughTheScriptCalls)
{
    // The preferences go to a file in a temporary folder, so the test does not touch stored ones.
    testsupport::TempFolder folder("prefs-calls");
    PlayerPrefsSetPath(folder.path("playerprefs"));
    EXPECT_TRUE(EngineCall::PlayerPrefs_TrySetInt(InputText("best@level"), 12));
    // The key is normalised on the way in: what was stored under "best@level" is found as
    // "best_level".
    EXPECT_EQ(12, EngineCall::PlayerPrefs_GetInt(InputText("best_level"), 0));
    EXPECT_TRUE(EngineCall::PlayerPrefs_TrySetSetString(InputText("k"), InputText("x")));
    // Asking for another type than the stored one gives the caller's default; nothing is
    // converted. The float read as a string below behaves the same.
    EXPECT_EQ(7, EngineCall::PlayerPrefs_GetInt(InputText("k"), 7));
    EXPECT_TRUE(EngineCall::PlayerPrefs_TrySetFloat(InputText("f"), 2.5f));
    EXPECT_EQ("", ScriptRuntime::StringToUtf8(EngineCall::PlayerPrefs_GetString(InputText("missing"), InputText(""))));
    EXPECT_EQ("d", ScriptRuntime::StringToUtf8(EngineCall::PlayerPrefs_GetString(InputText("f"), InputText("d"))));
    // Puts the entries into the file before they are deleted. Finding none of them after the
    // reload further down then shows that delete-all rewrote the file.
    EngineCall::PlayerPrefs_Save();

    // Delete-all: listeners before and after, the entries gone, the file written.
    static std::string order;
    // The string is static so that the listener can reach it without a capture. It keeps its
    // content when the test is repeated in one process, hence the clear.
    order.clear();
    // Notes the phase and whether "k" exists at that moment. The expected "0+1-" means that the
    // entry was still there before the deletion and gone after it. In phase 1 it also stores
    // "kept", which must survive.
    auto listener = [](int phase, void*) {
        order += phase == 0 ? (PlayerPrefs::HasKey("k") ? "0+" : "0-") : (PlayerPrefs::HasKey("k") ? "1+" : "1-");
        if (phase == 1)
            PlayerPrefs::TrySetInt("kept", 1);
    };
    ASSERT_TRUE(PlayerPrefsAddDeleteAllListener(listener, nullptr));
    EngineCall::PlayerPrefs_DeleteAll();
    PlayerPrefsRemoveDeleteAllListener(listener, nullptr);
    EXPECT_EQ("0+1-", order);
    EXPECT_FALSE(EngineCall::PlayerPrefs_HasKey(InputText("k")));
    // Drops the entries held in memory, so the next lookups are answered from the file. Finding
    // "kept" there shows that the file is written after the second listener phase.
    PlayerPrefsForget();
    EXPECT_FALSE(EngineCall::PlayerPrefs_HasKey(InputText("best_level")));
    EXPECT_TRUE(EngineCall::PlayerPrefs_HasKey(InputText("kept")));
    EngineCall::PlayerPrefs_DeleteKey(InputText("kept"));
    EXPECT_FALSE(EngineCall::PlayerPrefs_HasKey(InputText("kept")));
    PlayerPrefsSetPath("");
}
} // namespace

namespace
{
using VororEngine::Display;

TEST_F(InputCalls, ScriptSideInputScreenAndPreferences)
{
    Frame();
    // The gyroscope: one object, identity before any sensor reading.
    VororEngine::Gyroscope* gyro = VororEngine::Input::get_gyro();
    ASSERT_NE(nullptr, gyro);
    EXPECT_EQ(gyro, VororEngine::Input::get_gyro());
    EXPECT_FLOAT_EQ(1.f, gyro->get_attitude().w);
    // A handle made by script code with the same index reads the same, straight from the engine.
    auto* other = static_cast<VororEngine::Gyroscope*>(ScriptRuntime::NewObject(ScriptRuntime::GetObjectClass(gyro)));
    // NewObject only allocates, so the constructor is called separately to give the new handle the
    // same index.
    other->Constructor(gyro->m_GyroIndex);
    const VororEngine::Quaternion a = gyro->get_attitude(), b = other->get_attitude();
    EXPECT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w);
    EXPECT_TRUE(b.x == 0 && b.y == 0 && b.z == 0 && b.w == 1) << "identity on this host";
    // Without touches the result is an empty array, not null.
    EXPECT_EQ(0, ScriptRuntime::GetArrayLength(VororEngine::Input::get_touches()));
    EndFrame();

    Finger(SDL_FINGERDOWN, 1, 0.5f, 0.25f);
    Frame();
    ScriptRuntime::Array* touches = VororEngine::Input::get_touches();
    ASSERT_EQ(1, ScriptRuntime::GetArrayLength(touches));
    VororEngine::Touch& t = ScriptRuntime::ArrayAt<VororEngine::Touch>(touches, 0);
    EXPECT_EQ(0, t.get_fingerId());
    EXPECT_EQ(0, t.get_phase());
    EXPECT_FLOAT_EQ(200.f, t.get_position().x);
    // Script positions count from the bottom: 0.25 from the top of 200 is 50, and 200 - 50 = 150.
    EXPECT_FLOAT_EQ(150.f, t.get_position().y);
    // With one touch, index 0 is the last valid one.
    EXPECT_EQ("System.ArgumentException: Index out of bounds.", RaisedBy([] { VororEngine::Input::GetTouch(1); }));
    EndFrame();

    EXPECT_EQ(400, VororEngine::Screen::get_currentResolution().get_width());

    // Before the host reports displays there is the main one, handle 0.
    Display* main = Display::get_main();
    ASSERT_NE(nullptr, main);
    EXPECT_EQ(nullptr, main->nativeDisplay);
    EXPECT_EQ(1, ScriptRuntime::GetArrayLength(Display::displays));
    const VororEngine::Vector3 relative = Display::RelativeMouseAt(VororEngine::Vector3{5, 6, 0});
    EXPECT_FLOAT_EQ(0.f, relative.x + relative.y + relative.z);
    EXPECT_EQ("System.IndexOutOfRangeException", RaisedBy([] {
        // The first 31 characters are exactly the exception's type name, so the message after it
        // is not compared. An empty handle list raises because there is no first entry to take as
        // the main display.
        Display::RecreateDisplayList(ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "IntPtr"), 0));
    }).substr(0, 31));

    testsupport::TempFolder folder("prefs-script");
    PlayerPrefsSetPath(folder.path("playerprefs"));
    ScriptRuntime::String* key = InputText("missing");
    ScriptRuntime::String* empty = VororEngine::PlayerPrefs::GetStringOrEmpty(key);
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(0, ScriptRuntime::GetStringLength(empty));
    VororEngine::PlayerPrefs::SetString(InputText("k"), InputText("x"));
    EXPECT_EQ(7, EngineCall::PlayerPrefs_GetInt(InputText("k"), 7));
    VororEngine::PlayerPrefs::SetInt(InputText("n"), 3);
    // The int entry is not converted to a float, so the default 0.5 comes back, while the int
    // reading below still finds 3.
    EXPECT_FLOAT_EQ(0.5f, EngineCall::PlayerPrefs_GetFloat(InputText("n"), 0.5f));
    EXPECT_EQ(3, VororEngine::PlayerPrefs::GetIntOrZero(InputText("n")));
    PlayerPrefsSetPath("");
}
} // namespace

namespace
{
using VororEngine::TouchScreenKeyboard;

TEST_F(InputCalls, KeyboardsShareTheHostKeyboardAndGoQuietOnceDestroyed)
{
    // The host keyboard is shared by the whole process, so one left from an earlier test is
    // removed first.
    KeyboardDelegate::Destroy();
    TouchScreenKeyboard* first = TouchScreenKeyboard::Open(InputText("hello"), 0, true, false);
    TouchScreenKeyboard* second = TouchScreenKeyboard::Open(InputText("other"), 0, true, false, false, false, InputText("name"));
    // Opening leaves the keyboard pending; this call shows it, and the active checks depend on
    // that.
    ShowPendingKeyboard();
    EXPECT_TRUE(first->get_active());
    EXPECT_EQ(first->get_active(), EngineCall::TouchScreenKeyboard_get_visible());
    // Both script objects stand for the one host keyboard, so text set through the second is read
    // through the first.
    second->set_text(InputText("shared"));
    EXPECT_EQ("shared", ScriptRuntime::StringToUtf8(first->get_text()));
    int32_t start = -1, length = -1;
    first->get_selection(&start, &length);
    // The caret is at the end of "shared", which has six characters, and nothing is selected.
    EXPECT_EQ(6, start);
    EXPECT_EQ(0, length);
    EXPECT_TRUE(TouchScreenKeyboard::get_isSupported());

    // Destroying one script object cuts just that object off: it reads as empty and inactive from
    // here on, while the host keyboard stays up for the second.
    first->Destroy();
    EXPECT_EQ("", ScriptRuntime::StringToUtf8(first->get_text()));
    EXPECT_FALSE(first->get_active());
    first->set_active(false); // ignored: no record
    EXPECT_TRUE(second->get_active());
    // A repeated Destroy must be accepted and must not close the keyboard that the second object
    // still uses.
    first->Destroy();
    second->set_active(false);
    EXPECT_TRUE(second->get_done());
    second->Destroy();
    KeyboardDelegate::Destroy();
}
} // namespace

namespace
{
TEST_F(InputCalls, ApplicationIdentityComesFromThePlayerSettings)
{
    // The identity is cached across calls, so values from earlier tests are dropped first.
    Application::ResetIdentity();
    const auto text = [](ScriptRuntime::String* s) { return ScriptRuntime::StringToUtf8(s); };
    EXPECT_EQ("", text(Application_get_identifier())) << "no settings loaded yet";
    auto* settings = static_cast<PlayerSettings*>(Object::Produce(TypeOf<PlayerSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
    // The application calls find the settings through this manager slot, so filling it is enough
    // to make them available.
    SetManagerInTable(kPlayerSettingsIndex, settings);
    settings->applicationIdentifier = "org.example.input";
    settings->productName = "Probe";
    EXPECT_EQ("org.example.input", text(Application_get_identifier())) << "an empty answer is asked again";
    // The test sets no version; this is what newly made settings contain.
    EXPECT_EQ("1.0", text(Application_get_version()));
    EXPECT_EQ("Probe", text(Application_get_productName()));
    settings->applicationIdentifier = "org.example.other";
    EXPECT_EQ("org.example.input", text(Application_get_identifier())) << "kept once known";
    // The slot is emptied before the object is destroyed, so the table does not keep a dangling
    // pointer.
    SetManagerInTable(kPlayerSettingsIndex, nullptr);
    Object::DestroySingle(settings);
    // The cached identifier would otherwise outlive these settings and reach later tests.
    Application::ResetIdentity();
}
} // namespace
