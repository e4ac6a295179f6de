// The legacy component's bindings and sampling: every distinct curve of its
// states' clips bound once to what it writes below the component's
// transform, each state's table of curves by binding, the per-binding
// weights from layers, the blends by kind and the additive pass; the
// transforms hear of it once per sample, at the topmost animated ones.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "Runtime/Animation/Binding/BindingKeys.h"
#include "Runtime/Animation/Binding/GenericAnimationBindingCache.h"
#include "Runtime/Animation/Clip/GenericBinding.h"
#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Hashing/XXHash32.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/ShaderNames/FastPropertyName.h"
#include "Runtime/Shaders/Objects/Material.h"

namespace
{
typedef Animation::BoundCurve Bound;
// States and weight sums at or below this count as contributing nothing.
constexpr float kWeightEpsilon = 0.0001f;
constexpr int kAnimatedWriteAwakeMode = 16;

// These strings form the curve keys, select the channel in BindBuiltinProperty and set the change
// mask in RebuildBindings, so the three stay in step.
const char* const kPositionAttribute = "m_LocalPosition";
const char* const kRotationAttribute = "m_LocalRotation";
const char* const kEulerAttribute = "m_LocalEuler";
const char* const kScaleAttribute = "m_LocalScale";

// What one key names, kept beside the key table while the bindings are rebuilt.
struct KeyInfo
{
    // The pointers borrow the clips' own strings and hold only while the clips' curves stay
    // unchanged.
    const char* path;
    const TypeRecord* type;
    const char* attribute;
    int32_t script;
};

uint32_t HashOfText(const char* text)
{
    return ComputeXXHash32(text, std::strlen(text));
}

uint32_t CurveKeyHash(const char* path, const char* attribute)
{
    // The transform's class ID goes into every hash, whatever the curve's type. Curves that differ
    // only in type or script therefore share a hash, and the other fields of the key tell them
    // apart.
    const uint32_t hash = HashOfText(path) ^ HashOfText(attribute) ^ uint32_t(TypeOf<Transform>()->classID);
    // 0 means "not hashed yet" to MakeKey, so it must not come out as a result; 0 and 1 both
    // become 2.
    return hash < 2 ? 2 : hash;
}

animation::LegacyCurveKey MakeKey(const char* path, const TypeRecord* type, const char* attribute, int32_t script, uint32_t& cachedHash)
{
    // The hash is stored with the curve, so later rebuilds skip the text. It covers the path and
    // the attribute, and changing either calls for resetting it to 0.
    if (cachedHash == 0)
        cachedHash = CurveKeyHash(path, attribute);
    animation::LegacyCurveKey key;
    key.path = path;
    key.classValue = uint64_t(reinterpret_cast<uintptr_t>(type));
    key.attribute = attribute;
    key.scriptValue = uint32_t(script);
    key.hash = cachedHash;
    return key;
}

template<class Curve>
bool CurveIsValid(const Curve& curve)
{
    // A curve without keys has no range to test. Invalid curves still get a binding in
    // RebuildBindings but are left out of the state's table, so they are never sampled.
    if (curve.GetKeyCount() == 0)
        return false;
    float first = 0, last = 0;
    curve.GetRange(first, last);
    return std::isfinite(first) && std::isfinite(last);
}

// Visits every curve of a clip in binding order with its key parts.
template<class Visit>
void ForEachClipCurve(AnimationClip& clip, Visit visit)
{
    const TypeRecord* transform = TypeOf<Transform>();
    // The curve is passed as an untyped pointer whose real type follows from the attribute:
    // quaternion curves for rotation, vector curves for Euler angles, position and scale, float
    // curves for the rest. Each cast in the blends depends on this pairing.
    for (AnimationClip::QuaternionCurve& c : clip.m_RotationCurves)
        visit(c.path.c_str(), transform, kRotationAttribute, 0, c.hash, static_cast<const void*>(&c.curve), CurveIsValid(c.curve));
    for (AnimationClip::Vector3Curve& c : clip.m_EulerCurves)
        visit(c.path.c_str(), transform, kEulerAttribute, 0, c.hash, static_cast<const void*>(&c.curve), CurveIsValid(c.curve));
    for (AnimationClip::Vector3Curve& c : clip.m_PositionCurves)
        visit(c.path.c_str(), transform, kPositionAttribute, 0, c.hash, static_cast<const void*>(&c.curve), CurveIsValid(c.curve));
    for (AnimationClip::Vector3Curve& c : clip.m_ScaleCurves)
        visit(c.path.c_str(), transform, kScaleAttribute, 0, c.hash, static_cast<const void*>(&c.curve), CurveIsValid(c.curve));
    for (AnimationClip::FloatCurve& c : clip.m_FloatCurves)
        visit(c.path.c_str(), c.classID.type, c.attribute.c_str(), c.script.instanceID, c.hash, static_cast<const void*>(&c.curve),
            CurveIsValid(c.curve));
}

bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// A material property named by a curve's attribute: "[INDEX." first for a
// material slot other than 0, then "NAME" (a float), "NAME.r/g/b/a" or
// "NAME.x/y/z/w" (a colour or vector component), "NAME.s…x/y" or
// "NAME.o…x/y" (texture scale or offset).
bool BindMaterialProperty(const char* attribute, Bound& out)
{
    // Traced for "[2]._Color.g": the digits before the first dot give slot 2, the text up to the
    // next dot gives the name "_Color", and the suffix "g" gives component 1 of a vector.
    int64_t index = 0;
    const char* text = attribute;
    if (*text == '[')
    {
        const char* dot = std::strchr(text, '.');
        if (dot == nullptr)
            return false;
        for (const char* p = text + 1; p < dot; ++p)
        {
            // Characters that are not digits are skipped, which covers a closing bracket.
            if (*p < '0' || *p > '9')
                continue;
            index = index * 10 + (*p - '0');
            // A slot number beyond any renderer's materials binds nothing.
            if (index > INT32_MAX)
                return false;
        }
        text = dot + 1;
    }
    const char* dot = std::strchr(text, '.');
    const std::string name = dot ? std::string(text, size_t(dot - text)) : std::string(text);
    if (name.empty())
        return false;
    uint32_t kind = Bound::kMaterialFloat;
    int32_t component = 0;
    // Without a suffix the whole remaining text names a float property. A dot with nothing after
    // it is refused by the switch.
    if (dot != nullptr)
    {
        const char* suffix = dot + 1;
        const size_t length = std::strlen(suffix);
        const char last = length ? suffix[length - 1] : '\0';
        kind = Bound::kMaterialVector;
        // The first letter selects the kind, and for textures the last one selects the axis.
        // "_MainTex.offset.x" starts with "o" and ends in "x", so it becomes component 2.
        switch (suffix[0])
        {
            case 'r':
                if (length != 1)
                    return false;
                component = 0;
                break;
            case 'x': component = 0; break;
            case 'g':
            case 'y': component = 1; break;
            case 'b':
            case 'z': component = 2; break;
            case 'a':
            case 'w': component = 3; break;
            case 's':
                // Components 0 and 1 are the scale and 2 and 3 the offset, the order in which
                // WriteFloat passes the four values to the material.
                kind = Bound::kMaterialTextureST;
                component = last == 'x' ? 0 : 1;
                break;
            case 'o':
                kind = Bound::kMaterialTextureST;
                component = last == 'x' ? 2 : 3;
                break;
            default: return false;
        }
    }
    // The output is filled only after the whole attribute has been accepted.
    out.kind = kind;
    out.component = component;
    out.materialIndex = int32_t(index);
    // The name becomes an ID once here, so that sampling needs no string lookup.
    out.propertyName = FastPropertyName::IdOfName(name.c_str());
    return true;
}

// The built-in properties: transform channels, the active flag and
// renderer materials.
bool BindBuiltinProperty(const TypeRecord* type, Object& target, const char* attribute, Bound& out)
{
    // The types are compared exactly, so a class derived from Transform does not match here.
    if (type == TypeOf<Transform>())
    {
        static const struct
        {
            const char* name;
            uint32_t kind;
        } kChannels[] = { { kPositionAttribute, Bound::kLocalPosition }, { kRotationAttribute, Bound::kLocalRotation },
            { kScaleAttribute, Bound::kLocalScale }, { kEulerAttribute, Bound::kLocalEuler } };
        for (const auto& channel : kChannels)
            if (std::strcmp(attribute, channel.name) == 0)
            {
                out.kind = channel.kind;
                out.value = &target;
                return true;
            }
        return false;
    }
    // The target is the renderer in this case. The value pointer stays null, and WriteFloat
    // reaches the material through the bound target.
    if (type == TypeOf<Material>())
        return BindMaterialProperty(attribute, out);
    if (type == TypeOf<GameObject>() && std::strcmp(attribute, "m_IsActive") == 0)
    {
        out.kind = Bound::kGameObjectActive;
        out.value = &target;
        return true;
    }
    return false;
}

bool BindKey(const KeyInfo& key, Transform& root, Bound& out)
{
    // An empty path means the component's own transform; other paths are looked up below it.
    Transform* transform = *key.path == '\0' ? &root : root.Find(key.path);
    if (transform == nullptr || key.type == nullptr)
        return false;
    GameObject& gameObject = transform->GetGameObject();
    Object* target = nullptr;
    if (key.type == TypeOf<GameObject>())
        target = &gameObject;
    else if (key.type == TypeOf<Transform>())
        target = transform;
    else if (key.type == TypeOf<Material>())
        target = gameObject.QueryComponent<Renderer>();
    if (target != nullptr)
    {
        if (!BindBuiltinProperty(key.type, *target, key.attribute, out))
            return false;
        out.target = target;
        return true;
    }
    // A material curve on an object without a renderer ends here. The built-in classes do not fall
    // back to the generic bindings.
    if (key.type == TypeOf<GameObject>() || key.type == TypeOf<Transform>() || key.type == TypeOf<Material>())
        return false;
    GenericAnimationBindingCache* cache = GetGenericAnimationBindingCache();
    if (cache == nullptr)
        return false;
    animation::GenericBinding binding;
    cache->GenerateBinding(key.path, key.type, key.script, key.attribute, false, binding);
    if (cache->BindFloatCurve(binding, *transform, out.generic) == nullptr || out.generic.bindType == kUnbound)
        return false;
    // Both kinds are written through the generic binding; the kind also tells FieldWriteNotices
    // that a field was written.
    out.kind = out.generic.bindType == kBindBool ? Bound::kBool : Bound::kFloat;
    out.hasGenericBinding = true;
    // The target must not be null, because RebuildBindings takes its instance ID. The transform
    // stands in when the binding names no object.
    out.target = out.generic.targetObject ? out.generic.targetObject : transform;
    return true;
}

Quaternionf Negated(const Quaternionf& q)
{
    return Quaternionf(-q.x, -q.y, -q.z, -q.w);
}

Quaternionf Inverse(const Quaternionf& q)
{
    // The conjugate, which equals the inverse only for quaternions of unit length.
    return Quaternionf(-q.x, -q.y, -q.z, q.w);
}

Quaternionf EulerDegreesToQuaternion(const Vector3f& degrees)
{
    // Degrees to radians: 90 becomes about 1.5708.
    const float k = 0.017453292f;
    return EulerToQuaternion(Vector3f(degrees.x * k, degrees.y * k, degrees.z * k), kOrderZXY);
}

Quaternionf SampleRotation(const Bound& bound, const void* curve, float time)
{
    // Euler curves are converted before they are blended, so the blend works on rotations and not
    // on angles. Equal parts of 350 and 10 degrees about one axis meet at 0, not at 180.
    if (bound.kind == Bound::kLocalEuler)
        return EulerDegreesToQuaternion(static_cast<const Vector3Curve*>(curve)->EvaluateClamp(time));
    return static_cast<const QuaternionCurve*>(curve)->EvaluateClamp(time);
}

// Sums weighted samples of one binding and writes them.
class BindingBlend
{
public:
    explicit BindingBlend(const Bound& bound) : m_Bound(bound) {}

    void Add(const void* curve, float time, float weight)
    {
        m_Any = true;
        switch (m_Bound.kind)
        {
            case Bound::kLocalPosition:
            case Bound::kLocalScale:
            {
                const Vector3f v = static_cast<const Vector3Curve*>(curve)->EvaluateClamp(time);
                m_Vector = Vector3f(m_Vector.x + v.x * weight, m_Vector.y + v.y * weight, m_Vector.z + v.z * weight);
                break;
            }
            case Bound::kLocalRotation:
            case Bound::kLocalEuler:
            {
                Quaternionf q = SampleRotation(m_Bound, curve, time);
                // q and -q are one rotation: add the one on the sum's side.
                if (Dot(q, m_Rotation) < 0)
                    q = Negated(q);
                m_Rotation = Quaternionf(m_Rotation.x + q.x * weight, m_Rotation.y + q.y * weight, m_Rotation.z + q.z * weight,
                    m_Rotation.w + q.w * weight);
                break;
            }
            // The float, bool, active flag and material kinds are all summed as floats; WriteFloat
            // turns the sum into the target's type.
            default: m_Float += static_cast<const AnimationCurve*>(curve)->Evaluate(time) * weight; break;
        }
    }

    // False when nothing was written (no contribution).
    bool Write() const
    {
        // Without a contribution the target keeps its current value; writing the zero sums would
        // reset it.
        if (!m_Any)
            return false;
        switch (m_Bound.kind)
        {
            case Bound::kLocalPosition:
            case Bound::kLocalScale:
            case Bound::kLocalRotation:
            case Bound::kLocalEuler:
            {
                Transform& transform = *static_cast<Transform*>(m_Bound.value);
                // The channels go straight into the hierarchy data. SampleAndApply sends the
                // change notices after all the bindings are written.
                TransformHierarchy& h = *transform.EnsureTransformHierarchy();
                const int index = transform.GetHierarchyIndex();
                if (m_Bound.kind == Bound::kLocalPosition)
                    TransformHierarchy::WriteLocalPosition(h, index, m_Vector);
                else if (m_Bound.kind == Bound::kLocalScale)
                    TransformHierarchy::WriteLocalScale(h, index, m_Vector);
                else
                {
                    // A weighted sum of unit quaternions is shorter than one. Halves of no
                    // rotation and of 90 degrees about y sum to (0, 0.354, 0, 0.854) with length
                    // 0.924, which scales to (0, 0.383, 0, 0.924), or 45 degrees. A sum close to
                    // zero has no direction and becomes the identity.
                    const float length = std::sqrt(Dot(m_Rotation, m_Rotation));
                    const Quaternionf q = length < 0.00001f ? Quaternionf::identity()
                                                            : Quaternionf(m_Rotation.x / length, m_Rotation.y / length,
                                                                  m_Rotation.z / length, m_Rotation.w / length);
                    TransformHierarchy::WriteLocalRotation(h, index, q);
                }
                return true;
            }
            default: WriteFloat(m_Bound, m_Float); return true;
        }
    }

    static void WriteFloat(const Bound& bound, float value)
    {
        if (bound.hasGenericBinding)
        {
            SetBoundFloatValue(bound.generic, value);
            return;
        }
        switch (bound.kind)
        {
            case Bound::kGameObjectActive:
                // Values further than 0.001 from zero count as active. Two states blended half and
                // half, one on and one off, give 0.5 and therefore activate the object.
                static_cast<GameObject*>(bound.value)->SetActive(value < -0.001f || value > 0.001f);
                return;
            case Bound::kMaterialFloat:
            case Bound::kMaterialVector:
            case Bound::kMaterialTextureST:
            {
                Renderer& renderer = *static_cast<Renderer*>(bound.target);
                // Tested at each write, because the renderer's material count can change after the
                // binding was made. The index is not negative, since BindMaterialProperty builds
                // it from digits only.
                if (bound.materialIndex >= renderer.GetMaterialCount())
                    return;
                Material* material = renderer.GetMaterial(bound.materialIndex);
                if (material == nullptr)
                    return;
                float values[4];
                if (bound.kind == Bound::kMaterialFloat)
                    material->SetFloat(bound.propertyName, value);
                else if (bound.kind == Bound::kMaterialVector)
                {
                    // A binding carries one of the four values, so the others are read first and
                    // written back unchanged.
                    material->GetColor(bound.propertyName, values);
                    values[bound.component] = value;
                    material->SetColor(bound.propertyName, values);
                }
                else
                {
                    material->GetTextureScaleAndOffset(bound.propertyName, values);
                    values[bound.component] = value;
                    material->SetTextureScaleAndOffset(bound.propertyName, values, values + 2);
                }
                return;
            }
            default: return;
        }
    }

private:
    // A reference, so the binding must outlive the blend and the vector holding it must not change
    // meanwhile.
    const Bound& m_Bound;
    Vector3f m_Vector{ 0, 0, 0 };
    // Starts at zero, not at the identity, so that only samples count. The first sample has a dot
    // product of 0 with it and is added with its own sign.
    Quaternionf m_Rotation{ 0, 0, 0, 0 };
    float m_Float = 0;
    // Tells a sum that happens to be zero from one that received no sample.
    bool m_Any = false;
};

// Tells a target whose fields were written, once per run of writes to it.
class FieldWriteNotices
{
public:
    void Wrote(const Bound& bound)
    {
        // Other kinds end the current run. Three fields of one object followed by a position give
        // one notice, sent before the next binding is handled.
        if (bound.kind != Bound::kFloat && bound.kind != Bound::kBool)
            return Flush();
        if (bound.target != m_Pending)
            Flush();
        m_Pending = bound.target;
    }
    // Must also be called after the last binding, or the final target would not hear of its
    // writes.
    void Flush()
    {
        if (m_Pending != nullptr)
            m_Pending->Awake(kAnimatedWriteAwakeMode);
        m_Pending = nullptr;
    }

private:
    Object* m_Pending = nullptr;
};

// Layer weights of the states that animate one binding, given in sorted
// order (higher layers first): a layer takes what the layers above left.
void ComputeWeights(AnimationState* const* states, size_t count, float* weights)
{
    // Traced for weight 0.4 on layer 1 and two states of weight 1 on layer 0: the upper layer
    // takes 0.4 and leaves 0.6, which the lower two share as 0.3 each. The total is 1, so the last
    // step changes nothing.
    float remaining = 1;
    for (size_t i = 0; i < count;)
    {
        const int32_t layer = states[i]->GetLayer();
        size_t end = i;
        float sum = 0;
        // Gathers a run of equal layers. States of one layer that are not adjacent would be
        // treated as separate layers, hence the sorting beforehand.
        while (end < count && states[end]->GetLayer() == layer)
            sum += states[end++]->GetWeight();
        // A sum above 1 is scaled down to what is left, while a sum below 1 is not stretched and
        // leaves its rest to the lower layers.
        const float factor = remaining / std::max(sum, 1.0f);
        // A layer whose sum exceeds 1 would make the remainder negative, so it stops at 0 and the
        // layers below get nothing.
        remaining = std::max(0.0f, remaining - sum * remaining);
        for (size_t k = i; k < end; ++k)
            weights[k] = factor * states[k]->GetWeight();
        i = end;
    }
    float total = 0;
    for (size_t i = 0; i < count; ++i)
        total += weights[i];
    // Makes the weights sum to 1, so a lone state of weight 0.25 is applied in full. A total near
    // zero gives zeros instead of a division by almost nothing, and the binding is then not
    // written.
    for (size_t i = 0; i < count; ++i)
        weights[i] = total > kWeightEpsilon ? weights[i] / total : 0.0f;
}
} // namespace

void Animation::ClearBoundCurves()
{
    m_BoundCurves.clear();
    // The active-state masks went with the bindings; a count of 0 makes RefreshActiveStates work
    // them out again when states are active.
    m_ActiveStateCount = 0;
}

// Works in two passes over the clips. The first numbers each distinct key and binds it; the
// second, after unbound entries are dropped, enters each state's curves at the final numbers. A
// binding's position is thus shared between m_BoundCurves and the states' tables, and neither may
// be reordered alone.
void Animation::RebuildBindings()
{
    Transform* root = GetGameObjectPtr() ? GetGameObject().QueryComponent<Transform>() : nullptr;
    std::vector<KeyInfo> keys;
    animation::LegacyCurveKeyTable table(1024);
    if (root != nullptr)
    {
        for (AnimationState* state : m_States)
            if (AnimationClip* clip = state->GetClip())
                ForEachClipCurve(*clip, [&](const char* path, const TypeRecord* type, const char* attribute, int32_t script, uint32_t& hash,
                                            const void*, bool) {
                    // Insert returns the number already stored for a known key, so only a new key
                    // gets the next number and is added to the list.
                    const int32_t index = table.Insert(MakeKey(path, type, attribute, script, hash), int32_t(keys.size()));
                    if (index == int32_t(keys.size()))
                        keys.push_back(KeyInfo{ path, type, attribute, script });
                });
        m_BoundCurves.assign(keys.size(), Bound());
        m_AffectedTransforms.clear();
        m_TransformChangeMask = 0;
        std::vector<Transform*> animated;
        for (size_t i = 0; i < keys.size(); ++i)
        {
            Bound& bound = m_BoundCurves[i];
            if (!BindKey(keys[i], *root, bound))
            {
                // A failed bind may have filled some fields; the reset leaves the kind unbound,
                // which the compaction below looks for.
                bound = Bound();
                continue;
            }
            // Kept beside the pointer so that ValidateBoundTargets can tell a destroyed target
            // without touching it.
            bound.targetInstanceID = bound.target->GetInstanceID();
            if (keys[i].type != nullptr && keys[i].type->IsDerivedFrom(TypeOf<Transform>()))
            {
                const char* attribute = keys[i].attribute;
                if (StartsWith(attribute, kRotationAttribute) || StartsWith(attribute, kEulerAttribute))
                    m_TransformChangeMask |= kRotationChanged;
                else if (StartsWith(attribute, kPositionAttribute))
                    m_TransformChangeMask |= kPositionChanged;
                else if (StartsWith(attribute, kScaleAttribute))
                    m_TransformChangeMask |= kScaleChanged;
                if (m_TransformChangeMask != 0)
                    animated.push_back(static_cast<Transform*>(bound.target));
            }
        }
        // The topmost animated transforms: one notice each covers their subtrees.
        std::vector<Transform*> pending{ root };
        while (!pending.empty())
        {
            Transform* transform = pending.back();
            pending.pop_back();
            if (std::find(animated.begin(), animated.end(), transform) != animated.end())
            {
                m_AffectedTransforms.push_back(transform);
                continue;
            }
            for (int c = transform->GetChildrenCount(); c-- > 0;)
                pending.push_back(&transform->GetChild(c));
        }
    }
    else
        m_BoundCurves.clear();
    // Drop what did not bind; the keys keep their order.
    std::vector<int32_t> renumbered(keys.size(), -1);
    size_t kept = 0;
    for (size_t i = 0; i < m_BoundCurves.size(); ++i)
        if (m_BoundCurves[i].kind != Bound::kUnbound)
        {
            renumbered[i] = int32_t(kept);
            // The write position never passes the read position, so compacting in place loses no
            // entry.
            m_BoundCurves[kept++] = m_BoundCurves[i];
        }
    m_BoundCurves.resize(kept);
    for (AnimationState* state : m_States)
    {
        // Each state gets a table as long as the bindings, even without a clip. A null entry means
        // the state does not animate that binding.
        state->AllocateCurves(kept);
        AnimationClip* clip = state->GetClip();
        if (clip == nullptr || root == nullptr)
            continue;
        AnimationState::CurvePointer* curves = state->GetCurves();
        ForEachClipCurve(*clip, [&](const char* path, const TypeRecord* type, const char* attribute, int32_t script, uint32_t& hash,
                                    const void* curve, bool valid) {
            if (!valid)
                return;
            const int32_t found = table.Find(MakeKey(path, type, attribute, script, hash));
            if (found < 0 || renumbered[size_t(found)] < 0)
                return;
            const Bound& bound = m_BoundCurves[size_t(renumbered[size_t(found)])];
            // Transform curves outside the state's mixing set stay null, so the state takes no
            // weight there and leaves the transform to others. The remaining kinds are not
            // filtered.
            if (bound.kind >= Bound::kLocalPosition && bound.kind <= Bound::kLocalEuler &&
                !state->IsMixingTransform(*static_cast<Transform*>(bound.value)))
                return;
            // When a clip has two valid curves with the same key, the later one visited wins.
            curves[renumbered[size_t(found)]] = curve;
        });
    }
    m_ActiveStateCount = 0;
    // Cleared even when there is no root transform; the component then stays without bindings
    // until something raises the flag again.
    m_DirtyFlags &= ~uint32_t(AnimationState::kRebuildBindings);
}

void Animation::ValidateBoundTargets()
{
    // An ID that no longer leads to the stored pointer means the target is gone. One such binding
    // discards them all, because the states' tables refer to bindings by position, and the return
    // ends a loop over a vector that was just emptied.
    for (const Bound& bound : m_BoundCurves)
        if (Object::IDToPointer(bound.targetInstanceID) != bound.target)
        {
            ClearBoundCurves();
            m_DirtyFlags |= AnimationState::kRebuildBindings;
            return;
        }
}

void Animation::RefreshActiveStates(bool& generalBlend, bool& changed)
{
    AnimationState* active[kMaxActiveStates];
    int32_t count = 0;
    generalBlend = false;
    for (AnimationState* state : m_States)
    {
        if (state->GetClip() == nullptr || !state->IsPlaying() || state->GetWeight() <= kWeightEpsilon || state->GetBlendMode() != 0)
            continue;
        // The masks have one bit per active state, 32 in all. A further state switches to
        // BlendGeneral and leaves the stored active list as it was.
        if (count == kMaxActiveStates)
        {
            generalBlend = true;
            return;
        }
        active[count++] = state;
    }
    // Compares the states and their order but not their weights, which BlendFast reads again in
    // each sample.
    changed = count != m_ActiveStateCount || !std::equal(active, active + count, m_ActiveStates);
    if (!changed)
        return;
    std::copy(active, active + count, m_ActiveStates);
    m_ActiveStateCount = count;
    for (size_t r = 0; r < m_BoundCurves.size(); ++r)
    {
        uint32_t mask = 0;
        for (int32_t k = 0; k < count; ++k)
            if (active[k]->GetCurves() != nullptr && active[k]->GetCurves()[r] != nullptr)
                mask |= 1u << k;
        // With two active states, a binding that only the first animates gets 1 and one that both
        // animate gets 3.
        m_BoundCurves[r].activeStateMask = mask;
    }
}

void Animation::BlendFast()
{
    AnimationState* states[kMaxActiveStates];
    float weights[kMaxActiveStates];
    size_t count = 0;
    // Bindings with an empty mask are skipped, so 0 matches none of the others and the first
    // binding blended always computes its weights.
    uint32_t previousMask = 0;
    FieldWriteNotices notices;
    for (size_t r = 0; r < m_BoundCurves.size(); ++r)
    {
        const Bound& bound = m_BoundCurves[r];
        const uint32_t mask = bound.activeStateMask;
        if (mask == 0)
            continue;
        // The weights depend only on which states take part, so a run of bindings with one mask
        // shares them. The position, rotation and scale of a bone animated by the same states need
        // a single computation.
        if (mask != previousMask)
        {
            count = 0;
            // The active list keeps the sorted order of m_States, which ComputeWeights needs.
            for (int32_t k = 0; k < m_ActiveStateCount; ++k)
                if (mask & (1u << k))
                    states[count++] = m_ActiveStates[k];
            ComputeWeights(states, count, weights);
            ++m_WeightRecomputes;
            previousMask = mask;
        }
        BindingBlend blend(bound);
        for (size_t i = 0; i < count; ++i)
            if (weights[i] > 0)
                blend.Add(states[i]->GetCurves()[r], states[i]->GetWrappedTime(), weights[i]);
        if (blend.Write())
            notices.Wrote(bound);
    }
    notices.Flush();
}

// The same blend without the limit of 32 states: it gathers the states for each binding from their
// tables and computes the weights every time.
void Animation::BlendGeneral()
{
    std::vector<AnimationState*> states;
    std::vector<float> weights;
    FieldWriteNotices notices;
    for (size_t r = 0; r < m_BoundCurves.size(); ++r)
    {
        states.clear();
        for (AnimationState* state : m_States)
            if (state->GetCurves() != nullptr && state->GetCurves()[r] != nullptr && state->IsPlaying() && state->GetBlendMode() == 0)
                states.push_back(state);
        if (states.empty())
            continue;
        weights.assign(states.size(), 0.0f);
        ComputeWeights(states.data(), states.size(), weights.data());
        ++m_WeightRecomputes;
        const Bound& bound = m_BoundCurves[r];
        BindingBlend blend(bound);
        for (size_t i = 0; i < states.size(); ++i)
            if (weights[i] > kWeightEpsilon)
                blend.Add(states[i]->GetCurves()[r], states[i]->GetWrappedTime(), weights[i]);
        if (blend.Write())
            notices.Wrote(bound);
    }
    notices.Flush();
}

// Adds the additive states on top of the pose the base blend has just written, so it must run
// after it. Their weights do not compete with the layers, and only transform channels take part.
void Animation::BlendAdditive()
{
    std::vector<AnimationState*> additive;
    for (AnimationState* state : m_States)
        if (state->GetBlendMode() == 1 && state->GetClip() != nullptr && state->IsPlaying() && state->GetWeight() > kWeightEpsilon &&
            state->GetCurves() != nullptr)
            additive.push_back(state);
    if (additive.empty())
        return;
    for (size_t r = 0; r < m_BoundCurves.size(); ++r)
    {
        const Bound& bound = m_BoundCurves[r];
        if (bound.kind < Bound::kLocalPosition || bound.kind > Bound::kLocalEuler)
            continue;
        Transform& transform = *static_cast<Transform*>(bound.value);
        Vector3f vector = bound.kind == Bound::kLocalScale ? transform.GetLocalScale() : transform.GetLocalPosition();
        Quaternionf rotation = transform.GetLocalRotation();
        bool wrote = false;
        for (AnimationState* state : additive)
        {
            const void* curve = state->GetCurves()[r];
            if (curve == nullptr)
                continue;
            // Limited to 0 to 1, since these weights skip the normalisation in ComputeWeights.
            const float w = std::clamp(state->GetWeight(), 0.0f, 1.0f);
            const float time = state->GetWrappedTime();
            wrote = true;
            if (bound.kind == Bound::kLocalPosition || bound.kind == Bound::kLocalScale)
            {
                const Vector3Curve& c = *static_cast<const Vector3Curve*>(curve);
                const Vector3f v = c.EvaluateClamp(time);
                // What is added is the change since the first key: with y at 1 in that key, 1.5
                // now and a weight of 0.5, y rises by 0.25. The key exists because the tables hold
                // only curves that passed CurveIsValid.
                const Vector3f first = c.GetKey(0).value;
                vector = Vector3f(vector.x + w * (v.x - first.x), vector.y + w * (v.y - first.y), vector.z + w * (v.z - first.z));
                continue;
            }
            const Quaternionf first = bound.kind == Bound::kLocalEuler
                                          ? EulerDegreesToQuaternion(static_cast<const Vector3Curve*>(curve)->GetKey(0).value)
                                          : static_cast<const QuaternionCurve*>(curve)->GetKey(0).value;
            Quaternionf delta = SampleRotation(bound, curve, time) * Inverse(first);
            // Picks the sign nearer the identity, so that a partial weight turns the short way
            // round.
            if (delta.w < 0)
                delta = Negated(delta);
            // Blends from the identity to the change and normalises: weight 0 gives no rotation
            // and weight 1 the whole change.
            const Quaternionf blended = NormalizeSafe(Quaternionf(delta.x * w, delta.y * w, delta.z * w, 1 - w + delta.w * w));
            // The order of rotations matters, so several additive states are applied in the sorted
            // order of m_States.
            rotation = rotation * blended;
        }
        if (!wrote)
            continue;
        TransformHierarchy& h = *transform.EnsureTransformHierarchy();
        const int index = transform.GetHierarchyIndex();
        if (bound.kind == Bound::kLocalPosition)
            TransformHierarchy::WriteLocalPosition(h, index, vector);
        else if (bound.kind == Bound::kLocalScale)
            TransformHierarchy::WriteLocalScale(h, index, vector);
        else
            TransformHierarchy::WriteLocalRotation(h, index, rotation);
    }
}

void Animation::SampleAndApply()
{
    // Comes first because a lost target raises the rebuild flag tested next.
    ValidateBoundTargets();
    if (m_DirtyFlags & AnimationState::kRebuildBindings)
        RebuildBindings();
    if (m_DirtyFlags & AnimationState::kResortStates)
    {
        // Sorting precedes RefreshActiveStates, which copies the order of the states. The count of
        // 0 has the masks rebuilt, as their bits follow that order.
        SortStates();
        m_DirtyFlags &= ~uint32_t(AnimationState::kResortStates);
        m_ActiveStateCount = 0;
    }
    // Without a root transform the affected transforms are left from an earlier rebuild; the
    // bindings are empty then, and this return keeps the notice loop from reading them.
    if (m_BoundCurves.empty())
        return;
    bool generalBlend = false, changed = false;
    RefreshActiveStates(generalBlend, changed);
    if (generalBlend)
        BlendGeneral();
    else if (m_ActiveStateCount > 0)
        BlendFast();
    BlendAdditive();
    // The notices follow the base and additive writes, so a transform changed by both is reported
    // once with its final pose.
    for (Transform* transform : m_AffectedTransforms)
        transform->FlushPendingTransformChanged(m_AnimatePhysics ? uint32_t(kChangedByAnimation) : 0u);
}
