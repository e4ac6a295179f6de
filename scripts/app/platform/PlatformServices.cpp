/*
 * Chains five Define functions, so that one call registers their script classes with the given
 * module builder, in the order listed.
 */
#include "scripts/app/AppModule.h"
#include "scripts/app/platform/ActionMenuPopup.h"
#include "scripts/app/platform/MenuBar.h"
#include "scripts/app/platform/SceneInstaller.h"
#include "scripts/app/platform/StatusPopupManager.h"
#include "scripts/app/platform/VelmoraDebug.h"

namespace Kavrim
{
void DefinePlatformServices(ScriptRuntime::ModuleBuilder& m)
{
    DefineVelmoraDebug(m);
    DefineSceneInstaller(m);
    DefineStatusPopupManager(m);
    DefineActionMenuPopup(m);
    DefineMenuBar(m);
}
} // namespace Kavrim
