// HoldButton: the app's button, reporting pointer down, every frame while
// held, and pointer up, with helpers for its image and label.
#pragma once

#include "scripts/engine/EngineEvents.h"
#include "scripts/ui/widgets/Toggles.h"

namespace VororEngine::UI { struct Image; struct Text; }
namespace VororEngine::EventSystems { struct UiPointerEvent; }

namespace Kavrim
{
// The child whose text component is the button's label.
inline constexpr const char* kHoldButtonLabelName = "Label";

// An event with the pointer event of the press.
struct HoldPointerEvent : VororEngine::VororEventTyped
{
    void Constructor();
};

struct HoldButton : VororEngine::UI::Button
{
    VororEngine::UI::Image* image;
    VororEngine::UI::Text* label;
    HoldPointerEvent* onPress;
    HoldPointerEvent* onHold;
    HoldPointerEvent* onRelease;
    VororEngine::EventSystems::UiPointerEvent* pressedData;

    void Construct() { Constructor(); }
    HoldPointerEvent* OnPress();
    HoldPointerEvent* OnHold();
    HoldPointerEvent* OnRelease();
    void SetVisible(bool visible);
    void SetEnabled(bool on);
    void SetMarked(bool marked);
    void SetSprite(VororEngine::Object* sprite);
    void SetLabel(ScriptRuntime::String* text);
    void PointerDown(VororEngine::EventSystems::UiPointerEvent* e);
    void PointerUp(VororEngine::EventSystems::UiPointerEvent* e);
    void Update();
    // The parts, looked up while missing.
    VororEngine::UI::Image* FindImage();
    VororEngine::UI::Text* FindLabel();
};

void DefineHoldButton(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
