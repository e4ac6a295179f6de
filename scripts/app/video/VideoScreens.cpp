/*
 * Runs one video through fade-out, load, ready and end, and ties materials, sliders and finger
 * pressure to that playback. VideoPanel::Play starts a coroutine whose first step hides and fades
 * the picture and whose second step loads the path and hooks the player's callbacks; the ready
 * callback then starts playback and fades back in. PressVideoPreview drives such a panel,
 * switching it between layout 0 and layout 1 as a finger presses and lifts, and its slideshow
 * cross-fades two images that trade roles after each fade. DefineVideoScreenClasses has to run
 * before Play or Slideshow, because both create their coroutine objects from classes it stores.
 */
#include "scripts/app/video/VideoScreens.h"

#include "EngineCallWrappers.h"
#include "Libraries/Plugins/NativeServices.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/MenuFlowSupport.h"
#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/framework/PopupStack.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/platform/VelmoraDebug.h"
#include "scripts/app/services/ServiceText.h"
#include "scripts/app/video/VideoPlayerPlugin.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineInput.h"
#include "scripts/engine/EngineMaterials.h"
#include "scripts/engine/EngineSprites.h"
#include "scripts/ui/graphics/UIGraphic.h"
#include "scripts/ui/widgets/Sliders.h"
#include "scripts/ui/widgets/UIImage.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
using ScriptRuntime::DelegateObject;
using ScriptRuntime::String;

// Set by DefineVideoScreenClasses. Play and Slideshow pass these two to NewObject, so they must be
// filled before either is called.
ScriptRuntime::Class* s_PanelRoutine = nullptr;
ScriptRuntime::Class* s_SlideRoutine = nullptr;
ScriptRuntime::Class* s_RendererClass = nullptr;
ScriptRuntime::Class* s_SpriteClass = nullptr;
// Pairs each engine class name with the variable that receives it. A function that uses
// s_RendererClass or s_SpriteClass first calls InitializeMethodMetadata with s_Metadata, since
// both variables start out null.
const ScriptRuntime::ClassReference kClasses[] = {
    {"VororEngine.dll", "VororEngine", "Renderer", &s_RendererClass},
    {"VororEngine.dll", "VororEngine", "Sprite", &s_SpriteClass},
};
ScriptRuntime::MethodMetadata s_Metadata{kClasses, std::size(kClasses), nullptr, 0, 0};

void Note(const std::string& line) { VelmoraDebug::Log(Text(line)); }

// Event fields change atomically, as the compiler's event accessors do.
void CombineInto(DelegateObject*& field, DelegateObject* handler)
{
    DelegateObject* seen = __atomic_load_n(&field, __ATOMIC_SEQ_CST);
    for (;;)
    {
        DelegateObject* combined = ScriptRuntime::CombineDelegates(seen, handler);
        // When another thread changed the field in the meantime, the exchange fails and writes the
        // field's present value into seen. The next pass then combines with that value, so two
        // handlers added at once both end up in the field.
        if (__atomic_compare_exchange_n(&field, &seen, combined, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) return;
    }
}

void RemoveFrom(DelegateObject*& field, DelegateObject* handler)
{
    DelegateObject* seen = __atomic_load_n(&field, __ATOMIC_SEQ_CST);
    for (;;)
    {
        DelegateObject* reduced = ScriptRuntime::RemoveDelegate(seen, handler);
        // Same retry as in CombineInto: a failed exchange refreshes seen, so a handler added
        // during the removal is kept. The field may become null here, which is why the events are
        // tested before they are called.
        if (__atomic_compare_exchange_n(&field, &seen, reduced, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) return;
    }
}

// A missing container is skipped here, while MoveUnder throws for one. SetLayout uses both, so the
// container being switched to must exist even though showing it would tolerate its absence.
void ShowIfPresent(VororEngine::GameObject* go, bool shown)
{
    if (Alive(go)) SetObjectShown(go, shown);
}

void MoveUnder(VororEngine::UI::Graphic* surface, VororEngine::GameObject* container)
{
    if (!Alive(surface) || !Alive(container)) ScriptRuntime::ThrowNullReference();
    SetParentOf(surface->get_gameObject(), container, false);
}

// The play coroutine: fade out and wait a frame, then load and wait a frame.
struct PanelPlayRoutine : ScriptRuntime::IteratorObject
{
    VideoPanel* panel;
    // Taken from the panel when Play is called, so a later change of videoPath does not affect a
    // routine already under way.
    String* path;
    bool MoveNext()
    {
        switch (state)
        {
        // A new routine starts in state 0. Each waiting step stores the next state before it
        // returns true, because the next MoveNext resumes from that value alone.
        case 0:
            panel->BeginPlay();
            current = nullptr;
            state = 1;
            return true;
        case 1:
            panel->LoadPath(path);
            current = nullptr;
            state = 2;
            return true;
        default:
            state = -1;
            return false;
        }
    }
};

// The slideshow step: start the cross-fade, wait it out (plus a little), swap the images.
struct SlideRoutine : ScriptRuntime::IteratorObject
{
    PressVideoPreview* preview;
    bool MoveNext()
    {
        switch (state)
        {
        case 0:
            // The routine is marked finished before any work, so it stays finished if BeginSlide
            // returns false or throws. Only a fade that really started moves it on to state 1.
            state = -1;
            if (!preview->BeginSlide()) return false;
            // With the default fadeTime of 0.5 this waits 0.51 seconds, so the images trade roles
            // after the fade's nominal length and not in the middle of it.
            current = VororEngine::NewWaitForSeconds(preview->fadeTime + 0.01f);
            state = 1;
            return true;
        case 1:
            state = -1;
            preview->SwapImages();
            return false;
        default:
            return false;
        }
    }
};

// Searches the current touches by finger id, because a touch's index is not its id. On a miss, out
// holds the last touch that was read, so callers must go by the return value before using the
// record.
bool FindTouchRecord(int32_t fingerId, VororEngine::Touch& out)
{
    const int32_t count = EngineCall::Input_get_touchCount();
    for (int32_t i = 0; i < count; ++i)
    {
        EngineCall::Input_INTERNAL_CALL_GetTouch(i, &out);
        if (out.m_FingerId == fingerId) return true;
    }
    return false;
}
} // namespace

// ---- VideoPanel ----

bool VideoPanel::get_Loop()
{
    if (!Alive(player)) ScriptRuntime::ThrowNullReference();
    return player->loop;
}

// The flag lives on the player and the panel keeps no copy. LoadPath sets it to true, so a value
// given here lasts no longer than the next load.
void VideoPanel::set_Loop(bool value)
{
    if (!Alive(player)) ScriptRuntime::ThrowNullReference();
    player->loop = value;
}

void VideoPanel::add_started(DelegateObject* handler) { CombineInto(started, handler); }
void VideoPanel::remove_started(DelegateObject* handler) { RemoveFrom(started, handler); }
void VideoPanel::add_finished(DelegateObject* handler) { CombineInto(finished, handler); }
void VideoPanel::remove_finished(DelegateObject* handler) { RemoveFrom(finished, handler); }

// With an empty path nothing happens at all, and even the layout stays as it was. Otherwise the
// layout changes at once, while the load itself waits for the coroutine's second step.
void VideoPanel::Play(int32_t newLayout)
{
    if (ScriptRuntime::GetStringLength(videoPath) == 0) return;
    SetLayout(newLayout);
    auto* routine = static_cast<PanelPlayRoutine*>(ScriptRuntime::NewObject(s_PanelRoutine));
    routine->panel = this;
    routine->path = videoPath;
    StartCoroutine(routine);
}

// Layout 1 shows the expanded container, sets the video to volume 1 and the music to 0; layout 0
// does the reverse. Any other value is just stored, leaving containers, surface and volumes alone.
void VideoPanel::SetLayout(int32_t newLayout)
{
    if (newLayout == 1 || newLayout == 0)
    {
        const bool expanded = newLayout == 1;
        ShowIfPresent(inlineContainer, !expanded);
        ShowIfPresent(expandedContainer, expanded);
        // Both layouts share one surface, so it is moved to the container now shown. If this
        // throws, layout keeps its old value, as it is stored last.
        MoveUnder(surface, expanded ? expandedContainer : inlineContainer);
        if (Alive(player)) player->SetVolume(expanded ? 1.0f : 0.0f);
        if (Alive(uiManager)) uiManager->SetMusicVolume(expanded ? 0.0f : 1.0f);
    }
    layout = newLayout;
}

void VideoPanel::Stop()
{
    // Coroutines are stopped first, so that a routine still waiting between its two steps cannot
    // load the video after the player has been stopped.
    StopAllCoroutines();
    if (!Alive(player)) ScriptRuntime::ThrowNullReference();
    player->Stop();
    isPlaying = false;
    HideContainers();
}

void VideoPanel::HideContainers()
{
    ShowIfPresent(inlineContainer, false);
    ShowIfPresent(expandedContainer, false);
}

// Sets isPlaying before anything is loaded, so PressStep, which checks that flag, does not start a
// second Play during the load. The inline container that SetLayout(0) has just shown is hidden
// again until OnReady.
void VideoPanel::BeginPlay()
{
    isPlaying = true;
    ShowIfPresent(inlineContainer, false);
    if (Alive(surface)) surface->FadeAlpha(0.0f, kVideoPanelFadeOutSeconds, true);
}

void VideoPanel::LoadPath(String* path)
{
    if (!Alive(player)) ScriptRuntime::ThrowNullReference();
    player->Load(path);
    // OnEnd clears these three callbacks, so each load has to attach them again. The assignments
    // replace whatever the player held before. The methods are named by strings, which must match
    // the names registered in DefineVideoScreenClasses.
    player->onReady = BoundCallback("System.Action", this, "OnReady", 0);
    player->onEnd = BoundCallback("System.Action", this, "OnEnd", 0);
    player->onError = BoundCallback("System.Action`2[System.Int32,System.Int32]", this, "OnError", 2);
    player->loop = true;
}

void VideoPanel::OnReady()
{
    Note("video panel: ready");
    // Playback begins here and not in LoadPath, because this callback is what tells the panel that
    // the loaded video can be played.
    player->Play();
    ShowIfPresent(inlineContainer, true);
    if (Alive(surface)) surface->FadeAlpha(1.0f, kVideoPanelFadeInSeconds, true);
    if (started) ScriptRuntime::CallDelegate<void>(started);
    float v = 0.0f;
    if (layout == 0)
    {
        auto* host = static_cast<PopupHost*>(MenuFlow::FindOfType("PopupHost"));
        v = Alive(host) && host->get_SoundOn() ? 1.0f : 0.0f;
    }
    player->SetVolume(v);
}

void VideoPanel::OnEnd()
{
    Note("video panel: end");
    // Handlers run before the callbacks are cleared. One that calls Play again does not lose its
    // new callbacks to the lines below, since LoadPath attaches them in the coroutine's second
    // step, a frame after the first.
    if (finished) ScriptRuntime::CallDelegate<void>(finished);
    // The wrapper goes on looping, without telling anyone again.
    player->onReady = nullptr;
    player->onEnd = nullptr;
    player->onError = nullptr;
}

void VideoPanel::OnError(int32_t code, int32_t extra)
{
    // With the flag cleared, the next firm press in PressStep calls Play again, which gives a
    // failed video another try.
    isPlaying = false;
    Note("video panel: error " + std::to_string(code) + " " + std::to_string(extra));
}

// ---- VideoMaterialBinder ----

void VideoMaterialBinder::Update()
{
    if (!Alive(player)) return;
    const int32_t state = player->GetState();
    // The renderer keeps the texture it has in all other states, such as while a new video loads
    // or after an error.
    if (state != kVideoPlaying && state != kVideoPaused) return;
    VororEngine::Texture* texture = player->GetTexture();
    if (!Alive(texture)) return;
    // Must come before s_RendererClass is read below, as this call is what fills it.
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    auto* renderer = static_cast<VororEngine::Renderer*>(
        ScriptRuntime::As(get_gameObject()->GetComponent(VororEngine::TypeOf(s_RendererClass)), s_RendererClass));
    if (!renderer) ScriptRuntime::ThrowNullReference();
    VororEngine::Material* material = renderer->get_material();
    // The player may change its texture between frames, so the comparison runs every frame, but
    // the material is written only when the two differ.
    if (material && material->get_mainTexture() != texture) material->set_mainTexture(texture);
}

// ---- VideoSeekBar ----

void VideoSeekBar::Constructor()
{
    settleDelay = kVideoSeekSettleSeconds;
    // Starting as ready lets the very first click seek without waiting out the settling delay.
    seekReady = true;
    following = true;
}

void VideoSeekBar::Update()
{
    if (!seekReady)
    {
        // Time counts only after a click has cleared seekReady. With a delay of 0.2 and frames of
        // 0.06 seconds the sums are 0.06, 0.12, 0.18 and 0.24, so the fourth frame allows seeking
        // again. The timer is reset there, so the next wait starts from zero.
        settleTimer += EngineCall::Time_get_deltaTime();
        if (settleTimer > settleDelay)
        {
            seekReady = true;
            settleTimer = 0.0f;
        }
    }
    // Following is off between drag start and drag end; otherwise the playback position would pull
    // the handle away from the finger each frame.
    if (following && Alive(player) && Alive(slider)) slider->set_current(player->GetSeekFraction());
}

void VideoSeekBar::OnDragStart(ScriptRuntime::Object*)
{
    Note("video seek bar: drag starts");
    following = false;
}

void VideoSeekBar::OnDragEnd(ScriptRuntime::Object*)
{
    Note("video seek bar: drag ends");
    following = true;
}

void VideoSeekBar::OnSliderMoved(float)
{
    // Seeks to the slider's own current value and ignores the argument. The settling delay does
    // not apply here, so a drag can seek with every move.
    if (Alive(player) && Alive(slider)) player->SetSeekFraction(slider->get_current());
}

void VideoSeekBar::OnClickSeek(ScriptRuntime::Object* eventData)
{
    Note("video seek bar: click " + TextFormOf(eventData));
    if (!seekReady) return;
    if (Alive(player) && Alive(slider)) player->SetSeekFraction(slider->get_current());
    // Starts the settling wait that Update counts down. With the default 0.2 seconds, a second
    // click 0.1 seconds later is logged but does not seek.
    seekReady = false;
}

// ---- TouchPressure and ForceTouchDetector ----

bool TouchPressure::IsSupported()
{
    return EngineCall::Input_get_touchPressureSupported();
}

int32_t TouchPressure::FindTouch(int32_t fingerId)
{
    VororEngine::Touch t{};
    return FindTouchRecord(fingerId, t) ? fingerId : -1;
}

bool TouchPressure::IsDown(int32_t fingerId)
{
    VororEngine::Touch t{};
    // A finger with no touch record counts as lifted, so a press also ends when its touch
    // disappears before the ended phase was seen.
    return FindTouchRecord(fingerId, t) && t.m_Phase != kTouchPhaseEnded;
}

float TouchPressure::GetPressure(int32_t fingerId)
{
    VororEngine::Touch t{};
    // This and GetMaxPressure both fall back to 1, so the ratio for a finger without a record is 1
    // / 1 = 1, a full press. PressVideoPreview::Update therefore asks IsDown before it divides.
    return FindTouchRecord(fingerId, t) ? t.m_Pressure : 1.0f;
}

float TouchPressure::GetMaxPressure(int32_t fingerId)
{
    VororEngine::Touch t{};
    return FindTouchRecord(fingerId, t) ? t.m_maximumPossiblePressure : 1.0f;
}

// The kinds are 0 down, 1 up, 2 click, 3 enter and 4 exit, as passed by the Receive methods.
// pointerEvent is raised last for all of them, so its handlers already see the updated
// trackedFinger.
void ForceTouchDetector::Pointer(int32_t kind, ScriptRuntime::Object* eventData)
{
    if (kind == 0)
    {
        auto* pointer = static_cast<VororEngine::EventSystems::UiPointerEvent*>(eventData);
        // A pointer whose source id matches no current touch gives -1, which makes Update report
        // no pressure for that press.
        trackedFinger = pointer ? TouchPressure::FindTouch(pointer->m_SourceId) : -1;
    }
    else if (kind == 1)
    {
        // Handlers are told the finger before it is forgotten. It can be -1 when the press came
        // from something other than a touch.
        if (releaseEvent) ScriptRuntime::CallDelegate<void>(releaseEvent, this, trackedFinger);
        trackedFinger = -1;
    }
    if (pointerEvent) ScriptRuntime::CallDelegate<void>(pointerEvent, this, kind, eventData);
}

void ForceTouchDetector::Update()
{
    if (!TouchPressure::IsSupported() || trackedFinger == -1 || !pressureEvent) return;
    // The ratio is the share of the finger's own maximum: a pressure of 3 out of 4 gives 0.75.
    const float ratio = TouchPressure::GetPressure(trackedFinger) / TouchPressure::GetMaxPressure(trackedFinger);
    ScriptRuntime::CallDelegate<void>(pressureEvent, this, trackedFinger, ratio);
}

// ---- PressVideoPreview ----

void PressVideoPreview::Constructor()
{
    fadeTime = 0.5f;
    ready = true;
    // Finger ids may be 0, so the zeroed field would not mean "no finger"; -1 does.
    trackedFinger = -1;
}

// While this is false, OnFingerPressed takes no new finger. Setting it to true stops the
// animator's playback each time, even if it was true before.
void PressVideoPreview::set_Ready(bool value)
{
    ready = value;
    if (value && Alive(animator)) EngineCall::Animator_StopPlayback(animator);
}

void PressVideoPreview::OnEnable()
{
    if (Alive(item)) item->Play(0);
}

void PressVideoPreview::Update()
{
    if (trackedFinger == -1 || !TouchPressure::IsSupported()) return;
    const bool down = TouchPressure::IsDown(trackedFinger);
    // A lifted finger passes 0 without any division; PressStep ignores the ratio in that case.
    PressStep(down, down ? TouchPressure::GetPressure(trackedFinger) / TouchPressure::GetMaxPressure(trackedFinger) : 0.0f);
}

// Opens the preview on a firm press and closes it when the finger lifts. The item must exist, even
// for a release.
void PressVideoPreview::PressStep(bool down, float ratio)
{
    if (!Alive(item)) ScriptRuntime::ThrowNullReference();
    // Runs on every release, including one after a press too light to open the preview. Clearing
    // trackedFinger ends the tracking, so Update does nothing until the next press.
    if (!down)
    {
        set_Ready(true);
        item->set_Loop(false);
        item->SetLayout(0);
        trackedFinger = -1;
        return;
    }
    // Exactly 0.6 is not enough, while 0.65 is. Easing off does not close an open preview: at 0.3
    // this returns with layout 1 still in place, and only lifting the finger goes back to layout
    // 0.
    if (ratio <= kFirmPressRatio) return;
    // Must precede the layout check, because Play(0) sets layout 0. The block below then sees a
    // layout other than 1 and expands the panel in the same call.
    if (!item->get_isPlaying()) item->Play(0);
    if (item->get_layout() != 1)
    {
        set_Ready(false);
        item->set_Loop(true);
        item->SetLayout(1);
    }
    HapticPlay(kFirmPressHaptic);
    // Repeated on each firm frame, so it also replaces a volume that OnReady set after
    // SetLayout(1), when the load finished during the press.
    if (Alive(item->player)) item->player->SetVolume(1.0f);
}

void PressVideoPreview::OnFingerPressed(int32_t finger)
{
    // A second finger that lands while the preview is open is ignored, because PressStep has set
    // ready to false; the first finger keeps control.
    if (ready) trackedFinger = finger;
}

void PressVideoPreview::OnItemEnded()
{
    if (!Alive(item)) ScriptRuntime::ThrowNullReference();
    // Stop has to come before Play: it ends all of the panel's coroutines and hides both
    // containers, so in the other order it would cancel the new start.
    item->Stop();
    set_Ready(true);
    item->Play(0);
}

// Creates the routine without starting it; the caller has to run it. One routine makes one step,
// so a continuing slideshow needs a new one for each picture.
ScriptRuntime::Object* PressVideoPreview::Slideshow()
{
    auto* routine = static_cast<SlideRoutine*>(ScriptRuntime::NewObject(s_SlideRoutine));
    routine->preview = this;
    return routine;
}

// slideSteps counts from 0: the first call raises it to 1, the second to 2, and the third finds 2
// > 1, plays the item and resets it to 0.
bool PressVideoPreview::BeginSlide()
{
    if (slideSteps > 1)
    {
        if (!Alive(item)) ScriptRuntime::ThrowNullReference();
        item->Play(0);
        slideSteps = 0;
        return false;
    }
    // Counted before a picture is looked for, so a call that finds nothing to show still brings
    // the item's turn closer.
    ++slideSteps;
    if (!Alive(frontImage) || !Alive(backImage)) ScriptRuntime::ThrowNullReference();
    // With pictures A, B, C and A on show, the list becomes B, C. Two steps use both up, and if C
    // came last the next round starts with A, B. The list is also created here on first use.
    if (ScriptRuntime::ListCount(remainingSprites) == 0)
    {
        // A new round: every picture but the one on show, so none repeats across rounds.
        ScriptRuntime::InitializeMethodMetadata(s_Metadata);
        if (!remainingSprites) remainingSprites = ScriptRuntime::NewList(s_SpriteClass);
        VororEngine::Sprite* shown = frontImage->get_sprite();
        for (int32_t i = 0; i < ScriptRuntime::GetArrayLength(sprites); ++i)
            if (auto* sprite = ScriptRuntime::ArrayAt<VororEngine::Sprite*>(sprites, i); sprite != shown) ScriptRuntime::ListAdd(remainingSprites, &sprite);
    }
    const int32_t count = ScriptRuntime::ListCount(remainingSprites);
    // No picture besides the one on show: nothing to fade to.
    if (count == 0) return false;
    // The pick must be an index from 0 to count - 1, which is why an empty list has returned
    // already.
    const int32_t pick = EngineCall::Random_RandomRangeInt(0, count);
    backImage->set_sprite(*static_cast<VororEngine::Sprite**>(ScriptRuntime::ListElementAddress(remainingSprites, pick)));
    backImage->FadeAlpha(1.0f, fadeTime, true);
    frontImage->FadeAlpha(0.0f, fadeTime, true);
    // Removed only after its sprite has been read, since the address used above points into the
    // list. Removal is what keeps a picture from coming up twice in a round.
    ScriptRuntime::ListRemoveAt(remainingSprites, pick);
    return true;
}

// After a fade the back image is the visible one. Swapping makes frontImage mean the visible image
// again, which BeginSlide relies on both for the picture to leave out and for the direction of the
// fade.
void PressVideoPreview::SwapImages() { std::swap(frontImage, backImage); }

// ---- PrefabSpawner ----

void PrefabSpawner::Start()
{
    auto* copy = static_cast<VororEngine::GameObject*>(VororEngine::ObjectApi::Instantiate(prefab));
    // The check is made on the copy, before its transform is used to place it under this object.
    if (!Alive(copy)) ScriptRuntime::ThrowNullReference();
    static_cast<VororEngine::Transform*>(EngineCall::GameObject_get_transform(copy))->SetParent(get_transform(), false);
}

// Registers each class with its fields and methods under string names. BoundCallback and the type
// strings refer to members by these names, so renaming one here means changing those strings too.
void DefineVideoScreenClasses(ScriptRuntime::ModuleBuilder& m)
{
    using P = VideoPanel;
    ScriptRuntime::Class* panel = m.DefineClass<P>(kAppNamespace, "VideoPanel")
                                      .Parent<VororEngine::ScriptBehaviour>()
                                      .Field("player", &P::player, "VideoPlayerPlugin")
                                      .Field("videoPath", &P::videoPath)
                                      .Field("surface", &P::surface, "VororEngine.UI.Graphic")
                                      .Field("inlineContainer", &P::inlineContainer)
                                      .Field("expandedContainer", &P::expandedContainer)
                                      .Field("uiManager", &P::uiManager, "UIManager")
                                      .Field("layout", &P::layout, ScriptRuntime::kFieldPrivate)
                                      .Field("isPlaying", &P::isPlaying, ScriptRuntime::kFieldPrivate)
                                      .Get();
    // The handler types are nested in VideoPanel, so the panel class has to exist first. The class
    // is then opened again below to add the two events, whose field types name these handlers.
    for (const char* handler : {"StartedHandler", "FinishedHandler"})
        m.DefineClass<ScriptRuntime::DelegateObject>("", handler).NestedIn(panel).Parent("System.MulticastDelegate").Flags(ScriptRuntime::kTypeSealed);
    ScriptRuntime::ClassBuilder<P>(m, panel)
        .Field("started", &P::started, "VideoPanel/StartedHandler", ScriptRuntime::kFieldNotSerialized)
        .Field("finished", &P::finished, "VideoPanel/FinishedHandler", ScriptRuntime::kFieldNotSerialized)
        .Method<&P::get_layout>("get_layout")
        .Method<&P::set_layout>("set_layout", {"value"})
        .Method<&P::get_isPlaying>("get_isPlaying")
        .Method<&P::set_isPlaying>("set_isPlaying", {"value"})
        .Method<&P::get_Loop>("get_Loop")
        .Method<&P::set_Loop>("set_Loop", {"value"})
        .Method<&P::add_started>("add_started", {"value"})
        .ParamType(0, "VideoPanel/StartedHandler")
        .Method<&P::remove_started>("remove_started", {"value"})
        .ParamType(0, "VideoPanel/StartedHandler")
        .Method<&P::add_finished>("add_finished", {"value"})
        .ParamType(0, "VideoPanel/FinishedHandler")
        .Method<&P::remove_finished>("remove_finished", {"value"})
        .ParamType(0, "VideoPanel/FinishedHandler")
        .Method<&P::Play>("Play", {"layout"})
        .Method<&P::SetLayout>("SetLayout", {"layout"})
        .Method<&P::Stop>("Stop")
        .Method<&P::HideContainers>("HideContainers")
        .Method<&P::OnReady>("OnReady")
        .Method<&P::OnEnd>("OnEnd")
        .Method<&P::OnError>("OnError", {"code", "extra"})
        .Method<&P::ClearPlaying>("ClearPlaying")
        .Method<&P::BeginPlay>("BeginPlay")
        .Method<&P::LoadPath>("LoadPath", {"path"});
    // Kept for Play, which creates its routine from this class. MoveNext is registered as an
    // override so that calls through the iterator base reach it.
    s_PanelRoutine = m.DefineClass<PanelPlayRoutine>("", "PlayRoutine")
                         .NestedIn(panel)
                         .Parent<ScriptRuntime::IteratorObject>()
                         .Field("panel", &PanelPlayRoutine::panel, "VideoPanel")
                         .Field("path", &PanelPlayRoutine::path)
                         .Method<&PanelPlayRoutine::MoveNext>("MoveNext")
                         .Override()
                         .Get();

    using B = VideoMaterialBinder;
    m.DefineClass<B>(kAppNamespace, "VideoMaterialBinder")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("player", &B::player, "VideoPlayerPlugin")
        .Method<&B::Update>("Update");

    using S = VideoSeekBar;
    m.DefineClass<S>(kAppNamespace, "VideoSeekBar")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("player", &S::player, "VideoPlayerPlugin")
        .Field("slider", &S::slider, "VororEngine.UI.Slider")
        .Field("settleDelay", &S::settleDelay)
        .Field("seekReady", &S::seekReady, ScriptRuntime::kFieldPrivate)
        .Field("following", &S::following, ScriptRuntime::kFieldPrivate)
        .Field("settleTimer", &S::settleTimer, ScriptRuntime::kFieldPrivate)
        .Method<&S::Constructor>(".ctor")
        .Method<&S::Update>("Update")
        .Method<&S::OnDragStart>("OnDragStart", {"eventData"})
        .Method<&S::OnDragEnd>("OnDragEnd", {"eventData"})
        .Method<&S::OnSliderMoved>("OnSliderMoved", {"value"})
        .Method<&S::OnClickSeek>("OnClickSeek", {"eventData"})
        .Method<&S::OnPointerEnter>("OnPointerEnter", {"eventData"})
        .Method<&S::OnPointerExit>("OnPointerExit", {"eventData"});

    using F = ForceTouchDetector;
    auto detector = m.DefineClass<F>(kAppNamespace, "ForceTouchDetector");
    detector.Parent<VororEngine::ScriptBehaviour>();
    // One interface for each Receive method registered below; the interface list and those methods
    // have to stay in step.
    for (const char* receiver : {"IPointerDownReceiver", "IPointerUpReceiver", "IPointerClickReceiver",
                                 "IPointerEnterReceiver", "IPointerExitReceiver"})
        detector.Implements((std::string("VororEngine.EventSystems.") + receiver).c_str());
    ScriptRuntime::Class* detectorClass = detector.Get();
    // The three events' own delegate types: (detector, kind, data), (detector, finger, ratio), (detector, finger).
    for (const char* handler : {"PointerHandler", "PressureHandler", "ReleaseHandler"})
        m.DefineClass<ScriptRuntime::DelegateObject>("", handler).NestedIn(detectorClass).Parent("System.MulticastDelegate").Flags(ScriptRuntime::kTypeSealed);
    // Reopens the class for the same reason as with VideoPanel: the event fields name delegate
    // types nested in it, which are defined just above.
    ScriptRuntime::ClassBuilder<F> more(m, detectorClass);
    more.Field("pointerEvent", &F::pointerEvent, "ForceTouchDetector/PointerHandler", ScriptRuntime::kFieldNotSerialized)
        .Field("pressureEvent", &F::pressureEvent, "ForceTouchDetector/PressureHandler", ScriptRuntime::kFieldNotSerialized)
        .Field("releaseEvent", &F::releaseEvent, "ForceTouchDetector/ReleaseHandler", ScriptRuntime::kFieldNotSerialized)
        .Field("trackedFinger", &F::trackedFinger, ScriptRuntime::kFieldPrivate)
        .Method<&F::Constructor>(".ctor")
        .Method<&F::Update>("Update")
        .Method<&F::ReceivePointerDown>("ReceivePointerDown", {"eventData"})
        .Method<&F::ReceivePointerUp>("ReceivePointerUp", {"eventData"})
        .Method<&F::ReceivePointerClick>("ReceivePointerClick", {"eventData"})
        .Method<&F::ReceivePointerEnter>("ReceivePointerEnter", {"eventData"})
        .Method<&F::ReceivePointerExit>("ReceivePointerExit", {"eventData"});

    using V = PressVideoPreview;
    ScriptRuntime::Class* preview = m.DefineClass<V>(kAppNamespace, "PressVideoPreview")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("frontImage", &V::frontImage, "VororEngine.UI.Image")
        .Field("backImage", &V::backImage, "VororEngine.UI.Image")
        .Field("sprites", &V::sprites, "VororEngine.Sprite[]")
        .Field("item", &V::item, "VideoPanel")
        .Field("animator", &V::animator, "VororEngine.Animator")
        .Field("fadeTime", &V::fadeTime)
        .Field("remainingSprites", &V::remainingSprites, "System.Collections.Generic.List`1[VororEngine.Sprite]", ScriptRuntime::kFieldPrivate)
        .Field("slideSteps", &V::slideSteps, ScriptRuntime::kFieldPrivate)
        .Field("ready", &V::ready, ScriptRuntime::kFieldPrivate)
        .Field("trackedFinger", &V::trackedFinger, ScriptRuntime::kFieldPrivate)
        .Method<&V::Constructor>(".ctor")
        .Method<&V::get_Ready>("get_Ready")
        .Method<&V::set_Ready>("set_Ready", {"value"})
        .Method<&V::OnEnable>("OnEnable")
        .Method<&V::Update>("Update")
        .Method<&V::PressStep>("PressStep", {"down", "ratio"})
        .Method<&V::OnFingerPressed>("OnFingerPressed", {"finger"})
        .Method<&V::OnItemEnded>("OnItemEnded")
        .Method<&V::Slideshow>("Slideshow")
        .ReturnType("System.Collections.IEnumerator")
        .Method<&V::BeginSlide>("BeginSlide")
        .Method<&V::SwapImages>("SwapImages")
        .Get();
    // Stored for PressVideoPreview::Slideshow, which cannot create its routine before this has
    // run.
    s_SlideRoutine = m.DefineClass<SlideRoutine>("", "SlideshowRoutine")
                         .NestedIn(preview)
                         .Parent<ScriptRuntime::IteratorObject>()
                         .Field("preview", &SlideRoutine::preview, "PressVideoPreview")
                         .Method<&SlideRoutine::MoveNext>("MoveNext")
                         .Override()
                         .Get();

    using X = PrefabSpawner;
    m.DefineClass<X>(kAppNamespace, "PrefabSpawner")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("prefab", &X::prefab, "VororEngine.GameObject")
        .Method<&X::Start>("Start");
}
} // namespace Kavrim
