#include "Runtime/GameCode/PlayerStandIns.h"

#include "Runtime/Input/InputManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/RenderTargets/Custom/CustomRenderTexture.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Shaders/Objects/Shader.h"

void RenderingStandIn::LoadErrorShader()
{
    Shader::LoadBuiltinShaders();
    // Gives the shaders a defined time of zero before any frame has set one.
    SetShaderTimeParameters(0.0f);
}

bool SceneManagerStandIn::LoadSceneImmediately(const core::string&, const char* levelFile, const char* sharedAssetsFile)
{
    // The scene comes from the loading thread; a level that cannot be read
    // still gives an (empty) scene, and the start-up hears of it.
    std::shared_ptr<LoadSceneOperation> op = GetSceneManager().LoadSceneFileAsync(levelFile, sharedAssetsFile, 0, kLoadSceneFirst);
    // Waits for the whole queue, not just this load. The shared pointer keeps the operation
    // readable afterwards.
    GetPreloadManager().WaitForAllOperations();
    // An empty error text means the level was read. A null or unfinished operation also counts as
    // failure.
    return op != nullptr && op->IsDone() && op->GetLevelError().empty();
}

// Updates on each call, whatever the pause state.
void RenderingStandIn::UpdateTextures()
{
    if (CustomRenderTextureManager* manager = CustomRenderTextureManager::Get())
        manager->Update(false);
}

void PreloadManagerStandIn::UpdatePreloading()
{
    GetPreloadManager().UpdatePreloading();
}

void InputStandIn::UpdateAxes()
{
    if (InputManager* input = GetInputManagerPtr())
        input->UpdateAxes();
}

bool InputStandIn::GetTextFieldInput()
{
    InputManager* input = GetInputManagerPtr();
    return input != nullptr && input->GetTextFieldInput();
}

void InputStandIn::ClearFrameState()
{
    if (InputManager* input = GetInputManagerPtr())
        input->ClearFrameState();
}

void InputStandIn::ResetInputState()
{
    if (InputManager* input = GetInputManagerPtr())
        input->ResetInputState();
}
