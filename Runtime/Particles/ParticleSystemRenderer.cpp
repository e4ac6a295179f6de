/*
 * Keeps the renderer's settings, cached meshes and bounds in step with its particle system. Stored
 * mesh references are resolved into a packed cache of usable meshes, and each cached mesh has the
 * renderer linked as a user through one node per slot. After a system update,
 * StoreParticleBoundsInRenderer leaves world bounds here and marks the renderer dirty;
 * UpdateTransforms later turns them into the renderer's own bounds, together with matrices and
 * motion data. The transfer code reads older records that hold a stream mask as well as the
 * present stream list. Changes that affect the vertex layout flip lastCustomFlag, which
 * UpdateVertexStreamLayout picks up.
 */
#include "Runtime/Particles/ParticleSystemRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/RenderNodeBuilder.h"
#include "Runtime/Camera/StoredReference.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Math/VectorTransfer.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Meshes/TriangleStrips.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/Rendering/ParticleGeometryJob.h"
#include "Runtime/Particles/Rendering/ParticleVertexStreams.h"
#include "Runtime/Renderers/RendererUpdateManager.h"

namespace
{
    enum { kTriangleStripTopology = 1 };
}

ParticleSystemRenderer::ParticleSystemRenderer(MemLabel label, ObjectCreationMode mode) : Renderer(label, mode, kRendererParticle)
{
    // -1 means no transform update has run yet; UpdateTransforms then uses the current matrix as
    // the previous one, so a new renderer starts without motion.
    m_LastUpdateFrame = -1;
    ResetSettings();
    for (MeshObjectUser& node : m_MeshUsers)
        node.object = this;
}

ParticleSystemRenderer::~ParticleSystemRenderer()
{
    // CleanupBeforeDestroy may already have done this; UnlinkMesh returns at once for a node that
    // is not linked, so repeating it does nothing.
    for (int i = 0; i < 4; ++i)
        UnlinkMesh(i);
}

void ParticleSystemRenderer::ResetSettings()
{
    // The cached mesh pointers live inside the settings but belong with the linked nodes and strip
    // lists, which a reset leaves alone. They are carried over so that the three still agree.
    Mesh* meshes[4];
    std::memcpy(meshes, m_Settings.meshes, sizeof(meshes));
    m_Settings = ParticleRendererSettings();
    std::memcpy(m_Settings.meshes, meshes, sizeof(meshes));
    // The opposite of the custom flag: the next layout update rebuilds.
    m_Settings.lastCustomFlag = !m_Settings.useCustomVertexStreams;
    // Particles neither cast nor receive shadows, nor sample probes, unless asked.
    m_RendererFlags &= ~((3u << kCastShadowsShift) | kReceiveShadowsBit | (3u << kLightProbeUsageShift) | (3u << kReflectionProbeUsageShift));
}

void ParticleSystemRenderer::Reset()
{
    Super::Reset();
    ResetSettings();
}

void ParticleSystemRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    ParticleRendererSettings& s = m_Settings;
    // Written as a "greater than" test so that NaN fails it and becomes 0, as a negative size
    // does.
    s.minParticleSize = s.minParticleSize > 0.0f ? s.minParticleSize : 0.0f;
    // A minimum of 0.5 with a maximum of 0.2 gives a maximum of 0.5. A NaN maximum passes through
    // std::max here, because every comparison with it is false, and is caught below.
    s.maxParticleSize = std::max(s.maxParticleSize, s.minParticleSize);
    s.normalDirection = s.normalDirection < 0.0f ? 0.0f : std::min(s.normalDirection, 1.0f);
    if (std::isnan(s.maxParticleSize))
        s.maxParticleSize = s.minParticleSize;
    // NaN gets through the clamp above for the same reason: neither the test against 0 nor
    // std::min replaces it.
    if (std::isnan(s.normalDirection))
        s.normalDirection = 1.0f;
}

void ParticleSystemRenderer::Awake(int awakeMode)
{
    Super::Awake(awakeMode);
    if (GetMaterialCount() < 2)
        SetMaterialCount(2);
    UpdateCachedMeshes();
}

void ParticleSystemRenderer::CleanupBeforeDestroy()
{
    for (int i = 0; i < 4; ++i)
        UnlinkMesh(i);
    Super::CleanupBeforeDestroy();
}

// Takes the slot's node out of its mesh's doubly linked user list. The null links afterwards mark
// it as free to be linked again.
void ParticleSystemRenderer::UnlinkMesh(int slot)
{
    MeshObjectUser& node = m_MeshUsers[slot];
    if (!node.IsLinked())
        return;
    node.prev->next = node.next;
    node.next->prev = node.prev;
    node.prev = node.next = nullptr;
}

// Slots are read at i and written at a, with a never above i, so packing cannot overwrite a result
// still needed. References A, missing, C, D give the cache A, C, D, null, while m_MeshIDs keeps
// its own order and gaps. Cache slot numbers therefore need not match reference slot numbers.
void ParticleSystemRenderer::UpdateCachedMeshes()
{
    m_LargestMeshExtent = 0.0f;
    int accepted = 0;
    for (int i = 0; i < 4; ++i)
    {
        m_Settings.meshes[i] = nullptr;
        Mesh* mesh = dynamic_object_cast<Mesh>(Object::IDToPointerMaybeLoad(m_MeshIDs[i], false));
        // A reference that resolves to nothing, to another type or to a mesh with several
        // sub-meshes takes no cache slot.
        if (mesh == nullptr || mesh->GetSubMeshCount() != 1)
        {
            UnlinkMesh(i);
            m_StripIndices[i].clear();
            continue;
        }
        const int a = accepted++;
        m_Settings.meshes[a] = mesh;
        m_StripIndices[a].clear();
        if (mesh->GetSubMesh(0).topology == kTriangleStripTopology)
        {
            const SubMesh& sub = mesh->GetSubMesh(0);
            const uint16_t* strip = mesh->GetSubMeshIndexData(0);
            // Without index data the list stays empty, and GetCachedStripIndices then returns null
            // for the slot.
            if (strip != nullptr)
            {
                // Three indices per counted triangle, so 7 triangles need 21 entries. The size
                // must be set first, since DestripifyIndices writes straight into the buffer.
                m_StripIndices[a].resize_uninitialized(size_t(CountTrianglesInStrip(strip, sub.indexCount)) * 3);
                DestripifyIndices(strip, sub.indexCount, m_StripIndices[a].data());
            }
        }
        // A node can sit in one list only, so it leaves the list of the mesh it followed before
        // AddObjectUser links it again. When the mesh moved to a lower slot, the node at i goes as
        // well, as it no longer stands for an entry.
        UnlinkMesh(a);
        if (a != i)
            UnlinkMesh(i);
        mesh->AddObjectUser(m_MeshUsers[a]);
        const Vector3f e = mesh->GetLocalAABB().m_Extent;
        // The length of the extent vector reaches from the box's centre to a corner: extents (3,
        // 4, 0) give 5. The largest of the accepted meshes is kept.
        m_LargestMeshExtent = std::max(m_LargestMeshExtent, Magnitude(e));
    }
}

// Clears every slot holding the mesh, as two references may name the same one. The others are not
// repacked, so a null can stand between cached meshes until the next UpdateCachedMeshes; the
// instance IDs stay.
void ParticleSystemRenderer::OnMeshDeleted(Mesh* mesh)
{
    for (int i = 0; i < 4; ++i)
        if (mesh != nullptr && m_Settings.meshes[i] == mesh)
        {
            m_Settings.meshes[i] = nullptr;
            m_StripIndices[i].clear();
            UnlinkMesh(i);
        }
}

void ParticleSystemRenderer::UpdateVertexStreamLayout()
{
    // Only mesh mode takes vertex data into account, and only that of cache slot 0, so the first
    // mesh decides the layout for the others.
    Mesh* first = m_Settings.renderMode == kParticleRenderMeshInstance ? m_Settings.meshes[0] : nullptr;
    const VertexData* meshData = first != nullptr ? &first->GetVertexData() : nullptr;
    // A missing format forces a build even when the settings look current.
    if (!ParticleVertexLayoutIsStale(m_Settings, meshData) && m_VertexFormat != nullptr)
        return;
    ChannelInfo channels[kVertexChannelCount];
    BuildParticleVertexLayout(m_Settings, meshData, channels);
    m_VertexFormat = GetMeshVertexFormatManager().GetFormat(channels);
}

void ParticleSystemRenderer::SetParticleWorldBounds(const AABB& bounds)
{
    m_ParticleWorldBounds = bounds;
    // The renderer's own bounds change only when UpdateTransforms runs, so the new box is not
    // visible in them straight after this call.
    GetRendererUpdateManager().DirtyDispatchUpdate(*this);
}

ParticleSystem* ParticleSystemRenderer::GetParticleSystem() const
{
    GameObject* go = GetGameObjectPtr();
    return go != nullptr ? go->QueryComponent<ParticleSystem>() : nullptr;
}

namespace
{
    // The world-to-local transform of the renderer's bounds when the system
    // does not scale with the hierarchy: rotations and positions, each
    // level's scale reduced to its sign.
    Matrix4x4f SignScaledWorldToLocal(Transform& t)
    {
        const Vector3f s = t.GetWorldScaleLossy();
        // A scale of (2, -3, 0) becomes (1, -1, 1). Counting zero as positive keeps a flattened
        // object's matrix invertible.
        const Vector3f sign(s.x < 0 ? -1.0f : 1.0f, s.y < 0 ? -1.0f : 1.0f, s.z < 0 ? -1.0f : 1.0f);
        Matrix4x4f m;
        m.SetTRS(t.GetPosition(), t.GetRotation(), sign);
        Matrix4x4f inverse;
        if (!InvertMatrix4x4Affine(m, inverse))
            inverse = Matrix4x4f::identity;
        return inverse;
    }

    // Gives the axis-aligned box around the transformed box. Absolute matrix entries add up the
    // farthest reach along each axis: a quarter turn about z takes extents (1, 2, 3) to (2, 1, 3).
    AABB ThroughMatrix(const AABB& box, const Matrix4x4f& m)
    {
        const Vector3f c = m.MultiplyPoint3(box.m_Center);
        const Vector3f e = box.m_Extent;
        Vector3f x;
        for (int r = 0; r < 3; ++r)
            (&x.x)[r] = std::fabs(m.Get(r, 0)) * e.x + std::fabs(m.Get(r, 1)) * e.y + std::fabs(m.Get(r, 2)) * e.z;
        return AABB(c, x);
    }

    uint32_t TransformTypeOf(const Matrix4x4f& m)
    {
        uint32_t type = uint32_t(ClassifyMatrixScale(m, 1e-5f));
        // Determinant of the upper 3x3 part; it is negative when an odd number of axes is
        // mirrored. Scale (-1, 1, 1) sets bit 4, while (-1, -1, 1) does not.
        const float det = m.Get(0, 0) * (m.Get(1, 1) * m.Get(2, 2) - m.Get(2, 1) * m.Get(1, 2))
            - m.Get(0, 1) * (m.Get(1, 0) * m.Get(2, 2) - m.Get(2, 0) * m.Get(1, 2))
            + m.Get(0, 2) * (m.Get(1, 0) * m.Get(2, 1) - m.Get(2, 0) * m.Get(1, 1));
        if (det < 0.0f)
            type |= 4u;
        return type;
    }
}

// Registered for the particle renderer type in InitializeClass, which is what the downcast of each
// renderer below relies on.
void ParticleSystemRenderer::UpdateTransforms(RendererUpdateJobData& data, Renderer* const* renderers, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        ParticleSystemRenderer& r = static_cast<ParticleSystemRenderer&>(*renderers[i]);
        Transform* t = r.GetTransformForRendering();
        const Matrix4x4f world = t != nullptr ? t->GetLocalToWorldMatrix() : Matrix4x4f::identity;
        if (ParticleSystem* system = r.GetParticleSystem())
        {
            r.m_WorldAABB = r.m_ParticleWorldBounds;
            Matrix4x4f toLocal = Matrix4x4f::identity;
            // Mode 0 undoes the full hierarchy scale; the other modes undo only rotation, position
            // and mirroring.
            if (system->GetMainSettings().scalingMode == 0)
            {
                // A flattened hierarchy, such as scale (0, 1, 1), has no inverse. The identity
                // then stays, and the local box equals the world box.
                if (std::fabs(world.GetDeterminant()) > 1e-30f)
                    InvertMatrix4x4Affine(world, toLocal);
            }
            else if (t != nullptr)
                toLocal = SignScaledWorldToLocal(*t);
            r.m_LocalAABB = ThroughMatrix(r.m_WorldAABB, toLocal);
        }
        else
        {
            // With no system on the object the bounds shrink to a point at its position, replacing
            // any earlier particle box.
            r.m_WorldAABB = AABB(world.GetPosition(), Vector3f(0, 0, 0));
            r.m_LocalAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        }
        // A negative handle has no entry in the scene's bounds array and must not be used as an
        // index.
        if (r.GetSceneHandle() >= 0)
            data.sceneBounds[r.GetSceneHandle()] = r.m_WorldAABB;
        r.m_TransformType = TransformTypeOf(world);
        // The previous matrix moves on once per frame. If the renderer is updated twice in frame
        // 10, the second pass keeps the matrix from before frame 10 instead of replacing it with
        // the one from the first pass.
        if (r.m_LastUpdateFrame != data.frame)
        {
            r.m_PreviousWorldMatrix = r.m_LastUpdateFrame == -1 ? world : r.m_WorldMatrix;
            r.m_LastUpdateFrame = data.frame;
        }
        // Must come after the block above, which still reads the old value.
        r.m_WorldMatrix = world;
    }
}

void ParticleSystemRenderer::RendererBecameVisible()
{
    Renderer::RendererBecameVisible();
    if (GameObject* go = GetGameObjectPtr())
        if (ParticleSystem* system = go->QueryComponent<ParticleSystem>())
            system->OnBecameVisible();
}

void ParticleSystemRenderer::RendererBecameInvisible()
{
    Renderer::RendererBecameInvisible();
    if (GameObject* go = GetGameObjectPtr())
        if (ParticleSystem* system = go->QueryComponent<ParticleSystem>())
            system->OnBecameInvisible();
}

void StoreParticleBoundsInRenderer(ParticleSystem& system)
{
    GameObject* go = system.GetGameObjectPtr();
    if (ParticleSystemRenderer* r = go != nullptr ? go->QueryComponent<ParticleSystemRenderer>() : nullptr)
        r->SetParticleWorldBounds(system.ComputeLocalBounds());
}

// ---- Stored form ----

namespace
{
    constexpr char kPPtrMesh[] = "PPtr<Mesh>";

    // Records before the stream list kept a mask of stream groups; 27 is the
    // mask of a record that never changed it.
    constexpr int32_t kDefaultStreamMask = 27;

    // Each set bit appends its streams, low bits first; the mask's groups overlap
    // (bits 4 and 5 both list the second texture set) and the list keeps both.
    void SetStreamsFromMask(uint32_t mask, uint8_t (&streams)[kParticleStreamListSize])
    {
        // Stream 0 is a real entry, so the zeros that fill up short rows cannot mark their end;
        // kGroupSizes gives the length to read.
        static const uint8_t kGroups[14][3] = { { 0 }, { 1 }, { 2 }, { 3 }, { 4, 5 }, { 5, 8, 9 }, { 10, 11 }, { 14, 12 }, { 16, 15 },
            { 19, 31 }, { 21, 22 }, { 34 }, { 38 }, { 25, 27 } };
        static const uint8_t kGroupSizes[14] = { 1, 1, 1, 1, 2, 3, 2, 2, 2, 2, 2, 1, 1, 2 };
        int n = 0;
        // Mask 27 has bits 0, 1, 3 and 4 set and yields streams 0, 1, 3, 4, 5. Bits from 14 up are
        // ignored.
        for (int bit = 0; bit < 14; ++bit)
            if (mask & (1u << bit))
                for (int i = 0; i < kGroupSizes[bit]; ++i)
                    streams[n++] = kGroups[bit][i];
        // 14 groups list 23 streams at most: the marker always fits.
        std::memset(streams + n, kParticleStreamEnd, size_t(kParticleStreamListSize - n));
    }
}

template<class TransferFunction>
void ParticleSystemRenderer::TransferSettings(TransferFunction& transfer)
{
    ParticleRendererSettings& s = m_Settings;
    transfer.Transfer(s.renderMode, "m_RenderMode");
    transfer.Transfer(s.sortMode, "m_SortMode");
    transfer.Transfer(s.minParticleSize, "m_MinParticleSize");
    transfer.Transfer(s.maxParticleSize, "m_MaxParticleSize");
    transfer.Transfer(s.cameraVelocityScale, "m_CameraVelocityScale");
    transfer.Transfer(s.velocityScale, "m_VelocityScale");
    transfer.Transfer(s.lengthScale, "m_LengthScale");
    transfer.Transfer(s.sortingFudge, "m_SortingFudge");
    transfer.Transfer(s.normalDirection, "m_NormalDirection");
    transfer.Transfer(s.renderAlignment, "m_RenderAlignment");
    transfer.Transfer(s.pivot, "m_Pivot", 0x200000);
    transfer.Transfer(s.useCustomVertexStreams, "m_UseCustomVertexStreams", 0x800000);
    transfer.Align();
    // The version is asked for only when reading, so writing always takes the list branch and
    // never produces a mask.
    bool streamMask = false;
    if constexpr (TransferFunction::IsReading())
        streamMask = transfer.IsVersionAtMost(2);
    if (streamMask)
    {
        int32_t mask = kDefaultStreamMask;
        transfer.Transfer(mask, "m_VertexStreamMask");
        SetStreamsFromMask(uint32_t(mask), s.vertexStreams);
        // In a version 1 record a changed mask itself means custom streams: 31 turns the flag on,
        // while 27 leaves it as read. Version 2 records rely on their stored flag alone.
        if (transfer.IsVersionAtMost(1) && mask != kDefaultStreamMask)
            s.useCustomVertexStreams = true;
    }
    else
    {
        // The stored list holds the entries before the end marker, at most 39;
        // a longer stored list keeps its first 39.
        std::vector<uint8_t> streams;
        // Filled when reading too, so a transfer that leaves the vector untouched puts the current
        // streams back.
        for (int i = 0; i < kParticleStreamMaxEntries && s.vertexStreams[i] != kParticleStreamEnd; ++i)
            streams.push_back(s.vertexStreams[i]);
        transfer.Transfer(streams, "m_VertexStreams");
        transfer.Align();
        if constexpr (TransferFunction::IsReading())
        {
            // The whole array is set to the marker first, so a shorter list ends properly and no
            // old entries remain behind it.
            std::memset(s.vertexStreams, kParticleStreamEnd, sizeof(s.vertexStreams));
            const size_t n = std::min<size_t>(streams.size(), kParticleStreamMaxEntries);
            std::copy(streams.begin(), streams.begin() + ptrdiff_t(n), s.vertexStreams);
        }
    }
    static const char* const kMeshNames[4] = { "m_Mesh", "m_Mesh1", "m_Mesh2", "m_Mesh3" };
    // Only instance IDs are transferred. The cached pointers follow when Awake or another caller
    // runs UpdateCachedMeshes.
    for (int i = 0; i < 4; ++i)
        TransferStoredReference<kPPtrMesh>(m_MeshIDs[i], kMeshNames[i], transfer);
}

template<class TransferFunction>
void ParticleSystemRenderer::Transfer(TransferFunction& transfer)
{
    // Taken before anything is transferred, for the comparison at the end; when writing, the mode
    // cannot differ and the flag is left alone.
    const uint16_t renderMode = m_Settings.renderMode;
    Super::Transfer(transfer);
    // Version 3 records hold the stream list; versions 1 and 2 hold the mask that TransferSettings
    // converts.
    transfer.SetVersion(3);
    TransferSettings(transfer);
    // A new render mode needs a new vertex layout.
    if (m_Settings.renderMode != renderMode)
        m_Settings.lastCustomFlag = !m_Settings.useCustomVertexStreams;
}

VR_DEFINE_OBJECT_TRANSFERS(ParticleSystemRenderer)
