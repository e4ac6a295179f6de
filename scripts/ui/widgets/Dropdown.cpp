/*
 * Runs a dropdown control: it keeps a list of choices and a chosen index, shows the chosen entry
 * in a caption, and opens a temporary list built from a template. Open prepares the template on
 * first use, copies it, fills the copy with one row per choice, fits it to the canvas, and puts an
 * invisible click catcher beneath it. A toggled row reaches OnRowToggled, which sets the index and
 * calls Close; Close fades the list and leaves its destruction to a timed routine. m_OpenList is
 * the shared state that ties these steps together: while it is alive, Open refuses to run.
 * DefineDropdown registers the types with the script runtime, and the methods looked up by name
 * elsewhere depend on the names given there.
 */
#include "scripts/ui/widgets/Dropdown.h"

#include <string>
#include <vector>

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineCameraCanvas.h"
#include "scripts/engine/EngineObjects.h"
#include "scripts/ui/eventsystems/EventSystem.h"
#include "scripts/ui/layout/UILayout.h"
#include "scripts/ui/widgets/DropdownModel.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace VororEngine::UI
{
using EventSystems::IsAlive;

namespace
{
constexpr const char* kNs = "VororEngine.UI";
constexpr const char* kListName = "Dropdown List";
constexpr const char* kCatcherName = "Dropdown Click Catcher";
constexpr float kFadeSeconds = DropdownModel::kFadeSeconds;
// PrepareTemplate gives this order to the template's canvas, so list copies carry it, and the
// click catcher takes one less: 30000 for the list, 29999 for the catcher.
constexpr int32_t kListSortingOrder = 30000;

ScriptRuntime::Class* ChoiceClass() { return UiClass("DropdownChoice"); }
ScriptRuntime::Class* GraphicRaycasterClass()
{
    // Looked up by hand because this class sits in the events namespace, whereas the other UI
    // classes here come from UiClass.
    return ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage(kUiAssembly), kEventsNamespace, "GraphicRaycaster");
}
ScriptRuntime::Object* TypeOf(ScriptRuntime::Class* c) { return TypeOfClass(c); }
ScriptRuntime::Object* EngineType(const char* name) { return TypeOf(EngineClass(name).Get()); }

// The list hands back the address of its slot, not the element, hence the pointer to a pointer.
// The index is not checked here, so callers keep it between 0 and the count minus one.
DropdownChoiceObject* ChoiceAt(ScriptRuntime::ListObject* list, int32_t i)
{
    return *static_cast<DropdownChoiceObject**>(ScriptRuntime::ListElementAddress(list, i));
}

GameObject* OwnerOf(ScriptRuntime::Object* component) { return static_cast<GameObject*>(EngineCall::Component_get_gameObject(component)); }
Transform* TransformOf(ScriptRuntime::Object* component) { return static_cast<Component*>(component)->get_transform(); }
void SetActive(GameObject* go, bool active) { EngineCall::GameObject_SetActive(go, active); }
void SetName(ScriptRuntime::Object* o, const std::u16string& name) { EngineCall::Object_set_name(o, ScriptRuntime::NewStringUtf16(name.data(), name.size())); }

// Binds a script delegate to a method found by name and parameter count on the target's runtime
// class. A null argument class means a method without parameters and a plain VororAction;
// otherwise the delegate is the one-argument action over that class. The name has to match one
// registered in DefineDropdown, such as "Close", "Invoke" or "SetListAlpha", so renaming a method
// there means changing the string at the call too.
ScriptRuntime::DelegateObject* ActionOn(ScriptRuntime::Object* target, const char* method, ScriptRuntime::Class* argument)
{
    const ScriptRuntime::Method* m = ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(target), method, argument ? 1 : 0);
    ScriptRuntime::Class* action = argument ? ActionClass(&argument, 1)
                                            : ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine.Events", "VororAction");
    return ScriptRuntime::NewDelegate(action, target, m);
}

// The enabled state is taken from the sprite read back after the assignment, so a null or
// destroyed sprite switches the image off, and a later live one switches it on again.
void ShowIcon(Image* icon, Sprite* sprite)
{
    icon->set_sprite(sprite);
    EngineCall::Behaviour_set_enabled(icon, ObjectIsAlive(icon->get_sprite()));
}

// A null script string becomes an empty one, so callers need no check of their own.
std::u16string Utf16(ScriptRuntime::String* s) { return s ? std::u16string(ScriptRuntime::StringView(s)) : std::u16string(); }

// The script-side overrides of the creation and destruction slots.
ScriptClassRef s_Class(kUiAssembly, kUiNamespace, "Dropdown");
// Creation and destruction go through these references with CallVirtual instead of calling the C++
// methods directly, so a script subclass that overrides a slot gets its own version run. Name and
// parameter count must agree with the virtual methods registered in DefineDropdown.
ScriptMethodRef s_CreateClickCatcher{s_Class, "CreateClickCatcher", 1};
ScriptMethodRef s_DestroyClickCatcher{s_Class, "DestroyClickCatcher", 1};
ScriptMethodRef s_CreateListObject{s_Class, "CreateListObject", 1};
ScriptMethodRef s_DestroyListObject{s_Class, "DestroyListObject", 1};
ScriptMethodRef s_CreateRow{s_Class, "CreateRow", 1};
ScriptMethodRef s_DestroyRow{s_Class, "DestroyRow", 1};
} // namespace

// One choice without text or icon, shared by the dropdowns and used for the caption when there are
// no choices to show.
DropdownChoiceObject* Dropdown::s_EmptyChoice;

// ---- choices and events ----------------------------------------------------------------------

DropdownChoiceObject* DropdownChoiceObject::New(ScriptRuntime::String* text, Sprite* icon)
{
    // Fills the fields directly without running a script constructor. Either argument may be null:
    // AddTextChoices passes no icon and AddSpriteChoices no text.
    auto* c = static_cast<DropdownChoiceObject*>(ScriptRuntime::NewObject(ChoiceClass()));
    c->m_Text = text;
    c->m_Icon = icon;
    return c;
}

// Dropdown::Constructor calls this straight after NewObject, so that m_Items holds a list before
// choices are added.
void DropdownChoiceList::Constructor() { m_Items = ScriptRuntime::NewList(ChoiceClass()); }

DropdownChangeEvent* DropdownChangeEvent::New()
{
    auto* e = static_cast<DropdownChangeEvent*>(ScriptRuntime::NewObject(UiClass("Dropdown/DropdownChangeEvent")));
    e->Constructor();
    return e;
}

void DropdownChangeEvent::Constructor()
{
    // One slot, matching the single integer argument of the parent event type.
    m_InvokeArray = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Object"), 1);
    Construct();
}

// ---- rows ---------------------------------------------------------------------------------------

void DropdownRow::ReceivePointerEnter(UiPointerEvent*)
{
    // Hovering over a row selects it, so the pointer and the selection agree on the current row.
    // Without a live event system the hover is ignored.
    EventSystems::EventSystem* system = EventSystems::EventSystem::get_primary();
    if (IsAlive(system))
        system->SetSelection(OwnerOf(this), system->get_selectionEventCache());
}

void DropdownRow::ReceiveCancel(UiEvent*)
{
    // The row keeps no link to its dropdown and searches upwards from its own object instead. This
    // works as long as the list hangs somewhere below the dropdown, which depends on where the
    // template is placed, since Open parents the list to the template's parent.
    auto* dropdown = static_cast<Dropdown*>(EngineCall::GameObject_GetComponentInParent(OwnerOf(this), TypeOf(UiClass("Dropdown"))));
    if (IsAlive(dropdown))
        dropdown->Close();
}

// ---- the dropdown ---------------------------------------------------------------------------------

void Dropdown::Constructor()
{
    // The choice list object has to exist from the start, because set_options writes through
    // m_Choices without a null check.
    m_Choices = static_cast<DropdownChoiceList*>(ScriptRuntime::NewObject(UiClass("DropdownChoiceList")));
    m_Choices->Constructor();
    m_OnValueChanged = DropdownChangeEvent::New();
    m_Rows = ScriptRuntime::NewList(UiClass("DropdownRow"));
    // Leaves the template's checks and additions to the first Open.
    m_TemplateReady = false;
    Selectable::Constructor();
    // The first dropdown constructed makes the shared empty choice; later ones find it set and
    // leave it alone.
    if (s_EmptyChoice == nullptr)
        s_EmptyChoice = DropdownChoiceObject::New(nullptr, nullptr);
}

void Dropdown::set_listTemplate(RectTransform* v)
{
    m_ListTemplate = v;
    RefreshCaption();
}

void Dropdown::set_captionLabel(Text* v)
{
    m_CaptionLabel = v;
    RefreshCaption();
}

void Dropdown::set_captionIcon(Image* v)
{
    m_CaptionIcon = v;
    RefreshCaption();
}

void Dropdown::set_rowLabel(Text* v)
{
    m_RowLabel = v;
    RefreshCaption();
}

void Dropdown::set_rowIcon(Image* v)
{
    m_RowIcon = v;
    RefreshCaption();
}

void Dropdown::set_options(ScriptRuntime::ListObject* value)
{
    // The caller's list itself is kept, not a copy, so later edits to it change the choices, but
    // the caption follows only after RefreshCaption. m_ChosenIndex is not adjusted to the new
    // length; RefreshCaption copes with an index out of range.
    m_Choices->m_Items = value;
    RefreshCaption();
}

void Dropdown::set_chosenIndex(int32_t value)
{
    // The model call decides whether the change goes through, from the old index, the requested
    // one, the number of choices and whether the application is playing. Nothing else in this
    // method assigns m_ChosenIndex, so the new value is written inside that call. A false result
    // skips both the caption and the event.
    if (!DropdownModel::ChooseIndex(m_ChosenIndex, value, ScriptRuntime::ListCount(get_options()), EngineCall::Application_get_isPlaying()))
        return;
    // The caption is brought up to date before the event, so a listener that reads it sees the new
    // choice.
    RefreshCaption();
    m_OnValueChanged->Invoke(m_ChosenIndex);
}

void Dropdown::AddChoices(ScriptRuntime::ListObject* choices)
{
    for (int32_t i = 0; i < ScriptRuntime::ListCount(choices); ++i)
    {
        DropdownChoiceObject* c = ChoiceAt(choices, i);
        // The list takes the address of the element to add, hence the local variable. The choice
        // object is shared with the source list, so changing its text later affects both.
        ScriptRuntime::ListAdd(get_options(), &c);
    }
    RefreshCaption();
}

void Dropdown::AddTextChoices(ScriptRuntime::ListObject* texts)
{
    for (int32_t i = 0; i < ScriptRuntime::ListCount(texts); ++i)
    {
        // Each string is wrapped in a new choice without an icon. The caption is refreshed once
        // after the loop, not for each addition.
        DropdownChoiceObject* c = DropdownChoiceObject::New(*static_cast<ScriptRuntime::String**>(ScriptRuntime::ListElementAddress(texts, i)), nullptr);
        ScriptRuntime::ListAdd(get_options(), &c);
    }
    RefreshCaption();
}

void Dropdown::AddSpriteChoices(ScriptRuntime::ListObject* sprites)
{
    for (int32_t i = 0; i < ScriptRuntime::ListCount(sprites); ++i)
    {
        // The counterpart for sprites: a choice with an icon and null text, which RefreshCaption
        // shows as an empty caption.
        DropdownChoiceObject* c = DropdownChoiceObject::New(nullptr, *static_cast<Sprite**>(ScriptRuntime::ListElementAddress(sprites, i)));
        ScriptRuntime::ListAdd(get_options(), &c);
    }
    RefreshCaption();
}

void Dropdown::ClearChoices()
{
    // Empties the list in place and leaves m_ChosenIndex as it is. With a count of 0 the refresh
    // then shows the shared empty choice.
    ScriptRuntime::ListClear(get_options());
    RefreshCaption();
}

// Shows the choice at the chosen index, clamped to the list for display without changing
// m_ChosenIndex. With 3 choices, an index of 5 shows choice 2 and an index of -1 shows choice 0.
// With no choices the shared empty one stands in. Caption label and icon are each optional.
void Dropdown::RefreshCaption()
{
    DropdownChoiceObject* choice = s_EmptyChoice;
    const int32_t count = ScriptRuntime::ListCount(get_options());
    if (count > 0)
        choice = ChoiceAt(get_options(), m_ChosenIndex < 0 ? 0 : (m_ChosenIndex >= count ? count - 1 : m_ChosenIndex));
    if (IsAlive(m_CaptionLabel))
        m_CaptionLabel->set_text(choice && choice->m_Text ? choice->m_Text : ScriptRuntime::NewString(""));
    if (IsAlive(m_CaptionIcon))
        ShowIcon(m_CaptionIcon, choice ? choice->m_Icon : nullptr);
}

void Dropdown::Awake()
{
    Selectable::Awake();
    // The player needs this dropdown as its host before it can run a fade. FadeListFrom makes one
    // in the same way when a fade is asked for before Awake.
    m_FadeTweens = FloatTweenPlayer::New();
    m_FadeTweens->Init(this);
    if (IsAlive(m_CaptionIcon))
        EngineCall::Behaviour_set_enabled(m_CaptionIcon, ObjectIsAlive(m_CaptionIcon->get_sprite()));
    // The template is only a pattern for copies, so it stays hidden until Open or PrepareTemplate
    // switches it on for a moment.
    if (IsAlive(m_ListTemplate))
        SetActive(OwnerOf(m_ListTemplate), false);
}

// Checks that the template can serve as a pattern and adds the components that its copies rely on.
// m_TemplateReady reports the outcome to Open; after a failure it stays false, so the next Open
// checks, and logs, again.
void Dropdown::PrepareTemplate()
{
    m_TemplateReady = false;
    if (!IsAlive(m_ListTemplate))
    {
        LogUiError("The dropdown has no list template.", this);
        return;
    }
    GameObject* templateObject = OwnerOf(m_ListTemplate);
    // Active during the component search below; both the failure path and the success path switch
    // it off again.
    SetActive(templateObject, true);
    auto* toggle = static_cast<Toggle*>(EngineCall::GameObject_GetComponentInChildren(templateObject, TypeOf(UiClass("Toggle")), false));
    m_TemplateReady = true;
    // Stays null without a live toggle. The first test below catches that case, so the later tests
    // can use the transform freely; keep it first. A toggle on the template object itself is
    // refused as well, because the row's parent is the content that Open resizes, and it has to
    // lie within the list.
    Transform* toggleTransform = IsAlive(toggle) ? TransformOf(toggle) : nullptr;
    const char* problem = nullptr;
    if (!IsAlive(toggle) || toggleTransform == m_ListTemplate)
        problem = "The dropdown's list template has no row: a Toggle is needed on a child of the template.";
    else if (AsRect(ParentOf(toggleTransform)) == nullptr)
        problem = "The parent of the dropdown template's row Toggle needs a RectTransform.";
    else if (IsAlive(m_RowLabel) && !TransformOf(m_RowLabel)->IsChildOf(toggleTransform))
        problem = "The dropdown's row label must be on the row Toggle or below it.";
    else if (IsAlive(m_RowIcon) && !TransformOf(m_RowIcon)->IsChildOf(toggleTransform))
        problem = "The dropdown's row icon must be on the row Toggle or below it.";
    // Only the first problem found is reported, so a template with several faults reveals them one
    // at a time.
    if (problem != nullptr)
    {
        LogUiError(problem, m_ListTemplate);
        m_TemplateReady = false;
        SetActive(templateObject, false);
        return;
    }
    // The row component goes onto the toggle's own object, where Open finds it again in the copied
    // list. The links set here are what AddRow and Open read from the copied rows instead of
    // searching for label, icon and toggle.
    auto* row = static_cast<DropdownRow*>(OwnerOf(toggle)->AddComponent(TypeOf(UiClass("DropdownRow"))));
    row->m_Label = m_RowLabel;
    row->m_Icon = m_RowIcon;
    row->m_Toggle = toggle;
    row->m_RowRect = AsRect(toggleTransform);
    auto* canvas = static_cast<Canvas*>(EnsureComponentOf(templateObject, EngineClass("Canvas").Get()));
    // Sorting of its own lifts the list above the canvas it is nested in, whatever its place in
    // the hierarchy.
    canvas->set_overrideSorting(true);
    canvas->set_sortingOrder(kListSortingOrder);
    // The nested canvas gets its own raycaster so that its rows can receive pointer events.
    EnsureComponentOf(templateObject, GraphicRaycasterClass());
    // The fade works on this group's alpha; without one, SetListAlpha does nothing and the list
    // would appear and vanish abruptly.
    EnsureComponentOf(templateObject, EngineClass("CanvasGroup").Get());
    SetActive(templateObject, false);
    m_TemplateReady = true;
}

// Builds and shows the list. The order matters: copy the template, measure the row pattern, create
// the rows, size the content and the list, flip the list into the canvas, place the rows, and
// create the click catcher last.
void Dropdown::Open()
{
    // A list that is still fading out counts as open, so the dropdown cannot be opened again until
    // DestroyListNow has cleared m_OpenList.
    if (!Live() || !SelectableCalls::CanInteract(this) || ObjectIsAlive(m_OpenList))
        return;
    if (!m_TemplateReady)
    {
        PrepareTemplate();
        if (!m_TemplateReady)
            return;
    }
    // The first canvas returned by the search through the parents is used. It supplies the bounds
    // for the flip and becomes the parent of the click catcher.
    Canvas* rootCanvas = nullptr;
    {
        BorrowedList canvases(EngineClass("Canvas").Get());
        GetComponentsInParentOf(this, EngineClass("Canvas").Get(), false, canvases.get());
        if (canvases.Count() > 0)
            rootCanvas = static_cast<Canvas*>(canvases.RefAt(0));
    }
    // Leaves before the template is activated, so there is nothing to undo.
    if (rootCanvas == nullptr)
        return;

    GameObject* templateObject = OwnerOf(m_ListTemplate);
    // The template is active while it is copied. The ways out of Open from here on each switch it
    // off again.
    SetActive(templateObject, true);
    m_OpenList = ScriptRuntime::CallVirtual<GameObject*>(this, s_CreateListObject.Get(), templateObject);
    if (!ObjectIsAlive(m_OpenList))
    {
        // Drops a destroyed or null result from an overridden CreateListObject, leaving the
        // dropdown closed and able to try again.
        m_OpenList = nullptr;
        SetActive(templateObject, false);
        return;
    }
    EngineCall::Object_set_name(m_OpenList, ScriptRuntime::NewString(kListName));
    SetActive(m_OpenList, true);
    auto* listRect = static_cast<RectTransform*>(EngineCall::GameObject_GetComponent(m_OpenList, EngineType("RectTransform")));
    listRect->SetParent(ParentOf(m_ListTemplate), false);

    // The search runs in the copy, not in the template, so measuring, activating and hiding this
    // row leaves the template's own row untouched. The row's parent is the content that holds the
    // new rows.
    auto* rowTemplate = static_cast<DropdownRow*>(EngineCall::GameObject_GetComponentInChildren(m_OpenList, TypeOf(UiClass("DropdownRow")), false));
    RectTransform* rowTemplateRect = IsAlive(rowTemplate) ? rowTemplate->m_RowRect : nullptr;
    RectTransform* contentRect = IsAlive(rowTemplateRect) ? AsRect(ParentOf(rowTemplateRect)) : nullptr;
    if (contentRect == nullptr || !IsAlive(listRect))
    {
        // A list made otherwise than from the prepared template: nothing to fill.
        LogUiError("The dropdown's list has no row to copy.", this);
        // Also resets m_OpenList, without which the next Open would take this unusable list for an
        // open one.
        DestroyListNow();
        SetActive(templateObject, false);
        return;
    }
    SetActive(OwnerOf(rowTemplate), true);

    const Rect c = contentRect->get_rect(), t = rowTemplateRect->get_rect();
    const Vector3 local = rowTemplateRect->get_localPosition();
    RowTemplateGeometry geometry;
    // These are the gaps between the row pattern and the edges of the content, bottom to bottom
    // and top to top. Take a content from -14 to 14 and a row from -10 to 10 at local height 0:
    // offsetMinY is -10 + 14 = 4 and offsetMaxY is 10 - 14 = -4, so the upper gap comes out
    // negative.
    geometry.offsetMinY = t.y - c.y + local.y;
    geometry.offsetMaxY = t.get_yMax() - c.get_yMax() + local.y;
    geometry.rowHeight = t.height;
    geometry.pivotY = rowTemplateRect->get_pivot().y;

    // The plan gives names, toggle states, links and placement; the choices'
    // sprites stay with the script objects.
    std::vector<DropdownChoice> choices;
    const int32_t count = ScriptRuntime::ListCount(get_options());
    for (int32_t i = 0; i < count; ++i)
    {
        // A null choice still adds an entry, because plan.rows is read below with the same index
        // as the choices; skipping one would shift the names of those after it.
        DropdownChoiceObject* choice = ChoiceAt(get_options(), i);
        DropdownChoice d;
        if (choice && choice->m_Text)
            d.text = Utf16(choice->m_Text);
        d.icon = choice ? choice->m_Icon : nullptr;
        choices.push_back(std::move(d));
    }
    const DropdownListPlan plan = DropdownModel::PlanList(choices, m_ChosenIndex, geometry);

    ScriptRuntime::ListClear(m_Rows);
    Toggle* previous = nullptr;
    for (int32_t i = 0; i < count; ++i)
    {
        DropdownRow* row = AddRow(ChoiceAt(get_options(), i), rowTemplateRect, rowTemplate, i, plan.rows[size_t(i)]);
        // An overridden CreateRow may yield no row. That choice is left out, so m_Rows can be
        // shorter than the list of choices.
        if (!ObjectIsAlive(row))
            continue;
        Toggle* toggle = row->m_Toggle;
        // The state is set before the listener is attached. In the reverse order, switching on the
        // chosen row would count as a user's choice and close the list while it is being built.
        toggle->set_isOn(i == m_ChosenIndex);
        // The toggle's event carries just a boolean, so this small object remembers which dropdown
        // and which toggle it belongs to.
        auto* listener = static_cast<DropdownRowListener*>(ScriptRuntime::NewObject(UiClass("DropdownRowListener")));
        listener->m_Owner = this;
        listener->m_Toggle = toggle;
        toggle->onValueChanged->AddListener(ActionOn(listener, "Invoke", ScriptRuntime::FindCorlibClass("System", "Boolean")));
        // Selection starts on the chosen row, so keyboard or gamepad navigation begins there.
        if (toggle->m_IsOn)
            toggle->SelectThis();
        if (IsAlive(previous))
        {
            // Navigation is copied, changed and written back through the setter. The previous
            // row's value is read afresh, which keeps the upward link it got in the pass before:
            // with rows A, B and C, B gets its link to A in the second pass and its link to C in
            // the third. Down and right lead forwards, up and left lead back.
            Navigation a = previous->m_Navigation, b = toggle->m_Navigation;
            a.m_Mode = b.m_Mode = NavigationFixed;
            a.m_SelectOnDown = a.m_SelectOnRight = toggle;
            b.m_SelectOnUp = b.m_SelectOnLeft = previous;
            previous->set_navigation(a);
            toggle->set_navigation(b);
        }
        previous = toggle;
    }

    // Counts the rows really made, not the choices, so that a skipped row leaves no blank space.
    const int32_t rows = ScriptRuntime::ListCount(m_Rows);
    Vector2 contentSize = contentRect->get_sizeDelta();
    // Lower gap, rows, then upper gap, which is subtracted because it is negative. With gaps of 4
    // and -4 and 3 rows of 20, the height is 4 + 60 + 4 = 68.
    contentSize.y = geometry.offsetMinY + geometry.rowHeight * float(rows) - geometry.offsetMaxY;
    contentRect->set_sizeDelta(contentSize);
    // The list shrinks to fit short content but does not grow for long content. A list 150 high
    // around content 68 high loses 82; with content of 200, extra is negative and the height
    // stays.
    const float extra = listRect->get_rect().height - contentRect->get_rect().height;
    if (extra > 0)
    {
        Vector2 listSize = listRect->get_sizeDelta();
        listSize.y -= extra;
        listRect->set_sizeDelta(listSize);
    }

    // Keep the list inside the canvas: flipped on each axis it overruns.
    Vector3 corners[4];
    WorldCorners(listRect, corners);
    auto* canvasRect = static_cast<RectTransform*>(TransformOf(rootCanvas));
    const Rect bounds = canvasRect->get_rect();
    for (int32_t axis = 0; axis < 2; ++axis)
        for (const Vector3& corner : corners)
        {
            // Corners are compared in the canvas's own space, where its rectangle is defined. One
            // that lies exactly on the edge counts as inside.
            const Vector3 p = canvasRect->InverseTransformPoint(corner);
            const float v = axis == 0 ? p.x : p.y;
            const float lo = axis == 0 ? bounds.get_xMin() : bounds.get_yMin(), hi = axis == 0 ? bounds.get_xMax() : bounds.get_yMax();
            if (v < lo || v > hi)
            {
                FlipLayoutOnAxis(listRect, axis, false, false);
                // One flip per axis: a second corner outside would otherwise flip the list
                // straight back. The break ends only the loop over the corners, so the other axis
                // is still tested.
                break;
            }
        }

    for (int32_t k = 0; k < rows; ++k)
    {
        auto* row = *static_cast<DropdownRow**>(ScriptRuntime::ListElementAddress(m_Rows, k));
        RectTransform* r = row->m_RowRect;
        Vector2 lo = r->get_anchorMin(), hi = r->get_anchorMax();
        // Both vertical anchors go to the bottom of the content, so the position below is measured
        // from there. The horizontal anchors keep the pattern's values.
        lo.y = hi.y = 0;
        r->set_anchorMin(lo);
        r->set_anchorMax(hi);
        Vector2 position = r->get_anchoredPosition();
        // Rows are placed from the bottom up with the first on top. With a gap of 4, 3 rows of 20
        // and a pivot of 0.5, row 0 lands at 4 + 40 + 10 = 54, row 1 at 34 and row 2 at 14. The
        // pivot term is needed because the position refers to the pivot, not to the lower edge.
        position.y = geometry.offsetMinY + geometry.rowHeight * float(rows - 1 - k) + geometry.rowHeight * r->get_pivot().y;
        r->set_anchoredPosition(position);
        Vector2 size = r->get_sizeDelta();
        size.y = geometry.rowHeight;
        r->set_sizeDelta(size);
    }

    // The start value is given outright. FadeList would start from the copy's present alpha, and
    // if that were already 1 there would be no fade at all.
    FadeListFrom(kFadeSeconds, 0, 1);
    SetActive(templateObject, false);
    // The pattern row is hidden, not destroyed, so it remains a child of the content. OnRowToggled
    // works out the index from a row's place among those children, so removing the pattern would
    // shift the result.
    SetActive(OwnerOf(rowTemplate), false);
    // Comes after the list is complete, because CreateClickCatcher reads the sorting values from
    // the canvas of m_OpenList.
    m_ClickCatcher = ScriptRuntime::CallVirtual<GameObject*>(this, s_CreateClickCatcher.Get(), rootCanvas);
}

// Makes one row through the overridable slot, puts it beside the row pattern and fills it from the
// choice. Label, icon and toggle are each optional here, and a null choice clears the icon.
DropdownRow* Dropdown::AddRow(DropdownChoiceObject* choice, RectTransform* rowTemplateRect, DropdownRow* rowTemplate, int32_t,
                              const DropdownRowPlan& plan)
{
    auto* row = ScriptRuntime::CallVirtual<DropdownRow*>(this, s_CreateRow.Get(), rowTemplate);
    if (!ObjectIsAlive(row))
        return row;
    row->m_RowRect->SetParent(ParentOf(rowTemplateRect), false);
    SetActive(OwnerOf(row), true);
    SetName(OwnerOf(row), plan.name);
    // Clears the state copied from the pattern; Open then switches on the chosen row, and attaches
    // its listener only after that.
    if (IsAlive(row->m_Toggle))
        row->m_Toggle->set_isOn(false);
    if (IsAlive(row->m_Label))
        row->m_Label->set_text(choice ? choice->m_Text : nullptr);
    if (IsAlive(row->m_Icon))
        ShowIcon(row->m_Icon, choice ? choice->m_Icon : nullptr);
    // Only live rows are recorded. DestroyListNow goes through this list, so a row missing from it
    // would not reach DestroyRow.
    ScriptRuntime::ListAdd(m_Rows, &row);
    return row;
}

// Builds a transparent button over the whole canvas, just below the list, so that a press outside
// the list closes it. It needs m_OpenList to be set and to carry a canvas.
GameObject* Dropdown::CreateClickCatcher(Canvas* rootCanvas)
{
    GameObject* catcher = NewRectObject(kCatcherName);
    auto* rect = static_cast<RectTransform*>(EngineCall::GameObject_GetComponent(catcher, EngineType("RectTransform")));
    rect->SetParent(TransformOf(rootCanvas), false);
    // Anchors at opposite corners with no extra size make the rectangle cover its parent and
    // follow it when it is resized.
    rect->set_anchorMin({0, 0});
    rect->set_anchorMax({1, 1});
    rect->set_sizeDelta({0, 0});
    auto* canvas = static_cast<Canvas*>(catcher->AddComponent(EngineType("Canvas")));
    canvas->set_overrideSorting(true);
    auto* listCanvas = static_cast<Canvas*>(EngineCall::GameObject_GetComponent(m_OpenList, EngineType("Canvas")));
    // Same layer as the list and one step lower: the rows get a press first, and what lies behind
    // the catcher does not get it.
    canvas->set_sortingLayerID(listCanvas->get_sortingLayerID());
    canvas->set_sortingOrder(listCanvas->get_sortingOrder() - 1);
    catcher->AddComponent(TypeOf(GraphicRaycasterClass()));
    catcher->AddComponent(EngineType("CanvasRenderer"));
    auto* image = static_cast<Graphic*>(catcher->AddComponent(TypeOf(UiClass("Image"))));
    // Alpha is 0, so the image cannot be seen, but it still gives the raycaster something to hit
    // and the button something to be pressed on.
    image->set_tint(Color{0, 0, 0, 0});
    auto* button = static_cast<Button*>(catcher->AddComponent(TypeOf(UiClass("Button"))));
    button->m_OnClick->AddListener(ActionOn(this, "Close", nullptr));
    return catcher;
}

void Dropdown::DestroyClickCatcher(GameObject* catcher) { Object::Destroy(catcher, 0); }

GameObject* Dropdown::CreateListObject(GameObject* listTemplate) { return static_cast<GameObject*>(ObjectApi::Instantiate(listTemplate)); }

void Dropdown::DestroyListObject(GameObject* list) { Object::Destroy(list, 0); }

// The component is passed to Instantiate, and the result is the matching component on the copied
// object, so no new search for the row is needed.
DropdownRow* Dropdown::CreateRow(DropdownRow* rowTemplate) { return static_cast<DropdownRow*>(ObjectApi::Instantiate(rowTemplate)); }

void Dropdown::FadeList(float duration, float alpha)
{
    // The fade starts from the present alpha, so closing a list halfway through its fade-in goes
    // on from, say, 0.4 instead of jumping to full first. A list without a group is taken as fully
    // visible.
    auto* group = IsAlive(m_OpenList) ? static_cast<CanvasGroup*>(EngineCall::GameObject_GetComponent(m_OpenList, EngineType("CanvasGroup"))) : nullptr;
    FadeListFrom(duration, IsAlive(group) ? group->get_alpha() : 1.0f, alpha);
}

void Dropdown::FadeListFrom(float duration, float from, float to)
{
    // With equal ends there is nothing to animate, and the alpha is not written either.
    if (to == from)
        return;
    FloatTween tween{};
    tween.set_duration(duration);
    tween.set_fromValue(from);
    tween.set_toValue(to);
    // Unscaled time keeps the fade running while the game is paused, in step with the wait in
    // DestroyListRoutine.
    tween.set_usesUnscaledTime(true);
    tween.AddChangeListener(ActionOn(this, "SetListAlpha", ScriptRuntime::FindCorlibClass("System", "Single")));
    if (m_FadeTweens == nullptr) // not awoken yet
    {
        m_FadeTweens = FloatTweenPlayer::New();
        m_FadeTweens->Init(this);
    }
    m_FadeTweens->StartTween(tween);
}

void Dropdown::SetListAlpha(float alpha)
{
    // A tween step may arrive when the list is already gone, so it is checked on each call.
    if (!ObjectIsAlive(m_OpenList))
        return;
    auto* group = static_cast<CanvasGroup*>(EngineCall::GameObject_GetComponent(m_OpenList, EngineType("CanvasGroup")));
    if (IsAlive(group))
        group->set_alpha(alpha);
}

// Starts the fade and schedules the destruction for the moment the fade ends. It is also the click
// catcher's button action, and it may be called with no list open, in which case it just selects
// the dropdown.
void Dropdown::Close()
{
    if (ObjectIsAlive(m_OpenList))
    {
        FadeList(kFadeSeconds, 0);
        if (Live())
            StartCoroutine(DestroyListAfter(kFadeSeconds));
        else
            DestroyListNow(); // nothing would ever destroy it: the dropdown could never open again
    }
    // The catcher goes at once, not after the fade, so the rest of the interface responds again
    // while the list is still disappearing.
    if (ObjectIsAlive(m_ClickCatcher))
        ScriptRuntime::CallVirtual<void>(this, s_DestroyClickCatcher.Get(), m_ClickCatcher);
    m_ClickCatcher = nullptr;
    // The selection returns from the row to the dropdown itself; otherwise it would stay on an
    // object about to be destroyed.
    SelectThis();
}

// Creates the routine without running any of it; StartCoroutine drives it through MoveNext.
ScriptRuntime::Object* Dropdown::DestroyListAfter(float delay)
{
    auto* routine = static_cast<DestroyListRoutine*>(ScriptRuntime::NewObject(UiClass("Dropdown/DestroyListRoutine")));
    routine->m_Owner = this;
    routine->m_Delay = delay;
    return routine;
}

// Removes the rows first, then the list, each through its overridable slot, so a subclass that
// reuses rows gets them back before their parent goes. A repeated call does no harm: the row list
// is then empty and m_OpenList is null. Clearing that pointer is what allows Open to run again.
void Dropdown::DestroyListNow()
{
    for (int32_t i = 0; i < ScriptRuntime::ListCount(m_Rows); ++i)
        if (auto* row = *static_cast<DropdownRow**>(ScriptRuntime::ListElementAddress(m_Rows, i)); ObjectIsAlive(row))
            ScriptRuntime::CallVirtual<void>(this, s_DestroyRow.Get(), row);
    ScriptRuntime::ListClear(m_Rows);
    if (ObjectIsAlive(m_OpenList))
        ScriptRuntime::CallVirtual<void>(this, s_DestroyListObject.Get(), m_OpenList);
    m_OpenList = nullptr;
}

// State 0 is the first call, 1 the wait and -1 the end. With a delay of 0.1 and frames of 0.04,
// the first three calls bring the elapsed time to 0.04, 0.08 and 0.12 and yield; the fourth
// destroys the list. A delay of 0 destroys it on the first call.
bool DestroyListRoutine::MoveNext()
{
    if (state < 0)
        return false;
    if (state == 0)
    {
        m_Elapsed = 0;
        state = 1;
    }
    // The wait runs on real time: a paused game still closes its lists.
    if (m_Elapsed < m_Delay)
    {
        m_Elapsed += EngineCall::Time_get_unscaledDeltaTime();
        current = nullptr;
        return true;
    }
    // Marked as finished before the list is destroyed, so a further call returns false at the top.
    // The dropdown may have been destroyed during the wait, hence the check on its owner.
    state = -1;
    if (ObjectIsAlive(m_Owner))
        m_Owner->DestroyListNow();
    return false;
}

void Dropdown::OnRowToggled(Toggle* toggle)
{
    // Pressing the row that is already chosen switches it off. It is put back on, and the press
    // still closes the list.
    if (!toggle->m_IsOn)
        toggle->set_isOn(true);
    int32_t index = -1;
    // The index is not stored with the row; it comes from the row's position among its parent's
    // children, which RowIndexOfChild turns into a choice index. A negative result leaves both the
    // choice and the list as they are.
    Transform* own = TransformOf(toggle);
    Transform* parent = ParentOf(own);
    if (parent != nullptr)
        for (int32_t i = 0; i < parent->get_childCount(); ++i)
            if (EventSystems::SameObject(parent->GetChild(i), own))
            {
                index = DropdownModel::RowIndexOfChild(i);
                break;
            }
    if (index < 0)
        return;
    // The choice is made while the list is still open, so listeners to the change run before
    // Close. Choosing the same index again may change nothing, but the list closes all the same.
    set_chosenIndex(index);
    Close();
}

// ---- definitions ------------------------------------------------------------------------------------

void DefineDropdown(ScriptRuntime::ModuleBuilder& m)
{
    using ScriptRuntime::kFieldPrivate;
    using EventSystems::kGet;
    using EventSystems::kSet;
    // For fields that exist only while running, such as the open list and its rows; they are kept
    // out of saved data, unlike those marked with kSerialize.
    constexpr uint32_t kState = kFieldPrivate | ScriptRuntime::kFieldNotSerialized;
    constexpr const char* kSerialize = "VororEngine.SerializeField";
    // Turns event kinds into interface names and declares them on the class, so the kinds listed
    // must match the Receive methods registered for it.
    auto receivers = [](auto& c, std::initializer_list<int32_t> kinds) {
        for (int32_t k : kinds)
            c.Implements((std::string("VororEngine.EventSystems.") + EventSystems::ReceiverInterfaceName(k)).c_str());
    };

    using C = DropdownChoiceObject;
    m.DefineClass<C>(kNs, "DropdownChoice")
        .Attribute("System.SerializableAttribute")
        .Field("m_Text", &C::m_Text, kFieldPrivate).Attribute(kSerialize)
        .Field("m_Icon", &C::m_Icon, "VororEngine.Sprite", kFieldPrivate).Attribute(kSerialize)
        .Method<&C::Constructor>(".ctor")
        .Method<&C::ConstructWithText>(".ctor", {"text"})
        .Method<&C::ConstructWithIcon>(".ctor", {"image"})
        .Method<&C::ConstructWithBoth>(".ctor", {"text", "image"})
        .Method<kGet<&C::m_Text>>("get_text").Method<kSet<&C::m_Text>>("set_text", {"value"})
        .Method<kGet<&C::m_Icon>>("get_image").Method<kSet<&C::m_Icon>>("set_image", {"value"});
    using L = DropdownChoiceList;
    m.DefineClass<L>(kNs, "DropdownChoiceList")
        .Attribute("System.SerializableAttribute")
        .Field("m_Items", &L::m_Items, "System.Collections.Generic.List`1[VororEngine.UI.DropdownChoice]", kFieldPrivate).Attribute(kSerialize)
        .Method<&L::Constructor>(".ctor")
        .Method<&L::ItemsAsObject>("get_options")
        .Method<&L::SetItems>("set_options", {"value"}).ParamType(0, "System.Collections.Generic.List`1[VororEngine.UI.DropdownChoice]");

    using R = DropdownRow;
    auto row = m.DefineClass<R>(kNs, "DropdownRow");
    row.Parent<ScriptBehaviour>()
        .Field("m_Label", &R::m_Label, "VororEngine.UI.Text", kFieldPrivate).Attribute(kSerialize)
        .Field("m_Icon", &R::m_Icon, "VororEngine.UI.Image", kFieldPrivate).Attribute(kSerialize)
        .Field("m_RowRect", &R::m_RowRect, "VororEngine.RectTransform", kFieldPrivate).Attribute(kSerialize)
        .Field("m_Toggle", &R::m_Toggle, "VororEngine.UI.Toggle", kFieldPrivate).Attribute(kSerialize)
        .Method<kGet<&R::m_Label>>("get_text").Method<kSet<&R::m_Label>>("set_text", {"value"})
        .Method<kGet<&R::m_Icon>>("get_image").Method<kSet<&R::m_Icon>>("set_image", {"value"})
        .Method<kGet<&R::m_RowRect>>("get_rectTransform").Method<kSet<&R::m_RowRect>>("set_rectTransform", {"value"})
        .Method<kGet<&R::m_Toggle>>("get_toggle").Method<kSet<&R::m_Toggle>>("set_toggle", {"value"})
        .Method<&R::ReceivePointerEnter>("ReceivePointerEnter", {"eventData"}).Virtual()
        .Method<&R::ReceiveCancel>("ReceiveCancel", {"eventData"}).Virtual();
    receivers(row, {EventSystems::KindPointerEnter, EventSystems::KindCancel});

    using D = Dropdown;
    // Script names may differ from the C++ ones. The three Add methods all become AddChoices, told
    // apart by the ParamType of their list, and FadeListFrom becomes a FadeList with three
    // parameters. The six creation and destruction slots must stay virtual, since the method
    // references at the top call them that way.
    auto dropdown = m.DefineClass<D>(kNs, "Dropdown");
    dropdown.Parent<Selectable>()
        .Field("m_ListTemplate", &D::m_ListTemplate, "VororEngine.RectTransform", kFieldPrivate).Attribute(kSerialize)
        .Field("m_CaptionLabel", &D::m_CaptionLabel, "VororEngine.UI.Text", kFieldPrivate).Attribute(kSerialize)
        .Field("m_CaptionIcon", &D::m_CaptionIcon, "VororEngine.UI.Image", kFieldPrivate).Attribute(kSerialize)
        .Field("m_RowLabel", &D::m_RowLabel, "VororEngine.UI.Text", kFieldPrivate).Attribute(kSerialize)
        .Field("m_RowIcon", &D::m_RowIcon, "VororEngine.UI.Image", kFieldPrivate).Attribute(kSerialize)
        .Field("m_ChosenIndex", &D::m_ChosenIndex, kFieldPrivate).Attribute(kSerialize)
        .Field("m_Choices", &D::m_Choices, kFieldPrivate).Attribute(kSerialize)
        .Field("m_OnValueChanged", &D::m_OnValueChanged, kFieldPrivate).Attribute(kSerialize)
        .Field("m_OpenList", &D::m_OpenList, "VororEngine.GameObject", kState)
        .Field("m_ClickCatcher", &D::m_ClickCatcher, "VororEngine.GameObject", kState)
        .Field("m_Rows", &D::m_Rows, "System.Collections.Generic.List`1[VororEngine.UI.DropdownRow]", kState)
        .Field("m_FadeTweens", &D::m_FadeTweens, "VororEngine.UI.FloatTweenPlayer", kState)
        .Field("m_TemplateReady", &D::m_TemplateReady, kState)
        .StaticField("s_EmptyChoice", &D::s_EmptyChoice, "VororEngine.UI.DropdownChoice", kFieldPrivate)
        .Method<&D::Constructor>(".ctor")
        .Method<kGet<&D::m_ListTemplate>>("get_listTemplate").Method<&D::set_listTemplate>("set_listTemplate", {"value"})
        .Method<kGet<&D::m_CaptionLabel>>("get_captionLabel").Method<&D::set_captionLabel>("set_captionLabel", {"value"})
        .Method<kGet<&D::m_CaptionIcon>>("get_captionIcon").Method<&D::set_captionIcon>("set_captionIcon", {"value"})
        .Method<kGet<&D::m_RowLabel>>("get_rowLabel").Method<&D::set_rowLabel>("set_rowLabel", {"value"})
        .Method<kGet<&D::m_RowIcon>>("get_rowIcon").Method<&D::set_rowIcon>("set_rowIcon", {"value"})
        .Method<&D::OptionsAsObject>("get_options")
        .Method<&D::set_options>("set_options", {"value"}).ParamType(0, "System.Collections.Generic.List`1[VororEngine.UI.DropdownChoice]")
        .Method<kGet<&D::m_OnValueChanged>>("get_onValueChanged").Method<kSet<&D::m_OnValueChanged>>("set_onValueChanged", {"value"})
        .Method<&D::get_chosenIndex>("get_chosenIndex").Method<&D::set_chosenIndex>("set_chosenIndex", {"value"})
        .Method<&D::AddChoices>("AddChoices", {"options"}).ParamType(0, "System.Collections.Generic.List`1[VororEngine.UI.DropdownChoice]")
        .Method<&D::AddTextChoices>("AddChoices", {"options"}).ParamType(0, "System.Collections.Generic.List`1[System.String]")
        .Method<&D::AddSpriteChoices>("AddChoices", {"options"}).ParamType(0, "System.Collections.Generic.List`1[VororEngine.Sprite]")
        .Method<&D::ClearChoices>("ClearChoices")
        .Method<&D::RefreshCaption>("RefreshCaption")
        .Method<&D::Awake>("Awake").Override()
        .Method<&D::ReceivePointerClick>("ReceivePointerClick", {"eventData"}).Virtual()
        .Method<&D::ReceiveSubmit>("ReceiveSubmit", {"eventData"}).Virtual()
        .Method<&D::ReceiveCancel>("ReceiveCancel", {"eventData"}).Virtual()
        .Method<&D::Open>("Open")
        .Method<&D::Close>("Close")
        .Method<&D::CreateClickCatcher>("CreateClickCatcher", {"rootCanvas"}).Virtual()
        .Method<&D::DestroyClickCatcher>("DestroyClickCatcher", {"blocker"}).Virtual()
        .Method<&D::CreateListObject>("CreateListObject", {"template"}).Virtual()
        .Method<&D::DestroyListObject>("DestroyListObject", {"dropdownList"}).Virtual()
        .Method<&D::CreateRow>("CreateRow", {"itemTemplate"}).Virtual()
        .Method<&D::DestroyRow>("DestroyRow", {"item"}).Virtual()
        .Method<&D::FadeList>("FadeList", {"duration", "alpha"})
        .Method<&D::FadeListFrom>("FadeList", {"duration", "start", "end"})
        .Method<&D::SetListAlpha>("SetListAlpha", {"alpha"})
        .Method<&D::OnRowToggled>("OnRowToggled", {"toggle"});
    receivers(dropdown, {EventSystems::KindPointerClick, EventSystems::KindSubmit, EventSystems::KindCancel});
    // Nested in the dropdown class with an empty namespace, which is why it is looked up as
    // "Dropdown/DropdownChangeEvent". The routine below follows the same pattern.
    m.DefineClass<DropdownChangeEvent>("", "DropdownChangeEvent")
        .NestedIn(dropdown.Get())
        .Parent("VororEngine.Events.VororEvent`1[System.Int32]")
        .Attribute("System.SerializableAttribute")
        .Method<&DropdownChangeEvent::Constructor>(".ctor");
    m.DefineClass<DestroyListRoutine>("", "DestroyListRoutine")
        .NestedIn(dropdown.Get())
        .Parent<ScriptRuntime::IteratorObject>()
        .Field("m_Owner", &DestroyListRoutine::m_Owner)
        .Field("m_Delay", &DestroyListRoutine::m_Delay)
        .Field("m_Elapsed", &DestroyListRoutine::m_Elapsed)
        .Method<&DestroyListRoutine::MoveNext>("MoveNext").Override();
    DeclareEnumeratorMethod(dropdown.Get(), "DestroyListAfter");
    dropdown.Method<&D::DestroyListAfter>("DestroyListAfter", {"delay"});
    using W = DropdownRowListener;
    // Open finds "Invoke" by this name with one parameter when it connects a row's toggle.
    m.DefineClass<W>(kNs, "DropdownRowListener")
        .Field("m_Owner", &W::m_Owner, kFieldPrivate)
        .Field("m_Toggle", &W::m_Toggle, kFieldPrivate)
        .Method<&W::Invoke>("Invoke", {"value"});
}
} // namespace VororEngine::UI
