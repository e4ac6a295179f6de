/*
 * Clicks, closes and cancels a Dropdown on a test canvas and checks its rows, caption, selection
 * and the one event it raises. The fixture builds the widget, hooks a recorder to its value event
 * and keeps pointers to its parts. ClickOn queues mouse input and runs frames until the queue is
 * empty, so the clicks pass through the event system and input module before they reach the
 * widget. Closing has two stages, the click catcher first and the list after a fade, so tests that
 * open the list again after a choice run the coroutines in between.
 */
#include "scripts/engine/EngineObjects.h"
#include "scripts/ui/widgets/Dropdown.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "tests/scripts/ui/UiCanvasScene.h"

namespace UiTest
{
namespace
{
namespace V = VororEngine;
namespace VUI = VororEngine::UI;

class Dropdowns : public CanvasScene
{
protected:
    // The base SetUp must run first, since the canvas and event system helpers build on its scene.
    // A failed ASSERT here makes GoogleTest skip the test body, so the tests can use m_Dropdown
    // without checking it for null.
    void SetUp() override
    {
        CanvasScene::SetUp();
        m_System = MakeEventSystem();
        m_Root = OnCanvas(VUI::WidgetFactory::MakeDropdown({}), {0, 100});
        m_Dropdown = Component<VUI::Dropdown>(m_Root, "Dropdown");
        ASSERT_NE(m_Dropdown, nullptr);
        m_Dropdown->m_OnValueChanged->AddListener(AddRecorder(Make("dd"))->Listener("Chosen"));
        // Cleared last, so that Heard() holds only what the test itself causes.
        Heard().clear();
    }

    // A left click on whatever `target` is (the raycaster hits it anywhere).
    void ClickOn(V::GameObject* target)
    {
        // One region from 0 to 1000 replaces whatever was there, so the pointer at x = 10 meets
        // the target wherever it is laid out.
        Regions() = {{0, 1000, static_cast<::GameObject*>(target->m_CachedPtr), 0, 0}};
        InputFrame f;
        f.mouse = V::Vector2{10, 10};
        if (!m_Activated)
        {
            // The press of this extra frame is spent on activation, so the real click needs its
            // own press and release frames after it. Later calls in the same test skip it.
            f.down[0] = true; // the first frame activates the module
            Input().queue.push_back(f);
            m_Activated = true;
        }
        f.down[0] = f.held[0] = true;
        Input().queue.push_back(f);
        f.down[0] = f.held[0] = false;
        f.up[0] = true;
        Input().queue.push_back(f);
        // Runs until the queued input is used up, so the click is fully handled when ClickOn
        // returns.
        while (!Input().queue.empty())
            Frame();
    }

    // Copies the row pointers out of the script list. The list stores references, so each element
    // address is a pointer to a row pointer. Call it again after the dropdown reopens, because the
    // copy does not follow the list.
    std::vector<VUI::DropdownRow*> Rows()
    {
        std::vector<VUI::DropdownRow*> rows;
        for (int32_t i = 0; i < ScriptRuntime::ListCount(m_Dropdown->m_Rows); ++i)
            rows.push_back(*static_cast<VUI::DropdownRow**>(ScriptRuntime::ListElementAddress(m_Dropdown->m_Rows, i)));
        return rows;
    }

    static std::string Name(ScriptRuntime::Object* o) { return ScriptRuntime::StringToUtf8(EngineCall::Object_get_name(o)); }
    std::string Caption() { return ScriptRuntime::StringToUtf8(m_Dropdown->m_CaptionLabel->get_text()); }
    // Asks whether the object is alive, not whether the field is set, so it stays true during the
    // fade and turns false once the list is destroyed.
    bool ListOpen() { return V::ObjectIsAlive(m_Dropdown->m_OpenList); }

    ES::EventSystem* m_System = nullptr;
    V::GameObject* m_Root = nullptr;
    VUI::Dropdown* m_Dropdown = nullptr;
    bool m_Activated = false;
};

TEST_F(Dropdowns, AClickOpensOneLinkedRowPerChoiceTopDownWithTheChosenOneOnAndSelected)
{
    // Writes the field directly, which leaves the caption as it was; RefreshCaption brings it into
    // line before the list opens.
    m_Dropdown->m_ChosenIndex = 1;
    m_Dropdown->RefreshCaption();
    ClickOn(m_Root);
    ASSERT_TRUE(ListOpen());
    EXPECT_TRUE(V::ObjectIsAlive(m_Dropdown->m_ClickCatcher));
    const std::vector<VUI::DropdownRow*> rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    const char* names[] = {"Item 0: First", "Item 1: Second", "Item 2: Third"};
    for (size_t i = 0; i < rows.size(); ++i)
    {
        EXPECT_EQ(Name(rows[i]->get_gameObject()), names[i]);
        EXPECT_EQ(rows[i]->m_Toggle->m_IsOn, i == 1) << i;
        // Fixed navigation uses the explicit links checked below: down and right lead to the next
        // row, up and left to the previous one.
        EXPECT_EQ(rows[i]->m_Toggle->m_Navigation.m_Mode, VUI::NavigationFixed);
    }
    EXPECT_EQ(m_System->get_selection(), rows[1]->get_gameObject());
    EXPECT_EQ(rows[0]->m_Toggle->m_Navigation.m_SelectOnDown, rows[1]->m_Toggle);
    EXPECT_EQ(rows[1]->m_Toggle->m_Navigation.m_SelectOnRight, rows[2]->m_Toggle);
    EXPECT_EQ(rows[2]->m_Toggle->m_Navigation.m_SelectOnUp, rows[1]->m_Toggle);
    EXPECT_EQ(rows[1]->m_Toggle->m_Navigation.m_SelectOnLeft, rows[0]->m_Toggle);
    // Row 0 at the top, 20 units apart; the content grows to hold all three.
    const float y0 = rows[0]->m_RowRect->get_anchoredPosition().y, y1 = rows[1]->m_RowRect->get_anchoredPosition().y,
                y2 = rows[2]->m_RowRect->get_anchoredPosition().y;
    // y grows upwards, so a positive difference means that the earlier row is the higher one.
    EXPECT_FLOAT_EQ(y0 - y1, 20);
    EXPECT_FLOAT_EQ(y1 - y2, 20);
    auto* content = static_cast<V::RectTransform*>(rows[0]->m_RowRect->get_parent());
    // For three rows this is 28 + 40 = 68 units: the first row is already counted in the 28, so
    // only two more are added.
    EXPECT_FLOAT_EQ(content->get_rect().height, 28 + 20 * 2); // 28 holds one row with its margins
    // The list shrinks from 150 to its content.
    EXPECT_FLOAT_EQ(Rect(m_Dropdown->m_OpenList)->get_rect().height, content->get_rect().height);
}

TEST_F(Dropdowns, ClickingARowChoosesItRaisesTheEventOnceAndClosesAfterTheFade)
{
    ClickOn(m_Root);
    ASSERT_TRUE(ListOpen());
    ClickOn(Rows()[2]->get_gameObject());
    // Compares the whole record, so a second event for the same click would fail here as well.
    EXPECT_EQ(Heard(), std::vector<std::string>{"dd:2"});
    EXPECT_EQ(m_Dropdown->get_chosenIndex(), 2);
    EXPECT_EQ(Caption(), "Third");
    EXPECT_FALSE(V::ObjectIsAlive(m_Dropdown->m_ClickCatcher)) << "the catcher goes at once";
    EXPECT_EQ(m_System->get_selection(), m_Root);
    // Closing: the list stays while it fades, and it cannot open again meanwhile.
    EXPECT_TRUE(ListOpen());
    // Kept so that the next check can tell the old list from a new one: Open during the fade must
    // leave this same object in place.
    V::GameObject* fading = m_Dropdown->m_OpenList;
    m_Dropdown->Open();
    EXPECT_EQ(m_Dropdown->m_OpenList, fading);
    for (int frame = 0; frame < 12; ++frame)
        RunCoroutines(); // 0.2 s of frames
    EXPECT_FALSE(ListOpen());
    // The rows have to go with the list, or the next opening would add its rows to stale ones.
    EXPECT_EQ(ScriptRuntime::ListCount(m_Dropdown->m_Rows), 0);
    m_Dropdown->Open();
    EXPECT_TRUE(ListOpen()) << "a closed dropdown opens again";
}

TEST_F(Dropdowns, ClickingTheChosenRowOrTheCatcherClosesWithoutAnEvent)
{
    ClickOn(m_Root);
    // Index 0 is chosen from the start, so this click changes nothing and must not raise the
    // event.
    ClickOn(Rows()[0]->get_gameObject()); // the click switched its toggle off: it is switched back on
    EXPECT_TRUE(Heard().empty());
    EXPECT_EQ(m_Dropdown->get_chosenIndex(), 0);
    EXPECT_FALSE(V::ObjectIsAlive(m_Dropdown->m_ClickCatcher));
    // Lets the fade finish; until then the dropdown refuses to open and the next click would find
    // no new list.
    for (int frame = 0; frame < 12; ++frame)
        RunCoroutines();
    ClickOn(m_Root);
    ASSERT_TRUE(ListOpen());
    ClickOn(m_Dropdown->m_ClickCatcher);
    EXPECT_FALSE(V::ObjectIsAlive(m_Dropdown->m_ClickCatcher));
    EXPECT_TRUE(Heard().empty());
    EXPECT_EQ(Caption(), "First");
}

TEST_F(Dropdowns, AListClosedWhileTheDropdownIsNotLiveGoesAtOnceSoItCanReopen)
{
    ClickOn(m_Root);
    ASSERT_TRUE(ListOpen());
    // The fade needs a live component to run its coroutine. With the dropdown disabled, Close has
    // to destroy the list itself, otherwise the leftover list would block every later Open.
    EngineCall::Behaviour_set_enabled(m_Dropdown, false);
    m_Dropdown->Close();
    EXPECT_FALSE(ListOpen()) << "no coroutine could destroy it later";
    EngineCall::Behaviour_set_enabled(m_Dropdown, true);
    m_Dropdown->Open();
    EXPECT_TRUE(ListOpen());
}

TEST_F(Dropdowns, CancelOnARowClosesItsDropdown)
{
    ClickOn(m_Root);
    // Sent straight to the row, without input frames, to show that the row passes the cancel on to
    // the dropdown that owns it.
    ES::EventDispatch::Send(Rows()[1]->get_gameObject(), ES::UiEvent::New(m_System), ES::KindCancel);
    EXPECT_FALSE(V::ObjectIsAlive(m_Dropdown->m_ClickCatcher));
    EXPECT_EQ(m_System->get_selection(), m_Root);
}

TEST_F(Dropdowns, AListThatWouldLeaveTheCanvasIsFlippedOnThatAxis)
{
    // Near the bottom edge the list, which hangs below the box, would cross it.
    Rect(m_Root)->set_anchoredPosition({0, -kScreen / 2 + 40});
    // The list for three rows is 68 units tall and only 40 are left towards the bottom edge, so it
    // has to flip vertically.
    ClickOn(m_Root);
    ASSERT_TRUE(ListOpen());
    V::RectTransform* list = Rect(m_Dropdown->m_OpenList);
    EXPECT_FLOAT_EQ(list->get_pivot().y, 0) << "the pivot moves from the top to the bottom";
    EXPECT_FLOAT_EQ(list->get_anchorMin().y, 1);
    // With pivot 0 and anchor 1, an offset of -2 puts the bottom edge of the list two units below
    // the top edge of its parent.
    EXPECT_FLOAT_EQ(list->get_anchoredPosition().y, -2);
    EXPECT_FLOAT_EQ(list->get_pivot().x, 0.5f) << "inside the canvas sideways: not flipped";
}

TEST_F(Dropdowns, EmptyChoicesShowAnEmptyCaptionAndOpenAnEmptyList)
{
    m_Dropdown->ClearChoices();
    // ClearChoices updates the caption by itself; no RefreshCaption call is needed.
    EXPECT_EQ(Caption(), "");
    ClickOn(m_Root);
    ASSERT_TRUE(ListOpen());
    // The list object is alive although it has no rows, so open and empty are separate states.
    EXPECT_TRUE(Rows().empty());
}

TEST_F(Dropdowns, ABrokenTemplateIsRefusedAndNothingOpens)
{
    // The row label outside the row's toggle.
    m_Dropdown->set_rowLabel(m_Dropdown->m_CaptionLabel);
    ClickOn(m_Root);
    EXPECT_FALSE(ListOpen());
    // The template must not be marked ready after a failed check, and the refusal leaves it
    // inactive again.
    EXPECT_FALSE(m_Dropdown->m_TemplateReady);
    EXPECT_FALSE(EngineCall::GameObject_get_activeSelf(m_Dropdown->m_ListTemplate->get_gameObject())) << "the template is put back";
    // A null template is refused in the same quiet way: Open returns and no list exists.
    m_Dropdown->set_listTemplate(nullptr);
    m_Dropdown->Open();
    EXPECT_FALSE(ListOpen());
}
} // namespace
} // namespace UiTest
