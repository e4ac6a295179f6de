/*
 * Checks a clip as an engine object: the time range it reports, the messages it sends to its
 * users, the events a time step crosses, and its answers about motion. Users are joined through
 * pairs of linked lists, and a message sent on one list reaches the owners of the lists linked to
 * it. The messages that arrive are collected in one shared record, so a test clears it between the
 * steps it wants to tell apart. The range is cached, and changing a clip's members directly does
 * not renew it.
 */
#include <gtest/gtest.h>

#include <limits>

#include "tests/Runtime/Animation/Clip/ClipTestSupport.h"

using namespace animation;

namespace
{
namespace clip_object
{
class ClipObject : public cliptest::ObjectFixture
{
};

// Collects the times of the events one step crosses.
struct Walk
{
    std::vector<float> times;
    // The walk takes a plain function and an untyped pointer, so the pointer passed along with
    // this function must be a Walk.
    static void Visit(AnimationEvent& event, void* self) { static_cast<Walk*>(self)->times.push_back(event.time); }
};
} // namespace clip_object
} // namespace

using namespace clip_object;

TEST_F(ClipObject, RangeCoversCurvesKeysAndEvents)
{
    AnimationClip& empty = Keep(cliptest::NewClip());
    // Neither -1 can be a right answer here, so the checks show that both values were written. A
    // clip with no content gives 0 to 1.
    float start = -1, stop = -1;
    empty.GetRange(start, stop);
    EXPECT_EQ(start, 0.0f);
    EXPECT_EQ(stop, 1.0f);

    AnimationClip& keyed = Keep(cliptest::NewClip());
    keyed.m_SampleRate = 30;
    keyed.m_PPtrCurves.resize(1);
    keyed.m_PPtrCurves[0].curve.resize(2);
    keyed.m_PPtrCurves[0].curve[0].time = 0.5f;
    keyed.m_PPtrCurves[0].curve[1].time = 2.0f;
    // Counting this event would make the stop time infinite.
    keyed.m_Events.push_back(cliptest::EventAt(std::numeric_limits<float>::infinity()));
    keyed.InvalidateRange();
    keyed.GetRange(start, stop);
    EXPECT_EQ(start, 0.5f);
    // The last object key is at 2 and one frame lasts 1/30 of a second at this rate, so the range
    // ends near 2.033.
    EXPECT_EQ(stop, 2.0f + 1.0f / 30.0f) << "an object key holds one frame; an infinite event changes nothing";

    // Put at the front to keep the events in order of time.
    keyed.m_Events.insert(keyed.m_Events.begin(), cliptest::EventAt(0.25f));
    keyed.GetRange(start, stop);
    EXPECT_EQ(start, 0.5f) << "cached until the next Awake";
    keyed.Awake(0);
    keyed.GetRange(start, stop);
    EXPECT_EQ(start, 0.25f);
}

TEST_F(ClipObject, UsersHearRenamesAndDestruction)
{
    AnimationClip& clip = Keep(cliptest::NewClip());
    Animator& animator = Keep(cliptest::NewObjectOf<Animator>());
    UserList animatorLinks(&animator);
    clip.AddObjectUser(animatorLinks);
    clip.SetName("Run");
    clip.SetName("Run");
    EXPECT_EQ(cliptest::Received(), std::vector<std::string>{ "Animator OnDidModifyMotion" }) << "renaming to the same name sends nothing";
    cliptest::Received().clear();
    // Awake sends the message without comparing anything, unlike SetName, which stays silent when
    // the name is unchanged.
    clip.Awake(0);
    EXPECT_EQ(cliptest::Received(), std::vector<std::string>{ "Animator OnDidModifyMotion" });
    cliptest::Received().clear();
    DestroyObjectChecked(&clip);
    EXPECT_EQ(cliptest::Received(), std::vector<std::string>{ "Animator OnDidDeleteMotion" });
    EXPECT_EQ(animatorLinks.size(), 0u) << "no link outlives the clip";
}

TEST_F(ClipObject, ControllersTellTheirUsersBeforeCuttingLinks)
{
    AnimatorController& controller = Keep(cliptest::NewObjectOf<AnimatorController>());
    Animator& animator = Keep(cliptest::NewObjectOf<Animator>());
    UserList animatorLinks(&animator);
    controller.GetUserList().AddUser(animatorLinks);
    DestroyObjectChecked(&controller);
    // The message travels over the link, so it could not have arrived if the link had been cut
    // first.
    EXPECT_EQ(cliptest::Received(), std::vector<std::string>{ "Animator OnDidModifyAnimatorController" });
    EXPECT_EQ(animatorLinks.size(), 0u);
}

TEST_F(ClipObject, UserListsStayConsistentWhenReceiversUnlinkDuringAWalk)
{
    Animator& a = Keep(cliptest::NewObjectOf<Animator>());
    // This list has no owner and serves as the sending side. The three others all belong to one
    // animator, so the counts below are of links and not of distinct receivers.
    UserList motion(nullptr);
    UserList first(&a), second(&a), third(&a);
    motion.AddUser(first);
    motion.AddUser(second);
    motion.AddUser(second);
    motion.AddUser(third);
    EXPECT_EQ(motion.size(), 3u) << "a second link to the same list is not made";
    // Clearing one end removes the link from both, which leaves two links and so two messages.
    second.Clear();
    EXPECT_FALSE(motion.IsLinkedTo(second));
    EXPECT_EQ(motion.size(), 2u);
    motion.SendMessage(kOnDidModifyMotion);
    EXPECT_EQ(cliptest::Received().size(), 2u);
    {
        UserList shortLived(&a);
        motion.AddUser(shortLived);
    }
    EXPECT_EQ(motion.size(), 2u) << "a list that dies unlinks itself";
}

TEST_F(ClipObject, EventWalkTable)
{
    struct Case
    {
        const char* what;
        std::vector<float> events;
        float previous, current, duration;
        bool looping;
        float speed;
        bool fireAtLoopStart;
        std::vector<float> fired;
    };
    // The time a step arrives at fires and the time it leaves does not, in both directions. From
    // 0.9 to 2.1 with duration 1, the first pass fires 0.95, the second 0, 0.5 and 0.95, and the
    // third reaches only 0.1; its event at 0 fires only with the flag set. With duration 0 the
    // times are not wrapped, so each event fires once at most. Near 1e9 neighbouring floats are 64
    // apart, so the last case is the smallest possible step there and crosses 64 loops.
    const Case cases[] = {
        { "forward fires the end, not the start", { 0.5f, 1.0f }, 0.5f, 1.0f, 1, false, 1, false, { 1.0f } },
        { "backward fires the start, not the end", { 0.5f, 1.0f }, 1.0f, 0.5f, 1, false, 1, false, { 0.5f } },
        { "negative speed forward fires nothing", { 0.5f, 1.0f }, 0.2f, 1.0f, 1, false, -1, false, {} },
        { "no step fires nothing", { 0.5f }, 0.5f, 0.5f, 1, false, 1, false, {} },
        { "three passes skip the loop start last", { 0.0f, 0.5f, 0.95f }, 0.9f, 2.1f, 1, true, 1, false, { 0.95f, 0.0f, 0.5f, 0.95f } },
        { "three passes with the loop start flagged", { 0.0f, 0.5f, 0.95f }, 0.9f, 2.1f, 1, true, 1, true,
            { 0.95f, 0.0f, 0.5f, 0.95f, 0.0f } },
        { "zero duration forward fires once", { 0.0f, 0.5f }, 0.1f, 3.0f, 0, true, 1, false, { 0.5f } },
        { "zero duration backward fires once", { 0.0f, 0.5f }, 3.0f, 0.0f, 0, true, 1, false, { 0.5f, 0.0f } },
        { "a huge clip time only walks the last loops", { 0.25f }, 1.0e9f, 1.0e9f + 64.0f, 1, true, 1, false,
            std::vector<float>(64, 0.25f) },
    };
    for (const Case& c : cases)
    {
        AnimationClip::Events events;
        for (float t : c.events)
            events.push_back(cliptest::EventAt(t));
        Walk walk;
        AnimationClip::VisitCrossedEvents(events, c.previous, c.current, c.duration, c.looping, c.speed, c.fireAtLoopStart, &Walk::Visit, &walk);
        EXPECT_EQ(walk.times, c.fired) << c.what;
    }
}

TEST_F(ClipObject, MuscleConstantAnswersTheMotionQueries)
{
    AnimationClip& clip = Keep(cliptest::NewClip());
    // Without a muscle constant the queries fall back to 0 and false.
    EXPECT_EQ(clip.GetAverageDuration(), 0.0f);
    EXPECT_FALSE(clip.IsLooping());
    ClipMuscleConstant* constant = clip.GetOrCreateMuscleClip();
    ASSERT_NE(constant, nullptr);
    constant->m_StartTime = 0.5f;
    constant->m_StopTime = 2.5f;
    constant->m_LoopTime = true;
    EXPECT_FALSE(clip.HasRuntimeMuscleClip()) << "a stored size of 0 is no constant";
    // The values set above count only from here on, because the stored size decides whether the
    // constant is used. The duration is then 2.5 - 0.5 = 2.
    clip.SetMuscleClipSize(uint32_t(sizeof(ClipMuscleConstant)));
    EXPECT_EQ(clip.GetAverageDuration(), 2.0f);
    EXPECT_TRUE(clip.IsLooping());
    clip.m_FloatCurves.resize(1);
    clip.m_FloatCurves[0].classID.type = TypeOf<Animator>();
    // Both attributes are tried on a curve of the Animator class, so the class alone does not make
    // a motion human: the root position does not count, while the finger muscle does.
    clip.m_FloatCurves[0].attribute = "RootT.y";
    EXPECT_FALSE(clip.IsHumanMotion());
    clip.m_FloatCurves[0].attribute = "LeftHand.Thumb.1 Stretched";
    EXPECT_TRUE(clip.IsHumanMotion());
}
