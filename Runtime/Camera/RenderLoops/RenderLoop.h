#pragma once

#include <cstdint>
#include <vector>
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/SortGroupRecord.h"
#include "Runtime/Math/Matrix.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector.h"
#include "Runtime/Threads/ThreadSharedObject.h"

class Camera;
class CameraShadowCache;
class RenderNodeQueue;
class RenderTexture;
class Shader;
class SharedMaterialData;
class SharedRendererScene;
struct RenderNode;
namespace ShaderFX
{
struct ShaderPassState;
}

enum
{
    kLastOpaqueRenderQueue = 2500,
    kRenderPathVertexLit = 0,
    kRenderPathForward = 1,
    kRenderPathLegacyDeferred = 2,
    kRenderPathDeferred = 3,
    kNoSortingGroup = 0xFFFFF,
};

// One drawn material slot of a render node in a loop list.
struct RenderQueueEntry
{
    Shader* shader;
    uint32_t stateKey;
    uint32_t nodeIndex;
    int16_t renderQueue;
    uint16_t subMesh;
    int16_t subShader;
    uint16_t materialIndex;
    float distanceKey;
    float depthKey;
    uint32_t meshAndSubMesh;
    uint32_t sortingKey;
    uint32_t sortingGroup;
};

// A sort group's stand-in bounds and key for the nodes inside it.
using SortingGroupRecord = SortGroupRecord;

class RenderLoopContext;

// The camera's pointer to its context between creation and release.
struct RenderLoopHolder
{
    RenderLoopContext* context = nullptr;
};

// What the loops of one camera render read; held by the device's commands
// after the main thread has moved on, so it is reference-counted.
class RenderLoopContext : public ThreadSharedObject
{
public:
    ~RenderLoopContext() override;

    Camera* camera = nullptr;
    CameraCullingParameters cullingParameters;
    CameraShadowCache* shadowCache = nullptr;
    Matrix4x4f worldToCamera;
    Rectf renderRect;
    Vector3f cameraPosition;
    Vector3f sortAxis;
    int32_t sortMode = 0;
    bool suppressCallbackNodes = false;
    bool hasReplacementShader = false;
    int32_t stereoTargetType = 2;
    SharedRendererScene* scene = nullptr;
    RenderNodeQueue* nodeQueue = nullptr;
    std::vector<RenderQueueEntry> opaque;
    std::vector<RenderQueueEntry> transparent;
    // A replacement shader chosen by the caller (none by default) and its tag.
    Shader* replacementShader = nullptr;
    int32_t replacementTag = 0;
    // The scene's sorting groups, indexed by a node's group index.
    const SortingGroupRecord* sortingGroups = nullptr;
    size_t sortingGroupCount = 0;
    RenderLoopHolder* holder = nullptr;
    // Render textures this render made, by built-in type (4 the depth-normals
    // texture, 5 to 17 the deferred targets); command buffers name them by type.
    RenderTexture* builtinTextures[20] = {};
    RenderLoopContext* enclosing = nullptr; // the context current before this one
};

void CreateRenderLoopContext(Camera& camera, SharedRendererScene& scene, RenderLoopHolder& holder);
void ReleaseRenderLoopContext(RenderLoopHolder& holder);
// The built-in texture of `type` of the innermost render loop running; null outside one.
RenderTexture* GetCurrentRenderLoopBuiltinTexture(int type);
// The camera stack's temporary of a built-in type, entered in the innermost
// loop's table so command buffers can name it; null when none can be made.
RenderTexture* GetRenderLoopBuiltinTemporary(int type, int width, int height, int depthFormat, int colorFormat, uint32_t flags);
// Sorts the camera's nodes into the opaque and transparent lists and draws
// them through the chosen path: the opaque list deferred (what cannot be is
// drawn forward after it) or forward, the motion vectors, then the
// transparent list forward.
// What a deferred path handed back, drawn forward and added to its depth
// and depth-normals textures (path 3 with the fog off).
void RenderForwardObjectsAfterDeferred(int path, RenderLoopContext& context, CullingResults& results, bool depthTextureIsCopy,
    RenderTexture* depthTexture, RenderTexture* depthNormalsTexture, const std::vector<RenderQueueEntry>& list);
void ExecuteRenderLoop(RenderLoopHolder& holder, int renderingPath, CullingResults& results, CameraShadowCache* shadowCache,
    bool suppressCallbackNodes);

void SetupSortParameters(RenderLoopHolder& holder, bool suppressCallbackNodes, bool hasReplacementShader);
// (distance key, view depth) of a bounds centre; for perspective and
// orthographic sorting a larger key is nearer.
void CalculateSortDistances(const RenderLoopContext& context, const Vector3f& centre, float bias, float& distanceKey, float& viewDepth);
// The subshader of the replacement shader that draws a slot; without a
// replacement the object shader's active subshader; -1 when none fits.
int FindReplacementSubShader(const Shader& objectShader, const Shader* replacement, int32_t tag, const SharedMaterialData& material);
// Appends the entries of renderer nodes to the context's two lists.
void FillRenderQueueLists(RenderLoopContext& context);
// Sub-mesh of slot j: a static batch's slots past its sub-mesh count share the last one.
uint16_t SubMeshOfSlot(const RenderNode& node, int slot);

void LoadCameraMatricesToDevice(Camera& camera);

// The camera's opaque (true) or final image effects between their camera
// events (12 and 13, or 18 and 19); the chain's result becomes the camera's
// current target, set up again for what draws next.
void RenderImageEffectsWithEvents(Camera& camera, bool opaque);

// A camera render's loop from context creation to release.
void RenderCameraNodes(Camera& camera, CullingResults& results);
