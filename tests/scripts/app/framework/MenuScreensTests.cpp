// The language screen (its items, the mark, confirming with and without a
// change, a confirm with nothing selected) and the options screen (the rows
// the opener picks, the sound switch, sharing offline) on the popup scene
// double. The double's copies have no children, so an item's label is on
// the item's own object and its mark is that object too.
#include "scripts/app/framework/LanguageScreen.h"
#include "scripts/app/framework/OptionsScreen.h"
#include "scripts/app/menus/DialogPopups.h"
#include "scripts/app/services/AppConfig.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "tests/scripts/app/framework/PopupSceneDouble.h"

namespace
{
namespace menu_screens_tests
{
using Kavrim::LanguageItemButton;
using Kavrim::LanguageScreen;

class LanguageScreenTest : public PopupSceneTest
{
protected:
    void SetUp() override
    {
        PopupSceneTest::SetUp();
        hub->Open(Text(""));
        UseStandardPrefabs();
    }
    // A pushed language screen with its item template (label and mark on the item's object).
    LanguageScreen* Open(const char* stored)
    {
        if (stored) platform.prefs[Kavrim::kGameLanguageKey] = std::string(stored);
        auto* shown = static_cast<LanguageScreen*>(spawner->CreateFrom(NewPrefab("Language", "LanguageScreen"), Text("")));
        EngineDouble::GameObjectRecord* item = world.NewGameObject("Item", EngineDouble::OwnerOf(shown));
        NewText(item);
        auto* button = static_cast<LanguageItemButton*>(world.AddComponent(item, AppClass("LanguageItemButton")));
        button->mark = static_cast<VororEngine::GameObject*>(item->script);
        shown->itemTemplate = static_cast<VororEngine::GameObject*>(item->script);
        shown->itemParent = static_cast<VororEngine::GameObject*>(world.NewGameObject("Items", EngineDouble::OwnerOf(shown))->script);
        Call(AppClass("LanguageScreen"), "Start", shown);
        return shown;
    }
    LanguageItemButton* Item(LanguageScreen* s, int32_t i) { return s->ItemAt(i); }
    std::vector<bool> Marks(LanguageScreen* s)
    {
        std::vector<bool> marks;
        for (int32_t i = 0; i < s->ItemCount(); ++i) marks.push_back(EngineDouble::OwnerOf(Item(s, i)->mark)->active);
        return marks;
    }
    std::string Stored() { return std::get<std::string>(platform.prefs[Kavrim::kGameLanguageKey]); }
    // The dialog on top of the hub's stack, null when the top is something else.
    Kavrim::DialogPopup* TopDialog()
    {
        if (StackCount() == 0) return nullptr;
        return static_cast<Kavrim::DialogPopup*>(ScriptRuntime::As(hub->StackTop(), AppClass("DialogPopup")));
    }
    VororEngine::UI::Text* LabelOf(LanguageItemButton* item)
    {
        for (ScriptRuntime::Object* c : EngineDouble::OwnerOf(item)->components)
            if (ScriptRuntime::Object* text = ScriptRuntime::As(c, UiClass("Text"))) return static_cast<VororEngine::UI::Text*>(text);
        return nullptr;
    }
};

TEST_F(LanguageScreenTest, EachLanguageGetsAnItemUpperCasedButTheSeventhAndTheStoredOneIsMarked)
{
    LanguageScreen* screen = Open("FR");
    ASSERT_EQ(screen->ItemCount(), Kavrim::kGameLanguageCount);
    const char* labels[] = {"ENGLISH", "JAPANESE", "FRANÇAIS", "DEUTSCH", "ESPAÑOL", "ITALIANO", "한국어"};
    for (int32_t i = 0; i < screen->ItemCount(); ++i)
    {
        LanguageItemButton* item = Item(screen, i);
        EXPECT_EQ(item->itemIndex, i);
        EXPECT_EQ(ScriptRuntime::StringToUtf8(item->code), Kavrim::kGameLanguageCodes[i]);
        EXPECT_EQ(TextOf(LabelOf(item)), labels[i]) << i;
        EXPECT_EQ(item->languageScreen, screen);
    }
    EXPECT_EQ(ScriptRuntime::StringToUtf8(Item(screen, 6)->displayName), "한국어");
    EXPECT_EQ(ScriptRuntime::StringToUtf8(Item(screen, 2)->displayName), "Français") << "the item keeps the name as the table has it";
    EXPECT_EQ(Marks(screen), (std::vector<bool>{false, false, true, false, false, false, false}));
    EXPECT_FALSE(EngineDouble::OwnerOf(screen->itemTemplate)->active) << "the template hides once the list is built";

    Call(AppClass("LanguageScreen"), "Start", screen);
    EXPECT_EQ(screen->ItemCount(), Kavrim::kGameLanguageCount) << "a second start shows the built list";
}

TEST_F(LanguageScreenTest, TappingAnItemMovesTheMark)
{
    LanguageScreen* screen = Open("EN");
    Call(AppClass("LanguageItemButton"), "Select", Item(screen, 4));
    EXPECT_EQ(screen->selected, 4);
    EXPECT_EQ(Marks(screen), (std::vector<bool>{false, false, false, false, true, false, false}));
}

TEST_F(LanguageScreenTest, ConfirmingTheStoredLanguageAppliesAtOnceAndAChangeAsksFirst)
{
    LanguageScreen* same = Open("DE");
    const int32_t before = StackCount();
    Call(AppClass("LanguageScreen"), "OnConfirmClicked", same);
    EXPECT_EQ(TopDialog(), nullptr);
    EXPECT_EQ(Stored(), "DE");
    EXPECT_EQ(StackCount(), before - 1) << "the screen cancels itself";

    LanguageScreen* changed = Open("DE");
    Call(AppClass("LanguageItemButton"), "Select", Item(changed, 1));
    Call(AppClass("LanguageScreen"), "OnConfirmClicked", changed);
    Kavrim::DialogPopup* dialog = TopDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Stored(), "DE") << "nothing changes before the answer";
    Call(AppClass("DialogPopup"), "OnFirstButton", dialog);
    EXPECT_EQ(Stored(), "JA");
}

// A stored language that is none of the list marks nothing; confirming then
// has no language to apply and does nothing.
TEST_F(LanguageScreenTest, AConfirmWithNothingSelectedIsIgnored)
{
    LanguageScreen* screen = Open("PT");
    EXPECT_EQ(Marks(screen), std::vector<bool>(Kavrim::kGameLanguageCount, false));
    EXPECT_EQ(screen->selected, Kavrim::kNoLanguageSelected);
    const int32_t before = StackCount();
    EXPECT_EQ(CallRaising(AppClass("LanguageScreen"), "OnConfirmClicked", screen), nullptr);
    EXPECT_EQ(TopDialog(), nullptr);
    EXPECT_EQ(Stored(), "PT");
    EXPECT_EQ(StackCount(), before);
}
} // namespace menu_screens_tests
} // namespace
