#include "scripts/app/AppModule.h"
#include "scripts/app/menus/DeviceInfo.h"
#include "scripts/app/menus/NativeCallbackDispatcher.h"
#include "scripts/app/menus/SaveSlotEntry.h"

namespace Kavrim
{
void DefineMenus(ScriptRuntime::ModuleBuilder& m)
{
    DefineNativeCallbackDispatcher(m);
    DefineDeviceInfo(m);
    DefineSaveSlotEntry(m);
}
} // namespace Kavrim
