#include "scripts/app/AppModule.h"
#include "scripts/app/services/AppServices.h"

namespace Kavrim
{
void DefineServices(ScriptRuntime::ModuleBuilder& m) { DefineAppServices(m); }
} // namespace Kavrim
