#include "tests/Runtime/Scripting/ProbeScripts/ClickProbe.h"

#include <string>

#include "scripts/engine/EngineText.h"
#include "scripts/ui/eventsystems/EventData.h"
#include "scripts/ui/eventsystems/EventSystem.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace ProbeScripts
{
void ClickProbe::Update()
{
    namespace ES = VororEngine::EventSystems;
    if (++frame != 2 || button == nullptr)
        return;
    ES::UiPointerEvent* click = ES::UiPointerEvent::New(ES::EventSystem::s_Primary);
    click->m_MouseButton = ES::ButtonLeft;
    ES::EventDispatch::Send(button, click, ES::KindPointerClick);
}

void ClickProbe::Clicked(ScriptRuntime::String* text)
{
    const std::string line = "ClickProbe clicked " + ScriptRuntime::StringToUtf8(text);
    VororEngine::DebugApi::Log(ScriptRuntime::NewString(line.c_str()));
}

void DefineClickProbe(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineClass<ClickProbe>("", "ClickProbe")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("button", &ClickProbe::button)
        .Field("frame", &ClickProbe::frame, ScriptRuntime::kFieldPrivate)
        .Method<&ClickProbe::Update>("Update")
        .Method<&ClickProbe::Clicked>("Clicked", {"text"});
}
} // namespace ProbeScripts
