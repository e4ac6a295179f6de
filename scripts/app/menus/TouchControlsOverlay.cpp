/*
 * Dresses and lays out the touch pad from the player's stored preferences. Start runs a chain
 * whose order matters: LoadSkins fills the skin array and the analog sprites, and ApplyLayout then
 * reads them while it sets up the stick and the seven buttons. Positions pass through Place, which
 * takes a stored value or, failing that, the default that ResetDefaultLayout works out for the
 * present screen shape. ApplyLayout also tells the scene's EmuDriver how many buttons to emulate,
 * and with three buttons it schedules ApplyThreeButtonMode to say so again.
 */
#include "scripts/app/menus/TouchControlsOverlay.h"

#include <cmath>
#include <string>

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/frontend/EmuDriver.h"
#include "scripts/app/menus/RuntimeSprite.h"
#include "scripts/engine/EngineColor.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineSprites.h"
#include "shims/InputKit/TouchControls.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
using InputKit::TouchButton;
using InputKit::TouchStick;
using ScriptRuntime::String;
using VororEngine::Sprite;
using VororEngine::Vector2;

// The scene object whose transform the overlay keeps while a game runs.
constexpr const char* kGameScreenObject = "GameScreen";
constexpr float kThreeButtonDelay = 0.5f;
constexpr float kFourThirds = 1.3333334f;
// Where a parked upper-row button goes, in percent units: off the screen.
constexpr Vector2 kParked[3] = {{1.1f, 0}, {1.2f, 0}, {1.3f, 0}};
// The ring's eight direction sprites, up first and clockwise, from the skin's
// order (up, down, left, right, up-left, up-right, down-left, down-right).
constexpr int kDirectionFromSkin[8] = {1, 6, 4, 8, 2, 7, 3, 5};

// Default places as fractions of the screen's width and height, with x counted from the edge of
// the side a control belongs to. at[0] is the stick and at[1] to at[4] are buttons 1 to 4. Buttons
// 5 and 6 have only a height here, in upperY, because they borrow x from buttons 2 and 3.
struct Column
{
    Vector2 at[5];
    float upperY[2];
};
constexpr Column kFourThirdsColumn{{{0.1409224f, 0.1879883f}, {0.3194363f, 0.100293f}, {0.1879027f, 0.1628906f}, {0.0563689f, 0.2255859f}, {0.3194363f, 0.2857422f}},
                                   {0.3484875f, 0.4111328f}};
// Serves every screen shape that is not close to 4:3, including narrower ones: 1280x1024 gives
// 1.25 and lands here too.
constexpr Column kWideColumn{{{0.105838f, 0.1881836f}, {0.2399125f, 0.1003906f}, {0.1411179f, 0.1630859f}, {0.04233704f, 0.2257812f}, {0.2399124f, 0.2860352f}},
                             {0.3487304f, 0.4114258f}};

// Builds the preference name of one control's setting: Key(2, kTouchYSuffix) gives
// "TouchButton2_Y". The layout editor writes the same names, so a change here would orphan stored
// layouts.
std::string Key(int control, const char* suffix) { return std::string(kTouchControlNames[control]) + suffix; }
float StoredFloat(const std::string& key, float fallback) { return EngineCall::PlayerPrefs_GetFloat(ScriptRuntime::NewString(key), fallback); }

ScriptRuntime::Class* EngineClass(const char* name)
{
    return ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", name);
}

// Searches the scene anew on each call and may return null, so callers test the result before
// using it.
EmuDriver* SceneDriver() { return static_cast<EmuDriver*>(VororEngine::ObjectApi::FindObjectOfTypeGeneric(AppClassNamed("EmuDriver"))); }

// Turns a null pointer into the script runtime's null-reference exception, and otherwise hands the
// pointer back so that the check can sit inside an expression.
template <class T> T* Required(T* p)
{
    if (!p) ScriptRuntime::ThrowNullReference();
    return p;
}
} // namespace

// Copies the sprite references into an array of the set's own. Entries of the list past the first
// 23 are ignored.
TouchSkinSet* TouchSkinSet::FromList(ScriptRuntime::ListObject* list)
{
    auto* set = static_cast<TouchSkinSet*>(ScriptRuntime::NewObject(AppClassNamed("TouchSkinSet")));
    set->sprites = ScriptRuntime::NewArray(EngineClass("Sprite"), kTouchSkinSprites);
    Required(list);
    for (int i = 0; i < kTouchSkinSprites; ++i)
        ScriptRuntime::ArrayAt<Sprite*>(set->sprites, i) = *static_cast<Sprite**>(ScriptRuntime::ListElementAddress(list, i));
    return set;
}

Sprite* TouchSkinSet::At(int32_t index) { return ScriptRuntime::ArrayAt<Sprite*>(Required(sprites), index); }

// These are the sizes at scale 1, which ApplyLayout multiplies by the stored scales. The upper row
// is drawn at four fifths of the lower one: 0.0216 against 0.027.
void TouchControlsOverlay::Constructor()
{
    ringBaseSize = 0.06f;
    knobBaseSize = 0.05f;
    lowerButtonBaseSize = 0.027f;
    upperButtonBaseSize = 0.0216f;
    startButtonBaseSize = 0.02f;
}

void TouchControlsOverlay::Start()
{
    LoadSkins();
    BindSceneComponent();
    ResetDefaultLayout();
    ApplyLayout();
}

// The position in the array is the stored style number, so the crossed order matters: style 0
// takes spriteSetB and style 1 takes spriteSetA. The third list must hold at least two sprites,
// the ring first and the knob second.
void TouchControlsOverlay::LoadSkins()
{
    SpriteSetHolder* holder = Required(SpriteSetHolder::get_Instance());
    skins = ScriptRuntime::NewArray(AppClassNamed("TouchSkinSet"), 2);
    ScriptRuntime::ArrayAt<TouchSkinSet*>(skins, 0) = TouchSkinSet::FromList(holder->spriteSetB);
    ScriptRuntime::ArrayAt<TouchSkinSet*>(skins, 1) = TouchSkinSet::FromList(holder->spriteSetA);
    ScriptRuntime::ListObject* analog = Required(holder->spriteSetC);
    analogKnob = *static_cast<Sprite**>(ScriptRuntime::ListElementAddress(analog, 1));
    analogRing = *static_cast<Sprite**>(ScriptRuntime::ListElementAddress(analog, 0));
}

// Without a driver in the scene, or without an object of that name, sceneComponent keeps the value
// it had.
void TouchControlsOverlay::BindSceneComponent()
{
    if (!SceneDriver()) return;
    if (ScriptRuntime::Object* screen = EngineCall::GameObject_Find(ScriptRuntime::NewString(kGameScreenObject)))
        sceneComponent = static_cast<VororEngine::Transform*>(EngineCall::GameObject_get_transform(screen));
}

// Runs by name through the Invoke in ApplyLayout, half a second after a three-button layout was
// applied.
void TouchControlsOverlay::ApplyThreeButtonMode()
{
    if (EmuDriver* driver = SceneDriver()) driver->SetButtonCount(3);
}

void TouchControlsOverlay::ResetDefaultLayout()
{
    const float aspect = float(EngineCall::Screen_get_width()) / float(EngineCall::Screen_get_height());
    // The tolerance absorbs rounding in the division: 1024x768 gives 1.33333 and takes the 4:3
    // table, while 1280x800 gives 1.6 and takes the wide one.
    const Column& c = std::fabs(aspect - kFourThirds) <= 0.01f ? kFourThirdsColumn : kWideColumn;
    // A scene's stored array comes empty.
    if (!defaultPositions || ScriptRuntime::GetArrayLength(defaultPositions) != 7) defaultPositions = ScriptRuntime::NewArray(EngineClass("Vector2"), 7);
    for (int i = 0; i < 5; ++i) ScriptRuntime::ArrayAt<Vector2>(defaultPositions, i) = c.at[i];
    // The upper row stands over the lower one: buttons 5 and 6 above buttons 2 and 3.
    ScriptRuntime::ArrayAt<Vector2>(defaultPositions, 5) = Vector2{c.at[2].x, c.upperY[0]};
    ScriptRuntime::ArrayAt<Vector2>(defaultPositions, 6) = Vector2{c.at[3].x, c.upperY[1]};
}

// Takes 0 for the stick and 1 to 6 for the buttons. Start has no entry in this table; its default
// is kTouchStartHome.
Vector2 TouchControlsOverlay::DefaultPosition(int32_t control) { return ScriptRuntime::ArrayAt<Vector2>(Required(defaultPositions), control); }

// k counts from 1 and must lie between 1 and 7, as it indexes the local table directly. A button
// left unassigned in the scene raises a null reference here.
TouchButton* TouchControlsOverlay::Button(int k)
{
    TouchButton* const all[7] = {button1, button2, button3, button4, button5, button6, button7};
    return Required(all[k - 1]);
}

// style must be 0 or 1; ApplyLayout turns other stored values into 0 before it calls this.
TouchSkinSet* TouchControlsOverlay::Skin(int32_t style) { return Required(ScriptRuntime::ArrayAt<TouchSkinSet*>(Required(skins), style)); }

// Stored and default x are distances from the chosen side, so the sign flips on the right, where
// the anchor is the bottom right corner. Button 1 on a 1024x768 screen with nothing stored has
// home (0.3194, 0.1003), which becomes an offset of about (-327, 77) pixels from that corner.
void TouchControlsOverlay::Place(InputKit::TouchControl* control, int index, Vector2 home, bool leftByDefault, int32_t width, int32_t height)
{
    float x = StoredFloat(Key(index, kTouchXSuffix), home.x);
    const float y = StoredFloat(Key(index, kTouchYSuffix), home.y);
    const std::string side = ScriptRuntime::StringToUtf8(
        EngineCall::PlayerPrefs_GetString(ScriptRuntime::NewString(Key(index, kTouchSideSuffix)), ScriptRuntime::NewString(leftByDefault ? kTouchLeftSide : kTouchRightSide)));
    // The stick stays left only on the left text; a button goes right on the right text alone.
    const bool right = leftByDefault ? side != kTouchLeftSide : side == kTouchRightSide;
    if (right) x = -x;
    control->SetAnchor(right ? InputKit::kAnchorBottomRight : InputKit::kAnchorBottomLeft);
    // The unit has to be set again on each placement, because a button parked by an earlier
    // three-button layout was left in percent units.
    control->SetOffsetUnit(InputKit::kOffsetPixels);
    control->SetOffset(Vector2{x * float(width), y * float(height)});
}

// Reads the preferences afresh, so it can be called again after the layout changes. The skins must
// be loaded before it runs, and the stick and all seven buttons must be assigned.
void TouchControlsOverlay::ApplyLayout()
{
    const int32_t count = EngineCall::PlayerPrefs_GetInt(ScriptRuntime::NewString(kTouchButtonCountKey), 3);
    // The driver ignores the pad type until its emulator is up, so the three-button call comes again later.
    if (count == 3) Invoke(ScriptRuntime::InternString("ApplyThreeButtonMode"), kThreeButtonDelay);
    int32_t style = EngineCall::PlayerPrefs_GetInt(ScriptRuntime::NewString(kTouchStyleKey), 0);
    // Only two styles have skins; anything else stored reads as the d-pad.
    if (style != 0 && style != 1) style = 0;
    TouchStick* s = Required(stick);
    if (style == 1)
    {
        s->SetAngleSnapping(InputKit::kSnapNone);
        s->SetKnobSprites(analogKnob, analogKnob);
        s->SetRingSprites(analogRing, analogRing);
    }
    else
    {
        // The d-pad shows pressed directions on the ring instead of a moving knob, so the null
        // sprites replace the analog knob an earlier call may have set.
        s->SetAngleSnapping(InputKit::kSnapEight);
        s->SetKnobSprites(nullptr, nullptr);
        s->SetRingSprites(Skin(0)->At(0), Skin(0)->At(0));
    }
    // Worked out again here because the screen's shape may have changed since the last call.
    ResetDefaultLayout();
    const int32_t width = EngineCall::Screen_get_width(), height = EngineCall::Screen_get_height();
    Place(s, 0, DefaultPosition(0), true, width, height);
    for (int k = 1; k <= 3; ++k) Place(Button(k), k, DefaultPosition(k), false, width, height);
    // The upper row appears for a stored count of exactly 6; any other value parks it. Parking
    // leaves the anchor alone, and Place sets it again when the row returns.
    for (int k = 4; k <= 6; ++k)
    {
        if (count == 6)
            Place(Button(k), k, DefaultPosition(k), false, width, height);
        else
        {
            Button(k)->SetOffsetUnit(InputKit::kOffsetPercent);
            Button(k)->SetOffset(kParked[k - 4]);
        }
    }
    // Start stands where the layout editor put it, on either pad, measured from the left like the stick.
    Place(Button(7), kTouchStartControl, kTouchStartHome, true, width, height);
    if (EmuDriver* driver = SceneDriver()) driver->SetButtonCount(count);

    TouchSkinSet* skin = Skin(style);
    if (style != 1)
    {
        s->SetRingSprites(skin->At(0), skin->At(0));
        // Skin entry 0 is the ring, so the table's numbers start at 1. Direction 2, clockwise from
        // up, is right, and the table sends it to skin entry 4.
        for (int i = 0; i < InputKit::kDirectionCount; ++i) s->SetDirectionSprite(i, skin->At(kDirectionFromSkin[i]));
    }
    for (int k = 1; k <= 7; ++k)
    {
        // Each button owns two neighbouring entries after the ring and its directions: button 1
        // has 9 and 10, button 7 has 21 and 22, the last of the 23.
        Button(k)->SetIdleSprite(skin->At(7 + 2 * k));
        Button(k)->SetPressedSprite(skin->At(8 + 2 * k));
    }

    const float alpha = StoredFloat(kTouchOpacityKey, 1.0f);
    const VororEngine::Color tint{1, 1, 1, alpha};
    s->SetColors(tint, tint);
    // The loop stops at 6, so the stored opacity does not reach Start.
    for (int k = 1; k <= 6; ++k)
    {
        Button(k)->SetIdleColor(tint);
        Button(k)->SetPressedColor(tint);
    }

    // Ring and knob share the stick's one scale and so keep their proportion: a scale of 1.5 gives
    // 0.09 and 0.075.
    const float stickScale = StoredFloat(Key(0, kTouchScaleSuffix), 1.0f);
    s->SetRingSize(Vector2{ringBaseSize * stickScale, ringBaseSize * stickScale});
    s->SetKnobSize(Vector2{knobBaseSize * stickScale, knobBaseSize * stickScale});
    for (int k = 1; k <= 6; ++k)
    {
        const float size = (k <= 3 ? lowerButtonBaseSize : upperButtonBaseSize) * StoredFloat(Key(k, kTouchScaleSuffix), 1.0f);
        Button(k)->SetSize(Vector2{size, size});
    }
    const float start = startButtonBaseSize * StoredFloat(Key(kTouchStartControl, kTouchScaleSuffix), 1.0f);
    Button(7)->SetSize(Vector2{start, start});
}

// The quoted names are what the script side looks up. "ApplyThreeButtonMode" must stay equal to
// the text that ApplyLayout hands to Invoke. Button, Skin and Place are not registered and can be
// reached from C++ alone.
void DefineTouchControlsOverlay(ScriptRuntime::ModuleBuilder& m)
{
    InputKit::DefineTouchControls(m, kAppNamespace);
    using K = TouchSkinSet;
    m.DefineClass<K>(kAppNamespace, "TouchSkinSet")
        .Field("sprites", &K::sprites, "VororEngine.Sprite[]")
        .Method<&K::At>("At", {"index"});
    using O = TouchControlsOverlay;
    m.DefineClass<O>(kAppNamespace, "TouchControlsOverlay")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("sceneComponent", &O::sceneComponent, "VororEngine.Transform")
        .Field("stick", &O::stick, "TouchStick")
        .Field("button1", &O::button1, "TouchButton")
        .Field("button2", &O::button2, "TouchButton")
        .Field("button3", &O::button3, "TouchButton")
        .Field("button4", &O::button4, "TouchButton")
        .Field("button5", &O::button5, "TouchButton")
        .Field("button6", &O::button6, "TouchButton")
        .Field("button7", &O::button7, "TouchButton")
        .Field("skins", &O::skins, "TouchSkinSet[]")
        .Field("analogKnob", &O::analogKnob, "VororEngine.Sprite")
        .Field("analogRing", &O::analogRing, "VororEngine.Sprite")
        .Field("ringBaseSize", &O::ringBaseSize)
        .Field("knobBaseSize", &O::knobBaseSize)
        .Field("lowerButtonBaseSize", &O::lowerButtonBaseSize)
        .Field("upperButtonBaseSize", &O::upperButtonBaseSize)
        .Field("defaultPositions", &O::defaultPositions, "VororEngine.Vector2[]")
        .Field("startButtonBaseSize", &O::startButtonBaseSize)
        .Method<&O::Constructor>(".ctor")
        .Method<&O::Start>("Start")
        .Method<&O::ApplyLayout>("ApplyLayout")
        .Method<&O::ResetDefaultLayout>("ResetDefaultLayout")
        .Method<&O::LoadSkins>("LoadSkins")
        .Method<&O::BindSceneComponent>("BindSceneComponent")
        .Method<&O::ApplyThreeButtonMode>("ApplyThreeButtonMode")
        .Method<&O::DefaultPosition>("DefaultPosition", {"control"});
}
} // namespace Kavrim
