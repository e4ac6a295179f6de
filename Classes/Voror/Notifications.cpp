/*
 * Keeps one process-wide state of received notifications, the registration outcome and the lazily
 * loaded list of scheduled ones, and lets script calls and the host work on it. The controller
 * feeds received notifications in. Scripts fill a record and schedule it, which changes the
 * application object and then rewrites its file. The first use of that object reads the file and
 * sets aside what fell due meanwhile, so reaching for missed notifications has to go through it.
 * User information crosses between script collections and platform values through two
 * depth-limited recursive converters, which raise one common error for what they can't carry.
 */
#include "Classes/Voror/Notifications.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

#include "Classes/VororAppController.h"
#include "Classes/Voror/HostFolders.h"
#include "Classes/Voror/PrivateFiles.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "shims/DesktopBus/DesktopBus.h"
#include "shims/ScriptRuntime/ScriptClassicCollections.h"
#include "shims/ScriptRuntime/ScriptRuntime.h"

using notifications::PlatformLocalNotification;
using notifications::PlatformValue;

// The header's extern declaration must be seen first: a const at namespace scope would otherwise
// have internal linkage and not be visible to other sources.
const char* const kRemoteNotificationsUnavailable = "Remote notifications are not available on this system.";

namespace
{
// Counted in DateTime ticks of 100 ns, ten million to the second. It is the offset between script
// dates and platform dates, and both converters must use the same value.
constexpr int64_t kReferenceDateTicks = 631139040000000000; // 2001-01-01 00:00:00
constexpr const char* kInvalidKeyValue = "Invalid key/value type.";

// The position in this table is the calendar number scripts use, so entries can't be reordered or
// removed without changing the meaning of numbers: 4 is "islamic", 6 is "japanese".
constexpr const char* kCalendarIdentifiers[] = {"gregorian", "buddhist", "chinese", "hebrew", "islamic", "islamic-civil",
                                                "japanese", "roc", "persian", "indian", "iso8601"};
static_assert(sizeof kCalendarIdentifiers / sizeof *kCalendarIdentifiers == 11, "calendar numbers 0 to 10");

// Owns everything the notification calls share. The two lists hold raw pointers that belong to
// this object, and a local record owns its platform notification as well, so dropping one takes
// two deletes.
struct NotificationState
{
    std::vector<LocalNotificationRecord*> local;
    std::vector<RemoteNotificationRecord*> remote;
    std::optional<std::string> deviceToken;
    std::string registrationError;
    // Null until HostNotificationApplication is first called; a null here is what triggers reading
    // the file.
    std::unique_ptr<notifications::LocalNotificationApplication> application;
    // What fell due while nothing ran, found when the list was read.
    std::vector<PlatformLocalNotification> missed;
    // The missing notification service is said once per process.
    bool noServiceSaid = false;

    ~NotificationState() { Clear(); }
    // Returns the state to that of a fresh process without touching the saved file. With the
    // application gone, the next use reads the file again. Pointers handed out earlier through the
    // received lists are dangling afterwards.
    void Clear()
    {
        for (LocalNotificationRecord* r : local)
        {
            // The notification goes first because its pointer is reached through the record.
            delete r->notification;
            delete r;
        }
        for (RemoteNotificationRecord* r : remote)
            delete r;
        local.clear();
        remote.clear();
        deviceToken.reset();
        registrationError.clear();
        application.reset();
        missed.clear();
        noServiceSaid = false;
    }
};

// A function-local static is built at the first call, so no caller depends on the order in which
// sources initialise their globals. Its destructor frees the records at exit.
NotificationState& TheState()
{
    static NotificationState state;
    return state;
}

// The file and line logged are those of this helper, not of its caller, so the message text has to
// say what failed.
void LogError(const std::string& message) { DebugLogMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeError); }

[[noreturn]] void ThrowInvalidKeyValue() { ScriptRuntime::ThrowSystemException("Exception", kInvalidKeyValue); }

const char* OptionalText(const std::optional<std::string>& s) { return s ? s->c_str() : nullptr; }
// Null and empty differ: null removes the text, so the getter gives null again, while "" is stored
// as a present but empty text.
void SetText(std::optional<std::string>& s, const char* text)
{
    if (text)
        s = text;
    else
        s.reset();
}

// Only the first reason reaches the log. Later calls return at once, even with another reason,
// until the state is cleared.
void SayNoService(const std::string& reason)
{
    NotificationState& s = TheState();
    if (s.noServiceSaid)
        return;
    // Set before logging, so the flag already stands should anything reached from the log call
    // come back here.
    s.noServiceSaid = true;
    DebugLogMessage(("Notifications: not allowed, no notification service runs on this desktop (" + reason + "); none will show.").c_str(), 0,
                    __FILE__, __LINE__, kLogModeWarning);
}

// The one place where a null record and a record without a notification are told from a usable
// one. Getters and setters go through it and then need a single null test.
PlatformLocalNotification* Of(const LocalNotificationRecord* r) { return r ? r->notification : nullptr; }

// Fills a new application from the saved file and moves what is already due into the missed list.
// Without a data folder, or when the file can't be loaded, it returns early and nothing counts as
// missed.
void LoadApplication(notifications::LocalNotificationApplication& app)
{
    const std::string path = HostNotificationFilePath();
    if (path.empty())
        return;
    if (!LoadPrivateFile(path, "Notifications", "no notification is scheduled", [&](const std::vector<uint8_t>& bytes, std::string* reason) {
            return app.Parse(bytes.data(), bytes.size(), reason);
        }))
        return;
    NotificationState& s = TheState();
    // This replaces the missed list rather than adding to it, which loses nothing because loading
    // happens only when there is no application yet.
    s.missed = app.TakeDue(notifications::SecondsSinceReferenceDate());
    // Saving at once keeps the same notifications from being found due again at the next start.
    // The save calls HostNotificationApplication, which must already hold this object by now.
    if (!s.missed.empty())
        HostSaveNotifications();
}
} // namespace

// ---- remote payloads and feeding --------------------------------------------------------------------

RemoteNotificationRecord RemoteNotificationRecordFromPayload(const PlatformValue& payload)
{
    // The record's defaults stand for what the payload leaves out: no badge gives 0, and no
    // "show-view" leaves hasAction at 1.
    RemoteNotificationRecord record;
    for (const auto& [key, value] : payload.entries)
    {
        if (key.IsString() && key.text == "aps")
        {
            // An "aps" that isn't a dictionary is dropped whole; it doesn't fall through to the
            // user information.
            if (!value.IsDictionary())
                continue;
            if (const PlatformValue* alert = value.Find("alert"))
            {
                if (alert->IsDictionary())
                {
                    if (const PlatformValue* body = alert->Find("body"); body && body->IsString())
                        record.alertBody = body->text;
                    // Reduced to 0 or 1, so a "show-view" of 5 is stored as 1. It is read only
                    // from an alert dictionary; a plain text alert keeps the default.
                    if (const PlatformValue* showView = alert->Find("show-view"))
                        record.hasAction = showView->AsInteger() != 0 ? 1 : 0;
                }
                else if (alert->IsString())
                    record.alertBody = alert->text;
            }
            if (const PlatformValue* badge = value.Find("badge"))
                record.badge = int32_t(badge->AsInteger());
            if (const PlatformValue* sound = value.Find("sound"); sound && sound->IsString())
                record.soundName = sound->text;
            continue;
        }
        // Created at the first key other than "aps", so a payload with nothing but "aps" leaves
        // userInfo absent and scripts get null instead of an empty table.
        if (!record.userInfo)
            record.userInfo = PlatformValue::NewDictionary();
        record.userInfo->Set(key, value);
    }
    return record;
}

void EngineReceiveLocalNotification(const PlatformLocalNotification& notification)
{
    // The list takes its own copy, so the caller's notification may go away. Both allocations are
    // freed by Clear or ClearLocalNotifications.
    TheState().local.push_back(new LocalNotificationRecord{new PlatformLocalNotification(notification)});
}

void EngineReceiveRemoteNotification(const PlatformValue& payload)
{
    TheState().remote.push_back(new RemoteNotificationRecord(RemoteNotificationRecordFromPayload(payload)));
}

void EngineRegisteredForRemoteNotifications(const std::string& deviceToken) { TheState().deviceToken = deviceToken; }

void EngineFailedToRegisterForRemoteNotifications(const char* localizedDescription)
{
    TheState().registrationError = localizedDescription ? localizedDescription : "unknown error";
}

const std::vector<LocalNotificationRecord*>& ReceivedLocalNotifications() { return TheState().local; }
const std::vector<RemoteNotificationRecord*>& ReceivedRemoteNotifications() { return TheState().remote; }
const std::optional<std::string>& RemoteNotificationsDeviceToken() { return TheState().deviceToken; }
const std::string& RemoteNotificationsRegistrationError() { return TheState().registrationError; }

const char* CalendarIdentifierByIndex(int index)
{
    // The index is tested for being negative before it is used, and the size is cast to int so
    // that the comparison stays signed. Index 10 gives "iso8601", 11 gives null.
    return index >= 0 && index < int(std::size(kCalendarIdentifiers)) ? kCalendarIdentifiers[index] : nullptr;
}

// The comparison is exact and case-sensitive. An unknown identifier can't be told from
// "gregorian", as both give 0.
int CalendarIndexByIdentifier(const std::string& identifier)
{
    for (size_t i = 0; i < std::size(kCalendarIdentifiers); ++i)
        if (identifier == kCalendarIdentifiers[i])
            return int(i);
    return 0;
}

// ---- local notification records ------------------------------------------------------------------

namespace LocalNotification
{
// Overwrites the pointer without freeing what it held, so it is meant for a record that has no
// notification yet.
void InitWrapper(LocalNotificationRecord* record) { record->notification = new PlatformLocalNotification(); }

// Frees the notification but not the record, which stays usable as an empty one. Setting null
// makes a second call harmless and turns later getters and setters into no-ops.
void Destroy(LocalNotificationRecord* record)
{
    delete record->notification;
    record->notification = nullptr;
}

double GetFireDate(const LocalNotificationRecord* r)
{
    const PlatformLocalNotification* n = Of(r);
    // 0.0 stands both for no fire date and for the reference date itself; callers can't tell them
    // apart here.
    return n && n->fireDate ? *n->fireDate : 0.0;
}

void SetFireDate(LocalNotificationRecord* r, double seconds)
{
    if (PlatformLocalNotification* n = Of(r))
        n->fireDate = seconds;
}

const char* GetTimeZone(const LocalNotificationRecord* r) { return Of(r) ? OptionalText(Of(r)->timeZone) : nullptr; }
void SetTimeZone(LocalNotificationRecord* r, const char* name)
{
    if (PlatformLocalNotification* n = Of(r))
        SetText(n->timeZone, name);
}

uint32_t GetRepeatInterval(const LocalNotificationRecord* r) { return Of(r) ? Of(r)->repeatInterval : 0; }
void SetRepeatInterval(LocalNotificationRecord* r, uint32_t unit)
{
    if (PlatformLocalNotification* n = Of(r))
        n->repeatInterval = unit;
}

int32_t GetRepeatCalendar(const LocalNotificationRecord* r)
{
    // The current calendar is the gregorian one.
    const PlatformLocalNotification* n = Of(r);
    return n && n->repeatCalendar ? CalendarIndexByIdentifier(*n->repeatCalendar) : 0;
}

void SetRepeatCalendar(LocalNotificationRecord* r, int32_t index)
{
    PlatformLocalNotification* n = Of(r);
    // A number outside the table leaves the earlier calendar in place; it doesn't clear it. So
    // setting 2 and then 11 still reads back as 2.
    if (const char* identifier = CalendarIdentifierByIndex(index); n && identifier)
        n->repeatCalendar = identifier;
}

const char* GetAlertBody(const LocalNotificationRecord* r) { return Of(r) ? OptionalText(Of(r)->alertBody) : nullptr; }
void SetAlertBody(LocalNotificationRecord* r, const char* text)
{
    if (PlatformLocalNotification* n = Of(r))
        SetText(n->alertBody, text);
}

const char* GetAlertAction(const LocalNotificationRecord* r) { return Of(r) ? OptionalText(Of(r)->alertAction) : nullptr; }
void SetAlertAction(LocalNotificationRecord* r, const char* text)
{
    if (PlatformLocalNotification* n = Of(r))
        SetText(n->alertAction, text);
}

bool GetHasAction(const LocalNotificationRecord* r) { return Of(r) && Of(r)->hasAction; }
void SetHasAction(LocalNotificationRecord* r, bool value)
{
    if (PlatformLocalNotification* n = Of(r))
        n->hasAction = value;
}

const char* GetAlertLaunchImage(const LocalNotificationRecord* r) { return Of(r) ? OptionalText(Of(r)->alertLaunchImage) : nullptr; }
void SetAlertLaunchImage(LocalNotificationRecord* r, const char* name)
{
    if (PlatformLocalNotification* n = Of(r))
        SetText(n->alertLaunchImage, name);
}

int32_t GetApplicationIconBadgeNumber(const LocalNotificationRecord* r) { return Of(r) ? Of(r)->applicationIconBadgeNumber : 0; }
void SetApplicationIconBadgeNumber(LocalNotificationRecord* r, int32_t badge)
{
    if (PlatformLocalNotification* n = Of(r))
        n->applicationIconBadgeNumber = badge < 0 ? 0 : badge;
}

const char* GetSoundName(const LocalNotificationRecord* r) { return Of(r) ? OptionalText(Of(r)->soundName) : nullptr; }
void SetSoundName(LocalNotificationRecord* r, const char* name)
{
    if (PlatformLocalNotification* n = Of(r))
        SetText(n->soundName, name);
}

const char* GetDefaultSoundName() { return notifications::kDefaultSoundName; }

// Converts anew at each call, so a script that changes the returned table doesn't change the
// notification; it has to pass the table to SetUserInfo.
ScriptRuntime::Object* GetUserInfo(const LocalNotificationRecord* r)
{
    const PlatformLocalNotification* n = Of(r);
    return n && n->userInfo ? EngineToScriptValue(*n->userInfo) : nullptr;
}

void SetUserInfo(LocalNotificationRecord* r, ScriptRuntime::Object* dictionary)
{
    PlatformLocalNotification* n = Of(r);
    if (!n)
        return;
    if (!dictionary)
    {
        n->userInfo.reset();
        return;
    }
    // Converted in full before anything is stored, so a value that raises leaves the earlier user
    // information untouched.
    PlatformValue value = ScriptToPlatformValue(dictionary);
    // A script text, number or list converts without error but can't serve as user information, so
    // the kind is tested separately.
    if (!value.IsDictionary())
        ThrowInvalidKeyValue();
    n->userInfo = std::move(value);
}
} // namespace LocalNotification

namespace RemoteNotification
{
// Unlike the local getters, a missing alert body gives "" here; null means only that there is no
// record. The sound name behaves the same way.
const char* GetAlertBody(const RemoteNotificationRecord* r) { return r ? r->alertBody.c_str() : nullptr; }
bool GetHasAction(const RemoteNotificationRecord* r) { return r && r->hasAction != 0; }
int32_t GetApplicationIconBadgeNumber(const RemoteNotificationRecord* r) { return r ? r->badge : 0; }
const char* GetSoundName(const RemoteNotificationRecord* r) { return r ? r->soundName.c_str() : nullptr; }
ScriptRuntime::Object* GetUserInfo(const RemoteNotificationRecord* r)
{
    return r && r->userInfo ? EngineToScriptValue(*r->userInfo) : nullptr;
}

// Empties the record without deleting it. The record must not be null, and its badge and hasAction
// keep their values.
void Destroy(RemoteNotificationRecord* r)
{
    r->userInfo.reset();
    r->alertBody.clear();
    r->soundName.clear();
}
} // namespace RemoteNotification

// ---- the application's side ------------------------------------------------------------------------

namespace NotificationServices
{
void ScheduleLocalNotification(const LocalNotificationRecord* record)
{
    if (const PlatformLocalNotification* n = Of(record))
    {
        // The record stays the script's: later changes to it need another call here before they
        // are saved.
        HostNotificationApplication().Schedule(*n);
        HostSaveNotifications();
    }
}

void CancelAllLocalNotifications()
{
    HostNotificationApplication().CancelAll();
    HostSaveNotifications();
}

// Cancels through the ids of the received notifications, so scheduled ones that share no id with
// them stay scheduled. CancelAllLocalNotifications is the call that drops the whole schedule.
void ClearLocalNotifications()
{
    NotificationState& s = TheState();
    notifications::LocalNotificationApplication& app = HostNotificationApplication();
    app.SetIconBadgeNumber(0);
    while (!s.local.empty())
    {
        LocalNotificationRecord* first = s.local.front();
        // The id must be read before the notification is deleted. A record whose notification was
        // destroyed has no id to cancel and is only removed.
        if (first->notification)
            app.Cancel(first->notification->id);
        delete first->notification;
        delete first;
        s.local.erase(s.local.begin());
    }
    // One save after the loop covers the badge and all cancellations; saving inside it would
    // rewrite the file for each record.
    HostSaveNotifications();
}

// The first parameter, the requested types, is ignored. Remote registration ends within this call,
// so the error is already in place when it returns.
void RegisterForNotifications(int32_t, bool registerRemote)
{
    // The user-notification settings: the desktop allows banners when its
    // notification service runs; a refusal only reaches the log.
    std::string reason;
    if (!desktopbus::GetNotifier().Available(&reason))
        SayNoService(reason);
    if (!registerRemote)
        return;
    NotificationState& s = TheState();
    // The earlier outcome is wiped first, so a token from before can't stand beside the new error.
    s.registrationError.clear();
    s.deviceToken.reset();
    // The controller gets the failure when there is one; without it the error is stored directly,
    // so a reader still finds the outcome.
    if (VororAppController* controller = GetAppController())
        controller->didFailToRegisterForRemoteNotifications(kRemoteNotificationsUnavailable);
    else
        EngineFailedToRegisterForRemoteNotifications(kRemoteNotificationsUnavailable);
}
} // namespace NotificationServices

notifications::LocalNotificationApplication& HostNotificationApplication()
{
    NotificationState& s = TheState();
    if (!s.application)
    {
        // Stored in the state before loading, because loading may save, and saving calls this
        // function again. With the pointer already set, that inner call returns the object instead
        // of starting a second load.
        s.application = std::make_unique<notifications::LocalNotificationApplication>();
        LoadApplication(*s.application);
    }
    return *s.application;
}

std::string HostNotificationFilePath()
{
    const char* folder = HostGetDocumentsFolder();
    return folder ? std::string(folder) + "/local-notifications" : std::string();
}

// Writes the whole list as it stands in memory. A failure is logged and leaves the memory
// unchanged, so the next change tries again with the full list.
bool HostSaveNotifications()
{
    const std::string path = HostNotificationFilePath();
    std::string error = path.empty() ? "no data folder (neither XDG_DATA_HOME nor HOME is set)" : "";
    // The path is tested first, so with no folder nothing is serialised or written and the
    // prepared error text is what gets logged.
    if (path.empty() || !WritePrivateFile(path, HostNotificationApplication().Serialize(), &::write, &error))
    {
        LogError("Notifications: the scheduled notifications were not saved: " + error);
        return false;
    }
    return true;
}

std::vector<PlatformLocalNotification> HostTakeDueNotifications(double now)
{
    std::vector<PlatformLocalNotification> due = HostNotificationApplication().TakeDue(now);
    // Skipping the save when nothing came out keeps a frequent caller from rewriting an unchanged
    // file.
    if (!due.empty())
        HostSaveNotifications();
    return due;
}

std::vector<PlatformLocalNotification> HostTakeMissedNotifications()
{
    // Called for its effect: the first use loads the file and fills the missed list. Without it, a
    // call at launch could find the list still empty.
    HostNotificationApplication();
    // Hands the list over and leaves an empty one, so a second call returns nothing.
    return std::exchange(TheState().missed, {});
}

void HostShowLocalNotification(const PlatformLocalNotification& notification)
{
    // As on the platform, a notification without an alert body shows no banner.
    if (!notification.alertBody || notification.alertBody->empty())
        return;
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    desktopbus::Notice notice;
    notice.appName = settings && !settings->productName.empty() ? std::string(settings->productName.c_str()) : std::string("Voror");
    notice.summary = notice.appName;
    notice.body = *notification.alertBody;
    std::string reason;
    if (!desktopbus::GetNotifier().Show(notice, &reason))
        SayNoService(reason);
}

void HostResetNotifications() { TheState().Clear(); }

// ---- user information: platform values and script collections ------------------------------------

namespace
{
// The class library's classes the conversions meet, looked up once per domain.
struct CorlibKinds
{
    uint32_t generation = 0;
    ScriptRuntime::Class *string, *boolean, *byte, *int32, *int64, *single, *real, *dateTime, *hashtable, *arrayList, *dictionary, *list;

    static const CorlibKinds& Get()
    {
        static CorlibKinds k;
        const uint32_t generation = ScriptRuntime::GetDomainGeneration();
        // The generation changes when the domain does, which forces a new lookup. The null test
        // covers the first call, when the generation could still equal the initial 0.
        if (k.generation != generation || !k.string)
        {
            auto find = [](const char* ns, const char* name) { return ScriptRuntime::FindCorlibClass(ns, name); };
            k.string = find("System", "String");
            k.boolean = find("System", "Boolean");
            k.byte = find("System", "Byte");
            k.int32 = find("System", "Int32");
            k.int64 = find("System", "Int64");
            k.single = find("System", "Single");
            k.real = find("System", "Double");
            k.dateTime = find("System", "DateTime");
            k.hashtable = find("System.Collections", "Hashtable");
            k.arrayList = find("System.Collections", "ArrayList");
            k.dictionary = find("System.Collections", "IDictionary");
            k.list = find("System.Collections", "IList");
            k.generation = generation;
        }
        return k;
    }
};

template<class T> ScriptRuntime::Object* BoxAs(ScriptRuntime::Class* k, T value) { return ScriptRuntime::Box(k, &value); }

// Builds script objects from the top down, with depth counting the levels already entered. The
// limit stops runaway nesting before it can exhaust the stack.
ScriptRuntime::Object* ToScript(const PlatformValue& v, int depth)
{
    if (depth > notifications::kMaxValueDepth)
        ThrowInvalidKeyValue();
    switch (v.kind)
    {
    case PlatformValue::Kind::Dictionary:
    {
        ScriptRuntime::HashtableObject* table = ScriptRuntime::NewHashtable();
        table->Construct();
        for (const auto& [key, value] : v.entries)
        {
            if (!key.IsString())
                ThrowInvalidKeyValue();
            ScriptRuntime::Object* converted = ToScript(value, depth + 1);
            // Null comes back for a number of an unknown type; such an entry is left out, while a
            // value of kind Null raises instead.
            if (converted)
                table->Add(ScriptRuntime::NewStringWithLength(key.text.data(), key.text.size()), converted);
        }
        return table;
    }
    case PlatformValue::Kind::Array:
    {
        ScriptRuntime::ArrayListObject* list = ScriptRuntime::NewArrayList();
        list->Construct();
        for (const PlatformValue& item : v.items)
            if (ScriptRuntime::Object* converted = ToScript(item, depth + 1))
                list->Add(converted);
        return list;
    }
    case PlatformValue::Kind::String: return ScriptRuntime::NewStringWithLength(v.text.data(), v.text.size());
    case PlatformValue::Kind::Data:
    {
        ScriptRuntime::ArrayListObject* list = ScriptRuntime::NewArrayList();
        list->Construct();
        // Plain char may be signed, so each one is cast to uint8_t: the byte 0xFF becomes 255, not
        // -1.
        for (char byte : v.text)
            list->Add(BoxAs<uint8_t>(CorlibKinds::Get().byte, uint8_t(byte)));
        return list;
    }
    case PlatformValue::Kind::Date:
    {
        // Seconds become ticks with the fraction beyond 100 ns cut off: 1.5 gives 15000000, which
        // is then added to the reference date's ticks.
        const double ticks = std::trunc(v.real * 1e7);
        // Written as a negated "less than" so that NaN, for which the comparison is false, raises
        // as well.
        if (!(std::fabs(ticks) < 9.2e18))
            ThrowInvalidKeyValue();
        ScriptRuntime::DateTime date{};
        date.Construct(int64_t(ticks) + kReferenceDateTicks);
        return ScriptRuntime::Box(CorlibKinds::Get().dateTime, &date);
    }
    case PlatformValue::Kind::Number:
        switch (v.type)
        {
        case 'c': return BoxAs<bool>(CorlibKinds::Get().boolean, v.integer != 0);
        case 'd': return BoxAs<double>(CorlibKinds::Get().real, v.real);
        case 'f': return BoxAs<float>(CorlibKinds::Get().single, float(v.real));
        case 'i': return BoxAs<int32_t>(CorlibKinds::Get().int32, int32_t(v.integer));
        case 'q': return BoxAs<int64_t>(CorlibKinds::Get().int64, v.integer);
        default: return nullptr;
        }
    case PlatformValue::Kind::Null: break;
    }
    ThrowInvalidKeyValue();
}

// A method by its plain name, else by the name of its explicit implementation.
const ScriptRuntime::Method* FindEither(ScriptRuntime::Class* k, const char* name, const char* explicitName, int params)
{
    if (const ScriptRuntime::Method* m = ScriptRuntime::FindMethod(k, name, params))
        return m;
    return explicitName ? ScriptRuntime::FindMethod(k, explicitName, params) : nullptr;
}

// Accepts a null method and raises the key/value error for it, which lets callers pass lookup
// results on untested. An exception thrown by the script method is raised again here instead of
// being lost.
ScriptRuntime::Object* CallMethod(const ScriptRuntime::Method* m, ScriptRuntime::Object* self, void** args = nullptr)
{
    if (!m)
        ThrowInvalidKeyValue();
    ScriptRuntime::ExceptionObject* exception = nullptr;
    ScriptRuntime::Object* result = ScriptRuntime::Invoke(m, self, args, &exception);
    if (exception)
        ScriptRuntime::Throw(exception);
    return result;
}


PlatformValue ToPlatform(ScriptRuntime::Object* o, int depth);

// Only exact String keys are taken, so a Hashtable keyed by integers raises instead of having its
// keys turned into text.
PlatformValue DictionaryKey(ScriptRuntime::Object* key)
{
    if (!key || ScriptRuntime::GetObjectClass(key) != CorlibKinds::Get().string)
        ThrowInvalidKeyValue();
    return PlatformValue::String(ScriptRuntime::StringToUtf8(static_cast<ScriptRuntime::String*>(key)));
}

// The key is checked before the value, so a wrong key raises even when its value is null. Null
// values are left out, as a platform dictionary built here holds none.
void AddEntry(PlatformValue& out, ScriptRuntime::Object* key, ScriptRuntime::Object* value, int depth)
{
    PlatformValue k = DictionaryKey(key);
    PlatformValue v = ToPlatform(value, depth + 1);
    if (v.kind != PlatformValue::Kind::Null)
        out.entries.emplace_back(std::move(k), std::move(v));
}

// Null items are left out and later ones move up: a list of "a", null, "b" becomes an array of
// two.
void AddItem(PlatformValue& out, ScriptRuntime::Object* item, int depth)
{
    PlatformValue v = ToPlatform(item, depth + 1);
    if (v.kind != PlatformValue::Kind::Null)
        out.items.push_back(std::move(v));
}

// Collects a list of bytes into one Data value. The count only sizes the buffer; the enumerator
// decides how many bytes are read.
PlatformValue BytesOf(ScriptRuntime::Object* list, int32_t count, const ScriptRuntime::Method* getEnumerator)
{
    std::string bytes;
    bytes.reserve(size_t(count));
    ScriptRuntime::Object* e = CallMethod(getEnumerator, list);
    ScriptRuntime::Class* ek = ScriptRuntime::GetObjectClass(e);
    const ScriptRuntime::Method* moveNext = ek ? ScriptRuntime::FindMethod(ek, "MoveNext", 0) : nullptr;
    const ScriptRuntime::Method* current = ek ? FindEither(ek, "get_Current", "System.Collections.IEnumerator.get_Current", 0) : nullptr;
    while (*static_cast<bool*>(ScriptRuntime::Unbox(CallMethod(moveNext, e))))
    {
        ScriptRuntime::Object* item = CallMethod(current, e);
        // The caller looked at the first item only, so each one is checked here; a mixed list
        // raises rather than giving wrong bytes.
        if (!item || ScriptRuntime::GetObjectClass(item) != CorlibKinds::Get().byte)
            ThrowInvalidKeyValue();
        bytes.push_back(char(*static_cast<uint8_t*>(ScriptRuntime::Unbox(item))));
    }
    return PlatformValue::Data(bytes);
}

// Picks the conversion by exact class first and by interface last. Null returns before the depth
// test, so it is accepted at any level.
PlatformValue ToPlatform(ScriptRuntime::Object* o, int depth)
{
    if (!o)
        return {};
    if (depth > notifications::kMaxValueDepth)
        ThrowInvalidKeyValue();
    ScriptRuntime::Class* k = ScriptRuntime::GetObjectClass(o);
    const CorlibKinds& kinds = CorlibKinds::Get();
    // The class library's own collections are walked directly; any other
    // dictionary or list through its methods.
    if (k == kinds.string)
        return PlatformValue::String(ScriptRuntime::StringToUtf8(static_cast<ScriptRuntime::String*>(o)));
    if (k == kinds.hashtable)
    {
        auto* table = static_cast<ScriptRuntime::HashtableObject*>(o);
        PlatformValue out = PlatformValue::NewDictionary();
        out.entries.reserve(size_t(table->count));
        for (int32_t i = 0; i < table->count; ++i)
            AddEntry(out, ScriptRuntime::ArrayGetRef(table->keys, i), ScriptRuntime::ArrayGetRef(table->values, i), depth);
        return out;
    }
    if (k == kinds.arrayList)
    {
        auto* list = static_cast<ScriptRuntime::ArrayListObject*>(o);
        PlatformValue out = PlatformValue::NewArray();
        out.items.reserve(size_t(list->size));
        for (int32_t i = 0; i < list->size; ++i)
            AddItem(out, ScriptRuntime::ArrayGetRef(list->items, i), depth);
        return out;
    }
    // The pointer means something only for boxed values, so it is read only after the class has
    // matched one of the types below.
    void* value = ScriptRuntime::Unbox(o);
    if (k == kinds.int32)
        return PlatformValue::Int32(*static_cast<int32_t*>(value));
    if (k == kinds.int64)
        return PlatformValue::Int64(*static_cast<int64_t*>(value));
    if (k == kinds.single)
        return PlatformValue::Single(*static_cast<float*>(value));
    if (k == kinds.real)
        return PlatformValue::Double(*static_cast<double*>(value));
    if (k == kinds.boolean)
        return PlatformValue::Boolean(*static_cast<bool*>(value));
    if (k == kinds.dateTime)
    {
        // Script dates may be local, so they are brought to UTC before the offset is taken off. A
        // date one second past the reference gives 10000000 ticks, hence 1.0.
        const int64_t ticks = static_cast<const ScriptRuntime::DateTime*>(value)->ToUniversalTime().get_Ticks();
        return PlatformValue::Date(double(ticks - kReferenceDateTicks) / 1e7);
    }
    // Tested ahead of the list interface, so a class that has both is converted as a dictionary
    // and keeps its keys.
    if (kinds.dictionary && ScriptRuntime::IsInstance(o, kinds.dictionary))
    {
        PlatformValue out = PlatformValue::NewDictionary();
        ScriptRuntime::Object* e = CallMethod(FindEither(k, "GetEnumerator", "System.Collections.IDictionary.GetEnumerator", 0), o);
        ScriptRuntime::Class* ek = ScriptRuntime::GetObjectClass(e);
        if (!ek)
            ThrowInvalidKeyValue();
        const ScriptRuntime::Method* moveNext = ScriptRuntime::FindMethod(ek, "MoveNext", 0);
        const ScriptRuntime::Method* key = FindEither(ek, "get_Key", "System.Collections.IDictionaryEnumerator.get_Key", 0);
        const ScriptRuntime::Method* valueOf = FindEither(ek, "get_Value", "System.Collections.IDictionaryEnumerator.get_Value", 0);
        while (*static_cast<bool*>(ScriptRuntime::Unbox(CallMethod(moveNext, e))))
            AddEntry(out, CallMethod(key, e), CallMethod(valueOf, e), depth);
        return out;
    }
    if (kinds.list && ScriptRuntime::IsInstance(o, kinds.list))
    {
        const ScriptRuntime::Method* count = FindEither(k, "get_Count", "System.Collections.Generic.ICollection<T>.get_Count", 0);
        const ScriptRuntime::Method* item = FindEither(k, "get_Item", "System.Collections.Generic.IList<T>.get_Item", 1);
        const ScriptRuntime::Method* getEnumerator = FindEither(k, "GetEnumerator", "System.Collections.Generic.IEnumerable<T>.GetEnumerator", 0);
        const int32_t n = *static_cast<int32_t*>(ScriptRuntime::Unbox(CallMethod(count, o)));
        // Only a generic list whose first item is a Byte becomes Data: a List of bytes 1, 2, 3
        // gives three bytes. An empty one shows no item to judge by and becomes an empty array.
        if (ScriptRuntime::IsClassGenericInstance(k) && n > 0)
        {
            int32_t zero = 0;
            // Value-type arguments are passed to Invoke by address, so the index needs a variable
            // of its own.
            void* args[] = {&zero};
            ScriptRuntime::Object* first = CallMethod(item, o, args);
            if (first && ScriptRuntime::GetObjectClass(first) == kinds.byte)
                return BytesOf(o, n, getEnumerator);
        }
        PlatformValue out = PlatformValue::NewArray();
        for (int32_t i = 0; i < n; ++i)
        {
            void* args[] = {&i};
            AddItem(out, CallMethod(item, o, args), depth);
        }
        return out;
    }
    // Reached by classes that match nothing above, such as a script's own class that is neither
    // dictionary nor list.
    ThrowInvalidKeyValue();
}
} // namespace

// Both public entry points start the depth at 0, so the limit counts from the value passed in.
ScriptRuntime::Object* EngineToScriptValue(const PlatformValue& value) { return ToScript(value, 0); }
PlatformValue ScriptToPlatformValue(ScriptRuntime::Object* value) { return ToPlatform(value, 0); }
