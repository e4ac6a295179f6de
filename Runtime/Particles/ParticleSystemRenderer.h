#pragma once

// The renderer that draws the particle system on its game object. It holds
// the drawing settings (mode, sorting, size limits, stretching, alignment,
// pivot, vertex streams, up to four meshes), the bounds the system last
// computed and the draw record this frame's geometry job filled; each camera
// that sees it turns that record into one render node whose callbacks draw
// from the shared dynamic vertex buffer. The system never draws by itself.

#include <cstdint>
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Meshes/MeshObjectUser.h"
#include "Runtime/Particles/Rendering/ParticleRenderTypes.h"
#include "Runtime/Renderers/Renderer.h"

class Mesh;
class MeshVertexFormat;
class ParticleSystem;
struct RendererUpdateJobData;

class ParticleSystemRenderer : public Renderer
{
    VR_DECLARE_OBJECT_CLASS(ParticleSystemRenderer, Renderer)
public:
    ParticleSystemRenderer(MemLabel label, ObjectCreationMode mode);
    ~ParticleSystemRenderer() override;
    VR_DECLARE_OBJECT_TRANSFERS()

    static void InitializeClass();
    static void CleanupClass();

    // Unlinks the mesh notification nodes before the renderer part.
    void CleanupBeforeDestroy() override;
    // A second material slot (the trails'), then the mesh cache.
    void Awake(int awakeMode) override;
    // Sizes kept non-negative with max ≥ min; normal direction in [0, 1].
    void CheckConsistency() override;
    // One material slot and the setting defaults.
    void Reset() override;
    int32_t AddAsRenderNode(RenderNodeQueue& queue, RenderNodeBuildItem& item) override;
    // Culling's visibility, passed on to the system of the same object.
    void RendererBecameVisible() override;
    void RendererBecameInvisible() override;

    const ParticleRendererSettings& GetSettings() const { return m_Settings; }
    // The caller's changes take effect at the next layout update and cache rebuild.
    ParticleRendererSettings& GetSettingsForWrite() { return m_Settings; }
    uint16_t GetRenderMode() const { return m_Settings.renderMode; }
    // Mesh slot references by instance ID; UpdateCachedMeshes follows them.
    void SetMeshReference(int slot, int32_t instanceID) { m_MeshIDs[slot] = instanceID; }
    int32_t GetMeshReference(int slot) const { return m_MeshIDs[slot]; }

    // Rebuilds the mesh cache from the four references: meshes with exactly
    // one sub-mesh, packed to the front; strips kept as triangle lists.
    void UpdateCachedMeshes();
    // Forgets a mesh that is being destroyed.
    void OnMeshDeleted(Mesh* mesh);
    Mesh* GetCachedMesh(int slot) const { return m_Settings.meshes[slot]; }
    // The triangle list of a cached strip mesh, or null.
    const dynamic_array<uint16_t>* GetCachedStripIndices(int slot) const
    {
        return m_StripIndices[slot].empty() ? nullptr : &m_StripIndices[slot];
    }
    float GetLargestMeshExtent() const { return m_LargestMeshExtent; }

    // Brings the active stream list, stride and declaration up to date.
    void UpdateVertexStreamLayout();
    MeshVertexFormat* GetVertexFormat() const { return m_VertexFormat; }

    // The system's world bounds after its update; the transform update turns
    // them into the renderer's bounds.
    void SetParticleWorldBounds(const AABB& bounds);
    const AABB& GetParticleWorldBounds() const { return m_ParticleWorldBounds; }

    ParticleSystemRenderData& GetRenderData() { return m_RenderData; }
    const ParticleSystemRenderData& GetRenderData() const { return m_RenderData; }

    // The transform update of particle renderers: matrices, bounds from the
    // system's (through the system's scaling), transform type, motion data.
    static void UpdateTransforms(RendererUpdateJobData& data, Renderer* const* renderers, size_t count);

private:
    template<class TransferFunction>
    void TransferSettings(TransferFunction& transfer);
    void ResetSettings();
    void UnlinkMesh(int slot);
    ParticleSystem* GetParticleSystem() const;

    ParticleRendererSettings m_Settings;
    int32_t m_MeshIDs[4] = {};
    dynamic_array<uint16_t> m_StripIndices[4];
    MeshObjectUser m_MeshUsers[4];
    float m_LargestMeshExtent = 0.0f;
    AABB m_ParticleWorldBounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    MeshVertexFormat* m_VertexFormat = nullptr;
    ParticleSystemRenderData m_RenderData;
};

// Registers the renderer class with the particle classes.
void RegisterParticleSystemRendererClass();
// Hands the system's bounds after its update to the renderer on its game object.
void StoreParticleBoundsInRenderer(ParticleSystem& system);
