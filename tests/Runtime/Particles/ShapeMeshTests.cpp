// The shape module on meshes: the source cache (records per used submesh,
// strips, checks that empty it, a replaced renderer mesh, the mesh messages)
// and emission on vertices, edges and triangles with scale, offset, colours
// and a skinned pose.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Particles/Modules/ShapeModule.h"
#include "Runtime/Particles/ParticleStorage.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModuleSet.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/Skinned/SkinnedMeshRenderer.h"
#include "Runtime/ShaderNames/FastPropertyName.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "tests/Runtime/BaseClasses/ObjectModelStartup.h"

// The array below takes the address of each registrar, which makes the linker bring in the object
// files that define those classes. Nothing reads it, so the attribute stops the compiler from
// dropping it.
extern ModuleClassRegistrar gMeshClass;
extern ModuleClassRegistrar gRendererClasses;
extern ModuleClassRegistrar gShaderObjectClasses;
[[gnu::used]] static ModuleClassRegistrar* const kShapeMeshRegistrars[] = {&gParticleSystemClasses, &gMeshClass, &gRendererClasses,
                                                                            &gSkinnedMeshRendererClass, &gShaderObjectClasses};

namespace
{
using Triangle = std::array<uint32_t, 3>;

// What NewMesh needs to build a mesh. Empty normals leave the mesh without a normal channel.
struct MeshSpec
{
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    std::vector<std::vector<uint32_t>> submeshes;
    std::vector<int> topology; // per submesh; triangles when missing
};

// Owns every object the tests create. TearDown destroys them in the order they were added, so an
// object a test destroys itself must be taken out of m_Objects first.
class ShapeMeshTest : public testing::Test
{
protected:
    void SetUp() override { StartObjectModel(); }
    void TearDown() override
    {
        for (Object* o : m_Objects)
            DestroyObjectChecked(o);
    }

    Mesh& NewMesh(const MeshSpec& spec)
    {
        Mesh* m = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        // Recorded before anything else can fail, so the mesh is destroyed even if the calls below
        // report errors.
        m_Objects.push_back(m);
        m->SetVertices(spec.positions.data(), uint32_t(spec.positions.size()));
        if (!spec.normals.empty())
            m->SetNormals(spec.normals.data(), uint32_t(spec.normals.size()));
        // The submesh slots have to exist before the loop gives each one its indices.
        m->SetSubMeshCount(uint32_t(spec.submeshes.size()), false);
        for (size_t s = 0; s < spec.submeshes.size(); ++s)
        {
            const int topology = s < spec.topology.size() ? spec.topology[s] : kPrimitiveTriangles;
            // EXPECT and not ASSERT, because this method returns a value and ASSERT can only be
            // used where the return type is void.
            EXPECT_TRUE(m->SetIndices(spec.submeshes[s].data(), uint32_t(spec.submeshes[s].size()), uint32_t(s), topology, 0));
        }
        return *m;
    }

    // Two triangles in the z = 0 plane facing +z: the first with 99 % of the area.
    Mesh& BigAndSmall()
    {
        MeshSpec spec;
        // The areas are 1 × 198 / 2 = 99 and 1 × 2 / 2 = 1. The triangles are far apart in x, so x
        // < 5 is enough to tell which one a point came from.
        spec.positions = {{0, 0, 0}, {1, 0, 0}, {0, 198, 0}, {10, 0, 0}, {11, 0, 0}, {10, 2, 0}};
        spec.normals.assign(6, Vector3f(0, 0, 1));
        spec.submeshes = {{0, 1, 2, 3, 4, 5}};
        return NewMesh(spec);
    }

    // A module on mesh `m` with its data held, as before a particle update.
    void UseMesh(ShapeModule& shape, Mesh& m, int placement)
    {
        shape.type = kShapeMeshSource;
        shape.placementMode = placement;
        shape.mesh.instanceID = m.GetInstanceID();
        // Runs after the type, placement and mesh are set, since those fields say what to resolve.
        // The data that the next call holds stays held until ReleaseMeshData, which Emit calls at
        // its end.
        shape.ResolveMeshSource();
        shape.PrepareMeshForUpdate();
    }

    // Gives n particles a known start, lets the shape place them and then releases the mesh data,
    // so each call needs a fresh PrepareMeshForUpdate before it. A storage can be used again, as
    // everything the tests read is reset here.
    void Emit(ShapeModule& shape, ParticleStorage& s, size_t n, ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255))
    {
        // Capacity is rounded up to a multiple of 32, so 8 particles reserve 32 and 10000 reserve
        // 10016.
        ASSERT_TRUE(s.Reserve((n + 31) / 32 * 32));
        ASSERT_TRUE(s.Resize(n));
        for (size_t i = 0; i < n; ++i)
        {
            // The particles start at the origin, so one the shape does not place is still found
            // there.
            for (int a = 0; a < 3; ++a)
                s.position[a][i] = s.velocity[a][i] = 0.0f;
            // A unit velocity along +z gives the shape a speed to turn along the normal.
            s.velocity[2][i] = 1.0f;
            s.color[i] = color;
        }
        Matrix4x4f identity;
        identity.SetIdentity();
        // With an identity matrix and unit scale the positions come out in the mesh's own space
        // and can be compared with its vertices directly.
        shape.EmitParticles(s, {}, identity, Vector3f(1, 1, 1), 0, true, uint32_t(n));
        shape.ReleaseMeshData();
    }

    std::vector<Object*> m_Objects;
};

Vector3f At(const ParticleStorage& s, size_t i)
{
    return Vector3f(s.position[0][i], s.position[1][i], s.position[2][i]);
}

// Barycentric weights of p in triangle (a, b, c) of the z = 0 plane.
std::array<float, 3> Barycentric(const Vector3f& p, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    // d is twice the signed area, so the triangle must not be degenerate. The weights add up to 1,
    // and a negative one means p lies outside. For (0.5, 0) in the large triangle d is 198 and the
    // weights are 0.5, 0.5 and 0: the middle of edge 0→1.
    const float d = (b.y - c.y) * (a.x - c.x) + (c.x - b.x) * (a.y - c.y);
    const float u = ((b.y - c.y) * (p.x - c.x) + (c.x - b.x) * (p.y - c.y)) / d;
    const float v = ((c.y - a.y) * (p.x - c.x) + (a.x - c.x) * (p.y - c.y)) / d;
    return {u, v, 1 - u - v};
}

TEST_F(ShapeMeshTest, CacheHoldsOneRecordPerTriangleOfTheUsedSubmeshes)
{
    MeshSpec spec;
    spec.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, 0, 0}};
    // Two, three and one triangles. All have area 0.5 except (0, 4, 2), whose area is 1, so it
    // must come first in the cache.
    spec.submeshes = {{0, 1, 2, 0, 1, 3}, {0, 1, 2, 0, 2, 3, 0, 4, 2}, {0, 1, 2}};
    Mesh& m = NewMesh(spec);
    ShapeModule shape;
    shape.useMeshColors = false;
    UseMesh(shape, m, kPlaceOnTriangles);
    // The cached records outlive the held mesh data, so they can be read after the release.
    shape.ReleaseMeshData();
    ASSERT_EQ(shape.GetTriangles().size(), 6u);
    EXPECT_EQ(shape.GetSubMeshColors().size(), 3u);
    std::vector<int> perColor(3, 0);
    float sum = 0;
    for (size_t i = 0; i < shape.GetTriangles().size(); ++i)
    {
        const MeshTriangleRecord& t = shape.GetTriangles()[i];
        // The colour index of a record is the submesh its triangle came from, hence the counts 2,
        // 3, 1 below.
        ++perColor[t.colorIndex];
        sum += t.area;
        // The first record is compared with itself, which spares the loop a special case.
        EXPECT_GE(shape.GetTriangles()[i > 0 ? i - 1 : 0].area, t.area) << "largest first";
    }
    EXPECT_EQ(perColor, (std::vector<int>{2, 3, 1}));
    EXPECT_FLOAT_EQ(shape.GetTotalArea(), sum);
    EXPECT_FLOAT_EQ(shape.GetTriangles()[0].area, 1.0f) << "the triangle with legs 2 and 1";
    for (const ColorRGBA32& c : shape.GetSubMeshColors())
        EXPECT_EQ(c, ColorRGBA32(255, 255, 255, 255));

    // An index outside the mesh is pulled to the nearest submesh: 7 becomes 2, the last of three,
    // and −4 becomes 0.
    shape.meshMaterialIndex = 7;
    shape.CheckConsistency();
    EXPECT_EQ(shape.meshMaterialIndex, 2);
    shape.meshMaterialIndex = -4;
    shape.CheckConsistency();
    EXPECT_EQ(shape.meshMaterialIndex, 0);

    shape.useMeshMaterialIndex = true;
    shape.meshMaterialIndex = 1;
    // The fields were written directly, so the cache has to be told to take the single submesh
    // into account.
    shape.RebuildTriangleCache();
    ASSERT_EQ(shape.GetTriangles().size(), 3u);
    EXPECT_EQ(shape.GetSubMeshColors().size(), 1u);
    for (const MeshTriangleRecord& t : shape.GetTriangles())
        EXPECT_EQ(t.colorIndex, 0);
}

TEST_F(ShapeMeshTest, StripsAndAreas)
{
    MeshSpec spec;
    spec.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    // Four strip indices make two triangles, (0, 1, 2) and (1, 2, 3), and the list adds one more.
    // Each has area 0.5, which gives the total of 1.5.
    spec.submeshes = {{0, 1, 2, 3}, {0, 1, 2}};
    spec.topology = {kPrimitiveTriangleStrip, kPrimitiveTriangles};
    Mesh& m = NewMesh(spec);
    ShapeModule shape;
    UseMesh(shape, m, kPlaceOnTriangles);
    shape.ReleaseMeshData();
    ASSERT_EQ(shape.GetTriangles().size(), 3u);
    for (const MeshTriangleRecord& t : shape.GetTriangles())
        EXPECT_FLOAT_EQ(t.area, 0.5f);
    EXPECT_FLOAT_EQ(shape.GetTotalArea(), 1.5f);
}

TEST_F(ShapeMeshTest, MeshesEmissionCannotReadLeaveTheCacheEmpty)
{
    struct Case
    {
        const char* what;
        int topology;
        // Spoils a mesh that was built correctly. Null where the topology alone is the reason to
        // refuse it.
        void (*damage)(Mesh&);
    };
    const Case cases[] = {
        {"a lines submesh", kPrimitiveLines, nullptr},
        {"an index past the vertices", kPrimitiveTriangles, [](Mesh& m) { m.GetWritableSharedMeshData().GetIndices()[2] = 99; }},
        {"no position channel", kPrimitiveTriangles, [](Mesh& m) { m.RemoveChannel(kChannelVertex); }},
        {"a bone index past the poses", kPrimitiveTriangles,
            [](Mesh& m) {
                SharedMeshData& d = m.GetWritableSharedMeshData();
                d.m_BindPose.assign(1, Matrix4x4f());
                // The bad index 5 is in a slot with weight 0, and one pose exists. The mesh is
                // refused all the same: indices are checked whatever their weight.
                d.m_Skin.assign(m.GetVertexCount(), BoneInfluence{{1, 0, 0, 0}, {0, 0, 0, 5}});
            }},
    };
    for (const Case& c : cases)
    {
        MeshSpec spec;
        spec.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
        // Six indices fit both triangles and lines, so SetIndices accepts them in every case and
        // the refusal comes from the shape.
        spec.submeshes = {{0, 1, 2, 1, 3, 2}};
        spec.topology = {c.topology};
        Mesh& m = NewMesh(spec);
        // The damage is done before the shape first sees the mesh, so no earlier good cache can
        // hide it.
        if (c.damage)
            c.damage(m);
        ShapeModule shape;
        UseMesh(shape, m, kPlaceOnTriangles);
        EXPECT_EQ(shape.GetCachedMesh(), nullptr) << c.what;
        EXPECT_TRUE(shape.GetTriangles().empty()) << c.what;
        EXPECT_EQ(shape.GetTotalArea(), 0.0f) << c.what;
        ParticleStorage s;
        // Emitting from an empty cache must leave the particles as the helper set them.
        Emit(shape, s, 8);
        EXPECT_EQ(At(s, 0), Vector3f(0, 0, 0)) << c.what << ": no mesh emission";
    }
}

TEST_F(ShapeMeshTest, TrianglesByAreaVerticesAndEdgesEvenly)
{
    Mesh& m = BigAndSmall();
    const Vector3f corners[2][3] = {{{0, 0, 0}, {1, 0, 0}, {0, 198, 0}}, {{10, 0, 0}, {11, 0, 0}, {10, 2, 0}}};
    const size_t n = 10000;

    ShapeModule triangles;
    UseMesh(triangles, m, kPlaceOnTriangles);
    ParticleStorage s;
    Emit(triangles, s, n);
    size_t inBig = 0, outside = 0;
    for (size_t i = 0; i < n; ++i)
    {
        const Vector3f p = At(s, i);
        // Picks the triangle whose corners the point is checked against. No point of the large one
        // lies beyond x = 1.
        const int t = p.x < 5 ? 0 : 1;
        inBig += t == 0;
        const std::array<float, 3> b = Barycentric(p, corners[t][0], corners[t][1], corners[t][2]);
        // The weights get a small tolerance for rounding. z is compared exactly, as every corner
        // has z = 0.
        outside += b[0] < -1e-4f || b[1] < -1e-4f || b[2] < -1e-4f || p.z != 0;
        EXPECT_NEAR(s.velocity[2][i], 1.0f, 1e-5f) << "along the normal";
    }
    // Placement on triangles goes by area: 99 of 100 parts belong to the large one.
    EXPECT_NEAR(double(inBig) / n, 0.99, 0.01);
    EXPECT_EQ(outside, 0u);

    ShapeModule vertices;
    UseMesh(vertices, m, kPlaceOnVertices);
    Emit(vertices, s, n);
    size_t big = 0, notAVertex = 0;
    for (size_t i = 0; i < n; ++i)
    {
        const Vector3f p = At(s, i);
        big += p.x < 5;
        bool found = false;
        for (const auto& t : corners)
            for (const Vector3f& c : t)
                found |= p == c;
        // Compared without tolerance, since a particle placed on a vertex must have exactly its
        // position.
        notAVertex += !found;
    }
    // Both triangles have three vertices, so choosing by area would give 0.99 here and not 0.5.
    EXPECT_NEAR(double(big) / n, 0.5, 0.03) << "each triangle equally often";
    EXPECT_EQ(notAVertex, 0u);

    ShapeModule edges;
    UseMesh(edges, m, kPlaceOnEdges);
    Emit(edges, s, n);
    size_t perEdge[3] = {0, 0, 0}, bigCount = 0;
    for (size_t i = 0; i < n; ++i)
    {
        const Vector3f p = At(s, i);
        // Only the large triangle is counted, as its edges differ most in length: 1 against about
        // 198.
        if (p.x >= 5)
            continue;
        ++bigCount;
        const std::array<float, 3> b = Barycentric(p, corners[0][0], corners[0][1], corners[0][2]);
        // On edge 0→1 corner 2's weight is 0, on 1→2 corner 0's, on 2→0 corner 1's.
        const int edge = std::fabs(b[2]) < 1e-4f ? 0 : std::fabs(b[0]) < 1e-4f ? 1 : 2;
        EXPECT_TRUE(std::fabs(b[0]) < 1e-4f || std::fabs(b[1]) < 1e-4f || std::fabs(b[2]) < 1e-4f) << "on an edge";
        ++perEdge[edge];
    }
    for (size_t e : perEdge)
        EXPECT_NEAR(double(e) / bigCount, 1.0 / 3, 0.03) << "whatever the edge's length";
}

TEST_F(ShapeMeshTest, ScaleOffsetAndColours)
{
    MeshSpec spec;
    // Every vertex lies at distance 1 on an axis and its normal points the same way, so the sum of
    // the coordinates is the same whichever vertex is picked: 2 × 1 + 0.5 = 2.5. Were the offset
    // scaled too, it would be 3.
    spec.positions = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    spec.normals = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    spec.submeshes = {{0, 1, 2}};
    Mesh& m = NewMesh(spec);
    // Four bytes for each of the three vertices, all full, so multiplying by them leaves the
    // particle's own colour of 128 as it was.
    const uint8_t full[12] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    m.SetColors32(full, 3);
    ShapeModule shape;
    shape.meshNormalOffset = 0.5f;
    shape.meshScale = 2.0f;
    UseMesh(shape, m, kPlaceOnVertices);
    ParticleStorage s;
    Emit(shape, s, 64, ColorRGBA32(128, 128, 128, 128));
    for (size_t i = 0; i < 64; ++i)
    {
        const Vector3f p = At(s, i);
        EXPECT_FLOAT_EQ(p.x + p.y + p.z, 2.5f) << "2 × the vertex plus half its normal";
        EXPECT_EQ(s.color[i], ColorRGBA32(128, 128, 128, 128));
    }

    // Float colours are clamped and rounded to bytes: 1.2 becomes 255, 0.5 becomes 128 and −0.1
    // becomes 0.
    const float floats[12] = {1.2f, 0.5f, -0.1f, 1, 1.2f, 0.5f, -0.1f, 1, 1.2f, 0.5f, -0.1f, 1};
    m.SetColors(floats, 3);
    for (int placement : {kPlaceOnVertices, kPlaceOnTriangles})
    {
        // Needed in every round, both to pick up the new colours and because Emit released the
        // data of the round before.
        UseMesh(shape, m, placement);
        Emit(shape, s, 16);
        for (size_t i = 0; i < 16; ++i)
        {
            if (placement == kPlaceOnVertices)
                EXPECT_EQ(s.color[i], ColorRGBA32(255, 128, 0, 255));
            else
                EXPECT_LE(std::abs(int(s.color[i].g) - 128), 2) << "weighted corners of one colour";
        }
    }

    shape.useMeshColors = false;
    UseMesh(shape, m, kPlaceOnVertices);
    // The mesh still has its colour channel, so an unchanged start colour shows that the switch,
    // not a lack of data, decides.
    Emit(shape, s, 16, ColorRGBA32(10, 20, 30, 40));
    EXPECT_EQ(s.color[0], ColorRGBA32(10, 20, 30, 40)) << "mesh colours off";
}

TEST_F(ShapeMeshTest, AReplacedRendererMeshIsRebuiltAtTheNextUpdate)
{
    Mesh& a = BigAndSmall();
    MeshSpec spec;
    spec.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    spec.submeshes = {{0, 1, 2}};
    Mesh& b = NewMesh(spec);
    GameObject& go = CreateGameObject("source", "Transform", "MeshFilter", "MeshRenderer", nullptr);
    m_Objects.push_back(&go);
    MeshRenderer& renderer = *go.QueryComponent<MeshRenderer>();
    renderer.SetSharedMesh(a.GetInstanceID());
    ShapeModule shape;
    shape.type = kShapeMeshRendererSource;
    // The shape refers to the renderer and not to a mesh, so the mesh can change without any field
    // of the shape changing.
    shape.meshRenderer.instanceID = renderer.GetInstanceID();
    // Called without ResolveMeshSource before it: preparing finds the renderer's mesh and builds
    // the cache by itself.
    shape.PrepareMeshForUpdate();
    EXPECT_EQ(shape.GetCachedMesh(), &a);
    EXPECT_EQ(shape.GetTriangles().size(), 2u);
    shape.ReleaseMeshData();
    // Nothing tells the shape of the swap here. The next prepare has to compare the renderer's
    // mesh with the cached one.
    renderer.SetSharedMesh(b.GetInstanceID());
    shape.PrepareMeshForUpdate();
    EXPECT_EQ(shape.GetCachedMesh(), &b);
    EXPECT_EQ(shape.GetTriangles().size(), 1u);
    // Each prepare holds the mesh data until it is released, so the two calls must come in pairs.
    EXPECT_TRUE(shape.HoldsMeshData());
    shape.ReleaseMeshData();
    EXPECT_FALSE(shape.HoldsMeshData());
}

TEST_F(ShapeMeshTest, RendererMaterialsTintTheirSubmeshes)
{
    MeshSpec spec;
    spec.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // Four submeshes on the same triangle, so they have equal areas and differ only in the
    // material slot they use.
    spec.submeshes = {{0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}};
    Mesh& m = NewMesh(spec);
    GameObject& go = CreateGameObject("source", "Transform", "MeshFilter", "MeshRenderer", nullptr);
    m_Objects.push_back(&go);
    MeshRenderer& renderer = *go.QueryComponent<MeshRenderer>();
    renderer.SetSharedMesh(m.GetInstanceID());
    // Slot 0 has "_Color", 1 "_TintColor", 2 neither; submesh 3 has no slot.
    const float red[4] = {1, 0, 0, 1}, blue[4] = {0, 0, 1, 0.5f};
    // One slot fewer than there are submeshes. The last submesh has no material to ask and must
    // stay white.
    renderer.SetMaterialCount(3);
    for (int slot = 0; slot < 3; ++slot)
    {
        Material* material = static_cast<Material*>(Object::Produce(TypeOf<Material>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(material);
        if (slot == 0)
            material->SetColor(FastPropertyName::IdOfName("_Color"), red);
        if (slot == 1)
            material->SetColor(FastPropertyName::IdOfName("_TintColor"), blue);
        renderer.SetSharedMaterial(material->GetInstanceID(), slot);
    }
    ShapeModule shape;
    shape.type = kShapeMeshRendererSource;
    shape.meshRenderer.instanceID = renderer.GetInstanceID();
    shape.PrepareMeshForUpdate();
    // An alpha of 0.5 is 127.5 as a byte value and rounds up to 128.
    const std::vector<ColorRGBA32> expected = {
        ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 0, 255, 128), ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 255)};
    ASSERT_EQ(shape.GetSubMeshColors().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(shape.GetSubMeshColors()[i], expected[i]) << i;
    // Without a colour channel the particles take their triangle's submesh colour.
    ParticleStorage s;
    Emit(shape, s, 64);
    for (size_t i = 0; i < 64; ++i)
    {
        bool listed = false;
        for (const ColorRGBA32& c : expected)
            listed |= s.color[i] == c;
        EXPECT_TRUE(listed) << i;
    }

    shape.useMeshColors = false;
    // The submesh colours are part of the cache, so changing the switch shows only after a
    // rebuild.
    shape.RebuildTriangleCache();
    shape.PrepareMeshForUpdate();
    for (const ColorRGBA32& c : shape.GetSubMeshColors())
        EXPECT_EQ(c, ColorRGBA32(255, 255, 255, 255)) << "materials not consulted";
    shape.ReleaseMeshData();
}

TEST_F(ShapeMeshTest, ASkinnedSourceFollowsTheCurrentPose)
{
    // Every vertex on one bone, bound where the bone starts.
    Mesh& m = BigAndSmall();
    std::vector<BoneInfluence>& skin = m.GetSkinForWriting();
    // Full weight on bone 0 for every vertex. With the identity bind pose below, a vertex's
    // skinned position is its own position moved by the bone.
    skin.assign(m.GetVertexCount(), BoneInfluence{{1, 0, 0, 0}, {0, 0, 0, 0}});
    m.GetBindPoseForWriting().assign(1, Matrix4x4f().SetIdentity());
    m.SetBoneNameHashes({1});
    GameObject& bone = CreateGameObject("bone", "Transform", nullptr);
    GameObject& go = CreateGameObject("skinned", "Transform", "SkinnedMeshRenderer", nullptr);
    // The renderer's object is added before the bone, so TearDown destroys the user before what it
    // uses.
    m_Objects.push_back(&go);
    m_Objects.push_back(&bone);
    SkinnedMeshRenderer& renderer = *go.QueryComponent<SkinnedMeshRenderer>();
    renderer.SetMesh(m.GetInstanceID());
    renderer.SetBones({PPtr<Transform>(bone.GetTransformPtr())});
    ShapeModule shape;
    shape.type = kShapeSkinnedMeshRendererSource;
    shape.placementMode = kPlaceOnTriangles;
    shape.skinnedMeshRenderer.instanceID = renderer.GetInstanceID();
    // Two poses in a row on the same shape: the second would fail if the skinned positions of the
    // first were kept.
    for (const Vector3f& move : {Vector3f(0, 0, 5), Vector3f(0, 0, -3)})
    {
        bone.GetTransformPtr()->SetPosition(move);
        // Must follow the move, because the pose is read when the data is prepared.
        shape.PrepareMeshForUpdate();
        ASSERT_EQ(shape.GetCachedMesh(), &m);
        ParticleStorage s;
        Emit(shape, s, 32);
        for (size_t i = 0; i < 32; ++i)
            EXPECT_FLOAT_EQ(s.position[2][i], move.z) << "every point moved with the bone";
        shape.ReleaseMeshData();
    }
}

TEST_F(ShapeMeshTest, TheSystemHearsOfAnEditedOrDeletedMesh)
{
    Mesh& m = BigAndSmall();
    GameObject& go = CreateGameObject("particles", "Transform", "ParticleSystem", nullptr);
    m_Objects.push_back(&go);
    ParticleSystem& system = *go.QueryComponent<ParticleSystem>();
    // The shape is the system's own and not a local one, because the mesh messages reach it
    // through the system.
    ShapeModule& shape = system.GetModules().shape;
    shape.type = kShapeMeshSource;
    shape.mesh.instanceID = m.GetInstanceID();
    // Waking the system builds the cache, so no prepare is needed before the counts are read.
    system.Awake(1);
    ASSERT_EQ(shape.GetCachedMesh(), &m);
    ASSERT_EQ(shape.GetTriangles().size(), 2u);

    const uint32_t one[3] = {0, 1, 2};
    // Replaces the six indices by three. The count is read right after, without a prepare, so the
    // message alone must have caused the rebuild.
    m.SetIndices(one, 3, 0, kPrimitiveTriangles, 0);
    EXPECT_EQ(shape.GetTriangles().size(), 1u) << "rebuilt on the edit";

    // The mesh was the first object created and so sits at the front. Left in the list, it would
    // be destroyed a second time by TearDown.
    m_Objects.erase(m_Objects.begin());
    DestroyObjectChecked(&m);
    EXPECT_EQ(shape.GetCachedMesh(), nullptr) << "forgotten on deletion";
    // The shape still has the deleted mesh's instance ID. Preparing with it must find nothing and
    // hold nothing.
    shape.PrepareMeshForUpdate();
    EXPECT_FALSE(shape.HoldsMeshData());
}

TEST_F(ShapeMeshTest, ARendererSourceEmitsWhereTheRendererIs)
{
    Mesh& m = BigAndSmall();
    GameObject& source = CreateGameObject("source", "Transform", "MeshFilter", "MeshRenderer", nullptr);
    m_Objects.push_back(&source);
    // Only the source is moved. The system stays at the origin, so the two possible places of
    // emission are 100 apart.
    source.GetTransformPtr()->SetPosition(Vector3f(100, 0, 0));
    MeshRenderer& renderer = *source.QueryComponent<MeshRenderer>();
    renderer.SetSharedMesh(m.GetInstanceID());
    GameObject& go = CreateGameObject("particles", "Transform", "ParticleSystem", nullptr);
    m_Objects.push_back(&go);
    ParticleSystem& system = *go.QueryComponent<ParticleSystem>();
    // Stopped while it is set up, so that Play starts it with all the settings below in place.
    system.Stop(true);
    // In world space the stored positions include the renderer's own translation and can be
    // checked without a conversion.
    system.GetMainSettings().moveWithTransform = kSimulationSpaceWorld;
    ParticleSystemModuleSet& modules = system.GetModules();
    // Without speed the particles stay where they were born, so the positions after the step are
    // those of emission.
    modules.initial.startSpeed.Reset(kMinMaxCurveScalar, 0.0f);
    modules.emission.rateOverTime.Reset(kMinMaxCurveScalar, 1000.0f);
    modules.shape.type = kShapeMeshRendererSource;
    modules.shape.placementMode = kPlaceOnVertices;
    modules.shape.meshRenderer.instanceID = renderer.GetInstanceID();
    system.Play(false);
    // 1000 per second for 0.02 s is about 20 particles, well above the 5 asked for below. That
    // check also keeps the loop from passing with nothing to look at.
    system.UpdateNow(0, 0, 0.02f);
    ASSERT_GT(system.GetParticleCount(), 5u);
    const ParticleStorage& p = system.GetParticles();
    for (size_t i = 0; i < system.GetParticleCount(); ++i)
        EXPECT_GE(p.position[0][i], 100.0f - 1e-3f) << "on the renderer's mesh, not at the system";
    // The update prepares and releases the mesh by itself, unlike the tests above that call the
    // shape directly.
    EXPECT_FALSE(modules.shape.HoldsMeshData()) << "released after the update";
}
}
