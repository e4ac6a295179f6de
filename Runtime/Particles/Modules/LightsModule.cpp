/*
 * Marks the lit particles at emission, as one bit per particle in the storage, and after a step
 * gives every marked particle a light node filled from the template's data. UpdateTemplateLight
 * has to come before UpdateLights, which makes no nodes without a template. Nodes travel between
 * m_Active and m_Pool instead of being deleted, and their reference counts tell which pooled ones
 * may be rewritten. AddVisibleLights then turns the active nodes into culling records for one
 * light type.
 */
#include "Runtime/Particles/Modules/LightsModule.h"

#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Particles/ParticleModuleHelpers.h"
#include "Runtime/Particles/ParticleStorage.h"
#include "Runtime/Particles/ParticleSystemModuleSet.h"
#include "Runtime/Particles/ParticleSystemSettings.h"

namespace
{
    int32_t NewLightInstanceID()
    {
        // Light instances are made inside update jobs: the counter belongs to the registry lock.
        Object::LockRegistry();
        const int32_t id = Object::NewRuntimeInstanceID();
        Object::UnlockRegistry();
        return id;
    }

    bool HasLight(const ParticleStorage& storage, size_t i)
    {
        // Particle 37 is bit 5 of word 1. An index past the end of the flags counts as unlit.
        return (i >> 5) < storage.lightFlags.size() && (storage.lightFlags[i >> 5] >> (i & 31)) & 1u;
    }
}

ParticleLightNode::ParticleLightNode(const SharedLightData& templateData) : SharedLightData(templateData, kMemParticles)
{
    m_OwnerInstanceID = NewLightInstanceID();
}

LightsModule::LightsModule()
{
    rangeCurve.Reset(kMinMaxCurveScalar, 1.0f);
    intensityCurve.Reset(kMinMaxCurveScalar, 1.0f);
    ResetToDefaults();
}

LightsModule::~LightsModule()
{
    FreeLights();
}

void LightsModule::ResetToDefaults()
{
    enabled = false;
    ratio = 0.0f;
    randomDistribution = true;
    color = range = intensity = true;
    rangeCurve.Reset(kMinMaxCurveScalar, 1.0f);
    intensityCurve.Reset(kMinMaxCurveScalar, 1.0f);
    maxLights = 20;
    m_RatioAccumulator = 0.0f;
    ReleaseTemplate();
    // With the ID forgotten, the next template counts as a new one.
    m_TemplateID = 0;
    ReleaseLights();
}

void LightsModule::CheckConsistency()
{
    // The comparison fails for NaN, so NaN and negative ratios both become 0; 1.5 becomes 1.
    ratio = ratio > 0.0f ? std::min(ratio, 1.0f) : 0.0f;
    for (MinMaxCurve* curve : { &rangeCurve, &intensityCurve })
    {
        // Negated so that a NaN scalar also ends at 0.
        if (!(curve->scalar >= 0.0f))
            curve->scalar = 0.0f;
        curve->BuildOptimizedCurves();
    }
    maxLights = std::max(maxLights, 0);
}

void LightsModule::ResetSeed(const ParticleSystemMainSettings& settings)
{
    // The same seed repeats the same random choice of lit particles. The accumulator restarts with
    // it, as it carries a remainder from one emission to the next.
    m_Generator.SetSeed(uint32_t(settings.randomSeed));
    m_RatioAccumulator = 0.0f;
}

// Leaves m_TemplateID alone, so that UpdateTemplateLight can drop and retake the same light
// without seeing a change.
void LightsModule::ReleaseTemplate()
{
    if (m_Template != nullptr)
        m_Template->Release();
    m_Template = nullptr;
}

// The module's reference moves along with the pointer, so no count changes here.
void LightsModule::ReleaseLights()
{
    for (ParticleLightNode* node : m_Active)
        m_Pool.push_back(node);
    m_Active.clear();
}

// Gives up only the module's own reference: a node that culled lights still hold lives until they
// let go.
void LightsModule::FreeLights()
{
    ReleaseTemplate();
    for (dynamic_array<ParticleLightNode*>* list : { &m_Active, &m_Pool })
    {
        for (ParticleLightNode* node : *list)
            node->Release();
        list->clear();
    }
}

float LightsModule::GetTemplateRange() const
{
    return m_Template != nullptr ? m_Template->m_Range : 1.0f;
}

void LightsModule::UpdateTemplateLight()
{
    ReleaseTemplate();
    Light* source = dynamic_object_cast<Light>(Object::IDToPointer(light.instanceID));
    // The template stays null when the light can't be resolved; the next UpdateLights then empties
    // m_Active and makes nothing.
    if (source == nullptr || source->GetSharedLightData() == nullptr)
        return;
    m_Template = source->GetSharedLightData();
    m_Template->AddRef();
    if (source->GetInstanceID() != m_TemplateID)
    {
        ReleaseLights();
        m_TemplateID = source->GetInstanceID();
    }
}

void LightsModule::AssignLightsToNewParticles(ParticleStorage& storage, size_t first, size_t count)
{
    if (!storage.HasLightFlags())
        return;
    for (size_t i = first; i < first + count && (i >> 5) < storage.lightFlags.size(); ++i)
    {
        bool lit;
        // The even mode adds up the ratio: from 0, a ratio of 0.25 lights the fourth particle and
        // falls back to 0. The random mode makes one draw per particle; a ratio of 0 is tested
        // apart, since a draw of 0 would pass the comparison.
        if (!randomDistribution)
        {
            m_RatioAccumulator += ratio;
            lit = m_RatioAccumulator >= 1.0f;
            if (lit)
                m_RatioAccumulator -= 1.0f;
        }
        else
            lit = ratio != 0.0f && ratio >= ParticleUnitFloat(m_Generator.Next());
        uint32_t& word = storage.lightFlags[i >> 5];
        // Written for unlit particles too, so a flag left in the slot does not carry over.
        word = lit ? word | (1u << (i & 31)) : word & ~(1u << (i & 31));
    }
}

// m_PoolScan only moves forward during one UpdateLights, so a node that is still held is tested
// once per step and not once per lit particle.
ParticleLightNode* LightsModule::TakeInstance()
{
    // A pooled instance someone else still holds (a camera's culled lights) is passed over.
    for (; m_PoolScan < m_Pool.size(); ++m_PoolScan)
        if (m_Pool[m_PoolScan]->RefCount() == 1)
        {
            // The last pooled instance takes the slot: the scan meets it next.
            ParticleLightNode* node = m_Pool[m_PoolScan];
            m_Pool[m_PoolScan] = m_Pool.back();
            m_Pool.pop_back();
            return node;
        }
    // Needs a template; UpdateLights has already returned if there is none.
    return new ParticleLightNode(*m_Template);
}

void LightsModule::UpdateLights(const ParticleStorage& storage, const ParticleSystemModuleSet& modules, const ParticleSystemMainSettings& settings,
    const ParticleSystemRunState& state, bool meshRenderer)
{
    // Comes before the early return, so that losing the template or the flags also clears the old
    // lights.
    ReleaseLights();
    // Back to the start, because nodes passed over in the last step may have been let go since.
    m_PoolScan = 0;
    if (m_Template == nullptr || !storage.HasLightFlags())
        return;
    const SharedLightData& t = *m_Template;
    Matrix4x4f transform;
    // World-space particles need no transform; in the other modes positions and headings go
    // through the emitter's matrix.
    if (settings.moveWithTransform == kSimulationSpaceWorld)
        transform.SetIdentity();
    else
        transform = state.emitterMatrix;
    const Vector3f& ws = state.worldScale;
    // The geometric mean of the axes: a scale of (1, 2, 4) gives 2. The absolute value handles
    // mirrored scales, and the floor keeps the factor above zero when an axis is 0.
    const float s = std::max(1e-5f, std::cbrt(std::fabs(ws.x * ws.y * ws.z)));
    // Separate streams give the two curves their own random values from one particle seed.
    // m_Generator is not touched, so the choice of lit particles stays undisturbed.
    const uint32_t seedStreams[2] = { kRangeStream, kIntensityStream };
    for (size_t i = 0, n = storage.GetParticleCount(); i < n; ++i)
    {
        if (!HasLight(storage, i))
            continue;
        ParticleLightNode& node = *TakeInstance();
        m_Active.push_back(&node);
        ParticleRecord particle;
        storage.CopyToParticleRecords(&particle, 1, i);
        const Vector3f p = transform.MultiplyPoint3(particle.position);
        Matrix4x4f world;
        world.SetIdentity();
        // A point light has no direction and keeps the identity rotation; other types aim along
        // the particle's total velocity.
        if (t.m_Type != kLightPoint)
        {
            Vector3f heading = particle.velocity + particle.animatedVelocity;
            const float speed = Magnitude(heading);
            // A particle that is nearly at rest has no usable heading and points along +X, which
            // also avoids dividing by zero.
            heading = speed > 1e-5f ? transform.MultiplyVector3(heading / speed) : Vector3f(1, 0, 0);
            Matrix3x3f look;
            // A heading straight up or down can't be paired with a Y up vector, so X is tried
            // next.
            if (!LookRotationToMatrix(heading, Vector3f(0, 1, 0), look) && !LookRotationToMatrix(heading, Vector3f(1, 0, 0), look))
                look.SetIdentity();
            world = Matrix4x4f(look);
        }
        // Must follow the rotation, whose assignment replaces the whole matrix. No scale goes in:
        // it reaches the light through its range.
        world.Get(0, 3) = p.x, world.Get(1, 3) = p.y, world.Get(2, 3) = p.z;
        node.m_LocalToWorld = world;
        InvertMatrix4x4Affine(world, node.m_WorldToLocal);

        // A start lifetime of 5 with 4 remaining gives 0.2; a start lifetime of 0 reads as 0
        // instead of dividing by it.
        const float life = particle.startLifetime > 0.0f ? (particle.startLifetime - particle.remainingLifetime) / particle.startLifetime : 0.0f;
        const float rangeMul = rangeCurve.Evaluate(life, ParticleRandom(particle.randomSeed, seedStreams[0]));
        const float intensityMul = intensityCurve.Evaluate(life, ParticleRandom(particle.randomSeed, seedStreams[1]));
        // The modules' colour is worked out only if the colour or the alpha will be used.
        const ColorRGBA32 c = color || intensity ? ParticleCurrentColor(modules, particle) : particle.color;
        node.m_Color = color ? ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f) : t.m_Color;
        // A curve value of 2, a template intensity of 1.5 and an alpha of 51 give 2 × 1.5 × 0.2 =
        // 0.6.
        node.m_Intensity = intensityMul * t.m_Intensity * (intensity ? c.a / 255.0f : 1.0f);
        const float sizeFactor = range ? ParticleSizeFactor(storage, modules, particle, meshRenderer) : 1.0f;
        // A scale of 2, a curve value of 0.5, a size factor of 1 and a template range of 10 give
        // 10.
        const float lit = s * rangeMul * sizeFactor * t.GetEffectiveRange();
        node.m_Range = lit;
        node.m_AreaRange = lit;
        // Copied every step and not just at creation, so changes to the template reach reused
        // nodes too.
        node.m_Type = t.m_Type;
        node.m_CullingMask = t.m_CullingMask;
        node.m_SpotAngle = t.m_SpotAngle;
        node.m_Cookie = t.m_Cookie;
        node.m_CookieSize = t.m_CookieSize;
        node.m_HasCookie = t.m_HasCookie;
        node.m_CookieRecord = t.m_CookieRecord;
        node.m_DrawHalo = t.m_DrawHalo;
        node.m_Shadows = t.m_Shadows;
        node.m_BakingOutput = t.m_BakingOutput;
        node.m_RenderMode = t.m_RenderMode;
        node.m_Lightmapping = t.m_Lightmapping;
    }
}

void LightsModule::AddVisibleLights(const LightCullingInput& input, std::vector<ActiveLight>& records, int lightType) const
{
    // One test on the template stands for all nodes, since UpdateLights gave them its type and
    // culling mask.
    if (m_Template == nullptr || m_Template->m_Type != lightType || !IsLightCullable(*m_Template, input.cullingMask))
        return;
    int32_t added = 0;
    for (ParticleLightNode* node : m_Active)
    {
        // No cap is no light at all: a user who sets 0 expects none.
        if (added >= maxLights)
            break;
        // Negated comparisons also drop NaN. Skipped nodes do not count towards maxLights.
        if (!(node->m_Intensity >= 1e-6f) || !(node->GetEffectiveRange() >= 1e-6f))
            continue;
        // The derived values follow the new colour and intensity; the range set per particle stays.
        const float areaRange = node->m_AreaRange;
        node->Precalc();
        node->m_AreaRange = areaRange;
        Rectf rect;
        if (!CalculateLightScreenRect(*node, input.viewProjection, input.position, input.forward, input.nearClip, rect))
            continue;
        // Added only after the last test, so a rejected node leaves no half-filled record behind.
        ActiveLight& record = records.emplace_back();
        FillActiveLightRecord(record, *node);
        const Vector3f p = node->GetWorldPosition();
        const float reach = node->GetEffectiveRange();
        record.onScreen = true;
        record.screenRects[0] = rect;
        record.boundingSphere = Vector4f(p.x, p.y, p.z, reach);
        record.bounds = AABB(p, Vector3f(reach, reach, reach));
        ++added;
    }
}

// A row's position is the index that reads and writes use, so reordering rows changes which
// property an index reaches. The count must match the one given to the macro in the header.
const ModuleBindingRow<LightsModule> LightsModulePropertyBindings::kRows[8] = {
    BindFlag<LightsModule>("LightsModule.enabled", &LightsModule::enabled),
    BindFloat<LightsModule>("LightsModule.ratio", &LightsModule::ratio),
    BindFlag<LightsModule>("LightsModule.randomDistribution", &LightsModule::randomDistribution),
    BindFlag<LightsModule>("LightsModule.useParticleColor", &LightsModule::color),
    BindFlag<LightsModule>("LightsModule.sizeAffectsRange", &LightsModule::range),
    BindFlag<LightsModule>("LightsModule.alphaAffectsIntensity", &LightsModule::intensity),
    BindCurve<LightsModule>("LightsModule.rangeCurve.scalar", &LightsModule::rangeCurve),
    BindCurve<LightsModule>("LightsModule.intensityCurve.scalar", &LightsModule::intensityCurve),
};
