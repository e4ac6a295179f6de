// The component script API over live game objects: its own engine calls and
// the members it forwards to the owning game object.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "scripts/engine/EngineComponents.h"
#include "tests/Runtime/Export/LiveBindingSetup.h"
#include "tests/scripts/engine/ScriptExceptionText.h"

namespace
{
// Runs the queries on a small tree: a root with an active first child and an inactive one. The
// tests hold script objects of transforms and call the component members on them directly.
class ComponentQueries : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The bindings must be up before the tree is built and before the engine image can be
        // searched for a class.
        StartLiveBindings();
        m_Tree.Build();
        // A game object has exactly one Transform, so the length of a result equals the number of
        // objects the query visited.
        m_Type = ScriptRuntime::SystemTypeFromClass(
            ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "Transform"));
    }
    void TearDown() override { m_Tree.Destroy(); }
    VororEngine::Component* ScriptTransformOf(GameObject& go)
    {
        return static_cast<VororEngine::Component*>(Scripting::GetOrCreateScriptObject(go.GetTransformPtr()).Get());
    }

    LiveTree m_Tree;
    ScriptRuntime::Object* m_Type = nullptr;
};
} // namespace

TEST_F(ComponentQueries, ForwardedQueriesLeaveInactiveObjectsOutUnlessAsked)
{
    VororEngine::Component* root = ScriptTransformOf(*m_Tree.root);
    // The root and its active child make 2; asking for inactive objects as well adds the other
    // child and makes 3.
    EXPECT_EQ(ScriptRuntime::GetArrayLength(root->GetComponentsInChildren(m_Type)), 2) << "the inactive child stays out";
    EXPECT_EQ(ScriptRuntime::GetArrayLength(root->GetComponentsInChildren(m_Type, true)), 3);
    EXPECT_EQ(ScriptRuntime::GetArrayLength(root->GetComponents(m_Type)), 1);
    // The search begins at the object itself, so the root finds its own transform before any
    // child's.
    EXPECT_EQ(root->GetComponentInChildren(m_Type), root);

    VororEngine::Component* child = ScriptTransformOf(*m_Tree.children[0]);
    EXPECT_EQ(static_cast<ScriptRuntime::Object*>(child->get_transform()), child);
    // The child itself and its root: the upward search also counts its starting object.
    EXPECT_EQ(ScriptRuntime::GetArrayLength(child->GetComponentsInParent(m_Type)), 2);
    EXPECT_EQ(child->GetComponentInParent(m_Type), child);
    EXPECT_TRUE(child->CompareTag(ScriptRuntime::NewString("Untagged")));
    EXPECT_EQ(ScriptRuntime::StringToUtf8(child->get_tag()), "Untagged");

    // The list's element type is Component, the base class, so it can take the transforms found.
    // This overload fills the caller's list and returns no array.
    ScriptRuntime::Class* listClass = ScriptRuntime::GetGenericInstance(
        ScriptRuntime::FindCorlibClass("System.Collections.Generic", "List`1"),
        std::array{ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "Component")}.data(), 1);
    auto* list = static_cast<ScriptRuntime::ListObject*>(ScriptRuntime::NewObject(listClass));
    child->GetComponents(m_Type, list);
    EXPECT_EQ(ScriptRuntime::ListCount(list), 1);
}

TEST_F(ComponentQueries, AComponentWhoseObjectIsGoneFailsBeforeTheGameObjectIsAsked)
{
    // The script object is fetched while the component lives, because it must outlast the native
    // one for the calls below.
    VororEngine::Component* child = ScriptTransformOf(*m_Tree.children[0]);
    DestroyObjectChecked(m_Tree.children[0]);
    // Each lambda has its own type, so they are wrapped in std::function to fit one list. Only the
    // exception type is compared, not its message.
    for (const auto& call : {std::function<void()>([&] { child->GetComponentsInChildren(m_Type); }),
                             std::function<void()>([&] { child->GetComponentInParent(m_Type); }),
                             std::function<void()>([&] { child->get_tag(); })})
        EXPECT_EQ(RaisedBy(call).rfind("System.NullReferenceException", 0), 0u);
}
