#include "scripts/app/AppModule.h"
#include "scripts/app/frontend/EmuBridge.h"

namespace Kavrim
{
void DefineFrontEnd(ScriptRuntime::ModuleBuilder& m) { DefineEmuBridge(m); }
} // namespace Kavrim
