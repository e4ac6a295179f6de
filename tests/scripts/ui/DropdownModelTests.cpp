#include <gtest/gtest.h>

#include <string>

#include "scripts/ui/widgets/DropdownModel.h"

namespace VororEngine::UI
{
namespace
{
const int kSprite = 0;

DropdownModel ThreeChoices(int32_t chosen)
{
    DropdownModel m;
    m.choices = {{u"red", nullptr}, {u"green", &kSprite}, {std::nullopt, &kSprite}};
    m.SetChosenIndex(chosen, false);
    return m;
}

TEST(DropdownModel, RowsAreNamedLinkedAndStackedFromTheTop)
{
    DropdownModel m = ThreeChoices(1);
    const auto plan = m.Open(RowTemplateGeometry{-28, -8, 20, 0.5f, 100});
    ASSERT_TRUE(plan);
    ASSERT_EQ(plan->rows.size(), 3u);
    EXPECT_EQ(plan->rows[0].name, u"Item 0: red");
    EXPECT_EQ(plan->rows[1].name, u"Item 1: green");
    EXPECT_EQ(plan->rows[2].name, u"Item 2"); // no text, no separator
    EXPECT_EQ(plan->selectedRow, 1);
    for (int i = 0; i < 3; ++i)
    {
        const DropdownRowPlan& r = plan->rows[size_t(i)];
        EXPECT_EQ(r.on, i == 1);
        EXPECT_EQ(r.up, i - 1);
        EXPECT_EQ(r.down, i == 2 ? -1 : i + 1);
        EXPECT_EQ(r.height, 20);
        EXPECT_EQ(r.iconShown, i > 0);
    }
    EXPECT_GT(plan->rows[0].anchoredY, plan->rows[1].anchoredY);
    EXPECT_FLOAT_EQ(plan->rows[2].anchoredY, -28 + 10);
    EXPECT_FLOAT_EQ(plan->contentHeight, 20 * 3 - 28 + 8);
    EXPECT_FLOAT_EQ(plan->listShrink, 100 - 40);
}

TEST(DropdownModel, ContentHeightAndShrinkForFourRows)
{
    DropdownModel m;
    m.choices.resize(4);
    const auto tall = m.Open(RowTemplateGeometry{-28, -8, 20, 0.5f, 90});
    ASSERT_TRUE(tall);
    EXPECT_FLOAT_EQ(tall->contentHeight, 60);
    EXPECT_FLOAT_EQ(tall->listShrink, 30);
    m.Close(false);
    const auto shortList = m.Open(RowTemplateGeometry{-28, -8, 20, 0.5f, 50});
    ASSERT_TRUE(shortList);
    EXPECT_FLOAT_EQ(shortList->listShrink, 0); // a list never grows
}

TEST(DropdownModel, ChosenIndexClampsAndReportsChangesWhilePlaying)
{
    struct Case
    {
        int32_t start, set;
        bool playing, raised;
        int32_t after;
    };
    const Case cases[] = {
        {2, 7, true, true, 2},   // clamps to the old index and still raises
        {2, 2, true, false, 2},  // the same index does nothing
        {0, -3, true, true, 0},  // a different request that clamps to the old index raises too
        {0, 1, true, true, 1},
        {1, 1, false, true, 1}, // outside play the event is raised regardless
    };
    for (const Case& c : cases)
    {
        DropdownModel m = ThreeChoices(c.start);
        const bool raised = m.SetChosenIndex(c.set, c.playing);
        EXPECT_EQ(m.ChosenIndex(), c.after) << c.start << " -> " << c.set;
        EXPECT_EQ(raised, c.raised) << c.start << " -> " << c.set;
    }
    DropdownModel empty;
    EXPECT_FALSE(empty.SetChosenIndex(4, true));
    EXPECT_EQ(empty.ChosenIndex(), 0);
    EXPECT_FALSE(empty.Caption().text);
    EXPECT_EQ(empty.Caption().icon, nullptr);
}

TEST(DropdownModel, ClickingARowChoosesItAndCloses)
{
    DropdownModel m = ThreeChoices(1);
    ASSERT_TRUE(m.Open(RowTemplateGeometry{}));
    EXPECT_TRUE(m.ChooseRow(3, true, true)); // child 3 is row 2; child 0 is the template
    EXPECT_EQ(m.ChosenIndex(), 2);
    EXPECT_FALSE(m.Caption().text); // the third choice has only an icon
    EXPECT_EQ(m.Caption().icon, &kSprite);
    EXPECT_TRUE(m.IsClosing());

    DropdownModel same = ThreeChoices(1);
    ASSERT_TRUE(same.Open(RowTemplateGeometry{}));
    EXPECT_FALSE(same.ChooseRow(2, true, true)); // the chosen row: no event, still closes
    EXPECT_TRUE(same.IsClosing());
    EXPECT_FALSE(same.ChooseRow(0, true, true)); // the template itself chooses nothing
}

TEST(DropdownModel, ADropdownCanAlwaysReopen)
{
    DropdownModel m = ThreeChoices(0);
    ASSERT_TRUE(m.Open(RowTemplateGeometry{}));
    EXPECT_FALSE(m.Open(RowTemplateGeometry{})); // already open
    m.Close(true);
    EXPECT_FALSE(m.Open(RowTemplateGeometry{})); // fading out
    m.FinishClose();
    ASSERT_TRUE(m.Open(RowTemplateGeometry{}));
    // Closed while not live: nothing will run the delayed destruction, so the list goes now.
    m.Close(false);
    EXPECT_FALSE(m.IsOpen());
    EXPECT_TRUE(m.Open(RowTemplateGeometry{}));
}
} // namespace
} // namespace VororEngine::UI
