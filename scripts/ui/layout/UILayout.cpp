#include "scripts/ui/UIModule.h"

namespace VororEngine::UI
{
void DefineUILayout(ScriptRuntime::ModuleBuilder&)
{
}
}
