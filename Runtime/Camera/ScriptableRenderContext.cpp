/*
 * Records a script render pipeline's camera setups, clears and draws as commands, then replays
 * them in order when Submit is called. RenderWithScriptableRenderPipeline builds a context for one
 * call, passes its address to the script entry point and destroys it afterwards, so work recorded
 * but not submitted is dropped. Commands name cameras by instance ID and point to data the context
 * owns; clear data, culling results and temporary textures last until the context is destroyed,
 * not just until Submit.
 */
#include "Runtime/Camera/ScriptableRenderContext.h"

#include <algorithm>
#include <cstring>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsDraw.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/RenderTargets/TempBufferPool.h"
#include "Runtime/Scripting/ScriptRuntimeManager.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
// Contexts whose render call is running, innermost last (main thread only):
// a script may keep the pointer past its call, so every use is checked here.
std::vector<ScriptableRenderContext*>& LiveContexts()
{
    static std::vector<ScriptableRenderContext*> s_Live;
    return s_Live;
}

void LogContextError(const char* text, int32_t instanceID)
{
    DebugLogMessage(text, 0, "", 0, kLogModeError, instanceID);
}

// Null for ID 0 and for an ID that no longer leads to a Camera, so a camera destroyed between
// recording and Submit is noticed rather than used.
Camera* ResolveCamera(int32_t instanceID)
{
    return instanceID != 0 ? dynamic_object_cast<Camera>(Object::IDToPointer(instanceID)) : nullptr;
}
} // namespace

ScriptableRenderContext::ScriptableRenderContext() : m_Allocator("ScriptableRenderContext", kMemTempJobAlloc)
{
    m_Block.Init(m_Allocator);
    m_Commands.reserve(128);
    LiveContexts().push_back(this);
}

ScriptableRenderContext::~ScriptableRenderContext()
{
    std::vector<ScriptableRenderContext*>& live = LiveContexts();
    // Erased by value, so the list stays right whatever order contexts end in.
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    for (CullingResults* results : m_CullingResults)
        delete results;
    if (TempBufferPool* pool = GetTempBufferPool())
        for (const auto& entry : m_TemporaryTextures)
            pool->ReleaseTempBuffer(entry.second);
    // The page allocator frees its pages as it goes.
}

// Looks the address up among the live contexts without reading through it, so a pointer that
// matches none of them gives null.
ScriptableRenderContext* ScriptableRenderContext::FromScriptPointer(void* pointer)
{
    const std::vector<ScriptableRenderContext*>& live = LiveContexts();
    const auto it = std::find(live.begin(), live.end(), static_cast<ScriptableRenderContext*>(pointer));
    return it != live.end() ? *it : nullptr;
}

bool ScriptableRenderContext::Record(uint32_t kind, int32_t instanceID, const void* data)
{
    m_Commands.push_back(Command{ kind, instanceID, data });
    return true;
}

bool ScriptableRenderContext::SetupCameraProperties(Camera& camera)
{
    return Record(kCommandSetupCameraProperties, camera.GetInstanceID(), nullptr);
}

bool ScriptableRenderContext::ClearRenderTarget(bool clearDepth, bool clearColor, const ColorRGBAf& color, float depth)
{
    // The values are copied into the context's block because the colour reference need not outlive
    // this call, while the command is not read until Submit.
    ClearData* data = static_cast<ClearData*>(m_Block.Allocate(sizeof(ClearData)));
    if (data == nullptr)
        return false;
    data->color[0] = color.r;
    data->color[1] = color.g;
    data->color[2] = color.b;
    data->color[3] = color.a;
    data->depth = depth;
    // A depth clear takes the stencil with it.
    data->flags = (clearColor ? uint32_t(GraphicsHelper::kClearColor) : 0u) |
                  (clearDepth ? uint32_t(GraphicsHelper::kClearDepth | GraphicsHelper::kClearStencil) : 0u);
    return Record(kCommandClearRenderTarget, 0, data);
}

CullingResults* ScriptableRenderContext::Cull(Camera& camera)
{
    if (!camera.IsValidToRender())
    {
        LogContextError("ScriptableRenderContext: the camera cannot render, so nothing was culled.", camera.GetInstanceID());
        return nullptr;
    }
    // The context owns the results and deletes them in its destructor; the caller only borrows the
    // pointer.
    CullingResults* results = new CullingResults();
    // The script pipeline renders cameras that are not in a built-in list too.
    camera.Cull(*results, kCullEvenWhenInactive);
    // The two arrays must grow together: DrawRenderers uses the index of the results to find the
    // camera they were culled for.
    m_CullingResults.push_back(results);
    m_CullingCameras.push_back(camera.GetInstanceID());
    return results;
}

bool ScriptableRenderContext::DrawRenderers(const CullingResults* results)
{
    // Only the address is compared, so results from elsewhere are refused unread. Results found at
    // index 1 are recorded with the camera ID at index 1.
    const auto it = std::find(m_CullingResults.begin(), m_CullingResults.end(), results);
    if (results == nullptr || it == m_CullingResults.end())
    {
        LogContextError("ScriptableRenderContext: DrawRenderers needs culling results made by this context.", 0);
        return false;
    }
    return Record(kCommandDrawRenderers, m_CullingCameras[size_t(it - m_CullingResults.begin())], results);
}

RenderTexture* ScriptableRenderContext::GetTemporaryTexture(const RenderTextureDesc& desc)
{
    TempBufferPool* pool = GetTempBufferPool();
    RenderTexture* texture = pool != nullptr ? pool->GetTempBuffer(desc) : nullptr;
    // Remembered so the destructor can hand it back to the pool. With no pool, or no texture from
    // it, the caller gets null and nothing is noted.
    if (texture != nullptr)
        m_TemporaryTextures.emplace_back(texture->GetInstanceID(), texture);
    return texture;
}

// Returns false when the command could not be carried out, which Submit counts as skipped and
// logs.
bool ScriptableRenderContext::Execute(const Command& command, Camera*& current)
{
    switch (command.kind)
    {
    case kCommandSetupCameraProperties:
    {
        Camera* camera = ResolveCamera(command.instanceID);
        if (camera == nullptr)
            return false;
        camera->SetupRender(kRenderFlagSetupTargets);
        current = camera;
        return true;
    }
    case kCommandClearRenderTarget:
    {
        const ClearData& d = *static_cast<const ClearData*>(command.data);
        GfxDevice* device = GetGfxDevice();
        // Without a device there is nothing to clear, and the command counts as executed, not
        // skipped.
        if (device == nullptr)
            return true;
        // Only the viewport, as a camera clears: cameras sharing a target keep their parts.
        device->SetScissorRect(device->GetViewport());
        device->Clear(d.flags, d.color, d.depth, 0);
        // Lifted again so that later draws are not clipped to this rectangle.
        device->DisableScissor();
        return true;
    }
    case kCommandDrawRenderers:
    {
        Camera* camera = ResolveCamera(command.instanceID);
        CullingResults* results = const_cast<CullingResults*>(static_cast<const CullingResults*>(command.data));
        if (camera == nullptr || !results->cullingDone)
            return false;
        camera->PrepareRenderNodes(*results);
        RenderCameraNodes(*camera, *results);
        return true;
    }
    default:
        return false;
    }
}

void ScriptableRenderContext::Submit()
{
    ++m_Submits;
    // As a camera render does: the pipeline may be the frame's first drawing.
    GfxDevice* device = GetGfxDevice();
    // An empty submit opens no frame, and neither does one made inside a frame already begun.
    if (device != nullptr && !m_Commands.empty() && !device->IsInsideFrame())
        device->BeginFrame();
    Camera* current = nullptr;
    for (const Command& command : m_Commands)
    {
        if (Execute(command, current))
            ++m_Executed;
        else
        {
            ++m_Skipped;
            LogContextError("ScriptableRenderContext: a recorded command was skipped because its camera is gone.", command.instanceID);
        }
    }
    // Only the commands go. The culling results stay, so a script can record further draws with
    // them and submit again; the counters keep adding up across submits.
    m_Commands.clear();
}

bool IsScriptableRenderPipelineActive()
{
    if (GetScriptRuntimeManagerPtr() == nullptr)
        return false;
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    const int32_t pipeline = settings != nullptr ? settings->GetCustomRenderPipeline() : 0;
    // A nonzero ID is not enough: the pipeline object must also resolve, or the pipeline counts as
    // inactive.
    return pipeline != 0 && PPtr<Object>(pipeline).Resolve() != nullptr;
}

void RenderWithScriptableRenderPipeline(Camera* const* cameras, size_t count)
{
    if (GetScriptRuntimeManagerPtr() == nullptr)
        return;
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    const ScriptingObjectPtr asset = Scripting::GetScriptObjectForInstanceID(settings != nullptr ? settings->GetCustomRenderPipeline() : 0);
    {
        // The inner block ends the context before the intermediate renderers are cleared below, so
        // its culling results are deleted first.
        ScriptableRenderContext context;
        ScriptingMethodPtr entry = GetCoreScriptingClasses().doRenderLoop;
        ScriptingClassPtr cameraClass = GetScriptRuntimeManager().GetClassForNativeType(TypeOf<Camera>());
        if (entry != nullptr && cameraClass != nullptr)
        {
            ScriptRuntime::Array* array = ScriptRuntime::NewArray(cameraClass, intptr_t(count));
            // A null camera leaves its slot unset and keeps the other indexes in step with the
            // caller's list: with a null at 1, the camera at 2 still lands in slot 2.
            for (size_t i = 0; i < count; ++i)
                if (cameras[i] != nullptr)
                    ScriptRuntime::ArraySetRef(array, intptr_t(i), Scripting::GetOrCreateScriptObject(cameras[i]).Get());
            ScriptingInvocation invocation(entry);
            invocation.AddObject(asset);
            invocation.AddArray(array);
            invocation.AddIntPtr(&context);
            ScriptingExceptionPtr exception = nullptr;
            invocation.Invoke(&exception);
        }
    }
    // Runs even when the entry point or camera class was not found and no script was called.
    for (size_t i = 0; i < count; ++i)
        if (cameras[i] != nullptr)
            ClearCameraIntermediateRenderers(*cameras[i]);
}
