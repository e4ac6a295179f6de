/*
 * Tests game objects and what surrounds them: activation, messages, tags and layers, the rules for
 * adding, removing and destroying components, repair after loading, serialization, typed
 * references and deletion on a thread. Probe components write what happens to them into s_Log, and
 * ConsoleCapture counts the messages that refused operations print. Most tests build their objects
 * through the fixture's Make. The fixture destroys those roots afterwards and compares the number
 * of registered objects with the count taken before the test, so whatever a test produces in
 * another way it has to destroy itself.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/BatchDelete.h"
#include "Runtime/BaseClasses/ClassStandIns.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RendererSceneTable.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Renderers/RendererClasses.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/UI/Canvas.h"
#include "tests/Runtime/BaseClasses/ObjectModelStartup.h"
#include "tests/support/ConsoleCapture.h"

// The mesh, renderer, sprite and camera classes are registered by their own modules.
[[gnu::used]] static ModuleClassRegistrar* const kGameObjectRegistrars[] = { &gMeshClass, &gRendererClasses, &gSpriteClasses, &gCameraClasses, &gUIClasses };

namespace
{
    // Everything probes see, in order: "<name>:<event>".
    std::vector<std::string> s_Log;
    // Run once by the next probe that receives a message.
    std::function<void(Object*)> s_OnMessage;

    // Logs its awakes and deactivations with the mode as a number, under the name that GetName
    // gives, which for an attached probe is that of its game object. Neither override calls the
    // base class.
    class Probe : public Voror::Component
    {
        VR_DECLARE_OBJECT_CLASS(Probe, Voror::Component)
    public:
        Probe(MemLabel l, ObjectCreationMode m) : Voror::Component(l, m) {}
        void Awake(int mode) override { Record("awake" + std::to_string(mode)); }
        void Deactivate(int mode) override
        {
            // Logged before the hook runs, because the hook may destroy the game object, and the
            // probe would then no longer carry its name.
            Record("deactivate" + std::to_string(mode));
            if (onDeactivate)
                onDeactivate();
        }
        void Record(const std::string& what) { s_Log.push_back(std::string(GetName()) + ":" + what); }
        // Unlike s_OnMessage this is not cleared after running, so it runs again at a later
        // deactivation unless the test resets it.
        std::function<void()> onDeactivate;
    };

    // A plain behaviour: a component with an enabled flag and no manager.
    class SampleBehaviour : public Behaviour
    {
        VR_DECLARE_OBJECT_CLASS(SampleBehaviour, Behaviour)
    public:
        SampleBehaviour(MemLabel l, ObjectCreationMode m) : Behaviour(l, m) {}
    };

    // Registered for Probe alone, which is what makes the cast of the receiver valid.
    void RecordMessage(Object* receiver, int index, MessageData* data)
    {
        Probe* p = static_cast<Probe*>(receiver);
        std::string text = std::string(MessageIdentifier::GetMessageByIndex(index)->name);
        // A message that carries a component also logs its class and whether it still has a game
        // object, so a test can tell if the message was sent before or after detaching.
        if (data->type == TypeOf<Voror::Component>())
        {
            Voror::Component* c = static_cast<Voror::Component*>(data->value.pointer);
            text += std::string("(") + c->GetClassName() + (c->GetGameObjectPtr() ? ",attached)" : ",detached)");
        }
        p->Record(text);
        if (s_OnMessage)
        {
            // Emptied before the call, since the action may cause further messages. It may also
            // destroy the receiver, so nothing after the call touches the probe.
            auto action = std::move(s_OnMessage);
            s_OnMessage = nullptr;
            action(receiver);
        }
    }

    // Registers Probe directly below Component and SampleBehaviour below Behaviour, which gives
    // the tests one class without an enabled flag of its own and one with it.
    void RegisterProbe()
    {
        TypeRegistration r = {};
        r.record = TypeRecord{ TypeOf<Voror::Component>(), &ConstructObjectOfClass<Probe>, "Probe", "", 90100, int32_t(sizeof(Probe)),
            TypeRecord::kUnregistered, 0, false, false, nullptr, 0 };
        r.slot = &TypeContainer<Probe>::rtti;
        TypeRegistry::RegisterType(r);
        TypeRegistration b = {};
        b.record = TypeRecord{ TypeOf<Behaviour>(), &ConstructObjectOfClass<SampleBehaviour>, "SampleBehaviour", "", 90101,
            int32_t(sizeof(SampleBehaviour)), TypeRecord::kUnregistered, 0, false, false, nullptr, 0 };
        b.slot = &TypeContainer<SampleBehaviour>::rtti;
        TypeRegistry::RegisterType(b);
    }

    void RegisterProbeHandlers()
    {
        // kOnApplicationPause is left out on purpose of the tests: the message test expects a game
        // object with probes to answer that it does not handle it.
        for (const MessageIdentifier* m : { &kOnLayersChanged, &kOnDidAddComponent, &kOnDidRemoveComponent, &kOnApplicationQuit, &kOnTransformChanged })
            GetMessageHandler().RegisterMessageCallback(TypeOf<Probe>(), *m, &RecordMessage, m->parameterClass);
    }

    class GameObjectTest : public ::testing::Test
    {
    protected:
        // The plain TagManager and NamedObject tests further down make the same call, since they
        // run without this fixture.
        static void SetUpTestSuite() { StartObjectModel(&RegisterProbeHandlers, &RegisterProbe); }
        void SetUp() override
        {
            s_Log.clear();
            s_OnMessage = nullptr;
            // Compared again in TearDown, where a difference means that a test left an object
            // behind or destroyed one too many.
            m_ObjectsBefore = Object::GetRegisteredObjectCount();
        }
        void TearDown() override
        {
            // m_Made and m_Ids run in parallel. The ID is looked up first and the result compared
            // with the stored address, so a root that the test has destroyed is skipped without
            // reading freed memory.
            for (size_t i = 0; i < m_Made.size(); ++i)
                if (Object::IDToPointer(m_Ids[i]) == m_Made[i])
                    DestroyObjectChecked(m_Made[i]);
            EXPECT_EQ(Object::GetRegisteredObjectCount(), m_ObjectsBefore);
        }
        // Gives an object with a Transform at index 0, so the first component a test adds lands at
        // index 1.
        GameObject& Make(const char* name, GameObject* parent = nullptr)
        {
            GameObject& go = CreateGameObject(name, "Transform", nullptr);
            if (parent)
                go.GetTransform().SetParent(parent->GetTransformPtr());
            // Only roots are destroyed by the fixture; children go with them.
            if (!parent)
            {
                m_Made.push_back(&go);
                m_Ids.push_back(go.GetInstanceID());
            }
            return go;
        }
        // Unchecked: a game object may carry several probes.
        static Probe& AddProbe(GameObject& go) { return *static_cast<Probe*>(AddComponentUnchecked(go, TypeOf<Probe>())); }

        std::vector<GameObject*> m_Made;
        std::vector<int32_t> m_Ids;
        size_t m_ObjectsBefore = 0;
    };

    std::vector<std::string> Log(std::initializer_list<const char*> items)
    {
        return std::vector<std::string>(items.begin(), items.end());
    }
}

TEST_F(GameObjectTest, DeactivatingAParentDeactivatesChildrenFirstAndActivationAwakensThroughOneQueue)
{
    GameObject& parent = Make("P");
    GameObject& child = Make("C", &parent);
    GameObject& grandchild = Make("G", &child);
    AddProbe(parent);
    AddProbe(child);
    AddProbe(grandchild);
    s_Log.clear();
    // Mode kWillDestroyGameObjectDeactivate shows up in the log as 2.
    parent.Deactivate(kWillDestroyGameObjectDeactivate);
    EXPECT_EQ(s_Log, Log({ "G:deactivate2", "C:deactivate2", "P:deactivate2" }));
    // IsActive takes the parents into account, IsSelfActive reads the object's own flag. Switching
    // off P leaves the flag of G as it was.
    EXPECT_FALSE(grandchild.IsActive());
    EXPECT_TRUE(grandchild.IsSelfActive());
    s_Log.clear();
    parent.Activate();
    // Waking runs in the same order as deactivating, with the deepest object first, and with mode
    // 8.
    EXPECT_EQ(s_Log, Log({ "G:awake8", "C:awake8", "P:awake8" }));
    // Already inactive in the hierarchy: only the flag changes.
    parent.SetActive(false);
    s_Log.clear();
    child.SetActive(false);
    EXPECT_TRUE(s_Log.empty());
    // The flag did change, although the empty log shows that no component was told.
    EXPECT_FALSE(child.IsSelfActive());
}

TEST_F(GameObjectTest, PersistentGameObjectsAreNeverActive)
{
    GameObject& go = Make("Prefab");
    go.SetPersistent(true);
    // The active state is cached, so a change of the persistent flag needs this call before
    // IsActive is asked again.
    go.ClearCachedActive();
    EXPECT_TRUE(go.IsSelfActive());
    EXPECT_FALSE(go.IsActive());
    go.SetPersistent(false);
    go.ClearCachedActive();
    EXPECT_TRUE(go.IsActive());
}

TEST_F(GameObjectTest, MessagesReachComponentsInListOrderIncludingOnesAddedDuringDelivery)
{
    GameObject& go = Make("M");
    AddProbe(go);
    AddProbe(go);
    s_Log.clear();
    // Runs once, inside the handler of the first probe, while the delivery still has the second
    // probe ahead of it.
    s_OnMessage = [&go](Object*) { AddComponentUnchecked(go, TypeOf<Probe>()); };
    go.SendMessage(kOnApplicationQuit);
    // The added probe is attached (awake 8 on an active object), awoken as
    // created (4), then reached by the same delivery.
    EXPECT_EQ(s_Log, Log({ "M:OnApplicationQuit", "M:awake8", "M:awake4", "M:OnApplicationQuit", "M:OnApplicationQuit" }));
    // False because RegisterProbeHandlers registers nothing for pause; quit is registered, hence
    // the opposite answer below.
    EXPECT_FALSE(go.WillHandleMessage(kOnApplicationPause));
    EXPECT_TRUE(go.WillHandleMessage(kOnApplicationQuit));
}

TEST_F(GameObjectTest, TransformReportsTransformChangesWhileAComponentHandlesThem)
{
    GameObject& go = Make("T");
    EXPECT_EQ(go.GetSupportedMessages(), 0u);
    Probe& probe = AddProbe(go);
    // The mask has one bit per message index. The probe handles five messages, yet this is the one
    // bit that appears.
    EXPECT_EQ(go.GetSupportedMessages(), 1u << kOnTransformChanged.index);
    // Takes the probe off the list without freeing it, so the probe has to be destroyed
    // separately.
    go.RemoveComponentAtIndex(go.GetComponentIndex(&probe));
    Object::DestroySingle(&probe);
    EXPECT_EQ(go.GetSupportedMessages(), 0u);
}

TEST_F(GameObjectTest, RemovingAComponentTellsTheOthersAfterDetaching)
{
    GameObject& go = Make("R");
    AddProbe(go);
    Voror::Component* light = AddComponent(go, TypeOf<SampleBehaviour>());
    ASSERT_NE(light, nullptr);
    s_Log.clear();
    DestroyObjectChecked(light);
    // The entry comes from the probe that stays. It reads "detached" because the message goes out
    // when the removed component no longer has a game object.
    EXPECT_EQ(s_Log, Log({ "R:OnDidRemoveComponent(SampleBehaviour,detached)" }));
}

TEST_F(GameObjectTest, DestroyingTheGameObjectInsideItsOwnMessageStopsDelivery)
{
    GameObject& go = Make("D");
    AddProbe(go);
    AddProbe(go);
    s_Log.clear();
    s_OnMessage = [&go](Object*) { DestroyObjectChecked(&go); };
    // Read before sending, because go no longer exists once SendMessage returns.
    int32_t id = go.GetInstanceID();
    go.SendMessage(kOnApplicationQuit);
    // Both probes are deactivated by the destruction, but the second one gets no quit message: the
    // delivery ends with the object.
    EXPECT_EQ(s_Log, Log({ "D:OnApplicationQuit", "D:deactivate2", "D:deactivate2" }));
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
}

TEST_F(GameObjectTest, AComponentDestroyingItsGameObjectWhileDeactivatedEndsThePass)
{
    // Produced directly and not through Make, so it has no Transform and the fixture does not
    // destroy it.
    GameObject& go = *static_cast<GameObject*>(Object::Produce(TypeOf<GameObject>(), 0, kMemBaseObject, kCreateObjectDefault));
    go.SetName("Gone");
    // Has to be active first, as otherwise SetActive(false) would have nothing to deactivate.
    go.Activate();
    Probe& first = AddProbe(go);
    Probe& second = AddProbe(go);
    // DestroySingle takes the game object alone, unlike DestroyObjectChecked, which takes its
    // components along. The test therefore destroys both probes at its end.
    first.onDeactivate = [&go] { Object::DestroySingle(&go); };
    s_Log.clear();
    go.SetActive(false);
    // One entry for two probes: the pass stops after the first, whose hook destroyed the game
    // object. SetActive(false) deactivates with mode 0.
    EXPECT_EQ(s_Log, Log({ "Gone:deactivate0" }));
    // The components were left without a game object, not freed with it.
    EXPECT_EQ(first.GetGameObjectPtr(), nullptr);
    EXPECT_EQ(second.GetGameObjectPtr(), nullptr);
    Object::DestroySingle(&first);
    Object::DestroySingle(&second);
}

TEST_F(GameObjectTest, LayersOutsideZeroTo31AreRefused)
{
    GameObject& go = Make("L");
    AddProbe(go);
    s_Log.clear();
    go.SetLayer(31);
    EXPECT_EQ(go.GetLayer(), 31u);
    EXPECT_EQ(s_Log, Log({ "L:OnLayersChanged" }));
    // 32 is the first value past the range and 0xFFFFFFFF is what -1 becomes as an unsigned
    // number. A refused value leaves the layer at 31 and prints one message.
    for (uint32_t bad : { 32u, 1000u, 0xFFFFFFFFu })
    {
        ConsoleCapture capture;
        go.SetLayer(bad);
        EXPECT_EQ(go.GetLayer(), 31u);
        EXPECT_EQ(capture.Count("A game object can only be in one layer. The layer needs to be in the range [0...31]"), 1u) << bad;
    }
}

TEST_F(GameObjectTest, TagChangesMoveActiveObjectsBetweenLists)
{
    // Walks the list from its first node until Next gives null and compares the owner of each
    // node.
    auto inList = [](GameObjectList& list, GameObject& go) {
        for (GameObjectListNode* n = list.First(); n != nullptr; n = list.Next(*n))
            if (n->owner == &go)
                return true;
        return false;
    };
    GameObject& active = Make("A");
    GameObject& inactive = Make("I");
    inactive.SetActive(false);
    EXPECT_TRUE(inList(GameObject::GetUntaggedActiveList(), active));
    // Giving an untagged active object a tag takes it out of the one list and puts it into the
    // other.
    active.SetTag(kMainCameraTag);
    inactive.SetTag(kMainCameraTag);
    EXPECT_TRUE(inList(GameObject::GetTaggedActiveList(), active));
    EXPECT_FALSE(inList(GameObject::GetUntaggedActiveList(), active));
    // The inactive object has its tag as well but is in neither list, since these hold active
    // objects.
    EXPECT_FALSE(inList(GameObject::GetTaggedActiveList(), inactive));
    EXPECT_FALSE(inList(GameObject::GetUntaggedActiveList(), inactive));
}

TEST_F(GameObjectTest, AddingComponentsFollowsTheRules)
{
    struct Case
    {
        std::vector<const TypeRecord*> present; // added first, unchecked
        const TypeRecord* added;
        const char* error; // empty: succeeds
    };
    // The cases cover a plain success, conflicts with an existing component, duplicates, an
    // abstract class and a class that is no component. The messages speak of X because the loop
    // gives that name to its game objects.
    const Case cases[] = {
        { {}, TypeOf<SpriteRenderer>(), "" },
        { { TypeOf<Transform>(), TypeOf<MeshFilter>() }, TypeOf<SpriteRenderer>(),
            "Can't add component 'SpriteRenderer' to X because it conflicts with the existing 'MeshFilter' derived component!" },
        { { TypeOf<Transform>(), TypeOf<Camera>() }, TypeOf<Camera>(),
            "Can't add component 'Camera' to X because such a component is already added to the game object!" },
        { { TypeOf<Transform>(), TypeOf<Rigidbody>() }, TypeOf<BoxCollider2D>(),
            "Can't add component 'BoxCollider2D' to X because it conflicts with the existing 'Rigidbody' derived component!" },
        { {}, TypeOf<Renderer>(),
            "Cannot add component of type 'Renderer' because it is abstract. Add component of type that is derived from 'Renderer' instead." },
        { {}, TypeOf<Mesh>(), "Can't add component because 'Mesh' is not derived from Component." },
        { { TypeOf<Transform>() }, TypeOf<Transform>(),
            "Can't add component 'Transform' to X because such a component is already added to the game object!" },
    };
    for (const Case& c : cases)
    {
        GameObject& go = *static_cast<GameObject*>(Object::Produce(TypeOf<GameObject>(), 0, kMemBaseObject, kCreateObjectDefault));
        go.SetName("X");
        // Unchecked, so that the starting set is not itself subject to the rules under test.
        for (const TypeRecord* t : c.present)
            AddComponentUnchecked(go, t);
        // Counted after the starting set is in place; a refused add must leave this number as it
        // is.
        int before = go.GetComponentCount();
        core::string error;
        Voror::Component* added = AddComponent(go, c.added, nullptr, &error);
        EXPECT_EQ(std::string(error.c_str()), c.error) << c.added->className;
        if (*c.error)
        {
            EXPECT_EQ(added, nullptr);
            EXPECT_EQ(go.GetComponentCount(), before);
        }
        else
            EXPECT_TRUE(added && added->GetTypeRecord() == c.added) << c.added->className;
        // Takes the components along, which the object count in TearDown confirms.
        DestroyObjectChecked(&go);
    }
}

TEST_F(GameObjectTest, RequiredComponentsAreAddedFirst)
{
    GameObject& go = *static_cast<GameObject*>(Object::Produce(TypeOf<GameObject>(), 0, kMemBaseObject, kCreateObjectDefault));
    Voror::Component* renderer = AddComponent(go, TypeOf<MeshRenderer>());
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->GetTypeRecord(), TypeOf<MeshRenderer>());
    // The game object started empty. The second component is the Transform, which the renderer
    // requires and which was put in front of it.
    ASSERT_EQ(go.GetComponentCount(), 2);
    EXPECT_EQ(go.GetComponentAtIndex(0).GetTypeRecord(), TypeOf<Transform>());
    // A canvas needs a RectTransform, which replaces the Transform at index 0.
    Transform& t = go.GetTransform();
    // Set before the canvas is added, so that the checks below can tell whether the replacing
    // RectTransform took the position over.
    t.SetLocalPosition(Vector3f(4, 5, 6));
    ASSERT_NE(AddComponent(go, TypeOf<Canvas>()), nullptr);
    ASSERT_EQ(go.GetComponentCount(), 3);
    RectTransform* rect = dynamic_object_cast<RectTransform>(&go.GetComponentAtIndex(0));
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->GetLocalPosition(), Vector3f(4, 5, 6));
    // The anchored position agrees with the local x of 4 that was carried over.
    EXPECT_EQ(rect->GetAnchoredPosition().x, 4.0f);
    DestroyObjectChecked(&go);
}

TEST_F(GameObjectTest, RemovalIsRefusedWhileAnotherComponentDependsOnIt)
{
    GameObject& go = Make("Cam");
    Voror::Component* camera = AddComponent(go, TypeOf<Camera>());
    // FlareLayer requires a camera, which is what ties the first camera to the object from here
    // on.
    ASSERT_NE(AddComponent(go, TypeOf<FlareLayer>()), nullptr);
    core::string error;
    EXPECT_FALSE(CanRemoveComponent(*camera, &error));
    EXPECT_STREQ(error.c_str(), "Can't remove Camera because FlareLayer depends on it");
    {
        ConsoleCapture capture;
        DestroyObjectChecked(camera);
        EXPECT_EQ(capture.Count("Can't remove Camera because FlareLayer depends on it"), 1u);
    }
    // Still at index 1, behind the Transform: the refused destruction left the list alone.
    EXPECT_EQ(go.GetComponentIndex(camera), 1);
    // Added unchecked, because a checked add refuses a second camera. With two of them FlareLayer
    // keeps one, so the first may now go.
    AddComponentUnchecked(go, TypeOf<Camera>());
    EXPECT_TRUE(CanRemoveComponent(*camera, &error));
    // The text from the refusal above is gone, so a successful check clears the string it is
    // given.
    EXPECT_TRUE(error.empty());
    core::string transformError;
    EXPECT_FALSE(CanRemoveComponent(go.GetTransform(), &transformError));
    EXPECT_NE(std::string(transformError.c_str()).find("Can't destroy Transform component of 'Cam'."), std::string::npos);
}

TEST_F(GameObjectTest, DestructionChecks)
{
    GameObject& go = Make("Box");
    // Replaces the Transform that Make added, so the message below names RectTransform and the
    // component added next stands at index 1.
    ASSERT_NE(AddComponent(go, TypeOf<RectTransform>()), nullptr);
    Voror::Component* light = AddComponent(go, TypeOf<SampleBehaviour>());
    {
        ConsoleCapture capture;
        DestroyObjectChecked(&go.GetTransform());
        EXPECT_EQ(capture.Count("Can't destroy RectTransform component of 'Box'. If you want to destroy the game object, please call 'Destroy' "
                                "on the game object instead. Destroying the RectTransform component is not allowed."),
            1u)
            << capture.Get();
    }
    {
        // The restriction holds until the end of this block; the check after the block confirms
        // that nothing of it remains.
        ScopedExecutionFlags inCallback(kDisableImmediateDestruction);
        ConsoleCapture capture;
        DestroyObjectChecked(light);
        EXPECT_EQ(capture.Count("Destroying components immediately is not permitted during physics trigger/contact, animation event callbacks "
                                "or OnValidate. You must use Destroy instead."),
            1u);
        EXPECT_EQ(go.GetComponentIndex(light), 1);
    }
    EXPECT_EQ(GetExecutionRestrictions(), 0u);
    // The same call that was refused inside the block now succeeds and leaves the RectTransform
    // alone on the object.
    DestroyObjectChecked(light);
    EXPECT_EQ(go.GetComponentCount(), 1);
    go.SetHideFlags(kDontAllowDestruction);
    ConsoleCapture capture;
    EXPECT_FALSE(CheckDestroyAllowed(go));
    EXPECT_EQ(capture.Count("Destroying object \"Box\" is not allowed at this time."), 1u);
    // Lifted again, so that TearDown can destroy the object.
    go.SetHideFlags(0);
}

TEST_F(GameObjectTest, DestroyingASiblingDuringTheParentsDeactivationIsRefused)
{
    GameObject& parent = Make("P");
    GameObject& first = Make("C1", &parent);
    GameObject& second = Make("C2", &parent);
    Probe& probe = AddProbe(second);
    // The hook sits on the second child and aims at the first, so the destruction is tried while
    // the parent's pass is still going on.
    probe.onDeactivate = [&first] { DestroyObjectChecked(&first); };
    ConsoleCapture capture;
    parent.SetActive(false);
    // Cleared so that the hook does not run once more when the fixture destroys the hierarchy.
    probe.onDeactivate = nullptr;
    EXPECT_EQ(capture.Count("Cannot destroy GameObject while it's parent is being activated or deactivated."), 1u) << capture.Get();
    EXPECT_NE(Object::IDToPointer(first.GetInstanceID()), nullptr);
}

TEST_F(GameObjectTest, DestroyingALargeHierarchyFreesEveryObject)
{
    size_t before = Object::GetRegisteredObjectCount();
    GameObject& root = CreateGameObject("root", "Transform", nullptr);
    GameObject* parent = &root;
    // Each i divisible by 3 goes one level deeper, which makes a chain of 100 objects; the other
    // 200 hang directly below root.
    for (int i = 0; i < 300; ++i)
    {
        GameObject& child = CreateGameObject("c", "Transform", nullptr);
        // A mix of depth and breadth.
        child.GetTransform().SetParent((i % 3 == 0 ? parent : &root)->GetTransformPtr());
        if (i % 3 == 0)
            parent = &child;
    }
    // 301 game objects with one Transform each make 602 objects.
    EXPECT_EQ(Object::GetRegisteredObjectCount(), before + 602);
    DestroyObjectChecked(&root);
    EXPECT_EQ(Object::GetRegisteredObjectCount(), before);
}

TEST_F(GameObjectTest, RepairAfterLoading)
{
    // A case breaks a sound game object, runs the check and names the messages expected once each
    // and the classes left, in list order. The object starts with a Transform at index 0 and a
    // SampleBehaviour at index 1.
    struct Case
    {
        const char* name;
        std::function<void(GameObject&)> damage;
        bool persistent;
        std::vector<const char*> messages;
        std::vector<const char*> classesAfter;
    };
    const Case cases[] = {
        { "duplicate",
            [](GameObject& go) {
                // Puts a second entry for the same component into the list; no second component is
                // created.
                go.GetComponentContainerInternal().push_back(ComponentPair::FromComponent(&go.GetComponentAtIndex(1)));
            },
            false, { "Object GameObject (named 'duplicate') has multiple entries of the same SampleBehaviour component. Removing it!" }, { "Transform", "SampleBehaviour" } },
        { "no transform",
            [](GameObject& go) {
                Voror::Component& t = go.GetComponentAtIndex(0);
                // Off the list, then detached, then destroyed, so that the list does not hold a
                // pointer to a freed component. The check puts a new Transform back at index 0.
                go.GetComponentContainerInternal().erase(go.GetComponentContainerInternal().begin());
                t.SetGameObjectInternal(nullptr);
                Object::DestroySingle(&t);
            },
            false, { "Transform component could not be found on game object. Adding one!" }, { "Transform", "SampleBehaviour" } },
        { "two transforms",
            [](GameObject& go) {
                Voror::Component* rect = CreateComponent(TypeOf<RectTransform>(), nullptr);
                // Appended without attaching, which gives a list with a Transform and a
                // RectTransform. The check keeps one, as a RectTransform at index 0.
                go.AppendComponentWithoutAttach(*rect);
            },
            false, { "GameObject has multiple Transform components! Merged into single one." }, { "RectTransform", "SampleBehaviour" } },
        { "prefab",
            [](GameObject& go) {
                // The same kind of damage on a persistent object is reported but not repaired, so
                // both transforms are still listed afterwards.
                Voror::Component* second = CreateComponent(TypeOf<Transform>(), nullptr);
                go.AppendComponentWithoutAttach(*second);
            },
            true, { "Prefab has multiple Transform components! Removing them automatically would not be safe." },
            { "Transform", "SampleBehaviour", "Transform" } },
    };
    for (const Case& c : cases)
    {
        GameObject& go = CreateGameObject(c.name, "Transform", "SampleBehaviour", nullptr);
        // A position other than zero, so that the "two transforms" case can tell whether merging
        // kept it.
        go.GetTransform().SetLocalPosition(Vector3f(1, 2, 3));
        c.damage(go);
        // Set before the check, because that is what makes it treat the object as a prefab.
        go.SetPersistent(c.persistent);
        ConsoleCapture capture;
        go.CheckConsistency();
        // Counted one by one, so other output in between does not matter; the whole capture is
        // printed on a mismatch.
        for (const char* m : c.messages)
            EXPECT_EQ(capture.Count(m), 1u) << c.name << ": " << capture.Get();
        std::vector<std::string> classes;
        for (int i = 0; i < go.GetComponentCount(); ++i)
            classes.push_back(go.GetComponentAtIndex(i).GetClassName());
        EXPECT_EQ(classes, std::vector<std::string>(c.classesAfter.begin(), c.classesAfter.end())) << c.name;
        if (std::string(c.name) == "two transforms")
        {
            EXPECT_EQ(go.GetTransform().GetLocalPosition(), Vector3f(1, 2, 3));
        }
        go.SetPersistent(false);
        // Backwards, because removing an entry moves the later ones down. Index 0 stays, so in the
        // prefab case the extra Transform at index 2 goes before the object is destroyed.
        for (int i = go.GetComponentCount() - 1; i >= 0; --i)
            if (i > 0 && go.GetComponentAtIndex(i).Is<Transform>())
            {
                Voror::Component& extra = go.GetComponentAtIndex(i);
                go.RemoveComponentAtIndex(i);
                Object::DestroySingle(&extra);
            }
        DestroyObjectChecked(&go);
    }
}

TEST_F(GameObjectTest, ComponentOwnedByAnotherGameObjectIsDropped)
{
    GameObject& a = Make("A");
    GameObject& b = Make("B");
    Voror::Component* light = AddComponent(b, TypeOf<SampleBehaviour>());
    // Enters a component of B into the list of A behind the back of the normal calls; its owner
    // link still points to B.
    a.GetComponentContainerInternal().push_back(ComponentPair::FromComponent(light));
    ConsoleCapture capture;
    a.CheckConsistency();
    EXPECT_EQ(capture.Count("Failed to load component (SampleBehaviour)! Removing it!"), 1u);
    EXPECT_EQ(a.GetComponentIndex(light), -1);
    // Dropping the entry from A must not cut the component off from its real owner.
    EXPECT_EQ(light->GetGameObjectPtr(), &b);
    EXPECT_EQ(light->GetHideFlags(), 61u);
}

TEST_F(GameObjectTest, CreationAndQueries)
{
    // A null name gives the default "New Game Object", and a Transform comes with it.
    GameObject& made = CreateGameObjectFromScript(nullptr);
    // Entered by hand, since this object did not come from Make; both lists have to grow together.
    m_Made.push_back(&made);
    m_Ids.push_back(made.GetInstanceID());
    EXPECT_STREQ(made.GetName(), "New Game Object");
    EXPECT_TRUE(made.IsActive());
    ASSERT_EQ(made.GetComponentCount(), 1);
    EXPECT_EQ(made.GetComponentAtIndex(0).GetTypeRecord(), TypeOf<Transform>());

    GameObject& root = Make("root");
    GameObject& child = Make("child", &root);
    GameObject& leaf = Make("leaf", &child);
    EXPECT_STREQ(GetHierarchyPath(&leaf).c_str(), "root/child/leaf");
    EXPECT_STREQ(GetHierarchyPath(&root.GetTransform()).c_str(), "root");
    EXPECT_STREQ(GetSceneHierarchyPathText(&leaf).c_str(), "Scene hierarchy path \"root/child/leaf\"");
    EXPECT_STREQ(GetObjectDescription(&leaf).c_str(), "leaf (VororEngine.GameObject)");
    EXPECT_STREQ(GetObjectDescription(nullptr).c_str(), "null");
    // A mesh is neither a game object nor a component, so it has no place in a hierarchy and both
    // texts come back empty.
    Object* mesh = Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault);
    EXPECT_TRUE(GetHierarchyPath(mesh).empty());
    EXPECT_TRUE(GetSceneHierarchyPathText(mesh).empty());
    Object::DestroySingle(mesh);

    Voror::Component* light = AddComponent(child, TypeOf<SampleBehaviour>());
    EXPECT_EQ(FindComponentInSelfOrParents(leaf, TypeOf<SampleBehaviour>()), light);
    // The search goes upwards, so starting at root it does not find the component on the child.
    EXPECT_EQ(FindComponentInSelfOrParents(root, TypeOf<SampleBehaviour>()), nullptr);
    dynamic_array<Voror::Component*> transforms;
    // The search includes the starting object: root, child and leaf give 3.
    GetComponentsInChildren(root, false, TypeOf<Transform>(), transforms);
    EXPECT_EQ(transforms.size(), 3u);
    // This makes leaf inactive in the hierarchy too. The false argument leaves inactive objects
    // out, so root alone remains.
    child.SetActive(false);
    transforms.clear();
    GetComponentsInChildren(root, false, TypeOf<Transform>(), transforms);
    EXPECT_EQ(transforms.size(), 1u);
}

TEST_F(GameObjectTest, MainCameraIsTheFirstEnabledOneOnAMainCameraTaggedObject)
{
    GameObject& disabled = Make("off");
    GameObject& enabled = Make("on");
    Voror::Component* offCamera = AddComponent(disabled, TypeOf<Camera>());
    Voror::Component* onCamera = AddComponent(enabled, TypeOf<Camera>());
    offCamera->SetEnabled(false);
    // One camera is enabled, but no object has the main camera tag yet.
    EXPECT_EQ(FindMainCamera(), nullptr);
    enabled.SetTag(kMainCameraTag);
    // Now both objects have the tag, and the enabled flag is what decides between them.
    disabled.SetTag(kMainCameraTag);
    EXPECT_EQ(FindMainCamera(), onCamera);
}

TEST_F(GameObjectTest, ComponentNamesAndEnabledFlags)
{
    // Without a game object the component's name is that of its class.
    Object* loose = Object::Produce(TypeOf<MeshFilter>(), 0, kMemBaseObject, kCreateObjectDefault);
    Voror::Component* c = static_cast<Voror::Component*>(loose);
    EXPECT_STREQ(c->GetName(), "MeshFilter");
    ConsoleCapture capture;
    c->SetEnabled(false);
    EXPECT_EQ(capture.Count("Component of class 'MeshFilter' does not support SetEnabled calls. Do not call SetEnabled on this class."), 1u);
    // A MeshFilter has no enabled flag, so the call prints a message and the component goes on
    // reporting that it is enabled.
    EXPECT_TRUE(c->GetEnabled());
    DestroyObjectChecked(loose);
}

namespace
{
    // Returns what the object writes as raw bytes. The flags decide which fields are in the
    // stream, so ReadObject has to be given the same ones.
    dynamic_array<uint8_t> WriteObject(Object& object, uint32_t flags)
    {
        dynamic_array<uint8_t> bytes;
        MemoryCacheWriter cache(bytes);
        BinaryStreamWriter writer;
        writer.Init(flags).Open(&cache);
        object.TransferWrite(writer);
        // Ends the cached writing before the bytes are handed back.
        writer.GetCachedWriter().Finish();
        return bytes;
    }

    // Reads into an object that exists already; the caller produces it and destroys it.
    void ReadObject(Object& object, const dynamic_array<uint8_t>& bytes, uint32_t flags)
    {
        MemoryCacheReader cache(bytes);
        BinaryStreamReader reader(flags, kMemTempAlloc);
        reader.GetCachedReader().Open(&cache, 0, bytes.size());
        object.TransferRead(reader);
        reader.GetCachedReader().Close();
    }
}

TEST_F(GameObjectTest, GameObjectsRoundTripThroughTheStreamTransfers)
{
    GameObject& source = Make("Saved");
    Voror::Component* light = AddComponent(source, TypeOf<SampleBehaviour>());
    source.SetLayer(9);
    source.SetTag(kPlayerTag);
    dynamic_array<uint8_t> bytes = WriteObject(source, 0);
    // Two references of 12 bytes after the 4-byte count, layer, the name padded to 4, tag, active.
    EXPECT_EQ(bytes.size(), 4u + 2 * 12u + 4u + 4u + 8u + 2u + 1u);

    GameObject* copy = static_cast<GameObject*>(Object::Produce(TypeOf<GameObject>(), 0, kMemBaseObject, kCreateObjectDefault));
    ReadObject(*copy, bytes, 0);
    EXPECT_STREQ(copy->GetName(), "Saved");
    EXPECT_EQ(copy->GetLayer(), 9u);
    EXPECT_EQ(copy->GetTag(), kPlayerTag);
    EXPECT_TRUE(copy->IsSelfActive());
    ASSERT_EQ(copy->GetComponentCount(), 2);
    // The very component of the source, not a second one: the stream holds instance IDs, and these
    // resolve to the live object.
    EXPECT_EQ(copy->GetComponentPtrAtIndex(1), light);
    EXPECT_EQ(uint32_t(copy->GetComponentTypeIndexAtIndex(1)), TypeOf<SampleBehaviour>()->runtimeTypeIndex);
    // The copy only refers to the source's components; it does not own them.
    copy->GetComponentContainerInternal().clear();

    // Copying data onto another object leaves the owner links alone.
    dynamic_array<uint8_t> withoutLinks = WriteObject(source, kSkipOwnerLinks);
    GameObject* other = static_cast<GameObject*>(Object::Produce(TypeOf<GameObject>(), 0, kMemBaseObject, kCreateObjectDefault));
    ReadObject(*other, withoutLinks, kSkipOwnerLinks);
    EXPECT_EQ(other->GetComponentCount(), 0);
    EXPECT_STREQ(other->GetName(), "Saved");

    dynamic_array<uint8_t> componentBytes = WriteObject(*light, 0);
    Voror::Component* loose = CreateComponent(TypeOf<SampleBehaviour>(), nullptr);
    ReadObject(*loose, componentBytes, 0);
    // The component's data includes its game object, so loose now points to source, although
    // source does not list it.
    EXPECT_EQ(loose->GetGameObjectPtr(), &source);
    // Cut before loose is destroyed, since source knows nothing of this component.
    loose->SetGameObjectInternal(nullptr);
    for (Object* o : std::initializer_list<Object*>{ copy, other, loose })
        Object::DestroySingle(o);
}

TEST_F(GameObjectTest, GameObjectTypeTreeAndCheckedRead)
{
    GameObject& source = Make("Typed");
    AddComponent(source, TypeOf<SampleBehaviour>());
    TypeTree tree;
    TypeTreeGenerator generator(tree, 0);
    // Describes the fields of the class in the tree without writing any data.
    source.TransferTypeTree(generator);
    TypeTreeIterator root = tree.Root();
    EXPECT_STREQ(root.Name(), "Base");
    EXPECT_STREQ(root.Type(), "GameObject");
    std::vector<std::string> fields;
    // Collects the direct children as "name:type" in stream order, so a field that is added, moved
    // or retyped fails the comparison.
    for (TypeTreeIterator it = root.FirstChild(); !it.IsNull(); it = it.Next())
        fields.push_back(std::string(it.Name()) + ":" + it.Type());
    EXPECT_EQ(fields, (std::vector<std::string>{ "m_Component:vector", "m_Layer:unsigned int", "m_Name:string", "m_Tag:UInt16", "m_IsActive:bool" }));
    // Both bits of the mask have to be set on the component list; other bits are left open.
    EXPECT_EQ(root.FirstChild().GetNode().metaFlag & 0x41u, 0x41u);

    dynamic_array<uint8_t> bytes = WriteObject(source, 0);
    GameObject* copy = static_cast<GameObject*>(Object::Produce(TypeOf<GameObject>(), 0, kMemBaseObject, kCreateObjectDefault));
    {
        MemoryCacheReader cache(bytes);
        // Finds the fields by walking the type tree, whereas ReadObject relies on the fixed order
        // of the fields.
        TypeTreeReader reader(root, &cache, 0, bytes.size(), 0, kMemTempAlloc);
        copy->TransferCheckedRead(reader);
    }
    EXPECT_STREQ(copy->GetName(), "Typed");
    EXPECT_EQ(copy->GetComponentCount(), 2);
    // These are the source's components, so the list is emptied before the copy is destroyed.
    copy->GetComponentContainerInternal().clear();
    Object::DestroySingle(copy);
}

TEST_F(GameObjectTest, TypedReferencesResolveOnlyToTheirClass)
{
    GameObject& go = Make("Referenced");
    SampleBehaviour* light = static_cast<SampleBehaviour*>(AddComponent(go, TypeOf<SampleBehaviour>()));
    PPtr<SampleBehaviour> toLight(light);
    // The ID is valid, but it belongs to a SampleBehaviour, so this reference resolves to null.
    // The one to the base class below finds the object.
    PPtr<Camera> wrongClass(light->GetInstanceID());
    PPtr<Voror::Component> toBase(light->GetInstanceID());
    EXPECT_EQ(toLight.Resolve(), light);
    EXPECT_EQ(toLight->GetGameObjectPtr(), &go);
    EXPECT_EQ(wrongClass.Resolve(), nullptr);
    EXPECT_EQ(toBase.Resolve(), light);
    EXPECT_TRUE(PPtr<SampleBehaviour>().IsNull());
    EXPECT_STREQ(PPtr<SampleBehaviour>::GetTypeString(), "PPtr<SampleBehaviour>");
    EXPECT_STREQ(PPtr<GameObject>::GetTypeString(), "PPtr<GameObject>");

    // Without file references the stream holds the instance ID and a zero path ID.
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteValueToBytes(toLight, bytes, 0));
    // 4 bytes of instance ID and 8 bytes of path ID; the loop checks that bytes 4 to 11 are zero.
    ASSERT_EQ(bytes.size(), 12u);
    for (size_t i = 4; i < 12; ++i)
        EXPECT_EQ(bytes[i], 0u);
    PPtr<SampleBehaviour> readBack;
    ASSERT_TRUE(ReadValueFromBytes(readBack, bytes, 0));
    EXPECT_EQ(readBack, toLight);
    DestroyObjectChecked(light);
    // The stored ID is not zero, yet the reference counts as null because its object is gone.
    EXPECT_TRUE(readBack.IsNull());
}

TEST(TagManager, DefaultsUserTagsLayersAndSortingLayers)
{
    StartObjectModel(&RegisterProbeHandlers, &RegisterProbe);
    // A tag manager of the test's own, so that the tags and layers set here do not reach other
    // tests.
    TagManager* tags = static_cast<TagManager*>(Object::Produce(TypeOf<TagManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(tags, nullptr);
    EXPECT_EQ(tags->StringToTag("Untagged"), 0);
    EXPECT_EQ(tags->StringToTag("MainCamera"), 5);
    EXPECT_EQ(tags->StringToTag("Nope"), -1);
    // 4 is a number without a tag, which gives an empty text.
    EXPECT_TRUE(tags->TagToString(4).empty());
    {
        ConsoleCapture capture;
        dynamic_array<core::string> user;
        for (const char* t : { "Enemy", "Player", "Pickup" })
            user.push_back(core::string(t));
        tags->ApplyReadTags(user);
        // "Player" is a built-in tag already, so the user entry of that name is reported once.
        EXPECT_EQ(capture.Count("Default GameObject Tag: Player already registered"), 1u);
    }
    // User tags are numbered from 20000 by their place in the list: Enemy is 20000, Player 20001
    // and Pickup 20002.
    EXPECT_EQ(tags->StringToTag("Enemy"), 20000);
    EXPECT_EQ(tags->StringToTag("Pickup"), 20002);
    // The name still leads to the built-in number 6, while the number 20001 also gives the text
    // "Player". The clashing entry keeps its place, so Pickup does not move up.
    EXPECT_EQ(tags->StringToTag("Player"), 6);
    EXPECT_STREQ(tags->TagToString(20001).c_str(), "Player");
    dynamic_array<core::string> written = tags->GetUserTags(false);
    // The clashing entry is written out as well, which keeps the numbers the same after the next
    // load.
    ASSERT_EQ(written.size(), 3u);
    EXPECT_STREQ(written[1].c_str(), "Player");

    dynamic_array<core::string> layers;
    layers.resize_initialized(32, core::string());
    // Layer 0 is built in, so this name is ignored, as the check for "Default" shows.
    layers[0] = "Renamed";
    layers[9] = "Enemies";
    tags->ApplyReadLayers(layers);
    EXPECT_STREQ(tags->LayerToString(0).c_str(), "Default");
    EXPECT_STREQ(tags->LayerToString(9).c_str(), "Enemies");
    {
        ConsoleCapture capture;
        // 32 is the first index past the 32 layers and gives an empty name and one message.
        EXPECT_TRUE(tags->LayerToString(32).empty());
        EXPECT_EQ(capture.Count("Layer index out of bounds"), 1u);
    }

    dynamic_array<SortingLayerEntry> sorting;
    sorting.push_back(SortingLayerEntry{ core::string("Background"), 123 });
    sorting.push_back(SortingLayerEntry{ core::string("Default"), 0 });
    sorting.push_back(SortingLayerEntry{ core::string("Foreground"), 456 });
    // A layer's value is its position relative to Default, which stands at index 1 here:
    // Background gets -1, Default 0 and Foreground 1.
    tags->ApplyReadSortingLayers(sorting);
    EXPECT_EQ(tags->GetSortingLayerUniqueIDFromValue(-1), 123u);
    EXPECT_EQ(tags->GetSortingLayerUniqueIDFromValue(1), 456u);
    // Values outside the list fall back to the ID 0 of the default layer, down to the smallest int
    // in the next check.
    EXPECT_EQ(tags->GetSortingLayerUniqueIDFromValue(2), 0u);
    EXPECT_EQ(tags->GetSortingLayerUniqueIDFromValue(-2147483647 - 1), 0u);
    EXPECT_EQ(tags->GetSortingLayerValueFromUniqueID(456), 1);
    EXPECT_EQ(tags->GetSortingLayerUniqueIDFromName(core::string("Foreground")), 456u);
    EXPECT_FALSE(tags->IsSortingLayerUniqueIDValid(789));
    // Without a Default entry the list gets one at the front, so Background moves from value -1 to
    // value 1.
    sorting.erase(sorting.begin() + 1);
    tags->ApplyReadSortingLayers(sorting);
    EXPECT_STREQ(tags->GetSortingLayer(0).name.c_str(), "Default");
    EXPECT_EQ(tags->GetSortingLayerUniqueIDFromValue(0), 0u);
    EXPECT_EQ(tags->GetSortingLayerUniqueIDFromValue(1), 123u);

    // What is written reads back: user tags in number order, user layers, sorting layers.
    dynamic_array<uint8_t> bytes = WriteObject(*tags, 0);
    TagManager* loaded = static_cast<TagManager*>(Object::Produce(TypeOf<TagManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    {
        ConsoleCapture capture; // the user tag "Player" is reported again
        ReadObject(*loaded, bytes, 0);
    }
    EXPECT_EQ(loaded->StringToTag("Pickup"), 20002);
    EXPECT_STREQ(loaded->TagToString(20001).c_str(), "Player");
    EXPECT_STREQ(loaded->LayerToString(9).c_str(), "Enemies");
    EXPECT_STREQ(loaded->LayerToString(0).c_str(), "Default");
    // Background, Foreground and the Default that was put in; it was written with the others and
    // is not added a second time.
    ASSERT_EQ(loaded->GetSortingLayerCount(), 3);
    EXPECT_EQ(loaded->GetSortingLayerUniqueIDFromValue(1), 123u);
    dynamic_array<uint8_t> again = WriteObject(*loaded, 0);
    // Comparing whole streams also covers fields that the checks above do not ask for.
    EXPECT_TRUE(again.size() == bytes.size() && std::equal(again.begin(), again.end(), bytes.begin()));

    TypeTree tree;
    TypeTreeGenerator generator(tree, 0);
    tags->TransferTypeTree(generator);
    std::vector<std::string> fields;
    for (TypeTreeIterator it = tree.Root().FirstChild(); !it.IsNull(); it = it.Next())
        fields.push_back(std::string(it.Name()) + ":" + it.Type());
    EXPECT_EQ(fields, (std::vector<std::string>{ "tags:vector", "layers:vector", "m_SortingLayers:vector" }));
    Object::DestroySingle(loaded);
    Object::DestroySingle(tags);
}

TEST(NamedObject, SettingTheSameNameKeepsTheText)
{
    StartObjectModel(&RegisterProbeHandlers, &RegisterProbe);
    NamedObject* mesh = static_cast<NamedObject*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    mesh->SetName("a mesh of its own");
    const char* before = mesh->GetName();
    mesh->SetName("a mesh of its own");
    // Compares addresses, not text: setting an equal name must leave the stored string where it
    // is, so that a pointer from GetName stays usable.
    EXPECT_EQ(mesh->GetName(), before);
    mesh->SetName("another");
    EXPECT_STREQ(mesh->GetName(), "another");
    Object::DestroySingle(mesh);
}

// The unused-asset collector learns a game object's components, in list order,
// and a component's game object; a loose component reports nothing.
TEST_F(GameObjectTest, CollectorWalkReportsComponentsAndTheirGameObject)
{
    // Notes the IDs it is asked to map and returns them unchanged, so the walk leaves the
    // references as they are.
    struct Recorder : GenerateIDFunctor
    {
        std::vector<int32_t> ids;
        int32_t MapInstanceID(int32_t id, uint32_t) override
        {
            ids.push_back(id);
            return id;
        }
    } recorder;
    GameObject& go = CreateGameObject("walked", "Transform", "MeshFilter", nullptr);
    go.CollectComponentReferences(recorder);
    // List order: the Transform first, then the MeshFilter.
    EXPECT_EQ(recorder.ids, (std::vector<int32_t>{ go.GetComponentAtIndex(0).GetInstanceID(), go.GetComponentAtIndex(1).GetInstanceID() }));
    recorder.ids.clear();
    go.GetComponentAtIndex(1).CollectGameObjectReference(recorder);
    EXPECT_EQ(recorder.ids, std::vector<int32_t>{ go.GetInstanceID() });
    Voror::Component* loose = CreateComponent(TypeOf<MeshFilter>(), nullptr);
    recorder.ids.clear();
    loose->CollectGameObjectReference(recorder);
    EXPECT_TRUE(recorder.ids.empty());
    Object::DestroySingle(loose);
    DestroyObjectChecked(&go);
}

namespace
{
    // An object's tag decides which of the two lists holds it, so the sum counts active game
    // objects whatever their tag.
    size_t ActiveListLength()
    {
        return GameObject::GetTaggedActiveList().Count() + GameObject::GetUntaggedActiveList().Count();
    }
}

// While the delete thread runs destructors, the main thread keeps using the
// lists, the hierarchy and the renderer table those objects were in: all of it
// must be left at unregistering, and nothing of it touched by the thread.
TEST_F(GameObjectTest, DestroyingAHierarchyWithRenderersWhileTheDeleteThreadRuns)
{
    // Started before anything is built and taken down at the end of the test, so the other tests
    // here do not depend on this one's thread.
    CreateBatchDeleteThread();
    GameObject& keep = Make("keep");
    GameObject& sibling = Make("sibling", &keep);
    const size_t activeBefore = ActiveListLength();
    const int32_t renderersBefore = GetRendererSceneTable().GetCount();
    for (int round = 0; round < 4; ++round)
    {
        // 1 + 150 game objects with a transform and a mesh renderer each: more
        // than one batch of 256, so batches reach the thread while later ones
        // are still being filled.
        const size_t registered = Object::GetRegisteredObjectCount();
        GameObject& doomed = CreateGameObject("doomed", "Transform", "MeshRenderer", nullptr);
        doomed.GetTransform().SetParent(keep.GetTransformPtr());
        GameObject* parent = &doomed;
        for (int i = 0; i < 150; ++i)
        {
            GameObject& child = CreateGameObject("c", "Transform", "MeshRenderer", nullptr);
            // Each i divisible by 4 goes one level deeper, 38 levels in all; the others hang
            // directly below doomed.
            child.GetTransform().SetParent((i % 4 == 0 ? parent : &doomed)->GetTransformPtr());
            if (i % 4 == 0)
                parent = &child;
        }
        // doomed and its 150 descendants have one renderer each, hence 151 more entries in the
        // table and in the active lists.
        ASSERT_EQ(renderersBefore + 151, GetRendererSceneTable().GetCount());
        ASSERT_EQ(activeBefore + 151, ActiveListLength());
        // 151 game objects with two components each are 453 objects to free.
        DestroyObjectChecked(&doomed);
        // Already left, whether or not the thread has run yet.
        EXPECT_EQ(registered, Object::GetRegisteredObjectCount());
        EXPECT_EQ(renderersBefore, GetRendererSceneTable().GetCount());
        EXPECT_EQ(activeBefore, ActiveListLength());
        // The link to doomed has to be gone from the parent at this point, leaving the sibling at
        // index 0.
        ASSERT_EQ(1, keep.GetTransform().GetChildrenCount());
        EXPECT_EQ(sibling.GetTransformPtr(), &keep.GetTransform().GetChild(0));
        // The hierarchy and its change dispatch stay in use meanwhile.
        sibling.GetTransform().SetLocalPosition(Vector3f(float(round), 0, 0));
        // keep stays at the origin, so the sibling's world position equals the local one just set.
        EXPECT_EQ(float(round), sibling.GetTransform().GetPosition().x);
    }
    // Lets the outstanding deletions finish before the thread is taken down.
    WaitForBatchDeletes();
    DestroyBatchDeleteThread();
}
