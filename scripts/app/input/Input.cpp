// The app's input classes: the controller input and its pads.
#include "scripts/app/AppModule.h"
#include "scripts/app/input/PadInput.h"

namespace Kavrim
{
void DefineInput(ScriptRuntime::ModuleBuilder& m)
{
    DefinePadInput(m);
}
} // namespace Kavrim
