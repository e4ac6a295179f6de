/*
 * Registers the script classes of the menu modules by passing one builder through their Define
 * functions. A new module needs its include and its call here.
 */
#include "scripts/app/AppModule.h"
#include "scripts/app/menus/BootScreen.h"
#include "scripts/app/menus/CloudSaveSync.h"
#include "scripts/app/menus/DeviceInfo.h"
#include "scripts/app/menus/DialogPopups.h"
#include "scripts/app/menus/MenuFocusManager.h"
#include "scripts/app/menus/MenuUtilities.h"
#include "scripts/app/menus/PanelPopups.h"
#include "scripts/app/menus/PlayerSignInSheet.h"
#include "scripts/app/menus/PromoService.h"
#include "scripts/app/menus/DeepLinkingManager.h"
#include "scripts/app/menus/HexCodeTable.h"
#include "scripts/app/menus/LabelHelpers.h"
#include "scripts/app/menus/NativeCallbackDispatcher.h"
#include "scripts/app/menus/SaveSlotEntry.h"
#include "scripts/app/menus/WebServicePanels.h"

namespace Kavrim
{
// A class has to be defined before it can be found by name, as the ClassReference tables do, so
// dropping a call breaks such lookups. The screens of DefinePageTableScreens are not among these
// calls.
void DefineMenus(ScriptRuntime::ModuleBuilder& m)
{
    DefineNativeCallbackDispatcher(m);
    DefineDeviceInfo(m);
    DefineSaveSlotEntry(m);
    DefineDialogPopups(m);
    DefinePlayerSignInSheet(m);
    DefineMenuFocusManager(m);
    DefinePanelPopups(m);
    DefineMenuUtilities(m);
    DefineCloudSaveSync(m);
    DefinePromoService(m);
    DefineWebServicePanels(m);
    DefineBootScreen(m);
    DefineDeepLinkingManager(m);
    DefineHexCodeTable(m);
    DefineLabelHelpers(m);
}
} // namespace Kavrim
