#pragma once

// The runtime form of a shader: subshaders sharing reference-counted passes,
// the choice of the active subshader and of the render queue, and the
// evaluation of a pass's render state into device state descriptions.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>
#include "Runtime/Core/String.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"

struct SerializedShader;
struct SerializedSubShader;
struct SerializedPass;
struct SerializedShaderState;
struct SerializedShaderFloatValue;
class ShaderPropertySheet;

enum
{
    kQueueBackground = 1000,
    kQueueGeometry = 2000,
    kQueueAlphaTest = 2450,
    kQueueTransparent = 3000,
    kQueueOverlay = 4000,
    kPassFamilyCount = 6,
    kMaxFallbackDepth = 16
};

// "Transparent-100" -> 2900; false (out unchanged) for a text that is no queue.
bool ParseRenderQueue(const char* text, int32_t& out);
// Float to int toward zero; NaN gives 0 and values beyond the int range the
// nearest end, so stored data can never make the conversion undefined.
int32_t SaturatingFloatToInt(float v);
// The pass family of a pass type; -1 for none.
int PassFamilyOf(int passType);

// The largest int32 until something lowers it.
int32_t& GlobalMaximumShaderLOD();
// Empty at start-up; nothing here sets it.
core::string& CurrentRenderPipelineName();

namespace ShaderFX
{
// (value, property id); id -1 is the constant.
struct StateValue
{
    float value = 0;
    int32_t property = -1;
};

struct RenderStateValues
{
    struct Blend { StateValue srcBlend, destBlend, srcBlendAlpha, destBlendAlpha, blendOp, blendOpAlpha, colMask; };
    struct Stencil { StateValue comp, pass, fail, zFail; };
    Blend blend[8];
    int blendCount = 1;
    bool separateBlend = false;
    StateValue zTest, zWrite, culling, offsetFactor, offsetUnits, alphaToMask;
    StateValue stencilReadMask, stencilWriteMask, stencilRef;
    Stencil stencil, stencilFront, stencilBack;
    int32_t gpuProgramID = -1;
};

// Device state descriptions made from evaluated state values.
struct EvaluatedState
{
    struct Blend { int writeMask = 15, src = 1, dst = 0, srcAlpha = 1, dstAlpha = 0, op = 0, opAlpha = 0; };
    struct Face { int compare = 8, pass = 0, fail = 0, zFail = 0; };
    uint32_t blendFlags = 0;
    Blend blend[8];
    bool depthWrite = true;
    int depthCompare = 4;
    int cull = 2;
    int depthBias = 0;
    float slopeScaledDepthBias = 0;
    int stencilReadMask = 255, stencilWriteMask = 255;
    bool stencilEnabled = false;
    Face front, back;
    int stencilRef = 0;
};

// Looks a float up on the material sheet, then the global sheet; 0 when
// neither has it (a vector contributes its first component).
float LookupFloatProperty(const ShaderPropertySheet* material, const ShaderPropertySheet* global, int32_t name);
float EvaluateStateValue(const StateValue& v, const ShaderPropertySheet* material, const ShaderPropertySheet* global);
void EvaluateRenderState(const RenderStateValues& state, const ShaderPropertySheet* material,
    const ShaderPropertySheet* global, EvaluatedState& out);

class Program;

// The xxHash of the float values of the listed properties (the material's
// sheet first, then the global one); 0 for an empty list.
uint32_t ComputeStateKey(const std::vector<int32_t>& properties, const ShaderPropertySheet* material, const ShaderPropertySheet* global);

class Pass
{
public:
    enum Kind { kNormal = 0, kGrab = 2 };
    Kind kind = kNormal;
    RenderStateValues state;
    ShaderTagMap tags;
    core::string name;
    core::string textureName;
    uint32_t programMask = 0;
    // Program types of the stages (0: none); the device decides support.
    int32_t programTypes[6] = {};
    bool hasInstancingVariant = false;
    int passType = kPassAlways;
    int passFlags = 0;
    // Set by tests and by device checks: a pass the device cannot run.
    bool forcedUnsupported = false;
    // One reference each; null for a stage without program.
    Program* programs[6] = {};

    void AddRef() { ++m_RefCount; }
    static void Release(Pass* pass);
    int GetRefCount() const { return m_RefCount; }
    void ResolveTypeAndFlags();
    bool IsSupported() const;
    ShaderTagID GetTag(ShaderTagID name) const;

private:
    ~Pass();
    friend Pass* NewPass();
    Pass() = default;
    int m_RefCount = 1;
};
Pass* NewPass();

class SubShader
{
public:
    SubShader() = default;
    SubShader(const SubShader&) = delete;
    SubShader& operator=(const SubShader&) = delete;
    ~SubShader();

    std::vector<Pass*> passes; // one reference each
    ShaderTagMap tags;
    int32_t lod = 0;
    uint32_t familyMask = 0;
    bool hasAdditivePass = false;
    bool forwardBaseOnlyDirectional = false;
    bool additivePassSupportsShadows = false;
    bool hasLightingPasses = false;
    bool castsShadows = true;
    int32_t shadowCasterPass = -1;
    int32_t ownRenderQueue = -1;

    int GetPassCount() const { return int(passes.size()); }
    ShaderTagID GetTag(ShaderTagID name) const;
    void UpdatePassSummary(const char* shaderName, int instanceID);
    bool RemoveUnsupportedPasses(const char* shaderName);
    int32_t FindShadowCasterPassIndex() const;
    SubShader* Clone() const;
    void AppendPassesNamed(const core::string& passName, SubShader& target) const;
    void DropPass(size_t index);
};

class RuntimeShader;

// Finds a shader named by UsePass, Fallback or a dependency: its runtime
// form (built first when needed), or null when there is none.
struct UsedShaderLookup
{
    // found: a shader of that name exists (null form: it has no runtime form).
    std::function<RuntimeShader*(const core::string& name, bool& found)> find;
};

class RuntimeShader
{
public:
    RuntimeShader() = default;
    RuntimeShader(const RuntimeShader&) = delete;
    RuntimeShader& operator=(const RuntimeShader&) = delete;
    ~RuntimeShader();

    std::vector<SubShader*> subShaders;
    std::vector<SubShader*> removedSubShaders;
    int32_t familySubShader[kPassFamilyCount] = { -1, -1, -1, -1, -1, -1 };
    int32_t activeSubShader = 0;
    int32_t renderQueue = kQueueGeometry;
    int32_t maximumLOD = -1;
    bool ignoreProjector = false;
    int32_t disableBatching = 0;
    bool hasLightingPasses = false;
    std::vector<int32_t> stateProperties;
    ShaderPropertySheet* defaultProperties = nullptr;
    core::string name, customEditorName, fallbackName;
    std::vector<std::pair<core::string, core::string>> dependencies;

    // Builds from the parsed form; null (after the console message) when no
    // subshader is usable.
    static RuntimeShader* Build(const SerializedShader& parsed, const UsedShaderLookup& lookup, int instanceID = 0);

    void AppendFallback(const UsedShaderLookup& lookup);
    void ResolveDependencies(const UsedShaderLookup& lookup);
    void RemoveUnsupportedSubShaders();
    void DeleteRemovedSubShaders();
    void SelectSubShader(int instanceID = 0);
    int32_t GetRenderQueue(int subShaderIndex) const;
};

SubShader* BuildSubShader(const SerializedSubShader& parsed, const UsedShaderLookup& lookup);
Pass* BuildNormalPass(const SerializedPass& parsed);
void BuildState(const SerializedShaderState& parsed, bool shadowCaster, RenderStateValues& out);

// Applies a pass for a material: -1 when it cannot be applied (a grab pass
// draws nothing; a normal pass without a usable vertex and fragment variant
// for the keywords, or before a device takes programs).
int ApplyPassForMaterial(Pass& pass, const ShaderKeywordSet& keywords, uint32_t stateKey, const ShaderPropertySheet* sheet);
} // namespace ShaderFX
