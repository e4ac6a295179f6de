// The layout editor's draggable pad controls: LayoutControl moves, resizes
// (four sizes, stepped by a short tap) and mirrors one proxy of the on-screen
// pad and saves it under the keys TouchControlsOverlay reads; its
// LayoutScaleBadge follows it and shows its size.
#pragma once

#include <cstdint>

#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineMath.h"

namespace VororEngine
{
struct Collision2D;
namespace UI
{
struct Text;
}
} // namespace VororEngine

namespace Kavrim
{
struct ControlsLayout;
struct LayoutScaleBadge;

inline constexpr const char* kLayoutControlTag = "PadControl";
// The badge's text at the normal size, a text key.
inline constexpr const char* kNormalSizeKey = "layout_size_normal";
inline constexpr int kLayoutScaleCount = 4;
// A press released within this many 100-ns ticks is a tap (under 0.15 s).
inline constexpr int64_t kTapTicks = 1'499'999;

struct LayoutControl : VororEngine::ScriptBehaviour
{
    bool dragEnabled;
    int32_t rightSide;
    int32_t homeRightSide;
    ScriptRuntime::String* controlName;
    float extentA, extentB;
    float inspectorA, inspectorB;
    float baseRadius;
    float radius;
    float inspectorValue;
    VororEngine::Vector3 homePosition;
    VororEngine::Vector3 baseScale;
    ControlsLayout* editor;
    LayoutScaleBadge* badge;
    float maxY, minY, minX, maxX;
    VororEngine::Vector3 lastPointer;
    VororEngine::Vector3 pointer;
    float clampedX, clampedY;
    float otherRadius;
    bool pressed;
    int64_t pressTicks;
    ScriptRuntime::Array* scales; // float[4], entry 0 the normal size
    int32_t scaleIndex;
    bool feedbackArmed;
    // The share of the screen's width it keeps to, from its own side: 0.45
    // (a button never crosses to the stick's half), the whole width for Start.
    float regionWidth;

    void Constructor();
    void Start() { RecalculateBounds(); }
    void OnEnable();
    void OnDisable();
    void Update();
    void OnMouseDown();
    void OnMouseDrag();
    void OnMouseUp();
    void OnCollisionEnter2D(VororEngine::Collision2D* collision) { Touching(collision); }
    void OnCollisionStay2D(VororEngine::Collision2D* collision) { Touching(collision); }
    void OnCollisionExit2D(VororEngine::Collision2D* collision);
    void SetHomePosition(VororEngine::Vector3 position) { homePosition = position; }
    void ResetToHome();
    void Flip();
    void NextScale();
    void ApplyScale(float s);
    // The size preset the stored size names (the normal one when none does).
    void RestoreScaleIndex();
    float GetScale();
    VororEngine::Vector3 GetScaledSize();
    void SetBadge(LayoutScaleBadge* b);
    void RefreshBadge();
    VororEngine::Vector2 GetNormalizedScreenPosition();
    void Save();
    bool IsOverlapping(VororEngine::Collision2D* collision);
    bool IsOverlappingControl(LayoutControl* other);
    void RecalculateBounds();

    // Where press times come from: the UTC clock unless a test sets its own.
    using TickSource = int64_t (*)();
    static void SetTickSource(TickSource source);

private:
    void Touching(VororEngine::Collision2D* collision);
    VororEngine::Vector3 PointerWorld();
};

struct LayoutScaleBadge : VororEngine::ScriptBehaviour
{
    VororEngine::GameObject* owner;
    VororEngine::Behaviour* icon;
    VororEngine::UI::Text* label;
    float offset;

    void Update();
    void SetScale(float s);
};

void DefineLayoutControl(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
