/*
 * Checks the order in which AwakeQueue wakes queued objects: first by the bucket of their class,
 * then, inside a bucket, by instance ID, insertion order or script execution order. Probe classes
 * append their label and the awake mode to s_AwakeLog, and the tests compare that log with the
 * expected sequence. The fixture registers the probes once for the suite and empties the shared
 * log, maps and pending action before a test runs. Component probes sit on an inactive holder, so
 * that the calls under test are what wakes them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/AwakeQueue.h"
#include "Runtime/BaseClasses/ClassStandIns.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Renderers/RendererClasses.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/UI/Canvas.h"
#include "tests/Runtime/BaseClasses/ObjectModelStartup.h"

// The mesh, renderer and sprite classes are registered by their own modules.
[[gnu::used]] static ModuleClassRegistrar* const kAwakeQueueRegistrars[] = { &gMeshClass, &gRendererClasses, &gSpriteClasses, &gUIClasses };

namespace
{
    // "<label>:<mode>" for every awake, in order; labels by instance ID.
    std::vector<std::string> s_AwakeLog;
    // Make enters the label once the object exists. An awake before that finds no entry and logs
    // an empty label, which Make then clears away.
    std::map<int32_t, std::string> s_Labels;
    // Filled by a test for the scripts it wants moved; ExecutionOrder gives 0 for an object that
    // has no entry here.
    std::map<int32_t, int> s_ExecutionOrders;
    // Run by the next probe that awakes.
    std::function<void()> s_OnAwake;

    // Replaces the awake of Base without calling it, so waking a probe does nothing beyond the log
    // entry and the pending action.
    template<class Base>
    class AwakeProbe : public Base
    {
    public:
        AwakeProbe(MemLabel l, ObjectCreationMode m) : Base(l, m) {}
        void Awake(int mode) override
        {
            s_AwakeLog.push_back(s_Labels[this->GetInstanceID()] + ":" + std::to_string(mode));
            if (s_OnAwake)
            {
                // Moved out and cleared before it runs, so that a probe woken by the action itself
                // does not start it again. The explicit null is needed because a moved-from
                // std::function need not be empty.
                auto action = std::move(s_OnAwake);
                s_OnAwake = nullptr;
                action();
            }
        }
    };
    // A manager (bucket 0), a plain component (12), and a stand-in for the
    // script behaviour class (15): this program does not link the scripting
    // bridge, so the script class's slot takes a probe.
    class ManagerProbe : public AwakeProbe<GlobalGameManager>
    {
        VR_DECLARE_OBJECT_CLASS(ManagerProbe, GlobalGameManager)
    public:
        using AwakeProbe::AwakeProbe;
    };
    class ComponentProbe : public AwakeProbe<Voror::Component>
    {
        VR_DECLARE_OBJECT_CLASS(ComponentProbe, Voror::Component)
    public:
        using AwakeProbe::AwakeProbe;
    };
    class ScriptProbe : public AwakeProbe<Behaviour>
    {
    public:
        using AwakeProbe::AwakeProbe;
        // Answers with the ScriptBehaviour record, so that the queue files the probe under that
        // class and not under Behaviour, whose bucket is 12.
        const TypeRecord* GetTypeRecord() const override { return TypeOf<ScriptBehaviour>(); }
    };

    // Constructor and size come from T, while slot, name and class ID are given by the caller and
    // may belong to another class. That is how ScriptProbe takes the place of ScriptBehaviour.
    template<class T>
    void Register(TypeRecord* slot, const TypeRecord* parent, const char* name, int32_t classID)
    {
        TypeRegistration r = {};
        r.record = TypeRecord{ parent, &ConstructObjectOfClass<T>, name, "", classID, int32_t(sizeof(T)), TypeRecord::kUnregistered, 0, false, false, nullptr, 0 };
        r.slot = slot;
        TypeRegistry::RegisterType(r);
    }

    void RegisterProbes()
    {
        Register<ManagerProbe>(&TypeContainer<ManagerProbe>::rtti, TypeOf<GlobalGameManager>(), "ManagerProbe", 90200);
        Register<ComponentProbe>(&TypeContainer<ComponentProbe>::rtti, TypeOf<Voror::Component>(), "ComponentProbe", 90201);
        // From here on, producing a ScriptBehaviour by its type constructs a ScriptProbe, which is
        // what Make<ScriptBehaviour> relies on.
        Register<ScriptProbe>(&TypeContainer<ScriptBehaviour>::rtti, TypeOf<Behaviour>(), "ScriptBehaviour", 114);
    }

    int ExecutionOrder(Object* object)
    {
        auto it = s_ExecutionOrders.find(object->GetInstanceID());
        return it == s_ExecutionOrders.end() ? 0 : it->second;
    }

    class AwakeQueueTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            // The object model and the probe types come first, since the fixture's objects are
            // produced from registered types.
            StartObjectModel(nullptr, &RegisterProbes);
            Voror::AwakeQueue::SetExecutionOrderFunction(&ExecutionOrder);
        }
        // The order function is static state of the queue; taking it back keeps later suites in
        // the same program from reading this suite's map.
        static void TearDownTestSuite() { Voror::AwakeQueue::SetExecutionOrderFunction(nullptr); }
        void SetUp() override
        {
            s_AwakeLog.clear();
            s_Labels.clear();
            s_ExecutionOrders.clear();
            s_OnAwake = nullptr;
            m_Holder = &CreateGameObject("holder", "Transform", nullptr);
            m_Holder->Deactivate(kNormalDeactivate);
        }
        void TearDown() override
        {
            // Looked up by ID and not kept as pointers, so a manager that a test has already
            // destroyed is skipped.
            for (int32_t id : m_Managers)
                if (Object* o = Object::IDToPointer(id))
                    DestroyObjectChecked(o);
            // Takes the component probes that are still on the holder with it.
            DestroyObjectChecked(m_Holder);
        }
        // Components go on an inactive holder, so that adding them awakes nothing.
        template<class T>
        Object& Make(const char* label)
        {
            Object* o;
            // Components are added unchecked, because several probes of one class share the
            // holder. Other objects stand alone and are noted for TearDown.
            if (TypeOf<T>()->IsDerivedFrom(TypeOf<Voror::Component>()))
                o = AddComponentUnchecked(*m_Holder, TypeOf<T>());
            else
            {
                o = Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault);
                m_Managers.push_back(o->GetInstanceID());
            }
            s_Labels[o->GetInstanceID()] = label;
            // Drops whatever producing the object has logged. It also drops earlier entries, so a
            // test has to make its objects before the step it measures.
            s_AwakeLog.clear();
            return *o;
        }

        GameObject* m_Holder = nullptr;
        std::vector<int32_t> m_Managers;
    };

    std::vector<std::string> AwakeLog(std::initializer_list<const char*> items)
    {
        return std::vector<std::string>(items.begin(), items.end());
    }
}

TEST_F(AwakeQueueTest, EachClassHasItsBucket)
{
    const struct
    {
        const TypeRecord* type;
        int bucket;
    } cases[] = {
        { TypeOf<GlobalGameManager>(), 0 }, { TypeOf<TagManager>(), 0 },       { TypeOf<ManagerProbe>(), 0 },
        { TypeOf<GameObject>(), 1 },        { TypeOf<Transform>(), 2 },        { TypeOf<RectTransform>(), 2 },
        { TypeOf<Mesh>(), 7 },              { TypeOf<UI::Canvas>(), 8 },       { TypeOf<Rigidbody>(), 9 },
        { TypeOf<Rigidbody2D>(), 9 },       { TypeOf<BoxCollider2D>(), 11 },   { TypeOf<Collider2D>(), 11 },
        { TypeOf<MeshFilter>(), 12 },       { TypeOf<ComponentProbe>(), 12 }, { TypeOf<Behaviour>(), 12 },
        { TypeOf<Animator>(), 13 },         { TypeOf<ScriptBehaviour>(), 15 },
    };
    // Subclasses land in the bucket of their base unless they have one of their own: ManagerProbe
    // gives 0 like GlobalGameManager, while ScriptBehaviour gives 15 although its parent Behaviour
    // gives 12.
    for (const auto& c : cases)
        EXPECT_EQ(Voror::AwakeQueue::BucketOf(c.type), c.bucket) << c.type->className;
}

TEST_F(AwakeQueueTest, BucketsAwakeInClassOrderManagersFirstScriptsLast)
{
    Object& script = Make<ScriptBehaviour>("script");
    Object& component = Make<ComponentProbe>("component");
    Object& manager = Make<ManagerProbe>("manager");
    for (bool all : { false, true })
    {
        s_AwakeLog.clear();
        // A new queue for each way of waking, filled in the reverse of the expected order, so that
        // insertion order cannot produce the right result by chance.
        Voror::AwakeQueue queue;
        queue.Add(script);
        queue.Add(component);
        queue.Add(manager);
        if (all)
            queue.AwakeAll();
        else
            queue.AwakeWithMode(8, false);
        // AwakeAll wakes with mode 3, AwakeWithMode with the mode it is given, here 8.
        EXPECT_EQ(s_AwakeLog, all ? AwakeLog({ "manager:3", "component:3", "script:3" }) : AwakeLog({ "manager:8", "component:8", "script:8" }));
    }
}

TEST_F(AwakeQueueTest, AwakeAllSortsABucketByInstanceIDAwakeWithModeKeepsInsertionOrder)
{
    Object& a = Make<ComponentProbe>("a");
    Object& b = Make<ComponentProbe>("b");
    // Queued larger ID first.
    Object& first = a.GetInstanceID() > b.GetInstanceID() ? a : b;
    // Takes whichever object first did not, so the test holds no matter in which direction
    // instance IDs are handed out.
    Object& second = &first == &a ? b : a;
    const std::string firstLabel = s_Labels[first.GetInstanceID()], secondLabel = s_Labels[second.GetInstanceID()];

    Voror::AwakeQueue all;
    all.Add(first);
    all.Add(second);
    all.AwakeAll();
    // The object queued last has the smaller ID and wakes first, so AwakeAll sorts upwards by ID.
    EXPECT_EQ(s_AwakeLog, (std::vector<std::string>{ secondLabel + ":3", firstLabel + ":3" }));

    s_AwakeLog.clear();
    Voror::AwakeQueue inserted;
    inserted.Add(first);
    inserted.Add(second);
    inserted.AwakeWithMode(8, false);
    // The same two objects, queued the same way, keep their insertion order here.
    EXPECT_EQ(s_AwakeLog, (std::vector<std::string>{ firstLabel + ":8", secondLabel + ":8" }));
}

TEST_F(AwakeQueueTest, ScriptsAwakeByExecutionOrderThenLargerInstanceIDFirst)
{
    std::vector<Object*> scripts;
    const char* labels[] = { "s0", "s1", "s2", "s3" };
    for (const char* label : labels)
        scripts.push_back(&Make<ScriptBehaviour>(label));
    // s2 runs early; the other three share order 0.
    s_ExecutionOrders[scripts[2]->GetInstanceID()] = -10;
    std::vector<Object*> ties = { scripts[0], scripts[1], scripts[3] };
    // Builds the expected tie order from the real IDs, larger first, in place of assuming that a
    // later script has a larger ID.
    std::sort(ties.begin(), ties.end(), [](Object* x, Object* y) { return x->GetInstanceID() > y->GetInstanceID(); });

    Voror::AwakeQueue queue;
    for (Object* s : scripts)
        queue.Add(*s);
    queue.AwakeWithMode(8, false);
    // Order -10 comes before 0, so s2 leads although it was queued third.
    std::vector<std::string> expected = { "s2:8" };
    for (Object* t : ties)
        expected.push_back(s_Labels[t->GetInstanceID()] + ":8");
    EXPECT_EQ(s_AwakeLog, expected);
}

TEST_F(AwakeQueueTest, AnObjectDestroyedAfterItWasQueuedIsSkipped)
{
    for (bool all : { false, true })
    {
        SCOPED_TRACE(all ? "AwakeAll" : "AwakeWithMode");
        s_AwakeLog.clear();
        Object& manager = Make<ManagerProbe>("manager");
        Object& doomedComponent = Make<ComponentProbe>("doomed component");
        Object& doomedScript = Make<ScriptBehaviour>("doomed script");
        Object& survivor = Make<ScriptBehaviour>("survivor");
        Voror::AwakeQueue queue;
        queue.Add(survivor);
        queue.Add(doomedScript);
        queue.Add(doomedComponent);
        queue.Add(manager);
        // Destroyed before the queue runs at all; the script below is destroyed in the middle of
        // the run, so both moments are covered.
        DestroyObjectChecked(&doomedComponent);
        // The manager's awake destroys a queued script before its bucket is ordered.
        s_OnAwake = [&doomedScript] { DestroyObjectChecked(&doomedScript); };
        if (all)
            queue.AwakeAll();
        else
            queue.AwakeWithMode(8, false);
        const std::string mode = all ? ":3" : ":8";
        EXPECT_EQ(s_AwakeLog, (std::vector<std::string>{ "manager" + mode, "survivor" + mode }));
        // The holder lives through both rounds, so the survivor is taken off it here. The manager
        // is left to TearDown.
        DestroyObjectChecked(&survivor);
    }
}

TEST_F(AwakeQueueTest, ActivatingAGameObjectAwakesItsComponentsInClassOrder)
{
    // Listed script first; the class order wakes the plain component before it.
    Make<ScriptBehaviour>("script");
    Make<ComponentProbe>("component");
    s_AwakeLog.clear();
    m_Holder->Activate();
    // Activation wakes with mode 8 and puts bucket 12 before bucket 15, whatever the order of the
    // component list.
    EXPECT_EQ(s_AwakeLog, AwakeLog({ "component:8", "script:8" }));
}
