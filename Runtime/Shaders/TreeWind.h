#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Math/Vector.h"
#include "Runtime/ShaderNames/FastPropertyName.h"

class ShaderPropertySheet;
class PoolAllocator;

// The wind property ids: positions 0-15 are read as an array, 16 is "_WindEnabled".
enum { kWindPropertyCount = 17, kWindOutputCount = 16, kWindCurveSize = 10, kWindOscillators = 10 };
extern FastPropertyName gWindProperties[kWindPropertyCount];

// Terrain and tree property ids; the repeated names share their ids.
struct TerrainPropertyIds
{
    FastPropertyName mainTex, cutoff, detailMainTex, maxDistanceSqr, cameraPosition, waveAndDistance, wavingTint,
        cameraRight, cameraUp;
    FastPropertyName control, specColor, shininess, smoothness, specularTex, metallicTex;
    FastPropertyName splat[4], normal[4], specular[4], metallic[4], layerSmoothness[4];
    FastPropertyName baseMainTex;
    FastPropertyName wind, windQuality, windEnabled;
};
struct TreePropertyIds
{
    FastPropertyName windQuality, lightDirections, lightColors;
    FastPropertyName billboardCameraRight, billboardCameraUp, billboardCameraFront, billboardCameraPos,
        billboardDistances;
};
const TerrainPropertyIds& GetTerrainPropertyIds();
const TreePropertyIds& GetTreePropertyIds();
// (x, 0, z) for z = 1, 0, -1 and within each x = -1, 0, 1.
extern const Vector3f kTreeNeighbourOffsets[9];

// Fills the sheet with the wind properties at 0: the full set or the reduced one.
void BuildWindPropertyTemplate(ShaderPropertySheet& sheet, bool reduced);

// The process-wide wind random numbers: xorshift128 from the state of seed 0.
struct WindRandom
{
    uint32_t x = 0, y = 1, z = 1812433254u, w = 1900727103u;
    uint32_t Next();
    float NextFloat(); // in [0, 1)
    static WindRandom& Get();
};

float SampleWindCurve(const float curve[kWindCurveSize], float s);

// The wind parameters of a tree, in their stored order.
struct TreeWindParams
{
    float strengthResponse = 0, directionResponse = 0, anchorVerticalBias = 0, anchorDistanceScale = 0;
    float frequencies[kWindOscillators][kWindCurveSize] = {};
    float globalDivisor = 0, globalConstant = 0;
    float curvesA[5][kWindCurveSize] = {}; // 1.y, 6.x, 2.y, 6.y, 4.x
    float constantsA[3] = {}; // 7.x, 3.x, 3.y
    float curvesB[3][kWindCurveSize] = {}; // 2.w, 6.z, 4.y
    float constantsB[3] = {}; // 7.y, 3.z, 3.w
    float leaf1Curves[5][kWindCurveSize] = {}; // 8.y, 9.y, 9.z, 9.w, 10.x
    float leaf1TwitchNumerator = 0, leaf1Unread[4] = {}, leaf1RippleConstant = 0;
    float leaf2Curves[5][kWindCurveSize] = {}; // 11.y, 12.y, 12.z, 12.w, 13.x
    float leaf2TwitchNumerator = 0, leaf2Unread[4] = {}, leaf2RippleConstant = 0;
    float frondCurve[kWindCurveSize] = {};
    float frondConstants[2] = {}; // 14.z, 14.w
    float unreadA[4] = {};
    float displacementScale = 0;
    float unreadB[5] = {};
    float gustFrequency = 0;
    float gustStrength[2] = {}, gustDuration[2] = {};
    float gustRise = 0, gustFall = 0;
    float anchorOffset[3] = {};
    float branchLength = 0;
    bool branchLengthOnAdherenceY = false, branchLengthOnAdherenceZ = false;
};

// One tree's wind: parameters, the direction/strength/gust simulation and the
// oscillator phases, advanced once a frame into the output vectors.
class TreeWind
{
public:
    TreeWindParams params;
    bool gustsEnabled = false;

    float strength = 0;
    Vector3f direction = Vector3f(1, 0, 0);
    double lastTime = -1;
    float gustStrength = 0;
    double gustTarget = 0, riseEnd = 0, holdEnd = 0, fallEnd = 0, gustStart = 0, gustStartStrength = 0;
    float targetStrength = 0;
    double strengthChangeStart = 0, strengthChangeEnd = 0;
    float strengthStartValue = 0;
    Vector3f targetDirection = Vector3f(1, 0, 0), halfwayDirection = Vector3f(1, 0, 0);
    double directionChangeStart = 0, directionChangeEnd = 0;
    Vector3f oldDirection = Vector3f(1, 0, 0);
    float displacement[2] = {};
    float oscillatorSteps[kWindOscillators] = {};
    float phases[kWindOscillators] = {};
    float outputs[kWindOutputCount][4] = {};

    void SetTarget(const Vector3f& direction, float strength);
    void Advance(bool enabled, double time);
    void UpdateGust(double time, double elapsed);
    Vector3f ComputeAnchor() const;

private:
    void WriteOutputs(float s);
    void ResetOutputs();
};

struct TreeLocalWind
{
    Vector3f center, extents;
    TreeWind wind;
    bool dirty = false;
};

// A wind source of the scene: its owner keeps the world position and forward
// axis current (the forward axis with the transform's scale, not normalised).
// Mode 0 blows everywhere, otherwise around local-wind objects. The pulse
// makes the strength swell over time (particle forces read it).
struct WindSource
{
    Vector3f position;
    Vector3f forward = Vector3f(0, 0, 1);
    int mode = 0;
    float radius = 0;
    float strength = 0;
    float pulseMagnitude = 0;
    float pulseFrequency = 0;
    WindSource* prev = nullptr;
    WindSource* next = nullptr;

    bool ComputeForce(const TreeLocalWind* local, Vector3f& direction, float& force) const;
    // Joins and leaves the process-wide list of sources.
    void Join();
    void Leave();
};
// The list's members in order.
std::vector<WindSource*> GetWindSources();
Vector3f ComputeWindAt(const TreeLocalWind* local, int mode);

class WindManager
{
public:
    struct Entry
    {
        TreeWind* wind;
        bool dirty;
    };
    std::vector<Entry> entries;
    std::vector<TreeLocalWind*> localWinds;
    bool enabled = true;

    void Update(float time);
    Vector3f GetGlobalWind();
    // Local-wind blocks come from the pool.
    TreeLocalWind* CreateLocalWind();
    void DestroyLocalWind(TreeLocalWind* local);

    static WindManager* Get();
    static int32_t FullSheetHash();
    static int32_t ReducedSheetHash();

private:
    void Step(TreeWind& wind, const Vector3f& force, float time);
    Vector3f m_GlobalWind;
    float m_GlobalWindTime = -1;
    float m_LastUpdate = 0;
};

void InitializeWindManager();
void CleanupWindManager();
// The player loop's local-wind step: the manager's update at that time, when it exists.
void UpdateLocalWindZones(float time);
