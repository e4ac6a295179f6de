/*
 * Serves script code's engine calls from an in-memory world. InstallEngineCalls binds call names
 * to the functions here, which go from a script object to its native record through the pointer in
 * the first slot after the object header, and from there to the owning game object. NewGameObject,
 * AddComponent and NewAsset create such pairs through Bind, which hands the record to the current
 * world; Destroy merely cuts the link, so records stay put while others point to them. Coroutines
 * are only queued when started, and run when the test calls StepCoroutines.
 */
#include "tests/support/EngineDouble.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineObjects.h"

namespace EngineDouble
{
using ScriptRuntime::Object;
using ScriptRuntime::String;
using VororEngine::Rect;
using VororEngine::Vector2;

namespace
{
World g_OwnWorld;
// Every call reads the world through this pointer, so UseWorld redirects calls that are already
// bound. Bind stores records here too, so a world has to be the current one before objects are
// made in it.
World* g_World = &g_OwnWorld;
std::map<std::string, RecordMaker> g_RecordMakers;

// ---- the engine calls ----------------------------------------------------------

// Scripts log from their worker threads too (the engine's log takes any thread).
std::mutex g_LogLock;
void Log(int32_t type, String* text, Object*)
{
    // The text is converted before the lock is taken, so the lock covers no more than the append
    // to the shared list.
    LogLine line{type, ScriptRuntime::StringToUtf8(text)};
    std::lock_guard<std::mutex> lock(g_LogLock);
    g_World->logs.push_back(std::move(line));
}
void LogDetail(String* text)
{
    // Detail lines share type 3 with whatever Log receives under that number, so CountLogs(3)
    // counts both; the detail flag tells them apart.
    LogLine line{3, ScriptRuntime::StringToUtf8(text), true};
    std::lock_guard<std::mutex> lock(g_LogLock);
    g_World->logs.push_back(std::move(line));
}
void LogException(Object* e, Object*)
{
    LogLine line{4, ScriptRuntime::DescribeException(static_cast<ScriptRuntime::ExceptionObject*>(e))};
    std::lock_guard<std::mutex> lock(g_LogLock);
    g_World->logs.push_back(std::move(line));
}
bool ActiveInHierarchyCall(Object* self) { return ActiveInHierarchy(OwnerOf(self)); }
bool Enabled(Object* self) { return RecordOf(self)->enabled; }
bool ActiveAndEnabled(Object* self) { return Enabled(self) && ActiveInHierarchy(OwnerOf(self)); }
void SetEnabled(Object* self, bool value)
{
    // This goes through RecordOf, not OwnerOf, and so has to raise the null-reference error itself
    // for a null or destroyed component.
    NativeRecord* r = RecordOf(self);
    if (!r) ScriptRuntime::ThrowNullReference();
    r->enabled = value;
}
Object* GameObjectOf(Object* self) { return OwnerOf(self)->script; }
Object* TransformOf(Object* self) { return OwnerOf(self)->transform; }
Object* Parent(Object* self)
{
    // A root object has no parent record, and the script gets null for it.
    GameObjectRecord* p = OwnerOf(self)->parent;
    return p ? p->transform : nullptr;
}
int32_t ChildCount(Object* self) { return int32_t(OwnerOf(self)->children.size()); }
// The index is checked by at(), which throws std::out_of_range; -1 turns into a huge size_t and is
// refused the same way.
Object* Child(Object* self, int32_t i) { return OwnerOf(self)->children.at(size_t(i))->transform; }
// A rect transform's size: its parent's stretched by the anchors, plus its size delta.
Vector2 SizeOf(const GameObjectRecord* go)
{
    // A root's size is its size delta alone; this ends the recursion. Below it, a child of an
    // 800x600 root with anchors 0 to 1 and a size delta of (-20, -10) is 780x590. With the default
    // anchors, both at 0.5, the stretched part is zero and the size is just the size delta.
    if (!go->parent) return go->sizeDelta;
    const Vector2 p = SizeOf(go->parent);
    return {p.x * (go->anchorMax.x - go->anchorMin.x) + go->sizeDelta.x, p.y * (go->anchorMax.y - go->anchorMin.y) + go->sizeDelta.y};
}
void GetRect(Object* self, Rect* out)
{
    // The rect is in the object's own space with the pivot as origin: size 100x100 and pivot (0.5,
    // 0.5) give x -50, y -50, width 100, height 100.
    const GameObjectRecord* go = OwnerOf(self);
    const Vector2 size = SizeOf(go);
    *out = {-go->pivot.x * size.x, -go->pivot.y * size.y, size.x, size.y};
}

// Adds one object's matching components in the order they were attached. A destroyed component is
// still in the list but has a null native pointer, which is what the CachedPtrOf test filters out.
void Collect(GameObjectRecord* go, ScriptRuntime::Class* type, bool includeInactive, ScriptRuntime::ListObject* list)
{
    if (!includeInactive && !ActiveInHierarchy(go)) return;
    for (Object* c : go->components)
        if (VororEngine::CachedPtrOf(c) && ScriptRuntime::IsInstance(c, type)) ScriptRuntime::ListAdd(list, &c);
}

// Parent first, then each child's subtree in child order, so results come out depth first.
void CollectDown(GameObjectRecord* go, ScriptRuntime::Class* type, bool includeInactive, ScriptRuntime::ListObject* list)
{
    Collect(go, type, includeInactive, list);
    for (GameObjectRecord* c : go->children) CollectDown(c, type, includeInactive, list);
}

ScriptRuntime::Array* GetComponentsInternal(Object* self, Object* type, bool, bool recursive, bool includeInactive, bool upwards, Object* list)
{
    GameObjectRecord* go = OwnerOf(self);
    ScriptRuntime::Class* k = ScriptRuntime::ClassFromSystemType(type);
    // Without a list to fill, the engine answers with a new array of the type.
    auto* l = list ? static_cast<ScriptRuntime::ListObject*>(list) : ScriptRuntime::NewList(k);
    // Without recursion the inactive flag is overridden with true: an object asked for its own
    // components answers even when inactive. The upward walk tests each ancestor separately, so an
    // inactive child is skipped while its active parent is still collected.
    if (!recursive) Collect(go, k, true, l);
    else if (upwards)
        for (GameObjectRecord* p = go; p; p = p->parent) Collect(p, k, includeInactive, l);
    else
        CollectDown(go, k, includeInactive, l);
    // With a caller's list the results are already in it, and null is returned in place of an
    // array.
    if (list) return nullptr;
    ScriptRuntime::Array* found = ScriptRuntime::NewArray(k, ScriptRuntime::ListCount(l));
    for (int32_t i = 0; i < ScriptRuntime::ListCount(l); ++i)
        ScriptRuntime::ArraySetRef(found, i, *static_cast<Object**>(ScriptRuntime::ListElementAddress(l, i)));
    return found;
}

// The first live match in attachment order wins; the object's active state is not considered.
Object* GetComponent(Object* self, Object* type)
{
    ScriptRuntime::Class* k = ScriptRuntime::ClassFromSystemType(type);
    for (Object* c : OwnerOf(self)->components)
        if (VororEngine::CachedPtrOf(c) && ScriptRuntime::IsInstance(c, k)) return c;
    return nullptr;
}

// The live components of the type on active objects, in the order they were made.
ScriptRuntime::Array* FindObjectsOfType(Object* type)
{
    ScriptRuntime::Class* k = ScriptRuntime::ClassFromSystemType(type);
    std::vector<Object*> found;
    // The records hold components and assets as well as game objects, and the dynamic_cast picks
    // out the game objects. Results therefore follow the order of the game objects, then each
    // one's component list.
    for (const std::unique_ptr<NativeRecord>& r : g_World->records)
        if (auto* go = dynamic_cast<GameObjectRecord*>(r.get()); go && ActiveInHierarchy(go))
            for (Object* c : go->components)
                if (VororEngine::CachedPtrOf(c) && ScriptRuntime::IsInstance(c, k)) found.push_back(c);
    // The array's element class is the engine's Object, whatever type was asked for.
    ScriptRuntime::Array* out = ScriptRuntime::NewArray(EngineClassNamed("Object"), intptr_t(found.size()));
    for (size_t i = 0; i < found.size(); ++i) ScriptRuntime::ArraySetRef(out, intptr_t(i), found[i]);
    return out;
}

// The clock never moves by itself: these return what the test last put in the world, and
// StepCoroutines does not advance it either.
float DeltaTime() { return g_World->deltaTime; }
float UnscaledDeltaTime() { return g_World->unscaledDeltaTime; }
float TimeNow() { return float(g_World->time); }
int32_t ScreenWidth() { return g_World->screenWidth; }
int32_t ScreenHeight() { return g_World->screenHeight; }
float ScreenDpi() { return g_World->dpi; }

Object* StartCoroutine(Object*, Object* routine)
{
    // The routine is queued without running its first part; that happens at the next
    // StepCoroutines.
    g_World->coroutines.push_back(routine);
    return nullptr;
}
void StopCoroutine(Object*, Object* routine)
{
    // The pending wait goes along with the queue entry, so no resume time is left under a dropped
    // routine. StepCoroutines also ends finished routines through here.
    auto& c = g_World->coroutines;
    c.erase(std::remove(c.begin(), c.end(), routine), c.end());
    g_World->waits.erase(routine);
}

void SetName(Object*, String*) {}
void SetHideFlags(Object*, int32_t) {}
// The double's world has no scene loads to survive (the engine's own call
// would take the double's record for an engine object).
void KeepAcrossLoads(Object*) {}
String* ObjectName(Object*) { return ScriptRuntime::NewString("double"); }
// The delay is ignored: the object counts as destroyed at once.
void DestroyCall(Object* o, float) { g_World->Destroy(o); }

// World positions: each object sits at its anchored position inside its parent.
VororEngine::Vector3 OffsetOf(const GameObjectRecord* go)
{
    // Only anchored positions are summed; anchors, pivots and sizes play no part. An object at
    // (10, 5) in a parent at (100, 50) has the offset (110, 55), so TransformPoint takes (1, 2, 3)
    // to (111, 57, 3) and the inverse takes it back.
    VororEngine::Vector3 o{0, 0, 0};
    for (; go; go = go->parent) o = {o.x + go->anchoredPosition.x, o.y + go->anchoredPosition.y, 0};
    return o;
}
void TransformPointCall(Object* self, VororEngine::Vector3* in, VororEngine::Vector3* out)
{
    const VororEngine::Vector3 o = OffsetOf(OwnerOf(self));
    *out = {in->x + o.x, in->y + o.y, in->z};
}
void InverseTransformPointCall(Object* self, VororEngine::Vector3* in, VororEngine::Vector3* out)
{
    const VororEngine::Vector3 o = OffsetOf(OwnerOf(self));
    *out = {in->x - o.x, in->y - o.y, in->z};
}

// Defines the getter and setter of one Vector2 field; the value travels through a pointer in both
// directions, as the INTERNAL_ calls pass it.
#define VR_RECT_VALUE(Name, Field)                                              \
    void Get##Name(Object* self, Vector2* v) { *v = OwnerOf(self)->Field; }     \
    void Set##Name(Object* self, Vector2* v) { OwnerOf(self)->Field = *v; }
VR_RECT_VALUE(AnchorMin, anchorMin)
VR_RECT_VALUE(AnchorMax, anchorMax)
VR_RECT_VALUE(AnchoredPosition, anchoredPosition)
VR_RECT_VALUE(SizeDelta, sizeDelta)
VR_RECT_VALUE(Pivot, pivot)
#undef VR_RECT_VALUE

Object* CurrentOf(Object* enumerator)
{
    // An enumerator with no parameterless get_Current under that plain name yields null, which
    // StepCoroutines treats as no wait.
    const ScriptRuntime::Method* m = ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(enumerator), "get_Current", 0);
    if (!m) return nullptr;
    ScriptRuntime::ExceptionObject* e = nullptr;
    Object* current = ScriptRuntime::Invoke(m, enumerator, nullptr, &e);
    EXPECT_EQ(e, nullptr) << ScriptRuntime::DescribeException(e);
    return current;
}
} // namespace

World& TheWorld() { return *g_World; }
void UseWorld(World& world) { g_World = &world; }
void SetComponentRecord(const char* className, RecordMaker maker) { g_RecordMakers[className] = maker; }

ScriptRuntime::Class* EngineClassNamed(const char* name)
{
    return ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", name);
}

// RecordOf reads this slot back as a NativeRecord pointer, so a non-null value must be stored as
// exactly that type, not as a pointer to some other base or a foreign object.
void SetCachedPtr(Object* o, void* native)
{
    *reinterpret_cast<void**>(reinterpret_cast<char*>(o) + ScriptRuntime::kObjectHeaderSize) = native;
}

Object* Bind(ScriptRuntime::Class* klass, std::unique_ptr<NativeRecord> record)
{
    Object* o = ScriptRuntime::NewObject(klass);
    SetCachedPtr(o, record.get());
    // The strong handle keeps the script object alive while the world refers to it by raw pointer
    // only.
    ScriptRuntime::NewGCHandle(o, ScriptRuntime::kHandleStrong);
    g_World->records.push_back(std::move(record));
    return o;
}

GameObjectRecord* OwnerOf(Object* o)
{
    NativeRecord* r = RecordOf(o);
    if (!r) ScriptRuntime::ThrowNullReference();
    return r->owner;
}

bool ActiveInHierarchy(const GameObjectRecord* go)
{
    // One inactive ancestor is enough to make the whole branch below it inactive.
    for (; go; go = go->parent)
        if (!go->active) return false;
    return true;
}

GameObjectRecord* World::NewGameObject(const char* name, GameObjectRecord* parent)
{
    auto owned = std::make_unique<GameObjectRecord>();
    GameObjectRecord* go = owned.get();
    // A game object owns itself, so OwnerOf works alike for game objects and components. The raw
    // pointer stays valid after the move below, since the world's list holds the record by
    // unique_ptr.
    go->owner = go;
    go->name = name;
    go->parent = parent;
    if (parent) parent->children.push_back(go);
    go->script = Bind(EngineClassNamed("GameObject"), std::move(owned));
    auto t = std::make_unique<NativeRecord>();
    t->owner = go;
    go->transform = Bind(EngineClassNamed("RectTransform"), std::move(t));
    // The transform is the first component, so searches by type find it too.
    go->components.push_back(go->transform);
    return go;
}

Object* World::AddComponent(GameObjectRecord* go, ScriptRuntime::Class* klass)
{
    // The lookup uses the class name alone, without its namespace; classes with no maker get a
    // plain NativeRecord.
    const auto maker = g_RecordMakers.find(ScriptRuntime::GetClassName(klass));
    std::unique_ptr<NativeRecord> r = maker != g_RecordMakers.end() ? maker->second() : std::make_unique<NativeRecord>();
    r->owner = go;
    Object* c = Bind(klass, std::move(r));
    // The component is bound and listed before its constructor runs, so engine calls made in the
    // constructor already find its owner. An exception there fails the test, yet the component is
    // still returned.
    go->components.push_back(c);
    if (const ScriptRuntime::Method* ctor = ScriptRuntime::FindMethod(klass, ".ctor", 0, false))
    {
        ScriptRuntime::ExceptionObject* e = nullptr;
        ScriptRuntime::Invoke(ctor, c, nullptr, &e);
        EXPECT_EQ(e, nullptr) << ScriptRuntime::DescribeException(e);
    }
    return c;
}

Object* World::NewAsset(ScriptRuntime::Class* klass) { return Bind(klass, std::make_unique<NativeRecord>()); }

// With the pointer cleared, OwnerOf raises the null-reference error and component searches skip
// the object. The record itself stays in the world.
void World::Destroy(Object* engineObject) { SetCachedPtr(engineObject, nullptr); }

int World::CountLogs(int type) const
{
    return int(std::count_if(logs.begin(), logs.end(), [type](const LogLine& l) { return l.type == type; }));
}

void InstallEngineCalls()
{
    // Calls are matched by name, so a function's parameters must line up with what the script
    // passes: the object itself comes first for instance calls, and static ones such as get_time
    // have none.
    Add<&Log>("VororEngine.DebugLogHandler::Internal_Log");
    Add<&LogException>("VororEngine.DebugLogHandler::Internal_LogException");
    Add<&LogDetail>("VororEngine.DebugLogHandler::Internal_LogDetail");
    Add<&ActiveInHierarchyCall>("VororEngine.GameObject::get_activeInHierarchy");
    Add<&Enabled>("VororEngine.Behaviour::get_enabled");
    Add<&ActiveAndEnabled>("VororEngine.Behaviour::get_isActiveAndEnabled");
    Add<&SetEnabled>("VororEngine.Behaviour::set_enabled");
    Add<&GameObjectOf>("VororEngine.Component::get_gameObject");
    Add<&TransformOf>("VororEngine.Component::get_transform");
    Add<&Parent>("VororEngine.Transform::get_parentInternal");
    Add<&ChildCount>("VororEngine.Transform::get_childCount");
    Add<&Child>("VororEngine.Transform::GetChild");
    Add<&GetRect>("VororEngine.RectTransform::INTERNAL_get_rect");
    Add<&GetComponentsInternal>("VororEngine.GameObject::GetComponentsInternal");
    Add<&GetComponent>("VororEngine.GameObject::GetComponent");
    Add<&FindObjectsOfType>("VororEngine.Object::FindObjectsOfType");
    Add<&DeltaTime>("VororEngine.Time::get_deltaTime");
    Add<&UnscaledDeltaTime>("VororEngine.Time::get_unscaledDeltaTime");
    Add<&TimeNow>("VororEngine.Time::get_time");
    Add<&ScreenWidth>("VororEngine.Screen::get_width");
    Add<&ScreenHeight>("VororEngine.Screen::get_height");
    Add<&ScreenDpi>("VororEngine.Screen::get_dpi");
    Add<&StartCoroutine>("VororEngine.ScriptBehaviour::StartCoroutine_Auto_Internal");
    Add<&StopCoroutine>("VororEngine.ScriptBehaviour::StopCoroutineViaEnumerator_Auto");
    Add<&SetName>("VororEngine.Object::set_name");
    Add<&SetHideFlags>("VororEngine.Object::set_hideFlags");
    Add<&KeepAcrossLoads>("VororEngine.Object::DontDestroyOnLoad");
    Add<&ObjectName>("VororEngine.Object::get_name");
    Add<&DestroyCall>("VororEngine.Object::Destroy");
    Add<&GetAnchorMin>("VororEngine.RectTransform::INTERNAL_get_anchorMin");
    Add<&SetAnchorMin>("VororEngine.RectTransform::INTERNAL_set_anchorMin");
    Add<&GetAnchorMax>("VororEngine.RectTransform::INTERNAL_get_anchorMax");
    Add<&SetAnchorMax>("VororEngine.RectTransform::INTERNAL_set_anchorMax");
    Add<&GetAnchoredPosition>("VororEngine.RectTransform::INTERNAL_get_anchoredPosition");
    Add<&SetAnchoredPosition>("VororEngine.RectTransform::INTERNAL_set_anchoredPosition");
    Add<&GetSizeDelta>("VororEngine.RectTransform::INTERNAL_get_sizeDelta");
    Add<&SetSizeDelta>("VororEngine.RectTransform::INTERNAL_set_sizeDelta");
    Add<&GetPivot>("VororEngine.RectTransform::INTERNAL_get_pivot");
    Add<&SetPivot>("VororEngine.RectTransform::INTERNAL_set_pivot");
    Add<&TransformPointCall>("VororEngine.Transform::INTERNAL_CALL_TransformPoint");
    Add<&InverseTransformPointCall>("VororEngine.Transform::INTERNAL_CALL_InverseTransformPoint");
}

void Send(Object* target, const char* message)
{
    const ScriptRuntime::Method* m = ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(target), message, 0);
    // A missing method fails the test and leaves only this function; the calling test goes on.
    ASSERT_NE(m, nullptr) << message;
    ScriptRuntime::ExceptionObject* e = nullptr;
    ScriptRuntime::Invoke(m, target, nullptr, &e);
    EXPECT_EQ(e, nullptr) << message << ": " << ScriptRuntime::DescribeException(e);
}

void StepCoroutines()
{
    World& w = *g_World;
    ScriptRuntime::Class* waitClass = EngineClassNamed("WaitForSeconds");
    // A copy is walked because MoveNext may start or stop coroutines and so change the world's
    // list. One started during this step first runs in the next.
    std::vector<Object*> running = w.coroutines;
    for (Object* r : running)
    {
        if (auto wait = w.waits.find(r); wait != w.waits.end())
        {
            // A wait of 0.5 seconds yielded at time 2.0 is stored as 2.5: at 2.4 the routine is
            // passed over, at exactly 2.5 it runs.
            if (w.time < wait->second) continue;
            w.waits.erase(wait);
        }
        const ScriptRuntime::Method* m = ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(r), "MoveNext", 0);
        ScriptRuntime::ExceptionObject* e = nullptr;
        Object* more = ScriptRuntime::Invoke(m, r, nullptr, &e);
        EXPECT_EQ(e, nullptr) << ScriptRuntime::DescribeException(e);
        // A null result ends the coroutine just as false from MoveNext does.
        if (!more || !*static_cast<bool*>(ScriptRuntime::Unbox(more)))
        {
            StopCoroutine(nullptr, r);
            continue;
        }
        // Only WaitForSeconds delays a routine; after any other yielded value it is stepped again
        // next time.
        if (Object* current = CurrentOf(r); current && ScriptRuntime::IsInstance(current, waitClass))
            w.waits[r] = w.time + static_cast<VororEngine::WaitForSeconds*>(current)->m_Seconds;
    }
}
} // namespace EngineDouble
