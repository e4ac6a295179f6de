// The auto-layout controls: each asks the layout bookkeeping for its
// rectangle and then runs the explicit-rectangle control; rows, columns,
// areas and scroll areas open and close layout stacks around their contents.
#include "scripts/engine/EngineGUIInternal.h"

namespace VororEngine
{
namespace
{
// Every default-styled control goes through here for its styles. get_activeSkin makes the GUI-pass
// check, and a null skin raises a null reference at this point, before the callers fetch a style
// from it.
GUISkin* Skin()
{
    GUISkin* skin = GUI::get_activeSkin();
    if (skin == nullptr)
        ScriptRuntime::ThrowNullReference();
    return skin;
}

// The type object that OpenStack and OpenArea are given. Scroll areas ask for the scroll stack
// class through it, rows, columns and areas for the plain stack class.
ScriptRuntime::Object* TypeOfStack(GUIClassId id) { return TypeOf(GUIClass(id)); }

// The reserve calls take their constraints as a managed array, so the gaps wrap their single
// constraint in an array of one.
ScriptRuntime::Array* OneConstraint(GUILayoutConstraint* c)
{
    ScriptRuntime::Array* constraints = ScriptRuntime::NewArray(GUIClass(kGUIClassConstraint), 1);
    ScriptRuntime::ArraySetRef(constraints, 0, c);
    return constraints;
}

// Tells the gaps which axis they extend along, read from the innermost open stack. With no stack
// open there is no axis, and an InvalidOperationException is raised in place of a read through
// null.
bool TopIsColumn()
{
    GUILayoutStack* top = GUILayoutUtility::Current()->m_Top;
    if (top == nullptr)
        ScriptRuntime::ThrowSystemException("InvalidOperationException", "No layout group is open: a group was closed more often than opened.");
    return top->m_Vertical;
}

// Rows and columns share this code and differ only in the direction flag.
void OpenLine(GUIContent* content, GUIStyle* style, ScriptRuntime::Array* constraints, bool vertical)
{
    GUILayoutStack* g = GUILayoutUtility::OpenStack(style, constraints, TypeOfStack(kGUIClassLayoutStack));
    // TopIsColumn reads this flag, so it has to be set before the caller adds a gap inside the
    // line.
    g->m_Vertical = vertical;
    // The comparison is by identity: an empty content object other than none() still counts as
    // content. Drawing the box also takes a control id, so a line that switches between none() and
    // a real style shifts the ids of the controls after it.
    if (style != GUIStyle::none() || content != GUIContent::none())
        GUI::DrawBox(g->m_Rect, content, style);
}
} // namespace

void GUIAutoLayout::LayoutLabel(ScriptRuntime::String* text, ScriptRuntime::Array* constraints)
{
    LabelCore(GUIContent::TempCaption(text), Skin()->get_labelStyle(), constraints);
}

void GUIAutoLayout::LayoutLabelStyled(ScriptRuntime::String* text, GUIStyle* style, ScriptRuntime::Array* constraints)
{
    LabelCore(GUIContent::TempCaption(text), style, constraints);
}

// The same content and style serve for measuring and for drawing, so the label fits its rectangle.
// The reservation runs first, as an argument, so a null style reaches the layout code before
// DrawLabel makes its own null check.
void GUIAutoLayout::LabelCore(GUIContent* content, GUIStyle* style, ScriptRuntime::Array* constraints)
{
    GUI::DrawLabel(GUILayoutUtility::ReserveRectCore(content, style, constraints), content, style);
}

// Differs from the label in that DrawBox takes a control id and paints only on the redraw event.
void GUIAutoLayout::BoxCore(GUIContent* content, GUIStyle* style, ScriptRuntime::Array* constraints)
{
    GUI::DrawBox(GUILayoutUtility::ReserveRectCore(content, style, constraints), content, style);
}

bool GUIAutoLayout::LayoutButton(ScriptRuntime::String* text, ScriptRuntime::Array* constraints)
{
    return ButtonCore(GUIContent::TempCaption(text), Skin()->get_buttonStyle(), constraints);
}

bool GUIAutoLayout::LayoutButtonStyled(ScriptRuntime::String* text, GUIStyle* style, ScriptRuntime::Array* constraints)
{
    return ButtonCore(GUIContent::TempCaption(text), style, constraints);
}

bool GUIAutoLayout::LayoutButtonContent(GUIContent* content, GUIStyle* style, ScriptRuntime::Array* constraints)
{
    return ButtonCore(content, style, constraints);
}

// All the button variants end here. The rectangle is reserved on each call, whatever the event,
// and the result is the one PushButton gets from the engine.
bool GUIAutoLayout::ButtonCore(GUIContent* content, GUIStyle* style, ScriptRuntime::Array* constraints)
{
    return GUI::PushButton(GUILayoutUtility::ReserveRectCore(content, style, constraints), content, style);
}

ScriptRuntime::String* GUIAutoLayout::LayoutTextField(ScriptRuntime::String* text, GUIStyle* style, ScriptRuntime::Array* constraints)
{
    return TextFieldCore(text, -1, false, style, constraints);
}

float GUIAutoLayout::LayoutHorizontalSlider(float value, float left, float right, GUIStyle* slider, GUIStyle* thumb,
    ScriptRuntime::Array* constraints)
{
    return HorizontalSliderCore(value, left, right, slider, thumb, constraints);
}

// A slider has no caption to measure, so the space is reserved for the sample text "mmmm" in the
// track style. The text is not passed on to the slider and never drawn, and the thumb style has no
// part in the reservation.
float GUIAutoLayout::HorizontalSliderCore(float value, float left, float right, GUIStyle* slider, GUIStyle* thumb,
    ScriptRuntime::Array* constraints)
{
    const Rect r = GUILayoutUtility::ReserveRectCore(GUIContent::TempCaption(Literal("mmmm")), slider, constraints);
    return GUI::HorizontalValueSlider(r, value, left, right, slider, thumb);
}

// Adds space along the direction of the innermost stack and none across it. AddGap(8) in a row
// reserves 8 by 0 with an exact width of 8; in a column it reserves 0 by 8 with an exact height of
// 8.
void GUIAutoLayout::AddGap(float size)
{
    GUIUtility::RequireGUIPass();
    GUIStyle* gap = GUILayoutUtility::get_gapStyle();
    if (TopIsColumn())
        GUILayoutUtility::ReserveRectSized(0, size, gap, OneConstraint(FixHeight(size)));
    else
        GUILayoutUtility::ReserveRectSized(size, 0, gap, OneConstraint(FixWidth(size)));
}

// Reserves 0 by 0, so the gap takes room only through its grow constraint, which follows the
// direction of the innermost stack.
void GUIAutoLayout::AddFlexibleGap()
{
    GUIUtility::RequireGUIPass();
    GUILayoutConstraint* c = TopIsColumn() ? GrowHeight(true) : GrowWidth(true);
    c->m_Value = BoxInt(10000); // a flexible gap takes 10000 shares of the surplus
    GUILayoutUtility::ReserveRectSized(0, 0, GUILayoutUtility::get_gapStyle(), OneConstraint(c));
}

// With none() for both content and style, OpenLine draws no box and the row takes no control id
// for one.
void GUIAutoLayout::OpenRow(ScriptRuntime::Array* constraints) { OpenLine(GUIContent::none(), GUIStyle::none(), constraints, false); }
void GUIAutoLayout::OpenRowStyled(GUIStyle* style, ScriptRuntime::Array* constraints) { OpenLine(GUIContent::none(), style, constraints, false); }
void GUIAutoLayout::OpenRowFull(GUIContent* content, GUIStyle* style, ScriptRuntime::Array* constraints) { OpenLine(content, style, constraints, false); }
// Closes whichever stack is innermost. CloseColumn makes the same call and neither looks at the
// direction, so the caller has to keep opens and closes paired.
void GUIAutoLayout::CloseRow() { GUILayoutUtility::CloseStack(); }
void GUIAutoLayout::OpenColumn(ScriptRuntime::Array* constraints) { OpenLine(GUIContent::none(), GUIStyle::none(), constraints, true); }
void GUIAutoLayout::OpenColumnFull(GUIContent* content, GUIStyle* style, ScriptRuntime::Array* constraints) { OpenLine(content, style, constraints, true); }
void GUIAutoLayout::CloseColumn() { GUILayoutUtility::CloseStack(); }

void GUIAutoLayout::OpenArea(Rect screenRect) { OpenAreaFull(screenRect, GUIContent::none(), GUIStyle::none()); }
void GUIAutoLayout::OpenAreaStyled(Rect screenRect, GUIStyle* style) { OpenAreaFull(screenRect, GUIContent::none(), style); }

// Opens a layout stack and a clip group together; CloseArea closes both. screenRect is read only
// during the measure event, and the other events use the rectangle held in the stack, so a changed
// screenRect takes effect at the next measure.
void GUIAutoLayout::OpenAreaFull(Rect screenRect, GUIContent* content, GUIStyle* style)
{
    GUIUtility::RequireGUIPass();
    GUILayoutStack* g = GUILayoutUtility::OpenArea(style, TypeOfStack(kGUIClassLayoutStack));
    if (CurrentGUIEventType() == EventType_Measure)
    {
        g->m_OriginAtZero = true;
        // Equal minimum and maximum leave the layout no choice: an area of 300 by 200 keeps that
        // size whatever its contents ask for.
        g->m_MinWidth = g->m_MaxWidth = screenRect.width;
        g->m_MinHeight = g->m_MaxHeight = screenRect.height;
        // Only the left and top edges are taken from screenRect here; right and bottom stay as the
        // stack has them. The size is carried by the fixed widths and heights above.
        g->m_Rect = Rect::MinMaxRect(screenRect.get_xMin(), screenRect.get_yMin(), g->m_Rect.get_xMax(), g->m_Rect.get_yMax());
    }
    GUI::OpenGroup(g->m_Rect, content, style);
}

// Undoes OpenAreaFull, layout stack first and clip group second. On a consumed event it returns
// early and pops neither of them.
void GUIAutoLayout::CloseArea()
{
    GUIUtility::RequireGUIPass();
    if (CurrentGUIEventType() == EventType_Consumed)
        return;
    GUILayoutStore* current = GUILayoutUtility::Current();
    // The pop has to come before the peek, because m_Top must become the enclosing stack and not
    // the one being closed.
    current->m_OpenStacks->Pop();
    current->m_Top = static_cast<GUILayoutStack*>(ScriptRuntime::CastClass(current->m_OpenStacks->Peek(), GUIClass(kGUIClassLayoutStack)));
    GUI::CloseGroup();
}

// Passes false for both flags, so a bar shows only when the contents overflow. The caller has to
// keep the returned position and pass it in again on the next event, or the scrolling is lost.
Vector2 GUIAutoLayout::OpenScrollArea(Vector2 scroll, ScriptRuntime::Array* constraints)
{
    GUISkin* skin = Skin();
    return OpenScrollAreaFull(scroll, false, false, skin->get_horizontalScrollbarStyle(), skin->get_verticalScrollbarStyle(),
        skin->get_scrollAreaStyle(), constraints);
}

// The stack supplies both rectangles: its own m_Rect is the window, and its client size is the
// extent of the scrolled contents. The constraints are not given to OpenStack but applied below,
// during the measure event.
Vector2 GUIAutoLayout::OpenScrollAreaFull(Vector2 scroll, bool alwaysH, bool alwaysV, GUIStyle* hStyle, GUIStyle* vStyle, GUIStyle* background,
    ScriptRuntime::Array* constraints)
{
    GUIUtility::RequireGUIPass();
    GUILayoutStack* opened = GUILayoutUtility::OpenStack(background, nullptr, TypeOfStack(kGUIClassScrollStack));
    // The static cast below checks nothing, so a stack of another class is turned away first. The
    // test is for the exact class, so a derived one would raise the exception too.
    if (ScriptRuntime::GetObjectClass(opened) != GUIClass(kGUIClassScrollStack))
        ScriptRuntime::Throw(ScriptRuntime::NewInvalidCastException(ScriptRuntime::GetObjectClass(opened), GUIClass(kGUIClassScrollStack)));
    auto* g = static_cast<GUIScrollStack*>(opened);
    if (CurrentGUIEventType() == EventType_Measure)
    {
        g->m_OriginAtZero = true;
        g->m_Vertical = true;
        g->m_StretchX = g->m_StretchY = 1;
        g->m_HorizontalBarStyle = hStyle;
        g->m_VerticalBarStyle = vStyle;
        g->m_ShowVerticalBar = alwaysV;
        g->m_ShowHorizontalBar = alwaysH;
        // Comes after the stretch defaults, so that the caller's constraints act on top of them.
        g->ApplyConstraints(constraints);
    }
    // The view starts at 0, 0 because the stack lays its contents out from its own origin.
    return GUI::OpenScrollArea(g->m_Rect, scroll, Rect{0, 0, g->m_ClientWidth, g->m_ClientHeight}, alwaysH, alwaysV, hStyle, vStyle, background);
}

// The layout stack is closed before GUI::CloseScrollArea pops the clip and handles the wheel, the
// two being opened in the reverse roles by OpenScrollAreaFull.
void GUIAutoLayout::CloseScrollAreaWheel(bool handleWheel)
{
    GUILayoutUtility::CloseStack();
    GUI::CloseScrollArea(handleWheel);
}

// A constraint holds its value as an object, so sizes are boxed as floats.
GUILayoutConstraint* GUIAutoLayout::FixWidth(float width) { return GUILayoutConstraint::New(Constraint_ExactWidth, BoxFloat(width)); }
GUILayoutConstraint* GUIAutoLayout::FixHeight(float height) { return GUILayoutConstraint::New(Constraint_ExactHeight, BoxFloat(height)); }
GUILayoutConstraint* GUIAutoLayout::AtLeastWidth(float width) { return GUILayoutConstraint::New(Constraint_WidthAtLeast, BoxFloat(width)); }
// The flag is stored as the integer 1 or 0, not as a boolean. It is a number of shares, which is
// why AddFlexibleGap can put a larger integer in its place.
GUILayoutConstraint* GUIAutoLayout::GrowWidth(bool grow) { return GUILayoutConstraint::New(Constraint_WidthGrows, BoxInt(grow ? 1 : 0)); }
GUILayoutConstraint* GUIAutoLayout::GrowHeight(bool grow) { return GUILayoutConstraint::New(Constraint_HeightGrows, BoxInt(grow ? 1 : 0)); }
} // namespace VororEngine
