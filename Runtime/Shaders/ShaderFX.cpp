/*
 * Builds the runtime form of a parsed shader, works out which of its subshaders and passes suit
 * the device, and applies passes to the device. RuntimeShader::Build makes the passes, adds the
 * fallback's subshaders and drops what the device cannot run; SelectSubShader then picks the
 * active subshader and the render queue. At draw time Pass::Apply chooses one program variant per
 * stage from the current keywords and sets programs, properties and render state, with state
 * objects cached by key. Passes are reference-counted, since fallbacks and use references share
 * them between subshaders. The pass state, the fallback hooks and the grab function are shared by
 * the whole process.
 */
#include "Runtime/Shaders/ShaderFX.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <memory>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/Instancing.h"
#include "Runtime/GfxDevice/SubsystemStandIns.h"
#include "Runtime/Hashing/XXHash32.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/ShaderNames/ShaderPropertySheet.h"
#include "Runtime/ShaderNames/FastPropertyName.h"
#include "Runtime/ShaderNames/GraphicsCaps.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderBlob.h"
#include "Runtime/Shaders/ShaderProgram.h"

namespace
{
struct QueueName
{
    const char* name;
    int32_t value;
};
const QueueName kQueueNames[] = { { "BACKGROUND", kQueueBackground }, { "GEOMETRY", kQueueGeometry },
    { "ALPHATEST", kQueueAlphaTest }, { "TRANSPARENT", kQueueTransparent }, { "OVERLAY", kQueueOverlay } };

// Indexed by pass type and giving the bit number used in familyMask; -1 marks a type without a
// family. Types 2 and 3 share family 1, for example.
const int kFamilyOfPassType[kPassTypeCount] = { -1, 0, 1, 1, 2, 2, 3, 3, -1, -1, 4, -1, 5, -1 };
// Bits 0, 2 and 3 of familyMask; a pass in one of these families makes UpdatePassSummary set
// hasLightingPasses.
const uint32_t kLightingFamilies = 0xD;

int Clamp(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// Touches only a to z, so the result does not depend on the locale.
void UpperAscii(core::string& s)
{
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i] >= 'a' && s[i] <= 'z')
            s[i] = char(s[i] - 'a' + 'A');
}

void LogUndefinedQueue(const char* shaderName, const core::string& text, int instanceID)
{
    char message[512];
    std::snprintf(message, sizeof(message), "Shader %s uses undefined Queue: '%s'", shaderName ? shaderName : "Unknown", text.c_str());
    DebugLogMessage(message, 0, "", 0, kLogModeError, instanceID);
}

bool IsProgramTypeSupported(int32_t type)
{
    return ClassifyGpuProgramType(type) == 0;
}

// A property of -1 marks a constant. When a property is named the stored number is dropped,
// because EvaluateStateValue reads the sheets instead.
ShaderFX::StateValue Convert(const SerializedShaderFloatValue& v)
{
    ShaderFX::StateValue out;
    out.property = v.name;
    out.value = v.name == -1 ? v.val : 0.0f;
    return out;
}

// A record whose values are all the constant defaults takes no part.
bool IsDefaultStencil(const ShaderFX::RenderStateValues::Stencil& s)
{
    // A value bound to a property never counts as a default here, whatever number the property may
    // hold, since no sheet is read.
    auto constant = [](const ShaderFX::StateValue& v, float value) { return v.property == -1 && v.value == value; };
    return constant(s.comp, 8) && constant(s.pass, 0) && constant(s.fail, 0) && constant(s.zFail, 0);
}
} // namespace

// Accepts a queue name in any letter case, optionally followed by white space, a sign and digits:
// "Geometry+10" gives kQueueGeometry + 10. The sign may be left out, but no blank may stand
// between it and the digits. Text after the digits is ignored, a name followed by anything but a
// number is refused, and out is written only on success.
bool ParseRenderQueue(const char* text, int32_t& out)
{
    core::string upper(text ? text : "");
    UpperAscii(upper);
    for (const QueueName& q : kQueueNames)
    {
        const size_t n = std::strlen(q.name);
        if (upper.size() < n || std::memcmp(upper.c_str(), q.name, n) != 0)
            continue;
        if (upper.size() == n)
        {
            out = q.value;
            return true;
        }
        const char* p = upper.c_str() + n;
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')
            ++p;
        bool negative = false;
        if (*p == '+' || *p == '-')
            negative = *p++ == '-';
        if (*p < '0' || *p > '9')
            continue;
        uint32_t number = 0;
        for (; *p >= '0' && *p <= '9'; ++p)
            number = number * 10u + uint32_t(*p - '0'); // wraps; any result is acceptable for huge numbers
        // Negation and sum are unsigned, where wrapping is defined. For "-5", 0u - 5 is
        // 0xFFFFFFFB, and adding that subtracts five.
        const uint32_t sum = uint32_t(q.value) + (negative ? 0u - number : number);
        out = int32_t(sum);
        return true;
    }
    return false;
}

// Converting a NaN or an out-of-range float to int is undefined in C++, and the values can come
// from materials, so those cases are settled before the cast. The upper test uses 2147483648
// because a float cannot hold INT32_MAX exactly.
int32_t SaturatingFloatToInt(float v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483648.0f)
        return INT32_MAX;
    if (v <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(v);
}

int PassFamilyOf(int passType)
{
    return passType >= 0 && passType < kPassTypeCount ? kFamilyOfPassType[passType] : -1;
}

// Returned by reference so that callers can set the limit as well as read it. The initial value
// lets every LOD through, and a shader's own maximumLOD takes precedence unless it is -1.
int32_t& GlobalMaximumShaderLOD()
{
    static int32_t lod = INT32_MAX;
    return lod;
}

// SelectSubShader compares this with the RenderPipeline tag of the subshaders; it is empty until
// it is assigned.
core::string& CurrentRenderPipelineName()
{
    static core::string name;
    return name;
}

namespace ShaderFX
{
// ---- Render state ----

float LookupFloatProperty(const ShaderPropertySheet* material, const ShaderPropertySheet* global, int32_t name)
{
    // The material wins over the global sheet, and within a sheet kind 0 is tried before kind 1.
    // Null sheets are skipped, only the first component of the hit is used, and a name found
    // nowhere reads as 0.
    for (const ShaderPropertySheet* sheet : { material, global })
    {
        if (!sheet)
            continue;
        for (int kind : { 0, 1 })
        {
            const int index = sheet->FindPropertyIndex(name, kind);
            if (index >= 0)
                return sheet->GetStoredValue(index)[0];
        }
    }
    return 0.0f;
}

float EvaluateStateValue(const StateValue& v, const ShaderPropertySheet* material, const ShaderPropertySheet* global)
{
    return v.property == -1 ? v.value : LookupFloatProperty(material, global, v.property);
}

// Resolves each state value to a number and brings the enumerated ones into range, since a
// material can hold any float. Without separate blending only target 0 is evaluated, and the other
// seven keep the defaults of EvaluatedState.
void EvaluateRenderState(const RenderStateValues& s, const ShaderPropertySheet* material, const ShaderPropertySheet* global,
    EvaluatedState& out)
{
    auto i = [&](const StateValue& v) { return SaturatingFloatToInt(EvaluateStateValue(v, material, global)); };
    auto f = [&](const StateValue& v) { return EvaluateStateValue(v, material, global); };
    out = EvaluatedState();
    // Bit 0 stands for separate blending and bit 1 for alpha-to-mask; EvaluateStateSet hands the
    // whole word to the device as alphaToMask.
    out.blendFlags = s.separateBlend ? 1u : 0u;
    const int targets = s.separateBlend ? 8 : 1;
    for (int t = 0; t < targets; ++t)
    {
        const RenderStateValues::Blend& b = s.blend[t];
        EvaluatedState::Blend& o = out.blend[t];
        o.writeMask = Clamp(i(b.colMask), 0, 15);
        o.src = Clamp(i(b.srcBlend), 0, 10);
        o.dst = Clamp(i(b.destBlend), 0, 10);
        o.srcAlpha = Clamp(i(b.srcBlendAlpha), 0, 10);
        o.dstAlpha = Clamp(i(b.destBlendAlpha), 0, 10);
        o.op = Clamp(i(b.blendOp), 0, 35);
        o.opAlpha = Clamp(i(b.blendOpAlpha), 0, 35);
    }
    if (f(s.alphaToMask) != 0)
        out.blendFlags |= 2u;
    out.depthWrite = f(s.zWrite) != 0;
    out.depthCompare = Clamp(i(s.zTest), 0, 8);
    out.cull = Clamp(i(s.culling), 0, 2);
    out.depthBias = i(s.offsetUnits);
    out.slopeScaledDepthBias = f(s.offsetFactor);
    out.stencilReadMask = i(s.stencilReadMask) & 0xFF;
    out.stencilWriteMask = i(s.stencilWriteMask) & 0xFF;
    out.stencilRef = i(s.stencilRef);

    const RenderStateValues::Stencil* front = &s.stencilFront;
    const RenderStateValues::Stencil* back = &s.stencilBack;
    // A shared stencil record that is not all defaults replaces the face records according to
    // culling: both for cull 0, only the back one for cull 1, only the front one for cull 2. This
    // relies on out.cull having been evaluated and clamped above.
    if (!IsDefaultStencil(s.stencil))
    {
        if (out.cull == 0 || out.cull == 1)
            back = &s.stencil;
        if (out.cull == 0 || out.cull == 2)
            front = &s.stencil;
    }
    // A default record leaves its face at the defaults of EvaluatedState, and one face with a real
    // record is enough to enable the stencil test.
    auto face = [&](const RenderStateValues::Stencil* r, EvaluatedState::Face& o) {
        if (IsDefaultStencil(*r))
            return;
        o.compare = Clamp(i(r->comp), 0, 8);
        o.pass = Clamp(i(r->pass), 0, 7);
        o.fail = Clamp(i(r->fail), 0, 7);
        o.zFail = Clamp(i(r->zFail), 0, 7);
        out.stencilEnabled = true;
    };
    face(front, out.front);
    face(back, out.back);
}

// Converts the parsed state into constants and property names without reading any sheet; numbers
// are resolved later, for a state key or for a single draw.
void BuildState(const SerializedShaderState& p, bool shadowCaster, RenderStateValues& out)
{
    out = RenderStateValues();
    out.separateBlend = p.rtSeparateBlend;
    out.blendCount = p.rtSeparateBlend ? 8 : 1;
    for (int t = 0; t < out.blendCount; ++t)
    {
        const SerializedShaderRTBlendState& b = p.rtBlend[t];
        out.blend[t] = { Convert(b.srcBlend), Convert(b.destBlend), Convert(b.srcBlendAlpha), Convert(b.destBlendAlpha),
            Convert(b.blendOp), Convert(b.blendOpAlpha), Convert(b.colMask) };
    }
    out.zTest = Convert(p.zTest);
    out.zWrite = Convert(p.zWrite);
    out.culling = Convert(p.culling);
    out.offsetFactor = Convert(p.offsetFactor);
    out.offsetUnits = Convert(p.offsetUnits);
    out.alphaToMask = Convert(p.alphaToMask);
    out.stencilReadMask = Convert(p.stencilReadMask);
    out.stencilWriteMask = Convert(p.stencilWriteMask);
    out.stencilRef = Convert(p.stencilRef);
    auto stencil = [](const SerializedStencilOp& op) {
        return RenderStateValues::Stencil{ Convert(op.comp), Convert(op.pass), Convert(op.fail), Convert(op.zFail) };
    };
    out.stencil = stencil(p.stencilOp);
    out.stencilFront = stencil(p.stencilOpFront);
    out.stencilBack = stencil(p.stencilOpBack);
    out.gpuProgramID = p.gpuProgramID;
    const bool unitBias = out.offsetFactor.property == -1 && out.offsetFactor.value == 1 && out.offsetUnits.property == -1 &&
        out.offsetUnits.value == 1;
    // A shadow caster whose offsets are both the constant 1 gets 0 and 0 instead. Offsets of 1 and
    // 2, or an offset bound to a property, stay as they are.
    if (shadowCaster && unitBias)
        out.offsetFactor.value = out.offsetUnits.value = 0;
}

// Hashes the values these properties have for the given sheets, in list order, so materials that
// agree on them get the same key. Keys can be compared only when they come from the same list in
// the same order. Without properties the state cannot vary, and the key is 0.
uint32_t ComputeStateKey(const std::vector<int32_t>& properties, const ShaderPropertySheet* material, const ShaderPropertySheet* global)
{
    if (properties.empty())
        return 0;
    std::vector<float> values;
    values.reserve(properties.size());
    for (int32_t p : properties)
        values.push_back(LookupFloatProperty(material, global, p));
    return ComputeXXHash32(values.data(), values.size() * sizeof(float));
}

// ---- Pass state ----

ShaderPassState::ShaderPassState() : globals(new ShaderPropertySheet(kMemShader)) {}

ShaderPassState::~ShaderPassState()
{
    globals->Release();
}

// Copies the contents of the global sheet and not the pointer, so each state keeps a sheet of its
// own to release.
void ShaderPassState::CopyFrom(const ShaderPassState& other)
{
    value = other.value;
    keywords = other.keywords;
    globals->CopyFrom(*other.globals);
    setWholeStencil = other.setWholeStencil;
    forbidProgramRemoval = other.forbidProgramRemoval;
    commandBufferRunning = other.commandBufferRunning;
}

namespace
{
ShaderPassState* gPassState = nullptr;
PassFallbackHooks gHooks;
} // namespace

// Creates the shared state on first use, whereas FindShaderPassState only looks and may return
// null. A reference obtained here is dead after ReleaseShaderPassState; the next call makes a
// fresh state.
ShaderPassState& GetShaderPassState()
{
    if (!gPassState)
        gPassState = new ShaderPassState();
    return *gPassState;
}

ShaderPassState* FindShaderPassState()
{
    return gPassState;
}

void ReleaseShaderPassState()
{
    delete gPassState;
    gPassState = nullptr;
}

void SetPassFallbackHooks(const PassFallbackHooks& hooks)
{
    gHooks = hooks;
}

// ---- Time values ----

void SetShaderTimeParameters(float t, float dt, float sdt, GfxDevice* device)
{
    if (!device)
        device = GetGfxDevice();
    if (!device)
        return;
    // Deltas are held between 0.005 and 0.2, so the reciprocals below stay finite: a delta of 0
    // becomes 0.005 and its reciprocal 200. NaN is tested first because std::max and std::min
    // would let it through in this argument order.
    auto clampDelta = [](float v) { return std::isnan(v) ? 0.005f : std::min(std::max(v, 0.005f), 0.2f); };
    dt = clampDelta(dt);
    sdt = clampDelta(sdt);
    const float pi = 3.1415927f;
    BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
    auto set = [&values](const char* name, float x, float y, float z, float w) {
        int slot = 0;
        // A name that is not among the built-in vectors is skipped without a message.
        if (FindBuiltinVector(name, slot))
            values.vectors[slot] = BuiltinVector4{ x, y, z, w };
    };
    set("_Time", 0.05f * t, t, 2.0f * t, 3.0f * t);
    set("_SinTime", std::sin(t / 8.0f), std::sin(t / 4.0f), std::sin(t / 2.0f), std::sin(t));
    set("_CosTime", std::cos(t / 8.0f), std::cos(t / 4.0f), std::cos(t / 2.0f), std::cos(t));
    set("_PiTime", std::fmod(t, pi), std::fmod(2.0f * t, pi), std::fmod(3.0f * t, pi), std::fmod(4.0f * t, pi));
    set("voror_DeltaTime", dt, 1.0f / dt, sdt, 1.0f / sdt);
}

// ---- Applying passes ----

Pass::StateSet Pass::EvaluateStateSet(const ShaderPropertySheet* material, const ShaderPropertySheet* global) const
{
    // Packs the evaluated state into the device's descriptors. The evaluated values fit into
    // uint8_t because EvaluateRenderState has clamped or masked them. The key is left at 0 for the
    // caller to fill in, and the stencil reference is not part of the set.
    EvaluatedState e;
    EvaluateRenderState(state, material, global, e);
    GfxBlendState blend{};
    for (int t = 0; t < 8; ++t)
    {
        const EvaluatedState::Blend& b = e.blend[t];
        blend.targets[t] = GfxBlendTarget{ uint8_t(b.writeMask), uint8_t(b.src), uint8_t(b.dst), uint8_t(b.srcAlpha),
            uint8_t(b.dstAlpha), uint8_t(b.op), uint8_t(b.opAlpha), 0 };
    }
    blend.alphaToMask = e.blendFlags;
    const GfxDepthState depth{ uint8_t(e.depthWrite ? 1 : 0), uint8_t(e.depthCompare) };
    const GfxRasterState raster{ e.cull, e.depthBias, e.slopeScaledDepthBias };
    const GfxStencilState stencil{ uint8_t(e.stencilEnabled ? 1 : 0), uint8_t(e.stencilReadMask), uint8_t(e.stencilWriteMask), 0,
        { uint8_t(e.front.compare), uint8_t(e.front.pass), uint8_t(e.front.fail), uint8_t(e.front.zFail) },
        { uint8_t(e.back.compare), uint8_t(e.back.pass), uint8_t(e.back.fail), uint8_t(e.back.zFail) } };
    GfxDevice& device = GetGfxDeviceRef();
    return StateSet{ 0, device.CreateBlendState(blend), device.CreateDepthState(depth), device.CreateRasterState(raster),
        device.CreateStencilState(stencil) };
}

// The sheets matter only on a miss; on a hit the set made earlier for this key is returned, so
// within a pass a key must stand for the same state values. Use the returned pointer before the
// next call, which may add a set.
const Pass::StateSet* Pass::GetOrAddStateSet(uint32_t key, const ShaderPropertySheet* material, const ShaderPropertySheet* global)
{
    for (const StateSet& set : stateSets)
        if (set.key == key)
            return &set;
    StateSet set = EvaluateStateSet(material, global);
    set.key = key;
    stateSets.push_back(set);
    return &stateSets.back();
}

// Works on a copy of the list, so the lock is not held while the programs change. The first scan
// skips the removal when no program holds a listed variant. programMissing is set when
// RemoveVariants returns true and is not cleared here, which turns later rejections in
// SelectSubPrograms into the error shader.
void Pass::RemoveUnsupportedVariants()
{
    std::vector<ShaderKeywordSet> unsupported;
    {
        ReadWriteSpinLock::AutoReadLock lock(m_UnsupportedLock);
        unsupported = m_Unsupported;
    }
    bool any = false;
    for (Program* p : programs)
        any = any || (p && p->HasVariantIn(unsupported));
    if (!any)
        return;
    for (Program* p : programs)
        if (p && p->RemoveVariants(unsupported))
            programMissing = true;
}

namespace
{
// The error shader's first pass stands in: the first variant of each stage.
void FallBackToErrorShader(SubProgram* out[6])
{
    // Without a hook or an error pass all six outputs become null. Each slot is overwritten, so
    // nothing of the failed selection is mixed with the error shader's programs.
    Pass* error = gHooks.errorShaderPass ? gHooks.errorShaderPass() : nullptr;
    for (int s = 0; s < 6; ++s)
    {
        out[s] = nullptr;
        Program* program = error ? error->programs[s] : nullptr;
        if (program && program->GetSubProgramCount() > 0)
        {
            out[s] = program->GetSubProgramAt(0);
            out[s]->EnsureGpuProgram();
        }
    }
}

void Schedule(int32_t shaderInstanceID, bool reset)
{
    if (gHooks.scheduleShader)
        gHooks.scheduleShader(shaderInstanceID, reset);
}

// A GLSL fragment stage only draws together with its vertex stage's program.
bool FragmentWithoutVertex(SubProgram* const out[6])
{
    // Stage 1 is the vertex stage and stage 2 the fragment stage.
    return !out[1] && out[2] && out[2]->programType >= kGpuProgramGLSLFirst && out[2]->programType <= kGpuProgramGLSLLast;
}
} // namespace

// A stage whose program offers no variant for the keywords cannot draw: the
// draw takes the error shader's programs rather than a half-bound pipeline.
bool Pass::StageLeftEmpty(SubProgram* const out[6]) const
{
    for (int s = 0; s < 6; ++s)
        if (programs[s] && !out[s])
            return true;
    return false;
}

// Fills out with one variant per stage for the current keywords. If nothing is rejected, one sweep
// over the stages is enough. A rejected variant is recorded as unsupported and the sweep starts
// again; recorded variants are then removed from the programs, unless passState forbids it, and
// the choice is repeated. Ten rejections, counted over the whole call, end the attempts with the
// error shader.
void Pass::SelectSubPrograms(int32_t shaderInstanceID, SubProgram* out[6], const ShaderPassState& passState)
{
    const ShaderKeywordSet& request = passState.keywords;
    int retries = 0;
    bool rejected = false, fallBack = false;
    for (;;)
    {
        for (int s = 0; s < 6; ++s)
        {
            out[s] = nullptr;
            if (!programs[s])
                continue;
            ShaderKeywordSet variant;
            int status = Program::kStatusOk;
            out[s] = programs[s]->GetSubProgram(request, &variant, status);
            if (status != Program::kStatusRejected)
                continue;
            // Each program of the pass is told, not only the one that refused, and the requested
            // keyword set is listed along with the variant chosen for it.
            for (Program* p : programs)
                if (p)
                {
                    p->AddUnsupported(request);
                    p->AddUnsupported(variant);
                }
            std::fill(out, out + 6, nullptr);
            rejected = true;
            // The loop's increment turns -1 into 0, so the sweep restarts at the first stage. It
            // has to, because the outputs of the stages already chosen were cleared just above.
            if (++retries < 10)
                s = -1;
            else
                fallBack = true;
        }
        if (!rejected)
        {
            if (FragmentWithoutVertex(out))
            {
                FallBackToErrorShader(out);
                Schedule(shaderInstanceID, true);
            }
            else if (StageLeftEmpty(out))
            {
                FallBackToErrorShader(out);
                Schedule(shaderInstanceID, false);
            }
            return;
        }
        // rejected is not reset, so after one refusal each further round comes through here until
        // nothing is left to remove, removal is forbidden or the retries are used up.
        bool removable = false;
        {
            // Both lock scopes must end before RemoveUnsupportedVariants is called, because it
            // takes the same lock itself.
            ReadWriteSpinLock::AutoWriteLock lock(m_UnsupportedLock);
            for (Program* p : programs)
                if (p)
                    p->CopyUnsupported(m_Unsupported);
        }
        {
            ReadWriteSpinLock::AutoReadLock lock(m_UnsupportedLock);
            for (Program* p : programs)
                removable = removable || (p && p->HasVariantIn(m_Unsupported));
        }
        if (removable && passState.forbidProgramRemoval)
            LogWarning("ShaderProgram is unsupported, but because jobified rendering is enabled the ShaderProgram can not be removed.");
        if (!removable || passState.forbidProgramRemoval)
        {
            // Nothing more can be removed, so the selection stands if it is complete, and only
            // otherwise gives way to the error shader.
            if (fallBack || programMissing || StageLeftEmpty(out) || FragmentWithoutVertex(out))
            {
                FallBackToErrorShader(out);
                Schedule(shaderInstanceID, false);
            }
            return;
        }
        RemoveUnsupportedVariants();
        // Carried into the next round, where the check above then takes the error shader in place
        // of the new selection.
        fallBack = fallBack || programMissing;
        if (retries >= 10)
        {
            FallBackToErrorShader(out);
            Schedule(shaderInstanceID, false);
            return;
        }
    }
}

namespace
{
ApplyGrabPassFunc s_ApplyGrabPass = nullptr;
}

void SetApplyGrabPassFunction(ApplyGrabPassFunc function)
{
    s_ApplyGrabPass = function;
}

// Returns the vertex variant's deviceValue, which WarmUp uses as the channel mask. The result is
// -1 for a pass that is not normal, without a device, or when no vertex variant was chosen. A grab
// pass only runs the registered grab function, and out, if given, is filled with nulls for it.
int Pass::Apply(uint32_t stateKey, const ShaderPropertySheet* material, ShaderPassState& passState, int32_t shaderInstanceID,
    SubProgram* out[6], GrabPassRecordMap* grabRecords)
{
    GfxDevice* device = GetGfxDevice();
    SubProgram* chosen[6] = {};
    if (kind == kGrab && device && s_ApplyGrabPass && passState.globals)
        s_ApplyGrabPass(grabTextureID, *passState.globals, grabRecords);
    if (kind != kNormal || !device)
    {
        if (out)
            std::fill(out, out + 6, nullptr);
        return -1;
    }
    SelectSubPrograms(shaderInstanceID, chosen, passState);
    if (out)
        std::copy(chosen, chosen + 6, out);
    GpuProgram* devicePrograms[6] = {};
    for (int s = 0; s < 6; ++s)
        devicePrograms[s] = chosen[s] ? chosen[s]->gpuProgram : nullptr;
    const ShaderPropertySheet* global = passState.globals;
    device->SetShadersMainThread(devicePrograms, material);
    device->SetShaderPropertiesFromSheets(material, global);

    // Declared at this level because set may point at it until the last device call below.
    StateSet perDraw;
    const StateSet* set;
    // ResolveDependencies sets this flag for state that reads a property missing from the shader's
    // defaults. Such a pass ignores stateKey and makes its state objects anew on each call.
    if (perDrawState)
    {
        perDraw = EvaluateStateSet(material, global);
        set = &perDraw;
    }
    else
        set = GetOrAddStateSet(stateKey, material, global);
    device->SetBlendState(set->blend);
    device->SetDepthState(set->depth);
    device->SetRasterState(set->raster);
    // The reference is evaluated on each call and passed beside the cached state. When
    // setWholeStencil is off, the stencil is left untouched here.
    if (passState.setWholeStencil)
        device->SetStencilState(set->stencil, SaturatingFloatToInt(EvaluateStateValue(state.stencilRef, material, global)));
    return chosen[1] ? chosen[1]->deviceValue : -1;
}

// A stage without a variant, or with one that has no device program, stays null in the array
// handed on.
void BuildPassInstancingLayout(SubProgram* const stages[6], InstancingLayout& layout)
{
    const GpuProgramParamLayout* programs[6] = {};
    for (int s = 0; s < 6; ++s)
        if (stages[s] != nullptr && stages[s]->gpuProgram != nullptr)
            programs[s] = stages[s]->gpuProgram->GetParamLayout();
    BuildInstancingLayout(layout, programs);
}

// ---- Variant warm-up ----

namespace
{
// Position, normal, colour, two texture coordinates and tangent: 60 bytes.
const uint32_t kWarmUpStride = 60, kWarmUpChannels = 159;
StaticVertexFormat s_WarmUpVertexFormat(kWarmUpChannels);
} // namespace

// Sends each listed variant through Pass::Apply and a small draw. The flag is set before the other
// checks, so a collection gets a single attempt whatever comes of it.
void ShaderVariantCollection::WarmUp()
{
    if (m_WarmedUp)
        return;
    m_WarmedUp = true;
    GfxDevice* device = GetGfxDevice();
    if (shaders.empty() || !device || device->GetRenderer() == kGfxRendererNull)
        return;
    // Only a frame opened here is closed here; a caller already inside a frame keeps it open. Each
    // exit after this point has to respect beganFrame.
    const bool beganFrame = !device->IsInsideFrame();
    if (beganFrame)
        device->BeginFrame();
    if (!device->IsValidState())
    {
        if (beganFrame)
            device->EndFrame();
        return;
    }
    // A degenerate triangle at the origin: the device builds each program and draws nothing.
    DynamicVBO& vbo = device->GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    if (vbo.MapChunk(kWarmUpStride, 3, 0, kPrimitiveTriangles, chunk))
    {
        std::memset(chunk.vertexPtr, 0, kWarmUpStride * 3);
        vbo.UnmapChunk(chunk, 3, 0);
        ShaderPassState context;
        // Works on a private copy, so the keywords set for each variant do not reach the shared
        // pass state, while the global properties are those of the moment.
        context.CopyFrom(GetShaderPassState());
        const DrawBuffersRange range{ kPrimitiveTriangles, 0, 0, 0, 0, 3, 1, 0 };
        for (const Entry& entry : shaders)
        {
            if (!entry.shader)
                continue;
            for (const WarmUpVariant& variant : entry.variants)
            {
                if (variant.passType < 0 || variant.passType >= kPassTypeCount)
                    continue;
                for (const SubShader* sub : entry.shader->subShaders)
                {
                    // All subshaders within the global limit are warmed up, not just the active
                    // one, and a variant is tried on each normal pass of its type.
                    if (sub->lod > GlobalMaximumShaderLOD())
                        continue;
                    for (Pass* pass : sub->passes)
                    {
                        if (pass->kind != Pass::kNormal || pass->passType != variant.passType)
                            continue;
                        context.keywords = variant.keywords;
                        // The shader's default properties stand in for a material.
                        const int channels = pass->Apply(0, entry.shader->defaultProperties, context, 0);
                        if (channels == -1)
                            continue;
                        VertexDeclaration* declaration = s_WarmUpVertexFormat.GetDeclaration(*device);
                        vbo.DrawChunk(chunk, uint32_t(channels), kWarmUpChannels, declaration, &range, 1);
                    }
                }
            }
        }
    }
    if (beganFrame)
        device->EndFrame();
}

// ---- Passes ----

Pass* NewPass()
{
    return new Pass();
}

Pass::~Pass()
{
    for (Program* p : programs)
        Program::Release(p);
}

// Drops one reference and deletes the pass with the last one. Clone and AppendPassesNamed add a
// reference for each further holder; DropPass and the SubShader destructor give one back.
void Pass::Release(Pass* pass)
{
    if (pass && --pass->m_RefCount == 0)
        delete pass;
}

// 0 stands for a tag that is not there, and the callers test for it.
ShaderTagID Pass::GetTag(ShaderTagID tagName) const
{
    auto it = tags.find(tagName);
    return it == tags.end() ? 0 : it->second;
}

// Derives type and flags afresh from the tags, so it can be called repeatedly and has to be called
// again when tags change. A pass without a LightMode tag becomes kPassAlways.
void Pass::ResolveTypeAndFlags()
{
    const ShaderTagID lightMode = GetTag(kTagLightMode);
    passType = lightMode ? PassTypeFromLightMode(lightMode) : kPassAlways;
    passFlags = 0;
    auto contains = [&](ShaderTagID tag, const char* word) {
        const ShaderTagID value = GetTag(tag);
        if (!value)
            return false;
        core::string text = GetShaderTagName(value);
        UpperAscii(text);
        // A substring match on upper-cased text, so the option may stand among others and in any
        // letter case.
        return std::strstr(text.c_str(), word) != nullptr;
    };
    if (contains(kTagRequireOptions, "SOFTVEGETATION"))
        passFlags |= 1;
    if (contains(kTagPassFlags, "ONLYDIRECTIONAL"))
        passFlags |= 2;
}

// Judges the types recorded in programTypes, not the programs that were built. A normal pass needs
// a vertex and a fragment type; a further stage counts only if it has a type.
bool Pass::IsSupported() const
{
    if (forcedUnsupported)
        return false;
    // A grab pass has no programs, so only the device's support for textures of arbitrary size
    // decides.
    if (kind == kGrab)
        return GetGraphicsCaps().npot > 0;
    if (!programTypes[1] || !programTypes[2])
        return false;
    for (int s = 1; s < 6; ++s)
        if (programTypes[s] && !IsProgramTypeSupported(programTypes[s]))
            return false;
    return true;
}

namespace
{
// The sub-program as the running device's program blob holds it (code,
// type, keywords), or the parsed form's own when the blob has no such entry.
SubProgram* NewSubProgram(const char* name, const SerializedSubProgram& sub, const ShaderProgramBlob* blob)
{
    // There are three outcomes: null if the entry's type cannot run here, the entry's own code and
    // keywords if it parses, and the parsed form's otherwise. A type of 0 from a short entry or
    // one of another version goes on to the reader, which refuses it, so the parsed form is used.
    const uint8_t *begin, *end;
    if (blob && !blob->empty() && GetShaderBlobEntry(*blob, sub.m_BlobIndex, begin, end))
    {
        // An entry of a type this device cannot run gives no sub-program.
        const int32_t type = ReadBlobEntryProgramType(begin, end);
        if (type != 0 && !IsProgramTypeSupported(type))
            return nullptr;
        if (std::unique_ptr<SerializedSubProgram> entry{ ReadSubProgramFromBlobEntry(begin, end) })
            return new SubProgram(name, entry->m_GpuProgramType, std::move(entry->m_ProgramCode), entry->m_KeywordSet);
    }
    return new SubProgram(name, sub.m_GpuProgramType, sub.m_ProgramCode, sub.m_KeywordSet);
}
} // namespace

// Null means that the pass is left out, not that building failed; BuildSubShader then simply goes
// on with the next pass.
Pass* BuildNormalPass(const SerializedPass& parsed, const ShaderProgramBlob* blob)
{
    const SerializedShaderState& st = parsed.m_State;
    auto lightMode = st.m_Tags.tags.find(kTagLightMode);
    const ShaderTagID lightModeValue = lightMode == st.m_Tags.tags.end() ? 0 : lightMode->second;
    // Devices without deferred shading (every one here at start-up) build no deferred passes.
    if (lightModeValue != 0 && lightModeValue == GetPassTypeTag(kPassDeferred) && !GetGraphicsCaps().hasDeferredShading)
        return nullptr;
    Pass* pass = NewPass();
    BuildState(st, lightModeValue != 0 && lightModeValue == kTagShadowCaster, pass->state);
    pass->tags = st.m_Tags.tags;
    // Must come before ResolveTypeAndFlags reads the tags, or a lit pass without a LightMode would
    // be classed as kPassAlways.
    if (st.lighting && !pass->tags.count(kTagLightMode))
        pass->tags[kTagLightMode] = GetShaderTagID("Vertex");
    pass->hasInstancingVariant = parsed.m_HasInstancingVariant;
    pass->name = st.m_Name;
    pass->programMask = parsed.m_ProgramMask;
    for (int slot = 1; slot < 6 && slot < kProgramStageCount; ++slot)
    {
        // Bit n of the mask stands for stage slot n, so a mask of 0x6 builds the vertex and
        // fragment stages.
        if (!(parsed.m_ProgramMask & (1u << slot)))
            continue;
        const auto& subs = parsed.m_Programs[slot].m_SubPrograms;
        if (!subs.empty())
        {
            Program* program = new Program(int(subs.size()), slot);
            program->stateProgramID = st.gpuProgramID;
            for (const SerializedSubProgram& sub : subs)
                if (IsProgramTypeSupported(sub.m_GpuProgramType))
                {
                    SubProgram* made = NewSubProgram(st.m_Name.c_str(), sub, blob);
                    if (made == nullptr)
                        continue;
                    // The first variant's device program is made now, so one
                    // the device refuses never enters the program.
                    if (!program->HasSubPrograms())
                        made->EnsureGpuProgram();
                    program->AddSubProgram(made);
                }
            // With no variant left the slot stays null and StageLeftEmpty does not count it, but
            // programTypes is filled in below all the same.
            if (program->GetSubProgramCount() > 0)
                pass->programs[slot] = program;
            else
                Program::Release(program);
        }
        // The first variant the device can run stands for the stage.
        for (const SerializedSubProgram& sub : subs)
            if (IsProgramTypeSupported(sub.m_GpuProgramType) || &sub == &subs.back())
            {
                // If no variant can run, the last one's type is taken, so IsSupported has a type
                // to refuse. A type of 0 is stored as -1, since 0 would read as a stage that is
                // not there.
                pass->programTypes[slot] = sub.m_GpuProgramType ? sub.m_GpuProgramType : -1;
                break;
            }
    }
    pass->ResolveTypeAndFlags();
    return pass;
}

// ---- Subshaders ----

SubShader::~SubShader()
{
    for (Pass* p : passes)
        Pass::Release(p);
}

ShaderTagID SubShader::GetTag(ShaderTagID tagName) const
{
    auto it = tags.find(tagName);
    return it == tags.end() ? 0 : it->second;
}

// Gives up this subshader's reference and closes the gap, so the next pass moves to index and a
// loop must not advance after the call. shadowCasterPass is not adjusted here.
void SubShader::DropPass(size_t index)
{
    Pass::Release(passes[index]);
    passes.erase(passes.begin() + std::ptrdiff_t(index));
}

int32_t SubShader::FindShadowCasterPassIndex() const
{
    for (size_t i = 0; i < passes.size(); ++i)
        if (passes[i]->GetTag(kTagLightMode) == kTagShadowCaster)
            return int32_t(i);
    return -1;
}

// Recomputes from the passes and tags what SelectSubShader needs to compare subshaders, and is run
// for each subshader on every selection.
void SubShader::UpdatePassSummary(const char* shaderName, int instanceID)
{
    familyMask = 0;
    additivePassSupportsShadows = false;
    hasLightingPasses = false;
    bool sawAlways = false;
    for (Pass* pass : passes)
    {
        pass->ResolveTypeAndFlags();
        const int t = pass->passType;
        const int family = PassFamilyOf(t);
        if (family >= 0)
            familyMask |= 1u << family;
        if (familyMask & kLightingFamilies)
            hasLightingPasses = true;
        if (t == kPassAlways)
            sawAlways = true;
        if (t == kPassForwardBase && (pass->passFlags & 2))
            forwardBaseOnlyDirectional = true;
        if (t == kPassForwardAdd)
        {
            hasAdditivePass = true;
            if (pass->tags.count(kTagShadowSupport))
                additivePassSupportsShadows = true;
        }
    }
    // A subshader with no family but a kPassAlways pass is offered to families 0 and 2.
    // hasLightingPasses was settled in the loop and stays false for it.
    if (familyMask == 0 && sawAlways)
        familyMask = 0x5;
    shadowCasterPass = FindShadowCasterPassIndex();
    if (GetTag(kTagForceNoShadowCasting) == kTagTrue)
        castsShadows = false;
    // -1 means that the subshader has no queue of its own, and GetRenderQueue then gives the
    // shader's.
    ownRenderQueue = -1;
    if (const ShaderTagID queue = GetTag(kTagQueue))
    {
        const core::string text = GetShaderTagName(queue);
        int32_t value = -1;
        if (ParseRenderQueue(text.c_str(), value))
            ownRenderQueue = value;
        else
            LogUndefinedQueue(shaderName, text, instanceID);
    }
}

// Returns false when the whole subshader has to go: no pass is left, or an unsupported pass has no
// LightMode or one of the vertex ones. Otherwise it drops the unsupported passes along with the
// passes that share their type or family. Types 4 and 5 both belong to family 2, so if a pass of
// type 5 fails, those of type 4 go too.
bool SubShader::RemoveUnsupportedPasses(const char* shaderName)
{
    uint32_t removedTypes = 0, removedFamilies = 0;
    bool removed = false;
    for (size_t i = 0; i < passes.size();)
    {
        Pass* pass = passes[i];
        pass->ResolveTypeAndFlags();
        if (pass->IsSupported())
        {
            ++i;
            continue;
        }
        if (pass->kind == Pass::kNormal && (!pass->programTypes[1] || !pass->programTypes[2]))
            ConsolePrintf("WARNING: Shader ");
        if (pass->kind == Pass::kNormal && !pass->programTypes[1])
            ConsolePrintf("Unsupported: '%s' - Pass '%s' has no vertex shader\n", shaderName, pass->name.c_str());
        else if (pass->kind == Pass::kNormal && !pass->programTypes[2])
            ConsolePrintf("Unsupported: '%s' - Pass '%s' has no fragment shader\n", shaderName, pass->name.c_str());
        const ShaderTagID lm = pass->GetTag(kTagLightMode);
        // Some passes may already have been dropped by now; the caller discards the subshader on
        // false, so nothing is restored.
        if (lm == 0 || lm == kTagVertex || lm == kTagVertexLM || lm == kTagVertexLMRGBM)
            return false;
        removedTypes |= 1u << pass->passType;
        const int family = PassFamilyOf(pass->passType);
        if (family >= 0)
            removedFamilies |= 1u << family;
        DropPass(i);
        removed = true;
    }
    if (removed)
    {
        // A second sweep is needed because a supported pass of a removed type or family may stand
        // before the one that failed. Afterwards the indices have shifted, so the shadow caster is
        // looked up again.
        for (size_t i = 0; i < passes.size();)
        {
            const int family = PassFamilyOf(passes[i]->passType);
            if ((removedTypes >> passes[i]->passType) & 1 || (family >= 0 && (removedFamilies >> family) & 1))
                DropPass(i);
            else
                ++i;
        }
        if (shadowCasterPass >= 0)
            shadowCasterPass = FindShadowCasterPassIndex();
    }
    if (!passes.empty())
        return true;
    ConsolePrintf("WARNING: Shader ");
    ConsolePrintf("Unsupported: '%s' - All passes removed\n", shaderName);
    return false;
}

// Copies the list but shares the passes, so a change made to a pass is seen by each subshader that
// holds it. The family mask and the queue are not copied; UpdatePassSummary computes them.
SubShader* SubShader::Clone() const
{
    SubShader* copy = new SubShader();
    copy->passes = passes;
    for (Pass* p : passes)
        p->AddRef();
    copy->tags = tags;
    copy->lod = lod;
    copy->castsShadows = castsShadows;
    copy->shadowCasterPass = shadowCasterPass;
    return copy;
}

// Takes each pass of that name, not just the first. Without a match the target is unchanged, which
// BuildSubShader detects by its size.
void SubShader::AppendPassesNamed(const core::string& passName, SubShader& target) const
{
    for (Pass* p : passes)
        if (p->name == passName)
        {
            p->AddRef();
            target.passes.push_back(p);
        }
}

// Builds the passes in file order: type 0 is a normal pass, 1 refers to a named pass of another
// shader, and 2 is a grab pass. An unresolved reference makes the result null, and Build then
// leaves out the whole subshader.
SubShader* BuildSubShader(const SerializedSubShader& parsed, const UsedShaderLookup& lookup, const ShaderProgramBlob* blob)
{
    SubShader* sub = new SubShader();
    for (const SerializedPass& p : parsed.m_Passes)
    {
        if (p.m_Type == 0)
        {
            if (Pass* pass = BuildNormalPass(p, blob))
                sub->passes.push_back(pass);
        }
        else if (p.m_Type == 1)
        {
            const size_t before = sub->passes.size();
            const char* use = p.m_UseName.c_str();
            // Split at the last slash, because a shader name may itself contain slashes:
            // "A/B/PASS" looks for PASS in shader "A/B". A name without a slash, or with its only
            // slash in front, resolves to nothing. Only the first subshader of the shader found is
            // searched.
            const char* last = std::strrchr(use, '/');
            const size_t slash = last ? size_t(last - use) : 0;
            if (last && slash != 0)
            {
                bool found = false;
                const RuntimeShader* used = lookup.find ? lookup.find(core::string(use, slash), found) : nullptr;
                if (used && !used->subShaders.empty())
                    used->subShaders[0]->AppendPassesNamed(core::string(last + 1), *sub);
            }
            if (sub->passes.size() == before)
            {
                delete sub;
                return nullptr;
            }
        }
        else if (p.m_Type == 2)
        {
            Pass* pass = NewPass();
            pass->kind = Pass::kGrab;
            pass->name = p.m_Name;
            pass->textureName = p.m_TextureName;
            pass->grabTextureID = p.m_TextureName.empty() ? -1 : FastPropertyName::IdOfName(p.m_TextureName.c_str());
            pass->tags = p.m_Tags.tags;
            sub->passes.push_back(pass);
        }
    }
    sub->tags = parsed.m_Tags.tags;
    sub->lod = parsed.m_LOD;
    return sub;
}

// ---- Runtime shader ----

RuntimeShader::~RuntimeShader()
{
    delete defaultProperties;
    DeleteRemovedSubShaders();
    for (SubShader* s : subShaders)
        delete s;
}

namespace
{
// Shaders whose runtime form is being built on this thread, outermost first.
// A lookup may build the shader it finds; a fallback or UsePass that leads
// back into this chain, or a chain deeper than kMaxFallbackDepth, is taken as
// a shader without a runtime form instead of recursing without end.
thread_local std::vector<core::string> tBuilding;

// Keeps the name on the stack for exactly as long as one Build runs, whichever return it takes.
struct BuildingScope
{
    explicit BuildingScope(const core::string& name) { tBuilding.push_back(name); }
    ~BuildingScope() { tBuilding.pop_back(); }
};

bool IsBeingBuilt(const core::string& name)
{
    if (tBuilding.size() >= size_t(kMaxFallbackDepth))
        return true;
    for (const core::string& n : tBuilding)
        if (n == name)
            return true;
    return false;
}
} // namespace

// Own subshaders are added before the fallback's, so they win when both are eligible. Dependencies
// are resolved on the joined list, because that step also collects the state properties of the
// fallback's passes. The caller owns the result, which is null if no subshader is left.
RuntimeShader* RuntimeShader::Build(const SerializedShader& parsed, const UsedShaderLookup& outerLookup, int instanceID,
    const ShaderProgramBlob* blob)
{
    BuildingScope scope(parsed.m_Name);
    UsedShaderLookup lookup;
    // Wraps the caller's lookup to stop cycles. A shader still being built is reported as found
    // but null, so AppendFallback says that setting it failed and not that it is missing, and
    // ResolveDependencies logs nothing.
    lookup.find = [&outerLookup](const core::string& wanted, bool& found) -> RuntimeShader* {
        if (IsBeingBuilt(wanted))
        {
            found = true;
            return nullptr;
        }
        found = false;
        return outerLookup.find ? outerLookup.find(wanted, found) : nullptr;
    };
    RuntimeShader* shader = new RuntimeShader();
    // A shader that names itself as its fallback is treated as having none.
    if (parsed.m_FallbackName != parsed.m_Name)
        shader->fallbackName = parsed.m_FallbackName;
    shader->name = parsed.m_Name;
    shader->customEditorName = parsed.m_CustomEditorName;
    for (const SerializedShaderDependency& d : parsed.m_Dependencies)
        shader->dependencies.emplace_back(d.from, d.to);

    ShaderPropertySheet* sheet = new ShaderPropertySheet();
    for (const SerializedProperty& p : parsed.m_PropInfo.m_Props)
    {
        const int32_t id = FastPropertyName::IdOfName(p.m_Name.c_str());
        // Colours always carry the gamma flag, while vectors and floats carry it only when the
        // property asks for it.
        const uint32_t gamma = p.m_Type == kPropColor || (p.m_Flags & kPropFlagGamma) ? uint32_t(kPropertyFlagGamma) : 0u;
        if (p.m_Type == kPropColor || p.m_Type == kPropVector)
            sheet->SetVector(id, p.m_DefValue, gamma);
        else if (p.m_Type == kPropFloat || p.m_Type == kPropRange)
            sheet->SetFloat(id, p.m_DefValue[0], gamma);
        else if (p.m_Type == kPropTexture)
            sheet->AddTextureProperty(id, p.m_DefTexture.m_TexDim, p.m_DefTexture.m_DefaultName.c_str());
    }
    shader->defaultProperties = sheet;

    for (const SerializedSubShader& s : parsed.m_SubShaders)
        if (SubShader* sub = BuildSubShader(s, lookup, blob))
            shader->subShaders.push_back(sub);
    shader->AppendFallback(lookup);
    shader->ResolveDependencies(lookup);
    // Subshaders the device cannot run never reach the selection.
    shader->DeleteRemovedSubShaders();
    if (shader->subShaders.empty())
    {
        if (!parsed.m_DisableNoSubshadersMessage)
        {
            ConsolePrintf("ERROR: Shader ");
            ConsolePrintf("Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)");
        }
        delete shader;
        return nullptr;
    }
    (void)instanceID;
    return shader;
}

void RuntimeShader::AppendFallback(const UsedShaderLookup& lookup)
{
    if (fallbackName.empty())
        return;
    bool found = false;
    const RuntimeShader* fallback = lookup.find ? lookup.find(fallbackName, found) : nullptr;
    if (fallback)
    {
        subShaders.reserve(subShaders.size() + fallback->subShaders.size());
        // Cloned because each shader deletes its own subshaders.
        for (const SubShader* s : fallback->subShaders)
            subShaders.push_back(s->Clone());
    }
    else if (found)
        ConsolePrintf("Shader '%s': failed to set fallback shader '%s'\n", name.c_str(), fallbackName.c_str());
    else
        ConsolePrintf("Shader '%s': fallback shader '%s' not found\n", name.c_str(), fallbackName.c_str());
}

// Looks up each dependency only to report missing ones; nothing found is stored. It then lists the
// properties that the passes' render state reads and marks the passes whose state cannot be
// cached.
void RuntimeShader::ResolveDependencies(const UsedShaderLookup& lookup)
{
    for (const auto& d : dependencies)
    {
        bool found = false;
        if (lookup.find)
            lookup.find(d.second, found);
        if (!found)
            ConsolePrintf("Shader '%s': dependency '%s' shader '%s' not found\n", name.c_str(), d.first.c_str(), d.second.c_str());
    }
    // Unsupported subshaders go first, so their properties do not enter the list.
    DeleteRemovedSubShaders();
    stateProperties.clear();
    for (const SubShader* s : subShaders)
        for (Pass* p : s->passes)
        {
            // Marks where this pass's properties begin, so that the test for perDrawState looks at
            // those alone.
            const size_t before = stateProperties.size();
            // Reads the eight Blend records as one flat run of StateValue, which requires Blend to
            // hold nothing else and srcBlend to come first. With the seven members BuildState
            // fills in, count is 7 * 8 = 56.
            const StateValue* values = &p->state.blend[0].srcBlend;
            const size_t count = sizeof(RenderStateValues::Blend) / sizeof(StateValue) * 8;
            for (size_t i = 0; i < count; ++i)
                if (values[i].property != -1)
                    stateProperties.push_back(values[i].property);
            for (const StateValue* v : { &p->state.zTest, &p->state.zWrite, &p->state.culling, &p->state.offsetFactor,
                     &p->state.offsetUnits, &p->state.alphaToMask, &p->state.stencilReadMask, &p->state.stencilWriteMask,
                     &p->state.stencilRef, &p->state.stencil.comp, &p->state.stencil.pass, &p->state.stencil.fail,
                     &p->state.stencil.zFail, &p->state.stencilFront.comp, &p->state.stencilFront.pass,
                     &p->state.stencilFront.fail, &p->state.stencilFront.zFail, &p->state.stencilBack.comp,
                     &p->state.stencilBack.pass, &p->state.stencilBack.fail, &p->state.stencilBack.zFail })
                if (v->property != -1)
                    stateProperties.push_back(v->property);
            // A user property the shader's defaults lack can only be read per draw.
            p->perDrawState = false;
            for (size_t i = before; i < stateProperties.size(); ++i)
            {
                const int32_t id = stateProperties[i];
                if (id >= 0 && id < 0x40000000 && defaultProperties && defaultProperties->FindPropertyIndex(id, 0) < 0 &&
                    defaultProperties->FindPropertyIndex(id, 1) < 0)
                    p->perDrawState = true;
            }
        }
    // Sorting has to wait until all passes are done, because before is an index into the unsorted
    // list. The result names each property once, in a fixed order.
    std::sort(stateProperties.begin(), stateProperties.end());
    stateProperties.erase(std::unique(stateProperties.begin(), stateProperties.end()), stateProperties.end());
}

// Runs from the back so that an erase does not shift the indices still to be visited. The
// subshaders are only set aside here; DeleteRemovedSubShaders frees them.
void RuntimeShader::RemoveUnsupportedSubShaders()
{
    for (size_t i = subShaders.size(); i-- > 0;)
        if (!subShaders[i]->RemoveUnsupportedPasses(name.c_str()))
        {
            removedSubShaders.push_back(subShaders[i]);
            subShaders.erase(subShaders.begin() + std::ptrdiff_t(i));
        }
}

void RuntimeShader::DeleteRemovedSubShaders()
{
    RemoveUnsupportedSubShaders();
    for (SubShader* s : removedSubShaders)
        delete s;
    removedSubShaders.clear();
}

// Finds the first eligible subshader for each pass family and the first eligible one overall, then
// takes queue and batching settings from the latter. The result depends on the LOD limits, the
// pipeline name and the tags, so the call has to be repeated when one of them changes.
void RuntimeShader::SelectSubShader(int instanceID)
{
    hasLightingPasses = false;
    for (SubShader* s : subShaders)
    {
        s->UpdatePassSummary(name.c_str(), instanceID);
        hasLightingPasses = hasLightingPasses || s->hasLightingPasses;
    }
    // A maximumLOD of -1 means that the shader has no limit of its own.
    const int32_t limit = maximumLOD == -1 ? GlobalMaximumShaderLOD() : maximumLOD;
    const ShaderTagID pipelineTag = GetShaderTagID("RenderPipeline");
    // A subshader without a RenderPipeline tag suits any pipeline, while a tagged one needs the
    // current name exactly. One without passes is never eligible.
    auto eligible = [&](const SubShader& s) {
        if (s.GetPassCount() < 1 || s.lod > limit)
            return false;
        const ShaderTagID value = s.GetTag(pipelineTag);
        return !s.tags.count(pipelineTag) || GetShaderTagName(value) == CurrentRenderPipelineName();
    };
    activeSubShader = -1;
    for (int f = 0; f < kPassFamilyCount; ++f)
    {
        familySubShader[f] = -1;
        for (size_t i = 0; i < subShaders.size(); ++i)
        {
            if (!eligible(*subShaders[i]))
                continue;
            // Set by the first eligible subshader whatever its families; later rounds leave it
            // alone.
            if (activeSubShader < 0)
                activeSubShader = int32_t(i);
            if (subShaders[i]->familyMask & (1u << f))
            {
                familySubShader[f] = int32_t(i);
                break;
            }
        }
        // A family from 2 upwards is given up if a lower family is served by an earlier subshader.
        // With family 0 in subshader 0 and family 2 in subshader 1, family 2 is cleared; with both
        // in subshader 0, both stay.
        if (f >= 2 && familySubShader[f] != -1)
            for (int g = 0; g < f; ++g)
                if (familySubShader[g] != -1 && familySubShader[g] < familySubShader[f])
                {
                    familySubShader[f] = -1;
                    break;
                }
    }
    // With nothing eligible the index is still 0, so it is a usable index only while the list is
    // not empty, which is checked below before it is used.
    if (activeSubShader < 0)
        activeSubShader = 0;
    renderQueue = kQueueGeometry;
    ignoreProjector = false;
    disableBatching = 0;
    if (subShaders.empty())
        return;
    const SubShader& active = *subShaders[size_t(activeSubShader)];
    if (const ShaderTagID queue = active.GetTag(kTagQueue))
    {
        const core::string text = GetShaderTagName(queue);
        int32_t value = kQueueGeometry;
        if (ParseRenderQueue(text.c_str(), value))
            renderQueue = value;
        else
            LogUndefinedQueue(name.c_str(), text, instanceID);
    }
    ignoreProjector = active.GetTag(kTagIgnoreProjector) == kTagTrue;
    const ShaderTagID batching = active.GetTag(kTagDisableBatching);
    disableBatching = batching == kTagTrue ? 1 : batching == kTagLodFading ? 2 : 0;
}

// An index out of range, or a subshader without a queue of its own, gives the queue chosen by
// SelectSubShader.
int32_t RuntimeShader::GetRenderQueue(int index) const
{
    if (index >= 0 && size_t(index) < subShaders.size() && subShaders[size_t(index)]->ownRenderQueue != -1)
        return subShaders[size_t(index)]->ownRenderQueue;
    return renderQueue;
}
} // namespace ShaderFX
