// The layout tree of the automatic GUI layout: items with size limits, stacks
// that arrange children in a column or a row, scroll stacks whose content may
// outgrow them, word-wrapping items and the per-control constraints. Widths
// are measured and placed before heights, so a wrapped text knows its width.
// The node operations dispatch on the node's script class (script structs
// carry no C++ virtual table); one implementation serves both axes.
#include <string>

#include "scripts/engine/EngineGUIInternal.h"
#include "scripts/engine/EngineText.h"

namespace VororEngine
{
namespace
{
using ScriptRuntime::Array;

// Decides which implementation a node operation runs. Wrapping items differ from plain ones in
// measuring but share their placement.
enum NodeKind
{
    kNodeItem,
    kNodeStack,
    kNodeScroll,
    kNodeWrap
};

// The order of the tests matters: a scroll stack is built on a stack, so it would also pass the
// stack test and must be recognised first. Anything that matches none of the three counts as a
// plain item.
NodeKind KindOf(const GUILayoutItem* item)
{
    if (ScriptRuntime::IsInstance(item, GUIClass(kGUIClassScrollStack)))
        return kNodeScroll;
    if (ScriptRuntime::IsInstance(item, GUIClass(kGUIClassLayoutStack)))
        return kNodeStack;
    if (ScriptRuntime::IsInstance(item, GUIClass(kGUIClassWrapItem)))
        return kNodeWrap;
    return kNodeItem;
}

// Axis 0 is horizontal (x, widths), 1 vertical (y, heights).
float& MinOf(GUILayoutItem* i, int axis) { return axis == 0 ? i->m_MinWidth : i->m_MinHeight; }
// This and the following field accessors return references, so the axis-neutral code below can
// update a limit, a stretch count or a rect edge in place as well as read it.
float& MaxOf(GUILayoutItem* i, int axis) { return axis == 0 ? i->m_MaxWidth : i->m_MaxHeight; }
int32_t& StretchOf(GUILayoutItem* i, int axis) { return axis == 0 ? i->m_StretchX : i->m_StretchY; }
float& PosOf(Rect& r, int axis) { return axis == 0 ? r.x : r.y; }
float& SizeOf(Rect& r, int axis) { return axis == 0 ? r.width : r.height; }
float& ContentMinOf(GUILayoutStack* s, int axis) { return axis == 0 ? s->m_ContentMinWidth : s->m_ContentMinHeight; }
float& ContentMaxOf(GUILayoutStack* s, int axis) { return axis == 0 ? s->m_ContentMaxWidth : s->m_ContentMaxHeight; }
int32_t& StretchCountOf(GUILayoutStack* s, int axis) { return axis == 0 ? s->m_StretchCountX : s->m_StretchCountY; }
// Near is the side where the axis starts (left or top) and far the side where it ends (right or
// bottom).
int32_t NearOf(RectOffset* o, int axis) { return axis == 0 ? o->get_left() : o->get_top(); }
int32_t FarOf(RectOffset* o, int axis) { return axis == 0 ? o->get_right() : o->get_bottom(); }
void SetNear(RectOffset* o, int axis, int32_t v) { axis == 0 ? o->set_left(v) : o->set_top(v); }
void SetFar(RectOffset* o, int axis, int32_t v) { axis == 0 ? o->set_right(v) : o->set_bottom(v); }
float FixedOf(GUIStyle* s, int axis) { return axis == 0 ? s->get_fixedWidth() : s->get_fixedHeight(); }
bool StyleStretches(GUIStyle* s, int axis) { return axis == 0 ? s->get_stretchWidth() : s->get_stretchHeight(); }

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
// The factor is clamped, so the result stays between a and b even for a t outside 0 to 1.
float Lerp(float a, float b, float t) { return a + (b - a) * Clamp(t, 0, 1); }

// Goes back through the item's dispatching method, so a nested stack measures its own children
// recursively.
void Measure(GUILayoutItem* item, int axis) { axis == 0 ? item->MeasureWidth() : item->MeasureHeight(); }
void Place(GUILayoutItem* item, int axis, float pos, float size)
{
    axis == 0 ? item->PlaceHorizontal(pos, size) : item->PlaceVertical(pos, size);
}

// Stacks arrange their children along their own axis and align them across it.
bool Along(GUILayoutStack* s, int axis) { return (axis == 1) == s->m_Vertical; }

// Computes a stack's size limits on one axis from its children, bottom up. It leaves the summed
// content limits and stretch count in the stack for PlaceStack, so measuring has to come before
// placing on the same axis. The limits already in the stack count as constraints: the minimum is a
// lower bound, and a maximum of zero means not set.
void MeasureStack(GUILayoutStack* s, int axis)
{
    RectOffset* pad = s->m_Style->get_padding();
    const int32_t n = s->Count();
    // An empty stack is as large as its padding on this axis, so it needs no child margins or gap
    // style.
    if (n == 0)
    {
        MinOf(s, axis) = MaxOf(s, axis) = float(NearOf(pad, axis) + FarOf(pad, axis));
        return;
    }
    float& contentMin = ContentMinOf(s, axis);
    float& contentMax = ContentMaxOf(s, axis);
    contentMin = contentMax = 0;
    int32_t& stretchCount = StretchCountOf(s, axis);
    stretchCount = 0;
    // Children carrying the shared gap style are plain space; comparing style pointers is how they
    // are told from controls.
    GUIStyle* gap = GUILayoutUtility::get_gapStyle();
    float nearMargin = 0, farMargin = 0;
    bool first = true;
    if (Along(s, axis))
    {
        // Far margin of the last control seen. Neighbouring margins overlap instead of adding up,
        // so the larger of the two separates a pair.
        float lastFar = 0;
        for (int32_t i = 0; i < n; ++i)
        {
            GUILayoutItem* child = s->ItemAt(i);
            Measure(child, axis);
            if (child->m_Style != gap)
            {
                RectOffset* m = child->get_margin();
                // The first control's near margin is left out here because it belongs to the
                // stack's outer edge and is handled as nearMargin below. Two controls of height 20
                // with margins of 4 and a spacing of 2 add 20+2 and 20+2+4, or 48; taking off the
                // trailing spacing gives 46.
                const float between = first ? 0 : Mathf::Max(lastFar, float(NearOf(m, axis)));
                contentMin += MinOf(child, axis) + s->m_Spacing + between;
                contentMax += MaxOf(child, axis) + s->m_Spacing + between;
                lastFar = float(FarOf(m, axis));
                first = false;
            }
            else
            {
                // A gap adds its bare size and leaves lastFar alone, so the margins of the
                // controls on either side of it still overlap.
                contentMin += MinOf(child, axis);
                contentMax += MaxOf(child, axis);
            }
            stretchCount += StretchOf(child, axis);
        }
        // The loop added a spacing after the last control too, where nothing follows.
        contentMin -= s->m_Spacing;
        contentMax -= s->m_Spacing;
        nearMargin = float(NearOf(s->ItemAt(0)->get_margin(), axis));
        farMargin = lastFar;
    }
    else
    {
        // Widths across a column count the children's margins; heights across a row do not.
        const bool withMargins = axis == 0;
        for (int32_t i = 0; i < n; ++i)
        {
            GUILayoutItem* child = s->ItemAt(i);
            Measure(child, axis);
            RectOffset* m = child->get_margin();
            const float near = float(NearOf(m, axis)), far = float(FarOf(m, axis));
            if (child->m_Style != gap)
            {
                // Across the stack the smallest margin on each side wins, since that is how close
                // the outermost child comes to the edge.
                nearMargin = first ? near : Mathf::Min(near, nearMargin);
                farMargin = first ? far : Mathf::Min(far, farMargin);
                first = false;
            }
            const float sum = withMargins ? near + far : 0;
            contentMin = Mathf::Max(MinOf(child, axis) + sum, contentMin);
            contentMax = Mathf::Max(MaxOf(child, axis) + sum, contentMax);
            stretchCount += StretchOf(child, axis);
        }
        // Turns the widest child with margins into the extent between the smallest margins, which
        // are added back with the padding. Widths 100 with margins 4/4 and 90 with margins 10/10
        // give sums of 108 and 110; the larger, less 8, leaves 102.
        if (withMargins)
        {
            contentMin -= nearMargin + farMargin;
            contentMax -= nearMargin + farMargin;
        }
    }
    float padNear = 0, padFar = 0;
    const bool crossConstraint = axis == 0 ? s->m_HasHeightConstraint : s->m_HasWidthConstraint;
    if (s->m_Style != GUIStyle::none() || crossConstraint)
    {
        // Padding and the children's outer margins overlap, so the larger counts: padding 6
        // against a margin of 4 insets by 6, not 10.
        padNear = Mathf::Max(float(NearOf(pad, axis)), nearMargin);
        padFar = Mathf::Max(float(FarOf(pad, axis)), farMargin);
    }
    else
    {
        // An unstyled stack adopts its children's outer margins as its own.
        SetNear(s->m_Margin, axis, int32_t(nearMargin));
        SetFar(s->m_Margin, axis, int32_t(farMargin));
    }
    float& minSize = MinOf(s, axis);
    float& maxSize = MaxOf(s, axis);
    int32_t& stretch = StretchOf(s, axis);
    // Taking the larger value keeps a minimum set by a constraint while still leaving room for the
    // content.
    minSize = Mathf::Max(minSize, contentMin + padNear + padFar);
    // With no maximum set, the stack takes the content's maximum and inherits the children's
    // stretch units, plus one if its own style stretches. A stack that already has a maximum does
    // not stretch.
    if (maxSize == 0)
    {
        stretch += stretchCount + (StyleStretches(s->m_Style, axis) ? 1 : 0);
        maxSize = contentMax + padNear + padFar;
    }
    else
    {
        stretch = 0;
    }
    // A minimum raised by a constraint can exceed the content's maximum: a minimum of 200 over a
    // content maximum of 120 yields 200 for both.
    maxSize = Mathf::Max(maxSize, minSize);
    const float fixed = FixedOf(s->m_Style, axis);
    // A fixed size in the style overrides content and constraints alike; zero means the style
    // fixes nothing.
    if (fixed != 0)
    {
        minSize = maxSize = fixed;
        stretch = 0;
    }
}

// Stores the stack's own rect on one axis, then hands positions and sizes down to the children. It
// relies on the content limits, stretch count and margins that MeasureStack left for the same
// axis.
void PlaceStack(GUILayoutStack* s, int axis, float pos, float size)
{
    PosOf(s->m_Rect, axis) = pos;
    SizeOf(s->m_Rect, axis) = size;
    const int32_t n = s->Count();
    if (axis == 1 && n == 0)
        return;
    RectOffset* pad = s->m_Style->get_padding();
    const bool styled = s->m_Style != GUIStyle::none();
    // Done after the rect is stored: the stack keeps its real position while its children get
    // coordinates that start from zero.
    if (s->m_OriginAtZero)
        pos = 0;
    if (!Along(s, axis))
    {
        // The unstyled stack took over its children's outer margins, so its given extent already
        // excludes them. Widening it again lets each child apply its own margin from the outer
        // edge. At position 10 and size 100 with margins 4/4 the range becomes 6 and 108; a child
        // with margins 4/4 lands at 10 with size 100, one with margins 10/10 at 16 with size 88.
        if (!styled)
        {
            pos -= float(NearOf(s->m_Margin, axis));
            size += float(NearOf(s->m_Margin, axis) + FarOf(s->m_Margin, axis));
        }
        for (int32_t i = 0; i < n; ++i)
        {
            GUILayoutItem* child = s->ItemAt(i);
            RectOffset* m = child->get_margin();
            float childPos, childSize;
            if (styled)
            {
                // Same overlap of padding and margin as in MeasureStack, but taken per child, so a
                // child with a larger margin is inset further than its siblings.
                const float near = Mathf::Max(float(NearOf(m, axis)), float(NearOf(pad, axis)));
                childPos = pos + near;
                childSize = size - Mathf::Max(float(FarOf(m, axis)), float(FarOf(pad, axis))) - near;
            }
            else
            {
                childPos = pos + float(NearOf(m, axis));
                childSize = size - float(NearOf(m, axis) + FarOf(m, axis));
            }
            // A stretching child fills the whole cross extent; the others stay within their own
            // limits.
            if (StretchOf(child, axis) == 0)
                childSize = Clamp(childSize, MinOf(child, axis), MaxOf(child, axis));
            Place(child, axis, childPos, childSize);
        }
        return;
    }
    if (styled)
    {
        // The outer insets must match the ones MeasureStack added, hence the larger of the padding
        // and the first or last child's margin.
        float near = float(NearOf(pad, axis)), far = float(FarOf(pad, axis));
        if (n > 0)
        {
            near = Mathf::Max(near, float(NearOf(s->ItemAt(0)->get_margin(), axis)));
            far = Mathf::Max(far, float(FarOf(s->ItemAt(n - 1)->get_margin(), axis)));
        }
        size -= near + far;
        pos += near;
    }
    size -= s->m_Spacing * float(n - 1);
    const float contentMin = ContentMinOf(s, axis), contentMax = ContentMaxOf(s, axis);
    // Says how far the children can grow from minimum towards maximum. For content limits of 100
    // and 200, an available size of 150 gives 0.5, so a child with limits 40 and 80 gets 60. Below
    // the minimum t stays 0 and children keep their minimum sizes. Equal limits are caught first
    // to avoid dividing by zero.
    const float t = contentMin == contentMax ? 0 : Clamp((size - contentMin) / (contentMax - contentMin), 0, 1);
    const int32_t stretchCount = StretchCountOf(s, axis);
    // Space beyond the content maximum is shared by stretch units: 260 available against 200 with
    // two units gives 30 per unit, and a child with a stretch of 2 takes all 60. Without
    // stretching children the surplus stays empty.
    const float extra = size > contentMax && stretchCount > 0 ? (size - contentMax) / float(stretchCount) : 0;
    GUIStyle* gap = GUILayoutUtility::get_gapStyle();
    float lastFar = 0;
    bool first = true;
    for (int32_t i = 0; i < n; ++i)
    {
        GUILayoutItem* child = s->ItemAt(i);
        const float childSize = Lerp(MinOf(child, axis), MaxOf(child, axis), t) + extra * float(StretchOf(child, axis));
        if (child->m_Style != gap)
        {
            RectOffset* m = child->get_margin();
            // The first control gets no near margin here, because the styled inset already covers
            // it or, unstyled, the stack has adopted it as its own.
            pos += Mathf::Max(first ? 0 : float(NearOf(m, axis)), lastFar);
            lastFar = float(FarOf(m, axis));
            first = false;
        }
        // Children get rounded edges and sizes, while the running position stays unrounded so
        // rounding errors do not build up. Three children of 33.3 without margins or spacing start
        // at 0, 33 and 67.
        Place(child, axis, RoundHalfEven(pos), RoundHalfEven(childSize));
        pos += childSize + s->m_Spacing;
    }
}

// One line of the debug description: style, class, placed edges and limits.
std::string DescribeItem(GUILayoutItem* item)
{
    // The indent is shared state that StackToString raises around its children, so nested lines
    // shift right by depth.
    std::string line(size_t(GUILayoutItem::s_DebugIndent), ' ');
    // A plus sign after a range marks an axis on which the item stretches.
    line += (item->m_Style ? ScriptRuntime::StringToUtf8(item->m_Style->get_name()) : std::string("NULL")) + " " +
            ScriptRuntime::GetClassName(ScriptRuntime::GetObjectClass(item)) + " " + std::to_string(item->m_Rect.x) + "," +
            std::to_string(item->m_Rect.get_xMax()) + " | " + std::to_string(item->m_Rect.y) + "," + std::to_string(item->m_Rect.get_yMax()) +
            "   -   W: " + std::to_string(item->m_MinWidth) + "-" + std::to_string(item->m_MaxWidth) + (item->m_StretchX ? "+" : "") +
            ", H: " + std::to_string(item->m_MinHeight) + "-" + std::to_string(item->m_MaxHeight) + (item->m_StretchY ? "+" : "");
    return line;
}

// A scroll stack may have no style for a bar; a missing one takes up no space.
float BarFixed(GUIStyle* bar, int axis) { return bar ? FixedOf(bar, axis) : 0; }
// Counts the margin on the near side, the one between the content and a bar that follows it.
float BarMargin(GUIStyle* bar, int axis) { return bar ? float(NearOf(bar->get_margin(), axis)) : 0; }
} // namespace

// ---- GUILayoutConstraint -------------------------------------------------------

GUILayoutConstraint* GUILayoutConstraint::New(int32_t kind, ScriptRuntime::Object* value)
{
    auto* c = NewGUIObject<GUILayoutConstraint>(kGUIClassConstraint);
    c->Constructor(kind, value);
    return c;
}

// Keeps the value boxed; its type is checked when a layout item applies the constraint, not here.
void GUILayoutConstraint::Constructor(int32_t kind, ScriptRuntime::Object* value)
{
    m_Kind = kind;
    m_Value = value;
}

// The class must match exactly and nothing is converted: a boxed integer in a width constraint
// raises an invalid cast instead of becoming a float.
float GUILayoutConstraint::FloatValue()
{
    if (m_Value == nullptr)
        ScriptRuntime::ThrowNullReference();
    if (ScriptRuntime::GetObjectClass(m_Value) != GUIClass(kGUIClassSingle))
        ScriptRuntime::Throw(ScriptRuntime::NewInvalidCastException(ScriptRuntime::GetObjectClass(m_Value), GUIClass(kGUIClassSingle)));
    return *static_cast<float*>(ScriptRuntime::Unbox(m_Value));
}

// The strict counterpart for growth and spacing constraints, which must carry a boxed integer.
int32_t GUILayoutConstraint::IntValue()
{
    if (m_Value == nullptr)
        ScriptRuntime::ThrowNullReference();
    if (ScriptRuntime::GetObjectClass(m_Value) != GUIClass(kGUIClassInt32))
        ScriptRuntime::Throw(ScriptRuntime::NewInvalidCastException(ScriptRuntime::GetObjectClass(m_Value), GUIClass(kGUIClassInt32)));
    return *static_cast<int32_t*>(ScriptRuntime::Unbox(m_Value));
}

// ---- GUILayoutItem --------------------------------------------------------------

Rect GUILayoutItem::s_PlaceholderRect = {0, 0, 1, 1};
// Shared by the whole tree while it is being described; each stack restores it after its children.
int32_t GUILayoutItem::s_DebugIndent = 0;

GUILayoutItem* GUILayoutItem::New(float minW, float maxW, float minH, float maxH, GUIStyle* style, Array* constraints)
{
    auto* item = NewGUIObject<GUILayoutItem>(kGUIClassLayoutItem);
    item->ConstructorWithConstraints(minW, maxW, minH, maxH, style, constraints);
    return item;
}

// A null style becomes the shared empty style, so later code can read m_Style without checking it.
// Setting the style dispatches on the script class, and for a stack that writes to m_Margin, which
// must therefore exist already.
void GUILayoutItem::Constructor(float minW, float maxW, float minH, float maxH, GUIStyle* style)
{
    m_Rect = Rect{0, 0, 0, 0};
    m_MinWidth = minW;
    m_MaxWidth = maxW;
    m_MinHeight = minH;
    m_MaxHeight = maxH;
    set_style(style ? style : GUIStyle::none());
}

// Constraints come after the style because they override the stretch flags the style sets.
void GUILayoutItem::ConstructorWithConstraints(float minW, float maxW, float minH, float maxH, GUIStyle* style, Array* constraints)
{
    Constructor(minW, maxW, minH, maxH, style);
    ApplyConstraints(constraints);
}

void GUILayoutItem::set_style(GUIStyle* style)
{
    m_Style = style;
    ApplyStyle(style);
}

// A stack answers with its own margin object, which measuring may rewrite; other items read
// straight from their style.
RectOffset* GUILayoutItem::get_margin()
{
    const NodeKind kind = KindOf(this);
    if (kind == kNodeStack || kind == kNodeScroll)
        return static_cast<GUILayoutStack*>(this)->m_Margin;
    return m_Style->get_margin();
}

// A plain item's width limits were fixed when it was built, so there is nothing to compute.
void GUILayoutItem::MeasureWidth()
{
    switch (KindOf(this))
    {
        case kNodeStack: static_cast<GUILayoutStack*>(this)->StackMeasureWidth(); break;
        case kNodeScroll: static_cast<GUIScrollStack*>(this)->ScrollMeasureWidth(); break;
        case kNodeWrap: static_cast<GUIWrapItem*>(this)->WrapMeasureWidth(); break;
        case kNodeItem: break;
    }
}

// For a wrapping item this uses the width already placed, so PlaceHorizontal has to run first.
void GUILayoutItem::MeasureHeight()
{
    switch (KindOf(this))
    {
        case kNodeStack: static_cast<GUILayoutStack*>(this)->StackMeasureHeight(); break;
        case kNodeScroll: static_cast<GUIScrollStack*>(this)->ScrollMeasureHeight(); break;
        case kNodeWrap: static_cast<GUIWrapItem*>(this)->WrapMeasureHeight(); break;
        case kNodeItem: break;
    }
}

// Plain and wrapping items simply take what they are given; the limits were respected by the
// parent when it chose the size.
void GUILayoutItem::PlaceHorizontal(float x, float width)
{
    switch (KindOf(this))
    {
        case kNodeStack: static_cast<GUILayoutStack*>(this)->StackPlaceHorizontal(x, width); break;
        case kNodeScroll: static_cast<GUIScrollStack*>(this)->ScrollPlaceHorizontal(x, width); break;
        default:
            m_Rect.x = x;
            m_Rect.width = width;
            break;
    }
}

void GUILayoutItem::PlaceVertical(float y, float height)
{
    switch (KindOf(this))
    {
        case kNodeStack: static_cast<GUILayoutStack*>(this)->StackPlaceVertical(y, height); break;
        case kNodeScroll: static_cast<GUIScrollStack*>(this)->ScrollPlaceVertical(y, height); break;
        default:
            m_Rect.y = y;
            m_Rect.height = height;
            break;
    }
}

// The class is known from allocation on, so this picks the right variant even while the object is
// still being constructed.
void GUILayoutItem::ApplyStyle(GUIStyle* style)
{
    const NodeKind kind = KindOf(this);
    if (kind == kNodeStack || kind == kNodeScroll)
        static_cast<GUILayoutStack*>(this)->StackApplyStyle(style);
    else
        ItemApplyStyle(style);
}

void GUILayoutItem::ApplyConstraints(Array* constraints)
{
    const NodeKind kind = KindOf(this);
    if (kind == kNodeStack || kind == kNodeScroll)
        static_cast<GUILayoutStack*>(this)->StackApplyConstraints(constraints);
    else
        ItemApplyConstraints(constraints);
}

ScriptRuntime::String* GUILayoutItem::ToString()
{
    const NodeKind kind = KindOf(this);
    if (kind == kNodeStack || kind == kNodeScroll)
        return static_cast<GUILayoutStack*>(this)->StackToString();
    return ScriptRuntime::NewString(DescribeItem(this).c_str());
}

void GUILayoutItem::ItemApplyStyle(GUIStyle* style)
{
    // A fixed size rules out stretching, even if the style asks for it.
    m_StretchX = style->get_fixedWidth() == 0 && style->get_stretchWidth() ? 1 : 0;
    m_StretchY = style->get_fixedHeight() == 0 && style->get_stretchHeight() ? 1 : 0;
    m_Style = style;
}

// Constraints apply in array order and a later one adjusts the opposite limit to fit. At least 50
// followed by at most 30 ends with both limits at 30; the reverse order ends with both at 50.
void GUILayoutItem::ItemApplyConstraints(Array* constraints)
{
    if (constraints == nullptr)
        return;
    for (int32_t i = 0, n = ScriptRuntime::GetArrayLength(constraints); i < n; ++i)
    {
        auto* c = static_cast<GUILayoutConstraint*>(ScriptRuntime::ArrayGetRef(constraints, i));
        if (c == nullptr)
            ScriptRuntime::ThrowNullReference();
        switch (c->m_Kind)
        {
            case Constraint_ExactWidth:
                m_MinWidth = m_MaxWidth = c->FloatValue();
                m_StretchX = 0;
                break;
            case Constraint_ExactHeight:
                m_MinHeight = m_MaxHeight = c->FloatValue();
                m_StretchY = 0;
                break;
            case Constraint_WidthAtLeast:
                // A lower bound leaves the stretch setting alone, since growing does not violate
                // it.
                m_MinWidth = c->FloatValue();
                if (m_MaxWidth < m_MinWidth)
                    m_MaxWidth = m_MinWidth;
                break;
            case Constraint_WidthAtMost:
                m_MaxWidth = c->FloatValue();
                if (m_MinWidth > m_MaxWidth)
                    m_MinWidth = m_MaxWidth;
                // Stretching hands out space beyond the maximum, so an upper bound has to switch
                // it off.
                m_StretchX = 0;
                break;
            case Constraint_HeightAtLeast:
                m_MinHeight = c->FloatValue();
                if (m_MaxHeight < m_MinHeight)
                    m_MaxHeight = m_MinHeight;
                break;
            case Constraint_HeightAtMost:
                m_MaxHeight = c->FloatValue();
                if (m_MinHeight > m_MaxHeight)
                    m_MinHeight = m_MaxHeight;
                m_StretchY = 0;
                break;
            case Constraint_WidthGrows: m_StretchX = c->IntValue(); break;
            case Constraint_HeightGrows: m_StretchY = c->IntValue(); break;
            // Kinds that mean nothing to a single item are skipped; child spacing is picked up by
            // StackApplyConstraints.
            default: break;
        }
    }
    // Covers limits passed in out of order. A zero maximum means not set and must stay zero,
    // because the measuring code tests for it.
    if (m_MaxWidth != 0 && m_MaxWidth < m_MinWidth)
        m_MaxWidth = m_MinWidth;
    if (m_MaxHeight != 0 && m_MaxHeight < m_MinHeight)
        m_MaxHeight = m_MinHeight;
}

// ---- GUILayoutStack -------------------------------------------------------------

void GUILayoutStack::Constructor()
{
    m_Items = ScriptRuntime::NewList(GUIClass(kGUIClassLayoutItem));
    m_Vertical = true;
    m_OriginAtZero = false;
    m_Spacing = 0;
    m_WindowID = -1;
    m_Cursor = 0;
    m_StretchCountX = m_StretchCountY = 100;
    m_HasHeightConstraint = m_HasWidthConstraint = false;
    m_ContentMinWidth = m_ContentMaxWidth = m_ContentMinHeight = m_ContentMaxHeight = 100;
    // Must exist before the base constructor runs, which copies the style's margin into it.
    m_Margin = NewGUIObject<RectOffset>(kGUIClassRectOffset);
    m_Margin->_ctor();
    // Reaches the stack's own style handling, which copies the style's margin.
    GUILayoutItem::Constructor(0, 0, 0, 0, GUIStyle::none());
}

GUILayoutItem* GUILayoutStack::ItemAt(int32_t index)
{
    // The list stores pointers, so the element address is read through once to reach the item.
    return *static_cast<GUILayoutItem**>(ScriptRuntime::ListElementAddress(m_Items, index));
}

void GUILayoutStack::AddItem(GUILayoutItem* item) { ScriptRuntime::ListAdd(m_Items, &item); }

// Hands the items out in the order they were added. The caller must ask for as many controls as
// were laid out; with three items the fourth call finds the cursor at 3 and throws, leaving the
// cursor unchanged.
GUILayoutItem* GUILayoutStack::NextItem()
{
    if (m_Cursor < Count())
        return ItemAt(m_Cursor++);
    Event* e = Event::get_current();
    const std::string type = e ? std::to_string(int32_t(e->get_rawType())) : std::string("no event");
    ThrowArgument("Getting control " + std::to_string(m_Cursor) + "'s position in a group with only " + std::to_string(Count()) +
                  " controls when doing " + type);
}

// The cursor already points past the item last handed out, hence the step back by one. Unlike
// NextItem, misuse here is logged and answered with the placeholder rect, so the caller carries
// on.
Rect GUILayoutStack::LastItemRect()
{
    if (m_Cursor == 0)
    {
        DebugApi::LogError(Literal("You cannot call LastRect before any control was laid out in this group; use it after a control."));
        return s_PlaceholderRect;
    }
    if (m_Cursor <= Count())
        return ItemAt(m_Cursor - 1)->m_Rect;
    Event* e = Event::get_current();
    const std::string text = "Getting the last control's position in a group with only " + std::to_string(Count()) +
                             " controls when doing " + (e ? std::to_string(int32_t(e->get_type())) : std::string("no event")) +
                             " (cursor " + std::to_string(m_Cursor) + ")";
    DebugApi::LogError(ScriptRuntime::NewString(text.c_str()));
    return s_PlaceholderRect;
}

void GUILayoutStack::StackMeasureWidth() { MeasureStack(this, 0); }
void GUILayoutStack::StackMeasureHeight() { MeasureStack(this, 1); }
void GUILayoutStack::StackPlaceHorizontal(float x, float width) { PlaceStack(this, 0, x, width); }
void GUILayoutStack::StackPlaceVertical(float y, float height) { PlaceStack(this, 1, y, height); }

// Copies the four values instead of sharing the style's margin object: MeasureStack writes to
// m_Margin, and a shared one would change the style for its other users.
void GUILayoutStack::StackApplyStyle(GUIStyle* style)
{
    ItemApplyStyle(style);
    RectOffset* margin = style->get_margin();
    m_Margin->set_left(margin->get_left());
    m_Margin->set_right(margin->get_right());
    m_Margin->set_top(margin->get_top());
    m_Margin->set_bottom(margin->get_bottom());
}

void GUILayoutStack::StackApplyConstraints(Array* constraints)
{
    // The base pass runs first and throws on a null element, which is why the loop below reads
    // each constraint unchecked.
    ItemApplyConstraints(constraints);
    if (constraints == nullptr)
        return;
    for (int32_t i = 0, n = ScriptRuntime::GetArrayLength(constraints); i < n; ++i)
    {
        auto* c = static_cast<GUILayoutConstraint*>(ScriptRuntime::ArrayGetRef(constraints, i));
        switch (c->m_Kind)
        {
            case Constraint_ExactWidth:
            case Constraint_WidthAtLeast:
            case Constraint_WidthAtMost: m_HasWidthConstraint = true; break;
            case Constraint_ExactHeight:
            case Constraint_HeightAtLeast:
            case Constraint_HeightAtMost: m_HasHeightConstraint = true; break;
            case Constraint_ChildSpacing: m_Spacing = float(c->IntValue()); break;
            default: break;
        }
    }
}

// Describes the subtree recursively; a child's line starts four spaces further in than its
// parent's.
ScriptRuntime::String* GUILayoutStack::StackToString()
{
    std::string text = DescribeItem(this) + " " + std::to_string(m_ContentMinHeight) + "\n";
    s_DebugIndent += 4;
    for (int32_t i = 0; i < Count(); ++i)
        text += ScriptRuntime::StringToUtf8(ItemAt(i)->ToString()) + "\n";
    s_DebugIndent -= 4;
    text += std::string(size_t(s_DebugIndent), ' ') + "}";
    return ScriptRuntime::NewString(text.c_str());
}

// ---- GUIScrollStack -------------------------------------------------------------

void GUIScrollStack::Constructor()
{
    m_ScrollHorizontally = m_ScrollVertically = true;
    GUILayoutStack::Constructor();
}

// Measures the content as if unconstrained, keeps that as the natural size, then sets the limits
// of the visible area, which may be smaller. Content with a minimum of 300 and no constraint gives
// a natural minimum of 300 but a visible minimum of 32.
void GUIScrollStack::ScrollMeasureWidth()
{
    const float rememberedMin = m_MinWidth, rememberedMax = m_MaxWidth;
    // Clearing the limits makes MeasureStack report pure content size; otherwise the constraints
    // would leak into the natural size. They are restored further down.
    if (m_ScrollHorizontally)
        m_MinWidth = m_MaxWidth = 0;
    StackMeasureWidth();
    m_NaturalMinWidth = m_MinWidth;
    m_NaturalMaxWidth = m_MaxWidth;
    if (!m_ScrollHorizontally)
        return;
    if (m_MinWidth > 32)
        m_MinWidth = 32;
    if (rememberedMin != 0)
        m_MinWidth = rememberedMin;
    if (rememberedMax != 0)
    {
        m_MaxWidth = rememberedMax;
        m_StretchX = 0;
    }
}

// Compares the room left beside a visible vertical bar with the natural minimum. At width 200 with
// a bar of 15 and margin 1, 184 remain; content needing 300 turns the horizontal bar on and is
// laid out at 300.
void GUIScrollStack::ScrollPlaceHorizontal(float x, float width)
{
    const float clientWidth = m_ShowVerticalBar ? width - BarFixed(m_VerticalBarStyle, 0) - BarMargin(m_VerticalBarStyle, 0) : width;
    if (m_ScrollHorizontally && clientWidth < m_NaturalMinWidth)
    {
        m_ShowHorizontalBar = true;
        m_MinWidth = m_NaturalMinWidth;
        m_MaxWidth = m_NaturalMaxWidth;
        StackPlaceHorizontal(x, m_NaturalMinWidth);
        // Placing the stack stored the content width in the rect, so the visible width has to be
        // put back.
        m_Rect.width = width;
        m_ClientWidth = m_NaturalMinWidth;
        return;
    }
    m_ShowHorizontalBar = false;
    if (m_ScrollHorizontally)
    {
        m_MinWidth = m_NaturalMinWidth;
        m_MaxWidth = m_NaturalMaxWidth;
    }
    StackPlaceHorizontal(x, clientWidth);
    m_Rect.width = width;
    m_ClientWidth = clientWidth;
}

// Same scheme as for widths, plus the horizontal bar's height. Whether that bar shows was decided
// by ScrollPlaceHorizontal, so horizontal placement must be finished.
void GUIScrollStack::ScrollMeasureHeight()
{
    const float rememberedMin = m_MinHeight, rememberedMax = m_MaxHeight;
    if (m_ScrollVertically)
        m_MinHeight = m_MaxHeight = 0;
    StackMeasureHeight();
    m_NaturalMinHeight = m_MinHeight;
    m_NaturalMaxHeight = m_MaxHeight;
    // Added after the natural heights are recorded, since the bar belongs to the visible area and
    // not to the content.
    if (m_ShowHorizontalBar)
    {
        const float bar = BarFixed(m_HorizontalBarStyle, 1) + BarMargin(m_HorizontalBarStyle, 1);
        m_MinHeight += bar;
        m_MaxHeight += bar;
    }
    if (!m_ScrollVertically)
        return;
    if (m_MinHeight > 32)
        m_MinHeight = 32;
    if (rememberedMin != 0)
        m_MinHeight = rememberedMin;
    if (rememberedMax != 0)
    {
        m_MaxHeight = rememberedMax;
        m_StretchY = 0;
    }
}

void GUIScrollStack::ScrollPlaceVertical(float y, float height)
{
    float clientHeight = height;
    if (m_ShowHorizontalBar)
        clientHeight -= BarFixed(m_HorizontalBarStyle, 1) + BarMargin(m_HorizontalBarStyle, 1);
    if (m_ScrollVertically && clientHeight < m_NaturalMinHeight)
    {
        if (!m_ShowHorizontalBar && !m_ShowVerticalBar)
        {
            // The vertical bar takes width: place the content again in what is left.
            m_ClientWidth = m_Rect.width - BarFixed(m_VerticalBarStyle, 0) - BarMargin(m_VerticalBarStyle, 0);
            // Not going below the natural minimum also keeps the nested horizontal placement from
            // turning the horizontal bar on.
            if (m_ClientWidth < m_NaturalMinWidth)
                m_ClientWidth = m_NaturalMinWidth;
            const float width = m_Rect.width;
            PlaceHorizontal(m_Rect.x, m_ClientWidth);
            // Wrapped text can become taller in the narrower width, so the natural heights used
            // below must be computed afresh.
            MeasureHeight();
            m_Rect.width = width;
        }
        // The natural limits apply just while the content is placed; afterwards the stack shows
        // its visible limits again.
        const float savedMin = m_MinHeight, savedMax = m_MaxHeight;
        m_MinHeight = m_NaturalMinHeight;
        m_MaxHeight = m_NaturalMaxHeight;
        StackPlaceVertical(y, m_NaturalMinHeight);
        m_MinHeight = savedMin;
        m_MaxHeight = savedMax;
        m_Rect.height = height;
        m_ClientHeight = m_NaturalMinHeight;
        return;
    }
    if (m_ScrollVertically)
    {
        m_MinHeight = m_NaturalMinHeight;
        m_MaxHeight = m_NaturalMaxHeight;
    }
    StackPlaceVertical(y, clientHeight);
    m_Rect.height = height;
    m_ClientHeight = clientHeight;
}

// ---- GUIWrapItem ----------------------------------------------------------------

void GUIWrapItem::Constructor(GUIStyle* style, GUIContent* content, Array* constraints)
{
    GUILayoutItem::Constructor(0, 0, 0, 0, style);
    m_Content = NewGUIObject<GUIContent>(kGUIClassContent);
    // The item keeps its own content object instead of holding on to the caller's.
    m_Content->ConstructorCopy(content);
    ApplyConstraints(constraints);
    // Remembers the constrained heights, because WrapMeasureHeight overwrites the working limits.
    // Without them a second measurement would take its own earlier result for a constraint.
    m_FixedMinHeight = m_MinHeight;
    m_FixedMaxHeight = m_MaxHeight;
}

// Zero marks a limit no constraint has set, and only those are filled from the text. A limit that
// is already nonzero is kept.
void GUIWrapItem::WrapMeasureWidth()
{
    if (m_MinWidth != 0 && m_MaxWidth != 0)
        return;
    float minWidth = 0, maxWidth = 0;
    m_Style->CalcMinMaxWidth(m_Content, &minWidth, &maxWidth);
    if (m_MinWidth == 0)
        m_MinWidth = minWidth;
    if (m_MaxWidth == 0)
        m_MaxWidth = maxWidth;
}

void GUIWrapItem::WrapMeasureHeight()
{
    if (m_FixedMinHeight != 0 && m_FixedMaxHeight != 0)
        return;
    // Uses the width assigned by horizontal placement; measured earlier, the text would be wrapped
    // to a stale width.
    const float height = m_Style->CalcHeight(m_Content, m_Rect.width);
    m_MinHeight = m_FixedMinHeight != 0 ? m_FixedMinHeight : height;
    m_MaxHeight = m_FixedMaxHeight != 0 ? m_FixedMaxHeight : height;
}
} // namespace VororEngine
