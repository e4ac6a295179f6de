/*
 * Answers the engine calls of the page system from plain records, so its scripts run without an
 * engine. InstallFakes ties the functions to engine method names; script calls then change the
 * game object records of the test world, or are noted in the one global State, and tests read both
 * back. Scene loads and asset releases return operations that share a single done flag, which a
 * test can set. PageSceneTest::SetUp empties the state and installs the functions after the kit's
 * own SetUp, and MakeCanvases then has to be called by the fixtures that need canvases.
 */
#include "tests/scripts/app/framework/PageSceneDouble.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "scripts/app/framework/SceneUtils.h"
#include "scripts/engine/EngineScenes.h"

namespace PageScene
{
namespace
{
using EngineDouble::GameObjectRecord;
using EngineDouble::OwnerOf;
using ScriptRuntime::Object;
using ScriptRuntime::String;

// Shared by all tests of the program. Its maps are keyed by raw object pointers, which mean
// nothing in the next test, so SetUp has to empty it.
State g_State;

// Builds what the engine makes for a new GameObject: a record owned by the world and a transform.
// The record is its own owner, so OwnerOf gives the same answer for the object and for its
// components.
void CreateGameObject(Object* self, String* name)
{
    auto owned = std::make_unique<GameObjectRecord>();
    GameObjectRecord* go = owned.get();
    go->owner = go;
    go->name = ScriptRuntime::StringToUtf8(name);
    go->script = self;
    EngineDouble::SetCachedPtr(self, static_cast<EngineDouble::NativeRecord*>(go));
    // Moving the pointer into the list does not move the record, so go stays valid for the lines
    // below.
    EngineDouble::TheWorld().records.push_back(std::move(owned));
    auto t = std::make_unique<EngineDouble::NativeRecord>();
    t->owner = go;
    // Objects made by script get a RectTransform, as the page system's objects are user interface.
    // It is listed among the components too, and Clone relies on being able to tell it apart
    // there.
    go->transform = EngineDouble::Bind(EngineDouble::EngineClassNamed("RectTransform"), std::move(t));
    go->components.push_back(go->transform);
}

// Sets the flag and nothing more: no OnEnable or OnDisable is sent, and the children keep their
// own flags.
void SetActive(Object* self, bool on) { OwnerOf(self)->active = on; }
bool ActiveSelf(Object* self) { return OwnerOf(self)->active; }
Object* TransformOf(Object* self) { return OwnerOf(self)->transform; }
String* Name(Object* self) { return ScriptRuntime::NewString(OwnerOf(self)->name.c_str()); }
void SetName(Object* self, String* name) { OwnerOf(self)->name = ScriptRuntime::StringToUtf8(name); }

void Detach(GameObjectRecord* go)
{
    if (!go->parent) return;
    auto& siblings = go->parent->children;
    // A parent and its list of children are always changed together, so the search finds the
    // object. Erasing at end() would be undefined behaviour.
    siblings.erase(std::find(siblings.begin(), siblings.end(), go));
    go->parent = nullptr;
}

// The object leaves its old parent first and goes in as the last child of the new one. A null
// parent leaves it without one. The flag for keeping the world position is ignored, since no
// positions are computed here.
void SetParent(Object* self, Object* parent, bool)
{
    GameObjectRecord* go = OwnerOf(self);
    Detach(go);
    if (!parent) return;
    go->parent = OwnerOf(parent);
    go->parent->children.push_back(go);
}

void MoveTo(GameObjectRecord* go, size_t index)
{
    if (!go->parent) return;
    auto& siblings = go->parent->children;
    siblings.erase(std::find(siblings.begin(), siblings.end(), go));
    // The index is limited after the object is taken out, so it counts places among the remaining
    // siblings. With a, b, c, moving a to 1 gives b, a, c, and any index of 2 or more puts it
    // last.
    siblings.insert(siblings.begin() + std::ptrdiff_t(std::min(index, siblings.size())), go);
}
void AsFirst(Object* self) { MoveTo(OwnerOf(self), 0); }
void AsLast(Object* self) { MoveTo(OwnerOf(self), SIZE_MAX); }
// A negative index is raised to 0 before the conversion. Otherwise -1 would become the largest
// size_t and the object would go last instead of first.
void AtIndex(Object* self, int32_t i) { MoveTo(OwnerOf(self), size_t(std::max(i, 0))); }

Object* Find(String* name)
{
    const std::string wanted = ScriptRuntime::StringToUtf8(name);
    // Goes through the records in the order they were made, so of two objects with the same name
    // the older one is found. Inactive objects, and those under an inactive parent, are passed
    // over, as are objects whose script no longer has a record.
    for (const auto& r : EngineDouble::TheWorld().records)
        if (auto* go = dynamic_cast<GameObjectRecord*>(r.get()))
            if (go->name == wanted && EngineDouble::ActiveInHierarchy(go) && EngineDouble::RecordOf(go->script)) return go->script;
    return nullptr;
}

Object* AddComponentWithType(Object* self, Object* type)
{
    ScriptRuntime::Class* klass = ScriptRuntime::ClassFromSystemType(type);
    Object* c = EngineDouble::TheWorld().AddComponent(OwnerOf(self), klass);
    // Awake runs before the caller gets the component, as in the engine. Classes without an Awake
    // are left alone.
    if (ScriptRuntime::FindMethod(klass, "Awake", 0)) EngineDouble::Send(c, "Awake");
    return c;
}

void SetSortingOrder(Object* self, int32_t order) { g_State.sortingOrders[self] = order; }
// The handle is always 1 and SceneName ignores it: there is one scene at a time, and a load
// changes its name.
void ActiveScene(VororEngine::Scene* scene) { scene->m_Handle = 1; }
String* SceneName(int32_t) { return ScriptRuntime::NewString(g_State.activeScene.c_str()); }

// The operation carries no state of its own. IsDone answers from the shared flag, so clearing that
// flag holds up all operations at once.
Object* NewOperation()
{
    ScriptRuntime::Class* klass = ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "AsyncOperation");
    return ScriptRuntime::NewObject(klass);
}
Object* LoadScene(String* name, int32_t, bool, bool)
{
    g_State.sceneLoads.push_back(ScriptRuntime::StringToUtf8(name));
    // The new scene is active as soon as the load is requested, even while operationsDone is
    // false. The objects in the world are kept, so canvases made earlier are still found after a
    // page change.
    g_State.activeScene = g_State.sceneLoads.back();
    return NewOperation();
}
Object* Unload()
{
    ++g_State.unloads;
    return NewOperation();
}
bool IsDone(Object*) { return g_State.operationsDone; }

Object* Load(String* path, Object* type)
{
    // Noted before the lookup, so paths that find nothing are in the list too.
    g_State.loads.push_back(ScriptRuntime::StringToUtf8(path));
    auto found = g_State.assets.find(g_State.loads.back());
    if (found == g_State.assets.end()) return nullptr;
    // An asset of another type answers null, just like a missing one. A null type accepts whatever
    // is stored.
    if (type && !ScriptRuntime::IsInstance(found->second, ScriptRuntime::ClassFromSystemType(type))) return nullptr;
    return found->second;
}

// A copy of the object an original belongs to, as Instantiate makes it: the
// name, a component of each class with its script fields copied, references
// to the original's own components and object turned to the copy's; no
// children. A component's copy is the copy's component of its class.
Object* Clone(Object* original)
{
    EngineDouble::World& w = EngineDouble::TheWorld();
    GameObjectRecord* from = OwnerOf(original);
    GameObjectRecord* copy = w.NewGameObject((from->name + "(Clone)").c_str());
    copy->active = from->active;
    // Maps originals to copies. The object and its transform are entered first, because the copy
    // already has both; the loop below adds the other components and so must skip the transform.
    std::vector<std::pair<Object*, Object*>> pairs = {{from->script, copy->script}, {from->transform, copy->transform}};
    for (Object* c : from->components)
        if (c != from->transform) pairs.emplace_back(c, w.AddComponent(copy, ScriptRuntime::GetObjectClass(c)));
    // Copying starts after the native pointer. If that were copied too, the clone would share the
    // original's record and a change to one would hit both.
    constexpr size_t kFirstField = ScriptRuntime::kObjectHeaderSize + sizeof(void*); // after the native pointer
    for (auto [c, d] : pairs)
    {
        const size_t size = size_t(ScriptRuntime::GetClassInstanceSize(ScriptRuntime::GetObjectClass(c)));
        for (size_t at = kFirstField; at + sizeof(void*) <= size; at += sizeof(void*))
        {
            void* value;
            std::memcpy(&value, reinterpret_cast<char*>(c) + at, sizeof value);
            // The search goes on after a match without harm: the value is then one of the new
            // objects, which is not an original in any pair.
            for (auto [o, n] : pairs)
                if (value == o) value = n;
            std::memcpy(reinterpret_cast<char*>(d) + at, &value, sizeof value);
        }
    }
    // The caller gets the counterpart of what it passed in: the new object for a game object, the
    // matching component for a component.
    for (auto [o, n] : pairs)
        if (o == original) return n;
    return copy->script;
}

void Nothing(Object*) {}
void SetLocalPosition(Object* transform, VororEngine::Vector3* at) { g_State.localPositions[transform] = *at; }
int32_t RandomRange(int32_t low, int32_t high)
{
    // The bounds are noted and the lower one is returned, so a test knows the result in advance: a
    // range from -200 to 200 gives -200.
    g_State.randomRanges.emplace_back(low, high);
    return low;
}
} // namespace

State& TheState() { return g_State; }

// The names must match the engine's methods exactly, and the parameters of a function must fit the
// call. Nothing serves two methods, since both pass one object and expect no result.
void InstallFakes()
{
    using EngineDouble::Add;
    Add<&CreateGameObject>("VororEngine.GameObject::Internal_CreateGameObject");
    Add<&SetActive>("VororEngine.GameObject::SetActive");
    Add<&ActiveSelf>("VororEngine.GameObject::get_activeSelf");
    Add<&TransformOf>("VororEngine.GameObject::get_transform");
    Add<&Find>("VororEngine.GameObject::Find");
    Add<&AddComponentWithType>("VororEngine.GameObject::Internal_AddComponentWithType");
    Add<&Name>("VororEngine.Object::get_name");
    Add<&SetName>("VororEngine.Object::set_name");
    Add<&Nothing>("VororEngine.Object::DontDestroyOnLoad");
    Add<&SetParent>("VororEngine.Transform::SetParent");
    Add<&AsFirst>("VororEngine.Transform::SetAsFirstSibling");
    Add<&AsLast>("VororEngine.Transform::SetAsLastSibling");
    Add<&AtIndex>("VororEngine.Transform::SetSiblingIndex");
    Add<&SetLocalPosition>("VororEngine.Transform::INTERNAL_set_localPosition");
    Add<&SetSortingOrder>("VororEngine.Canvas::set_sortingOrder");
    Add<&ActiveScene>("VororEngine.SceneManagement.SceneManager::INTERNAL_CALL_GetActiveScene");
    Add<&SceneName>("VororEngine.SceneManagement.Scene::GetNameInternal");
    Add<&LoadScene>("VororEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal");
    Add<&Unload>("VororEngine.Resources::UnloadUnusedAssets");
    Add<&IsDone>("VororEngine.AsyncOperation::get_isDone");
    Add<&Nothing>("VororEngine.AsyncOperation::InternalDestroy");
    Add<&Load>("VororEngine.Resources::Load");
    Add<&Clone>("VororEngine.Object::Internal_CloneSingle");
    Add<&RandomRange>("VororEngine.Random::RandomRangeInt");
}

std::vector<std::string> ChildNames(const EngineDouble::GameObjectRecord* go)
{
    std::vector<std::string> names;
    for (const GameObjectRecord* c : go->children)
        names.push_back(c->name);
    return names;
}

// Looks at direct children only and takes the first with the name. Deeper objects are reached by
// nesting the calls, each of which needs a non-null parent.
EngineDouble::GameObjectRecord* Child(const EngineDouble::GameObjectRecord* go, const std::string& name)
{
    for (GameObjectRecord* c : go->children)
        if (c->name == name) return c;
    return nullptr;
}
} // namespace PageScene

void PageSceneTest::SetUp()
{
    AppKitTest::SetUp();
    // Assigns a fresh value to the same object, so the reference the fixture holds in scene stays
    // valid.
    scene = PageScene::State{};
    PageScene::InstallFakes();
}

void PageSceneTest::TearDown()
{
    // Comes before the base TearDown, because a running thread may still use what that takes down.
    // As a non-fatal check it lets the base TearDown run even when the wait fails.
    EXPECT_TRUE(Kavrim::SceneUtils::WaitForThreads(60)) << "a background thread of the scripts still runs";
    AppKitTest::TearDown();
}

// Not called by SetUp, so back and front stay null until a fixture calls this. The fixtures do so
// before they wake the page manager.
void PageSceneTest::MakeCanvases()
{
    ScriptRuntime::Class* canvas = EngineClass("Canvas");
    back = world.NewGameObject("BackCanvas");
    world.AddComponent(back, canvas);
    front = world.NewGameObject("FrontCanvas");
    world.AddComponent(front, canvas);
}
