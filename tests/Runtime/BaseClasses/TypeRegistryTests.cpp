#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/BaseClasses/ClassStandIns.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Renderers/RendererClasses.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/UI/Canvas.h"
#include "tests/Runtime/BaseClasses/ObjectModelStartup.h"
#include "tests/support/ConsoleCapture.h"

// The renderer, sprite, camera, settings and animation classes are registered by their own modules.
[[gnu::used]] static ModuleClassRegistrar* const kTypeRegistryRegistrars[] = { &gRendererClasses, &gSpriteClasses, &gCameraClasses, &gUIClasses,
    &gRenderSettingsClass, &gLightmapSettingsClass, &gAnimationClasses, &gAnimatorClasses };

namespace
{
    int s_Calls = 0;
    void CountCall(Object*, int, MessageData*) { ++s_Calls; }
    bool AlwaysWants(Object*, int, MessageData*) { return true; }

    std::string s_StartLog;

    void RegisterHandlers()
    {
        MessageHandler& h = GetMessageHandler();
        h.RegisterMessageCallback(TypeOf<Renderer>(), kOnLayersChanged, &CountCall, nullptr);
        h.RegisterAllMessagesCallback(TypeOf<Animator>(), &CountCall, &AlwaysWants);
        h.RegisterMessageCallback(TypeOf<Camera>(), kOnApplicationPause, &CountCall, TypeOf<float>());
    }

    class TypeRegistryTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            ConsoleCapture capture;
            StartObjectModel(&RegisterHandlers);
            s_StartLog = capture.Get();
        }
    };

    const TypeRecord* Named(const char* name)
    {
        const TypeRecord* t = TypeRegistry::FindTypeByName(name);
        EXPECT_NE(t, nullptr) << name;
        return t;
    }
}

TEST_F(TypeRegistryTest, NumbersClassesDepthFirstWithNameOrderedSiblings)
{
    struct Expected
    {
        const char* name;
        uint32_t index;
        uint32_t descendants; // 0: not checked
    };
    const Expected table[] = {
        // The mesh class comes with the mesh renderer, the texture classes with the
        // sprite, the time manager with the trail renderer and the shader,
        // material and variant collection classes with the camera module, the quality settings with light culling, the player settings with the screen manager's start-up,
        // the resource manager with the render settings, the build settings with the canvas module
        // and the lightmap settings with the GI module; the script manager, script
        // behaviour and script asset with the camera module's scriptable render pipeline, the sort group with its registry, the reflection probe with its manager. The audio
        // classes (the mixer's too), the 3D and 2D physics classes (the 2D rigid body among them), the particle system and its renderer, the network manager with the master server interface, the
        // video classes, the cloud services' manager, the connect settings and the legacy Animation component come with their own modules, which this program does not link.
        { "Object", 0, 60 }, { "EditorExtension", 1, 46 }, { "Component", 2, 21 }, { "Behaviour", 3, 11 },
        { "Animator", 4, 1 }, { "Transform", 21, 2 }, { "RectTransform", 22, 1 }, { "GameObject", 23, 1 },
        { "NamedObject", 24, 23 }, { "GameManager", 47, 13 }, { "GlobalGameManager", 48, 9 }, { "TagManager", 55, 1 },
        { "LevelGameManager", 57, 3 }, { "RenderSettings", 59, 1 },
    };
    for (const Expected& e : table)
    {
        const TypeRecord* t = Named(e.name);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->runtimeTypeIndex, e.index) << e.name;
        EXPECT_EQ(t->descendantCount, e.descendants) << e.name;
    }
    EXPECT_EQ(TypeRegistry::GetRuntimeTypeCount(), 72u);
    for (const char* bare : { "int", "bool", "float", "void", "Polygon2D", "Vector3f", "Collision", "ManagedObject" })
    {
        const TypeRecord* t = Named(bare);
        EXPECT_GE(t->runtimeTypeIndex, 60u) << bare;
        EXPECT_LT(t->runtimeTypeIndex, 72u) << bare;
        EXPECT_EQ(t->descendantCount, 1u) << bare;
    }
    EXPECT_EQ(TypeOf<UI::RectTransform>(), Named("RectTransform"));
    EXPECT_STREQ(TypeOf<UI::RectTransform>()->classNamespace, "UI");
    EXPECT_STREQ(TypeOf<Voror::Component>()->classNamespace, "Voror");
    EXPECT_EQ(TypeRegistry::FindTypeByClassID(213), TypeOf<Sprite>());
}

TEST_F(TypeRegistryTest, RangeTestHoldsExactlyForDescendants)
{
    // Compare the range test with a walk up the base chain for every pair.
    uint32_t count = TypeRegistry::GetRuntimeTypeCount();
    for (uint32_t i = 0; i < count; ++i)
        for (uint32_t j = 0; j < count; ++j)
        {
            const TypeRecord* t = TypeRegistry::GetTypeByRuntimeIndex(i);
            const TypeRecord* b = TypeRegistry::GetTypeByRuntimeIndex(j);
            bool walked = false;
            for (const TypeRecord* p = t; p != nullptr; p = p->base)
                walked = walked || p == b;
            ASSERT_EQ(t->IsDerivedFrom(b), walked) << t->className << " / " << b->className;
        }
    EXPECT_TRUE(TypeOf<GameObject>()->IsDerivedFrom(TypeOf<EditorExtension>()));
    EXPECT_FALSE(TypeOf<GameObject>()->IsDerivedFrom(TypeOf<Voror::Component>()));
    EXPECT_EQ(TypeRegistry::GetTypeByRuntimeIndex(91), nullptr);
    EXPECT_EQ(TypeRegistry::GetTypeByRuntimeIndex(0xFFFFFFFFu), nullptr);
}

TEST_F(TypeRegistryTest, FindAllDerivedClassesOfRenderer)
{
    struct Case
    {
        bool onlyNonAbstract;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        { true, { "LineRenderer", "MeshRenderer", "SpriteRenderer", "TrailRenderer" } },
        { false, { "Renderer", "LineRenderer", "MeshRenderer", "SpriteRenderer", "TrailRenderer" } },
    };
    for (const Case& c : cases)
    {
        dynamic_array<const TypeRecord*> out;
        TypeRegistry::FindAllDerivedClasses(TypeOf<Renderer>(), out, c.onlyNonAbstract);
        std::vector<std::string> names;
        for (const TypeRecord* t : out)
            names.push_back(t->className);
        EXPECT_EQ(names, c.names);
    }
}

TEST_F(TypeRegistryTest, LookupsOfUnknownClasses)
{
    EXPECT_EQ(TypeRegistry::FindTypeByClassID(424242), nullptr);
    EXPECT_EQ(TypeRegistry::FindTypeByName("NoSuchClass"), nullptr);
    EXPECT_EQ(TypeRegistry::FindTypeByName("gameobject", 1), TypeOf<GameObject>());
    EXPECT_EQ(TypeRegistry::FindOrCreateTypeByClassID(-1), nullptr);
    const TypeRecord* a = TypeRegistry::FindOrCreateTypeByClassID(424242);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(TypeRegistry::FindOrCreateTypeByClassID(424242), a);
    EXPECT_STREQ(a->className, "[UNREGISTERED]");
    EXPECT_EQ(a->classID, 424242);
    EXPECT_EQ(a->size, -1);
    EXPECT_FALSE(a->IsDerivedFrom(TypeOf<Object>()));
    EXPECT_EQ(Object::Produce(a, 0, kMemBaseObject, kCreateObjectDefault), nullptr);
    EXPECT_EQ(TypeRegistry::FindTypeByClassID(424242), nullptr);
    // A class that is never registered keeps the placeholder in its slot.
    EXPECT_EQ(TypeOf<CompositeCollider2D>()->classID, -1);
    EXPECT_STREQ(TypeOf<CompositeCollider2D>()->className, "[UNREGISTERED]");
}

TEST_F(TypeRegistryTest, PlaceholdersAreMadeOnceAcrossThreads)
{
    std::vector<const TypeRecord*> seen(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&seen, i] { seen[i] = TypeRegistry::FindOrCreateTypeByClassID(515151); });
    for (std::thread& t : threads)
        t.join();
    for (const TypeRecord* t : seen)
        EXPECT_EQ(t, seen[0]);
}

TEST_F(TypeRegistryTest, MessagesAreNumberedSupportedGroupFirst)
{
    struct Expected
    {
        const MessageIdentifier* message;
        int index;
    };
    const Expected table[] = {
        { &kOnAnimatorIK, 0 }, { &kOnWillRenderObject, 11 }, { &kForceRecreateCollider, 12 }, { &kOnDidAddComponent, 26 },
        { &kOnLayersChanged, 42 }, { &kOnTriggerStay2D, 65 },
    };
    for (const Expected& e : table)
        EXPECT_EQ(e.message->index, e.index) << e.message->name;
    EXPECT_EQ(MessageIdentifier::GetSupportedMaskMessageCount(), 12);
    EXPECT_EQ(GetMessageHandler().GetMessageCount(), 66);
    EXPECT_EQ(GetMessageHandler().GetClassCount(), 60);
    EXPECT_EQ(MessageIdentifier::GetMessageByIndex(66), nullptr);
    EXPECT_EQ(MessageIdentifier::GetMessageByIndex(-1), nullptr);
}

TEST_F(TypeRegistryTest, HandlersAreInheritedAndParameterTypesChecked)
{
    MessageHandler& h = GetMessageHandler();
    struct Case
    {
        const TypeRecord* type;
        const MessageIdentifier* message;
        bool handles;
    };
    const Case cases[] = {
        { TypeOf<Transform>(), &kOnTransformChanged, false },
        { TypeOf<MeshRenderer>(), &kOnLayersChanged, true },
        { TypeOf<Animator>(), &kOnApplicationQuit, true },
        { TypeOf<Animator>(), &kOnLayersChanged, false },
        { TypeOf<Camera>(), &kOnApplicationPause, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(h.HasMessageCallback(c.type->runtimeTypeIndex, *c.message), c.handles) << c.type->className << " " << c.message->name;
    EXPECT_NE(s_StartLog.find("The message: OnApplicationPause in the class with type index: " +
                  std::to_string(TypeOf<Camera>()->runtimeTypeIndex) +
                  " uses a parameter type that is different from the message's parameter type: float != bool."),
        std::string::npos)
        << s_StartLog;
    // Out-of-table indices answer false instead of reading past the bits.
    EXPECT_FALSE(h.HasMessageCallback(5000, kOnTransformChanged));
    EXPECT_FALSE(h.WillHandleMessage(5000, nullptr, kOnTransformChanged));
    EXPECT_FALSE(h.WillHandleMessage(TypeOf<Animator>()->runtimeTypeIndex, nullptr, kOnLayersChanged));
    EXPECT_TRUE(h.WillHandleMessage(TypeOf<Animator>()->runtimeTypeIndex, nullptr, kOnApplicationQuit));
    h.SetMessageEnabled(TypeOf<Transform>()->runtimeTypeIndex, kOnTransformChanged, true);
    EXPECT_TRUE(h.HasMessageCallback(TypeOf<Transform>()->runtimeTypeIndex, kOnTransformChanged));
    h.SetMessageEnabled(TypeOf<Transform>()->runtimeTypeIndex, kOnTransformChanged, false);
}

TEST_F(TypeRegistryTest, ClassCallbacksRunInAscendingClassID)
{
    // GameObject's initialise callback made the active lists (before it, both
    // names answer one shared empty list).
    EXPECT_NE(&GameObject::GetTaggedActiveList(), &GameObject::GetUntaggedActiveList());
    EXPECT_EQ(TypeRegistry::FindTypeByClassID(1), TypeOf<GameObject>());
}

TEST_F(TypeRegistryTest, ModuleSlotsFollowTheirModules)
{
    EXPECT_EQ(GetAudioInterface(), nullptr);
    EXPECT_EQ(GetVRDeviceInterface(), nullptr);
    static int dummy;
    SetModuleCallbacks(kModulePhysics, [] { SetPhysicsInterface(reinterpret_cast<IPhysics*>(&dummy)); }, [] { SetPhysicsInterface(nullptr); });
    InitializeModules();
    EXPECT_EQ(GetPhysicsInterface(), reinterpret_cast<IPhysics*>(&dummy));
    CleanupModules();
    EXPECT_EQ(GetPhysicsInterface(), nullptr);
    // A second registration adds nothing.
    RegisterAllModules();
    SetModuleCallbacks(kModulePhysics, nullptr, nullptr);
}
