// The framework's small services: the tap counter that switches log output,
// the share texts built from the share record, and the push service's
// registration text and routines.
#include "scripts/app/framework/FrameworkSupport.h"
#include "scripts/app/framework/Localization.h"
#include "scripts/app/framework/ShareInfo.h"
#include "scripts/app/frontend/TextEventRelay.h"
#include "scripts/app/services/AppConfig.h"
#include "scripts/app/framework/LogFilter.h"
#include "tests/scripts/app/framework/PopupSceneDouble.h"

namespace
{
namespace support_tests
{
// Collects what the screen double below is asked to do, as text in call order, so that a test can
// compare the whole sequence at once. The fixture registers that double with the runtime and adds
// helpers to plant localized texts, step a routine and read strings. The tests then call the
// services through the runtime and check their fields, the preferences or the returned text. The
// list is global and outlives a test, so a test that reads it clears it first.
std::vector<std::string> g_HubTexts;

// A scene's own hub: the screen owner's operations on the popup hub.
struct OwnerScreen : Kavrim::UIManager
{
    void Constructor() { UIManager::Constructor(); }
    // Screen and hub are one object here, so whoever asks the owner for its hub gets back the
    // instance that records the calls.
    Kavrim::UIManager* GetUIManager() { return this; }
    void OnScreenReady() {}
    // The prefix tells which of the two operations was reached, as both take a single string.
    void ChangeScene(ScriptRuntime::String* name) { g_HubTexts.push_back("scene " + ScriptRuntime::StringToUtf8(name)); }
    void OnScreenCommand(ScriptRuntime::String* command) { g_HubTexts.push_back("command " + ScriptRuntime::StringToUtf8(command)); }
};

class SupportServices : public PopupSceneTest
{
public:
    void DefineTestClasses(ScriptRuntime::ModuleBuilder& m) override
    {
        PopupSceneTest::DefineTestClasses(m);
        // The runtime knows the class only by what is declared here: C++ inheritance gives it
        // neither the interfaces nor the method names.
        m.DefineClass<OwnerScreen>("SupportTests", "OwnerScreen")
            .Parent<Kavrim::UIManager>()
            .Implements("IScreenOwner")
            .Implements("IUiHub")
            .Method<&OwnerScreen::Constructor>(".ctor")
            .Method<&OwnerScreen::GetUIManager>("GetUIManager")
            .Method<&OwnerScreen::OnScreenReady>("OnScreenReady")
            .Method<&OwnerScreen::ChangeScene>("ChangeScene", {"name"})
            .Method<&OwnerScreen::OnScreenCommand>("OnScreenCommand", {"command"});
    }

protected:
    void TearDown() override
    {
        // The flag is static and would carry over into the next test, for instance when a tap loop
        // stops early while output is on.
        Kavrim::LogFilter::enabled = false;
        PopupSceneTest::TearDown();
    }
    // Gives the key a text in the language the table is read in.
    void Localize(const char* key, const char* text)
    {
        ScriptRuntime::String* k = Text(key);
        // The result is dropped; the lookup comes first so that the table's format and column can
        // be read below.
        Kavrim::Localization::Get(k);
        // A failed ASSERT leaves only this helper, and the calling test goes on without the text.
        ASSERT_EQ(Kavrim::Localization::tableFormat, 0);
        ASSERT_GE(Kavrim::Localization::columnIndex, 0);
        // The row is just long enough for the column to be a valid index: column 2 needs three
        // cells, 0 to 2. All of them get the same text.
        ScriptRuntime::Array* cells = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "String"), Kavrim::Localization::columnIndex + 1);
        for (intptr_t i = 0; i <= Kavrim::Localization::columnIndex; ++i) ScriptRuntime::ArraySetRef(cells, i, Text(text));
        ScriptRuntime::DictionarySet(Kavrim::Localization::csvTable, &k, &cells);
    }
    // MoveNext returns a boxed bool: true when the routine has yielded a value, false when it has
    // ended.
    bool Step(ScriptRuntime::IteratorObject* it) { return *static_cast<bool*>(ScriptRuntime::Unbox(Call(it->klass, "MoveNext", it))); }
    // The cast is unchecked, so the object passed must really be a string.
    std::string Utf8(ScriptRuntime::Object* s) { return ScriptRuntime::StringToUtf8(static_cast<ScriptRuntime::String*>(s)); }
};

TEST_F(SupportServices, AScreenOwnersHubTakesTheRelaysSceneNamesAndCommands)
{
    g_HubTexts.clear();
    EngineDouble::GameObjectRecord* go = world.NewGameObject("Title");
    ScriptRuntime::Object* screen = world.AddComponent(go, AppClass("OwnerScreen", "SupportTests"));
    auto* relay = static_cast<Kavrim::TextEventRelay*>(world.AddComponent(go, AppClass("TextEventRelay")));
    relay->hub = screen;
    for (const auto& [first, text] : {std::pair{true, "Game"}, std::pair{false, "exit"}})
    {
        // The flag selects the hub's operation: true leads to ChangeScene, false to
        // OnScreenCommand.
        relay->useFirstHubOperation = first;
        ASSERT_EQ(CallRaising(AppClass("TextEventRelay"), "Raise", relay, {Text(text)}), nullptr) << text;
    }
    EXPECT_EQ(g_HubTexts, (std::vector<std::string>{"scene Game", "command exit"}));
}

TEST_F(SupportServices, LogOutputIsOnExactlyAtEveryMultipleOfTheTapCount)
{
    auto* toggle = static_cast<Kavrim::LogTapToggle*>(world.AddComponent(world.NewGameObject("Logo"), AppClass("LogTapToggle")));
    // Running one tap past the second multiple also shows what the tap after a multiple does.
    for (int tap = 1; tap <= 2 * Kavrim::kLogTapCount + 1; ++tap)
    {
        Call(AppClass("LogTapToggle"), "OnTap", toggle);
        EXPECT_EQ(Kavrim::LogFilter::enabled, tap % Kavrim::kLogTapCount == 0) << "tap " << tap;
    }
}

TEST_F(SupportServices, TheShareTextsFillTheFormatWithTheGameAndEndTheLinkInTheLanguage)
{
    // Set before the first Localize call, because the texts are written into the column of the
    // current language. The stored FR appears in the links as fr.
    platform.prefs[Kavrim::kGameLanguageKey] = std::string("FR");
    Localize(Kavrim::kShareFormatKey, "Play {0}: ");
    Localize(Kavrim::kInviteFormatKey, "Join me in {0}: ");
    // Runs the static initializer before cartridgeResource is read below.
    ScriptRuntime::RunClassConstructor(AppClass("AppConfig"));
    // Without a game's title in the data, the app's own name; never the cartridge's resource.
    const std::string game = Kavrim::kAppDisplayName;
    // If both names were equal, the expectations below could not tell which one had filled the
    // {0}.
    ASSERT_NE(game, ScriptRuntime::StringToUtf8(Kavrim::AppConfig::cartridgeResource));
    auto* info = static_cast<Kavrim::ShareInfo*>(ScriptRuntime::NewObject(AppClass("ShareInfo")));
    info->baseText = Text("https://kavrim.example/play");
    EXPECT_EQ(Utf8(Call(AppClass("ShareInfo"), "BuildShareText", info)),
              "Play " + game + ": https://kavrim.example/play" + Kavrim::kShareSeparator + "fr" + Kavrim::kShareSuffix);
    // With a code, the marker and the code take the place of the suffix, and the join link follows
    // after a space.
    EXPECT_EQ(Utf8(Call(AppClass("ShareInfo"), "BuildShareTextFor", info, {Text("K7Q2")})),
              "Join me in " + game + ": https://kavrim.example/play" + Kavrim::kShareSeparator + "fr" + Kavrim::kShareCodeMarker + "K7Q2" +
                  " kavrim://join?code=K7Q2");
    // Without the record: an online code as its join link, a local link's code as it is.
    EXPECT_EQ(Utf8(Kavrim::ShareInfo::InvitationFor(Text("K7Q2"), true)), "Join me in " + game + ":  kavrim://join?code=K7Q2");
    // The two spaces are the format's own trailing one and the one put before the code.
    EXPECT_EQ(Utf8(Kavrim::ShareInfo::InvitationFor(Text("K201S"), false)), "Join me in " + game + ":  K201S");
}

TEST_F(SupportServices, TheRegistrationIsKeptInThePreferencesWhilePushesAreOff)
{
    auto* push = static_cast<Kavrim::PushService*>(world.AddComponent(world.NewGameObject("Push"), AppClass("PushService")));
    Call(AppClass("PushService"), "LoadRegistration", push);
    EXPECT_EQ(Utf8(push->registration), "") << "nothing stored yet";
    push->registration = Text("token-1");
    Call(AppClass("PushService"), "StoreRegistration", push);
    // std::get throws if the preference was stored as another type, so this also checks that it is
    // kept as a string.
    EXPECT_EQ(std::get<std::string>(platform.prefs[Kavrim::kPushRegistrationKey]), "token-1");
    // Storing empties the field, so the token seen after the next load can only have come from the
    // preferences.
    EXPECT_EQ(Utf8(push->registration), "");
    Call(AppClass("PushService"), "LoadRegistration", push);
    EXPECT_EQ(Utf8(push->registration), "token-1");
}

TEST_F(SupportServices, EachRegistrationCallMakesANewRoutineThatEndsAfterItsDelay)
{
    auto* push = static_cast<Kavrim::PushService*>(world.AddComponent(world.NewGameObject("Push"), AppClass("PushService")));
    ScriptRuntime::Object* first = Call(AppClass("PushService"), "Register", push);
    ScriptRuntime::Object* second = Call(AppClass("PushService"), "Register", push);
    // Unregister is called without an instance, unlike Register.
    ScriptRuntime::Object* off = Call(AppClass("PushService"), "Unregister", nullptr);
    ASSERT_NE(first, nullptr);
    // Each call needs its own iterator, as a shared one would already be at its end for the second
    // caller.
    EXPECT_NE(first, second);
    ASSERT_NE(off, nullptr);
    for (ScriptRuntime::Object* routine : {first, off})
    {
        auto* it = static_cast<ScriptRuntime::IteratorObject*>(routine);
        // The routine is stepped by hand, so no real time passes: the first step yields the wait
        // and the second runs to the end.
        ASSERT_TRUE(Step(it));
        EXPECT_NE(it->current, nullptr) << "the wait";
        EXPECT_FALSE(Step(it));
    }
}
} // namespace support_tests
} // namespace
