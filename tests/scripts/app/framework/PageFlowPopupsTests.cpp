// The page system's popups with buttons: their parts, actions, listeners and reuse of their roots.
#include <string>

#include "scripts/app/framework/PageFlowPopups.h"
#include "scripts/ui/widgets/Toggles.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "tests/scripts/app/framework/PageSceneDouble.h"

namespace
{
using EngineDouble::GameObjectRecord;
using Kavrim::PageManager;
using ScriptRuntime::String;

// The recorded methods are static and have no object to write to, so the order of calls is kept
// here. SetUp empties it, otherwise one test would see the actions of the test before.
std::string g_Ran; // the actions run, each followed by a space

// Its methods are static and take nothing, which lets Action bind them to a System.Action without
// a target object.
struct Recorder : ScriptRuntime::Object
{
    static void First() { g_Ran += "first "; }
    static void Second() { g_Ran += "second "; }
};

class Popups : public PageSceneTest
{
public:
    void DefineTestClasses(ScriptRuntime::ModuleBuilder& m) override
    {
        // The namespace and names given here are the ones Action looks up again, so a rename has
        // to be made in both places.
        m.DefineClass<Recorder>("PopupTests", "Recorder").Method<&Recorder::First>("First").Method<&Recorder::Second>("Second");
    }

protected:
    void SetUp() override
    {
        PageSceneTest::SetUp();
        g_Ran.clear();
        MakeCanvases();
        manager = static_cast<PageManager*>(world.AddComponent(world.NewGameObject("PageManager"), AppClass("PageManager")));
        EngineDouble::Send(manager, "Awake");
        // The canvases are made before this call because it has to find them in the world. The
        // layer then goes under the front canvas, before a test opens its first popup.
        manager->FindCanvases();
        layer = world.NewGameObject(Kavrim::kPopupLayerName, front);
    }
    ScriptRuntime::Class* UiClass(const char* name)
    {
        return ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.UI.dll"), "VororEngine.UI", name);
    }
    // A popup's root placed under the layer: a message and the named buttons, each with a label child.
    GameObjectRecord* PlaceRoot(const char* resource, std::initializer_list<const char*> buttons)
    {
        // No asset is registered for these tests, so Resources.Load would answer null. A popup
        // gets its root by finding this object under the layer, which is why the object bears the
        // resource's name.
        GameObjectRecord* root = world.NewGameObject(resource, layer);
        world.AddComponent(world.NewGameObject(Kavrim::kPopupMessageName, root), UiClass("Text"));
        GameObjectRecord* row = world.NewGameObject("Row", root); // the buttons sit deeper than the message
        for (const char* name : buttons)
        {
            GameObjectRecord* b = world.NewGameObject(name, row);
            world.AddComponent(b, UiClass("Button"));
            world.AddComponent(world.NewGameObject("Label", b), UiClass("Text"));
        }
        return root;
    }
    ScriptRuntime::DelegateObject* Action(const char* method)
    {
        ScriptRuntime::Class* k = AppClass("Recorder", "PopupTests");
        // A null target goes with a static method, and 0 is the number of parameters used to pick
        // the overload.
        return ScriptRuntime::NewDelegate(ScriptRuntime::FindCorlibClass("System", "Action"), nullptr, ScriptRuntime::FindMethod(k, method, 0));
    }
    // Invokes the click event directly, without pointer events or frames, so the listeners have
    // run by the time it returns.
    static void Click(VororEngine::UI::Button* b) { b->m_OnClick->Invoke(); }
    static std::string TextOf(VororEngine::UI::Text* t) { return ScriptRuntime::StringToUtf8(t->get_text()); }
    PageManager* manager = nullptr;
    GameObjectRecord* layer = nullptr;
};

TEST_F(Popups, AChoiceRunsTheActionOfItsButtonThenCloses)
{
    PlaceRoot("ChoicePopup", {Kavrim::kPopupFirstButtonName, Kavrim::kPopupSecondButtonName});
    // The number picks the popup's class: 1 gives a NoticePopup, 2 an ActionPopup and 3 a
    // ChoicePopup. The cast is unchecked, so number and class must agree.
    auto* popup = static_cast<Kavrim::ChoicePopup*>(manager->OpenPopup(3));
    ASSERT_NE(popup, nullptr);
    ASSERT_NE(popup->firstButton, nullptr);
    ASSERT_NE(popup->secondButton, nullptr);
    ASSERT_NE(popup->message, nullptr);
    popup->SetMessage(ScriptRuntime::NewString("Sure?"));
    popup->SetFirstButton(ScriptRuntime::NewString("Yes"), Action("First"));
    popup->SetSecondButton(ScriptRuntime::NewString("No"), Action("Second"));
    EXPECT_EQ(TextOf(popup->message), "Sure?");
    // OpenPopup leaves the popup in state 2, already loaded. Two frames take it to 4, the state in
    // which it is shown and its buttons listen.
    RunFrames(2);
    ASSERT_EQ(popup->state, 4);
    // Clicking the second button rather than the first also shows that the two actions are not
    // swapped.
    Click(popup->secondButton);
    EXPECT_EQ(g_Ran, "second ");
    EXPECT_EQ(popup->state, 5) << "closing";
    RunFrames(2);
    EXPECT_FALSE(EngineDouble::OwnerOf(popup->root)->active);
    // The button object outlives the popup's showing, so it can still be clicked. An unchanged
    // g_Ran proves that hiding removed its listener.
    Click(popup->firstButton);
    EXPECT_EQ(g_Ran, "second ") << "no listener once hidden";
}

// The label goes to the button's first child; a button without an action only closes.
TEST_F(Popups, AnActionButtonWithoutActionOnlyCloses)
{
    GameObjectRecord* root = PlaceRoot("ActionPopup", {Kavrim::kPopupActionButtonName});
    auto* popup = static_cast<Kavrim::ActionPopup*>(manager->OpenPopup(2));
    ASSERT_NE(popup->actionButton, nullptr);
    popup->SetButton(ScriptRuntime::NewString("OK"), nullptr);
    GameObjectRecord* label = PageScene::Child(PageScene::Child(PageScene::Child(root, "Row"), Kavrim::kPopupActionButtonName), "Label");
    // Text was the last component added to the label object, so back() is that component and the
    // cast holds.
    EXPECT_EQ(TextOf(static_cast<VororEngine::UI::Text*>(label->components.back())), "OK");
    RunFrames(2);
    Click(popup->actionButton);
    EXPECT_EQ(g_Ran, "");
    EXPECT_EQ(popup->state, 5);
}

// A second open of a kind finds the root the first left under the layer and
// listens to its button once, however often the kind was shown before.
TEST_F(Popups, ANoticeReusesItsRootAndListensOnce)
{
    GameObjectRecord* root = PlaceRoot("NoticePopup", {Kavrim::kPopupCloseButtonName});
    auto* first = static_cast<Kavrim::NoticePopup*>(manager->OpenPopup(1));
    RunFrames(2);
    // The click closes the first popup and the two frames after it finish the hiding. The second
    // open therefore meets a root that is inactive but still under the layer.
    Click(first->closeButton);
    RunFrames(2);
    auto* second = static_cast<Kavrim::NoticePopup*>(manager->OpenPopup(1));
    EXPECT_EQ(EngineDouble::OwnerOf(second->root), root);
    // Both popups hold the same button object. A listener left over from the first showing would
    // therefore make the count below 2 instead of 1.
    EXPECT_EQ(second->closeButton, first->closeButton);
    EXPECT_EQ(PageScene::ChildNames(layer), (std::vector<std::string>{"NoticePopup"})) << "no second instance";
    RunFrames(2);
    EXPECT_EQ(second->closeButton->m_OnClick->m_Calls->m_RuntimeCalls.count, 1);
    Click(second->closeButton);
    EXPECT_EQ(second->state, 5);
    EXPECT_EQ(first->state, 6) << "the old popup was hidden and stays so";
}
} // namespace
