#include "scripts/app/AppModule.h"
#include "scripts/app/framework/GameMenuPopup.h"
#include "scripts/app/framework/SaveSlotScreen.h"
#include "scripts/app/framework/SlotLoadFlow.h"
#include "scripts/app/frontend/SaveGameFlow.h"
#include "scripts/app/menus/SaveSlotUploadFlow.h"

namespace Kavrim
{
void DefineGameMenus(ScriptRuntime::ModuleBuilder& m)
{
    DefineSaveSlotUploadFlow(m);
    DefineSlotLoadFlow(m);
    DefineSaveGameFlow(m);
    DefineSaveSlotScreen(m);
    DefineGameMenuPopup(m);
}
} // namespace Kavrim
