#include "scripts/ui/UIModule.h"

namespace VororEngine::UI
{
void DefineUICore(ScriptRuntime::ModuleBuilder&)
{
}
}
