// The video screens and touch helpers around VideoPlayerPlugin:
// VideoPanel plays one video inline (music on, video muted) or expanded (video
// sound, music off), fades its surface in when ready and loops;
// VideoMaterialBinder keeps a renderer's material on the player's frame;
// VideoSeekBar ties a slider to the playback position (a click seeks once,
// then waits a settling time); TouchPressure reads a finger's pressure (the
// host fills it from the window system's finger events) and
// ForceTouchDetector reports presses, releases and the pressing finger's pressure.
#pragma once

#include <cstdint>

#include "Runtime/Scripting/EngineScripts.h"

namespace VororEngine
{
struct Touch;
namespace UI
{
struct Graphic;
struct Image;
struct Slider;
} // namespace UI
} // namespace VororEngine

namespace Kavrim
{
struct VideoPlayerPlugin;
struct UIManager;

inline constexpr float kVideoPanelFadeOutSeconds = 0.1f;
inline constexpr float kVideoPanelFadeInSeconds = 1.0f;
inline constexpr float kVideoSeekSettleSeconds = 0.2f;
// The touch phase of a lifted finger.
inline constexpr int32_t kTouchPhaseEnded = 3;

struct VideoPanel : VororEngine::ScriptBehaviour
{
    VideoPlayerPlugin* player;
    ScriptRuntime::String* videoPath;
    VororEngine::UI::Graphic* surface;
    VororEngine::GameObject* inlineContainer;
    VororEngine::GameObject* expandedContainer;
    UIManager* uiManager;
    int32_t layout;
    bool isPlaying;
    ScriptRuntime::DelegateObject* started;  // VideoPanel/StartedHandler
    ScriptRuntime::DelegateObject* finished; // VideoPanel/FinishedHandler

    int32_t get_layout() { return layout; }
    void set_layout(int32_t value) { layout = value; }
    bool get_isPlaying() { return isPlaying; }
    void set_isPlaying(bool value) { isPlaying = value; }
    bool get_Loop();
    void set_Loop(bool value);
    void add_started(ScriptRuntime::DelegateObject* handler);
    void remove_started(ScriptRuntime::DelegateObject* handler);
    void add_finished(ScriptRuntime::DelegateObject* handler);
    void remove_finished(ScriptRuntime::DelegateObject* handler);

    void Play(int32_t newLayout);
    void SetLayout(int32_t newLayout);
    void Stop();
    void HideContainers();
    void OnReady();
    void OnEnd();
    void OnError(int32_t code, int32_t extra);
    void ClearPlaying() { isPlaying = false; }
    // The play coroutine's two steps.
    void BeginPlay();
    void LoadPath(ScriptRuntime::String* path);
};

struct VideoMaterialBinder : VororEngine::ScriptBehaviour
{
    VideoPlayerPlugin* player;
    void Update();
};

struct VideoSeekBar : VororEngine::ScriptBehaviour
{
    VideoPlayerPlugin* player;
    VororEngine::UI::Slider* slider;
    float settleDelay;
    bool seekReady;
    bool following;
    float settleTimer;

    void Constructor();
    void Update();
    void OnDragStart(ScriptRuntime::Object* eventData);
    void OnDragEnd(ScriptRuntime::Object* eventData);
    void OnSliderMoved(float value);
    void OnClickSeek(ScriptRuntime::Object* eventData);
    void OnPointerEnter(ScriptRuntime::Object*) {}
    void OnPointerExit(ScriptRuntime::Object*) {}
};

struct TouchPressure
{
    static bool IsSupported();
    // The finger id when a current touch has it, else -1.
    static int32_t FindTouch(int32_t fingerId);
    static bool IsDown(int32_t fingerId);
    // 1 when no current touch has the id.
    static float GetPressure(int32_t fingerId);
    static float GetMaxPressure(int32_t fingerId);
};

struct ForceTouchDetector : VororEngine::ScriptBehaviour
{
    ScriptRuntime::DelegateObject* pointerEvent;  // (detector, kind, event data)
    ScriptRuntime::DelegateObject* pressureEvent; // (detector, finger, ratio)
    ScriptRuntime::DelegateObject* releaseEvent;  // (detector, finger)
    int32_t trackedFinger;

    void Constructor() { trackedFinger = -1; }
    void Pointer(int32_t kind, ScriptRuntime::Object* eventData);
    void ReceivePointerDown(ScriptRuntime::Object* eventData) { Pointer(0, eventData); }
    void ReceivePointerUp(ScriptRuntime::Object* eventData) { Pointer(1, eventData); }
    void ReceivePointerClick(ScriptRuntime::Object* eventData) { Pointer(2, eventData); }
    void ReceivePointerEnter(ScriptRuntime::Object* eventData) { Pointer(3, eventData); }
    void ReceivePointerExit(ScriptRuntime::Object* eventData) { Pointer(4, eventData); }
    void Update();
};

// A press firmer than this share of the finger's maximum pressure opens the preview.
inline constexpr float kFirmPressRatio = 0.6f;
// The haptic tap of a firm press.
inline constexpr int32_t kFirmPressHaptic = 1001;

// The menu's video item previewed by pressing it firmly: the item is the
// menu's VideoPanel (inline = the small muted view, expanded = the full one).
struct PressVideoPreview : VororEngine::ScriptBehaviour
{
    VororEngine::UI::Image* frontImage;
    VororEngine::UI::Image* backImage;
    ScriptRuntime::Array* sprites; // Sprite[]
    VideoPanel* item;
    VororEngine::Object* animator;
    float fadeTime;
    ScriptRuntime::ListObject* remainingSprites; // List<Sprite>: this round's pictures not shown yet
    int32_t slideSteps;
    bool ready;
    int32_t trackedFinger;

    void Constructor();
    bool get_Ready() { return ready; }
    void set_Ready(bool value);
    void OnEnable();
    void Update();
    // One frame of a tracked press: the ratio is the finger's pressure out of its maximum.
    void PressStep(bool down, float ratio);
    // A press began with this finger: tracked while the preview is ready.
    void OnFingerPressed(int32_t finger);
    // The item ended: back to the small view from the start.
    void OnItemEnded();
    // One slideshow step: cross-fade to a picture not shown this round; the
    // third call plays the item instead.
    ScriptRuntime::Object* Slideshow();
    // The step's first half: false when it ends at once (the item plays, or
    // there is no picture to show).
    bool BeginSlide();
    void SwapImages();
};

// Places a copy of its prefab under itself.
struct PrefabSpawner : VororEngine::ScriptBehaviour
{
    VororEngine::GameObject* prefab;
    void Start();
};

void DefineVideoScreenClasses(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
