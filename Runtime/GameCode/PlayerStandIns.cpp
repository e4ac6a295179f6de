#include "Runtime/GameCode/PlayerStandIns.h"

#include "Runtime/Files/File.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"

void RenderingStandIn::LoadErrorShader()
{
    DebugLogMessage("The resource Internal-ErrorShader.shader could not be loaded from the resource file!", 0, "", 0, kLogModeError);
}

bool SceneManagerStandIn::LoadSceneImmediately(const core::string&, const char* levelFile, const char* sharedAssetsFile)
{
    PersistentManager& manager = GetPersistentManager();
    // Shared assets first: the scene's objects refer to them.
    if (IsFileCreated(sharedAssetsFile))
        manager.LoadWholeFile(sharedAssetsFile);
    return manager.LoadWholeFile(levelFile) == 0;
}
