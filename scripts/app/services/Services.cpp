/*
 * Registers the app's service classes with the script runtime by passing one module builder
 * through each service's own Define function in turn.
 */
#include "scripts/app/AppModule.h"
#include "scripts/app/services/AdBreakPauser.h"
#include "scripts/app/services/AdController.h"
#include "scripts/app/services/AgeSettings.h"
#include "scripts/app/services/AppConfig.h"
#include "scripts/app/services/AppManager.h"
#include "scripts/app/services/AppServices.h"
#include "scripts/app/services/AppSettings.h"
#include "scripts/app/services/GameServicesManager.h"
#include "scripts/app/services/KeyTable.h"
#include "scripts/app/services/PushMessagingManager.h"
#include "scripts/app/services/SmallServices.h"
#include "scripts/app/services/SocialManager.h"
#include "scripts/app/services/WebApiClient.h"

namespace Kavrim
{
// A new service header needs both its include above and its call here; with the call left out,
// this function leaves the service's classes undefined. The builder is passed by reference, so the
// definitions gather in the caller's module.
void DefineServices(ScriptRuntime::ModuleBuilder& m)
{
    DefineAdController(m);
    DefinePushMessagingManager(m);
    DefineAppServices(m);
    DefineAppConfig(m);
    DefineWebApiClient(m);
    DefineKeyTable(m);
    DefineAgeSettings(m);
    DefineAppManager(m);
    DefineAppSettings(m);
    DefineSmallServices(m);
    DefineAdBreakPauser(m);
    DefineGameServicesManager(m);
    DefineSocialManager(m);
}
} // namespace Kavrim
