// Joins the scripting bridge to the player: queued calls go to the
// delayed-call manager, per-frame methods to the behaviour managers, and the
// script runtime gets its safe point at the end of every frame.
#pragma once

// Starts the script runtime (bindings registered, then the domain) and joins
// it to the player. Call after the native classes are registered and numbered
// and before the global managers are read, so that the script manager in them
// is made by the bridge.
bool StartScriptingForPlayer(const char* managedFolder);

// The joins alone: the hooks, the end-of-frame safe point and the script
// call "VororEngine.Object::Destroy".
void InstallScriptingPlayerBinding();

class Object;
namespace Scripting
{
// Destroys the object after the delay (seconds); with none left, what would
// still run this frame is disabled at once.
void DestroyObjectDelayed(int instanceID, float delay);
}
