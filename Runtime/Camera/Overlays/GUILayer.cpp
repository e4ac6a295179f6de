/*
 * Keeps a set of GUI element IDs, draws the elements a camera's mask lets through and finds the
 * one under a screen point. Adds and removes wait in a queue until RenderGUILayer applies them, so
 * hit tests see the set as of the last draw. IDs are resolved to objects on each use. The registry
 * is one shared object, emptied when the GUILayer class starts and when it is cleaned up.
 */
#include "Runtime/Camera/Overlays/GUILayer.h"

#include <algorithm>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/RenderTargets/ScreenManager.h"

// Changes run in the order they were queued, so the last one for an ID wins: add 7, remove 7
// leaves 7 out. A repeated add or the removal of an unknown ID has no effect.
void GUIElementRegistry::ApplyPendingChanges()
{
    for (const Change& c : m_Pending)
    {
        if (c.add)
            m_Elements.insert(c.instanceID);
        else
            m_Elements.erase(c.instanceID);
    }
    m_Pending.clear();
}

void GUIElementRegistry::Clear()
{
    // The queue goes too, or adds made before the clear would come back at the next draw.
    m_Elements.clear();
    m_Pending.clear();
}

GUIElementRegistry& GetGUIElementRegistry()
{
    static GUIElementRegistry s_Registry;
    return s_Registry;
}

namespace
{
struct ResolvedElement
{
    Voror::Component* component;
    GUIElement* element;
    float z;
};

// The element behind an id, with its game object and transform; null parts skip it.
bool ResolveElement(int32_t id, ResolvedElement& out)
{
    Object* object = Object::IDToPointerMaybeLoad(id, false);
    Voror::Component* component = dynamic_cast<Voror::Component*>(object);
    GUIElement* element = dynamic_cast<GUIElement*>(object);
    if (component == nullptr || element == nullptr || component->GetGameObjectPtr() == nullptr)
        return false;
    const Transform* t = component->GetGameObject().GetTransformPtr();
    out = ResolvedElement{ component, element, t != nullptr ? t->GetLocalPosition().z : 0.0f };
    return true;
}
} // namespace

int RenderGUILayer(uint32_t cullingMask, ShaderFX::ShaderPassState& passState, const Rectf& cameraPixelRect)
{
    GUIElementRegistry& registry = GetGUIElementRegistry();
    registry.ApplyPendingChanges();
    if (registry.Elements().empty())
        return 0;
    std::vector<ResolvedElement> elements;
    for (int32_t id : registry.Elements())
    {
        ResolvedElement e;
        if (ResolveElement(id, e))
            elements.push_back(e);
    }
    // IDs leave the set in ascending order and the sort is stable, so elements with equal z are
    // drawn lower ID first.
    std::stable_sort(elements.begin(), elements.end(), [](const ResolvedElement& a, const ResolvedElement& b) { return a.z < b.z; });
    GfxDevice* device = GetGfxDevice();
    // sRGB write is off while the elements draw, and the earlier state is put back afterwards.
    const bool srgb = device != nullptr && device->GetSRGBWrite();
    if (device != nullptr)
        device->SetSRGBWrite(false);
    int drawn = 0;
    for (const ResolvedElement& e : elements)
        if ((cullingMask & (1u << (e.component->GetGameObject().GetLayer() & 31))) != 0)
        {
            e.element->DrawGUIElement(cameraPixelRect, passState);
            ++drawn;
        }
    if (device != nullptr)
        device->SetSRGBWrite(srgb);
    return drawn;
}

Object* GUILayerHitTest(Behaviour& layer, const Vector3f& position)
{
    if (layer.GetGameObjectPtr() == nullptr)
        return nullptr;
    Camera* camera = layer.GetGameObject().QueryComponent<Camera>();
    if (camera == nullptr)
        return nullptr;
    const Vector3f viewport = camera->ScreenToViewportPoint(Vector3f(position.x, position.y, camera->GetNear()));
    if (viewport.x < 0 || viewport.x >= 1 || viewport.y < 0 || viewport.y >= 1)
        return nullptr;
    const ScreenManager* screen = GetScreenManagerPtr();
    const Rectf target = camera->GetTargetRect();
    // The point is scaled by the screen size, or by the camera's target when there is no screen
    // manager: viewport x 0.25 on an 800 wide screen gives px 200.
    const float width = screen != nullptr ? float(screen->GetWidth()) : target.width;
    const float height = screen != nullptr ? float(screen->GetHeight()) : target.height;
    const float px = width * viewport.x, py = height * viewport.y;
    const Rectf pixelRect = camera->GetCameraRect();
    // Layer 2 is never hit, even if the camera draws it.
    const uint32_t mask = camera->GetCullingMask() & ~(1u << 2);
    Object* best = nullptr;
    float bestZ = 0;
    for (int32_t id : GetGUIElementRegistry().Elements())
    {
        ResolvedElement e;
        if (!ResolveElement(id, e) || (mask & (1u << (e.component->GetGameObject().GetLayer() & 31))) == 0)
            continue;
        const Rectf r = e.element->GetGUIElementScreenRect(pixelRect);
        if (!(r.x <= px && px < r.x + r.width && r.y <= py && py < r.y + r.height))
            continue;
        // The highest z wins; on equal z the lower ID, met first, stays.
        if (best == nullptr || e.z > bestZ)
        {
            best = e.component;
            bestZ = e.z;
        }
    }
    return best;
}

void GUILayer::InitializeClass()
{
    GetGUIElementRegistry().Clear();
}

void GUILayer::CleanupClass()
{
    GetGUIElementRegistry().Clear();
}

ModuleClassRegistrar gGUILayerClass([] {
    RegisterNativeClass<GUILayer, Behaviour>("GUILayer", "", 92, false, ClassCallbacks{ &GUILayer::InitializeClass, nullptr, &GUILayer::CleanupClass });
});
