// A controller's parameter, layer, state, blend, default and transition
// lines: written through the engine's transfers, read back by the player's
// reader and checked as loading checks it.
#include <gtest/gtest.h>

#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/Animation/Data/ControllerValidation.h"
#include "tests/support/DamagedBytes.h"
#include "tests/support/Files.h"
#include "tests/tools/mkplayerdata/ReadBack.h"
#include "tests/tools/mkplayerdata/WriteDescription.h"
#include "tools/mkplayerdata/ClipExtras.h"
#include "tools/mkplayerdata/PlayerDataDescription.h"

// Turns text descriptions of animator controllers and avatars into player data, then checks either
// the object loaded back or the wording of the refusal. Accepted text goes through
// WriteDescribedPlayerData to a file, ReadBack loads object 1 from it, and the checks walk the
// controller's ControllerConstant. Refused text goes no further than the error string. Every
// description gets a temporary folder of its own, so no case sees another's output. Nothing reads
// the pointer on this line: gnu::used keeps it in the object file, so its reference to
// gPlayerDataClipExtras still makes the linker bring in that definition.
[[gnu::used]] static ModuleClassRegistrar* const* const kControllerExtras = &gPlayerDataClipExtras;

namespace
{
namespace controller_extras
{
// The controller of the animator end to end: "Slide" loops and on trigger
// "Go" gives way to "Lift" at once.
const std::string kMover = "file sharedassets0.assets\n"
                           "object 1 AnimatorController\n  m_Name Mover\n"
                           "  parameter Go trigger\n  parameter Speed float 0.5\n"
                           "  layer Base\n  state Slide @2\n  state Lift @3\n"
                           "  state Run\n  blend1d Speed\n  child @2 0\n  child @3 1\n"
                           "  default Slide\n  transition Slide Lift duration 0 if Go\n"
                           "  transition any Run exit 0.75 greater Speed 0.9\n"
                           "object 2 AnimationClip\n  m_Name Slide\n"
                           "object 3 AnimationClip\n  m_Name Lift\n";
} // namespace controller_extras
} // namespace

using namespace controller_extras;
using namespace animation;

// Follows kMover's lines into the built constant, from layer to states, transitions, conditions
// and blend nodes. Counts and pointers are checked with ASSERT because the lines after them index
// or dereference what was counted; single values use EXPECT, so one wrong value does not hide the
// others.
TEST(PlayerDataControllers, TheMoverControllerReadsBackNamedAndSound)
{
    testsupport::TempFolder folder("controller-data");
    std::string error;
    ASSERT_TRUE(WriteDescribedPlayerData(folder, kMover, error)) << error;
    ReadBack back(folder.root().string(), "sharedassets0.assets", TypeOf<AnimatorController>(), {});
    AnimatorController* controller = dynamic_object_cast<AnimatorController>(back.object);
    ASSERT_NE(controller, nullptr);
    // States carry a number instead of their name, and the controller maps the number back to
    // text. The literals pin the numbers themselves, so a change in how names become numbers fails
    // here even if writer and reader still agree with each other.
    EXPECT_EQ(controller->StringFromID(0xB32EC166u), "Slide");
    EXPECT_EQ(controller->StringFromID(0xD34FB132u), "Lift");
    // Four lines of the description name a clip (two states and two blend children), but they name
    // only @2 and @3, so each clip is listed once.
    ASSERT_EQ(controller->m_AnimationClips.size(), 2u);
    const ControllerConstant* constant = controller->GetControllerConstant();
    ASSERT_NE(constant, nullptr);
    std::string reason;
    // The 2 is the clip count asserted above.
    EXPECT_TRUE(ValidateControllerConstant(*constant, 2, &reason)) << reason;
    ASSERT_EQ(constant->m_LayerCount, 1u);
    const StateMachineConstant& machine = *constant->m_StateMachineArray[0];
    ASSERT_EQ(machine.m_StateCount, 3u);
    // States keep the order they are written in: Slide is 0, Lift 1 and Run 2. The default and the
    // transition destinations below are these indices.
    EXPECT_EQ(machine.m_DefaultState, 0u);
    const StateConstant& slide = *machine.m_StateConstantArray[0];
    EXPECT_EQ(slide.m_NameID, 0xB32EC166u);
    // The "any" transition must not be counted here: it is kept on the state machine, so Slide
    // holds only its own transition to Lift.
    ASSERT_EQ(slide.m_TransitionCount, 1u);
    const TransitionConstant& go = *slide.m_TransitionConstantArray[0];
    EXPECT_EQ(go.m_DestinationState, 1u);
    // The line gives no "exit" word, so the transition waits for no exit time and depends on its
    // condition alone.
    EXPECT_FALSE(go.m_HasExitTime);
    EXPECT_EQ(go.m_TransitionDuration, 0.0f);
    ASSERT_EQ(go.m_ConditionCount, 1u);
    EXPECT_EQ(go.m_ConditionConstantArray[0]->m_ConditionMode, uint32_t(kConditionIf));
    EXPECT_EQ(controller->StringFromID(go.m_ConditionConstantArray[0]->m_EventID), "Go");
    ASSERT_EQ(machine.m_AnyStateTransitionCount, 1u);
    const TransitionConstant& any = *machine.m_AnyStateTransitionConstantArray[0];
    EXPECT_TRUE(any.m_HasExitTime);
    EXPECT_EQ(any.m_ExitTime, 0.75f);
    // The f suffix matters: 0.9 has no exact binary form, so the stored float would not equal the
    // double 0.9. The values 0.5, 0.75 and 1 are exact either way.
    EXPECT_EQ(any.m_ConditionConstantArray[0]->m_EventThreshold, 0.9f);
    const BlendTreeConstant& run = *machine.m_StateConstantArray[2]->m_BlendTreeConstantArray[0];
    // Three nodes are the blend itself at index 0 and its two children at 1 and 2.
    ASSERT_EQ(run.m_NodeCount, 3u);
    EXPECT_EQ(run.m_NodeArray[0]->m_Blend1dData->m_ChildThresholdArray[1], 1.0f);
    // Node 2 is the line "child @3 1". Its clip ID is an index into the controller's clips, not a
    // local ID: object 3, Lift, is the second clip, hence 1.
    EXPECT_EQ(run.m_NodeArray[2]->m_ClipID, 1u);
    // Default values are kept in one array per type. Speed is the second parameter written but the
    // first float, as the trigger Go takes no float slot, so its 0.5 is at index 0.
    EXPECT_EQ(constant->m_DefaultValues->m_FloatValues[0], 0.5f);
}

TEST(PlayerDataControllers, MalformedLinesAreRefusedWithTheirReason)
{
    // Each pair is the controller's lines and a piece of the message they must produce.
    const std::pair<const char*, const char*> cases[] = {
        {"  state Slide @2\n", "a state comes after its layer line"},
        {"  layer Base\n  state Slide @2\n  transition Slide Lift\n", "layer 'Base' has no state 'Lift'"},
        {"  layer Base\n  state Slide @2\n  transition Slide Slide if Go\n", "no parameter 'Go'"},
        {"  parameter Go trigger\n  layer Base\n  state Slide @2\n  transition Slide Slide greater Go 1\n", "cannot be tested with greater"},
        {"  parameter Go sometimes\n", "a parameter is NAME float|int|bool|trigger [DEFAULT]"},
        // An int default past an int's range, however it is written.
        {"  parameter P int 2147483648\n", "a parameter is NAME float|int|bool|trigger [DEFAULT]"},
        {"  parameter P int -2147483649\n", "a parameter is NAME float|int|bool|trigger [DEFAULT]"},
        {"  parameter P int 3e9\n", "a parameter is NAME float|int|bool|trigger [DEFAULT]"},
        {"  parameter P int 1e20\n", "a parameter is NAME float|int|bool|trigger [DEFAULT]"},
        {"  parameter P int nan\n", "a parameter is NAME float|int|bool|trigger [DEFAULT]"},
        {"  layer Base\n  state Slide @3\n", "no object"},
        {"  layer Base\n  state Run\n  child @2 0\n", "a child comes after its blend1d or blend2d line"},
        {"  parameter X float\n  parameter On bool\n  layer Base\n  state Run\n  blend2d cartesian X On\n", "no float parameter 'On'"},
        {"  parameter X float\n  layer Base\n  state Run\n  blend2d polar X X\n", "a blend2d is simple|cartesian PARAMX PARAMY"},
        {"  parameter X float\n  layer Base\n  state Run\n  blend2d simple X X\n  child @2 0\n", "a child of a blend2d is @CLIP X Y"},
        {"  parameter X float\n  layer Base\n  state Run\n  blend2d cartesian X X\n  child @2 1 1\n  child @2 1 1\n",
            "state 'Run' has two children at one position"},
        {"  layer Base\n  state Slide @2\n  transition Slide Slide interrupt sideways\n", "a transition is FROM|any TO"},
        {"  layer Base 1 subtractive\n", "a layer is NAME [WEIGHT] [additive] [noik]"},
        {"  parameter S float\n  layer Base\n  state Run\n  blend1d S\n  child @2 1\n  child @2 0\n", "children come in rising threshold"},
    };
    for (const auto& c : cases)
    {
        testsupport::TempFolder folder("controller-bad");
        std::string error;
        // The lines land inside object 1, and object 2 always follows. So @2 resolves in every
        // case, and a case is refused for its own mistake; @3 names nothing, which the "no object"
        // case relies on.
        const std::string text = std::string("file sharedassets0.assets\nobject 1 AnimatorController\n") + c.first +
            "object 2 AnimationClip\n  m_Name Slide\n";
        EXPECT_FALSE(WriteDescribedPlayerData(folder, text, error)) << c.first;
        // Looks for the reason anywhere in the message, so text around it, such as a line number,
        // may change freely.
        EXPECT_NE(error.find(c.second), std::string::npos) << error;
    }
}

// An int default is the number written, to an int's limits: none is the
// float nearest it.
TEST(PlayerDataControllers, IntDefaultsAreStoredAsWrittenToAnIntsLimits)
{
    // 16777217 is 2^24 + 1, the first whole number a float cannot hold: passing through one would
    // give 16777216. Likewise 2147483647 would round up to 2147483648, past the range. The lowest
    // int is spelled as a subtraction because 2147483648 alone does not fit an int. "2e9" shows
    // that an exponent is accepted while the value fits.
    const std::pair<const char*, int32_t> cases[] = {
        {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1}, {"16777217", 16777217}, {"2e9", 2000000000}, {"-7", -7}};
    for (const auto& [written, stored] : cases)
    {
        SCOPED_TRACE(written);
        testsupport::TempFolder folder("controller-int");
        std::string error;
        // The state Idle names no clip, so the description needs no second object.
        ASSERT_TRUE(WriteDescribedPlayerData(folder,
                                             std::string("file sharedassets0.assets\nobject 1 AnimatorController\n  m_Name Counter\n  parameter P int ") +
                                                 written + "\n  layer Base\n  state Idle\n",
                                             error))
            << error;
        ReadBack back(folder.root().string(), "sharedassets0.assets", TypeOf<AnimatorController>(), {});
        AnimatorController* controller = dynamic_object_cast<AnimatorController>(back.object);
        ASSERT_NE(controller, nullptr);
        const ControllerConstant* constant = controller->GetControllerConstant();
        ASSERT_NE(constant, nullptr);
        // P is the only parameter, so it is the first int.
        EXPECT_EQ(constant->m_DefaultValues->m_IntValues[0], stored);
    }
}

// A controller's lines with numbers, names and words damaged: each damaged
// description is refused with a reason, or written as a controller that
// loads as the player checks it.
TEST(PlayerDataControllers, DamagedControllerLinesAreRefusedOrWriteASoundController)
{
    // Holds more kinds of line than kMover, so that damage can reach them: an int parameter at its
    // limit, a state speed, a 2D blend, an equals condition, and a second, additive layer with a
    // weight.
    const std::string text = "file sharedassets0.assets\nobject 1 AnimatorController\n  m_Name Mover\n"
                             "  parameter Go trigger\n  parameter Speed float 0.5\n  parameter Count int 2147483647\n"
                             "  parameter X float\n  parameter Y float\n  layer Base\n  state Slide @2\n  state Lift @3 speed 2\n"
                             "  state Run\n  blend1d Speed\n  child @2 0\n  child @3 1\n  state Plane\n  blend2d cartesian X Y\n"
                             "  child @2 0 0\n  child @3 1 1\n  default Slide\n  transition Slide Lift duration 0 if Go\n"
                             "  transition any Run exit 0.75 greater Speed 0.9\n  transition Lift Plane equals Count 3\n"
                             "  layer Upper 0.5 additive\n  state A @3\n  transition any A if Go\n"
                             "object 2 AnimationClip\n  m_Name Slide\nobject 3 AnimationClip\n  m_Name Lift\n";
    int run = 0, written = 0;
    testsupport::ForEachDamagedText(text, "0123456789e.-+ @\nSlideLiftGoXY", "VR_CONTROLLER_FUZZ_RUNS", 100, 227u, [&](const std::string& damaged) {
        // The whole damaged text goes into the trace, so a failure can be repeated from the log
        // alone.
        SCOPED_TRACE(testing::Message() << "damaged description " << run++ << "\n" << damaged);
        testsupport::TempFolder folder("controller-damaged");
        std::string error;
        if (!WriteDescribedPlayerData(folder, damaged, error))
        {
            EXPECT_FALSE(error.empty());
            return;
        }
        // Counted before the early return below, so descriptions that were accepted but not read
        // back count too.
        ++written;
        // Read back where the file and the object are still the ones named.
        if (damaged.rfind("file sharedassets0.assets\nobject 1 AnimatorController\n", 0) != 0) return;
        ReadBack back(folder.root().string(), "sharedassets0.assets", TypeOf<AnimatorController>(), {});
        const AnimatorController* controller = dynamic_object_cast<AnimatorController>(back.object);
        // This runs inside the lambda, so a failed ASSERT leaves only this round and the next
        // damaged text is still tried.
        ASSERT_NE(controller, nullptr);
        // A controller without a constant is let through here, unlike in the tests above; only one
        // that has a constant must pass validation.
        if (const ControllerConstant* constant = controller->GetControllerConstant())
        {
            std::string reason;
            // Damage can change which clips are named, so the limit for clip indices is the loaded
            // controller's own count, not a fixed 2.
            EXPECT_TRUE(ValidateControllerConstant(*constant, uint32_t(controller->m_AnimationClips.size()), &reason)) << reason;
        }
    });
    // Without this the test would pass even if every damaged text were refused and no controller
    // were ever validated.
    EXPECT_GT(written, 0) << "some damage leaves a description that reads";
}

TEST(PlayerDataAvatars, MalformedBoneLinesAreRefusedWithTheirReason)
{
    // The first two cases give two and four coordinates where three belong. The others break rules
    // between bones: Hips comes first, a parent is given before its child, no bone is given twice,
    // and none stands at its parent's position, as Spine does at 0 1 0.
    const std::pair<const char*, const char*> cases[] = {
        {"  bone Hips root 0 1\n", "bone takes a human bone's name"},
        {"  bone Hips root 0 1 0 9\n", "bone takes a human bone's name"},
        {"  bone Tail root 0 1 0\n", "no human bone is named 'Tail'"},
        {"  bone Spine root 0 1 0\n", "the first bone is the hips"},
        {"  bone Hips root 0 1 0\n  bone Spine Chest 0 1.1 0\n", "hangs from 'Chest', which is no bone given before it"},
        {"  bone Hips root 0 1 0\n  bone Hips root 0 1 0\n", "bone 'Hips' is given twice"},
        {"  bone Hips root 0 1 0\n  bone Spine Hips 0 1 0\n", "bone 'Hips' stands where its parent does"},
    };
    for (const auto& c : cases)
    {
        testsupport::TempFolder folder("avatar-bad");
        std::string error;
        // The bone lines refer to each other by name, so the avatar is the only object needed.
        const std::string text = std::string("file sharedassets0.assets\nobject 1 Avatar\n") + c.first;
        EXPECT_FALSE(WriteDescribedPlayerData(folder, text, error)) << c.first;
        EXPECT_NE(error.find(c.second), std::string::npos) << error;
    }
}
