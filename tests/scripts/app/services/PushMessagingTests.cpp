// The push-messaging manager over the push layer: nothing moves while the
// push setting is off, switching it off leaves every stored topic a second
// later (their texts stay), each kind swaps only its own topic, and the
// token is kept without reaching the log.
#include <set>
#include <string>

#include "scripts/app/services/AppSettings.h"
#include "scripts/app/services/PushMessagingManager.h"
#include "shims/ServiceLayer/PushMessaging.h"
#include "tests/scripts/app/services/ServicesFixture.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
namespace push_messaging_tests
{
using Kavrim::PushMessagingManager;

// Drives a real PushMessagingManager against the recording push layer, so each test reads its
// outcome from three places: the calls recorded, the topics currently joined and the texts left in
// the preferences. The recorder is shared by all the tests, so it is emptied on both sides of each
// one. The tests set the preference first and then call the manager.
class Push : public ServicesTest
{
protected:
    void SetUp() override
    {
        ServicesTest::SetUp();
        pushmessaging::Clear();
        push = static_cast<PushMessagingManager*>(world.AddComponent(world.NewGameObject("Push"), AppClass("PushMessagingManager")));
    }
    void TearDown() override
    {
        pushmessaging::Clear();
        ServicesTest::TearDown();
    }
    // Writes only the stored preference as 1 or 0; the manager is not told, so a test of the
    // switch itself must also call PushSettingChanged.
    void SettingOn(bool on) { platform.prefs[Kavrim::kNotificationSwitchKey] = on ? 1 : 0; }
    PushMessagingManager* push = nullptr;
};
} // namespace push_messaging_tests
} // namespace

using push_messaging_tests::Push;

TEST_F(Push, WithTheSettingOffNothingChanges)
{
    SettingOn(false);
    // A topic stored beforehand makes a swap or an erased text show up.
    platform.prefs["PushTopicAge"] = std::string("kv_Adult");
    push->SubscribeFixedTopic();
    push->SubscribeVersionTopic();
    push->SubscribeAdsTopic();
    push->SubscribeAge(9);
    EXPECT_TRUE(pushmessaging::Recorded().empty());
    EXPECT_EQ(PrefText("PushTopicAge"), "kv_Adult");
    EXPECT_FALSE(HasPref("PushTopicFixed"));
}

TEST_F(Push, EachKindSwapsOnlyItsOwnTopic)
{
    SettingOn(true);
    push->SubscribeAge(30);
    push->SubscribeFixedTopic();
    EXPECT_EQ(pushmessaging::Topics(), (std::set<std::string>{"kv_Adult", "all"}));
    push->SubscribeAge(30);
    // Two calls so far, one join each for kv_Adult and all; the repeated age 30 adds none.
    EXPECT_EQ(pushmessaging::Recorded().size(), 2u) << "an unchanged topic is left alone";
    push->SubscribeAge(8);
    EXPECT_EQ(pushmessaging::Topics(), (std::set<std::string>{"kv_Young", "all"}));
    EXPECT_EQ(PrefText("PushTopicAge"), "kv_Young");
    EXPECT_EQ(PrefText("PushTopicFixed"), "all");
}

TEST_F(Push, SwitchingOffLeavesTheFourTopicsASecondLater)
{
    SettingOn(true);
    push->SubscribeAge(30);
    push->SubscribeNow();
    ASSERT_EQ(pushmessaging::Topics().size(), 4u);
    // Counted before the switch, so any call made too early raises the number.
    const size_t before = pushmessaging::Recorded().size();
    SettingOn(false);
    push->PushSettingChanged(false);
    // One frame of 0.5 s stays short of the second; the two below bring the total to 1.5 s.
    RunFrames(1, 0.5);
    EXPECT_EQ(pushmessaging::Recorded().size(), before) << "not before a second";
    RunFrames(2, 0.5);
    EXPECT_TRUE(pushmessaging::Topics().empty());
    int left = 0;
    for (const pushmessaging::Call& c : pushmessaging::Recorded())
        left += c.what == "Unsubscribe";
    // No topic was swapped earlier, so all four leaves come from the switch.
    EXPECT_EQ(left, 4);
    EXPECT_EQ(PrefText("PushTopicAge"), "kv_Adult") << "the stored texts stay";
}

TEST_F(Push, TheTokenIsKeptButNeverLogged)
{
    // Starts before the first token arrives, so the output of both deliveries is searched.
    ConsoleCapture console;
    SettingOn(true);
    push->OnTokenReceived(ScriptRuntime::NewString("tok-secret-9931"));
    EXPECT_EQ(ScriptRuntime::StringToUtf8(push->get_Token()), "tok-secret-9931");
    EXPECT_EQ(PrefText("PushToken"), "tok-secret-9931");
    SettingOn(false);
    push->OnTokenReceived(ScriptRuntime::NewString("tok-secret-9932"));
    // With the setting off the getter answers empty, though the new token, ending in 2, still
    // replaces the stored one.
    EXPECT_EQ(ScriptRuntime::StringToUtf8(push->get_Token()), "");
    EXPECT_EQ(PrefText("PushToken"), "tok-secret-9932");
    // The shared prefix finds either token.
    EXPECT_EQ(console.Get().find("tok-secret"), std::string::npos);
}
