// Local and remote notifications through their script classes, the engine's
// received lists and the controller; the scheduled list lives in a data
// folder of the test's own (XDG_DATA_HOME). Banners go to a notification
// service of the test's own on a private session bus (one recording what it
// is sent), or to none.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Classes/NotificationCenter.h"
#include "Classes/Voror/HostFolders.h"
#include "Classes/Voror/Notifications.h"
#include "Classes/VororAppController.h"
#include "EngineCallWrappers.h"
#include "scripts/engine/EngineNotifications.h"
#include "tests/scripts/engine/EngineApiFixture.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/Files.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/ScopedEnvironment.h"

using notifications::PlatformLocalNotification;
using notifications::PlatformValue;
using ScriptRuntime::DateTime;
using ScriptLocal = VororEngine::iOS::LocalNotification;
using Services = VororEngine::iOS::NotificationServices;
using ScriptRemote = VororEngine::iOS::RemoteNotification;

namespace
{
// The reference date in DateTime ticks, of which 10000000 make a second. A fire date at this value
// crosses as 0.0 seconds.
constexpr int64_t kReferenceTicks = 631139040000000000;
constexpr const char* kInvalid = "System.Exception: Invalid key/value type.";
// Part of the log line that the banner tests count.
constexpr const char* kNotAllowed = "Notifications: not allowed";

// Gives each test an empty data folder and a fresh notification state, with helpers that make
// script notifications over native records.
class NotificationTest : public EngineApiTest
{
protected:
    void SetUp() override
    {
        // The variable changes before the folders are reset, so that the host works them out again
        // from the new value.
        m_Environment.Set("XDG_DATA_HOME", m_Folder.root().string());
        HostResetFolders();
        HostResetNotifications();
        EngineApiTest::SetUp();
    }
    void TearDown() override
    {
        EngineApiTest::TearDown();
        // Runs while XDG_DATA_HOME still names the test's folder, so the user's own scheduled list
        // is left alone. Restoring the environment first would point this reset at the user's
        // data.
        HostResetNotifications();
        m_Environment.Restore();
        HostResetFolders();
    }

    // The scheduled list's file inside the temporary data folder. It does not exist until
    // something is scheduled or a test writes it.
    std::string File() const { return m_Folder.path("voror3d/local-notifications"); }
    ScriptRuntime::Class* IosClass(const char* name) { return ScriptRuntime::FindClass(m_Image, "VororEngine.iOS", name); }
    // Construct makes the native record behind m_Ptr, and the caller has to end with Destroy to
    // free it.
    ScriptLocal* NewLocal()
    {
        auto* n = static_cast<ScriptLocal*>(ScriptRuntime::NewObject(IosClass("LocalNotification")));
        n->Construct();
        return n;
    }
    // Takes over the record: the wrapper's Destroy frees it. Pass a record made with new that
    // nothing else owns.
    ScriptRemote* NewRemote(RemoteNotificationRecord* record)
    {
        auto* n = static_cast<ScriptRemote*>(ScriptRuntime::NewObject(IosClass("RemoteNotification")));
        n->m_Ptr = record;
        return n;
    }
    ScriptRuntime::String* Str(const char* s) { return ScriptRuntime::NewString(s); }
    // Schedules a notification with that alert body (none for null) due at `fireDate`.
    void Schedule(const char* body, double fireDate)
    {
        ScriptLocal* n = NewLocal();
        if (body) n->set_alertBody(Str(body));
        // Sets the date as seconds through the engine call, which avoids a rounding to ticks on
        // the way through DateTime.
        EngineCall::iOS_LocalNotification_SetFireDate(n, fireDate);
        Services::ScheduleLocalNotification(n);
        // Scheduling has taken a copy by now, so the script object can go.
        n->Destroy();
    }
    // Box reads the value's bytes as the named System class, so T has to be the matching native
    // type: int32_t for "Int32", float for "Single".
    template<class T> ScriptRuntime::Object* Boxed(const char* name, T value)
    {
        return ScriptRuntime::Box(ScriptRuntime::FindCorlibClass("System", name), &value);
    }

    testsupport::TempFolder m_Folder{"notifications"};
    // Declared after the folder and therefore destroyed before it, so the variables are no longer
    // in use when the folder goes.
    testsupport::ScopedEnvironment m_Environment;
};

// A push payload: the "aps" dictionary carries what the platform shows, and "k" beside it belongs
// to the application.
PlatformValue Payload()
{
    PlatformValue aps = PlatformValue::NewDictionary();
    aps.Set(PlatformValue::String("alert"), PlatformValue::String("Hi"));
    aps.Set(PlatformValue::String("badge"), PlatformValue::Int32(3));
    PlatformValue payload = PlatformValue::NewDictionary();
    payload.Set(PlatformValue::String("aps"), aps);
    payload.Set(PlatformValue::String("k"), PlatformValue::Int32(7));
    return payload;
}
} // namespace

TEST_F(NotificationTest, PushPayloadBecomesARecordWithTheOtherKeysAsUserInformation)
{
    VororAppController controller;
    controller.didReceiveRemoteNotification(Payload());
    ASSERT_EQ(ReceivedRemoteNotifications().size(), 1u);
    RemoteNotificationRecord* record = ReceivedRemoteNotifications()[0];
    // The received list keeps its own record. The wrapper gets a copy, because Destroy below would
    // otherwise free a record that the list still holds.
    ScriptRemote* script = NewRemote(new RemoteNotificationRecord(*record));
    EXPECT_EQ(ScriptRuntime::StringToUtf8(script->get_alertBody()), "Hi");
    EXPECT_TRUE(script->get_hasAction());
    EXPECT_EQ(script->get_applicationIconBadgeNumber(), 3);
    // The payload names no sound, which gives an empty string and not null.
    ASSERT_NE(script->get_soundName(), nullptr);
    EXPECT_EQ(ScriptRuntime::GetStringLength(script->get_soundName()), 0);
    auto* info = static_cast<ScriptRuntime::HashtableObject*>(script->get_userInfo());
    ASSERT_NE(info, nullptr);
    // "aps" is taken apart into the record's fields and left out of the user information, so "k"
    // is the one entry.
    EXPECT_EQ(info->get_Count(), 1);
    ScriptRuntime::Object* k = info->get_Item(Str("k"));
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(*static_cast<int32_t*>(ScriptRuntime::Unbox(k)), 7);
    script->Destroy();
    EXPECT_EQ(script->m_Ptr, nullptr);
    // Destroy clears m_Ptr, which is what makes the repeated call harmless.
    script->Destroy(); // a second Destroy finds nothing to free
}

TEST_F(NotificationTest, AlertDictionaryGivesItsBodyAndShowView)
{
    struct Case
    {
        bool withBody;
        bool showView;
        const char* body;
        int32_t hasAction;
    };
    // The alert is a dictionary here and not a string. Without a body the text is empty, and
    // "show-view" alone decides hasAction: true gives 1 and false gives 0.
    for (const Case& c : {Case{false, true, "", 1}, Case{true, false, "Body", 0}})
    {
        PlatformValue alert = PlatformValue::NewDictionary();
        if (c.withBody)
            alert.Set(PlatformValue::String("body"), PlatformValue::String("Body"));
        alert.Set(PlatformValue::String("show-view"), PlatformValue::Boolean(c.showView));
        PlatformValue aps = PlatformValue::NewDictionary();
        aps.Set(PlatformValue::String("alert"), alert);
        aps.Set(PlatformValue::String("sound"), PlatformValue::String("ping"));
        PlatformValue payload = PlatformValue::NewDictionary();
        payload.Set(PlatformValue::String("aps"), aps);
        const RemoteNotificationRecord r = RemoteNotificationRecordFromPayload(payload);
        EXPECT_EQ(r.alertBody, c.body);
        EXPECT_EQ(r.hasAction, c.hasAction);
        EXPECT_EQ(r.soundName, "ping");
        // "aps" is the payload's one key, so nothing is left over and the user information is
        // absent, not an empty dictionary.
        EXPECT_FALSE(r.userInfo.has_value());
    }
}

TEST_F(NotificationTest, UserInformationCrossesBothWays)
{
    ScriptLocal* n = NewLocal();
    ScriptRuntime::HashtableObject* nested = ScriptRuntime::NewHashtable();
    nested->Add(Str("deep"), Str("value"));
    ScriptRuntime::ArrayListObject* list = ScriptRuntime::NewArrayList();
    list->Add(Boxed<int32_t>("Int32", 1));
    list->Add(Str("two"));
    list->Add(nullptr); // skipped
    ScriptRuntime::HashtableObject* table = ScriptRuntime::NewHashtable();
    table->Add(Str("text"), Str("hello"));
    table->Add(Str("int"), Boxed<int32_t>("Int32", -4));
    // Needs more than 32 bits, so a conversion through int32_t would show.
    table->Add(Str("long"), Boxed<int64_t>("Int64", int64_t(1) << 40));
    table->Add(Str("float"), Boxed<float>("Single", 1.5f));
    table->Add(Str("double"), Boxed<double>("Double", 2.25));
    table->Add(Str("flag"), Boxed<bool>("Boolean", true));
    // Box needs an address, and the cast to a const reference gives the temporary one. It lives
    // until the end of the statement, long enough for the box to be made. The date lies 50000000
    // ticks, or 5 s, after the reference date.
    table->Add(Str("when"), ScriptRuntime::Box(ScriptRuntime::FindCorlibClass("System", "DateTime"),
                                               &static_cast<const DateTime&>(DateTime::FromTicks(kReferenceTicks + 50000000, ScriptRuntime::kDateUtc))));
    table->Add(Str("list"), list);
    table->Add(Str("table"), nested);
    n->set_userInfo(table);

    auto* back = static_cast<ScriptRuntime::HashtableObject*>(n->get_userInfo());
    ASSERT_NE(back, nullptr);
    // One entry for each of the nine keys added above; the null inside the list drops a list
    // element and not a key.
    EXPECT_EQ(back->get_Count(), 9);
    EXPECT_EQ(ScriptRuntime::StringToUtf8(static_cast<ScriptRuntime::String*>(back->get_Item(Str("text")))), "hello");
    EXPECT_EQ(*static_cast<int32_t*>(ScriptRuntime::Unbox(back->get_Item(Str("int")))), -4);
    EXPECT_EQ(*static_cast<int64_t*>(ScriptRuntime::Unbox(back->get_Item(Str("long")))), int64_t(1) << 40);
    EXPECT_EQ(*static_cast<float*>(ScriptRuntime::Unbox(back->get_Item(Str("float")))), 1.5f);
    EXPECT_EQ(*static_cast<double*>(ScriptRuntime::Unbox(back->get_Item(Str("double")))), 2.25);
    EXPECT_TRUE(*static_cast<bool*>(ScriptRuntime::Unbox(back->get_Item(Str("flag")))));
    const auto* when = static_cast<DateTime*>(ScriptRuntime::Unbox(back->get_Item(Str("when"))));
    EXPECT_EQ(when->get_Ticks(), kReferenceTicks + 50000000);
    // The date crosses as a moment without its kind: UTC went in and Unspecified comes out, with
    // the same ticks.
    EXPECT_EQ(when->get_Kind(), ScriptRuntime::kDateUnspecified);
    auto* listBack = static_cast<ScriptRuntime::ArrayListObject*>(back->get_Item(Str("list")));
    // Three elements went in and the null was skipped, so "two" is the last at index 1.
    ASSERT_EQ(listBack->get_Count(), 2);
    EXPECT_EQ(ScriptRuntime::StringToUtf8(static_cast<ScriptRuntime::String*>(listBack->get_Item(1))), "two");
    auto* nestedBack = static_cast<ScriptRuntime::HashtableObject*>(back->get_Item(Str("table")));
    EXPECT_EQ(ScriptRuntime::StringToUtf8(static_cast<ScriptRuntime::String*>(nestedBack->get_Item(Str("deep")))), "value");

    // Data comes to scripts as a list of bytes.
    PlatformValue data = PlatformValue::NewDictionary();
    data.Set(PlatformValue::String("bytes"), PlatformValue::Data(std::string("\x01\xff", 2)));
    auto* bytes = static_cast<ScriptRuntime::ArrayListObject*>(static_cast<ScriptRuntime::HashtableObject*>(EngineToScriptValue(data))->get_Item(Str("bytes")));
    ASSERT_EQ(bytes->get_Count(), 2);
    // The element is a boxed byte and arrives as 255, not as the -1 of a signed char.
    EXPECT_EQ(*static_cast<uint8_t*>(ScriptRuntime::Unbox(bytes->get_Item(1))), 0xff);
    // Null takes the user information away, and reading it then gives null and not an empty table.
    n->set_userInfo(nullptr);
    EXPECT_EQ(n->get_userInfo(), nullptr);
    n->Destroy();
}

TEST_F(NotificationTest, WrongKeysAndKindsRaiseInvalidKeyValueType)
{
    ScriptLocal* n = NewLocal();
    ScriptRuntime::HashtableObject* numericKey = ScriptRuntime::NewHashtable();
    // Keys have to be strings. The value here is a valid one, so the key alone causes the
    // exception.
    numericKey->Add(Boxed<int32_t>("Int32", 1), Str("one"));
    EXPECT_EQ(RaisedBy([&] { n->set_userInfo(numericKey); }), kInvalid);

    ScriptRuntime::HashtableObject* wrongValue = ScriptRuntime::NewHashtable();
    // Int16 is not among the kinds that cross, although Int32 and Int64 are.
    wrongValue->Add(Str("k"), Boxed<int16_t>("Int16", 1));
    EXPECT_EQ(RaisedBy([&] { n->set_userInfo(wrongValue); }), kInvalid);

    PlatformValue platformNumericKey = PlatformValue::NewDictionary();
    platformNumericKey.Set(PlatformValue::Int32(5), PlatformValue::String("five"));
    // Written straight into the native record, since set_userInfo would refuse such a key before
    // the way back could be tried.
    static_cast<LocalNotificationRecord*>(n->m_Ptr)->notification->userInfo = platformNumericKey;
    EXPECT_EQ(RaisedBy([&] { n->get_userInfo(); }), kInvalid);

    // Nesting past 64 levels is refused both ways rather than followed without bound.
    ScriptRuntime::HashtableObject* deep = ScriptRuntime::NewHashtable();
    // 80 tables, one inside the other, go well past the limit of 64.
    for (int i = 0; i < 80; ++i)
    {
        ScriptRuntime::HashtableObject* outer = ScriptRuntime::NewHashtable();
        outer->Add(Str("d"), deep);
        deep = outer;
    }
    EXPECT_EQ(RaisedBy([&] { n->set_userInfo(deep); }), kInvalid);
    PlatformValue platformDeep = PlatformValue::NewDictionary();
    for (int i = 0; i < 80; ++i)
    {
        PlatformValue outer = PlatformValue::NewDictionary();
        // Each round moves the dictionary built so far into a new outer one, so the nesting grows
        // by one level without copying the inner ones.
        outer.Set(PlatformValue::String("d"), std::move(platformDeep));
        platformDeep = std::move(outer);
    }
    EXPECT_EQ(RaisedBy([&] { EngineToScriptValue(platformDeep); }), kInvalid);
    n->Destroy();
}

TEST_F(NotificationTest, FireDatesCrossAsSecondsSinceTheReferenceDate)
{
    ScriptLocal* n = NewLocal();
    struct Case
    {
        int64_t ticks;
        double seconds;
    };
    // The second case lies 864000000000 ticks, which is 86400 s or one day, before the reference
    // date and so gives negative seconds. The values are whole seconds, which a double holds
    // exactly, so plain equality is enough.
    for (const Case& c : {Case{kReferenceTicks, 0.0}, Case{kReferenceTicks - 864000000000, -86400.0}, Case{kReferenceTicks + 10000000 * int64_t(123456), 123456.0}})
    {
        n->set_fireDate(DateTime::FromTicks(c.ticks, ScriptRuntime::kDateUtc));
        EXPECT_EQ(EngineCall::iOS_LocalNotification_GetFireDate(n), c.seconds);
        EXPECT_EQ(n->get_fireDate().get_Ticks(), c.ticks);
    }
    n->Destroy();
}

TEST_F(NotificationTest, PropertiesKeepTheirValuesAndRefuseWhatThePlatformRefuses)
{
    ScriptLocal* n = NewLocal();
    EXPECT_EQ(n->get_alertBody(), nullptr);
    n->set_alertBody(Str("Wake up"));
    EXPECT_EQ(ScriptRuntime::StringToUtf8(n->get_alertBody()), "Wake up");
    n->set_alertBody(nullptr);
    EXPECT_EQ(n->get_alertBody(), nullptr);

    n->set_applicationIconBadgeNumber(-5);
    // A negative badge number is stored as 0.
    EXPECT_EQ(n->get_applicationIconBadgeNumber(), 0);
    n->set_applicationIconBadgeNumber(4);
    EXPECT_EQ(n->get_applicationIconBadgeNumber(), 4);

    EXPECT_EQ(n->get_repeatCalendar(), 0); // the current calendar, the gregorian one
    n->set_repeatCalendar(3);
    // 11 is refused without an exception, and the value set before it stays.
    n->set_repeatCalendar(11);
    EXPECT_EQ(n->get_repeatCalendar(), 3);

    // True on a new notification, before anything sets it.
    EXPECT_TRUE(n->get_hasAction());
    n->set_timeZone(Str("Europe/Lisbon"));
    EXPECT_EQ(ScriptRuntime::StringToUtf8(n->get_timeZone()), "Europe/Lisbon");
    EXPECT_EQ(ScriptRuntime::StringToUtf8(ScriptLocal::get_defaultSoundName()), "UILocalNotificationDefaultSoundName");

    // After Destroy the calls find no notification and change nothing.
    n->Destroy();
    EXPECT_EQ(n->m_Ptr, nullptr);
    // With m_Ptr null a setter does nothing, and the getters below give null and 0 instead of
    // raising.
    n->set_alertBody(Str("gone"));
    EXPECT_EQ(n->get_alertBody(), nullptr);
    EXPECT_EQ(n->get_applicationIconBadgeNumber(), 0);
}

TEST_F(NotificationTest, SchedulingNullRaisesAndTheOneArgumentRegistrationAsksForRemoteToo)
{
    EXPECT_EQ(RaisedBy([] { Services::ScheduleLocalNotification(nullptr); }), "System.NullReferenceException: (null)");

    VororAppController controller;
    std::vector<std::string> heard;
    // The observer is known by the address of heard, and the callback writes into heard through a
    // reference. It has to be removed with the same address before the vector goes out of scope.
    HostNotificationCenter::Default().AddObserver(&heard, kVororDidFailToRegisterForRemoteNotificationsWithError,
                                                  [&](const HostNotification& n) { heard.push_back(*n.Find("error")); });
    // Puts a token in place, so that the failed registration below can be seen to clear it.
    EngineRegisteredForRemoteNotifications("token");
    // With false as its second argument this leaves the token alone and reports no failure.
    Services::RegisterForNotificationsRemote(7, false);
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(RemoteNotificationsDeviceToken(), std::optional<std::string>("token"));
    // Also asks for remote notifications, which this host cannot give: listeners hear the error,
    // the error text is kept and the token is dropped.
    Services::RegisterForNotifications(7);
    HostNotificationCenter::Default().RemoveObserver(&heard);
    EXPECT_EQ(heard, std::vector<std::string>{kRemoteNotificationsUnavailable});
    EXPECT_EQ(RemoteNotificationsRegistrationError(), kRemoteNotificationsUnavailable);
    EXPECT_FALSE(RemoteNotificationsDeviceToken().has_value());

    // A null error still leaves a readable text behind.
    EngineFailedToRegisterForRemoteNotifications(nullptr);
    EXPECT_EQ(RemoteNotificationsRegistrationError(), "unknown error");
}

TEST_F(NotificationTest, ADueNotificationReachesTheListenersAndTheEngineOnce)
{
    VororAppController controller;
    std::vector<std::string> bodies;
    HostNotificationCenter::Default().AddObserver(&bodies, kVororDidReceiveLocalNotification,
                                                  [&](const HostNotification& n) { bodies.push_back(*n.Find("alertBody")); });
    // Delivery is driven by the time passed to the controller, so the test names moments relative
    // to this one and never waits.
    const double now = notifications::SecondsSinceReferenceDate();
    ScriptLocal* n = NewLocal();
    n->set_alertBody(Str("Time"));
    n->set_applicationIconBadgeNumber(2);
    EngineCall::iOS_LocalNotification_SetFireDate(n, now + 2);
    Services::ScheduleLocalNotification(n);
    n->Destroy(); // the application keeps its own copy

    // Half a second early, so nothing is delivered yet.
    controller.deliverDueLocalNotifications(now + 1.5);
    EXPECT_TRUE(bodies.empty());
    controller.deliverDueLocalNotifications(now + 2);
    // The earlier pass took the notification off the schedule, so this later one finds nothing and
    // the body is heard once.
    controller.deliverDueLocalNotifications(now + 3);
    HostNotificationCenter::Default().RemoveObserver(&bodies);
    EXPECT_EQ(bodies, std::vector<std::string>{"Time"});
    ASSERT_EQ(ReceivedLocalNotifications().size(), 1u);
    EXPECT_EQ(ReceivedLocalNotifications()[0]->notification->alertBody, "Time");

    // Gives the badge a value other than 0, so the check below shows that clearing the received
    // list resets it as well.
    HostNotificationApplication().SetIconBadgeNumber(5);
    Services::ClearLocalNotifications();
    EXPECT_TRUE(ReceivedLocalNotifications().empty());
    EXPECT_EQ(HostNotificationApplication().IconBadgeNumber(), 0);
}

TEST_F(NotificationTest, ARepeatingNotificationIsReArmedAndClearingCancelsIt)
{
    VororAppController controller;
    const double now = notifications::SecondsSinceReferenceDate();
    ScriptLocal* n = NewLocal();
    EngineCall::iOS_LocalNotification_SetFireDate(n, now + 1);
    n->set_repeatInterval(notifications::kCalendarUnitMinute);
    Services::ScheduleLocalNotification(n);
    n->Destroy();
    controller.deliverDueLocalNotifications(now + 1);
    // Due at now + 1 and repeating by the minute, it falls due again at now + 61 and is then armed
    // for now + 121.
    controller.deliverDueLocalNotifications(now + 61);
    EXPECT_EQ(ReceivedLocalNotifications().size(), 2u);
    ASSERT_EQ(HostNotificationApplication().Scheduled().size(), 1u);
    // The date is the sum of several additions in floating point, so it is compared with a small
    // margin.
    EXPECT_NEAR(*HostNotificationApplication().Scheduled()[0].fireDate, now + 121, 1e-6);
    // Clears the received ones and cancels what is still scheduled, which is what stops the
    // repetition.
    Services::ClearLocalNotifications();
    EXPECT_TRUE(HostNotificationApplication().Scheduled().empty());
}

TEST_F(NotificationTest, TheScheduledListSurvivesARestartInAPrivateFile)
{
    const double now = notifications::SecondsSinceReferenceDate();
    // Two dates lie ahead. The third is 10 s in the past and so already due when the list is read
    // again.
    for (double ahead : {3600.0, 7200.0, -10.0})
    {
        ScriptLocal* n = NewLocal();
        n->set_alertBody(Str("later"));
        EngineCall::iOS_LocalNotification_SetFireDate(n, now + ahead);
        Services::ScheduleLocalNotification(n);
        n->Destroy();
    }
    struct stat st{};
    ASSERT_EQ(stat(File().c_str(), &st), 0);
    // The file can hold message texts, so the owner alone may read and write it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    HostResetNotifications(); // a new start: the one that fell due meanwhile is dropped
    ASSERT_EQ(HostNotificationApplication().Scheduled().size(), 2u);
    EXPECT_EQ(HostNotificationApplication().Scheduled()[0].alertBody, "later");

    Services::CancelAllLocalNotifications();
    // Reads the file once more, which shows that cancelling changed the saved list and not just
    // the one in memory.
    HostResetNotifications();
    EXPECT_TRUE(HostNotificationApplication().Scheduled().empty());
}

TEST_F(NotificationTest, ADamagedFileIsSetAsideAndTheListStartsEmpty)
{
    // Nothing has used the host's data folder yet, so the test makes it. The file has to be there
    // before the first call to HostNotificationApplication, which reads it.
    std::filesystem::create_directories(std::filesystem::path(File()).parent_path());
    testsupport::writeText(File(), "VRNOTIF1 but then nothing sensible");
    // Starts before the list is read, or the line about the damage would go past the capture.
    ConsoleCapture console;
    EXPECT_TRUE(HostNotificationApplication().Scheduled().empty());
    EXPECT_EQ(console.Count("is damaged"), 1u) << console.Get();
    // The file is renamed and not deleted: its content stays under the new name, and the old name
    // is free for a new list.
    EXPECT_TRUE(std::filesystem::exists(File() + ".damaged"));
    EXPECT_FALSE(std::filesystem::exists(File()));
}

TEST_F(NotificationTest, ADueOneShowsOnTheDesktopAndOneMissedShowsAtTheNextStart)
{
    testsupport::PrivateBus bus;
    ASSERT_TRUE(bus.started());
    // Points at the private bus before anything is shown, so the banners do not reach the user's
    // own desktop.
    m_Environment.Set("DBUS_SESSION_BUS_ADDRESS", bus.address());
    testsupport::NotificationServiceStandIn service;
    std::string error;
    ASSERT_TRUE(service.Start(bus.address(), "org.freedesktop.Notifications", &error)) << error;
    ConsoleCapture console;

    VororAppController controller;
    const double now = notifications::SecondsSinceReferenceDate();
    Schedule("Your game waits", now + 2);
    Schedule(nullptr, now + 2); // no alert body: no banner, as on the platform
    Schedule("Come back", now + 60);
    controller.deliverDueLocalNotifications(now + 1);
    EXPECT_TRUE(service.notices().empty());
    // Two notifications fall due here, but one has no alert body. One banner is shown, while the
    // received list grows by two.
    controller.deliverDueLocalNotifications(now + 2);
    // Nothing new is due a second later, so the banner must not appear again.
    controller.deliverDueLocalNotifications(now + 3);
    ASSERT_EQ(service.notices().size(), 1u);
    EXPECT_EQ(service.notices()[0].body, "Your game waits");
    EXPECT_FALSE(service.notices()[0].summary.empty()) << "the application's name heads the banner";
    EXPECT_EQ(ReceivedLocalNotifications().size(), 2u) << "the application receives both";

    // The player ends with one due a moment ago, which falls due while
    // nothing runs; the next start shows it late, once.
    Schedule("While you were away", notifications::SecondsSinceReferenceDate() - 1);
    HostResetNotifications();
    // Hands over the missed notifications and empties the list, as the second call below shows. It
    // displays nothing itself; the caller shows them.
    const std::vector<notifications::PlatformLocalNotification> missed = HostTakeMissedNotifications();
    ASSERT_EQ(missed.size(), 1u);
    for (const notifications::PlatformLocalNotification& n : missed)
        HostShowLocalNotification(n);
    ASSERT_EQ(service.notices().size(), 2u);
    EXPECT_EQ(service.notices()[1].body, "While you were away");
    EXPECT_TRUE(HostTakeMissedNotifications().empty());
    // "Come back", due at now + 60, is not part of the missed ones and was read back from the
    // saved list.
    ASSERT_EQ(HostNotificationApplication().Scheduled().size(), 1u) << "the later one stays scheduled";
    EXPECT_EQ(console.Count(kNotAllowed), 0u) << console.Get();
}

// No session bus, and a bus on which no notification service runs: asking for
// notifications and their banners say "not allowed" once in the log; the
// application still receives what falls due.
TEST_F(NotificationTest, WithoutAServiceOneLineSaysTheyAreNotAllowed)
{
    testsupport::PrivateBus bus;
    ASSERT_TRUE(bus.started());
    for (const char* address : {"", "unix:path=/nonexistent/bus", bus.address().c_str()})
    {
        // Starts the host's notification state afresh in each round, since each address is
        // expected to produce a log line of its own.
        HostResetNotifications();
        if (*address)
            m_Environment.Set("DBUS_SESSION_BUS_ADDRESS", address);
        else
            m_Environment.Unset("DBUS_SESSION_BUS_ADDRESS");
        // Without an address, D-Bus clients fall back to a socket in XDG_RUNTIME_DIR. A folder
        // that does not exist keeps them from finding the user's own session bus.
        m_Environment.Set("XDG_RUNTIME_DIR", m_Folder.path("no-runtime"));
        ConsoleCapture console;
        VororAppController controller;
        // The request and the two banners below are three occasions to complain, yet the count at
        // the end has to be one.
        Services::RegisterForNotifications(7);
        const double now = notifications::SecondsSinceReferenceDate();
        Schedule("one", now + 1);
        Schedule("two", now + 2);
        // Both are due by now + 3. Failing to show a banner must not keep them from the received
        // list.
        controller.deliverDueLocalNotifications(now + 3);
        EXPECT_EQ(ReceivedLocalNotifications().size(), 2u) << address;
        EXPECT_EQ(console.Count(kNotAllowed), 1u) << address << ":\n" << console.Get();
    }
}
