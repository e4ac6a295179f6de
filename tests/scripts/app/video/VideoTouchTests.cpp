// The force-touch helpers and the press preview on the app's test kit, with
// the current touches, the transforms' parenting and the haptic taps faked for
// this program.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Libraries/Plugins/CustomVideoPlayer/CustomVideoPlayerInterface.h"
#include "Libraries/Plugins/NativeServices.h"
#include "scripts/app/video/VideoPlayerPlugin.h"
#include "scripts/app/video/VideoScreens.h"
#include "scripts/engine/EngineInput.h"
#include "scripts/ui/eventsystems/EventData.h"
#include "scripts/ui/widgets/UIImage.h"
#include "tests/scripts/app/support/AppKit.h"

namespace
{
namespace videotouch_tests
{
using EngineDouble::GameObjectRecord;
using EngineDouble::OwnerOf;
using ScriptRuntime::Object;

// Tests reassign this between frames. TouchCount and TouchAt read it at each call, so a new list
// is what the next frame sees.
std::vector<VororEngine::Touch> g_Touches;
std::vector<int32_t> g_HapticSounds;

int32_t TouchCount() { return int32_t(g_Touches.size()); }
// The checked at() makes an index outside the list throw instead of reading past it. A negative
// index becomes a huge size_t and throws as well.
void TouchAt(int32_t index, VororEngine::Touch* out) { *out = g_Touches.at(size_t(index)); }
bool PressureSupported() { return true; }
void RecordHaptic(int32_t sound) { g_HapticSounds.push_back(sound); }

// The double's game objects are no engine objects: their transforms, parents
// and active flags are kept on the double's records. Without these the calls
// reach the engine's own bindings, which the kit links, and those raise the
// null reference for an object they did not make (the panel's SetLayout moves
// its surface between containers).
Object* TransformOfObject(Object* gameObject) { return OwnerOf(gameObject)->transform; }
void SetActiveOf(Object* gameObject, bool on) { OwnerOf(gameObject)->active = on; }
bool g_KeptWorldPosition = true;
void SetParentOfTransform(Object* transform, Object* parent, bool keepWorldPosition)
{
    // Each call overwrites this, so it tells of the latest reparenting only.
    g_KeptWorldPosition = keepWorldPosition;
    GameObjectRecord* child = OwnerOf(transform);
    // The child must leave its old parent's list before the parent pointer changes, or it would
    // stay listed under both. A null parent leaves it in no list at all.
    if (child->parent) std::erase(child->parent->children, child);
    child->parent = parent ? OwnerOf(parent) : nullptr;
    if (child->parent) child->parent->children.push_back(child);
}

// Each pick takes the next of these (modulo the bound); the bounds are kept.
std::vector<int32_t> g_Picks;
// Counts up without a bound; PickIndex wraps it by the size of g_Picks, so a short list repeats
// for as long as picks are asked for.
size_t g_NextPick = 0;
std::vector<std::pair<int32_t, int32_t>> g_PickBounds;
int32_t PickIndex(int32_t min, int32_t max)
{
    // The bounds are noted as asked for, before the pick is reduced to fit them, so tests can
    // check how many choices the caller had.
    g_PickBounds.emplace_back(min, max);
    // The upper bound is exclusive and must lie above min, and g_Picks must not be empty, since
    // both serve as divisors. With picks {5, 0, 3}, the bounds (0, 3), (0, 2) and (0, 1) give 5 %
    // 3 = 2, 0 % 2 = 0 and 3 % 1 = 0.
    return min + g_Picks[g_NextPick++ % g_Picks.size()] % (max - min);
}

// A plain copy of the prefab: a new game object of the same name.
Object* CopyOf(Object* original) { return EngineDouble::TheWorld().NewGameObject(OwnerOf(original)->name.c_str())->script; }

VororEngine::Touch Finger(int32_t id, float pressure, float maximum, int32_t phase = 1)
{
    // The braces zero the fields that are not set below, so two calls with equal arguments
    // describe the same touch.
    VororEngine::Touch t{};
    t.m_FingerId = id;
    t.m_Phase = phase;
    t.m_Pressure = pressure;
    t.m_maximumPossiblePressure = maximum;
    return t;
}

// What the detector's three events hand their listeners, in order.
struct Heard
{
    // One shape serves all the events: value is the event kind for "pointer" and the finger id for
    // the others, and ratio carries a reading for "pressure" only.
    std::string what;
    Object* detector;
    int32_t value;
    float ratio;
};
// All listeners append to this one list, which is what lets a test check the order between
// different events and not just within one.
std::vector<Heard> g_Heard;

// The listener has no state of its own. Its methods write to g_Heard, so it does not matter that
// Listen makes a new instance for each subscription.
struct DetectorListener : ScriptRuntime::Object
{
    void OnPointer(Object* detector, int32_t kind, Object*) { g_Heard.push_back({"pointer", detector, kind, 0.0f}); }
    void OnPressure(Object* detector, int32_t finger, float ratio) { g_Heard.push_back({"pressure", detector, finger, ratio}); }
    void OnRelease(Object* detector, int32_t finger) { g_Heard.push_back({"release", detector, finger, 0.0f}); }
    // A second release listener: both run, in subscription order.
    void OnReleaseAgain(Object* detector, int32_t finger) { g_Heard.push_back({"release again", detector, finger, 0.0f}); }
};

class VideoTouchTest : public AppKitTest
{
public:
    void DefineTestClasses(ScriptRuntime::ModuleBuilder& m) override
    {
        using L = DetectorListener;
        // Listen finds these methods by name and parameter count, so the length of each list here
        // must agree with the count passed there: 3 for the pointer and pressure handlers, 2 for
        // the release handlers.
        m.DefineClass<L>("VideoTouchTests", "DetectorListener")
            .Method<&L::OnPointer>("OnPointer", {"detector", "kind", "data"})
            .Method<&L::OnPressure>("OnPressure", {"detector", "finger", "ratio"})
            .Method<&L::OnRelease>("OnRelease", {"detector", "finger"})
            .Method<&L::OnReleaseAgain>("OnReleaseAgain", {"detector", "finger"});
    }

protected:
    void SetUp() override
    {
        AppKitTest::SetUp();
        // Each string is the name of the engine call that the fake answers, so it has to match the
        // engine's spelling exactly.
        EngineDouble::Add<&TouchCount>("VororEngine.Input::get_touchCount");
        EngineDouble::Add<&TouchAt>("VororEngine.Input::INTERNAL_CALL_GetTouch");
        EngineDouble::Add<&PressureSupported>("VororEngine.Input::get_touchPressureSupported");
        EngineDouble::Add<&TransformOfObject>("VororEngine.GameObject::get_transform");
        EngineDouble::Add<&SetActiveOf>("VororEngine.GameObject::SetActive");
        EngineDouble::Add<&SetParentOfTransform>("VororEngine.Transform::SetParent");
        EngineDouble::Add<&PickIndex>("VororEngine.Random::RandomRangeInt");
        EngineDouble::Add<&CopyOf>("VororEngine.Object::Internal_CloneSingle");
        // One entry is the least PickIndex can work with, because it takes the position modulo the
        // size of this list. Tests that care about the choice set their own picks afterwards.
        g_Picks = {0};
        g_NextPick = 0;
        g_PickBounds.clear();
        SetHapticSoundPlayer(&RecordHaptic);
        // These lists are globals and outlive the fixture, which gtest creates anew for each test.
        // Without the clearing, touches, taps and events of one test would be counted in the next.
        g_Touches.clear();
        g_HapticSounds.clear();
        g_Heard.clear();
    }
    void TearDown() override
    {
        SetHapticSoundPlayer(nullptr);
        // Slots 0 to 7 are released whether or not the test used them, while the kit is still up.
        for (int32_t slot = 0; slot < 8; ++slot)
            VideoPlayerFree(slot);
        AppKitTest::TearDown();
    }
    ScriptRuntime::DelegateObject* Listen(const char* handlerType, const char* method, int params)
    {
        // The handler types are nested in the detector's class, hence names such as
        // "ForceTouchDetector/PointerHandler". The delegate is bound to a fresh listener object
        // and to the method with the given parameter count.
        ScriptRuntime::Class* listener = AppClass("DetectorListener", "VideoTouchTests");
        return ScriptRuntime::NewDelegate(
            ScriptRuntime::FindClassByTypeName(AppClass("ForceTouchDetector"), handlerType), ScriptRuntime::NewObject(listener),
            ScriptRuntime::FindMethod(listener, method, params));
    }
    // The menu's video item as the preview finds it: a panel with its player,
    // surface and two containers, in the small view.
    Kavrim::PressVideoPreview* MakePreview()
    {
        // Each call builds a full new set and points the fixture's members at it. The objects of
        // earlier calls stay in the world and still take part in its frames, which tests that call
        // this in a loop have to allow for.
        GameObjectRecord* go = world.NewGameObject("VideoItem");
        panel = static_cast<Kavrim::VideoPanel*>(world.AddComponent(go, AppClass("VideoPanel")));
        panel->player = static_cast<Kavrim::VideoPlayerPlugin*>(world.AddComponent(world.NewGameObject("Player"), AppClass("VideoPlayerPlugin")));
        inlineBox = world.NewGameObject("Inline", go);
        expandedBox = world.NewGameObject("Expanded", go);
        // The surface starts in the inline container, which is where it belongs while the layout
        // is 0. The tests follow its parent to see which view is in use.
        surface = world.NewGameObject("Surface", inlineBox);
        panel->inlineContainer = static_cast<VororEngine::GameObject*>(inlineBox->script);
        panel->expandedContainer = static_cast<VororEngine::GameObject*>(expandedBox->script);
        panel->surface = static_cast<VororEngine::UI::Graphic*>(world.AddComponent(
            surface, ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.UI.dll"), "VororEngine.UI", "RawImage")));
        auto* preview = static_cast<Kavrim::PressVideoPreview*>(world.AddComponent(world.NewGameObject("Preview"), AppClass("PressVideoPreview")));
        preview->item = panel;
        return preview;
    }
    // These four describe the set built by the latest MakePreview and are null until it has run.
    Kavrim::VideoPanel* panel = nullptr;
    GameObjectRecord* inlineBox = nullptr;
    GameObjectRecord* expandedBox = nullptr;
    GameObjectRecord* surface = nullptr;
};

TEST_F(VideoTouchTest, APressAtSixTenthsOfTheMaximumDoesNothingAboveItTapsAndOpensTheFullView)
{
    struct Case
    {
        // The limit applies to the ratio and is strict: 3.0 of 5.0 is exactly 0.6 and does
        // nothing, while 3.05 of 5.0 is 0.61 and counts as firm. The pairs with a maximum of 5
        // would fail if the raw pressure were compared.
        float pressure, maximum;
        bool firm;
    } cases[] = {
        {0.6f, 1.0f, false}, {3.0f, 5.0f, false}, {0.0f, 1.0f, false}, {0.61f, 1.0f, true}, {3.05f, 5.0f, true}, {1.0f, 1.0f, true},
    };
    for (const Case& c : cases)
    {
        g_HapticSounds.clear();
        Kavrim::PressVideoPreview* preview = MakePreview();
        preview->OnFingerPressed(4);
        // Finger 9 comes first and presses at full strength, but the preview follows finger 4.
        // Taking the first touch, or any touch, would make the light cases tap.
        g_Touches = {Finger(9, 1.0f, 1.0f), Finger(4, c.pressure, c.maximum)};
        RunFrames(1);
        const std::string at = std::to_string(c.pressure) + " of " + std::to_string(c.maximum);
        if (!c.firm)
        {
            EXPECT_TRUE(g_HapticSounds.empty()) << at;
            EXPECT_EQ(0, panel->layout) << at;
            EXPECT_TRUE(preview->ready) << at;
            EXPECT_EQ(inlineBox, surface->parent) << at;
            // This preview stays in the world and still follows finger 4. Left so, it would answer
            // the firm press of a later case too, and that case would count more than its one tap.
            preview->trackedFinger = -1;
            continue;
        }
        EXPECT_EQ(std::vector<int32_t>{1519}, g_HapticSounds) << at << ": the light tap";
        EXPECT_EQ(1, panel->layout) << at;
        EXPECT_FALSE(preview->ready) << at;
        EXPECT_TRUE(panel->player->loop) << at;
        EXPECT_EQ(expandedBox, surface->parent) << at;
        EXPECT_TRUE(expandedBox->active) << at;
        EXPECT_FALSE(inlineBox->active) << at;
        // The tap repeats while the press stays firm.
        RunFrames(1);
        // One tap for each frame of firm press makes two by now. The lift comes with zero pressure
        // and adds none, so the count is still 2 at the end of the case.
        EXPECT_EQ(2u, g_HapticSounds.size()) << at;

        // The lift: back to the small view, looping off, the finger forgotten.
        g_Touches = {Finger(4, 0.0f, 1.0f, Kavrim::kTouchPhaseEnded)};
        RunFrames(1);
        EXPECT_EQ(0, panel->layout) << at;
        EXPECT_TRUE(preview->ready) << at;
        EXPECT_FALSE(panel->player->loop) << at;
        EXPECT_EQ(-1, preview->trackedFinger) << at;
        EXPECT_EQ(inlineBox, surface->parent) << at;
        g_Touches = {Finger(4, 1.0f, 1.0f)};
        RunFrames(1);
        EXPECT_EQ(2u, g_HapticSounds.size()) << at << ": a forgotten finger presses nothing";
    }
}

TEST_F(VideoTouchTest, TheDetectorTellsItsListenersOfPressesPressureAndTheRelease)
{
    GameObjectRecord* go = world.NewGameObject("Pressable");
    auto* detector = static_cast<Kavrim::ForceTouchDetector*>(world.AddComponent(go, AppClass("ForceTouchDetector")));
    detector->pointerEvent = Listen("ForceTouchDetector/PointerHandler", "OnPointer", 3);
    detector->pressureEvent = Listen("ForceTouchDetector/PressureHandler", "OnPressure", 3);
    detector->releaseEvent = ScriptRuntime::CombineDelegates(Listen("ForceTouchDetector/ReleaseHandler", "OnRelease", 2),
                                                             Listen("ForceTouchDetector/ReleaseHandler", "OnReleaseAgain", 2));
    auto* pointer = static_cast<VororEngine::EventSystems::UiPointerEvent*>(
        ScriptRuntime::NewObject(VororEngine::EventSystems::EventSystemsClass("UiPointerEvent")));

    // A press by a mouse belongs to no current touch: nothing is tracked.
    pointer->m_SourceId = -1;
    // Finger 7 is on the screen, but the press carries source -1. The detector must look for the
    // touch with the event's own id and not settle for whichever is there.
    g_Touches = {Finger(7, 2.0f, 4.0f)};
    detector->ReceivePointerDown(pointer);
    RunFrames(1);
    // The fatal form stops the test here if nothing was heard, before the lines below index the
    // list.
    ASSERT_EQ(1u, g_Heard.size());
    EXPECT_EQ("pointer", g_Heard[0].what);
    EXPECT_EQ(0, g_Heard[0].value);
    g_Heard.clear();

    // A finger's press: its pressure ratio every frame until the release.
    pointer->m_SourceId = 7;
    detector->ReceivePointerDown(pointer);
    RunFrames(1);
    g_Touches = {Finger(7, 3.0f, 4.0f)};
    RunFrames(1);
    // Finger 7 is still among the touches after this call, so the silence of the following frame
    // shows that the detector stopped tracking it, not that the touch went away.
    detector->ReceivePointerUp(pointer);
    RunFrames(1);
    // The second number is the event kind for "pointer" and the finger id otherwise. Both release
    // listeners are heard before the pointer-up event of kind 1, though a single call to
    // ReceivePointerUp causes all three.
    const std::vector<std::pair<std::string, int32_t>> expected = {
        {"pointer", 0}, {"pressure", 7}, {"pressure", 7}, {"release", 7}, {"release again", 7}, {"pointer", 1}};
    ASSERT_EQ(expected.size(), g_Heard.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(expected[i].first, g_Heard[i].what) << i;
        EXPECT_EQ(expected[i].second, g_Heard[i].value) << i;
        EXPECT_EQ(detector, g_Heard[i].detector) << i;
    }
    // Entry 0 is the press, so the ratios sit at 1 and 2: 2.0 of 4.0 gives 0.5 in the first frame
    // and 3.0 of 4.0 gives 0.75 in the second.
    EXPECT_FLOAT_EQ(0.5f, g_Heard[1].ratio);
    EXPECT_FLOAT_EQ(0.75f, g_Heard[2].ratio);
    EXPECT_EQ(-1, detector->trackedFinger);

    // The other three pointer callbacks only reach the generic event, with their kinds.
    g_Heard.clear();
    detector->ReceivePointerClick(pointer);
    detector->ReceivePointerEnter(pointer);
    detector->ReceivePointerExit(pointer);
    ASSERT_EQ(3u, g_Heard.size());
    // Click, enter and exit carry the kinds 2, 3 and 4 in the order of the calls, so kind 2 is
    // found at index 0.
    for (int32_t kind = 2; kind <= 4; ++kind)
        EXPECT_EQ(kind, g_Heard[size_t(kind - 2)].value);
}
// The slideshow on four pictures, the front image showing the first.
class SlideshowTest : public VideoTouchTest
{
protected:
    void SetUp() override
    {
        VideoTouchTest::SetUp();
        Prepare();
    }
    // Kept apart from SetUp so that a test can start over with a fresh preview and new pictures
    // for each of its cases.
    void Prepare()
    {
        preview = MakePreview();
        ScriptRuntime::Class* image = ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.UI.dll"), "VororEngine.UI", "Image");
        preview->frontImage = static_cast<VororEngine::UI::Image*>(world.AddComponent(world.NewGameObject("Front"), image));
        preview->backImage = static_cast<VororEngine::UI::Image*>(world.AddComponent(world.NewGameObject("Back"), image));
        preview->sprites = ScriptRuntime::NewArray(EngineClass("Sprite"), 4);
        for (int32_t i = 0; i < 4; ++i)
            ScriptRuntime::ArrayAt<Object*>(preview->sprites, i) = world.NewAsset(EngineClass("Sprite"));
        preview->frontImage->set_sprite(SpriteAt(0));
    }
    // Reads the preview's array as it is now, so it must not be called once a test has set that
    // array to null.
    VororEngine::Sprite* SpriteAt(int32_t i) { return ScriptRuntime::ArrayAt<VororEngine::Sprite*>(preview->sprites, i); }
    // One step run as a coroutine, past its wait; what is in front afterwards.
    VororEngine::Sprite* Step()
    {
        // The back image is remembered before the step begins, because a finished slide exchanges
        // the two. After one frame the exchange must not have happened yet; the 40 frames that
        // follow carry the step through its fade.
        VororEngine::UI::Image* back = preview->backImage;
        preview->StartCoroutine(preview->Slideshow());
        RunFrames(1);
        EXPECT_EQ(back, preview->backImage) << "swapped before the fade is over";
        RunFrames(40);
        return preview->frontImage->get_sprite();
    }
    Kavrim::PressVideoPreview* preview = nullptr;
};

TEST_F(SlideshowTest, NoPictureShowsTwiceInARowAndEachShowsOnceARound)
{
    for (const std::vector<int32_t>& picks : {std::vector<int32_t>{0}, {2, 1}, {5, 0, 3}})
    {
        SCOPED_TRACE(::testing::PrintToString(picks));
        Prepare();
        g_Picks = picks;
        g_NextPick = 0;
        g_PickBounds.clear();
        // The picture on show at the start counts as the first entry, so six slides fill the list
        // to seven.
        std::vector<VororEngine::Sprite*> shown = {SpriteAt(0)};
        // Two rounds of three pictures: two slides, then the item's turn, again and again.
        while (shown.size() < 7)
        {
            VororEngine::UI::Image* back = nullptr;
            for (int slide = 0; slide < 2 && shown.size() < 7; ++slide)
            {
                back = preview->backImage;
                shown.push_back(Step());
                EXPECT_EQ(back, preview->frontImage) << "the faded-in image comes to the front";
            }
            // After two slides the next step would play the item and show no new picture. Setting
            // the count back to 0 skips that turn, which happens here with 3 and 5 pictures shown.
            if (shown.size() < 7) preview->slideSteps = 0; // the item's turn is checked below
        }
        for (size_t i = 1; i < shown.size(); ++i)
            EXPECT_NE(shown[i - 1], shown[i]) << i;
        // The rounds cover entries 1 to 3 and 4 to 6. Each must hold three different pictures,
        // none of them the one that was in front when the round began.
        for (size_t round : {size_t(1), size_t(4)})
        {
            std::vector<VororEngine::Sprite*> inRound(shown.begin() + long(round), shown.begin() + long(round + 3));
            // std::unique finds only neighbouring duplicates, so the pointers are sorted first.
            std::sort(inRound.begin(), inRound.end());
            EXPECT_EQ(inRound.end(), std::unique(inRound.begin(), inRound.end())) << round;
            EXPECT_EQ(inRound.end(), std::find(inRound.begin(), inRound.end(), shown[round - 1])) << round;
        }
        // Four pictures less the one on show leave three to choose from, then two, then one. The
        // bound going back to 3 shows that the choice is refilled for the second round, again
        // without the picture in front.
        const std::vector<std::pair<int32_t, int32_t>> bounds = {{0, 3}, {0, 2}, {0, 1}, {0, 3}, {0, 2}, {0, 1}};
        EXPECT_EQ(bounds, g_PickBounds);
    }
}

TEST_F(SlideshowTest, AfterTwoSlidesTheThirdStepPlaysTheItemAndTheCountStartsAgain)
{
    panel->videoPath = ScriptRuntime::NewString("menu.mp4");
    // The large view is set beforehand so that the 0 expected further down has to come from a
    // change and not from the starting value.
    panel->layout = 1;
    Step();
    Step();
    VororEngine::UI::Image* front = preview->frontImage;
    VororEngine::Sprite* showing = front->get_sprite();
    // Called directly, not through Step, to see its result: false means that no slide has begun.
    // The images stay as they were and no pick is drawn, so the two bounds counted below are those
    // of the two slides before.
    EXPECT_FALSE(preview->BeginSlide()) << "the item's turn ends the step";
    EXPECT_EQ(0, panel->layout) << "the item plays in the small view";
    EXPECT_EQ(front, preview->frontImage);
    EXPECT_EQ(showing, front->get_sprite());
    EXPECT_EQ(2u, g_PickBounds.size());
    EXPECT_EQ(0, preview->slideSteps);
    EXPECT_NE(showing, Step()) << "the next step slides again";
}

TEST_F(SlideshowTest, WithNoPictureBesidesTheOneOnShowAStepChangesNothing)
{
    // The first pass has no array at all. The second has four entries that all hold the picture
    // already in front, so there is nothing different to change to.
    for (bool none : {true, false})
    {
        Prepare();
        // Read before the array is dropped or overwritten, since SpriteAt looks into it.
        VororEngine::Sprite* shown = SpriteAt(0);
        if (none) preview->sprites = nullptr;
        else
            for (int32_t i = 1; i < 4; ++i)
                ScriptRuntime::ArrayAt<VororEngine::Sprite*>(preview->sprites, i) = SpriteAt(0);
        VororEngine::UI::Image* front = preview->frontImage;
        EXPECT_EQ(shown, Step()) << none;
        EXPECT_EQ(front, preview->frontImage) << none;
        EXPECT_TRUE(g_PickBounds.empty()) << none;
    }
}

TEST_F(VideoTouchTest, ThePrefabSpawnerPutsACopyUnderItselfWithoutKeepingItsWorldPosition)
{
    GameObjectRecord* prefab = world.NewGameObject("Badge");
    GameObjectRecord* holder = world.NewGameObject("Holder");
    auto* spawner = static_cast<Kavrim::PrefabSpawner*>(world.AddComponent(holder, AppClass("PrefabSpawner")));
    spawner->prefab = static_cast<VororEngine::GameObject*>(prefab->script);
    spawner->Start();
    ASSERT_EQ(1u, holder->children.size());
    // The child must be a different object that carries the prefab's name. Hanging the prefab
    // itself under the holder would pass the count above but fail here.
    EXPECT_NE(prefab, holder->children[0]);
    EXPECT_EQ("Badge", holder->children[0]->name);
    EXPECT_FALSE(g_KeptWorldPosition);
    EXPECT_TRUE(prefab->children.empty());
}
} // namespace videotouch_tests
} // namespace
