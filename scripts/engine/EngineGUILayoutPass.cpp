// The two-pass protocol of the automatic GUI layout: a measure event records
// layout nodes into the behaviour's (or window's) store, the tree is measured
// and placed once the callback returns, and every later event of the frame
// takes the placed rectangles back in the same call order.
#include <cmath>
#include <string>

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineGUIInternal.h"

namespace VororEngine
{
namespace
{
// Keeps one layout store per owner id and per window id, and routes layout calls through a shared
// working store whose fields point at the selected store's objects. BeginPass or BeginWindowPass
// selects a store and, on a measure event, gives it a new root. OpenStack, OpenArea and the
// ReserveRect family then add items, CloseStack returns to the enclosing group, and a Compute call
// sizes the tree. On later events the same calls read items back through cursors, so callers must
// repeat the calls in the same order and number as during the measure event.
bool IsMeasureOrConsumed(EventType type) { return type == EventType_Measure || type == EventType_Consumed; }

// Owners and windows have separate maps, so an owner and a window with the same number do not
// share a store.
ScriptRuntime::DictionaryObject* StoreMap(bool window)
{
    // This is a reference to the static pointer, so the assignment below fills the static itself
    // and the next call finds the same dictionary.
    ScriptRuntime::DictionaryObject*& map = window ? GUILayoutUtility::s_WindowStores : GUILayoutUtility::s_OwnerStores;
    if (map == nullptr)
        map = ScriptRuntime::NewDictionary(GUIClass(kGUIClassInt32), GUIClass(kGUIClassLayoutStore));
    return map;
}

GUILayoutStack* NewStack() { return static_cast<GUILayoutStack*>(NewConstructed(GUIClass(kGUIClassLayoutStack))); }

// The screen in points; a pixel density that is not a positive number is refused.
Vector2 ScreenInPoints()
{
    const float pixelsPerPoint = GUIUtility::get_pixelsPerPoint();
    // Written as a negated comparison so that NaN is refused too: every comparison with NaN is
    // false. Infinity passes that test and needs the second one, or the screen would shrink to 0
    // points.
    if (!(pixelsPerPoint > 0) || !std::isfinite(pixelsPerPoint))
        ThrowArgument("The GUI's pixels per point must be a positive number, not " + std::to_string(pixelsPerPoint) + ".");
    // A screen 1920 pixels wide at 2 pixels per point is 960 points wide.
    return {float(EngineCall::Screen_get_width()) / pixelsPerPoint, float(EngineCall::Screen_get_height()) / pixelsPerPoint};
}

// Begins a pass on the selected store: a measure event starts a fresh tree.
void BeginStorePass(GUILayoutStore* store, GUIStyle* windowStyle, int32_t windowID, ScriptRuntime::Array* constraints)
{
    GUILayoutStore* current = GUILayoutUtility::Current();
    // Only a measure event replaces the tree. Any other event, a consumed one included, goes on
    // with the tree the store already holds.
    if (CurrentGUIEventType() != EventType_Measure)
    {
        current->m_Top = store->m_Top;
        current->m_OpenStacks = store->m_OpenStacks;
        current->m_FreeAreas = store->m_FreeAreas;
        return;
    }
    GUILayoutStack* root = NewStack();
    // A null style marks an owner's pass; the window id and the constraints are then left unused.
    if (windowStyle != nullptr)
    {
        root->set_style(windowStyle);
        root->m_WindowID = windowID;
        if (constraints != nullptr)
            root->ApplyConstraints(constraints);
    }
    // The root goes into both stores: the working one serves this event, and the selected one
    // hands the root back when a later event selects it again.
    store->m_Top = current->m_Top = root;
    // SelectStore made the working store share this stack object with the selected store, so
    // clearing it here clears it for both. Groups left open by an earlier pass are dropped, and
    // the root lies at the bottom again.
    current->m_OpenStacks->Clear();
    current->m_OpenStacks->Push(root);
    store->m_FreeAreas = current->m_FreeAreas = NewStack();
}

// Catches calls that differ between events. If the measure event recorded a plain item at this
// position and a later event opens a group there, the item is not a stack and the call throws,
// with the event type's number in the message.
GUILayoutStack* AsStackOrRaise(GUILayoutItem* item)
{
    if (item == nullptr || !ScriptRuntime::IsInstance(item, GUIClass(kGUIClassLayoutStack)))
    {
        Event* e = Event::get_current();
        ThrowArgument("GUILayout: Mismatched LayoutGroup." + (e ? std::to_string(int32_t(e->get_type())) : std::string("no event")));
    }
    return static_cast<GUILayoutStack*>(item);
}

// Opens a stack taken from (or added to) the container.
GUILayoutStack* OpenIn(GUILayoutStack* container, GUIStyle* style, ScriptRuntime::Array* constraints, ScriptRuntime::Object* type)
{
    GUILayoutStack* g;
    if (IsMeasureOrConsumed(CurrentGUIEventType()))
    {
        g = GUILayoutUtility::CreateStack(type);
        g->set_style(style ? style : GUIStyle::none());
        if (constraints != nullptr)
            g->ApplyConstraints(constraints);
        // The new stack joins its container before it becomes the top, so items reserved from here
        // on land inside it.
        container->AddItem(g);
    }
    else
    {
        g = AsStackOrRaise(container->NextItem());
        // Several events can read the same tree. Without the rewind, the second one would start
        // where the first stopped handing out children.
        g->RewindCursor();
    }
    GUILayoutStore* current = GUILayoutUtility::Current();
    // The pushed stack and m_Top must change together, since CloseStack derives the new top from
    // what remains on the stack.
    current->m_OpenStacks->Push(g);
    current->m_Top = g;
    return g;
}

// m_Top is null once CloseStack has popped the last entry, root included, so one close too many is
// reported by the next call that needs an open group.
GUILayoutStack* CurrentTopOrRaise()
{
    GUILayoutStack* top = GUILayoutUtility::Current()->m_Top;
    if (top == nullptr)
        ScriptRuntime::ThrowSystemException("InvalidOperationException", "No layout group is open: a group was closed more often than opened.");
    return top;
}
} // namespace

// ---- GUILayoutStore -------------------------------------------------------------

GUILayoutStore* GUILayoutStore::New()
{
    auto* store = NewGUIObject<GUILayoutStore>(kGUIClassLayoutStore);
    store->Constructor();
    return store;
}

// The root is pushed as well as kept in m_Top, so closing the outermost opened group leads back to
// it.
void GUILayoutStore::Constructor()
{
    m_Top = NewStack();
    m_OpenStacks = ObjectStack::New();
    m_FreeAreas = NewStack();
    m_OpenStacks->Push(m_Top);
}

// ---- GUILayoutUtility -----------------------------------------------------------

ScriptRuntime::DictionaryObject* GUILayoutUtility::s_OwnerStores = nullptr;
ScriptRuntime::DictionaryObject* GUILayoutUtility::s_WindowStores = nullptr;
// The working store of the running event. It is an object of its own, separate from those in the
// two maps, and borrows their contents.
GUILayoutStore* GUILayoutUtility::s_CurrentStore = nullptr;
// Handed out while no placed rectangle is available, that is during measure and consumed events.
// Callers must not take it for a real position.
Rect GUILayoutUtility::s_PlaceholderRect = {0, 0, 1, 1};
GUIStyle* GUILayoutUtility::s_GapStyle = nullptr;

GUILayoutStore* GUILayoutUtility::Current()
{
    if (s_CurrentStore == nullptr)
        s_CurrentStore = GUILayoutStore::New();
    return s_CurrentStore;
}

// Copies three references instead of switching to the store itself. OpenIn and CloseStack move
// m_Top in the working store alone, so the selected store's m_Top stays at the root and the next
// event starts there.
GUILayoutStore* GUILayoutUtility::SelectStore(int32_t id, bool window)
{
    ScriptRuntime::DictionaryObject* map = StoreMap(window);
    GUILayoutStore* store;
    if (auto* slot = static_cast<GUILayoutStore**>(ScriptRuntime::DictionaryFind(map, &id)))
    {
        store = *slot;
    }
    else
    {
        store = GUILayoutStore::New();
        ScriptRuntime::DictionaryAdd(map, &id, &store);
    }
    GUILayoutStore* current = Current();
    current->m_Top = store->m_Top;
    current->m_OpenStacks = store->m_OpenStacks;
    current->m_FreeAreas = store->m_FreeAreas;
    return store;
}

void GUILayoutUtility::BeginPass(int32_t ownerID) { BeginStorePass(SelectStore(ownerID, false), nullptr, -1, nullptr); }

// A null style must be replaced here, because BeginStorePass reads null as an owner's pass and
// would not write the window id into the root.
void GUILayoutUtility::BeginWindowPass(int32_t windowID, GUIStyle* style, ScriptRuntime::Array* constraints)
{
    BeginStorePass(SelectStore(windowID, true), style ? style : GUIStyle::none(), windowID, constraints);
}

void GUILayoutUtility::ComputeLayout()
{
    GUILayoutStack* root = CurrentTopOrRaise();
    // A root with id -1 belongs to no window and is laid out against the screen; a window's root
    // is laid out at its own rectangle.
    if (root->m_WindowID == -1)
    {
        const Vector2 screen = ScreenInPoints();
        root->MeasureWidth();
        // The root takes the smaller of the screen and its own maximum: on a screen 960 points
        // wide, a maximum of 400 gives 400 and a maximum of 2000 gives 960. Widths are placed
        // before heights are measured, because the height of wrapping content depends on its
        // width.
        root->PlaceHorizontal(0, Mathf::Min(screen.x, root->m_MaxWidth));
        root->MeasureHeight();
        root->PlaceVertical(0, Mathf::Min(screen.y, root->m_MaxHeight));
    }
    else
    {
        ComputeOne(root);
    }
    ComputeFreeAreas(Current()->m_FreeAreas);
}

// Unlike ComputeLayout, this gives the root the full screen size whatever its maximum is, and does
// not look at the window id.
void GUILayoutUtility::ComputeScreenLayout()
{
    GUILayoutStack* root = CurrentTopOrRaise();
    const Vector2 screen = ScreenInPoints();
    root->MeasureWidth();
    root->PlaceHorizontal(0, screen.x);
    root->MeasureHeight();
    root->PlaceVertical(0, screen.y);
    ComputeFreeAreas(Current()->m_FreeAreas);
}

void GUILayoutUtility::ComputeFreeAreas(GUILayoutStack* container)
{
    for (int32_t i = 0; i < container->Count(); ++i)
    {
        GUILayoutItem* child = container->ItemAt(i);
        ComputeOne(static_cast<GUILayoutStack*>(ScriptRuntime::CastClass(child, GUIClass(kGUIClassLayoutStack))));
    }
    // Indexing does not use the cursor; the rewind is for later events, whose OpenArea calls take
    // the areas from the first one on.
    container->RewindCursor();
}

void GUILayoutUtility::ComputeOne(GUILayoutStack* g)
{
    // The limits are saved before measuring, and m_MaxWidth is read again afterwards as the
    // measured size. With limits of 100 and 300, a measured 450 is cut to 300 and a measured 60 is
    // raised to 100. Heights follow the same scheme once the width is placed.
    const float minW = g->m_MinWidth, maxW = g->m_MaxWidth;
    g->MeasureWidth();
    g->PlaceHorizontal(g->m_Rect.x, Mathf::Clamp(g->m_MaxWidth, minW, maxW));
    const float minH = g->m_MinHeight, maxH = g->m_MaxHeight;
    g->MeasureHeight();
    g->PlaceVertical(g->m_Rect.y, Mathf::Clamp(g->m_MaxHeight, minH, maxH));
}

GUILayoutStack* GUILayoutUtility::CreateStack(ScriptRuntime::Object* type)
{
    ScriptRuntime::Class* klass = type ? ScriptRuntime::ClassFromSystemType(type) : nullptr;
    // A null type leaves klass null and is refused as well; there is no default type.
    if (klass == nullptr || !ScriptRuntime::IsAssignableFrom(GUIClass(kGUIClassLayoutStack), klass))
        ThrowArgument("LayoutGroup: the type of a layout group must be GUILayoutStack or derive from it.");
    return static_cast<GUILayoutStack*>(NewConstructed(klass));
}

GUILayoutStack* GUILayoutUtility::OpenStack(GUIStyle* style, ScriptRuntime::Array* constraints, ScriptRuntime::Object* type)
{
    return OpenIn(CurrentTopOrRaise(), style, constraints, type);
}

// The pop comes first, so the peek sees the enclosing group: with root, A and B open, B is removed
// and A becomes the top.
void GUILayoutUtility::CloseStack()
{
    GUILayoutStore* current = Current();
    current->m_OpenStacks->Pop();
    current->m_Top = current->m_OpenStacks->get_Count() > 0
                         ? static_cast<GUILayoutStack*>(ScriptRuntime::CastClass(current->m_OpenStacks->Peek(), GUIClass(kGUIClassLayoutStack)))
                         : nullptr;
}

// An area hangs in the separate container and not in the open group, so it takes no space there.
// It still goes onto the shared stack of open groups, and CloseStack returns to the group that was
// open before.
GUILayoutStack* GUILayoutUtility::OpenArea(GUIStyle* style, ScriptRuntime::Object* type)
{
    return OpenIn(Current()->m_FreeAreas, style, nullptr, type);
}

Rect GUILayoutUtility::ReserveRect(GUIContent* content, GUIStyle* style) { return ReserveRectCore(content, style, nullptr); }

Rect GUILayoutUtility::ReserveRectConstrained(GUIContent* content, GUIStyle* style, ScriptRuntime::Array* constraints)
{
    return ReserveRectCore(content, style, constraints);
}

// Equal minimum and maximum ask for a fixed size: a width of 80 becomes the limits 80 and 80.
Rect GUILayoutUtility::ReserveRectSized(float width, float height, GUIStyle* style, ScriptRuntime::Array* constraints)
{
    return ReserveRectLimits(width, width, height, height, style, constraints);
}

Rect GUILayoutUtility::ReserveRectCore(GUIContent* content, GUIStyle* style, ScriptRuntime::Array* constraints)
{
    GUIUtility::RequireGUIPass();
    const EventType type = CurrentGUIEventType();
    if (type == EventType_Measure)
    {
        GUILayoutStack* top = CurrentTopOrRaise();
        if (style == nullptr)
            style = GUIStyle::none();
        // The height of such content is unknown until its width is placed, so the item keeps the
        // style and content for later instead of a finished size.
        if (style->get_heightFollowsWidth())
        {
            auto* item = NewGUIObject<GUIWrapItem>(kGUIClassWrapItem);
            item->Constructor(style, content, constraints);
            top->AddItem(item);
        }
        else
        {
            // Zero stays in place when no at-most constraint is given for that direction. If a
            // kind occurs twice, the last one counts.
            Vector2 limits{0, 0};
            for (int32_t i = 0, n = ScriptRuntime::GetArrayLength(constraints); i < n; ++i)
            {
                auto* c = static_cast<GUILayoutConstraint*>(ScriptRuntime::ArrayGetRef(constraints, i));
                if (c != nullptr && c->m_Kind == Constraint_WidthAtMost)
                    limits.x = c->FloatValue();
                else if (c != nullptr && c->m_Kind == Constraint_HeightAtMost)
                    limits.y = c->FloatValue();
            }
            const Vector2 size = style->CalcSizeWithConstraints(content, limits);
            top->AddItem(GUILayoutItem::New(size.x, size.x, size.y, size.y, style, constraints));
        }
        return s_PlaceholderRect;
    }
    if (type == EventType_Consumed)
        return s_PlaceholderRect;
    // Taking the next item moves the group's cursor, so one extra or skipped call would shift the
    // rectangles of the controls after it.
    return CurrentTopOrRaise()->NextItem()->m_Rect;
}

Rect GUILayoutUtility::ReserveRectLimits(float minW, float maxW, float minH, float maxH, GUIStyle* style, ScriptRuntime::Array* constraints)
{
    const EventType type = CurrentGUIEventType();
    if (type == EventType_Measure)
    {
        CurrentTopOrRaise()->AddItem(GUILayoutItem::New(minW, maxW, minH, maxH, style, constraints));
        return s_PlaceholderRect;
    }
    if (type == EventType_Consumed)
        return s_PlaceholderRect;
    return CurrentTopOrRaise()->NextItem()->m_Rect;
}

Rect GUILayoutUtility::LastRect()
{
    if (IsMeasureOrConsumed(CurrentGUIEventType()))
        return s_PlaceholderRect;
    return CurrentTopOrRaise()->LastItemRect();
}

GUIStyle* GUILayoutUtility::get_gapStyle()
{
    if (s_GapStyle == nullptr)
        s_GapStyle = GUIStyle::New();
    // The style is shared, so stretching is switched off on each call and a change made by an
    // earlier user does not carry over.
    s_GapStyle->set_stretchWidth(false);
    return s_GapStyle;
}
} // namespace VororEngine
