// The popup stack: queued pushes, the chain close, closes of a popup that is
// not on top, the back action, the dim background's fades and place, the
// keep-visible option, the scale-in and the sounds of showing, and a closed
// popup's clicks.
#include <cmath>

#include "scripts/ui/widgets/Selectable.h"
#include "tests/scripts/app/framework/PopupSceneDouble.h"

namespace
{
using Kavrim::PopupBase;
using PopupScene::TestPopup;

class PopupStack : public PopupSceneTest
{
protected:
    // A popup object made by hand, owned by the hub, not yet pushed.
    TestPopup* Loose(const char* name)
    {
        // Unlike a spawned popup, this one is active from the start and keeps its plain name
        // without "(Clone)". The links to hub, host and audio player are set by hand.
        EngineDouble::GameObjectRecord* go = world.NewGameObject(name);
        auto* p = static_cast<TestPopup*>(world.AddComponent(go, AppClass("TestPopup")));
        p->owner = hub;
        p->root = host;
        p->audio = hub->audio;
        return p;
    }
    PopupBase* Top() { return hub->StackTop(); }
    bool Active(ScriptRuntime::Object* o) { return EngineDouble::OwnerOf(o)->active; }
    // The root's children from the dim on, without those already on their way out.
    std::vector<std::string> FromDim()
    {
        std::vector<std::string> names;
        // Closed popups remain in the list because the test's Destroy only notes a delay, so those
        // with a noted delay are left out.
        for (const EngineDouble::GameObjectRecord* child : rootObject->children)
            if (!popups.destroyDelays.count(child)) names.push_back(child->name);
        // Without a dim the search ends at the end of the list and the result is empty, so a
        // comparison fails instead of reading past it.
        auto at = std::find(names.begin(), names.end(), Kavrim::kDimObjectName);
        return {at, names.end()};
    }
    std::string NameOf(ScriptRuntime::Object* o) { return EngineDouble::OwnerOf(o)->name; }
    // The chain A (survives chain closes), B, C, shown through the spawner.
    void OpenChain()
    {
        // Opening comes first, as the spawner returns null for an unopened hub and the next lines
        // write through its result.
        hub->Open(Text(""));
        a = Spawn("A");
        a->closeWithChain = false;
        b = Spawn("B");
        c = Spawn("C");
        // Drops the sounds of the three popups opening, so tests see only what closing adds.
        popups.sounds.clear();
    }
    TestPopup *a = nullptr, *b = nullptr, *c = nullptr;
};

TEST_F(PopupStack, PushesBeforeOpenComeOutInOrderWithTheLastOnTopAndTheDimBelowIt)
{
    TestPopup* first = Loose("First");
    TestPopup* second = Loose("Second");
    TestPopup* third = Loose("Third");
    // These pushes go straight to the hub, which accepts them before it opens, whereas the spawner
    // would make nothing.
    for (TestPopup* p : {first, second, third})
        hub->PushPopup(p, Text(""));
    EXPECT_EQ(StackCount(), 0) << "a hub that has not opened queues";
    ASSERT_EQ(ScriptRuntime::ListCount(hub->pendingDialogs), 3);

    hub->Open(Text(""));
    ASSERT_EQ(StackCount(), 3);
    EXPECT_EQ(Top(), third);
    EXPECT_EQ(ScriptRuntime::ListCount(hub->pendingDialogs), 0);
    // Only the top popup follows the dim among the root's children, so the two covered ones are
    // not drawn in front of it.
    EXPECT_EQ(FromDim(), (std::vector<std::string>{Kavrim::kDimObjectName, "Third"}));
    EXPECT_FALSE(Active(first)) << "covered popups are hidden";
    EXPECT_FALSE(Active(second));
    EXPECT_TRUE(third->isActive);
    EXPECT_FALSE(hub->isActive) << "the hub gave its focus to the first popup";
}

TEST_F(PopupStack, ClosingTheTopThroughTheChainClosesEachLinkOnceAndRevealsTheSurvivor)
{
    OpenChain();
    // The stack is A, B, C. Closing C carries on to B and stops at A, whose closeWithChain is
    // false, leaving one popup. The two closes share a single closing sound.
    hub->ClosePopup(c, Text("done"));
    EXPECT_EQ(c->closes, 1);
    EXPECT_EQ(b->closes, 1);
    EXPECT_EQ(a->closes, 0);
    ASSERT_EQ(StackCount(), 1);
    EXPECT_EQ(Top(), a);
    EXPECT_TRUE(a->isActive);
    EXPECT_TRUE(Active(a)) << "the survivor's view is shown again";
    EXPECT_TRUE(a->shownWhenActivated) << "shown before it takes the focus, which goes to its buttons";
    EXPECT_EQ(FromDim(), (std::vector<std::string>{Kavrim::kDimObjectName, "A(Clone)"})) << "the dim moved under the survivor";
    EXPECT_EQ(popups.destroyDelays[EngineDouble::OwnerOf(b)], Kavrim::kDestroyDelaySeconds);
    EXPECT_EQ(popups.destroyDelays[EngineDouble::OwnerOf(c)], Kavrim::kDestroyDelaySeconds);
    EXPECT_EQ(popups.destroyDelays.count(EngineDouble::OwnerOf(a)), 0u);
    EXPECT_EQ(popups.sounds, std::vector<int32_t>{Kavrim::kSoundClosed});
}

// A closed popup stays drawn for the half second before it goes, but a click
// in that time reaches what is in front now, not the popup that has gone, and
// the arrows cannot select its controls.
TEST_F(PopupStack, AClosedPopupTakesNoInputWhileItGoes)
{
    OpenChain();
    VororEngine::UI::Text* closing = NewText(EngineDouble::OwnerOf(c));
    VororEngine::UI::Text* staying = NewText(EngineDouble::OwnerOf(b));
    auto* button = static_cast<VororEngine::UI::Selectable*>(world.AddComponent(EngineDouble::OwnerOf(c), UiClass("Button")));
    // Both controls must accept input beforehand, or the later checks would pass without the close
    // having done anything.
    ASSERT_TRUE(closing->get_receivesRaycasts());
    ASSERT_TRUE(button->get_interactable());
    // The chain close would take B down as well, and B has to stay to show that the popup in front
    // still gets clicks.
    hub->ClosePopupOnly(c, Text(""));
    EXPECT_EQ(popups.destroyDelays[EngineDouble::OwnerOf(c)], Kavrim::kDestroyDelaySeconds) << "still drawn until then";
    EXPECT_FALSE(closing->get_receivesRaycasts());
    EXPECT_FALSE(button->get_interactable()) << "the arrows cannot select what goes with it";
    EXPECT_TRUE(staying->get_receivesRaycasts()) << "the popup in front now takes the clicks";
}

// A popup made hidden and shown later (the ad's waiting notice) is pushed
// twice; it keeps one place, on top, and its close reveals what was under it.
TEST_F(PopupStack, APopupShownAgainWhileStackedIsStackedOnce)
{
    OpenChain();
    // C is already on top, so showing it again leaves A, B, C. B is covered, so showing it moves
    // it up and gives A, C, B. The count stays 3 in both cases.
    for (TestPopup* again : {c, b})
    {
        SCOPED_TRACE(NameOf(again));
        again->Show(Text(""));
        EXPECT_EQ(StackCount(), 3);
        EXPECT_EQ(Top(), again);
    }
    hub->ClosePopupOnly(b, Text(""));
    ASSERT_EQ(StackCount(), 2);
    EXPECT_EQ(Top(), c) << "what was under it comes back, not the popup that closed";
    EXPECT_TRUE(c->isActive);
    EXPECT_TRUE(c->shownWhenActivated) << "shown before it takes the focus, which goes to its buttons";
}

TEST_F(PopupStack, ClosingAPopupThatIsNotOnTopChangesNothing)
{
    OpenChain();
    struct Case
    {
        const char* name;
        bool chain;
        std::vector<int32_t> sounds;
    };
    // B lies in the middle of A, B, C. Neither close changes the stack, so the second case starts
    // from the same state as the first, and an empty delay map proves that nothing was set to be
    // destroyed.
    for (const Case& k : {Case{"alone", false, {}}, Case{"chain", true, {Kavrim::kSoundClosed}}})
    {
        popups.sounds.clear();
        if (k.chain)
            hub->ClosePopup(b, Text(""));
        else
            hub->ClosePopupOnly(b, Text(""));
        EXPECT_EQ(StackCount(), 3) << k.name;
        EXPECT_EQ(Top(), c) << k.name;
        EXPECT_EQ(b->closes, 0) << k.name;
        EXPECT_TRUE(popups.destroyDelays.empty()) << k.name;
        EXPECT_EQ(popups.sounds, k.sounds) << k.name << ": the chain close sounds even when it does nothing";
    }
}

TEST_F(PopupStack, BackClosesOnlyACancelableTopAndThenTheSharedNotice)
{
    OpenChain();
    TestPopup* notice = Loose("Notice");
    // This pointer is global and outlives the test, so it is cleared again at the end. The checks
    // in between use EXPECT, which does not return early, so a failed one still reaches that line.
    Kavrim::g_PendingNotice = notice;
    c->cancelable = false;
    hub->HandleBack(Text("back"));
    EXPECT_EQ(StackCount(), 3);
    EXPECT_EQ(c->closes, 0);
    EXPECT_EQ(Kavrim::g_PendingNotice, notice) << "a refused back leaves the notice alone";

    c->cancelable = true;
    hub->HandleBack(Text("back"));
    // B may close with a chain, yet it stays, so the back action closes the top popup alone.
    EXPECT_EQ(StackCount(), 2);
    EXPECT_EQ(c->closes, 1);
    EXPECT_EQ(Top(), b);
    EXPECT_TRUE(b->isActive);
    EXPECT_EQ(Kavrim::g_PendingNotice, nullptr) << "the notice is taken down with the default cue";
    Kavrim::g_PendingNotice = nullptr;
}

TEST_F(PopupStack, TheDimFadesInUnderTheFirstPopupAndOutAfterTheLast)
{
    hub->Open(Text(""));
    TestPopup* only = Spawn("Only");
    // An ASSERT, because the next line reads the first element.
    ASSERT_EQ(popups.texturePixels.size(), 1u);
    // The dim's strength of 0.6 is in the texture, while the fade works on the renderer's alpha
    // from 0 to 1. A finished fade therefore reads 1.0, not 0.6.
    const VororEngine::Color dim = popups.texturePixels[0];
    EXPECT_FLOAT_EQ(dim.r, 10.0f / 255.0f);
    EXPECT_FLOAT_EQ(dim.g, 10.0f / 255.0f);
    EXPECT_FLOAT_EQ(dim.b, 10.0f / 255.0f);
    EXPECT_FLOAT_EQ(dim.a, 0.6f);
    EXPECT_FLOAT_EQ(DimAlpha(), 0.0f) << "the fade in starts from clear";
    // Two frames make 0.2 s of the 0.4 s fade, hence 0.5. The next three bring the total to 0.5 s,
    // past the end, and the alpha stops at 1.
    Frames(2, 0.1);
    EXPECT_NEAR(DimAlpha(), 0.5f, 0.01f) << "half way through 0.4 s";
    Frames(3, 0.1);
    EXPECT_FLOAT_EQ(DimAlpha(), 1.0f);

    // Makes the last frame time 0.05 s. The fade out takes its first step with that time, and a
    // leftover 0.1 s would put the figures below off.
    Frames(1, 0.05);
    hub->ClosePopupOnly(only, Text(""));
    EXPECT_TRUE(hub->isActive) << "the hub has its focus back";
    // The fade's first step comes at once, with the last frame's time.
    Frames(2, 0.05);
    // One immediate step and two frames make 0.15 s of 0.2 s, leaving a quarter. One more frame
    // completes the fade.
    EXPECT_NEAR(DimAlpha(), 0.25f, 0.01f) << "three quarters through 0.2 s";
    Frames(1, 0.05);
    EXPECT_FLOAT_EQ(DimAlpha(), 0.0f);
}

TEST_F(PopupStack, TheKeepVisibleOptionLeavesTheCoveredPopupShown)
{
    hub->Open(Text(""));
    struct Case
    {
        const char* options;
        bool coveredActive;
    };
    // The third option looks like a marker but is not the one accepted, so it must act like an
    // empty one. Rounds pile up on the same stack, and each checks only its own newest pair.
    for (const Case& k : {Case{Kavrim::kKeepVisibleMarker, true}, Case{"", false}, Case{"#keep-not", false}})
    {
        TestPopup* under = Spawn("Under");
        Spawn("Over", k.options);
        EXPECT_EQ(Active(under), k.coveredActive) << k.options;
        EXPECT_FALSE(under->isActive) << k.options;
    }
}

TEST_F(PopupStack, AShownPopupScalesInWithAnOvershootOverAThirdOfASecond)
{
    hub->Open(Text(""));
    TestPopup* p = Spawn("Grow");
    const EngineDouble::GameObjectRecord* go = EngineDouble::OwnerOf(p);
    EXPECT_FLOAT_EQ(popups.scales[go].x, 0.0f) << "the spawner leaves it at scale 0";
    float peak = 0;
    // The peak is sampled on every frame because the overshoot is gone by the end, when the scale
    // is back at 1. Six steps of 0.05 s cover 0.3 s.
    for (int i = 0; i < 6; ++i)
    {
        Frames(1, 0.05);
        peak = std::max(peak, popups.scales[go].x);
    }
    EXPECT_GT(peak, 1.0f) << "the ease overshoots";
    EXPECT_FLOAT_EQ(popups.scales[go].x, 1.0f);
    EXPECT_FLOAT_EQ(popups.scales[go].y, 1.0f);
}

TEST_F(PopupStack, ShowingSoundsUnlessSilentOrSoundsAreOff)
{
    hub->Open(Text(""));
    Spawn("Loud");
    Spawn("Quiet", Kavrim::kSilentMarker);
    // Switched off only after the first two popups, so each silent popup has its own reason: the
    // marker for "Quiet", the host's setting for "Muted". The one recorded sound belongs to
    // "Loud".
    host->soundOn = false;
    Spawn("Muted");
    EXPECT_EQ(popups.sounds, std::vector<int32_t>{Kavrim::kSoundOpened});
}

TEST_F(PopupStack, TheSpawnerMakesNothingForAHubThatHasNotOpened)
{
    EXPECT_EQ(Spawn("Early"), nullptr);
    // The two refusals are tested apart: first an owner that has not opened, then an opened hub
    // that the spawner no longer points to.
    spawner->owner = nullptr;
    hub->Open(Text(""));
    EXPECT_EQ(Spawn("Orphan"), nullptr);
}

TEST_F(PopupStack, ADelayedCallRunsOnceAfterItsSecondsOfGameTime)
{
    TestPopup* p = Loose("Timer");
    // Bump is found by its registered name and its lack of parameters, so it has to stay listed in
    // DefineTestClasses.
    ScriptRuntime::DelegateObject* bump = ScriptRuntime::NewDelegate(ScriptRuntime::FindCorlibClass("System", "Action"), p,
                                                                     ScriptRuntime::FindMethod(AppClass("TestPopup"), "Bump", 0));
    Kavrim::UIManager::RunAfterDelay(p, bump, 0.2f);
    // At 0.15 s the 0.2 s delay is still running; the next frame brings 0.25 s and the call.
    // Another 0.3 s, longer than the delay itself, shows that it does not repeat.
    Frames(1, 0.15);
    EXPECT_EQ(p->bumps, 0);
    Frames(1, 0.1);
    EXPECT_EQ(p->bumps, 1);
    Frames(3, 0.1);
    EXPECT_EQ(p->bumps, 1);
}
} // namespace
