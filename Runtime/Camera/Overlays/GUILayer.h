#pragma once

#include <cstdint>
#include <set>
#include <vector>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector.h"

class Camera;
class Object;
namespace ShaderFX { struct ShaderPassState; }

// A screen-space element a camera's GUI layer draws. Element types are
// components that also derive from this.
class GUIElement
{
public:
    virtual ~GUIElement() = default;
    virtual void DrawGUIElement(const Rectf& cameraPixelRect, ShaderFX::ShaderPassState& passState) = 0;
    virtual Rectf GetGUIElementScreenRect(const Rectf& cameraPixelRect) = 0;
};

// Every GUI element by instance ID; changes arrive through the pending list.
class GUIElementRegistry
{
public:
    void QueueAdd(int32_t instanceID) { m_Pending.push_back({ true, instanceID }); }
    void QueueRemove(int32_t instanceID) { m_Pending.push_back({ false, instanceID }); }
    void ApplyPendingChanges();
    const std::set<int32_t>& Elements() const { return m_Elements; }
    void Clear();

private:
    struct Change
    {
        bool add;
        int32_t instanceID;
    };
    std::set<int32_t> m_Elements;
    std::vector<Change> m_Pending;
};

GUIElementRegistry& GetGUIElementRegistry();

// Draws the registered elements whose layer is in `cullingMask`, by ascending
// local z; the number drawn. Ids whose object is gone are skipped.
int RenderGUILayer(uint32_t cullingMask, ShaderFX::ShaderPassState& passState, const Rectf& cameraPixelRect);
// The element under a screen position for the layer's camera, or null.
Object* GUILayerHitTest(Behaviour& layer, const Vector3f& screenPosition);

// The camera component that draws the GUI elements over its camera's frame
// and answers hit tests. It keeps no data and is in no behaviour manager.
class GUILayer : public Behaviour
{
    VR_DECLARE_OBJECT_CLASS(GUILayer, Behaviour)
public:
    GUILayer(MemLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    // The element registry lives from class start to class clean-up.
    static void InitializeClass();
    static void CleanupClass();
};
extern ModuleClassRegistrar gGUILayerClass;
