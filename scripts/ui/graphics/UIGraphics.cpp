#include "scripts/ui/UIModule.h"

namespace VororEngine::UI
{
void DefineUIGraphics(ScriptRuntime::ModuleBuilder&)
{
}
}
