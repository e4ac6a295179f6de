/*
 * Keeps image filters in a table keyed by camera instance id and runs them as a chain of render
 * textures. Filters arrive through AddImageFilter, directly or from the script hooks, which wrap a
 * script component in a filter whose callback forwards to one shared invoker.
 * RenderOpaqueImageEffects and RenderFinalImageEffects take source and destination from the
 * current camera stack state, copy the camera's list and pass all three to RunImageFilters.
 * Intermediates come from the temp buffer pool and go back as soon as the next filter has read
 * them.
 */
#include "Runtime/Camera/ImageEffects.h"

#include <algorithm>
#include <unordered_map>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/ImageBlit.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Math/Color.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/RenderTargets/TempBufferPool.h"
#include "Runtime/Scripting/ScriptImageFilters.h"

namespace
{
// A filter sits in at most one of the two lists, because AddImageFilter erases it from both before
// inserting it.
struct CameraImageFilters
{
    ImageFilterList opaque;
    ImageFilterList final;
};

// The lists by camera instance id (main thread only).
std::unordered_map<int32_t, CameraImageFilters>& FilterTable()
{
    static std::unordered_map<int32_t, CameraImageFilters> table;
    return table;
}

// Linear search by address over the game object's components. A null component, or one without a
// game object, gives -1 and so sorts ahead of every attached one.
int ComponentIndex(const Voror::Component* component)
{
    const GameObject* go = component ? component->GetGameObjectPtr() : nullptr;
    if (!go)
        return -1;
    for (int i = 0; i < go->GetComponentCount(); ++i)
        if (&go->GetComponentAtIndex(i) == component)
            return i;
    return -1;
}

// The two flags are left out on purpose: a filter added again with another opaque value still
// matches its old entry and moves to the other list.
bool SameFilter(const ImageFilter& a, const ImageFilter& b)
{
    return a.component == b.component && a.callback == b.callback;
}

void EraseFilter(ImageFilterList& list, const ImageFilter& filter)
{
    list.erase(std::remove_if(list.begin(), list.end(), [&](const ImageFilter& f) { return SameFilter(f, filter); }), list.end());
}

RenderTexture* TakeTemporary(int width, int height, int depth, int format, int colorSpaceMode)
{
    TempBufferPool* pool = GetTempBufferPool();
    RenderTexture* texture = pool ? pool->GetTempBuffer(width, height, depth, format, 0, colorSpaceMode) : nullptr;
    if (texture)
        texture->SetName("ImageEffects Temp");
    return texture;
}

void GiveBack(RenderTexture* texture)
{
    if (TempBufferPool* pool = GetTempBufferPool())
        pool->ReleaseTempBuffer(texture);
}

// Script components with "OnRenderImage": their invoker is the same for all.
ScriptRenderImageInvoker s_ScriptInvoker = nullptr;

// One function serves all script components, so script filters differ only by their component
// pointer. It does nothing until AddScriptFilter has stored an invoker.
void CallScriptFilter(Voror::Component& component, RenderTexture* source, RenderTexture* destination)
{
    if (s_ScriptInvoker)
        s_ScriptInvoker(component, source, destination);
}

// The camera is looked up on the component's own game object; without one there, nothing is
// registered and the stored invoker stays as it was.
void AddScriptFilter(Voror::Component& component, ScriptRenderImageInvoker invoke, bool opaque, bool transformsToLDR)
{
    GameObject* go = component.GetGameObjectPtr();
    Camera* camera = go ? go->QueryComponent<Camera>() : nullptr;
    if (!camera)
        return;
    s_ScriptInvoker = invoke;
    AddImageFilter(*camera, ImageFilter{ &component, &CallScriptFilter, transformsToLDR, opaque });
}

// The camera may have gone first: the component leaves every list.
void RemoveScriptFilter(Voror::Component& component)
{
    // The flags can be plain false here, as SameFilter compares only component and callback.
    const ImageFilter filter{ &component, &CallScriptFilter, false, false };
    for (auto it = FilterTable().begin(); it != FilterTable().end();)
    {
        EraseFilter(it->second.opaque, filter);
        EraseFilter(it->second.final, filter);
        // Erasing invalidates the current iterator, so the loop continues from the one erase
        // returns.
        it = it->second.opaque.empty() && it->second.final.empty() ? FilterTable().erase(it) : std::next(it);
    }
}

// The lambda runs while this namespace-scope constant is initialised, which installs the hooks
// without an explicit call; the bool only gives it something to initialise.
[[maybe_unused]] const bool s_ScriptHooksInstalled = [] {
    ScriptImageFilterHooks hooks;
    hooks.add = &AddScriptFilter;
    hooks.remove = &RemoveScriptFilter;
    SetScriptImageFilterHooks(hooks);
    return true;
}();

void CopyInto(RenderTexture* source, RenderTexture* destination, bool keepCameraViewport)
{
    GfxDevice* device = GetGfxDevice();
    if (!device)
        return;
    PrepareImageEffectTarget(destination);
    const int slice = destination && destination->GetDimension() == kTexDim2DArray ? -1 : 0;
    // The blit and the camera rectangle may change the device viewport, so the caller's is saved
    // here and put back at the end.
    const RectInt saved = device->GetViewport();
    bool keep = false;
    CameraStackRenderState* state = GetCurrentCameraStackState();
    // The camera's own screen rectangle applies only when drawing into a texture for the last
    // camera of the stack; in other cases the blit is told not to keep the viewport.
    if (keepCameraViewport && destination && state && state->GetCurrentCamera() && state->GetCurrentCamera() == state->GetLastCamera())
    {
        device->SetViewport(state->GetCurrentCamera()->GetScreenViewportRectInt());
        keep = true;
    }
    ImageBlit::BlitCopy(source, destination, slice, keep);
    device->SetViewport(saved);
}
} // namespace

// Adding is also how a filter is moved: its old entry is erased from both lists first, so a
// repeated call never leaves a duplicate. The component order is looked up at this moment, and
// entries already in the list are not sorted again later.
void AddImageFilter(Camera& camera, const ImageFilter& filter)
{
    CameraImageFilters& lists = FilterTable()[camera.GetInstanceID()];
    EraseFilter(lists.opaque, filter);
    EraseFilter(lists.final, filter);
    ImageFilterList& list = filter.opaque ? lists.opaque : lists.final;
    const int index = ComponentIndex(filter.component);
    auto at = list.begin();
    // Searches from the back for the last entry whose place is not greater and inserts after it.
    // With places 1, 3, 5 and a new 3, the 5 is passed over and the new filter lands between 3 and
    // 5. If no entry qualifies, it goes to the front.
    for (auto it = list.end(); it != list.begin(); --it)
        if (ComponentIndex((it - 1)->component) <= index)
        {
            at = it;
            break;
        }
    list.insert(at, filter);
}

void RemoveImageFilter(Camera& camera, const ImageFilter& filter)
{
    auto it = FilterTable().find(camera.GetInstanceID());
    if (it == FilterTable().end())
        return;
    EraseFilter(it->second.opaque, filter);
    EraseFilter(it->second.final, filter);
    // Dropping the empty entry keeps the table to cameras that have filters, but it ends the life
    // of list references handed out earlier.
    if (it->second.opaque.empty() && it->second.final.empty())
        FilterTable().erase(it);
}

void ForgetImageFilters(const Camera& camera)
{
    FilterTable().erase(camera.GetInstanceID());
}

// The reference points into the table and lasts only until the camera's entry is erased; adding or
// removing a filter also changes the list behind it. A camera without an entry gets a shared empty
// list.
const ImageFilterList& GetOpaqueImageFilters(const Camera& camera)
{
    static const ImageFilterList empty;
    auto it = FilterTable().find(camera.GetInstanceID());
    return it == FilterTable().end() ? empty : it->second.opaque;
}

const ImageFilterList& GetFinalImageFilters(const Camera& camera)
{
    static const ImageFilterList empty;
    auto it = FilterTable().find(camera.GetInstanceID());
    return it == FilterTable().end() ? empty : it->second.final;
}

bool CameraHasImageEffects(const Camera& camera)
{
    auto it = FilterTable().find(camera.GetInstanceID());
    return it != FilterTable().end() && (!it->second.opaque.empty() || !it->second.final.empty());
}

// Takes size, depth format and array layout from the given texture, but not its colour format,
// which follows the hdr argument. That lets the chain switch to LDR midway. Returns null when
// there is no pool.
RenderTexture* GetImageEffectTempLike(const RenderTexture& like, bool hdr)
{
    const RenderTextureDesc d = like.GetRenderTextureDesc();
    const uint32_t creation = d.dimension == kTexDim2DArray ? kTempBufferArray : 0u;
    TempBufferPool* pool = GetTempBufferPool();
    RenderTexture* texture = pool ? pool->GetTempBuffer(d.width, d.height, d.depthFormat, GetCameraTargetFormat(hdr, false, true), creation,
                                        GetActiveColorSpace() == 1 ? 0 : 1)
                                  : nullptr;
    if (texture)
        texture->SetName("ImageEffects Temp");
    return texture;
}

// Used when the texture to imitate is null, that is the back buffer, which has no description to
// copy.
RenderTexture* GetImageEffectTempScreen(bool hdr)
{
    return TakeTemporary(-1, -1, 0, GetCameraTargetFormat(hdr, false, true), 1);
}

void PrepareImageEffectTarget(RenderTexture* texture)
{
    // A null texture passes this test and ends up with no colour surface, so nothing is discarded
    // for it.
    if (texture && !texture->Create())
        return;
    GfxDevice* device = GetGfxDevice();
    RenderSurfaceBase* color = texture ? texture->GetColorSurface() : nullptr;
    // The chain overwrites the whole target: its previous colour is not needed.
    if (device && color && !color->isBackBuffer)
        device->DiscardContents(color);
}

// With filters A, B and C, A draws source into t1, B draws t1 into t2, and C draws t2 into
// destination; t1 returns to the pool after B and t2 after C. The source belongs to the caller and
// is never given back.
void RunImageFilters(RenderTexture* source, RenderTexture* destination, const ImageFilterList& filters)
{
    if (filters.empty())
    {
        if (source != destination)
            CopyInto(source, destination, true);
        return;
    }
    // Starts from the source's format and can only go from true to false: once a filter converts
    // to LDR, later intermediates stay LDR.
    bool hdr = source && IsHDRRenderTextureFormat(source->GetColorFormat());
    RenderTexture* input = source;
    for (size_t i = 0; i + 1 < filters.size(); ++i)
    {
        const ImageFilter& f = filters[i];
        if (f.transformsToLDR)
            hdr = false;
        RenderTexture* temporary = input ? GetImageEffectTempLike(*input, hdr) : GetImageEffectTempScreen(hdr);
        PrepareImageEffectTarget(temporary);
        if (f.callback && f.component)
            f.callback(*f.component, input, temporary);
        if (input != source)
            GiveBack(input);
        input = temporary;
    }
    const ImageFilter& last = filters.back();
    RenderTexture* target = destination;
    const bool standIn = input == destination;
    if (standIn)
    {
        if (last.transformsToLDR)
            hdr = false;
        target = destination ? GetImageEffectTempLike(*destination, hdr) : GetImageEffectTempScreen(hdr);
    }
    PrepareImageEffectTarget(target);
    if (last.callback && last.component)
        last.callback(*last.component, input, target);
    if (input != source)
        GiveBack(input);
    if (standIn)
    {
        CopyInto(target, destination, false);
        GiveBack(target);
    }
}

RenderTexture* RenderOpaqueImageEffects(Camera& camera)
{
    CameraStackRenderState* state = GetCurrentCameraStackState();
    if (!state)
        return camera.GetCurrentTargetTexture();
    RenderTexture* target = state->GetImageEffectTarget(true);
    // Copied, not referenced: a callback may add or remove filters, which would otherwise change
    // the list while the chain walks it.
    const ImageFilterList filters = GetOpaqueImageFilters(camera);
    RunImageFilters(target, target, filters);
    return state->GetStackTarget();
}

RenderTexture* RenderFinalImageEffects(Camera& camera)
{
    CameraStackRenderState* state = GetCurrentCameraStackState();
    if (!state)
        return camera.GetCurrentTargetTexture();
    RenderTexture* source = state->GetImageEffectTarget(true);
    RenderTexture* destination = state->GetImageEffectTarget(false);
    const ImageFilterList filters = GetFinalImageFilters(camera);
    RunImageFilters(source, destination, filters);
    // The screen took the intermediate's colour only: its depth and stencil
    // hold nothing of this frame, and what draws over the screen afterwards
    // (overlay canvases, the development marker) must not test against them.
    GfxDevice* device = GetGfxDevice();
    // The clear acts on whatever is bound, so it also requires that no render texture is active;
    // otherwise it would hit that texture instead of the screen.
    if (device != nullptr && source != nullptr && destination == nullptr && RenderTexture::GetActive(0) == nullptr)
    {
        const float none[4] = { 0, 0, 0, 0 };
        device->Clear(6, none, 1.0f, 0);
    }
    // The last camera hands on the final target; earlier ones return the stack target, so that the
    // next camera goes on drawing there.
    return state->GetCurrentCamera() == state->GetLastCamera() ? state->GetFinalTarget() : state->GetStackTarget();
}
