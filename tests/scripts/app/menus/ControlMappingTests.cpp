// The control-mapping popup on the popup scene: the key table filled by the
// test, seven rows outside the popup's prefab, a prompt prefab, and the
// controller input service whose listening the popup switches; and the
// button list over the pad's remapping.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "scripts/app/input/PadInput.h"
#include "scripts/app/menus/DialogPopups.h"
#include "scripts/app/menus/ButtonAssignList.h"
#include "scripts/app/framework/Localization.h"
#include "scripts/app/menus/ControlMappingPopup.h"
#include "scripts/app/services/KeyTable.h"
#include "scripts/ui/widgets/Toggles.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "tests/scripts/app/framework/PopupSceneDouble.h"

namespace
{
namespace control_mapping_tests
{
using Kavrim::ControlMappingPopup;
using ScriptRuntime::Array;
using ScriptRuntime::String;

// Display order of the rows; the fifth to seventh are the six-button row.
const char* const kRowKeys[7] = {"PadA", "PadB", "PadC", "PadStart", "PadX", "PadY", "PadZ"};

// The fixture puts bindings straight into the key table and drives the popup through its own
// methods, so a test can compare the table with the labels. The table and the pad instance are
// static and are set again for each test.
class ControlMappingTest : public PopupSceneTest
{
protected:
    void SetUp() override
    {
        PopupSceneTest::SetUp();
        hub->Open(Text(""));
        ScriptRuntime::RunClassConstructor(AppClass("KeyTable"));
        // The table outlasts a single test, so it is marked as not set up after its class
        // constructor has run; otherwise bindings left by an earlier test could be taken as ready.
        Kavrim::KeyTable::setUp = false;
        EngineDouble::GameObjectRecord* padObject = world.NewGameObject("Pads");
        pad = static_cast<Kavrim::PadInput*>(world.AddComponent(padObject, AppClass("PadInput")));
        Kavrim::PadInput::s_Instance = pad;
    }
    void TearDown() override
    {
        // The static pointer is cleared before the base fixture takes the world down, so it
        // doesn't go on pointing at a pad that is gone.
        Kavrim::PadInput::s_Instance = nullptr;
        PopupSceneTest::TearDown();
    }
    ScriptRuntime::Class* UiClass(const char* name) { return ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.UI.dll"), "VororEngine.UI", name); }
    VororEngine::UI::Text* NewText(EngineDouble::GameObjectRecord* go) { return static_cast<VororEngine::UI::Text*>(world.AddComponent(go, UiClass("Text"))); }
    // This writes past the popup: the labels keep their old text until the popup refreshes a row
    // or opens again. Element 0 is the primary control and element 1 the secondary.
    void Bind(const char* key, const char* primary, const char* secondary)
    {
        Array* pair = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "String"), 2);
        ScriptRuntime::ArraySetRef(pair, 0, Text(primary));
        ScriptRuntime::ArraySetRef(pair, 1, Text(secondary));
        String* k = Text(key);
        // Key and value are handed over by address, as the dictionary call expects, which is why
        // the key needs a variable of its own.
        ScriptRuntime::DictionarySet(Kavrim::KeyTable::bindings, &k, &pair);
    }
    std::pair<std::string, std::string> Bindings(const char* key)
    {
        String* k = Text(key);
        // The key must already be bound, since the result of the lookup is dereferenced at once.
        Array* pair = *static_cast<Array**>(ScriptRuntime::DictionaryFind(Kavrim::KeyTable::bindings, &k));
        return {ScriptRuntime::StringToUtf8(ScriptRuntime::ArrayAt<String*>(pair, 0)), ScriptRuntime::StringToUtf8(ScriptRuntime::ArrayAt<String*>(pair, 1))};
    }
    // Every row's action bound to two controls of its own; the popup opened through the spawner.
    void Open(bool twoColumns)
    {
        // Row i gets Button 2i and Button 2i+1: PadA holds 0 and 1, PadB 2 and 3, PadC 4 and 5,
        // PadStart 6 and 7. The tests' expected swaps are built on these numbers. The table is
        // filled before the popup is made, because the popup reads it when it opens.
        for (int i = 0; i < 7; ++i)
            Bind(kRowKeys[i], ("Button" + std::to_string(2 * i)).c_str(), ("Button" + std::to_string(2 * i + 1)).c_str());
        prefab = static_cast<ControlMappingPopup*>(NewPrefab("Mapping", "ControlMappingPopup"));
        prefab->twoColumns = twoColumns;
        prefab->rows = ScriptRuntime::NewArray(AppClass("ControlMappingRow"), 7);
        for (int i = 0; i < 7; ++i)
        {
            EngineDouble::GameObjectRecord* go = world.NewGameObject(kRowKeys[i]);
            auto* row = static_cast<Kavrim::ControlMappingRow*>(world.AddComponent(go, AppClass("ControlMappingRow")));
            row->actionKey = Text(kRowKeys[i]);
            row->primaryLabel = NewText(go);
            row->secondaryLabel = NewText(go);
            // The rows are objects of their own that the prefab merely refers to, so a popup made
            // from the prefab works on these same rows, and rowObjects can be used to check what
            // it shows or hides.
            ScriptRuntime::ArraySetRef(prefab->rows, i, row);
            // The vector grows by seven with each call and isn't cleared, so indexes 0 to 6 are
            // the rows of the first popup opened in a test.
            rowObjects.push_back(go);
        }
        auto* prompt = static_cast<Kavrim::ControlMappingPrompt*>(NewPrefab("Prompt", "ControlMappingPrompt"));
        prompt->message = NewText(EngineDouble::OwnerOf(prompt));
        prefab->promptPrefab = prompt;
        // The popup comes from the spawner, as in the app, so its opening code has run by the time
        // this returns.
        popup = static_cast<ControlMappingPopup*>(spawner->CreateFrom(prefab, Text("")));
        ASSERT_NE(popup, nullptr);
    }
    std::string Label(int row, int column)
    {
        auto* r = ScriptRuntime::ArrayAt<Kavrim::ControlMappingRow*>(popup->rows, row);
        return ScriptRuntime::StringToUtf8((column == 0 ? r->primaryLabel : r->secondaryLabel)->get_text());
    }
    // A cell clicked, then the control pressed on the prompt.
    void Rebind(const char* cell, const char* control)
    {
        popup->OnCellClicked(Text(cell));
        // The click must have put up the prompt, and the choice below goes through it. Listening
        // is checked on both sides of the choice, as a pad left listening would go on taking input
        // for the mapping.
        ASSERT_NE(popup->prompt, nullptr);
        EXPECT_TRUE(pad->listening);
        popup->prompt->Choose(Text(control));
        EXPECT_FALSE(pad->listening) << "listening ends with the control";
        EXPECT_EQ(popup->prompt, nullptr);
    }

    Kavrim::PadInput* pad = nullptr;
    ControlMappingPopup* prefab = nullptr;
    ControlMappingPopup* popup = nullptr;
    std::vector<EngineDouble::GameObjectRecord*> rowObjects;
};

TEST_F(ControlMappingTest, AControlHeldElsewhereSwapsAndAFreeOneIsTaken)
{
    Open(true);
    struct Case
    {
        const char* cell;
        const char* control;
        std::vector<std::pair<const char*, std::pair<std::string, std::string>>> after;
    };
    const Case cases[] = {
        // A's primary to the control B holds as secondary: B gets A's old primary.
        {"PadA-0", "Button3", {{"PadA", {"Button3", "Button1"}}, {"PadB", {"Button2", "Button0"}}}},
        // The action's own other column: the two columns exchange.
        {"PadC-1", "Button4", {{"PadC", {"Button5", "Button4"}}}},
        // A control no action holds goes into the cell alone.
        {"PadStart-0", "Button99", {{"PadStart", {"Button99", "Button7"}}, {"PadA", {"Button3", "Button1"}}}},
    };
    // The cases run on one popup and build on each other. The first turns PadA into Button3 and
    // Button1 and gives PadB's secondary the old Button0; the third expects PadA still in that
    // state, so the order can't be changed freely.
    for (const Case& c : cases)
    {
        Rebind(c.cell, c.control);
        for (const auto& [key, bindings] : c.after) EXPECT_EQ(Bindings(key), bindings) << c.cell << " " << key;
    }
    // The table was checked above; these two labels show that the rows were refreshed after the
    // swap as well, on both of the actions it touched.
    EXPECT_EQ(Label(0, 0), "Button3") << "the rows show the store";
    EXPECT_EQ(Label(1, 1), "Button0");
}

TEST_F(ControlMappingTest, InOneColumnModeASecondaryHolderIsNoConflict)
{
    Open(false);
    Rebind("PadA-0", "Button3");
    EXPECT_EQ(Bindings("PadA"), (std::pair<std::string, std::string>{"Button3", "Button1"}));
    // With one column the secondary isn't shown, so its holder isn't asked to give the control up:
    // Button3 ends as PadA's primary and PadB's secondary at once.
    EXPECT_EQ(Bindings("PadB"), (std::pair<std::string, std::string>{"Button2", "Button3"})) << "B keeps its secondary";
}

TEST_F(ControlMappingTest, OnlyAnActionWithBothCellsUnboundBlocksConfirm)
{
    Open(true);
    struct Case
    {
        const char* primary;
        const char* secondary;
        const char* key;
        bool complete;
    };
    // One bound cell of either column is enough. PadX with both cells unbound still counts as
    // complete, because it belongs to the six-button row, which the popup hides.
    for (const Case& c : {Case{Kavrim::kUnboundMarker, "Button1", "PadA", true}, Case{"Button0", Kavrim::kUnboundMarker, "PadA", true},
             Case{Kavrim::kUnboundMarker, Kavrim::kUnboundMarker, "PadA", false},
             Case{Kavrim::kUnboundMarker, Kavrim::kUnboundMarker, "PadX", true}})
    {
        // Opening again binds all seven actions afresh, so an action unbound by one case doesn't
        // make the next one incomplete.
        Open(true);
        Bind(c.key, c.primary, c.secondary);
        EXPECT_EQ(popup->IsComplete(), c.complete) << c.key << " " << c.primary << "," << c.secondary;
    }
}

TEST_F(ControlMappingTest, AnIncompleteMappingShowsTheMessageAndSavesNothingAndACompleteOneSavesAndCloses)
{
    auto* message = static_cast<Kavrim::MessagePopup*>(NewPrefab("Message", "MessagePopup"));
    message->titleText = NewText(EngineDouble::OwnerOf(message));
    message->messageText = NewText(EngineDouble::OwnerOf(message));
    // The message prefab must be with the host before the popup confirms, since the refusal is
    // shown through it.
    host->messagePrefab = message;
    Open(true);
    const std::string file = ScriptRuntime::StringToUtf8(Kavrim::KeyTable::filePath);
    // The file is removed first so that finding it later can only mean that this test's confirm
    // wrote it.
    std::filesystem::remove(file);
    const int32_t before = StackCount();
    Bind("PadB", Kavrim::kUnboundMarker, Kavrim::kUnboundMarker);
    popup->OnConfirm();
    EXPECT_EQ(StackCount(), before + 1) << "the message over the popup, which stays";
    EXPECT_FALSE(std::filesystem::exists(file));
    // A single bound cell makes PadB complete again, and the same call that was refused above now
    // saves.
    Bind("PadB", Kavrim::kUnboundMarker, "Button3");
    popup->OnConfirm();
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(ControlMappingTest, RowsFourToSixAreHiddenAndASuspendedPopupShowsTheStoreWhenOpenedAgain)
{
    Open(true);
    // Rows 0 to 3 stay visible and rows 4 to 6, PadX, PadY and PadZ, are hidden.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(EngineDouble::ActiveInHierarchy(rowObjects[size_t(i)]), i < 4) << "row " << i;
    popup->Suspend();
    Bind("PadB", "Button40", Kavrim::kUnboundMarker);
    // All the rows are switched on by hand, so the check at the end passes only if opening again
    // hides the last three itself rather than relying on what the first opening did.
    for (EngineDouble::GameObjectRecord* go : rowObjects) go->active = true;
    popup->Open(Text(""));
    EXPECT_EQ(Label(1, 0), "Button40");
    // An unbound cell says so in the person's language.
    EXPECT_EQ(Label(1, 1), ScriptRuntime::StringToUtf8(Kavrim::Localization::Get(Text("MAPPING_NONE"))));
    for (int i = 4; i < 7; ++i) EXPECT_FALSE(EngineDouble::ActiveInHierarchy(rowObjects[size_t(i)])) << "row " << i;
}

// Going away counts as being suspended: a copy made after the first one
// closed shows the store as it is then, not the empty labels of its prefab.
TEST_F(ControlMappingTest, ACopyOpenedAfterTheFirstClosedShowsTheStore)
{
    Open(true);
    Kavrim::Popups::Close(popup, Text(""));
    // The change is made while no mapping popup is open, so the second copy can get the new names
    // from the table alone.
    Bind("PadB", "Button40", "Button41");
    popup = static_cast<ControlMappingPopup*>(spawner->CreateFrom(prefab, Text("")));
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(Label(1, 0), "Button40");
    EXPECT_EQ(Label(1, 1), "Button41");
}

TEST_F(ControlMappingTest, LabelColoursFollowWhichCellsAreBound)
{
    Open(true);
    const VororEngine::Color yellow{1, 0.922f, 0.016f, 1}, red{1, 0, 0, 1}, grey{0.5f, 0.5f, 0.5f, 1};
    const char* none = Kavrim::kUnboundMarker;
    struct Case
    {
        const char *primary, *secondary;
        VororEngine::Color first, second;
    };
    // A bound cell is yellow. An unbound one is grey while the other column still has a control,
    // and both are red when neither has, which is the state that blocks confirming.
    for (const Case& c : {Case{"P", "S", yellow, yellow}, Case{none, none, red, red}, Case{none, "S", grey, yellow}, Case{"P", none, yellow, grey}})
    {
        Bind("PadA", c.primary, c.secondary);
        // Bind doesn't touch the rows, so row 0 is refreshed by hand before its colours are read.
        popup->RefreshRow(0);
        auto* row = ScriptRuntime::ArrayAt<Kavrim::ControlMappingRow*>(popup->rows, 0);
        const VororEngine::Color a = row->primaryLabel->get_tint(), b = row->secondaryLabel->get_tint();
        // The colours are compared exactly in red, green and blue; alpha is left out.
        EXPECT_TRUE(a.r == c.first.r && a.g == c.first.g && a.b == c.first.b) << c.primary << "," << c.secondary;
        EXPECT_TRUE(b.r == c.second.r && b.g == c.second.g && b.b == c.second.b) << c.primary << "," << c.secondary;
    }
}

// ---- the button list -------------------------------------------------------------------------

class ButtonListTest : public ControlMappingTest
{
protected:
    // Rows for three control types of the pad's remapping.
    void MakeList(std::vector<int32_t> ids)
    {
        // The remapping is built before the rows wake, because their labels take their text from
        // it.
        pad->BuildMappings();
        EngineDouble::GameObjectRecord* go = world.NewGameObject("List");
        list = static_cast<Kavrim::ButtonAssignList*>(world.AddComponent(go, AppClass("ButtonAssignList")));
        for (int32_t id : ids)
        {
            EngineDouble::GameObjectRecord* r = world.NewGameObject(("Row" + std::to_string(id)).c_str());
            world.AddComponent(r, UiClass("Toggle"));
            auto* row = static_cast<Kavrim::ButtonAssignRow*>(world.AddComponent(r, AppClass("ButtonAssignRow")));
            row->buttonId = id;
            row->label = NewText(r);
            // The row wakes with its toggle, control id and label in place, and the list starts
            // only after all its rows have been added.
            EngineDouble::Send(row, "Awake");
            ScriptRuntime::ListAdd(list->rows, &row);
        }
        EngineDouble::Send(list, "Start");
    }
    // The list gives the address of its element, which itself holds a pointer to the row, hence
    // the second dereference. The index must be within the rows made by the latest MakeList.
    Kavrim::ButtonAssignRow* Row(int i) { return *static_cast<Kavrim::ButtonAssignRow**>(ScriptRuntime::ListElementAddress(list->rows, i)); }
    // The toggle switched as the player would: its change runs the row's handler.
    void Switch(int i, bool on)
    {
        Row(i)->set_IsOn(on);
        // The handler is called by hand after the value is set, so a switch in a test reaches the
        // list in the same way for on and off.
        Row(i)->OnValueChanged();
    }
    std::string LabelOf(int i) { return ScriptRuntime::StringToUtf8(Row(i)->get_Label()); }

    Kavrim::ButtonAssignList* list = nullptr;
};

TEST_F(ButtonListTest, TwoRowsSwitchedOnSwapTheirFunctionsAndClearEveryToggle)
{
    using InputKit::ControlType;
    MakeList({int32_t(ControlType::Action1), int32_t(ControlType::Action2), int32_t(ControlType::Action3)});
    const std::string first = LabelOf(0), second = LabelOf(1), third = LabelOf(2);
    ASSERT_FALSE(first.empty());
    // The two names must differ, or a swap could not be seen in the labels.
    ASSERT_NE(first, second);
    Switch(0, true);
    // The first row switched on is merely remembered. The second one completes the pair: the
    // functions are exchanged, the selection is dropped and the toggles go off, ready for the next
    // pair.
    EXPECT_EQ(list->selected, Row(0));
    Switch(1, true);
    EXPECT_EQ(LabelOf(0), second);
    EXPECT_EQ(LabelOf(1), first);
    EXPECT_EQ(LabelOf(2), third);
    EXPECT_EQ(list->selected, nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(Row(i)->get_IsOn()) << i;
    // The swap is kept: the pad's next start reads it back.
    EngineDouble::GameObjectRecord* next = world.NewGameObject("NextPad");
    // A second pad component stands for the next start: it shares no fields with the first, so the
    // swapped names can have come only from what was stored.
    auto* restarted = static_cast<Kavrim::PadInput*>(world.AddComponent(next, AppClass("PadInput")));
    EngineDouble::Send(restarted, "Awake");
    EXPECT_EQ(ScriptRuntime::StringToUtf8(restarted->GetControlButtonName(int32_t(ControlType::Action1))), second);
    EXPECT_EQ(ScriptRuntime::StringToUtf8(restarted->GetControlButtonName(int32_t(ControlType::Action2))), first);
}

TEST_F(ButtonListTest, TheSameRowOffAndOnAgainSelectsItWithoutSwapping)
{
    using InputKit::ControlType;
    MakeList({int32_t(ControlType::Action1), int32_t(ControlType::Action2)});
    const std::string first = LabelOf(0);
    Switch(0, true);
    // Switching the selected row off drops the selection. If it were kept, switching the row on
    // again would look like the second half of a swap with itself.
    Switch(0, false);
    EXPECT_EQ(list->selected, nullptr);
    Switch(0, true);
    EXPECT_EQ(list->selected, Row(0));
    EXPECT_EQ(LabelOf(0), first);
    // A row for a control the remapping does not hold shows no function and swaps with nothing.
    MakeList({int32_t(ControlType::Action1), int32_t(ControlType::DPadUp)});
    EXPECT_EQ(LabelOf(1), "");
    Switch(0, true);
    Switch(1, true);
    // Although two rows were switched on, the second has no function to give, so the first keeps
    // its own.
    EXPECT_EQ(LabelOf(0), first);
}
} // namespace control_mapping_tests
} // namespace
