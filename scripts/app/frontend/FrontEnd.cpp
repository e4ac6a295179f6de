/*
 * Hands the one module builder to a Define function for each of the areas included above, so that
 * each area registers its own script classes; nothing is decided or stored here.
 */
#include "scripts/app/AppModule.h"
#include "scripts/app/frontend/EmuBridge.h"
#include "scripts/app/frontend/EmuDriver.h"
#include "scripts/app/frontend/FrameRunners.h"
#include "scripts/app/frontend/LinkLobby.h"
#include "scripts/app/frontend/SaveSlotStore.h"
#include "scripts/app/frontend/TextEventRelay.h"
#include "scripts/app/frontend/SceneNavigator.h"
#include "scripts/app/frontend/WebPagesPopup.h"
#include "scripts/app/standins/StandIns.h"

namespace Kavrim
{
void DefineFrontEnd(ScriptRuntime::ModuleBuilder& m)
{
    DefineEmuBridge(m);
    DefineFrameRunners(m);
    DefineEmuDriver(m);
    DefineSaveSlots(m);
    DefineTextEventRelay(m);
    DefineLinkLobby(m);
    DefineSceneNavigator(m);
    DefineWebPagesPopup(m);
    DefineStandIns(m);
}
} // namespace Kavrim
