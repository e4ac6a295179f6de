/*
 * Gathers the definitions of the framework's script classes behind one call. DefineUIFramework
 * hands the same module builder to one Define function after another, in the order written, and
 * keeps no state of its own.
 */
#include "scripts/app/AppModule.h"
#include "scripts/app/standins/AppSettingsStandIn.h"
#include "scripts/app/framework/AnimatedButton.h"
#include "scripts/app/framework/AppScreens.h"
#include "scripts/app/framework/AudioController.h"
#include "scripts/app/framework/CsvReader.h"
#include "scripts/app/framework/DataNode.h"
#include "scripts/app/framework/FileDownloader.h"
#include "scripts/app/framework/EmulatorBase.h"
#include "scripts/app/framework/FrameworkSupport.h"
#include "scripts/app/framework/HoldButton.h"
#include "scripts/app/framework/Localization.h"
#include "scripts/app/framework/PageFlow.h"
#include "scripts/app/framework/PoolManager.h"
#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/framework/PopupStack.h"
#include "scripts/app/framework/Reachability.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/framework/ShareInfo.h"
#include "scripts/app/framework/StatusPopup.h"
#include "scripts/app/framework/TimeUtils.h"

namespace Kavrim
{
// A new framework part needs its header in the list above and its call here; including the header
// alone defines nothing. DefineTitleScreen and DefineWebPageScreen are not called directly from
// here, so look for the calls of those two screens elsewhere when changing what the module holds.
void DefineUIFramework(ScriptRuntime::ModuleBuilder& m)
{
    DefineEmulatorBase(m);
    DefineSceneUtils(m);
    DefineTimeUtils(m);
    DefineCsvReader(m);
    DefineAppSettingsStandIn(m);
    DefineLocalization(m);
    DefinePageFlow(m);
    DefinePoolManager(m);
    DefineHoldButton(m);
    DefineAnimatedButton(m);
    DefineReachability(m);
    DefineAudioController(m);
    DefineFrameworkSupport(m);
    DefineShareInfo(m);
    DefineDataNode(m);
    DefinePopupStack(m);
    DefinePopupHost(m);
    DefineStatusPopup(m);
    DefineFileDownloader(m);
    DefineAppScreens(m);
}
} // namespace Kavrim
