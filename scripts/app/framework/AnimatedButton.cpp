#include "scripts/app/framework/AnimatedButton.h"

#include <iterator>
#include <string>

#include "scripts/app/AppModule.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/engine/EngineAnimator.h"
#include "scripts/ui/eventsystems/EventData.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
ScriptRuntime::Class* s_ButtonEvent = nullptr;
ScriptRuntime::Class* s_Animator = nullptr;
const ScriptRuntime::ClassReference kClasses[] = {
    {kAppAssembly, kAppNamespace, "AnimatedButton/AnimatedButtonEvent", &s_ButtonEvent},
    {"VororEngine.dll", "VororEngine", "Animator", &s_Animator},
};
ScriptRuntime::MethodMetadata s_Metadata{kClasses, std::size(kClasses), nullptr, 0, 0};
} // namespace

void AnimatedButtonEvent::Constructor()
{
    m_InvokeArray = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Object"), 0);
    Construct();
}

void AnimatedButton::Constructor()
{
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    interactable = true;
    onClick = static_cast<AnimatedButtonEvent*>(ScriptRuntime::NewObject(s_ButtonEvent));
    onClick->Constructor();
}

void AnimatedButton::Awake()
{
    UiComponentBase::Awake();
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    animator = static_cast<VororEngine::Animator*>(ScriptRuntime::As(get_gameObject()->GetComponent(VororEngine::TypeOf(s_Animator)), s_Animator));
}

void AnimatedButton::ReceivePointerClick(VororEngine::EventSystems::UiPointerEvent* e)
{
    if (!e) ScriptRuntime::ThrowNullReference();
    if (e->m_MouseButton == VororEngine::EventSystems::ButtonLeft && interactable) Press();
}

void AnimatedButton::Press()
{
    if (!Live()) return;
    // A button without an animator still clicks, only without the press shown.
    if (Alive(animator)) animator->SetTrigger(ScriptRuntime::NewString(kAnimatedButtonTrigger));
    Invoke(ScriptRuntime::NewString(kAnimatedButtonRaise), kAnimatedButtonDelay);
}

void AnimatedButton::RaiseClick()
{
    if (onClick) onClick->Invoke();
}

void DefineAnimatedButton(ScriptRuntime::ModuleBuilder& m)
{
    using B = AnimatedButton;
    auto button = m.DefineClass<B>(kAppNamespace, "AnimatedButton");
    button.Parent<VororEngine::UI::UiComponentBase>()
        .Field("interactable", &B::interactable)
        .Field("onClick", &B::onClick, "AnimatedButton/AnimatedButtonEvent")
        .Field("animator", &B::animator, "VororEngine.Animator", ScriptRuntime::kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .Method<&B::Constructor>(".ctor")
        .Method<&B::Awake>("Awake")
        .Override()
        .Method<&B::get_OnClick>("get_OnClick")
        .Method<&B::set_OnClick>("set_OnClick", {"value"})
        .Method<&B::ReceivePointerClick>("ReceivePointerClick", {"eventData"})
        .Method<&B::Press>("Press")
        .Method<&B::RaiseClick>("RaiseClick")
        .Implements((std::string("VororEngine.EventSystems.") +
                     VororEngine::EventSystems::ReceiverInterfaceName(VororEngine::EventSystems::KindPointerClick))
                        .c_str());
    m.DefineClass<AnimatedButtonEvent>("", "AnimatedButtonEvent")
        .NestedIn(button.Get())
        .Parent("VororEngine.Events.VororEvent")
        .Attribute("System.SerializableAttribute")
        .Method<&AnimatedButtonEvent::Constructor>(".ctor");
}
} // namespace Kavrim
