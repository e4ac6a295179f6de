/*
 * Measures and places trees of UI rects. A change enters through MarkForRebuild, which climbs to
 * the highest rect that has to be laid out again and queues a pooled job for it; RebuildNow runs
 * such a job at once instead. The job handles widths completely before heights, measuring children
 * before parents and placing parents before children. ResolveProperty answers size questions for a
 * rect by choosing among its size sources by priority. Components take part through script
 * interfaces, which are looked up by class and called through method slots.
 */
#include "scripts/ui/layout/UILayout.h"

#include <string>

#include "scripts/engine/EngineObjects.h"
#include "scripts/ui/UIModule.h"

namespace VororEngine::UI
{
using ScriptRuntime::ListObject;
using SObject = ScriptRuntime::Object;

namespace
{
ScriptClassRef s_ILayoutSizeSource(kUiAssembly, kUiNamespace, "ILayoutSizeSource");
ScriptClassRef s_ILayoutPlacer(kUiAssembly, kUiNamespace, "ILayoutPlacer");
ScriptClassRef s_ILayoutChildPlacer(kUiAssembly, kUiNamespace, "ILayoutChildPlacer");
ScriptClassRef s_ILayoutSelfPlacer(kUiAssembly, kUiNamespace, "ILayoutSelfPlacer");
ScriptClassRef s_LayoutRebuildJob(kUiAssembly, kUiNamespace, "LayoutRebuildJob");

// The position in this array is the property number given to SizeSource::Get, so the order must
// stay in step with the property constants such as kMinimumWidth.
ScriptMethodRef s_Properties[6] = {
    {s_ILayoutSizeSource, "get_minimumWidth", 0}, {s_ILayoutSizeSource, "get_desiredWidth", 0}, {s_ILayoutSizeSource, "get_growWidth", 0},
    {s_ILayoutSizeSource, "get_minimumHeight", 0}, {s_ILayoutSizeSource, "get_desiredHeight", 0}, {s_ILayoutSizeSource, "get_growHeight", 0}};
ScriptMethodRef s_SizePriority(s_ILayoutSizeSource, "get_sizePriority", 0);
ScriptMethodRef s_ComputeHorizontal(s_ILayoutSizeSource, "ComputeHorizontalSizes", 0);
ScriptMethodRef s_ComputeVertical(s_ILayoutSizeSource, "ComputeVerticalSizes", 0);
ScriptMethodRef s_PlaceHorizontal(s_ILayoutPlacer, "PlaceHorizontal", 0);
ScriptMethodRef s_PlaceVertical(s_ILayoutPlacer, "PlaceVertical", 0);

ScriptRuntime::Class* LayoutComponentClass() { return EngineClass("Component").Get(); }
ScriptRuntime::Class* BehaviourClass() { return EngineClass("Behaviour").Get(); }

// A destroyed engine object can still have a non-null script reference, so a plain null test isn't
// enough. The passes below also count on this being true for null.
bool Gone(SObject* o) { return !ObjectIsAlive(o); }

// A job is looked up by its root rather than by its own identity, because pooled job objects are
// reused for different rects.
SObject* JobKey(SObject* job) { return static_cast<LayoutRebuildJob*>(job)->m_Root; }
} // namespace

ScriptClassRef& ILayoutSizeSourceClass() { return s_ILayoutSizeSource; }
ScriptClassRef& ILayoutPlacerClass() { return s_ILayoutPlacer; }

// The property number isn't range checked; it must be 0 to 5.
float SizeSource::Get(SObject* source, int32_t property) { return CallSlot<float>(s_Properties[property], source); }
int32_t SizeSource::Priority(SObject* source) { return CallSlot<int32_t>(s_SizePriority, source); }

// ---- rect transform helpers ----------------------------------------------------------

RectTransform* AsRect(Transform* t)
{
    // Null and a plain Transform both give null, so callers can pass on a parent or child without
    // testing it first.
    return t && ScriptRuntime::IsInstance(t, EngineClass("RectTransform").Get()) ? static_cast<RectTransform*>(t) : nullptr;
}

RectTransform* CachedRect(RectTransform*& cache, Component* owner)
{
    // Refreshes the cache when it is empty or when the cached object has been destroyed.
    if (!ObjectIsAlive(cache)) cache = AsRect(owner->get_transform());
    return cache;
}

RectTransform* ParentRect(Transform* t) { return AsRect(ParentOf(t)); }

Vector2 RectSize(RectTransform* rt)
{
    // The rect is in local space, so the transform's scale doesn't enter into the size.
    const Rect r = rt->get_rect();
    return {r.width, r.height};
}

namespace
{
// Returns a reference so that one piece of code can read and write either axis. Any value but 0
// means y.
float& Axis(Vector2& v, int32_t axis) { return axis == 0 ? v.x : v.y; }
} // namespace

void SetSizeKeepingAnchors(RectTransform* rt, int32_t axis, float size)
{
    RectTransform* parent = ParentRect(rt);
    const Vector2 parentSize = parent ? RectSize(parent) : Vector2{0, 0};
    Vector2 delta = rt->get_sizeDelta();
    Vector2 lo = rt->get_anchorMin(), hi = rt->get_anchorMax();
    Vector2 ps = parentSize;
    // The size delta is what a rect adds to the span of its anchors. For size 150 in a parent 200
    // wide with anchors 0.25 and 0.75, the span is 100 and the delta 50. With equal anchors or no
    // parent rect, the delta is the size itself.
    Axis(delta, axis) = size - Axis(ps, axis) * (Axis(hi, axis) - Axis(lo, axis));
    rt->set_sizeDelta(delta);
}

void SetEdgeInsetAndSize(RectTransform* rt, int32_t axis, float inset, float size)
{
    // Insets count from the left edge for axis 0 and from the top edge for axis 1, where the
    // anchor value is 1.
    const bool top = axis == 1;
    const float edge = top ? 1.0f : 0.0f;
    Vector2 lo = rt->get_anchorMin(), hi = rt->get_anchorMax();
    // Both anchors move to the same edge, so the span between them is zero and the size delta
    // below equals the size.
    Axis(lo, axis) = edge;
    Axis(hi, axis) = edge;
    rt->set_anchorMin(lo);
    rt->set_anchorMax(hi);
    Vector2 delta = rt->get_sizeDelta();
    Axis(delta, axis) = size;
    rt->set_sizeDelta(delta);
    Vector2 pivot = rt->get_pivot();
    Vector2 pos = rt->get_anchoredPosition();
    // The position is that of the pivot relative to the edge. Horizontally, inset 10, size 100 and
    // pivot 0.5 give 10 + 50 = 60. Vertically y points up, so inset 10, size 40 and pivot 0.5 give
    // -10 - 20 = -30.
    Axis(pos, axis) = top ? -inset - (1.0f - Axis(pivot, axis)) * size : inset + size * Axis(pivot, axis);
    rt->set_anchoredPosition(pos);
}

// ---- rebuild job ------------------------------------------------------------------------

RecyclePool* LayoutRebuildJob::s_JobPool;

namespace
{
RecyclePool* JobPool()
{
    // Created on first use, so the script class is resolved only when a job is needed.
    if (!LayoutRebuildJob::s_JobPool) LayoutRebuildJob::s_JobPool = RecyclePool::New(s_LayoutRebuildJob.Get(), nullptr, nullptr);
    return LayoutRebuildJob::s_JobPool;
}

void RunSizePass(RectTransform* rect, bool horizontal)
{
    if (Gone(rect)) return;
    BorrowedList sources(LayoutComponentClass());
    GetComponentsOf(rect, s_ILayoutSizeSource.Get(), sources.get());
    LayoutRebuildJob::DropInactiveBehaviours(sources.get());
    // A rect with no active size source of its own is still walked if it has a child placer,
    // because its children need measuring. Otherwise the branch ends here. The placers aren't
    // filtered, so a disabled one also keeps the walk going.
    if (sources.Count() == 0)
    {
        BorrowedList placers(LayoutComponentClass());
        GetComponentsOf(rect, s_ILayoutChildPlacer.Get(), placers.get());
        if (placers.Count() == 0) return;
    }
    const int32_t children = rect->get_childCount();
    // Children go first, since a parent's sources may add up the sizes of its children. A child
    // without a RectTransform arrives as null and is dropped by the Gone test.
    for (int32_t i = 0; i < children; ++i) RunSizePass(AsRect(rect->GetChild(i)), horizontal);
    for (int32_t i = 0; i < sources.Count(); ++i) CallSlot<void>(horizontal ? s_ComputeHorizontal : s_ComputeVertical, sources.RefAt(i));
}

void RunPlacementPass(RectTransform* rect, bool horizontal)
{
    if (Gone(rect)) return;
    BorrowedList placers(LayoutComponentClass());
    GetComponentsOf(rect, s_ILayoutPlacer.Get(), placers.get());
    LayoutRebuildJob::DropInactiveBehaviours(placers.get());
    // The walk ends at a rect without an active placer, so placers further below such a gap aren't
    // reached from this root.
    if (placers.Count() == 0) return;
    ScriptMethodRef& action = horizontal ? s_PlaceHorizontal : s_PlaceVertical;
    ScriptRuntime::Class* self = s_ILayoutSelfPlacer.Get();
    // Self placers run in the first round, the others in the second. A self placer may change the
    // rect's own size, and a child placer then needs that final size to divide among the children.
    for (int pass = 0; pass < 2; ++pass)
        for (int32_t i = 0; i < placers.Count(); ++i)
            if (ScriptRuntime::IsInstance(placers.RefAt(i), self) == (pass == 0)) CallSlot<void>(action, placers.RefAt(i));
    const int32_t children = rect->get_childCount();
    // Children follow their parent, because their own placement depends on the size it has just
    // given them.
    for (int32_t i = 0; i < children; ++i) RunPlacementPass(AsRect(rect->GetChild(i)), horizontal);
}
} // namespace

void LayoutRebuildJob::DropInactiveBehaviours(ListObject* components)
{
    ScriptRuntime::Class* behaviour = BehaviourClass();
    // Runs backwards so that a removal only shifts entries already checked: removing index 2 moves
    // the old 3 into its place, and 3 was tested before.
    for (int32_t i = ScriptRuntime::ListCount(components) - 1; i >= 0; --i)
    {
        SObject* c = *static_cast<SObject**>(ScriptRuntime::ListElementAddress(components, i));
        // Components that aren't Behaviours have no enabled state, so they stay in the list, as do
        // null entries.
        if (c && ScriptRuntime::IsInstance(c, behaviour) && !IsActiveAndEnabled(c)) ScriptRuntime::ListRemoveAt(components, i);
    }
}

bool LayoutRebuildJob::HasActiveChildPlacer(RectTransform* rect, ListObject* components)
{
    if (Gone(rect)) return false;
    // MarkForRebuild passes the same list for each rect it tests; without the clear, results from
    // an earlier rect would be counted again.
    ScriptRuntime::ListClear(components);
    GetComponentsOf(rect, s_ILayoutChildPlacer.Get(), components);
    DropInactiveBehaviours(components);
    return ScriptRuntime::ListCount(components) > 0;
}

bool LayoutRebuildJob::HasActivePlacer(RectTransform* rect, ListObject* components)
{
    if (Gone(rect)) return false;
    ScriptRuntime::ListClear(components);
    // Wider than HasActiveChildPlacer: ILayoutPlacer is the parent of both placer interfaces, so a
    // self placer is enough here.
    GetComponentsOf(rect, s_ILayoutPlacer.Get(), components);
    DropInactiveBehaviours(components);
    return ScriptRuntime::ListCount(components) > 0;
}

void LayoutRebuildJob::MarkForRebuild(RectTransform* rect)
{
    if (Gone(rect)) return;
    BorrowedList components(LayoutComponentClass());
    RectTransform* root = rect;
    // Climbs while the direct parent has an active child placer. If C lies in B and B in A, both
    // with active child placers, a change in C makes A the root. If B's placer is disabled, the
    // climb stops at C even though A has one.
    for (;;)
    {
        RectTransform* parent = ParentRect(root);
        if (!HasActiveChildPlacer(parent, components.get())) break;
        root = parent;
    }
    // Nothing above controls this rect and it has no active placer itself, so a job would have
    // nothing to place.
    if (root == rect && !HasActivePlacer(rect, components.get())) return;
    QueueLayoutRoot(root);
}

void LayoutRebuildJob::QueueLayoutRoot(RectTransform* root)
{
    if (Gone(root)) return;
    auto* job = static_cast<LayoutRebuildJob*>(JobPool()->Acquire());
    job->Setup(root);
    // A refused job goes straight back to the pool, as OnLayoutPassDone won't be called for it. An
    // accepted one belongs to the queue until then.
    if (!CanvasRebuildQueue::TryQueueLayoutRebuild(job))
    {
        job->Reset();
        JobPool()->Recycle(job);
    }
}

// Bypasses the queue, so it recycles the job itself. A null or destroyed root does no harm: each
// of the four passes returns at its first test.
void LayoutRebuildJob::RebuildNow(RectTransform* root)
{
    auto* job = static_cast<LayoutRebuildJob*>(JobPool()->Acquire());
    job->Setup(root);
    job->RebuildForPhase(kLayout);
    job->Reset();
    JobPool()->Recycle(job);
}

void LayoutRebuildJob::Setup(RectTransform* root)
{
    m_Root = root;
    // The id is stored at setup, so the hash stays the same while the job is queued, even if the
    // root is destroyed in the meantime.
    m_RootHash = root ? ObjectGetInstanceID(root) : 0;
}

void LayoutRebuildJob::Reset()
{
    m_Root = nullptr;
    m_RootHash = 0;
}

void LayoutRebuildJob::RebuildForPhase(int32_t phase)
{
    if (phase != kLayout) return;
    // Widths are measured and placed before heights are measured, because a height can depend on
    // the final width, as with wrapped text.
    RunSizePass(m_Root, true);
    RunPlacementPass(m_Root, true);
    RunSizePass(m_Root, false);
    RunPlacementPass(m_Root, false);
}

void LayoutRebuildJob::OnLayoutPassDone()
{
    // Reset comes before Recycle, so a pooled job doesn't hold on to a rect. After Recycle the job
    // may be handed out again and must not be touched.
    Reset();
    JobPool()->Recycle(this);
}

// Also true for a job that has been reset, since its root is null.
bool LayoutRebuildJob::HasBeenDestroyed() { return Gone(m_Root); }

ScriptRuntime::String* LayoutRebuildJob::ToString()
{
    std::string text = "(Layout rebuild of ";
    text += m_Root ? "a rect transform" : "nothing";
    text += ")";
    return ScriptRuntime::NewString(text.c_str());
}

// ---- queries ----------------------------------------------------------------------------------

float LayoutQueries::ResolveProperty(RectTransform* rect, int32_t property, float defaultValue, SObject** source)
{
    if (source) *source = nullptr;
    // A missing rect gives 0, not defaultValue; the default only applies to a live rect where no
    // source supplies a value.
    if (Gone(rect)) return 0.0f;
    float value = defaultValue;
    // The lowest possible start lets a source of any higher priority replace the default, even
    // with a smaller value.
    int32_t best = INT32_MIN;
    BorrowedList sources(LayoutComponentClass());
    GetComponentsOf(rect, s_ILayoutSizeSource.Get(), sources.get());
    ScriptRuntime::Class* behaviour = BehaviourClass();
    for (int32_t i = 0; i < sources.Count(); ++i)
    {
        SObject* c = sources.RefAt(i);
        if (ScriptRuntime::IsInstance(c, behaviour) && !IsActiveAndEnabled(c)) continue;
        const int32_t p = SizeSource::Priority(c);
        if (p < best) continue;
        const float v = SizeSource::Get(c, property);
        // A negative value means the source has no opinion. It is skipped before best is raised,
        // so if priority 2 reports -1 and priority 1 reports 80, the result is 80.
        if (v < 0) continue;
        // A higher priority wins whatever its value; at equal priority the larger value wins.
        // Priority 1 with 50, priority 1 with 80 and priority 2 with 30 give 30.
        if (p > best)
        {
            value = v;
            best = p;
            if (source) *source = c;
        }
        else if (v > value)
        {
            value = v;
            if (source) *source = c;
        }
    }
    return value;
}

float LayoutQueries::GetDesiredWidth(RectTransform* rect)
{
    // The desired width never falls below the minimum: minimum 100 and desired 60 give 100. Each
    // is resolved separately, so the two may come from different components.
    return Mathf::Max(ResolveProperty(rect, kMinimumWidth, 0, nullptr), ResolveProperty(rect, kDesiredWidth, 0, nullptr));
}

float LayoutQueries::GetDesiredHeight(RectTransform* rect)
{
    return Mathf::Max(ResolveProperty(rect, kMinimumHeight, 0, nullptr), ResolveProperty(rect, kDesiredHeight, 0, nullptr));
}

// ---- layout element ------------------------------------------------------------------------

void LayoutElement::Constructor()
{
    // Negative values are ignored by ResolveProperty, so a new element has no effect on sizes
    // until a property is set.
    m_MinimumWidth = m_MinimumHeight = m_DesiredWidth = m_DesiredHeight = m_GrowWidth = m_GrowHeight = -1.0f;
}

void LayoutElement::set_exemptFromLayout(bool v)
{
    // Only a reported change queues a rebuild, which spares the climb through the parents when the
    // value stays the same.
    if (PropertySetter::AssignValue(m_ExemptFromLayout, v)) MarkLayoutDirty();
}

void LayoutElement::MarkLayoutDirty()
{
    if (!Live()) return;
    // An owner with a plain Transform yields null here, and MarkForRebuild returns at once.
    LayoutRebuildJob::MarkForRebuild(AsRect(get_transform()));
}

// ---- definitions -------------------------------------------------------------------------------

void DefineUILayout(ScriptRuntime::ModuleBuilder& m)
{
    // The method names must match the strings in the method refs at the top, through which sources
    // and placers are called.
    m.DefineInterface(kUiNamespace, "ILayoutSizeSource")
        .AbstractMethod("ComputeHorizontalSizes", "System.Void")
        .AbstractMethod("ComputeVerticalSizes", "System.Void")
        .AbstractMethod("get_minimumWidth", "System.Single")
        .AbstractMethod("get_desiredWidth", "System.Single")
        .AbstractMethod("get_growWidth", "System.Single")
        .AbstractMethod("get_minimumHeight", "System.Single")
        .AbstractMethod("get_desiredHeight", "System.Single")
        .AbstractMethod("get_growHeight", "System.Single")
        .AbstractMethod("get_sizePriority", "System.Int32");
    m.DefineInterface(kUiNamespace, "ILayoutPlacer")
        .AbstractMethod("PlaceHorizontal", "System.Void")
        .AbstractMethod("PlaceVertical", "System.Void");
    // Both interfaces extend ILayoutPlacer, so RunPlacementPass finds either kind with one lookup
    // and separates them with an instance test.
    m.DefineInterface(kUiNamespace, "ILayoutChildPlacer").Implements("VororEngine.UI.ILayoutPlacer");
    m.DefineInterface(kUiNamespace, "ILayoutSelfPlacer").Implements("VororEngine.UI.ILayoutPlacer");
    m.DefineInterface(kUiNamespace, "ILayoutExemptable").AbstractMethod("get_exemptFromLayout", "System.Boolean");

    m.DefineClass<LayoutRebuildJob>(kUiNamespace, "LayoutRebuildJob")
        .Implements("VororEngine.UI.ICanvasRebuildable")
        .Field("m_Root", &LayoutRebuildJob::m_Root, "VororEngine.RectTransform", ScriptRuntime::kFieldPrivate)
        .Field("m_RootHash", &LayoutRebuildJob::m_RootHash, ScriptRuntime::kFieldPrivate)
        .StaticField("s_JobPool", &LayoutRebuildJob::s_JobPool, ScriptRuntime::kFieldPrivate)
        .Method<&LayoutRebuildJob::MarkForRebuild>("MarkForRebuild", {"rect"}).ParamType(0, "VororEngine.RectTransform")
        .Method<&LayoutRebuildJob::RebuildNow>("RebuildNow", {"root"}).ParamType(0, "VororEngine.RectTransform")
        .Method<&LayoutRebuildJob::RebuildForPhase>("RebuildForPhase", {"phase"}).ParamType(0, "VororEngine.UI.RebuildPhase")
        .Method<&LayoutRebuildJob::get_transform>("get_transform")
        .Method<&LayoutRebuildJob::OnLayoutPassDone>("OnLayoutPassDone")
        .Method<&LayoutRebuildJob::OnGraphicPassDone>("OnGraphicPassDone")
        .Method<&LayoutRebuildJob::HasBeenDestroyed>("HasBeenDestroyed")
        .Method<&LayoutRebuildJob::GetHashCode>("GetHashCode")
        .Method<&LayoutRebuildJob::ToString>("ToString");
    // Ties the job class to JobKey, so script lookups compare jobs by root.
    RegisterLookupKey(s_LayoutRebuildJob, &JobKey);

    // A holder for static queries, so plain Object serves as its native type. ResolveProperty
    // itself isn't exposed here.
    m.DefineClass<ScriptRuntime::Object>(kUiNamespace, "LayoutQueries")
        .Method<&LayoutQueries::GetMinimumSize>("GetMinimumSize", {"rect", "axis"}).ParamType(0, "VororEngine.RectTransform")
        .Method<&LayoutQueries::GetDesiredSize>("GetDesiredSize", {"rect", "axis"}).ParamType(0, "VororEngine.RectTransform")
        .Method<&LayoutQueries::GetGrowSize>("GetGrowSize", {"rect", "axis"}).ParamType(0, "VororEngine.RectTransform")
        .Method<&LayoutQueries::GetMinimumWidth>("GetMinimumWidth", {"rect"}).ParamType(0, "VororEngine.RectTransform")
        .Method<&LayoutQueries::GetDesiredWidth>("GetDesiredWidth", {"rect"}).ParamType(0, "VororEngine.RectTransform")
        .Method<&LayoutQueries::GetGrowWidth>("GetGrowWidth", {"rect"}).ParamType(0, "VororEngine.RectTransform")
        .Method<&LayoutQueries::GetMinimumHeight>("GetMinimumHeight", {"rect"}).ParamType(0, "VororEngine.RectTransform")
        .Method<&LayoutQueries::GetDesiredHeight>("GetDesiredHeight", {"rect"}).ParamType(0, "VororEngine.RectTransform")
        .Method<&LayoutQueries::GetGrowHeight>("GetGrowHeight", {"rect"}).ParamType(0, "VororEngine.RectTransform");

    using E = LayoutElement;
    // Implementing ILayoutSizeSource is what lets ResolveProperty find this component beside other
    // sources and weigh it by its priority.
    m.DefineClass<E>(kUiNamespace, "LayoutElement")
        .Parent<UiComponentBase>()
        .Implements("VororEngine.UI.ILayoutSizeSource")
        .Implements("VororEngine.UI.ILayoutExemptable")
        .Field("m_ExemptFromLayout", &E::m_ExemptFromLayout)
        .Field("m_MinimumWidth", &E::m_MinimumWidth)
        .Field("m_MinimumHeight", &E::m_MinimumHeight)
        .Field("m_DesiredWidth", &E::m_DesiredWidth)
        .Field("m_DesiredHeight", &E::m_DesiredHeight)
        .Field("m_GrowWidth", &E::m_GrowWidth)
        .Field("m_GrowHeight", &E::m_GrowHeight)
        .Method<&E::Constructor>(".ctor")
        .Method<&E::get_exemptFromLayout>("get_exemptFromLayout")
        .Method<&E::set_exemptFromLayout>("set_exemptFromLayout", {"value"})
        .Method<&E::get_minimumWidth>("get_minimumWidth")
        .Method<&E::set_minimumWidth>("set_minimumWidth", {"value"})
        .Method<&E::get_minimumHeight>("get_minimumHeight")
        .Method<&E::set_minimumHeight>("set_minimumHeight", {"value"})
        .Method<&E::get_desiredWidth>("get_desiredWidth")
        .Method<&E::set_desiredWidth>("set_desiredWidth", {"value"})
        .Method<&E::get_desiredHeight>("get_desiredHeight")
        .Method<&E::set_desiredHeight>("set_desiredHeight", {"value"})
        .Method<&E::get_growWidth>("get_growWidth")
        .Method<&E::set_growWidth>("set_growWidth", {"value"})
        .Method<&E::get_growHeight>("get_growHeight")
        .Method<&E::set_growHeight>("set_growHeight", {"value"})
        .Method<&E::get_sizePriority>("get_sizePriority")
        .Method<&E::ComputeHorizontalSizes>("ComputeHorizontalSizes")
        .Method<&E::ComputeVerticalSizes>("ComputeVerticalSizes")
        .Method<&E::OnEnable>("OnEnable").Override()
        .Method<&E::OnDisable>("OnDisable").Override()
        .Method<&E::OnBeforeTransformParentChanged>("OnBeforeTransformParentChanged").Override()
        .Method<&E::OnTransformParentChanged>("OnTransformParentChanged").Override()
        .Method<&E::OnDidApplyAnimationProperties>("OnDidApplyAnimationProperties").Override();

    DefineLayoutGroupsAndFitters(m);
}
} // namespace VororEngine::UI
