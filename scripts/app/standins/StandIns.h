// Least stand-ins for the app classes the emulator driver and the text relay
// use whose owners have not landed. Each lives in a file of its own named
// after what it stands for, under the class name the owner will use; the
// driver reaches every one of them by member name only, so an owner replaces
// a stand-in by deleting its file and its line in DefineStandIns.
#pragma once

namespace ScriptRuntime
{
class ModuleBuilder;
}

namespace Kavrim
{
// The framework's leaderboard row (defined with the game menus, after the classes it uses).
void DefineLeaderboardRowStandIn(ScriptRuntime::ModuleBuilder& m);
// The app services' native request bridge and stub query (the boot screen's request notice).
void DefineNativeRequestBridgeStandIn(ScriptRuntime::ModuleBuilder& m);

inline void DefineStandIns(ScriptRuntime::ModuleBuilder& m)
{
    DefineNativeRequestBridgeStandIn(m);
}
} // namespace Kavrim
