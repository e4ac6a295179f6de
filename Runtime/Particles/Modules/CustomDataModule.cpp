/*
 * Fills the storage's custom data arrays from each particle's age and random seed. Update picks
 * the vector or the colour path for each stream by its mode. Both paths work on four particles at
 * a time, pad a short last group by repeating its last particle, and write back only the real
 * lanes. Random blends come from the stored seed and a key per stream, so no generator state is
 * passed along.
 */
#include "Runtime/Particles/Modules/CustomDataModule.h"

#include <algorithm>
#include "Runtime/Particles/ParticleStorage.h"

namespace
{
// Vector keys count up from the first constant (…BB to …C2 for eight curves) and colour keys count
// down from the second (…BA, …B9), so no two values share a key.
const uint32_t kVectorStream = 0x73A7F7BBu;
const uint32_t kCustomColorStream = 0x73A7F7BAu;

// Four times through one gradient, in its own blend or fixed mode, as floats.
void GradientLanesAt(const Gradient* gradient, const float t[4], GradientLanes& out)
{
    // A missing gradient reads as opaque white, so UpdateColor can pass its pointers on without a
    // test.
    if (gradient == nullptr)
    {
        for (int l = 0; l < 4; ++l)
            out.r[l] = out.g[l] = out.b[l] = out.a[l] = 1.0f;
        return;
    }
    if (gradient->GetMode() == Gradient::kBlend)
        gradient->Evaluate4(t, out);
    else
        gradient->Evaluate4Fixed(t, out);
}

// The result replaces a, so the caller loads the minimum there: 0.2 and 1.0 at r = 0.25 leave 0.4.
void LerpLanes(GradientLanes& a, const GradientLanes& b, const float r[4])
{
    for (int l = 0; l < 4; ++l)
    {
        a.r[l] += r[l] * (b.r[l] - a.r[l]);
        a.g[l] += r[l] * (b.g[l] - a.g[l]);
        a.b[l] += r[l] * (b.b[l] - a.b[l]);
        a.a[l] += r[l] * (b.a[l] - a.a[l]);
    }
}

void ColorLanes(const ColorRGBAf& c, GradientLanes& out)
{
    for (int l = 0; l < 4; ++l)
        out.r[l] = c.r, out.g[l] = c.g, out.b[l] = c.b, out.a[l] = c.a;
}
}

CustomDataModule::CustomDataModule()
{
    for (auto& stream : vectors)
        for (MinMaxCurve& c : stream)
            c.Reset(kMinMaxCurveScalar, 1.0f);
    for (MinMaxGradient& g : colors)
        g.Reset(kMinMaxGradientSingleColor);
    ResetToDefaults();
}

void CustomDataModule::ResetToDefaults()
{
    enabled = false;
    for (int s = 0; s < kStreamCount; ++s)
    {
        // A disabled stream still gets four zero curves and a count of 4, so setting the mode to
        // vector alone writes zeros to all four components.
        mode[s] = kCustomDataDisabled;
        vectorComponentCount[s] = 4;
        colors[s].Reset(kMinMaxGradientSingleColor);
        for (MinMaxCurve& c : vectors[s])
            c.Reset(kMinMaxCurveScalar, 0.0f);
    }
}

void CustomDataModule::CheckConsistency()
{
    for (int32_t& count : vectorComponentCount)
        count = std::clamp(count, 1, 4);
}

void CustomDataModule::Update(ParticleStorage& storage, size_t first, size_t end) const
{
    for (int s = 0; s < kStreamCount; ++s)
    {
        // Streams without arrays are skipped before their data pointers are taken. A stream that
        // has arrays but is disabled keeps the values already in them.
        if (!storage.HasCustomData(ParticleStorage::CustomDataStream(s)))
            continue;
        if (mode[s] == kCustomDataVector)
            UpdateVector(storage, s, first, end);
        else if (mode[s] == kCustomDataColor)
            UpdateColor(storage, s);
    }
}

void CustomDataModule::UpdateVector(ParticleStorage& storage, int stream, size_t first, size_t end) const
{
    // The second bound keeps c inside the four arrays even if CheckConsistency has not run; a
    // count of 0 or less writes nothing. Components past the count keep their old contents.
    for (int c = 0; c < vectorComponentCount[stream] && c < kComponentCount; ++c)
    {
        const MinMaxCurve& curve = vectors[stream][c];
        // Each curve has its own key, so the components blend independently: stream 1, component 2
        // uses kVectorStream + 6.
        const uint32_t key = kVectorStream + uint32_t(4 * stream + c);
        float* out = storage.customData[stream][c].data();
        for (size_t g = first; g < end; g += 4)
        {
            const size_t lanes = std::min<size_t>(4, end - g);
            float t[4], r[4], v[4];
            for (size_t l = 0; l < 4; ++l)
            {
                // With six particles from 0, the second group has two lanes and reads 4, 5, 5, 5,
                // so nothing at or past end is read.
                const size_t i = g + std::min(l, lanes - 1);
                // Ages are stored as 0 to 100, while the curves take 0 to 1.
                t[l] = storage.agePercent[i] * 0.01f;
                r[l] = ParticleRandom(storage.randomSeed[i], key);
            }
            curve.Evaluate(t, r, v);
            // Copying all four lanes of a short group would write past end.
            std::copy(v, v + lanes, out + g);
        }
    }
}

void CustomDataModule::UpdateColor(ParticleStorage& storage, int stream) const
{
    const MinMaxGradient& g = colors[stream];
    const uint32_t key = kCustomColorStream - uint32_t(stream);
    const size_t count = storage.GetParticleCount();
    for (size_t first = 0; first < count; first += 4)
    {
        const size_t lanes = std::min<size_t>(4, count - first);
        float t[4], r[4];
        for (size_t l = 0; l < 4; ++l)
        {
            const size_t i = first + std::min(l, lanes - 1);
            t[l] = storage.agePercent[i] * 0.01f;
            r[l] = ParticleRandom(storage.randomSeed[i], key);
        }
        GradientLanes c;
        switch (g.GetMode())
        {
        case kMinMaxGradientSingleGradient:
            GradientLanesAt(g.maxGradient, t, c);
            break;
        case kMinMaxGradientRandomBetweenColors:
        {
            GradientLanes b;
            ColorLanes(g.minColor, c);
            ColorLanes(g.maxColor, b);
            // One random value serves all four channels, so the result lies on the straight line
            // between the two colours instead of mixing channels separately.
            LerpLanes(c, b, r);
            break;
        }
        case kMinMaxGradientRandomBetweenGradients:
        {
            GradientLanes b;
            GradientLanesAt(g.minGradient, t, c);
            GradientLanesAt(g.maxGradient, t, b);
            LerpLanes(c, b, r);
            break;
        }
        // The random value takes the place of the age as the lookup time, so this colour does not
        // follow the particle's age.
        case kMinMaxGradientRandomColorFromGradient:
            GradientLanesAt(g.maxGradient, r, c);
            break;
        // A single colour, and any mode value not listed above, takes maxColor.
        default:
            ColorLanes(g.maxColor, c); // as stored, not clamped
            break;
        }
        // The storage keeps one array per component, so r, g, b and a go out as separate runs into
        // components 0 to 3. All four are written, whatever vectorComponentCount says.
        const float* channels[4] = { c.r, c.g, c.b, c.a };
        for (int k = 0; k < 4; ++k)
            std::copy(channels[k], channels[k] + lanes, storage.customData[stream][k].data() + first);
    }
}

namespace
{
// The indices are template arguments so that each curve has a plain function of its own, whose
// address the table below can hold.
template<int Stream, int Component>
MinMaxCurve* StreamVector(CustomDataModule& module)
{
    return &module.vectors[Stream][Component];
}
template<int Stream>
MinMaxGradient* StreamColor(CustomDataModule& module)
{
    return &module.colors[Stream];
}
} // namespace

// A row's position is the index of its animatable value, so reordering rows would redirect
// existing indices. One flag, eight curves and eight channels for each of two gradients make 25.
const ModuleBindingRow<CustomDataModule> CustomDataModulePropertyBindings::kRows[25] = {
    BindFlag<CustomDataModule>("CustomDataModule.enabled", &CustomDataModule::enabled),
    BindCurveAt<CustomDataModule>("CustomDataModule.vector0_0.scalar", &StreamVector<0, 0>),
    BindCurveAt<CustomDataModule>("CustomDataModule.vector0_1.scalar", &StreamVector<0, 1>),
    BindCurveAt<CustomDataModule>("CustomDataModule.vector0_2.scalar", &StreamVector<0, 2>),
    BindCurveAt<CustomDataModule>("CustomDataModule.vector0_3.scalar", &StreamVector<0, 3>),
    BindCurveAt<CustomDataModule>("CustomDataModule.vector1_0.scalar", &StreamVector<1, 0>),
    BindCurveAt<CustomDataModule>("CustomDataModule.vector1_1.scalar", &StreamVector<1, 1>),
    BindCurveAt<CustomDataModule>("CustomDataModule.vector1_2.scalar", &StreamVector<1, 2>),
    BindCurveAt<CustomDataModule>("CustomDataModule.vector1_3.scalar", &StreamVector<1, 3>),
    VR_BIND_GRADIENT_COLORS(CustomDataModule, "CustomDataModule.color0", &StreamColor<0>),
    VR_BIND_GRADIENT_COLORS(CustomDataModule, "CustomDataModule.color1", &StreamColor<1>),
};
