#pragma once

// Where new particles start and which way they head: one of 17 emitter
// shapes, two animated parameters (radius and arc), three mesh sources and
// the direction modifiers, with the cache that makes mesh emission cheap.

#include <type_traits>
#include <vector>
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Math/Bounds.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Meshes/MeshObjectUser.h"
#include "Runtime/Particles/Modules/ModulePropertyBindings.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleSystemModule.h"

class Mesh;
class Renderer;
class SkinnedMeshRenderer;
class Transform;
class ParticleStorage;
class SharedMeshData;
struct BlendShapeData;

enum ShapeEmitterType
{
    kShapeSphereVolume = 0,
    kShapeSphereSurface = 1,
    kShapeHemisphereVolume = 2,
    kShapeHemisphereSurface = 3,
    kShapeConeBase = 4,
    kShapeBoxVolume = 5,
    kShapeMeshSource = 6,
    kShapeConeBaseRim = 7,
    kShapeConeVolume = 8,
    kShapeConeVolumeFromRim = 9,
    kShapeDisc = 10,
    kShapeDiscRim = 11,
    kShapeLine = 12,
    kShapeMeshRendererSource = 13,
    kShapeSkinnedMeshRendererSource = 14,
    kShapeBoxSurface = 15,
    kShapeBoxEdges = 16,
    kShapeTypeCount = 17,
};

enum ShapeMeshPlacement
{
    kPlaceOnVertices = 0,
    kPlaceOnEdges = 1,
    kPlaceOnTriangles = 2,
};

// 0 random, 1 loop, 2 ping-pong, anything else a burst spread.
enum MultiModeParameterMode
{
    kModeRandom = 0,
    kModeLoop = 1,
    kModePingPong = 2,
    kModeBurstSpread = 3,
};

// A value placed along an edge or arc: at random, looping or ping-pong
// (`mode`), or spread over a burst, in steps of `spread`, moving at `speed`.
struct MultiModeParameter
{
    float value = 0.0f;
    int32_t mode = 0;
    float spread = 0.0f;
    MinMaxCurve speed;

    void Reset(float v)
    {
        value = v;
        mode = 0;
        spread = 0.0f;
        speed.Reset(kMinMaxCurveScalar, 1.0f);
    }

    static const char* GetTypeString() { return "MultiModeParameter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value, "value");
        transfer.Transfer(mode, "mode");
        transfer.Transfer(spread, "spread");
        transfer.Transfer(speed, "speed");
    }
};

// One triangle of the used submeshes, weighted by its area.
struct MeshTriangleRecord
{
    float area;
    uint16_t index[3];
    uint16_t colorIndex;
};
static_assert(sizeof(MeshTriangleRecord) == 12, "triangle record layout");

// A skinned source's pose for one update: the active blend shapes and the
// bones, applied only to the vertices emission samples.
struct SkinningSnapshot
{
    const BlendShapeData* blendShapes = nullptr;
    std::vector<float> blendShapeWeights; // trailing shapes of weight ≤ 0.0001 dropped
    int bonesPerVertex = 0;               // 1, 2 or 4; 0 without skinning
    // Per vertex by bonesPerVertex: int32 index; two weights and two indices; four and four.
    const void* boneData = nullptr;
    std::vector<Matrix4x4f> skinMatrices; // one per bone, the current pose
};


// The particle system's handlers of the cached mesh's edit and delete messages.
void RegisterShapeMeshMessages();

// When a batch of new particles was born inside the update interval: the
// particle with offset k has the fraction clamp(step · (firstOrdinal + k), 0, 1),
// measured back from the interval's end.
struct EmissionTiming
{
    float step = 0.0f;
    float firstOrdinal = 0.0f;
};

class ShapeModule : public ParticleSystemModule
{
public:
    ShapeModule();
    ~ShapeModule() override;
    ShapeModule(const ShapeModule&) = delete;
    ShapeModule& operator=(const ShapeModule&) = delete;

    void ResetToDefaults();
    void CheckConsistency();

    static const char* GetTypeString() { return "ShapeModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Lifecycle calls of the owning system. `owner` receives the mesh messages.
    void Awake(Object* owner, uint32_t randomSeed);
    void ResetSeed(uint32_t randomSeed);
    void DetachFromMesh();

    // Once per simulation step, before new particles start; t is system time / duration.
    void AdvancePhases(float t, float dt);
    // Grows [min, max] by the shape's local box (times scale) and by the two
    // travel distances along the possible start directions.
    void CalculateBounds(Vector3f& min, Vector3f& max, const Vector3f& scale, float distances[2]) const;

    // Places particles [start, count): start is a multiple of 4 and the arrays
    // extend to the next multiple of 4. `m` is the emission matrix (its 3 × 3
    // part is used), `scale` the shape scale, `burstCount` the batch size.
    void EmitParticles(ParticleStorage& particles, const EmissionTiming& timing, const Matrix4x4f& m, const Vector3f& scale,
        size_t start, bool allowAxisOfRotation, uint32_t burstCount);

    // The mesh cache. Preparation runs on the main thread before the update
    // job; release after it.
    void ResolveMeshSource();
    void RebuildTriangleCache();
    void UpdateSubMeshColors();
    void PrepareMeshForUpdate();
    void ReleaseMeshData();
    void ClearCachedMesh() { m_CachedMesh = nullptr; }
    // Sum of the records' areas, written to `out` in order.
    static float AddSubMeshTriangles(MeshTriangleRecord* out, const uint8_t* positions, uint32_t stride, const uint16_t* indices,
        size_t triangleCount, uint16_t colorIndex);

    // The transform of the mesh renderer an enabled shape of type 13 or 14
    // emits from; null for the other types or an unset renderer.
    Transform* GetSourceRendererTransform() const;

    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    const AABB& GetMeshBounds() const { return m_MeshBounds; }
    float GetTotalArea() const { return m_TotalArea; }
    const dynamic_array<MeshTriangleRecord>& GetTriangles() const { return m_Triangles; }
    const dynamic_array<ColorRGBA32>& GetSubMeshColors() const { return m_SubMeshColors; }
    bool HoldsMeshData() const { return m_MeshData != nullptr; }
    Rand4& GetRandom() { return m_Random; }
    float GetRadiusPhase() const { return m_RadiusPhase; }
    float GetArcPhase() const { return m_ArcPhase; }
    void SetPhases(float radius, float previousRadius, float arc, float previousArc)
    {
        m_RadiusPhase = radius, m_PreviousRadiusPhase = previousRadius, m_ArcPhase = arc, m_PreviousArcPhase = previousArc;
    }

    int32_t type;
    float angle;
    float length;
    float boxX, boxY, boxZ;
    MultiModeParameter radius;
    MultiModeParameter arc;
    int32_t placementMode;
    ModuleReference<MeshReferenceTag> mesh;
    ModuleReference<MeshRendererReferenceTag> meshRenderer;
    ModuleReference<SkinnedMeshRendererReferenceTag> skinnedMeshRenderer;
    int32_t meshMaterialIndex;
    float meshNormalOffset;
    float meshScale;
    bool useMeshMaterialIndex;
    bool useMeshColors;
    bool alignToDirection;
    float randomDirectionAmount;
    float sphericalDirectionAmount;

private:
    friend struct ShapeEmitter;

    void ClearRuntimeState();
    void EmptyCache();
    Renderer* ResolveSourceRenderer() const;
    void TakeSkinningSnapshot(SkinnedMeshRenderer& renderer);
    Mesh* CurrentSourceMesh() const;
    bool IsUsedSubMesh(uint32_t submesh) const { return !useMeshMaterialIndex || int32_t(submesh) == meshMaterialIndex; }

    float m_RadiusPhase = 0.0f, m_PreviousRadiusPhase = 0.0f;
    float m_ArcPhase = 0.0f, m_PreviousArcPhase = 0.0f;
    Rand4 m_Random;
    MeshObjectUser m_MeshUser;
    Mesh* m_CachedMesh = nullptr;
    AABB m_MeshBounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    float m_TotalArea = 0.0f;
    uint32_t m_CachedVertexCount = 0;
    SharedMeshData* m_MeshData = nullptr;
    SkinningSnapshot* m_Skinning = nullptr;
    dynamic_array<MeshTriangleRecord> m_Triangles{kMemParticles};
    dynamic_array<ColorRGBA32> m_SubMeshColors{kMemParticles};
};

template<class TransferFunction>
void ShapeModule::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(4);
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(type, "type");
    transfer.Transfer(angle, "angle");
    transfer.Transfer(length, "length");
    transfer.Transfer(boxX, "boxX");
    transfer.Transfer(boxY, "boxY");
    transfer.Transfer(boxZ, "boxZ");
    bool oldParameters = false, oldDirection = false;
    if constexpr (TransferFunction::IsReading())
    {
        oldParameters = transfer.IsVersionAtMost(3);
        oldDirection = transfer.IsVersionAtMost(2);
    }
    if (oldParameters)
    {
        // Radius and arc were plain floats: a missing one keeps its value.
        for (MultiModeParameter* p : {&radius, &arc})
        {
            float v = p->value;
            transfer.Transfer(v, p == &radius ? "radius" : "arc");
            p->Reset(v);
        }
    }
    else
    {
        transfer.Transfer(radius, "radius");
        transfer.Transfer(arc, "arc");
    }
    transfer.Transfer(placementMode, "placementMode");
    transfer.Transfer(mesh, "m_Mesh");
    transfer.Transfer(meshRenderer, "m_MeshRenderer");
    transfer.Transfer(skinnedMeshRenderer, "m_SkinnedMeshRenderer");
    transfer.Transfer(meshMaterialIndex, "m_MeshMaterialIndex");
    transfer.Transfer(meshNormalOffset, "m_MeshNormalOffset");
    transfer.Transfer(meshScale, "m_MeshScale");
    transfer.Transfer(useMeshMaterialIndex, "m_UseMeshMaterialIndex");
    transfer.Transfer(useMeshColors, "m_UseMeshColors");
    transfer.Transfer(alignToDirection, "alignToDirection");
    transfer.Align();
    transfer.Transfer(randomDirectionAmount, "randomDirectionAmount");
    transfer.Transfer(sphericalDirectionAmount, "sphericalDirectionAmount");
    if constexpr (requires { transfer.DidReadLastField(); })
        if (oldDirection)
        {
            // The older on/off switch; data without it meant fully random.
            bool randomDirection = true;
            transfer.Transfer(randomDirection, "randomDirection");
            randomDirectionAmount = (!transfer.DidReadLastField() || randomDirection) ? 1.0f : 0.0f;
        }
}

VR_MODULE_PROPERTY_BINDINGS(ShapeModule, 20);
