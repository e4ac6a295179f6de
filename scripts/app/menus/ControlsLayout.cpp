/*
 * Places the pad's eight controls from stored preferences, changes them all together and writes
 * them back. Start runs once: it gives each control its home, restores the stored places, sides
 * and sizes, then sets opacity and skin. A horizontal place is kept as a fraction measured from
 * the control's own side, so one stored number serves both sides and every screen width. The later
 * operations reach the controls through Control and RendererAt, which throw when a reference is
 * missing. skinIndex and padMode carry the chosen style and pad until SaveLayout stores them.
 */
#include "scripts/app/menus/ControlsLayout.h"

#include <cstdio>
#include <string>

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/menus/LayoutControl.h"
#include "scripts/app/menus/TouchControlsOverlay.h"
#include "scripts/app/platform/VelmoraDebug.h"
#include "scripts/engine/EngineCameraCanvas.h"
#include "scripts/engine/EngineInput.h"
#include "scripts/engine/EngineObjects.h"
#include "scripts/engine/EngineSprites.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
using VororEngine::Vector2;
using VororEngine::Vector3;

// The preference key is the control's controlName plus a suffix, so a renamed control no longer
// finds its stored values.
std::string KeyOf(LayoutControl* c, const char* suffix) { return ScriptRuntime::StringToUtf8(c->controlName) + suffix; }

// Throws when there is no main camera, so callers use the result unchecked.
VororEngine::Camera* Camera()
{
    VororEngine::Camera* camera = VororEngine::Camera::get_main();
    if (!camera) ScriptRuntime::ThrowNullReference();
    return camera;
}

// The overlay skin's sprite each control shows: the d-pad ring, then each button's idle sprite.
int32_t OverlaySpriteOf(int control) { return control == 0 ? 0 : 9 + 2 * (control - 1); }
// The end is exclusive: controls 4, 5 and 6 are in the row, 7 (Start) is not.
bool InUpperRow(int control) { return control >= kLayoutUpperRowFirst && control < kLayoutUpperRowEnd; }
// The loops below use one index for controls, renderers and sprites, and SetOpacity skips Start by
// its index; a differing count or a moved Start stops the build here.
static_assert(kLayoutControls == kTouchControlCount && kTouchStartControl == kLayoutControls - 1, "the editor edits each control the pad stores");
} // namespace

bool StoredMirrored(LayoutControl* control)
{
    const char* fallback = control->homeRightSide == 0 ? kTouchLeftSide : kTouchRightSide;
    const std::string side = ScriptRuntime::StringToUtf8(EngineCall::PlayerPrefs_GetString(ScriptRuntime::NewString(KeyOf(control, kTouchSideSuffix)), ScriptRuntime::NewString(fallback)));
    // Anything but the left side's text reads as mirrored, an unknown value included.
    return side != kTouchLeftSide;
}

LayoutControl* ControlsLayout::Control(int i)
{
    // The index is not range-checked; callers stay within 0 to kLayoutControls - 1.
    LayoutControl* const all[kLayoutControls] = {control0, control1, control2, control3, control4, control5, control6, control7};
    if (!all[i]) ScriptRuntime::ThrowNullReference();
    return all[i];
}

VororEngine::Object* ControlsLayout::RendererAt(int i)
{
    if (!renderers) ScriptRuntime::ThrowNullReference();
    auto* r = ScriptRuntime::ArrayAt<VororEngine::Object*>(renderers, i);
    // Tests for a live object and not just for null, so a destroyed renderer throws here too.
    if (!VororEngine::ObjectIsAlive(r)) ScriptRuntime::ThrowNullReference();
    return r;
}

Vector2 ControlsLayout::Fraction(int i)
{
    if (!settings || !settings->fractions) ScriptRuntime::ThrowNullReference();
    return ScriptRuntime::ArrayAt<Vector2>(settings->fractions, i);
}

void ControlsLayout::Start()
{
    // A second run would put the stored layout back over whatever has been moved since.
    if (started) return;
    if (!VororEngine::ObjectIsAlive(settings))
        settings = static_cast<ControlsLayoutSettings*>(VororEngine::ObjectApi::FindObjectOfTypeGeneric(AppClassNamed("ControlsLayoutSettings")));
    const float width = float(EngineCall::Screen_get_width()), height = float(EngineCall::Screen_get_height());
    for (int i = 0; i < kLayoutControls; ++i)
    {
        // The default fraction counts from the home side: with f.x 0.2 on a screen 1000 wide, a
        // left control's home is at 200 and a right one's at 800.
        const Vector2 f = Fraction(i);
        const Vector3 screen{(Control(i)->homeRightSide == 0 ? f.x : 1 - f.x) * width, f.y * height, 0};
        Control(i)->SetHomePosition(Camera()->ScreenToWorldPoint(screen));
    }
    RestoreLayout();
    SetOpacity(EngineCall::PlayerPrefs_GetFloat(ScriptRuntime::NewString(kTouchOpacityKey), 1.0f));
    // Set before the skin goes on: if ApplySkin throws, the placing is still not repeated, while a
    // failure further up leaves Start free to run again.
    started = true;
    ApplySkin(EngineCall::PlayerPrefs_GetInt(ScriptRuntime::NewString(kTouchStyleKey), 0));
}

// Turns the stored fractions into pixels; fx and fy count only when nothing is stored. It reads
// the control's current rightSide, so the side must be set first. A stored x of 0.1 on a screen
// 1000 wide gives 100 on the left side and 900 on the right.
Vector3 ControlsLayout::ScreenPoint(LayoutControl* control, float fx, float fy)
{
    const float x = EngineCall::PlayerPrefs_GetFloat(ScriptRuntime::NewString(KeyOf(control, kTouchXSuffix)), fx);
    const float y = EngineCall::PlayerPrefs_GetFloat(ScriptRuntime::NewString(KeyOf(control, kTouchYSuffix)), fy);
    const float width = float(EngineCall::Screen_get_width());
    return Vector3{control->rightSide != 0 ? (1 - x) * width : x * width, y * float(EngineCall::Screen_get_height()), 0};
}

void ControlsLayout::RestoreLayout()
{
    for (int i = 0; i < kLayoutControls; ++i)
    {
        LayoutControl* c = Control(i);
        // The side comes first because ScreenPoint measures x from it.
        c->rightSide = StoredMirrored(c) ? 1 : 0;
        const Vector2 f = Fraction(i);
        VororEngine::Transform* t = c->get_transform();
        // A world point goes in as a local position, which counts on the control's parent having
        // no offset, rotation or scale of its own.
        t->set_localPosition(Camera()->ScreenToWorldPoint(ScreenPoint(c, f.x, f.y)));
        c->RestoreScaleIndex();
        const float size = c->GetScale();
        // The player's size multiplies the control's own baseScale, so controls that differ in
        // base size keep their proportions.
        t->set_localScale(Vector3{size * c->baseScale.x, size * c->baseScale.y, 1});
    }
}

// Replaces the whole colour with white at this alpha, dropping any tint. Nothing is stored here;
// the settings popup's SaveOpacity does that.
void ControlsLayout::SetOpacity(float alpha)
{
    // Start keeps its own colours over the game too.
    for (int i = 0; i < kLayoutControls; ++i)
        if (i != kTouchStartControl)
            static_cast<VororEngine::SpriteRenderer*>(RendererAt(i))->set_color(VororEngine::Color{1, 1, 1, alpha});
}

// Start's way to dress the controls: the skin comes from the layout settings, whose sprites are in
// control order. SetStyle takes it from the touch overlay instead.
void ControlsLayout::ApplySkin(int32_t index)
{
    // Kept before the check, so SaveLayout stores the choice even when there are no settings to
    // draw it from.
    skinIndex = index;
    if (!VororEngine::ObjectIsAlive(settings))
    {
        VelmoraDebug::Warn(ScriptRuntime::NewString("controls layout: no layout settings for the skin"));
        return;
    }
    auto* skin = ScriptRuntime::ArrayAt<ControlsSkin*>(settings->skins, index);
    if (!skin) ScriptRuntime::ThrowNullReference();
    for (int i = 0; i < kLayoutControls; ++i)
        static_cast<VororEngine::SpriteRenderer*>(RendererAt(i))->set_sprite(ScriptRuntime::ArrayAt<VororEngine::Sprite*>(skin->sprites, i));
}

void ControlsLayout::SetStyle(int32_t index)
{
    skinIndex = index;
    if (!VororEngine::ObjectIsAlive(touchControls))
    {
        VelmoraDebug::Warn(ScriptRuntime::NewString("controls layout: no touch controls for the style"));
        return;
    }
    // The overlay's sprites are not in control order, so OverlaySpriteOf translates: control 0
    // takes sprite 0, control 1 takes 9, control 2 takes 11 and Start (7) takes 21.
    TouchSkinSet* skin = ScriptRuntime::ArrayAt<TouchSkinSet*>(touchControls->skins, index);
    if (!skin) ScriptRuntime::ThrowNullReference();
    for (int i = 0; i < kLayoutControls; ++i)
        static_cast<VororEngine::SpriteRenderer*>(RendererAt(i))->set_sprite(skin->At(OverlaySpriteOf(i)));
}

// Opacity is not part of this; it is stored from its own page. A padMode other than 6, such as a 0
// never set, is stored as 3.
void ControlsLayout::SaveLayout()
{
    for (int i = 0; i < kLayoutControls; ++i) Control(i)->Save();
    VororEngine::PlayerPrefs::SetInt(ScriptRuntime::NewString(kTouchStyleKey), skinIndex);
    VororEngine::PlayerPrefs::SetInt(ScriptRuntime::NewString(kTouchButtonCountKey), padMode == 6 ? 6 : 3);
}

// Made for comparing: two texts are equal when saving would store the same layout to the printed
// precision. A control at 0.125, 0.2 with size 1 on the left gives "0.1250 0.2000 1.000 0|", and
// skin 1 on the six-button pad ends the text with "1 6".
ScriptRuntime::String* ControlsLayout::Describe()
{
    std::string text;
    char part[96];
    for (int i = 0; i < kLayoutControls; ++i)
    {
        LayoutControl* c = Control(i);
        const VororEngine::Vector2 at = c->GetNormalizedScreenPosition();
        std::snprintf(part, sizeof part, "%.4f %.4f %.3f %d|", double(at.x), double(at.y), double(c->GetScale()), int(c->rightSide));
        text += part;
    }
    text += std::to_string(skinIndex) + " " + std::to_string(padMode == 6 ? 6 : 3);
    return ScriptRuntime::NewString(text.c_str());
}

// Goes through the controls only: skinIndex and padMode keep their values.
void ControlsLayout::ResetLayout()
{
    for (int i = 0; i < kLayoutControls; ++i) Control(i)->ResetToHome();
}

void ControlsLayout::ResetSizes()
{
    for (int i = 0; i < kLayoutControls; ++i) Control(i)->ApplyScale(1.0f);
}

void ControlsLayout::MirrorAll()
{
    for (int i = 0; i < kLayoutControls; ++i) Control(i)->Flip();
}

void ControlsLayout::SetEditable(bool editable)
{
    for (int i = 0; i < kLayoutControls; ++i) Control(i)->dragEnabled = editable;
}

// Reloads each scale index before applying it; RefreshTouchAreas makes the same ApplyScale call
// without the reload.
void ControlsLayout::RestoreSizes()
{
    for (int i = 0; i < kLayoutControls; ++i)
    {
        LayoutControl* c = Control(i);
        c->RestoreScaleIndex();
        c->ApplyScale(-1);
    }
}

void ControlsLayout::SetVisible(bool visible)
{
    // The upper row shows only on the six-button pad.
    for (int i = 0; i < kLayoutControls; ++i)
        if (padMode == 6 || !InUpperRow(i)) EngineCall::Renderer_set_enabled(RendererAt(i), visible);
}

void ControlsLayout::RefreshTouchAreas()
{
    for (int i = 0; i < kLayoutControls; ++i) Control(i)->ApplyScale(-1);
}

void ControlsLayout::RefreshBadges()
{
    for (int i = 0; i < kLayoutControls; ++i) Control(i)->RefreshBadge();
}

// Switches whole game objects, where SetVisible switches only renderers. Any mode but 6 hides the
// upper row, and nothing is stored before SaveLayout.
void ControlsLayout::SetPadMode(int32_t mode)
{
    padMode = mode;
    for (int i = kLayoutUpperRowFirst; i < kLayoutUpperRowEnd; ++i) EngineCall::GameObject_SetActive(Control(i)->get_gameObject(), mode == 6);
}

void DefineControlsLayout(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineClass<ControlsSkin>(kAppNamespace, "ControlsSkin")
        .Attribute("System.SerializableAttribute")
        .Field("sprites", &ControlsSkin::sprites, "VororEngine.Sprite[]");
    m.DefineClass<ControlsLayoutSettings>(kAppNamespace, "ControlsLayoutSettings")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("fractions", &ControlsLayoutSettings::fractions, "VororEngine.Vector2[]")
        .Field("skins", &ControlsLayoutSettings::skins, "ControlsSkin[]");
    using C = ControlsLayout;
    // Some methods are registered under two names, such as ResetSizes and ResetScales or MirrorAll
    // and Mirror; both names run the same code, so a change to one is a change to both.
    m.DefineClass<C>(kAppNamespace, "ControlsLayout")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("overlapping", &C::overlapping)
        .Field("control0", &C::control0, "LayoutControl")
        .Field("control1", &C::control1, "LayoutControl")
        .Field("control2", &C::control2, "LayoutControl")
        .Field("control3", &C::control3, "LayoutControl")
        .Field("control4", &C::control4, "LayoutControl")
        .Field("control5", &C::control5, "LayoutControl")
        .Field("control6", &C::control6, "LayoutControl")
        .Field("renderers", &C::renderers, "VororEngine.SpriteRenderer[]")
        .Field("settings", &C::settings, "ControlsLayoutSettings")
        .Field("padMode", &C::padMode)
        .Field("started", &C::started, ScriptRuntime::kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .Field("skinIndex", &C::skinIndex)
        .Field("touchControls", &C::touchControls, "TouchControlsOverlay")
        .Field("previewObject", &C::previewObject)
        .Field("control7", &C::control7, "LayoutControl")
        .Method<&C::Start>("Start")
        .Method<&C::ScreenPoint>("ScreenPoint", {"control", "fx", "fy"})
        .Method<&C::RestoreLayout>("RestoreLayout")
        .Method<&C::SetOpacity>("SetOpacity", {"alpha"})
        .Method<&C::ApplySkin>("ApplySkin", {"index"})
        .Method<&C::SetStyle>("SetStyle", {"index"})
        .Method<&C::SaveLayout>("SaveLayout")
        .Method<&C::ResetLayout>("ResetLayout")
        .Method<&C::ResetSizes>("ResetSizes")
        .Method<&C::ResetSizes>("ResetScales")
        .Method<&C::MirrorAll>("MirrorAll")
        .Method<&C::MirrorAll>("Mirror")
        .Method<&C::SetEditable>("SetEditable", {"flag"})
        .Method<&C::SetEditable>("SetDragEnabled", {"flag"})
        .Method<&C::RestoreSizes>("RestoreSizes")
        .Method<&C::SetVisible>("SetVisible", {"flag"})
        .Method<&C::SetVisible>("SetControlsVisible", {"flag"})
        .Method<&C::RefreshTouchAreas>("RefreshTouchAreas")
        .Method<&C::RefreshBadges>("RefreshBadges")
        .Method<&C::SetPadMode>("SetPadMode", {"mode"});
    // Adds nothing of its own; all its behaviour is inherited from ControlsLayout.
    m.DefineClass<ControlsLayoutEditor>(kAppNamespace, "ControlsLayoutEditor").Parent<C>();
}
} // namespace Kavrim
