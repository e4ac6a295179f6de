#pragma once

#include <cstdint>
#include <memory>
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Core/String.h"

// The player's entry points for the host, in the order of a process's life.
void PlayerInitRuntime();
bool PlayerInitEngineNoGraphics(const core::string& dataFolder, const core::string& bundleFolder);
bool PlayerInitEngineGraphics();
// The first scene "level0" with "sharedassets0.assets": loaded before the
// answer, or (asynchronous, while the splash shows) queued on the loading
// thread with its activation held until the host lets it in.
bool PlayerLoadFirstScene(bool asynchronous);
class PreloadManagerOperation;
// The asynchronous first scene's load (null when none was queued); the
// player lets go of it at shutdown.
std::shared_ptr<PreloadManagerOperation> GetFirstScenePreloadOperation();
// True once the first scene's load has ended without its level file (which
// could not be read; the load logged why).
bool PlayerFirstSceneLoadFailed();
// Why PlayerInitEngineNoGraphics refused the data's stored files ("level1 is
// missing"); empty when it did not.
const core::string& PlayerStoredDataError();
// Why PlayerInitEngineGraphics refused the device ("OpenGL ES 3.0 is
// required..."); empty when it did not.
const core::string& PlayerGraphicsRefusal();
void SetPlayerPause(int32_t state, bool sendEvents);
void SetApplicationFocus(bool focused);
void PlayerLowMemory();
bool PlayerCleanup(bool forceQuit);
void PlayerCleanupRuntime();

void PlayerAfterSceneLoad();

// Registers the native classes (the object model's list) and puts this
// player's manager implementations in place of their stand-ins.
void RegisterPlayerClasses();

bool GetApplicationFocus();

// The script runtime's start and end come from the program that links the
// scripting bridge (the engine cannot depend on it). Start runs once the
// classes are numbered and before the global managers are read, with the data
// folder's "Managed" folder; end runs after the engine's objects are gone.
struct PlayerScriptingRuntime
{
    bool (*start)(const char* managedFolder) = nullptr;
    void (*cleanup)() = nullptr;
};
void SetPlayerScriptingRuntime(const PlayerScriptingRuntime& runtime);
