#include "scripts/app/AppModule.h"
#include "scripts/app/menus/NativeCallbackDispatcher.h"

namespace Kavrim
{
void DefineMenus(ScriptRuntime::ModuleBuilder& m) { DefineNativeCallbackDispatcher(m); }
} // namespace Kavrim
