/*
 * Gives scripts the iOS notification classes by forwarding each call to the engine's call
 * wrappers, which receive the script object itself. The accessors pass their values through
 * unchanged, except the fire date: scripts see a DateTime, the engine sees seconds from a fixed
 * reference date. That reference is a static field filled by the class constructor, so the date
 * code reads it through a helper that runs the constructor first. DefineNotifications then
 * registers the enums and classes under their script names, with the script types that the plain
 * C++ integers and objects stand for.
 */
#include "scripts/engine/EngineNotifications.h"

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineArguments.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace VororEngine::iOS
{
namespace
{
// Null until InitializeMethodMetadata has resolved the class reference below, which holds this
// variable's address.
ScriptRuntime::Class* s_LocalNotification = nullptr;
// Namespace and class name must match the DefineClass call for LocalNotification at the end of the
// file, or the lookup has nothing to find.
const ScriptRuntime::ClassReference kClasses[] = {{"VororEngine.dll", "VororEngine.iOS", "LocalNotification", &s_LocalNotification}};
// The 1 is the length of kClasses and has to grow with it.
ScriptRuntime::MethodMetadata s_Metadata{kClasses, 1, nullptr, 0, 0};

// Reads the reference ticks once the class constructor is sure to have run. C++ code that touches
// the static field directly gets no such guarantee and could see 0, which would count dates from
// the year 1.
int64_t ReferenceTicks()
{
    // Comes first because it fills the class pointer that the next call takes.
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    ScriptRuntime::RunClassConstructor(s_LocalNotification);
    return LocalNotification::s_ReferenceTicks;
}

// An instance type without fields for Device, which registers a static engine function and has no
// state of its own.
struct StaticClass : ScriptRuntime::Object
{
};

// These enums have no enumerators in C++; each is a distinct type for DefineEnum, and the names
// and numbers are given at registration. The int32_t base matches what the accessors pass.
enum class CalendarUnitValues : int32_t
{
};
enum class CalendarIdentifierValues : int32_t
{
};
enum class NotificationTypeValues : int32_t
{
};
enum class DeviceGenerationValues : int32_t
{
};
} // namespace

// Stays 0 until ClassConstructor runs, so read it through ReferenceTicks.
int64_t LocalNotification::s_ReferenceTicks = 0;

void LocalNotification::ClassConstructor()
{
    // A tick is 100 ns, and a day has 864,000,000,000 of them. From 0001-01-01 to 2001-01-01 are
    // 730,485 days, and the product is this constant.
    s_ReferenceTicks = ScriptRuntime::DateTime::FromTicks(631139040000000000, ScriptRuntime::kDateUtc).get_Ticks();
}

void LocalNotification::Construct() { EngineCall::iOS_LocalNotification_InitWrapper(this); }

ScriptRuntime::DateTime LocalNotification::get_fireDate()
{
    const double seconds = EngineCall::iOS_LocalNotification_GetFireDate(this);
    ScriptRuntime::DateTime date{};
    // The cast truncates toward zero, so a part smaller than one tick is dropped. The sum is a UTC
    // time although the date carries no kind, so a caller that shows local time has to convert it.
    date.Construct(ReferenceTicks() + int64_t(seconds * 10000000.0));
    return date;
}

// The reverse of the getter: one hour past the reference is 36,000,000,000 ticks and reaches the
// engine as 3600.0. Dates before 2001 give negative seconds.
void LocalNotification::set_fireDate(ScriptRuntime::DateTime value)
{
    // The reference is in UTC, so the value must be too before the subtraction. A date marked as
    // UTC keeps its ticks; a local one is moved by the time zone offset.
    const int64_t ticks = value.ToUniversalTime().get_Ticks() - ReferenceTicks();
    // The conversion to double comes before the division; dividing the integers would lose the
    // fraction of a second.
    EngineCall::iOS_LocalNotification_SetFireDate(this, double(ticks) / 10000000.0);
}

// From here on the properties are plain engine calls. Nothing is cached on the script object, so
// each read asks the engine again.
ScriptRuntime::String* LocalNotification::get_timeZone() { return EngineCall::iOS_LocalNotification_get_timeZone(this); }
void LocalNotification::set_timeZone(ScriptRuntime::String* v) { EngineCall::iOS_LocalNotification_set_timeZone(this, v); }
// The integer is a CalendarUnit value, such as 16 for Day. It is not checked here, so any number a
// script casts to the enum goes through.
int32_t LocalNotification::get_repeatInterval() { return EngineCall::iOS_LocalNotification_get_repeatInterval(this); }
void LocalNotification::set_repeatInterval(int32_t v) { EngineCall::iOS_LocalNotification_set_repeatInterval(this, v); }
// Holds a CalendarIdentifier value, a plain number from 0 to 10 and not a bit like the repeat
// interval.
int32_t LocalNotification::get_repeatCalendar() { return EngineCall::iOS_LocalNotification_get_repeatCalendar(this); }
void LocalNotification::set_repeatCalendar(int32_t v) { EngineCall::iOS_LocalNotification_set_repeatCalendar(this, v); }
ScriptRuntime::String* LocalNotification::get_alertBody() { return EngineCall::iOS_LocalNotification_get_alertBody(this); }
void LocalNotification::set_alertBody(ScriptRuntime::String* v) { EngineCall::iOS_LocalNotification_set_alertBody(this, v); }
ScriptRuntime::String* LocalNotification::get_alertAction() { return EngineCall::iOS_LocalNotification_get_alertAction(this); }
void LocalNotification::set_alertAction(ScriptRuntime::String* v) { EngineCall::iOS_LocalNotification_set_alertAction(this, v); }
bool LocalNotification::get_hasAction() { return EngineCall::iOS_LocalNotification_get_hasAction(this); }
void LocalNotification::set_hasAction(bool v) { EngineCall::iOS_LocalNotification_set_hasAction(this, v); }
ScriptRuntime::String* LocalNotification::get_alertLaunchImage() { return EngineCall::iOS_LocalNotification_get_alertLaunchImage(this); }
void LocalNotification::set_alertLaunchImage(ScriptRuntime::String* v) { EngineCall::iOS_LocalNotification_set_alertLaunchImage(this, v); }
int32_t LocalNotification::get_applicationIconBadgeNumber() { return EngineCall::iOS_LocalNotification_get_applicationIconBadgeNumber(this); }
void LocalNotification::set_applicationIconBadgeNumber(int32_t v) { EngineCall::iOS_LocalNotification_set_applicationIconBadgeNumber(this, v); }
ScriptRuntime::String* LocalNotification::get_soundName() { return EngineCall::iOS_LocalNotification_get_soundName(this); }
void LocalNotification::set_soundName(ScriptRuntime::String* v) { EngineCall::iOS_LocalNotification_set_soundName(this, v); }
// Static, so no notification object is needed or passed.
ScriptRuntime::String* LocalNotification::get_defaultSoundName() { return EngineCall::iOS_LocalNotification_get_defaultSoundName(); }
// Plain Object in C++; the registration tells scripts that it is an IDictionary, and nothing here
// checks the type.
ScriptRuntime::Object* LocalNotification::get_userInfo() { return EngineCall::iOS_LocalNotification_get_userInfo(this); }
void LocalNotification::set_userInfo(ScriptRuntime::Object* v) { EngineCall::iOS_LocalNotification_set_userInfo(this, v); }
// Can be reached twice for one object: when a script calls it, and again from Finalize when the
// object is collected.
void LocalNotification::Destroy() { EngineCall::iOS_LocalNotification_Destroy(this); }
void LocalNotification::Finalize() { FinalizeAfter([this] { Destroy(); }); }

// A received notification offers getters but no setters, so scripts can read it and destroy it but
// not change it.
ScriptRuntime::String* RemoteNotification::get_alertBody() { return EngineCall::iOS_RemoteNotification_get_alertBody(this); }
bool RemoteNotification::get_hasAction() { return EngineCall::iOS_RemoteNotification_get_hasAction(this); }
int32_t RemoteNotification::get_applicationIconBadgeNumber() { return EngineCall::iOS_RemoteNotification_get_applicationIconBadgeNumber(this); }
ScriptRuntime::String* RemoteNotification::get_soundName() { return EngineCall::iOS_RemoteNotification_get_soundName(this); }
ScriptRuntime::Object* RemoteNotification::get_userInfo() { return EngineCall::iOS_RemoteNotification_get_userInfo(this); }
void RemoteNotification::Destroy() { EngineCall::iOS_RemoteNotification_Destroy(this); }
// Releases the engine's record even if no script ever called Destroy.
void RemoteNotification::Finalize() { FinalizeAfter([this] { Destroy(); }); }

// The notification is handed on as it is; a null argument is not caught here.
void NotificationServices::ScheduleLocalNotification(LocalNotification* n) { EngineCall::iOS_NotificationServices_ScheduleLocalNotification(n); }
void NotificationServices::CancelAllLocalNotifications() { EngineCall::iOS_NotificationServices_CancelAllLocalNotifications(); }
void NotificationServices::ClearLocalNotifications() { EngineCall::iOS_NotificationServices_ClearLocalNotifications(); }
// The types are NotificationType bits joined by or: 5 asks for Badge and Alert (1 + 4), 7 for all
// three.
void NotificationServices::RegisterForNotifications(int32_t types) { EngineCall::iOS_NotificationServices_RegisterForNotifications(types, true); }
// Has its own name in C++ so that its address can be taken without a cast; scripts see it as a
// second overload of RegisterForNotifications.
void NotificationServices::RegisterForNotificationsRemote(int32_t types, bool remote)
{
    EngineCall::iOS_NotificationServices_RegisterForNotifications(types, remote);
}

// Registers the enums, then the classes that refer to them. Those references are strings such as
// "VororEngine.iOS.CalendarUnit", so a renamed enum must be changed there as well; the C++
// compiler cannot notice a mismatch.
void DefineNotifications(ScriptRuntime::ModuleBuilder& m)
{
    using ScriptRuntime::kFieldPrivate;
    // Each unit is a single bit, from 2 for Era doubling up to 2048 for Quarter. The value 1 has
    // no name.
    m.DefineEnum<CalendarUnitValues>("VororEngine.iOS", "CalendarUnit")
        .Value("Era", 2).Value("Year", 4).Value("Month", 8).Value("Day", 16).Value("Hour", 32).Value("Minute", 64)
        .Value("Second", 128).Value("Week", 256).Value("Weekday", 512).Value("WeekdayOrdinal", 1024).Value("Quarter", 2048);
    // Consecutive numbers, not bits, so they must not be combined.
    m.DefineEnum<CalendarIdentifierValues>("VororEngine.iOS", "CalendarIdentifier")
        .Value("GregorianCalendar", 0).Value("BuddhistCalendar", 1).Value("ChineseCalendar", 2).Value("HebrewCalendar", 3)
        .Value("IslamicCalendar", 4).Value("IslamicCivilCalendar", 5).Value("JapaneseCalendar", 6)
        .Value("RepublicOfChinaCalendar", 7).Value("PersianCalendar", 8).Value("IndianCalendar", 9).Value("ISO8601Calendar", 10);
    m.DefineEnum<NotificationTypeValues>("VororEngine.iOS", "NotificationType")
        .Value("None", 0).Value("Badge", 1).Value("Sound", 2).Value("Alert", 4);
    // Unknown is the one named value; any other generation reaches scripts as a bare number.
    m.DefineEnum<DeviceGenerationValues>("VororEngine.iOS", "DeviceGeneration").Value("Unknown", 0);

    // The engine wrapper is registered directly, with no C++ method in between.
    m.DefineClass<StaticClass>("VororEngine.iOS", "Device")
        .Flags(ScriptRuntime::kTypeSealed)
        .Method<&EngineCall::iOS_Device_get_generation>("get_generation")
        .ReturnType("VororEngine.iOS.DeviceGeneration");

    // ReturnType and ParamType apply to the Method just before them in the chain, so keep each
    // pair together when adding or moving lines. The 0 in ParamType is the parameter's index. The
    // reference ticks have a different field name on the script side.
    m.DefineClass<LocalNotification>("VororEngine.iOS", "LocalNotification")
        .Flags(ScriptRuntime::kTypeSealed)
        .Field("m_Ptr", &LocalNotification::m_Ptr, kFieldPrivate)
        .StaticField("m_NSReferenceDateTicks", &LocalNotification::s_ReferenceTicks, kFieldPrivate)
        .ClassConstructor(&LocalNotification::ClassConstructor)
        .Method<&LocalNotification::Construct>(".ctor")
        .Method<&LocalNotification::get_fireDate>("get_fireDate")
        .Method<&LocalNotification::set_fireDate>("set_fireDate", {"value"})
        .Method<&LocalNotification::get_timeZone>("get_timeZone")
        .Method<&LocalNotification::set_timeZone>("set_timeZone", {"value"})
        .Method<&LocalNotification::get_repeatInterval>("get_repeatInterval").ReturnType("VororEngine.iOS.CalendarUnit")
        .Method<&LocalNotification::set_repeatInterval>("set_repeatInterval", {"value"}).ParamType(0, "VororEngine.iOS.CalendarUnit")
        .Method<&LocalNotification::get_repeatCalendar>("get_repeatCalendar").ReturnType("VororEngine.iOS.CalendarIdentifier")
        .Method<&LocalNotification::set_repeatCalendar>("set_repeatCalendar", {"value"}).ParamType(0, "VororEngine.iOS.CalendarIdentifier")
        .Method<&LocalNotification::get_alertBody>("get_alertBody")
        .Method<&LocalNotification::set_alertBody>("set_alertBody", {"value"})
        .Method<&LocalNotification::get_alertAction>("get_alertAction")
        .Method<&LocalNotification::set_alertAction>("set_alertAction", {"value"})
        .Method<&LocalNotification::get_hasAction>("get_hasAction")
        .Method<&LocalNotification::set_hasAction>("set_hasAction", {"value"})
        .Method<&LocalNotification::get_alertLaunchImage>("get_alertLaunchImage")
        .Method<&LocalNotification::set_alertLaunchImage>("set_alertLaunchImage", {"value"})
        .Method<&LocalNotification::get_applicationIconBadgeNumber>("get_applicationIconBadgeNumber")
        .Method<&LocalNotification::set_applicationIconBadgeNumber>("set_applicationIconBadgeNumber", {"value"})
        .Method<&LocalNotification::get_soundName>("get_soundName")
        .Method<&LocalNotification::set_soundName>("set_soundName", {"value"})
        .Method<&LocalNotification::get_defaultSoundName>("get_defaultSoundName")
        .Method<&LocalNotification::get_userInfo>("get_userInfo").ReturnType("System.Collections.IDictionary")
        .Method<&LocalNotification::set_userInfo>("set_userInfo", {"value"}).ParamType(0, "System.Collections.IDictionary")
        .Method<&LocalNotification::Destroy>("Destroy")
        .Method<&LocalNotification::Finalize>("Finalize");

    // As above, the getter of the user info needs its script type stated, because its C++ type is
    // only Object.
    m.DefineClass<RemoteNotification>("VororEngine.iOS", "RemoteNotification")
        .Flags(ScriptRuntime::kTypeSealed)
        .Field("m_Ptr", &RemoteNotification::m_Ptr, kFieldPrivate)
        .Method<&RemoteNotification::get_alertBody>("get_alertBody")
        .Method<&RemoteNotification::get_hasAction>("get_hasAction")
        .Method<&RemoteNotification::get_applicationIconBadgeNumber>("get_applicationIconBadgeNumber")
        .Method<&RemoteNotification::get_soundName>("get_soundName")
        .Method<&RemoteNotification::get_userInfo>("get_userInfo").ReturnType("System.Collections.IDictionary")
        .Method<&RemoteNotification::Destroy>("Destroy")
        .Method<&RemoteNotification::Finalize>("Finalize");

    // Both registration forms share one script name and differ in their parameter lists; each
    // needs its own ParamType line to take the enum instead of an integer.
    m.DefineClass<NotificationServices>("VororEngine.iOS", "NotificationServices")
        .Flags(ScriptRuntime::kTypeSealed)
        .Method<&NotificationServices::ScheduleLocalNotification>("ScheduleLocalNotification", {"notification"})
        .Method<&NotificationServices::CancelAllLocalNotifications>("CancelAllLocalNotifications")
        .Method<&NotificationServices::ClearLocalNotifications>("ClearLocalNotifications")
        .Method<&NotificationServices::RegisterForNotifications>("RegisterForNotifications", {"notificationTypes"})
        .ParamType(0, "VororEngine.iOS.NotificationType")
        .Method<&NotificationServices::RegisterForNotificationsRemote>("RegisterForNotifications", {"notificationTypes", "registerForRemote"})
        .ParamType(0, "VororEngine.iOS.NotificationType");
}
} // namespace VororEngine::iOS
