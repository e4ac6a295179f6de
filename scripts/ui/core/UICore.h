// The widget library's core: the component base every UI component derives
// from, class and method look-ups cached per domain, the recycle pools, the
// ordered lookup set, set-if-different stores and the canvas rebuild queue.
#pragma once

#include <cstdint>

#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineColor.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineMath.h"
#include "scripts/engine/EngineScriptRefs.h"

namespace VororEngine
{
struct RectTransform;
}

namespace VororEngine::UI
{
inline constexpr const char* kUiAssembly = "VororEngine.UI.dll";
inline constexpr const char* kUiNamespace = "VororEngine.UI";
inline constexpr const char* kEventsNamespace = "VororEngine.EventSystems";

using VororEngine::CallSlot;
using VororEngine::ScriptClassRef;
using VororEngine::ScriptMethodRef;

// Engine classes used by the library (System.Type objects come from TypeOfClass).
ScriptClassRef& EngineClass(const char* name); // "VororEngine.<name>", for the few the library names
ScriptRuntime::Object* TypeOfClass(ScriptRuntime::Class* klass);

// Logging through the script API's Debug class.
void LogUiError(const char* message, ScriptRuntime::Object* context);
void LogUiWarning(const char* message, ScriptRuntime::Object* context);
void LogUiException(ScriptRuntime::ExceptionObject* exception, ScriptRuntime::Object* context);

// ---- recycle pools -----------------------------------------------------------

// A pool of objects of one class: the most recently returned is handed out first.
struct RecyclePool : ScriptRuntime::Object
{
    ScriptRuntime::StackObject* m_Free;
    ScriptRuntime::DelegateObject* m_OnAcquire; // VororAction<T> or null
    ScriptRuntime::DelegateObject* m_OnRecycle;
    int32_t m_CreatedCount;
    ScriptRuntime::Class* m_ItemClass; // what Acquire creates

    static RecyclePool* New(ScriptRuntime::Class* itemClass, ScriptRuntime::DelegateObject* onAcquire,
                            ScriptRuntime::DelegateObject* onRecycle);
    ScriptRuntime::Object* Acquire();
    void Recycle(ScriptRuntime::Object* item);
    int32_t get_createdCount() { return m_CreatedCount; }
    int32_t get_inactiveCount();
    int32_t get_activeCount() { return m_CreatedCount - get_inactiveCount(); }
};

// The class-wide pools of lists, one per element class; a list comes back empty
// with its capacity.
struct ListRecycler
{
    static ScriptRuntime::ListObject* Acquire(ScriptRuntime::Class* elementClass);
    static void Recycle(ScriptRuntime::ListObject* list);
    // The pool of lists of that element class (made on first use).
    static RecyclePool* PoolFor(ScriptRuntime::Class* elementClass);
};

// A list borrowed from ListRecycler for one scope; it goes back on every path.
class BorrowedList
{
public:
    explicit BorrowedList(ScriptRuntime::Class* elementClass) : m_List(ListRecycler::Acquire(elementClass)) {}
    ~BorrowedList() { ListRecycler::Recycle(m_List); }
    BorrowedList(const BorrowedList&) = delete;
    BorrowedList& operator=(const BorrowedList&) = delete;

    ScriptRuntime::ListObject* get() const { return m_List; }
    int32_t Count() const { return ScriptRuntime::ListCount(m_List); }
    ScriptRuntime::Object* RefAt(int32_t i) const { return *static_cast<ScriptRuntime::Object**>(ScriptRuntime::ListElementAddress(m_List, i)); }

private:
    ScriptRuntime::ListObject* m_List;
};

// ---- ordered lookup set -------------------------------------------------------

// Elements keep an identity: the element itself unless its class registered a
// key (a rebuild job is the same entry as any job for the same root).
using LookupKeyFn = ScriptRuntime::Object* (*)(ScriptRuntime::Object* element);
void RegisterLookupKey(ScriptClassRef& klass, LookupKeyFn key);

// A list of references with constant-time membership, position and removal
// (the last element moves into the hole).
struct OrderedLookupSet : ScriptRuntime::Object
{
    ScriptRuntime::ListObject* m_Items;      // List<T>
    ScriptRuntime::DictionaryObject* m_Lookup; // identity key (IntPtr) -> index

    static OrderedLookupSet* New(ScriptRuntime::Class* elementClass);
    void Add(ScriptRuntime::Object* item);
    bool AddUnique(ScriptRuntime::Object* item);
    bool Remove(ScriptRuntime::Object* item);
    void RemoveAt(int32_t index);
    bool Contains(ScriptRuntime::Object* item);
    int32_t IndexOf(ScriptRuntime::Object* item);
    int32_t get_Count() { return ScriptRuntime::ListCount(m_Items); }
    ScriptRuntime::Object* get_Item(int32_t index);
    void set_Item(int32_t index, ScriptRuntime::Object* item);
    void Clear();
    void CopyTo(ScriptRuntime::Array* array, int32_t start);
    bool get_IsReadOnly() { return false; }
    void Insert(int32_t index, ScriptRuntime::Object* item);
    ScriptRuntime::Object* GetEnumerator();
    template <class Pred> void RemoveAllWhere(Pred pred)
    {
        int32_t i = 0;
        while (i < get_Count())
        {
            if (pred(get_Item(i))) Remove(get_Item(i));
            else ++i;
        }
    }
    // Comparison: a System.Comparison`1 delegate.
    void Sort(ScriptRuntime::DelegateObject* comparison);
    void SortWith(ScriptRuntime::ElementComparison compare, void* context);

private:
    void Reindex();
};

// ---- property setter -----------------------------------------------------------

struct PropertySetter
{
    // Exact comparison of the four channels.
    static bool AssignColor(Color& stored, Color value);
    template <class T> static bool AssignValue(T& stored, T value)
    {
        if (stored == value) return false;
        stored = value;
        return true;
    }
    // Engine objects compare with engine equality, others by identity.
    static bool AssignReference(ScriptRuntime::Object*& stored, ScriptRuntime::Object* value);
    template <class T> static bool AssignReference(T*& stored, T* value)
    {
        ScriptRuntime::Object* s = stored;
        if (!AssignReference(s, value)) return false;
        stored = value;
        return true;
    }
};

// ---- the component base ------------------------------------------------------------

struct UiComponentBase : ScriptBehaviour
{
    void Awake() {}
    void OnEnable() {}
    void Start() {}
    void OnDisable() {}
    void OnDestroy() {}
    bool IsLive();
    void OnRectTransformDimensionsChange() {}
    void OnBeforeTransformParentChanged() {}
    void OnTransformParentChanged() {}
    void OnDidApplyAnimationProperties() {}
    void OnCanvasGroupChanged() {}
    void OnCanvasHierarchyChanged() {}
    bool IsGone();

    // Library code asks through the virtual slot, so a subclass may redefine activity.
    bool Live();
};

// ---- canvas rebuild queue -------------------------------------------------------------

enum RebuildPhase : int32_t
{
    kBeforeLayout = 0,
    kLayout = 1,
    kAfterLayout = 2,
    kBeforeRender = 3,
    kLateBeforeRender = 4
};

struct CanvasRebuildQueue : ScriptRuntime::Object
{
    bool m_RunningLayout;
    bool m_RunningGraphics;
    OrderedLookupSet* m_LayoutQueue;
    OrderedLookupSet* m_GraphicQueue;

    static CanvasRebuildQueue* s_Shared;

    static CanvasRebuildQueue* get_shared();
    static void QueueLayoutRebuild(ScriptRuntime::Object* element) { get_shared()->AddToLayoutQueue(element); }
    static bool TryQueueLayoutRebuild(ScriptRuntime::Object* element) { return get_shared()->AddToLayoutQueue(element); }
    static void QueueGraphicRebuild(ScriptRuntime::Object* element) { get_shared()->AddToGraphicQueue(element); }
    static bool TryQueueGraphicRebuild(ScriptRuntime::Object* element) { return get_shared()->AddToGraphicQueue(element); }
    static void UnqueueRebuild(ScriptRuntime::Object* element);
    static bool IsRunningLayout() { return get_shared()->m_RunningLayout; }
    static bool IsRunningGraphics() { return get_shared()->m_RunningGraphics; }
    static bool IsUsableEntry(ScriptRuntime::Object* element);
    static int32_t CountAncestors(Transform* t);
    static int32_t CompareByDepth(ScriptRuntime::Object* a, ScriptRuntime::Object* b);

    void RunRebuilds();
    bool AddToLayoutQueue(ScriptRuntime::Object* element);
    bool AddToGraphicQueue(ScriptRuntime::Object* element);
    void RemoveFromLayoutQueue(ScriptRuntime::Object* element);
    void RemoveFromGraphicQueue(ScriptRuntime::Object* element);
    void DropInvalidEntries();
};

// The rectangular clipping pass run between the layout and graphic phases
// (set by the graphics layer; nothing until it is).
using ClippingPass = void (*)();
void SetClippingPass(ClippingPass pass);

// ICanvasRebuildable's members, called through the interface.
struct Rebuildable
{
    static void RebuildForPhase(ScriptRuntime::Object* e, int32_t phase);
    static Transform* TransformOf(ScriptRuntime::Object* e);
    static void OnLayoutPassDone(ScriptRuntime::Object* e);
    static void OnGraphicPassDone(ScriptRuntime::Object* e);
    static bool HasBeenDestroyed(ScriptRuntime::Object* e);
};

// Components of a game object (and ancestors) implementing a class or interface.
void GetComponentsOf(Component* c, ScriptRuntime::Class* type, ScriptRuntime::ListObject* results);
void GetComponentsInParentOf(Component* c, ScriptRuntime::Class* type, bool includeInactive, ScriptRuntime::ListObject* results);
Component* GetComponentOf(Component* c, ScriptRuntime::Class* type);
bool IsActiveAndEnabled(ScriptRuntime::Object* behaviour);
// A new game object of that name with a rect transform in place of its transform.
GameObject* NewRectObject(const char* name);
// The object's component of that class (or interface), added when it has none.
Component* EnsureComponentOf(GameObject* go, ScriptRuntime::Class* type);
Transform* ParentOf(Transform* t);

ScriptClassRef& UiComponentBaseClass();
ScriptClassRef& ICanvasRebuildableClass();
ScriptClassRef& OrderedLookupSetClass();
} // namespace VororEngine::UI
