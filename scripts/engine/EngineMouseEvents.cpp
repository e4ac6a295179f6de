/*
 * Finds what lies under the pointer and turns changes since the previous pass into OnMouse
 * messages. DoSendMouseEvents runs a hit test, either CameraHitTest or one installed through
 * SetMouseHitTest, that fills one record per slot: GUI layer, 3D and 2D. SendEvents then handles
 * each slot on its own, comparing the new record with the pressed and last ones. Those records
 * persist in static script arrays allocated by the class constructor, which must therefore run
 * before a pass can do any work.
 */
#include "scripts/engine/EngineMouseEvents.h"

#include <cmath>
#include <limits>

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineArguments.h"
#include "scripts/engine/EngineCameraCanvas.h"
#include "scripts/engine/EngineGUI.h"
#include "scripts/engine/EngineGenerics.h"
#include "scripts/engine/EngineInput.h"
#include "scripts/engine/EngineObjects.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace VororEngine
{
// While set, the next pass skips the hit test and treats every slot as empty, so objects hovered
// before get OnMouseExit. The pass clears it at its end.
bool SendMouseEvents::s_MouseUsed = false;
// Hits of the previous pass, the basis for enter and exit messages.
ScriptRuntime::Array* SendMouseEvents::m_LastHit = nullptr;
// What button 0 went down on, kept per slot until release so drag and up messages reach the same
// object.
ScriptRuntime::Array* SendMouseEvents::m_MouseDownHit = nullptr;
ScriptRuntime::Array* SendMouseEvents::m_CurrentHit = nullptr;
// Buffer reused between passes and replaced only when the number of cameras changes.
ScriptRuntime::Array* SendMouseEvents::m_Cameras = nullptr;

namespace
{
bool MouseInside(Rect r, Vector3 p)
{
    // The far edges are excluded: a rect at x 0 with width 100 holds 0 but not 100, so adjoining
    // camera rects do not both claim their shared border.
    return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height;
}

// What each enabled camera sees under the pointer: its GUI layer's element,
// then what its rays meet in the 3D and the 2D world.
void CameraHitTest(Vector3 mousePosition, bool skipRenderTextureCameras, MouseHitInfo* hits)
{
    const int32_t count = Camera::get_allCamerasCount();
    ScriptRuntime::Array*& cameras = SendMouseEvents::m_Cameras;
    if (cameras == nullptr || ScriptRuntime::GetArrayLength(cameras) != count)
        cameras = ScriptRuntime::NewArray(EngineApiClass("VororEngine", "Camera"), count);
    Camera::GetAllCameras(cameras);
    for (int32_t i = 0; i < count; ++i)
    {
        Camera* camera = ScriptRuntime::ArrayAt<Camera*>(cameras, i);
        if (!ObjectIsAlive(camera))
            continue;
        if (skipRenderTextureCameras && ObjectIsAlive(camera->get_targetTexture()))
            continue;
        if (!MouseInside(camera->get_pixelRect(), mousePosition))
            continue;
        auto* layer = static_cast<GUILayer*>(GameObjectGenerics::GetComponent(camera->get_gameObject(), EngineApiClass("VororEngine", "GUILayer")));
        if (ObjectIsAlive(layer))
        {
            auto* element = static_cast<Component*>(layer->HitTest(mousePosition));
            // A live layer overwrites the slot even on a miss, so a later camera's layer can erase
            // an earlier camera's element. A camera without a layer leaves the slot alone.
            hits[kMouseHitGuiLayer] = ObjectIsAlive(element) ? MouseHitInfo{element->get_gameObject(), camera} : MouseHitInfo{};
        }
        const int32_t eventMask = camera->get_eventMask();
        // A zero mask rules out only the ray tests; the GUI layer has already been tested by now.
        if (eventMask == 0)
            continue;
        const Ray ray = camera->ScreenPointToRay(mousePosition);
        const float z = ray.direction.z;
        // The clip range divided by the ray's z gives the ray length: near 1, far 101 and z -0.5
        // give 200, with fabs dropping the sign. A z close to 0 gets infinity rather than a
        // division by almost nothing.
        const float distance = Mathf::Approximately(0.0f, z) ? std::numeric_limits<float>::infinity()
                                                              : std::fabs((camera->get_farClipPlane() - camera->get_nearClipPlane()) / z);
        // An object must be in a layer the camera both draws and accepts events for, hence the two
        // masks combined.
        GameObject* hit = camera->RaycastTry(ray, distance, camera->get_cullingMask() & eventMask);
        const int32_t clearFlags = camera->get_clearFlags();
        // Later cameras override earlier ones. A miss erases the earlier hit only when clearFlags
        // is 1 or 2; otherwise that hit stands.
        if (hit != nullptr)
            hits[kMouseHitPhysics3D] = MouseHitInfo{hit, camera};
        else if (clearFlags == 1 || clearFlags == 2)
            hits[kMouseHitPhysics3D] = MouseHitInfo{};
        GameObject* hit2D = camera->RaycastTry2D(ray, distance, camera->get_cullingMask() & eventMask);
        if (hit2D != nullptr)
            hits[kMouseHitPhysics2D] = MouseHitInfo{hit2D, camera};
        else if (clearFlags == 1 || clearFlags == 2)
            hits[kMouseHitPhysics2D] = MouseHitInfo{};
    }
}

// Never null, as SetMouseHitTest puts the default back when given null, so it is called without a
// check.
MouseHitTest gHitTest = &CameraHitTest;

// Returns a reference into the script array, so assigning to the result updates the stored record.
MouseHitInfo& Hit(ScriptRuntime::Array* records, int32_t i)
{
    return ScriptRuntime::ArrayAt<MouseHitInfo>(records, i);
}
} // namespace

bool MouseHitInfo::IsValid() const
{
    // Records outlive a pass, so the target or camera may have been destroyed since they were
    // stored; both must still be alive.
    return ObjectIsAlive(target) && ObjectIsAlive(camera);
}

bool MouseHitInfo::Same(const MouseHitInfo& a, const MouseHitInfo& b)
{
    // Two empty records compare as the same, so a pointer that stays over nothing causes no
    // messages.
    return CompareBaseObjects(a.target, b.target) && CompareBaseObjects(a.camera, b.camera);
}

// Needs a record with a target, since the pointer is used unchecked. Objects without a handler for
// the message are acceptable.
void MouseHitInfo::SendMessage(const char* message) const
{
    target->SendMessage(ScriptRuntime::NewString(message), nullptr, kDontRequireReceiver);
}

void SetMouseHitTest(MouseHitTest test)
{
    gHitTest = test ? test : &CameraHitTest;
}

void SendMouseEvents::ClassConstructor()
{
    ScriptRuntime::Class* record = ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "SendMouseEvents/HitInfo");
    m_LastHit = ScriptRuntime::NewArray(record, kMouseHitCount);
    m_MouseDownHit = ScriptRuntime::NewArray(record, kMouseHitCount);
    m_CurrentHit = ScriptRuntime::NewArray(record, kMouseHitCount);
    s_MouseUsed = false;
}

void SendMouseEvents::SetMouseMoved()
{
    s_MouseUsed = true;
}

void SendMouseEvents::DoSendMouseEvents(bool skipRTCameras)
{
    // The record arrays exist only once the class constructor has run, so it is requested before
    // they are used.
    ScriptRuntime::RunClassConstructor(ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "SendMouseEvents"));
    if (m_CurrentHit == nullptr)
        return;
    const Vector3 mousePosition = Input::get_mousePosition();
    // Starts empty, so skipping the hit test leaves no target in any slot.
    MouseHitInfo current[kMouseHitCount] = {};
    if (!s_MouseUsed)
        gHitTest(mousePosition, skipRTCameras, current);
    // All slots are stored before the first message goes out, so script handlers run with the
    // whole set of new hits in place.
    for (int32_t i = 0; i < kMouseHitCount; ++i)
        Hit(m_CurrentHit, i) = current[i];
    for (int32_t i = 0; i < kMouseHitCount; ++i)
        SendEvents(i, Hit(m_CurrentHit, i));
    s_MouseUsed = false;
}

// Handles one slot: button messages first, then hover messages. The hit is taken by value, so it
// stays fixed while handlers run, whereas pressed and last refer to the stored records.
void SendMouseEvents::SendEvents(int32_t i, MouseHitInfo hit)
{
    MouseHitInfo& pressed = Hit(m_MouseDownHit, i);
    if (EngineCall::Input_GetMouseButtonDown(0))
    {
        if (hit.IsValid())
        {
            pressed = hit;
            pressed.SendMessage("OnMouseDown");
        }
    }
    else if (EngineCall::Input_GetMouseButton(0))
    {
        // Dragging follows the object that was pressed, even after the pointer has left it.
        if (pressed.IsValid())
            pressed.SendMessage("OnMouseDrag");
    }
    else if (pressed.IsValid())
    {
        // Pressing and releasing on A sends OnMouseUpAsButton and then OnMouseUp; pressing on A
        // and releasing over B sends A only OnMouseUp.
        if (MouseHitInfo::Same(hit, pressed))
            pressed.SendMessage("OnMouseUpAsButton");
        pressed.SendMessage("OnMouseUp");
        // Emptied so that later passes with the button up do not send OnMouseUp again.
        pressed = MouseHitInfo{};
    }

    MouseHitInfo& last = Hit(m_LastHit, i);
    // Moving from A to B sends exit to A, then enter and over to B; staying on B sends only over
    // in each pass.
    if (!MouseHitInfo::Same(hit, last))
    {
        if (last.IsValid())
            last.SendMessage("OnMouseExit");
        if (hit.IsValid())
        {
            hit.SendMessage("OnMouseEnter");
            hit.SendMessage("OnMouseOver");
        }
    }
    else if (hit.IsValid())
        hit.SendMessage("OnMouseOver");
    // Stored even when empty, so coming back to the same object counts as a new enter.
    last = hit;
}
} // namespace VororEngine

void DefineMouseEvents(ScriptRuntime::ModuleBuilder& m)
{
    namespace V = VororEngine;
    // The fields are registered by the addresses of the C++ statics. The class is kept because the
    // record type below is nested in it.
    ScriptRuntime::Class* owner = m.DefineClass<ScriptRuntime::Object>("VororEngine", "SendMouseEvents")
                                      .ClassConstructor(&V::SendMouseEvents::ClassConstructor)
                                      .StaticField("s_MouseUsed", &V::SendMouseEvents::s_MouseUsed, ScriptRuntime::kFieldPrivate)
                                      .StaticField("m_LastHit", &V::SendMouseEvents::m_LastHit, ScriptRuntime::kFieldPrivate)
                                      .StaticField("m_MouseDownHit", &V::SendMouseEvents::m_MouseDownHit, ScriptRuntime::kFieldPrivate)
                                      .StaticField("m_CurrentHit", &V::SendMouseEvents::m_CurrentHit, ScriptRuntime::kFieldPrivate)
                                      .StaticField("m_Cameras", &V::SendMouseEvents::m_Cameras, "VororEngine.Camera[]", ScriptRuntime::kFieldPrivate)
                                      .Method<&V::SendMouseEvents::SetMouseMoved>("SetMouseMoved")
                                      .Method<&V::SendMouseEvents::DoSendMouseEvents>("DoSendMouseEvents", {"skipRTCameras"})
                                      .Get();
    // Nesting gives the name SendMouseEvents/HitInfo that ClassConstructor looks up; renaming
    // either side alone would break the allocation of the record arrays.
    m.DefineValueType<V::MouseHitInfo>("", "HitInfo")
        .NestedIn(owner)
        .Field("target", &V::MouseHitInfo::target)
        .Field("camera", &V::MouseHitInfo::camera);
}
