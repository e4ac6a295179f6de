/*
 * Turns one pointer press into press, hold and release events. PointerDown stores the pointer
 * event in pressedData, Update fires the hold event while that field is set, and PointerUp clears
 * it. The event objects come into being when their getters are first read, so a button without
 * listeners has nothing to fire. The image and label are also found on first use and cached, and
 * the setters do nothing when a part is missing.
 */
#include "scripts/app/framework/HoldButton.h"

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/PoolManager.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/ui/eventsystems/EventData.h"
#include "scripts/ui/widgets/Selectable.h"
#include "scripts/ui/widgets/UIImage.h"
#include "scripts/ui/widgets/UIWidgets.h"

namespace Kavrim
{
namespace
{
using ScriptRuntime::Class;
using VororEngine::EventSystems::UiPointerEvent;

// These stay null until Enter has run, so a function that uses one of them calls Enter first.
Class* s_Event = nullptr;
Class* s_Image = nullptr;
Class* s_Text = nullptr;
const ScriptRuntime::ClassReference kClasses[] = {
    {kAppAssembly, kAppNamespace, "HoldButton/PointerEvent", &s_Event},
    {"VororEngine.UI.dll", "VororEngine.UI", "Image", &s_Image},
    {"VororEngine.UI.dll", "VororEngine.UI", "Text", &s_Text},
};
ScriptRuntime::MethodMetadata s_Metadata{kClasses, std::size(kClasses), nullptr, 0, 0};

void Enter() { ScriptRuntime::InitializeMethodMetadata(s_Metadata); }

// Takes the field by reference, so the new event is stored in the button itself. Later reads
// return that same object and listeners added earlier stay attached.
HoldPointerEvent* Ensure(HoldPointerEvent*& event)
{
    Enter();
    if (!event)
    {
        event = static_cast<HoldPointerEvent*>(ScriptRuntime::NewObject(s_Event));
        event->Constructor();
    }
    return event;
}

// A null event means that no getter has created it yet, so there is nobody to tell.
void Fire(HoldPointerEvent* event, UiPointerEvent* e)
{
    if (event) event->Invoke(e);
}

// Gives null both for a null object and for one without the component, which lets callers pass on
// the result of a failed child search unchecked.
template <class T> T* ComponentOn(VororEngine::GameObject* go, Class* klass)
{
    return go ? static_cast<T*>(ScriptRuntime::As(go->GetComponent(VororEngine::TypeOf(klass)), klass)) : nullptr;
}
} // namespace

void HoldPointerEvent::Constructor()
{
    // One slot is enough, as the event carries a single argument, the pointer event.
    m_InvokeArray = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Object"), 1);
    Construct();
}

HoldPointerEvent* HoldButton::OnPress() { return Ensure(onPress); }
HoldPointerEvent* HoldButton::OnHold() { return Ensure(onHold); }
HoldPointerEvent* HoldButton::OnRelease() { return Ensure(onRelease); }

// SetVisible switches the whole game object, while SetEnabled switches only this component and
// leaves the object active.
void HoldButton::SetVisible(bool visible) { EngineCall::GameObject_SetActive(get_gameObject(), visible); }
void HoldButton::SetEnabled(bool on) { set_enabled(on); }

// Looks on the highlight graphic's object when there is one, otherwise on the button's own object.
// A cached image that has since been destroyed fails the Alive test and is looked up again, and a
// dead one is never returned.
VororEngine::UI::Image* HoldButton::FindImage()
{
    Enter();
    if (!Alive(image))
    {
        VororEngine::GameObject* holder = Alive(m_HighlightGraphic) ? m_HighlightGraphic->get_gameObject() : get_gameObject();
        image = ComponentOn<VororEngine::UI::Image>(holder, s_Image);
    }
    return Alive(image) ? image : nullptr;
}

VororEngine::UI::Text* HoldButton::FindLabel()
{
    Enter();
    if (!Alive(label)) label = ComponentOn<VororEngine::UI::Text>(SceneUtils::FindChild(get_gameObject(), ScriptRuntime::InternString(kHoldButtonLabelName)), s_Text);
    return Alive(label) ? label : nullptr;
}

void HoldButton::SetMarked(bool marked)
{
    // Unmarking passes null, which takes the shared material off both parts again. The shared
    // material is fetched only when marking.
    auto* material = marked ? static_cast<VororEngine::Material*>(static_cast<ScriptRuntime::Object*>(ResourceCache::GetSharedMaterial())) : nullptr;
    if (VororEngine::UI::Image* i = FindImage()) i->set_baseMaterial(material);
    if (VororEngine::UI::Text* t = FindLabel()) t->set_baseMaterial(material);
}

void HoldButton::SetSprite(VororEngine::Object* sprite)
{
    // The static casts check nothing at run time, so the caller must pass a sprite or null.
    if (VororEngine::UI::Image* i = FindImage()) i->set_sprite(static_cast<VororEngine::Sprite*>(static_cast<ScriptRuntime::Object*>(sprite)));
}

void HoldButton::SetLabel(ScriptRuntime::String* text)
{
    if (VororEngine::UI::Text* t = FindLabel()) t->set_text(text);
}

// The hold test comes after the press event on purpose of order: a press listener that reads
// OnHold creates the event in time for this same press. If OnHold is first read later in the
// press, holding starts only with the next one.
void HoldButton::PointerDown(UiPointerEvent* e)
{
    Fire(onPress, e);
    VororEngine::UI::SelectableCalls::ApplyVisualState(this, VororEngine::UI::StatePressed, false);
    if (onHold) pressedData = e;
}

// The hold ends before the release event goes out, so a release listener already finds the button
// in its normal state with no press stored.
void HoldButton::PointerUp(UiPointerEvent* e)
{
    VororEngine::UI::SelectableCalls::ApplyVisualState(this, VororEngine::UI::StateNormal, false);
    pressedData = nullptr;
    Fire(onRelease, e);
}

// Passes on the object saved at pointer down, not a fresh one per frame. The number of calls
// follows the frame rate: half a second at 60 frames per second gives about 30.
void HoldButton::Update()
{
    if (pressedData) Fire(onHold, pressedData);
}

void DefineHoldButton(ScriptRuntime::ModuleBuilder& m)
{
    using H = HoldButton;
    const char* event = "HoldButton/PointerEvent";
    Class* button = m.DefineClass<HoldButton>(kAppNamespace, "HoldButton")
                        .Parent<VororEngine::UI::Button>()
                        .Field("image", &H::image, "VororEngine.UI.Image", ScriptRuntime::kFieldPrivate)
                        .Field("label", &H::label, "VororEngine.UI.Text", ScriptRuntime::kFieldPrivate)
                        .Field("onPress", &H::onPress, event, ScriptRuntime::kFieldPrivate)
                        .Field("onHold", &H::onHold, event, ScriptRuntime::kFieldPrivate)
                        .Field("onRelease", &H::onRelease, event, ScriptRuntime::kFieldPrivate)
                        .Field("pressedData", &H::pressedData, "VororEngine.EventSystems.UiPointerEvent", ScriptRuntime::kFieldPrivate)
                        .Method<&H::Construct>(".ctor")
                        .Method<&H::OnPress>("get_OnPress")
                        .Method<&H::OnHold>("get_OnHold")
                        .Method<&H::OnRelease>("get_OnRelease")
                        .Method<&H::SetVisible>("SetVisible", {"visible"})
                        .Method<&H::SetEnabled>("SetEnabled", {"on"})
                        .Method<&H::SetMarked>("SetMarked", {"marked"})
                        .Method<&H::SetSprite>("SetSprite", {"sprite"})
                        .ParamType(0, "VororEngine.Sprite")
                        .Method<&H::SetLabel>("SetLabel", {"text"})
                        .Method<&H::PointerDown>("ReceivePointerDown", {"eventData"})
                        .Override()
                        .Method<&H::PointerUp>("ReceivePointerUp", {"eventData"})
                        .Override()
                        .Method<&H::Update>("Update")
                        .Get();
    // Nesting needs the finished HoldButton class, so this one is defined second. Its nested name
    // must stay equal to the "HoldButton/PointerEvent" string used by the fields above and by
    // kClasses.
    m.DefineClass<HoldPointerEvent>("", "PointerEvent")
        .NestedIn(button)
        .Parent("VororEngine.Events.VororEvent`1[VororEngine.EventSystems.UiPointerEvent]")
        .Method<&HoldPointerEvent::Constructor>(".ctor");
}
} // namespace Kavrim
