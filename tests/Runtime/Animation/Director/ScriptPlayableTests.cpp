/*
 * Runs playables whose callbacks live on the script side, using a small script module that is
 * registered and loaded for the tests. RecordingPlayable appends each callback to one shared list,
 * Calls, which the fixture clears before a test and which is then compared as a whole sequence.
 * Other tests look at the manager's cache of script methods: a class resolves to an index, the
 * index to a set of methods, and an index from before a clear resolves to nothing. The last two
 * cover playables without a script object and the table of animation classes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Animation/Director/AnimationScriptingClasses.h"
#include "Runtime/Animation/Director/PlayableGraph.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "scripts/engine/EngineAnimator.h"
#include "tests/Runtime/Animation/Director/DirectorTestSupport.h"
#include "tests/Runtime/Scripting/ScriptingHarness.h"
#include "tests/support/ConsoleCapture.h"

using namespace director_tests;

namespace
{
namespace script_playable_tests
{
// One list for the whole process, made on first use. The script classes reach it without any
// pointer of their own, so a test would see what earlier ones recorded if SetUp did not clear it.
std::vector<std::string>& Calls()
{
    static std::vector<std::string> calls;
    return calls;
}

// The callbacks' record, as the script side lays it out.
struct FrameInfo
{
    uint64_t m_FrameID;
    double m_DeltaTime;
    float m_Weight;
    float m_EffectiveWeight;
    float m_EffectiveSpeed;
    int32_t m_Flags;
};
// Two 8-byte and four 4-byte members make 32 bytes without padding. Only the total is compared, so
// the order of the members has to be kept in step by hand.
static_assert(sizeof(FrameInfo) == sizeof(ScriptFrameData), "the script record has the engine's layout");

// The flags and the new state are written into the entry, so that PrepareFrame from a frame and
// from an explicit evaluation can be told apart. ProcessFrame is left out, and a test below relies
// on its slot staying null.
struct RecordingPlayable : VororEngine::ScriptPlayable
{
    void PrepareFrame(FrameInfo info) { Calls().push_back("PrepareFrame " + std::to_string(info.m_Flags)); }
    void OnPlayStateChanged(FrameInfo, int32_t state) { Calls().push_back("OnPlayStateChanged " + std::to_string(state)); }
    void OnGraphStart() { Calls().push_back("OnGraphStart"); }
    void OnGraphStop() { Calls().push_back("OnGraphStop"); }
    void OnDestroy() { Calls().push_back("OnDestroy"); }
};

struct ThrowingPlayable : VororEngine::ScriptPlayable
{
    void PrepareFrame(FrameInfo) { ScriptRuntime::ThrowSystemException("InvalidOperationException", "prepare failed"); }
};

// A script playable class with none of the six callbacks.
struct QuietPlayable : VororEngine::ScriptPlayable
{
};

// Describes the module to the script runtime. Each callback that takes frame data names FrameInfo
// as the type of parameter 0. The numbered classes at the end add no methods and inherit those of
// RecordingPlayable.
void DefineDirectorTestScripts(ScriptRuntime::ModuleBuilder& m)
{
    m.Reference("VororEngine.dll");
    m.DefineValueType<FrameInfo>("DirectorTests", "FrameInfo")
        .Field("m_FrameID", &FrameInfo::m_FrameID)
        .Field("m_DeltaTime", &FrameInfo::m_DeltaTime)
        .Field("m_Weight", &FrameInfo::m_Weight)
        .Field("m_EffectiveWeight", &FrameInfo::m_EffectiveWeight)
        .Field("m_EffectiveSpeed", &FrameInfo::m_EffectiveSpeed)
        .Field("m_Flags", &FrameInfo::m_Flags);
    m.DefineClass<RecordingPlayable>("DirectorTests", "RecordingPlayable")
        .Parent<VororEngine::ScriptPlayable>()
        .Method<&RecordingPlayable::PrepareFrame>("PrepareFrame", { "info" })
        .ParamType(0, "DirectorTests.FrameInfo")
        .Method<&RecordingPlayable::OnPlayStateChanged>("OnPlayStateChanged", { "info", "newState" })
        .ParamType(0, "DirectorTests.FrameInfo")
        .Method<&RecordingPlayable::OnGraphStart>("OnGraphStart")
        .Method<&RecordingPlayable::OnGraphStop>("OnGraphStop")
        .Method<&RecordingPlayable::OnDestroy>("OnDestroy");
    m.DefineClass<ThrowingPlayable>("DirectorTests", "ThrowingPlayable")
        .Parent<VororEngine::ScriptPlayable>()
        .Method<&ThrowingPlayable::PrepareFrame>("PrepareFrame", { "info" })
        .ParamType(0, "DirectorTests.FrameInfo");
    m.DefineClass<QuietPlayable>("DirectorTests", "QuietPlayable").Parent<VororEngine::ScriptPlayable>();
    // One more class with callbacks than a 16-bit method index can number, and one beyond.
    for (int i = 0; i < DirectorManager::kMaxScriptMethodEntries + 2; ++i)
        m.DefineClass<RecordingPlayable>("DirectorMany", ("Playable" + std::to_string(i)).c_str()).Parent("DirectorTests.RecordingPlayable");
}

ScriptingClassPtr DirectorTestClass(const char* name)
{
    return Scripting::FindClass("DirectorTests.dll", "DirectorTests", name);
}

class ScriptPlayableFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartScriptingWith([] { ScriptRuntime::RegisterModule("DirectorTests.dll", &DefineDirectorTestScripts); },
            { "VororEngine.dll", "DirectorTests.dll" });
        Calls().clear();
        m_Graph = GetDirectorManager().CreateGraph();
        m_Graph->SetTimeMode(kTimeModeGameTime);
    }
    void TearDown() override
    {
        // A test that destroys the graph itself sets the pointer to null, so it is not destroyed
        // twice.
        if (m_Graph != nullptr)
            DestroyNow(m_Graph);
    }

    PlayableGraph* m_Graph = nullptr;
};
} // namespace script_playable_tests
} // namespace

using namespace script_playable_tests;

TEST_F(ScriptPlayableFixture, AScriptPlayableHearsItsGraphsLifeInOrder)
{
    ScriptingClassPtr klass = DirectorTestClass("RecordingPlayable");
    ASSERT_NE(klass, nullptr);
    Playable* p = m_Graph->CreatePlayable<Playable>(klass, int32_t(kGenericPlayableType));
    ASSERT_NE(p->GetScriptObject().Get(), nullptr);
    EXPECT_EQ(p->GetScriptClass(), klass);
    EXPECT_GT(p->GetScriptMethodIndex(), 0);
    EXPECT_FALSE(p->IsJobSafe()) << "script code never runs in a job";
    const PlayableHandle handle = p->GetHandle();
    AddTestOutput(*m_Graph, p);
    m_Graph->Play();
    // One playable with script code is enough to take the whole graph out of jobs.
    EXPECT_FALSE(m_Graph->HasFlag(PlayableGraph::kJobSafe));
    RunFrame(PlayingFrame());
    // Evaluating by hand calls PrepareFrame again with flags 1, where the frame passed 0. The
    // graph is still playing when it is destroyed, so state 0, the stop and OnDestroy all come
    // from DestroyNow, in that order.
    m_Graph->Evaluate(0.0);
    DestroyNow(m_Graph);
    m_Graph = nullptr;
    EXPECT_EQ(Calls(), (std::vector<std::string>{ "OnGraphStart", "OnPlayStateChanged 1", "PrepareFrame 0", "PrepareFrame 1",
                           "OnPlayStateChanged 0", "OnGraphStop", "OnDestroy" }));
    EXPECT_FALSE(handle.IsValid());
}

TEST_F(ScriptPlayableFixture, AScriptExceptionIsLoggedAndTheEvaluationGoesOn)
{
    Playable* thrower = m_Graph->CreatePlayable<Playable>(DirectorTestClass("ThrowingPlayable"), int32_t(kGenericPlayableType));
    CountingPlayable* below = m_Graph->CreatePlayable<CountingPlayable>();
    // The counting playable is an input of the throwing one. Its count of 2 shows that the walk
    // still reached it in both frames, and the message is logged each time, not just for the first
    // exception.
    ASSERT_TRUE(PlayableGraph::Connect(below, 0, thrower, -1));
    AddTestOutput(*m_Graph, thrower);
    m_Graph->Play();
    ConsoleCapture console;
    RunFrame(PlayingFrame());
    RunFrame(PlayingFrame());
    EXPECT_EQ(console.Count("prepare failed"), 2u) << console.Get();
    EXPECT_EQ(below->prepared, 2);
}

TEST_F(ScriptPlayableFixture, ClassesShareOneMethodEntryAndAClearedCacheResolvesNothing)
{
    DirectorManager& manager = GetDirectorManager();
    Playable* a = m_Graph->CreatePlayable<Playable>(DirectorTestClass("RecordingPlayable"), int32_t(kGenericPlayableType));
    Playable* b = m_Graph->CreatePlayable<Playable>(DirectorTestClass("RecordingPlayable"), int32_t(kGenericPlayableType));
    Playable* quiet = m_Graph->CreatePlayable<Playable>(DirectorTestClass("QuietPlayable"), int32_t(kGenericPlayableType));
    EXPECT_EQ(a->GetScriptMethodIndex(), b->GetScriptMethodIndex());
    EXPECT_EQ(quiet->GetScriptMethodIndex(), -1);
    EXPECT_NE(manager.GetScriptMethods(a->GetScriptMethodIndex()).methods[ScriptPlayableMethods::kOnGraphStart], nullptr);
    EXPECT_EQ(manager.GetScriptMethods(a->GetScriptMethodIndex()).methods[ScriptPlayableMethods::kProcessFrame], nullptr)
        << "the script base's own methods are not taken";
    // Shutdown clears the cache, but a playable may still hold its old index. That index has to
    // resolve to null methods, and the class gets a different one when it is resolved again;
    // otherwise an old index would name a new entry.
    const int16_t stale = a->GetScriptMethodIndex();
    GlobalCallbacks::Get()[kPlayerQuitList].Invoke(); // the engine's shutdown begins
    EXPECT_EQ(manager.GetScriptMethods(stale).methods[ScriptPlayableMethods::kOnGraphStart], nullptr);
    Playable* c = m_Graph->CreatePlayable<Playable>(DirectorTestClass("RecordingPlayable"), int32_t(kGenericPlayableType));
    EXPECT_NE(c->GetScriptMethodIndex(), stale) << "the generation moved on";
    EXPECT_NE(manager.GetScriptMethods(c->GetScriptMethodIndex()).methods[ScriptPlayableMethods::kOnGraphStart], nullptr);
}

TEST_F(ScriptPlayableFixture, PastTheLastMethodIndexAClassGetsNoCallbacksWithOneError)
{
    DirectorManager& manager = GetDirectorManager();
    // Starts from an empty table, because the loop fills every entry and expects each class but
    // the last two to get one.
    manager.ClearScriptMethodCache();
    ConsoleCapture console;
    std::vector<int16_t> indices;
    for (int i = 0; i < DirectorManager::kMaxScriptMethodEntries + 2; ++i)
    {
        ScriptingClassPtr klass = Scripting::FindClass("DirectorTests.dll", "DirectorMany", ("Playable" + std::to_string(i)).c_str());
        ASSERT_NE(klass, nullptr) << i;
        indices.push_back(manager.ResolveScriptMethods(klass));
    }
    for (int i = 0; i < DirectorManager::kMaxScriptMethodEntries; ++i)
        ASSERT_GT(indices[size_t(i)], 0) << i;
    // An index divided by 4 is the entry's number, counted from 1; the remainder leaves room for
    // the generation. The largest int16_t is 32767, and 32767 / 4 = 8191, so an entry number
    // beyond that could not be returned.
    EXPECT_EQ(indices[DirectorManager::kMaxScriptMethodEntries - 1] / 4, DirectorManager::kMaxScriptMethodEntries) << "the last index that fits";
    EXPECT_NE(manager.GetScriptMethods(indices[DirectorManager::kMaxScriptMethodEntries - 1]).methods[ScriptPlayableMethods::kOnGraphStart],
        nullptr);
    EXPECT_EQ(indices[DirectorManager::kMaxScriptMethodEntries], -1);
    EXPECT_EQ(indices[DirectorManager::kMaxScriptMethodEntries + 1], -1);
    EXPECT_EQ(console.Count("Too many script playable classes"), 1u) << console.Get();
    // The table is full at this point; without the clear, classes resolved later would get -1.
    manager.ClearScriptMethodCache();
}

TEST_F(ScriptPlayableFixture, PlayablesWithoutAScriptObjectUseTheEnginesPlayableClass)
{
    CountingPlayable* p = m_Graph->CreatePlayable<CountingPlayable>();
    // Checked first, because the comparison below would also hold if both sides were null.
    ASSERT_NE(GetCoreScriptingClasses().playable, nullptr);
    EXPECT_EQ(p->GetScriptClass(), GetCoreScriptingClasses().playable);
    EXPECT_TRUE(p->IsOfScriptClass(GetCoreScriptingClasses().playable));
    EXPECT_TRUE(p->IsJobSafe());
}

TEST_F(ScriptPlayableFixture, TheAnimationClassTableFindsTheEngineClassesAndLeavesTheAbsentOnesSilently)
{
    ConsoleCapture console;
    const AnimationScriptingClasses& classes = GetAnimationScriptingClasses();
    EXPECT_NE(classes.animatorStateInfo, nullptr);
    EXPECT_NE(classes.stateMachineBehaviour, nullptr);
    EXPECT_NE(classes.animationClipPlayable, nullptr);
    // An absent class stays null and logs nothing, so code using the table has to check the entry.
    EXPECT_EQ(classes.animationState, nullptr);
    EXPECT_EQ(console.Count("AnimationState"), 0u) << console.Get();
}
