// The on-screen game pad over the emulated game: TouchControlsOverlay dresses
// and places the input kit's touch stick and buttons from the player's stored
// layout (positions, sides, sizes, opacity, skin, three or six buttons) and
// tells the emulator front end which pad to emulate. The layout editor's
// controls (LayoutControl) write the per-control keys named here.
#pragma once

#include <cstdint>

#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineMath.h"

namespace VororEngine
{
struct Sprite;
}
namespace InputKit
{
struct TouchControl;
struct TouchStick;
struct TouchButton;
} // namespace InputKit

namespace Kavrim
{
inline constexpr const char* kTouchButtonCountKey = "TouchButtonCount";
inline constexpr const char* kTouchStyleKey = "TouchControlStyle";
inline constexpr const char* kTouchOpacityKey = "TouchOpacity";
// A control's stored keys: its name and one of the suffixes. The stick,
// buttons 1 to 6, then Start (button 7).
inline constexpr int kTouchControlCount = 8;
inline constexpr int kTouchStartControl = 7;
inline constexpr const char* kTouchControlNames[kTouchControlCount] = {"TouchStick",   "TouchButton1", "TouchButton2", "TouchButton3",
                                                                       "TouchButton4", "TouchButton5", "TouchButton6", "TouchButton7"};
// Where Start stands with nothing stored: the middle of the bottom edge, measured from the left.
inline constexpr VororEngine::Vector2 kTouchStartHome{0.5f, 0.06f};
inline constexpr const char* kTouchXSuffix = "_X";
inline constexpr const char* kTouchYSuffix = "_Y";
inline constexpr const char* kTouchSideSuffix = "_Side";
inline constexpr const char* kTouchScaleSuffix = "_Scale";
inline constexpr const char* kTouchRightSide = "Right";
inline constexpr const char* kTouchLeftSide = "Left";
inline constexpr int kTouchSkinSprites = 23;

// One control style's sprites: the d-pad ring, its eight pressed directions
// (up, down, left, right, up-left, up-right, down-left, down-right), then the
// idle and pressed sprite of buttons 1-7.
struct TouchSkinSet : ScriptRuntime::Object
{
    ScriptRuntime::Array* sprites; // Sprite[23]

    // The first 23 sprites of a list; a shorter list is an index error.
    static TouchSkinSet* FromList(ScriptRuntime::ListObject* list);
    VororEngine::Sprite* At(int32_t index);
};

struct TouchControlsOverlay : VororEngine::ScriptBehaviour
{
    VororEngine::Transform* sceneComponent;
    InputKit::TouchStick* stick;
    InputKit::TouchButton* button1;
    InputKit::TouchButton* button2;
    InputKit::TouchButton* button3;
    InputKit::TouchButton* button4;
    InputKit::TouchButton* button5;
    InputKit::TouchButton* button6;
    InputKit::TouchButton* button7;
    ScriptRuntime::Array* skins; // TouchSkinSet[2]
    VororEngine::Sprite* analogKnob;
    VororEngine::Sprite* analogRing;
    float ringBaseSize;
    float knobBaseSize;
    float lowerButtonBaseSize;
    float upperButtonBaseSize;
    ScriptRuntime::Array* defaultPositions; // Vector2[7]
    float startButtonBaseSize; // Start's size at scale 1, 0.02

    void Constructor();
    void Start();
    void ApplyLayout();
    void ResetDefaultLayout();
    void LoadSkins();
    void BindSceneComponent();
    void ApplyThreeButtonMode();
    VororEngine::Vector2 DefaultPosition(int32_t control);

private:
    InputKit::TouchButton* Button(int k);
    TouchSkinSet* Skin(int32_t style);
    void Place(InputKit::TouchControl* control, int index, VororEngine::Vector2 home, bool leftByDefault, int32_t width, int32_t height);
};

void DefineTouchControlsOverlay(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
