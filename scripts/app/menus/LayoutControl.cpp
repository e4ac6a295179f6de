/*
 * Runs the touch layout editor's controls: each can be dragged, resized, mirrored to the other
 * side and saved. Mouse messages change the transform, while scaleIndex picks the size from which
 * radius and the minX to maxY limits follow. RecalculateBounds therefore has to run after a change
 * of size or side, and Update holds the control inside those limits each frame. Collision messages
 * report overlap to the editor through its overlapping flag. The badge trails its owner in its own
 * Update, and DefineLayoutControl registers both classes with the script runtime.
 */
#include "scripts/app/menus/LayoutControl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/Localization.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/menus/ControlsLayout.h"
#include "scripts/app/menus/GameScreenDisplay.h"
#include "scripts/app/menus/TouchControlsOverlay.h"
#include "scripts/engine/EngineCameraCanvas.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineInput.h"
#include "scripts/engine/EngineObjects.h"
#include "scripts/engine/EnginePhysicsResults.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "shims/ScriptRuntime/ScriptDateTime.h"

namespace Kavrim
{
namespace
{
using ScriptRuntime::String;
using VororEngine::Vector2;
using VororEngine::Vector3;

// The four sizes a tap steps through; entry 0 is the normal size.
constexpr float kLayoutScales[kLayoutScaleCount] = {1.0f, 1.25f, 1.5f, 0.75f};
// A control keeps to the lower 60 % of the screen, and by default to its own side's 45 %.
constexpr float kRegionWidth = 0.45f, kRegionHeight = 0.6f;
// Two controls may overlap a little: they count as overlapping only once their centres are nearer
// than 85 % of the summed radii, so with radii of 1 and 1 that is below 1.7.
constexpr float kOverlapShare = 0.85f;

int64_t UtcTicks() { return ScriptRuntime::DateTime::get_UtcNow().Ticks(); }
// One source serves all controls. It is never null, since SetTickSource puts the UTC clock back
// when given null, so the press code calls it unchecked.
LayoutControl::TickSource s_Ticks = &UtcTicks;

// Save and RestoreScaleIndex both build their keys here, so the size is read back under the very
// key it was written to.
std::string Key(LayoutControl* c, const char* suffix) { return ScriptRuntime::StringToUtf8(c->controlName) + suffix; }

// Throws the script null reference when there is no main camera, so callers use the result
// unchecked.
VororEngine::Camera* MainCamera()
{
    VororEngine::Camera* camera = VororEngine::Camera::get_main();
    if (!camera) ScriptRuntime::ThrowNullReference();
    return camera;
}

// A null component and a component without a transform both end in the same script exception,
// which is why callers pass pointers here without testing them.
VororEngine::Transform* TransformOf(VororEngine::Component* c)
{
    VororEngine::Transform* t = c ? c->get_transform() : nullptr;
    if (!t) ScriptRuntime::ThrowNullReference();
    return t;
}
} // namespace

void LayoutControl::SetTickSource(TickSource source) { s_Ticks = source ? source : &UtcTicks; }

// Sets the defaults and copies the size table into a script array, since the scales field is
// exposed to the script runtime. The extents given here last only until the first
// RecalculateBounds.
void LayoutControl::Constructor()
{
    dragEnabled = true;
    extentA = 0.9f;
    extentB = 8.9f;
    inspectorA = -4.99f;
    inspectorB = 0.98f;
    inspectorValue = 0.1f;
    feedbackArmed = true;
    regionWidth = kRegionWidth;
    scales = ScriptRuntime::NewArray(ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("mscorlib.dll"), "System", "Single"), kLayoutScaleCount);
    for (int i = 0; i < kLayoutScaleCount; ++i) ScriptRuntime::ArrayAt<float>(scales, i) = kLayoutScales[i];
}

// The size is not kept as a number: it is looked up through scaleIndex, which must stay within 0
// to 3.
float LayoutControl::GetScale() { return ScriptRuntime::ArrayAt<float>(scales, scaleIndex); }

// Turns the allowed screen region into world limits for the control's centre, drawn in by the
// radius so that its edge stays inside too. With a left edge at x = -8, a region edge at -0.8 and
// a radius of 1, the left side allows -7 to -1.8 and the right side 1.8 to 7.
void LayoutControl::RecalculateBounds()
{
    // The radius comes first because the limits below are inset by it.
    radius = baseRadius * GetScale();
    VororEngine::Camera* camera = MainCamera();
    const Vector3 bl = camera->ScreenToWorldPoint(Vector3{0, 0, 0});
    const Vector3 tr = camera->ScreenToWorldPoint(
        Vector3{regionWidth * float(EngineCall::Screen_get_width()), kRegionHeight * float(EngineCall::Screen_get_height()), 0});
    if (rightSide == 0)
    {
        minX = bl.x + radius;
        maxX = tr.x - radius;
    }
    else
    {
        // The mirror image of the left range about x = 0.
        minX = radius - tr.x;
        maxX = -bl.x - radius;
    }
    // The extents are the region's inner and outer edge without the radius inset, with the sign
    // turned for the right side.
    extentA = rightSide == 0 ? tr.x : -tr.x;
    extentB = rightSide == 0 ? bl.x : -bl.x;
    maxY = tr.y - radius;
    minY = bl.y + radius;
}

// Compares floats exactly, which works because Save stores a value taken from this same table. A
// missing key reads as 1, which is entry 0. If nothing matches, scaleIndex keeps its present
// value.
void LayoutControl::RestoreScaleIndex()
{
    const float stored = EngineCall::PlayerPrefs_GetFloat(ScriptRuntime::NewString(Key(this, kTouchScaleSuffix)), 1.0f);
    for (int i = 0; i < kLayoutScaleCount; ++i)
        if (ScriptRuntime::ArrayAt<float>(scales, i) == stored)
        {
            scaleIndex = i;
            break;
        }
}

// Brings back only the index. The transform takes on the size when ApplyScale runs, for example
// through SetBadge, while Start works out radius and limits from the restored index.
void LayoutControl::OnEnable()
{
    RestoreScaleIndex();
    if (!badge) return;
    if (badge->label) badge->label->set_enabled(true);
    if (badge->icon) badge->icon->set_enabled(true);
}

void LayoutControl::OnDisable()
{
    // At shutdown the badge's parts may go first.
    if (!Alive(badge)) return;
    if (Alive(badge->label)) badge->label->set_enabled(false);
    if (Alive(badge->icon)) badge->icon->set_enabled(false);
}

// Pulls the control back inside its limits each frame, whatever moved it, for instance after
// growing at an edge: at x = -7 with a new minX of -6.75 it shifts to -6.75. The local z is held
// at 0.
void LayoutControl::Update()
{
    VororEngine::Transform* t = TransformOf(this);
    const Vector3 at = t->get_localPosition();
    t->set_localPosition(Vector3{std::clamp(at.x, minX, maxX), std::clamp(at.y, minY, maxY), 0});
}

Vector3 LayoutControl::PointerWorld()
{
    Vector3 screen{};
    EngineCall::Input_INTERNAL_get_mousePosition(&screen);
    return MainCamera()->ScreenToWorldPoint(screen);
}

// A second press before the release is ignored, so pressTicks keeps the time of the first one.
void LayoutControl::OnMouseDown()
{
    if (pressed) return;
    pressTicks = s_Ticks();
    // Both points start equal, so the first drag message moves the control only by what the
    // pointer has travelled since the press.
    pointer = lastPointer = PointerWorld();
    pressed = true;
    // One vibration per press: the flag is cleared here and set again by OnMouseUp.
    if (feedbackArmed)
    {
        HapticFeedback::Tap(this);
        feedbackArmed = false;
    }
}

// Moves the control by the pointer's step since the last message instead of centring it on the
// pointer, so the spot that was grabbed stays under the finger. dragEnabled blocks only this; a
// tap still changes the size.
void LayoutControl::OnMouseDrag()
{
    if (!dragEnabled) return;
    pointer = PointerWorld();
    VororEngine::Transform* t = TransformOf(this);
    const Vector3 at = t->get_position();
    clampedX = std::clamp(at.x + pointer.x - lastPointer.x, minX, maxX);
    clampedY = std::clamp(at.y + pointer.y - lastPointer.y, minY, maxY);
    t->set_position(Vector3{clampedX, clampedY, at.z});
    // Stored even when the limits held the control back. A pointer that ran 2 units past the edge
    // and then returns by 0.5 moves the control 0.5 inwards at once.
    lastPointer = pointer;
}

void LayoutControl::OnMouseUp()
{
    // Only the time since the press decides, not the distance moved: 1,499,999 ticks still step
    // the size, 1,500,000 do not.
    if (s_Ticks() - pressTicks <= kTapTicks) NextScale();
    pressed = false;
    feedbackArmed = true;
}

void LayoutControl::NextScale()
{
    // The remainder wraps the last entry to the first, so taps go 1, 1.25, 1.5, 0.75 and back to
    // 1.
    scaleIndex = (scaleIndex + 1) % kLayoutScaleCount;
    ApplyScale(GetScale());
}

// Sizes the transform and the badge by s; a negative s stands for the current size. The index is
// not changed here, and the radius and limits follow GetScale, not s, so scaleIndex has to be set
// beforehand. At index 1 a base scale of (2, 2) gives (2.5, 2.5, 1).
void LayoutControl::ApplyScale(float s)
{
    if (s < 0) s = GetScale();
    // The normal size is the scene's own scale exactly, not a product of it.
    TransformOf(this)->set_localScale(scaleIndex == 0 ? baseScale : Vector3{s * baseScale.x, s * baseScale.y, 1});
    if (badge) badge->SetScale(s);
    // A larger radius narrows the limits, so they are renewed with each size; the next Update then
    // moves the control in if needed.
    RecalculateBounds();
}

Vector3 LayoutControl::GetScaledSize()
{
    const float s = GetScale();
    return Vector3{s * baseScale.x, s * baseScale.y, 1};
}

// Ties the two together: the badge gets this object to follow, and ApplyScale gives it its text
// and offset at once. Null throws.
void LayoutControl::SetBadge(LayoutScaleBadge* b)
{
    badge = b;
    if (!b) ScriptRuntime::ThrowNullReference();
    b->owner = get_gameObject();
    ApplyScale(GetScale());
}

// Updates the badge's text and offset alone, leaving the control's transform and limits untouched.
// It needs a badge and throws without one.
void LayoutControl::RefreshBadge()
{
    if (!badge) ScriptRuntime::ThrowNullReference();
    badge->SetScale(GetScale());
}

void LayoutControl::ResetToHome()
{
    // Flip has to come before the home position is set, because it mirrors whatever position the
    // control has at that moment.
    if (rightSide != homeRightSide) Flip();
    VororEngine::Transform* t = TransformOf(this);
    t->set_localPosition(homePosition);
    t->set_localScale(baseScale);
    scaleIndex = 0;
}

// Mirrors the world position about x = 0, so a control at -5 lands at 5 with the same height.
void LayoutControl::Flip()
{
    VororEngine::Transform* t = TransformOf(this);
    const Vector3 at = t->get_position();
    t->set_position(Vector3{-at.x, at.y, at.z});
    // Only 0 and 1 are swapped; another value stays as it is, though the code elsewhere treats
    // every nonzero side as the right.
    if (rightSide == 0 || rightSide == 1) rightSide = 1 - rightSide;
    // Without new limits the next Update would pull the control back to the side it came from.
    RecalculateBounds();
}

// Gives x as a share of the width measured from the control's own side, and y from the bottom. On
// a screen 2000 wide, a left control at 300 and a right one at 1700 both give 0.15, so mirrored
// controls store the same x.
Vector2 LayoutControl::GetNormalizedScreenPosition()
{
    const Vector3 p = MainCamera()->WorldToScreenPoint(TransformOf(this)->get_position());
    const float width = float(EngineCall::Screen_get_width()), height = float(EngineCall::Screen_get_height());
    return Vector2{rightSide != 0 ? (width - p.x) / width : p.x / width, p.y / height};
}

// Positions are stored as shares of the screen, so they don't depend on its resolution. The size
// is stored as its value, such as 1.25, not as its index, and RestoreScaleIndex searches for that
// value.
void LayoutControl::Save()
{
    const Vector2 at = GetNormalizedScreenPosition();
    VororEngine::PlayerPrefs::SetFloat(ScriptRuntime::NewString(Key(this, kTouchXSuffix)), at.x);
    VororEngine::PlayerPrefs::SetFloat(ScriptRuntime::NewString(Key(this, kTouchYSuffix)), at.y);
    VororEngine::PlayerPrefs::SetFloat(ScriptRuntime::NewString(Key(this, kTouchScaleSuffix)), GetScale());
    VororEngine::PlayerPrefs::SetString(ScriptRuntime::NewString(Key(this, kTouchSideSuffix)), ScriptRuntime::NewString(rightSide != 0 ? kTouchRightSide : kTouchLeftSide));
}

bool LayoutControl::IsOverlappingControl(LayoutControl* other)
{
    // The first control touched gives the radius once; later touches reuse it whoever they involve.
    if (otherRadius == 0) otherRadius = other ? other->radius : 0;
    // The distance counts z as well, so controls at different depths are further apart than they
    // look. A null other throws here.
    const Vector3 a = TransformOf(this)->get_position();
    const Vector3 b = TransformOf(other)->get_position();
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz) < (radius + otherRadius) * kOverlapShare;
}

// Finds the other object's LayoutControl by class; an object that has none ends in the exception
// of IsOverlappingControl.
bool LayoutControl::IsOverlapping(VororEngine::Collision2D* collision)
{
    if (!collision) ScriptRuntime::ThrowNullReference();
    VororEngine::GameObject* other = collision->get_gameObject();
    if (!other) ScriptRuntime::ThrowNullReference();
    auto* control = static_cast<LayoutControl*>(other->GetComponent(VororEngine::TypeOf(AppClassNamed("LayoutControl"))));
    return IsOverlappingControl(control);
}

// Serves both the enter and the stay message, so the editor's flag is worked out again while the
// contact lasts and can turn false before the two part. Objects without the control tag are
// ignored.
void LayoutControl::Touching(VororEngine::Collision2D* collision)
{
    if (!collision) ScriptRuntime::ThrowNullReference();
    VororEngine::GameObject* other = collision->get_gameObject();
    if (!other || ScriptRuntime::StringToUtf8(other->get_tag()) != kLayoutControlTag) return;
    if (!editor) ScriptRuntime::ThrowNullReference();
    editor->overlapping = IsOverlapping(collision);
}

void LayoutControl::OnCollisionExit2D(VororEngine::Collision2D*)
{
    if (!editor) ScriptRuntime::ThrowNullReference();
    editor->overlapping = false;
}

// Follows the owner by copying its world position; once the owner is gone the badge stays where it
// is.
void LayoutScaleBadge::Update()
{
    if (!VororEngine::ObjectIsAlive(owner)) return;
    VororEngine::Transform* own = TransformOf(this);
    const Vector3 at = static_cast<VororEngine::Transform*>(EngineCall::GameObject_get_transform(owner))->get_position();
    own->set_position(at);
    // The label and icon lie on the control's side towards the screen's middle (the camera's
    // axis), so that a control at either edge keeps them on the screen.
    VororEngine::Camera* camera = VororEngine::Camera::get_main();
    const float middle = camera ? static_cast<VororEngine::Component*>(camera)->get_transform()->get_position().x : 0;
    for (VororEngine::Component* part : {static_cast<VororEngine::Component*>(icon), static_cast<VororEngine::Component*>(label)})
    {
        if (!part) continue;
        VororEngine::Transform* t = TransformOf(part);
        Vector3 local = t->get_localPosition();
        // Only the sign of x changes, and the distance stays as SetScale set it. With the middle
        // at 0, a control at -6 has its parts on the right, one at 6 on the left.
        local.x = at.x < middle ? std::fabs(local.x) : -std::fabs(local.x);
        t->set_localPosition(local);
    }
}

// Moves the parts out in step with the size, so they clear a larger control. The icon may be
// missing, the label may not. The x set here is unmirrored until the next Update turns it to the
// proper side.
void LayoutScaleBadge::SetScale(float s)
{
    const Vector3 at{offset * s, offset * s, 0};
    if (icon) TransformOf(icon)->set_localPosition(at);
    if (!label) ScriptRuntime::ThrowNullReference();
    TransformOf(label)->set_localPosition(at);
    // An exact comparison is enough, since 1 comes straight from the size table. The other sizes
    // print through %g without trailing zeros, as 1.25, 1.5 and 0.75.
    if (s == 1.0f)
    {
        label->set_text(Localization::Get(ScriptRuntime::NewString(kNormalSizeKey)));
        return;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(s));
    label->set_text(ScriptRuntime::NewString(text));
}
} // namespace Kavrim

namespace Kavrim
{
// Makes the fields and methods known to the script runtime by name. RestoreScaleIndex,
// IsOverlappingControl and SetTickSource are not registered, so they are reached from C++ only.
// Each ParamType call belongs to the method named just before it.
void DefineLayoutControl(ScriptRuntime::ModuleBuilder& m)
{
    // The engine's message check matches its own collision record, which no
    // script class maps to; an object parameter is what it takes for it.
    constexpr const char* kCollisionMessageParameter = "System.Object";
    using L = LayoutControl;
    m.DefineClass<L>(kAppNamespace, "LayoutControl")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("dragEnabled", &L::dragEnabled)
        .Field("rightSide", &L::rightSide)
        .Field("homeRightSide", &L::homeRightSide)
        .Field("controlName", &L::controlName)
        .Field("extentA", &L::extentA, ScriptRuntime::kFieldPrivate)
        .Field("extentB", &L::extentB, ScriptRuntime::kFieldPrivate)
        .Field("inspectorA", &L::inspectorA)
        .Field("inspectorB", &L::inspectorB)
        .Field("baseRadius", &L::baseRadius)
        .Field("radius", &L::radius)
        .Field("inspectorValue", &L::inspectorValue)
        .Field("homePosition", &L::homePosition, "VororEngine.Vector3")
        .Field("baseScale", &L::baseScale, "VororEngine.Vector3")
        .Field("editor", &L::editor, "ControlsLayout")
        .Field("badge", &L::badge, "LayoutScaleBadge")
        .Field("maxY", &L::maxY)
        .Field("minY", &L::minY)
        .Field("minX", &L::minX)
        .Field("maxX", &L::maxX)
        .Field("lastPointer", &L::lastPointer, "VororEngine.Vector3", ScriptRuntime::kFieldPrivate)
        .Field("pointer", &L::pointer, "VororEngine.Vector3", ScriptRuntime::kFieldPrivate)
        .Field("clampedX", &L::clampedX, ScriptRuntime::kFieldPrivate)
        .Field("clampedY", &L::clampedY, ScriptRuntime::kFieldPrivate)
        .Field("otherRadius", &L::otherRadius, ScriptRuntime::kFieldPrivate)
        .Field("pressed", &L::pressed, ScriptRuntime::kFieldPrivate)
        .Field("pressTicks", &L::pressTicks, ScriptRuntime::kFieldPrivate)
        .Field("scales", &L::scales, "System.Single[]", ScriptRuntime::kFieldPrivate)
        .Field("scaleIndex", &L::scaleIndex, ScriptRuntime::kFieldPrivate)
        .Field("feedbackArmed", &L::feedbackArmed, ScriptRuntime::kFieldPrivate)
        .Field("regionWidth", &L::regionWidth)
        .Method<&L::Constructor>(".ctor")
        .Method<&L::Start>("Start")
        .Method<&L::OnEnable>("OnEnable")
        .Method<&L::OnDisable>("OnDisable")
        .Method<&L::Update>("Update")
        .Method<&L::OnMouseDown>("OnMouseDown")
        .Method<&L::OnMouseDrag>("OnMouseDrag")
        .Method<&L::OnMouseUp>("OnMouseUp")
        .Method<&L::OnCollisionEnter2D>("OnCollisionEnter2D", {"collision"})
        .ParamType(0, kCollisionMessageParameter)
        .Method<&L::OnCollisionStay2D>("OnCollisionStay2D", {"collision"})
        .ParamType(0, kCollisionMessageParameter)
        .Method<&L::OnCollisionExit2D>("OnCollisionExit2D", {"collision"})
        .ParamType(0, kCollisionMessageParameter)
        .Method<&L::SetHomePosition>("SetHomePosition", {"position"})
        .Method<&L::ResetToHome>("ResetToHome")
        .Method<&L::Flip>("Flip")
        .Method<&L::NextScale>("NextScale")
        .Method<&L::ApplyScale>("ApplyScale", {"s"})
        .Method<&L::GetScale>("GetScale")
        .Method<&L::GetScaledSize>("GetScaledSize")
        .Method<&L::SetBadge>("SetBadge", {"badge"})
        .Method<&L::RefreshBadge>("RefreshBadge")
        .Method<&L::GetNormalizedScreenPosition>("GetNormalizedScreenPosition")
        .Method<&L::Save>("Save")
        .Method<&L::IsOverlapping>("IsOverlapping", {"collision"})
        .Method<&L::RecalculateBounds>("RecalculateBounds");
    using B = LayoutScaleBadge;
    m.DefineClass<B>(kAppNamespace, "LayoutScaleBadge")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("owner", &B::owner, "VororEngine.GameObject")
        .Field("icon", &B::icon, "VororEngine.Behaviour")
        .Field("label", &B::label, "VororEngine.UI.Text")
        .Field("offset", &B::offset)
        .Method<&B::Update>("Update")
        .Method<&B::SetScale>("SetScale", {"s"});
}
} // namespace Kavrim
