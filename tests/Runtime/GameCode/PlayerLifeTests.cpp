#include <gtest/gtest.h>

#include "tools/mkplayerdata/AudioExtras.h"

#include "Classes/Voror/PlayerPrefs.h"
#include "Runtime/Core/GlobalCallbacks.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Files/PlayerDataPaths.h"
#include "Runtime/GameCode/Player.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/GameCode/PlayerLoop.h"
#include "Runtime/GI/GIManager.h"
#include "Runtime/IMGUI/GUIDispatcher.h"
#include "Runtime/IMGUI/GUIEventManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Misc/ApplicationInfo.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/GameManager.h"
#include "Runtime/RenderTargets/ScreenManager.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/RuntimeInitialize/RuntimeInitializeOnLoadManager.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Shaders/Substance/SubstanceSystem.h"
#include "Runtime/Shaders/TreeWind.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/Files.h"
#include "tools/mkplayerdata/PlayerDataDescription.h"


// The boot data holds the audio manager.
[[gnu::used]] static ModuleClassRegistrar* const kPlayerLifeAudioExtras = &gPlayerDataAudioExtras;
namespace
{
// A fixed vertex layout a module declares statically (position, colour, uv0).
StaticVertexFormat s_PositionColorUV(0x0D);

struct LockedScreen : ScreenManager
{
    int lockMode = 1;
    int GetWidth() const override { return 320; }
    int GetHeight() const override { return 240; }
    int GetPointerLockMode() const override { return lockMode; }
    void SetPointerLockMode(int mode) override { lockMode = mode; }
};

void SetPreferenceOnTheWayOut()
{
    PlayerPrefs::TrySetInt("left at the quit", 7);
}

// One whole life of the player in this process: start-up, frames, shutdown.
TEST(PlayerLife, StartsRunsFramesAndLeavesNoManagerBehind)
{
    testsupport::TempFolder folder("player-life");
    PlayerDataDescription description;
    std::string error;
    std::string text = testsupport::readText(std::string(VR_SOURCE_DIR) + "/tools/mkplayerdata/playerdata.txt");
    const std::string settings = "object 1 PlayerSettings\n";
    ASSERT_NE(text.find(settings), std::string::npos);
    text.insert(text.find(settings) + settings.size(), "  applicationIdentifier org.example.life\n  bundleVersion 2.4.1\n");
    ASSERT_TRUE(ParsePlayerDataDescription(text, description, error)) << error;
    ASSERT_TRUE(WritePlayerData(description, folder.root().string(), error)) << error;

    ConsoleCapture console;
    core::string data(folder.root().string().c_str());
    PlayerInitRuntime();
    ASSERT_TRUE(PlayerInitEngineNoGraphics(data, data)) << console.Get();
    // Scripts see the folder the player reads, absolute.
    EXPECT_STREQ(GetDataFolder().c_str(), data.c_str());
    EXPECT_STREQ(GetStreamingAssetsPath().c_str(), (folder.root().string() + "/Raw").c_str());
    // The application's identity comes from the stored player settings.
    EXPECT_STREQ(Application::GetIdentifier().c_str(), "org.example.life");
    EXPECT_STREQ(Application::GetVersion().c_str(), "2.4.1");
    EXPECT_STREQ(Application::GetInstallerName().c_str(), "");
    // The stored start-up method lists were read into the real class.
    EXPECT_NE(GetRuntimeInitializeOnLoadManagerPtr(), nullptr);
    EXPECT_TRUE(GetBuiltinResourceManager().GetResources().empty());
    ASSERT_TRUE(PlayerInitEngineGraphics()) << console.Get();
    // The built-in resources table is made with the engine's graphics.
    EXPECT_NE(GetBuiltinResourceManager().GetResourceInstanceID(TypeRegistry::FindTypeByName("Shader"), "Internal-ErrorShader.shader"), 0);
    // Statically declared vertex layouts are resolved once the engine's graphics start.
    ASSERT_NE(s_PositionColorUV.format, nullptr);
    // So are the built-in textures that unset texture properties fall back to.
    ASSERT_NE(BuiltinTextures::GetWhiteTexture(), nullptr);
    // A second activation does not start the engine's graphics again.
    ASSERT_TRUE(PlayerInitEngineGraphics());
    EXPECT_EQ(console.Count("Initialize engine version: 5.6.3p4 (fbe8bd37d7fa)"), 1u);
    ASSERT_TRUE(PlayerLoadFirstScene(false));

    ASSERT_NE(GetTimeManagerPtr(), nullptr);
    // No procedural kit here: no processing system, and stored data never makes a procedural object.
    EXPECT_EQ(GetSubstanceSystem(), nullptr);
    EXPECT_FALSE(TypeOf<ProceduralMaterial>()->IsRegistered());
    EXPECT_FALSE(TypeOf<ProceduralTexture>()->IsRegistered());
    // The tree-wind unit's step runs every frame: a tree's wind keeps the frame's time.
    ASSERT_NE(WindManager::Get(), nullptr);
    TreeWind wind;
    WindManager::Get()->entries.push_back({ &wind, true });
    for (int frame = 0; frame < 3; ++frame)
    {
        // GUI events nothing consumed do not outlive their frame.
        GetGUIEventManager().Push(InputEvent());
        EnginePlayerLoopImpl(true, false);
        EXPECT_EQ(GetGUIEventManager().Count(), 0u);
        EXPECT_EQ(wind.lastTime, double(float(GetTimeManager().GetCurTime())));
    }
    WindManager::Get()->entries.clear();
    EXPECT_EQ(GetTimeManager().GetFrameCount(), 3);
    // The realtime GI step has its slot; the kit does not run here, so it never made an update manager.
    EXPECT_NE(GetPlayerLoopCallbacks().fields[PlayerLoopCallbacks::kGIUpdateField], nullptr);
    ASSERT_NE(GetGIManager(), nullptr);
    EXPECT_EQ(GetGIManager()->GetUpdateManager(), nullptr);
    EXPECT_STREQ(GetBuildSettings().GetLevelName(0).c_str(), "level0");

    // Pause requests: 1 while fully paused is refused; the current state again does nothing.
    // A paused player's GUI is suspended until it resumes.
    GetGUIDispatcher();
    // A screen whose cursor is locked, with the pointer on it.
    LockedScreen screen;
    SetScreenManager(&screen);
    screen.SetPointerFlag(true);
    SetPlayerPause(2, true);
    EXPECT_TRUE(GetGUIControlState().suspended);
    // Fully paused, the screen has neither the pointer nor the focus, and the lock is let go.
    EXPECT_FALSE(screen.GetPointerFlag());
    EXPECT_FALSE(screen.GetFocusFlag());
    EXPECT_EQ(screen.lockMode, 0);
    SetScreenManager(nullptr);
    SetPlayerPause(1, true);
    EXPECT_EQ(GetPlayerPauseState(), 2);
    SetPlayerPause(0, true);
    EXPECT_EQ(GetPlayerPauseState(), 0);
    EXPECT_FALSE(GetGUIControlState().suspended);
    SetPlayerPause(1, false);
    EXPECT_TRUE(GetGUIControlState().suspended);
    SetPlayerPause(0, false);
    EXPECT_FALSE(GetGUIControlState().suspended);

    // A preference set on the way out (as a script's "OnApplicationQuit" sets
    // one, without saving) is in the preferences file after the clean-up.
    PlayerPrefsSetPath(folder.path("playerprefs"));
    GlobalCallbacks::Get()[kPlayerQuitList].Register(&SetPreferenceOnTheWayOut);
    ASSERT_TRUE(PlayerCleanup(true));
    GlobalCallbacks::Get()[kPlayerQuitList].Unregister(&SetPreferenceOnTheWayOut);
    PlayerPrefsForget();
    EXPECT_EQ(PlayerPrefs::GetInt("left at the quit", 0), 7);
    EXPECT_EQ(BuiltinTextures::GetWhiteTexture(), nullptr) << "deleted with every other object, and forgotten";
    EXPECT_STREQ(Application::GetIdentifier().c_str(), "") << "no settings, no identity kept from the last player data";
    EXPECT_TRUE(GetBuiltinResourceManager().GetResources().empty());
    for (int i = 0; i < kManagerTableCount; ++i)
        EXPECT_EQ(GetManagerFromTable(ManagerTableIndex(i)), nullptr) << GameManagerTable::GetClassName(ManagerTableIndex(i));
    dynamic_array<Object*> remaining(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<Object>(), remaining);
    EXPECT_TRUE(remaining.empty());
    EXPECT_NE(GetSceneManager().GetSceneCount(), 0u) << "the scene records outlive their objects until the runtime goes";
    // A job's temporary memory that something still holds at the end is a leak the runtime's clean-up tells of.
    void* held = GetMemoryManager().Allocate(64, 16, kMemTempJobAlloc, 0, __FILE__, __LINE__);
    PlayerCleanupRuntime();
    EXPECT_EQ(GetSceneManager().GetSceneCount(), 0u) << "a later start finds no scene of this one";
    EXPECT_EQ(console.Count("Internal: There are remaining Allocations on the JobTempAlloc. This is a leak, and will impact performance"), 1u);
    GetMemoryManager().Deallocate(held, kMemTempJobAlloc);
}
}
