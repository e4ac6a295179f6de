/*
 * Locates the light probe cell around a position and blends the spherical harmonics and occlusion
 * of that cell's probes. A caller's hint seeds a walk from cell to cell, and the result is stored
 * as a sample of cell index plus weights. The interpolation functions later read that sample
 * against the same context, so a sample is only meaningful for the cell and probe arrays it was
 * found in. The context itself is filled from the ambient term and an installable scene source,
 * and stays usable for ambient lighting when there is no probe data.
 */
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/RenderLoops/ForwardLights.h"

#include <algorithm>
#include <cmath>
#include "Runtime/Graphics/TriangleBarycentric.h"

namespace
{
    // Column-major 3x3 product: m[0..2] is what the x axis maps to, so reading the floats as rows
    // would transpose the matrix.
    Vector3f MultiplyColumns(const float* m, const Vector3f& v)
    {
        return Vector3f(m[0] * v.x + m[3] * v.y + m[6] * v.z, m[1] * v.x + m[4] * v.y + m[7] * v.z, m[2] * v.x + m[5] * v.y + m[8] * v.z);
    }

    // Keeps the sign of a negative argument, which std::pow with a fractional exponent would turn
    // into NaN.
    double RealCubeRoot(double x) { return std::cbrt(x); }

    // Solves t^3 + a t^2 + b t + c = 0 by substituting t = y - a/3, which leaves y^3 + 3By + 2D =
    // 0. With a positive delta there is one real root, returned even when negative. Otherwise the
    // smallest non-negative root wins, or the largest if all are negative: (-6, 11, -6) has roots
    // 3, 1 and 2 and yields 1.
    float SolveCubic(double a, double b, double c)
    {
        const double A = a / 3.0;
        const double B = b / 3.0 - A * A;
        const double C = B * B * B;
        const double D = A * A * A - A * b / 2.0 + c / 2.0;
        const double delta = C + D * D;
        if (delta > 0)
        {
            const double E = RealCubeRoot(std::sqrt(delta) - D);
            return float(E - A - B / E);
        }
        // The clamp stops rounding from pushing the ratio just past 1 or -1, where acos gives NaN.
        const double theta = std::acos(std::clamp(-D / std::sqrt(-C), -1.0, 1.0));
        const double rho = RealCubeRoot(std::sqrt(-C));
        const double q = rho - B / rho;
        const double kTwoPi = 6.2831854820251465, kFourPi = 12.566370964050293;
        const double roots[3] = { q * std::cos(theta / 3.0) - A, q * std::cos((theta + kTwoPi) / 3.0) - A, q * std::cos((theta + kFourPi) / 3.0) - A };
        double best = -1;
        bool found = false;
        for (double t : roots)
            if (t >= 0 && (!found || t < best))
            {
                best = t;
                found = true;
            }
        if (!found)
            best = std::max({ roots[0], roots[1], roots[2] });
        return float(best);
    }

    // Falls back to the linear solution when a is nearly zero, and to 0 when there is no real
    // root. Only the root with +sqrt is considered: (1, -3, 2) yields 2, not 1.
    float SolveQuadratic(float a, float b, float c)
    {
        if (std::fabs(a) < 1e-5f)
            return std::fabs(b) > 1e-5f ? -c / b : 0.0f;
        const float delta = b * b - 4 * a * c;
        if (delta < 0)
            return 0.0f;
        return (std::sqrt(delta) - b) / (2 * a);
    }

    bool ProbeInRange(const LightProbeContext& c, int probe) { return probe >= 0 && probe < c.positionCount; }

    // The 3 or 4 probes of a sample's cell; 0 when the cell is unusable.
    int CellProbes(const LightProbeContext& c, const LightProbeSample& sample, int out[4])
    {
        if (sample.tetrahedron < 0 || sample.tetrahedron >= c.cellCount)
            return 0;
        const LightProbeCell& cell = c.cells[sample.tetrahedron];
        // A negative fourth entry marks an open hull cell with three probes. The indices are
        // copied unchecked, so users of the result must range-check them.
        const int n = cell.probes[3] < 0 ? 3 : 4;
        for (int i = 0; i < n; ++i)
            out[i] = cell.probes[i];
        return n;
    }
}

// Requires a valid cellIndex. A weight below zero means x lies outside the cell, beyond the face
// opposite that probe.
void ProbeCellWeights(const LightProbeContext& probes, int cellIndex, const Vector3f& x, ProbeCellResult& r)
{
    const LightProbeCell& cell = probes.cells[cellIndex];
    r.t = 0;
    auto position = [&](int probe) { return ProbeInRange(probes, probe) ? probes.positions[probe] : Vector3f(0, 0, 0); };
    if (cell.probes[3] >= 0)
    {
        // The matrix yields three barycentric weights relative to the fourth probe, and the last
        // is the remainder so they sum to 1. With an identity matrix and that probe at the origin,
        // x = (0.25, 0.25, 0.25) gives four weights of 0.25.
        const Vector3f w = MultiplyColumns(cell.matrix, x - position(cell.probes[3]));
        r.weights[0] = w.x;
        r.weights[1] = w.y;
        r.weights[2] = w.z;
        r.weights[3] = 1.0f - w.x - w.y - w.z;
        return;
    }
    const Vector3f p0 = position(cell.probes[0]), p1 = position(cell.probes[1]), p2 = position(cell.probes[2]);
    const float s = Dot(x - p0, Cross(p1 - p0, p2 - p0));
    // x is behind the hull triangle. The weights 0, 0, 0, -1 make the search step through
    // neighbour 3.
    if (s < 0)
    {
        r.weights[0] = r.weights[1] = r.weights[2] = 0;
        r.weights[3] = -1;
        r.t = s;
        return;
    }
    const Vector3f k(cell.matrix[9], cell.matrix[10], cell.matrix[11]);
    // The polynomial's coefficients are affine in x, with the translation in matrix[9..11]. Its
    // root t is how far the triangle's corners slide along their hull rays before its plane
    // reaches x; -1 in the fourth slot selects the cubic, other negative values the quadratic.
    const Vector3f coefficients = MultiplyColumns(cell.matrix, x) + k;
    const float t = cell.probes[3] == -1 ? SolveCubic(coefficients.x, coefficients.y, coefficients.z)
                                         : SolveQuadratic(coefficients.x, coefficients.y, coefficients.z);
    auto ray = [&](int probe) { return ProbeInRange(probes, probe) && probes.hullRays != nullptr ? probes.hullRays[probe] : Vector3f(0, 0, 0); };
    const Vector3f q0 = p0 + ray(cell.probes[0]) * t, q1 = p1 + ray(cell.probes[1]) * t, q2 = p2 + ray(cell.probes[2]) * t;
    const Vector3f w = ComputeTriangleBarycentric(q0, q1, q2, x);
    r.weights[0] = w.x;
    r.weights[1] = w.y;
    r.weights[2] = w.z;
    r.weights[3] = 0;
    r.t = t;
}

void SearchProbeCell(const LightProbeContext& probes, const Vector3f& position, int32_t& hint, ProbeCellResult& r)
{
    if (probes.cellCount <= 0)
    {
        hint = 0;
        return;
    }
    // A hint kept from another probe set may be out of range, so the walk restarts at cell 0.
    if (hint < 0 || hint >= probes.cellCount)
        hint = 0;
    int previous = -1, beforePrevious = -1;
    for (int step = 0; step < probes.cellCount; ++step)
    {
        ProbeCellWeights(probes, hint, position, r);
        const float* w = r.weights;
        if (w[0] >= 0 && w[1] >= 0 && w[2] >= 0 && w[3] >= 0)
            return;
        // Back in the cell visited two steps ago, the walk is bouncing between two neighbours, for
        // instance when rounding puts x just outside both, so it settles here.
        if (hint == beforePrevious)
            return;
        int opposite;
        // Leaves through the face opposite the lowest weight: (0.5, -0.2, 0.3, 0.4) picks 1.
        // Strict comparisons send ties to the higher index.
        if (w[0] < w[1] && w[0] < w[2] && w[0] < w[3])
            opposite = 0;
        else if (w[1] < w[2] && w[1] < w[3])
            opposite = 1;
        else if (w[2] < w[3])
            opposite = 2;
        else
            opposite = 3;
        const int next = probes.cells[hint].neighbours[opposite];
        // A hull face without a neighbour ends the walk where it stands.
        if (next < 0 || next >= probes.cellCount)
            return;
        beforePrevious = previous;
        previous = hint;
        hint = next;
    }
}

// The baked and realtime parts have separate counts, so a probe may contribute either one alone;
// with neither, the result is zero.
void ProbeSH(const LightProbeContext& c, int probe, SphericalHarmonicsL2& out)
{
    out.SetZero();
    if (probe >= 0 && probe < c.probeCount && c.probeSH != nullptr)
        out = c.probeSH[probe];
    if (c.realtimeSH != nullptr && probe >= 0 && probe < c.realtimeCount)
        out.AddWeighted(c.realtimeSH[probe], c.realtimeWeight);
}

// An unusable cell gives zero, not the ambient term. Weights are applied as stored, without
// renormalising.
void InterpolatedProbeSH(const LightProbeContext& c, const LightProbeSample& sample, SphericalHarmonicsL2& out)
{
    out.SetZero();
    int probes[4];
    const int n = CellProbes(c, sample, probes);
    SphericalHarmonicsL2 one;
    for (int i = 0; i < n; ++i)
    {
        ProbeSH(c, probes[i], one);
        out.AddWeighted(one, sample.weights[i]);
    }
}

// Without occlusion data every channel is 1, unoccluded. With data, channels that no entry names
// are 0, and entries sharing a channel add up.
void ProbeOcclusionVector(const LightProbeContext& c, int probe, float out[4])
{
    if (c.occlusion == nullptr || probe < 0 || probe >= c.probeCount)
    {
        std::fill(out, out + 4, 1.0f);
        return;
    }
    std::fill(out, out + 4, 0.0f);
    const LightProbeOcclusion& o = c.occlusion[probe];
    for (int e = 0; e < 4; ++e)
        if (o.maskChannel[e] >= 0 && o.maskChannel[e] < 4)
            out[o.maskChannel[e]] += o.occlusion[e];
}

// Channels named by none of the cell's probes keep the caller's values, so inOut must be
// initialised. Weights of 0.5 and 0.5 over occlusions 1 and 0.5 in one channel give 0.75; a probe
// lacking that channel adds nothing.
void InterpolatedOcclusionVector(const LightProbeContext& c, const LightProbeSample& sample, float inOut[4])
{
    int probes[4];
    const int n = c.occlusion != nullptr ? CellProbes(c, sample, probes) : 0;
    if (n == 0)
    {
        std::fill(inOut, inOut + 4, 1.0f);
        return;
    }
    float sum[4] = {};
    bool touched[4] = {};
    for (int i = 0; i < n; ++i)
    {
        if (probes[i] < 0 || probes[i] >= c.probeCount)
            continue;
        const LightProbeOcclusion& o = c.occlusion[probes[i]];
        for (int e = 0; e < 4; ++e)
            if (o.maskChannel[e] >= 0 && o.maskChannel[e] < 4)
            {
                sum[o.maskChannel[e]] += sample.weights[i] * o.occlusion[e];
                touched[o.maskChannel[e]] = true;
            }
    }
    for (int ch = 0; ch < 4; ++ch)
        if (touched[ch])
            inOut[ch] = sum[ch];
}

float ProbeOcclusionForLight(const LightProbeContext& c, int probe, int bakedLightIndex)
{
    // Rejecting a negative index first keeps it from matching a negative lightIndex entry.
    if (bakedLightIndex < 0 || c.occlusion == nullptr || probe < 0 || probe >= c.probeCount)
        return 1.0f;
    const LightProbeOcclusion& o = c.occlusion[probe];
    for (int e = 0; e < 4; ++e)
        if (o.lightIndex[e] == bakedLightIndex)
            return o.occlusion[e];
    return 1.0f;
}

// A probe without an entry for the light counts as unoccluded: with four weights of 0.25, one
// occlusion of 0.2 and three missing entries, the sum is 0.8.
float InterpolatedOcclusionForLight(const LightProbeContext& c, const LightProbeSample& sample, int bakedLightIndex)
{
    int probes[4];
    const int n = bakedLightIndex >= 0 && c.occlusion != nullptr ? CellProbes(c, sample, probes) : 0;
    if (n == 0)
        return 1.0f;
    float sum = 0;
    for (int i = 0; i < n; ++i)
        sum += sample.weights[i] * ProbeOcclusionForLight(c, probes[i], bakedLightIndex);
    return sum;
}

void FindProbeCell(const LightProbeContext& c, const Vector3f& position, int32_t& hint, LightProbeSample& sample)
{
    // Must come before the search, which leaves r unwritten when there are no cells. The -1 makes
    // CellProbes reject the sample.
    if (c.cellCount <= 0)
    {
        sample.tetrahedron = -1;
        return;
    }
    ProbeCellResult r;
    SearchProbeCell(c, position, hint, r);
    std::copy(r.weights, r.weights + 4, sample.weights);
    sample.extra = r.t;
    sample.tetrahedron = hint;
}

namespace
{
SceneLightProbesSource s_SceneProbes = nullptr;
}

void SetSceneLightProbesSource(SceneLightProbesSource source)
{
    s_SceneProbes = source;
}

// Ambient is written before the source is consulted, so it is there even when the early return
// leaves the flags unset. Flag 1 means probes exist and 2 that cells do too, giving 3 for both.
void FillLightProbeContext(LightProbeContext& record)
{
    record = LightProbeContext();
    GetAmbientSH(record.ambient);
    if (s_SceneProbes == nullptr || !s_SceneProbes(record) || record.probeCount <= 0)
        return;
    record.flags = 1;
    if (record.cellCount > 0)
        record.flags |= 2;
}

// Ambient is used only when usesProbes is false; a node that uses probes but has an invalid index
// gets zero.
void ProbeSHForNode(const LightProbeContext& c, const RenderNode& node, bool usesProbes, SphericalHarmonicsL2& out)
{
    if (!usesProbes)
    {
        out = c.ambient;
        return;
    }
    // A node that samples no cell uses the one probe its hint names.
    if ((node.rendererFlags & kRendererNoProbeSamplingBit) != 0)
        ProbeSH(c, node.lightProbeSample.tetrahedron, out);
    else
        InterpolatedProbeSH(c, node.lightProbeSample, out);
}
