/*
 * Registers a script module whose one component writes its game object's name and text to standard
 * output, where a test run can read them. RegisterTextProbeModule only hands over DefineTextProbe;
 * that function names the two referenced modules and describes the class, so that Update can be
 * called by name.
 */
#include "tests/scripts/app/framework/TextProbe.h"

#include <cstdio>
#include <string>

#include "EngineCallWrappers.h"
#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace
{
struct LabelProbe : VororEngine::ScriptBehaviour
{
    bool printed;

    void Update()
    {
        if (printed) return;
        // Set before the lookup, so each component prints one line however many frames follow.
        printed = true;
        ScriptRuntime::Class* text = ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.UI.dll"), "VororEngine.UI", "Text");
        auto* label = static_cast<VororEngine::UI::Text*>(ScriptRuntime::As(get_gameObject()->GetComponent(VororEngine::TypeOf(text)), text));
        const std::string name = ScriptRuntime::StringToUtf8(EngineCall::Object_get_name(get_gameObject()));
        const std::string shown = label ? ScriptRuntime::StringToUtf8(label->get_text()) : "<no text>";
        std::printf("LabelProbe %s=%s\n", name.c_str(), shown.c_str());
        // Output to a pipe is buffered in blocks; without the flush a waiting reader could miss
        // the line until the process ends.
        std::fflush(stdout);
    }
};

void DefineTextProbe(ScriptRuntime::ModuleBuilder& m)
{
    m.Reference("VororEngine.dll");
    m.Reference("VororEngine.UI.dll");
    m.DefineClass<LabelProbe>("", "LabelProbe")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("printed", &LabelProbe::printed, ScriptRuntime::kFieldNotSerialized)
        .Method<&LabelProbe::Update>("Update");
}
} // namespace

void RegisterTextProbeModule() { ScriptRuntime::RegisterModule("TextProbe.dll", &DefineTextProbe); }
