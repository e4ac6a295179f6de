/*
 * Update counts frames and does one job in each of the first two, skipping a job whose serialised
 * object is null. The other methods wait to be called: DefineClickProbe registers Clicked and
 * Heard by name, which is how a stored click or a message finds them. All results go to the debug
 * log.
 */
#include "tests/Runtime/Scripting/ProbeScripts/ClickProbe.h"

#include <cstdio>
#include <string>

#include "scripts/engine/EngineText.h"
#include "scripts/ui/eventsystems/EventData.h"
#include "scripts/ui/eventsystems/EventSystem.h"
#include "scripts/ui/widgets/Selectable.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace ProbeScripts
{
void ClickProbe::Update()
{
    namespace ES = VororEngine::EventSystems;
    // The count rises before the test, so the first Update sees 1. It then leaves at the check
    // below, and the click waits for the next frame.
    if (++frame == 1 && selectable != nullptr)
        PrintSelectable();
    if (frame != 2 || button == nullptr)
        return;
    ES::UiPointerEvent* click = ES::UiPointerEvent::New(ES::EventSystem::s_Primary);
    click->m_MouseButton = ES::ButtonLeft;
    // Sent straight to the object with no position set, so the button's place on the screen does
    // not matter.
    ES::EventDispatch::Send(button, click, ES::KindPointerClick);
}

void ClickProbe::PrintSelectable()
{
    // Typed as its engine base: data without the UI module still opens this one.
    namespace SR = ScriptRuntime;
    const SR::Image* ui = SR::FindLoadedImage("VororEngine.UI.dll");
    const SR::Class* selectableClass = ui != nullptr ? SR::FindClass(ui, "VororEngine.UI", "Selectable") : nullptr;
    // This check must come before the static_cast below, which verifies nothing itself. A missing
    // UI image or class ends here too.
    if (selectableClass == nullptr || !SR::IsSubclassOf(SR::GetObjectClass(selectable), selectableClass))
        return VororEngine::DebugApi::Log(SR::NewString("ClickProbe button none"));
    const auto* button = static_cast<const VororEngine::UI::Selectable*>(selectable);
    const VororEngine::UI::TransitionColors& colours = button->m_Colors;
    char text[160];
    // %g keeps six significant digits, so a float 0.1 prints as 0.1 and not as 0.100000001.
    std::snprintf(text, sizeof(text), "ClickProbe button normal=%g %g %g %g fade=%g navigation=%d pressed=", double(colours.m_NormalColor.r),
                  double(colours.m_NormalColor.g), double(colours.m_NormalColor.b), double(colours.m_NormalColor.a), double(colours.m_FadeDuration),
                  int(button->m_Navigation.m_Mode));
    const VororEngine::UI::AnimationTriggerNames* triggers = button->m_AnimationTriggers;
    // The trigger name is joined on as a string, so its length is not bound by the 160 characters
    // of text.
    const std::string line = text + (triggers != nullptr ? ScriptRuntime::StringToUtf8(triggers->m_PressedTrigger) : std::string("none"));
    VororEngine::DebugApi::Log(ScriptRuntime::NewString(line.c_str()));
}

void ClickProbe::Clicked(ScriptRuntime::String* text)
{
    const std::string line = "ClickProbe clicked " + ScriptRuntime::StringToUtf8(text);
    VororEngine::DebugApi::Log(ScriptRuntime::NewString(line.c_str()));
}

void ClickProbe::Heard() { VororEngine::DebugApi::Log(ScriptRuntime::NewString("ClickProbe heard")); }

void DefineClickProbe(ScriptRuntime::ModuleBuilder& m)
{
    // PrintSelectable is not registered, as only Update calls it.
    m.DefineClass<ClickProbe>("", "ClickProbe")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("button", &ClickProbe::button)
        .Field("selectable", &ClickProbe::selectable, "VororEngine.ScriptBehaviour")
        .Field("frame", &ClickProbe::frame, ScriptRuntime::kFieldPrivate)
        .Method<&ClickProbe::Update>("Update")
        .Method<&ClickProbe::Clicked>("Clicked", {"text"})
        .Method<&ClickProbe::Heard>("Heard");
}
} // namespace ProbeScripts
