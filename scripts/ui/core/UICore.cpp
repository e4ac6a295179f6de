/*
 * Gives UI scripts their shared base: pooled objects and lists, a set with look-up by identity,
 * setters that report changes, component look-ups and the queue that rebuilds canvases. Elements
 * enter the queue's layout or graphic set and wait until Canvas raises willRenderCanvases, which
 * calls RunRebuilds. That runs the layout phases, the clipping pass and then the graphic phases,
 * and empties both sets. Two running flags decide what may be queued or removed meanwhile.
 * Overridable calls go by name through method records, whose names must match those registered in
 * DefineUICore.
 */
#include "scripts/ui/core/UICore.h"

#include <string>
#include <unordered_map>

#include "EngineCallWrappers.h"
#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineCameraCanvas.h"
#include "scripts/engine/EngineObjects.h"
#include "scripts/engine/EngineText.h"
#include "scripts/ui/UIModule.h"
#include "scripts/ui/core/UITweens.h"

namespace VororEngine::UI
{
using ScriptRuntime::Class;
using ScriptRuntime::ListObject;
using SObject = ScriptRuntime::Object;

// ---- look-ups ------------------------------------------------------------------

ScriptClassRef& EngineClass(const char* name)
{
    // One look-up record per name, kept for the process (names are literals);
    // the map's nodes hold them in place and free them at exit.
    static std::unordered_map<const char*, ScriptClassRef> refs;
    // The map compares the pointer, not the text, so a name must stay at its address for the life
    // of the process. The same text at two addresses gets two records, which is harmless as both
    // resolve to the same class. References handed out stay valid when the map grows.
    return refs.try_emplace(name, "VororEngine.dll", "VororEngine", name).first->second;
}

SObject* TypeOfClass(Class* klass) { return VororEngine::TypeOf(klass); }

void LogUiError(const char* message, SObject* context) { DebugApi::LogError(ScriptRuntime::NewString(message), context); }
void LogUiWarning(const char* message, SObject* context) { DebugApi::LogWarning(ScriptRuntime::NewString(message), context); }
void LogUiException(ScriptRuntime::ExceptionObject* exception, SObject* context) { DebugApi::LogException(exception, context); }

namespace
{
ScriptClassRef s_IntPtr("mscorlib.dll", "System", "IntPtr");
ScriptClassRef s_Int32("mscorlib.dll", "System", "Int32");
ScriptClassRef s_ObjectClass("mscorlib.dll", "System", "Object");
ScriptClassRef s_ListDefinition("mscorlib.dll", "System.Collections.Generic", "List`1");
ScriptClassRef s_RecyclePool(kUiAssembly, kUiNamespace, "RecyclePool");
ScriptClassRef s_OrderedLookupSet(kUiAssembly, kUiNamespace, "OrderedLookupSet");
ScriptClassRef s_CanvasRebuildQueue(kUiAssembly, kUiNamespace, "CanvasRebuildQueue");
ScriptClassRef s_UiComponentBase(kUiAssembly, kEventsNamespace, "UiComponentBase");
ScriptClassRef s_ICanvasRebuildable(kUiAssembly, kUiNamespace, "ICanvasRebuildable");

// These records refer to the class records above, so they must stay below them: objects in one
// source file are initialised in the order they are written. The number is the count of script
// parameters, 1 for RebuildForPhase (its phase) and 0 for the others.
ScriptMethodRef s_IsLive(s_UiComponentBase, "IsLive", 0);
ScriptMethodRef s_RebuildForPhase(s_ICanvasRebuildable, "RebuildForPhase", 1);
ScriptMethodRef s_GetTransform(s_ICanvasRebuildable, "get_transform", 0);
ScriptMethodRef s_OnLayoutPassDone(s_ICanvasRebuildable, "OnLayoutPassDone", 0);
ScriptMethodRef s_OnGraphicPassDone(s_ICanvasRebuildable, "OnGraphicPassDone", 0);
ScriptMethodRef s_HasBeenDestroyed(s_ICanvasRebuildable, "HasBeenDestroyed", 0);

// Pools of lists by element class; a static field, so a collector root.
ScriptRuntime::DictionaryObject* s_ListPools;
// Registered identity keys by class (per process: classes are found again per domain).
std::unordered_map<ScriptClassRef*, LookupKeyFn>& LookupKeys()
{
    // Built on the first call, so a RegisterLookupKey made while another source file's globals are
    // being initialised still finds a working map.
    static std::unordered_map<ScriptClassRef*, LookupKeyFn> keys;
    return keys;
}

// A single slot, empty until SetClippingPass fills it; a later call replaces the earlier pass, and
// RunRebuilds skips the step while it is null.
ClippingPass s_ClippingPass;
} // namespace

ScriptClassRef& UiComponentBaseClass() { return s_UiComponentBase; }
ScriptClassRef& ICanvasRebuildableClass() { return s_ICanvasRebuildable; }
ScriptClassRef& OrderedLookupSetClass() { return s_OrderedLookupSet; }

// ---- recycle pools -------------------------------------------------------------------

RecyclePool* RecyclePool::New(Class* itemClass, ScriptRuntime::DelegateObject* onAcquire, ScriptRuntime::DelegateObject* onRecycle)
{
    auto* pool = static_cast<RecyclePool*>(ScriptRuntime::NewObject(s_RecyclePool.Get()));
    pool->m_Free = ScriptRuntime::NewStack(s_ObjectClass.Get());
    pool->m_OnAcquire = onAcquire;
    pool->m_OnRecycle = onRecycle;
    pool->m_ItemClass = itemClass;
    return pool;
}

int32_t RecyclePool::get_inactiveCount() { return m_Free ? m_Free->size : 0; }

// Takes the most recently returned object, or creates one when none is free. The acquire delegate
// runs in both cases, so it must cope with a new object as well as a reused one.
SObject* RecyclePool::Acquire()
{
    SObject* item = nullptr;
    if (m_Free->size == 0)
    {
        // Lists are built by the runtime's own helper from their element class, with no
        // constructor look-up. Other classes get a bare object and then their parameterless
        // constructor; a class without one is handed out with no constructor run.
        if (ScriptRuntime::GetGenericDefinition(m_ItemClass) == s_ListDefinition.Get())
            item = ScriptRuntime::NewList(ScriptRuntime::GetGenericArgument(m_ItemClass, 0));
        else
        {
            item = ScriptRuntime::NewObject(m_ItemClass);
            if (const ScriptRuntime::Method* ctor = ScriptRuntime::FindMethod(m_ItemClass, ".ctor", 0, false))
                ScriptRuntime::CallDirect<void>(ctor, item);
        }
        // Counts creations only; reusing a free object leaves it unchanged.
        ++m_CreatedCount;
    }
    else
        ScriptRuntime::StackPop(m_Free, &item);
    if (m_OnAcquire) ScriptRuntime::CallDelegate<void>(m_OnAcquire, item);
    return item;
}

// Gives an object back for a later Acquire. The recycle delegate runs before the push, so the
// object is already reset when it becomes available.
void RecyclePool::Recycle(SObject* item)
{
    // Compares with the top of the stack only, which holds the latest return. With A and then B
    // returned, a second return of B is caught here, while a second return of A is not, so a
    // borrower must give each object back once.
    if (m_Free->size > 0 && *static_cast<SObject**>(ScriptRuntime::StackPeek(m_Free)) == item)
    {
        // Storing it again would hand one object to two borrowers later.
        LogUiError("An object was given back to its pool twice in a row; the second return is ignored.", nullptr);
        return;
    }
    if (m_OnRecycle) ScriptRuntime::CallDelegate<void>(m_OnRecycle, item);
    ScriptRuntime::StackPush(m_Free, &item);
}

// Finds or creates the pool for lists of one element class. The key is the address of the class,
// held as an IntPtr, so each element class has a pool of its own and the table itself is made on
// first use.
RecyclePool* ListRecycler::PoolFor(Class* elementClass)
{
    if (!s_ListPools) s_ListPools = ScriptRuntime::NewDictionary(s_IntPtr.Get(), s_RecyclePool.Get());
    const void* key = elementClass;
    if (void* found = ScriptRuntime::DictionaryFind(s_ListPools, &key)) return *static_cast<RecyclePool**>(found);
    Class* listClass = ScriptRuntime::GetGenericInstance(s_ListDefinition.Get(), &elementClass, 1);
    RecyclePool* pool = RecyclePool::New(listClass, nullptr, nullptr);
    ScriptRuntime::DictionaryAdd(s_ListPools, &key, &pool);
    return pool;
}

ListObject* ListRecycler::Acquire(Class* elementClass) { return static_cast<ListObject*>(PoolFor(elementClass)->Acquire()); }

void ListRecycler::Recycle(ListObject* list)
{
    if (!list) return;
    // The element class is read from the list's own type, so the list returns to the same pool
    // that Acquire would use for that class. A null list is ignored above.
    Class* element = ScriptRuntime::GetGenericArgument(ScriptRuntime::GetObjectClass(list), 0);
    RecyclePool* pool = PoolFor(element);
    // Emptied before the double-return test, as the pool's return action would.
    ScriptRuntime::ListClear(list);
    pool->Recycle(list);
}

// ---- ordered lookup set ---------------------------------------------------------------

void RegisterLookupKey(ScriptClassRef& klass, LookupKeyFn key) { LookupKeys()[&klass] = key; }

namespace
{
// Gives the identity under which the set files an item: the registered function's result for an
// instance of a registered class, otherwise the object's address, and null for null. The map has
// no defined order, so registered classes should not overlap, or either function might be chosen.
// The key is worked out afresh at each use, so it must not change while the item is in a set.
const void* KeyOf(SObject* item)
{
    for (auto& [ref, fn] : LookupKeys())
    {
        Class* k = ref->Get();
        if (item && ScriptRuntime::IsInstance(item, k)) return fn(item);
    }
    return item;
}
} // namespace

// The list holds the items in order and the dictionary maps each identity to its list position;
// every change must keep the two in step. The dictionary's keys are plain addresses, so it is the
// list that holds the references to the items.
OrderedLookupSet* OrderedLookupSet::New(Class* elementClass)
{
    auto* set = static_cast<OrderedLookupSet*>(ScriptRuntime::NewObject(s_OrderedLookupSet.Get()));
    set->m_Items = ScriptRuntime::NewList(elementClass);
    set->m_Lookup = ScriptRuntime::NewDictionary(s_IntPtr.Get(), s_Int32.Get());
    return set;
}

// Appends without testing for a duplicate, so the caller must know that the item is absent;
// AddUnique makes that test. The index is the count taken before the append, which is the slot the
// item lands in.
void OrderedLookupSet::Add(SObject* item)
{
    const void* key = KeyOf(item);
    int32_t index = get_Count();
    ScriptRuntime::ListAdd(m_Items, &item);
    ScriptRuntime::DictionarySet(m_Lookup, &key, &index);
}

bool OrderedLookupSet::AddUnique(SObject* item)
{
    if (Contains(item)) return false;
    Add(item);
    return true;
}

bool OrderedLookupSet::Remove(SObject* item)
{
    const int32_t index = IndexOf(item);
    if (index < 0) return false;
    RemoveAt(index);
    return true;
}

// Removes without shifting the rest: the last item moves into the gap, so the order is not kept.
// For A, B, C, D, RemoveAt(1) leaves A, D, C and changes D's stored index from 3 to 1. Only one
// other entry has to be updated, however long the list is.
void OrderedLookupSet::RemoveAt(int32_t index)
{
    SObject* item = get_Item(index);
    const void* key = KeyOf(item);
    ScriptRuntime::HashedRemove(m_Lookup, &key);
    const int32_t last = get_Count() - 1;
    // The last item needs its own path: in the general one it would be the moved item too, and its
    // key, just removed, would be written back to the look-up.
    if (index == last)
    {
        ScriptRuntime::ListRemoveAt(m_Items, last);
        return;
    }
    SObject* moved = get_Item(last);
    *static_cast<SObject**>(ScriptRuntime::ListElementAddress(m_Items, index)) = moved;
    const void* movedKey = KeyOf(moved);
    ScriptRuntime::DictionarySet(m_Lookup, &movedKey, &index);
    ScriptRuntime::ListRemoveAt(m_Items, last);
}

bool OrderedLookupSet::Contains(SObject* item)
{
    const void* key = KeyOf(item);
    return ScriptRuntime::HashedContains(m_Lookup, &key);
}

// Returns -1 for an absent item. The position holds only until the next removal or sort, as both
// can move other items.
int32_t OrderedLookupSet::IndexOf(SObject* item)
{
    const void* key = KeyOf(item);
    void* found = ScriptRuntime::DictionaryFind(m_Lookup, &key);
    return found ? *static_cast<int32_t*>(found) : -1;
}

SObject* OrderedLookupSet::get_Item(int32_t index) { return *static_cast<SObject**>(ScriptRuntime::ListElementAddress(m_Items, index)); }

void OrderedLookupSet::set_Item(int32_t index, SObject* item)
{
    SObject* old = get_Item(index);
    const void* oldKey = KeyOf(old);
    // The old key goes before the new one is written. If both items share an identity, the other
    // order would delete the entry just stored. The new item must not already sit at another
    // index.
    ScriptRuntime::HashedRemove(m_Lookup, &oldKey);
    ScriptRuntime::ArraySetRef(m_Items->items, index, item);
    const void* key = KeyOf(item);
    ScriptRuntime::DictionarySet(m_Lookup, &key, &index);
}

void OrderedLookupSet::Clear()
{
    ScriptRuntime::ListClear(m_Items);
    ScriptRuntime::HashedClear(m_Lookup);
}

void OrderedLookupSet::CopyTo(ScriptRuntime::Array* array, int32_t start)
{
    const int32_t n = get_Count();
    if (!array) ScriptRuntime::Throw(ScriptRuntime::NewArgumentNullException("array"));
    // Checked before anything is written, so a short array is left untouched. With 3 items and
    // start 2, the array needs a length of at least 5.
    if (start < 0 || start + n > ScriptRuntime::GetArrayLength(array))
        ScriptRuntime::ThrowSystemException("ArgumentException", "Destination array was not long enough.");
    for (int32_t i = 0; i < n; ++i) ScriptRuntime::ArraySetRef(array, start + i, get_Item(i));
}

void OrderedLookupSet::Insert(int32_t, SObject*)
{
    ScriptRuntime::ThrowSystemException("NotSupportedException", "An ordered lookup set cannot insert at a position: positions are not stable.");
}

SObject* OrderedLookupSet::GetEnumerator()
{
    ScriptRuntime::ThrowSystemException("NotSupportedException", "An ordered lookup set is visited by index, not enumerated.");
}

void OrderedLookupSet::Sort(ScriptRuntime::DelegateObject* comparison)
{
    // Sorting moves items only within the list, so the look-up's positions are out of date until
    // Reindex has run.
    ScriptRuntime::ListSort(m_Items, comparison);
    Reindex();
}

void OrderedLookupSet::SortWith(ScriptRuntime::ElementComparison compare, void* context)
{
    ScriptRuntime::ListSort(m_Items, compare, context);
    Reindex();
}

// Rewrites each item's position in place. No entry has to be dropped first, because a sort changes
// the order but not which items are present.
void OrderedLookupSet::Reindex()
{
    for (int32_t i = 0; i < get_Count(); ++i)
    {
        const void* key = KeyOf(get_Item(i));
        ScriptRuntime::DictionarySet(m_Lookup, &key, &i);
    }
}

// ---- property setter ------------------------------------------------------------------

bool PropertySetter::AssignColor(Color& stored, Color value)
{
    if (stored.r == value.r && stored.g == value.g && stored.b == value.b && stored.a == value.a) return false;
    stored = value;
    return true;
}

bool PropertySetter::AssignReference(SObject*& stored, SObject* value)
{
    if (stored)
    {
        // Engine objects are compared with ObjectEquals, others by address. The stored object
        // decides which, as the new value may be null; when nothing is stored, any non-null value
        // is a change.
        const bool engineObject = ScriptRuntime::IsInstance(stored, EngineClass("Object").Get());
        if (engineObject ? ObjectEquals(stored, value) : stored == value) return false;
    }
    else if (!value)
        return false;
    stored = value;
    return true;
}

// ---- component helpers -------------------------------------------------------------------

bool IsActiveAndEnabled(SObject* behaviour)
{
    if (!ObjectIsAlive(behaviour)) return false;
    return static_cast<Behaviour*>(behaviour)->get_isActiveAndEnabled();
}

Transform* ParentOf(Transform* t) { return t ? static_cast<Transform*>(EngineCall::Transform_get_parentInternal(t)) : nullptr; }

void GetComponentsOf(Component* c, Class* type, ListObject* results)
{
    if (!c) ScriptRuntime::ThrowNullReference();
    // The third flag is the one GetComponentsInParentOf fills from includeInactive; it is true
    // here, so inactive components are included.
    EngineCall::GameObject_GetComponentsInternal(c->get_gameObject(), TypeOfClass(type), false, false, true, false, results);
}

void GetComponentsInParentOf(Component* c, Class* type, bool includeInactive, ListObject* results)
{
    if (!c) ScriptRuntime::ThrowNullReference();
    EngineCall::GameObject_GetComponentsInternal(c->get_gameObject(), TypeOfClass(type), false, true, includeInactive, true, results);
}

Component* GetComponentOf(Component* c, Class* type)
{
    if (!c) ScriptRuntime::ThrowNullReference();
    return static_cast<Component*>(EngineCall::GameObject_GetComponent(c->get_gameObject(), TypeOfClass(type)));
}

GameObject* NewRectObject(const char* name)
{
    auto* go = static_cast<GameObject*>(ScriptRuntime::NewObject(EngineClass("GameObject").Get()));
    // NewObject does not run a constructor, so this call has to come before a component is added.
    go->ConstructorWithName(ScriptRuntime::NewString(name));
    go->AddComponent(TypeOfClass(EngineClass("RectTransform").Get()));
    return go;
}

Component* EnsureComponentOf(GameObject* go, Class* type)
{
    auto* c = static_cast<Component*>(EngineCall::GameObject_GetComponent(go, TypeOfClass(type)));
    // Tests for life, not just for null, so a reference to a destroyed component also leads to a
    // new one being added.
    return ObjectIsAlive(c) ? c : go->AddComponent(TypeOfClass(type));
}

bool UiComponentBase::IsLive() { return IsActiveAndEnabled(this); }
bool UiComponentBase::IsGone() { return !ObjectIsAlive(this); }
// Goes through the method slot, so a script class's override of IsLive is honoured. IsLive itself
// is the base answer; calling it directly from C++ would bypass an override.
bool UiComponentBase::Live() { return CallSlot<bool>(s_IsLive, this); }

// ---- canvas rebuild queue ----------------------------------------------------------------

CanvasRebuildQueue* CanvasRebuildQueue::s_Shared;

void SetClippingPass(ClippingPass pass) { s_ClippingPass = pass; }

void Rebuildable::RebuildForPhase(SObject* e, int32_t phase) { CallSlot<void>(s_RebuildForPhase, e, phase); }
Transform* Rebuildable::TransformOf(SObject* e) { return CallSlot<Transform*>(s_GetTransform, e); }
void Rebuildable::OnLayoutPassDone(SObject* e) { CallSlot<void>(s_OnLayoutPassDone, e); }
void Rebuildable::OnGraphicPassDone(SObject* e) { CallSlot<void>(s_OnGraphicPassDone, e); }
bool Rebuildable::HasBeenDestroyed(SObject* e) { return CallSlot<bool>(s_HasBeenDestroyed, e); }

// Creates the queue on first use and subscribes its RunRebuilds to the canvas event. Later calls
// return early, so there is one subscription per queue. RunRebuilds is looked up by name and must
// stay registered under that name.
CanvasRebuildQueue* CanvasRebuildQueue::get_shared()
{
    if (s_Shared) return s_Shared;
    auto* q = static_cast<CanvasRebuildQueue*>(ScriptRuntime::NewObject(s_CanvasRebuildQueue.Get()));
    q->m_LayoutQueue = OrderedLookupSet::New(s_ICanvasRebuildable.Get());
    q->m_GraphicQueue = OrderedLookupSet::New(s_ICanvasRebuildable.Get());
    s_Shared = q;
    const ScriptRuntime::Method* run = ScriptRuntime::FindMethod(s_CanvasRebuildQueue.Get(), "RunRebuilds", 0);
    // The slash names a type nested in Canvas. If the delegate type is not found, the queue is
    // still returned but is not subscribed, so nothing here would start a rebuild.
    Class* callback = ScriptRuntime::FindClassByTypeName(EngineClass("Canvas").Get(), "VororEngine.Canvas/WillRenderCanvases");
    if (callback) Canvas::add_willRenderCanvases(ScriptRuntime::NewDelegate(callback, q, run));
    return q;
}

// Each queue decides for itself: during the layout pass the layout removal is refused with an
// error, while the graphic removal still takes place.
void CanvasRebuildQueue::UnqueueRebuild(SObject* element)
{
    get_shared()->RemoveFromLayoutQueue(element);
    get_shared()->RemoveFromGraphicQueue(element);
}

bool CanvasRebuildQueue::IsUsableEntry(SObject* element)
{
    if (!element) return false;
    // An entry that is not an engine object has no destroyed state to test, so being non-null is
    // enough.
    if (!ScriptRuntime::IsInstance(element, EngineClass("Object").Get())) return true;
    return ObjectIsAlive(element);
}

// A root gives 0, its child 1, and a null transform 0 as well.
int32_t CanvasRebuildQueue::CountAncestors(Transform* t)
{
    int32_t n = 0;
    for (Transform* p = ParentOf(t); p; p = ParentOf(p)) ++n;
    return n;
}

int32_t CanvasRebuildQueue::CompareByDepth(SObject* a, SObject* b)
{
    // Negative when a is nearer the root: depths 1 and 3 give -2, so parents are sorted before
    // their children.
    return CountAncestors(Rebuildable::TransformOf(a)) - CountAncestors(Rebuildable::TransformOf(b));
}

// Allowed even while layout is running: RunPhases reads the count again at each step, so an
// element added during a rebuild is still reached in the current phase and the later ones, but not
// in phases already finished.
bool CanvasRebuildQueue::AddToLayoutQueue(SObject* element)
{
    if (m_LayoutQueue->Contains(element)) return false;
    return m_LayoutQueue->AddUnique(element);
}

bool CanvasRebuildQueue::AddToGraphicQueue(SObject* element)
{
    // Refused only during the graphic pass itself. Layout rebuilds and the clipping pass may still
    // queue graphics, and these are rebuilt in the same run.
    if (m_RunningGraphics)
    {
        LogUiError("Trying to add a graphic for rebuild while the graphics are being rebuilt; it is not queued.", element);
        return false;
    }
    return m_GraphicQueue->AddUnique(element);
}

void CanvasRebuildQueue::RemoveFromLayoutQueue(SObject* element)
{
    if (m_RunningLayout)
    {
        LogUiError("Trying to remove an element from the rebuild list while the rebuild runs; it stays queued.", element);
        return;
    }
    // Removed before its pass-done call: a job's identity is its root, which that call clears.
    get_shared()->m_LayoutQueue->Remove(element);
    // Called whether or not the element was in the queue, so implementers must accept it without a
    // preceding rebuild.
    Rebuildable::OnLayoutPassDone(element);
}

void CanvasRebuildQueue::RemoveFromGraphicQueue(SObject* element)
{
    if (m_RunningGraphics)
    {
        LogUiError("Trying to remove an element from the rebuild list while the rebuild runs; it stays queued.", element);
        return;
    }
    Rebuildable::OnGraphicPassDone(element);
    m_GraphicQueue->Remove(element);
}

void CanvasRebuildQueue::DropInvalidEntries()
{
    for (int pass = 0; pass < 2; ++pass)
    {
        OrderedLookupSet* queue = pass == 0 ? m_LayoutQueue : m_GraphicQueue;
        // Walks backwards because RemoveAt fills the gap with the last item. That item has already
        // been checked, so none is skipped: removing index 1 of 4 brings in the old index 3, and
        // the walk goes on at 0.
        for (int32_t i = queue->get_Count() - 1; i >= 0; --i)
        {
            SObject* e = queue->get_Item(i);
            if (!e)
            {
                queue->RemoveAt(i);
                continue;
            }
            if (Rebuildable::HasBeenDestroyed(e))
            {
                // Taken out by index before the pass-done call, since RemoveAt works out the
                // item's key again and that call may change it.
                queue->RemoveAt(i);
                if (pass == 0) Rebuildable::OnLayoutPassDone(e);
                else Rebuildable::OnGraphicPassDone(e);
            }
        }
    }
}

namespace
{
int CompareDepthEntries(const void* a, const void* b, void*)
{
    return CanvasRebuildQueue::CompareByDepth(*static_cast<SObject* const*>(a), *static_cast<SObject* const*>(b));
}

void RunPhases(OrderedLookupSet* queue, int32_t first, int32_t last)
{
    // All elements finish one phase before any starts the next. The phase values from first to
    // last must be consecutive, as the loop steps by one.
    for (int32_t phase = first; phase <= last; ++phase)
    {
        for (int32_t i = 0; i < queue->get_Count(); ++i)
        {
            SObject* e = queue->get_Item(i);
            if (!CanvasRebuildQueue::IsUsableEntry(e)) continue;
            try
            {
                Rebuildable::RebuildForPhase(e, phase);
            }
            catch (const ScriptRuntime::ScriptThrow& t)
            {
                // An exception from a script is logged and the loop goes on, so one failing
                // element does not stop the rest. Index i still names the same element, because
                // single removals are refused while the pass runs.
                LogUiException(t.exception, Rebuildable::TransformOf(queue->get_Item(i)));
            }
        }
    }
}
} // namespace

// Runs one full rebuild, started by the canvas event. Layout comes first, so that clipping and
// graphics work from finished positions and sizes.
void CanvasRebuildQueue::RunRebuilds()
{
    // Must come before the sort, which asks every layout entry for its transform and so cannot
    // meet a null entry.
    DropInvalidEntries();
    m_RunningLayout = true;
    // Puts elements nearer the root first. Elements queued during the pass are appended behind
    // them and are not sorted in.
    m_LayoutQueue->SortWith(&CompareDepthEntries, nullptr);
    RunPhases(m_LayoutQueue, kBeforeLayout, kAfterLayout);
    // The running flag is still set here, so an attempt to remove an element from within its
    // pass-done call is refused and the indexes hold. Keys may change during these calls; that
    // does no harm, because Clear empties the list and the look-up whole, without using keys.
    for (int32_t i = 0; i < m_LayoutQueue->get_Count(); ++i) Rebuildable::OnLayoutPassDone(m_LayoutQueue->get_Item(i));
    m_LayoutQueue->Clear();
    m_RunningLayout = false;

    if (s_ClippingPass) s_ClippingPass();

    m_RunningGraphics = true;
    // Graphics are not sorted by depth; they are rebuilt in the order the set holds them.
    RunPhases(m_GraphicQueue, kBeforeRender, kLateBeforeRender);
    for (int32_t i = 0; i < m_GraphicQueue->get_Count(); ++i) Rebuildable::OnGraphicPassDone(m_GraphicQueue->get_Item(i));
    m_GraphicQueue->Clear();
    m_RunningGraphics = false;
}

// ---- definitions ----------------------------------------------------------------------------

void DefineUICore(ScriptRuntime::ModuleBuilder& m)
{
    // The virtual entries can be overridden by script classes. IsLive is called back through
    // s_IsLive, so its name and parameter count must agree with that record.
    m.DefineClass<UiComponentBase>(kEventsNamespace, "UiComponentBase")
        .Parent<ScriptBehaviour>()
        .Abstract()
        .Method<&UiComponentBase::Awake>("Awake").Virtual()
        .Method<&UiComponentBase::OnEnable>("OnEnable").Virtual()
        .Method<&UiComponentBase::Start>("Start").Virtual()
        .Method<&UiComponentBase::OnDisable>("OnDisable").Virtual()
        .Method<&UiComponentBase::OnDestroy>("OnDestroy").Virtual()
        .Method<&UiComponentBase::IsLive>("IsLive").Virtual()
        .Method<&UiComponentBase::OnRectTransformDimensionsChange>("OnRectTransformDimensionsChange").Virtual()
        .Method<&UiComponentBase::OnBeforeTransformParentChanged>("OnBeforeTransformParentChanged").Virtual()
        .Method<&UiComponentBase::OnTransformParentChanged>("OnTransformParentChanged").Virtual()
        .Method<&UiComponentBase::OnDidApplyAnimationProperties>("OnDidApplyAnimationProperties").Virtual()
        .Method<&UiComponentBase::OnCanvasGroupChanged>("OnCanvasGroupChanged").Virtual()
        .Method<&UiComponentBase::OnCanvasHierarchyChanged>("OnCanvasHierarchyChanged").Virtual()
        .Method<&UiComponentBase::IsGone>("IsGone").Virtual();

    m.DefineClass<RecyclePool>(kUiNamespace, "RecyclePool")
        .Field("m_Free", &RecyclePool::m_Free, "System.Collections.Generic.Stack`1[System.Object]", ScriptRuntime::kFieldPrivate)
        .Field("m_OnAcquire", &RecyclePool::m_OnAcquire, "System.MulticastDelegate", ScriptRuntime::kFieldPrivate)
        .Field("m_OnRecycle", &RecyclePool::m_OnRecycle, "System.MulticastDelegate", ScriptRuntime::kFieldPrivate)
        .Field("m_CreatedCount", &RecyclePool::m_CreatedCount, ScriptRuntime::kFieldPrivate)
        .Field("m_ItemClass", &RecyclePool::m_ItemClass, ScriptRuntime::kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .Method<&RecyclePool::Acquire>("Acquire")
        .Method<&RecyclePool::Recycle>("Recycle", {"element"})
        .Method<&RecyclePool::get_createdCount>("get_createdCount")
        .Method<&RecyclePool::get_activeCount>("get_activeCount")
        .Method<&RecyclePool::get_inactiveCount>("get_inactiveCount");

    // Has no methods for scripts; it is registered for its static field, which lets the collector
    // see the list pools.
    m.DefineClass<ScriptRuntime::Object>(kUiNamespace, "ListRecycler")
        .StaticField("s_Pools", &s_ListPools, "System.Collections.Generic.Dictionary`2[System.IntPtr,VororEngine.UI.RecyclePool]",
                     ScriptRuntime::kFieldPrivate);

    // SortWith is left out, so scripts sort through Sort and its comparison delegate.
    m.DefineClass<OrderedLookupSet>(kUiNamespace, "OrderedLookupSet")
        .Field("m_Items", &OrderedLookupSet::m_Items, "System.Collections.Generic.List`1[System.Object]", ScriptRuntime::kFieldPrivate)
        .Field("m_Lookup", &OrderedLookupSet::m_Lookup, "System.Collections.Generic.Dictionary`2[System.IntPtr,System.Int32]",
               ScriptRuntime::kFieldPrivate)
        .Method<&OrderedLookupSet::Add>("Add", {"item"})
        .Method<&OrderedLookupSet::AddUnique>("AddUnique", {"item"})
        .Method<&OrderedLookupSet::Remove>("Remove", {"item"})
        .Method<&OrderedLookupSet::RemoveAt>("RemoveAt", {"index"})
        .Method<&OrderedLookupSet::Contains>("Contains", {"item"})
        .Method<&OrderedLookupSet::IndexOf>("IndexOf", {"item"})
        .Method<&OrderedLookupSet::get_Count>("get_Count")
        .Method<&OrderedLookupSet::get_Item>("get_Item", {"index"})
        .Method<&OrderedLookupSet::set_Item>("set_Item", {"index", "value"})
        .Method<&OrderedLookupSet::Clear>("Clear")
        .Method<&OrderedLookupSet::CopyTo>("CopyTo", {"array", "arrayIndex"})
        .Method<&OrderedLookupSet::get_IsReadOnly>("get_IsReadOnly")
        .Method<&OrderedLookupSet::Insert>("Insert", {"index", "item"})
        .Method<&OrderedLookupSet::GetEnumerator>("GetEnumerator")
        .Method<&OrderedLookupSet::Sort>("Sort", {"comparison"}).ParamType(0, "System.Comparison`1[System.Object]");

    m.DefineEnum<RebuildPhase>(kUiNamespace, "RebuildPhase")
        .Value("BeforeLayout", kBeforeLayout)
        .Value("Layout", kLayout)
        .Value("AfterLayout", kAfterLayout)
        .Value("BeforeRender", kBeforeRender)
        .Value("LateBeforeRender", kLateBeforeRender);

    // The names and parameter counts must agree with the method records near the top, through
    // which Rebuildable calls these members.
    m.DefineInterface(kUiNamespace, "ICanvasRebuildable")
        .AbstractMethod("RebuildForPhase", "System.Void", {"VororEngine.UI.RebuildPhase"})
        .AbstractMethod("get_transform", "VororEngine.Transform")
        .AbstractMethod("OnLayoutPassDone", "System.Void")
        .AbstractMethod("OnGraphicPassDone", "System.Void")
        .AbstractMethod("HasBeenDestroyed", "System.Boolean");

    // Registering s_Shared as a static field keeps the queue reachable for the collector, and with
    // it both sets and the elements waiting in them.
    m.DefineClass<CanvasRebuildQueue>(kUiNamespace, "CanvasRebuildQueue")
        .Field("m_RunningLayout", &CanvasRebuildQueue::m_RunningLayout, ScriptRuntime::kFieldPrivate)
        .Field("m_RunningGraphics", &CanvasRebuildQueue::m_RunningGraphics, ScriptRuntime::kFieldPrivate)
        .Field("m_LayoutQueue", &CanvasRebuildQueue::m_LayoutQueue, ScriptRuntime::kFieldPrivate)
        .Field("m_GraphicQueue", &CanvasRebuildQueue::m_GraphicQueue, ScriptRuntime::kFieldPrivate)
        .StaticField("s_Shared", &CanvasRebuildQueue::s_Shared, ScriptRuntime::kFieldPrivate)
        .Method<&CanvasRebuildQueue::get_shared>("get_shared")
        .Method<&CanvasRebuildQueue::QueueLayoutRebuild>("QueueLayoutRebuild", {"element"})
        .Method<&CanvasRebuildQueue::TryQueueLayoutRebuild>("TryQueueLayoutRebuild", {"element"})
        .Method<&CanvasRebuildQueue::QueueGraphicRebuild>("QueueGraphicRebuild", {"element"})
        .Method<&CanvasRebuildQueue::TryQueueGraphicRebuild>("TryQueueGraphicRebuild", {"element"})
        .Method<&CanvasRebuildQueue::UnqueueRebuild>("UnqueueRebuild", {"element"})
        .Method<&CanvasRebuildQueue::IsRunningLayout>("IsRunningLayout")
        .Method<&CanvasRebuildQueue::IsRunningGraphics>("IsRunningGraphics")
        .Method<&CanvasRebuildQueue::RunRebuilds>("RunRebuilds");

    DefineUITweens(m);
}
} // namespace VororEngine::UI
