/*
 * Drives one sign-in inside the running player and tells the outcome through the engine log.
 * Update is a small state machine: it counts frames, presses once both singletons exist, latches
 * the signed-in state and then compares the watched slot's server label with the wanted one. A
 * match logs the slot's facts and quits; a spent frame budget logs how far the run came and quits
 * too. The module function at the end describes the class to the script runtime, so that its
 * fields and the two engine callbacks can be found by name.
 */
#include "tests/scripts/app/services/CloudProbe.h"

#include <chrono>
#include <string>
#include <thread>

#include "EngineCallWrappers.h"
#include "scripts/app/services/AppManager.h"
#include "scripts/app/services/AppServices.h"
#include "scripts/app/services/GameServicesManager.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineText.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace
{
void SayFromCloudProbe(const std::string& text) { VororEngine::DebugApi::Log(ScriptRuntime::NewString(text.c_str())); }

struct CloudProbe : VororEngine::ScriptBehaviour
{
    int32_t slot;                  // the slot whose facts the test looks at
    ScriptRuntime::String* label;  // the label the refreshed list gives it
    int32_t frameBudget;           // frames before the probe gives up
    int32_t frames;
    bool pressed;
    bool signedIn;

    // Keeps the object across scene loads, so the frame count and both flags carry on if the boot
    // scene gives way to another.
    void Awake() { VororEngine::ObjectApi::DontDestroyOnLoad(get_gameObject()); }
    void Update()
    {
        ++frames;
        Kavrim::AppManager* manager = Kavrim::AppManager::get_Instance();
        Kavrim::GameServicesManager* services = Kavrim::GameServicesManager::get_Instance();
        // The press comes in the second Update at the earliest, and waits further while either
        // singleton is still null.
        if (!pressed && frames > 1 && manager && services)
        {
            pressed = true;
            services->ToggleSignIn(nullptr);
        }
        if (manager && !signedIn && manager->IsSignedIn())
        {
            signedIn = true;
            SayFromCloudProbe("CloudProbe signed in");
        }
        const std::string want = ScriptRuntime::StringToUtf8(label);
        Kavrim::AppServices* slots = manager ? manager->get_Services() : nullptr;
        // A label that matches before sign-in does not count, because signedIn must have latched
        // first.
        if (signedIn && slots && ScriptRuntime::StringToUtf8(slots->GetSlotServerLabel(slot)) == want)
        {
            SayFromCloudProbe("CloudProbe slot " + std::to_string(slot) + " label " + want + " time " + std::to_string(slots->GetSlotServerTime(slot)) +
                              " path " + ScriptRuntime::StringToUtf8(slots->GetSlotPath(slot)));
            EngineCall::Application_Quit();
            return;
        }
        // Tested after the match, so a label that arrives in the last budgeted frame still
        // succeeds. A budget of 1 gives up in the first Update, before a press is possible.
        if (frames >= frameBudget)
        {
            SayFromCloudProbe(std::string("CloudProbe gave up: pressed ") + (pressed ? "yes" : "no") + ", game services " +
                              (Kavrim::GameServicesManager::IsAuthenticated() ? "signed in" : "signed out"));
            EngineCall::Application_Quit();
            return;
        }
        // The loopback exchange runs beside the frames; unpaced frames would outrun it.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
};

void DefineCloudProbe(ScriptRuntime::ModuleBuilder& m)
{
    m.Reference("VororEngine.dll");
    m.Reference("KavrimApp.dll");
    m.DefineClass<CloudProbe>("", "CloudProbe")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("slot", &CloudProbe::slot)
        .Field("label", &CloudProbe::label)
        .Field("frameBudget", &CloudProbe::frameBudget)
        .Field("frames", &CloudProbe::frames, ScriptRuntime::kFieldNotSerialized)
        .Field("pressed", &CloudProbe::pressed, ScriptRuntime::kFieldNotSerialized)
        .Field("signedIn", &CloudProbe::signedIn, ScriptRuntime::kFieldNotSerialized)
        .Method<&CloudProbe::Awake>("Awake")
        .Method<&CloudProbe::Update>("Update");
}
} // namespace

void RegisterCloudProbeModule() { ScriptRuntime::RegisterModule("CloudProbe.dll", &DefineCloudProbe); }
