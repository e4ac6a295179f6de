/*
 * Registers the classes behind the game scene's menus, slot flows, leaderboards and hints by
 * passing one module builder through each feature's own define function; the class descriptions
 * themselves live with those features.
 */
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/GameMenuPopup.h"
#include "scripts/app/framework/LeaderboardScreen.h"
#include "scripts/app/framework/MemoryRewards.h"
#include "scripts/app/framework/PlayTimeLimitPopup.h"
#include "scripts/app/framework/SmallMenuPopups.h"
#include "scripts/app/frontend/LeaderboardPages.h"
#include "scripts/app/frontend/SettingsPopup.h"
#include "scripts/app/menus/HintOverlay.h"
#include "scripts/app/menus/LinkSignalIndicator.h"
#include "scripts/app/menus/MenuComponents.h"
#include "scripts/app/platform/ListRowView.h"
#include "scripts/app/standins/StandIns.h"
#include "scripts/app/framework/SaveSlotScreen.h"
#include "scripts/app/framework/SlotLoadFlow.h"
#include "scripts/app/frontend/SaveGameFlow.h"
#include "scripts/app/menus/SaveSlotUploadFlow.h"

namespace Kavrim
{
void DefineGameMenus(ScriptRuntime::ModuleBuilder& m)
{
    // The calls share the builder m and return nothing, so a new menu class joins by adding its
    // define function to this list.
    DefineSaveSlotUploadFlow(m);
    DefineSlotLoadFlow(m);
    DefineSaveGameFlow(m);
    DefineSaveSlotScreen(m);
    DefineGameMenuPopup(m);
    DefinePlayTimeLimitPopup(m);
    DefineMemoryRewards(m);
    DefineSmallMenuPopups(m);
    DefineSettingsPopup(m);
    DefineLinkSignalIndicator(m);
    DefineMenuComponents(m);
    DefineListRowView(m);
    // These two functions sit in the nested namespaces FrontEnd and Framework, so they need the
    // qualifier that the other calls do without.
    FrontEnd::DefineLeaderboardPages(m);
    Framework::DefineLeaderboardScreen(m);
    DefineLeaderboardRowStandIn(m);
    DefineHintOverlay(m);
}
} // namespace Kavrim
