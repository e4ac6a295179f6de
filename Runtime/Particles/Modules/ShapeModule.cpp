/*
 * Keeps the settings of a particle emitter shape in range, computes the bounds its particles can
 * reach, and maintains an area-weighted triangle cache for shapes that emit from a mesh.
 * ResolveMeshSource finds the mesh, links the module into its user list and hands over to
 * RebuildTriangleCache, which fills the triangle records and sizes the colour table. Before an
 * update, PrepareMeshForUpdate re-resolves a changed source, acquires the mesh data, refreshes the
 * colours and, for a skinned source, copies the pose. ReleaseMeshData ends that hold, and until it
 * runs a further preparation returns at once. Mesh edit and delete messages reach the same cache
 * through the callbacks registered near the end.
 */
#include "Runtime/Particles/Modules/ShapeModule.h"

#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/TriangleStrips.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModuleSet.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Renderers/Skinned/SkinnedMeshRenderer.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Meshes/MeshRenderingData.h"
#include "Runtime/ShaderNames/FastPropertyName.h"
#include "Runtime/Shaders/Objects/Material.h"

namespace
{
    // Looked up once: the two colour properties a source's materials may carry.
    const FastPropertyName& ColorProperty()
    {
        // A function-local static is built on the first call, not during static initialization, so
        // it does not depend on the order in which source files are initialized.
        static const FastPropertyName id("_Color");
        return id;
    }
    const FastPropertyName& TintColorProperty()
    {
        static const FastPropertyName id("_TintColor");
        return id;
    }

    // Below lo (NaN too) becomes lo, above hi becomes hi.
    float ClampField(float v, float lo, float hi)
    {
        return v >= lo ? std::min(v, hi) : lo;
    }
    float Saturate(float v)
    {
        return ClampField(v, 0.0f, 1.0f);
    }

    const AABB kZeroBox(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    // Multiplies degrees into radians: 25 degrees becomes about 0.436.
    constexpr float kDegreesToRadians = 1.0f / 360.0f * 2.0f * 3.1415927f;
}

ShapeModule::ShapeModule()
{
    // A zero seed in every lane until the system seeds it.
    for (int k = 0; k < 4; ++k)
    {
        Rand r(0);
        m_Random.x[k] = r.x, m_Random.y[k] = r.y, m_Random.z[k] = r.z, m_Random.w[k] = r.w;
    }
    ResetToDefaults();
}

// The module sits in the mesh's user list through m_MeshUser, so it has to unlink itself before
// its memory goes. Otherwise the neighbouring nodes would keep pointers into a destroyed object.
ShapeModule::~ShapeModule()
{
    ReleaseMeshData();
    DetachFromMesh();
}

void ShapeModule::ResetToDefaults()
{
    enabled = true;
    type = kShapeConeBase;
    angle = 25.0f;
    length = 5.0f;
    boxX = boxY = boxZ = 1.0f;
    radius.Reset(1.0f);
    arc.Reset(360.0f);
    placementMode = kPlaceOnVertices;
    mesh = {};
    meshRenderer = {};
    skinnedMeshRenderer = {};
    meshMaterialIndex = 0;
    meshNormalOffset = 0.0f;
    meshScale = 1.0f;
    useMeshMaterialIndex = false;
    useMeshColors = true;
    alignToDirection = false;
    randomDirectionAmount = 0.0f;
    sphericalDirectionAmount = 0.0f;
    ClearRuntimeState();
}

// Nulling m_CachedMesh also makes the next PrepareMeshForUpdate resolve the source again for a
// mesh shape. The constructor gets here through ResetToDefaults, when the in-class initializers
// have already set the pointers that ReleaseMeshData tests to null.
void ShapeModule::ClearRuntimeState()
{
    ReleaseMeshData();
    m_CachedMesh = nullptr;
    m_MeshBounds = kZeroBox;
    m_TotalArea = 0.0f;
    m_RadiusPhase = m_PreviousRadiusPhase = m_ArcPhase = m_PreviousArcPhase = 0.0f;
}

void ShapeModule::CheckConsistency()
{
    type = std::clamp(type, 0, int32_t(kShapeTypeCount) - 1);
    placementMode = std::clamp(placementMode, 0, 2);
    angle = ClampField(angle, 0.0f, 90.0f);
    // Written as a greater-than test so that NaN, which fails every comparison, also ends up at
    // the minimum of 0.01. The loop below uses the same form with zero as the floor.
    radius.value = radius.value > 0.01f ? radius.value : 0.01f;
    radius.spread = Saturate(radius.spread);
    for (float* v : {&length, &boxX, &boxY, &boxZ})
        *v = *v > 0.0f ? *v : 0.0f;
    arc.value = ClampField(arc.value, 0.0f, 360.0f);
    arc.spread = Saturate(arc.spread);
    randomDirectionAmount = Saturate(randomDirectionAmount);
    sphericalDirectionAmount = Saturate(sphericalDirectionAmount);
    radius.speed.BuildOptimizedCurves();
    arc.speed.BuildOptimizedCurves();
    // The upper limit depends on the mesh, so without one the index is left as it is and
    // ResolveMeshSource clamps it later. With three submeshes, 7 becomes 2 and -1 becomes 0.
    if (m_CachedMesh != nullptr)
        meshMaterialIndex = meshMaterialIndex < 0 ? 0 : std::min(meshMaterialIndex, int32_t(m_CachedMesh->GetSubMeshCount()) - 1);
}

// Keeps the phase from before the step beside the new one, so the pair spans the distance covered
// in dt. The previous value has to be saved before the addition. Phases are not wrapped here: at a
// constant speed of 1, a dt of 0.02 adds 0.02 on each step.
void ShapeModule::AdvancePhases(float t, float dt)
{
    m_PreviousRadiusPhase = m_RadiusPhase;
    m_RadiusPhase += dt * radius.speed.Evaluate(t, 1.0f);
    m_PreviousArcPhase = m_ArcPhase;
    m_ArcPhase += dt * arc.speed.Evaluate(t, 1.0f);
}

// Works in three stages: the box of start positions, the range of start directions per axis, then
// the box widened by travel along those directions. min and max are overwritten, and their earlier
// contents are not read.
void ShapeModule::CalculateBounds(Vector3f& min, Vector3f& max, const Vector3f& scale, float distances[2]) const
{
    const float r = radius.value;
    const float a = angle * kDegreesToRadians;
    const float s = std::sin(a);
    Vector3f lo, hi;
    switch (type)
    {
        case kShapeSphereVolume:
        case kShapeSphereSurface:
            lo = Vector3f(-r, -r, -r), hi = Vector3f(r, r, r);
            break;
        case kShapeHemisphereVolume:
        case kShapeHemisphereSurface:
            lo = Vector3f(-r, -r, 0), hi = Vector3f(r, r, r);
            break;
        case kShapeConeBase:
        case kShapeConeBaseRim:
            lo = Vector3f(-r, -r, 0), hi = Vector3f(r, r, 0);
            break;
        case kShapeConeVolume:
        case kShapeConeVolumeFromRim:
        {
            // The cone widens by the sine of its angle along its length. With radius 1, length 5
            // and 25 degrees, w is 1 + 5 * 0.423, about 3.11, and the height is 5 * 0.906, about
            // 4.53.
            const float w = r + length * s;
            lo = Vector3f(-w, -w, 0), hi = Vector3f(w, w, length * std::cos(a));
            break;
        }
        case kShapeDisc:
        case kShapeDiscRim:
            // Flat shapes get a thickness of 0.1 to each side, applied before the scale, so their
            // box has some volume even without any travel.
            lo = Vector3f(-r, -r, -0.1f), hi = Vector3f(r, r, 0.1f);
            break;
        case kShapeLine:
            lo = Vector3f(-r, -0.1f, -0.1f), hi = Vector3f(r, 0.1f, 0.1f);
            break;
        case kShapeMeshSource:
        case kShapeMeshRendererSource:
        case kShapeSkinnedMeshRendererSource:
            // Without a resolved mesh this is the zero box, which leaves a point at the origin.
            lo = m_MeshBounds.GetMin(), hi = m_MeshBounds.GetMax();
            break;
        default: // the three boxes
            lo = Vector3f(-boxX, -boxY, -boxZ) * 0.5f, hi = Vector3f(boxX, boxY, boxZ) * 0.5f;
            break;
    }
    lo = Vector3f(lo.x * scale.x, lo.y * scale.y, lo.z * scale.z);
    hi = Vector3f(hi.x * scale.x, hi.y * scale.y, hi.z * scale.z);

    // L and H hold the lowest and highest component a start direction can have on each axis. The
    // full -1 to 1 range stays in place for spheres, discs and mesh sources, whose directions are
    // not narrowed below.
    Vector3f L(-1, -1, -1), H(1, 1, 1);
    const bool cone = type == kShapeConeBase || type == kShapeConeBaseRim;
    if (randomDirectionAmount > 0.0f)
    {
        // With the symmetric -1 to 1 range, a negative distance would move both edges inwards and
        // the min and max below would ignore it. Taking the absolute value makes -3 widen the box
        // by 3, as 3 does. The array belongs to the caller, who sees the changed values.
        if (cone)
            L = Vector3f(-s, -s, 0), H = Vector3f(s, s, 1);
        else
            distances[0] = std::fabs(distances[0]), distances[1] = std::fabs(distances[1]);
    }
    else
        switch (type)
        {
            case kShapeHemisphereVolume:
            case kShapeHemisphereSurface:
                L = Vector3f(-1, -1, 0);
                break;
            case kShapeConeBase:
            case kShapeConeBaseRim:
            case kShapeConeVolume:
            case kShapeConeVolumeFromRim:
                L = Vector3f(-s, -s, 0), H = Vector3f(s, s, 1);
                break;
            case kShapeBoxVolume:
            case kShapeBoxSurface:
            case kShapeBoxEdges:
                // Boxes start their particles along +z, so x and y get no growth from travel.
                L = Vector3f(0, 0, 0), H = Vector3f(0, 0, 1);
                break;
            case kShapeLine:
                L = Vector3f(0, 0, 0), H = Vector3f(0, 1, 0);
                break;
            default:
                break;
        }
    const float d0 = distances[0], d1 = distances[1];
    for (int i = 0; i < 3; ++i)
    {
        // Walks x, y and z as an array, which relies on Vector3f storing them as consecutive
        // floats.
        float& mn = (&lo.x)[i];
        float& mx = (&hi.x)[i];
        // d1 pushes the box edges outwards. For a cone base of radius 1 at 25 degrees and d1 = 10,
        // the lower x edge goes from -1 to about -5.23 and the upper z edge from 0 to 10.
        mn = std::min(mn, mn + (&L.x)[i] * d1);
        mx = std::max(mx, mx + (&H.x)[i] * d1);
        // d0 is multiplied with both ends of the direction range because a negative distance swaps
        // which end is lower. On the z axis of a cone base, d0 = -2 gives p = -2 and q = 0, so
        // min.z drops to -2.
        const float p = (&H.x)[i] * d0, q = (&L.x)[i] * d0;
        (&min.x)[i] = std::min(mn, std::min(p, q));
        (&max.x)[i] = std::max(mx, std::max(p, q));
    }
}

// The order matters: the old link goes first, then the owner is stored, because ResolveMeshSource
// puts the node carrying that owner into the mesh's list and messages are delivered to it.
void ShapeModule::Awake(Object* owner, uint32_t randomSeed)
{
    DetachFromMesh();
    m_MeshUser.object = owner;
    ResolveMeshSource();
    ResetSeed(randomSeed);
}

// Phases restart together with the random state, so neither carries over from an earlier run into
// one started with the same seed.
void ShapeModule::ResetSeed(uint32_t randomSeed)
{
    m_Random.SetSeed(randomSeed);
    m_RadiusPhase = m_PreviousRadiusPhase = m_ArcPhase = m_PreviousArcPhase = 0.0f;
}

void ShapeModule::DetachFromMesh()
{
    if (!m_MeshUser.IsLinked())
        return;
    // Takes the node out of a doubly linked list by joining its two neighbours, then nulls its own
    // pointers so that it no longer refers to them.
    m_MeshUser.prev->next = m_MeshUser.next;
    m_MeshUser.next->prev = m_MeshUser.prev;
    m_MeshUser.prev = m_MeshUser.next = nullptr;
}

// The renderer is looked up from its instance ID on every call instead of being kept as a pointer,
// so callers must handle null each time. Shape types other than the two renderer sources give null
// as well.
Renderer* ShapeModule::ResolveSourceRenderer() const
{
    if (type == kShapeMeshRendererSource)
        return dynamic_object_cast<MeshRenderer>(Object::IDToPointer(meshRenderer.instanceID));
    if (type == kShapeSkinnedMeshRendererSource)
        return dynamic_object_cast<SkinnedMeshRenderer>(Object::IDToPointer(skinnedMeshRenderer.instanceID));
    return nullptr;
}

Transform* ShapeModule::GetSourceRendererTransform() const
{
    if (!enabled)
        return nullptr;
    Renderer* renderer = ResolveSourceRenderer();
    GameObject* go = renderer ? renderer->GetGameObjectPtr() : nullptr;
    return go ? go->GetTransformPtr() : nullptr;
}

// The static_casts rely on ResolveSourceRenderer having already cast to the matching class for the
// same type. Every other shape type, even a sphere, falls through to the plain mesh reference.
Mesh* ShapeModule::CurrentSourceMesh() const
{
    Renderer* renderer = ResolveSourceRenderer();
    if (type == kShapeMeshRendererSource)
        return renderer ? dynamic_object_cast<Mesh>(Object::IDToPointer(static_cast<MeshRenderer*>(renderer)->GetSharedMesh())) : nullptr;
    if (type == kShapeSkinnedMeshRendererSource)
        return renderer ? static_cast<SkinnedMeshRenderer*>(renderer)->GetMesh() : nullptr;
    return dynamic_object_cast<Mesh>(Object::IDToPointer(mesh.instanceID));
}

void ShapeModule::ResolveMeshSource()
{
    m_CachedMesh = CurrentSourceMesh();
    m_MeshBounds = kZeroBox;
    if (m_CachedMesh != nullptr)
    {
        // A renderer's own local box takes precedence over the mesh's box, which serves the case
        // where the mesh is referenced directly.
        if (Renderer* renderer = ResolveSourceRenderer())
            renderer->GetLocalAABB(m_MeshBounds);
        else
            m_MeshBounds = m_CachedMesh->GetLocalAABB();
        Object* owner = m_MeshUser.object;
        // The node can be in one list at a time, so it leaves the previous mesh before
        // AddObjectUser links it to the new one.
        DetachFromMesh();
        m_MeshUser.object = owner;
        m_CachedMesh->AddObjectUser(m_MeshUser);
        // Has to happen before the rebuild below, because IsUsedSubMesh compares submesh numbers
        // with this index and an index out of range would select nothing.
        const int32_t last = int32_t(m_CachedMesh->GetSubMeshCount()) - 1;
        meshMaterialIndex = meshMaterialIndex < 0 ? 0 : std::min(meshMaterialIndex, last);
    }
    // Also runs when no mesh was found, and then just empties the cache.
    RebuildTriangleCache();
}

void ShapeModule::EmptyCache()
{
    m_Triangles.resize_uninitialized(0);
    m_SubMeshColors.resize_uninitialized(0);
    m_TotalArea = 0.0f;
}

namespace
{
    // Whether emission may read the mesh without further tests: a float
    // position channel, every used index inside the vertices, and skin
    // entries for every vertex with bone indices inside the bind poses.
    bool ShapeMeshIsReadable(const Mesh& mesh)
    {
        const VertexData& vertices = mesh.GetVertexData();
        const ChannelInfo& position = vertices.GetChannel(kChannelVertex);
        if (position.dimension < 3 || position.format != kChannelFormatFloat)
            return false;
        const ChannelInfo& normal = vertices.GetChannel(kChannelNormal);
        // A dimension of 0 means the channel is absent, which is accepted here and for colours. A
        // channel that is present must have the layout that emission reads.
        if (normal.dimension != 0 && (normal.dimension < 3 || normal.format != kChannelFormatFloat))
            return false;
        const ChannelInfo& color = vertices.GetChannel(kChannelColor);
        // Float colours need four components; for other formats the size reported by ChannelSize
        // must be at least 4.
        if (color.dimension != 0 && (color.format == kChannelFormatFloat ? color.dimension < 4 : ChannelSize(color) < 4))
            return false;
        const SharedMeshData& data = mesh.GetSharedMeshData();
        const std::vector<BoneInfluence>& skin = data.m_Skin;
        if (!skin.empty())
        {
            if (skin.size() < vertices.GetVertexCount())
                return false;
            const int32_t bones = int32_t(data.m_BindPose.size());
            // Each bone index is tested whatever its weight, so an unused slot holding an
            // out-of-range index also rejects the mesh.
            for (const BoneInfluence& b : skin)
                for (int32_t index : b.boneIndex)
                    if (index < 0 || index >= bones)
                        return false;
        }
        return true;
    }

    // vertexCount is an exclusive limit: with 4 vertices, index 3 passes and index 4 fails. An
    // empty range passes.
    bool IndicesInside(const uint16_t* indices, size_t count, uint32_t vertexCount)
    {
        for (size_t i = 0; i < count; ++i)
            if (indices[i] >= vertexCount)
                return false;
        return true;
    }
}

// Makes two passes over the used submeshes. The first validates and counts without touching the
// records; the second writes into an array already sized to the total. Both have to skip the same
// submeshes, since the second relies on the counts and checks of the first.
void ShapeModule::RebuildTriangleCache()
{
    if (m_CachedMesh == nullptr)
        return EmptyCache();
    Mesh& source = *m_CachedMesh;
    const SharedMeshData& data = source.GetSharedMeshData();
    const uint32_t submeshes = source.GetSubMeshCount();
    const uint32_t vertexCount = source.GetVertexCount();
    const size_t indexCount = data.GetIndexCount();
    // Anything emission could not read safely abandons the cache.
    auto abandon = [this] {
        // With the pointer null, the colour update stops early, and the next preparation of a mesh
        // shape resolves the source and tries again. Mesh data already acquired is held separately
        // in m_MeshData and still gets released.
        m_CachedMesh = nullptr;
        EmptyCache();
    };
    if (!ShapeMeshIsReadable(source))
        return abandon();
    // PrepareMeshForUpdate compares this with the acquired data. Records built for 100 vertices
    // may hold index 99, which would lie outside data that has shrunk to 80.
    m_CachedVertexCount = vertexCount;

    dynamic_array<uint32_t> counts(kMemTempAlloc);
    counts.resize_initialized(submeshes, 0);
    size_t total = 0;
    uint32_t used = 0;
    for (uint32_t s = 0; s < submeshes; ++s)
    {
        if (!IsUsedSubMesh(s))
            continue;
        const SubMesh& sub = source.GetSubMesh(s);
        const uint16_t* indices = source.GetSubMeshIndexData(s);
        // firstByte is a byte offset and indices take two bytes, so it must be even. For firstByte
        // 12 and 6 indices the range is 6 to 12, which needs at least 12 indices in the buffer.
        // IndicesInside comes last so that it reads the indices after their range has been
        // checked.
        if (indices == nullptr || sub.firstByte % 2 != 0 || sub.firstByte / 2 + size_t(sub.indexCount) > indexCount ||
            !IndicesInside(indices, sub.indexCount, vertexCount))
            return abandon();
        // Integer division drops leftover indices: 7 indices make 2 triangles. Topologies other
        // than lists and strips give up the whole cache, not just that submesh.
        if (sub.topology == kPrimitiveTriangles)
            counts[s] = sub.indexCount / 3;
        else if (sub.topology == kPrimitiveTriangleStrip)
            counts[s] = CountTrianglesInStrip(indices, sub.indexCount);
        else
            return abandon();
        total += counts[s];
        ++used;
    }
    // Records hold 16-bit colour indices.
    if (used > 0xFFFF)
        return abandon();

    if (m_Triangles.capacity() < total)
        m_Triangles.reserve(total);
    m_Triangles.resize_uninitialized(total);
    m_TotalArea = 0.0f;
    const StrideIterator positions = data.m_VertexData.MakeStrideIterator(kChannelVertex, 0);
    size_t written = 0;
    // Counts used submeshes, not all of them. If just submesh 2 is used, its records get colour
    // index 0, and UpdateSubMeshColors fills entry 0 by the same rule.
    uint16_t colorIndex = 0;
    dynamic_array<uint16_t> list(kMemTempAlloc);
    for (uint32_t s = 0; s < submeshes; ++s)
    {
        if (!IsUsedSubMesh(s))
            continue;
        const SubMesh& sub = source.GetSubMesh(s);
        const uint16_t* indices = source.GetSubMeshIndexData(s);
        if (sub.topology == kPrimitiveTriangleStrip)
        {
            // Strips are expanded to a plain list so that one routine can handle both topologies.
            // The buffer is reused by the next strip, which works because the records copy the
            // indices out before then.
            list.resize_uninitialized(size_t(counts[s]) * 3);
            DestripifyIndices(indices, sub.indexCount, list.data());
            indices = list.data();
        }
        m_TotalArea += AddSubMeshTriangles(m_Triangles.data() + written, positions.pointer, positions.stride, indices, counts[s], colorIndex);
        written += counts[s];
        ++colorIndex;
    }
    if (m_SubMeshColors.capacity() < used)
        m_SubMeshColors.reserve(used);
    m_SubMeshColors.resize_uninitialized(used);
    // UpdateSubMeshColors returns at once when this flag is off, so white must be written here.
    // With the flag on, that method supplies the values.
    if (!useMeshColors)
        std::fill(m_SubMeshColors.begin(), m_SubMeshColors.end(), ColorRGBA32(255, 255, 255, 255));
    // Puts the largest triangles first. Sorting mixes records of different submeshes, which is why
    // each record carries its own colour index.
    std::sort(m_Triangles.begin(), m_Triangles.end(), [](const MeshTriangleRecord& a, const MeshTriangleRecord& b) { return a.area > b.area; });
}

// The length of the cross product of two edges is twice the triangle's area: legs of 3 and 4 at a
// right angle give 12, so the area is 6. Degenerate triangles are still written, with area 0, so
// the number of records matches the count the caller reserved.
float ShapeModule::AddSubMeshTriangles(MeshTriangleRecord* out, const uint8_t* positions, uint32_t stride, const uint16_t* indices,
    size_t triangleCount, uint16_t colorIndex)
{
    auto at = [&](uint16_t i) { return *reinterpret_cast<const Vector3f*>(positions + size_t(i) * stride); };
    float sum = 0.0f;
    for (size_t t = 0; t < triangleCount; ++t)
    {
        const uint16_t a = indices[3 * t], b = indices[3 * t + 1], c = indices[3 * t + 2];
        const Vector3f e0 = at(b) - at(a), e1 = at(c) - at(a);
        const Vector3f n = Cross(e0, e1);
        const float area = 0.5f * std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        out[t] = MeshTriangleRecord{area, {a, b, c}, colorIndex};
        sum += area;
    }
    return sum;
}

// Runs at each preparation that obtains mesh data, so a changed material colour is picked up
// without rebuilding the triangles.
void ShapeModule::UpdateSubMeshColors()
{
    if (!useMeshColors || m_CachedMesh == nullptr || m_CachedMesh->GetSubMeshCount() == 0)
        return;
    Renderer* renderer = ResolveSourceRenderer();
    const uint32_t submeshes = m_CachedMesh->GetSubMeshCount();
    size_t i = 0;
    // j counts the mesh's submeshes and selects the material, while i counts used ones and selects
    // the table entry. The limit on i keeps writes inside the table if the mesh has gained
    // submeshes since the last rebuild.
    for (uint32_t j = 0; j < submeshes && i < m_SubMeshColors.size(); ++j)
    {
        if (!IsUsedSubMesh(j))
            continue;
        // White stays when there is no renderer, when the submesh has no material slot, or when
        // the material has neither property. _Color is tried before _TintColor.
        ColorRGBA32 color(255, 255, 255, 255);
        Material* material = nullptr;
        if (renderer != nullptr && int(j) < renderer->GetMaterialCount())
            material = dynamic_object_cast<Material>(Object::IDToPointer(renderer->GetMaterialID(int(j))));
        if (material != nullptr)
        {
            float c[4];
            if (material->HasProperty(ColorProperty().index))
                material->GetColor(ColorProperty().index, c), color = ToColorRGBA32(ColorRGBAf(c[0], c[1], c[2], c[3]));
            else if (material->HasProperty(TintColorProperty().index))
                material->GetColor(TintColorProperty().index, c), color = ToColorRGBA32(ColorRGBAf(c[0], c[1], c[2], c[3]));
        }
        m_SubMeshColors[i++] = color;
    }
}

void ShapeModule::PrepareMeshForUpdate()
{
    if (!enabled || m_MeshData != nullptr ||
        (type != kShapeMeshSource && type != kShapeMeshRendererSource && type != kShapeSkinnedMeshRendererSource))
        return;
    // Comparing with the current source catches a renderer that was given another mesh, or a
    // changed reference, since the last update.
    if (m_CachedMesh == nullptr || CurrentSourceMesh() != m_CachedMesh)
    {
        m_CachedMesh = nullptr;
        m_MeshBounds = kZeroBox;
        ResolveMeshSource();
    }
    if (m_CachedMesh == nullptr)
        return;
    // Pairs with the Release call in ReleaseMeshData. A non-null m_MeshData also marks the module
    // as prepared, which the guard at the top tests.
    m_MeshData = m_CachedMesh->AcquireSharedMeshData();
    // Geometry swapped without an edit message: the records may not fit it.
    if (m_MeshData->m_VertexData.GetVertexCount() < m_CachedVertexCount)
        RebuildTriangleCache();
    // Must follow a possible rebuild, which resizes the colour table and leaves these entries to
    // be filled.
    UpdateSubMeshColors();
    if (type == kShapeSkinnedMeshRendererSource)
        if (Renderer* renderer = ResolveSourceRenderer())
            TakeSkinningSnapshot(static_cast<SkinnedMeshRenderer&>(*renderer));
}

// The source's current pose in its own space, as emission reads it.
void ShapeModule::TakeSkinningSnapshot(SkinnedMeshRenderer& renderer)
{
    Transform* transform = renderer.GetGameObjectPtr() ? renderer.GetGameObjectPtr()->GetTransformPtr() : nullptr;
    SkinData* skin = transform ? renderer.PrepareSkinData(transform->GetWorldToLocalMatrix()) : nullptr;
    if (skin == nullptr)
        return;
    // Without bones or blend shapes no snapshot is made, and m_Skinning stays null.
    if (skin->bonesPerVertex != 0 || skin->blendShapes != nullptr)
    {
        m_Skinning = VR_NEW(SkinningSnapshot, kMemParticles)();
        // Missing weights count as no skinning, and the matrices are then not copied either.
        m_Skinning->bonesPerVertex = skin->skinWeights != nullptr ? skin->bonesPerVertex : 0;
        m_Skinning->boneData = skin->skinWeights;
        if (m_Skinning->bonesPerVertex != 0)
            m_Skinning->skinMatrices.assign(skin->matrices, skin->matrices + skin->boneCount);
        m_Skinning->blendShapes = static_cast<const BlendShapeData*>(skin->blendShapes);
        if (skin->weights != nullptr)
            m_Skinning->blendShapeWeights.assign(skin->weights, skin->weights + skin->weightCount);
    }
    // The matrices and weights were copied above because the skin data is given back here.
    // boneData and blendShapes remain plain pointers that the snapshot does not own.
    ReleaseSkinData(skin);
}

// Each part is tested separately, so this also works after a preparation that took no snapshot, or
// when nothing was prepared. The label passed on deletion matches the one used for the allocation.
void ShapeModule::ReleaseMeshData()
{
    if (m_MeshData != nullptr)
    {
        m_MeshData->Release();
        m_MeshData = nullptr;
    }
    if (m_Skinning != nullptr)
    {
        DeleteWithLabel(m_Skinning, kMemParticles);
        m_Skinning = nullptr;
    }
}

namespace
{
    // The mesh's user list names the system; its shape module holds the cache.
    ShapeModule& ShapeOfReceiver(Object* receiver)
    {
        ParticleSystem& system = *static_cast<ParticleSystem*>(receiver);
        // Jobs are synced before either callback changes the cache, since an update job may still
        // be reading it.
        system.SyncJobs(false);
        return system.GetModules().shape;
    }
    void OnShapeMeshDeleted(Object* receiver, int, MessageData*)
    {
        // Drops the pointer without touching the mesh; the next preparation then looks the source
        // up afresh.
        ShapeOfReceiver(receiver).ClearCachedMesh();
    }
    void OnShapeMeshModified(Object* receiver, int, MessageData*)
    {
        ShapeOfReceiver(receiver).RebuildTriangleCache();
    }
}

// Registration is per type, not per system. Naming ParticleSystem as the receiver type is what
// makes the static_cast in ShapeOfReceiver valid.
void RegisterShapeMeshMessages()
{
    GetMessageHandler().RegisterMessageCallback(TypeOf<ParticleSystem>(), kOnDidModifyMeshDelete, &OnShapeMeshDeleted, TypeOf<Mesh>());
    GetMessageHandler().RegisterMessageCallback(TypeOf<ParticleSystem>(), kOnDidModifyMesh, &OnShapeMeshModified, nullptr);
}

// The row count must agree with the 20 given to VR_MODULE_PROPERTY_BINDINGS in the header.
// MemberAt reaches the fields nested inside radius and arc. Fields such as type, placementMode and
// the parameter modes have no row, so they cannot be addressed through this table.
const ModuleBindingRow<ShapeModule> ShapeModulePropertyBindings::kRows[20] = {
    BindFlag<ShapeModule>("ShapeModule.enabled", &ShapeModule::enabled),
    BindFloatAt<ShapeModule>("ShapeModule.radius.value", &MemberAt<&ShapeModule::radius, &MultiModeParameter::value>),
    BindFloatAt<ShapeModule>("ShapeModule.radius.spread", &MemberAt<&ShapeModule::radius, &MultiModeParameter::spread>),
    BindCurveAt<ShapeModule>("ShapeModule.radius.speed.scalar", &MemberAt<&ShapeModule::radius, &MultiModeParameter::speed>),
    BindFloat<ShapeModule>("ShapeModule.angle", &ShapeModule::angle),
    BindFloat<ShapeModule>("ShapeModule.length", &ShapeModule::length),
    BindFloat<ShapeModule>("ShapeModule.boxX", &ShapeModule::boxX),
    BindFloat<ShapeModule>("ShapeModule.boxY", &ShapeModule::boxY),
    BindFloat<ShapeModule>("ShapeModule.boxZ", &ShapeModule::boxZ),
    BindFloatAt<ShapeModule>("ShapeModule.arc.value", &MemberAt<&ShapeModule::arc, &MultiModeParameter::value>),
    BindFloatAt<ShapeModule>("ShapeModule.arc.spread", &MemberAt<&ShapeModule::arc, &MultiModeParameter::spread>),
    BindCurveAt<ShapeModule>("ShapeModule.arc.speed.scalar", &MemberAt<&ShapeModule::arc, &MultiModeParameter::speed>),
    BindInt<ShapeModule>("ShapeModule.m_MeshMaterialIndex", &ShapeModule::meshMaterialIndex),
    BindFloat<ShapeModule>("ShapeModule.m_MeshNormalOffset", &ShapeModule::meshNormalOffset),
    BindFloat<ShapeModule>("ShapeModule.m_MeshScale", &ShapeModule::meshScale),
    BindFlag<ShapeModule>("ShapeModule.alignToDirection", &ShapeModule::alignToDirection),
    BindFloat<ShapeModule>("ShapeModule.randomDirectionAmount", &ShapeModule::randomDirectionAmount),
    BindFloat<ShapeModule>("ShapeModule.sphericalDirectionAmount", &ShapeModule::sphericalDirectionAmount),
    BindFlag<ShapeModule>("ShapeModule.m_UseMeshMaterialIndex", &ShapeModule::useMeshMaterialIndex),
    BindFlag<ShapeModule>("ShapeModule.m_UseMeshColors", &ShapeModule::useMeshColors),
};
