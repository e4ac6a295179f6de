// The animation clip lines of player data descriptions:
//
//   curve position|rotation|euler|scale|float|object PATH [ATTRIBUTE CLASS]
//   key TIME VALUE… [IN… OUT…]   (an object curve's key: TIME @REF|none)
//   event TIME FUNCTION [ARG]
//   legacy
//   loop
//
// A curve line starts a curve of a transform path ("" for the root) or, for
// float and object, of a component's property (object curves hold references,
// each held from its key to the next); key lines add keys to the last curve (one
// value per component, then optionally the in and the out slopes, one per
// component each; without them the slopes are 0). The clip is rebuilt after
// every line: its keyed curves always, and for a clip that is not legacy the
// muscle constant the animator samples (one streamed cubic per key segment
// from the keys' slopes, each value's last key held from its time and a
// closing frame past the stop; a value that never changes becomes a constant
// curve) with the binding constant that names what each curve animates.
#include "tools/mkplayerdata/ClipExtras.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <sstream>

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/AnimationStandIns.h"
#include "Runtime/Animation/Binding/GenericAnimationBindingCache.h"
#include "Runtime/Animation/Binding/GenericPropertyBinding.h"
#include "Runtime/Animation/Clip/AnimationClip.h"
#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Animation/Clip/ClipMuscleConstant.h"
#include "Runtime/Animation/Clip/MuscleCurveNames.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Hashing/CRC32.h"
#include "Runtime/Renderers/LineRenderer.h"
#include "Runtime/Renderers/RendererAnimationBinding.h"
#include "Runtime/Renderers/TrailRenderer.h"
#include "Runtime/Sprites/SpriteRenderer.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "tools/mkplayerdata/AvatarExtras.h"
#include "tools/mkplayerdata/ControllerExtras.h"
#include "tools/mkplayerdata/PlayerDataDescription.h"

namespace
{
using namespace animation;

enum CurveKind { kPosition, kRotation, kEuler, kScale, kFloat, kObject };
const char* const kKindNames[] = { "position", "rotation", "euler", "scale", "float", "object" };
const int kComponents[] = { 3, 4, 3, 3, 1, 1 };
// Transform binding attributes of the kinds.
const uint32_t kTransformAttribute[] = { 1, 2, 4, 3, 0, 0 };
constexpr int kDefaultRotationOrder = 4;

struct DescribedKey
{
    float time = 0;
    float value[4] = {};
    float inSlope[4] = {};
    float outSlope[4] = {};
    int32_t reference = 0; // an object curve's: the instance ID (value[0] is its entry in the clip's table)
};

struct DescribedCurve
{
    CurveKind kind = kPosition;
    std::string path;
    std::string attribute;
    const TypeRecord* type = nullptr;
    std::vector<DescribedKey> keys;
};

struct DescribedClip
{
    std::vector<DescribedCurve> curves;
    std::vector<int32_t> references; // the objects the object curves name, each once
};

// Names bound the way the engine's modules bind them, so a clip's binding
// constant carries the custom kinds a clip made for the player carries
// (a renderer's material property, a sprite renderer's sprite, a trail's or
// a line's width).
const GenericAnimationBindingCache& DescriptionBindings()
{
    static RendererAnimationBinding materialSlots;
    static RendererMaterialAnimationBinding materialProperties;
    static GenericPropertyBinding rendererProperties;
    static SpriteRendererAnimationBinding sprite;
    static GenericPropertyBinding stripProperties;
    // Kept to the program's end: it frees through the memory manager, which static destruction may have ended.
    static GenericAnimationBindingCache* cache = [] {
        GenericAnimationBindingCache* made = new GenericAnimationBindingCache(&FindMuscleCurveIndex);
        AddRendererGenericProperties(rendererProperties);
        made->RegisterBinding(TypeOf<Renderer>(), kRendererBinding, &materialSlots);
        made->RegisterBinding(TypeOf<Renderer>(), kRendererMaterialBinding, &materialProperties);
        made->RegisterBinding(TypeOf<Renderer>(), kRendererGenericBinding, &rendererProperties);
        made->RegisterBinding(TypeOf<SpriteRenderer>(), kSpriteRendererBinding, &sprite);
        AddStripRendererGenericProperties(stripProperties);
        made->RegisterBinding(TypeOf<TrailRenderer>(), kStripRendererBinding, &stripProperties);
        made->RegisterBinding(TypeOf<LineRenderer>(), kStripRendererBinding, &stripProperties);
        return made;
    }();
    return *cache;
}

std::map<int32_t, DescribedClip>& Clips()
{
    static std::map<int32_t, DescribedClip> clips;
    return clips;
}

std::vector<std::string> ClipWords(const std::string& value)
{
    std::istringstream in(value);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w == "\"\"" ? std::string() : w);
    return words;
}

bool ParseFloat(const std::string& text, float& out)
{
    char* end = nullptr;
    out = std::strtof(text.c_str(), &end);
    return !text.empty() && end == text.c_str() + text.size() && std::isfinite(out);
}

// One value of a curve: its keys' component c.
struct ValueSource
{
    const DescribedCurve* curve;
    int component;
};

bool IsFlat(const ValueSource& v)
{
    const auto& keys = v.curve->keys;
    for (const DescribedKey& k : keys)
        if (k.value[v.component] != keys.front().value[v.component] || k.inSlope[v.component] != 0 || k.outSlope[v.component] != 0)
            return false;
    return true;
}

struct StreamedKey
{
    float time;
    int32_t curve;
    float c[4];
};

template<class Curve, class Value>
void FillKeys(Curve& curve, const DescribedCurve& described, Value (*make)(const float*))
{
    std::vector<typename Curve::Keyframe> keys;
    for (const DescribedKey& k : described.keys)
    {
        typename Curve::Keyframe key;
        key.time = k.time;
        key.value = make(k.value);
        key.inSlope = make(k.inSlope);
        key.outSlope = make(k.outSlope);
        keys.push_back(key);
    }
    curve.SetKeys(keys.data(), keys.size());
}

Vector3f MakeVector(const float* v) { return Vector3f(v[0], v[1], v[2]); }
Quaternionf MakeQuaternion(const float* v) { return Quaternionf(v[0], v[1], v[2], v[3]); }
float MakeFloat(const float* v) { return v[0]; }

void BuildKeyedCurves(AnimationClip& clip, const DescribedClip& described)
{
    clip.m_RotationCurves.clear();
    clip.m_EulerCurves.clear();
    clip.m_PositionCurves.clear();
    clip.m_ScaleCurves.clear();
    clip.m_FloatCurves.clear();
    clip.m_PPtrCurves.clear();
    for (const DescribedCurve& c : described.curves)
    {
        if (c.kind == kRotation)
        {
            clip.m_RotationCurves.emplace_back();
            clip.m_RotationCurves.back().path = c.path.c_str();
            FillKeys(clip.m_RotationCurves.back().curve, c, &MakeQuaternion);
        }
        else if (c.kind == kObject)
        {
            clip.m_PPtrCurves.emplace_back();
            AnimationClip::PPtrCurve& e = clip.m_PPtrCurves.back();
            e.path = c.path.c_str();
            e.attribute = c.attribute.c_str();
            e.classID.type = c.type;
            for (const DescribedKey& k : c.keys)
            {
                PPtrKeyframe key;
                key.time = k.time;
                key.value.instanceID = k.reference;
                e.curve.push_back(key);
            }
        }
        else if (c.kind == kFloat)
        {
            clip.m_FloatCurves.emplace_back();
            FloatCurveElement& e = clip.m_FloatCurves.back();
            e.path = c.path.c_str();
            e.attribute = c.attribute.c_str();
            e.classID.type = c.type;
            FillKeys(e.curve, c, &MakeFloat);
        }
        else
        {
            std::vector<Vector3CurveElement>& list = c.kind == kPosition ? clip.m_PositionCurves : c.kind == kEuler ? clip.m_EulerCurves : clip.m_ScaleCurves;
            list.emplace_back();
            list.back().path = c.path.c_str();
            FillKeys(list.back().curve, c, &MakeVector);
        }
    }
}

// The size the constant's blob takes when a reader builds it: it is read
// back into a bump area, which counts every record and its alignment.
uint32_t MeasureBlob(ClipMuscleConstant& constant)
{
    struct Holder
    {
        ClipMuscleConstant* constant;
        static const char* GetTypeString() { return "ClipMuscleConstant"; }
    };
    roduziz::memory::RoduzizAllocator writing(kMemTempAlloc);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        MemoryCacheWriter cache(bytes);
        BinaryStreamWriter writer;
        writer.Init(0).Open(&cache);
        SetBlobAllocator(writer, &writing);
        constant.Transfer(writer);
        writer.GetCachedWriter().Finish();
    }
    const size_t scratchSize = bytes.size() * 16 + sizeof(ClipMuscleConstant) + 64;
    std::vector<uint8_t> scratch(scratchSize + 16);
    void* start = scratch.data() + (16 - reinterpret_cast<uintptr_t>(scratch.data()) % 16) % 16;
    roduziz::memory::InPlaceAllocator area(start, scratchSize);
    void* rootMemory = area.Allocate(sizeof(ClipMuscleConstant), alignof(ClipMuscleConstant));
    ClipMuscleConstant* copy = new (rootMemory) ClipMuscleConstant();
    MemoryCacheReader cache(bytes);
    BinaryStreamReader reader(0, kMemTempAlloc);
    reader.GetCachedReader().Open(&cache, 0, bytes.size());
    SetBlobAllocator(reader, &area);
    copy->Transfer(reader);
    return uint32_t(area.GetUsed());
}

void BuildMuscleClip(AnimationClip& clip, const DescribedClip& described, bool loop)
{
    clip.ClearMuscleClip();
    clip.m_ClipBindingConstant.genericBindings.clear();
    clip.m_ClipBindingConstant.pptrCurveMapping.clear();
    ClipMuscleConstant* constant = clip.GetOrCreateMuscleClip();
    if (constant == nullptr)
        return;
    roduziz::memory::ChainedAllocator& allocator = clip.GetClipAllocator();
    Clip* curves = CreateIfNull(constant->m_Clip, &allocator);
    if (curves == nullptr)
        return;

    float start = std::numeric_limits<float>::infinity(), stop = -std::numeric_limits<float>::infinity();
    std::vector<ValueSource> streamed, constants;
    // The bindings name the clip's values in their order: streamed, then constant.
    std::vector<GenericBinding> streamedBindings, constantBindings;
    for (const DescribedCurve& c : described.curves)
    {
        if (!c.keys.empty())
        {
            start = std::min(start, c.keys.front().time);
            stop = std::max(stop, c.keys.back().time);
        }
        // A vector's values are bound as one run, so its components stay
        // together: constant only when every one of them is.
        bool flat = true;
        for (int i = 0; i < kComponents[c.kind]; ++i)
            flat = flat && IsFlat({ &c, i });
        for (int i = 0; i < kComponents[c.kind]; ++i)
            if (!c.keys.empty())
                (flat ? constants : streamed).push_back({ &c, i });
        GenericBinding binding;
        if (c.kind == kFloat || c.kind == kObject)
            DescriptionBindings().GenerateBinding(c.path.c_str(), c.type, 0, c.attribute.c_str(), c.kind == kObject, binding);
        else
        {
            binding.path = CRC32::Compute(c.path.data(), c.path.size());
            binding.attribute = kTransformAttribute[c.kind];
            binding.typeID = TypeOf<Transform>()->classID;
            if (c.kind == kEuler)
                binding.customType = uint8_t(10 + kDefaultRotationOrder);
        }
        if (!c.keys.empty())
            (flat ? constantBindings : streamedBindings).push_back(binding);
    }
    for (const std::vector<GenericBinding>* part : { &streamedBindings, &constantBindings })
        for (const GenericBinding& binding : *part)
            clip.m_ClipBindingConstant.genericBindings.push_back(binding);
    for (int32_t id : described.references)
    {
        ObjectReference reference;
        reference.instanceID = id;
        clip.m_ClipBindingConstant.pptrCurveMapping.push_back(reference);
    }
    if (start > stop)
        start = 0, stop = 1;
    constant->m_StartTime = start;
    constant->m_StopTime = stop;
    constant->m_LoopTime = loop;

    // Streamed keys: a cubic per segment, the last value held from the last key.
    std::vector<StreamedKey> keys;
    for (size_t s = 0; s < streamed.size(); ++s)
    {
        const auto& k = streamed[s].curve->keys;
        const int c = streamed[s].component;
        for (size_t j = 0; j + 1 < k.size(); ++j)
        {
            const double dt = double(k[j + 1].time) - double(k[j].time);
            const double v0 = k[j].value[c], v1 = k[j + 1].value[c];
            const double m0 = k[j].outSlope[c], m1 = k[j + 1].inSlope[c];
            StreamedKey key{ k[j].time, int32_t(s), { 0, 0, float(m0), float(v0) } };
            // A reference holds until the next key.
            if (streamed[s].curve->kind == kObject)
                key.c[2] = 0;
            else if (dt > 0)
            {
                key.c[1] = float((3 * (v1 - v0) / dt - 2 * m0 - m1) / dt);
                key.c[0] = float((m0 + m1 - 2 * (v1 - v0) / dt) / (dt * dt));
            }
            keys.push_back(key);
        }
        keys.push_back(StreamedKey{ k.back().time, int32_t(s), { 0, 0, 0, k.back().value[c] } });
    }
    std::stable_sort(keys.begin(), keys.end(), [](const StreamedKey& a, const StreamedKey& b) { return a.time < b.time; });
    std::vector<uint32_t> words;
    auto pushFloat = [&](float f) {
        uint32_t w;
        std::memcpy(&w, &f, 4);
        words.push_back(w);
    };
    auto pushFrame = [&](float time, const StreamedKey* first, size_t count) {
        pushFloat(time);
        words.push_back(uint32_t(count));
        for (size_t i = 0; i < count; ++i)
        {
            words.push_back(uint32_t(first[i].curve));
            for (float c : first[i].c)
                pushFloat(c);
        }
    };
    for (size_t i = 0; i < keys.size();)
    {
        size_t j = i;
        while (j < keys.size() && keys[j].time == keys[i].time)
            ++j;
        pushFrame(keys[i].time, &keys[i], j - i);
        i = j;
    }
    if (!streamed.empty())
    {
        // Past the stop every streamed value keeps its last key.
        std::vector<StreamedKey> closing;
        for (size_t s = 0; s < streamed.size(); ++s)
            closing.push_back(StreamedKey{ 0, int32_t(s), { 0, 0, 0, streamed[s].curve->keys.back().value[streamed[s].component] } });
        pushFrame(stop + 1.0f, closing.data(), closing.size());
    }
    if (ResizeBlobArray(curves->m_StreamedClip.dataCount, curves->m_StreamedClip.data, uint32_t(words.size()), &allocator) && !words.empty())
        std::copy(words.begin(), words.end(), curves->m_StreamedClip.data.Get());
    curves->m_StreamedClip.curveCount = uint32_t(streamed.size());
    if (ResizeBlobArray(curves->m_ConstantClip.dataCount, curves->m_ConstantClip.data, uint32_t(constants.size()), &allocator))
        for (size_t i = 0; i < constants.size(); ++i)
            curves->m_ConstantClip.data[i] = constants[i].curve->keys.front().value[constants[i].component];
    CreateIfNull(curves->m_Binding, &allocator);

    // Per clip value (streamed first, then constant): start and stop values,
    // and the built-in entries that a value of the animator carries.
    std::vector<ValueSource> values = streamed;
    values.insert(values.end(), constants.begin(), constants.end());
    if (ResizeBlobArray(constant->m_ValueArrayDeltaCount, constant->m_ValueArrayDelta, uint32_t(values.size()), &allocator))
        for (size_t i = 0; i < values.size(); ++i)
        {
            constant->m_ValueArrayDelta[i].m_Start = values[i].curve->keys.front().value[values[i].component];
            constant->m_ValueArrayDelta[i].m_Stop = values[i].curve->keys.back().value[values[i].component];
        }
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i].curve->kind == kFloat && values[i].curve->type == TypeOf<Animator>())
        {
            const int32_t index = FindMuscleCurveIndex(CRC32::OfString(values[i].curve->attribute.c_str()));
            if (index >= 0)
                constant->m_IndexArray[size_t(index)] = int32_t(i);
        }
    clip.SetMuscleClipSize(MeasureBlob(*constant));
}

void Rebuild(AnimationClip& clip)
{
    const DescribedClip& described = Clips()[clip.GetInstanceID()];
    BuildKeyedCurves(clip, described);
    if (clip.m_Legacy)
    {
        clip.ClearMuscleClip();
        clip.m_ClipBindingConstant.genericBindings.clear();
    }
    else
        BuildMuscleClip(clip, described, clip.m_WrapMode == 2);
}

bool CurveLine(Object& object, const std::string& value, std::string& error)
{
    const std::vector<std::string> words = ClipWords(value);
    const auto kind = words.empty() ? std::end(kKindNames) : std::find_if(std::begin(kKindNames), std::end(kKindNames),
        [&](const char* name) { return words[0] == name; });
    if (kind == std::end(kKindNames) || words.size() < 2)
    {
        error = "a curve is position|rotation|euler|scale|float|object PATH [ATTRIBUTE CLASS]";
        return false;
    }
    DescribedCurve curve;
    curve.kind = CurveKind(kind - std::begin(kKindNames));
    curve.path = words[1];
    if (curve.kind == kFloat || curve.kind == kObject)
    {
        if (words.size() != 4)
        {
            error = std::string("a ") + kKindNames[curve.kind] + " curve names its ATTRIBUTE and CLASS";
            return false;
        }
        curve.attribute = words[2];
        curve.type = TypeRegistry::FindTypeByName(words[3].c_str());
        if (curve.type == nullptr)
        {
            error = "no class '" + words[3] + "'";
            return false;
        }
    }
    else if (words.size() != 2)
    {
        error = "a transform curve takes only its PATH";
        return false;
    }
    Clips()[object.GetInstanceID()].curves.push_back(curve);
    Rebuild(static_cast<AnimationClip&>(object));
    return true;
}

// "key TIME @REF|none" of an object curve: the key's value is the reference's
// entry in the clip's table of referenced objects.
bool ObjectKeyLine(DescribedClip& described, DescribedCurve& curve, const std::string& value, std::string& error)
{
    const std::vector<std::string> words = ClipWords(value);
    DescribedKey key;
    if (words.size() != 2 || !ParseFloat(words[0], key.time))
    {
        error = "an object key is TIME and @REF or none";
        return false;
    }
    if (!curve.keys.empty() && !(key.time > curve.keys.back().time))
    {
        error = "keys come in rising time";
        return false;
    }
    if (words[1] != "none")
    {
        Object* target = ResolvePlayerDataReference(words[1], error);
        if (target == nullptr)
        {
            if (error.empty())
                error = "no object " + words[1];
            return false;
        }
        key.reference = target->GetInstanceID();
    }
    auto at = std::find(described.references.begin(), described.references.end(), key.reference);
    if (at == described.references.end())
        at = described.references.insert(described.references.end(), key.reference);
    key.value[0] = float(at - described.references.begin());
    curve.keys.push_back(key);
    return true;
}

bool KeyLine(Object& object, const std::string& value, std::string& error)
{
    DescribedClip& described = Clips()[object.GetInstanceID()];
    if (described.curves.empty())
    {
        error = "a key comes after its curve line";
        return false;
    }
    DescribedCurve& curve = described.curves.back();
    if (curve.kind == kObject)
        return ObjectKeyLine(described, curve, value, error) && (Rebuild(static_cast<AnimationClip&>(object)), true);
    const size_t n = size_t(kComponents[curve.kind]);
    const std::vector<std::string> words = ClipWords(value);
    if (words.size() != 1 + n && words.size() != 1 + 3 * n)
    {
        error = "a " + std::string(kKindNames[curve.kind]) + " key is TIME and " + std::to_string(n) + " values, then optionally " +
            std::to_string(n) + " in and " + std::to_string(n) + " out slopes";
        return false;
    }
    DescribedKey key;
    bool numbers = ParseFloat(words[0], key.time);
    for (size_t i = 0; i < n; ++i)
    {
        numbers = numbers && ParseFloat(words[1 + i], key.value[i]);
        if (words.size() > 1 + n)
            numbers = numbers && ParseFloat(words[1 + n + i], key.inSlope[i]) && ParseFloat(words[1 + 2 * n + i], key.outSlope[i]);
    }
    if (!numbers)
    {
        error = "a key takes finite numbers";
        return false;
    }
    if (!curve.keys.empty() && !(key.time > curve.keys.back().time))
    {
        error = "keys come in rising time";
        return false;
    }
    curve.keys.push_back(key);
    Rebuild(static_cast<AnimationClip&>(object));
    return true;
}

bool EventLine(Object& object, const std::string& value, std::string& error)
{
    std::istringstream in(value);
    std::string time, function;
    AnimationEvent event;
    if (!(in >> time >> function) || !ParseFloat(time, event.time))
    {
        error = "an event is TIME FUNCTION [ARG]";
        return false;
    }
    event.functionName = function.c_str();
    std::string argument;
    std::getline(in >> std::ws, argument);
    event.data = argument.c_str();
    float number = 0;
    if (ParseFloat(argument, number))
    {
        event.floatParameter = number;
        event.intParameter = int32_t(std::clamp(number, -2147483648.0f, 2147483520.0f));
    }
    AnimationClip& clip = static_cast<AnimationClip&>(object);
    // Kept in time order, as the player walks them.
    auto at = std::upper_bound(clip.m_Events.begin(), clip.m_Events.end(), event.time,
        [](float t, const AnimationEvent& e) { return t < e.time; });
    clip.m_Events.insert(at, event);
    return true;
}

bool LegacyLine(Object& object, const std::string& value, std::string& error)
{
    if (!value.empty())
    {
        error = "legacy takes no value";
        return false;
    }
    AnimationClip& clip = static_cast<AnimationClip&>(object);
    clip.m_Legacy = true;
    Rebuild(clip);
    return true;
}

bool LoopLine(Object& object, const std::string& value, std::string& error)
{
    if (!value.empty())
    {
        error = "loop takes no value";
        return false;
    }
    AnimationClip& clip = static_cast<AnimationClip&>(object);
    clip.m_WrapMode = 2;
    Rebuild(clip);
    return true;
}

// Registered as the program starts: the flag lines must be known before a
// description is parsed.
struct Registration
{
    Registration()
    {
        RegisterPlayerDataExtra("AnimationClip", "curve", &CurveLine);
        RegisterPlayerDataExtra("AnimationClip", "key", &KeyLine);
        RegisterPlayerDataExtra("AnimationClip", "event", &EventLine);
        RegisterPlayerDataFlagExtra("AnimationClip", "legacy", &LegacyLine);
        RegisterPlayerDataFlagExtra("AnimationClip", "loop", &LoopLine);
        RegisterPlayerDataControllerExtras();
        RegisterPlayerDataAvatarExtras();
    }
};
const Registration kRegistration;
} // namespace

// Naming it links the clip extras and the animation classes into a program.
extern ModuleClassRegistrar* const gPlayerDataClipExtras;
ModuleClassRegistrar* const gPlayerDataClipExtras = &gAnimationClasses;
// And the legacy Animation component, whose fields descriptions set.
[[gnu::used]] static ModuleClassRegistrar* const kLegacyAnimationClasses = &gLegacyAnimationClasses;
