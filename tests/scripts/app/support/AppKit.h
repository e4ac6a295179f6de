// The app's test kit, for unit tests only: it opens "KavrimApp.dll" on a fresh
// domain for every test, over the shared engine double, and fakes the calls
// bound to a device or a platform: textures on CPU arrays (PNG through the
// engine's encoder), player preferences in memory, text resources read from
// a folder, the persistent data path in a temporary folder, a settable device
// generation and local address, and the target frame rates the app sets
// and the addresses it opens.
// Frames and delayed calls run on the time manager's clock, moved by hand.
// The emulator is the real one, without an audio device.
//
// The engine's own bindings stay for every other call; a call whose engine
// has not landed (a pending line) and that nothing here fakes still raises
// MissingMethodException naming it, as in the player.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "shims/ScriptRuntime/ScriptRuntime.h"
#include "tests/support/EngineDouble.h"
#include "tests/support/Files.h"
#include "tests/support/ManualClock.h"

namespace AppKit
{
// The text resource the app's player data keeps the cartridge blob under
// (scripts/app/data), and the blob the build packs from cartridges/demo.
inline constexpr const char* kCartridgeResource = "cartridge_EN";
std::string DemoBlobPath();

// A texture the app made: its CPU copy of every level, level 0 first; rows
// bottom-up as the engine stores them.
struct TextureRecord : EngineDouble::NativeRecord
{
    int32_t width = 0, height = 0, format = 0, wrapMode = 0;
    bool mipmap = false;
    std::vector<uint8_t> data;
    int applies = 0;
};

// A text resource: its bytes as the file held them.
struct TextAssetRecord : EngineDouble::NativeRecord
{
    std::string path;
    std::string bytes;
};

using PrefValue = std::variant<int32_t, float, std::string>;

// What the faked calls read and record.
struct Platform
{
    std::string resourceFolder;     // Resources.Load finds "<path>.<any extension>" here
    std::string persistentDataPath; // a folder of its own per test, no trailing separator
    int32_t deviceGeneration = 0;
    std::string localAddress = "192.168.1.20";
    std::vector<int32_t> targetFrameRates; // every set_targetFrameRate, in order
    std::vector<std::string> openedUrls;   // every Application.OpenURL, in order (nothing is opened)
    std::map<std::string, PrefValue> prefs;
    int prefsSaves = 0;
    std::vector<std::string> resourceLoads; // every Resources.Load path, in order
    double startTime = 0;                   // the clock when the test began
    int32_t frameCount = 0;
};

// Engine calls the kit fakes, in addition to the double's.
void InstallFakes();
Platform& ThePlatform();
} // namespace AppKit

class AppKitTest : public ::testing::Test
{
public:
    // Classes of a test's own, defined into the app module's image when it opens.
    virtual void DefineTestClasses(ScriptRuntime::ModuleBuilder&) {}

protected:
    void SetUp() override;
    void TearDown() override;

    ScriptRuntime::Class* AppClass(const char* name, const char* ns = "");
    ScriptRuntime::Class* EngineClass(const char* name);
    // Calls a method found by name and parameter count; a script exception fails the test.
    ScriptRuntime::Object* Call(ScriptRuntime::Class* klass, const char* method, void* self = nullptr,
                                std::initializer_list<void*> args = {});
    // The same, for calls expected to raise: the exception (null when none came).
    ScriptRuntime::ExceptionObject* CallRaising(ScriptRuntime::Class* klass, const char* method, void* self = nullptr,
                                                std::initializer_list<void*> args = {});

    // Frames on the clock: each advances it, runs the delayed calls that are
    // due, Update on every enabled component of an active object, then one
    // step of each coroutine.
    void RunFrames(int count, double secondsPerFrame = 1.0 / 60.0);

    // A file under the resource folder ("Cartridges/demo.bytes").
    void AddResource(const std::string& relativePath, const std::vector<uint8_t>& bytes);
    void AddTextResource(const std::string& relativePath, const std::string& text);

    EngineDouble::World world;
    AppKit::Platform& platform = AppKit::ThePlatform();
    ManualClock clock;
    ScriptRuntime::Image* m_App = nullptr;

private:
    testsupport::TempFolder m_Resources{"app-kit-resources"};
    testsupport::TempFolder m_Data{"app-kit-data"};
};
