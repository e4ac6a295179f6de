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
#include "tests/Runtime/Scripting/ScriptingHarness.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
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
        ScriptRuntime::Class* objectClass = EngineClass("Object");
        ASSERT_NE(objectClass, nullptr);
        m_Script = ScriptRuntime::NewObject(objectClass);
        EngineCall::Mesh_Internal_Create(m_Script);
        m_Mesh = static_cast<Mesh*>(Scripting::GetCachedPtr(ScriptingObjectPtr(m_Script)));
        ASSERT_NE(m_Mesh, nullptr);
    }
    void TearDown() override
    {
        if (m_Mesh)
            DestroyObjectChecked(m_Mesh);
    }
    ScriptRuntime::Object* m_Script = nullptr;
    Mesh* m_Mesh = nullptr;
};
} // namespace

TEST_F(MeshBindings, ChannelsAndTrianglesThroughScriptArrays)
{
    EXPECT_TRUE(EngineCall::Mesh_get_canAccess(m_Script));
    ScriptRuntime::Array* positions = ScriptRuntime::NewArray(EngineClass("Vector3"), 4);
    const float p[12] = { 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0 };
    std::memcpy(ScriptRuntime::ArrayData(positions), p, sizeof(p));
    EngineCall::Mesh_SetArrayForChannelImpl(m_Script, kChannelVertex, 0, 3, positions, 4);
    EXPECT_EQ(m_Mesh->GetVertexCount(), 4u);
    EXPECT_TRUE(EngineCall::Mesh_HasChannel(m_Script, kChannelVertex));
    EXPECT_FALSE(EngineCall::Mesh_HasChannel(m_Script, -1));

    ScriptRuntime::Array* back = EngineCall::Mesh_GetAllocArrayFromChannelImpl(m_Script, kChannelVertex, 0, 3);
    ASSERT_EQ(ScriptRuntime::GetArrayLength(back), 4);
    EXPECT_EQ(0, std::memcmp(ScriptRuntime::ArrayData(back), p, sizeof(p)));
    EXPECT_EQ(EngineCall::Mesh_GetAllocArrayFromChannelImpl(m_Script, kChannelVertex, 0, 5), nullptr);

    ScriptRuntime::Array* triangles = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Int32"), 6);
    const int32_t t[6] = { 0, 1, 2, 0, 2, 3 };
    std::memcpy(ScriptRuntime::ArrayData(triangles), t, sizeof(t));
    m_Mesh->SetSubMeshCount(3, false);
    EXPECT_TRUE(EngineCall::Mesh_SetTrianglesImpl(m_Script, -1, triangles, 6, true));
    EXPECT_EQ(EngineCall::Mesh_get_subMeshCount(m_Script), 1);
    ScriptRuntime::Array* indices = EngineCall::Mesh_GetIndicesImpl(m_Script, 0);
    ASSERT_EQ(ScriptRuntime::GetArrayLength(indices), 6);
    EXPECT_EQ(0, std::memcmp(ScriptRuntime::ArrayData(indices), t, sizeof(t)));

    EngineCall::Mesh_SetArrayForChannelImpl(m_Script, kChannelTexCoord1, 0, 5, positions, 4);
    EXPECT_FALSE(m_Mesh->HasChannel(kChannelTexCoord1));
    EngineCall::Mesh_Clear(m_Script, false);
    EXPECT_EQ(m_Mesh->GetVertexCount(), 0u);
}

TEST_F(MeshBindings, AccessErrorsAndDestroyedMeshes)
{
    ConsoleCapture capture;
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
    m_Mesh = nullptr;
    EXPECT_EQ(Raised([&] { EngineCall::Mesh_get_subMeshCount(m_Script); }), "System.NullReferenceException: ");
    EXPECT_EQ(Raised([&] { EngineCall::Mesh_Clear(m_Script, true); }), "System.NullReferenceException: ");
}
