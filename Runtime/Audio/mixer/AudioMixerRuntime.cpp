// The mixer runtime over the sound kit: building the group graph with its
// effect units and faders, transitions between snapshots, exposed overrides,
// pushing changed values, solo/mute and bypass, and suspension.
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Audio/NativeAudioEffect.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "shims/SoundKit/SoundKit.h"

namespace mixer
{
namespace
{
const char kFile[] = "Runtime/Audio/mixer/audiomixerruntime";
// Marks "no value" in two arrays: an exposed parameter without an override, and a value that has
// not been applied yet.
constexpr float kMinusInfinity = -std::numeric_limits<float>::infinity();
constexpr std::memory_order kRelaxedOrder = std::memory_order_relaxed;

// Indexes MixerRuntime::builtins, so the order must match the definitions array in
// CreateMixerRuntime.
enum Builtin
{
    kBuiltinDuck,
    kBuiltinReceive,
    kBuiltinSend,
    kBuiltinEmbeddedFader,
    kBuiltinVUFader
};

// Failed kit calls are printed and the work goes on.
SoundKit::Result Check(SoundKit::Result result, int line)
{
    if (result != SoundKit::kResultOk)
        ConsolePrintf("Kit error in %s line %d: code=%s (%d)\n", kFile, line, SoundKit::ErrorString(result), int(result));
    return result;
}
#define VR_MIXER_CHECK(call) Check((call), __LINE__)

// Allocates and value-initialises the elements, so pointers start null and numbers start at 0. A
// count of 0 returns null without asking the allocator. Alignment is at least 16 bytes.
template<class T>
T* AllocateArray(Allocator& allocator, size_t count)
{
    if (count == 0)
        return nullptr;
    void* memory = allocator.Allocate(count * sizeof(T), alignof(T) < 16 ? 16 : alignof(T));
    if (memory == nullptr)
        return nullptr;
    T* elements = static_cast<T*>(memory);
    for (size_t i = 0; i < count; ++i)
        new (elements + i) T();
    return elements;
}

// Destroys count elements, frees the memory and clears the caller's pointer. A count of 0 skips
// the destructors but still frees, which suits the float and byte arrays.
template<class T>
void FreeElements(T*& elements, size_t count, Allocator& allocator)
{
    if (elements == nullptr)
        return;
    for (size_t i = 0; i < count; ++i)
        elements[i].~T();
    allocator.Deallocate(elements);
    elements = nullptr;
}

// Copies the bits, since reading a float through an integer pointer would break the aliasing
// rules.
uint32_t Bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

float FromBits(uint32_t u)
{
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// False also when the plug-in named by the constant is not among the loaded ones.
bool IsSideChainPlugin(const AudioMixerConstant& constant, int32_t type, const MixerPlugins& plugins)
{
    const NativeAudioEffect* effect = FindPluginEffect(constant, type, plugins);
    return effect && (effect->GetDefinition().flags & kAudioEffectDefinitionFlagsIsSideChainTarget);
}

// Effects of type 0 and up are bypassed when their wet gain is 0 or when the group or the effect
// asks for it. A Send is bypassed only at a wet gain of 0, and other negative types not at all.
// The kit is told only when the state changes.
void ApplyBypass(const AudioMixerConstant& constant, const EffectConstant& effect, MixerEffectState& state, float d)
{
    const bool groupBypass = constant.groups[effect.groupConstantIndex].bypassEffects;
    const bool bypass = (d == 0.0f || groupBypass || effect.bypass) && (effect.type >= 0 || (effect.type == kEffectSend && d == 0.0f));
    bool current = false;
    VR_MIXER_CHECK(state.dsp->getBypass(&current));
    if (current != bypass)
        VR_MIXER_CHECK(state.dsp->setBypass(bypass));
}
} // namespace

// Approximates 2^x: the whole part goes into the float's exponent field and a quadratic covers the
// fraction. For 1.5 that is 1.4206 × 2 = 2.841, against the exact 2.828. The quadratic runs from 1
// to 2, so neighbouring pieces meet.
float FastPow2(float x)
{
    if (std::isnan(x))
        return 0.0f;
    // Beyond the float exponent range the exponent field would wrap.
    x = std::clamp(x, -127.0f, 127.0f);
    const float i = std::floor(x);
    const float f = x - i;
    // At the lower limit the exponent field is 0, so the scale and the result are exactly 0.
    const float scale = FromBits(uint32_t(int32_t(i) + 127) << 23);
    return (1.0f + 0.6822701f * f + 0.31772992f * f * f) * scale;
}

// Adds the unbiased exponent and a cubic in the mantissa that is 0 at 1 and reaches 1 at 2. For 8
// the exponent is 3 and the mantissa part 0. The sign bit is ignored, and 0 gives -127 instead of
// minus infinity.
float FastLog2(float x)
{
    const uint32_t bits = Bits(x);
    const float exponent = float(int32_t((bits >> 23) & 0xFF) - 127);
    const float m = FromBits((bits & 0x7FFFFFu) | 0x3F800000u) - 1.0f;
    return exponent + m * 1.4379071f + m * m * (m * 0.19438113f - 0.6322882f);
}

float DecibelsToGain(float decibels)
{
    // Written as a negation so that NaN ends here too. The result is an exact 0, which ApplyBypass
    // compares against to switch an effect off.
    if (!(decibels > -80.0f))
        return 0.0f;
    // 10^(dB/20) as a power of two; 3.3229959 stands close to log2(10). 0 dB gives 1, and 20 dB
    // about 10.03.
    return FastPow2(decibels * 0.05f * 3.3229959f);
}

// Power version with dB/10, so 10 dB gives about 10. It has no cut-off at -80 dB.
float DecibelsToPowerRatio(float decibels) { return FastPow2(decibels * 0.1f * 3.3229959f); }

// Value on the way from one snapshot to the next at progress h. From 0 to 10 at h = 0.25, types 1
// to 5 give 1.5625, 0.625, 5, 10 and 0, and the linear default gives 2.5. Only type 1 uses the
// limited progress; the other curves take h as passed.
float BlendTransition(uint32_t type, float from, float to, float h)
{
    const float d = to - from;
    const float s = std::clamp(h, 0.0f, 1.0f);
    switch (type)
    {
    case 1:
        return from + (3.0f * s * s - 2.0f * s * s * s) * d;
    case 2:
        return from + h * h * d;
    case 3:
        return from + std::sqrt(std::max(h, 0.0f)) * d;
    case 4:
        return h > 1e-9f ? to : from;
    case 5:
        return h < 1.0f ? from : to;
    default:
        // Type 0, and types this player does not know, blend linearly.
        return from + h * d;
    }
}

// Goes from type to the name stored in the constant, then to the first loaded plug-in with that
// name, so the load order of the plug-ins need not match the constant.
NativeAudioEffect* FindPluginEffect(const AudioMixerConstant& constant, int32_t type, const MixerPlugins& plugins)
{
    const char* name = FindPluginEffectName(constant, type);
    if (name == nullptr)
        return nullptr;
    for (int i = 0; i < plugins.count; ++i)
        if (plugins.effects[i] && std::strcmp(plugins.effects[i]->GetName(), name) == 0)
            return plugins.effects[i];
    return nullptr;
}

// Builds the runtime in passes that depend on each other: groups, side-chain slices, effect units,
// faders, wet and dry connections, then the value arrays and a first update. A failed unit is
// logged and left null, while a missing channel group ends the build.
MixerRuntime* CreateMixerRuntime(const AudioMixerConstant& constant, SoundKit::System* system, Allocator& allocator,
    int startSnapshotIndex, bool enableSuspend, const MixerPlugins& plugins)
{
    // The constant is checked first because the code below uses its group, parent and value
    // indices without testing them.
    if (system == nullptr || CheckMixerConstant(constant) != nullptr)
        return nullptr;
    const uint32_t numGroups = constant.numGroups;
    const uint32_t numEffects = constant.numEffects;
    // Plug-in side-chain targets count only now that the plug-ins are known.
    struct Finder
    {
        const AudioMixerConstant* constant;
        const MixerPlugins* plugins;
    } finder{ &constant, &plugins };
    // The callback captures nothing and gets its context through the user pointer.
    const uint32_t slices = CountSideChainSlices(
        constant,
        [](int32_t type, void* user) {
            Finder& f = *static_cast<Finder*>(user);
            return IsSideChainPlugin(*f.constant, type, *f.plugins);
        },
        &finder);
    // Refuses a constant that declares fewer slices than its effects need once plug-in targets are
    // counted.
    if (slices > constant.numSideChainBuffers)
        return nullptr;

    void* memory = allocator.Allocate(sizeof(MixerRuntime), alignof(MixerRuntime));
    if (memory == nullptr)
        return nullptr;
    MixerRuntime* runtime = new (memory) MixerRuntime();
    MixerRuntime& r = *runtime;
    // The runtime keeps pointing at the constant, so the constant must outlive it.
    r.constant = &constant;
    // An index outside the list goes to the nearest end: with two snapshots, 5 becomes 1 and -1
    // becomes 0.
    r.targetSnapshot = uint32_t(std::clamp(startSnapshotIndex, 0, int(constant.numSnapshots) - 1));
    r.numValues = constant.snapshots[0].numValues;
    r.groupChannelGroups = AllocateArray<SoundKit::ChannelGroup*>(allocator, numGroups);
    r.groupFaderDSPs = AllocateArray<SoundKit::DSP*>(allocator, numGroups);
    r.embeddedFaderStates = AllocateArray<MixerFaderState>(allocator, numGroups);
    r.groupFaderStates = AllocateArray<MixerFaderState>(allocator, numGroups);
    r.effectStates = AllocateArray<MixerEffectState>(allocator, numEffects);
    r.groupMuted = AllocateArray<uint8_t>(allocator, numGroups);
    const EffectConstant* effects = constant.effects.Get();

    // Stays muted as long as the runtime lives. It holds the mixer's root until an output is
    // connected and later serves as the output of muted groups.
    VR_MIXER_CHECK(system->createChannelGroup("MuteGroup", &r.muteGroup));
    if (r.muteGroup)
        VR_MIXER_CHECK(r.muteGroup->setMute(true));

    int32_t sampleRate = 48000, outputChannels = 8;
    if (VR_MIXER_CHECK(system->getSoftwareFormat(&sampleRate, nullptr, &outputChannels, nullptr, nullptr, nullptr)) != SoundKit::kResultOk)
    {
        // Restores the fallbacks, since a failed call may have changed the variables.
        sampleRate = 48000;
        outputChannels = 8;
    }
    uint32_t bufferLength = 0;
    if (VR_MIXER_CHECK(system->getDSPBufferSize(&bufferLength, nullptr)) != SoundKit::kResultOk)
        bufferLength = 0;

    const AudioEffectDefinition* definitions[5] = { &DuckVolumeDefinition(), &ReceiveDefinition(), &SendDefinition(),
        &EmbeddedFaderDefinition(), &VUFaderDefinition() };
    for (int i = 0; i < 5; ++i)
        r.builtins[i] = VR_NEW(NativeAudioEffect, kMemAudio)(*definitions[i]);

    for (uint32_t g = 0; g < numGroups; ++g)
    {
        // Only the master fader measures a level, so only it needs the smoothing coefficient here.
        if (g == 0)
            InitFaderState(r.groupFaderStates[0], float(sampleRate));
        // Each group starts with its gain on the fader after the chain; an embedded fader takes
        // the job over further down.
        r.groupFaderStates[g].flags.fetch_or(MixerFaderState::kApplyGain, kRelaxedOrder);
        const char* name = FindGroupName(constant, g);
        VR_MIXER_CHECK(system->createChannelGroup(name ? name : "", &r.groupChannelGroups[g]));
    }
    // Every group must exist before the linking below calls into it. Destroying copes with a
    // half-built runtime, so this exit can use it.
    bool complete = r.groupChannelGroups[0] != nullptr && r.muteGroup != nullptr;
    for (uint32_t g = 0; complete && g < numGroups; ++g)
        complete = r.groupChannelGroups[g] != nullptr;
    if (!complete)
    {
        DestroyMixerRuntime(runtime, system, allocator);
        return nullptr;
    }
    // Silent until the mixer connects its output.
    VR_MIXER_CHECK(r.muteGroup->addGroup(r.groupChannelGroups[0]));
    // Runs after all groups are created, so a parent may have any index relative to its child.
    for (uint32_t g = 1; g < numGroups; ++g)
        VR_MIXER_CHECK(r.groupChannelGroups[constant.groups[g].parentConstantIndex]->addGroup(r.groupChannelGroups[g]));

    // Floats for one block across all output channels: 1024 frames of 8 channels make 8192. If the
    // buffer length is unknown this is 0, no slices are made and Sends are skipped.
    const size_t sliceLength = size_t(bufferLength) * size_t(std::max(outputChannels, 0));
    // Only the slices handed out are made: a stored count can claim any number.
    r.sideChainBuffers = AllocateArray<float>(allocator, sliceLength * slices);
    uint32_t nextSlice = 0;
    // Slices are handed out in a pass of their own because a Send may target an effect later in
    // the list. The target's slice must be known when the Send's unit is made.
    for (uint32_t e = 0; e < numEffects; ++e)
    {
        const int32_t type = effects[e].type;
        const bool takesSlice = type == kEffectDuckVolume || type == kEffectReceive ||
            (IsPluginEffectType(type) && IsSideChainPlugin(constant, type, plugins));
        if (takesSlice && r.sideChainBuffers != nullptr)
        {
            r.effectStates[e].sideChainBuffer = r.sideChainBuffers + sliceLength * nextSlice++;
            r.effectStates[e].sideChainLength = uint32_t(sliceLength);
        }
    }

    // Makes each effect's unit and adds it to its group. An effect whose unit is missing keeps a
    // null dsp, which the later passes and the update test for.
    for (uint32_t e = 0; e < numEffects; ++e)
    {
        const EffectConstant& effect = effects[e];
        MixerEffectState& state = r.effectStates[e];
        SoundKit::ChannelGroup* group = r.groupChannelGroups[effect.groupConstantIndex];
        // Type handed to the kit for its own units, also printed when creation fails; plug-ins
        // print 0.
        int32_t kitType = 1;
        switch (effect.type)
        {
        case kEffectDuckVolume:
        case kEffectReceive:
            state.dsp = r.builtins[effect.type == kEffectDuckVolume ? kBuiltinDuck : kBuiltinReceive]->CreateDSP(system, &state, state.sideChainBuffer);
            break;
        case kEffectSend:
        {
            const uint32_t target = effect.sendTargetEffectIndex;
            // Without a target, or with a target that has no slice, the Send would feed nothing,
            // so no unit is made.
            if (target == kNoIndex || r.effectStates[target].sideChainBuffer == nullptr)
                continue;
            // The Send borrows the target's slice. The memory belongs to the runtime's one
            // side-chain array.
            state.sideChainBuffer = r.effectStates[target].sideChainBuffer;
            state.sideChainLength = r.effectStates[target].sideChainLength;
            state.dsp = r.builtins[kBuiltinSend]->CreateDSP(system, &state, state.sideChainBuffer);
            break;
        }
        case kEffectEmbeddedFader:
        {
            MixerFaderState& fader = r.embeddedFaderStates[effect.groupConstantIndex];
            state.dsp = r.builtins[kBuiltinEmbeddedFader]->CreateDSP(system, &fader, nullptr);
            InitFaderState(fader, float(sampleRate));
            fader.flags.fetch_or(MixerFaderState::kApplyGain, kRelaxedOrder);
            // Moves the gain to the embedded fader. Left on both, the group volume would be
            // applied twice.
            r.groupFaderStates[effect.groupConstantIndex].flags.fetch_and(~uint32_t(MixerFaderState::kApplyGain), kRelaxedOrder);
            break;
        }
        default:
            if (IsPluginEffectType(effect.type))
            {
                kitType = 0;
                NativeAudioEffect* plugin = FindPluginEffect(constant, effect.type, plugins);
                // When the plug-in is not loaded, the name from the constant still lets the
                // message say which one is wanted.
                const char* name = plugin ? plugin->GetName() : FindPluginEffectName(constant, effect.type);
                if (plugin)
                    state.dsp = plugin->CreateDSP(system, nullptr, state.sideChainBuffer);
                if (state.dsp == nullptr)
                {
                    DebugLogMessage(FormatString("Audio effect %s could not be found. Check that the project contains the correct "
                                                 "native audio plugin libraries and that the importer settings are set up correctly.",
                                        name ? name : "")
                                        .c_str(),
                        0, kFile, __LINE__, kLogModeError);
                    continue;
                }
            }
            else
            {
                // Negative types not handled above become kit type 1; other types are passed to
                // the kit as they are.
                kitType = effect.type < 0 ? 1 : effect.type;
                if (system->createDSPByType(SoundKit::DSPType(kitType), &state.dsp) != SoundKit::kResultOk || state.dsp == nullptr)
                {
                    state.dsp = nullptr;
                    DebugLogMessage("Could not initialise internal audio effect", 0, kFile, __LINE__, kLogModeError);
                }
            }
            break;
        }
        if (state.dsp == nullptr)
        {
            DebugLogMessage(FormatString("AudioMixer: Instantiation of DSP effect of type %d failed. The target platform does not "
                                         "seem to support it.\n",
                                kitType)
                                .c_str(),
                0, kFile, __LINE__, kLogModeError);
            continue;
        }
        // Keeps these units bypassed while the graph is still being built; the bypass is lifted
        // near the end.
        if (effect.type < 0 && effect.type != kEffectPlainUnit)
            VR_MIXER_CHECK(state.dsp->setBypass(true));
        VR_MIXER_CHECK(group->addDSP(state.dsp, nullptr));
    }

    for (uint32_t g = 0; g < numGroups; ++g)
    {
        // Groups whose gain moved to an embedded fader get no second fader unit. Group 0 gets one
        // regardless, because its level decides about suspension.
        if (g != 0 && !(r.groupFaderStates[g].flags.load(kRelaxedOrder) & MixerFaderState::kApplyGain))
            continue;
        r.groupFaderDSPs[g] = r.builtins[kBuiltinVUFader]->CreateDSP(system, &r.groupFaderStates[g], nullptr);
        if (r.groupFaderDSPs[g])
        {
            VR_MIXER_CHECK(r.groupFaderDSPs[g]->setBypass(true));
            VR_MIXER_CHECK(r.groupChannelGroups[g]->addDSP(r.groupFaderDSPs[g], nullptr));
        }
    }

    // Runs once all units and faders are added, since it asks each unit for its neighbours.
    for (uint32_t e = 0; e < numEffects; ++e)
    {
        MixerEffectState& state = r.effectStates[e];
        const EffectConstant& effect = effects[e];
        state.wetConnection = state.dryConnection = nullptr;
        state.wetLevel.store(state.dsp ? 1.0f : 0.0f, kRelaxedOrder);
        // Duck Volume, Receive and Send get no dry path. A Send applies the wet level itself, in
        // its process callback.
        if (!state.dsp || effect.wetMixLevelIndex == kNoIndex || effect.type == kEffectDuckVolume ||
            effect.type == kEffectReceive || effect.type == kEffectSend)
            continue;
        SoundKit::DSP* input = nullptr;
        SoundKit::DSP* output = nullptr;
        VR_MIXER_CHECK(state.dsp->getInput(0, &input, nullptr));
        VR_MIXER_CHECK(state.dsp->getOutput(0, &output, &state.wetConnection));
        // Adds a direct path around the unit, from its input to its output. ApplyValues then
        // shares the signal between this path and the wet one.
        if (input && output)
            VR_MIXER_CHECK(output->addInput(input, &state.dryConnection));
    }

    const size_t numValues = r.numValues;
    r.fromValues = AllocateArray<float>(allocator, numValues);
    r.currentValues = AllocateArray<float>(allocator, numValues);
    r.lastAppliedValues = AllocateArray<float>(allocator, numValues);
    r.dirty = AllocateArray<uint8_t>(allocator, numValues);
    r.exposedValues = AllocateArray<float>(allocator, constant.numExposedParameters);
    // No finite value equals minus infinity, so the first update finds them all changed and pushes
    // them to the kit.
    std::fill_n(r.lastAppliedValues, numValues, kMinusInfinity);
    std::fill_n(r.exposedValues, constant.numExposedParameters, kMinusInfinity);
    if (numValues > 0)
        std::memcpy(r.fromValues, constant.snapshots[0].values.Get(), numValues * sizeof(float));
    // Progress 1 with time 0 means no transition is running, so the first update takes on the
    // start snapshot at once.
    r.transitionProgress = 1.0f;
    r.transitionTime = 0.0f;

    for (uint32_t e = 0; e < numEffects; ++e)
        if (r.effectStates[e].dsp)
            VR_MIXER_CHECK(r.effectStates[e].dsp->setBypass(false));
    for (uint32_t g = 0; g < numGroups; ++g)
        if (r.groupFaderDSPs[g])
            VR_MIXER_CHECK(r.groupFaderDSPs[g]->setBypass(false));
    if (enableSuspend)
        r.groupFaderStates[0].flags.fetch_or(MixerFaderState::kMeasureLevel, kRelaxedOrder);
    // Applies the start values without waiting for a frame. The high threshold lets a mixer with
    // suspension enabled start suspended when nothing plays, since its level and countdown are
    // both still 0.
    UpdateMixerRuntime(r, system, 0.0f, 10000.0f);
    return runtime;
}

// Takes apart a complete or partly built runtime. The units go first because their callbacks read
// the fader and effect states, then the kit gets an update, and only after that are the built-in
// effects and the arrays freed. Plug-in effects and the constant are left to their owner.
void DestroyMixerRuntime(MixerRuntime* runtime, SoundKit::System* system, Allocator& allocator)
{
    if (runtime == nullptr)
        return;
    MixerRuntime& r = *runtime;
    const uint32_t numGroups = r.constant->numGroups;
    const uint32_t numEffects = r.constant->numEffects;
    for (uint32_t e = 0; r.effectStates && e < numEffects; ++e)
        if (r.effectStates[e].dsp)
            VR_MIXER_CHECK(r.effectStates[e].dsp->release());
    for (uint32_t g = 0; g < numGroups; ++g)
    {
        if (r.groupFaderDSPs && r.groupFaderDSPs[g])
            VR_MIXER_CHECK(r.groupFaderDSPs[g]->release());
        if (r.groupChannelGroups && r.groupChannelGroups[g])
            VR_MIXER_CHECK(r.groupChannelGroups[g]->release());
    }
    if (r.muteGroup)
        VR_MIXER_CHECK(r.muteGroup->release());
    if (system)
        VR_MIXER_CHECK(system->update());
    for (NativeAudioEffect*& effect : r.builtins)
    {
        if (effect)
            DeleteWithLabel(effect, kMemAudio);
        effect = nullptr;
    }
    FreeElements(r.groupChannelGroups, numGroups, allocator);
    FreeElements(r.groupFaderDSPs, numGroups, allocator);
    FreeElements(r.embeddedFaderStates, numGroups, allocator);
    FreeElements(r.groupFaderStates, numGroups, allocator);
    FreeElements(r.effectStates, numEffects, allocator);
    FreeElements(r.groupMuted, numGroups, allocator);
    FreeElements(r.sideChainBuffers, 0, allocator);
    FreeElements(r.fromValues, 0, allocator);
    FreeElements(r.currentValues, 0, allocator);
    FreeElements(r.lastAppliedValues, 0, allocator);
    FreeElements(r.dirty, 0, allocator);
    FreeElements(r.exposedValues, 0, allocator);
    // The runtime was built by placement new in allocator memory, so its destructor is called by
    // hand before the memory goes back.
    runtime->~MixerRuntime();
    allocator.Deallocate(runtime);
}

static void ApplyValues(MixerRuntime& r, float deltaTime);
static void SuspendIfSilent(MixerRuntime& r, float suspendThreshold);

void UpdateMixerRuntime(MixerRuntime& r, SoundKit::System* system, float deltaTime, float suspendThreshold)
{
    (void)system;
    // Once a transition has finished and its values are applied, nothing changes until a setter
    // clears settled, so the value work is skipped. Suspension is still checked on each update.
    if (!r.settled)
        ApplyValues(r, deltaTime);
    SuspendIfSilent(r, suspendThreshold);
}

// Works in layers: blend all values with the default curve, redo those with a curve of their own,
// lay the exposed overrides on top, then push only what changed.
static void ApplyValues(MixerRuntime& r, float deltaTime)
{
    const AudioMixerConstant& constant = *r.constant;
    // With a time of 0.5 s, an update of 0.02 s adds 0.04. A time of 0 or less jumps straight to
    // the target.
    if (r.transitionTime > 0.0f)
        r.transitionProgress += deltaTime / r.transitionTime;
    else
        r.transitionProgress = 1.0f;
    r.transitionProgress = std::min(r.transitionProgress, 1.0f);
    const float h = r.transitionProgress;
    const SnapshotConstant& target = constant.snapshots[r.targetSnapshot];
    const float* to = target.values.Get();
    const uint32_t curve = target.defaultTransitionType;
    float* current = r.currentValues;
    const float* fromValues = r.fromValues;
    // Equal ends are taken directly in both loops. If both were minus infinity, their difference
    // would be NaN and spoil the blend.
    if (curve == 0)
    {
        // The common curve (every loaded constant's) in a loop the compiler vectorises.
        for (uint32_t i = 0; i < r.numValues; ++i)
            current[i] = fromValues[i] == to[i] ? to[i] : fromValues[i] + h * (to[i] - fromValues[i]);
    }
    else
        for (uint32_t i = 0; i < r.numValues; ++i)
            current[i] = fromValues[i] == to[i] ? to[i] : BlendTransition(curve, fromValues[i], to[i], h);
    // These start again from fromValues, so they replace the default blend and do not add to it.
    for (uint32_t k = 0; k < target.numTransitions; ++k)
    {
        const uint32_t index = target.transitionIndices[k];
        r.currentValues[index] = BlendTransition(target.transitionTypes[k], r.fromValues[index], to[index], h);
    }
    // Overrides are written last and therefore win over the snapshots, during a transition as
    // well.
    for (uint32_t i = 0; i < constant.numExposedParameters; ++i)
        if (r.exposedValues[i] != kMinusInfinity)
            r.currentValues[constant.exposedParameterIndices[i]] = r.exposedValues[i];
    // The kit calls below read currentValues and dirty only: the applied copy
    // is taken in the same pass.
    for (uint32_t i = 0; i < r.numValues; ++i)
    {
        r.dirty[i] = r.currentValues[i] != r.lastAppliedValues[i];
        r.lastAppliedValues[i] = r.currentValues[i];
    }

    for (uint32_t g = 0; g < constant.numGroups; ++g)
    {
        const GroupConstant& group = constant.groups[g];
        if (r.dirty[group.volumeIndex])
        {
            const float gain = DecibelsToGain(r.currentValues[group.volumeIndex]);
            // Only the fader that carries the group's gain has the flag, so the other one keeps
            // its target.
            for (MixerFaderState* fader : { &r.groupFaderStates[g], &r.embeddedFaderStates[g] })
                if (fader->flags.load(kRelaxedOrder) & MixerFaderState::kApplyGain)
                {
                    fader->targetGain.store(gain, kRelaxedOrder);
                    VR_MIXER_CHECK(r.groupChannelGroups[g]->setAudibilityFactor(gain));
                }
        }
        if (r.dirty[group.pitchIndex])
            r.groupChannelGroups[g]->setPitch(r.currentValues[group.pitchIndex]);
    }

    for (uint32_t e = 0; e < constant.numEffects; ++e)
    {
        const EffectConstant& effect = constant.effects[e];
        MixerEffectState& state = r.effectStates[e];
        if (state.dsp == nullptr)
            continue;
        if (effect.wetMixLevelIndex != kNoIndex && r.dirty[effect.wetMixLevelIndex])
        {
            const float d = DecibelsToGain(r.currentValues[effect.wetMixLevelIndex]);
            // Kept for the Send's ramp on the mixing thread and for ApplyEffectBypassStates, which
            // reuses it later.
            state.wetLevel.store(d, kRelaxedOrder);
            if (state.wetConnection)
            {
                // A wet level of -20 dB gives a mix of about 0.1 here and about 0.9 on the dry
                // path.
                VR_MIXER_CHECK(state.wetConnection->setMix(d));
                // The dry path carries what the wet one does not, at unity.
                if (state.dryConnection)
                    VR_MIXER_CHECK(state.dryConnection->setMix(1.0f - d));
            }
            ApplyBypass(constant, effect, state, d);
        }
        for (uint32_t j = 0; j < effect.numParameters; ++j)
        {
            const uint32_t index = effect.parameterIndices[j];
            if (!r.dirty[index])
                continue;
            const SoundKit::Result result = state.dsp->setParameter(int32_t(j), r.currentValues[index]);
            // A value the kit rejects as an invalid float is passed over quietly; other failures
            // are printed.
            if (result != SoundKit::kResultInvalidFloat)
                VR_MIXER_CHECK(result);
        }
    }
    // Set only after the final values were pushed, so the last step of a transition is not lost.
    r.settled = h >= 1.0f;
}

// Wakes the mixer while a channel plays, which also restarts the countdown. Otherwise it suspends
// once the master's level is below the threshold and the countdown has reached 0.
static void SuspendIfSilent(MixerRuntime& r, float suspendThreshold)
{
    MixerFaderState& master = r.groupFaderStates[0];
    if (IsAnyChannelPlaying(r.groupChannelGroups[0]))
        SetMixerSuspended(r, false);
    else if ((master.flags.load(kRelaxedOrder) & MixerFaderState::kMeasureLevel) && master.level.load(kRelaxedOrder) < suspendThreshold &&
        master.suspendCountdown.load(kRelaxedOrder) == 0)
    {
        // With -1 stored, the test for 0 fails on later updates, so the suspension is not
        // requested again until a wake-up sets a new countdown.
        master.suspendCountdown.store(-1, kRelaxedOrder);
        SetMixerSuspended(r, true);
    }
}

// Starts a transition from the values in effect now, so a change in the middle of another one does
// not jump. An unknown index selects snapshot 0.
void SetTargetSnapshot(MixerRuntime& r, uint32_t snapshotIndex, float time)
{
    r.settled = false;
    if (snapshotIndex >= r.constant->numSnapshots)
        snapshotIndex = 0;
    if (snapshotIndex != r.targetSnapshot)
    {
        if (r.numValues > 0)
            std::memcpy(r.fromValues, r.currentValues, r.numValues * sizeof(float));
        r.transitionProgress = 0.0f;
        r.targetSnapshot = snapshotIndex;
    }
    // For an unchanged target the progress stays and only the speed changes: halfway through, a
    // new time of 2 s leaves 1 s to go.
    r.transitionTime = time;
}

// The override takes effect at the next update and holds through snapshot changes. An index out of
// range stores nothing, and minus infinity removes the override.
void SetExposedValue(MixerRuntime& r, uint32_t index, float value)
{
    if (index < r.constant->numExposedParameters)
        r.exposedValues[index] = value;
    r.settled = false;
}

// Stores the marker that ApplyValues skips, so the value returns to the snapshot blend.
void ClearExposedValue(MixerRuntime& r, uint32_t index) { SetExposedValue(r, index, kMinusInfinity); }

void ClearExposedValues(MixerRuntime& r)
{
    std::fill_n(r.exposedValues, r.constant->numExposedParameters, kMinusInfinity);
    r.settled = false;
}

// Records the state for GetGroupOutputChannelGroup and passes it to the group's effect units
// through the host's muted flag. The group's volume is not touched.
void SetGroupMuted(MixerRuntime& r, uint32_t groupIndex, bool muted)
{
    const AudioMixerConstant& constant = *r.constant;
    if (groupIndex >= constant.numGroups)
        return;
    r.groupMuted[groupIndex] = muted;
    for (uint32_t e = 0; e < constant.numEffects; ++e)
    {
        const EffectConstant& effect = constant.effects[e];
        // Negative types, the mixer's own units among them, are left out.
        if (effect.groupConstantIndex != groupIndex || effect.type < 0 || r.effectStates[e].dsp == nullptr)
            continue;
        void* data = nullptr;
        // Plug-in units carry the host's state first in their user data.
        if (r.effectStates[e].dsp->getUserData(&data) != SoundKit::kResultOk || data == nullptr)
            continue;
        AudioEffectState* state = static_cast<AudioEffectState*>(data);
        // A different size means the user data is not the host's state, so its flags are not
        // written.
        if (state->structSize != sizeof(AudioEffectState))
            continue;
        if (muted)
            state->flags |= kAudioEffectStateFlagsIsMuted;
        else
            state->flags &= ~uint32_t(kAudioEffectStateFlagsIsMuted);
    }
}

// ApplyValues looks at bypass only when an effect's wet level changes. After a change to the
// bypass flags in the constant this call brings the units in line, using the wet level applied
// last.
void ApplyEffectBypassStates(MixerRuntime& r)
{
    const AudioMixerConstant& constant = *r.constant;
    for (uint32_t e = 0; e < constant.numEffects; ++e)
        if (r.effectStates[e].dsp)
            ApplyBypass(constant, constant.effects[e], r.effectStates[e], r.effectStates[e].wetLevel.load(kRelaxedOrder));
}

SoundKit::ChannelGroup* GetGroupOutputChannelGroup(MixerRuntime& r, const VororGUID& guid)
{
    const int i = FindGroupByGUID(*r.constant, guid);
    if (i < 0)
        return nullptr;
    // A muted group hands out the muted channel group, so whatever is routed there is not heard.
    return r.groupMuted[i] ? r.muteGroup : r.groupChannelGroups[i];
}

// Moves the mixer's root from the muted group to the given output. Null leaves it where it is.
void ConnectMixerOutput(MixerRuntime& r, SoundKit::ChannelGroup* target)
{
    if (target)
        VR_MIXER_CHECK(target->addGroup(r.groupChannelGroups[0]));
}

// Switches the head unit of the root group on or off. Waking restarts the countdown on each call,
// even when the mixer is already active.
void SetMixerSuspended(MixerRuntime& r, bool suspend)
{
    SoundKit::DSP* head = nullptr;
    VR_MIXER_CHECK(r.groupChannelGroups[0]->getDSPHead(&head));
    if (head == nullptr)
        return;
    if (!suspend)
    {
        // One second of processed audio before the mixer may suspend again,
        // also when it is woken before anything plays.
        SoundKit::System* system = nullptr;
        int32_t rate = 0;
        if (VR_MIXER_CHECK(head->getSystemObject(&system)) == SoundKit::kResultOk && system &&
            VR_MIXER_CHECK(system->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr)) == SoundKit::kResultOk)
            r.groupFaderStates[0].suspendCountdown.store(rate, kRelaxedOrder);
    }
    bool active = false;
    VR_MIXER_CHECK(head->getActive(&active));
    // The two being equal means the head is in the opposite of the wanted state, so the kit is
    // called only for a real change.
    if (active == suspend)
        VR_MIXER_CHECK(head->setActive(!suspend));
}

bool IsMixerSuspended(const MixerRuntime& r)
{
    SoundKit::DSP* head = nullptr;
    // Starts as true, so a missing head or a failed query reads as not suspended.
    bool active = true;
    if (r.groupChannelGroups[0]->getDSPHead(&head) == SoundKit::kResultOk && head)
        head->getActive(&active);
    return !active;
}

// Looks at the group's own channels first, then goes down through its child groups, and stops at
// the first one playing. A null group or a failed query counts as nothing playing.
bool IsAnyChannelPlaying(SoundKit::ChannelGroup* group)
{
    if (group == nullptr)
        return false;
    int32_t channels = 0;
    if (group->getNumChannels(&channels) == SoundKit::kResultOk)
        for (int32_t i = 0; i < channels; ++i)
        {
            SoundKit::Channel* channel = nullptr;
            bool playing = false;
            if (group->getChannel(i, &channel) == SoundKit::kResultOk && channel && channel->isPlaying(&playing) == SoundKit::kResultOk &&
                playing)
                return true;
        }
    int32_t groups = 0;
    if (group->getNumGroups(&groups) == SoundKit::kResultOk)
        for (int32_t i = 0; i < groups; ++i)
        {
            SoundKit::ChannelGroup* child = nullptr;
            if (group->getGroup(i, &child) == SoundKit::kResultOk && IsAnyChannelPlaying(child))
                return true;
        }
    return false;
}
} // namespace mixer
