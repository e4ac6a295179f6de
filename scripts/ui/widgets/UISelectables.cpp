#include "scripts/ui/UIModule.h"

namespace VororEngine::UI
{
void DefineUISelectables(ScriptRuntime::ModuleBuilder&)
{
}
}
