#include "scripts/ui/UIModule.h"

namespace VororEngine::EventSystems
{
void DefineEventSystem(ScriptRuntime::ModuleBuilder&)
{
}
}
