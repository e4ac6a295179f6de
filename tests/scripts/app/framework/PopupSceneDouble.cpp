/*
 * Stands in for the engine's native calls so that the real popup code can run in a test and be
 * inspected afterwards. Plain functions replace transform, renderer, scene, input and audio calls,
 * and keep what they are told in one shared state. The fixture's SetUp clears that state, installs
 * the replacements and only then builds the objects that depend on them. A test opens the hub,
 * spawns popups from inactive prefabs, advances time with Frames and reads the recorded state.
 */
#include "tests/scripts/app/framework/PopupSceneDouble.h"

#include <algorithm>
#include <memory>

#include "scripts/app/framework/AudioController.h"
#include "scripts/app/menus/DialogPopups.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "scripts/engine/EngineScenes.h"
#include "scripts/ui/widgets/UIImage.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "tests/scripts/app/framework/CoroutineDouble.h"

namespace PopupScene
{
namespace
{
using EngineDouble::GameObjectRecord;
using EngineDouble::OwnerOf;
using ScriptRuntime::Object;
using ScriptRuntime::String;

// The replacements are free functions with no fixture to hand, so they share this one object. The
// fixture's popups member is a reference to it, which is why SetUp assigns a fresh value in place.
State g_State;

struct SourceRecord : EngineDouble::NativeRecord
{
    Object* clip = nullptr;
};
// The number is the clip's index in the audio controller's array, which lets a played clip be
// reported as a sound number.
struct ClipRecord : EngineDouble::NativeRecord
{
    int32_t number = 0;
};

// A parentless object reports 0. Otherwise the result is the place in the parent's list: with
// children Dim, A, B, the index of B is 2.
int32_t SiblingIndex(Object* self)
{
    GameObjectRecord* go = OwnerOf(self);
    if (!go->parent) return 0;
    const auto& siblings = go->parent->children;
    return int32_t(std::find(siblings.begin(), siblings.end(), go) - siblings.begin());
}
// An object whose scale was not set reads as 1, 1, 1, and reading adds no entry to the map.
void GetScale(Object* self, VororEngine::Vector3* out)
{
    auto found = g_State.scales.find(OwnerOf(self));
    *out = found == g_State.scales.end() ? VororEngine::Vector3{1, 1, 1} : found->second;
}
void SetScale(Object* self, VororEngine::Vector3* v) { g_State.scales[OwnerOf(self)] = *v; }
// World and local positions live in separate maps. Setting one does not move the other, and a
// parent's position is not taken into account.
void GetPosition(Object* self, VororEngine::Vector3* out)
{
    auto found = g_State.positions.find(OwnerOf(self));
    *out = found == g_State.positions.end() ? VororEngine::Vector3{0, 0, 0} : found->second;
}
void SetPosition(Object* self, VororEngine::Vector3* v) { g_State.positions[OwnerOf(self)] = *v; }
void GetLocalPosition(Object* self, VororEngine::Vector3* out)
{
    auto found = g_State.localPositions.find(OwnerOf(self));
    *out = found == g_State.localPositions.end() ? VororEngine::Vector3{0, 0, 0} : found->second;
}
void SetLocalPosition(Object* self, VororEngine::Vector3* v) { g_State.localPositions[OwnerOf(self)] = *v; }
// Only the delay is noted; the object stays in the world and in its parent's list. Tests can
// therefore still read a closed popup, but must skip such objects when they list children. A
// second call replaces the first delay.
void Destroy(Object* o, float delay) { g_State.destroyDelays[OwnerOf(o)] = delay; }
// The first access inserts opaque white. The returned reference stays valid as other renderers are
// added, because map nodes do not move. The key is the renderer component, not its game object.
VororEngine::Color& ColorOf(Object* renderer) { return g_State.rendererColors.try_emplace(renderer, VororEngine::Color{1, 1, 1, 1}).first->second; }
void SetAlpha(Object* self, float a) { ColorOf(self).a = a; }
void SetColor(Object* self, VororEngine::Color* c) { ColorOf(self) = *c; }
void GetColor(Object* self, VororEngine::Color* c) { *c = ColorOf(self); }
// Coordinates are dropped and only the colour is kept, one entry per call, so the list's size
// tells how many pixels were written.
void SetPixel(Object*, int32_t, int32_t, VororEngine::Color* c) { g_State.texturePixels.push_back(*c); }
Object* CreateSprite(Object*, VororEngine::Rect*, VororEngine::Vector2*, float, uint32_t, int32_t, VororEngine::Vector4*)
{
    return EngineDouble::Bind(EngineDouble::EngineClassNamed("Sprite"), std::make_unique<EngineDouble::NativeRecord>());
}
// Walks all records and keeps game objects that have no parent and whose script object still has a
// record. Inactive objects count as well, prefabs among them. The root list and the root count
// both come from here, so they agree.
std::vector<Object*> Roots()
{
    std::vector<Object*> roots;
    for (const auto& r : EngineDouble::TheWorld().records)
        if (auto* go = dynamic_cast<GameObjectRecord*>(r.get()); go && !go->parent && EngineDouble::RecordOf(go->script)) roots.push_back(go->script);
    return roots;
}
void RootObjects(int32_t, Object* list)
{
    for (Object* root : Roots())
        ScriptRuntime::ListAdd(static_cast<ScriptRuntime::ListObject*>(list), &root);
}
int32_t RootCount(int32_t) { return int32_t(Roots().size()); }
bool SceneIsThere(int32_t) { return true; }
// Objects are made with a rect transform here: a second one is the first.
Object* AddComponentWithType(Object* self, Object* type)
{
    ScriptRuntime::Class* klass = ScriptRuntime::ClassFromSystemType(type);
    EngineDouble::World& w = EngineDouble::TheWorld();
    if (klass == EngineDouble::EngineClassNamed("RectTransform")) return OwnerOf(self)->transform;
    Object* c = w.AddComponent(OwnerOf(self), klass);
    // Awake is sent at once when the class has one without parameters, whether or not the object
    // is active.
    if (ScriptRuntime::FindMethod(klass, "Awake", 0)) EngineDouble::Send(c, "Awake");
    return c;
}
// The key reads as pressed for as long as the flag is set, not just for one frame, so a test has
// to clear the flag itself.
bool KeyDown(int32_t key) { return key == 27 && g_State.escapeDown; }

void SourceSetClip(Object* self, Object* clip) { EngineDouble::RecordOf<SourceRecord>(self)->clip = clip; }
Object* SourceGetClip(Object* self) { return EngineDouble::RecordOf<SourceRecord>(self)->clip; }
// A source without a clip records nothing. Otherwise the clip's number is appended, so the list
// keeps play order and repeats.
void SourcePlay(Object* self, uint64_t)
{
    if (Object* clip = SourceGetClip(self)) g_State.sounds.push_back(EngineDouble::RecordOf<ClipRecord>(clip)->number);
}
void Nothing(Object*) {}
void SetVolume(Object*, float) {}
// Far shorter than the 0.05 s frames that the popup tests step by, so a clip's length fits within
// a single frame.
float ClipLength(Object*) { return 0.01f; }
} // namespace

State& TheState() { return g_State; }

void TestPopup::OnClose(String* result)
{
    ++closes;
    lastResult = result;
    PopupBase::OnClose(result);
}

// The flag is taken before the base method runs, so it tells whether the caller had already shown
// the view. Reading it afterwards could hide a wrong order of showing and focusing.
void TestPopup::Activate()
{
    shownWhenActivated = EngineDouble::OwnerOf(this)->active;
    PopupBase::Activate();
}

void DefineTestClasses(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineClass<TestScreen>("", "TestScreen")
        .Parent<Kavrim::UIManager>()
        .Implements("IScreenOwner")
        .Method<&TestScreen::Constructor>(".ctor")
        .Method<&TestScreen::GetUIManager>("GetUIManager")
        .Method<&TestScreen::OnScreenReady>("OnScreenReady")
        .Method<&TestScreen::ChangeScene>("ChangeScene", {"scene"})
        .Method<&TestScreen::OnScreenCommand>("OnScreenCommand", {"command"});
    // Each Override applies to the method registered just before it. These two hook the hub's
    // calls into the test class, which counts and then passes on to the base.
    m.DefineClass<TestPopup>("", "TestPopup")
        .Parent<Kavrim::PopupBase>()
        .Field("closes", &TestPopup::closes)
        .Field("bumps", &TestPopup::bumps)
        .Field("lastResult", &TestPopup::lastResult)
        .Method<&TestPopup::Constructor>(".ctor")
        .Method<&TestPopup::Bump>("Bump")
        .Method<&TestPopup::OnClose>("OnClose", {"result"})
        .Override()
        .Method<&TestPopup::Activate>("Activate")
        .Override();
}
} // namespace PopupScene

void PopupSceneTest::SetUp()
{
    PageSceneTest::SetUp();
    // State from the previous test is dropped here, before anything is built; the maps are keyed
    // by object address, so stale entries could otherwise match a new object.
    popups = PopupScene::State{};
    CoroutineDouble::Install();
    using EngineDouble::Add;
    using namespace PopupScene;
    Add<&SiblingIndex>("VororEngine.Transform::GetSiblingIndex");
    Add<&GetScale>("VororEngine.Transform::INTERNAL_get_localScale");
    Add<&SetScale>("VororEngine.Transform::INTERNAL_set_localScale");
    Add<&Destroy>("VororEngine.Object::Destroy");
    Add<&GetPosition>("VororEngine.Transform::INTERNAL_get_position");
    Add<&GetLocalPosition>("VororEngine.Transform::INTERNAL_get_localPosition");
    Add<&SetLocalPosition>("VororEngine.Transform::INTERNAL_set_localPosition");
    Add<&SetPosition>("VororEngine.Transform::INTERNAL_set_position");
    Add<&SetAlpha>("VororEngine.CanvasRenderer::SetAlpha");
    Add<&SetColor>("VororEngine.CanvasRenderer::INTERNAL_CALL_SetColor");
    Add<&GetColor>("VororEngine.CanvasRenderer::INTERNAL_CALL_GetColor");
    Add<&SetPixel>("VororEngine.Texture2D::INTERNAL_CALL_SetPixel");
    Add<&CreateSprite>("VororEngine.Sprite::INTERNAL_CALL_Create");
    Add<&RootObjects>("VororEngine.SceneManagement.Scene::GetRootGameObjectsInternal");
    Add<&RootCount>("VororEngine.SceneManagement.Scene::GetRootCountInternal");
    Add<&SceneIsThere>("VororEngine.SceneManagement.Scene::IsValidInternal");
    Add<&SceneIsThere>("VororEngine.SceneManagement.Scene::GetIsLoadedInternal");
    Add<&AddComponentWithType>("VororEngine.GameObject::Internal_AddComponentWithType");
    Add<&KeyDown>("VororEngine.Input::GetKeyDownInt");
    // Has to precede the first AudioSource made below, as the source functions expect this record
    // type behind every source.
    EngineDouble::SetComponentRecord("AudioSource", [] { return std::unique_ptr<EngineDouble::NativeRecord>(new SourceRecord); });
    Add<&SourceSetClip>("VororEngine.AudioSource::set_clip");
    Add<&SourceGetClip>("VororEngine.AudioSource::get_clip");
    Add<&SourcePlay>("VororEngine.AudioSource::Play");
    Add<&Nothing>("VororEngine.AudioSource::Stop");
    Add<&SetVolume>("VororEngine.AudioSource::set_volume");
    Add<&ClipLength>("VororEngine.AudioClip::get_length");

    rootObject = world.NewGameObject(Kavrim::kPopupRootName);
    EngineDouble::GameObjectRecord* services = world.NewGameObject("Services");
    host = static_cast<Kavrim::PopupHost*>(world.AddComponent(services, AppClass("PopupHost")));
    auto* audio = static_cast<Kavrim::AudioController*>(world.AddComponent(services, AppClass("AudioController")));
    EngineDouble::GameObjectRecord* sourcePrefab = world.NewGameObject("PooledAudioSource");
    auto* prefabSource = static_cast<VororEngine::AudioSource*>(world.AddComponent(sourcePrefab, EngineClass("AudioSource")));
    // The pooled component and its source sit on the same object and are joined by hand, because
    // no scene data fills the field here.
    audio->itemPrefab = static_cast<Kavrim::PooledAudioSource*>(world.AddComponent(sourcePrefab, AppClass("PooledAudioSource")));
    audio->itemPrefab->source = prefabSource;
    audio->clips = ScriptRuntime::NewArray(EngineClass("AudioClip"), 5);
    // Number and index match, so playing clips[3] adds 3 to the recorded sounds.
    for (int32_t i = 0; i < 5; ++i)
    {
        auto r = std::make_unique<ClipRecord>();
        r->number = i;
        ScriptRuntime::ArraySetRef(audio->clips, i, EngineDouble::Bind(EngineClass("AudioClip"), std::move(r)));
    }
    // The hub is wired up but left unopened. Each test picks the moment, since pushes made before
    // Open are queued and the spawner creates nothing until then.
    EngineDouble::GameObjectRecord* screen = world.NewGameObject("Screen");
    hub = static_cast<PopupScene::TestScreen*>(world.AddComponent(screen, AppClass("TestScreen")));
    hub->root = host;
    hub->audio = audio;
    hub->owner = hub;
    spawner = static_cast<Kavrim::PopupSpawner*>(world.AddComponent(services, AppClass("PopupSpawner")));
    spawner->owner = hub;
    spawner->popupHost = host;
    spawner->audio = audio;
}

// SetUp does not call this, so a test that shows dialogs, messages or toasts through the host has
// to do so first.
void PopupSceneTest::UseStandardPrefabs()
{
    host->dialogPrefab = DialogPrefab("Dialog");
    host->specialDialogPrefab = DialogPrefab("SpecialDialog");
    host->messagePrefab = MessagePrefab("Message");
    host->toastPrefab = ToastPrefab("Toast");
}

ScriptRuntime::Class* PopupSceneTest::UiClass(const char* name)
{
    return ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.UI.dll"), "VororEngine.UI", name);
}

VororEngine::UI::Text* PopupSceneTest::NewText(EngineDouble::GameObjectRecord* go)
{
    return static_cast<VororEngine::UI::Text*>(world.AddComponent(go, UiClass("Text")));
}

// The four texts are components of the popup's own object, while the close control is a separate
// root object and not a child of the dialog.
Kavrim::DialogPopup* PopupSceneTest::DialogPrefab(const char* name)
{
    auto* d = static_cast<Kavrim::DialogPopup*>(NewPrefab(name, "DialogPopup"));
    EngineDouble::GameObjectRecord* go = EngineDouble::OwnerOf(d);
    d->titleText = NewText(go);
    d->messageText = NewText(go);
    d->firstLabel = NewText(go);
    d->secondLabel = NewText(go);
    d->closeControl = static_cast<VororEngine::GameObject*>(world.NewGameObject("Close")->script);
    return d;
}

Kavrim::MessagePopup* PopupSceneTest::MessagePrefab(const char* name)
{
    auto* p = static_cast<Kavrim::MessagePopup*>(NewPrefab(name, "MessagePopup"));
    EngineDouble::GameObjectRecord* go = EngineDouble::OwnerOf(p);
    p->titleText = NewText(go);
    p->messageText = NewText(go);
    p->button = static_cast<VororEngine::GameObject*>(world.NewGameObject("Button")->script);
    return p;
}

// Unlike the other two prefabs, the button lies inside the popup's hierarchy, two levels down
// under a row.
Kavrim::ToastPopup* PopupSceneTest::ToastPrefab(const char* name)
{
    auto* p = static_cast<Kavrim::ToastPopup*>(NewPrefab(name, "ToastPopup"));
    p->messageText = NewText(EngineDouble::OwnerOf(p));
    EngineDouble::GameObjectRecord* row = world.NewGameObject("ButtonRow", EngineDouble::OwnerOf(p));
    p->button = static_cast<VororEngine::GameObject*>(world.NewGameObject("Button", row)->script);
    return p;
}

// A null text component and a null string both give an empty result, so a comparison with ""
// cannot tell them from a text that was set empty.
std::string PopupSceneTest::TextOf(VororEngine::UI::Text* t) { return t && t->get_text() ? ScriptRuntime::StringToUtf8(t->get_text()) : ""; }

// The object is switched off before the component is added, so the template is not active at any
// point with a popup on it. The cast is unchecked: className must name a class derived from
// PopupBase.
Kavrim::PopupBase* PopupSceneTest::NewPrefab(const char* name, const char* className)
{
    EngineDouble::GameObjectRecord* go = world.NewGameObject(name);
    go->active = false;
    return static_cast<Kavrim::PopupBase*>(world.AddComponent(go, AppClass(className)));
}

// Null comes back when the spawner refuses, as it does for an unopened hub or a missing owner. The
// cast holds because the prefab uses the default class, and the copy's name gains "(Clone)".
PopupScene::TestPopup* PopupSceneTest::Spawn(const char* name, const char* options)
{
    Kavrim::PopupBase* prefab = NewPrefab(name);
    return static_cast<PopupScene::TestPopup*>(spawner->CreateFrom(prefab, Text(options)));
}

// Frames run one by one so that coroutines get a step with each frame's time. Frames(3, 0.1) gives
// three steps of 0.1 s; running all the frames first would give the coroutines only one.
void PopupSceneTest::Frames(int count, double seconds)
{
    for (int i = 0; i < count; ++i)
    {
        RunFrames(1, seconds);
        CoroutineDouble::StepAll();
    }
}

// Returns -1, which is no real alpha, when there is no dim image or it has no canvas renderer.
// This keeps a missing dim apart from a fully clear one.
float PopupSceneTest::DimAlpha()
{
    if (!hub->dimImage) return -1;
    ScriptRuntime::Object* renderer = nullptr;
    for (ScriptRuntime::Object* c : EngineDouble::OwnerOf(hub->dimImage)->components)
        if (ScriptRuntime::IsInstance(c, EngineClass("CanvasRenderer"))) renderer = c;
    return renderer ? PopupScene::ColorOf(renderer).a : -1;
}

std::vector<std::string> PopupSceneTest::RootChildren() { return PageScene::ChildNames(rootObject); }
