// Drawing from scripts: editor guide shapes, the immediate-mode GL calls,
// blits and render targets, the compute buffer with its release rules, the
// culling group's event delivery, the context-menu attribute and the hook of
// the scriptable render pipeline (one instance per pipeline asset).
#pragma once

#include <cstdint>

#include "scripts/engine/EngineColor.h"
#include "scripts/engine/EngineMath.h"
#include "scripts/engine/EngineTextures.h"

namespace VororEngine
{
struct RenderBuffer
{
    int32_t m_RenderTextureInstanceID;
    void* m_BufferPtr;
};

struct ComputeBuffer : ScriptRuntime::Object
{
    void* m_NativePtr; // the engine buffer; null before creation and once released

    void Constructor(int32_t count, int32_t stride) { Constructor(count, stride, 0); }
    void Constructor(int32_t count, int32_t stride, int32_t type);
    void Dispose();
    void Release() { Dispose(); }
    void Finalize();
    void SetData(ScriptRuntime::Array* data);
    static void CopyCount(ComputeBuffer* source, ComputeBuffer* destination, int32_t destinationOffset);

private:
    void Dispose(bool disposing);
};

struct Gizmos
{
    static void DrawLine(Vector3 from, Vector3 to);
    static void DrawWireSphere(Vector3 center, float radius);
    static void DrawSphere(Vector3 center, float radius);
    static void set_color(Color value);
};

struct GL
{
    static void Vertex3(float x, float y, float z);
    static void TexCoord2(float x, float y);
    static void MultiTexCoord2(int32_t unit, float x, float y);
    static void Begin(int32_t mode);
    static void End();
    static void PushMatrix();
    static void PopMatrix();
    static void LoadIdentity();
    static void LoadOrtho();
    static void LoadProjectionMatrix(Matrix4x4 matrix);
    static Matrix4x4 GetGPUProjectionMatrix(Matrix4x4 projection, bool renderIntoTexture);
    static void Clear(bool clearDepth, bool clearColor, Color backgroundColor) { Clear(clearDepth, clearColor, backgroundColor, 1.0f); }
    static void Clear(bool clearDepth, bool clearColor, Color backgroundColor, float depth) { Internal_Clear(clearDepth, clearColor, backgroundColor, depth); }
    static void Internal_Clear(bool clearDepth, bool clearColor, Color backgroundColor, float depth);
    static void ClearWithSkybox(bool clearDepth, Object* camera);
    static void InvalidateState();
};

struct Graphics
{
    static int32_t s_MaxDrawMeshInstanceCount;

    static void ClassConstructor();
    static void Blit(Texture* source, RenderTexture* destination);
    static void Blit(Texture* source, RenderTexture* destination, Object* material) { Blit(source, destination, material, -1); }
    static void Blit(Texture* source, RenderTexture* destination, Object* material, int32_t pass);
    static void BlitMultiTap(Texture* source, RenderTexture* destination, Object* material, ScriptRuntime::Array* offsets);
    static void SetRenderTarget(RenderTexture* rt) { SetRenderTarget(rt, 0, -1, 0); }
    static void SetRenderTarget(RenderTexture* rt, int32_t mipLevel, int32_t face, int32_t depthSlice);
    static void DrawMeshNow(Object* mesh, Matrix4x4 matrix) { DrawMeshNow(mesh, matrix, -1); }
    static void DrawMeshNow(Object* mesh, Matrix4x4 matrix, int32_t materialIndex);
    static void DrawProceduralIndirect(int32_t topology, ComputeBuffer* bufferWithArgs, int32_t argsOffset);
    static void SetRandomWriteTarget(int32_t index, ComputeBuffer* buffer) { SetRandomWriteTarget(index, buffer, false); }
    static void SetRandomWriteTarget(int32_t index, ComputeBuffer* buffer, bool preserveCounterValue);
    static void ClearRandomWriteTargets();
};

struct CullingGroup : ScriptRuntime::Object
{
    void* m_NativePtr;
    ScriptRuntime::DelegateObject* m_StateChangedHandler;

    void Dispose();
    void Finalize();
    // Called by the engine with `count` contiguous 8-byte event records.
    static void SendEvents(CullingGroup* group, void* events, int32_t count);
};

// An 8-byte event record of a culling group; passed to the handler unchanged.
struct CullingGroupEvent
{
    int32_t m_Index;
    uint8_t m_PrevState;
    uint8_t m_ThisState;
    uint16_t m_Padding;
};
static_assert(sizeof(CullingGroupEvent) == 8, "the engine writes 8-byte records");

struct ContextMenu : ScriptRuntime::Object
{
    ScriptRuntime::String* m_ItemText;
    bool m_IsValidator;
    int32_t m_Priority;

    void Constructor(ScriptRuntime::String* itemName) { Constructor(itemName, false, 1000000); }
    void Constructor(ScriptRuntime::String* itemName, bool isValidateFunction) { Constructor(itemName, isValidateFunction, 1000000); }
    void Constructor(ScriptRuntime::String* itemName, bool isValidateFunction, int32_t itemPriority);
};

// The scriptable render pipeline: one active asset and the instance made from it.
struct RenderPipelineManager
{
    static ScriptRuntime::Object* s_ActiveSource;   // IPipelineSource
    static ScriptRuntime::Object* s_ActiveInstance; // IPipelineInstance

    static ScriptRuntime::Object* get_activeInstance() { return s_ActiveInstance; }
    static void set_activeInstance(ScriptRuntime::Object* value) { s_ActiveInstance = value; }
    static void CleanupRenderPipeline();
    static bool DoRenderLoop_Internal(ScriptRuntime::Object* asset, ScriptRuntime::Array* cameras, void* loopPtr);
    static bool PrepareInstance(ScriptRuntime::Object* asset);
};

struct CullResults;

// The engine's context of one render call; its commands run at Submit.
struct ScriptableRenderContext
{
    void* m_Ptr;

    void SetupCameraProperties(Object* camera);
    void ClearRenderTarget(bool clearDepth, bool clearColor, Color backgroundColor) { ClearRenderTarget(clearDepth, clearColor, backgroundColor, 1.0f); }
    void ClearRenderTarget(bool clearDepth, bool clearColor, Color backgroundColor, float depth);
    void DrawRenderers(CullResults results);
    void Submit();
};

// A camera's culling, owned by the context it was made in.
struct CullResults
{
    void* m_Ptr; // null when the camera could not be culled

    static CullResults Cull(Object* camera, ScriptableRenderContext context);
};

void DefineGraphicsApi(ScriptRuntime::ModuleBuilder& m);
} // namespace VororEngine
