// Stencil masking (masks, mask-aware graphics, the shared stencil materials)
// and rectangular clipping (rect masks, the clipper table, rectangle maths).
#pragma once

#include <cstdint>

#include "scripts/ui/graphics/UIGraphic.h"

namespace VororEngine::UI
{
// GPU stencil values the masks use.
enum StencilValue : int32_t
{
    // One enum holds three kinds of value: the first three are stencil operations, the next two
    // are comparisons and the last is a colour mask. The compiler will not object if a comparison
    // is passed where an operation belongs. The mask 15 is 1 + 2 + 4 + 8, one bit per colour
    // channel.
    kStencilKeep = 0,
    kStencilZero = 1,
    kStencilReplace = 2,
    kCompareEqual = 3,
    kCompareAlways = 8,
    kColorWriteAll = 15
};

// Masks nest at most this deep (one stencil bit each).
inline constexpr int32_t kMaxStencilDepth = 8;

struct StencilParams
{
    // All six share one type, so a braced initialiser in the wrong order still compiles. Note that
    // colorMask precedes the two stencil masks here, whereas StencilEntry keeps it last.
    int32_t stencilRef, operation, compare, colorMask, readMask, writeMask;
};
// What a mask at depth d draws its graphic with, and restores the buffer with.
StencilParams MaskPushParams(int32_t depth, bool showGraphic);
StencilParams MaskPopParams(int32_t depth);
// What a graphic below `depth` masks tests against.
StencilParams MaskedGraphicParams(int32_t depth);

struct StencilEntry : ScriptRuntime::Object
{
    Material* m_Base;
    Material* m_Custom;
    int32_t m_RefCount;
    int32_t m_StencilRef;
    int32_t m_Operation;
    int32_t m_Compare;
    int32_t m_ReadMask;
    int32_t m_WriteMask;
    // Add has no argument for this flag, so it is not something a caller hands in.
    bool m_AlphaClip;
    int32_t m_ColorMask;
};

struct StencilMaterialCache
{
    // Static, so every user of the cache works on the same list.
    static ScriptRuntime::ListObject* s_Entries; // List<StencilEntry>

    static Material* Add(Material* base, int32_t stencilRef, int32_t operation, int32_t compare, int32_t colorMask, int32_t readMask,
                         int32_t writeMask);
    static Material* AddWithFullMasks(Material* base, int32_t stencilRef, int32_t operation, int32_t compare, int32_t colorMask)
    {
        // 255 is 1 + 2 + 4 + ... + 128, so reads and writes cover all eight levels that
        // kMaxStencilDepth allows.
        return Add(base, stencilRef, operation, compare, colorMask, 255, 255);
    }
    // Unpacks the struct by field name, which keeps the order right whatever the struct layout.
    // The base material comes second here but first in the other overload.
    static Material* Add(StencilParams p, Material* base) { return Add(base, p.stencilRef, p.operation, p.compare, p.colorMask, p.readMask, p.writeMask); }
    // Returns null whatever it is given and adds no entry, so there is nothing to release
    // afterwards.
    static Material* AddObsolete(Material*, int32_t) { return nullptr; }
    // Takes the custom material, not the base it was made from.
    static void Release(Material* custom);
    static void ReleaseAll();
    static int32_t EntryCount();
};

struct DestroyHelpers
{
    static void DisposeObject(Object* o);
    static void DisposeObjectDetached(Object* o);
};

// MaskAwareGraphic stores only a pointer to this type, so its name is enough until the full
// definition below.
struct RectMask2D;

struct MaskAwareGraphic : Graphic
{
    bool m_StencilStale;
    Material* m_StencilMaterial;
    RectMask2D* m_ClipParent;
    bool m_UseMasks;
    ScriptRuntime::Object* m_OnCullChanged; // VororEvent<bool>
    int32_t m_StencilDepth;
    ScriptRuntime::Array* m_CornerBuffer; // Vector3[4]

    void ConstructMaskAware();
    void Constructor() { ConstructMaskAware(); }
    ScriptRuntime::Object* get_onCullChanged() { return m_OnCullChanged; }
    // Replaces the whole event object. Listeners attached to the previous one are not carried
    // over, and null is stored as given.
    void set_onCullChanged(ScriptRuntime::Object* e) { m_OnCullChanged = e; }
    bool get_useMasks() { return m_UseMasks; }
    void set_useMasks(bool v);
    Material* RewriteMaterial(Material* base);
    void CullByClipRect(Rect clipRect, bool validRect);
    void SetCulled(bool cull);
    void ApplyClipRect(Rect clipRect, bool validRect);
    Rect GetRectInRootCanvas();
    void RefreshClipParent();
    void RefreshClipping() { RefreshClipParent(); }
    void RefreshMasking();
    GameObject* get_gameObjectForClip() { return get_gameObject(); }
    RectTransform* get_rectTransform() { return get_cachedRectTransform(); }
    // Does nothing: the call neither marks the stencil stale nor looks for a new clip parent.
    void ParentMaskChanged() {}

    void OnEnable();
    void OnDisable();
    void OnTransformParentChanged();
    void OnCanvasHierarchyChanged();
};

struct Mask : UiComponentBase
{
    RectTransform* m_CachedRect;
    bool m_ShowGraphic;
    Graphic* m_CachedGraphic;
    Material* m_PushMaterial;
    Material* m_PopMaterial;

    // Writes the field directly, so whatever set_showGraphic does beyond storing the value does
    // not run during construction.
    void Constructor() { m_ShowGraphic = true; }
    RectTransform* get_rectTransform();
    Graphic* get_maskGraphic();
    bool get_showGraphic() { return m_ShowGraphic; }
    void set_showGraphic(bool v);
    bool IsMaskingActive();
    Material* RewriteMaterial(Material* base);
    bool AcceptsRaycastAt(Vector2 screenPoint, Camera* eventCamera);
    void SiblingGraphicToggled() {}
    void OnEnable();
    void OnDisable();
};

struct MaskSearch
{
    static void NotifyStencilChanged(Component* mask);
    static void NotifyRectMaskChanged(Component* mask);
    static Transform* FindSortingRoot(Transform* start);
    static int32_t GetStencilDepth(Transform* t, Transform* stopAfter);
    static bool IsAtOrBelow(Transform* ancestor, Transform* t);
    static RectMask2D* FindClipParent(ScriptRuntime::Object* target);
    static void CollectClipChain(RectMask2D* clipper, ScriptRuntime::ListObject* result);
};

struct ClipMath
{
    static Rect IntersectRects(Rect a, Rect b);
    // Rectangles in canvas space, outermost first.
    static Rect CombineRects(const Rect* rects, int32_t n, bool& validRect);
    // validRect is a non-const reference, so callers must supply a bool variable, and should read
    // it together with the returned rectangle.
    static Rect CombineClipRects(ScriptRuntime::ListObject* clippers, bool& validRect);
};

struct CornerClipper : ScriptRuntime::Object
{
    ScriptRuntime::Array* m_WorldPoints;  // Vector3[4]
    ScriptRuntime::Array* m_CanvasPoints; // Vector3[4]

    static CornerClipper* New();
    Rect RectInCanvas(RectTransform* t, Canvas* canvas);
};

struct RectMask2D : UiComponentBase
{
    CornerClipper* m_CornerClipper;
    RectTransform* m_CachedRect;
    // Being a hash set, it holds a target once even if the same one is added twice.
    ScriptRuntime::HashSetObject* m_Targets;
    bool m_ChainStale;
    // May be out of date while m_ChainStale is set.
    ScriptRuntime::ListObject* m_Chain;
    Rect m_LastClipRect;
    // Kept beside the rectangle because two results can have equal numbers and still differ in
    // validity.
    bool m_LastClipValid;
    bool m_ForceApply;

    void Constructor();
    RectTransform* get_rectTransform();
    Rect get_rectInCanvas();
    void ApplyClipping();
    void AddClipTarget(ScriptRuntime::Object* target);
    void RemoveClipTarget(ScriptRuntime::Object* target);
    bool AcceptsRaycastAt(Vector2 screenPoint, Camera* eventCamera);
    void OnEnable();
    void OnDisable();
    // A new parent can change which rect masks lie above this one. Only the flag is set here, so
    // several moves in a row cost one store each and the chain itself stays untouched.
    void OnTransformParentChanged() { m_ChainStale = true; }
    void OnCanvasHierarchyChanged() { m_ChainStale = true; }
};

struct ClipperTable : ScriptRuntime::Object
{
    OrderedLookupSet* m_RegisteredClippers;

    static ClipperTable* s_Shared;
    static ClipperTable* get_shared();
    void RunClipping();
    // Adding and removing are static, so a clipper needs no table in hand to register, while
    // RunClipping must be called on an instance such as the one from get_shared.
    static void AddClipper(ScriptRuntime::Object* c);
    static void RemoveClipper(ScriptRuntime::Object* c);
};

// World corners of a rect transform: bottom-left, top-left, top-right, bottom-right.
void WorldCorners(RectTransform* t, ScriptRuntime::Array* corners);

// Returns a reference, so changes made through it reach the class record itself and not a copy.
ScriptClassRef& MaskAwareGraphicClass();
void DefineMasking(ScriptRuntime::ModuleBuilder& m);
} // namespace VororEngine::UI
