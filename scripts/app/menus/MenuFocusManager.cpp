#include "scripts/app/menus/MenuFocusManager.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/AudioController.h"
#include "scripts/app/framework/FrameworkSupport.h"
#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/framework/PopupStack.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/platform/StatusPopupManager.h"
#include "scripts/app/platform/VelmoraDebug.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineScenes.h"
#include "scripts/ui/eventsystems/EventSystem.h"
#include "scripts/ui/widgets/InputField.h"
#include "scripts/ui/widgets/ScrollRect.h"
#include "scripts/ui/widgets/Selectable.h"
#include "shims/InputKit/InputKit.h"
#include "shims/JsonKit/JsonKit.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
MenuFocusManager* MenuFocusManager::s_Instance = nullptr;

namespace
{
using ScriptRuntime::Class;
using ScriptRuntime::String;
using VororEngine::GameObject;

Class* s_Button = nullptr;
Class* s_Selectable = nullptr;
Class* s_ScrollRect = nullptr;
Class* s_InputField = nullptr;
Class* s_RectTransform = nullptr;
Class* s_GameObject = nullptr;
Class* s_Canvas = nullptr;
Class* s_FocusManager = nullptr;
constexpr const char* kSceneLoadedAction =
    "VororEngine.Events.VororAction`2[VororEngine.SceneManagement.Scene,VororEngine.SceneManagement.LoadSceneMode]";
const ScriptRuntime::ClassReference kClasses[] = {
    {kAppAssembly, kAppNamespace, "MenuFocusManager", &s_FocusManager},
    {"VororEngine.UI.dll", "VororEngine.UI", "Button", &s_Button},
    {"VororEngine.UI.dll", "VororEngine.UI", "Selectable", &s_Selectable},
    {"VororEngine.UI.dll", "VororEngine.UI", "ScrollRect", &s_ScrollRect},
    {"VororEngine.UI.dll", "VororEngine.UI", "InputField", &s_InputField},
    {"VororEngine.dll", "VororEngine", "RectTransform", &s_RectTransform},
    {"VororEngine.dll", "VororEngine", "GameObject", &s_GameObject},
    {"VororEngine.dll", "VororEngine", "Canvas", &s_Canvas},
};
ScriptRuntime::MethodMetadata s_Metadata{kClasses, std::size(kClasses), nullptr, 0, 0};
void Enter() { ScriptRuntime::InitializeMethodMetadata(s_Metadata); }

VororEngine::Object* TransformObjectOf(GameObject* go) { return static_cast<VororEngine::Object*>(EngineCall::GameObject_get_transform(go)); }
GameObject* GameObjectOfComponent(ScriptRuntime::Object* c) { return static_cast<VororEngine::Component*>(c)->get_gameObject(); }

// The object's active buttons in hierarchy order, itself included.
ScriptRuntime::Array* ActiveButtons(GameObject* go) { return go->GetComponentsInChildren(VororEngine::TypeOf(s_Button), false); }

VororEngine::Transform* TransformOf(GameObject* go) { return static_cast<VororEngine::Transform*>(TransformObjectOf(go)); }

GameObject* ParentOf(GameObject* go)
{
    auto* parent = static_cast<VororEngine::Component*>(static_cast<ScriptRuntime::Object*>(EngineCall::Transform_get_parentInternal(TransformObjectOf(go))));
    return Alive(parent) ? parent->get_gameObject() : nullptr;
}

// A text field that is being typed into.
bool EditingField(GameObject* go)
{
    if (!Alive(go)) return false;
    auto* field = static_cast<VororEngine::UI::InputField*>(ScriptRuntime::As(go->GetComponent(VororEngine::TypeOf(s_InputField)), s_InputField));
    return Alive(field) && field->get_isEditing();
}

// A value's decimal reading; anything else reads as 0 (the first element).
int32_t IndexOf(ScriptRuntime::Object* value)
{
    const std::string text = TextFormOf(value);
    int32_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    return ec == std::errc() && end == text.data() + text.size() ? v : 0;
}

// The selection table's key of a panel: its name; the popup root stands for its scene.
String* TableKeyOf(GameObject* panel)
{
    String* key = EngineCall::Object_get_name(panel);
    return ScriptRuntime::StringToUtf8(key) == kPopupRootName ? VororEngine::SceneManagerApi::GetActiveScene().get_name() : key;
}

bool ControllerDevice()
{
    const std::string& name = InputKit::ActiveDeviceName();
    return name != InputKit::kNullDeviceName && name != InputKit::kTouchDeviceName;
}

// A panel that asks for typing starts in its field, however it was opened:
// its first shown field that takes typing, null when it has none. Selected,
// the field edits, so that what is typed at once goes in.
GameObject* TypingField(GameObject* panel)
{
    ScriptRuntime::Array* fields = panel->GetComponentsInChildren(VororEngine::TypeOf(s_InputField), false);
    const int32_t n = fields ? ScriptRuntime::GetArrayLength(fields) : 0;
    for (int32_t i = 0; i < n; ++i)
    {
        auto* field = static_cast<VororEngine::UI::InputField*>(ScriptRuntime::ArrayAt<ScriptRuntime::Object*>(fields, i));
        if (Alive(field) && field->CanInteract()) return field->get_gameObject();
    }
    return nullptr;
}

// The element becomes the selection once an input device has been used.
void SelectOnDevice(VororEngine::EventSystems::EventSystem* events, GameObject* element)
{
    if (InputKit::ActiveDeviceName() != InputKit::kNullDeviceName) events->SetSelection(element);
}
} // namespace

void MenuFocusManager::Initialize()
{
    VororEngine::ObjectApi::DontDestroyOnLoad(get_gameObject());
    s_Instance = this;
    // The manager outlives the scenes; its canvas follows each one's camera.
    if (!sceneLoadedHandler)
    {
        Enter();
        sceneLoadedHandler = ScriptRuntime::NewDelegate(ScriptRuntime::FindClassByTypeName(s_FocusManager, kSceneLoadedAction), this, ScriptRuntime::FindMethod(s_FocusManager, "OnSceneLoaded", 2));
        VororEngine::SceneManagerApi::add_sceneLoaded(sceneLoadedHandler);
    }
    LoadSelectionTable();
}

void MenuFocusManager::OnSceneLoaded(VororEngine::Scene, int32_t)
{
    if (Alive(this)) BindCanvasCamera();
}

void MenuFocusManager::OnDestroy()
{
    if (!sceneLoadedHandler) return;
    VororEngine::SceneManagerApi::remove_sceneLoaded(sceneLoadedHandler);
    sceneLoadedHandler = nullptr;
}

void MenuFocusManager::LoadSelectionTable()
{
    Enter();
    String* path = ScriptRuntime::InternString(kSelectionTablePath);
    auto* asset = static_cast<VororEngine::Object*>(VororEngine::Resources::Load(path));
    String* text = Alive(asset) ? EngineCall::TextAsset_get_text(asset) : nullptr;
    if (!text || ScriptRuntime::GetStringLength(text) == 0)
    {
        EngineCall::GameObject_SetActive(get_gameObject(), false);
        return;
    }
    JsonKit::Value parsed;
    if (!JsonKit::Parse(ScriptRuntime::StringToUtf8(text), parsed) || parsed.kind != JsonKit::Kind::Object) return;
    selectionTable = ScriptRuntime::NewDictionary(ScriptRuntime::FindCorlibClass("System", "String"), ScriptRuntime::FindCorlibClass("System", "Object"));
    for (const JsonKit::Member& member : parsed.members)
    {
        String* key = ScriptRuntime::NewString(member.name.c_str());
        const std::string form = JsonKit::TextForm(member.value);
        ScriptRuntime::Object* value = ScriptRuntime::NewStringWithLength(form.data(), form.size());
        ScriptRuntime::DictionarySet(selectionTable, &key, &value);
    }
}

void MenuFocusManager::BindCanvasCamera()
{
    Enter();
    auto* canvas = static_cast<VororEngine::Object*>(ScriptRuntime::As(get_gameObject()->GetComponent(VororEngine::TypeOf(s_Canvas)), s_Canvas));
    if (Alive(canvas)) EngineCall::Canvas_set_worldCamera(canvas, EngineCall::Camera_get_main());
}

void MenuFocusManager::SetActivePanel(GameObject* panel)
{
    activePanel = panel;
    RestoreSelection(panel);
}

void MenuFocusManager::RestoreSelection(GameObject* panel)
{
    Enter();
    VororEngine::EventSystems::EventSystem* events = AppEventSystem::s_Current;
    // Typing needs the field in hand whatever the device: a click or a touch
    // that opened the screen is followed by the keyboard too.
    if (GameObject* field = Alive(events) && Alive(panel) ? TypingField(panel) : nullptr)
    {
        events->SetSelection(field);
        events->m_InitialSelection = field;
        return;
    }
    ScriptRuntime::Array* buttons = ActiveButtons(panel);
    String* key = TableKeyOf(panel);
    try
    {
        if (!selectionTable) ScriptRuntime::ThrowNullReference();
        ScriptRuntime::Object** found = static_cast<ScriptRuntime::Object**>(ScriptRuntime::DictionaryFind(selectionTable, &key));
        if (!found)
            ScriptRuntime::ThrowSystemException("KeyNotFoundException",
                                                ("The given key '" + ScriptRuntime::StringToUtf8(key) + "' was not present in the dictionary.").c_str());
        int32_t index = IndexOf(*found);
        if (!events) ScriptRuntime::ThrowNullReference();
        const int32_t count = buttons ? ScriptRuntime::GetArrayLength(buttons) : 0;
        if (index >= 0 && count > 0)
        {
            if (index > count - 1) index = count - 1;
            GameObject* element = GameObjectOfComponent(ScriptRuntime::ArrayAt<ScriptRuntime::Object*>(buttons, index));
            SelectOnDevice(events, element);
            events->m_InitialSelection = element;
        }
        else
        {
            events->SetSelection(nullptr);
            events->m_InitialSelection = nullptr;
        }
    }
    catch (const ScriptRuntime::ScriptThrow& e)
    {
        const std::string line = kFocusWarningPrefix + ScriptRuntime::DescribeException(e.exception);
        VelmoraDebug::Warn(ScriptRuntime::NewStringWithLength(line.data(), line.size()));
    }
}

void MenuFocusManager::ReturnFocus(GameObject* panel, GameObject* element)
{
    SetActivePanel(panel);
    VororEngine::EventSystems::EventSystem* events = AppEventSystem::s_Current;
    if (Alive(events) && Alive(element) && EngineCall::GameObject_get_activeInHierarchy(element)) SelectOnDevice(events, element);
}

void MenuFocusManager::Update()
{
    InputKit::Poll();
    // Between the title and the game no scene takes the pause key: kept for the game.
    StatusPopupManager::WatchPauseWhileLoading();
    KeepSelectionOnPanel();
    TrackSelection();
}

// Once more after every script's update: a selection the input module's
// fallback found behind the panel this frame is taken back before it shows.
void MenuFocusManager::LateUpdate() { KeepSelectionOnPanel(); }

// A selection left on a screen under the panel in front, or hidden with it
// (a popup that built its buttons after it came up, or one the table does
// not name), would take the arrows and Return behind the popup: the focus moves to the panel's
// default, the table's element when it names one, else its first button; a
// panel without buttons keeps no selection.
void MenuFocusManager::KeepSelectionOnPanel()
{
    VororEngine::EventSystems::EventSystem* events = AppEventSystem::s_Current;
    if (!Alive(events) || !Alive(activePanel) || !EngineCall::GameObject_get_activeInHierarchy(activePanel)) return;
    GameObject* current = events->m_Selection;
    // Lost with the popup it was on (closed over this panel), the selection of
    // a person on the keys or a pad goes to the panel's default, as it does
    // when it is left behind the panel; otherwise the input module finds it back.
    if (!Alive(current) && (!ControllerDevice() || OnPanel(lastSelected))) return;
    if (OnPanel(current)) return;
    Enter();
    // An arrow from a control of the panel found its nearest target on the
    // screen under it, whose controls stay selectable behind a popup: the
    // panel's own nearest control that way is taken instead, or the
    // selection stays where it was.
    if (OnPanel(lastSelected))
    {
        GameObject* along = NearestOnPanelToward(lastSelected, current);
        events->SetSelection(along ? along : lastSelected);
        return;
    }
    GameObject* element = TableChoice(activePanel);
    events->m_InitialSelection = element;
    events->SetSelection(element && InputKit::ActiveDeviceName() != InputKit::kNullDeviceName ? element : nullptr);
}

GameObject* MenuFocusManager::TableChoice(GameObject* panel)
{
    Enter();
    if (GameObject* field = TypingField(panel)) return field;
    String* key = TableKeyOf(panel);
    auto** found = selectionTable ? static_cast<ScriptRuntime::Object**>(ScriptRuntime::DictionaryFind(selectionTable, &key)) : nullptr;
    const int32_t wanted = found ? IndexOf(*found) : 0;
    ScriptRuntime::Array* buttons = ActiveButtons(panel);
    const int32_t count = buttons ? ScriptRuntime::GetArrayLength(buttons) : 0;
    if (wanted < 0 || count == 0) return nullptr;
    return GameObjectOfComponent(ScriptRuntime::ArrayAt<ScriptRuntime::Object*>(buttons, std::min(wanted, count - 1)));
}

void MenuFocusManager::FrameChoice(GameObject* panel, GameObject* element)
{
    VororEngine::EventSystems::EventSystem* events = AppEventSystem::s_Current;
    if (!Alive(events) || !Alive(panel)) return;
    activePanel = panel;
    if (!Alive(element)) element = TableChoice(panel);
    if (!element) return;
    events->m_InitialSelection = element;
    events->SetSelection(element);
    // Selected either way, so that a Return meant for what came before
    // answers the choice; the frame marks it only while the keys or a
    // controller are in use, and comes with their first press.
    if (!ControllerDevice()) return;
    MoveHighlight(element);
    framedBeforeInput = true;
}

bool MenuFocusManager::OnPanel(GameObject* go)
{
    return Alive(go) && EngineCall::GameObject_get_activeInHierarchy(go) &&
           EngineCall::Transform_IsChildOf(TransformObjectOf(go), TransformObjectOf(activePanel));
}

GameObject* MenuFocusManager::NearestOnPanelToward(GameObject* from, GameObject* toward)
{
    auto* selectable = static_cast<VororEngine::UI::Selectable*>(ScriptRuntime::As(from->GetComponent(VororEngine::TypeOf(s_Selectable)), s_Selectable));
    if (!selectable) return nullptr;
    // The move's direction, read off where it went: the larger of the two offsets.
    const VororEngine::Vector3 a = TransformOf(from)->get_position(), b = TransformOf(toward)->get_position();
    const float dx = b.x - a.x, dy = b.y - a.y;
    const VororEngine::Vector3 direction = std::abs(dx) > std::abs(dy) ? VororEngine::Vector3{dx > 0 ? 1.0f : -1.0f, 0, 0} : VororEngine::Vector3{0, dy > 0 ? 1.0f : -1.0f, 0};
    VororEngine::UI::Selectable* found = selectable->FindNavigationTargetWithin(direction, TransformOf(activePanel));
    return found ? found->get_gameObject() : nullptr;
}

void MenuFocusManager::TrackSelection()
{
    VororEngine::EventSystems::EventSystem* events = AppEventSystem::s_Current;
    if (events && ControllerDevice())
    {
        GameObject* current = events->m_Selection;
        // A selection destroyed with its popup is no selection.
        if (!Alive(current) || current == lastSelected) return;
        // An app without effect sounds (no audio controller) moves silently;
        // the popup host outlives the scenes as this manager does.
        if (!Alive(host)) host = static_cast<PopupHost*>(VororEngine::ObjectApi::FindObjectOfTypeGeneric(AppClassNamed("PopupHost")));
        if (AudioController* a = FindAudioController(audio); a && Alive(host) && host->get_SoundOn()) a->PlaySound(kSoundButton);
        MoveHighlight(current);
        return;
    }
    // Framed before any press, the offer keeps its frame while it stands; the
    // frame goes with it, and the selection stays what the next panel made it.
    if (framedBeforeInput)
    {
        if (OnPanel(lastSelected)) return;
        framedBeforeInput = false;
        lastSelected = nullptr;
        if (Alive(highlight))
        {
            EngineCall::GameObject_SetActive(highlight, false);
            SetParentOf(highlight, get_gameObject(), false);
        }
        return;
    }
    if (lastSelected) MoveHighlight(nullptr);
}

void MenuFocusManager::MoveHighlight(GameObject* target)
{
    Enter();
    if (!Alive(target)) target = nullptr;
    lastSelected = target;
    if (!Alive(highlight))
        highlight = static_cast<GameObject*>(ScriptRuntime::CastClass(VororEngine::ObjectApi::Instantiate(highlightPrefab), s_GameObject));
    if (!target)
    {
        EngineCall::GameObject_SetActive(highlight, false);
        SetParentOf(highlight, get_gameObject(), false);
        // A field being typed into stays in hand as the mouse or a finger is
        // taken up (mostly to click into it): its edit goes on, the press puts
        // its caret, and nothing typed meanwhile is lost.
        if (auto* events = AppEventSystem::s_Current; events && !EditingField(events->m_Selection)) events->SetSelection(nullptr);
        return;
    }
    EngineCall::GameObject_SetActive(highlight, true);
    if (EngineCall::Input_get_touchCount() == 0 && !EngineCall::Input_GetMouseButton(0)) ScrollIntoView(target);
    SetParentOf(highlight, target, true);
    VororEngine::Object* frame = TransformObjectOf(highlight);
    VororEngine::Object* aim = TransformObjectOf(target);
    VororEngine::Vector2 pivot{0.5f, 0.5f};
    if (ScriptRuntime::As(aim, s_RectTransform)) EngineCall::RectTransform_INTERNAL_get_pivot(aim, &pivot);
    if (ScriptRuntime::As(frame, s_RectTransform))
    {
        VororEngine::Vector2 zero{0, 0}, one{1, 1};
        EngineCall::RectTransform_INTERNAL_set_pivot(frame, &pivot);
        EngineCall::RectTransform_INTERNAL_set_anchorMin(frame, &zero);
        EngineCall::RectTransform_INTERNAL_set_anchorMax(frame, &one);
    }
    VororEngine::Vector3 unit{1, 1, 1};
    EngineCall::Transform_INTERNAL_set_localScale(frame, &unit);
    const std::string name = ScriptRuntime::StringToUtf8(EngineCall::Object_get_name(target));
    const VororEngine::Vector3* offset = name == kFirstSpecialElementName ? &firstNamedOffset : name == kSecondSpecialElementName ? &secondNamedOffset : nullptr;
    if (ScriptRuntime::As(frame, s_RectTransform))
    {
        // Stretched over the target with its pivot, the frame sits on the
        // target's pivot at a zero anchored position. The target's world
        // position is not used: a control just made has not been laid out
        // yet, and its position still reads as its parent's.
        VororEngine::Vector2 at{offset ? offset->x : 0.f, offset ? offset->y : 0.f};
        EngineCall::RectTransform_INTERNAL_set_anchoredPosition(frame, &at);
        VororEngine::Vector2 size{float(highlightMargin), float(highlightMargin)};
        EngineCall::RectTransform_INTERNAL_set_sizeDelta(frame, &size);
    }
    else
    {
        VororEngine::Vector3 position{0, 0, 0};
        EngineCall::Transform_INTERNAL_get_position(aim, &position);
        if (offset) position = {position.x + offset->x, position.y + offset->y, position.z + offset->z};
        EngineCall::Transform_INTERNAL_set_position(frame, &position);
    }
}

void MenuFocusManager::ScrollIntoView(GameObject* element)
{
    Enter();
    GameObject* content = ParentOf(element);
    GameObject* view = content ? ParentOf(content) : nullptr;
    if (!view) return;
    auto* scroll = static_cast<VororEngine::UI::ScrollRect*>(ScriptRuntime::As(view->GetComponent(VororEngine::TypeOf(s_ScrollRect)), s_ScrollRect));
    if (!Alive(scroll)) return;
    if (scroll != cachedScrollView)
    {
        cachedScrollView = scroll;
        cachedListElements = ActiveButtons(content);
    }
    const int32_t n = cachedListElements ? ScriptRuntime::GetArrayLength(cachedListElements) : 0;
    int32_t i = -1;
    for (int32_t k = 0; k < n; ++k)
        if (GameObjectOfComponent(ScriptRuntime::ArrayAt<ScriptRuntime::Object*>(cachedListElements, k)) == element) i = k;
    // An element missing from a list that changed under the same view reads as -1.
    scroll->set_verticalNormalizedPosition(n > 1 ? 1.0f - float(i) / float(n - 1) : 1.0f);
}

void DefineMenuFocusManager(ScriptRuntime::ModuleBuilder& m)
{
    using F = MenuFocusManager;
    using ScriptRuntime::kFieldPrivate;
    m.DefineClass<F>(kAppNamespace, "MenuFocusManager")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("host", &F::host, "PopupHost", kFieldPrivate)
        .Field("audio", &F::audio, "AudioController", kFieldPrivate)
        .Field("highlightPrefab", &F::highlightPrefab)
        .Field("firstNamedOffset", &F::firstNamedOffset)
        .Field("secondNamedOffset", &F::secondNamedOffset)
        .Field("highlight", &F::highlight, kFieldPrivate)
        .Field("highlightMargin", &F::highlightMargin)
        .Field("activePanel", &F::activePanel, kFieldPrivate)
        .Field("lastSelected", &F::lastSelected, kFieldPrivate)
        .Field("framedBeforeInput", &F::framedBeforeInput, kFieldPrivate)
        .Field("selectionTable", &F::selectionTable, "System.Collections.Generic.Dictionary`2[System.String,System.Object]", kFieldPrivate)
        .Field("cachedScrollView", &F::cachedScrollView, "VororEngine.UI.ScrollRect", kFieldPrivate)
        .Field("cachedListElements", &F::cachedListElements, "VororEngine.UI.Button[]", kFieldPrivate)
        .Field("sceneLoadedHandler", &F::sceneLoadedHandler, kSceneLoadedAction, kFieldPrivate)
        .StaticField("instance", &F::s_Instance, kFieldPrivate)
        .Method<&F::get_Instance>("get_Instance")
        .Method<&F::Constructor>(".ctor")
        .Method<&F::get_Host>("get_Host")
        .Method<&F::set_Host>("set_Host", {"value"})
        .Attribute("SceneContainer.InjectAttribute")
        .Method<&F::get_Audio>("get_Audio")
        .Method<&F::set_Audio>("set_Audio", {"value"})
        .Attribute("SceneContainer.InjectAttribute")
        .Method<&F::Initialize>("Awake")
        .Method<&F::LoadSelectionTable>("LoadSelectionTable")
        .Method<&F::BindCanvasCamera>("Start")
        .Method<&F::OnSceneLoaded>("OnSceneLoaded", {"scene", "mode"})
        .ParamType(0, "VororEngine.SceneManagement.Scene")
        .ParamType(1, "VororEngine.SceneManagement.LoadSceneMode")
        .Method<&F::OnDestroy>("OnDestroy")
        .Method<&F::SetActivePanel>("SetActivePanel", {"panel"})
        .Method<&F::RestoreSelection>("RestoreSelection", {"panel"})
        .Method<&F::Update>("Update")
        .Method<&F::LateUpdate>("LateUpdate")
        .Method<&F::TrackSelection>("TrackSelection")
        .Method<&F::MoveHighlight>("MoveHighlight", {"target"})
        .Method<&F::ScrollIntoView>("ScrollIntoView", {"element"});
}
} // namespace Kavrim
