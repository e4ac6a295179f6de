// The native side of a scriptable render pipeline: cameras are handed to
// script code, which records its rendering into a context and submits it;
// the recorded commands then run through the camera and render-loop code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>
#include "Runtime/Allocator/PageAllocator.h"
#include "Runtime/Math/Color.h"

class Camera;
class CullingResults;
class RenderTexture;
struct RenderTextureDesc;

// One render call's recording: lives on the caller's stack for the length of
// the script call; what it collects is given back when it goes.
class ScriptableRenderContext
{
public:
    enum CommandKind : uint32_t
    {
        kCommandSetupCameraProperties = 1,
        kCommandClearRenderTarget = 2,
        kCommandDrawRenderers = 3,
    };
    // 16 bytes: what, the object it names, and its data in the context's pages.
    struct Command
    {
        uint32_t kind;
        int32_t instanceID;
        const void* data;
    };
    static_assert(sizeof(Command) == 16, "command records are 16 bytes");

    ScriptableRenderContext();
    ~ScriptableRenderContext();
    ScriptableRenderContext(const ScriptableRenderContext&) = delete;
    ScriptableRenderContext& operator=(const ScriptableRenderContext&) = delete;

    // The context a script handed back, when it is still alive; null otherwise
    // (a pointer kept past its render call, or not a context at all).
    static ScriptableRenderContext* FromScriptPointer(void* pointer);

    // Recording. False (with one error) when the command is refused.
    bool SetupCameraProperties(Camera& camera);
    bool ClearRenderTarget(bool clearDepth, bool clearColor, const ColorRGBAf& color, float depth);
    bool DrawRenderers(const CullingResults* results);
    // Culls for the camera into a record the context owns until it goes; null
    // when the camera cannot render.
    CullingResults* Cull(Camera& camera);
    // A temporary texture from the pool, returned to it with the context.
    RenderTexture* GetTemporaryTexture(const RenderTextureDesc& desc);
    // Runs the recorded commands in order and empties the list.
    void Submit();

    size_t GetCommandCount() const { return m_Commands.size(); }
    size_t GetOwnedCullingResultCount() const { return m_CullingResults.size(); }
    int GetSubmitCount() const { return m_Submits; }
    int GetExecutedCommandCount() const { return m_Executed; }
    int GetSkippedCommandCount() const { return m_Skipped; }

private:
    struct ClearData
    {
        float color[4];
        float depth;
        uint32_t flags;
    };
    bool Record(uint32_t kind, int32_t instanceID, const void* data);
    bool Execute(const Command& command, Camera*& current);

    PageAllocator m_Allocator;
    PageAllocatorBlock m_Block;
    std::vector<Command> m_Commands;
    std::vector<std::pair<int32_t, RenderTexture*>> m_TemporaryTextures;
    std::vector<CullingResults*> m_CullingResults;
    std::vector<int32_t> m_CullingCameras; // the camera of each owned result
    int m_Submits = 0;
    int m_Executed = 0;
    int m_Skipped = 0;
};

// True when the script runtime is up and the graphics settings' pipeline
// asset resolves to an object.
bool IsScriptableRenderPipelineActive();
// Hands the cameras to the script pipeline with a fresh context; afterwards
// each camera's per-render renderers are let go. Nothing without scripting.
void RenderWithScriptableRenderPipeline(Camera* const* cameras, size_t count);
