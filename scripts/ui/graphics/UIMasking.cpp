/*
 * Limits where UI elements draw in two ways: nested masks mark their shapes in the stencil buffer,
 * and rectangular masks hand an intersected rectangle to the elements below them. For stencils, an
 * element counts the active masks above it, turns that depth into stencil values and takes a
 * reference-counted material copy from a shared cache. For rectangles, an element finds its
 * nearest clipping parent and registers with it; during the clipping pass that parent intersects
 * its chain of masks, then applies the result and culls. Enabling or disabling a mask notifies the
 * elements below it, which mark their state stale or look for a parent again. The definitions at
 * the end expose the types to scripts and install the clipping pass.
 */
#include "scripts/ui/graphics/UIMasking.h"

#include <string>

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineEvents.h"
#include "scripts/engine/EngineObjects.h"
#include "scripts/ui/UIModule.h"
#include "scripts/ui/layout/UILayout.h"

namespace VororEngine::UI
{
using ScriptRuntime::ListObject;
using SObject = ScriptRuntime::Object;

// Null until the first Add that needs an entry. Each entry stands for one combination of base
// material and stencil values, and lookups scan the list from the start.
ScriptRuntime::ListObject* StencilMaterialCache::s_Entries;
ClipperTable* ClipperTable::s_Shared;

namespace
{
ScriptClassRef s_StencilEntry(kUiAssembly, kUiNamespace, "StencilEntry");
ScriptClassRef s_MaskAwareGraphic(kUiAssembly, kUiNamespace, "MaskAwareGraphic");
ScriptClassRef s_Mask(kUiAssembly, kUiNamespace, "Mask");
ScriptClassRef s_RectMask2D(kUiAssembly, kUiNamespace, "RectMask2D");
ScriptClassRef s_CornerClipper(kUiAssembly, kUiNamespace, "CornerClipper");
ScriptClassRef s_ClipperTable(kUiAssembly, kUiNamespace, "ClipperTable");
ScriptClassRef s_IClipTarget(kUiAssembly, kUiNamespace, "IClipTarget");
ScriptClassRef s_IStencilTarget(kUiAssembly, kUiNamespace, "IStencilTarget");
ScriptClassRef s_IRectClipper(kUiAssembly, kUiNamespace, "IRectClipper");

// Methods are bound by name and parameter count, so both must agree with the interfaces built in
// DefineMasking; CullByClipRect, for example, takes a rectangle and a flag, hence 2.
ScriptMethodRef s_RefreshClipping(s_IClipTarget, "RefreshClipping", 0);
ScriptMethodRef s_CullByClipRect(s_IClipTarget, "CullByClipRect", 2);
ScriptMethodRef s_ApplyClipRect(s_IClipTarget, "ApplyClipRect", 2);
ScriptMethodRef s_ClipTargetRect(s_IClipTarget, "get_rectTransform", 0);
ScriptMethodRef s_RefreshMasking(s_IStencilTarget, "RefreshMasking", 0);
ScriptMethodRef s_ApplyClipping(s_IRectClipper, "ApplyClipping", 0);
ScriptMethodRef s_MaskMarkMaterialDirty(GraphicClass(), "MarkMaterialDirty", 0);
ScriptMethodRef s_MaskMarkGeometryDirty(GraphicClass(), "MarkGeometryDirty", 0);
ScriptMethodRef s_IsMaskingActive(s_Mask, "IsMaskingActive", 0);

// Names the UI shaders give their stencil state.
constexpr const char* kStencilProperties[6] = {"_Stencil", "_StencilOp", "_StencilComp", "_StencilReadMask", "_StencilWriteMask", "_ColorMask"};
// Unlike the six stencil properties, this one is optional: Add sets it only when the material has
// it.
constexpr const char* kAlphaClipProperty = "_UseAlphaClip";
constexpr const char* kAlphaClipKeyword = "VR_UI_ALPHACLIP";

ScriptRuntime::Class* MaskingComponentClass() { return EngineClass("Component").Get(); }
ScriptRuntime::Class* CanvasClass() { return EngineClass("Canvas").Get(); }
bool Alive(SObject* o) { return ObjectIsAlive(o); }
// List elements are references, so the element address is a pointer to a pointer. The list must
// exist and the index must be in range.
StencilEntry* EntryAt(int32_t i) { return *static_cast<StencilEntry**>(ScriptRuntime::ListElementAddress(StencilMaterialCache::s_Entries, i)); }
} // namespace

ScriptClassRef& MaskAwareGraphicClass() { return s_MaskAwareGraphic; }

// ---- stencil parameters ------------------------------------------------------------------

StencilParams MaskPushParams(int32_t d, bool showGraphic)
{
    // With the graphic hidden, the mask still writes its stencil value but no colour channel.
    const int32_t colorMask = showGraphic ? kColorWriteAll : 0;
    // The outermost mask compares with Always and writes all eight bits, so the pixel ends up as
    // exactly 1 whatever was left in the buffer.
    if (d == 0) return {1, kStencilReplace, kCompareAlways, colorMask, 255, 255};
    const int32_t bit = 1 << d;
    // Each level adds one bit. For d = 2, bit is 4, the reference 7, the read mask 3 and the write
    // mask 7: the test looks at the low two bits, passes only where both outer masks drew, and
    // then stores 7.
    return {bit | (bit - 1), kStencilReplace, kCompareEqual, colorMask, bit - 1, bit | (bit - 1)};
}

// Undoes the matching push over the same shape, with colour writes off, so that what is drawn
// afterwards sees the stencil as the outer masks left it.
StencilParams MaskPopParams(int32_t d)
{
    // There is no outer mask to preserve at this level, so the whole stencil value goes back to
    // zero.
    if (d == 0) return {1, kStencilZero, kCompareAlways, 0, 255, 255};
    const int32_t bit = 1 << d;
    // For d = 2 the reference is 3, the read mask 3 and the write mask 7. Pixels holding 7 pass on
    // their low two bits and become 3, which clears this mask's bit and keeps the outer two.
    return {bit - 1, kStencilReplace, kCompareEqual, 0, bit - 1, bit | (bit - 1)};
}

StencilParams MaskedGraphicParams(int32_t depth)
{
    // Sets one bit for each mask above: depth 2 gives 3, so the element draws only where both
    // masks drew. Keep and a write mask of 0 leave the stencil unchanged for the siblings that
    // follow.
    const int32_t m = (1 << depth) - 1;
    return {m, kStencilKeep, kCompareEqual, kColorWriteAll, m, 0};
}

// ---- stencil material cache ---------------------------------------------------------------

Material* StencilMaterialCache::Add(Material* base, int32_t stencilRef, int32_t operation, int32_t compare, int32_t colorMask, int32_t readMask,
                                    int32_t writeMask)
{
    // Without a stencil reference and with full colour there is nothing to change, so the base
    // comes back uncounted. A reference of 0 with colour switched off still needs its own copy.
    if ((stencilRef <= 0 && colorMask == kColorWriteAll) || !Alive(base)) return base;
    // All six properties are required. The first one missing is reported and the base is returned,
    // so the element draws without masking instead of disappearing.
    for (const char* property : kStencilProperties)
        if (!base->HasProperty(ScriptRuntime::NewString(property)))
        {
            const std::string text = "Material " + ScriptRuntime::StringToUtf8(EngineCall::Object_get_name(base)) +
                                     " cannot be used for UI masking: it has no " + property + " property.";
            LogUiWarning(text.c_str(), base);
            return base;
        }
    if (!s_Entries) s_Entries = ScriptRuntime::NewList(s_StencilEntry.Get());
    for (int32_t i = 0; i < ScriptRuntime::ListCount(s_Entries); ++i)
    {
        StencilEntry* e = EntryAt(i);
        // Every value has to match, since a shared copy can carry only one set of stencil state.
        // Elements with the same base at the same depth therefore end up on one material.
        if (ObjectEquals(e->m_Base, base) && e->m_StencilRef == stencilRef && e->m_Operation == operation && e->m_Compare == compare &&
            e->m_ReadMask == readMask && e->m_WriteMask == writeMask && e->m_ColorMask == colorMask)
        {
            // Each Add that returns a cached copy takes one count, which the caller must give back
            // with one Release.
            ++e->m_RefCount;
            return e->m_Custom;
        }
    }
    auto* e = static_cast<StencilEntry*>(ScriptRuntime::NewObject(s_StencilEntry.Get()));
    e->m_RefCount = 1;
    e->m_Base = base;
    e->m_Custom = static_cast<Material*>(ScriptRuntime::NewObject(EngineClass("Material").Get()));
    // A cache hit returns this copy as it stands; Add does not bring over changes made to the base
    // later.
    e->m_Custom->ConstructorWithMaterial(base);
    EngineCall::Object_set_hideFlags(e->m_Custom, 61);
    e->m_StencilRef = stencilRef;
    e->m_Operation = operation;
    e->m_Compare = compare;
    e->m_ReadMask = readMask;
    e->m_WriteMask = writeMask;
    e->m_ColorMask = colorMask;
    // True for the push and pop materials, which write the stencil, and false for
    // MaskedGraphicParams, which uses Keep and a write mask of 0.
    e->m_AlphaClip = operation != kStencilKeep && writeMask > 0;
    // The name spells out the values for whoever inspects the material; the lookup compares the
    // entry's fields, not this text.
    const std::string name = "Stencil Id:" + std::to_string(stencilRef) + ", Op:" + std::to_string(operation) + ", Comp:" + std::to_string(compare) +
                             ", WriteMask:" + std::to_string(writeMask) + ", ReadMask:" + std::to_string(readMask) +
                             ", ColorMask:" + std::to_string(colorMask) + ", AlphaClip:" + (e->m_AlphaClip ? "1" : "0") + " (" +
                             ScriptRuntime::StringToUtf8(EngineCall::Object_get_name(base)) + ")";
    EngineCall::Object_set_name(e->m_Custom, ScriptRuntime::NewString(name));
    // The order must match kStencilProperties index by index. It differs from the parameter order:
    // colorMask comes last here but ahead of the two masks in the signature.
    const int32_t values[6] = {stencilRef, operation, compare, readMask, writeMask, colorMask};
    for (int i = 0; i < 6; ++i) e->m_Custom->SetInt(ScriptRuntime::NewString(kStencilProperties[i]), values[i]);
    if (e->m_Custom->HasProperty(ScriptRuntime::NewString(kAlphaClipProperty)))
        e->m_Custom->SetInt(ScriptRuntime::NewString(kAlphaClipProperty), e->m_AlphaClip ? 1 : 0);
    // The keyword is set explicitly both ways, so a state carried over from the base cannot decide
    // it.
    if (e->m_AlphaClip) e->m_Custom->EnableKeyword(ScriptRuntime::NewString(kAlphaClipKeyword));
    else e->m_Custom->DisableKeyword(ScriptRuntime::NewString(kAlphaClipKeyword));
    ScriptRuntime::ListAdd(s_Entries, &e);
    return e->m_Custom;
}

void StencilMaterialCache::Release(Material* custom)
{
    // Callers may pass null or a material that is already gone, so they need not check before
    // releasing.
    if (!Alive(custom) || !s_Entries) return;
    for (int32_t i = 0; i < ScriptRuntime::ListCount(s_Entries); ++i)
    {
        StencilEntry* e = EntryAt(i);
        // Matches by identity. A base material that Add returned unchanged has no entry, so
        // releasing it runs through the loop and does nothing.
        if (e->m_Custom != custom) continue;
        // The copy lives as long as someone holds a count: two Adds and one Release leave it in
        // use, and the second Release destroys it.
        if (--e->m_RefCount == 0)
        {
            DestroyHelpers::DisposeObject(e->m_Custom);
            e->m_Base = nullptr;
            ScriptRuntime::ListRemoveAt(s_Entries, i);
        }
        // Add creates a separate copy for each entry, so there is no second match to look for.
        // Returning here also means the loop does not go on after the removal has shifted the
        // list.
        return;
    }
}

// Ignores the counts and destroys every copy. A holder that calls Release afterwards finds no
// entry, so nothing is disposed of twice.
void StencilMaterialCache::ReleaseAll()
{
    for (int32_t i = 0; i < EntryCount(); ++i)
    {
        DestroyHelpers::DisposeObject(EntryAt(i)->m_Custom);
        EntryAt(i)->m_Base = nullptr;
    }
    if (s_Entries) ScriptRuntime::ListClear(s_Entries);
}

int32_t StencilMaterialCache::EntryCount() { return ScriptRuntime::ListCount(s_Entries); }

void DestroyHelpers::DisposeObject(Object* o)
{
    if (!Alive(o)) return;
    // This tests for the editor, not for play mode, so the immediate path is also taken while
    // playing inside the editor. The method below tests play mode instead.
    if (EngineCall::Application_get_isEditor()) Object::DestroyImmediate(o);
    else Object::Destroy(o, 0);
}

void DestroyHelpers::DisposeObjectDetached(Object* o)
{
    if (!Alive(o)) return;
    if (!EngineCall::Application_get_isPlaying())
    {
        Object::DestroyImmediate(o);
        return;
    }
    // A GameObject is taken out of its parent first, so the hierarchy no longer contains it even
    // if the destruction takes effect later. Other objects have no parent to leave.
    if (ScriptRuntime::IsInstance(o, EngineClass("GameObject").Get()))
        static_cast<Transform*>(static_cast<GameObject*>(o)->GetComponent(TypeOfClass(EngineClass("Transform").Get())))->set_parent(nullptr);
    Object::Destroy(o, 0);
}

// ---- tree searches -------------------------------------------------------------------------

bool MaskSearch::IsAtOrBelow(Transform* ancestor, Transform* t)
{
    if (!ancestor || !t) return false;
    // The walk starts at t itself, so an element counts as being at its own position: equal
    // arguments give true.
    for (Transform* p = t; p; p = ParentOf(p))
        if (p == ancestor) return true;
    return false;
}

// Relies on the canvases being listed from the nearest outwards. The result is the first one that
// overrides sorting, otherwise the outermost, and null when there is no canvas. With A plain, B
// overriding and C outside both, it returns B.
Transform* MaskSearch::FindSortingRoot(Transform* start)
{
    BorrowedList canvases(CanvasClass());
    GetComponentsInParentOf(start, CanvasClass(), false, canvases.get());
    Transform* result = nullptr;
    for (int32_t i = 0; i < canvases.Count(); ++i)
    {
        auto* c = static_cast<Canvas*>(canvases.RefAt(i));
        result = c->get_transform();
        if (c->get_overrideSorting()) break;
    }
    return result;
}

int32_t MaskSearch::GetStencilDepth(Transform* t, Transform* stopAfter)
{
    // An element that is itself the stopping point has nothing above it to count.
    if (ObjectEquals(t, stopAfter) || (!t && !stopAfter)) return 0;
    BorrowedList masks(s_Mask.Get());
    int32_t depth = 0;
    // Counting starts at the parent, so a mask on t is left out. With MaskA above MaskB above an
    // image, MaskA gets 0, MaskB 1 and the image 2, which are the depths the parameter functions
    // expect.
    for (Transform* p = ParentOf(t); p; p = ParentOf(p))
    {
        // One borrowed list serves every ancestor, so it has to be emptied before each query.
        ScriptRuntime::ListClear(masks.get());
        GetComponentsOf(p, s_Mask.Get(), masks.get());
        for (int32_t i = 0; i < masks.Count(); ++i)
        {
            auto* mask = static_cast<Mask*>(masks.RefAt(i));
            Graphic* g = mask ? mask->get_maskGraphic() : nullptr;
            // A mask counts only if its graphic is live too, because the stencil is written by
            // drawing that graphic. Counting one that does not draw would make the elements below
            // test for a bit nobody set.
            if (mask && CallSlot<bool>(s_IsMaskingActive, mask) && g && g->Live())
            {
                ++depth;
                // Several masks on one object share its graphic and add a single level.
                break;
            }
        }
        // Checked after counting, so a mask on the stopping transform itself is included. With a
        // null stopAfter the walk runs to the top of the hierarchy.
        if (p == stopAfter) break;
    }
    return depth;
}

namespace
{
void NotifyBelow(Component* mask, ScriptClassRef& kind, ScriptMethodRef& call)
{
    BorrowedList found(MaskingComponentClass());
    EngineCall::GameObject_GetComponentsInternal(mask->get_gameObject(), TypeOfClass(kind.Get()), false, true, false, false, found.get());
    GameObject* own = mask->get_gameObject();
    for (int32_t i = 0; i < found.Count(); ++i)
    {
        auto* c = static_cast<Component*>(found.RefAt(i));
        // Components on the mask's own object are skipped; only those further down are told. The
        // callers mark their own graphic themselves.
        if (c && c->get_gameObject() != own) CallSlot<void>(call, c);
    }
}

// Whether a canvas with its own sorting stands between the element and `above`.
bool SortingBreaksChain(ListObject* canvases, Transform* above)
{
    for (int32_t i = ScriptRuntime::ListCount(canvases) - 1; i >= 0; --i)
    {
        auto* c = *static_cast<Canvas**>(ScriptRuntime::ListElementAddress(canvases, i));
        // A canvas that encloses `above`, or sits on the same object, does not separate anything.
        // One that does not enclose it lies between it and the element, and breaks the chain if it
        // has its own sorting: mask, then sorting canvas, then image gives true.
        if (!MaskSearch::IsAtOrBelow(c->get_transform(), above) && c->get_overrideSorting()) return true;
    }
    return false;
}
} // namespace

void MaskSearch::NotifyStencilChanged(Component* mask) { NotifyBelow(mask, s_IStencilTarget, s_RefreshMasking); }
void MaskSearch::NotifyRectMaskChanged(Component* mask) { NotifyBelow(mask, s_IClipTarget, s_RefreshClipping); }

RectMask2D* MaskSearch::FindClipParent(SObject* target)
{
    // The target is known only through the clip target interface, so its rectangle is fetched with
    // a slot call.
    auto* rect = CallSlot<RectTransform*>(s_ClipTargetRect, target);
    BorrowedList masks(s_RectMask2D.Get());
    BorrowedList canvases(CanvasClass());
    GetComponentsInParentOf(rect, s_RectMask2D.Get(), false, masks.get());
    GameObject* own = rect->get_gameObject();
    RectMask2D* mask = nullptr;
    for (int32_t i = 0; i < masks.Count() && !mask; ++i)
    {
        auto* m = static_cast<RectMask2D*>(masks.RefAt(i));
        // A rectangular mask does not clip graphics on its own object, and disabled masks are
        // passed over in favour of the next one out.
        if (m->get_gameObject() != own && IsActiveAndEnabled(m)) mask = m;
    }
    if (!mask) return nullptr;
    GetComponentsInParentOf(rect, CanvasClass(), false, canvases.get());
    // No mask further out is tried after a break: a canvas standing between the element and its
    // nearest mask also stands between it and every outer one.
    return SortingBreaksChain(canvases.get(), mask->get_transform()) ? nullptr : mask;
}

void MaskSearch::CollectClipChain(RectMask2D* clipper, ListObject* result)
{
    // Cleared before the early return, so a caller reusing its list gets an empty chain and not
    // the previous one.
    ScriptRuntime::ListClear(result);
    BorrowedList masks(s_RectMask2D.Get());
    BorrowedList canvases(CanvasClass());
    GetComponentsInParentOf(clipper, s_RectMask2D.Get(), false, masks.get());
    if (masks.Count() == 0) return;
    GetComponentsInParentOf(clipper, CanvasClass(), false, canvases.get());
    for (int32_t i = masks.Count() - 1; i >= 0; --i)
    {
        auto* m = static_cast<RectMask2D*>(masks.RefAt(i));
        // Unusable masks are left out one by one and the rest stay. The order of the result does
        // not affect the clip, since intersecting gives the same rectangle either way.
        if (!m->Live() || SortingBreaksChain(canvases.get(), m->get_transform())) continue;
        ScriptRuntime::ListAdd(result, &m);
    }
}

// ---- mask-aware graphic ----------------------------------------------------------------------

void MaskAwareGraphic::ConstructMaskAware()
{
    Graphic::Constructor();
    // Starts stale so that the first RewriteMaterial counts the masks instead of trusting the
    // initial depth.
    m_StencilStale = true;
    m_UseMasks = true;
    ScriptRuntime::Class* boolean = ScriptRuntime::FindCorlibClass("System", "Boolean");
    m_OnCullChanged = VororEventTyped::New(&boolean, 1);
    // Kept for the object's lifetime and overwritten by each GetRectInRootCanvas call, which
    // avoids an allocation per cull test.
    m_CornerBuffer = ScriptRuntime::NewArray(EngineClass("Vector3").Get(), 4);
}

void MaskAwareGraphic::set_useMasks(bool v)
{
    if (m_UseMasks == v) return;
    m_UseMasks = v;
    m_StencilStale = true;
    // The stale flag makes RewriteMaterial count again, and this call asks for the material to be
    // rebuilt; neither is enough alone.
    CallSlot<void>(s_MaskMarkMaterialDirty, this);
}

Material* MaskAwareGraphic::RewriteMaterial(Material* base)
{
    // Finding the depth means walking the ancestors, so it is kept until a mask, the parent or the
    // canvas hierarchy changes. Code that changes what GetStencilDepth looks at has to set this
    // flag.
    if (m_StencilStale)
    {
        Transform* root = MaskSearch::FindSortingRoot(get_transform());
        m_StencilDepth = m_UseMasks ? MaskSearch::GetStencilDepth(get_transform(), root) : 0;
        m_StencilStale = false;
    }
    if (m_StencilDepth <= 0) return base;
    auto* ownMask = static_cast<Mask*>(GetComponentOf(this, s_Mask.Get()));
    // On an object with a live Mask, the Mask supplies the stencil material for this graphic, so
    // the base passes through untouched.
    if (ownMask && ownMask->Live()) return base;
    // Add runs before Release on purpose: when both refer to the same entry its count goes 1, 2,
    // 1. The other way round it would reach 0, and the copy would be destroyed and built again.
    Material* material = StencilMaterialCache::Add(MaskedGraphicParams(m_StencilDepth), base);
    StencilMaterialCache::Release(m_StencilMaterial);
    m_StencilMaterial = material;
    return material;
}

Rect MaskAwareGraphic::GetRectInRootCanvas()
{
    WorldCorners(get_cachedRectTransform(), m_CornerBuffer);
    // Converts the corners into root canvas space, the space the clip rectangle is in. Without a
    // live canvas they stay in world space.
    if (Canvas* canvas = get_ownerCanvas(); Alive(canvas))
    {
        Transform* root = canvas->get_rootCanvas()->get_transform();
        for (int32_t i = 0; i < 4; ++i)
        {
            Vector3& p = ScriptRuntime::ArrayAt<Vector3>(m_CornerBuffer, i);
            p = root->InverseTransformPoint(p);
        }
    }
    const Vector3 a = ScriptRuntime::ArrayAt<Vector3>(m_CornerBuffer, 0);
    const Vector3 c = ScriptRuntime::ArrayAt<Vector3>(m_CornerBuffer, 2);
    // Built from two opposite corners: (-50, -20) and (50, 20) give {-50, -20, 100, 40}. Width or
    // height comes out negative when the element is flipped relative to the root canvas.
    return {a.x, a.y, c.x - a.x, c.y - a.y};
}

void MaskAwareGraphic::CullByClipRect(Rect clipRect, bool validRect)
{
    // An invalid clip means that no visible area is left, so the element is culled without
    // computing its rectangle.
    SetCulled(!validRect || !clipRect.Overlaps(GetRectInRootCanvas(), true));
}

void MaskAwareGraphic::SetCulled(bool cull)
{
    CanvasRenderer* renderer = get_cachedRenderer();
    const bool was = renderer->get_cull();
    // Written before the event fires, so listeners that query the renderer already see the new
    // state.
    renderer->set_cull(cull);
    // The clipping pass may call this every time, so listeners and the geometry mark run only on a
    // real change.
    if (was == cull) return;
    static_cast<VororEventTyped*>(m_OnCullChanged)->Invoke(cull);
    CallSlot<void>(s_MaskMarkGeometryDirty, this);
}

void MaskAwareGraphic::ApplyClipRect(Rect clipRect, bool validRect)
{
    // An invalid rectangle switches clipping off instead of clipping everything away; in that case
    // CullByClipRect is what hides the element.
    if (validRect) get_cachedRenderer()->EnableRectClipping(clipRect);
    else get_cachedRenderer()->DisableRectClipping();
}

void MaskAwareGraphic::RefreshClipParent()
{
    // A disabled element, or one that ignores masks, looks for no parent, and so the code below
    // detaches it from the current one.
    RectMask2D* next = m_UseMasks && Live() ? MaskSearch::FindClipParent(this) : nullptr;
    // When next is null it differs from m_ClipParent, so the short circuit keeps next->Live() from
    // running on a null pointer.
    if (m_ClipParent && (next != m_ClipParent || !next->Live()))
    {
        m_ClipParent->RemoveClipTarget(this);
        // The old parent may have culled this element and will not test it again, so it is made
        // visible here.
        SetCulled(false);
    }
    // Also runs when the parent has not changed: the target set holds it once, but the parent is
    // told to rebuild its chain and apply again.
    if (next && next->Live()) next->AddClipTarget(this);
    m_ClipParent = next;
}

void MaskAwareGraphic::RefreshMasking()
{
    m_StencilStale = true;
    CallSlot<void>(s_MaskMarkMaterialDirty, this);
}

void MaskAwareGraphic::OnEnable()
{
    Graphic::OnEnable();
    m_StencilStale = true;
    RefreshClipParent();
    CallSlot<void>(s_MaskMarkMaterialDirty, this);
    // GetStencilDepth counts a mask only while its graphic is live, so switching this graphic on
    // changes the depth of everything below the mask.
    if (GetComponentOf(this, s_Mask.Get())) MaskSearch::NotifyStencilChanged(this);
}

void MaskAwareGraphic::OnDisable()
{
    Graphic::OnDisable();
    m_StencilStale = true;
    CallSlot<void>(s_MaskMarkMaterialDirty, this);
    RefreshClipParent();
    StencilMaterialCache::Release(m_StencilMaterial);
    // Cleared so that a second OnDisable, or the Release in the next RewriteMaterial, cannot give
    // back the same count twice.
    m_StencilMaterial = nullptr;
    if (GetComponentOf(this, s_Mask.Get())) MaskSearch::NotifyStencilChanged(this);
}

void MaskAwareGraphic::OnTransformParentChanged()
{
    Graphic::OnTransformParentChanged();
    // Nothing is lost by leaving early while disabled, because OnEnable does the same three steps.
    if (!IsActiveAndEnabled(this)) return;
    m_StencilStale = true;
    RefreshClipParent();
    CallSlot<void>(s_MaskMarkMaterialDirty, this);
}

void MaskAwareGraphic::OnCanvasHierarchyChanged()
{
    Graphic::OnCanvasHierarchyChanged();
    if (!IsActiveAndEnabled(this)) return;
    m_StencilStale = true;
    RefreshClipParent();
    CallSlot<void>(s_MaskMarkMaterialDirty, this);
}

// ---- mask -----------------------------------------------------------------------------------------

RectTransform* Mask::get_rectTransform()
{
    if (!m_CachedRect) m_CachedRect = AsRect(get_transform());
    return m_CachedRect;
}

Graphic* Mask::get_maskGraphic()
{
    // Only a graphic that was found is remembered; while there is none, each call searches again,
    // so one added later is picked up.
    if (!m_CachedGraphic) m_CachedGraphic = static_cast<Graphic*>(GetComponentOf(this, GraphicClass().Get()));
    return m_CachedGraphic;
}

void Mask::set_showGraphic(bool v)
{
    if (m_ShowGraphic == v) return;
    m_ShowGraphic = v;
    // The visibility setting is part of the push material's colour mask, so the graphic needs its
    // material rebuilt.
    if (Graphic* g = get_maskGraphic()) CallSlot<void>(s_MaskMarkMaterialDirty, g);
}

bool Mask::IsMaskingActive() { return Live() && get_maskGraphic() != nullptr; }

Material* Mask::RewriteMaterial(Material* base)
{
    // Asked through the slot so that an override can switch masking off, just as GetStencilDepth
    // does; both must get the same answer or depths and stencil bits would disagree.
    if (!CallSlot<bool>(s_IsMaskingActive, this)) return base;
    Transform* root = MaskSearch::FindSortingRoot(get_transform());
    const int32_t d = MaskSearch::GetStencilDepth(get_transform(), root);
    // Each level needs its own bit in an eight-bit stencil. Depth 7 uses bit 128 and reference
    // 255, and a further level would have no bit left.
    if (d >= kMaxStencilDepth)
    {
        LogUiError("Masks nest deeper than 8 levels; this mask draws unmasked.", get_gameObject());
        return base;
    }
    // Taken before the old one is released, so an unchanged material keeps its entry; the pop
    // material below follows the same order.
    Material* push = StencilMaterialCache::Add(MaskPushParams(d, m_ShowGraphic), base);
    StencilMaterialCache::Release(m_PushMaterial);
    m_PushMaterial = push;
    CanvasRenderer* renderer = get_maskGraphic()->get_cachedRenderer();
    if (d > 0) renderer->set_hasPopInstruction(true);
    Material* pop = StencilMaterialCache::Add(MaskPopParams(d), base);
    StencilMaterialCache::Release(m_PopMaterial);
    m_PopMaterial = pop;
    // The slot count is set before slot 0 is filled. The pop material is the counterpart of the
    // push returned below and uses the same depth d.
    renderer->set_popMaterialCount(1);
    renderer->SetPopMaterial(m_PopMaterial, 0);
    return m_PushMaterial;
}

bool Mask::AcceptsRaycastAt(Vector2 screenPoint, Camera* eventCamera)
{
    // A disabled mask hides nothing, so it must not block hits either. An enabled one tests its
    // rectangle, not the drawn shape of its graphic.
    if (!IsActiveAndEnabled(this)) return true;
    return EngineCall::RectTransformUtility_INTERNAL_CALL_RectangleContainsScreenPoint(get_rectTransform(), &screenPoint, eventCamera);
}

void Mask::OnEnable()
{
    if (Graphic* g = get_maskGraphic())
    {
        g->get_cachedRenderer()->set_hasPopInstruction(true);
        CallSlot<void>(s_MaskMarkMaterialDirty, g);
    }
    // Runs even without a graphic: the elements below simply count again and find that this mask
    // adds no level.
    MaskSearch::NotifyStencilChanged(this);
}

void Mask::OnDisable()
{
    if (Graphic* g = get_maskGraphic())
    {
        CallSlot<void>(s_MaskMarkMaterialDirty, g);
        g->get_cachedRenderer()->set_hasPopInstruction(false);
        // The renderer lets go of the pop material before the cache releases it, so it is not left
        // pointing at a destroyed copy.
        g->get_cachedRenderer()->set_popMaterialCount(0);
    }
    StencilMaterialCache::Release(m_PushMaterial);
    m_PushMaterial = nullptr;
    StencilMaterialCache::Release(m_PopMaterial);
    m_PopMaterial = nullptr;
    MaskSearch::NotifyStencilChanged(this);
}

// ---- rectangular clipping ------------------------------------------------------------------------

Rect ClipMath::IntersectRects(Rect a, Rect b)
{
    // Works on edges, not sizes: {0, 0, 10, 10} and {5, 5, 10, 10} give edges 5 and 10 on both
    // axes, so the result is {5, 5, 5, 5}.
    const float xMin = Mathf::Max(a.x, b.x);
    const float xMax = Mathf::Min(a.x + a.width, b.x + b.width);
    const float yMin = Mathf::Max(a.y, b.y);
    const float yMax = Mathf::Min(a.y + a.height, b.y + b.height);
    // Rectangles that only touch pass this test and yield zero width or height, while separate
    // ones yield all zeros. CombineRects treats both as invalid.
    if (xMax >= xMin && yMax >= yMin) return {xMin, yMin, xMax - xMin, yMax - yMin};
    return {0, 0, 0, 0};
}

Rect ClipMath::CombineRects(const Rect* rects, int32_t n, bool& validRect)
{
    validRect = false;
    if (n == 0) return {0, 0, 0, 0};
    Rect r = rects[0];
    // Intersecting the first rectangle with itself changes nothing, so starting at 0 is harmless.
    // Once the area is gone, no later rectangle can bring it back.
    for (int32_t i = 0; i < n; ++i) r = IntersectRects(r, rects[i]);
    if (r.width <= 0 || r.height <= 0) return {0, 0, 0, 0};
    validRect = true;
    return Rect::MinMaxRect(r.x, r.y, r.x + r.width, r.y + r.height);
}

// Follows the same steps as CombineRects but reads the rectangles straight from the masks. An
// empty chain is invalid, which makes ApplyClipping cull the targets.
Rect ClipMath::CombineClipRects(ListObject* clippers, bool& validRect)
{
    validRect = false;
    const int32_t n = ScriptRuntime::ListCount(clippers);
    if (n == 0) return {0, 0, 0, 0};
    Rect r = (*static_cast<RectMask2D**>(ScriptRuntime::ListElementAddress(clippers, 0)))->get_rectInCanvas();
    for (int32_t i = 0; i < n; ++i)
    {
        const Rect next = (*static_cast<RectMask2D**>(ScriptRuntime::ListElementAddress(clippers, i)))->get_rectInCanvas();
        r = IntersectRects(r, next);
    }
    // Passing the single result through CombineRects applies the area check and sets validRect.
    return CombineRects(&r, 1, validRect);
}

void WorldCorners(RectTransform* t, ScriptRuntime::Array* corners)
{
    const Rect r = t->get_rect();
    // Goes round the rectangle from its minimum corner, so 0 and 2 are opposite. Both callers
    // build their rectangle from those two and depend on this order; the array must hold four
    // elements.
    const Vector3 local[4] = {{r.x, r.y, 0}, {r.x, r.y + r.height, 0}, {r.x + r.width, r.y + r.height, 0}, {r.x + r.width, r.y, 0}};
    for (int32_t i = 0; i < 4; ++i) ScriptRuntime::ArrayAt<Vector3>(corners, i) = t->TransformPoint(local[i]);
}

CornerClipper* CornerClipper::New()
{
    auto* c = static_cast<CornerClipper*>(ScriptRuntime::NewObject(s_CornerClipper.Get()));
    // Both arrays are reused by every RectInCanvas call, so their contents last only until the
    // next one.
    c->m_WorldPoints = ScriptRuntime::NewArray(EngineClass("Vector3").Get(), 4);
    c->m_CanvasPoints = ScriptRuntime::NewArray(EngineClass("Vector3").Get(), 4);
    return c;
}

Rect CornerClipper::RectInCanvas(RectTransform* t, Canvas* canvas)
{
    // Without a canvas the rectangle has no area, which makes the whole combined clip invalid.
    if (!Alive(canvas)) return {0, 0, 0, 0};
    WorldCorners(t, m_WorldPoints);
    Transform* ct = canvas->get_transform();
    for (int32_t i = 0; i < 4; ++i)
        ScriptRuntime::ArrayAt<Vector3>(m_CanvasPoints, i) = ct->InverseTransformPoint(ScriptRuntime::ArrayAt<Vector3>(m_WorldPoints, i));
    const Vector3 a = ScriptRuntime::ArrayAt<Vector3>(m_CanvasPoints, 0);
    const Vector3 c = ScriptRuntime::ArrayAt<Vector3>(m_CanvasPoints, 2);
    return {a.x, a.y, c.x - a.x, c.y - a.y};
}

void RectMask2D::Constructor()
{
    m_CornerClipper = CornerClipper::New();
    // Typed as plain objects because targets are held through the clip target interface; a set
    // also makes repeated registration harmless.
    m_Targets = ScriptRuntime::NewHashSet(ScriptRuntime::FindCorlibClass("System", "Object"));
    m_Chain = ScriptRuntime::NewList(s_RectMask2D.Get());
}

RectTransform* RectMask2D::get_rectTransform()
{
    if (!m_CachedRect) m_CachedRect = AsRect(get_transform());
    return m_CachedRect;
}

Rect RectMask2D::get_rectInCanvas()
{
    BorrowedList canvases(CanvasClass());
    GetComponentsInParentOf(this, CanvasClass(), false, canvases.get());
    // The last entry is the outermost canvas. Every mask in a chain measures itself in that one
    // space, which is what makes their rectangles comparable with each other and with
    // GetRectInRootCanvas.
    auto* top = canvases.Count() > 0 ? static_cast<Canvas*>(canvases.RefAt(canvases.Count() - 1)) : nullptr;
    return m_CornerClipper->RectInCanvas(get_rectTransform(), top);
}

void RectMask2D::ApplyClipping()
{
    // The chain depends on the hierarchy and is rebuilt only when marked, while the rectangles
    // below are read again on every pass because masks can move.
    if (m_ChainStale)
    {
        MaskSearch::CollectClipChain(this, m_Chain);
        m_ChainStale = false;
    }
    bool valid = false;
    const Rect clip = ClipMath::CombineClipRects(m_Chain, valid);
    // Validity needs no comparison of its own: an invalid clip is all zeros and a valid one has
    // positive width and height, so the two cannot be equal.
    const bool changed = clip.x != m_LastClipRect.x || clip.y != m_LastClipRect.y || clip.width != m_LastClipRect.width ||
                         clip.height != m_LastClipRect.height;
    // The force flag covers targets that joined while the rectangle stayed the same and so have
    // not received it yet.
    if (changed || m_ForceApply)
    {
        // Walks the occupied slots of the hash set: -1 starts the search and is also returned when
        // no slot is left.
        for (int32_t slot = ScriptRuntime::HashedNextSlot(m_Targets, -1); slot != -1; slot = ScriptRuntime::HashedNextSlot(m_Targets, slot))
            CallSlot<void>(s_ApplyClipRect, ScriptRuntime::ArrayGetRef(m_Targets->keys, slot), clip, valid);
        m_LastClipRect = clip;
        m_LastClipValid = valid;
    }
    ScriptRuntime::Class* maskAware = s_MaskAwareGraphic.Get();
    for (int32_t slot = ScriptRuntime::HashedNextSlot(m_Targets, -1); slot != -1; slot = ScriptRuntime::HashedNextSlot(m_Targets, slot))
    {
        SObject* target = ScriptRuntime::ArrayGetRef(m_Targets->keys, slot);
        // With the same clip and an element that has not moved, the cull result cannot have
        // changed. Targets of other classes offer no such check and are tested every time.
        if (target && ScriptRuntime::IsInstance(target, maskAware) && !changed &&
            !static_cast<MaskAwareGraphic*>(target)->get_cachedRenderer()->get_hasMoved())
            continue;
        CallSlot<void>(s_CullByClipRect, target, m_LastClipRect, m_LastClipValid);
    }
}

void RectMask2D::AddClipTarget(SObject* target)
{
    if (!target) return;
    m_ChainStale = true;
    ScriptRuntime::HashSetAdd(m_Targets, &target);
    // The target is not clipped here; it gets the rectangle when the next ApplyClipping runs.
    m_ForceApply = true;
}

void RectMask2D::RemoveClipTarget(SObject* target)
{
    if (!target) return;
    m_ChainStale = true;
    // Sent before the target leaves the set, since later passes no longer reach it and it would
    // keep the old clip rectangle.
    CallSlot<void>(s_ApplyClipRect, target, Rect{0, 0, 0, 0}, false);
    ScriptRuntime::HashedRemove(m_Targets, &target);
    m_ForceApply = true;
}

bool RectMask2D::AcceptsRaycastAt(Vector2 screenPoint, Camera* eventCamera)
{
    // Like Mask, a disabled one accepts every point. An enabled one checks its own rectangle only;
    // the outer masks of the chain are not consulted here.
    if (!IsActiveAndEnabled(this)) return true;
    return EngineCall::RectTransformUtility_INTERNAL_CALL_RectangleContainsScreenPoint(get_rectTransform(), &screenPoint, eventCamera);
}

void RectMask2D::OnEnable()
{
    m_ChainStale = true;
    ClipperTable::AddClipper(this);
    // Comes after registration: the elements below search for their parent again and register
    // themselves through AddClipTarget.
    MaskSearch::NotifyRectMaskChanged(this);
}

void RectMask2D::OnDisable()
{
    // The set is emptied before the notification. Targets that then leave through RemoveClipTarget
    // still get their clipping switched off, because that call goes to the target passed in and
    // not through the set.
    ScriptRuntime::HashedClear(m_Targets);
    ScriptRuntime::ListClear(m_Chain);
    ClipperTable::RemoveClipper(this);
    MaskSearch::NotifyRectMaskChanged(this);
}

ClipperTable* ClipperTable::get_shared()
{
    if (!s_Shared)
    {
        s_Shared = static_cast<ClipperTable*>(ScriptRuntime::NewObject(s_ClipperTable.Get()));
        // Filled in right after creation, so callers of get_shared can use the set without a null
        // check.
        s_Shared->m_RegisteredClippers = OrderedLookupSet::New(s_IRectClipper.Get());
    }
    return s_Shared;
}

void ClipperTable::RunClipping()
{
    // The count is read again on each step, so the loop bound follows any change made to the set
    // by a call.
    for (int32_t i = 0; i < m_RegisteredClippers->get_Count(); ++i) CallSlot<void>(s_ApplyClipping, m_RegisteredClippers->get_Item(i));
}

void ClipperTable::AddClipper(SObject* c)
{
    if (c) get_shared()->m_RegisteredClippers->AddUnique(c);
}

void ClipperTable::RemoveClipper(SObject* c) { get_shared()->m_RegisteredClippers->Remove(c); }

// ---- definitions ----------------------------------------------------------------------------------

namespace
{
// A plain function whose address can be handed to SetClippingPass; it looks up the table when the
// pass runs, not when it is installed.
void RunSharedClipping() { ClipperTable::get_shared()->RunClipping(); }
} // namespace

void DefineMasking(ScriptRuntime::ModuleBuilder& m)
{
    SetClippingPass(&RunSharedClipping);
    const uint32_t priv = ScriptRuntime::kFieldPrivate;
    // Marks state that the code works out at run time, such as caches, stale flags and stencil
    // materials, so that it is not saved with the component.
    const uint32_t transient = priv | ScriptRuntime::kFieldNotSerialized;

    // Renaming a method here, or changing its parameter count, also requires changing the
    // ScriptMethodRef that looks it up.
    m.DefineInterface(kUiNamespace, "IClipTarget")
        .AbstractMethod("get_gameObject", "VororEngine.GameObject")
        .AbstractMethod("RefreshClipping", "System.Void")
        .AbstractMethod("get_rectTransform", "VororEngine.RectTransform")
        .AbstractMethod("CullByClipRect", "System.Void", {"VororEngine.Rect", "System.Boolean"})
        .AbstractMethod("ApplyClipRect", "System.Void", {"VororEngine.Rect", "System.Boolean"});
    m.DefineInterface(kUiNamespace, "IStencilTarget").AbstractMethod("RefreshMasking", "System.Void");
    m.DefineInterface(kUiNamespace, "IRectClipper").AbstractMethod("ApplyClipping", "System.Void");

    using E = StencilEntry;
    m.DefineClass<E>(kUiNamespace, "StencilEntry")
        .Field("m_Base", &E::m_Base)
        .Field("m_Custom", &E::m_Custom)
        .Field("m_RefCount", &E::m_RefCount)
        .Field("m_StencilRef", &E::m_StencilRef)
        .Field("m_Operation", &E::m_Operation)
        .Field("m_Compare", &E::m_Compare)
        .Field("m_ReadMask", &E::m_ReadMask)
        .Field("m_WriteMask", &E::m_WriteMask)
        .Field("m_AlphaClip", &E::m_AlphaClip)
        .Field("m_ColorMask", &E::m_ColorMask);
    // Add has several overloads, so the cast below picks the one with seven parameters; a bare
    // function name would be ambiguous.
    m.DefineClass<ScriptRuntime::Object>(kUiNamespace, "StencilMaterialCache")
        .StaticField("s_Entries", &StencilMaterialCache::s_Entries, "System.Collections.Generic.List`1[VororEngine.UI.StencilEntry]", priv)
        .Method<static_cast<Material* (*)(Material*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t)>(&StencilMaterialCache::Add)>(
            "Add", {"baseMat", "stencilID", "operation", "compareFunction", "colorWriteMask", "readMask", "writeMask"})
        .Method<&StencilMaterialCache::AddWithFullMasks>("Add", {"baseMat", "stencilID", "operation", "compareFunction", "colorWriteMask"})
        .Method<&StencilMaterialCache::AddObsolete>("Add", {"baseMat", "stencilID"})
        .Attribute("System.ObsoleteAttribute", {"Use Material.Add instead.", "true"})
        .Method<&StencilMaterialCache::Release>("Release", {"customMat"})
        .Method<&StencilMaterialCache::ReleaseAll>("ReleaseAll");
    m.DefineClass<ScriptRuntime::Object>(kUiNamespace, "DestroyHelpers")
        .Method<&DestroyHelpers::DisposeObject>("DisposeObject", {"obj"})
        .Method<&DestroyHelpers::DisposeObjectDetached>("DisposeObjectDetached", {"obj"});

    using MG = MaskAwareGraphic;
    // m_UseMasks and m_OnCullChanged are the only fields here without the transient flag, which
    // makes them the settings that persist.
    m.DefineClass<MG>(kUiNamespace, "MaskAwareGraphic")
        .Parent<Graphic>()
        .Abstract()
        .Implements("VororEngine.UI.IClipTarget")
        .Implements("VororEngine.UI.IStencilTarget")
        .Implements("VororEngine.UI.IMaterialRewriter")
        .Field("m_StencilStale", &MG::m_StencilStale, transient)
        .Field("m_StencilMaterial", &MG::m_StencilMaterial, transient)
        .Field("m_ClipParent", &MG::m_ClipParent, transient)
        .Field("m_UseMasks", &MG::m_UseMasks)
        .Field("m_OnCullChanged", &MG::m_OnCullChanged, "VororEngine.Events.VororEvent`1[System.Boolean]")
        .Field("m_StencilDepth", &MG::m_StencilDepth, transient)
        .Field("m_CornerBuffer", &MG::m_CornerBuffer, "VororEngine.Vector3[]", transient)
        .Method<&MG::Constructor>(".ctor")
        .Method<&MG::get_onCullChanged>("get_onCullChanged")
        .Method<&MG::set_onCullChanged>("set_onCullChanged", {"value"})
        .Method<&MG::get_useMasks>("get_useMasks")
        .Method<&MG::set_useMasks>("set_useMasks", {"value"})
        .Method<&MG::RewriteMaterial>("RewriteMaterial", {"baseMaterial"}).Virtual()
        .Method<&MG::CullByClipRect>("CullByClipRect", {"clipRect", "validRect"}).Virtual()
        .Method<&MG::SetCulled>("SetCulled", {"cull"})
        .Method<&MG::ApplyClipRect>("ApplyClipRect", {"clipRect", "validRect"}).Virtual()
        .Method<&MG::GetRectInRootCanvas>("GetRectInRootCanvas")
        .Method<&MG::RefreshClipParent>("RefreshClipParent")
        .Method<&MG::RefreshClipping>("RefreshClipping").Virtual()
        .Method<&MG::RefreshMasking>("RefreshMasking").Virtual()
        .Method<&MG::get_rectTransform>("get_rectTransform")
        .Method<&MG::ParentMaskChanged>("ParentMaskChanged")
        .Attribute("System.ObsoleteAttribute", {"Not used anymore.", "true"})
        .Method<&MG::OnEnable>("OnEnable").Override()
        .Method<&MG::OnDisable>("OnDisable").Override()
        .Method<&MG::OnTransformParentChanged>("OnTransformParentChanged").Override()
        .Method<&MG::OnCanvasHierarchyChanged>("OnCanvasHierarchyChanged").Override();

    // Only m_ShowGraphic persists; the cached components and both stencil materials are found or
    // created again.
    m.DefineClass<Mask>(kUiNamespace, "Mask")
        .Parent<UiComponentBase>()
        .Implements("VororEngine.UI.IMaterialRewriter")
        .Implements("VororEngine.UI.IRaycastFilter")
        .Field("m_CachedRect", &Mask::m_CachedRect, "VororEngine.RectTransform", transient)
        .Field("m_ShowGraphic", &Mask::m_ShowGraphic)
        .Field("m_CachedGraphic", &Mask::m_CachedGraphic, transient)
        .Field("m_PushMaterial", &Mask::m_PushMaterial, transient)
        .Field("m_PopMaterial", &Mask::m_PopMaterial, transient)
        .Method<&Mask::Constructor>(".ctor")
        .Method<&Mask::get_rectTransform>("get_rectTransform")
        .Method<&Mask::get_maskGraphic>("get_maskGraphic")
        .Method<&Mask::get_showGraphic>("get_showGraphic")
        .Method<&Mask::set_showGraphic>("set_showGraphic", {"value"})
        .Method<&Mask::IsMaskingActive>("IsMaskingActive").Virtual()
        .Method<&Mask::RewriteMaterial>("RewriteMaterial", {"baseMaterial"}).Virtual()
        .Method<&Mask::AcceptsRaycastAt>("AcceptsRaycastAt", {"sp", "eventCamera"}).Virtual()
        .Method<&Mask::SiblingGraphicToggled>("SiblingGraphicToggled")
        .Attribute("System.ObsoleteAttribute", {"Not used anymore.", "false"})
        .Method<&Mask::OnEnable>("OnEnable").Override()
        .Method<&Mask::OnDisable>("OnDisable").Override();

    m.DefineClass<CornerClipper>(kUiNamespace, "CornerClipper")
        .Field("m_WorldPoints", &CornerClipper::m_WorldPoints, "VororEngine.Vector3[]", priv)
        .Field("m_CanvasPoints", &CornerClipper::m_CanvasPoints, "VororEngine.Vector3[]", priv)
        .Method<&CornerClipper::RectInCanvas>("RectInCanvas", {"t", "c"});
    // Only IntersectRects is exposed to scripts; the combining functions return validity through a
    // reference and are called from native code here.
    m.DefineClass<ScriptRuntime::Object>(kUiNamespace, "ClipMath")
        .Method<&ClipMath::IntersectRects>("IntersectRects", {"a", "b"});

    using R = RectMask2D;
    // The generic type names given for m_Targets and m_Chain must agree with the collections that
    // the constructor creates.
    m.DefineClass<R>(kUiNamespace, "RectMask2D")
        .Parent<UiComponentBase>()
        .Implements("VororEngine.UI.IRectClipper")
        .Implements("VororEngine.UI.IRaycastFilter")
        .Field("m_CornerClipper", &R::m_CornerClipper, transient)
        .Field("m_CachedRect", &R::m_CachedRect, "VororEngine.RectTransform", transient)
        .Field("m_Targets", &R::m_Targets, "System.Collections.Generic.HashSet`1[System.Object]", transient)
        .Field("m_ChainStale", &R::m_ChainStale, transient)
        .Field("m_Chain", &R::m_Chain, "System.Collections.Generic.List`1[VororEngine.UI.RectMask2D]", transient)
        .Field("m_LastClipRect", &R::m_LastClipRect, transient)
        .Field("m_LastClipValid", &R::m_LastClipValid, transient)
        .Field("m_ForceApply", &R::m_ForceApply, transient)
        .Method<&R::Constructor>(".ctor")
        .Method<&R::get_rectTransform>("get_rectTransform")
        .Method<&R::get_rectInCanvas>("get_rectInCanvas")
        .Method<&R::ApplyClipping>("ApplyClipping").Virtual()
        .Method<&R::AddClipTarget>("AddClipTarget", {"target"})
        .Method<&R::RemoveClipTarget>("RemoveClipTarget", {"target"})
        .Method<&R::AcceptsRaycastAt>("AcceptsRaycastAt", {"sp", "eventCamera"}).Virtual()
        .Method<&R::OnEnable>("OnEnable").Override()
        .Method<&R::OnDisable>("OnDisable").Override()
        .Method<&R::OnTransformParentChanged>("OnTransformParentChanged").Override()
        .Method<&R::OnCanvasHierarchyChanged>("OnCanvasHierarchyChanged").Override();

    m.DefineClass<ClipperTable>(kUiNamespace, "ClipperTable")
        .Field("m_RegisteredClippers", &ClipperTable::m_RegisteredClippers, priv)
        .StaticField("s_Shared", &ClipperTable::s_Shared, priv)
        .Method<&ClipperTable::get_shared>("get_shared")
        .Method<&ClipperTable::RunClipping>("RunClipping")
        .Method<&ClipperTable::AddClipper>("AddClipper", {"c"})
        .Method<&ClipperTable::RemoveClipper>("RemoveClipper", {"c"});
}
} // namespace VororEngine::UI
