// Layout: the arithmetic of groups, grids, fitters and the canvas scaler, then
// size queries, layout roots and whole rebuilds on the engine double.
#include <climits>
#include <cmath>
#include <vector>

#include "scripts/ui/layout/UILayout.h"
#include "tests/scripts/ui/UiEngineDouble.h"

using namespace VororEngine::UI;
using VororEngine::Vector2;

namespace
{
TEST(UiLayoutArithmetic, LinearGroupDesiredSizeAndAlignedStart)
{
    // Insets 10 + 10, gap 5, three children of desired width 50, expand off.
    const AxisSizes kids[3] = {{50, 50, 0}, {50, 50, 0}, {50, 50, 0}};
    // In order: main axis, both insets, leading inset, gap, alignment, group size. Desired is 20 +
    // 3 * 50 + 2 * 5 = 180. Half of the 120 left over plus the inset of 10 puts the first child at
    // 70, and the next follows at 70 + 50 + 5 = 125.
    LinearAxis axis{false, 20, 10, 5, 0.5f, 300};
    const AxisTotals t = axis.Totals(kids, 3);
    EXPECT_FLOAT_EQ(t.desired, 180);
    float pos[3], size[3];
    const float own[3] = {0, 0, 0};
    axis.Place(kids, own, 3, t, true, pos, size);
    EXPECT_FLOAT_EQ(pos[0], 70);
    EXPECT_FLOAT_EQ(pos[1], 125);
    EXPECT_FLOAT_EQ(size[2], 50);
}

TEST(UiLayoutArithmetic, LinearGroupShrinksTowardsMinimumAndGrowsByWeight)
{
    struct Case
    {
        AxisSizes child;
        float groupSize;
        float expectedFirst, expectedSize;
    };
    // Both cases fill the group exactly, so the first child sits at the leading inset of 10: 20 +
    // 3 * 35 + 2 * 5 = 135 and 20 + 3 * 90 + 2 * 5 = 300. With no space left over, the alignment
    // of 0.5 has nothing to shift.
    const Case cases[] = {
        {{20, 50, 0}, 135, 10, 35}, // lerp 0.5 between minimum 90 and desired 180
        {{50, 50, 1}, 300, 10, 90}, // expand: 50 + 120 / 3 each, alignment has no effect
    };
    for (const Case& c : cases)
    {
        const AxisSizes kids[3] = {c.child, c.child, c.child};
        LinearAxis axis{false, 20, 10, 5, 0.5f, c.groupSize};
        const AxisTotals t = axis.Totals(kids, 3);
        float pos[3], size[3];
        const float own[3] = {0, 0, 0};
        axis.Place(kids, own, 3, t, true, pos, size);
        EXPECT_FLOAT_EQ(pos[0], c.expectedFirst) << c.groupSize;
        for (float s : size) EXPECT_FLOAT_EQ(s, c.expectedSize) << c.groupSize;
    }
}

TEST(UiLayoutArithmetic, LinearGroupKeepsOwnSizesWhenNotSettingThem)
{
    const AxisSizes kids[2] = {{30, 30, 0}, {40, 40, 0}};
    // Across the group's direction children lie side by side instead of in a row, so the desired
    // size is the largest child, 40, and not the sum of 70.
    LinearAxis across{true, 0, 0, 0, 1.0f, 100};
    const AxisTotals t = across.Totals(kids, 2);
    EXPECT_FLOAT_EQ(t.desired, 40);
    float pos[2], size[2];
    const float own[2] = {30, 40};
    // The false argument makes the group keep the sizes in own. Each child is then aligned by
    // itself, the first one at 100 - 30 = 70.
    across.Place(kids, own, 2, t, false, pos, size);
    EXPECT_FLOAT_EQ(size[0], 30);
    EXPECT_FLOAT_EQ(pos[0], 70); // right-aligned in the 100 wide group
}

TEST(UiLayoutArithmetic, GridCountsAndCells)
{
    // Free, cell 100, gap 0, 350 wide, 7 children: 3 columns.
    EXPECT_EQ(GridCells::FreeCount(350, 0, 100, 0), 3);
    struct Cell
    {
        int32_t child, column, row;
    };
    // Filling starts at the top right, so columns are mirrored and rows are not. Child 3 is column
    // 0 of row 1 before mirroring and lands in column 2; child 1 is in the middle and stays in
    // column 1.
    for (const Cell c : {Cell{0, 2, 0}, Cell{3, 2, 1}, Cell{6, 2, 2}, Cell{1, 1, 0}})
    {
        int32_t px, py, ax, ay;
        GridCells::CellOf(c.child, 7, 3, 1000, 0, 1 /* top right */, px, py, ax, ay);
        EXPECT_EQ(px, c.column) << c.child;
        EXPECT_EQ(py, c.row) << c.child;
    }
    int32_t minColumns, desiredColumns;
    // With the rows fixed at 2, the column count is the number of children divided by 2 and
    // rounded up: 5 children need 3 columns and 4 need 2.
    GridCells::WidthColumns(kGridFixedRows, 2, 5, minColumns, desiredColumns);
    EXPECT_EQ(desiredColumns, 3);
    GridCells::WidthColumns(kGridFixedRows, 2, 4, minColumns, desiredColumns);
    EXPECT_EQ(desiredColumns, 2);
    // An empty free grid still reports a minimum of one column, while its desired count drops to
    // 0.
    GridCells::WidthColumns(kGridFree, 2, 0, minColumns, desiredColumns);
    EXPECT_EQ(minColumns, 1);
    EXPECT_EQ(desiredColumns, 0);

    // A cell plus gap of zero or less: unbounded columns, one row.
    EXPECT_EQ(GridCells::FreeCount(350, 0, 0, 0), INT_MAX);
    // The unbounded column count is passed on as it is. Mapping child 4 with it must work without
    // overflowing, and gives column 4 of row 0.
    int32_t px, py, ax, ay;
    GridCells::CellOf(4, 5, INT_MAX, 1, 0, 0, px, py, ax, ay);
    EXPECT_EQ(py, 0);
    EXPECT_EQ(px, 4);
    // A huge width cannot overflow the count.
    EXPECT_EQ(GridCells::FreeCount(1e30f, 0, 0.001f, 0), INT_MAX);
    // A divisor of zero counts as unbounded too, instead of causing an integer division by zero.
    EXPECT_EQ(CeilCount(7, 0), INT_MAX);
}

TEST(UiLayoutArithmetic, AspectFitterAndCanvasScalerFactors)
{
    // The results are differences from the parent's size. At ratio 2 in a 400 by 400 parent,
    // fitting inside gives 400 by 200, so y is -200. Covering gives 800 by 400, so x is +400.
    const Vector2 inside = AspectSizeDelta(kFitInsideParent, 2, {400, 400});
    EXPECT_FLOAT_EQ(inside.x, 0);
    EXPECT_FLOAT_EQ(inside.y, -200);
    const Vector2 cover = AspectSizeDelta(kCoverParent, 2, {400, 400});
    EXPECT_FLOAT_EQ(cover.x, 400);
    EXPECT_FLOAT_EQ(cover.y, 0);

    struct Case
    {
        int32_t mode;
        float weight;
        float factor;
    };
    // The screen is 2 times the design width and 1 times its height. Blending multiplies powers of
    // the two, so weight 0.5 gives the square root of 2 and not 1.5. Expanding takes the smaller
    // ratio, shrinking the larger, and the unknown mode 7 yields 0.
    for (const Case c : {Case{kBlendWidthHeight, 0, 2}, Case{kBlendWidthHeight, 1, 1}, Case{kBlendWidthHeight, 0.5f, std::sqrt(2.0f)},
                         Case{kExpandArea, 0, 1}, Case{kShrinkArea, 0, 2}, Case{7, 0, 0}})
        EXPECT_NEAR(ScreenScaleFactor(c.mode, {1600, 600}, {800, 600}, c.weight), c.factor, 1e-5f) << c.mode << " " << c.weight;
    // A screen of size 0 gets no scale, never NaN.
    EXPECT_EQ(ScreenScaleFactor(kBlendWidthHeight, {0, 0}, {800, 600}, 0.5f), 0.0f);
    // Unit 3 has 72 to the inch, so at 96 dots per inch one unit covers 96 / 72 pixels, and 100
    // pixels per unit becomes 100 * 72 / 96 = 75.
    EXPECT_FLOAT_EQ(96.0f / UnitsPerInch(3), 96.0f / 72.0f);
    EXPECT_FLOAT_EQ(100.0f * UnitsPerInch(3) / 96.0f, 75.0f);
    // An unknown unit yields 1, which keeps divisions by the result defined.
    EXPECT_EQ(UnitsPerInch(42), 1.0f);
}

class UiLayoutTest : public UiDoubleTest
{
protected:
    LayoutElement* Element(UiDouble::GameObjectRecord* go)
    {
        auto* e = static_cast<LayoutElement*>(world.AddComponent(go, UiClass("LayoutElement")));
        return e;
    }
    VororEngine::RectTransform* Rect(UiDouble::GameObjectRecord* go) { return static_cast<VororEngine::RectTransform*>(go->transform); }
    // The queue is shared, so the count covers every layout job waiting in it and not just those
    // of one object.
    int32_t LayoutQueueCount() { return CanvasRebuildQueue::get_shared()->m_LayoutQueue->get_Count(); }
};

TEST_F(UiLayoutTest, SizeQueriesTakeTheHighestPriorityThenTheLargestValue)
{
    UiDouble::GameObjectRecord* go = world.NewGameObject("sized");
    auto* group = static_cast<HorizontalLayoutGroup*>(world.AddComponent(go, UiClass("HorizontalLayoutGroup")));
    // The total is written straight into the group, without a layout pass, so that the query has a
    // second source to choose from.
    group->m_TotalDesired = {120, 0};
    LayoutElement* e = Element(go);
    // The element's 50 beats the group's larger 120 because priority is compared before size. A
    // negative width means the element has no opinion, and the group's value then counts.
    e->m_DesiredWidth = 50;
    EXPECT_FLOAT_EQ(LayoutQueries::GetDesiredWidth(Rect(go)), 50);
    e->m_DesiredWidth = -1;
    EXPECT_FLOAT_EQ(LayoutQueries::GetDesiredWidth(Rect(go)), 120);

    // Minimum above desired wins for the desired size.
    e->m_MinimumWidth = 80;
    e->m_DesiredWidth = 60;
    EXPECT_FLOAT_EQ(LayoutQueries::GetDesiredWidth(Rect(go)), 80);

    // A disabled element is not asked.
    static_cast<UiDouble::NativeRecord*>(e->m_CachedPtr)->enabled = false;
    // The element still holds a minimum of 80, so the 0 shows that it was skipped. An object with
    // no layout component gives 0 as well.
    EXPECT_FLOAT_EQ(LayoutQueries::GetMinimumWidth(Rect(go)), 0);
    EXPECT_FLOAT_EQ(LayoutQueries::GetMinimumWidth(Rect(world.NewGameObject("empty"))), 0);
}

TEST_F(UiLayoutTest, MarksQueueTheOutermostGroupOnceAndPlainElementsNothing)
{
    UiDouble::GameObjectRecord* outer = world.NewGameObject("outer");
    UiDouble::GameObjectRecord* middle = world.NewGameObject("middle", outer);
    UiDouble::GameObjectRecord* inner = world.NewGameObject("inner", middle);
    UiDouble::GameObjectRecord* leaf = world.NewGameObject("leaf", inner);
    // Without a layout group above it the leaf has nothing that would place it, so the mark is
    // dropped.
    LayoutRebuildJob::MarkForRebuild(Rect(leaf));
    EXPECT_EQ(LayoutQueueCount(), 0);

    for (auto* g : {outer, middle, inner}) world.AddComponent(g, UiClass("VerticalLayoutGroup"));
    for (int i = 0; i < 100; ++i) LayoutRebuildJob::MarkForRebuild(Rect(leaf));
    ASSERT_EQ(LayoutQueueCount(), 1);
    auto* job = static_cast<LayoutRebuildJob*>(CanvasRebuildQueue::get_shared()->m_LayoutQueue->get_Item(0));
    // The search climbs from the leaf through inner and middle and stops at the topmost group,
    // whose rebuild covers the ones below it.
    EXPECT_EQ(job->m_Root, Rect(outer));
    // The first mark's job stays in the queue. The second mark creates another, which is refused
    // as a duplicate and returned, and the remaining 98 marks reuse that one.
    EXPECT_EQ(LayoutRebuildJob::s_JobPool->get_createdCount(), 2); // the refused jobs went straight back
    CanvasRebuildQueue::get_shared()->RunRebuilds();
    EXPECT_EQ(LayoutQueueCount(), 0);
    // Running the queue also returns the job that was held there, so both are idle again. A
    // smaller number would mean a leaked job.
    EXPECT_EQ(LayoutRebuildJob::s_JobPool->get_inactiveCount(), 2);
}

TEST_F(UiLayoutTest, HorizontalGroupPlacesItsChildren)
{
    UiDouble::GameObjectRecord* root = world.NewGameObject("row");
    root->sizeDelta = {300, 40};
    auto* group = static_cast<HorizontalLayoutGroup*>(world.AddComponent(root, UiClass("HorizontalLayoutGroup")));
    // With expansion on, the children would share the 120 of free width, and the positions below
    // would no longer hold.
    group->m_ExpandChildWidth = false;
    group->m_Alignment = 1;
    group->m_ItemGap = 5;
    int32_t* edges = static_cast<int32_t*>(group->m_Insets->m_Ptr);
    // These are the two horizontal insets, 20 together, which gives the same sums as the
    // arithmetic test: 20 + 3 * 50 + 2 * 5 = 180.
    edges[0] = edges[1] = 10;
    std::vector<UiDouble::GameObjectRecord*> kids;
    for (int i = 0; i < 4; ++i)
    {
        kids.push_back(world.NewGameObject("child", root));
        Element(kids.back())->m_DesiredWidth = 50;
    }
    // An exempt child (even on a disabled element) and an inactive one take no space.
    auto* exempt = static_cast<LayoutElement*>(world.AddComponent(kids[3], UiClass("LayoutElement")));
    // The child now carries two elements, the one from the loop and the one just added. Both are
    // marked exempt, so neither asks for a place.
    static_cast<LayoutElement*>(static_cast<UiDouble::GameObjectRecord*>(kids[3])->components[1])->m_ExemptFromLayout = true;
    exempt->m_ExemptFromLayout = true;
    static_cast<UiDouble::NativeRecord*>(exempt->m_CachedPtr)->enabled = false;
    UiDouble::GameObjectRecord* hidden = world.NewGameObject("hidden", root);
    hidden->active = false;

    LayoutRebuildJob::RebuildNow(Rect(root));
    EXPECT_FLOAT_EQ(group->m_TotalDesired.x, 180);
    const float expectedCentres[3] = {95, 150, 205}; // 70 + 25, then 55 apart
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FLOAT_EQ(kids[size_t(i)]->sizeDelta.x, 50) << i;
        EXPECT_FLOAT_EQ(kids[size_t(i)]->anchoredPosition.x, expectedCentres[i]) << i;
    }
    // The group does not write to an exempt child at all, so its position is still the initial 0.
    EXPECT_FLOAT_EQ(kids[3]->anchoredPosition.x, 0);
}

TEST_F(UiLayoutTest, GridPlacesSevenChildrenInThreeColumnsFromTheTopRight)
{
    UiDouble::GameObjectRecord* root = world.NewGameObject("grid");
    root->sizeDelta = {350, 400};
    auto* grid = static_cast<GridLayoutGroup*>(world.AddComponent(root, UiClass("GridLayoutGroup")));
    // Corner 1 is the top right. Three cells of 100 fit into 350, and the 50 left over stays on
    // the right because the alignment is still to the left.
    grid->m_StartCorner = 1;
    std::vector<UiDouble::GameObjectRecord*> kids;
    for (int i = 0; i < 7; ++i) kids.push_back(world.NewGameObject("cell", root));
    LayoutRebuildJob::RebuildNow(Rect(root));
    // Column 2 starts at 200 (start offset 0 with left alignment), the cell's centre is 250.
    for (int i : {0, 3, 6})
    {
        EXPECT_FLOAT_EQ(kids[size_t(i)]->anchoredPosition.x, 250) << i;
        // The integer division i / 3 is the row. Rows 0, 1 and 2 have their centres at -50, -150
        // and -250, since y grows upwards and the rows go down.
        EXPECT_FLOAT_EQ(kids[size_t(i)]->anchoredPosition.y, -50 - 100 * float(i / 3)) << i;
    }
    // The setter raises 0 to 1, because the count serves as a divisor when rows and columns are
    // worked out.
    grid->set_fixedCount(0);
    EXPECT_EQ(grid->m_FixedCount, 1);
}

TEST_F(UiLayoutTest, FittersSizeTheirRect)
{
    UiDouble::GameObjectRecord* parent = world.NewGameObject("parent");
    parent->sizeDelta = {400, 400};
    UiDouble::GameObjectRecord* go = world.NewGameObject("fitted", parent);
    go->sizeDelta = {320, 10};
    auto* fitter = static_cast<AspectRatioFitter*>(world.AddComponent(go, UiClass("AspectRatioFitter")));
    // Writing the field does not resize anything. Setting the mode afterwards does, and 320 / 1.6
    // gives a height of 200.
    fitter->m_Ratio = 1.6f;
    fitter->set_fitMode(kWidthSetsHeight);
    EXPECT_FLOAT_EQ(go->sizeDelta.y, 200);
    fitter->set_ratio(2);
    fitter->set_fitMode(kFitInsideParent);
    // The anchors now span the parent, so the size is stored as a difference: 400 / 2 - 400 =
    // -200.
    EXPECT_FLOAT_EQ(go->sizeDelta.y, -200);
    EXPECT_FLOAT_EQ(go->anchorMax.x, 1);

    // A ratio of zero is refused rather than dividing by it.
    go->sizeDelta = {320, 10};
    fitter->set_fitMode(kWidthSetsHeight);
    // The mode change above may have altered the height already, so the value to compare with is
    // taken after it.
    const Vector2 before = go->sizeDelta;
    fitter->set_ratio(0);
    EXPECT_FLOAT_EQ(go->sizeDelta.y, before.y);
    EXPECT_EQ(world.CountLogs(2), 1);

    UiDouble::GameObjectRecord* content = world.NewGameObject("content");
    content->sizeDelta = {10, 10};
    auto* csf = static_cast<ContentSizeFitter*>(world.AddComponent(content, UiClass("ContentSizeFitter")));
    LayoutElement* e = Element(content);
    e->m_DesiredWidth = 77;
    e->m_DesiredHeight = 33;
    // The vertical fit is left off, so the desired height of 33 is ignored and the height stays
    // 10.
    csf->m_HorizontalFit = kFitDesired;
    LayoutRebuildJob::RebuildNow(Rect(content));
    EXPECT_FLOAT_EQ(content->sizeDelta.x, 77);
    EXPECT_FLOAT_EQ(content->sizeDelta.y, 10);
}

TEST_F(UiLayoutTest, CanvasScalerStoresClampedSettings)
{
    UiDouble::GameObjectRecord* go = world.NewGameObject("canvas");
    auto* scaler = static_cast<CanvasScaler*>(world.AddComponent(go, UiClass("CanvasScaler")));
    // Values too close to zero are pushed away from it with their sign kept, and 0 counts as
    // positive. The screen size is divided by this resolution, so a zero must not get through.
    scaler->set_designResolution({0, -0.000001f});
    EXPECT_FLOAT_EQ(scaler->m_DesignResolution.x, 0.00001f);
    EXPECT_FLOAT_EQ(scaler->m_DesignResolution.y, -0.00001f);
    scaler->set_fixedScale(0);
    EXPECT_FLOAT_EQ(scaler->m_FixedScale, 0.01f);
    scaler->set_spriteDpi(0.5f);
    EXPECT_FLOAT_EQ(scaler->m_SpriteDpi, 1.0f);
    // Without a canvas nothing is pushed.
    scaler->ApplyScaling();
    // The object is named canvas but has no Canvas component, so the applied scale keeps its
    // starting value of 1.
    EXPECT_FLOAT_EQ(scaler->m_AppliedScale, 1.0f);
}
} // namespace
