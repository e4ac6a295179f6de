/*
 * Checks buttons, toggles and toggle groups by sending them click and submit events or calling
 * their setters. Listeners are recorders on separate objects with the same names, and they write
 * to one shared list, so the order of its lines shows the order of notification. Group tests read
 * the members' state directly as well, since a change to one toggle can switch another.
 */
#include "scripts/ui/widgets/Toggles.h"
#include "tests/scripts/ui/UiTestScene.h"

namespace UiTest
{
namespace
{
namespace VUI = VororEngine::UI;

using Widgets = Scene;

// Builds a click that carries only a mouse button; it goes straight to an object, so no pointer
// position is needed.
ES::UiPointerEvent* Click(int32_t button)
{
    ES::UiPointerEvent* e = ES::UiPointerEvent::New(ES::EventSystem::s_Primary);
    e->m_MouseButton = button;
    return e;
}

TEST_F(Widgets, ButtonsRaiseOnLeftClicksAndSubmitsOnlyWhileInteractable)
{
    MakeEventSystem();
    ::GameObject& go = Make("Ok");
    auto* button = static_cast<VUI::Button*>(AddScript(go, "VororEngine.UI", "Button"));
    Recorder* listener = AddRecorder(Make("Ok"));
    button->m_OnClick->AddListener(listener->Listener("Clicked"));
    ES::EventDispatch::Send(Script(go), Click(ES::ButtonLeft), ES::KindPointerClick);
    ES::EventDispatch::Send(Script(go), Click(ES::ButtonRight), ES::KindPointerClick);
    ES::EventDispatch::Send(Script(go), Click(ES::ButtonMiddle), ES::KindPointerClick);
    // Three clicks were sent and one line was heard, so the right and middle buttons raise
    // nothing.
    EXPECT_EQ(Heard(), std::vector<std::string>{"Ok:clicked"});
    button->set_interactable(false);
    ES::EventDispatch::Send(Script(go), Click(ES::ButtonLeft), ES::KindPointerClick);
    ES::EventDispatch::Send(Script(go), ES::UiEvent::New(nullptr), ES::KindSubmit);
    // The list was not cleared, so a size of 1 means that neither the click nor the submit added a
    // line once the button was disabled.
    EXPECT_EQ(Heard().size(), 1u);
}

TEST_F(Widgets, AToggleGroupKeepsOneOnAndNotifiesTheOtherMemberFirst)
{
    MakeEventSystem();
    ::GameObject& groupObject = Make("Group");
    auto* group = static_cast<VUI::ToggleGroup*>(AddScript(groupObject, "VororEngine.UI", "ToggleGroup"));
    std::vector<VUI::Toggle*> toggles;
    std::vector<::GameObject*> objects;
    for (const char* name : {"t0", "t1", "t2"})
    {
        ::GameObject& go = Make(name);
        objects.push_back(&go);
        auto* t = static_cast<VUI::Toggle*>(AddScript(go, "VororEngine.UI", "Toggle"));
        t->set_group(group);
        t->onValueChanged->AddListener(AddRecorder(Make(name))->Listener("Changed")); // a listener elsewhere
        toggles.push_back(t);
    }
    // Put one toggle on first; its notification is dropped so that the list holds only what the
    // click causes.
    toggles[0]->set_isOn(true);
    Heard().clear();
    ES::EventDispatch::Send(Script(*objects[0]), Click(ES::ButtonLeft), ES::KindPointerClick);
    // The click tries to turn off the only member that is on. The group does not allow that, so
    // the toggle stays on, yet its listener is still told true.
    EXPECT_EQ(Heard(), std::vector<std::string>{"t0:true"}) << "the last one on stays on";
    EXPECT_TRUE(toggles[0]->m_IsOn);
    Heard().clear();
    ES::EventDispatch::Send(Script(*objects[1]), Click(ES::ButtonLeft), ES::KindPointerClick);
    // The old member reports false before the new one reports true, so a listener never hears of
    // two being on.
    EXPECT_EQ(Heard(), (std::vector<std::string>{"t0:false", "t1:true"}));
    Heard().clear();
    toggles[1]->set_isOn(true);
    EXPECT_TRUE(Heard().empty()) << "an equal value notifies nothing";
    // This turns everything off even though the group does not allow that for clicks, and the
    // setting is still false afterwards.
    group->TurnAllOff();
    EXPECT_FALSE(toggles[1]->m_IsOn);
    EXPECT_FALSE(group->m_AllowAllOff);
}

TEST_F(Widgets, AGroupsOnMembersAreFoundWhenTheSequenceIsWalked)
{
    ::GameObject& groupObject = Make("Group");
    auto* group = static_cast<VUI::ToggleGroup*>(AddScript(groupObject, "VororEngine.UI", "ToggleGroup"));
    // Allowing all off permits no member to be on; it does not permit several, as the second walk
    // shows.
    group->m_AllowAllOff = true;
    std::vector<VUI::Toggle*> toggles;
    for (const char* name : {"t0", "t1", "t2"})
    {
        toggles.push_back(static_cast<VUI::Toggle*>(AddScript(Make(name), "VororEngine.UI", "Toggle")));
        toggles.back()->set_group(group);
    }
    // Walks a sequence as script code would: it asks for an iterator by method name, then calls
    // MoveNext before each read of the current item. Each call asks for a new iterator.
    auto walk = [](ScriptRuntime::Object* sequence) {
        auto* it = static_cast<VUI::OnMembersIterator*>(ScriptRuntime::CallVirtual<ScriptRuntime::Object*>(
            sequence, ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(sequence), "GetEnumerator", 0)));
        std::vector<ScriptRuntime::Object*> seen;
        while (it->MoveNext())
            seen.push_back(it->get_Current());
        return seen;
    };
    ScriptRuntime::Object* sequence = group->OnMembers();
    // The sequence looks members up during the walk, so it must not be treated as a snapshot taken
    // when OnMembers was called.
    toggles[2]->set_isOn(true); // after the sequence was made: still seen
    EXPECT_EQ(walk(sequence), std::vector<ScriptRuntime::Object*>{toggles[2]});
    // This also turns t2 off, so the same sequence now yields t0 alone.
    toggles[0]->set_isOn(true);
    EXPECT_EQ(walk(sequence), std::vector<ScriptRuntime::Object*>{toggles[0]}) << "a second walk starts again";
    group->TurnAllOff();
    EXPECT_TRUE(walk(group->OnMembers()).empty());
}

TEST_F(Widgets, MovingAnOnToggleToAnotherGroupTurnsThatGroupsOthersOff)
{
    ::GameObject& a = Make("A");
    ::GameObject& b = Make("B");
    auto* groupA = static_cast<VUI::ToggleGroup*>(AddScript(a, "VororEngine.UI", "ToggleGroup"));
    auto* groupB = static_cast<VUI::ToggleGroup*>(AddScript(b, "VororEngine.UI", "ToggleGroup"));
    auto* moving = static_cast<VUI::Toggle*>(AddScript(Make("Moving"), "VororEngine.UI", "Toggle"));
    auto* resident = static_cast<VUI::Toggle*>(AddScript(Make("Resident"), "VororEngine.UI", "Toggle"));
    moving->set_group(groupA);
    moving->set_isOn(true);
    resident->set_group(groupB);
    resident->set_isOn(true);
    // The toggle is still on when it changes group. It leaves A's list, joins B's and, as the
    // newcomer, keeps its state while B's resident is turned off.
    moving->set_group(groupB);
    EXPECT_EQ(groupA->IndexOf(moving), -1);
    EXPECT_GE(groupB->IndexOf(moving), 0);
    EXPECT_FALSE(resident->m_IsOn);
    EXPECT_TRUE(moving->m_IsOn);
}
} // namespace
} // namespace UiTest
