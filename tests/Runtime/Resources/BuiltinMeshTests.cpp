// The built-in meshes and the default material, read from the built-in
// resources file the build writes, as the player reads them.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "tests/Runtime/GameCode/PlayerTestSupport.h"

namespace
{
// Each test gets its own resource manager. The persistent manager behind it is shared by the whole
// process, so it is created in SetUp and destroyed in TearDown.
struct BuiltinMeshes : ::testing::Test
{
    BuiltinResourceManager manager;
    void SetUp() override
    {
        StartPlayerClasses();
        // The redirect must be in place before anything is loaded: it leads the library path to
        // the file in the build directory, so the tests read what the build wrote.
        CreatePersistentManager().AddPathRedirect("library/voror default resources", VR_BINARY_DIR "/data/voror default resources");
        manager.InitializeResources();
    }
    void TearDown() override
    {
        // The resources go first, while the persistent manager still exists.
        manager.DestroyAllResources();
        DestroyPersistentManager();
    }
    // The class is part of the request, since one name can stand for resources of several classes.
    Mesh* Load(const char* name) { return dynamic_object_cast<Mesh>(manager.GetResource(TypeRegistry::FindTypeByName("Mesh"), name)); }
};

// A point inside each closed shape (normals point away from it), or the one
// normal of a flat one.
struct Shape
{
    // A shape may be stored under two names, and each has to give the full geometry; null marks an
    // unused second name.
    const char* names[2];
    uint32_t vertices, triangles;
    // Left at zero for the icosahedron and the icosphere, whose bounds CheckShape does not
    // compare.
    Vector3f min, max;
    Vector3f inside;
    bool flat;
    Vector3f normal;
};

const float kIcoRadius = 1.2584086f; // the circumradius whose faces lie 1 from the centre
// Flat faces lie nearer the centre than their corners, so the corners sit slightly beyond 1 to
// keep the faces out of the unit sphere.
const float kIcosphereRadius = 1.0174f;

// The counts follow from the grids. The sphere has 24 by 16 quads and repeats its seam column, so
// 25 * 17 = 425 vertices; each quad gives two triangles, less one per column at each pole, so 768
// - 48 = 720. The plane has 11 * 11 = 121 vertices and 10 * 10 * 2 = 200 triangles. The pyramid's
// box starts at z 0, so the origin cannot lie strictly inside it and a point further in is given.
const Shape kShapes[] = {
    { { "Cube.fbx", nullptr }, 24, 12, { -0.5f, -0.5f, -0.5f }, { 0.5f, 0.5f, 0.5f }, {}, false, {} },
    { { "New-Sphere.fbx", "Sphere.fbx" }, 25 * 17, 24 * 16 * 2 - 2 * 24, { -0.5f, -0.5f, -0.5f }, { 0.5f, 0.5f, 0.5f }, {}, false, {} },
    { { "New-Capsule.fbx", "Capsule.fbx" }, 25 * 18, 24 * 17 * 2 - 2 * 24, { -0.5f, -1, -0.5f }, { 0.5f, 1, 0.5f }, {}, false, {} },
    { { "New-Cylinder.fbx", "Cylinder.fbx" }, 2 * 25 + 2 * 25, 48 + 2 * 24, { -0.5f, -1, -0.5f }, { 0.5f, 1, 0.5f }, {}, false, {} },
    { { "New-Plane.fbx", "Plane.fbx" }, 121, 200, { -5, 0, -5 }, { 5, 0, 5 }, {}, true, { 0, 1, 0 } },
    { { "Quad.fbx", nullptr }, 4, 2, { -0.5f, -0.5f, 0 }, { 0.5f, 0.5f, 0 }, {}, true, { 0, 0, -1 } },
    { { "icosahedron.fbx", nullptr }, 12, 20, {}, {}, {}, false, {} },
    { { "icosphere.fbx", nullptr }, 162, 320, {}, {}, {}, false, {} },
    { { "pyramid.fbx", nullptr }, 16, 6, { -1, -1, 0 }, { 1, 1, 1 }, { 0, 0, 0.75f }, false, {} },
};

void ExpectNear(const Vector3f& a, const Vector3f& b, float tolerance, const std::string& what)
{
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// A failed ASSERT returns from this function only, so the calling loop still checks the remaining
// names.
void CheckShape(const Mesh& mesh, const Shape& shape, const std::string& name)
{
    // The buffers below are sized from the table, so the count has to match before the mesh copies
    // into them.
    ASSERT_EQ(mesh.GetVertexCount(), shape.vertices) << name;
    std::vector<int32_t> indices;
    mesh.GetIndices(0, indices);
    ASSERT_EQ(indices.size(), size_t(shape.triangles) * 3) << name;
    std::vector<Vector3f> positions(shape.vertices);
    std::vector<float> normals(size_t(shape.vertices) * 3), uvs(size_t(shape.vertices) * 2), tangents(size_t(shape.vertices) * 4);
    mesh.GetVertices(positions.data());
    mesh.GetChannelAsFloats(kChannelNormal, 3, normals.data());
    mesh.GetChannelAsFloats(kChannelTexCoord0, 2, uvs.data());
    mesh.GetChannelAsFloats(kChannelTangent, 4, tangents.data());

    // The light volumes are measured by what they enclose: every face at least 1 from the centre.
    const bool volume = name == "icosahedron.fbx" || name == "icosphere.fbx";
    if (!volume)
    {
        const AABB& bounds = mesh.GetLocalAABB();
        ExpectNear(bounds.GetMin(), shape.min, 1e-4f, name + " bounds min");
        ExpectNear(bounds.GetMax(), shape.max, 1e-4f, name + " bounds max");
    }
    for (uint32_t i = 0; i < shape.vertices; ++i)
    {
        const Vector3f n(normals[i * 3], normals[i * 3 + 1], normals[i * 3 + 2]);
        const Vector3f t(tangents[i * 4], tangents[i * 4 + 1], tangents[i * 4 + 2]);
        ASSERT_NEAR(Magnitude(n), 1.0f, 1e-4f) << name << " normal " << i;
        ASSERT_NEAR(Magnitude(t), 1.0f, 1e-4f) << name << " tangent " << i;
        ASSERT_NEAR(Dot(n, t), 0.0f, 1e-4f) << name << " tangent " << i << " lies in the surface";
        // The fourth component only picks the side of the bitangent, so it must be exactly 1 or
        // -1.
        ASSERT_EQ(std::fabs(tangents[i * 4 + 3]), 1.0f) << name << " tangent sign " << i;
        ASSERT_TRUE(uvs[i * 2] >= 0.0f && uvs[i * 2] <= 1.0f && uvs[i * 2 + 1] >= 0.0f && uvs[i * 2 + 1] <= 1.0f) << name << " uv " << i;
        if (shape.flat)
        {
            ExpectNear(n, shape.normal, 1e-5f, name + " normal " + std::to_string(i));
        }
        else
        {
            // On the cube, a corner at (0.5, 0.5, 0.5) with normal (1, 0, 0) gives 0.5; the same
            // normal turned inwards would give -0.5.
            ASSERT_GT(Dot(n, positions[i] - shape.inside), 0.0f) << name << " normal " << i << " points outwards";
        }
        if (volume)
        {
            ASSERT_NEAR(Magnitude(positions[i]), name == "icosahedron.fbx" ? kIcoRadius : kIcosphereRadius, 1e-3f) << name;
        }
    }
    // Every triangle winds the same way: its face points along its vertices'
    // normals (clockwise seen from outside).
    for (size_t f = 0; f < indices.size(); f += 3)
    {
        const Vector3f& a = positions[size_t(indices[f])];
        const Vector3f& b = positions[size_t(indices[f + 1])];
        const Vector3f& c = positions[size_t(indices[f + 2])];
        Vector3f sum(0, 0, 0);
        for (int k = 0; k < 3; ++k)
        {
            const size_t v = size_t(indices[f + size_t(k)]);
            sum = sum + Vector3f(normals[v * 3], normals[v * 3 + 1], normals[v * 3 + 2]);
        }
        // The order of the corners decides the sign: (0, 0, 0), (0, 1, 0), (1, 0, 0) gives (0, 0,
        // -1), which is the quad's normal, and swapping two corners turns it round.
        const Vector3f face = Cross(b - a, c - a);
        // A triangle without area has no direction, so it is ruled out before the vector is
        // normalized.
        ASSERT_GT(Magnitude(face), 0.0f) << name << " triangle " << f / 3;
        // A cosine above 0.5 allows up to 60 degrees between the face and its averaged vertex
        // normals, which leaves room for smooth shading but not for a flipped triangle.
        ASSERT_GT(Dot(Normalize(face), Normalize(sum)), 0.5f) << name << " triangle " << f / 3;
        if (volume)
        {
            // The unit normal dotted with any corner is the distance of the face's plane from the
            // centre. For the icosahedron that is about 1.2584 * 0.7947 = 1, so only rounding is
            // forgiven.
            ASSERT_GE(std::fabs(Dot(Normalize(face), a)), 1.0f - 1e-4f) << name << " face " << f / 3 << " encloses the unit sphere";
        }
    }
}

TEST_F(BuiltinMeshes, EveryShapeLoadsWithItsGeometry)
{
    for (const Shape& shape : kShapes)
        for (const char* name : shape.names)
        {
            if (name == nullptr)
                continue;
            const Mesh* mesh = Load(name);
            ASSERT_NE(mesh, nullptr) << name;
            EXPECT_STREQ(mesh->GetName(), name);
            CheckShape(*mesh, shape, name);
        }
}

TEST_F(BuiltinMeshes, TheDefaultMaterialUsesStandard)
{
    const Material* material = dynamic_object_cast<Material>(manager.GetResource(TypeRegistry::FindTypeByName("Material"), "Default-Material"));
    ASSERT_NE(material, nullptr);
    const Shader* shader = material->GetShader();
    // The shader is reached through the material, so the reference stored in the material has to
    // resolve too.
    ASSERT_NE(shader, nullptr);
    EXPECT_STREQ(shader->GetName(), "Standard");
}
} // namespace
