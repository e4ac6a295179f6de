/*
 * Checks animation curves from the script side: which keys they keep, what they evaluate to, which
 * errors they raise and how long their engine records live. The fixture turns plain key lists into
 * script arrays, and the tests hand those to the curve's constructor. Most error checks use an
 * object created without its constructor, or one already cleaned up, since neither has an engine
 * record behind it. The closing tests cover the animation event and the default constructors of
 * several record-owning classes.
 */
#include <cmath>
#include <limits>

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineAnimation.h"
#include "tests/scripts/engine/EngineApiFixture.h"

using VororEngine::AnimationCurve;
using VororEngine::Keyframe;

namespace
{
class AnimationCurveTest : public EngineApiTest
{
protected:
    // Each key is written as time, value and two more numbers that the tests leave at 0. An empty
    // list gives an array of length 0, not null.
    ScriptRuntime::Array* Keys(std::initializer_list<Keyframe> keys)
    {
        ScriptRuntime::Array* a = ScriptRuntime::NewArray(EngineClass("Keyframe"), intptr_t(keys.size()));
        int i = 0;
        for (const Keyframe& k : keys)
            ScriptRuntime::ArrayAt<Keyframe>(a, i++) = k;
        return a;
    }
};

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
} // namespace

TEST_F(AnimationCurveTest, KeysAreSortedAndInvalidOnesDropped)
{
    // The keys come in out of order, one with a NaN time and one with an infinite value. Those two
    // are dropped, and the rest sort to times 0, 1, 2 with values 0, 10, 20, which is why index i
    // stands for both i and i * 10 below.
    AnimationCurve* curve = AnimationCurve::New(Keys({{2, 20, 0, 0}, {0, 0, 0, 0}, {kNaN, 5, 0, 0}, {1, 10, 0, 0}, {3, kInf, 0, 0}}));
    ASSERT_EQ(curve->get_length(), 3);
    ScriptRuntime::Array* keys = curve->GetKeys();
    ASSERT_EQ(ScriptRuntime::GetArrayLength(keys), 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(ScriptRuntime::ArrayAt<Keyframe>(keys, i).time, float(i));
        EXPECT_EQ(curve->get_Item(i).value, float(i * 10));
    }
    // A null key array is accepted and gives a curve with no keys, whose key list is an empty
    // array.
    EXPECT_EQ(ScriptRuntime::GetArrayLength(AnimationCurve::New(nullptr)->GetKeys()), 0);
}

TEST_F(AnimationCurveTest, EvaluationAtTheEdges)
{
    AnimationCurve* empty = AnimationCurve::New(nullptr);
    AnimationCurve* single = AnimationCurve::New(Keys({{1, 7, 0, 0}}));
    AnimationCurve* linear = AnimationCurve::Linear(0, 0, 1, 10);
    const struct
    {
        // An empty curve gives 0 at any of the tried times and a single key gives its own value.
        // The line from (0, 0) to (1, 10) holds its end values outside its range: time 3 gives 10
        // and time -2 gives 0.
        AnimationCurve* curve;
        float time, value;
    } cases[] = {
        {empty, -5, 0}, {empty, 3, 0}, {single, -100, 7}, {single, 100, 7},
        {linear, 0.5f, 5}, {linear, 3, 10}, {linear, -2, 0}, {linear, 0.25f, 2.5f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(c.curve->Evaluate(c.time), c.value) << c.time;
}

TEST_F(AnimationCurveTest, WrapperAndIndexErrors)
{
    AnimationCurve* curve = AnimationCurve::Linear(0, 0, 1, 10);
    // Linear makes two keys, so 2 is the first index past the end.
    EXPECT_EQ(RaisedBy([&] { curve->get_Item(2); }), "System.IndexOutOfRangeException: GetKey");
    EXPECT_EQ(RaisedBy([&] { curve->get_Item(-1); }), "System.IndexOutOfRangeException: GetKey");

    // NewObject runs no constructor, so this object has no engine record.
    auto* unbound = static_cast<AnimationCurve*>(ScriptRuntime::NewObject(EngineClass("AnimationCurve")));
    EXPECT_EQ(RaisedBy([&] { unbound->get_Item(-1); }), "System.IndexOutOfRangeException: GetKey") << "the index is tested first";
    EXPECT_EQ(RaisedBy([&] { unbound->get_Item(0); }), "System.NullReferenceException: GetRef");
    EXPECT_EQ(RaisedBy([&] { unbound->Evaluate(0); }), "System.NullReferenceException: GetRef");
    EXPECT_EQ(RaisedBy([&] { unbound->get_length(); }), "System.NullReferenceException: GetRef");

    // After cleanup the curve is gone for good: calls raise instead of touching freed memory.
    curve->Cleanup();
    // The second call is deliberate: cleaning up twice must do no harm.
    curve->Cleanup();
    EXPECT_EQ(RaisedBy([&] { curve->Evaluate(0.5f); }), "System.NullReferenceException: GetRef");
}

TEST_F(AnimationCurveTest, CurvesOfCollectedObjectsAreReclaimed)
{
    // Many short-lived curves: each new one may sweep the ones whose script object is gone.
    for (int round = 0; round < 20; ++round)
    {
        for (int i = 0; i < 100; ++i)
            AnimationCurve::Linear(0, 0, 1, float(i));
        ScriptRuntime::CollectGarbage();
    }
    AnimationCurve* kept = AnimationCurve::Linear(0, 0, 2, 4);
    // The strong handle keeps the script object alive through the collection, so its curve must
    // not be swept along with the 200 made afterwards. The line rises 4 over 2, hence 2 at time 1.
    const uint32_t root = ScriptRuntime::NewGCHandle(kept, ScriptRuntime::kHandleStrong);
    ScriptRuntime::CollectGarbage();
    for (int i = 0; i < 200; ++i)
        AnimationCurve::Linear(0, 0, 1, 1);
    EXPECT_FLOAT_EQ(kept->Evaluate(1), 2.0f) << "a live curve survives the sweeps";
    // Until the handle is freed, the collector cannot reclaim the curve.
    ScriptRuntime::FreeGCHandle(root);
}

TEST_F(AnimationCurveTest, AnimationEventRecord)
{
    auto* e = static_cast<VororEngine::AnimationEvent*>(ScriptRuntime::NewObject(EngineClass("AnimationEvent")));
    // NewObject leaves the fields unset by any constructor, so it is run by hand here.
    e->_ctor();
    EXPECT_EQ(ScriptRuntime::StringToUtf8(e->m_FunctionName), "");
    e->m_Source = 2;
    EXPECT_TRUE(e->get_isFiredByAnimator());
    EXPECT_FALSE(e->get_isFiredByLegacy());
    EXPECT_EQ(e->get_animationState(), nullptr);
}

// The parameterless constructor of each script class that owns an engine
// record gives it a default record; Cleanup lets go of it once.
TEST_F(AnimationCurveTest, ParameterlessConstructorsOwnANewRecord)
{
    for (const char* name : {"AnimationCurve", "Gradient", "RectOffset", "GUIStyle"})
    {
        ScriptRuntime::Class* klass = EngineClass(name);
        ASSERT_NE(nullptr, klass) << name;
        ScriptRuntime::Object* object = ScriptRuntime::NewObject(klass);
        const ScriptRuntime::Method* ctor = ScriptRuntime::FindMethod(klass, ".ctor", 0, false);
        ASSERT_NE(nullptr, ctor) << name;
        ScriptRuntime::ExceptionObject* exception = nullptr;
        ScriptRuntime::Invoke(ctor, object, nullptr, &exception);
        ASSERT_EQ(nullptr, exception) << name;
        // The record pointer is taken to be the first field after the object header, which must
        // hold for every class in the list. Binding a reference lets the same name show the null
        // that Cleanup leaves behind.
        void*& record = *reinterpret_cast<void**>(reinterpret_cast<char*>(object) + ScriptRuntime::kObjectHeaderSize);
        EXPECT_NE(nullptr, record) << name;
        // A class without a parameterless Cleanup is checked for its new record only.
        if (const ScriptRuntime::Method* cleanup = ScriptRuntime::FindMethod(klass, "Cleanup", 0, false))
        {
            ScriptRuntime::Invoke(cleanup, object, nullptr, &exception);
            ScriptRuntime::Invoke(cleanup, object, nullptr, &exception);
            EXPECT_EQ(nullptr, record) << name;
        }
    }
}
