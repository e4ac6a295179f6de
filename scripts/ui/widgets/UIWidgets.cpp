#include "scripts/ui/UIModule.h"

namespace VororEngine::UI
{
void DefineUIWidgets(ScriptRuntime::ModuleBuilder&)
{
}
}
