// The input kit's touch controls: the manager that says whether the on-screen
// pad is on, a touch stick (a d-pad snapping to eight directions, or an
// analog stick) and touch buttons, each drawn with sprites and colours and
// placed by an anchor and an offset. A setter marks its control for re-layout
// only when the value changes, so re-applying a layout every resume is cheap.
#pragma once

#include <cstdint>

#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineColor.h"
#include "scripts/engine/EngineMath.h"

namespace VororEngine
{
struct Sprite;
namespace UI
{
struct Image;
}
} // namespace VororEngine

namespace ScriptRuntime
{
class ModuleBuilder;
}

namespace InputKit
{
// Anchors and offset units as the scenes store them.
inline constexpr int32_t kAnchorBottomLeft = 2;
inline constexpr int32_t kAnchorBottomRight = 8;
inline constexpr int32_t kOffsetPercent = 0;
inline constexpr int32_t kOffsetPixels = 1;
// Angle snapping: none (analog) or eight directions (d-pad).
inline constexpr int32_t kSnapNone = 0;
inline constexpr int32_t kSnapEight = 8;
inline constexpr int kDirectionCount = 8;

// The eight-way sector of a stick value, clockwise from up (0 up, 1 up-right,
// ... 7 up-left), and the snapped value of a sector; -1 for the centre.
int SnapSector(VororEngine::Vector2 value);
VororEngine::Vector2 SectorValue(int sector);

// Fields shared by the stick and the buttons: where and how the control sits.
// A control sits at its anchor's corner of the screen plus its offset (in
// pixels, or in screen widths and heights); its sizes are in size units, a
// size unit being `sizeUnit` screen heights. A finger within `touchScale`
// times the drawn radius of its centre takes the control.
struct TouchControl : VororEngine::ScriptBehaviour
{
    int32_t anchor;
    int32_t offsetUnit;
    VororEngine::Vector2 offset;
    bool layoutDirty;
    float sizeUnit;
    float touchScale;
    int32_t finger; // the finger holding the control, -1 for none
    VororEngine::Vector2 centre; // in screen pixels, from the bottom left
    float radius;                // drawn, in screen pixels

    void SetAnchor(int32_t value);
    void SetOffsetUnit(int32_t value);
    void SetOffset(VororEngine::Vector2 value);
    void ClearDirty() { layoutDirty = false; }
    // Where the control is on a screen of that size, its drawn side given.
    void PlaceOn(int32_t width, int32_t height, float side);
    bool Reaches(VororEngine::Vector2 point) const;

protected:
    template <class V> void Change(V& field, const V& value);
    void Join(bool stick);
    void Leave();
};

// A button presses its control of the touch device while it is held.
struct TouchButton : TouchControl
{
    int32_t controlType; // the touch device's control it presses
    VororEngine::Sprite* idleSprite;
    VororEngine::Sprite* pressedSprite;
    VororEngine::Color idleColor;
    VororEngine::Color pressedColor;
    VororEngine::Vector2 size;
    bool pressed;
    VororEngine::UI::Image* image; // draws the button

    void SetIdleSprite(VororEngine::Sprite* s);
    void SetPressedSprite(VororEngine::Sprite* s);
    void SetIdleColor(VororEngine::Color c);
    void SetPressedColor(VororEngine::Color c);
    void SetSize(VororEngine::Vector2 value);
    void Press();
    void Release();
    // The sprite drawn now.
    VororEngine::Sprite* Shown() { return pressed ? pressedSprite : idleSprite; }
    void Draw(bool visible, int32_t width, int32_t height);
    void OnEnable() { Join(false); }
    void OnDisable();
};

struct TouchStick : TouchControl
{
    VororEngine::Sprite* ringIdleSprite;
    VororEngine::Sprite* ringPressedSprite;
    VororEngine::Sprite* knobIdleSprite;
    VororEngine::Sprite* knobPressedSprite;
    ScriptRuntime::Array* directionSprites; // Sprite[8], up first, clockwise
    VororEngine::Color ringIdleColor;
    VororEngine::Color ringPressedColor;
    VororEngine::Color knobIdleColor;
    VororEngine::Color knobPressedColor;
    VororEngine::Vector2 ringSize;
    VororEngine::Vector2 knobSize;
    int32_t angleSnapping;
    VororEngine::Vector2 value;
    bool held;
    VororEngine::Sprite* shownRing; // the ring sprite drawn now
    VororEngine::UI::Image* ringImage;
    VororEngine::UI::Image* knobImage;
    float deadZone; // in ring radii: a finger nearer the centre steers nowhere

    void SetAngleSnapping(int32_t snapping);
    void SetRingSprites(VororEngine::Sprite* idle, VororEngine::Sprite* pressed);
    void SetKnobSprites(VororEngine::Sprite* idle, VororEngine::Sprite* pressed);
    void SetDirectionSprite(int32_t index, VororEngine::Sprite* s);
    VororEngine::Sprite* DirectionSprite(int32_t index);
    void SetColors(VororEngine::Color idle, VororEngine::Color pressed);
    void SetRingSize(VororEngine::Vector2 v);
    void SetKnobSize(VororEngine::Vector2 v);
    // The finger at `delta` from the ring's centre, in ring radii: snapped to
    // one of eight directions (its sprite shown) or, analog, kept inside the
    // ring. Release centres the stick. The kit's stick reading follows while
    // the stick is enabled.
    void Hold(VororEngine::Vector2 delta);
    void Release();
    // The finger at a screen point steers the stick.
    void Steer(VororEngine::Vector2 point);
    void Draw(bool visible, int32_t width, int32_t height);
    void OnEnable();
    void OnDisable();
};

// The touch controls' manager: one per scene, the instance while it lives.
// While the controls are on, it hands each finger to the control it went
// down on, and draws them; off, they are let go and not drawn. Armed to show
// at the next touch, a touch switches them on again. Suspended (the game
// paused under a menu), they are neither drawn nor touched, whatever the flag.
struct TouchManager : VororEngine::ScriptBehaviour
{
    static TouchManager* s_Instance;
    bool touchControls;
    bool showOnTouch;
    bool suspended;

    static TouchManager* get_Instance() { return s_Instance; }
    bool get_TouchControlsFlag() { return touchControls; }
    void set_TouchControlsFlag(bool on) { touchControls = on; }
    void ShowOnNextTouch() { showOnTouch = true; }
    // Whether a touch switches the controls on again (off while something
    // over the game keeps them off, a hint say).
    void set_ShowOnTouch(bool on) { showOnTouch = on; }
    void set_Suspended(bool on) { suspended = on; }
    void Awake() { s_Instance = this; }
    void Update();
    void OnDestroy();
};

// The classes above in a module, under the given namespace.
void DefineTouchControls(ScriptRuntime::ModuleBuilder& m, const char* ns);
} // namespace InputKit
