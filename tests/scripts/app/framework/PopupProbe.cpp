/*
 * Puts a dialog on screen and answers it with no user input, leaving a trace on stdout. The screen
 * class links itself to the scene's spawner and opens the hub, while the probe class counts its
 * own updates and acts on two of them. The answer travels from the dialog's first button through a
 * delegate back into the probe, which prints the string it receives. Both classes become known to
 * the script runtime through the module definition at the end.
 */
#include "tests/scripts/app/framework/PopupProbe.h"

#include <cstdio>
#include <string>

#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/framework/PopupStack.h"
#include "scripts/app/menus/DialogPopups.h"
#include "scripts/engine/EngineComponents.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace
{
struct ProbeScreen : Kavrim::UIManager
{
    void Constructor() { UIManager::Constructor(); }
    Kavrim::UIManager* GetUIManager() { return this; }
    void OnScreenReady() {}
    void ChangeScene(ScriptRuntime::String*) {}
    void OnScreenCommand(ScriptRuntime::String*) {}
    // The scene cannot name an interface: the screen hands itself to the spawner.
    void Start()
    {
        owner = this;
        // The class is looked up by name at run time, starting from this object's own class. The
        // spawner gets its owner before the hub opens, since a spawner without one creates
        // nothing.
        ScriptRuntime::Class* spawnerClass = ScriptRuntime::FindClassByTypeName(ScriptRuntime::GetObjectClass(this), "PopupSpawner");
        auto* spawner = static_cast<Kavrim::PopupSpawner*>(VororEngine::ObjectApi::FindObjectOfTypeGeneric(spawnerClass));
        if (spawner) spawner->owner = this;
        Open(ScriptRuntime::InternString(""));
    }
};

struct DialogProbe : VororEngine::ScriptBehaviour
{
    Kavrim::PopupHost* host;
    int32_t openFrame;
    int32_t answerFrame;
    int32_t frame;
    Kavrim::DialogPopup* dialog;

    void Update()
    {
        // Counting comes before the comparisons, so the first update is frame 1 and an openFrame
        // of 0 is not matched. With openFrame 5 and answerFrame 5 both happen in the same update,
        // because opening runs first; an answerFrame below openFrame finds no dialog and is not
        // retried.
        ++frame;
        if (frame == openFrame)
        {
            ScriptRuntime::Class* self = ScriptRuntime::GetObjectClass(this);
            ScriptRuntime::Class* textClass = ScriptRuntime::FindCorlibClass("System", "String");
            ScriptRuntime::Class* action = ScriptRuntime::GetGenericInstance(ScriptRuntime::FindCorlibClass("System", "Action`1"), &textClass, 1);
            ScriptRuntime::DelegateObject* onFirst = ScriptRuntime::NewDelegate(action, this, ScriptRuntime::FindMethod(self, "Answered", 1));
            auto text = [](const char* s) { return ScriptRuntime::NewString(s); };
            // The exception is printed and then rethrown, so the trace shows why no dialog came
            // while the caller still sees the failure.
            try {
            dialog = host->ShowDialog(text(""), text("Title"), text("Message"), text("Yes"), text("No"), onFirst, nullptr,
                                      true, true, nullptr);
            } catch (const ScriptRuntime::ScriptThrow& e) { std::printf("PopupProbe %s\n", ScriptRuntime::DescribeException(e.exception).c_str()); throw; }
            std::printf("PopupProbe opened %s\n", dialog ? "a dialog" : "nothing");
            std::fflush(stdout);
        }
        if (frame == answerFrame && dialog) dialog->OnFirstButton();
    }
    void Answered(ScriptRuntime::String* data)
    {
        std::printf("PopupProbe answered %s\n", ScriptRuntime::StringToUtf8(data).c_str());
        std::fflush(stdout);
    }
};

void DefinePopupProbe(ScriptRuntime::ModuleBuilder& m)
{
    m.Reference("VororEngine.dll");
    m.Reference("VororEngine.UI.dll");
    m.Reference("KavrimApp.dll");
    m.DefineClass<ProbeScreen>("", "ProbeScreen")
        .Parent("UIManager")
        .Implements("IScreenOwner")
        .Method<&ProbeScreen::Constructor>(".ctor")
        .Method<&ProbeScreen::GetUIManager>("GetUIManager")
        .Method<&ProbeScreen::OnScreenReady>("OnScreenReady")
        .Method<&ProbeScreen::ChangeScene>("ChangeScene", {"scene"})
        .Method<&ProbeScreen::OnScreenCommand>("OnScreenCommand", {"command"})
        .Method<&ProbeScreen::Start>("Start");
    // The runtime finds "Answered" by this registered name and its one parameter, so a rename must
    // be made here and in Update together. The frame count and the dialog are run-time state and
    // stay out of the serialized data.
    m.DefineClass<DialogProbe>("", "DialogProbe")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("host", &DialogProbe::host, "PopupHost")
        .Field("openFrame", &DialogProbe::openFrame)
        .Field("answerFrame", &DialogProbe::answerFrame)
        .Field("frame", &DialogProbe::frame, ScriptRuntime::kFieldNotSerialized)
        .Field("dialog", &DialogProbe::dialog, "DialogPopup", ScriptRuntime::kFieldNotSerialized)
        .Method<&DialogProbe::Update>("Update")
        .Method<&DialogProbe::Answered>("Answered", {"data"});
}
} // namespace

void RegisterPopupProbeModule() { ScriptRuntime::RegisterModule("PopupProbe.dll", &DefinePopupProbe); }
