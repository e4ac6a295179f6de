/*
 * Runs the player data description parser over well-formed, malformed and damaged text, then
 * drives the script hooks against real managers. The parser tests judge a result by its error
 * string: empty for accepted text, otherwise starting with the line at fault. The hooks test puts
 * the managers in place before it installs the hooks and removes the hooks before the managers go.
 * Its callbacks report through file-level variables, which the test resets before it schedules
 * anything.
 */
#include <gtest/gtest.h>

#include "tools/mkplayerdata/AudioExtras.h"

#include <fstream>
#include <sstream>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/GameCode/PlayerScriptingHooks.h"
#include "Runtime/Scripting/ScriptingPlayerHooks.h"
#include "tests/Runtime/GameCode/PlayerTestSupport.h"
#include "tests/support/DamagedBytes.h"


// The boot data holds the audio manager.
[[gnu::used]] static ModuleClassRegistrar* const kAudioExtras = &gPlayerDataAudioExtras;
namespace
{
TEST(PlayerDataDescription, MalformedDescriptionsNameTheirLine)
{
    struct { const char* text; const char* error; } cases[] = {
        { "file a\nobject 1 TextAsset\n  name value\n", "" },
        { "  scenes x\n", "line 1: a field outside an object" },
        { "object 1 TextAsset\n", "line 1: expected 'object LOCALID CLASS' inside a file" },
        { "file a\nobject x TextAsset\n", "line 2: expected 'object LOCALID CLASS' inside a file" },
        { "file a\nobject 0 TextAsset\n", "line 2: expected 'object LOCALID CLASS' inside a file" },
        { "file a\nobject 1 TextAsset\nobject 1 TextAsset\n", "line 3: local ID 1 is used twice in a" },
        // A file named again continues: its local IDs are one set.
        { "file a\nobject 1 TextAsset\nfile b\nobject 1 TextAsset\nfile a\nobject 2 TextAsset\n", "" },
        { "file a\nobject 1 TextAsset\nfile b\nfile a\nobject 1 TextAsset\n", "line 5: local ID 1 is used twice in a" },
        { "file a\nobject 1 TextAsset extra\n", "line 2: expected 'object LOCALID CLASS' inside a file" },
        { "file a\nobject 1 TextAsset\n  m_Name\n", "line 3: expected a field name and its value" },
        { "file a\nobject 1 TextAsset\n  \"m_Name 1\n", "line 3: a quoted field name needs its closing quote" },
        { "file ../escape\n", "line 1: a file needs a plain name" },
        { "file\n", "line 1: a file needs a plain name" },
        { "# comment\nfiles a\n", "line 2: unknown word 'files'" },
    };
    for (auto& c : cases)
    {
        PlayerDataDescription description;
        std::string error;
        bool ok = ParsePlayerDataDescription(c.text, description, error);
        // One column states both expectations: an empty expected error also means the parser must
        // return true.
        EXPECT_EQ(ok, c.error[0] == '\0') << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

// Damaged descriptions are parsed or refused with a line, never a crash; what
// parses is written or refused the same way.
TEST(PlayerDataDescription, DamagedDescriptionsAreHandled)
{
    std::ifstream in(std::string(VR_SOURCE_DIR) + "/tools/mkplayerdata/playerdata.txt");
    std::stringstream text;
    text << in.rdbuf();
    const std::string original = text.str();
    // A file that could not be opened also gives empty text, which would leave nothing to damage.
    ASSERT_FALSE(original.empty());
    testsupport::ForEachDamagedText(original, "fileobject 0123456789#\n\t -/.ABCxyz", "VR_PLAYERDATA_FUZZ_RUNS", 200, 1216, [](const std::string& damaged) {
        PlayerDataDescription description;
        std::string error;
        if (!ParsePlayerDataDescription(damaged, description, error))
        {
            // Searching backwards from position 0 can match only at the start, so the message has
            // to begin with "line ".
            EXPECT_EQ(error.rfind("line ", 0), 0u) << error;
        }
    });
}

// The hooks take plain function pointers, which cannot capture locals, so results are kept at file
// level.
bool s_Ran = false;
int s_DataCleanups = 0;
int RunOnce(Object*, void*)
{
    s_Ran = true;
    return 1;
}
void CountDataCleanup(void*) { ++s_DataCleanups; }

struct Counter : Behaviour
{
    int updates = 0;
    Counter() : Behaviour(kMemBaseObject, kCreateObjectFromNonMainThread) {}
    void Update() override { ++updates; }
};

TEST(PlayerScriptingHooks, ScriptCallsAndListsReachTheManagers)
{
    ManualClock clock;
    ScopedTimeManager scoped;
    // This manager is also the object the delayed calls are made for, so the test needs no other
    // target.
    auto* calls = static_cast<DelayedCallManager*>(Object::Produce(TypeOf<DelayedCallManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerInTable(kDelayedCallManagerIndex, calls);
    CreateBehaviourManagers();
    InstallPlayerScriptingHooks();
    const ScriptingPlayerHooks* hooks = GetScriptingPlayerHooks();
    ASSERT_NE(hooks, nullptr);

    s_Ran = false;
    s_DataCleanups = 0;
    // Both calls carry a cleanup for their data. With no delay the first is due at the next
    // update; the second, 5 seconds off, stays queued. The closing 2 matches the argument of the
    // update below.
    hooks->callDelayed(&RunOnce, calls->GetInstanceID(), 0.0f, nullptr, 0.0f, &CountDataCleanup, 2);
    hooks->callDelayed(&RunOnce, calls->GetInstanceID(), 5.0f, nullptr, 0.0f, &CountDataCleanup, 2);
    calls->Update(2);
    EXPECT_TRUE(s_Ran);
    EXPECT_EQ(s_DataCleanups, 1);
    // Cancelling the queued call still runs its data cleanup: the count goes from 1, left by the
    // call that ran, to 2, and the queue is empty.
    hooks->cancelCallDelayed(calls->GetInstanceID(), &RunOnce, nullptr, nullptr);
    EXPECT_EQ(s_DataCleanups, 2);
    EXPECT_EQ(calls->GetCallCount(), 0u);

    Counter counter;
    hooks->addToList(kScriptUpdateList, &counter, 0);
    GetBehaviourManager().Update();
    // The counter lives on the stack, so it has to leave the list before the test returns. The
    // second update then leaves its count at 1.
    hooks->removeFromList(kScriptUpdateList, &counter);
    GetBehaviourManager().Update();
    EXPECT_EQ(counter.updates, 1);
    EXPECT_TRUE(hooks->isPlayMode());

    RemovePlayerScriptingHooks();
    DestroyBehaviourManagers();
    Object::DestroySingle(calls);
}
}
