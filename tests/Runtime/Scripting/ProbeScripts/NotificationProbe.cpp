// NotificationProbe (in "ProbeScripts.dll"): from Start, schedules a local
// notification one second ahead with the alert body "Probe alarm"; once the
// engine's received list holds it, prints "NotificationProbe received <body>".
#include <string>

#include "Classes/Voror/Notifications.h"
#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineNotifications.h"
#include "scripts/engine/EngineText.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace ProbeScripts
{
namespace
{
// Start builds and schedules the notification through the script API, while Update polls the
// engine's native received list each frame. The two share no handle to the notification, so Update
// reports whichever entry is newest. Setting `heard` limits the report to one line per instance.
struct NotificationProbe : VororEngine::ScriptBehaviour
{
    bool heard;

    void Start()
    {
        ScriptRuntime::Class* k = ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine.iOS", "LocalNotification");
        auto* n = static_cast<VororEngine::iOS::LocalNotification*>(ScriptRuntime::NewObject(k));
        n->Construct();
        n->set_alertBody(ScriptRuntime::NewString("Probe alarm"));
        // The date is built from UTC: scheduled at 12:00:00 UTC, it fires at 12:00:01 UTC.
        n->set_fireDate(ScriptRuntime::DateTime::get_UtcNow().AddSeconds(1));
        VororEngine::iOS::NotificationServices::ScheduleLocalNotification(n);
        n->Destroy();
        VororEngine::DebugApi::Log(ScriptRuntime::NewString("NotificationProbe scheduled"));
    }

    void Update()
    {
        // The empty check must come before back() below, which needs at least one entry.
        if (heard || ReceivedLocalNotifications().empty())
            return;
        heard = true;
        const char* body = LocalNotification::GetAlertBody(ReceivedLocalNotifications().back());
        // Appending a null char pointer to a std::string is undefined, so a missing body prints as
        // "(none)".
        const std::string text = std::string("NotificationProbe received ") + (body ? body : "(none)");
        VororEngine::DebugApi::Log(ScriptRuntime::NewString(text.c_str()));
    }
};
} // namespace

void DefineNotificationProbe(ScriptRuntime::ModuleBuilder& m)
{
    // `heard` is marked not serialized, so stored data does not supply its value.
    m.DefineClass<NotificationProbe>("", "NotificationProbe")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("heard", &NotificationProbe::heard, ScriptRuntime::kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .Method<&NotificationProbe::Start>("Start")
        .Method<&NotificationProbe::Update>("Update");
}
} // namespace ProbeScripts
