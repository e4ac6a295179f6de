// The status popup on its own: the countdown's length, the invitation code,
// the retry's pause, the share button by play mode, a message that is no
// object, and the countdown's timeout.
#include "scripts/app/framework/Localization.h"
#include "scripts/ui/widgets/Selectable.h"
#include "scripts/ui/widgets/Toggles.h"
#include "tests/scripts/app/platform/StatusSceneDouble.h"

namespace
{
namespace status_popup_tests
{
using Kavrim::StatusPopup;

class StatusPopupTest : public StatusSceneTest
{
};

TEST_F(StatusPopupTest, CountdownSecondsAbsentZeroOrNegativeAreSixty)
{
    const struct
    {
        const char* message;
        int64_t seconds;
    } cases[] = {
        {R"({"type":"waiting","timed":"True"})", 60},
        {R"({"type":"waiting","timed":"True","seconds":0})", 60},
        {R"({"type":"waiting","timed":"True","seconds":-5})", 60},
        {R"({"type":"invitation","timed":"True","seconds":30,"code":"AB"})", 30},
    };
    for (const auto& c : cases)
    {
        StatusPopup* popup = Made(c.message);
        ASSERT_NE(popup, nullptr) << c.message;
        EXPECT_TRUE(popup->timed) << c.message;
        EXPECT_EQ(popup->seconds, c.seconds) << c.message;
    }
    StatusPopup* popup = Made(R"({"type":"invitation","timed":"True","seconds":30,"code":"AB"})");
    EXPECT_NE(TextOf(popup).find("AB"), std::string::npos) << TextOf(popup);
    EXPECT_NE(TextOf(popup).find("30"), std::string::npos) << TextOf(popup);
    AdvanceClock(12);
    Call(AppClass("StatusPopup"), "Tick", popup);
    EXPECT_NE(TextOf(popup).find("18"), std::string::npos) << TextOf(popup);
}

// The countdown's number stands on a line of its own: the text after it
// (the invitation, the wait) starts on the next one.
TEST_F(StatusPopupTest, TheCountdownsNumberEndsItsLine)
{
    for (const char* message : {R"({"type":"invitation","timed":"True","seconds":36,"code":"AB"})", R"({"type":"waiting","timed":"True","seconds":36})"})
    {
        StatusPopup* popup = Made(message);
        ASSERT_NE(popup, nullptr) << message;
        const std::string shown = TextOf(popup);
        const size_t end = shown.find("</size>");
        ASSERT_NE(end, std::string::npos) << shown;
        EXPECT_EQ(shown.compare(end + 7, 1, "\n"), 0) << shown;
    }
}

TEST_F(StatusPopupTest, EncodeCodeWritesBase36MostSignificantFirst)
{
    ScriptRuntime::Class* klass = AppClass("StatusPopup");
    EXPECT_EQ(ScriptRuntime::StringToUtf8(StatusPopup::EncodeCode(0)), "0");
    EXPECT_EQ(ScriptRuntime::StringToUtf8(StatusPopup::EncodeCode(36)), "10");
    EXPECT_EQ(ScriptRuntime::StringToUtf8(StatusPopup::EncodeCode(-1)), "1Z141Z3") << "the value is read unsigned";
    // A numeric code in a message is encoded; one past int32 still reads as an address.
    StatusPopup* popup = Made(R"({"type":"invitation","code":"4294967295","numeric":"TRUE"})");
    EXPECT_EQ(ScriptRuntime::StringToUtf8(popup->code), "1Z141Z3");
    ScriptRuntime::ExceptionObject* e = CallRaising(klass, "Open", popup, {Text(R"({"type":"invitation","code":"12x","numeric":"true"})")});
    EXPECT_EQ(ScriptRuntime::DescribeException(e).rfind("System.FormatException", 0), 0u) << ScriptRuntime::DescribeException(e);
}

TEST_F(StatusPopupTest, TheActionFiresAtMostOncePerTwoSeconds)
{
    StatusPopup* popup = Made(R"({"type":"lost"})");
    popup->action = Recorder("act");
    ScriptRuntime::Class* klass = AppClass("StatusPopup");
    Call(klass, "Act", popup);
    Call(klass, "Act", popup);
    EXPECT_FALSE(popup->secondButton->get_interactable());
    Frames(10, 0.15);
    Call(klass, "Act", popup);
    EXPECT_EQ(StatusScene::Calls().size(), 1u);
    Frames(10, 0.1);
    EXPECT_TRUE(popup->secondButton->get_interactable());
    Call(klass, "Act", popup);
    EXPECT_EQ(StatusScene::Calls(), (std::vector<std::string>{"act:retry", "act:retry"}));
}

TEST_F(StatusPopupTest, TheInvitationOffersSharingOnlyOnline)
{
    for (int32_t mode : {2, 3})
    {
        host->playMode = mode;
        StatusPopup* popup = Made(R"({"type":"invitation","code":"X1"})");
        EXPECT_EQ(ShownButton(popup->shareButton), mode == 3) << mode;
        EXPECT_FALSE(ShownButton(popup->secondButton));
    }
}

// A message says in words why it is shown where its type alone does not: the
// peer's pause, a lost peer (first, before the time it has to come back), a
// retry's outcome under the lost connection; a bare notice keeps its word.
TEST_F(StatusPopupTest, TheReasonOfAMessageIsShownInWords)
{
    host->playMode = 3;
    const auto localized = [](const char* key) { return ScriptRuntime::StringToUtf8(Kavrim::Localization::Get(ScriptRuntime::InternString(key))); };
    const struct
    {
        const char* message;
        const char* first;  // the key whose text comes first
        const char* second; // and one that follows it, or none
        const char* absent; // a key whose text does not show, or none
    } cases[] = {
        {R"({"type":"notice","reason":"paused","timed":"False","seconds":0})", Kavrim::kStatusPeerPausedKey, nullptr, Kavrim::kStatusNoticeKey},
        {R"({"type":"notice"})", Kavrim::kStatusNoticeKey, nullptr, Kavrim::kStatusPeerPausedKey},
        {R"({"type":"notice","reason":"refused"})", Kavrim::kStatusRefusedKey, nullptr, Kavrim::kStatusNoticeKey},
        {R"({"type":"invitation","code":"K7","reason":"peer-lost","timed":"True","seconds":60})", Kavrim::kStatusPeerLostKey, Kavrim::kStatusPeerWaitKey,
         Kavrim::kStatusCountdownKey},
        {R"({"type":"invitation","code":"K7","timed":"True","seconds":60})", Kavrim::kStatusCountdownKey, Kavrim::kStatusInvitationKey, Kavrim::kStatusPeerLostKey},
        {R"({"type":"lost","reason":"status_retry_waiting"})", Kavrim::kStatusLostOnlineKey, "status_retry_waiting", nullptr},
    };
    for (const auto& c : cases)
    {
        StatusPopup* popup = Made(c.message);
        ASSERT_NE(popup, nullptr) << c.message;
        const std::string shown = TextOf(popup);
        const size_t first = shown.find(localized(c.first));
        EXPECT_NE(first, std::string::npos) << c.message << ": " << shown;
        if (c.second)
        {
            EXPECT_GT(shown.find(localized(c.second), first), first) << c.message << ": " << shown;
        }
        if (c.absent)
        {
            EXPECT_EQ(shown.find(localized(c.absent)), std::string::npos) << c.message << ": " << shown;
        }
    }
}

TEST_F(StatusPopupTest, AMessageThatIsNoObjectRaisesTheInvalidCast)
{
    StatusPopup* popup = Made("");
    ASSERT_NE(popup, nullptr);
    for (const char* message : {"[1,2]", "\"notice\"", "7"})
    {
        ScriptRuntime::ExceptionObject* e = CallRaising(AppClass("StatusPopup"), "Open", popup, {Text(message)});
        EXPECT_EQ(ScriptRuntime::DescribeException(e).rfind("System.InvalidCastException", 0), 0u) << message;
    }
}

TEST_F(StatusPopupTest, ATimedOutCountdownReportsThroughTheFirstCallbackElseTheSecond)
{
    for (bool withFirst : {true, false})
    {
        StatusScene::Calls().clear();
        StatusPopup* popup = Made(R"({"type":"waiting","timed":"True","seconds":5})");
        popup->firstResult = withFirst ? Recorder("first") : nullptr;
        popup->secondResult = Recorder("second");
        AdvanceClock(4);
        Call(AppClass("StatusPopup"), "Tick", popup);
        EXPECT_TRUE(StatusScene::Calls().empty());
        AdvanceClock(1);
        Call(AppClass("StatusPopup"), "Tick", popup);
        EXPECT_FALSE(popup->timed);
        EXPECT_EQ(StatusScene::Calls(), (std::vector<std::string>{withFirst ? "first:" : "second:"}));
        EXPECT_EQ(popup->firstResult, nullptr);
        EXPECT_EQ(popup->secondResult, nullptr);
    }
}
} // namespace status_popup_tests
} // namespace
