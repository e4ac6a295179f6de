#pragma once

// The runtime form of a shader: subshaders sharing reference-counted passes,
// the choice of the active subshader and of the render queue, and the
// evaluation of a pass's render state into device state descriptions.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>
#include "Runtime/Core/String.h"
#include "Runtime/Shaders/ShaderBlob.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"

struct SerializedShader;
struct SerializedSubShader;
struct SerializedPass;
struct SerializedShaderState;
struct SerializedShaderFloatValue;
class ShaderPropertySheet;
class GrabPassRecordMap;
class GfxDevice;
struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceRasterState;
struct DeviceStencilState;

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

struct InstancingLayout;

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
class SubProgram;

// The process's one pass state: the keywords a pass is applied with, the
// global property values and two flags.
struct ShaderPassState
{
    ShaderPassState();
    ~ShaderPassState();
    ShaderPassState(const ShaderPassState&) = delete;
    ShaderPassState& operator=(const ShaderPassState&) = delete;
    void CopyFrom(const ShaderPassState& other);

    int32_t value = 0;
    ShaderKeywordSet keywords;
    ShaderPropertySheet* globals;
    // Set: applying a pass sets the whole stencil state, not only the reference.
    uint8_t setWholeStencil = 1;
    // Set while render jobs may hold programs: rejected variants stay.
    uint8_t forbidProgramRemoval = 0;
    // Set while a command buffer runs its records.
    uint8_t commandBufferRunning = 0;
};
// Made on first use (graphics start-up); destroyed at graphics shutdown.
ShaderPassState& GetShaderPassState();
// Null before it is made and after it is released.
ShaderPassState* FindShaderPassState();
void ReleaseShaderPassState();

// What the shader layer needs from the shader objects above it: the pass a
// draw falls back to (the error shader's first pass) and the queues that
// re-validate or reset a shader before the next rendering.
struct PassFallbackHooks
{
    class Pass* (*errorShaderPass)() = nullptr;
    void (*scheduleShader)(int32_t shaderInstanceID, bool reset) = nullptr;
};
void SetPassFallbackHooks(const PassFallbackHooks& hooks);

// Applying a grab pass copies the current target into its texture; the camera
// module, which knows the current camera, installs what does it. `records`
// is the render loop's grab-texture cache, or null.
using ApplyGrabPassFunc = void (*)(int32_t grabTextureID, ShaderPropertySheet& context, GrabPassRecordMap* records);
void SetApplyGrabPassFunction(ApplyGrabPassFunc function);

// Writes the time values ("_Time", "_SinTime", "_CosTime", "_PiTime",
// "voror_DeltaTime") into the built-in vectors of `device` (the current one
// when null); both delta times are clamped to [0.005, 0.2].
void SetShaderTimeParameters(float time, float deltaTime, float smoothDeltaTime, GfxDevice* device = nullptr);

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
    // Property id of a grab pass's texture; -1 for the default name.
    int32_t grabTextureID = -1;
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
    // A stage whose program has no variant left: the pass draws with the error shader.
    bool programMissing = false;
    // A state value names a property the shader's defaults lack: evaluated per draw.
    bool perDrawState = false;
    // Device state objects evaluated per state key; never removed.
    struct StateSet
    {
        uint32_t key;
        const DeviceBlendState* blend;
        const DeviceDepthState* depth;
        const DeviceRasterState* raster;
        const DeviceStencilState* stencil;
    };
    std::vector<StateSet> stateSets;

    // Applies the pass to the current device: the program variants for the
    // pass state's keywords, their parameter values and the render state.
    // Returns the vertex channels the programs read, or -1 (a grab pass, no
    // device, no usable vertex program). `out` receives the six choices. A
    // grab pass copies the target, through `grabRecords` when given, and sets
    // its texture into the pass state's global values.
    int Apply(uint32_t stateKey, const ShaderPropertySheet* material, ShaderPassState& passState, int32_t shaderInstanceID,
        SubProgram* out[6] = nullptr, GrabPassRecordMap* grabRecords = nullptr);
    // The variant of every stage for the keywords, retrying without variants
    // the device rejects and falling back to the error shader's programs.
    void SelectSubPrograms(int32_t shaderInstanceID, SubProgram* out[6], const ShaderPassState& passState);
    // Drops every stage's variants whose keyword set the device rejected.
    void RemoveUnsupportedVariants();
    const StateSet* GetOrAddStateSet(uint32_t key, const ShaderPropertySheet* material, const ShaderPropertySheet* global);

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
    StateSet EvaluateStateSet(const ShaderPropertySheet* material, const ShaderPropertySheet* global) const;
    bool StageLeftEmpty(SubProgram* const out[6]) const;
    int m_RefCount = 1;
    std::vector<ShaderKeywordSet> m_Unsupported;
    ReadWriteSpinLock m_UnsupportedLock;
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

    // Builds from the parsed form and the running device's program blob
    // (whose entries hold the programs); null (after the console message)
    // when no subshader is usable.
    static RuntimeShader* Build(const SerializedShader& parsed, const UsedShaderLookup& lookup, int instanceID = 0,
        const ShaderProgramBlob* blob = nullptr);

    void AppendFallback(const UsedShaderLookup& lookup);
    void ResolveDependencies(const UsedShaderLookup& lookup);
    void RemoveUnsupportedSubShaders();
    void DeleteRemovedSubShaders();
    void SelectSubShader(int instanceID = 0);
    int32_t GetRenderQueue(int subShaderIndex) const;
    // The subshader drawing uses: the active one, the first when the index is
    // out of range; null without subshaders.
    SubShader* GetActiveSubShader() const
    {
        if (subShaders.empty())
            return nullptr;
        const bool valid = activeSubShader >= 0 && size_t(activeSubShader) < subShaders.size();
        return subShaders[valid ? size_t(activeSubShader) : 0];
    }
};

// A shader variant to build before its first draw: the keywords and the pass
// type (the LIGHTMODE numbering) whose passes it is for.
struct WarmUpVariant
{
    ShaderKeywordSet keywords;
    int passType = kPassAlways;
};

// Shader variants whose device programs are made ahead of time by drawing an
// invisible triangle once with each.
class ShaderVariantCollection
{
public:
    struct Entry
    {
        RuntimeShader* shader;
        std::vector<WarmUpVariant> variants;
    };
    std::vector<Entry> shaders;

    // Once in the collection's life, also when nothing could be drawn (no
    // device, a lost device): passes of subshaders above the maximum LOD,
    // grab passes and passes that cannot be applied are skipped.
    void WarmUp();
    bool IsWarmedUp() const { return m_WarmedUp; }

private:
    bool m_WarmedUp = false;
};

// What the chosen programs of an applied pass read per instance; a layout of
// no instances when they read nothing from an instancing buffer.
void BuildPassInstancingLayout(SubProgram* const stages[6], InstancingLayout& layout);

SubShader* BuildSubShader(const SerializedSubShader& parsed, const UsedShaderLookup& lookup, const ShaderProgramBlob* blob = nullptr);
Pass* BuildNormalPass(const SerializedPass& parsed, const ShaderProgramBlob* blob = nullptr);
void BuildState(const SerializedShaderState& parsed, bool shadowCaster, RenderStateValues& out);

} // namespace ShaderFX
