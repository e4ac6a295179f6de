// SaveSlotEntry: one row of the save-slot list, a button with a title (the
// localized slot text and the slot's number), a save time and four looks
// (empty, occupied, unavailable, details). The slot screen fills the row and
// chooses its look; the row only switches child objects, the button's
// interactable state and the text colours.
#pragma once

#include <cstdint>

#include "Runtime/Scripting/EngineScripts.h"

namespace VororEngine
{
struct Texture2D;
}
namespace VororEngine::UI
{
struct RawImage;
struct Selectable;
struct Text;
} // namespace VororEngine::UI

namespace Kavrim
{
// The text colours' alpha with the details shown and hidden.
inline constexpr float kSlotTextAlphaShown = 1.0f;
inline constexpr float kSlotTextAlphaDimmed = 0.5f;

struct SaveSlotEntry : VororEngine::ScriptBehaviour
{
    VororEngine::GameObject* emptyLook;
    VororEngine::GameObject* occupiedLook;
    VororEngine::GameObject* unavailableLook;
    VororEngine::GameObject* detailsLook;
    VororEngine::GameObject* marker;
    VororEngine::UI::Selectable* button;
    VororEngine::UI::Text* titleText;
    VororEngine::UI::Text* timeText;
    VororEngine::UI::Text* extraTextA;
    VororEngine::UI::Text* extraTextB;
    bool languageMatches;
    bool saveTarget;
    VororEngine::UI::RawImage* picture; // the slot's picture, where the row has one
    VororEngine::Texture2D* pictureTexture;

    void ShowEmpty();
    void ShowOccupied();
    void ShowUnavailable();
    void ShowDetails(bool shown);
    // The slot's index (shown one-based), its time in milliseconds since 1970
    // UTC (shown in local time) and its label (may be null).
    void Fill(int32_t index, int64_t millis, ScriptRuntime::String* label);
    // The picture saved beside the slot's state file, hidden when there is none.
    void ShowPicture(ScriptRuntime::String* statePath);
    // The time to the second, for a slot saved in the same minute as another.
    // The row's note: whose save the slot holds (null: none shown).
    void ShowPlayer(ScriptRuntime::String* note);
    void ShowSeconds(int64_t millis);
    void SetMarked(bool marked);
    bool IsMarked();
    VororEngine::UI::Selectable* get_Button() { return button; }
};

// Upper case in the scripts the app's languages use (Latin, Latin-1, Cyrillic).
ScriptRuntime::String* ToUpperText(ScriptRuntime::String* text);

void DefineSaveSlotEntry(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
