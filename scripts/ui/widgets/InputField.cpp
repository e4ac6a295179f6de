#include "scripts/ui/widgets/InputField.h"

#include <memory>
#include <string>

#include "EngineCallWrappers.h"
#include "scripts/ui/eventsystems/EventSystem.h"
#include "scripts/ui/widgets/InputFieldKeyboard.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace VororEngine::UI
{
using EventSystems::IsAlive;

namespace
{
constexpr const char* kNs = "VororEngine.UI";

ScriptRuntime::String* ToScript(const std::u16string& s) { return ScriptRuntime::NewStringUtf16(s.data(), s.size()); }
constexpr int32_t kWrapText = 0;
constexpr int32_t kOverflowText = 1;
} // namespace

// The native side of a field: its session and what the session asks of the engine.
struct InputFieldNative final : SessionHost
{
    InputField* field;
    InputFieldSession session;
    std::unique_ptr<ScriptKeyboardView> keyboard;

    explicit InputFieldNative(InputField* f) : field(f)
    {
        session.host = this;
        session.editor.host.context = this;
        session.editor.host.valueChanged = [](void* c) { static_cast<InputFieldNative*>(c)->RaiseValueChanged(); };
    }

    bool CanStart() const override
    {
        auto* text = static_cast<Text*>(field->m_TextView);
        return IsAlive(text) && IsAlive(text->get_font()) && field->Live() && SelectableCalls::CanInteract(field);
    }
    bool CanReport() const override { return IsAlive(field->m_TextView) && SelectableCalls::CanInteract(field); }
    bool HasEventSystem() const override { return EventSystems::EventSystem::s_Primary != nullptr; }
    void SelectSelf() override
    {
        EventSystems::EventSystem* es = EventSystems::EventSystem::s_Primary;
        auto* self = static_cast<GameObject*>(EngineCall::Component_get_gameObject(field));
        if (es->get_selection() != self)
            es->SetSelection(self);
    }
    bool TouchEditing() const override { return ScriptKeyboardView::Supported(); }
    SoftKeyboardView* OpenKeyboard(const std::u16string& value, bool autocorrect, bool multiLine, bool secure) override
    {
        keyboard = std::make_unique<ScriptKeyboardView>(value, field->m_KeyboardType, autocorrect, multiLine, secure);
        return keyboard->Handle() != nullptr ? keyboard.get() : nullptr;
    }
    void SetCompositionMode(int32_t) override {} // the host's text input follows the keyboard's visibility
    void SetPlaceholderShown(bool shown) override
    {
        if (IsAlive(field->m_PlaceholderGraphic))
            EngineCall::Behaviour_set_enabled(field->m_PlaceholderGraphic, shown);
    }
    void RaiseValueChanged() override
    {
        field->StoreValue();
        field->m_OnValueChanged->Invoke(field->m_Value);
    }
    void RaiseEndEdit(const std::u16string&) override
    {
        field->StoreValue();
        field->m_OnEndEdit->Invoke(field->m_Value);
    }
    void RefreshLabel() override { field->RefreshLabel(); }
    void QueueCaretRebuild() override {}
    void Deselect() override { field->ReceiveDeselect(nullptr); }
    double UnscaledTime() const override { return EngineCall::Time_get_unscaledTime(); }
};

InputFieldTextEvent* InputFieldTextEvent::New()
{
    auto* e = static_cast<InputFieldTextEvent*>(ScriptRuntime::NewObject(UiClass("InputField/InputFieldTextEvent")));
    e->Constructor();
    return e;
}

void InputFieldTextEvent::Constructor()
{
    m_InvokeArray = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Object"), 1);
    Construct();
}

void InputField::Constructor()
{
    m_BlinkFrequency = 0.85f;
    m_AsteriskChar = u'*';
    m_HideMobileInput = false;
    m_Value = ScriptRuntime::NewString("");
    m_OnEndEdit = InputFieldTextEvent::New();
    m_OnValueChanged = InputFieldTextEvent::New();
    m_Native = nullptr;
    Selectable::Constructor();
}

InputFieldSession& InputField::Session()
{
    if (m_Native == nullptr)
        m_Native = new InputFieldNative(this);
    return m_Native->session;
}

void InputField::SyncSettings()
{
    InputFieldSession& s = Session();
    InputSettings& set = s.editor.settings;
    if (set.entryKind != m_EntryKind)
    {
        set.entryKind = m_EntryKind;
        if (m_EntryKind != EntryCustom)
            set.ApplyEntryKind();
    }
    if (m_EntryKind == EntryCustom)
        set.lineMode = m_LineMode;
    set.characterLimit = InputSettings::SanitizedLimit(m_CharacterLimit);
    set.viewOnly = m_ReadOnly;
    s.blinkFrequency = m_BlinkFrequency;
    s.hideMobileInput = m_HideMobileInput;
    s.hasPlaceholder = IsAlive(m_PlaceholderGraphic);
}

void InputField::StoreValue()
{
    const std::u16string& v = Session().editor.value;
    if (m_Value == nullptr || ScriptRuntime::StringView(m_Value) != std::u16string_view(v))
        m_Value = ToScript(v);
}

void InputField::set_text(ScriptRuntime::String* value)
{
    if (value == nullptr)
        return; // a field never holds a null value
    SyncSettings();
    InputFieldSession& s = Session();
    s.AssignAndShow(std::u16string(ScriptRuntime::StringView(value)));
    if (s.keyboard != nullptr && s.keyboard->Text() != s.editor.value)
        s.keyboard->SetText(s.editor.value);
}

void InputField::set_textView(Behaviour* value)
{
    if (PropertySetter::AssignReference(m_TextView, value))
        ApplyOverflowRule();
}

void InputField::ApplyOverflowRule()
{
    if (auto* text = static_cast<Text*>(m_TextView); IsAlive(text))
        text->set_horizontalMode(Session().editor.settings.IsMultiLine() ? kWrapText : kOverflowText);
}

void InputField::set_characterLimit(int32_t value)
{
    m_CharacterLimit = InputSettings::SanitizedLimit(value);
    SyncSettings();
    // The current value is cut to the new limit.
    const std::u16string& current = Session().editor.value;
    if (m_CharacterLimit > 0)
        Session().AssignAndShow(current.substr(0, CutIndex(current, size_t(m_CharacterLimit))));
}

void InputField::set_entryKind(int32_t value)
{
    m_EntryKind = value;
    SyncSettings();
    m_LineMode = Session().editor.settings.lineMode;
}

void InputField::set_lineMode(int32_t value)
{
    m_EntryKind = EntryCustom;
    m_LineMode = value;
    SyncSettings();
}

bool InputField::get_isEditing() { return m_Native != nullptr && m_Native->session.editing; }
bool InputField::get_caretVisible() { return m_Native != nullptr && m_Native->session.caretShown; }
bool InputField::get_activatesOnSelect() { return true; }

void InputField::ActivateEditing()
{
    SyncSettings();
    Session().ActivateEditing();
}

void InputField::ReceiveSelect(UiEvent* e)
{
    Selectable::ReceiveSelect(e);
    if (get_activatesOnSelect())
        ActivateEditing();
}

void InputField::ReceiveDeselect(UiEvent* e)
{
    Session().EndEditing();
    Selectable::ReceiveDeselect(e);
}

void InputField::ReceivePointerClick(UiPointerEvent* e)
{
    if (e->m_MouseButton == EventSystems::ButtonLeft)
        ActivateEditing();
}

void InputField::ReceiveSubmit(UiEvent*)
{
    if (!Live() || !SelectableCalls::CanInteract(this))
        return;
    if (!get_isEditing())
        Session().activatePending = true;
}

void InputField::ApplyVisualState(int32_t state, bool instant)
{
    InputFieldSession& s = Session();
    if (s.focusShown)
        state = StateHighlighted;
    else if (state == StatePressed)
        s.focusShown = true;
    Selectable::ApplyVisualState(state, instant);
}

void InputField::HandleKey(const KeyPress& key)
{
    InputFieldSession& s = Session();
    if (!s.editing || s.keyboard != nullptr)
        return;
    SyncSettings();
    bool cancelled = false;
    const KeyOutcome outcome = s.editor.HandleKey(key, &cancelled);
    if (cancelled)
        s.cancelled = true;
    if (outcome == KeyOutcome::FinishEditing)
    {
        ReceiveDeselect(nullptr);
        return;
    }
    s.ShowCaret();
    RefreshLabel();
}

void InputField::LateUpdate()
{
    SyncSettings();
    InputFieldSession& s = Session();
    s.LateUpdate();
    s.BlinkStep();
}

void InputField::OnEnable()
{
    Selectable::OnEnable();
    if (m_Value == nullptr)
        m_Value = ScriptRuntime::NewString("");
    SyncSettings();
    Session().editor.value = std::u16string(ScriptRuntime::StringView(m_Value));
    RefreshLabel();
}

void InputField::OnDisable()
{
    if (m_Native != nullptr)
    {
        m_Native->session.EndEditing();
        m_Native->keyboard.reset();
    }
    Selectable::OnDisable();
}

void InputField::OnDestroy()
{
    delete m_Native;
    m_Native = nullptr;
}

void InputField::RefreshLabel()
{
    auto* text = static_cast<Text*>(m_TextView);
    if (!IsAlive(text))
        return;
    const std::u16string& value = Session().editor.value;
    const bool hidden = Session().editor.settings.textMode == TextHidden;
    const std::u16string shown = hidden ? std::u16string(value.size(), m_AsteriskChar) : value;
    if (IsAlive(m_PlaceholderGraphic))
        EngineCall::Behaviour_set_enabled(m_PlaceholderGraphic, value.empty());
    text->set_text(ToScript(shown));
}

void DefineInputField(ScriptRuntime::ModuleBuilder& m)
{
    using ScriptRuntime::kFieldPrivate;
    using EventSystems::kGet;
    using EventSystems::kSet;
    constexpr uint32_t kState = kFieldPrivate | ScriptRuntime::kFieldNotSerialized;
    using F = InputField;
    auto field = m.DefineClass<F>(kNs, "InputField");
    field.Parent<Selectable>()
        .Field("m_TextView", &F::m_TextView, "VororEngine.UI.Text", kFieldPrivate)
        .Attribute("VororEngine.SerializeField")
        .Field("m_PlaceholderGraphic", &F::m_PlaceholderGraphic, "VororEngine.UI.Graphic", kFieldPrivate)
        .Attribute("VororEngine.SerializeField")
        .Field("m_EntryKind", &F::m_EntryKind, kFieldPrivate)
        .Attribute("VororEngine.SerializeField")
        .Field("m_KeyboardType", &F::m_KeyboardType, kFieldPrivate)
        .Attribute("VororEngine.SerializeField")
        .Field("m_LineMode", &F::m_LineMode, kFieldPrivate)
        .Attribute("VororEngine.SerializeField")
        .Field("m_CharacterLimit", &F::m_CharacterLimit, kFieldPrivate)
        .Attribute("VororEngine.SerializeField")
        .Field("m_ReadOnly", &F::m_ReadOnly, kFieldPrivate)
        .Attribute("VororEngine.SerializeField")
        .Field("m_HideMobileInput", &F::m_HideMobileInput, kFieldPrivate)
        .Attribute("VororEngine.SerializeField")
        .Field("m_BlinkFrequency", &F::m_BlinkFrequency, kFieldPrivate)
        .Attribute("VororEngine.SerializeField")
        .Field("m_AsteriskChar", &F::m_AsteriskChar, kFieldPrivate)
        .Attribute("VororEngine.SerializeField")
        .Field("m_Value", &F::m_Value, kFieldPrivate)
        .Attribute("VororEngine.SerializeField")
        .Field("m_OnEndEdit", &F::m_OnEndEdit, kFieldPrivate)
        .Attribute("VororEngine.SerializeField")
        .Field("m_OnValueChanged", &F::m_OnValueChanged, kFieldPrivate)
        .Attribute("VororEngine.SerializeField")
        .Field("m_Native", &F::m_Native, "System.IntPtr", kState)
        .Method<&F::Constructor>(".ctor")
        .Method<&F::get_text>("get_text")
        .Method<&F::set_text>("set_text", {"value"})
        .Method<kGet<&F::m_TextView>>("get_textView")
        .Method<&F::set_textView>("set_textView", {"value"}).ParamType(0, "VororEngine.UI.Text")
        .Method<kGet<&F::m_PlaceholderGraphic>>("get_placeholderGraphic")
        .Method<&F::set_placeholderGraphic>("set_placeholderGraphic", {"value"}).ParamType(0, "VororEngine.UI.Graphic")
        .Method<kGet<&F::m_CharacterLimit>>("get_characterLimit")
        .Method<&F::set_characterLimit>("set_characterLimit", {"value"})
        .Method<kGet<&F::m_EntryKind>>("get_entryKind")
        .Method<&F::set_entryKind>("set_entryKind", {"value"})
        .Method<kGet<&F::m_LineMode>>("get_lineMode")
        .Method<&F::set_lineMode>("set_lineMode", {"value"})
        .Method<kGet<&F::m_OnEndEdit>>("get_onEndEdit")
        .Method<kGet<&F::m_OnValueChanged>>("get_onValueChanged")
        .Method<&F::get_isEditing>("get_isEditing")
        .Method<&F::get_activatesOnSelect>("get_activatesOnSelect")
        .Method<&F::ActivateEditing>("ActivateEditing")
        .Method<&F::RefreshLabel>("ForceRefreshLabel")
        .Method<&F::ReceiveSelect>("ReceiveSelect", {"eventData"}).Override()
        .Method<&F::ReceiveDeselect>("ReceiveDeselect", {"eventData"}).Override()
        .Method<&F::ApplyVisualState>("ApplyVisualState", {"state", "instant"}).Override()
        .Method<&F::ReceivePointerClick>("ReceivePointerClick", {"eventData"}).Virtual()
        .Method<&F::ReceiveSubmit>("ReceiveSubmit", {"eventData"}).Virtual()
        .Method<&F::LateUpdate>("LateUpdate")
        .Method<&F::OnEnable>("OnEnable").Override()
        .Method<&F::OnDisable>("OnDisable").Override()
        .Method<&F::OnDestroy>("OnDestroy").Override();
    for (int32_t k : {EventSystems::KindPointerClick, EventSystems::KindSubmit})
        field.Implements((std::string("VororEngine.EventSystems.") + EventSystems::ReceiverInterfaceName(k)).c_str());
    m.DefineClass<InputFieldTextEvent>("", "InputFieldTextEvent")
        .NestedIn(field.Get())
        .Parent("VororEngine.Events.VororEvent`1[System.String]")
        .Attribute("System.SerializableAttribute")
        .Method<&InputFieldTextEvent::Constructor>(".ctor");
}
} // namespace VororEngine::UI
