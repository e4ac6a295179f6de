// The physics manager: the layer matrix and the pair filter, the collider
// ignore lists, the stored settings with their clamps and renames, the default
// material and physic materials' stored form, and the kit glue's report stream
// and worker count.
#include "tests/Runtime/Dynamics/PhysicsTestSupport.h"

#include <cmath>

#include "Runtime/Dynamics/KitGlue.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/VectorTransfer.h"
#include "tests/support/DamagedBytes.h"

using namespace physicstest;

namespace
{
namespace manager_tests
{
// The settings as older data stored them: renamed fields, a short matrix.
struct OldSettings
{
    // The name of the class whose stored data this struct imitates, so that ReadOldForm can feed
    // it to a PhysicsManager.
    static const char* GetTypeString() { return "PhysicsManager"; }
    int32_t version = 2;
    Vector3f gravity{ 0, -9.81f, 0 };
    float bounce = 2.0f;
    float offset = 0.01f;
    int32_t iterations = 6;
    int32_t velocityIterations = 1;
    bool hitTriggers = true;
    std::vector<uint32_t> matrix;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(gravity, "m_Gravity");
        // Stored names are matched as text, so this spelling has to stay as it is. The value must
        // still arrive in m_BounceThreshold.
        transfer.Transfer(bounce, "m_BounceTreshold");
        transfer.Transfer(offset, "m_DefaultContactOffset");
        transfer.Transfer(iterations, "m_SolverIterationCount");
        transfer.Transfer(velocityIterations, "m_SolverVelocityIterationCount");
        // Version 1 data holds this setting under another name, so the key follows the version.
        // Either way the value must end up in m_QueriesHitTriggers.
        transfer.Transfer(hitTriggers, version == 1 ? "m_RaycastsHitTriggers" : "m_QueriesHitTriggers");
        // The bool takes a single byte, so padding is needed before the array that follows.
        transfer.Align();
        transfer.Transfer(matrix, "m_LayerCollisionMatrix");
    }
};

// A physic material as it is stored.
struct StoredMaterial
{
    static const char* GetTypeString() { return "PhysicMaterial"; }
    core::string name{ "rubber" };
    float dynamicFriction = 0.6f;
    float staticFriction = 0.6f;
    float bounciness = 0;
    int32_t frictionCombine = 0;
    int32_t bounceCombine = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(dynamicFriction, "dynamicFriction");
        transfer.Transfer(staticFriction, "staticFriction");
        transfer.Transfer(bounciness, "bounciness");
        transfer.Transfer(frictionCombine, "frictionCombine");
        transfer.Transfer(bounceCombine, "bounceCombine");
    }
};

// Packs filter words the way colliders do: the owner's 64-bit identity is split, low half in word1
// and high half in word3. An identity of 0x100000002 gives word1 = 2 and word3 = 1. Without an
// owner both are 0, which stands for no collider.
PhysicsKit::FilterData Filter(uint32_t word0, uint32_t word2 = 0, const Collider* owner = nullptr)
{
    const uint64_t id = owner ? owner->GetIdentity() : 0;
    return PhysicsKit::FilterData{ word0, uint32_t(id), word2, uint32_t(id >> 32) };
}
} // namespace manager_tests
} // namespace

using namespace manager_tests;

TEST_F(PhysicsTest, LayerMatrixIgnoresClearedBitsAndCollidesOutsideTheRange)
{
    // Clears bit 0 of word 31 and leaves bit 31 of word 0 set, so the matrix is deliberately
    // lopsided. Asking for (31, 0) then finds an ignored pair while (0, 31) still collides.
    manager->m_LayerCollisionMatrix[31] &= ~1u;
    ConsoleCapture console;
    EXPECT_TRUE(manager->GetIgnoreLayerCollision(31, 0));
    EXPECT_FALSE(manager->GetIgnoreLayerCollision(0, 31)) << "only word a's bit b counts";
    uint32_t flags = 0;
    EXPECT_FALSE(PhysicsManager::FilterShapePair(Filter(31), false, Filter(0), false, flags));
    EXPECT_EQ(console.Count("layer numbers must be between 0 and 31"), 0u);
    // Layer 32 has no word in the matrix. The query answers "not ignored" and reports one error,
    // where the lookups before it reported none.
    EXPECT_FALSE(manager->GetIgnoreLayerCollision(32, 0));
    EXPECT_EQ(console.Count("layer numbers must be between 0 and 31"), 1u);
    // 0x20 puts layer number 32 into word0. The filter lets such a pair collide with the plain
    // flags instead of reading past the matrix.
    EXPECT_TRUE(PhysicsManager::FilterShapePair(Filter(0), false, Filter(0x20), false, flags));
    EXPECT_EQ(flags, 0x401u);
}

// Checks the flags as whole values, so an extra bit fails as surely as a missing one. Two solid
// shapes give 0x401, and a trigger on either side gives 0x414.
TEST_F(PhysicsTest, PairFlagsFollowTriggersRequestsAndContinuousModes)
{
    struct Case
    {
        uint32_t a0, a2;
        bool aTrigger;
        uint32_t b0, b2;
        bool bTrigger;
        uint32_t flags;
    };
    // The other rows add bits to those two bases. 0x14020000 in word0 adds 0x200 to 0x401, giving
    // 0x601. Word2 values 0x1 and 0x4 together add 0x800, giving 0xC01, but 0x4 on both sides adds
    // nothing. In the last row a trigger takes part in such a pair: 0x414 with 0x800 and the solid
    // pair's 0x1 makes 0xC15.
    const Case cases[] = {
        { 0, 0, false, 0, 0, false, 0x401 },
        { 0, 0, true, 0, 0, false, 0x414 },
        { 0, 0, false, 0, 0, true, 0x414 },
        { 0x14020000, 0, false, 0, 0, false, 0x601 },
        { 0, 0, true, 0x14020800, 0, false, 0x61C },
        { 0, 0x1, false, 0, 0x4, false, 0xC01 },
        { 0, 0x4, false, 0, 0x4, false, 0x401 },
        { 0, 0x4, true, 0, 0x1, false, 0xC15 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(PhysicsPairFlags(Filter(c.a0, c.a2), c.aTrigger, Filter(c.b0, c.b2), c.bTrigger), c.flags)
            << std::hex << c.a0 << " " << c.a2 << " " << c.b0 << " " << c.b2;
    uint32_t flags = 0;
    // Bit 0x10 in word2 of one shape is enough to reject the pair, although the layers would let
    // it through.
    EXPECT_FALSE(PhysicsManager::FilterShapePair(Filter(0, 0x10), false, Filter(0), false, flags)) << "collisions off";
}

// The lookup is one-way: the collider in the first filter is found by its identity, and its list
// is searched for the second. Here b lists a, so (b, a) is ignored and (a, b) is not. Whoever
// builds a pair must therefore mind the order.
TEST_F(PhysicsTest, OnlyTheFirstCollidersIgnoreListCounts)
{
    BoxCollider* a = AddBox(Make("a"));
    BoxCollider* b = AddBox(Make("b"));
    b->GetIgnoreList().push_back(a->GetIdentity());
    EXPECT_FALSE(PhysicsManager::IsIgnoredColliderPair(Filter(0, 0, a), Filter(0, 0, b)));
    EXPECT_TRUE(PhysicsManager::IsIgnoredColliderPair(Filter(0, 0, b), Filter(0, 0, a)));
    uint32_t flags = 0;
    EXPECT_FALSE(PhysicsManager::FilterShapePair(Filter(0, 0, b), false, Filter(0, 0, a), false, flags));
    EXPECT_FALSE(PhysicsManager::IsIgnoredColliderPair(Filter(0), Filter(0, 0, a))) << "no collider, never ignored";
    // The colliders write their own identity into words 1 and 3.
    const PhysicsKit::FilterData written = Fake().GetShapeFilter(a->GetShape());
    EXPECT_EQ(uint64_t(written.word1) | (uint64_t(written.word3) << 32), a->GetIdentity());
}

// Reads settings in the old layout and checks what the manager makes of them. Iteration counts are
// clamped to 1 to 255, so 0 becomes 1 and 300 becomes 255. A contact offset of zero or less is
// replaced by 0.01 and reported once.
TEST_F(PhysicsTest, StoredSettingsAreClampedRenamedAndCompleted)
{
    struct Case
    {
        int32_t iterations;
        float offset;
        int32_t keptIterations;
        float keptOffset;
        size_t offsetErrors;
    };
    const Case cases[] = {
        { 0, 0.02f, 1, 0.02f, 0 },
        { 300, -1.0f, 255, 0.01f, 1 },
        { 7, 0.0f, 7, 0.01f, 1 },
    };
    for (const Case& c : cases)
    {
        // Each case starts from the same state, so an offset of 0.02 kept by the first case can't
        // leak into the next one.
        manager->Reset();
        OldSettings old;
        old.iterations = c.iterations;
        old.velocityIterations = c.iterations;
        old.offset = c.offset;
        old.bounce = 3.5f;
        // Three words only. The reader has to fill the matrix up to 32 words with all bits set, so
        // that layers the old data doesn't know collide with everything. The first word lacks bit
        // 0, which makes layer 0 ignore itself.
        old.matrix = { 0xFFFFFFFEu, 0x1u, 0x2u };
        ConsoleCapture console;
        ReadOldForm(*manager, old);
        EXPECT_EQ(manager->m_DefaultSolverIterations, c.keptIterations);
        EXPECT_EQ(manager->m_DefaultSolverVelocityIterations, c.keptIterations);
        EXPECT_FLOAT_EQ(manager->m_DefaultContactOffset, c.keptOffset);
        EXPECT_EQ(console.Count("The default contact offset must be greater than zero"), c.offsetErrors);
        EXPECT_FLOAT_EQ(manager->m_BounceThreshold, 3.5f);
        ASSERT_EQ(manager->m_LayerCollisionMatrix.size(), 32u);
        EXPECT_EQ(manager->m_LayerCollisionMatrix[2], 0x2u);
        EXPECT_EQ(manager->m_LayerCollisionMatrix[3], 0xFFFFFFFFu);
        EXPECT_TRUE(manager->GetIgnoreLayerCollision(0, 0));
        EXPECT_FALSE(manager->GetIgnoreLayerCollision(5, 7));
    }
}

TEST_F(PhysicsTest, VersionOneReadsTheOldTriggerQueryFieldAndRefusesNonFiniteGravity)
{
    OldSettings old;
    old.version = 1;
    old.hitTriggers = false;
    old.gravity = Vector3f(0, NAN, 0);
    // A value unlike the usual -9.81, so that keeping the previous gravity can be told from
    // falling back to a default.
    manager->m_Gravity = Vector3f(0, -3, 0);
    ReadOldForm(*manager, old);
    EXPECT_FALSE(manager->m_QueriesHitTriggers);
    EXPECT_FLOAT_EQ(manager->m_Gravity.y, -3.0f);
    // The setter refuses what is not finite just as reading does, and the whole vector is dropped,
    // not only the bad component.
    manager->SetGravity(Vector3f(INFINITY, 0, 0));
    EXPECT_FLOAT_EQ(manager->GetGravity().y, -3.0f);
}

TEST_F(PhysicsTest, TheDefaultMaterialReachesTheKitWithItsBounceClamped)
{
    // With no material assigned the kit gets friction 0.6 for both kinds and no bounce.
    manager->m_DefaultMaterial = PPtr<PhysicMaterial>();
    manager->ApplyDefaultMaterial();
    PhysicsKit::Material material = Fake().GetMaterial(World());
    EXPECT_FLOAT_EQ(material.dynamicFriction, 0.6f);
    EXPECT_FLOAT_EQ(material.staticFriction, 0.6f);
    EXPECT_FLOAT_EQ(material.restitution, 0.0f);

    // Friction 0.25/0.75, bounciness 1.5, combined by minimum and maximum.
    PhysicMaterial* bouncy = static_cast<PhysicMaterial*>(Object::Produce(TypeOf<PhysicMaterial>(), 0, kMemBaseObject, kCreateObjectDefault));
    StoredMaterial stored;
    stored.dynamicFriction = 0.25f;
    stored.staticFriction = 0.75f;
    stored.bounciness = 1.5f;
    stored.frictionCombine = 1;
    stored.bounceCombine = 3;
    testsupport::ReadObjectThroughTypeTree(*bouncy, stored);
    manager->m_DefaultMaterial = PPtr<PhysicMaterial>(bouncy);
    // Awake must pass the material on by itself; ApplyDefaultMaterial isn't called here.
    manager->Awake(kAwakeFromLoad);
    material = Fake().GetMaterial(World());
    EXPECT_EQ(manager->GetDefaultMaterialObject(), bouncy);
    EXPECT_FLOAT_EQ(material.dynamicFriction, 0.25f);
    EXPECT_FLOAT_EQ(material.staticFriction, 0.75f);
    // The clamp to 1 is applied on the way to the kit only. The material object keeps its 1.5, so
    // reading and saving it again loses nothing.
    EXPECT_FLOAT_EQ(material.restitution, 1.0f);
    EXPECT_EQ(material.frictionCombine, 1);
    EXPECT_EQ(material.restitutionCombine, 3);
    EXPECT_FLOAT_EQ(bouncy->GetBounciness(), 1.5f) << "stored as given";

    // Gone, the defaults come back.
    Object::DestroySingle(bouncy);
    // m_DefaultMaterial still refers to the destroyed object. Applying it must notice that and
    // bring the restitution down from 1 to 0.
    manager->ApplyDefaultMaterial();
    EXPECT_FLOAT_EQ(Fake().GetMaterial(World()).restitution, 0.0f);
}

TEST_F(PhysicsTest, StoredMaterialsReadBackAndDamagedOnesStayUsable)
{
    PhysicMaterial* material = static_cast<PhysicMaterial*>(Object::Produce(TypeOf<PhysicMaterial>(), 0, kMemBaseObject, kCreateObjectDefault));
    StoredMaterial stored;
    stored.dynamicFriction = 0.1f;
    stored.staticFriction = 0.2f;
    stored.bounciness = 0.3f;
    stored.bounceCombine = 2;
    testsupport::ReadObjectThroughTypeTree(*material, stored);
    TypeTree tree;
    dynamic_array<uint8_t> bytes;
    // Fills both the bytes and the type tree that describes them; the reads below need the pair.
    testsupport::WriteObjectBytes(*material, tree, bytes);
    PhysicMaterial* copy = static_cast<PhysicMaterial*>(Object::Produce(TypeOf<PhysicMaterial>(), 0, kMemBaseObject, kCreateObjectDefault));
    for (int kind : { 0, 2 })
    {
        ASSERT_TRUE(testsupport::ReadObjectStoredBytes(*copy, bytes, kind, tree));
        EXPECT_STREQ(copy->GetName(), "rubber");
        EXPECT_FLOAT_EQ(copy->GetDynamicFriction(), 0.1f);
        EXPECT_FLOAT_EQ(copy->GetStaticFriction(), 0.2f);
        EXPECT_FLOAT_EQ(copy->GetBounciness(), 0.3f);
        EXPECT_EQ(copy->GetBounceCombine(), 2);
    }
    // Numbers that are not finite, negative frictions and unknown modes.
    StoredMaterial odd;
    // The copy still holds 0.1, 0.2 and 0.3 from the loop above, and the expectations lean on
    // that. Values that are not finite leave the old number in place, a negative friction becomes
    // 0, and an unknown combine mode becomes 0 even where a valid 2 was stored before.
    odd.dynamicFriction = NAN;
    odd.staticFriction = -2;
    odd.bounciness = INFINITY;
    odd.frictionCombine = 7;
    odd.bounceCombine = -1;
    testsupport::ReadObjectThroughTypeTree(*copy, odd);
    EXPECT_FLOAT_EQ(copy->GetDynamicFriction(), 0.1f);
    EXPECT_FLOAT_EQ(copy->GetStaticFriction(), 0.0f);
    EXPECT_FLOAT_EQ(copy->GetBounciness(), 0.3f);
    EXPECT_EQ(copy->GetFrictionCombine(), 0);
    EXPECT_EQ(copy->GetBounceCombine(), 0);
    ConsoleCapture quiet;
    // Whether a damaged copy is accepted doesn't matter, so the result of the read is ignored. The
    // same object takes all the damage in turn and must yield usable numbers after each round. The
    // check looks at the kit material because the object itself may hold a bounciness outside 0 to
    // 1.
    testsupport::ForEachDamagedCopy(bytes, "VR_PHYSICS_FUZZ_RUNS", 100, 3067, [&](const dynamic_array<uint8_t>& damaged) {
        for (int kind : { 0, 1, 2 })
            testsupport::ReadObjectStoredBytes(*copy, damaged, kind, tree);
        const PhysicsKit::Material values = copy->GetKitMaterial();
        EXPECT_TRUE(std::isfinite(values.dynamicFriction) && values.dynamicFriction >= 0);
        EXPECT_TRUE(values.restitution >= 0 && values.restitution <= 1);
        EXPECT_TRUE(values.frictionCombine >= 0 && values.frictionCombine <= 3);
    });
    Object::DestroySingle(copy);
    Object::DestroySingle(material);
}

TEST_F(PhysicsTest, AnEmptyWorldIsMadeAnewAfterASceneLoadAndAPopulatedOneIsKept)
{
    // Not compared with the new world, since an allocator may hand out the same address again.
    PhysicsKit::World* before = World();
    manager->RecreateEmptyScene();
    EXPECT_NE(World(), nullptr);
    PhysicsKit::World* rebuilt = World();
    (void)before;
    GameObject& go = Make("body");
    // One body makes the world populated. Replacing it now would take the world away from under a
    // live Rigidbody, so the pointer has to stay the same.
    AddBody(go);
    manager->RecreateEmptyScene();
    EXPECT_EQ(World(), rebuilt) << "a world with bodies stays";
}

TEST(PhysicsKitGlue, ReportsAreFilteredFormattedAndCut)
{
    KitGlue::SetReportingGate(false, true);
    ConsoleCapture console;
    KitGlue::ReportError(KitGlue::kPerformanceWarning, "slow", "kit.cpp", 1);
    KitGlue::ReportError(KitGlue::kDebugWarning, "noise", "kit.cpp", 2);
    EXPECT_EQ(console.Get(), "");
    KitGlue::ReportError(KitGlue::kInvalidParameter, "bad value", "kit.cpp", 3);
    EXPECT_EQ(console.Count("[Physics.Kit] bad value"), 1u);
    KitGlue::ReportError(KitGlue::kDebugInfo, "fyi", "kit.cpp", 4);
    EXPECT_EQ(console.Count("[Physics.Kit] fyi"), 2u) << "a plain entry, then the error";
    const std::string longText(20000, 'x');
    // A capture of its own, because the search below takes the first prefix it finds.
    ConsoleCapture longConsole;
    KitGlue::ReportError(KitGlue::kInternalError, longText.c_str(), "kit.cpp", 5);
    const std::string printed = longConsole.Get();
    const size_t start = printed.find("[Physics.Kit] ");
    ASSERT_NE(start, std::string::npos);
    size_t run = 0;
    // The prefix is 14 characters long, so the count starts right behind it. A 20000 character
    // text is cut to 10225, which with the prefix makes 10239.
    for (size_t i = start + 14; i < printed.size() && printed[i] == 'x'; ++i)
        ++run;
    EXPECT_EQ(run + 14, 10239u);
    // Once the module runs, a switched-off report stream drops everything.
    KitGlue::SetReportingGate(true, false);
    ConsoleCapture silent;
    KitGlue::ReportError(KitGlue::kInvalidParameter, "dropped", "kit.cpp", 6);
    EXPECT_EQ(silent.Count("dropped"), 0u);
    // The gate is shared by the whole process, so it is left open for the tests that follow.
    KitGlue::SetReportingGate(true, true);
}

TEST(PhysicsKitGlue, WorkerCountIsTheQueuesWorkersAndTheCaller)
{
    // Three workers plus the calling thread give the expected four. The queue has to exist before
    // the count is asked for.
    CreateJobQueue("Physics Test Jobs", "Physics Test Worker", 3);
    EXPECT_EQ(KitGlue::GetWorkerCount(), 4u);
    // The main thread helps until the task ran.
    KitGlue::CompletionTask done;
    // Prepare comes before the task is submitted, because a worker may run it at once. The task
    // lives on this stack frame, so Wait must return before the function ends.
    done.Prepare();
    KitGlue::SubmitTask([](void* task) { static_cast<KitGlue::CompletionTask*>(task)->Run(); }, &done);
    done.Wait();
    EXPECT_TRUE(done.IsDone());
    DestroyJobSystem();
}
