// The game screen's scene installer through the container's scene set-up:
// every registered component resolves by its type (the abstract one by its
// abstract type), marked properties are filled, one component is switched off.
//
// The components it registers land with later parts of the app; until then a
// module of stand-ins with their names, referenced by the app module, takes
// their place. A class the app defines is found first and used instead.
#include <iterator>
#include <map>
#include <string>

#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/app/platform/SceneInstaller.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "tests/scripts/app/support/AppKit.h"

namespace
{
using ScriptRuntime::Class;

struct StandIn : VororEngine::ScriptBehaviour
{
};

// A component with two marked properties, as the menu focus manager has them.
struct FocusConsumer : VororEngine::ScriptBehaviour
{
    VororEngine::ScriptBehaviour* m_Host;
    VororEngine::ScriptBehaviour* m_Audio;

    void set_Host(VororEngine::ScriptBehaviour* value) { m_Host = value; }
    void set_Audio(VororEngine::ScriptBehaviour* value) { m_Audio = value; }
};

void DefineStandIns(ScriptRuntime::ModuleBuilder& m)
{
    m.Reference("VororEngine.dll");
    auto define = [&](const char* name, const char* parent) {
        auto b = m.DefineClass<StandIn>("", name);
        if (parent) b.Parent(parent);
        else b.Parent<VororEngine::ScriptBehaviour>();
        return b;
    };
    for (const Kavrim::SceneBindingEntry& e : Kavrim::kSceneBindings)
    {
        if (e.concrete)
        {
            define(e.contract, nullptr).Abstract();
            define(e.concrete, e.contract);
        }
        else
            define(e.contract, nullptr);
    }
    define(Kavrim::kSceneDisabledType, nullptr);
}

class Installer : public AppKitTest
{
public:
    void DefineTestClasses(ScriptRuntime::ModuleBuilder& m) override
    {
        m.Reference("SceneInstallerStandIns.dll");
        m.DefineClass<FocusConsumer>("InstallerTests", "FocusConsumer")
            .Parent<VororEngine::ScriptBehaviour>()
            .Field("m_Host", &FocusConsumer::m_Host, "PopupHost")
            .Field("m_Audio", &FocusConsumer::m_Audio, "AudioController")
            .Method<&FocusConsumer::set_Host>("set_Host", {"value"})
            .ParamType(0, "PopupHost")
            .Attribute(SceneContainer::kInjectAttribute)
            .Method<&FocusConsumer::set_Audio>("set_Audio", {"value"})
            .ParamType(0, "AudioController")
            .Attribute(SceneContainer::kInjectAttribute);
    }

protected:
    void SetUp() override
    {
        ScriptRuntime::RegisterModule("SceneInstallerStandIns.dll", &DefineStandIns);
        AppKitTest::SetUp();
    }
    // A class as the app module sees it: its own, else the stand-in.
    Class* Seen(const char* name)
    {
        Class* k = ScriptRuntime::FindClassByTypeName(AppClass("SceneInstaller"), name);
        EXPECT_NE(k, nullptr) << name;
        return k;
    }
    Class* Kit(const char* name) { return ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage(SceneContainer::kAssembly), "SceneContainer", name); }
};

TEST_F(Installer, RegisteredComponentsResolveByTypeAndOneIsSwitchedOff)
{
    // The game screen's object with one component of each registered type.
    EngineDouble::GameObjectRecord* screen = world.NewGameObject("GameScreen");
    std::map<std::string, ScriptRuntime::Object*> components;
    for (const Kavrim::SceneBindingEntry& e : Kavrim::kSceneBindings)
        components[e.contract] = world.AddComponent(screen, Seen(e.concrete ? e.concrete : e.contract));
    ScriptRuntime::Object* hud = world.AddComponent(screen, Seen(Kavrim::kSceneDisabledType));
    auto* focus = static_cast<FocusConsumer*>(world.AddComponent(world.NewGameObject("Menus"), AppClass("FocusConsumer", "InstallerTests")));

    EngineDouble::GameObjectRecord* root = world.NewGameObject("SceneRoot");
    auto* installer = static_cast<Kavrim::SceneInstaller*>(world.AddComponent(root, AppClass("SceneInstaller")));
    installer->target = static_cast<VororEngine::GameObject*>(screen->script);
    auto* context = static_cast<SceneContainer::SceneContext*>(world.AddComponent(root, Kit("SceneContext")));
    context->installers = ScriptRuntime::NewArray(Kit("MonoInstaller"), 1);
    ScriptRuntime::ArraySetRef(context->installers, 0, installer);
    EngineDouble::Send(context, "Awake");

    SceneContainer::DiContainer* container = context->get_Container();
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(installer->get_Container(), container);
    for (const Kavrim::SceneBindingEntry& e : Kavrim::kSceneBindings)
        EXPECT_EQ(container->Resolve(VororEngine::TypeOf(Seen(e.contract))), components[e.contract]) << e.contract;
    EXPECT_EQ(focus->m_Host, components["PopupHost"]);
    EXPECT_EQ(focus->m_Audio, components["AudioController"]);
    EXPECT_FALSE(EngineDouble::RecordOf(hud)->enabled);
    for (const auto& [name, component] : components)
        EXPECT_TRUE(EngineDouble::RecordOf(component)->enabled) << name;
}

TEST_F(Installer, RegistersFifteenTypesOneUnderAnAbstractType)
{
    int abstract = 0;
    for (const Kavrim::SceneBindingEntry& e : Kavrim::kSceneBindings)
        if (e.concrete)
        {
            ++abstract;
            EXPECT_TRUE(ScriptRuntime::IsSubclassOf(Seen(e.concrete), Seen(e.contract))) << e.concrete;
        }
    EXPECT_EQ(std::size(Kavrim::kSceneBindings), 15u);
    EXPECT_EQ(abstract, 1);
}

// The installer's scene object must carry every registered component: one
// missing fails at its resolution, naming it.
TEST_F(Installer, AMissingComponentIsNamedWhenItIsResolved)
{
    EngineDouble::GameObjectRecord* screen = world.NewGameObject("GameScreen");
    world.AddComponent(screen, Seen(Kavrim::kSceneDisabledType));
    auto* installer = static_cast<Kavrim::SceneInstaller*>(world.AddComponent(world.NewGameObject("SceneRoot"), AppClass("SceneInstaller")));
    installer->target = static_cast<VororEngine::GameObject*>(screen->script);
    auto* container = static_cast<SceneContainer::DiContainer*>(ScriptRuntime::NewObject(Kit("DiContainer")));
    container->Constructor();
    installer->set_Container(container);
    Call(AppClass("SceneInstaller"), "InstallBindings", installer);
    ScriptRuntime::ExceptionObject* e = CallRaising(Kit("DiContainer"), "Resolve", container, {VororEngine::TypeOf(Seen("UIManager"))});
    EXPECT_EQ(ScriptRuntime::DescribeException(e),
              "SceneContainer.ContainerException: SceneContainer: the scene object bound to 'UIManager' has no 'StatusPopupManager' component");
}
} // namespace
