#include "scripts/app/AppModule.h"
#include "scripts/app/framework/EmulatorBase.h"

namespace Kavrim
{
void DefineUIFramework(ScriptRuntime::ModuleBuilder& m) { DefineEmulatorBase(m); }
} // namespace Kavrim
