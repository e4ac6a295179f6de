/*
 * Exercises the mesh script calls at two levels, the raw EngineCall functions and the managed
 * VororEngine::Mesh methods, and checks the effect on the native Mesh behind them. The fixture
 * builds a script mesh whose constructor creates the native one, so m_Script and m_Mesh are two
 * views of the same mesh. Refusals show up in two ways: logged errors, read through
 * ConsoleCapture, and script exceptions, turned into text by Raised.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "EngineCallWrappers.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Export/EngineCallRegistry.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "scripts/engine/EngineColor.h"
#include "scripts/engine/EngineMath.h"
#include "scripts/engine/EngineMeshes.h"
#include "tests/Runtime/Scripting/ScriptingHarness.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
// Returns the description of the script exception, or an empty string if nothing was raised. Other
// C++ exceptions pass through and fail the test.
std::string Raised(const std::function<void()>& scriptCode)
{
    try
    {
        scriptCode();
    }
    catch (const ScriptRuntime::ScriptThrow& thrown)
    {
        return ScriptRuntime::DescribeException(thrown.exception);
    }
    return "";
}

ScriptRuntime::Class* EngineClass(const char* name)
{
    return ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", name);
}

class MeshBindings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterScriptInternalCalls();
        StartScripting();
        ScriptRuntime::Class* meshClass = EngineClass("Mesh");
        ASSERT_NE(meshClass, nullptr);
        m_Script = ScriptRuntime::NewObject(meshClass);
        // NewObject leaves the script object unconstructed. Running its constructor creates the
        // native mesh, whose pointer can be read from the script object only after that.
        Managed()->Construct();
        m_Mesh = static_cast<Mesh*>(Scripting::GetCachedPtr(ScriptingObjectPtr(m_Script)));
        ASSERT_NE(m_Mesh, nullptr);
    }
    void TearDown() override
    {
        // The pointer is null if SetUp stopped at an assertion, since TearDown still runs then, or
        // if a test destroyed the mesh itself and cleared it.
        if (m_Mesh)
            DestroyObjectChecked(m_Mesh);
    }
    VororEngine::Mesh* Managed() const { return static_cast<VororEngine::Mesh*>(m_Script); }
    // The list starts empty; capacity only sizes the array behind it.
    ScriptRuntime::ListObject* ListOf(const char* element, int32_t capacity) const { return ScriptRuntime::NewList(EngineClass(element), capacity); }
    // Sets four positions and nothing else, so every other channel is missing and there are no
    // triangles until a test adds them.
    void AddQuad()
    {
        const Vector3f p[4] = { Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0) };
        m_Mesh->SetVertices(p, 4);
    }
    ScriptRuntime::Object* m_Script = nullptr;
    Mesh* m_Mesh = nullptr;
};

ScriptRuntime::ListObject* IndexList(std::initializer_list<int32_t> values)
{
    // The capacity of 16 exceeds the count in each use, so a call that took the array's length for
    // the count would read past the real indices.
    ScriptRuntime::ListObject* list = ScriptRuntime::NewList(ScriptRuntime::FindCorlibClass("System", "Int32"), 16);
    for (int32_t v : values)
        ScriptRuntime::ListAdd(list, &v);
    return list;
}
} // namespace

TEST_F(MeshBindings, ChannelsAndTrianglesThroughScriptArrays)
{
    EXPECT_TRUE(EngineCall::Mesh_get_canAccess(m_Script));
    ScriptRuntime::Array* positions = ScriptRuntime::NewArray(EngineClass("Vector3"), 4);
    const float p[12] = { 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0 };
    std::memcpy(ScriptRuntime::ArrayData(positions), p, sizeof(p));
    // Three components for each of 4 vertices match the 12 floats copied above.
    EngineCall::Mesh_SetArrayForChannelImpl(m_Script, kChannelVertex, 0, 3, positions, 4);
    EXPECT_EQ(m_Mesh->GetVertexCount(), 4u);
    EXPECT_TRUE(EngineCall::Mesh_HasChannel(m_Script, kChannelVertex));
    // A channel number below the range is answered with false, not with an error.
    EXPECT_FALSE(EngineCall::Mesh_HasChannel(m_Script, -1));

    ScriptRuntime::Array* back = EngineCall::Mesh_GetAllocArrayFromChannelImpl(m_Script, kChannelVertex, 0, 3);
    ASSERT_EQ(ScriptRuntime::GetArrayLength(back), 4);
    EXPECT_EQ(0, std::memcmp(ScriptRuntime::ArrayData(back), p, sizeof(p)));
    // Five components per vertex is refused with a null array, unlike the managed getters, which
    // give an empty one for a missing channel.
    EXPECT_EQ(EngineCall::Mesh_GetAllocArrayFromChannelImpl(m_Script, kChannelVertex, 0, 5), nullptr);

    ScriptRuntime::Array* triangles = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Int32"), 6);
    const int32_t t[6] = { 0, 1, 2, 0, 2, 3 };
    std::memcpy(ScriptRuntime::ArrayData(triangles), t, sizeof(t));
    // Starting from three submeshes makes the drop to one visible.
    m_Mesh->SetSubMeshCount(3, false);
    // At this level submesh -1 means the whole mesh: the triangles replace all submeshes by a
    // single one.
    EXPECT_TRUE(EngineCall::Mesh_SetTrianglesImpl(m_Script, -1, triangles, 6, true));
    EXPECT_EQ(EngineCall::Mesh_get_subMeshCount(m_Script), 1);
    ScriptRuntime::Array* indices = EngineCall::Mesh_GetIndicesImpl(m_Script, 0);
    ASSERT_EQ(ScriptRuntime::GetArrayLength(indices), 6);
    EXPECT_EQ(0, std::memcmp(ScriptRuntime::ArrayData(indices), t, sizeof(t)));

    // The unsupported dimension also makes a write do nothing, so the channel is still absent
    // afterwards.
    EngineCall::Mesh_SetArrayForChannelImpl(m_Script, kChannelTexCoord1, 0, 5, positions, 4);
    EXPECT_FALSE(m_Mesh->HasChannel(kChannelTexCoord1));
    EngineCall::Mesh_Clear(m_Script, false);
    EXPECT_EQ(m_Mesh->GetVertexCount(), 0u);
}

TEST_F(MeshBindings, AccessErrorsAndDestroyedMeshes)
{
    ConsoleCapture capture;
    // The access errors quote the mesh name, so it has to be set before they are compared.
    m_Mesh->SetName("rock");
    m_Mesh->SetIsReadable(false);
    EngineCall::Mesh_RecalculateBounds(m_Script);
    EXPECT_EQ(capture.Count("Not allowed to call RecalculateBounds() on mesh 'rock'"), 1u);
    EngineCall::Mesh_PrintErrorCantAccessMesh(m_Script, kChannelNormal);
    EXPECT_EQ(capture.Count(
                  "Not allowed to access normals on mesh 'rock' (isReadable is false; Read/Write must be enabled in import settings)"),
        1u);
    EngineCall::Mesh_PrintErrorCantAccessMeshForIndices(m_Script);
    EXPECT_EQ(capture.Count("Not allowed to access triangles/indices on mesh 'rock'"), 1u);
    EngineCall::Mesh_PrintErrorBadSubmeshIndexTriangles(m_Script);
    EXPECT_EQ(capture.Count("Failed getting triangles. Submesh index is out of bounds."), 1u);

    DestroyObjectChecked(m_Mesh);
    // Cleared so that TearDown does not destroy the mesh a second time. The script object lives on
    // without its native half, and calls through it must raise.
    m_Mesh = nullptr;
    EXPECT_EQ(Raised([&] { EngineCall::Mesh_get_subMeshCount(m_Script); }), "System.NullReferenceException: ");
    EXPECT_EQ(Raised([&] { EngineCall::Mesh_Clear(m_Script, true); }), "System.NullReferenceException: ");
}

TEST_F(MeshBindings, ListsGoInWithTheirCountNotTheirCapacity)
{
    ScriptRuntime::ListObject* vertices = ListOf("Vector3", 8);
    for (int i = 0; i < 3; ++i)
    {
        const VororEngine::Vector3 v{ float(i), 2, 3 };
        ScriptRuntime::ListAdd(vertices, &v);
    }
    // Confirms that the list has five unused slots, without which the count of 3 below would prove
    // nothing.
    ASSERT_EQ(ScriptRuntime::GetArrayLength(vertices->items), 8);
    Managed()->SetVertices(vertices);
    EXPECT_EQ(m_Mesh->GetVertexCount(), 3u);
    ScriptRuntime::Array* back = Managed()->get_vertices();
    ASSERT_EQ(ScriptRuntime::GetArrayLength(back), 3);
    // The x of each vertex is its index, so the last of the three reads 2.
    EXPECT_EQ(ScriptRuntime::ArrayAt<VororEngine::Vector3>(back, 2).x, 2.0f);

    ScriptRuntime::ListObject* colours = ListOf("Color32", 8);
    for (int i = 0; i < 3; ++i)
    {
        const VororEngine::Color32 c{ uint8_t(10 * i), 20, 30, 255 };
        ScriptRuntime::ListAdd(colours, &c);
    }
    Managed()->SetColors(colours);
    ScriptRuntime::Array* bytes = Managed()->get_colors32();
    ASSERT_EQ(ScriptRuntime::GetArrayLength(bytes), 3);
    // Red is 10 times the index, which gives 10 for the second colour.
    EXPECT_EQ(ScriptRuntime::ArrayAt<VororEngine::Color32>(bytes, 1).r, 10);
    EXPECT_EQ(ScriptRuntime::ArrayAt<VororEngine::Color32>(bytes, 1).a, 255);
    // A null list is written as nothing.
    Managed()->SetNormals(nullptr);
    EXPECT_EQ(m_Mesh->GetVertexCount(), 3u);
}

TEST_F(MeshBindings, UVIndicesOutsideZeroToThreeLogAndWriteNothing)
{
    AddQuad();
    ScriptRuntime::ListObject* uvs = ListOf("Vector2", 4);
    for (int i = 0; i < 4; ++i)
    {
        // The u values run 0, 0.25, 0.5, 0.75, so the last entry read back below is 0.75.
        const VororEngine::Vector2 uv{ 0.25f * float(i), 1 };
        ScriptRuntime::ListAdd(uvs, &uv);
    }
    for (int32_t index : { 4, -1 })
    {
        ConsoleCapture capture;
        Managed()->SetUVs(index, uvs);
        EXPECT_EQ(capture.Count("The uv index is invalid"), 1u) << index;
    }
    // All four UV channels are checked, so a bad index that was clamped or wrapped onto a valid
    // one would be caught.
    for (int channel = kChannelTexCoord0; channel <= kChannelTexCoord3; ++channel)
        EXPECT_FALSE(m_Mesh->HasChannel(channel)) << channel;
    Managed()->SetUVs(2, uvs);
    EXPECT_TRUE(m_Mesh->HasChannel(kChannelTexCoord2));
    // UV indices count from zero while the property names count from one: index 2 is read back as
    // uv3.
    ScriptRuntime::Array* back = Managed()->get_uv3();
    ASSERT_EQ(ScriptRuntime::GetArrayLength(back), 4);
    EXPECT_EQ(ScriptRuntime::ArrayAt<VororEngine::Vector2>(back, 3).x, 0.75f);
}

TEST_F(MeshBindings, AMissingChannelReadsEmptyAndAnUnreadableOneSaysWhich)
{
    AddQuad();
    m_Mesh->SetName("rock");
    {
        ConsoleCapture capture;
        ScriptRuntime::Array* uv3 = Managed()->get_uv3();
        ASSERT_NE(uv3, nullptr);
        EXPECT_EQ(ScriptRuntime::GetArrayLength(uv3), 0);
        // On a readable mesh a missing channel is no error: the getter returns an empty array, not
        // null, and logs nothing.
        EXPECT_EQ(capture.Get(), "");
    }
    m_Mesh->SetIsReadable(false);
    // The quad has no uv3, uv4 or colours, yet each read now logs an error, so readability is
    // checked before presence. The message names the channel, which is why get_colors32 reports
    // "colors".
    const struct
    {
        const char* channel;
        std::function<ScriptRuntime::Array*()> read;
    } cases[] = {
        { "uv3", [&] { return Managed()->get_uv3(); } },
        { "uv4", [&] { return Managed()->get_uv4(); } },
        { "vertices", [&] { return Managed()->get_vertices(); } },
        { "colors", [&] { return Managed()->get_colors32(); } },
    };
    for (const auto& c : cases)
    {
        ConsoleCapture capture;
        ScriptRuntime::Array* values = c.read();
        EXPECT_EQ(ScriptRuntime::GetArrayLength(values), 0) << c.channel;
        EXPECT_EQ(capture.Count(std::string("Not allowed to access ") + c.channel + " on mesh 'rock'"), 1u) << c.channel;
    }
    // Writes are dropped after the same error.
    ConsoleCapture capture;
    Managed()->set_vertices(ScriptRuntime::NewArray(EngineClass("Vector3"), 2));
    // The mesh keeps the quad's four vertices; had the write gone through, there would be two.
    EXPECT_EQ(m_Mesh->GetVertexCount(), 4u);
    EXPECT_EQ(capture.Count("Not allowed to access vertices on mesh 'rock'"), 1u);
    Managed()->set_triangles(nullptr);
    EXPECT_EQ(ScriptRuntime::GetArrayLength(Managed()->GetIndices(0)), 0);
    // One error comes from the triangle write, logged even though the array is null, and the other
    // from reading the indices back.
    EXPECT_EQ(capture.Count("Not allowed to access triangles/indices on mesh 'rock'"), 2u);
}

TEST_F(MeshBindings, TrianglesMakeOneSubmeshAndBadSubmeshesSayWhichError)
{
    AddQuad();
    m_Mesh->SetSubMeshCount(3, false);
    ScriptRuntime::Array* triangles = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Int32"), 3);
    for (int32_t i = 0; i < 3; ++i)
        ScriptRuntime::ArrayAt<int32_t>(triangles, i) = i;
    // Assigning the triangles property drops the three submeshes to one, like the raw call with
    // submesh -1.
    Managed()->set_triangles(triangles);
    EXPECT_EQ(Managed()->get_subMeshCount(), 1);

    Managed()->SetTriangles(IndexList({ 0, 2, 3 }), 0);
    ScriptRuntime::Array* indices = Managed()->GetIndices(0);
    ASSERT_EQ(ScriptRuntime::GetArrayLength(indices), 3);
    // The last index was 2 before and is 3 now, so the list has replaced the submesh's triangles.
    EXPECT_EQ(ScriptRuntime::ArrayAt<int32_t>(indices, 2), 3);

    const int32_t count = Managed()->get_subMeshCount();
    // One submesh is left, so these are 1, just past the end, and -1. The raw call takes -1 as the
    // whole mesh, so the managed method has to refuse it before it gets that far.
    for (int32_t bad : { count, -1 })
    {
        ConsoleCapture capture;
        Managed()->SetTriangles(IndexList({ 1, 2, 3 }), bad);
        EXPECT_EQ(capture.Count("Failed getting triangles. Submesh index is out of bounds."), 1u) << bad;
        EXPECT_EQ(ScriptRuntime::GetArrayLength(Managed()->GetIndices(bad)), 0) << bad;
        // The same bad index is reported as "triangles" by the setter and as "indices" by the
        // getter, so the two counts cannot be mixed up.
        EXPECT_EQ(capture.Count("Failed getting indices. Submesh index is out of bounds."), 1u) << bad;
    }
    // The refused lists begin with 1, so a first index of 0 shows that submesh 0 was not
    // overwritten.
    EXPECT_EQ(ScriptRuntime::ArrayAt<int32_t>(Managed()->GetIndices(0), 0), 0);
}

TEST_F(MeshBindings, BadChannelsAndUVIndicesRaiseBeforeTheMeshIsTouched)
{
    // A match of rfind at position 0 means the text starts with the exception type; the message
    // after it is left open.
    EXPECT_EQ(Raised([] { VororEngine::Mesh::DefaultDimensionForChannel(8); }).rfind("System.ArgumentException", 0), 0u);
    EXPECT_EQ(Raised([] { VororEngine::Mesh::DefaultDimensionForChannel(-1); }).rfind("System.ArgumentException", 0), 0u);
    EXPECT_EQ(Raised([] { VororEngine::Mesh::GetUVChannel(4); }).rfind("System.ArgumentException", 0), 0u);
    // UV index 3 is channel 6, so the UV channels start at 3, and channel 5 below is UV index 2
    // with two components.
    EXPECT_EQ(VororEngine::Mesh::GetUVChannel(3), 6);
    EXPECT_EQ(VororEngine::Mesh::DefaultDimensionForChannel(7), 4);
    EXPECT_EQ(VororEngine::Mesh::DefaultDimensionForChannel(5), 2);
}
