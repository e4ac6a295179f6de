// Automatic layout: the size-source and placer contracts, the rebuild job of a
// layout root, size queries by priority, the layout element, the layout groups,
// the fitters and the canvas scaler. The arithmetic of the groups, fitters and
// scaler is kept in plain functions of numbers so that it can be checked alone.
#pragma once

#include <cstdint>

#include "scripts/engine/EngineCameraCanvas.h"
#include "scripts/engine/EngineGUI.h"
#include "scripts/ui/core/UICore.h"

namespace VororEngine::UI
{
enum LayoutProperty : int32_t
{
    kMinimumWidth = 0,
    kDesiredWidth = 1,
    kGrowWidth = 2,
    kMinimumHeight = 3,
    kDesiredHeight = 4,
    kGrowHeight = 5
};

// ILayoutSizeSource's members through the interface.
struct SizeSource
{
    static float Get(ScriptRuntime::Object* source, int32_t property);
    static int32_t Priority(ScriptRuntime::Object* source);
};

// Rect transform helpers the layout code places with.
RectTransform* AsRect(Transform* t);
RectTransform* ParentRect(Transform* t);
Vector2 RectSize(RectTransform* rt);
// The component's own rect transform, looked up again once the cached one is gone.
RectTransform* CachedRect(RectTransform*& cache, Component* owner);
// The size delta along the axis so that the rect gets that size under its anchors.
void SetSizeKeepingAnchors(RectTransform* rt, int32_t axis, float size);
// Both anchors of the axis to the left (axis 0) or top (axis 1) edge, at that inset and size.
void SetEdgeInsetAndSize(RectTransform* rt, int32_t axis, float inset, float size);
// Mirrors the rect's layout on the axis: the pivot and, unless the positioning
// is kept, the anchored position and the anchors. With recursive, every rect
// child is first flipped in full (its positioning too).
void FlipLayoutOnAxis(RectTransform* rt, int32_t axis, bool keepPositioning, bool recursive);
// Swaps x and y of the pivot and size delta and, unless the positioning is
// kept, of the anchored position and anchors; children as above.
void FlipLayoutAxes(RectTransform* rt, bool keepPositioning, bool recursive);
// The offset of the lower-left corner from the lower-left anchor, and of the
// upper-right corner from the upper-right anchor.
void SetOffsetMin(RectTransform* rt, Vector2 value);
void SetOffsetMax(RectTransform* rt, Vector2 value);
// The rect's corners in world space: bottom-left, top-left, top-right, bottom-right.
void WorldCorners(RectTransform* rt, Vector3 corners[4]);

struct LayoutRebuildJob : ScriptRuntime::Object
{
    RectTransform* m_Root;
    int32_t m_RootHash;

    static RecyclePool* s_JobPool;

    static void MarkForRebuild(RectTransform* rect);
    static void RebuildNow(RectTransform* root);
    static void QueueLayoutRoot(RectTransform* root);
    static bool HasActiveChildPlacer(RectTransform* rect, ScriptRuntime::ListObject* components);
    static bool HasActivePlacer(RectTransform* rect, ScriptRuntime::ListObject* components);
    static void DropInactiveBehaviours(ScriptRuntime::ListObject* components);

    void Setup(RectTransform* root);
    void Reset();
    void RebuildForPhase(int32_t phase);
    Transform* get_transform() { return m_Root; }
    void OnLayoutPassDone();
    void OnGraphicPassDone() {}
    bool HasBeenDestroyed();
    int32_t GetHashCode() { return m_RootHash; }
    ScriptRuntime::String* ToString();
};

struct LayoutQueries
{
    static float GetMinimumSize(RectTransform* rect, int32_t axis) { return axis == 0 ? GetMinimumWidth(rect) : GetMinimumHeight(rect); }
    static float GetDesiredSize(RectTransform* rect, int32_t axis) { return axis == 0 ? GetDesiredWidth(rect) : GetDesiredHeight(rect); }
    static float GetGrowSize(RectTransform* rect, int32_t axis) { return axis == 0 ? GetGrowWidth(rect) : GetGrowHeight(rect); }
    static float GetMinimumWidth(RectTransform* rect) { return ResolveProperty(rect, kMinimumWidth, 0, nullptr); }
    static float GetDesiredWidth(RectTransform* rect);
    static float GetGrowWidth(RectTransform* rect) { return ResolveProperty(rect, kGrowWidth, 0, nullptr); }
    static float GetMinimumHeight(RectTransform* rect) { return ResolveProperty(rect, kMinimumHeight, 0, nullptr); }
    static float GetDesiredHeight(RectTransform* rect);
    static float GetGrowHeight(RectTransform* rect) { return ResolveProperty(rect, kGrowHeight, 0, nullptr); }
    static float ResolveProperty(RectTransform* rect, int32_t property, float defaultValue, ScriptRuntime::Object** source);
};

struct LayoutElement : UiComponentBase
{
    bool m_ExemptFromLayout;
    float m_MinimumWidth;
    float m_MinimumHeight;
    float m_DesiredWidth;
    float m_DesiredHeight;
    float m_GrowWidth;
    float m_GrowHeight;

    void Constructor();
    bool get_exemptFromLayout() { return m_ExemptFromLayout; }
    void set_exemptFromLayout(bool v);
    float get_minimumWidth() { return m_MinimumWidth; }
    void set_minimumWidth(float v) { SetFloat(m_MinimumWidth, v); }
    float get_minimumHeight() { return m_MinimumHeight; }
    void set_minimumHeight(float v) { SetFloat(m_MinimumHeight, v); }
    float get_desiredWidth() { return m_DesiredWidth; }
    void set_desiredWidth(float v) { SetFloat(m_DesiredWidth, v); }
    float get_desiredHeight() { return m_DesiredHeight; }
    void set_desiredHeight(float v) { SetFloat(m_DesiredHeight, v); }
    float get_growWidth() { return m_GrowWidth; }
    void set_growWidth(float v) { SetFloat(m_GrowWidth, v); }
    float get_growHeight() { return m_GrowHeight; }
    void set_growHeight(float v) { SetFloat(m_GrowHeight, v); }
    int32_t get_sizePriority() { return 1; }
    void ComputeHorizontalSizes() {}
    void ComputeVerticalSizes() {}
    void MarkLayoutDirty();
    void OnEnable() { MarkLayoutDirty(); }
    void OnDisable() { MarkLayoutDirty(); }
    void OnBeforeTransformParentChanged() { MarkLayoutDirty(); }
    void OnTransformParentChanged() { MarkLayoutDirty(); }
    void OnDidApplyAnimationProperties() { MarkLayoutDirty(); }

private:
    void SetFloat(float& field, float v)
    {
        if (PropertySetter::AssignValue(field, v)) MarkLayoutDirty();
    }
};

// ---- layout groups -------------------------------------------------------------------

// One child's sizes along an axis.
struct AxisSizes
{
    float minimum, desired, grow;
};

struct AxisTotals
{
    float minimum, desired, grow;
};

// The linear group's arithmetic along one axis.
struct LinearAxis
{
    bool across;       // not the group's main axis
    float insetSum;    // insets of the axis
    float leadingInset;
    float gap;
    float align; // 0, 0.5 or 1
    float size;  // the group's own size along the axis

    // Totals are folded one child at a time.
    AxisTotals Start() const { return {insetSum, insetSum, 0}; }
    void Accumulate(AxisTotals& t, const AxisSizes& child) const;
    void Finish(AxisTotals& t, int32_t n) const;
    AxisTotals Totals(const AxisSizes* children, int32_t n) const;

    // Placement walks the children in order; the main axis carries a running position.
    struct Run
    {
        float pos, lerp, perGrow;
    };
    Run Begin(AxisTotals totals) const;
    // Where the child starts and how big it is; setSize false keeps its own size
    // and shifts it inside its slot by the alignment.
    void PlaceOne(const AxisSizes& child, float ownSize, bool setSize, Run& run, float& position, float& size) const;
    void Place(const AxisSizes* children, const float* ownSizes, int32_t n, AxisTotals totals, bool setSize, float* positions,
               float* sizes) const;
    float StartOffset(float required) const { return leadingInset + (size - (required + insetSum)) * align; }
};

enum GridCountRule : int32_t
{
    kGridFree = 0,
    kGridFixedColumns = 1,
    kGridFixedRows = 2
};

// The grid's arithmetic.
struct GridCells
{
    // Columns for the width pass: minimum and desired.
    static void WidthColumns(int32_t rule, int32_t fixedCount, int32_t n, int32_t& minColumns, int32_t& desiredColumns);
    // Rows for the height pass.
    static int32_t HeightRows(int32_t rule, int32_t fixedCount, int32_t n, float width, float insetSum, float cell, float gap);
    // Cells that fit along an axis in free mode (unbounded for a cell plus gap of 0 or less).
    static int32_t FreeCount(float size, float insetSum, float cell, float gap);
    // The column and row of child i, and the counts used (ax, ay).
    static void CellOf(int32_t i, int32_t n, int32_t cx, int32_t cy, int32_t startAxis, int32_t startCorner, int32_t& px, int32_t& py,
                       int32_t& ax, int32_t& ay);
};

// Rounds n ÷ d up with the small tolerance the grid counts use, without overflow.
int32_t CeilCount(int32_t n, int32_t d);

struct LayoutGroupBase : UiComponentBase
{
    RectOffset* m_Insets;
    int32_t m_Alignment;
    RectTransform* m_CachedRect;
    DrivenRectTransformTracker m_Tracker;
    Vector2 m_TotalMinimum;
    Vector2 m_TotalDesired;
    Vector2 m_TotalGrow;
    ScriptRuntime::ListObject* m_Children; // List<RectTransform>

    void ConstructBase();
    RectTransform* get_rectTransform();
    RectOffset* get_insets() { return m_Insets; }
    void set_insets(RectOffset* v);
    int32_t get_alignment() { return m_Alignment; }
    void set_alignment(int32_t v);
    float get_minimumWidth() { return m_TotalMinimum.x; }
    float get_desiredWidth() { return m_TotalDesired.x; }
    float get_growWidth() { return m_TotalGrow.x; }
    float get_minimumHeight() { return m_TotalMinimum.y; }
    float get_desiredHeight() { return m_TotalDesired.y; }
    float get_growHeight() { return m_TotalGrow.y; }
    int32_t get_sizePriority() { return 0; }
    void CollectChildren();
    void SetTotals(float minimum, float desired, float grow, int32_t axis);
    float GetAlignmentOnAxis(int32_t axis) { return float(axis == 0 ? m_Alignment % 3 : m_Alignment / 3) * 0.5f; }
    float InsetSum(int32_t axis);
    float LeadingInset(int32_t axis);
    float OwnSize(int32_t axis) { return axis == 0 ? RectSize(get_rectTransform()).x : RectSize(get_rectTransform()).y; }
    float GetStartOffset(int32_t axis, float required) { return LeadingInset(axis) + (OwnSize(axis) - (required + InsetSum(axis))) * GetAlignmentOnAxis(axis); }
    void PlaceChild(RectTransform* child, int32_t axis, float pos, float size);
    void PlaceChildKeepingSize(RectTransform* child, int32_t axis, float pos);
    bool get_isLayoutRoot();
    void MarkLayoutDirty();
    ScriptRuntime::Object* DelayedMarkDirty();
    int32_t ChildCount() { return ScriptRuntime::ListCount(m_Children); }
    RectTransform* ChildAt(int32_t i);

    void OnEnable() { MarkLayoutDirty(); }
    void OnDisable();
    void OnDidApplyAnimationProperties() { MarkLayoutDirty(); }
    void OnRectTransformDimensionsChange();
    void OnTransformChildrenChanged() { MarkLayoutDirty(); }
};

struct LinearLayoutGroup : LayoutGroupBase
{
    float m_ItemGap;
    bool m_ExpandChildWidth;
    bool m_ExpandChildHeight;
    bool m_SetChildWidth;
    bool m_SetChildHeight;

    void ConstructLinear();
    float get_itemGap() { return m_ItemGap; }
    void set_itemGap(float v);
    bool get_expandChildWidth() { return m_ExpandChildWidth; }
    void set_expandChildWidth(bool v);
    bool get_expandChildHeight() { return m_ExpandChildHeight; }
    void set_expandChildHeight(bool v);
    bool get_setChildWidth() { return m_SetChildWidth; }
    void set_setChildWidth(bool v);
    bool get_setChildHeight() { return m_SetChildHeight; }
    void set_setChildHeight(bool v);
    void ComputeAlongAxis(int32_t axis, bool isVertical);
    void PlaceChildrenAlongAxis(int32_t axis, bool isVertical);
    static AxisSizes GetChildSizes(RectTransform* child, int32_t axis, bool setSize, bool expand);

private:
    LinearAxis AxisOf(int32_t axis, bool isVertical);
};

struct HorizontalLayoutGroup : LinearLayoutGroup
{
    void Constructor() { ConstructLinear(); }
    void ComputeHorizontalSizes()
    {
        CollectChildren();
        ComputeAlongAxis(0, false);
    }
    void ComputeVerticalSizes() { ComputeAlongAxis(1, false); }
    void PlaceHorizontal() { PlaceChildrenAlongAxis(0, false); }
    void PlaceVertical() { PlaceChildrenAlongAxis(1, false); }
};

struct VerticalLayoutGroup : LinearLayoutGroup
{
    void Constructor() { ConstructLinear(); }
    void ComputeHorizontalSizes()
    {
        CollectChildren();
        ComputeAlongAxis(0, true);
    }
    void ComputeVerticalSizes() { ComputeAlongAxis(1, true); }
    void PlaceHorizontal() { PlaceChildrenAlongAxis(0, true); }
    void PlaceVertical() { PlaceChildrenAlongAxis(1, true); }
};

struct GridLayoutGroup : LayoutGroupBase
{
    int32_t m_StartCorner;
    int32_t m_StartAxis;
    Vector2 m_CellSize;
    Vector2 m_CellGap;
    int32_t m_CountRule;
    int32_t m_FixedCount;

    void Constructor();
    int32_t get_startCorner() { return m_StartCorner; }
    void set_startCorner(int32_t v);
    int32_t get_startAxis() { return m_StartAxis; }
    void set_startAxis(int32_t v);
    Vector2 get_cellSize() { return m_CellSize; }
    void set_cellSize(Vector2 v);
    Vector2 get_cellGap() { return m_CellGap; }
    void set_cellGap(Vector2 v);
    int32_t get_countRule() { return m_CountRule; }
    void set_countRule(int32_t v);
    int32_t get_fixedCount() { return m_FixedCount; }
    void set_fixedCount(int32_t v);
    void ComputeHorizontalSizes();
    void ComputeVerticalSizes();
    void PlaceHorizontal() { PlaceCellsAlongAxis(0); }
    void PlaceVertical() { PlaceCellsAlongAxis(1); }
    void PlaceCellsAlongAxis(int32_t axis);
};

// ---- fitters and the canvas scaler ----------------------------------------------------------

enum AspectFitMode : int32_t
{
    kNoAspect = 0,
    kWidthSetsHeight = 1,
    kHeightSetsWidth = 2,
    kFitInsideParent = 3,
    kCoverParent = 4
};

// The size delta of a fit-inside or cover fitter stretched over its parent.
Vector2 AspectSizeDelta(int32_t mode, float ratio, Vector2 parentSize);

struct AspectRatioFitter : UiComponentBase
{
    int32_t m_FitMode;
    float m_Ratio;
    RectTransform* m_CachedRect;
    DrivenRectTransformTracker m_Tracker;

    void Constructor() { m_Ratio = 1.0f; }
    int32_t get_fitMode() { return m_FitMode; }
    void set_fitMode(int32_t v);
    float get_ratio() { return m_Ratio; }
    void set_ratio(float v);
    RectTransform* get_rectTransform();
    void OnEnable() { ApplyAspect(); }
    void OnRectTransformDimensionsChange() { ApplyAspect(); }
    void Refresh() { ApplyAspect(); }
    void OnDisable();
    void PlaceHorizontal() {}
    void PlaceVertical() {}
    void ApplyAspect();
    Vector2 GetParentSize();
};

enum SizeFitMode : int32_t
{
    kNoFit = 0,
    kFitMinimum = 1,
    kFitDesired = 2
};

struct ContentSizeFitter : UiComponentBase
{
    int32_t m_HorizontalFit;
    int32_t m_VerticalFit;
    RectTransform* m_CachedRect;
    DrivenRectTransformTracker m_Tracker;

    int32_t get_horizontalFit() { return m_HorizontalFit; }
    void set_horizontalFit(int32_t v);
    int32_t get_verticalFit() { return m_VerticalFit; }
    void set_verticalFit(int32_t v);
    RectTransform* get_rectTransform();
    void OnEnable() { MarkDirty(); }
    void OnRectTransformDimensionsChange() { MarkDirty(); }
    void OnDisable();
    void MarkDirty();
    void PlaceHorizontal();
    void PlaceVertical() { FitAlongAxis(1); }
    void FitAlongAxis(int32_t axis);
};

enum CanvasScaleMode : int32_t
{
    kFixedPixelSize = 0,
    kFollowScreenSize = 1,
    kFixedPhysicalSize = 2
};

enum ScreenMatchMode : int32_t
{
    kBlendWidthHeight = 0,
    kExpandArea = 1,
    kShrinkArea = 2
};

float UnitsPerInch(int32_t physicalUnit);
// The scale factor for a screen against a design resolution.
float ScreenScaleFactor(int32_t matchMode, Vector2 screen, Vector2 design, float heightWeight);

struct CanvasScaler : UiComponentBase
{
    int32_t m_ScaleMode;
    float m_ReferencePixelsPerUnit;
    float m_FixedScale;
    Vector2 m_DesignResolution;
    int32_t m_ScreenMatchMode;
    float m_HeightWeight;
    int32_t m_PhysicalUnit;
    float m_AssumedDpi;
    float m_SpriteDpi;
    float m_BitmapPixelsPerUnit;
    Canvas* m_TargetCanvas;
    float m_AppliedScale;
    float m_AppliedPixelsPerUnit;

    void Constructor();
    int32_t get_scaleMode() { return m_ScaleMode; }
    void set_scaleMode(int32_t v) { m_ScaleMode = v; }
    float get_referencePixelsPerUnit() { return m_ReferencePixelsPerUnit; }
    void set_referencePixelsPerUnit(float v) { m_ReferencePixelsPerUnit = v; }
    float get_fixedScale() { return m_FixedScale; }
    void set_fixedScale(float v) { m_FixedScale = Mathf::Max(0.01f, v); }
    Vector2 get_designResolution() { return m_DesignResolution; }
    void set_designResolution(Vector2 v);
    int32_t get_screenMatchMode() { return m_ScreenMatchMode; }
    void set_screenMatchMode(int32_t v) { m_ScreenMatchMode = v; }
    float get_heightWeight() { return m_HeightWeight; }
    void set_heightWeight(float v) { m_HeightWeight = v; }
    int32_t get_physicalUnit() { return m_PhysicalUnit; }
    void set_physicalUnit(int32_t v) { m_PhysicalUnit = v; }
    float get_assumedDpi() { return m_AssumedDpi; }
    void set_assumedDpi(float v) { m_AssumedDpi = v; }
    float get_spriteDpi() { return m_SpriteDpi; }
    void set_spriteDpi(float v) { m_SpriteDpi = Mathf::Max(1.0f, v); }
    float get_bitmapPixelsPerUnit() { return m_BitmapPixelsPerUnit; }
    void set_bitmapPixelsPerUnit(float v) { m_BitmapPixelsPerUnit = v; }
    void OnEnable();
    void Update() { ApplyScaling(); }
    void OnDisable();
    void ApplyScaling();
    void ApplyWorldSpace();
    void ApplyFixedPixelSize();
    void ApplyScreenSize();
    void ApplyPhysicalSize();
    void PushScaleFactor(float value);
    void PushPixelsPerUnit(float value);
};

ScriptClassRef& ILayoutSizeSourceClass();
ScriptClassRef& ILayoutPlacerClass();
void DefineLayoutGroupsAndFitters(ScriptRuntime::ModuleBuilder& m);
} // namespace VororEngine::UI
