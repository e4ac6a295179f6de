// The app's input classes (the controller input and its pads) and the game
// screen's display settings beside them.
#include "scripts/app/AppModule.h"
#include "scripts/app/input/PadInput.h"
#include "scripts/app/menus/GameScreenDisplay.h"

namespace Kavrim
{
void DefineInput(ScriptRuntime::ModuleBuilder& m)
{
    DefinePadInput(m);
    DefineGameScreenDisplay(m);
}
} // namespace Kavrim
