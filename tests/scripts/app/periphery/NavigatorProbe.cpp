/*
 * Prints a report for each scene the walk enters and then asks the navigator for the next move, so
 * one run's output shows the scenes, data and history in order. Awake stores the time and
 * OnNavigationData the string; OnSceneReady reads both, so it has to come last. The walk's
 * position is kept outside the probe object, because every scene has a probe of its own. The
 * wording and order of the printed words are a contract with the sscanf pattern in
 * SceneNavigatorPlayerTests.cpp.
 */
#include "tests/scripts/app/periphery/NavigatorProbe.h"

#include <cstdio>
#include <string>

#include "EngineCallWrappers.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/frontend/SceneNavigator.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineText.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace
{
void SayFromNavigatorProbe(const std::string& text) { VororEngine::DebugApi::Log(ScriptRuntime::NewString(text.c_str())); }

// A null string becomes the word "none", so each label in the report is followed by a value and
// the test's pattern never takes the next label for one.
std::string TextOf(ScriptRuntime::String* s) { return s ? ScriptRuntime::StringToUtf8(s) : std::string("none"); }

// Survives the scene loads: where the walk is.
int32_t g_NavigatorProbeStep = 0;

// Gives null when the assembly is not loaded, the class is not in it or no object of it is found,
// so callers test the result before using it.
ScriptRuntime::Object* FindByName(const char* ns, const char* name, const char* assembly)
{
    const ScriptRuntime::Image* image = ScriptRuntime::FindLoadedImage(assembly);
    ScriptRuntime::Class* k = image ? ScriptRuntime::FindClass(image, ns, name) : nullptr;
    return k ? VororEngine::ObjectApi::FindObjectOfType(VororEngine::TypeOf(k)) : nullptr;
}

struct NavigatorProbe : Kavrim::SceneController
{
    float wokeAt;
    ScriptRuntime::String* data;

    void Awake() { wokeAt = EngineCall::Time_get_time(); }
    void OnNavigationData(ScriptRuntime::String* value) { data = value; }
    void OnSceneReady()
    {
        VororEngine::Scene scene = VororEngine::SceneManagerApi::GetActiveScene();
        std::string line = "NavigatorProbe scene " + TextOf(scene.get_name()) + " data " + TextOf(data);
        auto* system = static_cast<VororEngine::Component*>(FindByName("VororEngine.EventSystems", "EventSystem", "VororEngine.UI.dll"));
        auto* module = static_cast<VororEngine::Component*>(FindByName("VororEngine.EventSystems", "StandaloneInputModule", "VororEngine.UI.dll"));
        line += " system " + (system ? TextOf(EngineCall::Object_get_name(system->get_gameObject())) : std::string("none"));
        line += std::string(" module ") + (module ? (EngineCall::Behaviour_get_enabled(module) ? "on" : "off") : "none");
        // The lookup itself is the check: a hit counts as active. The scene file has this object
        // switched off, so "active" means something switched it on before this line.
        line += std::string(" tagged ") + (EngineCall::GameObject_Find(ScriptRuntime::InternString("Tagged")) ? "active" : "inactive");
        char waited[32];
        // Rounding to two decimals absorbs float error in the summed frame times: a wait of
        // 0.99999 prints as 1.00 and meets the test's lower limit of one second.
        std::snprintf(waited, sizeof waited, " waited %.2f", double(EngineCall::Time_get_time() - wokeAt));
        line += waited;
        SayFromNavigatorProbe(line);

        auto* navigator = static_cast<Kavrim::SceneNavigator*>(FindByName("", "SceneNavigator", "KavrimApp.dll"));
        // This path neither advances the step nor quits, so such a run lasts until the test's
        // frame bound.
        if (!navigator) return SayFromNavigatorProbe("NavigatorProbe no navigator");
        // Printed before the move below, so it shows the history as the scene found it on arrival.
        SayFromNavigatorProbe("NavigatorProbe top " + TextOf(navigator->PeekHistory()));
        // The counter moves on before the navigator is called, so the next scene's probe finds its
        // own step: Boot takes 0 and goes to A, A takes 1 and goes to B with "x", B takes 2 and
        // goes to C.
        switch (g_NavigatorProbeStep++)
        {
        case 0: navigator->ReplaceScene(ScriptRuntime::InternString("A")); break;
        case 1: navigator->LoadScene(ScriptRuntime::InternString("B"), ScriptRuntime::InternString("x")); break;
        case 2: navigator->LoadScene(ScriptRuntime::InternString("C")); break;
        case 3: navigator->GoBack(); break;
        case 4: navigator->ReplaceScene(ScriptRuntime::InternString("C"), ScriptRuntime::InternString("y")); break;
        case 5: navigator->GoBack(); break;
        default:
            navigator->GoBack(); // nothing left: stays
            SayFromNavigatorProbe("NavigatorProbe done, top " + TextOf(navigator->PeekHistory()));
            EngineCall::Application_Quit();
            break;
        }
    }
};

void DefineNavigatorProbe(ScriptRuntime::ModuleBuilder& m)
{
    m.Reference("VororEngine.dll");
    m.Reference("VororEngine.UI.dll");
    m.Reference("KavrimApp.dll");
    m.DefineClass<NavigatorProbe>("", "NavigatorProbe")
        .Parent<Kavrim::SceneController>()
        .Field("wokeAt", &NavigatorProbe::wokeAt, ScriptRuntime::kFieldPrivate)
        .Field("data", &NavigatorProbe::data, ScriptRuntime::kFieldPrivate)
        .Method<&NavigatorProbe::Awake>("Awake")
        .Method<&NavigatorProbe::OnNavigationData>("OnNavigationData", {"data"}).Override()
        .Method<&NavigatorProbe::OnSceneReady>("OnSceneReady").Override();
}
} // namespace

void RegisterNavigatorProbeModule() { ScriptRuntime::RegisterModule("NavigatorProbe.dll", &DefineNavigatorProbe); }
