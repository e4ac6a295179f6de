#include "shims/InputKit/TouchControls.h"

#include <cmath>

#include "scripts/engine/EngineSprites.h"
#include "shims/InputKit/Devices.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace InputKit
{
using VororEngine::Color;
using VororEngine::Sprite;
using V2 = VororEngine::Vector2;

namespace
{
constexpr V2 kSectorValues[kDirectionCount] = {{0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}};

ScriptRuntime::Class* SpriteClass()
{
    return ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "Sprite");
}
} // namespace

int SnapSector(V2 v)
{
    if (v.x == 0 && v.y == 0) return -1;
    // Clockwise from up: atan2 of (x, y) rather than (y, x).
    double degrees = std::atan2(double(v.x), double(v.y)) * 180.0 / 3.14159265358979323846;
    if (degrees < 0) degrees += 360.0;
    return int(std::floor((degrees + 22.5) / 45.0)) % kDirectionCount;
}

V2 SectorValue(int sector) { return sector < 0 ? V2{0, 0} : kSectorValues[sector % kDirectionCount]; }

template <class V> void TouchControl::Change(V& field, const V& value)
{
    if (field == value) return;
    field = value;
    layoutDirty = true;
}

void TouchControl::SetAnchor(int32_t value) { Change(anchor, value); }
void TouchControl::SetOffsetUnit(int32_t value) { Change(offsetUnit, value); }
void TouchControl::SetOffset(V2 value) { Change(offset, value); }

void TouchButton::SetIdleSprite(Sprite* s) { Change(idleSprite, s); }
void TouchButton::SetPressedSprite(Sprite* s) { Change(pressedSprite, s); }
void TouchButton::SetIdleColor(Color c) { Change(idleColor, c); }
void TouchButton::SetPressedColor(Color c) { Change(pressedColor, c); }
void TouchButton::SetSize(V2 value) { Change(size, value); }

void TouchButton::Press()
{
    pressed = true;
    TouchDevice().SetControl(ControlType(controlType), 1);
}

void TouchButton::Release()
{
    pressed = false;
    TouchDevice().SetControl(ControlType(controlType), 0);
}

void TouchStick::SetAngleSnapping(int32_t snapping) { Change(angleSnapping, snapping); }

void TouchStick::SetRingSprites(Sprite* idle, Sprite* pressed)
{
    Change(ringIdleSprite, idle);
    Change(ringPressedSprite, pressed);
    if (!held) shownRing = ringIdleSprite;
}

void TouchStick::SetKnobSprites(Sprite* idle, Sprite* pressed)
{
    Change(knobIdleSprite, idle);
    Change(knobPressedSprite, pressed);
}

void TouchStick::SetDirectionSprite(int32_t index, Sprite* s)
{
    if (!directionSprites) directionSprites = ScriptRuntime::NewArray(SpriteClass(), kDirectionCount);
    Change(ScriptRuntime::ArrayAt<Sprite*>(directionSprites, index), s);
}

Sprite* TouchStick::DirectionSprite(int32_t index)
{
    // The array checks the index; an unfilled stick has no direction sprites yet.
    return directionSprites ? ScriptRuntime::ArrayAt<Sprite*>(directionSprites, index) : nullptr;
}

void TouchStick::SetColors(Color idle, Color pressed)
{
    Change(ringIdleColor, idle);
    Change(ringPressedColor, pressed);
    Change(knobIdleColor, idle);
    Change(knobPressedColor, pressed);
}

void TouchStick::SetRingSize(V2 v) { Change(ringSize, v); }
void TouchStick::SetKnobSize(V2 v) { Change(knobSize, v); }

void TouchStick::Hold(V2 delta)
{
    held = true;
    if (angleSnapping == kSnapEight)
    {
        const int sector = SnapSector(delta);
        value = SectorValue(sector);
        Sprite* direction = sector >= 0 ? DirectionSprite(sector) : nullptr;
        shownRing = direction ? direction : ringPressedSprite;
    }
    else
    {
        const float length = std::sqrt(delta.x * delta.x + delta.y * delta.y);
        value = length > 1 ? V2{delta.x / length, delta.y / length} : delta;
        shownRing = ringPressedSprite;
    }
    TouchStickReading& reading = TouchStickState();
    reading.active = true;
    reading.vector = InputKit::Vector2{value.x, value.y};
}

void TouchStick::Release()
{
    held = false;
    value = V2{0, 0};
    shownRing = ringIdleSprite;
    TouchStickReading& reading = TouchStickState();
    reading.active = false;
    reading.vector = InputKit::Vector2{};
}

void TouchStick::OnEnable() { TouchStickState().exists = true; }

void TouchStick::OnDisable()
{
    Release();
    TouchStickState().exists = false;
}

TouchManager* TouchManager::s_Instance = nullptr;

void TouchManager::OnDestroy()
{
    if (s_Instance == this) s_Instance = nullptr;
}

void DefineTouchControls(ScriptRuntime::ModuleBuilder& m, const char* ns)
{
    using C = TouchControl;
    m.DefineClass<C>(ns, "TouchControl")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("anchor", &C::anchor)
        .Field("offsetUnit", &C::offsetUnit)
        .Field("offset", &C::offset, "VororEngine.Vector2")
        .Field("layoutDirty", &C::layoutDirty, ScriptRuntime::kFieldPrivate)
        .Method<&C::SetAnchor>("SetAnchor", {"value"})
        .Method<&C::SetOffsetUnit>("SetOffsetUnit", {"value"})
        .Method<&C::SetOffset>("SetOffset", {"value"})
        .Method<&C::ClearDirty>("ClearDirty");
    using B = TouchButton;
    m.DefineClass<B>(ns, "TouchButton")
        .Parent<C>()
        .Field("controlType", &B::controlType)
        .Field("idleSprite", &B::idleSprite, "VororEngine.Sprite")
        .Field("pressedSprite", &B::pressedSprite, "VororEngine.Sprite")
        .Field("idleColor", &B::idleColor, "VororEngine.Color")
        .Field("pressedColor", &B::pressedColor, "VororEngine.Color")
        .Field("size", &B::size, "VororEngine.Vector2")
        .Field("pressed", &B::pressed, ScriptRuntime::kFieldPrivate)
        .Method<&B::SetIdleSprite>("SetIdleSprite", {"sprite"})
        .Method<&B::SetPressedSprite>("SetPressedSprite", {"sprite"})
        .Method<&B::SetIdleColor>("SetIdleColor", {"color"})
        .Method<&B::SetPressedColor>("SetPressedColor", {"color"})
        .Method<&B::SetSize>("SetSize", {"value"})
        .Method<&B::Press>("Press")
        .Method<&B::Release>("Release")
        .Method<&B::Shown>("Shown");
    using S = TouchStick;
    m.DefineClass<S>(ns, "TouchStick")
        .Parent<C>()
        .Field("ringIdleSprite", &S::ringIdleSprite, "VororEngine.Sprite")
        .Field("ringPressedSprite", &S::ringPressedSprite, "VororEngine.Sprite")
        .Field("knobIdleSprite", &S::knobIdleSprite, "VororEngine.Sprite")
        .Field("knobPressedSprite", &S::knobPressedSprite, "VororEngine.Sprite")
        .Field("directionSprites", &S::directionSprites, "VororEngine.Sprite[]")
        .Field("ringIdleColor", &S::ringIdleColor, "VororEngine.Color")
        .Field("ringPressedColor", &S::ringPressedColor, "VororEngine.Color")
        .Field("knobIdleColor", &S::knobIdleColor, "VororEngine.Color")
        .Field("knobPressedColor", &S::knobPressedColor, "VororEngine.Color")
        .Field("ringSize", &S::ringSize, "VororEngine.Vector2")
        .Field("knobSize", &S::knobSize, "VororEngine.Vector2")
        .Field("angleSnapping", &S::angleSnapping)
        .Field("value", &S::value, "VororEngine.Vector2", ScriptRuntime::kFieldPrivate)
        .Field("held", &S::held, ScriptRuntime::kFieldPrivate)
        .Field("shownRing", &S::shownRing, "VororEngine.Sprite", ScriptRuntime::kFieldPrivate)
        .Method<&S::SetAngleSnapping>("SetAngleSnapping", {"snapping"})
        .Method<&S::SetRingSprites>("SetRingSprites", {"idle", "pressed"})
        .Method<&S::SetKnobSprites>("SetKnobSprites", {"idle", "pressed"})
        .Method<&S::SetDirectionSprite>("SetDirectionSprite", {"index", "sprite"})
        .Method<&S::DirectionSprite>("DirectionSprite", {"index"})
        .Method<&S::SetColors>("SetColors", {"idle", "pressed"})
        .Method<&S::SetRingSize>("SetRingSize", {"value"})
        .Method<&S::SetKnobSize>("SetKnobSize", {"value"})
        .Method<&S::Hold>("Hold", {"delta"})
        .Method<&S::Release>("Release")
        .Method<&S::OnEnable>("OnEnable")
        .Method<&S::OnDisable>("OnDisable");
    using M = TouchManager;
    m.DefineClass<M>(ns, "TouchManager")
        .Parent<VororEngine::ScriptBehaviour>()
        .StaticField("s_Instance", &M::s_Instance, ScriptRuntime::kFieldPrivate)
        .Field("touchControls", &M::touchControls, ScriptRuntime::kFieldPrivate)
        .Method<&M::get_Instance>("get_Instance")
        .Method<&M::get_TouchControlsFlag>("get_TouchControlsFlag")
        .Method<&M::set_TouchControlsFlag>("set_TouchControlsFlag", {"value"})
        .Method<&M::Awake>("Awake")
        .Method<&M::OnDestroy>("OnDestroy");
}
} // namespace InputKit
