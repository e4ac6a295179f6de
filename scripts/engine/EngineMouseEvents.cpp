#include "scripts/engine/EngineMouseEvents.h"

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineInput.h"
#include "scripts/engine/EngineObjects.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace VororEngine
{
bool SendMouseEvents::s_MouseUsed = false;
ScriptRuntime::Array* SendMouseEvents::m_LastHit = nullptr;
ScriptRuntime::Array* SendMouseEvents::m_MouseDownHit = nullptr;
ScriptRuntime::Array* SendMouseEvents::m_CurrentHit = nullptr;

namespace
{
MouseHitTest gHitTest = nullptr;

MouseHitInfo& Hit(ScriptRuntime::Array* records, int32_t i)
{
    return ScriptRuntime::ArrayAt<MouseHitInfo>(records, i);
}
} // namespace

bool MouseHitInfo::IsValid() const
{
    return ObjectIsAlive(target) && ObjectIsAlive(camera);
}

bool MouseHitInfo::Same(const MouseHitInfo& a, const MouseHitInfo& b)
{
    return CompareBaseObjects(a.target, b.target) && CompareBaseObjects(a.camera, b.camera);
}

void MouseHitInfo::SendMessage(const char* message) const
{
    target->SendMessage(ScriptRuntime::NewString(message), nullptr, kDontRequireReceiver);
}

void SetMouseHitTest(MouseHitTest test)
{
    gHitTest = test;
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
    ScriptRuntime::RunClassConstructor(ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "SendMouseEvents"));
    if (m_CurrentHit == nullptr)
        return;
    const Vector3 mousePosition = Input::get_mousePosition();
    MouseHitInfo current[kMouseHitCount] = {};
    if (!s_MouseUsed && gHitTest != nullptr)
        gHitTest(mousePosition, skipRTCameras, current);
    for (int32_t i = 0; i < kMouseHitCount; ++i)
        Hit(m_CurrentHit, i) = current[i];
    for (int32_t i = 0; i < kMouseHitCount; ++i)
        SendEvents(i, Hit(m_CurrentHit, i));
    s_MouseUsed = false;
}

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
        if (pressed.IsValid())
            pressed.SendMessage("OnMouseDrag");
    }
    else if (pressed.IsValid())
    {
        if (MouseHitInfo::Same(hit, pressed))
            pressed.SendMessage("OnMouseUpAsButton");
        pressed.SendMessage("OnMouseUp");
        pressed = MouseHitInfo{};
    }

    MouseHitInfo& last = Hit(m_LastHit, i);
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
    last = hit;
}
} // namespace VororEngine

void DefineMouseEvents(ScriptRuntime::ModuleBuilder& m)
{
    namespace V = VororEngine;
    ScriptRuntime::Class* owner = m.DefineClass<ScriptRuntime::Object>("VororEngine", "SendMouseEvents")
                                      .ClassConstructor(&V::SendMouseEvents::ClassConstructor)
                                      .StaticField("s_MouseUsed", &V::SendMouseEvents::s_MouseUsed, ScriptRuntime::kFieldPrivate)
                                      .StaticField("m_LastHit", &V::SendMouseEvents::m_LastHit, ScriptRuntime::kFieldPrivate)
                                      .StaticField("m_MouseDownHit", &V::SendMouseEvents::m_MouseDownHit, ScriptRuntime::kFieldPrivate)
                                      .StaticField("m_CurrentHit", &V::SendMouseEvents::m_CurrentHit, ScriptRuntime::kFieldPrivate)
                                      .Method<&V::SendMouseEvents::SetMouseMoved>("SetMouseMoved")
                                      .Method<&V::SendMouseEvents::DoSendMouseEvents>("DoSendMouseEvents", {"skipRTCameras"})
                                      .Get();
    m.DefineValueType<V::MouseHitInfo>("", "HitInfo")
        .NestedIn(owner)
        .Field("target", &V::MouseHitInfo::target)
        .Field("camera", &V::MouseHitInfo::camera);
}
