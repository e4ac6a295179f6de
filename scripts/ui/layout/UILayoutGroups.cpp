/*
 * Measures and places the children of linear and grid layout groups, resizes rects for the aspect
 * and content fitters, scales a root canvas, and registers these classes with the script runtime.
 * A group first computes its totals for an axis and stores them, and its place pass then reads
 * them back. The horizontal compute pass also gathers the child list that the other passes reuse,
 * so it has to run first, and the height passes rely on the width already being placed. Group and
 * content fitter changes only queue a rebuild, while the aspect fitter resizes at once. The canvas
 * scaler polls on Update and pushes a value only when it differs from the last one pushed.
 */
#include <climits>
#include <cmath>

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineInput.h"
#include "scripts/engine/EngineObjects.h"
#include "scripts/ui/UIModule.h"
#include "scripts/ui/layout/UILayout.h"

namespace VororEngine::UI
{
using ScriptRuntime::ListObject;
using SObject = ScriptRuntime::Object;

namespace
{
ScriptClassRef s_ILayoutExemptable(kUiAssembly, kUiNamespace, "ILayoutExemptable");
ScriptClassRef s_GroupChildPlacer(kUiAssembly, kUiNamespace, "ILayoutChildPlacer");
// Asked of the exemptable components on a child in CollectChildren; a single false answer keeps
// the child in the layout.
ScriptMethodRef s_Exempt(s_ILayoutExemptable, "get_exemptFromLayout", 0);

// Returns a reference so that SetTotals can write through it. It needs a named vector, which is
// why callers copy a size delta into a local first. Any axis other than 0 means y.
float& GroupAxis(Vector2& v, int32_t axis) { return axis == 0 ? v.x : v.y; }

struct Edges
{
    int32_t left, right, top, bottom;
};
// A group without insets is measured as if all four edges were 0, so InsetSum and LeadingInset
// need no null check of their own.
Edges EdgesOf(RectOffset* o)
{
    if (!o) return {0, 0, 0, 0};
    return {o->get_left(), o->get_right(), o->get_top(), o->get_bottom()};
}

int32_t ClampInt(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// floor(x) of a float that may exceed the int range, kept inside it.
int32_t FloorToCount(double x)
{
    // The negated test sends NaN to 0 along with zero and negative values.
    if (!(x > 0)) return 0;
    // Converting a double beyond the int range is undefined, so large values stop at INT_MAX
    // before the cast.
    return x >= double(INT_MAX) ? INT_MAX : int32_t(std::floor(x));
}
} // namespace

// ---- arithmetic ------------------------------------------------------------------------

void LinearAxis::Accumulate(AxisTotals& t, const AxisSizes& c) const
{
    // Across the main axis the children lie side by side, so the group needs room for the largest
    // one plus insets. Totals start at the inset sum, which is what an empty group reports. Grow
    // is the largest value here, not a sum.
    if (across)
    {
        t.minimum = Mathf::Max(c.minimum + insetSum, t.minimum);
        t.desired = Mathf::Max(c.desired + insetSum, t.desired);
        t.grow = Mathf::Max(c.grow, t.grow);
    }
    else
    {
        // Each child adds a gap after itself and Finish takes the last one off. With insets of 20,
        // a gap of 10 and desired sizes 50 and 30, the fold gives 20 + 60 + 40 = 120, and Finish
        // makes it 110.
        t.minimum += c.minimum + gap;
        t.desired += c.desired + gap;
        t.grow += c.grow;
    }
}

// n must be the number of children folded in. With n of 0 no gap was added, so none is removed;
// otherwise an empty group would come out smaller than its insets.
void LinearAxis::Finish(AxisTotals& t, int32_t n) const
{
    if (!across && n > 0)
    {
        t.minimum -= gap;
        t.desired -= gap;
    }
    // Lifting desired to at least the minimum keeps the range that Begin divides by from turning
    // negative.
    t.desired = Mathf::Max(t.minimum, t.desired);
}

// The whole-array form of the fold that ComputeAlongAxis runs child by child, usable with plain
// numbers and no rects.
AxisTotals LinearAxis::Totals(const AxisSizes* children, int32_t n) const
{
    AxisTotals t = Start();
    for (int32_t i = 0; i < n; ++i) Accumulate(t, children[i]);
    Finish(t, n);
    return t;
}

// Turns the group's totals and actual size into the shared state for placing children: where the
// first one starts, how far sizes move from minimum to desired, and how much extra a unit of grow
// earns.
LinearAxis::Run LinearAxis::Begin(AxisTotals totals) const
{
    Run run{leadingInset, 0, 0};
    // With spare room and nothing that grows, the children are aligned as one block. StartOffset
    // adds the insets itself, so they are taken off first: size 200, insets 10 + 10, desired total
    // 120 and align 0.5 give 10 + (200 - 120) * 0.5 = 50.
    if (totals.grow == 0 && totals.desired < size) run.pos = StartOffset(totals.desired - insetSum);
    // Size 150 between a minimum of 100 and a desired 200 gives 0.5. Equal totals would divide by
    // zero, so lerp then stays 0 and slots are built up from the minimum.
    if (totals.minimum != totals.desired) run.lerp = Mathf::Clamp01((size - totals.minimum) / (totals.desired - totals.minimum));
    // Only space beyond the desired total is shared out: size 300, desired 200 and a grow total of
    // 4 give 25 per unit. A child with grow 3 then gets 75 on top of its desired size.
    if (size > totals.desired && totals.grow > 0) run.perGrow = (size - totals.desired) / totals.grow;
    return run;
}

// Call it once per child and in child order, since on the main axis it advances run.pos. The out
// parameter size hides the member of the same name, so the group's own size is read through
// this->size.
void LinearAxis::PlaceOne(const AxisSizes& c, float own, bool setSize, Run& run, float& position, float& size) const
{
    float slot, start;
    if (across)
    {
        // A child that grows may fill the inner space, while one that does not stops at its
        // desired size.
        const float upper = c.grow > 0 ? this->size : c.desired;
        slot = this->size - insetSum;
        // The minimum wins even over the inner space, so a child can stick out of the group. In a
        // group of 100 with insets of 20, a child with minimum 30 and desired 50 gets 50 without
        // grow and 80 with it, while a minimum of 90 gives 90.
        slot = slot < c.minimum ? c.minimum : Mathf::Min(slot, upper);
        start = StartOffset(slot);
    }
    else
    {
        // Lerp and perGrow come from Begin. Minimum 20, desired 60 and lerp 0.5 give a slot of 40;
        // perGrow is above 0 only once the group is larger than its desired total.
        slot = c.minimum + (c.desired - c.minimum) * run.lerp + c.grow * run.perGrow;
        start = run.pos;
        // The position advances by the slot and not by the child's own size, so a child that keeps
        // its size still takes up its whole share.
        run.pos += slot + gap;
    }
    // A slot of 80 around a child of 50 with align 0.5 moves the child in by 15. If the child is
    // larger than its slot the shift turns negative, so the overflow follows the alignment too.
    position = setSize ? start : start + (slot - own) * align;
    size = setSize ? slot : own;
}

// ownSizes, positions and sizes need n entries as well as children; ownSizes is read even when
// setSize is true.
void LinearAxis::Place(const AxisSizes* children, const float* ownSizes, int32_t n, AxisTotals totals, bool setSize, float* positions,
                       float* sizes) const
{
    Run run = Begin(totals);
    for (int32_t i = 0; i < n; ++i) PlaceOne(children[i], ownSizes[i], setSize, run, positions[i], sizes[i]);
}

// 7 over 3 gives ceil(2.332) = 3, and 6 over 3 gives ceil(1.999) = 2. A divisor of 0 or less gives
// an unbounded count, or 0 when there is nothing to divide.
int32_t CeilCount(int32_t n, int32_t d)
{
    if (d <= 0) return n > 0 ? INT_MAX : 0;
    return int32_t(std::ceil(double(n) / double(d) - 0.001));
}

// The fixed rules settle the column count, so minimum and desired agree. Free mode asks for one
// column at least and would like a roughly square grid: 10 children give ceil(3.16) = 4 columns.
void GridCells::WidthColumns(int32_t rule, int32_t fixedCount, int32_t n, int32_t& minColumns, int32_t& desiredColumns)
{
    if (rule == kGridFixedColumns) minColumns = desiredColumns = fixedCount;
    else if (rule == kGridFixedRows) minColumns = desiredColumns = CeilCount(n, fixedCount);
    else
    {
        minColumns = 1;
        desiredColumns = int32_t(std::ceil(std::sqrt(double(n))));
    }
}

int32_t GridCells::FreeCount(float size, float insetSum, float cell, float gap)
{
    if (cell + gap <= 0) return INT_MAX;
    // At least one cell is reported even if none fits, so the count can be used as a divisor.
    return Mathf::Max(1, FloorToCount((double(size) - insetSum + gap + 0.001) / (double(cell) + gap)));
}

// In free mode the rows follow from the width passed in, so that width must already be the final
// one. Seven children in three columns make ceil(2.33) = 3 rows.
int32_t GridCells::HeightRows(int32_t rule, int32_t fixedCount, int32_t n, float width, float insetSum, float cell, float gap)
{
    if (rule == kGridFixedColumns) return CeilCount(n, fixedCount);
    if (rule == kGridFixedRows) return fixedCount;
    const int32_t columns = FreeCount(width, insetSum, cell, gap);
    return int32_t(std::ceil(double(n) / double(columns)));
}

void GridCells::CellOf(int32_t i, int32_t n, int32_t cx, int32_t cy, int32_t startAxis, int32_t startCorner, int32_t& px, int32_t& py,
                       int32_t& ax, int32_t& ay)
{
    // The number of cells along the start axis before the grid wraps to its next line.
    int32_t perLine;
    if (startAxis == 0)
    {
        perLine = cx;
        // The used counts are limited to what the children fill, so that the block is aligned by
        // its real extent: two children with room for five columns give ax = 2. The other axis is
        // limited by the number of lines: five children at three per line give at most ay = 2.
        ax = ClampInt(cx, 1, n);
        ay = ClampInt(cy, 1, int32_t(std::ceil(double(n) / double(cx))));
    }
    else
    {
        perLine = cy;
        ay = ClampInt(cy, 1, n);
        ax = ClampInt(cx, 1, int32_t(std::ceil(double(n) / double(cy))));
    }
    // The integer division and modulo below need a divisor above zero.
    if (perLine <= 0) perLine = 1;
    if (startAxis == 0)
    {
        // With startAxis 0 and three cells per line, child 4 lands in column 4 % 3 = 1 and row 4 /
        // 3 = 1. The other start axis swaps the two roles.
        px = i % perLine;
        py = i / perLine;
    }
    else
    {
        px = i / perLine;
        py = i % perLine;
    }
    // An odd corner mirrors the columns, and corners 2 and 3 mirror the rows. Mirroring uses the
    // used counts and not the available ones, so with ax = 3 column 0 becomes column 2 and the
    // block stays together.
    if (startCorner % 2 == 1) px = ax - 1 - px;
    if (startCorner / 2 == 1) py = ay - 1 - py;
}

// ---- layout group base ---------------------------------------------------------------------

void LayoutGroupBase::ConstructBase()
{
    // The child list is replaced on construction, while insets that are already present are kept.
    m_Children = ScriptRuntime::NewList(EngineClass("RectTransform").Get());
    if (!m_Insets)
    {
        m_Insets = static_cast<RectOffset*>(ScriptRuntime::NewObject(EngineClass("RectOffset").Get()));
        m_Insets->_ctor();
    }
}

RectTransform* LayoutGroupBase::get_rectTransform() { return CachedRect(m_CachedRect, this); }

// Compares the reference and not the edges, so assigning the same object again after editing its
// edges asks for no rebuild here.
void LayoutGroupBase::set_insets(RectOffset* v)
{
    if (m_Insets == v) return;
    m_Insets = v;
    MarkLayoutDirty();
}

// One number holds both alignments: the remainder by 3 is horizontal and the quotient vertical. A
// value of 5 gives 1 on x and 0.5 on y, which is right and middle.
void LayoutGroupBase::set_alignment(int32_t v)
{
    if (PropertySetter::AssignValue(m_Alignment, v)) MarkLayoutDirty();
}

float LayoutGroupBase::InsetSum(int32_t axis)
{
    const Edges e = EdgesOf(m_Insets);
    return float(axis == 0 ? e.left + e.right : e.top + e.bottom);
}

// The leading edge is left or top because child positions are measured from those edges when
// SetEdgeInsetAndSize places them.
float LayoutGroupBase::LeadingInset(int32_t axis)
{
    const Edges e = EdgesOf(m_Insets);
    return float(axis == 0 ? e.left : e.top);
}

// The list gives the address of its slot, so one more dereference is needed to reach the child.
RectTransform* LayoutGroupBase::ChildAt(int32_t i) { return *static_cast<RectTransform**>(ScriptRuntime::ListElementAddress(m_Children, i)); }

// Rebuilds the list of children that take part. It runs from the horizontal compute pass only, so
// the list stays the same through the height and place passes of a rebuild.
void LayoutGroupBase::CollectChildren()
{
    ScriptRuntime::ListClear(m_Children);
    RectTransform* rect = get_rectTransform();
    // One borrowed list serves the whole loop and is cleared for each child, so answers from one
    // child cannot count for the next.
    BorrowedList exemptables(EngineClass("Component").Get());
    const int32_t count = rect->get_childCount();
    for (int32_t i = 0; i < count; ++i)
    {
        RectTransform* child = AsRect(rect->GetChild(i));
        if (!child || !EngineCall::GameObject_get_activeInHierarchy(child->get_gameObject())) continue;
        ScriptRuntime::ListClear(exemptables.get());
        GetComponentsOf(child, s_ILayoutExemptable.Get(), exemptables.get());
        // A child with no exemptable component is taken. With several, the loop stops at the first
        // that does not want exemption, so a child is left out only if they all ask for it.
        bool take = exemptables.Count() == 0;
        for (int32_t k = 0; k < exemptables.Count() && !take; ++k) take = !CallSlot<bool>(s_Exempt, exemptables.RefAt(k));
        if (take) ScriptRuntime::ListAdd(m_Children, &child);
    }
    m_Tracker.Clear();
}

// Writes one component of each total and leaves the other axis alone, so the width totals survive
// the height pass. The size getters read these same fields.
void LayoutGroupBase::SetTotals(float minimum, float desired, float grow, int32_t axis)
{
    GroupAxis(m_TotalMinimum, axis) = minimum;
    GroupAxis(m_TotalDesired, axis) = desired;
    GroupAxis(m_TotalGrow, axis) = grow;
}

void LayoutGroupBase::PlaceChild(RectTransform* child, int32_t axis, float pos, float size)
{
    // The child list was gathered earlier in the rebuild, so a child may have been destroyed by
    // the time it is placed.
    if (!ObjectIsAlive(child)) return;
    SetEdgeInsetAndSize(child, axis, pos, size);
}

// The size delta is passed on as the size. The two agree once both anchors of the axis lie on one
// edge, which is how SetEdgeInsetAndSize leaves them.
void LayoutGroupBase::PlaceChildKeepingSize(RectTransform* child, int32_t axis, float pos)
{
    if (!ObjectIsAlive(child)) return;
    Vector2 delta = child->get_sizeDelta();
    SetEdgeInsetAndSize(child, axis, pos, GroupAxis(delta, axis));
}

// Only the direct parent is asked. Having no parent, or a parent without a child placer, makes
// this group a root.
bool LayoutGroupBase::get_isLayoutRoot()
{
    Transform* parent = ParentOf(get_transform());
    if (!parent) return true;
    BorrowedList placers(EngineClass("Component").Get());
    GetComponentsOf(parent, s_GroupChildPlacer.Get(), placers.get());
    return placers.Count() == 0;
}

namespace
{
// Waits one frame, then asks for the rebuild the running layout pass could not take.
struct DelayedMark : ScriptRuntime::IteratorObject
{
    RectTransform* m_Rect;

    bool MoveNext()
    {
        // The first step yields null, which makes the coroutine wait, and moves to state 1. The
        // second step marks the rect and ends. State -1 makes any later call return false without
        // marking again.
        if (state == 0)
        {
            state = 1;
            current = nullptr;
            return true;
        }
        if (state == 1) LayoutRebuildJob::MarkForRebuild(m_Rect);
        state = -1;
        return false;
    }
};
// This name must match the one given to DefineClass for DelayedMark, since the class is looked up
// by it.
ScriptClassRef s_DelayedMark(kUiAssembly, kUiNamespace, "LayoutGroupDelayedMark");
} // namespace

// The rect is resolved now and stored in the iterator, so the later step does not need the group.
SObject* LayoutGroupBase::DelayedMarkDirty()
{
    auto* it = static_cast<DelayedMark*>(ScriptRuntime::NewObject(s_DelayedMark.Get()));
    it->m_Rect = get_rectTransform();
    return it;
}

// Does nothing unless the component is live. During a running layout pass the mark is put off
// through a coroutine; otherwise the rect is queued right away.
void LayoutGroupBase::MarkLayoutDirty()
{
    if (!Live()) return;
    if (CanvasRebuildQueue::IsRunningLayout()) StartCoroutine(DelayedMarkDirty());
    else LayoutRebuildJob::MarkForRebuild(get_rectTransform());
}

void LayoutGroupBase::OnDisable()
{
    m_Tracker.Clear();
    // Queues the rebuild directly, because MarkLayoutDirty returns early for a component that is
    // not live. The surrounding layout still has to react to the group dropping out.
    LayoutRebuildJob::MarkForRebuild(get_rectTransform());
}

// A group under another placer gets its size from that parent, so reacting here would ask for a
// new rebuild whenever the parent places it.
void LayoutGroupBase::OnRectTransformDimensionsChange()
{
    if (get_isLayoutRoot()) MarkLayoutDirty();
}

// ---- linear groups -------------------------------------------------------------------------

void LinearLayoutGroup::ConstructLinear()
{
    ConstructBase();
    // By default the group sets its children's sizes and gives each of them a grow of at least 1,
    // on both axes.
    m_ExpandChildWidth = m_ExpandChildHeight = m_SetChildWidth = m_SetChildHeight = true;
}

// Generates a setter that marks the layout dirty only when AssignValue reports true. A setter that
// must also limit its value, such as set_fixedCount, is written out by hand.
#define VR_LAYOUT_SETTER(Class, Name, Field, Type) \
    void Class::set_##Name(Type v)                 \
    {                                              \
        if (PropertySetter::AssignValue(Field, v)) MarkLayoutDirty(); \
    }
VR_LAYOUT_SETTER(LinearLayoutGroup, itemGap, m_ItemGap, float)
VR_LAYOUT_SETTER(LinearLayoutGroup, expandChildWidth, m_ExpandChildWidth, bool)
VR_LAYOUT_SETTER(LinearLayoutGroup, expandChildHeight, m_ExpandChildHeight, bool)
VR_LAYOUT_SETTER(LinearLayoutGroup, setChildWidth, m_SetChildWidth, bool)
VR_LAYOUT_SETTER(LinearLayoutGroup, setChildHeight, m_SetChildHeight, bool)
VR_LAYOUT_SETTER(GridLayoutGroup, startCorner, m_StartCorner, int32_t)
VR_LAYOUT_SETTER(GridLayoutGroup, startAxis, m_StartAxis, int32_t)
VR_LAYOUT_SETTER(GridLayoutGroup, cellSize, m_CellSize, Vector2)
VR_LAYOUT_SETTER(GridLayoutGroup, cellGap, m_CellGap, Vector2)
VR_LAYOUT_SETTER(GridLayoutGroup, countRule, m_CountRule, int32_t)
#undef VR_LAYOUT_SETTER

AxisSizes LinearLayoutGroup::GetChildSizes(RectTransform* child, int32_t axis, bool setSize, bool expand)
{
    AxisSizes s;
    // When the group sets sizes, the child's size sources are asked. Otherwise the child's size
    // delta is both its minimum and its desired size, so its slot cannot shrink below it.
    if (setSize)
    {
        s.minimum = LayoutQueries::GetMinimumSize(child, axis);
        s.desired = LayoutQueries::GetDesiredSize(child, axis);
        s.grow = LayoutQueries::GetGrowSize(child, axis);
    }
    else
    {
        Vector2 delta = child->get_sizeDelta();
        s.minimum = s.desired = GroupAxis(delta, axis);
        s.grow = 0;
    }
    // Expanding lifts grow to at least 1: 0 becomes 1 and 3 stays 3. For a child that keeps its
    // size, only the slot grows and PlaceOne aligns the child inside it.
    if (expand) s.grow = Mathf::Max(s.grow, 1.0f);
    return s;
}

// The first value is the across flag: a vertical group is across on axis 0, a horizontal one on
// axis 1. The values are positional and must follow the field order of LinearAxis. The group's
// size is read at this moment, so the result should not be kept between passes.
LinearAxis LinearLayoutGroup::AxisOf(int32_t axis, bool isVertical)
{
    return {isVertical != (axis == 1), InsetSum(axis), LeadingInset(axis), m_ItemGap, GetAlignmentOnAxis(axis), OwnSize(axis)};
}

void LinearLayoutGroup::ComputeAlongAxis(int32_t axis, bool isVertical)
{
    const bool setSize = axis == 0 ? m_SetChildWidth : m_SetChildHeight;
    const bool expand = axis == 0 ? m_ExpandChildWidth : m_ExpandChildHeight;
    const LinearAxis a = AxisOf(axis, isVertical);
    AxisTotals t = a.Start();
    // The children's sizes are asked for here, so a nested group must already have stored its own
    // totals for this axis.
    for (int32_t i = 0; i < ChildCount(); ++i) a.Accumulate(t, GetChildSizes(ChildAt(i), axis, setSize, expand));
    a.Finish(t, ChildCount());
    SetTotals(t.minimum, t.desired, t.grow, axis);
}

// Uses the totals ComputeAlongAxis stored for the same axis and asks for the children's sizes
// again. The two need to describe the same children and settings, or the slots no longer add up to
// the group's size.
void LinearLayoutGroup::PlaceChildrenAlongAxis(int32_t axis, bool isVertical)
{
    const bool setSize = axis == 0 ? m_SetChildWidth : m_SetChildHeight;
    const bool expand = axis == 0 ? m_ExpandChildWidth : m_ExpandChildHeight;
    const LinearAxis a = AxisOf(axis, isVertical);
    LinearAxis::Run run = a.Begin({GroupAxis(m_TotalMinimum, axis), GroupAxis(m_TotalDesired, axis), GroupAxis(m_TotalGrow, axis)});
    for (int32_t i = 0; i < ChildCount(); ++i)
    {
        RectTransform* child = ChildAt(i);
        Vector2 delta = child->get_sizeDelta();
        float position, size;
        a.PlaceOne(GetChildSizes(child, axis, setSize, expand), GroupAxis(delta, axis), setSize, run, position, size);
        // A child that keeps its size is only moved; the position already holds the alignment
        // shift inside its slot.
        if (setSize) PlaceChild(child, axis, position, size);
        else PlaceChildKeepingSize(child, axis, position);
    }
}

// ---- grid -------------------------------------------------------------------------------------

void GridLayoutGroup::Constructor()
{
    ConstructBase();
    m_CellSize = {100, 100};
    // The fixed count has an effect only under the two fixed rules.
    m_FixedCount = 2;
}

// The count is used as a divisor and as a number of lines, so it is kept at 1 or more.
void GridLayoutGroup::set_fixedCount(int32_t v)
{
    if (PropertySetter::AssignValue(m_FixedCount, Mathf::Max(1, v))) MarkLayoutDirty();
}

// Columns take count * (cell + gap) - gap plus insets. In free mode with 10 children, insets 20,
// cell 100 and gap 10, the minimum is one column, 120, and the desired size four columns, 450.
void GridLayoutGroup::ComputeHorizontalSizes()
{
    CollectChildren();
    int32_t minColumns, desiredColumns;
    GridCells::WidthColumns(m_CountRule, m_FixedCount, ChildCount(), minColumns, desiredColumns);
    const float inset = InsetSum(0);
    SetTotals(inset + (m_CellSize.x + m_CellGap.x) * float(minColumns) - m_CellGap.x,
              inset + (m_CellSize.x + m_CellGap.x) * float(desiredColumns) - m_CellGap.x, -1, 0);
}

// OwnSize(0) is the group's actual width, so in free mode the rows are right only after the width
// has been placed. The row count is then settled, which makes minimum and desired height equal.
void GridLayoutGroup::ComputeVerticalSizes()
{
    const int32_t rows = GridCells::HeightRows(m_CountRule, m_FixedCount, ChildCount(), OwnSize(0), InsetSum(0), m_CellSize.x, m_CellGap.x);
    const float h = InsetSum(1) + (m_CellSize.y + m_CellGap.y) * float(rows) - m_CellGap.y;
    SetTotals(h, h, -1, 1);
}

void GridLayoutGroup::PlaceCellsAlongAxis(int32_t axis)
{
    const int32_t n = ChildCount();
    // The horizontal pass only sets the cells' anchors and sizes. Positions on both axes wait for
    // the vertical pass, because free-mode counts depend on the final width and height.
    if (axis == 0)
    {
        for (int32_t i = 0; i < n; ++i)
        {
            RectTransform* child = ChildAt(i);
            // Both anchors go to the parent's top-left corner. With the anchors together, the size
            // delta is the cell size itself.
            child->set_anchorMin({0, 1});
            child->set_anchorMax({0, 1});
            child->set_sizeDelta(m_CellSize);
        }
        return;
    }
    int32_t cx, cy;
    if (m_CountRule == kGridFixedColumns)
    {
        cx = m_FixedCount;
        // The count that is not fixed follows from the number of children, whether or not the
        // group has room for it.
        cy = CeilCount(n, cx);
    }
    else if (m_CountRule == kGridFixedRows)
    {
        cy = m_FixedCount;
        cx = CeilCount(n, cy);
    }
    else
    {
        // Free mode uses whatever fits in the group's size; CellOf then cuts the counts down to
        // what the children fill.
        cx = GridCells::FreeCount(OwnSize(0), InsetSum(0), m_CellSize.x, m_CellGap.x);
        cy = GridCells::FreeCount(OwnSize(1), InsetSum(1), m_CellSize.y, m_CellGap.y);
    }
    for (int32_t i = 0; i < n; ++i)
    {
        // ax and ay depend on the counts and not on i, so all cells share one start offset and
        // only px and py move them.
        int32_t px, py, ax, ay;
        GridCells::CellOf(i, n, cx, cy, m_StartAxis, m_StartCorner, px, py, ax, ay);
        // The required extent leaves the insets out, since GetStartOffset adds them. Three columns
        // of 100 with gap 10 need 320; in a width of 440 with insets 10 + 10 and centred, the
        // block starts at 10 + (440 - 340) * 0.5 = 60, and column 1 at 170.
        const float requiredX = float(ax) * m_CellSize.x + float(ax - 1) * m_CellGap.x;
        const float requiredY = float(ay) * m_CellSize.y + float(ay - 1) * m_CellGap.y;
        PlaceChild(ChildAt(i), 0, GetStartOffset(0, requiredX) + (m_CellSize.x + m_CellGap.x) * float(px), m_CellSize.x);
        PlaceChild(ChildAt(i), 1, GetStartOffset(1, requiredY) + (m_CellSize.y + m_CellGap.y) * float(py), m_CellSize.y);
    }
}

// ---- fitters -------------------------------------------------------------------------------------

Vector2 AspectSizeDelta(int32_t mode, float ratio, Vector2 parentSize)
{
    // The fitter's anchors stretch over the parent, so a delta is size − parent size.
    if ((parentSize.y * ratio < parentSize.x) != (mode == kFitInsideParent)) return {0, parentSize.x / ratio - parentSize.y};
    // For a parent of 200 by 100 and a ratio of 1, fitting inside comes here and gives a delta of
    // (-100, 0), a 100 by 100 rect. Covering takes the branch above and gives (0, 100), a 200 by
    // 200 rect.
    return {parentSize.y * ratio - parentSize.x, 0};
}

RectTransform* AspectRatioFitter::get_rectTransform() { return CachedRect(m_CachedRect, this); }

void AspectRatioFitter::set_fitMode(int32_t v)
{
    // A new mode is applied at once and does not wait for a layout rebuild.
    if (PropertySetter::AssignValue(m_FitMode, v)) ApplyAspect();
}

void AspectRatioFitter::set_ratio(float v)
{
    if (PropertySetter::AssignValue(m_Ratio, v)) ApplyAspect();
}

void AspectRatioFitter::OnDisable()
{
    m_Tracker.Clear();
    LayoutRebuildJob::MarkForRebuild(get_rectTransform());
}

// Without a parent rect the size is (0, 0), for which AspectSizeDelta gives a delta of zero.
Vector2 AspectRatioFitter::GetParentSize()
{
    RectTransform* parent = ParentRect(get_rectTransform());
    return parent ? RectSize(parent) : Vector2{0, 0};
}

void AspectRatioFitter::ApplyAspect()
{
    if (!Live()) return;
    m_Tracker.Clear();
    RectTransform* rt = get_rectTransform();
    // Driving the width from the height only multiplies by the ratio, so that mode is left out of
    // the check. The negated comparison below also catches NaN.
    const bool divides = m_FitMode == kWidthSetsHeight || m_FitMode == kFitInsideParent || m_FitMode == kCoverParent;
    if (m_FitMode != kNoAspect && divides && !(m_Ratio > 0))
    {
        // A ratio of zero or less (or NaN) would give infinite or negative sizes.
        LogUiWarning("The aspect ratio fitter ignores a ratio that is not above zero.", this);
        return;
    }
    switch (m_FitMode)
    {
    // The driven axis is computed from the other one: at ratio 1.5, a height of 100 gives a width
    // of 150, and a width of 150 gives a height of 100.
    case kHeightSetsWidth: SetSizeKeepingAnchors(rt, 0, RectSize(rt).y * m_Ratio); break;
    case kWidthSetsHeight: SetSizeKeepingAnchors(rt, 1, RectSize(rt).x / m_Ratio); break;
    case kFitInsideParent:
    case kCoverParent:
        // The anchors must span the parent for the size delta to count as the difference from the
        // parent's size, which is what AspectSizeDelta returns.
        rt->set_anchorMin({0, 0});
        rt->set_anchorMax({1, 1});
        rt->set_anchoredPosition({0, 0});
        rt->set_sizeDelta(AspectSizeDelta(m_FitMode, m_Ratio, GetParentSize()));
        break;
    default: break;
    }
}

RectTransform* ContentSizeFitter::get_rectTransform() { return CachedRect(m_CachedRect, this); }

void ContentSizeFitter::set_horizontalFit(int32_t v)
{
    if (PropertySetter::AssignValue(m_HorizontalFit, v)) MarkDirty();
}

void ContentSizeFitter::set_verticalFit(int32_t v)
{
    if (PropertySetter::AssignValue(m_VerticalFit, v)) MarkDirty();
}

void ContentSizeFitter::OnDisable()
{
    m_Tracker.Clear();
    // Queued directly, since MarkDirty would skip a component that is not live.
    LayoutRebuildJob::MarkForRebuild(get_rectTransform());
}

// Only asks for a rebuild. The resizing happens when the rebuild calls PlaceHorizontal and
// PlaceVertical, after sizes have been computed.
void ContentSizeFitter::MarkDirty()
{
    if (Live()) LayoutRebuildJob::MarkForRebuild(get_rectTransform());
}

void ContentSizeFitter::PlaceHorizontal()
{
    // Cleared here and not in PlaceVertical, so it happens once per rebuild, ahead of both axes.
    m_Tracker.Clear();
    FitAlongAxis(0);
}

// With no fit the size on this axis is left alone. The size comes from the size sources on the
// fitter's own rect, such as a layout group beside it, so their totals for the axis must already
// be computed. A mode other than none or minimum counts as desired.
void ContentSizeFitter::FitAlongAxis(int32_t axis)
{
    const int32_t fit = axis == 0 ? m_HorizontalFit : m_VerticalFit;
    if (fit == kNoFit) return;
    RectTransform* rt = get_rectTransform();
    const float size = fit == kFitMinimum ? LayoutQueries::GetMinimumSize(rt, axis) : LayoutQueries::GetDesiredSize(rt, axis);
    SetSizeKeepingAnchors(rt, axis, size);
}

// ---- canvas scaler -------------------------------------------------------------------------------

float UnitsPerInch(int32_t unit)
{
    // The result serves as a divisor in ApplyPhysicalSize: 96 dpi with unit 3 gives 96 / 72 = 1.33
    // pixels per unit. An unknown unit falls back to one per inch.
    switch (unit)
    {
    case 0: return 2.54f;
    case 1: return 25.4f;
    case 2: return 1.0f;
    case 3: return 72.0f;
    case 4: return 6.0f;
    default: return 1.0f;
    }
}

float ScreenScaleFactor(int32_t matchMode, Vector2 screen, Vector2 design, float heightWeight)
{
    // The design resolution must not contain a zero; set_designResolution keeps its components
    // away from it.
    const float rx = screen.x / design.x;
    const float ry = screen.y / design.y;
    switch (matchMode)
    {
    case kBlendWidthHeight:
        // A screen of size 0 has no logarithm; it gets no scale rather than a NaN one.
        if (!(rx > 0) || !(ry > 0)) return 0.0f;
        // Blending logarithms makes opposite changes cancel: twice the width and half the height
        // at weight 0.5 give 2^0 = 1, where a plain average would give 1.25. Weight 0 follows the
        // width and 1 the height.
        return std::pow(2.0f, Mathf::Lerp(std::log2(rx), std::log2(ry), heightWeight));
    // For a 1600 by 600 screen and an 800 by 600 design the ratios are 2 and 1. Expanding takes 1,
    // so the canvas is never smaller than the design on either axis. Shrinking takes 2, which
    // leaves a canvas of 800 by 300 units.
    case kExpandArea: return Mathf::Min(rx, ry);
    case kShrinkArea: return Mathf::Max(rx, ry);
    default: return 0.0f;
    }
}

void CanvasScaler::Constructor()
{
    m_ReferencePixelsPerUnit = 100;
    m_FixedScale = 1;
    m_DesignResolution = {800, 600};
    m_PhysicalUnit = 3;
    m_AssumedDpi = 96;
    m_SpriteDpi = 96;
    m_BitmapPixelsPerUnit = 1;
    // These two stand for what the canvas is taken to have already, so a first push of 1 or 100 is
    // skipped. They match the values OnDisable restores.
    m_AppliedScale = 1;
    m_AppliedPixelsPerUnit = 100;
}

void CanvasScaler::set_designResolution(Vector2 v)
{
    // ScreenScaleFactor divides by these components, so one closer to zero than 0.00001 is moved
    // out to that distance with its sign kept; exactly 0 becomes positive.
    auto away = [](float c) { return (c > -0.00001f && c < 0.00001f) ? (c < 0 ? -0.00001f : 0.00001f) : c; };
    m_DesignResolution = {away(v.x), away(v.y)};
}

void CanvasScaler::OnEnable()
{
    // The canvas is looked up only here, and before ApplyScaling, which returns at once without
    // one.
    m_TargetCanvas = static_cast<Canvas*>(GetComponentOf(this, EngineClass("Canvas").Get()));
    ApplyScaling();
}

void CanvasScaler::OnDisable()
{
    // Gives the canvas neutral values back. Going through the push methods also updates the
    // remembered values, so the next enable pushes its own scale again if it differs.
    PushScaleFactor(1);
    PushPixelsPerUnit(100);
}

// Runs on each Update, so a changed setting or screen size is picked up without a dirty flag. A
// canvas that is not a root is left alone.
void CanvasScaler::ApplyScaling()
{
    if (!ObjectIsAlive(m_TargetCanvas) || !m_TargetCanvas->get_isRootCanvas()) return;
    // In this render mode the scale mode is ignored and the bitmap density is used as the scale.
    if (m_TargetCanvas->get_renderMode() == 2)
    {
        ApplyWorldSpace();
        return;
    }
    switch (m_ScaleMode)
    {
    case kFixedPixelSize: ApplyFixedPixelSize(); break;
    case kFollowScreenSize: ApplyScreenSize(); break;
    case kFixedPhysicalSize: ApplyPhysicalSize(); break;
    default: break;
    }
}

void CanvasScaler::ApplyWorldSpace()
{
    PushScaleFactor(m_BitmapPixelsPerUnit);
    PushPixelsPerUnit(m_ReferencePixelsPerUnit);
}

void CanvasScaler::ApplyFixedPixelSize()
{
    PushScaleFactor(m_FixedScale);
    PushPixelsPerUnit(m_ReferencePixelsPerUnit);
}

void CanvasScaler::ApplyScreenSize()
{
    Vector2 s{float(EngineCall::Screen_get_width()), float(EngineCall::Screen_get_height())};
    const int32_t d = m_TargetCanvas->get_targetDisplay();
    ScriptRuntime::Array* displays = Display::displays;
    // A canvas on a further display uses that display's rendering size. Display 0, or an index
    // outside the list, keeps the main screen's size.
    if (d > 0 && d < ScriptRuntime::GetArrayLength(displays))
    {
        auto* display = static_cast<Display*>(ScriptRuntime::ArrayGetRef(displays, d));
        s = {float(display->get_renderingWidth()), float(display->get_renderingHeight())};
    }
    PushScaleFactor(ScreenScaleFactor(m_ScreenMatchMode, s, m_DesignResolution, m_HeightWeight));
    PushPixelsPerUnit(m_ReferencePixelsPerUnit);
}

void CanvasScaler::ApplyPhysicalSize()
{
    float dpi = EngineCall::Screen_get_dpi();
    // A dpi of 0 is treated as unknown and replaced by the assumed value.
    if (dpi == 0) dpi = m_AssumedDpi;
    const float u = UnitsPerInch(m_PhysicalUnit);
    // With 144 dpi, 72 units per inch, a reference of 100 and a sprite dpi of 96, the scale is 144
    // / 72 = 2 and the pixels per unit are 100 * 72 / 96 = 75.
    PushScaleFactor(dpi / u);
    PushPixelsPerUnit(m_ReferencePixelsPerUnit * u / m_SpriteDpi);
}

void CanvasScaler::PushScaleFactor(float value)
{
    // Compares with the last value pushed and not with the canvas, which keeps the per-frame call
    // cheap. A scale set on the canvas from elsewhere is not noticed until the computed value
    // changes.
    if (value == m_AppliedScale) return;
    if (ObjectIsAlive(m_TargetCanvas)) m_TargetCanvas->set_scaleFactor(value);
    m_AppliedScale = value;
}

void CanvasScaler::PushPixelsPerUnit(float value)
{
    if (value == m_AppliedPixelsPerUnit) return;
    if (ObjectIsAlive(m_TargetCanvas)) m_TargetCanvas->set_referencePixelsPerUnit(value);
    m_AppliedPixelsPerUnit = value;
}

// ---- definitions ------------------------------------------------------------------------------------

namespace
{
// Used for the group base alone; the concrete groups inherit these hooks. The template keyword is
// needed because the builder's type depends on B.
template <class G, class B> void LayoutHooks(B& b)
{
    b.template Method<&G::OnEnable>("OnEnable").Override()
        .template Method<&G::OnDisable>("OnDisable").Override()
        .template Method<&G::OnDidApplyAnimationProperties>("OnDidApplyAnimationProperties").Override()
        .template Method<&G::OnRectTransformDimensionsChange>("OnRectTransformDimensionsChange").Override()
        .template Method<&G::OnTransformChildrenChanged>("OnTransformChildrenChanged");
}

// The concrete group's own versions must be registered, because the C++ structs have no virtual
// methods and the base declares the layout interfaces without defining these passes.
template <class G, class B> void GroupPasses(B& b)
{
    b.template Method<&G::Constructor>(".ctor")
        .template Method<&G::ComputeHorizontalSizes>("ComputeHorizontalSizes")
        .template Method<&G::ComputeVerticalSizes>("ComputeVerticalSizes")
        .template Method<&G::PlaceHorizontal>("PlaceHorizontal")
        .template Method<&G::PlaceVertical>("PlaceVertical");
}
} // namespace

void DefineLayoutGroupsAndFitters(ScriptRuntime::ModuleBuilder& m)
{
    const int32_t priv = ScriptRuntime::kFieldPrivate;
    // The registered name is the one s_DelayedMark looks up, and MoveNext has to override the
    // iterator base for the coroutine to advance.
    m.DefineClass<DelayedMark>(kUiNamespace, "LayoutGroupDelayedMark")
        .Parent("System.Runtime.CompilerServices.IteratorBase")
        .Field("m_Rect", &DelayedMark::m_Rect, "VororEngine.RectTransform", priv)
        .Method<&DelayedMark::MoveNext>("MoveNext").Override();

    using L = LayoutGroupBase;
    // The size source interface lets a parent layout read this group's totals, and the child
    // placer interface is what get_isLayoutRoot looks for on a parent. The cached rect, tracker,
    // totals and child list are not serialized, since they are filled in again at run time.
    auto base = m.DefineClass<L>(kUiNamespace, "LayoutGroupBase")
                    .Parent<UiComponentBase>()
                    .Abstract()
                    .Implements("VororEngine.UI.ILayoutSizeSource")
                    .Implements("VororEngine.UI.ILayoutChildPlacer")
                    .Field("m_Insets", &L::m_Insets)
                    .Field("m_Alignment", &L::m_Alignment)
                    .Field("m_CachedRect", &L::m_CachedRect, "VororEngine.RectTransform", priv | ScriptRuntime::kFieldNotSerialized)
                    .Field("m_Tracker", &L::m_Tracker, priv | ScriptRuntime::kFieldNotSerialized)
                    .Field("m_TotalMinimum", &L::m_TotalMinimum, priv | ScriptRuntime::kFieldNotSerialized)
                    .Field("m_TotalDesired", &L::m_TotalDesired, priv | ScriptRuntime::kFieldNotSerialized)
                    .Field("m_TotalGrow", &L::m_TotalGrow, priv | ScriptRuntime::kFieldNotSerialized)
                    .Field("m_Children", &L::m_Children, "System.Collections.Generic.List`1[VororEngine.RectTransform]",
                           priv | ScriptRuntime::kFieldNotSerialized)
                    .Method<&L::get_insets>("get_insets")
                    .Method<&L::set_insets>("set_insets", {"value"})
                    .Method<&L::get_alignment>("get_alignment")
                    .Method<&L::set_alignment>("set_alignment", {"value"})
                    .Method<&L::get_rectTransform>("get_rectTransform")
                    .Method<&L::get_minimumWidth>("get_minimumWidth")
                    .Method<&L::get_desiredWidth>("get_desiredWidth")
                    .Method<&L::get_growWidth>("get_growWidth")
                    .Method<&L::get_minimumHeight>("get_minimumHeight")
                    .Method<&L::get_desiredHeight>("get_desiredHeight")
                    .Method<&L::get_growHeight>("get_growHeight")
                    .Method<&L::get_sizePriority>("get_sizePriority")
                    .Method<&L::get_isLayoutRoot>("get_isLayoutRoot")
                    .Method<&L::MarkLayoutDirty>("MarkLayoutDirty");
    LayoutHooks<L>(base);

    using LL = LinearLayoutGroup;
    m.DefineClass<LL>(kUiNamespace, "LinearLayoutGroup")
        .Parent<L>()
        .Abstract()
        .Field("m_ItemGap", &LL::m_ItemGap)
        .Field("m_ExpandChildWidth", &LL::m_ExpandChildWidth)
        .Field("m_ExpandChildHeight", &LL::m_ExpandChildHeight)
        .Field("m_SetChildWidth", &LL::m_SetChildWidth)
        .Field("m_SetChildHeight", &LL::m_SetChildHeight)
        .Method<&LL::get_itemGap>("get_itemGap")
        .Method<&LL::set_itemGap>("set_itemGap", {"value"})
        .Method<&LL::get_expandChildWidth>("get_expandChildWidth")
        .Method<&LL::set_expandChildWidth>("set_expandChildWidth", {"value"})
        .Method<&LL::get_expandChildHeight>("get_expandChildHeight")
        .Method<&LL::set_expandChildHeight>("set_expandChildHeight", {"value"})
        .Method<&LL::get_setChildWidth>("get_setChildWidth")
        .Method<&LL::set_setChildWidth>("set_setChildWidth", {"value"})
        .Method<&LL::get_setChildHeight>("get_setChildHeight")
        .Method<&LL::set_setChildHeight>("set_setChildHeight", {"value"});

    auto horizontal = m.DefineClass<HorizontalLayoutGroup>(kUiNamespace, "HorizontalLayoutGroup").Parent<LL>();
    GroupPasses<HorizontalLayoutGroup>(horizontal);
    auto vertical = m.DefineClass<VerticalLayoutGroup>(kUiNamespace, "VerticalLayoutGroup").Parent<LL>();
    GroupPasses<VerticalLayoutGroup>(vertical);

    using G = GridLayoutGroup;
    // The grid derives from the group base and not from the linear group, so it has none of the
    // item gap, expand or set-size options.
    auto grid = m.DefineClass<G>(kUiNamespace, "GridLayoutGroup")
                    .Parent<L>()
                    .Field("m_StartCorner", &G::m_StartCorner)
                    .Field("m_StartAxis", &G::m_StartAxis)
                    .Field("m_CellSize", &G::m_CellSize)
                    .Field("m_CellGap", &G::m_CellGap)
                    .Field("m_CountRule", &G::m_CountRule)
                    .Field("m_FixedCount", &G::m_FixedCount)
                    .Method<&G::get_startCorner>("get_startCorner")
                    .Method<&G::set_startCorner>("set_startCorner", {"value"})
                    .Method<&G::get_startAxis>("get_startAxis")
                    .Method<&G::set_startAxis>("set_startAxis", {"value"})
                    .Method<&G::get_cellSize>("get_cellSize")
                    .Method<&G::set_cellSize>("set_cellSize", {"value"})
                    .Method<&G::get_cellGap>("get_cellGap")
                    .Method<&G::set_cellGap>("set_cellGap", {"value"})
                    .Method<&G::get_countRule>("get_countRule")
                    .Method<&G::set_countRule>("set_countRule", {"value"})
                    .Method<&G::get_fixedCount>("get_fixedCount")
                    .Method<&G::set_fixedCount>("set_fixedCount", {"value"});
    GroupPasses<G>(grid);

    using A = AspectRatioFitter;
    // The two place methods are empty and serve the self placer interface; the resizing is done by
    // ApplyAspect when the component is enabled, resized or given new settings.
    m.DefineClass<A>(kUiNamespace, "AspectRatioFitter")
        .Parent<UiComponentBase>()
        .Implements("VororEngine.UI.ILayoutSelfPlacer")
        .Field("m_FitMode", &A::m_FitMode)
        .Field("m_Ratio", &A::m_Ratio)
        .Field("m_CachedRect", &A::m_CachedRect, "VororEngine.RectTransform", priv | ScriptRuntime::kFieldNotSerialized)
        .Field("m_Tracker", &A::m_Tracker, priv | ScriptRuntime::kFieldNotSerialized)
        .Method<&A::Constructor>(".ctor")
        .Method<&A::get_fitMode>("get_fitMode")
        .Method<&A::set_fitMode>("set_fitMode", {"value"})
        .Method<&A::get_ratio>("get_ratio")
        .Method<&A::set_ratio>("set_ratio", {"value"})
        .Method<&A::get_rectTransform>("get_rectTransform")
        .Method<&A::OnEnable>("OnEnable").Override()
        .Method<&A::OnDisable>("OnDisable").Override()
        .Method<&A::OnRectTransformDimensionsChange>("OnRectTransformDimensionsChange").Override()
        .Method<&A::Refresh>("Refresh")
        .Method<&A::PlaceHorizontal>("PlaceHorizontal")
        .Method<&A::PlaceVertical>("PlaceVertical");

    using C = ContentSizeFitter;
    // Here the place methods do the work, so the fitter changes its rect only during a rebuild.
    m.DefineClass<C>(kUiNamespace, "ContentSizeFitter")
        .Parent<UiComponentBase>()
        .Implements("VororEngine.UI.ILayoutSelfPlacer")
        .Field("m_HorizontalFit", &C::m_HorizontalFit)
        .Field("m_VerticalFit", &C::m_VerticalFit)
        .Field("m_CachedRect", &C::m_CachedRect, "VororEngine.RectTransform", priv | ScriptRuntime::kFieldNotSerialized)
        .Field("m_Tracker", &C::m_Tracker, priv | ScriptRuntime::kFieldNotSerialized)
        .Method<&C::get_horizontalFit>("get_horizontalFit")
        .Method<&C::set_horizontalFit>("set_horizontalFit", {"value"})
        .Method<&C::get_verticalFit>("get_verticalFit")
        .Method<&C::set_verticalFit>("set_verticalFit", {"value"})
        .Method<&C::get_rectTransform>("get_rectTransform")
        .Method<&C::OnEnable>("OnEnable").Override()
        .Method<&C::OnDisable>("OnDisable").Override()
        .Method<&C::OnRectTransformDimensionsChange>("OnRectTransformDimensionsChange").Override()
        .Method<&C::PlaceHorizontal>("PlaceHorizontal")
        .Method<&C::PlaceVertical>("PlaceVertical");

    using S = CanvasScaler;
    // The Apply methods are registered as virtual, which lets a script subclass replace them. The
    // target canvas and the last pushed values are run-time state and are not serialized.
    m.DefineClass<S>(kUiNamespace, "CanvasScaler")
        .Parent<UiComponentBase>()
        .Field("m_ScaleMode", &S::m_ScaleMode)
        .Field("m_ReferencePixelsPerUnit", &S::m_ReferencePixelsPerUnit)
        .Field("m_FixedScale", &S::m_FixedScale)
        .Field("m_DesignResolution", &S::m_DesignResolution)
        .Field("m_ScreenMatchMode", &S::m_ScreenMatchMode)
        .Field("m_HeightWeight", &S::m_HeightWeight)
        .Field("m_PhysicalUnit", &S::m_PhysicalUnit)
        .Field("m_AssumedDpi", &S::m_AssumedDpi)
        .Field("m_SpriteDpi", &S::m_SpriteDpi)
        .Field("m_BitmapPixelsPerUnit", &S::m_BitmapPixelsPerUnit)
        .Field("m_TargetCanvas", &S::m_TargetCanvas, priv | ScriptRuntime::kFieldNotSerialized)
        .Field("m_AppliedScale", &S::m_AppliedScale, priv | ScriptRuntime::kFieldNotSerialized)
        .Field("m_AppliedPixelsPerUnit", &S::m_AppliedPixelsPerUnit, priv | ScriptRuntime::kFieldNotSerialized)
        .Method<&S::Constructor>(".ctor")
        .Method<&S::get_scaleMode>("get_scaleMode")
        .Method<&S::set_scaleMode>("set_scaleMode", {"value"})
        .Method<&S::get_referencePixelsPerUnit>("get_referencePixelsPerUnit")
        .Method<&S::set_referencePixelsPerUnit>("set_referencePixelsPerUnit", {"value"})
        .Method<&S::get_fixedScale>("get_fixedScale")
        .Method<&S::set_fixedScale>("set_fixedScale", {"value"})
        .Method<&S::get_designResolution>("get_designResolution")
        .Method<&S::set_designResolution>("set_designResolution", {"value"})
        .Method<&S::get_screenMatchMode>("get_screenMatchMode")
        .Method<&S::set_screenMatchMode>("set_screenMatchMode", {"value"})
        .Method<&S::get_heightWeight>("get_heightWeight")
        .Method<&S::set_heightWeight>("set_heightWeight", {"value"})
        .Method<&S::get_physicalUnit>("get_physicalUnit")
        .Method<&S::set_physicalUnit>("set_physicalUnit", {"value"})
        .Method<&S::get_assumedDpi>("get_assumedDpi")
        .Method<&S::set_assumedDpi>("set_assumedDpi", {"value"})
        .Method<&S::get_spriteDpi>("get_spriteDpi")
        .Method<&S::set_spriteDpi>("set_spriteDpi", {"value"})
        .Method<&S::get_bitmapPixelsPerUnit>("get_bitmapPixelsPerUnit")
        .Method<&S::set_bitmapPixelsPerUnit>("set_bitmapPixelsPerUnit", {"value"})
        .Method<&S::OnEnable>("OnEnable").Override()
        .Method<&S::Update>("Update")
        .Method<&S::OnDisable>("OnDisable").Override()
        .Method<&S::ApplyScaling>("ApplyScaling").Virtual()
        .Method<&S::ApplyWorldSpace>("ApplyWorldSpace").Virtual()
        .Method<&S::ApplyFixedPixelSize>("ApplyFixedPixelSize").Virtual()
        .Method<&S::ApplyScreenSize>("ApplyScreenSize").Virtual()
        .Method<&S::ApplyPhysicalSize>("ApplyPhysicalSize").Virtual()
        .Method<&S::PushScaleFactor>("PushScaleFactor", {"value"})
        .Method<&S::PushPixelsPerUnit>("PushPixelsPerUnit", {"value"});
}
} // namespace VororEngine::UI
