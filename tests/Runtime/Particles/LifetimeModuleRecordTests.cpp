// Damaged records of the over-lifetime and by-speed modules: whatever the
// three readers make of them, the module's check leaves it in range and its
// steps run over it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Math/Matrix.h"
#include "Runtime/Math/VectorTransfer.h"
#include "Runtime/Particles/Modules/ColorBySpeedModule.h"
#include "Runtime/Particles/Modules/ColorModule.h"
#include "Runtime/Particles/Modules/CustomDataModule.h"
#include "Runtime/Particles/Modules/RotationBySpeedModule.h"
#include "Runtime/Particles/Modules/RotationModule.h"
#include "Runtime/Particles/Modules/SizeBySpeedModule.h"
#include "Runtime/Particles/Modules/SizeModule.h"
#include "Runtime/Particles/Modules/UVModule.h"
#include "Runtime/Particles/Modules/VelocityModule.h"
#include "Runtime/Particles/ParticleStorage.h"
#include "tests/support/DamagedBytes.h"
#include "tests/support/StoredForm.h"

namespace
{
// Runs particle modules on records whose bytes have been damaged, to show that they stay within
// range and can still be stepped. Each test sets up a module with varied curves or gradients and
// gives it to ReadDamagedCopies, which writes it, damages copies of the bytes, reads each copy in
// three ways, applies the module's check and passes the result to the test's callback along with
// fresh particles. The callbacks call the module's update functions; where a rule about the values
// must hold, they check it, and otherwise getting through the calls is the test.
const size_t kRecordParticles = 7;

// Moving, turning, half-aged particles with both custom streams.
void RecordStorage(ParticleStorage& s)
{
    // The optional streams have to be there before the loop below, which fills rotation and
    // angular velocity on all three axes.
    ASSERT_TRUE(s.EnableAngularVelocity());
    ASSERT_TRUE(s.Enable3DRotation());
    ASSERT_TRUE(s.EnableCustomData(ParticleStorage::kCustomData1));
    ASSERT_TRUE(s.EnableCustomData(ParticleStorage::kCustomData2));
    ASSERT_TRUE(s.Resize(kRecordParticles));
    for (size_t i = 0; i < kRecordParticles; ++i)
    {
        // Ages go from 0 to 90 percent, so the curves are read at their start and at several
        // points along them.
        s.agePercent[i] = float(i) * 15.0f;
        s.randomSeed[i] = uint32_t(i * 0x2545F491u + 3u);
        s.invStartLifetime[i] = 0.5f;
        s.color[i] = ColorRGBA32(200, 150, 100, 255);
        s.size[0][i] = 1.0f;
        for (int a = 0; a < 3; ++a)
        {
            s.position[a][i] = s.animatedVelocity[a][i] = s.rotation[a][i] = s.angularVelocity[a][i] = 0.0f;
            // The first particle stands still and the others get steadily faster, which gives the
            // by-speed modules a speed of zero as well as a range of others.
            s.velocity[a][i] = float(i) * (a + 1.0f);
        }
    }
}

// A particle halfway through its 2 s life, moving at 3 units a second.
ParticleRecord MovingRecord()
{
    ParticleRecord record{};
    record.velocity = Vector3f(0, 3, 0);
    record.randomSeed = 0x9E3779B9u;
    record.startLifetime = 2.0f;
    record.remainingLifetime = 1.0f;
    record.color = ColorRGBA32(200, 150, 100, 255);
    return record;
}

// Red, green and blue at the start, middle and end, with alpha falling from 1 to 0.5, so colour
// and alpha have different numbers of keys.
void SetRamp(Gradient& g)
{
    const GradientColorKey keys[3] = { { ColorRGBAf(1, 0, 0, 1), 0.0f }, { ColorRGBAf(0, 1, 0, 1), 0.5f }, { ColorRGBAf(0, 0, 1, 1), 1.0f } };
    const GradientAlphaKey alphas[2] = { { 1.0f, 0.0f }, { 0.5f, 1.0f } };
    g.SetColorKeys(keys, 3);
    g.SetAlphaKeys(alphas, 2);
}

// Writes `written`, then reads damaged copies of its bytes three ways; each
// read is checked (where the module has a check) and handed to `run`.
template<class Module, class Run>
void ReadDamagedCopies(Module& written, uint32_t seed, Run run)
{
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteValueToBytes(written, bytes, 0));
    TypeTree tree;
    // Describes the layout of the undamaged record; only the bytes are damaged, never this
    // description.
    GenerateTypeTreeOf(written, tree, 0);
    testsupport::ForEachDamagedCopy(bytes, "VR_PARTICLE_PARAMS_FUZZ_RUNS", 150, seed, [&](const dynamic_array<uint8_t>& damaged) {
        for (int kind = 0; kind < 3; ++kind)
        {
            // A new module for every read, so nothing from an earlier copy can hide what this one
            // left behind.
            Module read;
            // Whether the read succeeded is not asked: a module filled only in part has to get
            // through the check and the steps too.
            testsupport::ReadStoredBytes(read, damaged, kind, tree);
            // The condition is settled at compile time, so this template also accepts modules that
            // have no CheckConsistency.
            if constexpr (requires { read.CheckConsistency(); })
                read.CheckConsistency();
            // Set up again each time, because the steps change the particles.
            ParticleStorage s;
            RecordStorage(s);
            run(read, s);
        }
    });
}

template<class Module>
void FuzzColor(uint32_t seed)
{
    Module written;
    // This mode uses both gradients, so the minimum and the maximum are both part of the record
    // that gets damaged.
    written.gradient.SetMode(kMinMaxGradientRandomBetweenGradients);
    SetRamp(written.gradient.GetOrCreateMinGradient());
    SetRamp(written.gradient.GetOrCreateMaxGradient());
    // One gradient is fixed and the other is left in its default mode, so the record does not hold
    // the same gradient twice.
    written.gradient.GetOrCreateMaxGradient().SetMode(Gradient::kFixed);
    ReadDamagedCopies(written, seed, [](const Module& read, ParticleStorage& s) {
        // Update writes to this copy, with one entry for each particle, and not to the colours in
        // the storage.
        std::vector<ColorRGBA32> colors(s.color.begin(), s.color.end());
        read.Update(s, colors.data());
        ColorRGBA32 one(255, 255, 255, 255);
        // The same module applied to a single particle record, a separate path from the update of
        // the whole storage.
        read.UpdateParticleColor(MovingRecord(), one);
    });
}

template<class Module>
void FuzzSize(uint32_t seed)
{
    Module written;
    // Without separate axes, the y and z curves set below would have no effect on the result.
    written.separateAxes = true;
    written.y.Reset(kMinMaxCurveRandomBetweenCurves, 2.0f);
    written.z.Reset(kMinMaxCurveRandomBetweenScalars, 3.0f);
    ReadDamagedCopies(written, seed, [](const Module& read, ParticleStorage& s) {
        std::vector<float> x(s.size[0].begin(), s.size[0].end()), y = x, z = x;
        read.Update(s, { { x.data(), y.data(), z.data() }, true });
        // Written as "not below zero" and not as "at least zero", because a comparison with NaN is
        // false: a damaged curve may give NaN here, but not a negative size.
        for (size_t i = 0; i < x.size(); ++i)
            EXPECT_FALSE(x[i] < 0.0f || y[i] < 0.0f || z[i] < 0.0f) << "sizes never drop below 0";
        float one[3] = { 1.0f, 1.0f, 1.0f };
        read.ApplyToParticle(MovingRecord(), true, one);
        EXPECT_FALSE(one[0] < 0.0f || one[1] < 0.0f || one[2] < 0.0f);
    });
}

template<class Module>
void FuzzRotation(uint32_t seed)
{
    Module written;
    written.separateAxes = true;
    written.x.Reset(kMinMaxCurveCurve, 2.0f);
    written.y.Reset(kMinMaxCurveRandomBetweenScalars, -1.0f);
    ReadDamagedCopies(written, seed, [](const Module& read, ParticleStorage& s) {
        read.Update(s, 0, kRecordParticles, 0.5f);
        // Only one path is common to both rotation modules; the catch-up of new particles runs
        // where the module has it.
        if constexpr (requires { read.CatchUpNewParticles(s, 0, kRecordParticles, 0.5f); })
            read.CatchUpNewParticles(s, 0, kRecordParticles, 0.5f);
    });
}

TEST(LifetimeModuleRecords, DamagedColorRecordsRun)
{
    // Each module has its own fixed seed, from 41 to 49 over the file, so a failing run can be
    // repeated.
    FuzzColor<ColorModule>(41u);
    FuzzColor<ColorBySpeedModule>(42u);
}

TEST(LifetimeModuleRecords, DamagedSizeRecordsRun)
{
    FuzzSize<SizeModule>(43u);
    FuzzSize<SizeBySpeedModule>(44u);
}

TEST(LifetimeModuleRecords, DamagedRotationRecordsRun)
{
    FuzzRotation<RotationModule>(45u);
    FuzzRotation<RotationBySpeedModule>(46u);
}

TEST(LifetimeModuleRecords, DamagedVelocityRecordsRun)
{
    VelocityModule written;
    written.inWorldSpace = true;
    written.x.Reset(kMinMaxCurveRandomBetweenCurves, 4.0f);
    written.z.Reset(kMinMaxCurveCurve, -2.0f);
    Matrix3x3f turn;
    turn.SetIdentity();
    Matrix4x4f worldToSimulation;
    worldToSimulation.SetIdentity();
    ReadDamagedCopies(written, 47u, [&](const VelocityModule& read, ParticleStorage& s) {
        // Once with a turn, and below once with none, so both ways through the module are taken.
        read.Update(s, 0, kRecordParticles, &turn);
        // Starts at 1, so the range begins in the middle of the storage.
        read.CatchUpNewParticles(s, 1, kRecordParticles, nullptr);
        // The bounds are not compared with anything, since damaged curves leave no known answer;
        // the call only has to return.
        read.GetDisplacementBounds(2.0f, worldToSimulation);
    });
}

TEST(LifetimeModuleRecords, DamagedTextureSheetRecordsAreCheckedIntoRange)
{
    UVModule written;
    written.tilesX = 4;
    written.tilesY = 3;
    written.animationType = 1;
    written.rowIndex = 2;
    written.cycles = 2.0f;
    written.startFrame.Reset(kMinMaxCurveRandomBetweenScalars, 0.5f);
    ReadDamagedCopies(written, 48u, [](const UVModule& read, ParticleStorage& s) {
        // These limits hold because ReadDamagedCopies has already run the module's check. At least
        // one tile each way also keeps a division by the tile counts defined.
        EXPECT_GE(read.tilesX, 1);
        EXPECT_GE(read.tilesY, 1);
        EXPECT_TRUE(read.rowIndex >= 0 && read.rowIndex < read.tilesY);
        // The lower limit already rules out NaN, but infinity would pass it, hence the second
        // condition.
        EXPECT_TRUE(read.cycles >= 1.0f && std::isfinite(read.cycles));
        // One frame for each particle, as Update writes through a bare pointer and cannot know the
        // length.
        std::vector<float> frames(kRecordParticles);
        read.Update(s, frames.data());
    });
}

TEST(LifetimeModuleRecords, DamagedCustomDataRecordsAreCheckedIntoRange)
{
    CustomDataModule written;
    // One stream holds vectors and the other colours, so both kinds are stored and stepped in the
    // same record.
    written.mode[0] = kCustomDataVector;
    written.mode[1] = kCustomDataColor;
    written.vectorComponentCount[0] = 3;
    written.vectors[0][1].Reset(kMinMaxCurveRandomBetweenCurves, 2.0f);
    written.colors[1].SetMode(kMinMaxGradientRandomBetweenGradients);
    SetRamp(written.colors[1].GetOrCreateMinGradient());
    SetRamp(written.colors[1].GetOrCreateMaxGradient());
    ReadDamagedCopies(written, 49u, [](const CustomDataModule& read, ParticleStorage& s) {
        // A stream has between one and four components, and a count outside that range would lead
        // past its curves.
        for (int stream = 0; stream < CustomDataModule::kStreamCount; ++stream)
            EXPECT_TRUE(read.vectorComponentCount[stream] >= 1 && read.vectorComponentCount[stream] <= 4);
        read.Update(s, 0, kRecordParticles);
    });
}
} // namespace
