/*
 * Turns wind sources into the shader values that move trees, and sets up the shader property names
 * for terrain, trees and wind. Sources join a shared locked list; WindManager::Update sums their
 * forces and Step hands the result to a wind as a target direction and strength. TreeWind::Advance
 * then eases towards that target, adds gusts and fills the outputs array. Mode 0 sources act on
 * entries and local winds alike, while ranged ones reach local winds only. InitializeWindManager
 * has to run before local winds can be created.
 */
#include "Runtime/Shaders/TreeWind.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "Runtime/Allocator/PoolAllocator.h"
#include "Runtime/Core/StaticInitializer.h"
#include "Runtime/ShaderNames/ShaderPropertySheet.h"

FastPropertyName gWindProperties[kWindPropertyCount];

namespace
{
// These tables stand above the units because objects in one source file are constructed from top
// to bottom, and the unit constructors fill them.
TerrainPropertyIds gTerrain;
TreePropertyIds gTree;

// Three units, each asking for its names in this order, so the user ids come out the same.
struct TerrainUnit
{
    TerrainUnit()
    {
        TerrainPropertyIds& t = gTerrain;
        t.mainTex.Init("_MainTex");
        t.cutoff.Init("_Cutoff");
        t.detailMainTex.Init("_MainTex");
        t.maxDistanceSqr.Init("_maxDistanceSqr");
        t.cameraPosition.Init("_CameraPosition");
        t.waveAndDistance.Init("_WaveAndDistance");
        t.wavingTint.Init("_WavingTint");
        t.cameraRight.Init("_CameraRight");
        t.cameraUp.Init("_CameraUp");
        t.control.Init("_Control");
        t.specColor.Init("_SpecColor");
        t.shininess.Init("_Shininess");
        t.smoothness.Init("_Smoothness");
        t.specularTex.Init("_SpecularTex");
        t.metallicTex.Init("_MetallicTex");
        static const char* const kLayers[5][4] = {
            { "_Splat0", "_Splat1", "_Splat2", "_Splat3" },
            { "_Normal0", "_Normal1", "_Normal2", "_Normal3" },
            { "_Specular0", "_Specular1", "_Specular2", "_Specular3" },
            { "_Metallic0", "_Metallic1", "_Metallic2", "_Metallic3" },
            { "_Smoothness0", "_Smoothness1", "_Smoothness2", "_Smoothness3" },
        };
        FastPropertyName* layers[5] = { t.splat, t.normal, t.specular, t.metallic, t.layerSmoothness };
        for (int k = 0; k < 5; ++k)
            for (int i = 0; i < 4; ++i)
                layers[k][i].Init(kLayers[k][i]);
        t.baseMainTex.Init("_MainTex");
        t.wind.Init("_Wind");
        t.windQuality.Init("_WindQuality");
        t.windEnabled.Init("_WindEnabled");
    }
} gTerrainUnit;

struct WindUnit
{
    WindUnit()
    {
        static const char* const kNames[kWindPropertyCount] = { "_ST_WindVector", "_ST_WindGlobal", "_ST_WindBranch",
            "_ST_WindBranchTwitch", "_ST_WindBranchWhip", "_ST_WindBranchAnchor", "_ST_WindBranchAdherences",
            "_ST_WindTurbulences", "_ST_WindLeaf1Ripple", "_ST_WindLeaf1Tumble", "_ST_WindLeaf1Twitch",
            "_ST_WindLeaf2Ripple", "_ST_WindLeaf2Tumble", "_ST_WindLeaf2Twitch", "_ST_WindFrondRipple",
            "_ST_WindAnimation", "_WindEnabled" };
        // The position in kNames is the position in gWindProperties, and BuildWindPropertyTemplate
        // picks properties by that number, so reordering the names changes what it sets.
        for (int i = 0; i < kWindPropertyCount; ++i)
            gWindProperties[i].Init(kNames[i]);
    }
} gWindUnit;

struct TreeUnit
{
    TreeUnit()
    {
        gTree.windQuality.Init("_WindQuality");
        gTree.lightDirections.Init("_TerrainTreeLightDirections");
        gTree.lightColors.Init("_TerrainTreeLightColors");
        gTree.billboardCameraRight.Init("_TreeBillboardCameraRight");
        gTree.billboardCameraUp.Init("_TreeBillboardCameraUp");
        gTree.billboardCameraFront.Init("_TreeBillboardCameraFront");
        gTree.billboardCameraPos.Init("_TreeBillboardCameraPos");
        gTree.billboardDistances.Init("_TreeBillboardDistances");
    }
} gTreeUnit;

void StartWind(void*)
{
    InitializeWindManager();
}
void StopWind(void*)
{
    CleanupWindManager();
}
// InitializeWindManager reads the indices that gWindUnit fills in, so StartWind must not run
// before the units above are constructed.
StaticInitializerRegistration gWindManagerRegistration(StartWind, StopWind, 1);

// A zero vector comes back as zero instead of being divided by its length; ComputeWindAt relies on
// this when a source sits exactly on its aim point.
Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 0 ? v / length : Vector3f(0, 0, 0);
}

float Sigmoid(double g)
{
    return float(1.0 / (1.0 + std::exp(-(12.0 * g - 6.0))));
}

float Clamp01(double v)
{
    return float(std::min(1.0, std::max(0.0, v)));
}
} // namespace

const TerrainPropertyIds& GetTerrainPropertyIds()
{
    return gTerrain;
}
const TreePropertyIds& GetTreePropertyIds()
{
    return gTree;
}

// Rows run from z = 1 down to z = -1, with x rising inside a row, so an offset sits at 3 * (1 - z)
// + x + 1. For example (1, 0, -1) is entry 8, and the centre is entry 4.
const Vector3f kTreeNeighbourOffsets[9] = { { -1, 0, 1 }, { 0, 0, 1 }, { 1, 0, 1 }, { -1, 0, 0 }, { 0, 0, 0 },
    { 1, 0, 0 }, { -1, 0, -1 }, { 0, 0, -1 }, { 1, 0, -1 } };

// Fills the sheet with zero values just to fix its layout. The full form holds one float and
// fifteen vectors, the reduced one a float and three vectors, which matches the 16 and 4 reserved.
// Position 15 is left out of both.
void BuildWindPropertyTemplate(ShaderPropertySheet& sheet, bool reduced)
{
    static const float kZero[4] = {};
    sheet.Clear(false);
    sheet.Reserve(reduced ? 4 : 16);
    sheet.SetFloat(gWindProperties[16].index, 0);
    if (reduced)
    {
        for (int position : { 0, 1, 6 })
            sheet.SetVector(gWindProperties[position].index, kZero);
        return;
    }
    for (int position = 0; position <= 14; ++position)
        sheet.SetVector(gWindProperties[position].index, kZero);
}

// A xorshift step over four words: the older three move down one place and the new word is mixed
// from the oldest and the newest. A state of four zeros would yield zero for ever, so the seed
// must not be all zero.
uint32_t WindRandom::Next()
{
    const uint32_t t = x ^ (x << 11);
    x = y;
    y = z;
    z = w;
    w = w ^ (w >> 19) ^ t ^ (t >> 8);
    return w;
}

// Scales the low 23 bits to 0..1. The factor is one float step above 2^-23, so the largest draw,
// 0x7FFFFF, rounds to exactly 1: the upper end is included.
float WindRandom::NextFloat()
{
    static const float kUnit = [] {
        const uint32_t bits = 0x34000001u;
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }();
    return float(Next() & 0x7FFFFFu) * kUnit;
}

// One generator serves all winds, so the gusts of one wind depend on how many draws others made
// before it. Next takes no lock, so winds with gusts have to be advanced from one thread at a
// time.
WindRandom& WindRandom::Get()
{
    static WindRandom random;
    return random;
}

// Reads a curve of ten evenly spaced points at s in 0..1, linearly between neighbours. With s =
// 0.5, c is 4.5 and the result is the mean of entries 4 and 5.
float SampleWindCurve(const float curve[kWindCurveSize], float s)
{
    const float c = 9.0f * s;
    int i = int(c);
    int j;
    float t;
    // At s = 1 c is 9, and i + 1 would read past the last point, so both indices stop at 9.
    if (i > 8)
    {
        i = j = 9;
        t = 0;
    }
    else if (i < 0)
    {
        i = j = 0;
        t = 0;
    }
    else
    {
        j = i + 1;
        t = c - float(i);
    }
    return (1 - t) * curve[i] + t * curve[j];
}

// Starts a new transition only when a target really changes, so repeating the same target does not
// restart the easing. The start time is lastTime, so it has to be called before Advance moves that
// on.
void TreeWind::SetTarget(const Vector3f& d, float s)
{
    const double now = lastTime;
    if (d != targetDirection)
    {
        targetDirection = d;
        directionChangeStart = now;
        // e is 0 for the same direction and 1 for the opposite one, so a turn takes between half
        // and the whole of directionResponse. At a right angle e = 0.5 and the factor is 0.75: a
        // response of 4 gives 3 time units.
        const float e = 1 - (Dot(direction, d) + 1) / 2;
        directionChangeEnd = now + params.directionResponse * (e + 0.5f * (1 - e));
        oldDirection = direction;
        // The turn goes by way of this midpoint. For exactly opposite directions the sum is zero,
        // and so is the midpoint.
        halfwayDirection = NormalizeOrZero((direction + d) / 2);
    }
    if (s != targetStrength)
    {
        strengthChangeStart = now;
        const float f = std::fabs(s - strength);
        strengthChangeEnd = now + params.strengthResponse * (f + 0.5f * (1 - f));
        strengthStartValue = strength;
        targetStrength = s;
    }
}

// Runs a gust through rise, hold and fall. A new one may start after the fall has ended or during
// a hold, never while rising or falling; between riseEnd and holdEnd gustStrength is simply left
// as it is.
void TreeWind::UpdateGust(double time, double elapsed)
{
    const TreeWindParams& p = params;
    WindRandom& random = WindRandom::Get();
    if (time > fallEnd || (time > riseEnd && time < holdEnd))
    {
        const float r = random.NextFloat();
        // elapsed scales both sides, so the chance is gustFrequency percent per call whatever the
        // step, and a step of zero never starts a gust.
        if (elapsed * (1 - r) < p.gustFrequency * elapsed * 0.01)
        {
            gustStart = time;
            gustStartStrength = gustStrength;
            const float m = random.NextFloat();
            // The cap of 1 - strength keeps gust and steady wind together from aiming above full
            // strength.
            gustTarget = std::min(p.gustStrength[0] * m + p.gustStrength[1] * (1 - m), 1 - strength);
            const double a = std::fabs(gustTarget - strength);
            // t grows with the size of the change: with a response of 5 and a = 0.2 it is 5 * (0.2
            // + 0.4) = 3. The rise then takes 3 to 6 and the fall 6 to 9, each times its own
            // factor.
            const double t = p.strengthResponse * (a + 0.5 * (1 - a));
            const float c = random.NextFloat();
            riseEnd = time + (gustTarget > gustStrength ? p.gustRise : p.gustFall) * (t * c + 2 * t * (1 - c));
            const float hold = random.NextFloat();
            holdEnd = riseEnd + p.gustDuration[0] * hold + p.gustDuration[1] * (1 - hold);
            const float o = random.NextFloat();
            fallEnd = holdEnd + p.gustFall * (2 * t * o + 3 * t * (1 - o));
        }
    }
    if (time < riseEnd)
    {
        // A rise of no length (or time before its start) is already complete.
        const double span = riseEnd - gustStart;
        const double g = span > 0 ? (time - gustStart) / span : 1.0;
        const double sg = Sigmoid(g);
        gustStrength = float(gustTarget * sg + gustStartStrength * (1 - sg));
    }
    else if (time > holdEnd && fallEnd > 0 && fallEnd > holdEnd)
    {
        const double g = (time - holdEnd) / (fallEnd - holdEnd);
        // Once time is well past fallEnd, h exceeds 1 and the product goes negative; the clamp
        // below then holds the gust at 0 until another starts.
        const double h = 0.5 * g + 0.5 * Sigmoid(g);
        gustStrength = float(gustTarget * (1 - h));
    }
    gustStrength = Clamp01(gustStrength);
}

Vector3f TreeWind::ComputeAnchor() const
{
    const Vector3f v = NormalizeOrZero(Vector3f(direction.x, direction.y + params.anchorVerticalBias, direction.z));
    return Vector3f(params.anchorOffset[0], params.anchorOffset[1], params.anchorOffset[2]) +
        v * (params.branchLength * params.anchorDistanceScale);
}

// Moves the wind to the given time. A lastTime of -1 marks a wind that has never advanced, whose
// first step has no length. A disabled wind still records the time, so enabling it later does not
// bring one huge step.
void TreeWind::Advance(bool enabled, double time)
{
    const double dt = lastTime == -1 ? 0.0 : time - lastTime;
    lastTime = time;
    if (!enabled)
    {
        ResetOutputs();
        return;
    }
    if (gustsEnabled)
        UpdateGust(time, dt);

    const float f = directionChangeEnd == directionChangeStart
        ? 1.0f
        : Clamp01((time - directionChangeStart) / (directionChangeEnd - directionChangeStart));
    // Averages a linear and a smoothstep ramp. With f = 0.25 that is 0.125 + 0.078 = 0.203, which
    // lies in the first half, so d is about 41% of the way from the old direction to the midpoint.
    const float g = 0.5f * f + 0.5f * (3 * f * f - 2 * f * f * f);
    Vector3f d = g < 0.5f ? oldDirection + (halfwayDirection - oldDirection) * (2 * g)
                          : halfwayDirection + (targetDirection - halfwayDirection) * (2 * (g - 0.5f));
    direction = NormalizeOrZero(d);

    const float v = strengthChangeEnd == strengthChangeStart
        ? 0.0f
        : Clamp01((time - strengthChangeStart) / (strengthChangeEnd - strengthChangeStart));
    // Smoothstep again: v = 0.25 gives w = 0.156, so going from strength 0.2 to 1 yields about
    // 0.325.
    const float w = 3 * v * v - 2 * v * v * v;
    strength = targetStrength * w + strengthStartValue * (1 - w);

    const float s = Clamp01(gustStrength + strength);
    // Displacement and phases are summed step by step instead of computed from the absolute time,
    // so a change in strength alters their speed without making them jump.
    displacement[0] += float(dt) * params.displacementScale * direction.x * s;
    displacement[1] += float(dt) * params.displacementScale * direction.y * s;
    for (int k = 0; k < kWindOscillators; ++k)
    {
        oscillatorSteps[k] = float(dt) * SampleWindCurve(params.frequencies[k], s);
        phases[k] += oscillatorSteps[k];
    }
    WriteOutputs(s);
}

// Samples the parameter curves at the combined strength s and packs them with the phases into rows
// of four. Some slots are not written here and keep their earlier value.
void TreeWind::WriteOutputs(float s)
{
    const TreeWindParams& p = params;
    auto curve = [s](const float* c) { return SampleWindCurve(c, s); };
    float(*o)[4] = outputs;
    o[0][0] = direction.x, o[0][1] = direction.y, o[0][2] = direction.z, o[0][3] = s;
    o[1][0] = phases[0], o[1][1] = curve(p.curvesA[0]);
    o[1][2] = p.globalDivisor == 0 ? 1.0f : 1.0f / p.globalDivisor, o[1][3] = p.globalConstant;
    o[2][0] = phases[1], o[2][1] = curve(p.curvesA[2]), o[2][2] = phases[2], o[2][3] = curve(p.curvesB[0]);
    o[3][0] = p.constantsA[1], o[3][1] = p.constantsA[2], o[3][2] = p.constantsB[1], o[3][3] = p.constantsB[2];
    o[4][0] = curve(p.curvesA[4]), o[4][1] = curve(p.curvesB[2]);
    const Vector3f anchor = ComputeAnchor();
    const float length = Magnitude(anchor);
    // The anchor is stored as a unit vector plus its length; a zero anchor has no direction, so
    // the row is cleared.
    if (length > 0)
        o[5][0] = anchor.x / length, o[5][1] = anchor.y / length, o[5][2] = anchor.z / length, o[5][3] = length;
    else
        o[5][0] = o[5][1] = o[5][2] = o[5][3] = 0;
    o[6][0] = curve(p.curvesA[1]);
    o[6][1] = curve(p.curvesA[3]) * (p.branchLengthOnAdherenceY ? p.branchLength : 1.0f);
    o[6][2] = curve(p.curvesB[1]) * (p.branchLengthOnAdherenceZ ? p.branchLength : 1.0f);
    o[7][0] = p.constantsA[0], o[7][1] = p.constantsB[0];
    // These are the frequency curves of oscillators 5 and 8, whose phases go into the same rows as
    // the quotients below. A frequency under 2^-23 gives 0 instead of a huge or infinite value.
    const float d1 = curve(p.frequencies[5]), d2 = curve(p.frequencies[8]);
    const float kTiny = 1.0f / 8388608.0f;
    o[8][0] = phases[3], o[8][1] = curve(p.leaf1Curves[0]), o[8][2] = p.leaf1RippleConstant;
    o[9][0] = phases[4], o[9][1] = curve(p.leaf1Curves[1]), o[9][2] = curve(p.leaf1Curves[2]), o[9][3] = curve(p.leaf1Curves[3]);
    o[10][0] = curve(p.leaf1Curves[4]), o[10][1] = d1 < kTiny ? 0.0f : 10 * p.leaf1TwitchNumerator / d1, o[10][2] = phases[5];
    o[11][0] = phases[6], o[11][1] = curve(p.leaf2Curves[0]), o[11][2] = p.leaf2RippleConstant;
    o[12][0] = phases[7], o[12][1] = curve(p.leaf2Curves[1]), o[12][2] = curve(p.leaf2Curves[2]), o[12][3] = curve(p.leaf2Curves[3]);
    o[13][0] = curve(p.leaf2Curves[4]), o[13][1] = d2 < kTiny ? 0.0f : 10 * p.leaf2TwitchNumerator / d2, o[13][2] = phases[8];
    o[14][0] = phases[9], o[14][1] = curve(p.frondCurve), o[14][2] = p.frondConstants[0], o[14][3] = p.frondConstants[1];
}

// Puts in the resting values for a disabled wind: direction along x, strength 0, and 1 in a few
// slots.
void TreeWind::ResetOutputs()
{
    float(*o)[4] = outputs;
    o[0][0] = 1, o[0][1] = o[0][2] = o[0][3] = 0;
    o[1][0] = o[1][1] = 0, o[1][2] = o[1][3] = 1;
    std::fill(o[2], o[2] + 4, 0.0f);
    std::fill(o[3], o[3] + 4, 0.0f);
    o[4][0] = o[4][1] = 0;
    o[5][0] = o[5][1] = o[5][2] = 0;
    o[6][0] = o[6][1] = o[6][2] = 0;
    o[7][0] = o[7][1] = 0;
    o[8][0] = o[8][1] = 0, o[8][2] = 1;
    std::fill(o[9], o[9] + 4, 0.0f);
    o[10][0] = o[10][1] = o[10][2] = 0;
    o[11][0] = o[11][1] = 0, o[11][2] = 1;
    std::fill(o[12], o[12] + 4, 0.0f);
    o[13][0] = o[13][1] = o[13][2] = 0;
    o[14][0] = o[14][1] = o[14][2] = 0, o[14][3] = 1;
}

namespace
{
std::mutex gSourcesLock;
WindSource gSourceHead;
struct SourceListInit
{
    // An empty list is a head linked to itself. Join writes through gSourceHead.prev, so this has
    // to run before the first Join.
    SourceListInit() { gSourceHead.prev = gSourceHead.next = &gSourceHead; }
} gSourceListInit;
} // namespace

// A non-null next means the source is already listed, which makes a second Join harmless. New
// sources go in at the tail.
void WindSource::Join()
{
    std::lock_guard<std::mutex> lock(gSourcesLock);
    if (next)
        return;
    prev = gSourceHead.prev;
    next = &gSourceHead;
    gSourceHead.prev->next = this;
    gSourceHead.prev = this;
}

void WindSource::Leave()
{
    std::lock_guard<std::mutex> lock(gSourcesLock);
    if (!next)
        return;
    prev->next = next;
    next->prev = prev;
    // Clearing the links marks the source as unlisted, so it can join again and another Leave does
    // nothing.
    prev = next = nullptr;
}

// Copies the pointers so that forces are computed without holding the lock. The copy does not keep
// a source alive; the caller has to make sure none is destroyed while it is in use.
std::vector<WindSource*> GetWindSources()
{
    std::lock_guard<std::mutex> lock(gSourcesLock);
    std::vector<WindSource*> sources;
    for (WindSource* s = gSourceHead.next; s && s != &gSourceHead; s = s->next)
        sources.push_back(s);
    return sources;
}

// Mode 0 blows along forward everywhere and needs no local wind. Other modes act only when the box
// of the local wind comes within radius, and the force does not weaken with distance. On false the
// outputs are left untouched.
bool WindSource::ComputeForce(const TreeLocalWind* local, Vector3f& outDirection, float& outForce) const
{
    if (mode == 0)
    {
        outDirection = NormalizeOrZero(forward);
        outForce = strength;
        return true;
    }
    if (!local || radius <= 0)
        return false;
    // Squared distance from the source to the nearest point of the box, zero inside it. With a
    // half-size of 1 about the origin and a source at x = 3, d2 is 4: a radius of 3 reaches it, a
    // radius of 2 does not.
    float d2 = 0;
    for (int i = 0; i < 3; ++i)
    {
        const float below = (local->center[i] - local->extents[i]) - position[i];
        const float above = position[i] - (local->center[i] + local->extents[i]);
        const float out = std::max({ below, above, 0.0f });
        d2 += out * out;
    }
    if (!(1 - d2 / (radius * radius) > 0))
        return false;
    // The wind blows towards a point half an extent above the centre of the box.
    const Vector3f to(local->center.x, local->center.y + local->extents.y / 2, local->center.z);
    outDirection = NormalizeOrZero(to - position);
    outForce = strength;
    return true;
}

Vector3f ComputeWindAt(const TreeLocalWind* local, int mode)
{
    Vector3f sum(0, 0, 0);
    for (const WindSource* source : GetWindSources())
    {
        Vector3f direction;
        float force = 0;
        // Mode 0 selects just the mode 0 sources, and any other value selects the rest, so the
        // global and ranged sums never count a source twice.
        if ((mode == 0) == (source->mode == 0) && source->ComputeForce(local, direction, force))
            sum += direction * force;
    }
    return sum;
}

namespace
{
WindManager* gWindManager = nullptr;
PoolAllocator* gLocalWindPool = nullptr;
int32_t gFullHash = 0, gReducedHash = 0;
} // namespace

WindManager* WindManager::Get()
{
    return gWindManager;
}
int32_t WindManager::FullSheetHash()
{
    return gFullHash;
}
int32_t WindManager::ReducedSheetHash()
{
    return gReducedHash;
}

// Sums the global sources again only when m_LastUpdate has moved since the last sum. Update moves
// it at its very end, so its own call may use a sum cached since the previous update.
Vector3f WindManager::GetGlobalWind()
{
    if (m_GlobalWindTime != m_LastUpdate)
    {
        m_GlobalWind = ComputeWindAt(nullptr, 0);
        m_GlobalWindTime = m_LastUpdate;
    }
    return m_GlobalWind;
}

// Splits the force into direction and strength: (3, 0, 4) becomes (0.6, 0, 0.8) and 5. For a force
// near zero the old target direction stays and only the strength fades, which avoids dividing by a
// tiny length.
void WindManager::Step(TreeWind& wind, const Vector3f& force, float time)
{
    const float length = Magnitude(force);
    if (length <= 1e-6f)
        wind.SetTarget(wind.targetDirection, 0);
    else
        wind.SetTarget(force / length, length);
    wind.Advance(enabled, time);
}

void WindManager::Update(float time)
{
    const Vector3f global = GetGlobalWind();
    for (Entry& entry : entries)
    {
        if (!entry.dirty)
        {
            // A wind that is not dirty stands still, but its clock moves on, so its next step
            // covers just the time since the last update.
            entry.wind->lastTime = time;
            continue;
        }
        Step(*entry.wind, global, time);
        // The flag is used up by the step, so a wind has to be marked dirty again to move in the
        // next update.
        entry.dirty = false;
    }
    for (TreeLocalWind* local : localWinds)
    {
        if (!local->dirty)
        {
            local->wind.lastTime = time;
            continue;
        }
        Step(local->wind, global + ComputeWindAt(local, 1), time);
        local->dirty = false;
    }
    m_LastUpdate = time;
}

// Builds the object in a pool block and lists it for Update. Returns null when the pool does not
// exist or has no block to give. The result has to go back through DestroyLocalWind, not delete.
TreeLocalWind* WindManager::CreateLocalWind()
{
    if (!gLocalWindPool)
        return nullptr;
    void* block = gLocalWindPool->Allocate(sizeof(TreeLocalWind));
    if (!block)
        return nullptr;
    TreeLocalWind* local = new (block) TreeLocalWind();
    localWinds.push_back(local);
    return local;
}

void WindManager::DestroyLocalWind(TreeLocalWind* local)
{
    if (!local)
        return;
    // Taken off the list first, so Update cannot meet a destroyed wind. The destructor is called
    // by hand because the memory belongs to the pool.
    localWinds.erase(std::remove(localWinds.begin(), localWinds.end(), local), localWinds.end());
    local->~TreeLocalWind();
    gLocalWindPool->Deallocate(local);
}

void InitializeWindManager()
{
    if (gWindManager)
        return;
    static_assert(sizeof(TreeLocalWind) <= 1904, "a local wind fits its pool block");
    gLocalWindPool = new PoolAllocator(kMemTerrain, "TreeLocalWind", 1904, 38080, 16);
    gWindManager = new WindManager();
    ShaderPropertySheet sheet;
    BuildWindPropertyTemplate(sheet, false);
    sheet.ComputeHashes();
    gFullHash = sheet.GetContentHash();
    // The sheet can be reused because the template function clears it first.
    BuildWindPropertyTemplate(sheet, true);
    sheet.ComputeHashes();
    gReducedHash = sheet.GetContentHash();
}

void CleanupWindManager()
{
    // Walks a copy, since DestroyLocalWind erases from localWinds. The winds go before the pool
    // that holds their memory.
    if (gWindManager)
        for (TreeLocalWind* local : std::vector<TreeLocalWind*>(gWindManager->localWinds))
            gWindManager->DestroyLocalWind(local);
    delete gWindManager;
    gWindManager = nullptr;
    delete gLocalWindPool;
    gLocalWindPool = nullptr;
}

void UpdateLocalWindZones(float time)
{
    if (gWindManager)
        gWindManager->Update(time);
}
