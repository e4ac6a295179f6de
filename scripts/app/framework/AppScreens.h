// The scenes on the road to the game and their screens: the boot scene's
// intro, the scene fader and switch, the title screen with its play menu,
// the loading scene; one place that defines them into the app module.
#pragma once

namespace ScriptRuntime
{
class ModuleBuilder;
}

namespace Kavrim
{
void DefineAppScreens(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
