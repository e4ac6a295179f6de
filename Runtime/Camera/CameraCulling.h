#pragma once

#include <cstdint>
#include <vector>
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/RenderNodeBuilder.h"
#include "Runtime/Math/Bounds.h"
#include "Runtime/Math/Matrix.h"

struct RendererSceneEntry;
class BaseRenderer;
class Shader;
class SharedRendererScene;

enum CullingRequestFlags : uint32_t
{
    kCullEvenWhenInactive = 1u << 0,
    kCullUseOcclusion = 1u << 1,
    kCullShadows = 1u << 2,
    kCullPassThrough = 1u << 3,
};

enum LayerCullMode
{
    kLayerCullNone = 0,
    kLayerCullPlanar = 1,
    kLayerCullSpherical = 2,
};

enum RendererSource
{
    kSourceStaticScene = 0,
    kSourceDynamicScene = 1,
    kSourceSceneIntermediate = 2,
    kSourceCameraIntermediate = 3,
    kSourceModule = 4,
};

struct CameraCullingParameters
{
    bool orthographic = false;
    Vector3f position;
    float fieldOfView = 0, orthographicSize = 0;
    int32_t pixelHeight = 0;
    Plane planes[6];
    int planeCount = 0;
    uint32_t cullingMask = 0xFFFFFFFFu;
    float layerCullDistances[32] = {};
    int layerCullMode = kLayerCullNone;
    Matrix4x4f cullingMatrix;
    Vector3f lodPosition;
};

struct RendererCullingSource
{
    const AABB* bounds = nullptr;
    const RendererSceneEntry* entries = nullptr;
    int32_t count = 0;
};

// Removes more entries after the built-in tests; returns the survivors' count.
using UserCullingCallback = int32_t (*)(void* userData, const RendererCullingSource& source, int32_t* indices, int32_t count);

// What one camera cull produces and what node building and the loops read.
class CullingResults
{
public:
    CullingResults();
    ~CullingResults();
    CullingResults(const CullingResults&) = delete;
    CullingResults& operator=(const CullingResults&) = delete;

    CameraCullingParameters parameters;
    RendererCullingSource sources[kRendererSourceCount];
    std::vector<int32_t> visible[kRendererSourceCount];
    int32_t visibleCount[kRendererSourceCount] = {};
    LODFrameData lodData;
    UserCullingCallback userCulling = nullptr;
    void* userCullingData = nullptr;
    uint32_t requestFlags = 0;
    int renderingPath = 1;
    bool cullingDone = false;
    SharedRendererScene* sharedScene = nullptr;
    // A manual render's replacement shader and the id of its tag, for the render loop.
    Shader* replacementShader = nullptr;
    int32_t replacementTag = 0;
    // Visible renderers whose game objects want "OnWillRenderObject", in list order.
    std::vector<BaseRenderer*> willRenderObject;
    ActiveLights activeLights;

    RenderNodeBuildInput GetNodeBuildInput() const;
};

// Planes from the sums and differences of the matrix rows: left, right,
// bottom, top, near, far, each normalised.
void ExtractFrustumPlanes(const Matrix4x4f& m, Plane planes[6]);
// The entry test, the plane test and the layer distance test of one range of
// a source; survivors are written to `out` as source indices.
int32_t CullRendererRange(const CameraCullingParameters& p, const RendererCullingSource& source, const LODFrameData* lod,
    int32_t begin, int32_t end, int32_t* out);
// Culls every source of `results` with jobs of at least 256 entries.
void CullRendererSources(CullingResults& results);
// The visible renderers flagged for "OnWillRenderObject", from every list.
void CollectWillRenderObject(CullingResults& results);
// Sends "OnWillRenderObject" to each listed renderer with the scene table frozen.
void SendWillRenderObject(const std::vector<BaseRenderer*>& renderers);
