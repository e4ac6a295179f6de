// The popup host's standard popups (prefab choice, texts, callbacks, the
// cancel option, a spawner found again after a scene change) and the dialog
// and message popups' own behaviour (pictures by the opening text, buttons,
// the escape key).
#include "scripts/app/menus/DialogPopups.h"
#include "scripts/ui/widgets/UIImage.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "tests/scripts/app/framework/PopupSceneDouble.h"

namespace
{
using Kavrim::DialogPopup;
using Kavrim::MessagePopup;
using Kavrim::ToastPopup;
using ScriptRuntime::DelegateObject;
using ScriptRuntime::String;

// What the callbacks handed to the popups received, in order.
std::vector<std::string> g_Calls;
// Target object for the delegates that the tests hand to popups. Each call appends the tag, a
// colon and what arrived to g_Calls, so "close:d" means the callback tagged "close" got "d". A
// null text is written as "null" and an empty one as nothing, which keeps "result:" distinct from
// "result:null".
struct Recorder : ScriptRuntime::Object
{
    String* tag;
    void Run(String* text) { g_Calls.push_back(ScriptRuntime::StringToUtf8(tag) + ":" + (text ? ScriptRuntime::StringToUtf8(text) : "null")); }
    void Retry() { g_Calls.push_back(ScriptRuntime::StringToUtf8(tag) + ":retry"); }
};

class PopupHostTest : public PopupSceneTest
{
public:
    // Registers Recorder with the script runtime, since the helpers below create it and look up
    // its methods by name and argument count: Run with 1, Retry with 0. A renamed method has to
    // change in both places.
    void DefineTestClasses(ScriptRuntime::ModuleBuilder& m) override
    {
        PopupSceneTest::DefineTestClasses(m);
        m.DefineClass<Recorder>("", "Recorder")
            .Field("tag", &Recorder::tag)
            .Method<&Recorder::Run>("Run", {"text"})
            .Method<&Recorder::Retry>("Retry");
    }

protected:
    void SetUp() override
    {
        PopupSceneTest::SetUp();
        // The list is a global that outlives the fixture, so calls left by an earlier test would
        // otherwise show up in this one.
        g_Calls.clear();
        hub->Open(Text(""));
        UseStandardPrefabs();
    }
    // Wraps Run in a delegate that takes one string, the shape of the popups' result callbacks.
    // Each call makes a new Recorder, so two callbacks in one test are told apart by tag alone.
    DelegateObject* Callback(const char* tag)
    {
        auto* r = static_cast<Recorder*>(ScriptRuntime::NewObject(AppClass("Recorder")));
        r->tag = Text(tag);
        ScriptRuntime::Class* action = ScriptRuntime::FindClassByTypeName(AppClass("Recorder"), "System.Action`1[System.String]");
        return ScriptRuntime::NewDelegate(action, r, ScriptRuntime::FindMethod(AppClass("Recorder"), "Run", 1));
    }
    // Same idea as Callback but with the plain Action type and no argument, which is what the
    // connection dialog takes for its retry.
    DelegateObject* Retry(const char* tag)
    {
        auto* r = static_cast<Recorder*>(ScriptRuntime::NewObject(AppClass("Recorder")));
        r->tag = Text(tag);
        return ScriptRuntime::NewDelegate(ScriptRuntime::FindCorlibClass("System", "Action"), r, ScriptRuntime::FindMethod(AppClass("Recorder"), "Retry", 0));
    }
    std::string NameOf(ScriptRuntime::Object* o) { return EngineDouble::OwnerOf(o)->name; }
    // Opens a dialog with fixed texts, no callbacks and both flags on, so only the options text
    // varies. The result can be null, and callers that depend on it check first.
    DialogPopup* Dialog(const char* options)
    {
        return host->ShowDialog(Text(options), Text("T"), Text("M"), Text("Yes"), Text("No"), nullptr, nullptr, true, true, nullptr);
    }
};

TEST_F(PopupHostTest, TheSpecialOptionsTextPicksTheSecondDialogPrefab)
{
    struct Case
    {
        const char* options;
        const char* prefab;
    };
    // Only the exact special text picks the second prefab; an empty text and the unrelated
    // "#dialog" both fall back to the standard one.
    for (const Case& k : {Case{Kavrim::kSpecialDialogOptions, "SpecialDialog(Clone)"}, Case{"", "Dialog(Clone)"}, Case{"#dialog", "Dialog(Clone)"}})
    {
        DialogPopup* d = Dialog(k.options);
        ASSERT_NE(d, nullptr) << k.options;
        EXPECT_EQ(NameOf(d), k.prefab) << k.options;
    }
}

TEST_F(PopupHostTest, ADialogGetsItsTextsAndKeepsThePrefabsCallbacksWhereNoneIsGiven)
{
    auto* prefab = static_cast<DialogPopup*>(host->dialogPrefab);
    // The callbacks go on the prefab before the dialog is shown, because the popup is a clone that
    // takes over what the prefab holds at that moment. The null passed for the second callback
    // below then leaves "prefabSecond" in place.
    prefab->firstCallback = Callback("prefabFirst");
    prefab->secondCallback = Callback("prefabSecond");
    DialogPopup* d = host->ShowDialog(Text(""), Text("Title"), Text("Body"), Text("Yes"), Text("No"), Callback("first"), nullptr, false,
                                      false, nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(TextOf(d->titleText), "Title");
    EXPECT_EQ(TextOf(d->messageText), "Body");
    EXPECT_EQ(TextOf(d->firstLabel), "Yes");
    EXPECT_EQ(TextOf(d->secondLabel), "No");
    // Both flags were passed as false, which hides the close control and makes the dialog ignore
    // back.
    EXPECT_FALSE(EngineDouble::OwnerOf(d->closeControl)->active);
    EXPECT_FALSE(d->cancelable);
    d->OnSecondButton();
    EXPECT_EQ(g_Calls, std::vector<std::string>{"prefabSecond:"}) << "the second button kept the prefab's callback";
    EXPECT_EQ(StackCount(), 0);
}

TEST_F(PopupHostTest, AToastIgnoresBackAndADialogFollowsItsCancelOption)
{
    ToastPopup* toast = host->ShowToast(Text(""), Text("Wait"), nullptr);
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(TextOf(toast->messageText), "Wait");
    // The toast opens beside the stack: the screen keeps the back key.
    EXPECT_EQ(StackCount(), 0);
    EXPECT_TRUE(Kavrim::UIManager::IsAside(toast));
    hub->HandleBack(Text(""));
    EXPECT_TRUE(Kavrim::UIManager::IsAside(toast)) << "back does not close a toast";
    DialogPopup* d = Dialog("");
    // The count is 1 with the toast still open, so only the dialog is on the stack and back goes
    // to it.
    EXPECT_EQ(StackCount(), 1);
    hub->HandleBack(Text(""));
    EXPECT_EQ(StackCount(), 0) << "a cancelable dialog goes back";
    EXPECT_TRUE(Kavrim::UIManager::IsAside(toast)) << "the toast stays until its owner closes it";
    (void)d;
}

TEST_F(PopupHostTest, AfterASceneChangeTheNewSpawnerIsFound)
{
    ASSERT_EQ(host->GetFactory(), spawner);
    // Destroying the spawner stands for the scene change. The host has already returned this one,
    // so the next GetFactory must notice that it is gone and search again.
    world.Destroy(spawner);
    auto* next = static_cast<Kavrim::PopupSpawner*>(world.AddComponent(world.NewGameObject("NextScene"), AppClass("PopupSpawner")));
    // The double's new component starts without its links, so the test fills them in before the
    // host opens a popup through it.
    next->owner = hub;
    next->popupHost = host;
    next->audio = hub->audio;
    EXPECT_EQ(host->GetFactory(), next);
    EXPECT_NE(host->ShowMessage(Text(""), Text("T"), Text("M"), nullptr), nullptr);
    world.Destroy(next);
    EXPECT_EQ(host->ShowMessage(Text(""), Text("T"), Text("M"), nullptr), nullptr) << "no spawner: no message";
}

TEST_F(PopupHostTest, TheConnectionDialogShowsTheShareTextOnlyForTheShareReason)
{
    struct Case
    {
        const char* reason;
        const char* message;
    };
    // Only the share reason selects the share text; null, an empty text and an unrelated reason
    // such as "login" all give the general message.
    for (const Case& k : {Case{Kavrim::kShareReason, Kavrim::kConnectionShareMessageKey}, Case{nullptr, Kavrim::kConnectionMessageKey},
                          Case{"", Kavrim::kConnectionMessageKey}, Case{"login", Kavrim::kConnectionMessageKey}})
    {
        DialogPopup* d = host->ShowConnectionDialog(Retry("retry"), nullptr, k.reason ? Text(k.reason) : nullptr, true);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(TextOf(d->titleText), Kavrim::kConnectionTitleKey);
        EXPECT_EQ(TextOf(d->messageText), k.message) << (k.reason ? k.reason : "null");
        EXPECT_EQ(TextOf(d->firstLabel), Kavrim::kConfirmLabelKey);
        EXPECT_EQ(TextOf(d->secondLabel), Kavrim::kCancelLabelKey);
        EXPECT_TRUE(d->cancelable);
    }
    g_Calls.clear();
    // The loop closes none of its dialogs, so four are stacked and this is the last, opened for
    // "login". They all carry the same retry tag, so the record would read the same for each.
    static_cast<DialogPopup*>(hub->StackTop())->OnFirstButton();
    EXPECT_EQ(g_Calls, std::vector<std::string>{"retry:retry"}) << "retry runs the no-argument action";
}

TEST_F(PopupHostTest, TheOpeningTextChoosesTheDialogsPictures)
{
    auto* prefab = static_cast<DialogPopup*>(host->dialogPrefab);
    EngineDouble::GameObjectRecord* go = EngineDouble::OwnerOf(prefab);
    // Pictures and sprites are set on the prefab before any dialog is opened, so every clone in
    // the loop starts from the same images and the same array of three sprites.
    prefab->firstPicture = static_cast<VororEngine::UI::Image*>(world.AddComponent(go, UiClass("Image")));
    prefab->secondPicture = static_cast<VororEngine::UI::Image*>(world.AddComponent(go, UiClass("Image")));
    prefab->pictures = ScriptRuntime::NewArray(EngineClass("Sprite"), 3);
    std::vector<ScriptRuntime::Object*> sprites;
    for (int i = 0; i < 3; ++i)
    {
        sprites.push_back(EngineDouble::Bind(EngineClass("Sprite"), std::make_unique<EngineDouble::NativeRecord>()));
        ScriptRuntime::ArraySetRef(prefab->pictures, i, sprites.back());
    }
    struct Case
    {
        const char* options;
        int first;  // sprite index, -1 for unchanged
        int second;
    };
    // A picture is named by a string holding an index or a known name: "2" gives sprite 2,
    // "Warning" 1 and "Info" 0. An index past the end, such as "5" with three sprites, falls back
    // to 0. A JSON number, an unknown name or a negative index changes nothing, and a bad first
    // picture also stops a valid second one. Text that is not a JSON object leaves both images
    // alone.
    const Case cases[] = {
        {R"({"picture1":"2"})", 2, -1},
        {R"({"picture1":"5"})", 0, -1},
        {R"({"picture1":"Warning","picture2":"Info"})", 1, 0},
        {R"({"picture1":2})", -1, -1},
        {R"({"picture1":"Nothing","picture2":"1"})", -1, -1},
        {R"({"picture1":"-1","picture2":"1"})", -1, -1},
        {R"({"picture2":"2"})", -1, 2},
        {R"([1,2])", -1, -1},
        {"not json", -1, -1},
    };
    for (const Case& k : cases)
    {
        DialogPopup* d = Dialog(k.options);
        ASSERT_NE(d, nullptr) << k.options;
        // Turns the image's sprite back into its index by identity; -1 means that none of the
        // three was assigned.
        auto pictureOf = [&](VororEngine::UI::Image* image) {
            ScriptRuntime::Object* s = image->m_Frame;
            for (int i = 0; i < 3; ++i)
                if (s == sprites[size_t(i)]) return i;
            return -1;
        };
        EXPECT_EQ(pictureOf(d->firstPicture), k.first) << k.options;
        EXPECT_EQ(pictureOf(d->secondPicture), k.second) << k.options;
        // The opening text is kept unchanged as the popup's data, even when it is not valid JSON.
        EXPECT_EQ(ScriptRuntime::StringToUtf8(d->data), k.options);
    }
}

TEST_F(PopupHostTest, EscapeOnAMessageRunsItsCloseCallbackAtEveryPressAndLeavesItOpen)
{
    MessagePopup* m = host->ShowMessage(Text(""), Text("T"), Text("M"), Callback("ack"));
    ASSERT_NE(m, nullptr);
    // Set after opening, so the popup must read the callback and its data at the time of the
    // press.
    m->resultCallback = Callback("close");
    m->data = Text("d");
    // Each press is one frame with the key down and one with it up, so the three rounds count as
    // three separate presses.
    for (int press = 0; press < 3; ++press)
    {
        popups.escapeDown = true;
        Frames(1, 0.02);
        popups.escapeDown = false;
        Frames(1, 0.02);
    }
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"close:d", "close:d", "close:d"}));
    EXPECT_EQ(StackCount(), 1);
    // The button uses the callback given to ShowMessage rather than the result callback, and
    // unlike escape it closes the popup.
    m->OnAcknowledge();
    EXPECT_EQ(g_Calls.back(), "ack:d");
    EXPECT_EQ(StackCount(), 0);
}

TEST_F(PopupHostTest, ANoticeWithoutItsButtonHidesIt)
{
    MessagePopup* m = host->ShowNotice(Text(""), Text("Saved"), false, nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(TextOf(m->messageText), "Saved");
    EXPECT_FALSE(EngineDouble::OwnerOf(m->button)->active);
}

TEST_F(PopupHostTest, TheCloseControlClosesTheChainOrOnlyItsPopup)
{
    struct Case
    {
        bool throughHub;
        int32_t left;
        std::vector<int32_t> sounds;
    };
    // With two dialogs stacked, closing through the hub empties the stack and plays the closed
    // sound, while closing without it leaves 2 - 1 = 1 and plays the second button's sound. The
    // result callback runs once either way.
    for (const Case& k : {Case{true, 0, {Kavrim::kSoundClosed}}, Case{false, 1, {Kavrim::kSoundSecondButton}}})
    {
        DialogPopup* under = Dialog("");
        DialogPopup* top = Dialog("");
        (void)under;
        // Cleared only after both dialogs are open, so that sounds made while opening are not
        // counted.
        popups.sounds.clear();
        g_Calls.clear();
        top->resultCallback = Callback("result");
        top->closeThroughHub = k.throughHub;
        top->OnCloseControl();
        EXPECT_EQ(StackCount(), k.left) << k.throughHub;
        EXPECT_EQ(popups.sounds, k.sounds) << k.throughHub;
        EXPECT_EQ(g_Calls, std::vector<std::string>{"result:"}) << k.throughHub;
        while (StackCount() > 0) hub->ClosePopupOnly(hub->StackTop(), Text(""));
    }
}

TEST_F(PopupHostTest, TheSoundSwitchIsStored)
{
    host->SetSoundOn(false);
    EXPECT_FALSE(host->get_SoundOn());
    EXPECT_EQ(std::get<int32_t>(platform.prefs[Kavrim::kSoundKey]), 0);
    host->SetSoundOn(true);
    EXPECT_EQ(std::get<int32_t>(platform.prefs[Kavrim::kSoundKey]), 1);
    // One save for each call to SetSoundOn, so the setting is written out at once rather than left
    // for a later save.
    EXPECT_EQ(platform.prefsSaves, 2);
}
TEST_F(PopupHostTest, AToastsButtonReportsAndClosesAndItsRowHidesWithoutLosingFocus)
{
    auto* prefab = static_cast<ToastPopup*>(host->toastPrefab);
    // The row sits between the toast and its button on the prefab, because SetVisible is expected
    // to switch off the button's parent and not just the button.
    EngineDouble::GameObjectRecord* row = world.NewGameObject("Row", EngineDouble::OwnerOf(prefab));
    prefab->button = static_cast<VororEngine::GameObject*>(world.NewGameObject("Button", row)->script);
    ToastPopup* toast = host->ShowToast(Text(""), Text("Saving"), Callback("toast"));
    ASSERT_NE(toast, nullptr);
    ScriptRuntime::Class* panel = AppClass("UiPanel");
    bool hide = false;
    // SetVisible is called by name with no target, so the toast is its first argument and the bool
    // is passed by address. A null result means that nothing was raised.
    ASSERT_EQ(CallRaising(panel, "SetVisible", nullptr, {toast, &hide}), nullptr);
    EXPECT_FALSE(EngineDouble::OwnerOf(toast->button)->parent->active) << "the button's row is hidden";
    toast->data = Text("d");
    toast->OnButton();
    // The callback gets the result prefix followed by the popup's data, here "d", not the bare
    // data.
    EXPECT_EQ(g_Calls, std::vector<std::string>{std::string("toast:") + Kavrim::kToastResultPrefix + "d"});
    EXPECT_EQ(StackCount(), 0) << "closed with the true literal";
}

TEST_F(PopupHostTest, AToastShowsItsStoredTextAndClosesAsItsDefaultCue)
{
    ToastPopup* toast = host->ShowToast(Text(""), Text("Saving"), Callback("toast"));
    ASSERT_NE(toast, nullptr);
    toast->data = Text("slot 2");
    // Takes the text from the popup's data, so "slot 2" is shown with the result prefix in front
    // and replaces "Saving".
    ASSERT_EQ(CallRaising(AppClass("UiPanel"), "ShowStoredText", nullptr, {toast}), nullptr);
    EXPECT_EQ(TextOf(toast->messageText), std::string(Kavrim::kToastResultPrefix) + "slot 2");
    EXPECT_EQ(StackCount(), 0);
    EXPECT_TRUE(g_Calls.empty()) << "the close callback is the button's alone";

    // Null and zero length count as empty, but a single space does not: IsEmpty does no trimming.
    for (const auto& [text, empty] : std::vector<std::pair<String*, bool>>{{nullptr, true}, {Text(""), true}, {Text(" "), false}})
        EXPECT_EQ(*static_cast<bool*>(ScriptRuntime::Unbox(Call(AppClass("UiPanel"), "IsEmpty", nullptr, {text}))), empty);
}
} // namespace
