// Mouse messages to scripts: once a frame, the objects under the pointer hear
// that it entered, stays over, left, pressed, dragged and released them.
#pragma once

#include <cstdint>

#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineMath.h"

namespace VororEngine
{
// One hit: the game object under the pointer and the camera that saw it.
struct MouseHitInfo
{
    GameObject* target;
    Object* camera;

    // Both present and alive.
    bool IsValid() const;
    // Same target and same camera, by engine-object equality.
    static bool Same(const MouseHitInfo& a, const MouseHitInfo& b);
    // The message by name to the target's scripts; no receiver required.
    void SendMessage(const char* message) const;
};

enum
{
    kMouseHitGuiLayer = 0,
    kMouseHitPhysics3D = 1,
    kMouseHitPhysics2D = 2,
    kMouseHitCount = 3
};

// What is under the pointer at `mousePosition`: fills `hits` (all empty on
// entry), index by the kMouseHit kinds; later cameras overwrite earlier ones.
// Cameras that render into textures are skipped when asked.
typedef void (*MouseHitTest)(Vector3 mousePosition, bool skipRenderTextureCameras, MouseHitInfo* hits);
// The test of what is under the pointer; null restores the cameras' own
// (each enabled camera's GUI layer and 3D and 2D ray tests, in camera order).
void SetMouseHitTest(MouseHitTest test);

struct SendMouseEvents
{
    static bool s_MouseUsed;
    // Three records each: the last frame's hits, the hits pressed on, this frame's hits.
    static ScriptRuntime::Array* m_LastHit;
    static ScriptRuntime::Array* m_MouseDownHit;
    static ScriptRuntime::Array* m_CurrentHit;
    // The enabled cameras, kept while their count stays the same.
    static ScriptRuntime::Array* m_Cameras;

    static void ClassConstructor();
    // The GUI used this frame's event: the next dispatch finds nothing under the pointer.
    static void SetMouseMoved();
    static void DoSendMouseEvents(bool skipRTCameras);
    // The state machine of mouse button 0 for hit kind `i`.
    static void SendEvents(int32_t i, MouseHitInfo hit);
};
} // namespace VororEngine
