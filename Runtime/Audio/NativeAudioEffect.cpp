// The native audio effect host: descriptions, instance states, the adapters
// between the sound kit's DSP callbacks and the effect's, and the refresh of
// the plug-in effect list.
#include "Runtime/Audio/NativeAudioEffect.h"

#include <cstring>
#include <new>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/PluginInterface/PluginInterface.h"
#include "shims/SoundKit/SoundKit.h"

namespace
{
// The kit's code for an effect callback that failed.
constexpr SoundKit::Result kCallbackFailed = SoundKit::kResultUnsupported;

// Values in force until the audio manager writes its own. Each effect state keeps a pointer to
// this record, so it has to be one static object with a fixed address.
AudioHostRecord s_HostRecord = {0, 0, 48000, 1024};

// Names in definitions need not end in a zero within their field.
void CopyName(char* destination, const char* source, size_t size)
{
    size_t i = 0;
    for (; i + 1 < size && source[i] != 0; ++i)
        destination[i] = source[i];
    for (; i < size; ++i)
        destination[i] = 0;
}
} // namespace

// One definition in use: the kit's description of it (whose user data points
// at the instance being created), a private copy of the definition and of its
// parameter records, and a plain reference count (main thread only).
class AudioEffectDSPDescription
{
public:
    explicit AudioEffectDSPDescription(const AudioEffectDefinition& definition);
    ~AudioEffectDSPDescription();

    // One reference belongs to the NativeAudioEffect that built the description, and CreateDSP
    // takes one more for each instance. An effect can therefore be deleted while its units still
    // run.
    void Retain() { ++m_References; }
    void Release()
    {
        if (--m_References == 0)
            DeleteWithLabel(this, kMemAudio);
    }

    // Shared by the units made from this description. Its userData is set only while CreateDSP is
    // calling the kit and is null otherwise.
    SoundKit::DSPDescription m_Kit;
    AudioEffectDefinition m_Definition;

private:
    AudioEffectParameterDefinition* m_Parameters = nullptr;
    SoundKit::DSPParameterDesc* m_KitParameters = nullptr;
    // Starts at one for the creator, which must not call Retain for itself.
    int m_References = 1;
};

// An instance: the state the effect sees, then what only the host uses.
struct AudioEffectInstance
{
    AudioEffectState state;
    AudioEffectDSPDescription* description;
};

namespace
{
bool IsSpatializer(const AudioEffectDefinition& definition)
{
    return (definition.flags & kAudioEffectDefinitionFlagsIsSpatializer) != 0;
}

// Effects answer zero for success. Whatever other number they return, the kit sees the same single
// failure code.
SoundKit::Result Answer(int32_t result) { return result == 0 ? SoundKit::kResultOk : kCallbackFailed; }

// Brings the state up to date before the effect sees it. Only the two low flag bits come from the
// host; the higher ones belong to the instance and are kept. State flags of 6 with host flags of 1
// give (6 & ~3) | 1 = 5.
void RefreshHostFields(AudioEffectState& state)
{
    const AudioHostRecord& host = *state.hostRecord;
    state.flags = (state.flags & ~uint32_t(3)) | (host.flags & 3);
    state.currentDSPTick = host.dspTick;
    state.sampleRate = host.sampleRate;
    state.dspBufferSize = host.dspBufferLength;
}

AudioEffectSpatializerData* NewSpatializerData()
{
    void* memory = AllocateMemory(sizeof(AudioEffectSpatializerData), 16, kMemAudio);
    std::memset(memory, 0, sizeof(AudioEffectSpatializerData));
    AudioEffectSpatializerData* data = static_cast<AudioEffectSpatializerData*>(memory);
    // Indices 0, 5, 10 and 15 are the diagonal of a 4 by 4 matrix, so both matrices start as the
    // identity.
    for (int i = 0; i < 4; ++i)
        data->listenerMatrix[i * 5] = data->sourceMatrix[i * 5] = 1.0f;
    return data;
}

// The description is released before the memory that holds the pointer to it. This may be its last
// reference, so a definition obtained from the instance must not be used afterwards.
void FreeInstance(AudioEffectInstance* instance)
{
    if (instance->state.spatializerData)
        FreeMemory(instance->state.spatializerData, kMemAudio);
    instance->description->Release();
    FreeMemory(instance, kMemAudio);
}

// Runs `call` with the instance behind the kit state; a kit error or a missing
// instance is answered without calling.
template<class Call>
SoundKit::Result WithInstance(SoundKit::DSPState* dspState, Call call)
{
    void* data = nullptr;
    const SoundKit::Result result = dspState->instance->getUserData(&data);
    if (result != SoundKit::kResultOk)
        return result;
    AudioEffectInstance* instance = static_cast<AudioEffectInstance*>(data);
    if (!instance)
        return SoundKit::kResultInvalidHandle;
    return call(*instance, instance->description->m_Definition);
}

// The kit runs this from inside createDSP, while CreateDSP still waits for the result. Host fields
// and spatializer data are filled in first, so the effect's own create can already read them. If
// that create fails, CreateDSP frees the instance along with the spatializer data made here.
SoundKit::Result CreateAdapter(SoundKit::DSPState* dspState)
{
    return WithInstance(dspState, [dspState](AudioEffectInstance& instance, const AudioEffectDefinition& definition) {
        AudioEffectState& state = instance.state;
        RefreshHostFields(state);
        if (IsSpatializer(definition) && !state.spatializerData)
            state.spatializerData = NewSpatializerData();
        dspState->pluginData = &state;
        return definition.create ? Answer(definition.create(&state)) : SoundKit::kResultOk;
    });
}

// Ends an instance whose creation succeeded. The effect's release runs while its state is still
// whole, and its answer is kept in a local because the instance and perhaps the definition are
// gone after FreeInstance.
SoundKit::Result ReleaseAdapter(SoundKit::DSPState* dspState)
{
    return WithInstance(dspState, [dspState](AudioEffectInstance& instance, const AudioEffectDefinition& definition) {
        // Cleared first, so that a later callback on this unit finds no instance and gets
        // kResultInvalidHandle instead of a pointer to freed memory.
        dspState->instance->setUserData(nullptr);
        const int32_t answer = definition.release ? definition.release(&instance.state) : 0;
        FreeInstance(&instance);
        return Answer(answer);
    });
}

SoundKit::Result ResetAdapter(SoundKit::DSPState* dspState)
{
    return WithInstance(dspState, [](AudioEffectInstance& instance, const AudioEffectDefinition& definition) {
        return definition.reset ? Answer(definition.reset(&instance.state)) : SoundKit::kResultOk;
    });
}

// Runs one block: refresh the state, settle the side chain, call the effect, then remember the
// tick. An effect without a process callback passes its input through, and no copy is made when
// the kit gives the same buffer for both.
SoundKit::Result ReadAdapter(SoundKit::DSPState* dspState, float* in, float* out, uint32_t length, int32_t inChannels,
    int32_t outChannels)
{
    return WithInstance(dspState, [&](AudioEffectInstance& instance, const AudioEffectDefinition& definition) {
        AudioEffectState& state = instance.state;
        RefreshHostFields(state);
        // Sends add into a side-chain buffer during the block and the target reads
        // it; it is cleared after the target's block, or before it when the clock
        // jumped, so that nothing stale from before the gap is heard.
        float* sideChain =
            (state.flags & kAudioEffectStateFlagsIsSideChainTarget) ? state.sideChainBuffer : nullptr;
        const size_t sideChainSamples = size_t(length) * size_t(inChannels > 0 ? inChannels : 0);
        // The clock must have advanced by exactly one block since the last one. With a length of
        // 1024 and a previous tick of 4096, a current tick of 5120 is contiguous, while 6144 means
        // a block was missed.
        const bool contiguous = state.currentDSPTick - state.previousDSPTick == length;
        if (sideChain && !contiguous)
            std::memset(sideChain, 0, sizeof(float) * sideChainSamples);
        int32_t answer = 0;
        if (definition.process)
            answer = definition.process(&state, in, out, length, inChannels, outChannels);
        else if (in != out)
            std::memcpy(out, in, sizeof(float) * size_t(length) * size_t(outChannels > 0 ? outChannels : 0));
        // The sends of this block have been used up, so the buffer starts empty for the next one.
        // After a gap it was already cleared before the effect ran.
        if (sideChain && contiguous)
            std::memset(sideChain, 0, sizeof(float) * sideChainSamples);
        // Updated only after the effect has run, so that process can compare both ticks itself. A
        // failed block counts as well, or the next one would look like a jump.
        state.previousDSPTick = state.currentDSPTick;
        return Answer(answer);
    });
}

// This adapter and the two for parameters treat a missing callback as success, since a definition
// may leave such callbacks out.
SoundKit::Result SetPositionAdapter(SoundKit::DSPState* dspState, uint32_t position)
{
    return WithInstance(dspState, [position](AudioEffectInstance& instance, const AudioEffectDefinition& definition) {
        return definition.setPosition ? Answer(definition.setPosition(&instance.state, position)) : SoundKit::kResultOk;
    });
}

SoundKit::Result SetParameterAdapter(SoundKit::DSPState* dspState, int32_t index, float value)
{
    return WithInstance(dspState, [=](AudioEffectInstance& instance, const AudioEffectDefinition& definition) {
        return definition.setFloatParameter ? Answer(definition.setFloatParameter(&instance.state, index, value))
                                            : SoundKit::kResultOk;
    });
}

// Without a callback the answer is still success, and neither the value nor the text is written.
SoundKit::Result GetParameterAdapter(SoundKit::DSPState* dspState, int32_t index, float* value, char* valueText)
{
    return WithInstance(dspState, [=](AudioEffectInstance& instance, const AudioEffectDefinition& definition) {
        return definition.getFloatParameter
                   ? Answer(definition.getFloatParameter(&instance.state, index, value, valueText))
                   : SoundKit::kResultOk;
    });
}
} // namespace

// Makes the kit's view and the effect's view of one definition. The kit is given the adapters
// above, never the definition's own callbacks, which the adapters look up through the instance.
AudioEffectDSPDescription::AudioEffectDSPDescription(const AudioEffectDefinition& definition)
    : m_Kit(), m_Definition(definition)
{
    CopyName(m_Definition.name, definition.name, sizeof(m_Definition.name));
    CopyName(m_Kit.name, definition.name, sizeof(m_Kit.name));
    m_Kit.create = &CreateAdapter;
    m_Kit.release = &ReleaseAdapter;
    m_Kit.reset = &ResetAdapter;
    m_Kit.read = &ReadAdapter;
    m_Kit.setPosition = &SetPositionAdapter;
    m_Kit.setParameter = &SetParameterAdapter;
    m_Kit.getParameter = &GetParameterAdapter;
    // A definition without parameter records counts as having none, whatever number it states, so
    // readers of the kept definition can trust the count.
    const uint32_t count = definition.parameterDefinitions ? definition.numParameters : 0;
    m_Definition.numParameters = count;
    // The member copy still points at the caller's array here. It is cleared, then set to the
    // private array once that is filled.
    m_Definition.parameterDefinitions = nullptr;
    if (count > 0)
    {
        m_Parameters = static_cast<AudioEffectParameterDefinition*>(
            AllocateMemory(sizeof(AudioEffectParameterDefinition) * count, 16, kMemAudio));
        m_KitParameters = static_cast<SoundKit::DSPParameterDesc*>(
            AllocateMemory(sizeof(SoundKit::DSPParameterDesc) * count, 16, kMemAudio));
        for (uint32_t i = 0; i < count; ++i)
        {
            const AudioEffectParameterDefinition& source = definition.parameterDefinitions[i];
            m_Parameters[i] = source;
            SoundKit::DSPParameterDesc& kit = m_KitParameters[i];
            // The memory comes raw from the allocator, so fields of the kit record not set below
            // would otherwise hold garbage.
            std::memset(&kit, 0, sizeof(kit));
            kit.min = source.min;
            kit.max = source.max;
            kit.defaultValue = source.defaultValue;
            CopyName(kit.name, source.name, sizeof(kit.name));
            CopyName(kit.label, source.unit, sizeof(kit.label));
            const char* text = source.description ? source.description : "";
            // Each kit record owns its text, made with new[]; the destructor frees it with
            // delete[] before it frees the array of records.
            char* copy = new char[std::strlen(text) + 1];
            std::strcpy(copy, text);
            kit.description = copy;
        }
        m_Definition.parameterDefinitions = m_Parameters;
    }
    m_Kit.numParameters = int32_t(count);
    m_Kit.paramDesc = m_KitParameters;
}

// Runs when the last reference goes, so no effect record or instance still uses these arrays. The
// kit count equals the number of records filled in, which makes it the right bound for freeing the
// texts.
AudioEffectDSPDescription::~AudioEffectDSPDescription()
{
    for (int32_t i = 0; i < m_Kit.numParameters; ++i)
        delete[] m_KitParameters[i].description;
    if (m_KitParameters)
        FreeMemory(m_KitParameters, kMemAudio);
    if (m_Parameters)
        FreeMemory(m_Parameters, kMemAudio);
}

AudioHostRecord& GetAudioHostRecord() { return s_HostRecord; }

NativeAudioEffect::NativeAudioEffect(const AudioEffectDefinition& definition)
    : m_Description(VR_NEW(AudioEffectDSPDescription, kMemAudio)(definition))
{
}

// Gives up only this record's reference; instances that still run keep the description alive
// through theirs.
NativeAudioEffect::~NativeAudioEffect() { m_Description->Release(); }

const AudioEffectDefinition& NativeAudioEffect::GetDefinition() const { return m_Description->m_Definition; }

// Always ends in a zero within its field, because the constructor copied it through CopyName. The
// refresh relies on that when it compares names.
const char* NativeAudioEffect::GetName() const { return m_Description->m_Definition.name; }

// Builds the state, then lets the kit create the unit, which calls CreateAdapter on the way. From
// then on the unit owns the instance and ReleaseAdapter frees it. The effect data and side-chain
// buffer are only pointed to here; FreeInstance does not free them.
SoundKit::DSP* NativeAudioEffect::CreateDSP(SoundKit::System* system, void* effectData, float* sideChainBuffer,
    AudioEffectSpatializerData** spatializerData)
{
    AudioEffectInstance* instance =
        static_cast<AudioEffectInstance*>(AllocateMemory(sizeof(AudioEffectInstance), 16, kMemAudio));
    std::memset(instance, 0, sizeof(AudioEffectInstance));
    AudioEffectState& state = instance->state;
    state.structSize = sizeof(AudioEffectState);
    state.effectData = effectData;
    state.sideChainBuffer = sideChainBuffer;
    state.hostRecord = &GetAudioHostRecord();
    state.hostAPIVersion = kAudioEffectHostAPIVersion;
    if (m_Description->m_Definition.flags & kAudioEffectDefinitionFlagsIsSideChainTarget)
        state.flags |= kAudioEffectStateFlagsIsSideChainTarget;
    instance->description = m_Description;
    // Taken before the kit is called, because FreeInstance on the failure path gives back exactly
    // this reference.
    m_Description->Retain();

    // The kit copies the description, so each unit keeps this instance as its user data.
    m_Description->m_Kit.userData = instance;
    SoundKit::DSP* dsp = nullptr;
    const SoundKit::Result result = system ? system->createDSP(&m_Description->m_Kit, &dsp) : SoundKit::kResultInvalidParam;
    // The description is shared, so it must not go on pointing at an instance that may be freed
    // before the next unit is made.
    m_Description->m_Kit.userData = nullptr;
    if (result != SoundKit::kResultOk || !dsp)
    {
        // The kit releases no unit whose creation failed: the instance goes here.
        FreeInstance(instance);
        return nullptr;
    }
    // Set only for spatializers, because CreateAdapter makes the record for them alone. The record
    // stays the instance's property and is gone once the unit is released; in other cases the
    // caller's pointer is left as it was.
    if (spatializerData && state.spatializerData)
        *spatializerData = state.spatializerData;
    return dsp;
}

// Works by mark and sweep: clear the marks, mark or add what the libraries list, then remove what
// stayed unmarked. While audio is disabled it returns before touching the records. The returned
// pointer is the array's own storage, so it holds only until the array next changes.
NativeAudioEffect** RefreshNativeAudioEffects(NativeAudioEffectArray& effects, bool audioDisabled, int& count)
{
    count = 0;
    if (audioDisabled)
        return nullptr;
    if (effects.capacity() == 0)
        effects.reserve(1024);
    // Only records that run as custom units can go missing with a library; those with another kit
    // type are neither unmarked here nor removed below.
    for (NativeAudioEffect* effect : effects)
        if (effect->m_KitType == 0)
            effect->m_Present = false;
    const int libraries = GetNativePluginCount();
    for (int library = 0; library < libraries; ++library)
    {
        void* list = nullptr;
        const int definitions = GetNativePluginAudioEffectDefinitions(library, &list);
        AudioEffectDefinition** entries = static_cast<AudioEffectDefinition**>(list);
        for (int i = 0; entries && i < definitions; ++i)
        {
            const AudioEffectDefinition* definition = entries[i];
            if (!definition)
                continue;
            char name[sizeof(definition->name)];
            // Cut the same way as the stored names. A name that fills its whole field loses its
            // last character on both sides and still matches.
            CopyName(name, definition->name, sizeof(name));
            bool found = false;
            // The first record with a name wins. A second library listing the same name adds
            // nothing, and an effect already known keeps the definition it was first built from.
            for (NativeAudioEffect* effect : effects)
                if (std::strcmp(effect->GetName(), name) == 0)
                {
                    effect->m_Present = true;
                    found = true;
                    break;
                }
            if (!found)
            {
                NativeAudioEffect* effect = VR_NEW(NativeAudioEffect, kMemAudio)(*definition);
                effect->m_Present = true;
                effects.push_back(effect);
            }
        }
    }
    // Records no library lists any more go; the last record takes each one's place.
    for (size_t i = 0; i < effects.size();)
    {
        if (effects[i]->m_Present || effects[i]->m_KitType != 0)
        {
            ++i;
            continue;
        }
        DeleteWithLabel(effects[i], kMemAudio);
        // The index stays put because the record moved here has not been checked yet. With A, B
        // and C where A is gone, C moves to the front and is looked at next. The order of the
        // array can therefore change between refreshes.
        effects[i] = effects.back();
        effects.pop_back();
    }
    count = int(effects.size());
    return count > 0 ? effects.data() : nullptr;
}

// Appends without clearing, so earlier entries of the caller's list stay. The pointers still
// belong to the effects array and last no longer than its records do.
void CollectSpatializerEffects(NativeAudioEffectArray& effects, bool audioDisabled,
    dynamic_array<NativeAudioEffect*>& spatializers)
{
    int count = 0;
    NativeAudioEffect** list = RefreshNativeAudioEffects(effects, audioDisabled, count);
    for (int i = 0; i < count; ++i)
        if (IsSpatializer(list[i]->GetDefinition()))
            spatializers.push_back(list[i]);
}

// Deletes records of all kit types, present or not. Units still running keep their descriptions
// until they are released themselves.
void ReleaseNativeAudioEffects(NativeAudioEffectArray& effects)
{
    for (NativeAudioEffect* effect : effects)
        DeleteWithLabel(effect, kMemAudio);
    effects.clear();
}
