#pragma once

// The least of the subsystems the player loop and start-up call but that are
// not built yet, each under the names its own Parts use. A headless player has
// no graphics device, cameras, screen, host queue or scripts: each answers
// "nothing there". A subsystem that comes replaces its namespace here.

#include <cstdint>
#include "Runtime/Core/String.h"

namespace RenderingStandIn
{
// The custom render textures' once-a-frame update.
void UpdateTextures();
inline void PrepareRenderingModules() {}
inline void ProcessDeferredShaderQueues() {}
// The built-in shaders from the resources file (an error when the error
// shader is missing) and the shader time values at time 0.
void LoadErrorShader();
}

namespace ScreenManagerStandIn
{
inline void UpdateMouseOnScreen() {}
inline bool ApplyPendingResolution() { return false; }
}

namespace HostStandIn
{
inline void RunQueuedMainThreadActions() {}
inline void DeliverNotifications() {}
inline void FramerateChanged(int32_t) {}
}

namespace PreloadManagerStandIn
{
// Integrates finished loading-thread operations.
void UpdatePreloading();
}

namespace InputStandIn
{
void UpdateAxes();
bool GetTextFieldInput();
void ClearFrameState();
void ResetInputState();
}

namespace SceneManagerStandIn
{
// Loads the first scene with its shared assets and awakens its objects; false
// when the level file could not be read (its error logged).
bool LoadSceneImmediately(const core::string& scenePath, const char* levelFile, const char* sharedAssetsFile);
}
