/*
 * Swaps the engine's animator bindings for doubles that append each call to one shared list, so a
 * test can check which hash, duration, layer and time the script-side wrappers hand down. The
 * fixture binds the doubles once the base set-up is done and empties the list before each test.
 * The other tests drive the script classes directly: parameter lookup and its refusals, handle
 * comparison, state and transition names, and engine-raised events without handlers. Script
 * exceptions are compared as text through RaisedBy.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "scripts/engine/EngineAnimator.h"
#include "tests/scripts/engine/EngineApiFixture.h"

using namespace VororEngine;

namespace
{
// The start time expected from the Play forms and from CrossFade when the caller gives none;
// CrossFadeInFixedTime falls back to 0 instead.
const float kNegInf = -std::numeric_limits<float>::infinity();

// One call as a double received it. The Play doubles take no duration and record 0 for it.
struct Recorded
{
    std::string call;
    int32_t hash;
    float duration;
    int32_t layer;
    float time;
};
// Global because the doubles are plain functions with no way to reach the fixture.
std::vector<Recorded> g_Calls;
// Length of the array FakeParameters returns. The range test depends on it: with 2, the indexes 0
// and 1 exist while -1 and 2 do not.
int32_t g_ParameterCount = 2;

// The engine's hash stands in as the name's length times 100.
int32_t FakeHash(ScriptRuntime::String* name) { return ScriptRuntime::GetStringLength(name) * 100; }
void FakeAnimatorPlay(ScriptRuntime::Object*, int32_t h, int32_t l, float t) { g_Calls.push_back({"Animator.Play", h, 0, l, t}); }
void FakeFadeFixed(PlayableHandle*, int32_t h, float d, int32_t l, float t) { g_Calls.push_back({"CrossFadeInFixedTime", h, d, l, t}); }
void FakeFade(PlayableHandle*, int32_t h, float d, int32_t l, float t) { g_Calls.push_back({"CrossFade", h, d, l, t}); }
void FakePlayFixed(PlayableHandle*, int32_t h, int32_t l, float t) { g_Calls.push_back({"PlayInFixedTime", h, 0, l, t}); }
void FakePlay(PlayableHandle*, int32_t h, int32_t l, float t) { g_Calls.push_back({"Play", h, 0, l, t}); }
ScriptRuntime::Array* FakeParameters(PlayableHandle*)
{
    ScriptRuntime::Class* k = ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "AnimatorControllerParameter");
    ScriptRuntime::Array* a = ScriptRuntime::NewArray(k, g_ParameterCount);
    // A new array of references starts out filled with null, so each slot gets an object;
    // otherwise a lookup at a valid index could not give a non-null result.
    for (int32_t i = 0; i < g_ParameterCount; ++i)
        ScriptRuntime::ArraySetRef(a, i, ScriptRuntime::NewObject(k));
    return a;
}

bool Same(const Recorded& r, const Recorded& e)
{
    // Exact comparison suits the infinite default: infinity equals itself, whereas a tolerance
    // taken from a difference would compute infinity minus infinity, which is NaN, and fail.
    return r.call == e.call && r.hash == e.hash && r.duration == e.duration && r.layer == e.layer && (r.time == e.time);
}

class AnimatorAudioTest : public EngineApiTest
{
protected:
    void SetUp() override
    {
        // After the registrar: the doubles stand in for the engine's own bindings.
        EngineApiTest::SetUp();
        // The registrar runs again before each test, so the doubles are bound again each time as
        // well.
        BindEngineCallDoubles({
            {"VororEngine.Animator::StringToHash", EngineDouble::Double<&FakeHash>()},
            {"VororEngine.Experimental.Director.AnimatorControllerPlayable::StringToHash", EngineDouble::Double<&FakeHash>()},
            {"VororEngine.Animator::Play", EngineDouble::Double<&FakeAnimatorPlay>()},
            {"VororEngine.Experimental.Director.AnimatorControllerPlayable::INTERNAL_CALL_CrossFadeInFixedTimeInternal", EngineDouble::Double<&FakeFadeFixed>()},
            {"VororEngine.Experimental.Director.AnimatorControllerPlayable::INTERNAL_CALL_CrossFadeInternal", EngineDouble::Double<&FakeFade>()},
            {"VororEngine.Experimental.Director.AnimatorControllerPlayable::INTERNAL_CALL_PlayInFixedTimeInternal", EngineDouble::Double<&FakePlayFixed>()},
            {"VororEngine.Experimental.Director.AnimatorControllerPlayable::INTERNAL_CALL_PlayInternal", EngineDouble::Double<&FakePlay>()},
            {"VororEngine.Experimental.Director.AnimatorControllerPlayable::INTERNAL_CALL_GetParametersArrayInternal", EngineDouble::Double<&FakeParameters>()},
        });
        g_Calls.clear();
    }
    // The cast is unchecked, so T has to be the C++ type that belongs to the named script class.
    // Needs m_Image, hence only usable after SetUp.
    template <class T> T* New(const char* ns, const char* name)
    {
        return static_cast<T*>(ScriptRuntime::NewObject(ScriptRuntime::FindClass(m_Image, ns, name)));
    }
    static ScriptRuntime::String* S(const char* s) { return ScriptRuntime::NewString(s); }
};
} // namespace

TEST_F(AnimatorAudioTest, PlayByNameAndTheShorterStateFormsSupplyTheirDefaults)
{
    auto* animator = New<Animator>("VororEngine", "Animator");
    animator->Play(S("Jump"));
    animator->Play(S("Jump"), 1, 0.5f);
    auto* p = New<AnimatorControllerPlayable>("VororEngine.Experimental.Director", "AnimatorControllerPlayable");
    p->CrossFadeInFixedTimeHash2(7, 0.25f);
    p->CrossFadeInFixedTimeName3(S("Run"), 0.25f, 3);
    p->CrossFadeHash2(7, 0.25f);
    p->CrossFadeName4(S("Run"), 0.5f, 1, 0.75f);
    p->PlayName1(S("Idle"));
    p->PlayInFixedTimeName2(S("Idle"), 2);
    p->PlayHash2(9, 4);
    // Hashes follow from the name's length: "Jump" and "Idle" both give 400 and "Run" gives 300,
    // so call name and order tell the entries apart. The hash forms must pass 7 and 9 through
    // untouched.
    const Recorded expected[] = {
        {"Animator.Play", 400, 0, -1, kNegInf}, {"Animator.Play", 400, 0, 1, 0.5f},
        {"CrossFadeInFixedTime", 7, 0.25f, -1, 0.0f}, {"CrossFadeInFixedTime", 300, 0.25f, 3, 0.0f},
        {"CrossFade", 7, 0.25f, -1, kNegInf}, {"CrossFade", 300, 0.5f, 1, 0.75f},
        {"Play", 400, 0, -1, kNegInf}, {"PlayInFixedTime", 400, 0, 2, kNegInf}, {"Play", 9, 0, 4, kNegInf},
    };
    // Must stop the test on failure: the loop below indexes the expected table by the recorded
    // count and would read past its end if there were extra calls.
    ASSERT_EQ(g_Calls.size(), std::size(expected));
    for (size_t i = 0; i < g_Calls.size(); ++i)
        EXPECT_TRUE(Same(g_Calls[i], expected[i])) << i << ": " << g_Calls[i].call << " " << g_Calls[i].hash << " " << g_Calls[i].duration << " "
                                                   << g_Calls[i].layer << " " << g_Calls[i].time;

    // The audio calls are real: a source made by script code alone has no engine object.
    EXPECT_EQ(RaisedBy([&] { New<AudioSource>("VororEngine", "AudioSource")->Play(); }), "System.NullReferenceException: ");
}

TEST_F(AnimatorAudioTest, ParametersOutsideTheArrayAndHandlesOfAnotherVersionAreRefused)
{
    auto* p = New<AnimatorControllerPlayable>("VororEngine.Experimental.Director", "AnimatorControllerPlayable");
    EXPECT_NE(p->GetParameter(1), nullptr);
    // The nearest indexes outside a two-element array, one on each side. Finding the type name at
    // position 0 is a prefix test, so the message after it is left open.
    for (int32_t index : {-1, 2})
        EXPECT_EQ(RaisedBy([&] { p->GetParameter(index); }).rfind("System.IndexOutOfRangeException", 0), 0u) << index;
    EXPECT_EQ(RaisedBy([&] { p->GetCurrentAnimatorClipInfoList(0, nullptr); }), "System.ArgumentNullException: Value cannot be null.");

    // Only its address matters: the three handles share one pointer, so the second number alone
    // sets b apart from a and c.
    static int node;
    const PlayableHandle a{&node, 1}, b{&node, 2}, c{&node, 1};
    EXPECT_FALSE(PlayableHandle::CompareVersion(a, b));
    EXPECT_TRUE(PlayableHandle::CompareVersion(a, c));
    ScriptRuntime::Class* handleClass = ScriptRuntime::FindClass(m_Image, "VororEngine.Experimental.Director", "PlayableHandle");
    EXPECT_FALSE(a.Equals(ScriptRuntime::Box(handleClass, &b)));
    EXPECT_TRUE(a.Equals(ScriptRuntime::Box(handleClass, &c)));
    EXPECT_FALSE(a.Equals(nullptr));
    // Equal handles have to hash alike, or they would be lost as keys in a hashed collection.
    EXPECT_EQ(a.GetHashCode(), c.GetHashCode());
}

TEST_F(AnimatorAudioTest, StateAndTransitionNameTestsCompareTheirHashesInOrder)
{
    AnimatorStateInfo state{};
    // Nine characters give 900; the state's other hashes stay 0, so a match can come from this
    // field only.
    state.m_Path = FakeHash(S("Base.Jump"));
    EXPECT_TRUE(state.IsName(S("Base.Jump"))) << "the path hash alone matches";
    // "ab" hashes to 200 and "abc" to 300.
    state.m_Tag = 200;
    EXPECT_TRUE(state.HasTag(S("ab")));
    EXPECT_FALSE(state.HasTag(S("abc")));

    AnimatorTransitionInfo t{};
    // The same value "abc" hashes to, placed in the custom name only, so IsName has to fail until
    // m_FullPath gets it too.
    t.m_UserName = 300;
    EXPECT_FALSE(t.IsName(S("abc"))) << "never the custom name";
    EXPECT_TRUE(t.IsUserName(S("abc")));
    t.m_FullPath = 300;
    EXPECT_TRUE(t.IsName(S("abc")));
    // Both bits at once, which makes 6: each getter has to test its own bit, since comparing the
    // whole value with 2 or 4 would fail.
    t.m_TransitionType = 2 | 4;
    EXPECT_TRUE(t.get_isEntry());
    EXPECT_TRUE(t.get_isExit());

    // Builds a new object per call, so the Equals checks below compare contents and cannot succeed
    // by identity.
    auto param = [&](float f) {
        auto* p = New<AnimatorControllerParameter>("VororEngine", "AnimatorControllerParameter");
        p->m_Name = S("speed");
        p->m_Type = 1;
        p->m_DefaultFloat = f;
        return p;
    };
    EXPECT_TRUE(param(1.5f)->Equals(param(1.5f)));
    // The default value plays no part in the hash here: 1.5 and 2.5 share one.
    EXPECT_EQ(param(1.5f)->GetHashCode(), param(2.5f)->GetHashCode());
    // NaN differs from itself under the plain float comparison, so two otherwise identical
    // parameters are unequal.
    EXPECT_FALSE(param(std::nanf(""))->Equals(param(std::nanf(""))));
    EXPECT_FALSE(param(1.5f)->Equals(S("speed")));
}

TEST_F(AnimatorAudioTest, EngineRaisedEventsDoNothingWithoutHandlers)
{
    LowMemoryEvent::CallLowMemory();
    AudioSettings::InvokeOnAudioConfigurationChanged(true);
    auto* clip = New<AudioClip>("VororEngine", "AudioClip");
    clip->InvokePCMSetPositionCallback_Internal(5);
    // With no reader attached, the null buffer must not matter.
    clip->InvokePCMReaderCallback_Internal(nullptr);
    // The clip has no engine object behind it; the callbacks above manage without one, but the
    // length has to come from the engine.
    EXPECT_EQ(RaisedBy([&] { clip->get_length(); }), "System.NullReferenceException: ");
}
