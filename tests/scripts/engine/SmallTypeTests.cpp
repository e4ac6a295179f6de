// The small script API types: the social platform entry over doubles of its
// engine calls, remote settings' update event, skeleton bones,
// resolutions, the float limits, the object stack and the delegate helpers.
#include <string>
#include <vector>

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineArguments.h"
#include "scripts/engine/EngineGameCenter.h"
#include "scripts/engine/EngineGUI.h"
#include "scripts/engine/EngineHelpers.h"
#include "scripts/engine/EngineInput.h"
#include "scripts/engine/EngineMath.h"
#include "scripts/engine/EngineSmallTypes.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "tests/scripts/engine/EngineApiFixture.h"

using namespace VororEngine;

namespace
{
// Tests a set of small script types, partly through doubles of the social platform's engine calls
// and partly by calling them directly or by reflection. The doubles and the listener's handlers
// append to this one log, so a test can check engine calls and callbacks in a single sequence.
// SetUp registers a script module with a listener class and a delegate type of its own, binds the
// doubles once the base set-up has run, and then opens the module. Tests make listeners with a tag
// and wrap their methods in delegates, so the log tells which listener ran.
std::vector<std::string> g_LeaderboardCalls;
// Holds the callback handed to the score report, so that the test can complete the report itself
// at a moment it chooses.
ScriptRuntime::Object* g_ReportCallback = nullptr;

void FakeReportScore(int64_t score, ScriptRuntime::String* board, ScriptRuntime::Object* callback)
{
    g_LeaderboardCalls.push_back("report " + std::to_string(score) + " " + ScriptRuntime::StringToUtf8(board));
    g_ReportCallback = callback;
}
void FakeShowLeaderboard() { g_LeaderboardCalls.push_back("show"); }
bool FakeSignedIn() { return true; }
// Serves for both the user name and the user id, so the two have the same text.
ScriptRuntime::String* FakeUserText() { return ScriptRuntime::NewString("player"); }
bool FakeUnderage() { return false; }
ScriptRuntime::Object* FakeUserImage() { return nullptr; }
void FakeBoardLoad(ScriptRuntime::Object*, ScriptRuntime::String* id, int32_t from, int32_t count, ScriptRuntime::Array* ids, int32_t, int32_t,
                   ScriptRuntime::Object*)
{
    // Logs the number of user ids, or "null" when no array was passed. That keeps an absent filter
    // apart from an array of length 0.
    g_LeaderboardCalls.push_back("load " + ScriptRuntime::StringToUtf8(id) + " " + std::to_string(from) + " " + std::to_string(count) + " " +
                      (ids ? std::to_string(ScriptRuntime::GetArrayLength(ids)) : std::string("null")));
}
// Does nothing, so script code can construct a texture without an engine object being made.
void FakeTextureCreate(ScriptRuntime::Object*, int32_t, int32_t, int32_t, bool, bool, void*) {}

// The tag tells listeners apart in the log. Tag reads it through an instance while Answer is
// static, which gives the delegate helper test one method of each kind.
struct LeaderboardListener : ScriptRuntime::Object
{
    int32_t tag;
    void Updated() { g_LeaderboardCalls.push_back("updated " + std::to_string(tag)); }
    void Reported(bool success) { g_LeaderboardCalls.push_back(success ? "reported true" : "reported false"); }
    int32_t Tag() { return tag; }
    static int32_t Answer() { return 42; }
};

void DefineSmallTypeTests(ScriptRuntime::ModuleBuilder& m)
{
    m.Reference("VororEngine.dll");
    m.DefineClass<LeaderboardListener>("SmallTypeTests", "Listener")
        .Field("tag", &LeaderboardListener::tag)
        .Method<&LeaderboardListener::Updated>("Updated")
        .Method<&LeaderboardListener::Reported>("Reported", {"success"})
        .Method<&LeaderboardListener::Tag>("Tag")
        .Method<&LeaderboardListener::Answer>("Answer");
    // A delegate type of the tests' own. No signature is declared here; the test names the int
    // return type when it calls the delegate.
    m.DefineClass<ScriptRuntime::DelegateObject>("SmallTypeTests", "IntGetter").Parent("System.MulticastDelegate");
}

class SmallTypeTest : public EngineApiTest
{
protected:
    void SetUp() override
    {
        ScriptRuntime::RegisterModule("SmallTypeTests.dll", &DefineSmallTypeTests);
        EngineApiTest::SetUp();
        // After the engine's own bindings, which the doubles replace.
        constexpr const char* kPlatform = "VororEngine.SocialPlatforms.GameCenter.GameCenterPlatform::";
        // Static, so the character pointers passed on below stay valid after SetUp returns.
        static const std::string names[] = {std::string(kPlatform) + "Internal_ReportScore", std::string(kPlatform) + "Internal_ShowLeaderboardUI",
                                     std::string(kPlatform) + "Internal_Authenticated", std::string(kPlatform) + "Internal_UserName",
                                     std::string(kPlatform) + "Internal_UserID", std::string(kPlatform) + "Internal_Underage",
                                     std::string(kPlatform) + "Internal_UserImage"};
        // The doubles are matched to the names by index, so a name added or moved above needs the
        // same change here.
        BindEngineCallDoubles({{names[0].c_str(), EngineDouble::Double<&FakeReportScore>()},
                               {names[1].c_str(), EngineDouble::Double<&FakeShowLeaderboard>()},
                               {names[2].c_str(), EngineDouble::Double<&FakeSignedIn>()},
                               {names[3].c_str(), EngineDouble::Double<&FakeUserText>()},
                               {names[4].c_str(), EngineDouble::Double<&FakeUserText>()},
                               {names[5].c_str(), EngineDouble::Double<&FakeUnderage>()},
                               {names[6].c_str(), EngineDouble::Double<&FakeUserImage>()},
                               {"VororEngine.SocialPlatforms.GameCenter.GcLeaderboard::Internal_LoadScores", EngineDouble::Double<&FakeBoardLoad>()},
                               {"VororEngine.Texture2D::Internal_Create", EngineDouble::Double<&FakeTextureCreate>()}});
        m_Tests = ScriptRuntime::OpenAssembly(ScriptRuntime::GetDomain(), "SmallTypeTests.dll");
        ASSERT_NE(m_Tests, nullptr);
        g_LeaderboardCalls.clear();
    }
    LeaderboardListener* NewListener(int32_t tag)
    {
        auto* l = static_cast<LeaderboardListener*>(ScriptRuntime::NewObject(ScriptRuntime::FindClass(m_Tests, "SmallTypeTests", "Listener")));
        l->tag = tag;
        return l;
    }
    ScriptRuntime::DelegateObject* Handler(ScriptRuntime::Class* delegateClass, LeaderboardListener* target, const char* method)
    {
        // The method is looked up on the target's own class, so the target must not be null. The
        // -1 accepts any parameter count.
        return ScriptRuntime::NewDelegate(delegateClass, target, ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(target), method, -1));
    }

    ScriptRuntime::Image* m_Tests = nullptr;
};
} // namespace

TEST_F(SmallTypeTest, TheActivePlatformIsMadeOnceAndTheSocialCallsReachIt)
{
    // The first call makes the platform; the checks after it expect the same object from both
    // entry points.
    ScriptRuntime::Object* first = Social::get_Active();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Social::get_Active(), first);
    EXPECT_EQ(ActivePlatform::get_Instance(), first);
    EXPECT_EQ(ScriptRuntime::GetClassFullName(ScriptRuntime::GetObjectClass(first)), "VororEngine.SocialPlatforms.GameCenter.GameCenterPlatform");
    // Compared by identity: asking twice must not make a second local user.
    EXPECT_EQ(Social::get_localUser(), Social::get_localUser());

    // Action<bool> is built at run time from the generic type and one type argument. The temporary
    // vector lives until the end of the full expression, so its data pointer is valid during the
    // call.
    ScriptRuntime::Class* action = ScriptRuntime::GetGenericInstance(ScriptRuntime::FindCorlibClass("System", "Action`1"),
                                                                     std::vector{ScriptRuntime::FindCorlibClass("System", "Boolean")}.data(), 1);
    // The score does not fit in 32 bits, so the logged number also shows that all 64 reach the
    // engine call.
    Social::ReportScore(1234567890123, ScriptRuntime::NewString("board"), Handler(action, NewListener(0), "Reported"));
    Social::ShowLeaderboardUI();
    using SocialPlatforms::GameCenter::GameCenterPlatform;
    // Completes the report in place of the engine: the wrapper gets the saved callback and passes
    // true on to the listener, which adds the last entry of the log.
    GameCenterPlatform::ScoreCallbackWrapper(static_cast<ScriptRuntime::DelegateObject*>(g_ReportCallback), true);
    EXPECT_EQ(g_LeaderboardCalls, (std::vector<std::string>{"report 1234567890123 board", "show", "reported true"}));
}

TEST_F(SmallTypeTest, ALeaderboardWithAnEmptyUserFilterPassesNoIds)
{
    using namespace SocialPlatforms;
    auto* platform = static_cast<GameCenter::GameCenterPlatform*>(Social::get_Active());
    auto* board = static_cast<Leaderboard*>(platform->CreateLeaderboard());
    board->set_id(ScriptRuntime::NewString("board"));
    // No user filter has been set yet, so the ids must arrive as null.
    platform->LoadScoresOfBoard(board, nullptr);
    ScriptRuntime::Array* ids = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "String"), 1);
    ScriptRuntime::ArraySetRef(ids, 0, ScriptRuntime::NewString("someone"));
    board->SetUserFilter(ids);
    platform->LoadScoresOfBoard(board, nullptr);
    // The range of 1 and 10 was never set by the test, so it is what a new leaderboard starts
    // with. The second entry ends in the length of the one-element filter.
    EXPECT_EQ(g_LeaderboardCalls, (std::vector<std::string>{"load board 1 10 null", "load board 1 10 1"}));
    // Not a leaderboard: the cast fails.
    EXPECT_EQ(RaisedBy([&] { platform->LoadScoresOfBoard(platform, nullptr); }).rfind("System.InvalidCastException", 0), 0u);
}

TEST_F(SmallTypeTest, RemoteSettingsCallItsHandlersInSubscriptionOrder)
{
    RemoteSettings::CallOnUpdate();
    EXPECT_TRUE(g_LeaderboardCalls.empty()) << "no subscribers, nothing";
    ScriptRuntime::Class* handler = EngineApiClass("VororEngine", "RemoteSettings/UpdatedEventHandler");
    ASSERT_NE(handler, nullptr);
    // Made before the other handler but added after it, so the log shows the order of adding and
    // not of creation.
    ScriptRuntime::DelegateObject* second = Handler(handler, NewListener(2), "Updated");
    RemoteSettings::add_Updated(Handler(handler, NewListener(1), "Updated"));
    RemoteSettings::add_Updated(second);
    RemoteSettings::CallOnUpdate();
    RemoteSettings::remove_Updated(second);
    RemoteSettings::CallOnUpdate();
    // The log runs across both raises: 1 and 2 from the first, then 1 alone once the second
    // handler is off.
    EXPECT_EQ(g_LeaderboardCalls, (std::vector<std::string>{"updated 1", "updated 2", "updated 1"}));
}

TEST_F(SmallTypeTest, SkeletonBonesIgnoreTransformModifiedAndResolutionsPrintTheirModes)
{
    SkeletonBone bone{};
    bone.set_transformModified(5);
    // The setter takes the 5 and keeps nothing, so the getter still gives 0.
    EXPECT_EQ(bone.get_transformModified(), 0);
    // Through the boxed value, as scripts reach it.
    ScriptRuntime::Class* boneClass = EngineClass("SkeletonBone");
    bone.name = ScriptRuntime::NewString("hips");
    // Boxing copies the struct, so from here on the local bone and the boxed one are separate
    // values.
    ScriptRuntime::Object* boxed = ScriptRuntime::Box(boneClass, &bone);
    const ScriptRuntime::Method* get = ScriptRuntime::FindMethod(boneClass, "get_transformModified", 0);
    // Unbox gives a pointer to the struct inside the box, which is the target a struct method
    // expects.
    ScriptRuntime::Object* read = ScriptRuntime::Invoke(get, ScriptRuntime::Unbox(boxed), nullptr, nullptr);
    EXPECT_EQ(*static_cast<int32_t*>(ScriptRuntime::Unbox(read)), 0);
    EXPECT_TRUE(ScriptRuntime::MethodHasAttribute(get, ScriptRuntime::FindCorlibClass("System", "ObsoleteAttribute")));
    // The handle keeps the box alive through the collection. Clearing the local name then leaves
    // the field in the box to keep the text alive; if the collector did not trace it, the string
    // read below could be gone.
    const uint32_t keep = ScriptRuntime::NewGCHandle(boxed, ScriptRuntime::kHandleStrong);
    bone.name = nullptr;
    EXPECT_TRUE(ScriptRuntime::CollectGarbage());
    EXPECT_EQ(ScriptRuntime::StringToUtf8(static_cast<SkeletonBone*>(ScriptRuntime::Unbox(boxed))->name), "hips") << "the bone's texts are traced";
    ScriptRuntime::FreeGCHandle(keep);

    const Resolution r{1920, 1080, 60};
    EXPECT_EQ(ScriptRuntime::StringToUtf8(r.ToString()), "1920 x 1080 @ 60Hz");
}

TEST_F(SmallTypeTest, TheMathEpsilonIsTheSmallestNormalFloat)
{
    EXPECT_EQ(Mathf::Epsilon, 1.17549435e-38f);
    // Run before the static fields are read, so that they hold the values its class constructor
    // gives them.
    ScriptRuntime::RunClassConstructor(EngineClass("FloatLimits"));
    EXPECT_EQ(FloatLimits::smallestNormal, 1.17549435e-38f);
    EXPECT_EQ(FloatLimits::smallestDenormal, 1.40129846e-45f);
    EXPECT_TRUE(FloatLimits::flushToZero);
    // With denormals flushed to zero the smallest denormal would count as 0, so the epsilon is the
    // smallest normal value, 1.17549435e-38, instead of 1.40129846e-45.
    EXPECT_EQ(Mathf::Epsilon, FloatLimits::flushToZero ? FloatLimits::smallestNormal : FloatLimits::smallestDenormal);
}

TEST_F(SmallTypeTest, VectorMembersAndTextAssetsOfTheSubsystem)
{
    ScriptRuntime::Class* vector2 = EngineClass("Vector2");
    Vector2 v{};
    float x = 3, y = -4;
    void* args[] = {&x, &y};
    // The constructor runs on the raw struct, with pointers to the two floats as arguments, the
    // way a script call reaches it.
    ScriptRuntime::Invoke(ScriptRuntime::FindMethod(vector2, ".ctor", 2), &v, args, nullptr);
    EXPECT_EQ(v.x, 3.0f);
    EXPECT_EQ(v.y, -4.0f);
    // Worked by component: 3 + 1 = 4 for the sum's x and -4 - 1 = -5 for the difference's y.
    const Vector2 sum = Vector2::op_Addition(v, Vector2{1, 1}), difference = Vector2::op_Subtraction(v, Vector2{1, 1});
    EXPECT_EQ(sum.x, 4.0f);
    EXPECT_EQ(difference.y, -5.0f);
    // A static getter, so the target is null; the vector it returns comes back boxed.
    ScriptRuntime::Object* zero = ScriptRuntime::Invoke(ScriptRuntime::FindMethod(vector2, "get_zero", 0), nullptr, nullptr, nullptr);
    EXPECT_EQ(static_cast<Vector2*>(ScriptRuntime::Unbox(zero))->x, 0.0f);
}

TEST_F(SmallTypeTest, TheObjectStackStartsEmptyWithRoomForSixteen)
{
    auto* stack = static_cast<ObjectStack*>(ScriptRuntime::NewObject(EngineClass("ObjectStack")));
    // NewObject only allocates. The constructor is found by name and run here, and the array of 16
    // exists only after it.
    ScriptRuntime::Invoke(ScriptRuntime::FindMethod(EngineClass("ObjectStack"), ".ctor", 0), stack, nullptr, nullptr);
    EXPECT_EQ(stack->get_Count(), 0);
    EXPECT_EQ(ScriptRuntime::GetArrayLength(stack->array), 16);
    // The type must also be usable where scripts expect the library's own Stack.
    EXPECT_TRUE(ScriptRuntime::IsInstance(stack, ScriptRuntime::FindCorlibClass("System.Collections", "Stack")));
    ScriptRuntime::Object* state = NewListener(1);
    stack->Push(state);
    // The popped object is the one pushed, compared by identity.
    EXPECT_EQ(stack->Pop(), state);
}

TEST_F(SmallTypeTest, DelegateHelpersMakeDelegatesAndGiveTheirMethodsBack)
{
    LeaderboardListener* listener = NewListener(9);
    // The helpers take reflection objects, a Type and a MethodInfo, in place of the runtime's
    // class and method pointers.
    ScriptRuntime::Object* type = ScriptRuntime::SystemTypeFromClass(ScriptRuntime::FindClass(m_Tests, "SmallTypeTests", "IntGetter"));
    ScriptRuntime::Object* tag = ScriptRuntime::MethodInfoFromMethod(ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(listener), "Tag", 0));
    ScriptRuntime::Object* answer = ScriptRuntime::MethodInfoFromMethod(ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(listener), "Answer", 0));
    // The method comes first and the type second here, while CreateStaticDelegate below takes the
    // type first. Both are plain object pointers, so the compiler does not catch a swap.
    ScriptRuntime::DelegateObject* bound = DelegateHelpers::CreateDelegate(tag, type, listener);
    // Tag reads the bound listener, made with 9. Answer needs no target and gives 42.
    EXPECT_EQ(ScriptRuntime::CallDelegate<int32_t>(bound), 9);
    EXPECT_EQ(ScriptRuntime::CallDelegate<int32_t>(DelegateHelpers::CreateStaticDelegate(type, answer)), 42);
    // Compared by identity: asking for the same method again must give the same MethodInfo object,
    // not merely an equal one.
    EXPECT_EQ(DelegateHelpers::GetMethodInfo(bound), tag);
    // The whole text is compared here, message included, unlike the prefix checks in the tests
    // above.
    EXPECT_EQ(RaisedBy([] { DelegateHelpers::GetMethodInfo(nullptr); }),
              "System.NullReferenceException: Object reference not set to an instance of an object.");
}
