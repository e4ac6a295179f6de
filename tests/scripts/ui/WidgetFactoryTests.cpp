/*
 * Builds widgets through WidgetFactory and checks the finished object trees: sizes, anchors,
 * pivots, and the references that join a widget to its parts. Each test passes empty resources,
 * hands the root to Built so that it is cleaned up, then finds children by name and reads their
 * components. The expected numbers are mostly size deltas, which are relative to the anchors, so a
 * 0 on a stretched axis means as large as the parent. The last test drives the two layout flips
 * directly on a built scrollbar.
 */
#include "scripts/ui/layout/UILayout.h"
#include "scripts/ui/widgets/Dropdown.h"
#include "scripts/ui/widgets/InputField.h"
#include "scripts/ui/widgets/ScrollRect.h"
#include "scripts/ui/widgets/Sliders.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "tests/scripts/ui/UiCanvasScene.h"

namespace UiTest
{
namespace
{
namespace V = VororEngine;
namespace VUI = VororEngine::UI;

class Factory : public CanvasScene
{
protected:
    // A built tree, kept for clean-up.
    V::GameObject* Built(V::GameObject* root)
    {
        // The builders return the script-side object, while clean-up works on the native one
        // behind its cached pointer. A tree that skips this call is not tracked.
        Track(*static_cast<::GameObject*>(root->m_CachedPtr));
        return root;
    }
    // The label names the checked quantity in a failure, since the reported line would otherwise
    // be the one in this helper.
    static void ExpectVec(V::Vector2 v, float x, float y, const char* what)
    {
        EXPECT_FLOAT_EQ(v.x, x) << what;
        EXPECT_FLOAT_EQ(v.y, y) << what;
    }
    // Reads the object's own flag, whatever the state of its parents.
    static bool ActiveSelf(V::GameObject* go) { return EngineCall::GameObject_get_activeSelf(go); }
};

TEST_F(Factory, AButtonIsATallBoxWithOneCentredLabelStretchedOverIt)
{
    V::GameObject* root = Built(VUI::WidgetFactory::MakeButton({}));
    V::RectTransform* r = Rect(root);
    ExpectVec(r->get_sizeDelta(), 160, 30, "root size");
    EXPECT_EQ(r->get_parent(), nullptr);
    // Asserted because the child is fetched by index next.
    ASSERT_EQ(r->get_childCount(), 1);
    V::GameObject* label = r->GetChild(0)->get_gameObject();
    ExpectVec(Rect(label)->get_anchorMin(), 0, 0, "label anchor min");
    ExpectVec(Rect(label)->get_anchorMax(), 1, 1, "label anchor max");
    // With anchors at opposite corners, a zero size delta makes the label exactly as large as the
    // button and lets it follow any resize.
    ExpectVec(Rect(label)->get_sizeDelta(), 0, 0, "label size");
    auto* text = Component<VUI::Text>(label, "Text");
    ASSERT_NE(text, nullptr);
    // Alignment 4 is the middle of the nine text anchors.
    EXPECT_EQ(text->get_alignment(), 4);
    EXPECT_EQ(ScriptRuntime::StringToUtf8(text->get_text()), ScriptRuntime::StringToUtf8(EngineCall::Object_get_name(root)))
        << "a button's label reads its name";
    ASSERT_NE(Component<VUI::Button>(root, "Button"), nullptr);
    auto* image = Component<VUI::Image>(root, "Image");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->get_sprite(), nullptr) << "a null sprite leaves the image without one";
}

TEST_F(Factory, AToggleIsOnWithItsMarkAndBoxWired)
{
    V::GameObject* root = Built(VUI::WidgetFactory::MakeToggle({}));
    auto* toggle = Component<VUI::Toggle>(root, "Toggle");
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(toggle->m_IsOn);
    EXPECT_EQ(toggle->m_MarkGraphic, Component<VUI::Image>(Find(root, "Check Mark"), "Image"));
    EXPECT_EQ(toggle->m_HighlightGraphic, Component<VUI::Image>(Find(root, "Background"), "Image"));
    // The label sits 23 units right of the left edge, inset 1 below and 2 above, 5 from the right.
    V::RectTransform* label = Rect(Find(root, VUI::WidgetNames::kLabel));
    // The label's rect is worked out from the root's 160 x 20 less its insets, giving 132 x 17.
    const V::Rect r = label->get_rect();
    EXPECT_FLOAT_EQ(r.width, 160 - 23 - 5);
    EXPECT_FLOAT_EQ(r.height, 20 - 1 - 2);
}

TEST_F(Factory, ADropdownHasAnInactiveTemplateBelowItsBoxAndShowsItsFirstChoice)
{
    V::GameObject* root = Built(VUI::WidgetFactory::MakeDropdown({}));
    auto* dropdown = Component<VUI::Dropdown>(root, "Dropdown");
    ASSERT_NE(dropdown, nullptr);
    EXPECT_EQ(ScriptRuntime::ListCount(dropdown->get_options()), 3);
    EXPECT_EQ(ScriptRuntime::StringToUtf8(dropdown->m_CaptionLabel->get_text()), VUI::WidgetNames::kFirstChoice);
    V::RectTransform* t = dropdown->m_ListTemplate;
    ASSERT_NE(t, nullptr);
    // The template is only a pattern for the list, so it has to stay hidden until the dropdown is
    // opened.
    EXPECT_FALSE(ActiveSelf(t->get_gameObject()));
    ExpectVec(t->get_pivot(), 0.5f, 1, "template pivot at its top");
    // With the pivot at its top edge, the template hangs down from this point and overlaps the box
    // by 2 units.
    ExpectVec(t->get_anchoredPosition(), 0, 2, "2 above the box's bottom edge");
    EXPECT_FLOAT_EQ(t->get_sizeDelta().y, 150);
    EXPECT_EQ(ScriptRuntime::StringToUtf8(dropdown->m_RowLabel->get_text()), VUI::WidgetNames::kFirstChoice);
    // Its scrollbar runs upward along the right edge at the bar's own width.
    V::GameObject* barObject = Find(root, VUI::WidgetNames::kScrollbar);
    ASSERT_NE(barObject, nullptr);
    auto* bar = Component<VUI::Scrollbar>(barObject, "Scrollbar");
    EXPECT_EQ(bar->m_ScrollDirection, VUI::TowardTop);
    // Turning the 160 x 20 bar upward swaps it to 20 x 160. Stretching it along the right edge
    // then replaces the 160 with a delta of 0, and the width of 20 remains.
    ExpectVec(Rect(barObject)->get_sizeDelta(), 20, 0, "flipped 160 x 20, then stretched");
    ExpectVec(Rect(barObject)->get_anchorMin(), 1, 0, "scrollbar anchor min");
    ExpectVec(Rect(barObject)->get_anchorMax(), 1, 1, "scrollbar anchor max");
}

TEST_F(Factory, AScrollViewHasAVerticalBarTurnedUpwardAndAHorizontalOneKeepingItsHeight)
{
    V::GameObject* root = Built(VUI::WidgetFactory::MakeScrollView({}));
    ExpectVec(Rect(root)->get_sizeDelta(), 200, 200, "root size");
    V::GameObject* horizontal = Find(root, "Horizontal Scrollbar");
    V::GameObject* vertical = Find(root, "Vertical Scrollbar");
    ASSERT_NE(horizontal, nullptr);
    ASSERT_NE(vertical, nullptr);
    // Each bar is stretched along its own direction, where the delta is 0, and keeps its 20 units
    // of thickness across it.
    ExpectVec(Rect(horizontal)->get_sizeDelta(), 0, 20, "horizontal");
    ExpectVec(Rect(vertical)->get_sizeDelta(), 20, 0, "vertical");
    EXPECT_EQ(Component<VUI::Scrollbar>(horizontal, "Scrollbar")->m_ScrollDirection, VUI::TowardRight);
    EXPECT_EQ(Component<VUI::Scrollbar>(vertical, "Scrollbar")->m_ScrollDirection, VUI::TowardTop);
    auto* scroll = Component<VUI::ScrollRect>(root, "ScrollRect");
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->m_ScrollbarYMode, VUI::ShowWhenNeededResizeView);
    EXPECT_FLOAT_EQ(scroll->m_ScrollbarXGap, -3);
    // Scrolling moves this rect, so it must be the object that holds the content and not the view
    // around it.
    EXPECT_EQ(scroll->m_ContentRect, Rect(Find(root, VUI::WidgetNames::kContent)));
}

TEST_F(Factory, EveryBuilderReturnsAnUnparentedRootOfItsSize)
{
    struct Case
    {
        V::GameObject* (*make)(VUI::WidgetResources);
        float w, h;
    };
    // Button and scroll view sizes are checked in their own tests. The panel's 0 x 0 is a size
    // delta, so it does not mean that the panel is empty.
    const Case cases[] = {{&VUI::WidgetFactory::MakeText, 160, 30},     {&VUI::WidgetFactory::MakeImage, 100, 100},
                          {&VUI::WidgetFactory::MakeRawImage, 100, 100}, {&VUI::WidgetFactory::MakeSlider, 160, 20},
                          {&VUI::WidgetFactory::MakeScrollbar, 160, 20}, {&VUI::WidgetFactory::MakeInputField, 160, 30},
                          {&VUI::WidgetFactory::MakePanel, 0, 0}};
    for (const Case& c : cases)
    {
        V::GameObject* root = Built(c.make({}));
        EXPECT_EQ(Rect(root)->get_parent(), nullptr);
        // The temporary string lives until the end of this statement, so the pointer from c_str()
        // stays valid throughout the call.
        ExpectVec(Rect(root)->get_sizeDelta(), c.w, c.h, ScriptRuntime::StringToUtf8(EngineCall::Object_get_name(root)).c_str());
    }
}

TEST_F(Factory, AnInputFieldsPromptIsItalicAndHalfAsOpaqueAsItsText)
{
    V::GameObject* root = Built(VUI::WidgetFactory::MakeInputField({}));
    auto* field = Component<VUI::InputField>(root, "InputField");
    ASSERT_NE(field, nullptr);
    // These casts are unchecked and rely on the builder having put a Text in both fields.
    auto* text = static_cast<VUI::Text*>(field->m_TextView);
    auto* prompt = static_cast<VUI::Text*>(field->m_PlaceholderGraphic);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(prompt, nullptr);
    // Style 2 is italic.
    EXPECT_EQ(prompt->get_fontStyle(), 2);
    EXPECT_FLOAT_EQ(prompt->get_tint().a, 0.5f);
    // Only the opacity differs; the red channel is compared to show that the prompt takes its
    // colour from the text.
    EXPECT_FLOAT_EQ(prompt->get_tint().r, text->get_tint().r);
    EXPECT_FALSE(text->get_richText());
}

// The layout flips on their own: children are flipped in full whatever the root keeps.
TEST_F(Factory, LayoutFlipsMirrorOrSwapAndCarryTheirChildren)
{
    V::GameObject* root = Built(VUI::WidgetFactory::MakeScrollbar({}));
    V::RectTransform* r = Rect(root);
    V::RectTransform* area = Rect(Find(root, "Sliding Area"));
    // The values are deliberately lopsided: a centred pivot or symmetric anchors would look the
    // same after mirroring.
    r->set_pivot({0.25f, 0.5f});
    r->set_anchoredPosition({7, 3});
    area->set_anchorMin({0.1f, 0});
    area->set_anchorMax({0.3f, 1});
    area->set_anchoredPosition({4, 0});
    // Flips along x, keeps the root's position, and goes down into the children.
    VUI::FlipLayoutOnAxis(r, 0, true, true);
    ExpectVec(r->get_pivot(), 0.75f, 0.5f, "root pivot mirrored");
    ExpectVec(r->get_anchoredPosition(), 7, 3, "root position kept");
    // Mirroring takes each anchor from 1 and swaps the pair, so that min stays below max: 1 - 0.3
    // = 0.7 and 1 - 0.1 = 0.9.
    ExpectVec(area->get_anchorMin(), 0.7f, 0, "child anchors mirrored");
    ExpectVec(area->get_anchorMax(), 0.9f, 1, "child anchors mirrored");
    ExpectVec(area->get_anchoredPosition(), -4, 0, "child position negated");
    // With both flags off, the root's position is swapped along with its size, from (7, 3) to (3,
    // 7), and the children are left alone.
    VUI::FlipLayoutAxes(r, false, false);
    ExpectVec(r->get_sizeDelta(), 20, 160, "size swapped");
    ExpectVec(r->get_anchoredPosition(), 3, 7, "position swapped");
    // 0.7 is the result of the mirroring above, unchanged by the swap.
    ExpectVec(area->get_anchorMin(), 0.7f, 0, "not recursive: child untouched");
}
} // namespace
} // namespace UiTest
