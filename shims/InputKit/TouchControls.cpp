/*
 * Turns raw touches into button presses and a stick reading, and draws the on-screen controls that
 * take them. Enabled controls sit in one shared list, which TouchManager::Update walks: it matches
 * fingers to controls, lets go of controls whose finger is gone, then draws each one. Hit tests
 * use the centre and radius stored by the last Draw, so a changed layout is touchable only after
 * the next draw. Buttons report through TouchDevice() and sticks through TouchStickState(), and a
 * control that leaves the list must have let go first. DefineTouchControls registers the classes
 * with the script runtime.
 */
#include "shims/InputKit/TouchControls.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineInput.h"
#include "scripts/engine/EngineObjects.h"
#include "scripts/engine/EngineSprites.h"
#include "scripts/ui/widgets/UIImage.h"
#include "shims/InputKit/Devices.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace InputKit
{
using VororEngine::Color;
using VororEngine::Sprite;
using V2 = VororEngine::Vector2;

namespace
{
// Indexed by sector, clockwise from up. Diagonals have both axes at full value instead of unit
// length, so up-right is (1, 1).
constexpr V2 kSectorValues[kDirectionCount] = {{0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}};

constexpr int32_t kPhaseEnded = 3, kPhaseCancelled = 4, kIndirectTouch = 1;

ScriptRuntime::Class* SpriteClass()
{
    return ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "Sprite");
}

// The enabled controls of the scene, in the order they came: main thread only.
struct Enabled
{
    TouchControl* control;
    // Tells which type the base pointer really points to. The static_casts in LetGo and Update
    // rest on it, so each OnEnable must pass the right value to Join.
    bool stick;
};
// The list holds plain pointers and owns nothing; a control stays in it from OnEnable until
// OnDisable.
std::vector<Enabled>& Controls()
{
    static std::vector<Enabled> controls;
    return controls;
}

// Frees the finger and releases by real type, because TouchControl declares no Release of its own.
// The list itself is left unchanged, so Update can call this while walking it.
void LetGo(const Enabled& e)
{
    e.control->finger = -1;
    if (e.stick)
        static_cast<TouchStick*>(e.control)->Release();
    else
        static_cast<TouchButton*>(e.control)->Release();
}

bool Alive(const ScriptRuntime::Object* o) { return VororEngine::ObjectIsAlive(o); }

// An image at a screen point with a side, shown or not, with its sprite and
// colour; only what changed is set, so the canvas rebuilds only then. The
// images sit in a canvas drawn in screen pixels, anchored at its bottom left.
void DrawImage(VororEngine::UI::Image* image, bool shown, V2 at, float side, Sprite* sprite, Color tint)
{
    if (!Alive(image)) return;
    // A null sprite hides the image, whatever the caller asked for.
    shown = shown && sprite;
    if (image->get_enabled() != shown) image->set_enabled(shown);
    // A hidden image keeps its old sprite, tint and place; they catch up on the first call that
    // shows it again.
    if (!shown) return;
    if (image->get_sprite() != sprite) image->set_sprite(sprite);
    image->set_tint(tint);
    VororEngine::RectTransform* rt = image->get_cachedRectTransform();
    if (!rt) return;
    if (!(rt->get_anchoredPosition() == at)) rt->set_anchoredPosition(at);
    if (!(rt->get_sizeDelta() == V2{side, side})) rt->set_sizeDelta(V2{side, side});
}
} // namespace

int SnapSector(V2 v)
{
    // atan2(0, 0) gives 0, which would read as sector 0, up, so the centre needs its own answer.
    if (v.x == 0 && v.y == 0) return -1;
    // Clockwise from up: atan2 of (x, y) rather than (y, x).
    double degrees = std::atan2(double(v.x), double(v.y)) * 180.0 / 3.14159265358979323846;
    // atan2 gives -180 to 180, with the left half negative; this moves it to 0 to 360, so left is
    // 270 instead of -90.
    if (degrees < 0) degrees += 360.0;
    // Adding half a sector centres each sector on its direction: right is 90 degrees, (90 + 22.5)
    // / 45 = 2.5, sector 2. The modulo joins the two halves of up: 350 degrees gives 8.28, floored
    // to 8, which wraps to 0.
    return int(std::floor((degrees + 22.5) / 45.0)) % kDirectionCount;
}

V2 SectorValue(int sector) { return sector < 0 ? V2{0, 0} : kSectorValues[sector % kDirectionCount]; }

// The setters go through this, so equal values leave layoutDirty alone. Sprites are compared by
// pointer, not by content.
template <class V> void TouchControl::Change(V& field, const V& value)
{
    if (field == value) return;
    field = value;
    layoutDirty = true;
}

void TouchControl::SetAnchor(int32_t value) { Change(anchor, value); }

// Both Draw methods call this every time, whether or not the layout is dirty. Example: on 1920 x
// 1080, anchored bottom right with a non-pixel offset of (-0.1, 0.2), the corner is (1920, 0), the
// shift (-192, 216) and the centre (1728, 216).
void TouchControl::PlaceOn(int32_t width, int32_t height, float side)
{
    const float w = float(width), h = float(height);
    // Any anchor other than bottom right counts as bottom left.
    const V2 corner{anchor == kAnchorBottomRight ? w : 0.f, 0.f};
    const V2 shift = offsetUnit == kOffsetPixels ? offset : V2{offset.x * w, offset.y * h};
    centre = V2{corner.x + shift.x, corner.y + shift.y};
    radius = side / 2;
    layoutDirty = false;
}

bool TouchControl::Reaches(V2 point) const
{
    // A touchScale of zero or less counts as 1. With a radius of 50 and a scale of 1.5 the reach
    // is 75 pixels.
    const float dx = point.x - centre.x, dy = point.y - centre.y, reach = radius * (touchScale > 0 ? touchScale : 1.f);
    // A control with no size can't be taken, not even by a finger exactly on its centre. Comparing
    // squares avoids a square root.
    return reach > 0 && dx * dx + dy * dy <= reach * reach;
}

void TouchControl::Join(bool stick)
{
    // Forgets any finger held before, so a control always joins free.
    finger = -1;
    std::vector<Enabled>& all = Controls();
    // A control already listed isn't added again; a second entry would be drawn twice and could be
    // matched twice.
    if (std::none_of(all.begin(), all.end(), [&](const Enabled& e) { return e.control == this; })) all.push_back({this, stick});
}

// Only forgets the finger and the list entry. It doesn't call Release, so OnDisable has to do that
// before; Update can no longer reach the control afterwards. Leaving twice does nothing more.
void TouchControl::Leave()
{
    finger = -1;
    std::vector<Enabled>& all = Controls();
    all.erase(std::remove_if(all.begin(), all.end(), [&](const Enabled& e) { return e.control == this; }), all.end());
}
void TouchControl::SetOffsetUnit(int32_t value) { Change(offsetUnit, value); }
void TouchControl::SetOffset(V2 value) { Change(offset, value); }

void TouchButton::SetIdleSprite(Sprite* s) { Change(idleSprite, s); }
void TouchButton::SetPressedSprite(Sprite* s) { Change(pressedSprite, s); }
void TouchButton::SetIdleColor(Color c) { Change(idleColor, c); }
void TouchButton::SetPressedColor(Color c) { Change(pressedColor, c); }
void TouchButton::SetSize(V2 value) { Change(size, value); }

// Leaves `finger` alone: Update sets it just before calling this, and LetGo clears it before
// calling Release.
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

void TouchButton::OnDisable()
{
    // An idle button writes nothing here, so disabling it can't zero a device control that another
    // button of the same type is holding down.
    if (pressed) Release();
    Leave();
}

void TouchButton::Draw(bool visible, int32_t width, int32_t height)
{
    // Only size.x counts, as the image is square. A size of 4 with a sizeUnit of 0.05 on a screen
    // 1080 high gives a side of 216 pixels.
    const float side = size.x * sizeUnit * float(height);
    // Must come before DrawImage, which reads the centre set here. It runs for hidden buttons too,
    // so their place stays current.
    PlaceOn(width, height, side);
    DrawImage(image, visible, centre, side, Shown(), pressed ? pressedColor : idleColor);
}

void TouchStick::SetAngleSnapping(int32_t snapping) { Change(angleSnapping, snapping); }

void TouchStick::SetRingSprites(Sprite* idle, Sprite* pressed)
{
    Change(ringIdleSprite, idle);
    Change(ringPressedSprite, pressed);
    // While the stick is held, the ring sprite chosen by the last Hold stays until the next Hold
    // or Release.
    if (!held) shownRing = ringIdleSprite;
}

void TouchStick::SetKnobSprites(Sprite* idle, Sprite* pressed)
{
    Change(knobIdleSprite, idle);
    Change(knobPressedSprite, pressed);
}

// A missing array, or one of the wrong length, is replaced by a new one, which drops whatever it
// held. Change then writes straight into the array slot and marks the layout dirty if the sprite
// differs.
void TouchStick::SetDirectionSprite(int32_t index, Sprite* s)
{
    // A scene's stored array comes empty.
    if (!directionSprites || ScriptRuntime::GetArrayLength(directionSprites) != kDirectionCount)
        directionSprites = ScriptRuntime::NewArray(SpriteClass(), kDirectionCount);
    Change(ScriptRuntime::ArrayAt<Sprite*>(directionSprites, index), s);
}

Sprite* TouchStick::DirectionSprite(int32_t index)
{
    // The array checks the index; an unfilled stick has no direction sprites yet.
    return directionSprites && ScriptRuntime::GetArrayLength(directionSprites) == kDirectionCount ? ScriptRuntime::ArrayAt<Sprite*>(directionSprites, index) : nullptr;
}

// Ring and knob share one idle and one pressed colour here, though each has its own fields.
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
        // Snapping drops the length of the push: delta (0.3, 0.05) is about 80.5 degrees, sector
        // 2, so the value becomes the full (1, 0). A zero delta gives sector -1 and the value (0,
        // 0).
        const int sector = SnapSector(delta);
        value = SectorValue(sector);
        Sprite* direction = sector >= 0 ? DirectionSprite(sector) : nullptr;
        // The plain pressed ring stands in at the centre and for a direction without a sprite.
        shownRing = direction ? direction : ringPressedSprite;
    }
    else
    {
        const float length = std::sqrt(delta.x * delta.x + delta.y * delta.y);
        // Past the ring's edge only the direction is kept: (1.2, 1.6) has length 2 and becomes
        // (0.6, 0.8). Shorter pushes pass unchanged.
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

void TouchStick::Steer(V2 point)
{
    V2 delta{0, 0};
    // Turns pixels into ring radii: centre (200, 200), radius 100 and a finger at (260, 120) give
    // (0.6, -0.8). A zero radius leaves the delta at zero and avoids the division.
    if (radius > 0) delta = V2{(point.x - centre.x) / radius, (point.y - centre.y) / radius};
    // Inside the dead zone the stick is still held and its reading active, only centred. Outside
    // it the delta isn't rescaled, so an analog value starts at about the dead zone's size, not at
    // zero.
    if (delta.x * delta.x + delta.y * delta.y < deadZone * deadZone) delta = V2{0, 0};
    Hold(delta);
}

void TouchStick::Draw(bool visible, int32_t width, int32_t height)
{
    const float ringSide = ringSize.x * sizeUnit * float(height), knobSide = knobSize.x * sizeUnit * float(height);
    // The ring's side, not the knob's, sets the radius used for both reach and steering.
    PlaceOn(width, height, ringSide);
    DrawImage(ringImage, visible, centre, ringSide, held ? shownRing : ringIdleSprite, held ? ringPressedColor : ringIdleColor);
    // The knob follows the finger inside the ring.
    const float travel = std::max(0.f, (ringSide - knobSide) / 2);
    const V2 knobAt{centre.x + value.x * travel, centre.y + value.y * travel};
    DrawImage(knobImage, visible, knobAt, knobSide, held ? knobPressedSprite : knobIdleSprite, held ? knobPressedColor : knobIdleColor);
}

void TouchStick::OnEnable()
{
    Join(true);
    TouchStickState().exists = true;
}

void TouchStick::OnDisable()
{
    // Runs even when the stick isn't held, so the shared reading is inactive and zero before
    // `exists` is cleared.
    Release();
    Leave();
    TouchStickState().exists = false;
}

TouchManager* TouchManager::s_Instance = nullptr;

void TouchManager::Update()
{
    const int32_t count = EngineCall::Input_get_touchCount();
    // Comes before `live` is worked out, so the touch that switches the controls on can also take
    // one in this same update. showOnTouch stays set.
    if (!touchControls && showOnTouch && !suspended && count > 0) touchControls = true;
    const bool live = touchControls && !suspended;
    std::vector<Enabled>& all = Controls();
    // Fingers seen in this update that still hold a control; the sweep after the loop lets go of
    // every other held control.
    std::vector<int32_t> down;
    // When the controls are off no touch is read, `down` stays empty and the sweep releases
    // everything held.
    for (int32_t i = 0; live && i < count; ++i)
    {
        const VororEngine::Touch t = VororEngine::Input::GetTouch(i);
        if (t.m_Type == kIndirectTouch) continue;
        const bool over = t.m_Phase == kPhaseEnded || t.m_Phase == kPhaseCancelled;
        auto held = std::find_if(all.begin(), all.end(), [&](const Enabled& e) { return e.control->finger == t.m_FingerId; });
        // Points into the shared list, so nothing in this loop may add or remove controls while it
        // is in use.
        const Enabled* taken = held != all.end() ? &*held : nullptr;
        // The phase needn't be a beginning one: a finger that slides onto a free control takes it
        // too.
        if (!taken && !over)
        {
            // A free finger takes the nearest free control it reaches.
            float best = 0;
            for (const Enabled& e : all)
            {
                const float dx = t.m_Position.x - e.control->centre.x, dy = t.m_Position.y - e.control->centre.y, d = dx * dx + dy * dy;
                // `best` counts only once something is taken. Distance is in squared pixels and
                // ignores the control's size; on a tie the earlier control in the list wins.
                if (e.control->finger < 0 && e.control->Reaches(t.m_Position) && (!taken || d < best)) taken = &e, best = d;
            }
            if (taken)
            {
                taken->control->finger = t.m_FingerId;
                // A stick needs no press: the Steer call below holds it in this same pass.
                if (!taken->stick) static_cast<TouchButton*>(taken->control)->Press();
            }
        }
        if (!taken) continue;
        if (over)
        {
            LetGo(*taken);
            continue;
        }
        // Ownership goes by finger id, so a held stick keeps steering after the finger leaves its
        // reach.
        if (taken->stick) static_cast<TouchStick*>(taken->control)->Steer(t.m_Position);
        down.push_back(t.m_FingerId);
    }
    // A finger gone without its end (the controls switched off, a lost touch) lets go too.
    for (const Enabled& e : all)
        if (e.control->finger >= 0 && std::find(down.begin(), down.end(), e.control->finger) == down.end()) LetGo(e);
    const int32_t width = EngineCall::Screen_get_width(), height = EngineCall::Screen_get_height();
    // Comes last so that the images show this update's presses. Controls that aren't live are
    // still drawn with visible false, which is what hides their images.
    for (const Enabled& e : all)
    {
        if (e.stick)
            static_cast<TouchStick*>(e.control)->Draw(live, width, height);
        else
            static_cast<TouchButton*>(e.control)->Draw(live, width, height);
    }
}

void TouchManager::OnDestroy()
{
    // If a newer manager's Awake has already taken the instance, the old one's end must not clear
    // it.
    if (s_Instance == this) s_Instance = nullptr;
}

void DefineTouchControls(ScriptRuntime::ModuleBuilder& m, const char* ns)
{
    using C = TouchControl;
    // Struct and object fields also name their script type; plain numbers and flags go without.
    // The base comes first, as the button and the stick both name it as their parent.
    m.DefineClass<C>(ns, "TouchControl")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("anchor", &C::anchor)
        .Field("offsetUnit", &C::offsetUnit)
        .Field("offset", &C::offset, "VororEngine.Vector2")
        .Field("layoutDirty", &C::layoutDirty, ScriptRuntime::kFieldPrivate)
        .Field("sizeUnit", &C::sizeUnit)
        .Field("touchScale", &C::touchScale)
        .Field("finger", &C::finger, ScriptRuntime::kFieldPrivate)
        .Field("centre", &C::centre, "VororEngine.Vector2", ScriptRuntime::kFieldPrivate)
        .Field("radius", &C::radius, ScriptRuntime::kFieldPrivate)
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
        .Field("image", &B::image, "VororEngine.UI.Image")
        .Method<&B::SetIdleSprite>("SetIdleSprite", {"sprite"})
        .Method<&B::SetPressedSprite>("SetPressedSprite", {"sprite"})
        .Method<&B::SetIdleColor>("SetIdleColor", {"color"})
        .Method<&B::SetPressedColor>("SetPressedColor", {"color"})
        .Method<&B::SetSize>("SetSize", {"value"})
        .Method<&B::Press>("Press")
        .Method<&B::Release>("Release")
        .Method<&B::Shown>("Shown")
        .Method<&B::OnEnable>("OnEnable")
        .Method<&B::OnDisable>("OnDisable");
    using S = TouchStick;
    // Steer and Draw aren't registered: TouchManager::Update calls them directly from C++.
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
        .Field("ringImage", &S::ringImage, "VororEngine.UI.Image")
        .Field("knobImage", &S::knobImage, "VororEngine.UI.Image")
        .Field("deadZone", &S::deadZone)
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
        .Field("showOnTouch", &M::showOnTouch, ScriptRuntime::kFieldPrivate)
        .Field("suspended", &M::suspended, ScriptRuntime::kFieldPrivate)
        .Method<&M::get_Instance>("get_Instance")
        .Method<&M::get_TouchControlsFlag>("get_TouchControlsFlag")
        .Method<&M::set_TouchControlsFlag>("set_TouchControlsFlag", {"value"})
        .Method<&M::ShowOnNextTouch>("ShowOnNextTouch")
        .Method<&M::set_ShowOnTouch>("set_ShowOnTouch", {"value"})
        .Method<&M::set_Suspended>("set_Suspended", {"value"})
        .Method<&M::Awake>("Awake")
        .Method<&M::Update>("Update")
        .Method<&M::OnDestroy>("OnDestroy");
}
} // namespace InputKit
