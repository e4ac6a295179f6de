// The game screen's picture and its settings: GameScreenDisplay sizes and
// places the image that shows the emulator's picture in one of three display
// modes, applies the picture filter and has the camera leave the picture's
// pixels uncleared while it covers them; HapticsSetting keeps the haptic
// feedback mode (HapticFeedback is another name of it); VerticalGradient
// colours a UI graphic's vertices from a bottom to a top colour.
#pragma once

#include <cstdint>

#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineColor.h"
#include "scripts/engine/EngineMath.h"
#include "scripts/ui/graphics/UIMeshEffects.h"

namespace VororEngine
{
struct Camera;
}
namespace VororEngine::UI
{
struct RawImage;
}

namespace Kavrim
{
inline constexpr const char* kPixelPerfectKey = "PixelPerfect";
inline constexpr const char* kPictureFilterKey = "PictureFilter";
inline constexpr const char* kHapticsModeKey = "HapticsMode";
// The event hub's event of a new pixel-perfect choice, which the display
// listens to with the settings' new-filter event.
inline constexpr const char* kDisplaySettingsEvent = "DisplaySettingsChanged";

// The picture filter setting: Sharp reads the nearest texel (at a scale that is no whole
// number some texels are a pixel wider than others), Smooth blends neighbouring texels,
// Crisp keeps each texel sharp and blends only the pixel at its edge.
enum PictureFilter : int32_t
{
    kFilterSharp = 0,
    kFilterSmooth = 1,
    kFilterCrisp = 2,
};
// The engine's texture filter modes.
inline constexpr int32_t kFilterModePoint = 0;
inline constexpr int32_t kFilterModeBilinear = 1;

struct GameScreenDisplay : VororEngine::ScriptBehaviour
{
    VororEngine::UI::RawImage* image;
    int32_t filter;
    ScriptRuntime::ListObject* shaders; // List<Shader>, entries 0..3
    int32_t displayMode;
    int32_t shownLines; // the console's drawn rows the mode was placed for
    VororEngine::Vector2 placedFor; // the window's size the mode was placed for
    ScriptRuntime::DelegateObject* filterListener;
    ScriptRuntime::DelegateObject* settingsListener;
    VororEngine::Camera* screenCamera; // the camera that clears under the picture
    ScriptRuntime::Object* opaqueShader; // the opaque shaders, found on first use
    ScriptRuntime::Object* opaqueCrispShader;

    void OnEnable();
    void OnDisable();
    void ApplyStoredMode();
    void ApplyPixelPerfect();
    void ApplyWide();
    void ApplyWideOffset();
    void Update();
    void LateUpdate();
    void CycleDisplayMode();
    void ApplyFilter();
    static bool IsPixelPerfect();
    static void SetPixelPerfect(int32_t value);
    static int32_t StoredFilter();

private:
    void ApplyMode(int32_t mode);
    void Place(VororEngine::Vector2 reference, VororEngine::Vector2 size, float y, float uvHeight, float x = 0);
    bool PictureHidesWhatIsUnder();
    void LeaveUncleared(bool picture);
};

struct HapticsSetting : VororEngine::ScriptBehaviour
{
    static int32_t mode;
    static bool initialised;

    void Noop() {}
    static void Init();
    static void Load();
    static ScriptRuntime::String* ModeLabel();
    static void Play();
    static void Tap(ScriptRuntime::Object* ignored);
    static void SetModeTransient(int32_t value) { mode = value; }
    static void SetMode(int32_t value);
    static void CycleMode();
};

struct HapticFeedback : HapticsSetting
{
};

struct VerticalGradient : VororEngine::UI::BaseMeshEffect
{
    VororEngine::Color32 top;
    VororEngine::Color32 bottom;

    void Constructor();
    void ModifyMesh(VororEngine::UI::VertexHelper* vh);
};

void DefineGameScreenDisplay(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
