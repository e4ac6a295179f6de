/*
 * Registers a script module and implements its container, which keeps bindings in a list, resolves
 * them to live components on their source objects and passes those to marked one-parameter
 * methods. SceneContext::Awake drives the whole sequence: it builds the container, lets the
 * installers bind, then injects the script components it finds. The class pointers that the
 * container methods and Awake share are filled by ResolveClasses, which each of them calls first.
 * Failed checks leave as script exceptions.
 */
#include "shims/SceneContainer/SceneContainer.h"

#include <string>

#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineObjects.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace SceneContainer
{
using ScriptRuntime::Class;
using ScriptRuntime::Object;

namespace
{
// Carries no data; Inject only asks whether a method is marked with this class.
struct InjectAttribute : Object
{
};

Class* s_Binding = nullptr;
Class* s_Container = nullptr;
Class* s_Exception = nullptr;
Class* s_Inject = nullptr;
Class* s_Installer = nullptr;
Class* s_ScriptBehaviour = nullptr;
const ScriptRuntime::ClassReference kClasses[] = {
    {kAssembly, "SceneContainer", "Binding", &s_Binding},
    {kAssembly, "SceneContainer", "DiContainer", &s_Container},
    {kAssembly, "SceneContainer", "ContainerException", &s_Exception},
    {kAssembly, "SceneContainer", "InjectAttribute", &s_Inject},
    {kAssembly, "SceneContainer", "MonoInstaller", &s_Installer},
    {"VororEngine.dll", "VororEngine", "ScriptBehaviour", &s_ScriptBehaviour},
};
ScriptRuntime::MethodMetadata s_Metadata{kClasses, sizeof(kClasses) / sizeof(kClasses[0]), nullptr, 0, 0};

void ResolveClasses() { ScriptRuntime::InitializeMethodMetadata(s_Metadata); }

// Serves the error texts, so a type without a class yields "?" instead of a second failure.
std::string NameOf(Object* systemType)
{
    const Class* k = ScriptRuntime::ClassFromSystemType(systemType);
    return k ? ScriptRuntime::GetClassFullName(k) : std::string("?");
}

// Needs s_Exception, so ResolveClasses must have run. Callers rely on it not returning: Resolve
// dereferences its binding straight after the check.
[[noreturn]] void Refuse(const std::string& message)
{
    ScriptRuntime::Throw(ScriptRuntime::NewException(ScriptRuntime::GetClassImage(s_Exception), "SceneContainer", "ContainerException",
                                                     ("SceneContainer: " + message).c_str()));
}

// The list stores references, so an element's address points to a Binding pointer and has to be
// read through once.
Binding* BindingAt(ScriptRuntime::ListObject* list, int32_t i)
{
    return *static_cast<Binding**>(ScriptRuntime::ListElementAddress(list, i));
}

// Matches the exact class, not its relatives. If Derived is bound under the contract Base, asking
// for Base finds the binding and asking for Derived returns null.
Binding* FindBinding(DiContainer* container, const Class* contract)
{
    for (int32_t i = 0, n = ScriptRuntime::ListCount(container->m_Bindings); i < n; ++i)
        if (Binding* b = BindingAt(container->m_Bindings, i); ScriptRuntime::ClassFromSystemType(b->contract) == contract)
            return b;
    return nullptr;
}
} // namespace

void DiContainer::Constructor()
{
    ResolveClasses();
    // The element class comes from s_Binding, so the classes have to be resolved before the list
    // is made.
    m_Bindings = ScriptRuntime::NewList(s_Binding);
}

void DiContainer::BindFromComponentOn(Object* contract, Object* concrete, VororEngine::GameObject* source)
{
    ResolveClasses();
    if (!contract) ScriptRuntime::Throw(ScriptRuntime::NewArgumentNullException("contract"));
    if (!concrete) ScriptRuntime::Throw(ScriptRuntime::NewArgumentNullException("concrete"));
    if (!VororEngine::ObjectIsAlive(source)) ScriptRuntime::Throw(ScriptRuntime::NewArgumentNullException("source"));
    const Class* contractClass = ScriptRuntime::ClassFromSystemType(contract);
    // Checking the relation here lets Inject later pass the component to a setter that takes the
    // contract type.
    if (!ScriptRuntime::IsSubclassOf(ScriptRuntime::ClassFromSystemType(concrete), contractClass))
        Refuse("'" + NameOf(concrete) + "' cannot be bound to '" + NameOf(contract) + "', which it is not");
    // Refusing a second binding keeps contracts unique, so the first match in FindBinding is the
    // only one.
    if (FindBinding(this, contractClass))
        Refuse("'" + NameOf(contract) + "' is bound already");
    auto* b = static_cast<Binding*>(ScriptRuntime::NewObject(s_Binding));
    b->contract = contract;
    b->concrete = concrete;
    // The component is not looked up yet; whether the source really carries it shows at the first
    // Resolve.
    b->source = source;
    ScriptRuntime::ListAdd(m_Bindings, &b);
}

Object* DiContainer::Resolve(Object* contract)
{
    ResolveClasses();
    if (!contract) ScriptRuntime::Throw(ScriptRuntime::NewArgumentNullException("contract"));
    Binding* b = FindBinding(this, ScriptRuntime::ClassFromSystemType(contract));
    if (!b) Refuse("nothing is bound to '" + NameOf(contract) + "'");
    // A single instance: the component found first serves every later request
    // for as long as it lives.
    if (!VororEngine::ObjectIsAlive(b->instance))
    {
        // Reached on the first request and again if the kept component has since been destroyed. A
        // failed lookup leaves no live instance behind, so the next request searches again.
        b->instance = b->source->GetComponent(b->concrete);
        if (!VororEngine::ObjectIsAlive(b->instance))
            Refuse("the scene object bound to '" + NameOf(contract) + "' has no '" + NameOf(b->concrete) + "' component");
    }
    return b->instance;
}

void DiContainer::Inject(Object* target)
{
    ResolveClasses();
    if (!target) ScriptRuntime::ThrowNullReference();
    // Starts at the target's own class and climbs to the root, so marked setters of a derived
    // class run before those of its bases. A null method ends the inner loop.
    for (const Class* k = ScriptRuntime::GetObjectClass(target); k; k = ScriptRuntime::GetParentClass(k))
        for (size_t i = 0; const ScriptRuntime::Method* m = ScriptRuntime::GetClassMethod(k, i); ++i)
        {
            // The mark alone is not enough: static methods and those without exactly one parameter
            // are skipped silently. The method's name is not checked.
            if (!ScriptRuntime::MethodHasAttribute(m, s_Inject) || !ScriptRuntime::IsMethodInstance(m) ||
                ScriptRuntime::GetMethodParamCount(m) != 1)
                continue;
            // The declared parameter type is the contract. For a marked set_X(T), T is resolved,
            // and if T is unbound the exception ends the injection with the earlier setters
            // already applied.
            Class* wanted = ScriptRuntime::ClassFromType(ScriptRuntime::GetMethodParamType(m, 0));
            void* args[] = {Resolve(ScriptRuntime::SystemTypeFromClass(wanted))};
            ScriptRuntime::ExceptionObject* e = nullptr;
            ScriptRuntime::Invoke(m, target, args, &e);
            // Invoke hands a script exception back through e, so it has to be thrown again here to
            // reach the caller.
            if (e) ScriptRuntime::Throw(e);
        }
}

void SceneContext::Awake()
{
    ResolveClasses();
    m_Container = static_cast<DiContainer*>(ScriptRuntime::NewObject(s_Container));
    // Run by hand on the new object because it creates the list that the installers add to.
    m_Container->Constructor();
    // Looked up once on the base class; CallVirtual then picks each installer's own override. An
    // installer without one runs the empty base body.
    const ScriptRuntime::Method* install = ScriptRuntime::FindMethod(s_Installer, "InstallBindings", 0);
    for (int32_t i = 0, n = ScriptRuntime::GetArrayLength(installers); i < n; ++i)
    {
        auto* installer = static_cast<MonoInstaller*>(ScriptRuntime::ArrayGetRef(installers, i));
        // An empty slot or a destroyed installer stops the set-up before anything is injected.
        if (!VororEngine::ObjectIsAlive(installer)) ScriptRuntime::ThrowNullReference();
        // Has to come before InstallBindings, which reaches the container through get_Container.
        installer->set_Container(m_Container);
        ScriptRuntime::CallVirtual<void>(installer, install);
    }
    // Injection waits until the last installer has run, so a component may depend on a binding
    // from any of them. Installers are script behaviours too, so those found here are injected as
    // well.
    ScriptRuntime::Array* components = VororEngine::ObjectApi::FindObjectsOfType(VororEngine::TypeOf(s_ScriptBehaviour));
    for (int32_t i = 0, n = ScriptRuntime::GetArrayLength(components); i < n; ++i)
        m_Container->Inject(ScriptRuntime::ArrayGetRef(components, i));
}

namespace
{
void Define(ScriptRuntime::ModuleBuilder& m)
{
    using ScriptRuntime::kFieldNotSerialized;
    using ScriptRuntime::kFieldPrivate;
    m.Reference("VororEngine.dll");
    const char* ns = "SceneContainer";
    m.DefineClass<InjectAttribute>(ns, "InjectAttribute").Parent("System.Attribute");
    m.DefineClass<ScriptRuntime::ExceptionObject>(ns, "ContainerException").Parent("System.Exception");
    // The type fields are plain Object pointers in C++, so their script type is given by name.
    m.DefineClass<Binding>(ns, "Binding")
        .Field("contract", &Binding::contract, "System.Type")
        .Field("concrete", &Binding::concrete, "System.Type")
        .Field("source", &Binding::source)
        .Field("instance", &Binding::instance);
    m.DefineClass<DiContainer>(ns, "DiContainer")
        .Field("m_Bindings", &DiContainer::m_Bindings, "System.Collections.Generic.List`1[SceneContainer.Binding]", kFieldPrivate)
        .Method<&DiContainer::Constructor>(".ctor")
        .Method<&DiContainer::BindFromComponentOn>("BindFromComponentOn", {"contract", "concrete", "source"})
        .ParamType(0, "System.Type")
        .ParamType(1, "System.Type")
        .Method<&DiContainer::Resolve>("Resolve", {"contract"})
        .ParamType(0, "System.Type")
        .Method<&DiContainer::Inject>("Inject", {"target"});
    // InstallBindings must stay virtual for the call in Awake to reach overrides. The container
    // field is not serialized, as Awake sets it afresh.
    m.DefineClass<MonoInstaller>(ns, "MonoInstaller")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("m_Container", &MonoInstaller::m_Container, kFieldPrivate | kFieldNotSerialized)
        .Method<&MonoInstaller::Constructor>(".ctor")
        .Method<&MonoInstaller::get_Container>("get_Container")
        .Method<&MonoInstaller::set_Container>("set_Container", {"value"})
        .Method<&MonoInstaller::InstallBindings>("InstallBindings")
        .Virtual();
    m.DefineClass<SceneContext>(ns, "SceneContext")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("installers", &SceneContext::installers, "SceneContainer.MonoInstaller[]")
        .Field("m_Container", &SceneContext::m_Container, kFieldPrivate | kFieldNotSerialized)
        .Method<&SceneContext::Awake>("Awake")
        .Method<&SceneContext::get_Container>("get_Container");
}
} // namespace

void RegisterSceneContainerModule()
{
    ScriptRuntime::RegisterModule(kAssembly, &Define);
}
} // namespace SceneContainer
