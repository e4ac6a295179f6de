// The particle system component: its checks and older stored settings, the
// frame update on the job system (repeatable with a fixed seed, one job per
// system), sub-steps, emission over distance, the life cycle of a
// non-looping system, the lights callback and the module's interface.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/GameCode/PlayerLoop.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Particles/ParticleStorage.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModuleSet.h"
#include "Runtime/Particles/ParticlesModule.h"
#include "Runtime/Shaders/TreeWind.h"
#include "tests/Runtime/BaseClasses/ObjectModelStartup.h"
#include "tests/Runtime/Jobs/JobTestSupport.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/StoredForm.h"
#include "tests/Runtime/Particles/ParticleSystemFixture.h"

namespace
{
// The wrapper gives the settings a record of their own. It returns the same type name as the older
// records below, so reading one of those into it runs as an upgrade of the same type.
struct SettingsRecord
{
    ParticleSystemMainSettings settings;
    static const char* GetTypeString() { return "ParticleSystem"; }
    template<class T>
    void Transfer(T& t)
    {
        // Version 5 is the current layout here. A record read with a lower number goes through the
        // conversions that the settings hold for it.
        t.SetVersion(5);
        settings.Transfer(t);
    }
};

// Checks that out-of-range settings are corrected and not rejected, and that prewarm gives way to
// looping but wins over the start delay.
TEST(ParticleSystemMainSettings, ChecksClampOutOfRangeValues)
{
    struct Case
    {
        float length, speed;
        float expectLength, expectSpeed;
    };
    // The first case lies below both ranges and the second above them: a length of 0 becomes 0.1
    // and 200000 becomes 100000, while a speed of -1 becomes 0 and 250 becomes 100. The third must
    // come through unchanged.
    for (const Case& c : { Case{ 0, -1, 0.1f, 0 }, Case{ 200000, 250, 100000, 100 }, Case{ 3, 2, 3, 2 } })
    {
        ParticleSystemMainSettings s;
        s.lengthInSec = c.length;
        s.simulationSpeed = c.speed;
        s.CheckConsistency();
        EXPECT_EQ(s.lengthInSec, c.expectLength);
        EXPECT_EQ(s.simulationSpeed, c.expectSpeed);
    }
    ParticleSystemMainSettings s;
    s.looping = false;
    s.prewarm = true;
    s.CheckConsistency();
    EXPECT_FALSE(s.prewarm) << "only a looping system prewarms";
    s.looping = s.prewarm = true;
    // A prewarmed system has to look as if it had been running already, so a start delay of 2
    // cannot stand beside prewarm and is set to 0.
    s.startDelay.Reset(kMinMaxCurveScalar, 2.0f);
    s.CheckConsistency();
    EXPECT_EQ(s.startDelay.scalar, 0.0f);
}

// Version 3 kept only the seed; version 4 kept the space as "local".
struct SeedV3
{
    int32_t seed;
    static const char* GetTypeString() { return "ParticleSystem"; }
    template<class T>
    void Transfer(T& t)
    {
        t.SetVersion(3);
        t.Transfer(seed, "randomSeed");
    }
};
struct SpaceV4
{
    bool moveWithTransform;
    static const char* GetTypeString() { return "ParticleSystem"; }
    template<class T>
    void Transfer(T& t)
    {
        t.SetVersion(4);
        t.Transfer(moveWithTransform, "moveWithTransform");
    }
};

// This record carries the current version number, so nothing but the field's old name can tell the
// reader that a conversion is needed.
struct SpeedV5
{
    float speed = 3.0f;
    static const char* GetTypeString() { return "ParticleSystem"; }
    template<class T>
    void Transfer(T& t)
    {
        t.SetVersion(5);
        t.Transfer(speed, "speed");
    }
};

// Writes records in older layouts, reads each into the current settings and checks the converted
// values, then does the same with a record in the current layout.
TEST(ParticleSystemMainSettings, OlderRecordsConvert)
{
    for (int32_t seed : { 0, 1234 })
    {
        SeedV3 old{ seed };
        SettingsRecord read;
        // The flag starts as the opposite of the expected result, so the read itself has to set
        // it. For seed 0 it starts false and must become true; for 1234 it starts true and must
        // become false.
        read.settings.autoRandomSeed = seed != 0;
        testsupport::ReadThroughTypeTreeInPlace(read, old);
        EXPECT_EQ(read.settings.autoRandomSeed, seed == 0) << seed;
        EXPECT_EQ(read.settings.randomSeed, seed);
    }
    for (bool local : { true, false })
    {
        SpaceV4 old{ local };
        SettingsRecord read;
        // The custom space is neither of the two possible results, so a read that left the field
        // alone would fail for both values of the flag.
        read.settings.moveWithTransform = kSimulationSpaceCustom;
        testsupport::ReadThroughTypeTreeInPlace(read, old);
        EXPECT_EQ(read.settings.moveWithTransform, local ? kSimulationSpaceLocal : kSimulationSpaceWorld);
    }
    // Older data named the simulation speed "speed".
    StartEngine();
    SpeedV5 speed;
    SettingsRecord renamed;
    testsupport::ReadThroughTypeTreeInPlace(renamed, speed);
    EXPECT_EQ(renamed.settings.simulationSpeed, 3.0f);

    // A record in the current layout must keep its values. A conversion that ran on it by mistake
    // could change the seed, the length or the scaling mode.
    SettingsRecord current, copy;
    current.settings.lengthInSec = 7;
    current.settings.randomSeed = 99;
    current.settings.scalingMode = 0;
    testsupport::ReadThroughTypeTreeInPlace(copy, current);
    EXPECT_EQ(copy.settings.lengthInSec, 7.0f);
    EXPECT_EQ(copy.settings.randomSeed, 99);
    EXPECT_EQ(copy.settings.scalingMode, 0);
}

// Every byte of the values both runs wrote.
std::vector<uint8_t> Snapshot(ParticleSystem& system)
{
    ParticleStorage& p = system.GetParticles();
    // Only the live particles are copied. The arrays may hold more than that, and whatever lies
    // past the count could differ between two otherwise equal runs.
    const size_t n = p.GetParticleCount();
    std::vector<uint8_t> out;
    auto add = [&](const void* data, size_t bytes) {
        const uint8_t* b = static_cast<const uint8_t*>(data);
        out.insert(out.end(), b, b + bytes);
    };
    for (int a = 0; a < 3; ++a)
    {
        add(p.position[a].data(), n * 4);
        add(p.velocity[a].data(), n * 4);
    }
    // Each value copied here takes four bytes, hence n * 4 throughout. For size only the first
    // axis is taken and for rotation only the third. A stream added to the comparison must also be
    // four bytes wide or bring its own factor.
    add(p.size[0].data(), n * 4);
    add(p.rotation[2].data(), n * 4);
    add(p.color.data(), n * 4);
    add(p.randomSeed.data(), n * 4);
    add(p.agePercent.data(), n * 4);
    add(p.invStartLifetime.data(), n * 4);
    return out;
}

// Gives the start values a random range each, so that a snapshot depends on the order and number
// of random draws. With constants, two runs would agree even if the seed were ignored.
void Randomize(ParticleSystem& system)
{
    InitialModule& initial = system.GetModules().initial;
    // Reset sets the mode and the upper value; the lower one is written afterwards. Lifetimes thus
    // fall between 0.5 and 2 seconds, and some particles die while others are still being born.
    initial.startLifetime.Reset(kMinMaxCurveRandomBetweenScalars, 2.0f);
    initial.startLifetime.minScalar = 0.5f;
    initial.startSpeed.Reset(kMinMaxCurveRandomBetweenScalars, 4.0f);
    initial.startSpeed.minScalar = 1.0f;
    initial.startSize.Reset(kMinMaxCurveRandomBetweenScalars, 2.0f);
    initial.startRotation.Reset(kMinMaxCurveRandomBetweenScalars, 3.0f);
    initial.startColor.Reset(kMinMaxGradientRandomBetweenColors);
    initial.startColor.minColor = ColorRGBAf(1, 0, 0, 1);
    EmissionModule& emission = system.GetModules().emission;
    emission.rateOverTime.Reset(kMinMaxCurveScalar, 40.0f);
    emission.SetBurstCount(1);
    // The burst comes at 0.5 s with a count between 5 and 25, so the number of particles is itself
    // a random draw and not just their values.
    emission.m_Bursts[0] = ParticleSystemEmissionBurst{ 0.5f, 5, 25, 0, 0.7f };
}

// Plays the same system twice from empty and compares the two final states byte for byte. There is
// no tolerance, so a change in the order of random draws between the runs shows up here.
TEST_F(ParticleSystemTest, AFixedSeedRepeatsEveryParticle)
{
    ParticleSystem& system = NewSystem();
    Randomize(system);
    std::vector<uint8_t> runs[2];
    for (std::vector<uint8_t>& run : runs)
    {
        // Stop with true also removes the particles. Without it the second run would begin with
        // those left over from the first and could not match.
        system.Stop(true);
        system.Play();
        // 45 frames of 1/30 s make 1.5 s, which goes well past the burst at 0.5 s and past the
        // shortest lifetime.
        for (int f = 0; f < 45; ++f)
            Frame(1.0f / 30.0f);
        run = Snapshot(system);
    }
    // Two empty snapshots would also be equal, so the count makes sure there is something to
    // compare.
    EXPECT_GT(system.GetParticleCount(), 40u);
    EXPECT_EQ(runs[0], runs[1]);
}

// One job per system on four workers: systems of equal seeds stay equal.
TEST_F(ParticleSystemTest, SixtyFourSystemsOnFourWorkers)
{
    // The test is about jobs running side by side; with fewer workers it could pass without
    // showing that.
    ASSERT_EQ(GetJobQueueWorkerThreadCount(), 4u);
    std::vector<ParticleSystem*> systems;
    for (int i = 0; i < 64; ++i)
    {
        // Seeds run from 100 to 131 and then repeat, so systems i and i + 32 are twins: numbers 1
        // and 33 both get 101. The twins are started far apart in the list, which makes it
        // unlikely that the same worker takes them in the same order.
        ParticleSystem& system = NewSystem(uint32_t(100 + i % 32));
        Randomize(system);
        system.Play();
        systems.push_back(&system);
    }
    for (int f = 0; f < 30; ++f)
        Frame(1.0f / 60.0f);
    for (int i = 0; i < 32; ++i)
    {
        EXPECT_GT(systems[i]->GetParticleCount(), 10u);
        EXPECT_EQ(Snapshot(*systems[i]), Snapshot(*systems[i + 32])) << i;
    }
    // Different seeds must give different particles. If the seed had no effect, every comparison
    // of twins above would pass for the wrong reason.
    EXPECT_NE(Snapshot(*systems[0]), Snapshot(*systems[1]));
}

// A burst at 0 gives one particle of speed 0; gravity shows how many steps ran after it.
struct StepCase
{
    float dt, speed;
    // Counts the steps that move the particle after the one it is born in. A value of -1 marks a
    // case in which no particle may appear at all.
    int stepsAfterBirth;
    float stepSize;
    float cycleTime;
};

// Derives the number and size of the sub-steps from how far one particle has fallen after a single
// frame.
TEST_F(ParticleSystemTest, SubSteps)
{
    const StepCase cases[] = {
        { 0.1f, 1.0f, 3, 0.025f, 0.1f },  // 0.1 / ceil(0.1 / 0.03): four steps, the burst in the first
        { 0.02f, 1.0f, 0, 0.02f, 0.02f }, // one step
        { 0.1f, 0.0f, -1, 0.0f, 0.0f },   // stopped before emission and ageing
        { 0.0f, 1.0f, -1, 0.0f, 0.0f },   // a paused game updates nothing
    };
    for (const StepCase& c : cases)
    {
        // Each case gets a new system, since a cycle time or a particle from the case before would
        // spoil the sums. The earlier systems stay alive until TearDown, but only the new one is
        // checked.
        ParticleSystem& system = NewSystem();
        ParticleSystemModuleSet& m = system.GetModules();
        m.emission.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
        m.emission.SetBurstCount(1);
        m.emission.m_Bursts[0] = ParticleSystemEmissionBurst{ 0.0f, 1, 1, 1, 0.01f };
        // With no start speed and no other emission, gravity alone moves the single particle, and
        // its height tells the number of steps.
        m.initial.startSpeed.Reset(kMinMaxCurveScalar, 0.0f);
        m.initial.gravityModifier.Reset(kMinMaxCurveScalar, 1.0f);
        system.GetMainSettings().simulationSpeed = c.speed;
        system.Play();
        // Remembered before the frame so that the paused case can show that the shared frame delta
        // was left untouched and not overwritten with 0.
        const float delta = GetActiveParticleSystems()->frameDelta;
        Frame(c.dt);
        EXPECT_FLOAT_EQ(system.GetRunState().cycleTime, c.cycleTime) << c.dt << " " << c.speed;
        if (c.stepsAfterBirth < 0)
        {
            EXPECT_EQ(system.GetParticleCount(), 0u);
            if (c.dt == 0.0f)
            {
                EXPECT_EQ(GetActiveParticleSystems()->frameDelta, delta);
            }
            continue;
        }
        ASSERT_EQ(system.GetParticleCount(), 1u);
        const int n = c.stepsAfterBirth;
        // Each step adds gravity to the speed and then moves by the new speed, so the drops grow
        // as 1 + 2 + 3 + ..., or n(n + 1) / 2. For the first case n is 3 and the step 0.025: 9.81
        // * 0.000625 * 6 gives a height of about -0.0368. A particle born in the last step has n =
        // 0 and stays at 0.
        EXPECT_NEAR(system.GetParticles().position[1][0], -9.81f * c.stepSize * c.stepSize * float(n * (n + 1) / 2), 1e-6f);
    }
}

// Moves the emitter at 10 units per second for 3 seconds, which is 30 units at one particle per
// unit. The result must be about 30 whether the path is cut into 90 pieces or 180.
TEST_F(ParticleSystemTest, EmissionOverDistanceDoesNotDependOnTheFrameRate)
{
    for (int fps : { 30, 60 })
    {
        ParticleSystem& system = NewSystem();
        system.GetMainSettings().moveWithTransform = kSimulationSpaceWorld;
        system.GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
        system.GetModules().emission.rateOverDistance.Reset(kMinMaxCurveScalar, 1.0f);
        // A lifetime of 10 s outlasts the 3 s of the run, so no particle dies and the final count
        // equals the number emitted.
        system.GetModules().initial.startLifetime.Reset(kMinMaxCurveScalar, 10.0f);
        Transform& transform = system.GetGameObject().GetTransform();
        system.Play();
        const float dt = 1.0f / float(fps);
        for (int f = 1; f <= 3 * fps; ++f)
        {
            // The position is worked out from the frame number and not added up, so rounding does
            // not grow with the number of frames. Counting from 1 makes the first frame already
            // cover a distance.
            transform.SetPosition(Vector3f(10.0f * dt * float(f), 0, 0));
            Frame(dt);
        }
        EXPECT_NEAR(double(system.GetParticleCount()), 30.0, 1.0) << fps;
    }
}

// Follows a system through its two endings: first emission stops at the end of its length, then
// the last particles die and only after that does it leave the update list.
TEST_F(ParticleSystemTest, ANonLoopingSystemPlaysOutAndLeavesTheList)
{
    ParticleSystem& system = NewSystem();
    system.GetMainSettings().looping = false;
    system.GetMainSettings().lengthInSec = 2.0f;
    system.GetModules().initial.startLifetime.Reset(kMinMaxCurveScalar, 1.0f);
    system.Play();
    size_t peak = 0;
    int emitting = 0;
    // The limit of 100 frames ends the loop if emission never stops; the checks below then fail
    // instead of the test hanging.
    while (!system.GetRunState().stoppedEmitting && emitting < 100)
    {
        peak = std::max(peak, system.GetParticleCount());
        Frame(0.05f);
        ++emitting;
    }
    // At 0.05 s a frame, 2 s take 40 frames. The tolerance of 0.06 lets the end fall one frame
    // early or late.
    EXPECT_NEAR(emitting * 0.05, 2.0, 0.06) << "emission ends at 2 s";
    EXPECT_GE(peak, 9u);
    // The system has to stay listed here although it emits no more, because the particles it still
    // has must be moved and aged.
    EXPECT_GT(system.GetParticleCount(), 0u);
    EXPECT_TRUE(system.IsListed());
    int frames = 0;
    while (system.GetParticleCount() > 0 && frames < 100)
    {
        EXPECT_TRUE(system.IsListed());
        Frame(0.05f);
        ++frames;
    }
    // A lifetime of 1 s takes 20 frames; two more are allowed for the frame of the last birth and
    // the one that notices the death.
    EXPECT_LE(frames, 22) << "the last particle dies about a lifetime after the end";
    EXPECT_FALSE(system.IsListed()) << "the finish that sees no particle retires it";
    EXPECT_FALSE(system.IsPlaying());
    // Empty bounds are stored with the minimum above the maximum, so the usual order must not
    // hold. Bounds left from the last live particle would fail this.
    EXPECT_FALSE(system.GetRunState().bounds.m_Min.x <= system.GetRunState().bounds.m_Max.x) << "no particle, empty bounds";
}

// Only a system whose motion has a closed form may sleep while unseen.
TEST_F(ParticleSystemTest, WhatKeepsASystemOffTheProceduralPath)
{
    struct Case
    {
        const char* what;
        // A plain function pointer is enough because none of the lambdas in the table captures
        // anything.
        void (*change)(ParticleSystem&);
        bool procedural;
    };
    // Most entries change one setting of an otherwise plain system, so a failure points to that
    // setting. For collision, noise, trails and sub-emitters, turning on the module is enough; no
    // sub-emitter has to be added.
    const Case cases[] = {
        { "a plain local system", [](ParticleSystem&) {}, true },
        { "world space", [](ParticleSystem& s) { s.GetMainSettings().moveWithTransform = kSimulationSpaceWorld; }, false },
        { "emission over distance", [](ParticleSystem& s) { s.GetModules().emission.rateOverDistance.Reset(kMinMaxCurveScalar, 1.0f); }, false },
        { "noise", [](ParticleSystem& s) { s.GetModules().noise.enabled = true; }, false },
        { "collision", [](ParticleSystem& s) { s.GetModules().collision.enabled = true; }, false },
        { "sub-emitters", [](ParticleSystem& s) { s.GetModules().sub.enabled = true; }, false },
        { "trails", [](ParticleSystem& s) { s.GetModules().trail.enabled = true; }, false },
        { "gravity between two constants", [](ParticleSystem& s) { s.GetModules().initial.gravityModifier.Reset(kMinMaxCurveRandomBetweenScalars, 1.0f); }, false },
        { "a gravity constant", [](ParticleSystem& s) { s.GetModules().initial.gravityModifier.Reset(kMinMaxCurveScalar, 3.0f); }, true },
        { "an animated shape radius", [](ParticleSystem& s) { s.GetModules().shape.enabled = true; s.GetModules().shape.radius.mode = 1; }, false },
        { "a force drawn every frame", [](ParticleSystem& s) { s.GetModules().force.enabled = true; s.GetModules().force.randomizePerFrame = true; }, false },
        { "a constant force", [](ParticleSystem& s) { s.GetModules().force.enabled = true; }, true },
        { "velocity constants", [](ParticleSystem& s) { s.GetModules().velocity.enabled = true; }, true },
    };
    for (const Case& c : cases)
    {
        ParticleSystem& system = NewSystem();
        c.change(system);
        EXPECT_EQ(system.CanRunProcedurally(), c.procedural) << c.what;
        // Play must store the same answer in the run state that the direct question gave, so both
        // are compared.
        system.Play();
        EXPECT_EQ(system.GetRunState().proceduralPossible, c.procedural) << c.what;
    }
}

// A system that culling stops seeing leaves the update list and is not
// simulated; seen again, it is caught up at once to where a twin that was
// always seen stands, and is updated again. A system that can only be
// simulated step by step keeps being updated while unseen.
TEST_F(ParticleSystemTest, AnUnseenSystemSleepsAndCatchesUpWhenSeen)
{
    // The three systems share seed, rate and lifetime and differ only in their space. As particles
    // live 5 s and the test runs for 0.9 s, none dies and the counts can be compared directly.
    auto make = [this](bool world) -> ParticleSystem& {
        ParticleSystem& system = NewSystem(77);
        system.GetMainSettings().lengthInSec = 5.0f;
        system.GetMainSettings().moveWithTransform = world ? kSimulationSpaceWorld : kSimulationSpaceLocal;
        system.GetModules().initial.startLifetime.Reset(kMinMaxCurveScalar, 5.0f);
        system.GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 50.0f);
        system.Play();
        return system;
    };
    ParticleSystem& unseen = make(false);
    ParticleSystem& twin = make(false);
    ParticleSystem& world = make(true);
    // NewSystem asks for no renderer by name, so one must come with the particle system; the
    // visibility calls below are made on it.
    ParticleSystemRenderer* renderer = unseen.GetGameObject().QueryComponent<ParticleSystemRenderer>();
    ParticleSystemRenderer* worldRenderer = world.GetGameObject().QueryComponent<ParticleSystemRenderer>();
    ASSERT_NE(renderer, nullptr);
    ASSERT_NE(worldRenderer, nullptr);
    ASSERT_TRUE(renderer->IsInScene());
    for (int i = 0; i < 10; ++i)
        Frame(0.02f);
    // Both renderers are first seen and then lost, which is the change that lets a system fall
    // asleep. The world-space one goes through the same calls to show that they alone are not
    // enough.
    for (ParticleSystemRenderer* r : { renderer, worldRenderer })
    {
        r->RendererBecameVisible();
        r->RendererBecameInvisible();
    }
    EXPECT_TRUE(unseen.GetRunState().lazy);
    EXPECT_FALSE(unseen.IsListed());
    // Being off the update list does not mean stopped: a sleeping system still counts as playing
    // and alive.
    EXPECT_TRUE(unseen.IsPlayingAndAlive());
    EXPECT_FALSE(world.GetRunState().lazy);
    const size_t asLastSeen = unseen.GetParticleCount();
    // 25 frames of 0.02 s are half a second, in which the twin emits about 25 particles at 50 per
    // second. The check for more than 10 extra leaves ample room.
    for (int i = 0; i < 25; ++i)
        Frame(0.02f);
    EXPECT_EQ(unseen.GetParticleCount(), asLastSeen) << "not simulated while unseen";
    EXPECT_GT(twin.GetParticleCount(), asLastSeen + 10);
    EXPECT_EQ(world.GetParticleCount(), twin.GetParticleCount()) << "a world-space system is simulated all along";

    // The catching up happens inside this call, since the counts are compared before another frame
    // runs.
    renderer->RendererBecameVisible();
    EXPECT_FALSE(unseen.GetRunState().lazy);
    EXPECT_TRUE(unseen.IsListed());
    EXPECT_TRUE(unseen.IsPlaying());
    EXPECT_NEAR(double(unseen.GetParticleCount()), double(twin.GetParticleCount()), 1.0) << "caught up";
    // These frames tell a system that is updated again from one that was only caught up once: the
    // twin gains about 10 particles here, and the system must keep pace.
    for (int i = 0; i < 10; ++i)
        Frame(0.02f);
    EXPECT_NEAR(double(unseen.GetParticleCount()), double(twin.GetParticleCount()), 1.0) << "and updated again";
}

// Unseen past its end, a system that does not loop is stopped when it is seen.
TEST_F(ParticleSystemTest, ASystemUnseenPastItsEndStopsWhenSeen)
{
    ParticleSystem& system = NewSystem();
    system.GetMainSettings().looping = false;
    system.GetMainSettings().lengthInSec = 0.5f;
    // With emission ending at 0.5 s and a lifetime of 0.5 s, nothing can be alive after 1 s. The
    // 60 unseen frames below last 1.2 s.
    system.GetModules().initial.startLifetime.Reset(kMinMaxCurveScalar, 0.5f);
    system.Play();
    ParticleSystemRenderer* renderer = system.GetGameObject().QueryComponent<ParticleSystemRenderer>();
    ASSERT_NE(renderer, nullptr);
    Frame(0.02f);
    renderer->RendererBecameVisible();
    renderer->RendererBecameInvisible();
    for (int i = 0; i < 60; ++i)
        Frame(0.02f);
    // This is asked before the renderer is seen again, so the answer must take the time passed
    // while asleep into account.
    EXPECT_FALSE(system.IsPlayingAndAlive());
    renderer->RendererBecameVisible();
    EXPECT_FALSE(system.IsPlaying());
    EXPECT_EQ(system.GetParticleCount(), 0u);
    EXPECT_FALSE(system.IsListed());
}

// Does nothing when called; it only takes up places in the callback list.
void OtherLights(int, const LightCullingInput&, std::vector<ActiveLight>&, void*) {}

TEST_F(ParticleSystemTest, LightsCallbackIsRegisteredOnceAndTheListIsBounded)
{
    // Other parts of the engine may have callbacks in the list, so the counts are checked relative
    // to this number and not to zero.
    const size_t before = GetLightCullingCallbackCount();
    for (int i = 0; i < 2; ++i)
    {
        ParticleSystem& system = NewSystem();
        system.GetModules().lights.enabled = true;
        system.Play();
    }
    Frame(0.02f);
    EXPECT_TRUE(IsParticleLightsCallbackRegistered());
    EXPECT_EQ(GetLightCullingCallbackCount(), before + 1);
    // A second frame with the same two systems must not register the callback again.
    Frame(0.02f);
    EXPECT_EQ(GetLightCullingCallbackCount(), before + 1);

    // Fill the list; one more is refused with the message.
    static int tags[64];
    int added = 0;
    // A tag of its own tells each entry from the others, so each can be removed singly below. The
    // particle entry already holds one place, so the loop uses at most 63 tags and tags[63] is
    // left for the one refused.
    while (GetLightCullingCallbackCount() < 64)
        RegisterLightCullingCallback(&OtherLights, &tags[added++]);
    ConsoleCapture console;
    RegisterLightCullingCallback(&OtherLights, &tags[63]);
    EXPECT_EQ(console.Count("Callback registration failed. Increase kMaxCallback."), 1u);
    EXPECT_EQ(GetLightCullingCallbackCount(), 64u);
    // Only the entries added by this loop are taken out; the particle entry must remain for the
    // shutdown check that follows.
    for (int i = 0; i < added; ++i)
        UnregisterLightCullingCallback(&OtherLights, &tags[i]);
    EXPECT_EQ(GetLightCullingCallbackCount(), before + 1);

    // The module's shutdown takes it out again.
    ParticleSystem::CleanupModule();
    EXPECT_FALSE(IsParticleLightsCallbackRegistered());
    EXPECT_EQ(GetLightCullingCallbackCount(), before);
    ParticleSystem::InitializeModule();
}

// Checks the two hooks in the player loop, waiting for jobs through the interface, and that the
// interface exists exactly while the module is up.
TEST_F(ParticleSystemTest, ModuleInterfaceLivesBetweenStartAndShutdown)
{
    ASSERT_NE(GetParticleSystemInterface(), nullptr);
    // Player-loop steps 68 and 79.
    EXPECT_EQ(GetPlayerLoopCallbacks().fields[67], &ParticleSystem::UpdateAllParticleSystems);
    // The table counts from 0, so step 79 stands at index 78, just as step 68 stands at 67.
    EXPECT_EQ(GetPlayerLoopCallbacks().fields[78], &ParticleSystem::FinishAllParticleSystems);
    ParticleSystem& system = NewSystem();
    system.Play();
    // The update is called without the frame helper here, so the test sets the frame time itself.
    m_Time.deltaTime = 0.5f;
    ParticleSystem::UpdateAll(m_Time);
    // The engine core waits for every job through the interface.
    GetParticleSystemInterface()->SyncAllJobs();
    // The count may be read only after SyncAllJobs, as the update jobs may still be adding
    // particles before it. At 10 per second, half a second gives about five.
    EXPECT_GT(system.GetParticleCount(), 0u);
    CleanupParticlesModule();
    EXPECT_EQ(GetParticleSystemInterface(), nullptr);
    // The module is brought back up because TearDown and the other tests in the program still use
    // it.
    InitializeParticlesModule();
    EXPECT_NE(GetParticleSystemInterface(), nullptr);
}

TEST_F(ParticleSystemTest, PrewarmThatLosesPrecisionIsRefused)
{
    ParticleSystem& system = NewSystem();
    system.GetMainSettings().prewarm = true;
    // Around 1e9 neighbouring floats lie 64 apart, so adding a step of a fraction of a second to
    // such a time changes nothing.
    system.GetModules().initial.startLifetime.scalar = 1e9f;
    ConsoleCapture console;
    float simulate = 0;
    EXPECT_FALSE(system.ComputePrewarm(0.0f, simulate));
    EXPECT_EQ(console.Count("Precision issue while prewarming particle system - 'Duration' or 'Start Lifetime' is likely a too large value."), 1u);

    // The same system with an ordinary lifetime must be accepted, which shows that the refusal
    // came from the value and left nothing behind.
    system.GetModules().initial.startLifetime.scalar = 1.0f;
    ASSERT_TRUE(system.ComputePrewarm(0.0f, simulate));
    EXPECT_FLOAT_EQ(simulate, 1.0f) << "a prewarm simulates one lifetime";
}

// Compares two ways to reach a state without running a frame: Simulate ends paused and off the
// list, while Play with prewarm ends playing and listed.
TEST_F(ParticleSystemTest, SimulateLeavesTheSystemPaused)
{
    ParticleSystem& system = NewSystem();
    system.Simulate(ParticleSystem::kSimulateFixedSteps | ParticleSystem::kSimulateRestart, 1.0f);
    EXPECT_TRUE(system.IsPaused());
    EXPECT_FALSE(system.IsListed());
    EXPECT_NEAR(double(system.GetParticleCount()), 10.0, 1.0) << "one second at 10 per second";

    ParticleSystem& prewarmed = NewSystem();
    prewarmed.GetMainSettings().prewarm = true;
    prewarmed.Play();
    EXPECT_TRUE(prewarmed.IsPlaying());
    EXPECT_TRUE(prewarmed.IsListed());
    // At 10 particles per second, 50 stand for five seconds of emission, all of it done inside
    // Play.
    EXPECT_NEAR(double(prewarmed.GetParticleCount()), 50.0, 3.0) << "as if a whole lifetime had run";
}

TEST_F(ParticleSystemTest, ALongFrameCannotStall)
{
    ParticleSystem& system = NewSystem();
    system.Simulate(ParticleSystem::kSimulateRestart, 1e9f);
    // No time may be carried over: a rest of this size would make each following frame as long
    // again.
    EXPECT_EQ(system.GetRunState().pendingTime, 0.0f);
    EXPECT_GT(system.GetParticleCount(), 0u);
    // 1e9 seconds at 10 per second would ask for ten thousand million particles, so the bound
    // shows that the call does not work through all of them.
    EXPECT_LE(system.GetParticleCount(), 1000u);
}

TEST_F(ParticleSystemTest, PlayUsesTheEstimateAndTheCeiling)
{
    ParticleSystem& system = NewSystem();
    system.GetModules().initial.maxNumParticles = 5;
    system.GetModules().emission.SetBurstCount(1);
    // The burst asks for 100 particles where only 5 fit; the surplus is dropped.
    system.GetModules().emission.m_Bursts[0] = ParticleSystemEmissionBurst{ 0.0f, 100, 100, 1, 0.01f };
    system.Play();
    Frame(0.02f);
    EXPECT_EQ(system.GetParticleCount(), 5u) << "bursts are limited to the budget";
}
}

TEST_F(ParticleSystemTest, StepModulesMoveTurnAndFillTheParticles)
{
    // One burst particle at rest, then whole frames: velocity over life moves
    // it along x, rotation over life turns it, custom data fills its stream.
    ParticleSystem& system = NewSystem();
    ParticleSystemModuleSet& m = system.GetModules();
    m.emission.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
    m.emission.SetBurstCount(1);
    m.emission.m_Bursts[0] = ParticleSystemEmissionBurst{ 0.0f, 1, 1, 1, 0.01f };
    m.initial.startSpeed.Reset(kMinMaxCurveScalar, 0.0f);
    m.initial.startLifetime.Reset(kMinMaxCurveScalar, 10.0f);
    m.velocity.enabled = true;
    m.velocity.x.Reset(kMinMaxCurveScalar, 2.0f);
    // The module's own default rate is used: 0.7853982 radians per second, a quarter of pi.
    m.rotation.enabled = true;
    m.customData.enabled = true;
    m.customData.mode[0] = kCustomDataVector;
    m.customData.vectors[0][0].Reset(kMinMaxCurveScalar, 3.0f);
    system.Play();
    Frame(0.02f);
    ASSERT_EQ(system.GetParticleCount(), 1u);
    // The first frame brings the particle to life and four more move it, which gives the 0.08 s
    // used in the checks below. The tolerances allow for part of a frame more or less.
    for (int k = 0; k < 4; ++k)
        Frame(0.02f);
    const ParticleStorage& p = system.GetParticles();
    const float moved = p.position[0][0];
    EXPECT_NEAR(moved, 2.0f * 0.08f, 0.03f);
    EXPECT_EQ(p.velocity[0][0], 0.0f) << "only the animated velocity carries the module's";
    ASSERT_TRUE(p.HasAngularVelocity());
    // Only the amount of the turn is checked, 0.0628 radians, and not its direction.
    EXPECT_NEAR(std::fabs(p.rotation[2][0]), 0.7853982f * 0.08f, 0.02f);
    // Asserted, not just expected, because the next line reads the stream and would have nothing
    // to read if it were absent.
    ASSERT_TRUE(p.HasCustomData(ParticleStorage::kCustomData1));
    EXPECT_EQ(p.customData[0][0][0], 3.0f);
}

// A sub-system runs in its parent's job tree: it never emits on its own and
// comes back to the list while its parent plays.
TEST_F(ParticleSystemTest, SubSystemsRunUnderTheirParents)
{
    ParticleSystem& root = NewSystem();
    ParticleSystem& a = NewSystem();
    ParticleSystem& b = NewSystem();
    // Collision sub-emitters: nothing collides, so nothing is asked for.
    AddSubEmitter(root, a, kSubEmitterCollision);
    AddSubEmitter(root, b, kSubEmitterCollision);
    AddSubEmitter(a, b, kSubEmitterCollision); // b moves below a: no order error
    // The sub-systems are played too, so that their lack of particles below comes from their role
    // and not from never having been started.
    for (ParticleSystem* s : { &root, &a, &b })
        s->Play();
    ConsoleCapture console;
    for (int f = 0; f < 10; ++f)
        Frame(0.1f);
    // Ten frames of 0.1 s at 10 per second give about 10 particles, so the root emits as usual
    // while its sub-systems do not.
    EXPECT_GT(root.GetParticleCount(), 5u);
    for (ParticleSystem* s : { &a, &b })
    {
        EXPECT_EQ(s->GetParticleCount(), 0u) << "a sub-system emits only what its parents ask for";
        EXPECT_TRUE(s->GetRunState().isSubEmitter);
        EXPECT_TRUE(s->GetRunState().stoppedEmitting);
    }
    EXPECT_EQ(console.Count(kSubEmitterOrder), 0u);
    // Retired by the finish with no particle, revived by the next update.
    EXPECT_FALSE(b.IsListed());
    // Only the update half of a frame runs here, as the finish would retire the empty sub-systems
    // again before they could be checked.
    m_Time.deltaTime = 0.1f;
    ParticleSystem::UpdateAll(m_Time);
    EXPECT_TRUE(a.IsListed());
    EXPECT_TRUE(b.IsListed());
    EXPECT_TRUE(b.IsPlaying());
    // Closes the frame opened by UpdateAll above, so that it does not stay half done when the
    // objects are destroyed.
    ParticleSystem::FinishAll();
}

// A system may belong to one job tree only. When a second root reaches it in the same frame, an
// error is logged once, and that root still runs and emits.
TEST_F(ParticleSystemTest, ASubSystemOfTwoRootsIsReported)
{
    ParticleSystem& first = NewSystem();
    ParticleSystem& second = NewSystem();
    ParticleSystem& shared = NewSystem();
    AddSubEmitter(first, shared);
    AddSubEmitter(second, shared);
    first.Play();
    second.Play();
    ConsoleCapture console;
    Frame(0.1f);
    EXPECT_EQ(console.Count(kSubEmitterOrder), 1u) << "the second root finds its sub-system's job already scheduled";
    EXPECT_GT(second.GetParticleCount(), 0u);
}

// Loops of sub-emitters end: marking and the tree visit each system once per path.
TEST_F(ParticleSystemTest, LoopsOfSubEmittersEnd)
{
    ParticleSystem& root = NewSystem();
    ParticleSystem& b = NewSystem();
    ParticleSystem& c = NewSystem();
    // Builds root to b to c, with c leading back to b and also to itself. A walk that did not
    // watch its path would never come out of this.
    AddSubEmitter(root, b);
    AddSubEmitter(b, c);
    AddSubEmitter(c, b);
    AddSubEmitter(c, c);
    root.Play();
    ConsoleCapture console;
    for (int f = 0; f < 3; ++f)
        Frame(0.1f);
    EXPECT_GT(root.GetParticleCount(), 0u);
    // One report in each of the three frames. The link from c to itself adds none, or the count
    // would be higher.
    EXPECT_EQ(console.Count(kSubEmitterOrder), 3u) << "b feeds c and c feeds b: one of them runs first";
    EXPECT_TRUE(b.GetRunState().isSubEmitter);
    EXPECT_TRUE(c.GetRunState().isSubEmitter);

    // Two listed systems naming each other are both sub-systems: neither is a root.
    ParticleSystem& x = NewSystem();
    ParticleSystem& y = NewSystem();
    AddSubEmitter(x, y);
    AddSubEmitter(y, x);
    // Both are played and thus listed, yet each is named by the other. With no root to start a
    // tree, neither is asked to emit and both stay empty.
    x.Play();
    y.Play();
    Frame(0.1f);
    EXPECT_EQ(x.GetParticleCount(), 0u);
    EXPECT_EQ(y.GetParticleCount(), 0u);
}

namespace
{
TEST_F(ParticleSystemTest, ForceWindNoiseAndClampRunInTheStep)
{
    // One burst particle at rest in a world-space system, a force along x and
    // a wind source along y; the noise fills the animated velocity; with the
    // clamp the total speed ends at its limit.
    WindSource wind;
    wind.strength = 1.0f;
    wind.forward = Vector3f(0, 1, 0);
    // Joining makes the source known to the external forces module, and the matching Leave at the
    // end keeps this wind out of other tests.
    wind.Join();
    for (bool clamped : { false, true })
    {
        ParticleSystem& system = NewSystem();
        system.GetMainSettings().moveWithTransform = kSimulationSpaceWorld;
        ParticleSystemModuleSet& m = system.GetModules();
        m.emission.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
        m.emission.SetBurstCount(1);
        m.emission.m_Bursts[0] = ParticleSystemEmissionBurst{ 0.0f, 1, 1, 1, 0.01f };
        m.initial.startSpeed.Reset(kMinMaxCurveScalar, 0.0f);
        m.initial.startLifetime.Reset(kMinMaxCurveScalar, 10.0f);
        m.force.enabled = true;
        m.force.x.Reset(kMinMaxCurveScalar, 2.0f);
        m.externalForces.enabled = true;
        m.noise.enabled = true;
        m.noise.strength.Reset(kMinMaxCurveScalar, 0.01f);
        m.clampVelocity.enabled = clamped;
        // The limit is set in both runs and only the module's switch differs, so the clamp alone
        // explains the difference between them.
        m.clampVelocity.magnitude.Reset(kMinMaxCurveScalar, 0.05f);
        system.Play();
        for (int k = 0; k < 5; ++k)
            Frame(0.02f);
        ASSERT_EQ(system.GetParticleCount(), 1u);
        const ParticleStorage& p = system.GetParticles();
        EXPECT_NE(p.animatedVelocity[0][0], 0.0f) << "noise";
        if (!clamped)
        {
            // A force of 2 over four or five frames of 0.02 s gives a speed between 0.16 and 0.2,
            // well above 0.1. That also keeps the ratio below from being met by two zeros.
            EXPECT_GT(p.velocity[0][0], 0.1f);
            EXPECT_NEAR(p.velocity[0][0], 2.0f * p.velocity[1][0], 1e-5f) << "force along x, twice the wind along y";
            // Nothing pushes along z, so an exact 0 also shows that the noise went into the
            // animated velocity and not into this one.
            EXPECT_EQ(p.velocity[2][0], 0.0f);
            continue;
        }
        // The clamp limits the sum of both velocities, so they are added axis by axis before the
        // length is taken. Either one alone may differ from 0.05.
        float q = 0.0f;
        for (int a = 0; a < 3; ++a)
            q += (p.velocity[a][0] + p.animatedVelocity[a][0]) * (p.velocity[a][0] + p.animatedVelocity[a][0]);
        EXPECT_NEAR(std::sqrt(q), 0.05f, 1e-5f);
    }
    wind.Leave();
}

TEST_F(ParticleSystemTest, NoiseBatchesRunFromInsideTheUpdateJobs)
{
    // 1,200 particles make three noise batches, scheduled from the system's
    // own update job on a worker and waited for there; every particle moves.
    ParticleSystem& system = NewSystem();
    ParticleSystemModuleSet& m = system.GetModules();
    m.emission.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
    m.emission.SetBurstCount(1);
    m.emission.m_Bursts[0] = ParticleSystemEmissionBurst{ 0.0f, 1200, 1200, 1, 0.01f };
    // The ceiling is raised above 1,200 because a burst is cut to the room that is left, and fewer
    // particles could mean fewer batches.
    m.initial.maxNumParticles = 2000;
    m.initial.startSpeed.Reset(kMinMaxCurveScalar, 0.0f);
    m.initial.startLifetime.Reset(kMinMaxCurveScalar, 10.0f);
    m.noise.enabled = true;
    system.Play();
    for (int k = 0; k < 3; ++k)
        Frame(0.02f);
    ASSERT_EQ(system.GetParticleCount(), 1200u);
    const ParticleStorage& p = system.GetParticles();
    size_t still = 0;
    // A particle counts as still only if both its x and y are exactly 0, so noise that happens to
    // be 0 on one axis does not fail the test. Particles of a batch that never ran would be
    // counted here.
    for (size_t i = 0; i < 1200; ++i)
        still += p.animatedVelocity[0][i] == 0.0f && p.animatedVelocity[1][i] == 0.0f;
    EXPECT_EQ(still, 0u);
}
}
