// The controls-settings popup on the popup scene, with an editor of seven
// pad controls made by the test in place of the instantiated prefab: the
// vibration choice by device generation, the save button while controls
// overlap, the button-count click once the choices are filled, the opacity
// page's backdrop in the game scene and the menus, leaving without saving.
#include <string>

#include "EngineCallWrappers.h"

#include "scripts/app/menus/ControlsLayout.h"
#include "scripts/app/menus/ControlsSettingsPopup.h"
#include "scripts/app/menus/LayoutControl.h"
#include "scripts/app/menus/TouchControlsOverlay.h"
#include "scripts/ui/widgets/Dropdown.h"
#include "scripts/ui/widgets/Selectable.h"
#include "scripts/ui/widgets/Sliders.h"
#include "tests/scripts/app/framework/PopupSceneDouble.h"

namespace
{
namespace controls_settings_tests
{
using Kavrim::ControlsSettingsPopup;

// The device generation is a global because the engine call is replaced by a plain function, which
// can't reach the fixture. It isn't reset between tests, so a test that depends on it must set it
// before filling the choices.
int32_t g_Generation = 0;
int32_t Generation() { return g_Generation; }
// Takes the place of the renderer's enabled setter in the test that gives the editor renderers;
// whether they are drawn doesn't matter there.
void IgnoreEnabled(ScriptRuntime::Object*, bool) {}

class ControlsSettingsTest : public PopupSceneTest
{
protected:
    void SetUp() override
    {
        PopupSceneTest::SetUp();
        // The replacement is registered before the popup exists, so a query for the generation
        // finds it from the start.
        EngineDouble::Add<&Generation>("VororEngine.iOS.Device::get_generation");
        hub->Open(Text(""));
        EngineDouble::GameObjectRecord* go = world.NewGameObject("ControlsSettings");
        popup = static_cast<ControlsSettingsPopup*>(world.AddComponent(go, AppClass("ControlsSettingsPopup")));
        popup->root = host;
        popup->audio = hub->audio;
        popup->owner = hub;
        popup->styleChoice = Choice("Style");
        popup->vibrationChoice = Choice("Vibration");
        popup->buttonCountChoice = Choice("Count");
        popup->saveButton = static_cast<VororEngine::UI::Selectable*>(world.AddComponent(world.NewGameObject("Save"), UiClass("Button")));
        popup->mainPanel = Object("Main");
        popup->opacityPanel = Object("Opacity");
        popup->sixButtonMark = Object("Six");
        popup->threeButtonMark = Object("Three");
        popup->backdrop = static_cast<VororEngine::UI::Graphic*>(world.AddComponent(world.NewGameObject("Backdrop"), UiClass("Image")));
        popup->opacitySlider = static_cast<VororEngine::UI::Slider*>(world.AddComponent(world.NewGameObject("Slider"), UiClass("Slider")));
        // The page shows the opacity as a percentage, a stored 0.4 as 40, so the slider's range
        // must reach 100 or the value would be cut to its maximum.
        popup->opacitySlider->set_maximum(100);
        auto* editor = static_cast<Kavrim::ControlsLayout*>(world.AddComponent(world.NewGameObject("Editor"), AppClass("ControlsLayoutEditor")));
        // The array lists the addresses of the editor's separate fields, so that control i, its
        // object and its name come from the same index. The order here must follow
        // kTouchControlNames, because the tests pick controls by these indexes.
        Kavrim::LayoutControl** fields[Kavrim::kLayoutControls] = {&editor->control0, &editor->control1, &editor->control2, &editor->control3,
                                                                   &editor->control4, &editor->control5, &editor->control6, &editor->control7};
        for (int i = 0; i < Kavrim::kLayoutControls; ++i)
        {
            controls[i] = world.NewGameObject(Kavrim::kTouchControlNames[i]);
            *fields[i] = static_cast<Kavrim::LayoutControl*>(world.AddComponent(controls[i], AppClass("LayoutControl")));
            (*fields[i])->controlName = Text(Kavrim::kTouchControlNames[i]);
        }
        popup->editor = editor;
    }
    ScriptRuntime::Class* UiClass(const char* name) { return ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.UI.dll"), "VororEngine.UI", name); }
    VororEngine::GameObject* Object(const char* name) { return static_cast<VororEngine::GameObject*>(world.NewGameObject(name)->script); }
    VororEngine::UI::Dropdown* Choice(const char* name)
    {
        return static_cast<VororEngine::UI::Dropdown*>(world.AddComponent(world.NewGameObject(name), UiClass("Dropdown")));
    }
    // Visibility is taken from the owning object and its parents, so an inactive parent counts as
    // hidden. It works alike for a component and for a game object.
    bool Shown(ScriptRuntime::Object* o) { return EngineDouble::ActiveInHierarchy(EngineDouble::OwnerOf(o)); }

    ControlsSettingsPopup* popup = nullptr;
    EngineDouble::GameObjectRecord* controls[Kavrim::kLayoutControls] = {};
};

TEST_F(ControlsSettingsTest, TheVibrationChoiceShowsOnlyOnThePhonesWithAVibrationEngine)
{
    struct Case
    {
        int32_t generation;
        bool shown;
    };
    // 25, 26: iPhone8,1 and 8,2; 31, 32: the iPhone9 models; 10001: an unknown iPhone; 24 an earlier one; 0 none.
    for (const Case& c : {Case{25, true}, Case{26, true}, Case{31, true}, Case{32, true}, Case{10001, true}, Case{24, false},
             Case{0, false}, Case{10000, false}})
    {
        g_Generation = c.generation;
        popup->FillChoices();
        EXPECT_EQ(Shown(popup->vibrationChoice), c.shown) << c.generation;
        // The choices are filled again for each generation on the same popup, so a count of 2 also
        // shows that filling replaces the options instead of adding to them.
        EXPECT_EQ(ScriptRuntime::ListCount(popup->styleChoice->get_options()), 2);
        EXPECT_TRUE(Shown(popup->mainPanel));
        EXPECT_FALSE(Shown(popup->opacityPanel));
    }
}

TEST_F(ControlsSettingsTest, TheSaveButtonIsOffWhileTwoControlsOverlap)
{
    // Going from true to false and back to true checks that the button is switched on again as
    // well as off.
    for (bool overlapping : {true, false, true})
    {
        popup->editor->overlapping = overlapping;
        popup->UpdateSaveButton();
        EXPECT_EQ(popup->saveButton->get_interactable(), !overlapping);
    }
}

TEST_F(ControlsSettingsTest, TheButtonCountClicksOnlyOnceTheChoicesAreFilled)
{
    popup->ApplyButtonCount(6);
    // The count is also applied while the popup is being set up, when no one has clicked, so the
    // marks and controls follow but no sound is played.
    EXPECT_TRUE(popups.sounds.empty());
    EXPECT_TRUE(Shown(popup->sixButtonMark));
    EXPECT_FALSE(Shown(popup->threeButtonMark));
    // Controls 4 to 6 are the ones that only the six-button pad has; the Start control is checked
    // on its own because it must stay with both counts.
    for (int i = 4; i < 7; ++i) EXPECT_TRUE(controls[i]->active) << i;
    EXPECT_TRUE(controls[Kavrim::kTouchStartControl]->active);
    popup->FillChoices();
    // Sounds from filling the choices are dropped, so the one recorded below belongs to the change
    // of count.
    popups.sounds.clear();
    popup->ApplyButtonCount(3);
    EXPECT_EQ(popups.sounds, std::vector<int32_t>{Kavrim::kSoundButton});
    for (int i = 4; i < 7; ++i) EXPECT_FALSE(controls[i]->active) << i;
    EXPECT_TRUE(controls[Kavrim::kTouchStartControl]->active) << "Start is on either pad";
    EXPECT_FALSE(Shown(popup->sixButtonMark));
    EXPECT_TRUE(Shown(popup->threeButtonMark));
}

TEST_F(ControlsSettingsTest, TheOpacityPageHidesTheBackdropOnlyInTheGameScene)
{
    platform.prefs[Kavrim::kTouchOpacityKey] = 0.4f;
    popup->ShowOpacityPage();
    EXPECT_TRUE(Shown(popup->backdrop)) << "the menus keep it";
    EXPECT_FLOAT_EQ(popup->opacitySlider->get_current(), 40);
    EXPECT_TRUE(Shown(popup->opacityPanel));
    EXPECT_FALSE(Shown(popup->mainPanel));
    popup->ShowMainPage();
    // The presence of a StatusPopupManager is what makes the popup take the scene for the game, so
    // this one object turns the menu case into the game case.
    world.AddComponent(world.NewGameObject("Status"), AppClass("StatusPopupManager"));
    popup->ShowOpacityPage();
    EXPECT_FALSE(Shown(popup->backdrop)) << "the game shows through";
    popup->ShowMainPage();
    // Going back to the main page must undo the hiding, or the popup would stay without its
    // backdrop for as long as it is open in the game.
    EXPECT_TRUE(Shown(popup->backdrop));
}

// Staying after the leave or reset question: over the game the dim goes, so
// that the game shows under the controls; over the title it stays, or the
// title's buttons, which show through the editor, would take its clicks.
TEST_F(ControlsSettingsTest, StayingAfterTheQuestionKeepsTheDimOverTheTitleOnly)
{
    Spawn("Under"); // a popup, so that the hub's dim is up
    EngineDouble::Add<&IgnoreEnabled>("VororEngine.Renderer::set_enabled");
    popup->editor->renderers = ScriptRuntime::NewArray(EngineClass("SpriteRenderer"), Kavrim::kLayoutControls);
    for (int i = 0; i < Kavrim::kLayoutControls; ++i) ScriptRuntime::ArraySetRef(popup->editor->renderers, i, world.AddComponent(controls[i], EngineClass("SpriteRenderer")));
    auto* dim = static_cast<VororEngine::GameObject*>(EngineCall::GameObject_Find(Text(Kavrim::kDimObjectName)));
    ASSERT_NE(dim, nullptr);
    // This reads the dim object's own flag, not that of its parents, so it shows exactly what the
    // answer handler set.
    auto shown = [&] { return EngineDouble::RecordOf<EngineDouble::GameObjectRecord>(dim)->active; };
    // The title comes first because the status object added for the game stays in the world; the
    // other way round, both rounds would run as the game.
    for (const bool overTheGame : {false, true})
    {
        SCOPED_TRACE(overTheGame ? "over the game" : "over the title");
        if (overTheGame) world.AddComponent(world.NewGameObject("Status"), AppClass("StatusPopupManager"));
        for (const char* answer : {"AnswerLeaveNo", "AnswerResetNo"})
        {
            SCOPED_TRACE(answer);
            // The dim is put up again before each answer, so the result of the answer before can't
            // pass for this one's.
            EngineCall::GameObject_SetActive(dim, true); // as the question shows it
            ScriptRuntime::String* none = nullptr;
            // The answer handlers take one string, which isn't needed here; a null is passed, by
            // the address of a variable that holds it.
            Call(AppClass("ControlsSettingsPopup"), answer, popup, {&none});
            EXPECT_EQ(shown(), !overTheGame);
        }
    }
}

TEST_F(ControlsSettingsTest, LeavingWithoutSavingKeepsTheStoredLayout)
{
    platform.prefs["TouchButton2_X"] = 0.3f;
    // The cast picks the integer form of the stored value; the check below reads it back as
    // int32_t and would throw if it had been stored as another type.
    platform.prefs[Kavrim::kTouchButtonCountKey] = int32_t(6);
    popup->LeaveWithoutSaving();
    // The stored position and button count must both be what they were before, so leaving writes
    // neither the editor's layout nor a default over them.
    EXPECT_FLOAT_EQ(std::get<float>(platform.prefs["TouchButton2_X"]), 0.3f);
    EXPECT_EQ(std::get<int32_t>(platform.prefs[Kavrim::kTouchButtonCountKey]), 6);
    EXPECT_EQ(popup->editor, nullptr) << "the editor went with the popup";
}
} // namespace controls_settings_tests
} // namespace
