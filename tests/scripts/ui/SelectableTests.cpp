/*
 * Drives selectables on a scripted scene and checks the tint, selection and neighbour search that
 * result. Pointer input is queued as whole frames and each Frame() call plays the next one, while
 * tint changes are read from the shared list of fades, which a test clears to drop the setup's
 * entries. The navigation test needs no input: it places objects and asks one of them for its
 * neighbours.
 */
#include "scripts/ui/widgets/Selectable.h"
#include "tests/scripts/ui/UiTestScene.h"

namespace UiTest
{
namespace
{
namespace V = VororEngine;
namespace VUI = VororEngine::UI;

using Selectables = Scene;

TEST_F(Selectables, ColourStatesThroughEnterPressDragOutAndRelease)
{
    MakeEventSystem();
    ::GameObject& button = Make("Button");
    auto* probe = static_cast<V::Behaviour*>(AddScript(button, "UiEventTests", "TintProbe"));
    auto* s = static_cast<VUI::Selectable*>(AddScript(button, "VororEngine.UI", "Selectable"));
    s->m_HighlightGraphic = probe;
    VUI::Navigation off = VUI::Navigation::get_defaultNavigation();
    off.m_Mode = VUI::NavigationOff; // the press selects nothing, so the release shows Normal
    s->set_navigation(off);
    // The button answers for x from 0 to 50, so the mouse at 10 is over it and at 100 is outside.
    Regions() = {{0, 50, &button, 0, 0}};
    // One frame value is edited and pushed again and again, so whatever is not reset carries over.
    // The held flag has to survive the drag step, while the down flag must be cleared after the
    // press.
    InputFrame f;
    f.mouse = V::Vector2{100, 10};
    Input().queue.push_back(f); // activation
    f.mouse = V::Vector2{10, 10};
    Input().queue.push_back(f); // enter
    f.down[0] = f.held[0] = true;
    Input().queue.push_back(f); // press
    f.down[0] = false;
    f.mouse = V::Vector2{100, 10};
    Input().queue.push_back(f); // drag out while held
    f.held[0] = false;
    f.up[0] = true;
    Input().queue.push_back(f); // release outside
    // This plays the activation frame, and its fades are dropped so that the four steps below line
    // up with the four queued frames that remain.
    Frame();
    Fades().clear();
    // Dragging out with the button still held shows Highlighted, not Normal; only the release
    // outside brings back Normal.
    const int32_t expected[] = {VUI::StateHighlighted, VUI::StatePressed, VUI::StateHighlighted, VUI::StateNormal};
    const float tints[] = {245 / 255.0f, 200 / 255.0f, 245 / 255.0f, 1.0f};
    for (int i = 0; i < 4; ++i)
    {
        Frame();
        EXPECT_EQ(s->m_VisualState, expected[i]) << "step " << i;
        ASSERT_FALSE(Fades().empty()) << "step " << i;
        EXPECT_NEAR(Fades().back().color.r, tints[i], 1e-6) << "step " << i;
        EXPECT_FLOAT_EQ(Fades().back().duration, 0.1f);
    }
}

TEST_F(Selectables, NotInteractableShowsDisabledAndGivesUpTheSelection)
{
    ES::EventSystem* system = MakeEventSystem();
    ::GameObject& button = Make("Button");
    auto* probe = static_cast<V::Behaviour*>(AddScript(button, "UiEventTests", "TintProbe"));
    auto* s = static_cast<VUI::Selectable*>(AddScript(button, "VororEngine.UI", "Selectable"));
    s->m_HighlightGraphic = probe;
    // Select first: the test needs a selection for the disabling to give up.
    system->SetSelection(Script(button));
    EXPECT_TRUE(s->m_HasSelection);
    s->set_interactable(false);
    EXPECT_EQ(system->m_Selection, nullptr);
    ASSERT_FALSE(Fades().empty());
    // The last fade is the disabled colour, recognised by its alpha of 128/255.
    EXPECT_NEAR(Fades().back().color.a, 128 / 255.0f, 1e-6);
    const size_t fades = Fades().size();
    s->set_interactable(false);
    EXPECT_EQ(Fades().size(), fades) << "an equal value changes nothing";
}

TEST_F(Selectables, NavigationPrefersNearAndAlignedAndNeverLevelOrOff)
{
    MakeEventSystem();
    struct Place
    {
        const char* name;
        float x, y;
        bool off;
    };
    // To the right, Far scores 1/10 and Diagonal 0.707/7.07, also 0.1. Near would win with 1/3 but
    // has navigation off, and Level lies at a right angle to the direction, so it does not count.
    const Place places[] = {{"Origin", 0, 0, false}, {"Level", 0, 10, false}, {"Far", 10, 0, false}, {"Diagonal", 5, 5, false},
                            {"Near", 3, 0, true}};
    std::vector<VUI::Selectable*> made;
    for (const Place& p : places)
    {
        ::GameObject& go = Make(p.name);
        go.GetTransformPtr()->SetPosition(Vector3f(p.x, p.y, 0));
        made.push_back(static_cast<VUI::Selectable*>(AddScript(go, "VororEngine.UI", "Selectable")));
        if (p.off)
        {
            VUI::Navigation n = VUI::Navigation::get_defaultNavigation();
            n.m_Mode = VUI::NavigationOff;
            made.back()->set_navigation(n);
        }
    }
    // Far and Diagonal score the same (cos / distance); the one enabled first wins.
    EXPECT_EQ(made[0]->FindTargetRight(), made[2]);
    // Level and Diagonal tie at 0.1 here too, and Level was enabled first.
    EXPECT_EQ(made[0]->FindTargetUp(), made[1]);
    // No object has a negative x, and those straight above are not to the left.
    EXPECT_EQ(made[0]->FindTargetLeft(), nullptr);
    VUI::Navigation fixed = VUI::Navigation::get_defaultNavigation();
    fixed.m_Mode = VUI::NavigationFixed;
    made[0]->set_navigation(fixed);
    // Fixed mode uses only the assigned neighbour and does not fall back to the search, which
    // would still find Far.
    EXPECT_EQ(made[0]->FindTargetRight(), nullptr) << "an empty fixed neighbour";
}
} // namespace
} // namespace UiTest
