// The scene container on the engine double: bindings by type, one instance
// each, an abstract type bound to its component, the marked properties filled
// at scene set-up, and the refusals with the type they name.
#include <gtest/gtest.h>

#include <string>

#include "scripts/engine/EngineApiModule.h"
#include "shims/SceneContainer/SceneContainer.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "tests/support/EngineDouble.h"

namespace
{
using SceneContainer::DiContainer;
using ScriptRuntime::Class;
using ScriptRuntime::Object;

// Bound under its own type, so one type object serves as both the key and the component to look
// for.
struct Host : VororEngine::ScriptBehaviour
{
};
// Registered as abstract in DefineContainerTests, so it can be a key to bind under, while the
// component on the scene object is a LocalService.
struct Service : VororEngine::ScriptBehaviour
{
};
struct LocalService : Service
{
};

// Two marked properties and one that is not.
struct Consumer : VororEngine::ScriptBehaviour
{
    Host* m_Host;
    Service* m_Service;
    // Has the same type as m_Host, so when it stays null the cause is the missing mark and not a
    // missing binding.
    Host* m_Other;

    void set_Host(Host* value) { m_Host = value; }
    void set_Service(Service* value) { m_Service = value; }
    void set_Other(Host* value) { m_Other = value; }
};

// Binds the host and the abstract service found on its target, and notes its turn.
struct TestInstaller : SceneContainer::MonoInstaller
{
    // Must be set before the context's Awake, since InstallBindings hands it to both bindings.
    VororEngine::GameObject* target;
    int32_t turn;
    // Shared by every installer and outlives a single test; SetUp puts it back to 0 so that the
    // first installer to run gets turn 1 in whatever order the tests run.
    static int32_t s_Turns;

    void InstallBindings();
};
int32_t TestInstaller::s_Turns = 0;

// Finds the class in the loaded image, so it can be used only once SetUp has opened
// ContainerTests.dll.
Class* TestClass(const char* name)
{
    return ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("ContainerTests.dll"), "ContainerTests", name);
}

// Needs the container in place already: the context gives it to the installer before this call,
// and the set-up test checks that both hold the same one.
void TestInstaller::InstallBindings()
{
    turn = ++s_Turns;
    ScriptRuntime::Object* host = VororEngine::TypeOf(TestClass("Host"));
    get_Container()->BindFromComponentOn(host, host, target);
    // The first type is the key that Resolve looks for, the second the component sought on the
    // target; here they differ, which is how an abstract type gets an instance.
    get_Container()->BindFromComponentOn(VororEngine::TypeOf(TestClass("Service")), VororEngine::TypeOf(TestClass("LocalService")), target);
}

void DefineContainerTests(ScriptRuntime::ModuleBuilder& m)
{
    m.Reference("VororEngine.dll");
    m.Reference(SceneContainer::kAssembly);
    const char* ns = "ContainerTests";
    m.DefineClass<Host>(ns, "Host").Parent<VororEngine::ScriptBehaviour>();
    m.DefineClass<Service>(ns, "Service").Parent<VororEngine::ScriptBehaviour>().Abstract();
    m.DefineClass<LocalService>(ns, "LocalService").Parent<Service>();
    // Attribute applies to the method named just before it, so set_Host and set_Service carry the
    // inject mark and set_Other does not. The fields are what the setters write, and the tests
    // read them to see which setters ran.
    m.DefineClass<Consumer>(ns, "Consumer")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("m_Host", &Consumer::m_Host)
        .Field("m_Service", &Consumer::m_Service)
        .Field("m_Other", &Consumer::m_Other)
        .Method<&Consumer::set_Host>("set_Host", {"value"})
        .Attribute(SceneContainer::kInjectAttribute)
        .Method<&Consumer::set_Service>("set_Service", {"value"})
        .Attribute(SceneContainer::kInjectAttribute)
        .Method<&Consumer::set_Other>("set_Other", {"value"});
    m.DefineClass<TestInstaller>(ns, "TestInstaller")
        .Parent<SceneContainer::MonoInstaller>()
        .Field("target", &TestInstaller::target)
        .Field("turn", &TestInstaller::turn)
        .Method<&TestInstaller::InstallBindings>("InstallBindings")
        .Override();
}

// Gives each test its own world and root domain, with one scene object that carries a Host and a
// LocalService as the components to bind.
class Container : public ::testing::Test
{
protected:
    // The order matters: modules are registered before the domain opens the assembly that needs
    // them, the world and the engine calls are set before any object is made, and TestClass finds
    // nothing until the assembly is open.
    void SetUp() override
    {
        RegisterEngineApiModule();
        SceneContainer::RegisterSceneContainerModule();
        ScriptRuntime::RegisterModule("ContainerTests.dll", &DefineContainerTests);
        EngineDouble::UseWorld(world);
        EngineDouble::InstallEngineCalls();
        ASSERT_NE(ScriptRuntime::CreateRootDomain("ContainerTests"), nullptr);
        ASSERT_NE(ScriptRuntime::OpenAssembly(ScriptRuntime::GetDomain(), "ContainerTests.dll"), nullptr);
        TestInstaller::s_Turns = 0;
        scene = world.NewGameObject("scene");
        host = world.AddComponent(scene, TestClass("Host"));
        service = world.AddComponent(scene, TestClass("LocalService"));
    }
    // The runtime ends first; the blank world then drops the records, whose script pointers refer
    // to objects of the runtime that has ended.
    void TearDown() override
    {
        ScriptRuntime::Shutdown();
        world = EngineDouble::World{};
    }

    // Makes a container outside any scene. NewObject is given only the class, so the constructor
    // is called by hand before the container is used.
    DiContainer* NewContainer()
    {
        Class* k = ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage(SceneContainer::kAssembly), "SceneContainer", "DiContainer");
        auto* c = static_cast<DiContainer*>(ScriptRuntime::NewObject(k));
        c->Constructor();
        return c;
    }
    // Bindings take the type object that scripts see, not the Class pointer, hence this step
    // between the two.
    static Object* Type(const char* name) { return VororEngine::TypeOf(TestClass(name)); }
    // The text of the script exception `action` raises, "" when it raises none.
    template <class F> static std::string Raised(F action)
    {
        // Only script exceptions are turned into text; another C++ exception would pass through
        // and fail the test. The text holds both the exception type and its message, so one
        // comparison checks the two.
        try
        {
            action();
        }
        catch (const ScriptRuntime::ScriptThrow& t)
        {
            return ScriptRuntime::DescribeException(t.exception);
        }
        return "";
    }

    EngineDouble::World world;
    EngineDouble::GameObjectRecord* scene = nullptr;
    Object* host = nullptr;
    Object* service = nullptr;
};

TEST_F(Container, BindingsResolveByTypeToOneInstance)
{
    DiContainer* c = NewContainer();
    auto* go = static_cast<VororEngine::GameObject*>(scene->script);
    c->BindFromComponentOn(Type("Host"), Type("Host"), go);
    c->BindFromComponentOn(Type("Service"), Type("LocalService"), go);
    EXPECT_EQ(c->Resolve(Type("Host")), host);
    EXPECT_EQ(c->Resolve(Type("Host")), host);
    EXPECT_EQ(c->Resolve(Type("Service")), service) << "the abstract type gives its component";
    // The instance exists and is a LocalService, yet the lookup goes by the bound key alone and
    // does not search the components behind other keys.
    EXPECT_EQ(Raised([&] { c->Resolve(Type("LocalService")); }),
              "SceneContainer.ContainerException: SceneContainer: nothing is bound to 'ContainerTests.LocalService'")
        << "bound only under its abstract type";
}

TEST_F(Container, RefusalsNameTheTypes)
{
    DiContainer* c = NewContainer();
    auto* go = static_cast<VororEngine::GameObject*>(scene->script);
    auto* empty = static_cast<VororEngine::GameObject*>(world.NewGameObject("empty")->script);
    c->BindFromComponentOn(Type("Host"), Type("Host"), go);
    // Accepted although the object has no Consumer: the component is looked for when the type is
    // resolved, which is where the refusal below comes from.
    c->BindFromComponentOn(Type("Consumer"), Type("Consumer"), empty);
    const std::string prefix = "SceneContainer.ContainerException: SceneContainer: ";
    // A different object makes no difference; a second binding of the same key is refused.
    EXPECT_EQ(Raised([&] { c->BindFromComponentOn(Type("Host"), Type("Host"), empty); }), prefix + "'ContainerTests.Host' is bound already");
    EXPECT_EQ(Raised([&] { c->BindFromComponentOn(Type("Service"), Type("Host"), go); }),
              prefix + "'ContainerTests.Host' cannot be bound to 'ContainerTests.Service', which it is not");
    // Also shows that the refused binding of Service to Host left nothing behind under Service.
    EXPECT_EQ(Raised([&] { c->Resolve(Type("Service")); }), prefix + "nothing is bound to 'ContainerTests.Service'");
    EXPECT_EQ(Raised([&] { c->Resolve(Type("Consumer")); }),
              prefix + "the scene object bound to 'ContainerTests.Consumer' has no 'ContainerTests.Consumer' component");
    EXPECT_EQ(Raised([&] { c->BindFromComponentOn(nullptr, Type("Host"), go); }), "System.ArgumentNullException: Value cannot be null.");
}

// At scene set-up the context runs its installers in order, each with the
// container, then fills the marked properties of every active script component.
TEST_F(Container, SceneSetUpInstallsThenFillsMarkedProperties)
{
    Class* installerClass = TestClass("TestInstaller");
    // All objects are built before Awake is sent, because the whole set-up runs inside that one
    // call and the results are read straight after it.
    auto* first = static_cast<TestInstaller*>(world.AddComponent(world.NewGameObject("installers"), installerClass));
    first->target = static_cast<VororEngine::GameObject*>(scene->script);
    auto* consumer = static_cast<Consumer*>(world.AddComponent(world.NewGameObject("ui"), TestClass("Consumer")));
    EngineDouble::GameObjectRecord* hidden = world.NewGameObject("hidden");
    // Host and Service are both bound by the time properties are filled, so the null m_Host of
    // this consumer can come only from its object being inactive.
    hidden->active = false;
    auto* asleep = static_cast<Consumer*>(world.AddComponent(hidden, TestClass("Consumer")));

    Class* contextClass = ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage(SceneContainer::kAssembly), "SceneContainer", "SceneContext");
    auto* context = static_cast<SceneContainer::SceneContext*>(world.AddComponent(world.NewGameObject("context"), contextClass));
    // The elements are typed as the base MonoInstaller, so the context reaches TestInstaller's
    // bindings through the overridden InstallBindings.
    context->installers = ScriptRuntime::NewArray(ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage(SceneContainer::kAssembly), "SceneContainer", "MonoInstaller"), 1);
    ScriptRuntime::ArraySetRef(context->installers, 0, first);
    EngineDouble::Send(context, "Awake");

    EXPECT_EQ(first->turn, 1);
    EXPECT_EQ(first->get_Container(), context->get_Container());
    EXPECT_EQ(consumer->m_Host, host);
    EXPECT_EQ(consumer->m_Service, service);
    EXPECT_EQ(consumer->m_Other, nullptr) << "not marked";
    EXPECT_EQ(asleep->m_Host, nullptr) << "inactive objects are not visited";
}

// No installer is given to the context, so its container is empty when it reaches the consumer.
// The error names Host, the type of the first marked setter, and not Service.
TEST_F(Container, AMarkedPropertyOfAnUnboundTypeFailsTheSetUp)
{
    world.AddComponent(world.NewGameObject("ui"), TestClass("Consumer"));
    Class* contextClass = ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage(SceneContainer::kAssembly), "SceneContainer", "SceneContext");
    Object* context = world.AddComponent(world.NewGameObject("context"), contextClass);
    ScriptRuntime::ExceptionObject* e = nullptr;
    // Given a place for the exception, Invoke hands it back there instead of throwing it, so this
    // test does not need Raised.
    ScriptRuntime::Invoke(ScriptRuntime::FindMethod(contextClass, "Awake", 0), context, nullptr, &e);
    EXPECT_EQ(ScriptRuntime::DescribeException(e), "SceneContainer.ContainerException: SceneContainer: nothing is bound to 'ContainerTests.Host'");
}
} // namespace
