/*
 * Moves between scenes and runs the start sequence of each newly loaded one. LoadScene,
 * ReplaceScene and GoBack differ only in what they do to the history and currentData before they
 * meet in LoadSceneWithFade. The load event later reaches OnSceneLoaded, which starts a
 * SceneStartIterator as a coroutine; that iterator prepares input, waits, then gives currentData
 * to the scene's controller. So currentData is the link between the request and the hand-over, and
 * it must be set before the fade is asked for. Class pointers are resolved by Enter, which has to
 * run before any of them is used.
 */
#include "scripts/app/frontend/SceneNavigator.h"

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/menus/SceneFader.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineObjects.h"
#include "scripts/engine/EngineText.h"
#include "scripts/ui/eventsystems/EventSystem.h"
#include "scripts/ui/eventsystems/InputModules.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
using ScriptRuntime::Class;

using ScriptRuntime::String;
using VororEngine::GameObject;

// Null until Enter has run; kClasses pairs each pointer with the class name it is looked up by, so
// a class renamed in DefineSceneNavigator must be renamed there too.
Class* s_Navigator = nullptr;
Class* s_Entry = nullptr;
Class* s_Controller = nullptr;
Class* s_StartRoutine = nullptr;
Class* s_EventSystem = nullptr;
Class* s_InputModule = nullptr;
Class* s_StandaloneModule = nullptr;
const ScriptRuntime::ClassReference kClasses[] = {
    {kAppAssembly, kAppNamespace, "SceneNavigator", &s_Navigator},
    {kAppAssembly, kAppNamespace, "SceneHistoryEntry", &s_Entry},
    {kAppAssembly, kAppNamespace, "SceneController", &s_Controller},
    {kAppAssembly, kAppNamespace, "SceneNavigator/SceneStartIterator", &s_StartRoutine},
    {"VororEngine.UI.dll", "VororEngine.EventSystems", "EventSystem", &s_EventSystem},
    {"VororEngine.UI.dll", "VororEngine.EventSystems", "InputModule", &s_InputModule},
    {"VororEngine.UI.dll", "VororEngine.EventSystems", "StandaloneInputModule", &s_StandaloneModule},
};
ScriptRuntime::MethodMetadata s_Metadata{kClasses, std::size(kClasses), nullptr, 0, 0};
void Enter() { ScriptRuntime::InitializeMethodMetadata(s_Metadata); }

// Used both as the declared type of the sceneLoadedHandler field and as the delegate class made in
// OnEnable, so the two cannot drift apart.
constexpr const char* kSceneLoadedAction =
    "VororEngine.Events.VororAction`2[VororEngine.SceneManagement.Scene,VororEngine.SceneManagement.LoadSceneMode]";

// Gives null for a null object, and also when the component is missing or not of the class asked
// for, so callers test a single result.
template <class T> T* ComponentOf(GameObject* go, Class* klass)
{
    return go ? static_cast<T*>(ScriptRuntime::As(go->GetComponent(VororEngine::TypeOf(klass)), klass)) : nullptr;
}

// Calls a controller entry by name on the object's own class, so that a derived controller's
// version runs; a direct C++ call would reach the empty bodies in SceneController. The lookup also
// matches the parameter count: withData selects the one-parameter form, and null data is then
// still passed as an argument.
void CallController(SceneController* controller, const char* method, String* data, bool withData)
{
    const ScriptRuntime::Method* m = ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(controller), method, withData ? 1 : 0);
    if (!m) ScriptRuntime::Throw(ScriptRuntime::NewMissingMethodException(method));
    void* args[] = {data}; // a reference goes as itself
    ScriptRuntime::Invoke(m, controller, withData ? args : nullptr, nullptr);
}

// One per scene load: the event system and its module, input off for a
// second, the tagged roots, the controller's two entries, input on again.
struct SceneStartIterator : ScriptRuntime::IteratorObject
{
    SceneNavigator* navigator;
    // Set by EnsureEventSystem and kept across the pause, so that HandOver switches on the same
    // module that was switched off.
    VororEngine::Behaviour* inputModule;

    // Leaves inputModule set and disabled. An existing event system is reused, and a module is
    // added only when its object has none, so a scene that brings its own input setup keeps it.
    void EnsureEventSystem()
    {
        auto* system = static_cast<ScriptRuntime::Object*>(VororEngine::ObjectApi::FindObjectOfType(VororEngine::TypeOf(s_EventSystem)));
        GameObject* go = nullptr;
        if (system) go = static_cast<VororEngine::Component*>(system)->get_gameObject();
        else
        {
            go = NewGameObject(ScriptRuntime::InternString(kNavigationEventSystemName));
            go->AddComponent(VororEngine::TypeOf(s_EventSystem));
        }
        // Looked up by the general InputModule class, not the standalone one, so another kind of
        // module already on the object is accepted.
        inputModule = ComponentOf<VororEngine::Behaviour>(go, s_InputModule);
        if (!inputModule)
        {
            auto* module = static_cast<VororEngine::EventSystems::StandaloneInputModule*>(
                ScriptRuntime::As(go->AddComponent(VororEngine::TypeOf(s_StandaloneModule)), s_StandaloneModule));
            if (!module) ScriptRuntime::ThrowNullReference();
            // A module made here works with or without a pointer device.
            module->m_ForceModuleActive = true;
            inputModule = module;
        }
        EngineCall::Behaviour_set_enabled(inputModule, false);
    }

    // Second half of the start, run after the pause. The order matters: roots are activated first,
    // then the controller gets its data, then the ready call, and input returns last, so the
    // player cannot act on a scene that has not yet received its data.
    void HandOver()
    {
        SceneNavigator* n = navigator;
        VororEngine::Scene scene = VororEngine::SceneManagerApi::GetActiveScene();
        ScriptRuntime::Array* roots = scene.GetRootGameObjects();
        SceneController* found = nullptr;
        String* tag = ScriptRuntime::InternString(kNavigationRootTag);
        for (int32_t i = 0; roots && i < ScriptRuntime::GetArrayLength(roots); ++i)
        {
            auto* root = static_cast<GameObject*>(ScriptRuntime::ArrayGetRef(roots, i));
            // Destroyed and untagged roots are left as they are.
            if (!Alive(root) || !EngineCall::GameObject_CompareTag(root, tag)) continue;
            EngineCall::GameObject_SetActive(root, true);
            // Every tagged root is activated, but the last one holding a controller wins: with
            // controllers on tagged roots 0 and 2, the one on root 2 is called.
            if (SceneController* c = ComponentOf<SceneController>(root, s_Controller)) found = c;
        }
        // Without a controller on a tagged root, one found elsewhere in the loaded scenes serves
        // instead.
        if (!found) found = static_cast<SceneController*>(VororEngine::ObjectApi::FindObjectOfType(VororEngine::TypeOf(s_Controller)));
        // Stored even when null, so get_SceneController does not go on returning the previous
        // scene's controller.
        n->sceneController = found;
        if (found)
        {
            CallController(found, "OnNavigationData", n->currentData, true);
            CallController(found, "OnSceneReady", nullptr, false);
        }
        // The module may have been destroyed during the pause, for example with its scene.
        if (Alive(inputModule)) EngineCall::Behaviour_set_enabled(inputModule, true);
    }

    // State 0 prepares input and yields the wait; state 1 hands over and falls through to the end.
    // State -1 marks the iterator as finished, and further calls return false without doing
    // anything.
    bool MoveNext()
    {
        Enter();
        switch (state)
        {
        case 0:
            EnsureEventSystem();
            state = 1;
            current = VororEngine::NewWaitForSeconds(kNavigationInputPause);
            return true;
        case 1: HandOver(); [[fallthrough]];
        default:
            state = -1;
            current = nullptr;
            return false;
        }
    }
};
} // namespace

void SceneNavigator::Constructor()
{
    Enter();
    history = ScriptRuntime::NewStack(s_Entry);
}

void SceneNavigator::Awake() { VororEngine::ObjectApi::DontDestroyOnLoad(get_gameObject()); }

void SceneNavigator::Start()
{
    VororEngine::Scene active = VororEngine::SceneManagerApi::GetActiveScene();
    // Build index 0 means the app began in its first scene, which is already loaded and only needs
    // its start routine. From any other scene the navigator goes through a faded load, and the
    // start routine follows from the load event.
    if (active.get_buildIndex() == 0) OnSceneLoaded(active, VororEngine::LoadSceneMode_Single);
    else ReplaceScene(VororEngine::SceneManagerApi::GetSceneAt(0).get_name());
}

// The handler doubles as the subscribed flag: a second call while it is set adds nothing, so one
// load is not reported twice.
void SceneNavigator::OnEnable()
{
    Enter();
    if (sceneLoadedHandler) return;
    // The method is found by name and parameter count, so this must match the "OnSceneLoaded"
    // registration with its two parameters.
    sceneLoadedHandler = ScriptRuntime::NewDelegate(ScriptRuntime::FindClassByTypeName(s_Navigator, kSceneLoadedAction), this,
                                                    ScriptRuntime::FindMethod(s_Navigator, "OnSceneLoaded", 2));
    VororEngine::SceneManagerApi::add_sceneLoaded(sceneLoadedHandler);
}

// Removes the same delegate object that was added, then clears it so that the next OnEnable
// subscribes again.
void SceneNavigator::OnDisable()
{
    if (!sceneLoadedHandler) return;
    VororEngine::SceneManagerApi::remove_sceneLoaded(sceneLoadedHandler);
    sceneLoadedHandler = nullptr;
}

// Records the scene being left before moving on. In scene A with data "x", LoadScene("B", "y")
// pushes {A, "x"} and makes "y" current; GoBack then pops that entry and gives "x" to A again.
void SceneNavigator::LoadScene(String* scene, String* data, float duration, VororEngine::Color colour)
{
    Enter();
    auto* entry = static_cast<SceneHistoryEntry*>(ScriptRuntime::NewObject(s_Entry));
    entry->sceneName = VororEngine::SceneManagerApi::GetActiveScene().get_name();
    // Must be read before currentData is overwritten below, or the entry would carry the new
    // scene's data.
    entry->data = currentData;
    ScriptRuntime::StackPush(history, &entry);
    currentData = data;
    LoadSceneWithFade(scene, fadeListener, duration, colour);
}

// Leaves the history alone, so the replaced scene cannot be returned to: after LoadScene from A to
// B and ReplaceScene to C, GoBack leads to A.
void SceneNavigator::ReplaceScene(String* scene, String* data)
{
    currentData = data;
    LoadSceneWithFade(scene, fadeListener, kNavigationFadeSeconds, Black());
}

// Does nothing when the history is empty. The scene being left is not pushed, so there is no way
// forward again, and the standard black fade is used whatever fade led here.
void SceneNavigator::GoBack()
{
    SceneHistoryEntry* entry = PopHistory();
    if (!entry) return;
    currentData = entry->data;
    LoadSceneWithFade(entry->sceneName, fadeListener, kNavigationFadeSeconds, Black());
}

// Name of the scene GoBack would load, or null when there is none; the stack is unchanged.
String* SceneNavigator::PeekHistory()
{
    if (!history || history->size == 0) return nullptr;
    // StackPeek returns the address of the stack's slot, hence the extra dereference to reach the
    // entry.
    return (*static_cast<SceneHistoryEntry**>(ScriptRuntime::StackPeek(history)))->sceneName;
}

// Removes the top entry without loading anything; null when empty, a case tested first because
// popping an empty stack is an error. Called on its own, it makes the next GoBack skip one scene.
SceneHistoryEntry* SceneNavigator::PopHistory()
{
    if (!history || history->size == 0) return nullptr;
    SceneHistoryEntry* entry = nullptr;
    ScriptRuntime::StackPop(history, &entry);
    return entry;
}

// The load mode is ignored; only the scene handle decides whether a start routine is due.
void SceneNavigator::OnSceneLoaded(VororEngine::Scene scene, int32_t)
{
    if (scene.m_Handle == startedScene) return;
    // Set before the routine starts, so a repeated report of this scene is refused even if
    // starting it failed.
    startedScene = scene.m_Handle;
    try
    {
        StartCoroutine(SceneStartRoutine());
    }
    catch (const ScriptRuntime::ScriptThrow& thrown)
    {
        // A script exception is logged here and goes no further, so it does not reach the code
        // that raised the load event.
        VororEngine::DebugApi::LogException(thrown.exception);
    }
}

// Makes a fresh iterator for each start; no step of it runs until MoveNext is called.
ScriptRuntime::Object* SceneNavigator::SceneStartRoutine()
{
    Enter();
    auto* it = static_cast<SceneStartIterator*>(ScriptRuntime::NewObject(s_StartRoutine));
    it->navigator = this;
    return it;
}

void SceneNavigator::LoadSceneWithFade(String* scene, ScriptRuntime::Object* listener, float duration, VororEngine::Color colour)
{
    SceneFader::FadeToScene(scene, listener, duration, colour);
}

void DefineSceneNavigator(ScriptRuntime::ModuleBuilder& m)
{
    using ScriptRuntime::kFieldPrivate;
    m.DefineClass<SceneHistoryEntry>(kAppNamespace, "SceneHistoryEntry")
        .Field("sceneName", &SceneHistoryEntry::sceneName)
        .Field("data", &SceneHistoryEntry::data);
    // Both entries are virtual so that scene controllers can override them; their names and
    // parameter counts must stay those CallController is given in HandOver.
    m.DefineClass<SceneController>(kAppNamespace, "SceneController")
        .Parent<VororEngine::ScriptBehaviour>()
        .Method<&SceneController::OnNavigationData>("OnNavigationData", {"data"}).Virtual()
        .Method<&SceneController::OnSceneReady>("OnSceneReady").Virtual();
    using N = SceneNavigator;
    using LoadData = void (N::*)(String*, String*);
    Class* navigator =
        m.DefineClass<N>(kAppNamespace, "SceneNavigator")
            .Parent<VororEngine::ScriptBehaviour>()
            .Field("sceneController", &N::sceneController, "SceneController", kFieldPrivate)
            .Field("currentData", &N::currentData, kFieldPrivate)
            .Field("history", &N::history, "System.Collections.Generic.Stack`1[SceneHistoryEntry]", uint32_t(kFieldPrivate | ScriptRuntime::kFieldNotSerialized))
            .Field("fadeListener", &N::fadeListener, "IFadeListener")
            .Field("sceneLoadedHandler", &N::sceneLoadedHandler, kSceneLoadedAction, uint32_t(kFieldPrivate | ScriptRuntime::kFieldNotSerialized))
            .Field("startedScene", &N::startedScene, uint32_t(kFieldPrivate | ScriptRuntime::kFieldNotSerialized))
            .Method<&N::Constructor>(".ctor")
            .Method<&N::Awake>("Awake")
            .Method<&N::Start>("Start")
            .Method<&N::OnEnable>("OnEnable")
            .Method<&N::OnDisable>("OnDisable")
            .Method<static_cast<void (N::*)(String*)>(&N::LoadScene)>("LoadScene", {"scene"})
            .Method<static_cast<LoadData>(&N::LoadScene)>("LoadScene", {"scene", "data"})
            .Method<static_cast<void (N::*)(String*, String*, float, VororEngine::Color)>(&N::LoadScene)>("LoadScene", {"scene", "data", "duration", "colour"})
            .Method<static_cast<void (N::*)(String*)>(&N::ReplaceScene)>("ReplaceScene", {"scene"})
            .Method<static_cast<LoadData>(&N::ReplaceScene)>("ReplaceScene", {"scene", "data"})
            .Method<&N::GoBack>("GoBack")
            .Method<&N::PeekHistory>("PeekHistory")
            .Method<&N::PopHistory>("PopHistory")
            .Method<&N::get_SceneController>("get_SceneController")
            .Method<&N::OnSceneLoaded>("OnSceneLoaded", {"scene", "mode"})
            .Method<&N::SceneStartRoutine>("SceneStartRoutine")
            .Method<&N::LoadSceneWithFade>("LoadSceneWithFade", {"scene", "listener", "duration", "colour"})
            .Get();
    VororEngine::DeclareEnumeratorMethod(navigator, "SceneStartRoutine");
    using I = SceneStartIterator;
    // Nested in the navigator with an empty namespace, which is why kClasses looks it up as
    // "SceneNavigator/SceneStartIterator".
    m.DefineClass<I>("", "SceneStartIterator")
        .NestedIn(navigator)
        .Parent<ScriptRuntime::IteratorObject>()
        .Field("navigator", &I::navigator)
        .Field("inputModule", &I::inputModule, "VororEngine.Behaviour")
        .Method<&I::MoveNext>("MoveNext")
        .Override();
}
} // namespace Kavrim
