// The on-screen pad's controls as the player placed them (ControlsLayoutEditor
// is another name of it): the stick, buttons 1 to 6 and Start, built once from
// the default screen fractions and the stored positions, sizes and sides;
// opacity, skin and visibility for all; whether two controls overlap (the
// settings popup keeps its save button off while they do) and the operations
// that act on all of them at once.
#pragma once

#include <cstdint>

#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineMath.h"

namespace Kavrim
{
struct LayoutControl;
struct TouchControlsOverlay;

// In the order of the pad's stored keys (kTouchControlNames): the upper row
// (buttons 4 to 6) is the six-button pad's only, Start is on every pad.
inline constexpr int kLayoutControls = 8;
inline constexpr int kLayoutUpperRowFirst = 4, kLayoutUpperRowEnd = 7;

// One skin: a sprite per control.
struct ControlsSkin : ScriptRuntime::Object
{
    ScriptRuntime::Array* sprites; // Sprite[8]
};

// The scene's defaults for the layout: each control's screen fractions and the skins.
struct ControlsLayoutSettings : VororEngine::ScriptBehaviour
{
    ScriptRuntime::Array* fractions; // Vector2[8]
    ScriptRuntime::Array* skins;     // ControlsSkin[]
};

struct ControlsLayout : VororEngine::ScriptBehaviour
{
    bool overlapping; // first: the controls write it
    LayoutControl* control0;
    LayoutControl* control1;
    LayoutControl* control2;
    LayoutControl* control3;
    LayoutControl* control4;
    LayoutControl* control5;
    LayoutControl* control6;
    ScriptRuntime::Array* renderers; // SpriteRenderer[8]
    ControlsLayoutSettings* settings;
    int32_t padMode; // 6 for the six-button pad
    bool started;
    int32_t skinIndex;
    TouchControlsOverlay* touchControls;
    VororEngine::GameObject* previewObject;
    LayoutControl* control7; // Start

    LayoutControl* Control(int i);
    void Start();
    static VororEngine::Vector3 ScreenPoint(LayoutControl* control, float fx, float fy);
    void RestoreLayout();
    void SetOpacity(float alpha);
    void ApplySkin(int32_t index);
    void SetStyle(int32_t index);
    void SaveLayout();
    // What saving would store, as one text: each control's place, size and side, the style and the pad.
    ScriptRuntime::String* Describe();
    void ResetLayout();
    void ResetSizes();
    void MirrorAll();
    void SetEditable(bool editable);
    void RestoreSizes();
    void SetVisible(bool visible);
    void SetPadMode(int32_t mode);
    void RefreshTouchAreas();
    void RefreshBadges();

private:
    VororEngine::Vector2 Fraction(int i);
    VororEngine::Object* RendererAt(int i);
};

struct ControlsLayoutEditor : ControlsLayout
{
};

// A control reads as mirrored (right-anchored) unless its stored side is the
// plain one; with nothing stored, as its home side.
bool StoredMirrored(LayoutControl* control);

void DefineControlsLayout(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
