/*
 * Resolves hashed curve bindings to records that point into live components or script objects,
 * then reads and writes values through those records. GenerateBinding makes the hashed form from
 * texts; the Bind calls take it to a game object and use a registered custom binding when
 * customType is nonzero, a field table for most other curves. Field tables are built on first use,
 * per native runtime type or script class, and kept until the cache is destroyed. The get and set
 * functions at the end switch on the kind the Bind calls stored, so both sides must agree on what
 * each kind means.
 */
#include "Runtime/Animation/Binding/GenericAnimationBindingCache.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/Animation/Clip/GenericBinding.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Hashing/CRC32.h"
#include "Runtime/Scripting/ScriptAsset.h"
#include "Runtime/Scripting/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptRuntimeManager.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Scripting/Serialization/TransferCommands.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

namespace SR = ScriptRuntime;
using animation::GenericBinding;

// The block a table lives in: this header, then its entries sorted by hash.
struct GenericAnimationBindingCache::BoundFieldTable
{
    // Key of a script table; null in tables of native types, which are found by runtime type index
    // instead.
    const void* scriptClass;
    const TypeRecord* type;
    uint32_t count;
    // Points just past this header into the same allocation, so freeing the table frees its
    // entries too.
    BoundField* entries;
};

namespace
{
// The Animator's stored class ID: its own values are the animator's, never a field's.
constexpr int32_t kAnimatorClassID = 95;

// Only a pointer: setting another cache does not destroy the previous one.
GenericAnimationBindingCache* s_Cache = nullptr;

// Extends an unfinished CRC by one path step. A nested name such as "a.b" is fed as "a", ".", "b",
// so the finished value has to match the hash GenerateBinding takes of the whole attribute text.
uint32_t ContinueHash(uint32_t state, bool topLevel, const char* name)
{
    if (!topLevel)
        state = CRC32::Update(state, ".", 1);
    return CRC32::Update(state, name, std::strlen(name));
}

uint32_t FieldKind(const char* type, uint32_t metaFlags)
{
    // The flag that forbids animation wins over any type, so a float field carrying it gets no
    // entry.
    if (metaFlags & kDontAnimate)
        return kUnbound;
    if (std::strcmp(type, "float") == 0)
        return kBindFloat;
    if (std::strcmp(type, "bool") == 0 || (std::strcmp(type, "UInt8") == 0 && (metaFlags & kTreatIntegerValueAsBoolean)))
        return kBindBool;
    return kUnbound;
}

// Depth first over a native object's tree; the root ("Base") names no field.
void CollectNativeFields(const TypeTreeIterator& node, uint32_t parentState, bool topLevel,
                         dynamic_array<GenericAnimationBindingCache::BoundField>& out)
{
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.Next())
    {
        // Each child starts from the parent's state, not from its sibling's, so the names of
        // neighbouring fields never run together.
        const uint32_t state = ContinueHash(parentState, topLevel, child.Name());
        const int32_t offset = child.ByteOffset();
        // A negative offset gives the node no entry of its own, but its children are still visited
        // because they may have usable offsets.
        if (offset >= 0)
        {
            const uint32_t kind = FieldKind(child.Type(), child.GetNode().metaFlag);
            // The entry stores the finished hash, while the recursion below gets the unfinished
            // state so that it can append further names.
            if (kind != kUnbound)
                out.push_back({ CRC32::End(state), offset, kind, nullptr });
        }
        CollectNativeFields(child, state, false, out);
    }
}

// The float members of the record values a script field can hold, in the
// names the script type tree gives them.
const char* const* RecordMemberNames(ManagedSerialization::ValueType type, int& count)
{
    // Shared by the two-, three- and four-component values; `count` tells how many of the names
    // apply.
    static const char* const kXYZW[] = { "x", "y", "z", "w" };
    static const char* const kRGBA[] = { "r", "g", "b", "a" };
    switch (type)
    {
        case ManagedSerialization::kValueVector2: count = 2; return kXYZW;
        case ManagedSerialization::kValueVector3: count = 3; return kXYZW;
        case ManagedSerialization::kValueVector4:
        case ManagedSerialization::kValueQuaternion: count = 4; return kXYZW;
        case ManagedSerialization::kValueColor: count = 4; return kRGBA;
        default: count = 0; return nullptr;
    }
}

// The script fields of a class from the commands its type tree is generated
// from; `base` is where the commands' offsets start inside the script object.
void CollectScriptFields(const ManagedSerialization::TransferCommand* begin, const ManagedSerialization::TransferCommand* end,
                         int32_t base, uint32_t parentState, bool topLevel,
                         dynamic_array<GenericAnimationBindingCache::BoundField>& out)
{
    using namespace ManagedSerialization;
    // The commands are a flat list in which a nested block directly follows its header command.
    // Every branch that meets a header must step over nestedCount entries, or the block's fields
    // would be taken for the container's own.
    for (const TransferCommand* c = begin; c < end; ++c)
    {
        if (c->name == nullptr)
        {
            // With a header at index 5 and nestedCount 3, c becomes 8 and the loop's increment
            // moves it to 9, past entries 6 to 8.
            if (c->type == kCommandNested || c->type == kCommandNestedArray)
                c += c->nestedCount;
            continue;
        }
        const uint32_t state = ContinueHash(parentState, topLevel, c->name);
        // For a nested struct, `base` is its offset less one object header, because the nested
        // commands count their offsets as if the struct had a header. Taking a 16-byte header as
        // an example, a struct at 40 passes 24 down, and its first field, listed at 16, lands on
        // 40 again.
        const int32_t offset = base + c->offset;
        if (c->type == kCommandValue)
        {
            const uint32_t kind = c->value == kValueSingle ? kBindFloat : c->value == kValueBoolean ? kBindBool : kUnbound;
            if (kind != kUnbound && !(c->metaFlags & kDontAnimate))
                out.push_back({ CRC32::End(state), offset, kind, nullptr });
            int members = 0;
            // The members are consecutive 4-byte floats: a color at offset 24 yields r at 24, g at
            // 28, b at 32 and a at 36. The record itself gets no entry, so a curve has to name one
            // member.
            if (const char* const* names = RecordMemberNames(c->value, members))
                for (int i = 0; i < members; ++i)
                    out.push_back({ CRC32::End(ContinueHash(state, false, names[i])), offset + 4 * i, kBindFloat, nullptr });
            if (c->value == kValueObjectReference)
            {
                // A reference field is listed only when its script class maps to a registered
                // native type, since that type is what later writes are checked against. Fields
                // typed as script behaviours are left out.
                const TypeRecord* type = c->valueClass ? Scripting::GetNativeTypeForScriptClass(c->valueClass) : nullptr;
                if (type != nullptr && type->IsRegistered() && type != TypeOf<ScriptBehaviour>())
                    out.push_back({ CRC32::End(state), offset, kBindObjectReference, type });
            }
        }
        else if (c->type == kCommandNested)
        {
            // Structs sit inside their container; objects held by reference live elsewhere.
            if (c->valueTypeFlag)
                CollectScriptFields(c + 1, c + 1 + c->nestedCount, offset - int32_t(SR::kObjectHeaderSize), state, false, out);
            // Runs for structs already collected by the recursion and for referenced objects
            // alike, since neither block belongs to this level.
            c += c->nestedCount;
        }
        else if (c->type == kCommandNestedArray)
            c += c->nestedCount;
    }
}

const GenericAnimationBindingCache::BoundField* FindField(const GenericAnimationBindingCache::BoundFieldTable* table, uint32_t hash);

ScriptBehaviour* FindBehaviourRunning(GameObject& go, int32_t script)
{
    // When several behaviours run the same script, the first in component order is the one bound.
    for (int i = 0; i < go.GetComponentCount(); ++i)
        if (ScriptBehaviour* behaviour = dynamic_object_cast<ScriptBehaviour>(go.GetComponentPtrAtIndex(i)))
            if (behaviour->GetScriptInstanceID() == script)
                return behaviour;
    return nullptr;
}

// The component a binding addresses on a game object; a script behaviour
// only when its script is a live script asset.
Object* FindTargetComponent(GameObject& go, const GenericBinding& binding, const TypeRecord* type)
{
    if (type == TypeOf<ScriptBehaviour>())
    {
        if (dynamic_object_cast<ScriptAsset>(Object::IDToPointer(binding.script)) == nullptr)
            return nullptr;
        return FindBehaviourRunning(go, binding.script);
    }
    return go.FindComponentOfType(type);
}

void ClearCurve(BoundCurve& out)
{
    // Back to kUnbound with a null address, so a failed bind leaves nothing behind that a later
    // read or write could follow.
    out = BoundCurve();
}

// Field lookup: the curve takes the entry's address and kind when the kind
// suits the curve.
const TypeRecord* BindField(const GenericAnimationBindingCache::BoundFieldTable* table, const GenericBinding& binding, char* base,
                            Object* target, bool reference, BoundCurve& out)
{
    const GenericAnimationBindingCache::BoundField* field = table ? FindField(table, binding.attribute) : nullptr;
    if (field == nullptr)
        return nullptr;
    const TypeRecord* valueType = nullptr;
    // A value curve accepts float and bool fields, a reference curve only reference fields. A
    // mismatch leaves valueType null, and the function returns before it has touched `out`.
    if (reference && field->kind == kBindObjectReference)
        valueType = field->referencedType;
    else if (!reference && field->kind == kBindFloat)
        valueType = TypeOf<float>();
    else if (!reference && field->kind == kBindBool)
        valueType = TypeOf<bool>();
    if (valueType == nullptr)
        return nullptr;
    // A raw pointer into the object at `base`: it holds only as long as that object lives and
    // stays where it is.
    out.address = base + field->offset;
    out.bindType = field->kind;
    out.targetObject = target;
    out.referencedType = field->referencedType;
    return valueType;
}

const GenericAnimationBindingCache::BoundField* FindField(const GenericAnimationBindingCache::BoundFieldTable* table, uint32_t hash)
{
    // The binary search depends on MakeTable having sorted the entries by hash. If two fields
    // shared a hash, the first of them would be returned.
    const GenericAnimationBindingCache::BoundField* begin = table->entries;
    const GenericAnimationBindingCache::BoundField* end = begin + table->count;
    const GenericAnimationBindingCache::BoundField* it = std::lower_bound(
        begin, end, hash, [](const GenericAnimationBindingCache::BoundField& f, uint32_t h) { return f.hash < h; });
    return it != end && it->hash == hash ? it : nullptr;
}
} // namespace

GenericAnimationBindingCache::GenericAnimationBindingCache(MuscleIndexFinder findMuscleIndex)
    : m_RegisteredClasses(kMemDynamicArray), m_NativeTables(kMemAnimation), m_ScriptTables(kMemAnimation),
      m_ActiveAttribute(CRC32::OfString("m_IsActive")), m_FindMuscleIndex(findMuscleIndex)
{
    // One slot per runtime type; null means the table has not been built yet.
    m_NativeTables.resize_initialized(TypeRegistry::GetRuntimeTypeCount(), nullptr);
}

GenericAnimationBindingCache::~GenericAnimationBindingCache()
{
    for (BoundFieldTable* table : m_NativeTables)
        FreeMemory(table, kMemAnimation);
    for (BoundFieldTable* table : m_ScriptTables)
        FreeMemory(table, kMemAnimation);
}

bool GenericAnimationBindingCache::RegisterBinding(const TypeRecord* classType, int32_t kind, const IAnimationBinding* binding)
{
    // The kind indexes the binding table: anything else would write past it.
    if (kind < 0 || kind >= kCustomBindingKindCount || classType == nullptr)
        return false;
    if (binding == nullptr)
    {
        // A null binding unregisters the kind: its slot is emptied and all classes listed for it
        // are removed. The loop runs backwards so that erasing an entry does not shift those still
        // to be checked.
        m_CustomBindings[kind] = nullptr;
        for (size_t i = m_RegisteredClasses.size(); i-- > 0;)
            if (m_RegisteredClasses[i].kind == kind)
                m_RegisteredClasses.erase(m_RegisteredClasses.begin() + i);
        return true;
    }
    // Several classes can share a kind, but there is one binding object per kind. Registering the
    // kind again for another class therefore also switches the earlier classes to the new object.
    m_RegisteredClasses.push_back({ classType, kind });
    m_CustomBindings[kind] = binding;
    return true;
}

void GenericAnimationBindingCache::GenerateBinding(const char* path, const TypeRecord* classType, int32_t scriptInstanceID,
                                                   const char* attribute, bool isObjectReference, GenericBinding& out) const
{
    // The plain hashed form is filled in first and is also the result when nothing below claims
    // the attribute. Muscles are tried first, then custom bindings.
    out = GenericBinding();
    out.path = CRC32::OfString(path ? path : "");
    out.attribute = CRC32::OfString(attribute ? attribute : "");
    out.typeID = classType ? classType->classID : -1;
    out.script = scriptInstanceID;
    out.customType = 0;
    out.isPPtrCurve = isObjectReference ? 1 : 0;
    if (!isObjectReference && classType != nullptr && classType->classID == kAnimatorClassID && m_FindMuscleIndex != nullptr)
    {
        const int32_t muscle = m_FindMuscleIndex(out.attribute);
        if (muscle >= 0)
        {
            // The name hash is replaced by the muscle's index, and customType marks the attribute
            // as no longer being a hash.
            out.attribute = uint32_t(muscle);
            out.customType = kBindAnimatorMuscle;
            return;
        }
    }
    if (classType == nullptr)
        return;
    // The first registration that accepts the attribute wins, so registration order decides
    // between a base class and a derived one. The cast to uint8_t loses nothing because kinds end
    // at 30.
    for (const RegisteredClass& registered : m_RegisteredClasses)
    {
        const IAnimationBinding* binding = m_CustomBindings[registered.kind];
        if (binding != nullptr && classType->IsDerivedFrom(registered.type) && binding->GenerateBinding(attribute, isObjectReference, out))
        {
            out.customType = uint8_t(registered.kind);
            return;
        }
    }
}

const TypeRecord* GenericAnimationBindingCache::BindFloatCurve(const GenericBinding& binding, Transform& transform, BoundCurve& out)
{
    // Cleared before any check, so every early return hands back an unbound curve.
    ClearCurve(out);
    if (binding.customType != 0)
        return BindCustom(binding, transform, out);
    const TypeRecord* type = TypeRegistry::FindTypeByClassID(binding.typeID);
    if (type == nullptr)
        return nullptr;
    if (type == TypeOf<GameObject>())
    {
        // The animator's own object is never switched off by its curves.
        if (binding.attribute != m_ActiveAttribute || binding.path == 0)
            return nullptr;
        // No address is set for this kind; the get and set functions reach the active state
        // through targetObject.
        out.bindType = kBindGameObjectActive;
        out.targetObject = transform.GetGameObjectPtr();
        return TypeOf<bool>();
    }
    // The value type is reported but the curve stays unbound: reading it gives 0 and writing it
    // does nothing, as the animator handles its own values.
    if (type->classID == kAnimatorClassID)
        return TypeOf<float>();
    if (type == TypeOf<ScriptBehaviour>())
        return BindScriptField(binding, transform, false, out);
    return BindNativeField(binding, transform, false, out);
}

const TypeRecord* GenericAnimationBindingCache::BindObjectReferenceCurve(const GenericBinding& binding, Transform& transform, BoundCurve& out)
{
    ClearCurve(out);
    if (binding.customType != 0)
        return BindCustom(binding, transform, out);
    // Outside custom bindings, only script fields can take object references; a native component's
    // reference field binds through a custom kind or not at all.
    if (TypeRegistry::FindTypeByClassID(binding.typeID) == TypeOf<ScriptBehaviour>())
        return BindScriptField(binding, transform, true, out);
    return nullptr;
}

const TypeRecord* GenericAnimationBindingCache::BindCustom(const GenericBinding& binding, Transform& transform, BoundCurve& out) const
{
    const TypeRecord* type = TypeRegistry::FindTypeByClassID(binding.typeID);
    GameObject* go = transform.GetGameObjectPtr();
    // customType comes from the binding and indexes m_CustomBindings below, so it has to be
    // checked against the table's size first.
    if (type == nullptr || go == nullptr || binding.customType >= kCustomBindingKindCount)
        return nullptr;
    Object* target = FindTargetComponent(*go, binding, type);
    const IAnimationBinding* custom = m_CustomBindings[binding.customType];
    if (target == nullptr || custom == nullptr)
        return nullptr;
    const TypeRecord* valueType = custom->BindValue(*target, binding, out);
    if (valueType == nullptr)
    {
        // BindValue may have filled part of the curve before giving up.
        ClearCurve(out);
        return nullptr;
    }
    // The custom kind's own number becomes the bind type. A kind such as 22 has no case in the get
    // and set switches, so it reaches their default branch, which calls customBinding.
    out.bindType = binding.customType;
    out.customBinding = custom;
    // A binding may name another object to be told about writes; the component is only the
    // fallback.
    if (out.targetObject == nullptr)
        out.targetObject = target;
    return valueType;
}

GenericAnimationBindingCache::BoundFieldTable* GenericAnimationBindingCache::MakeTable(const void* scriptClass, const TypeRecord* type,
                                                                                       dynamic_array<BoundField>& fields)
{
    // FindField searches by halves and would miss entries in an unsorted table.
    std::sort(fields.begin(), fields.end(), [](const BoundField& a, const BoundField& b) { return a.hash < b.hash; });
    // Header and entries share one block. A class without animatable fields still gets a table
    // with count 0, so its fields are not collected again on every bind.
    const size_t bytes = sizeof(BoundFieldTable) + fields.size() * sizeof(BoundField);
    void* block = AllocateMemory(bytes, alignof(BoundFieldTable), kMemAnimation);
    BoundFieldTable* table = static_cast<BoundFieldTable*>(block);
    table->scriptClass = scriptClass;
    table->type = type;
    table->count = uint32_t(fields.size());
    table->entries = reinterpret_cast<BoundField*>(table + 1);
    if (!fields.empty())
        std::memcpy(table->entries, fields.data(), fields.size() * sizeof(BoundField));
    ++m_BuiltTables;
    return table;
}

const GenericAnimationBindingCache::BoundFieldTable* GenericAnimationBindingCache::NativeTable(Object& component)
{
    // Indexed by the component's actual type, not the one named in the binding. A derived
    // component found through its base class may have more fields, and so needs its own table.
    const uint32_t index = component.GetRuntimeTypeIndex();
    // Covers a type index beyond the size chosen at construction. The table grows to at least
    // index + 1, with the new slots null.
    if (index >= m_NativeTables.size())
        m_NativeTables.resize_initialized(std::max<size_t>(TypeRegistry::GetRuntimeTypeCount(), index + 1), nullptr);
    if (m_NativeTables[index] != nullptr)
        return m_NativeTables[index];
    // The tree is generated from this one component, but the resulting offsets then serve every
    // component of the same runtime type.
    const TypeRecord* type = component.GetTypeRecord();
    TypeTree tree(kMemTypeTree);
    {
        TypeTreeGenerator generator(tree, 0);
        generator.SetObjectMemory(&component, uint32_t(type->size > 0 ? type->size : 0));
        component.TransferTypeTree(generator);
    }
    dynamic_array<BoundField> fields(kMemTempAlloc);
    if (!tree.Nodes().empty())
        CollectNativeFields(tree.Root(), CRC32::Begin(), true, fields);
    m_NativeTables[index] = MakeTable(nullptr, type, fields);
    return m_NativeTables[index];
}

const TypeRecord* GenericAnimationBindingCache::BindNativeField(const GenericBinding& binding, Transform& transform, bool reference, BoundCurve& out)
{
    const TypeRecord* type = TypeRegistry::FindTypeByClassID(binding.typeID);
    GameObject* go = transform.GetGameObjectPtr();
    Object* component = go && type ? go->FindComponentOfType(type) : nullptr;
    if (component == nullptr)
        return nullptr;
    return BindField(NativeTable(*component), binding, reinterpret_cast<char*>(component), component, reference, out);
}

const TypeRecord* GenericAnimationBindingCache::BindScriptField(const GenericBinding& binding, Transform& transform, bool reference, BoundCurve& out)
{
    GameObject* go = transform.GetGameObjectPtr();
    ScriptBehaviour* behaviour = go ? static_cast<ScriptBehaviour*>(FindTargetComponent(*go, binding, TypeOf<ScriptBehaviour>())) : nullptr;
    if (behaviour == nullptr)
        return nullptr;
    ScriptingObjectPtr instance = behaviour->GetInstance();
    ScriptingClassPtr klass = behaviour->GetScriptClass();
    // Without a live script object there is no memory to point into, so the curve is refused even
    // though the behaviour exists.
    if (instance.Get() == nullptr || klass == nullptr)
        return nullptr;
    const BoundFieldTable* table = nullptr;
    // Classes are compared by pointer. A table is added only when this search finds none, so at
    // most one can match.
    for (const BoundFieldTable* t : m_ScriptTables)
        if (t->scriptClass == klass)
            table = t;
    if (table == nullptr)
    {
        const std::vector<ManagedSerialization::TransferCommand>& commands =
            ManagedSerialization::GetClassTransferCommands(klass, ManagedSerialization::kTypeTreeGenerator);
        dynamic_array<BoundField> fields(kMemTempAlloc);
        // The base is 0 because top-level offsets already count from the start of the script
        // object.
        CollectScriptFields(commands.data(), commands.data() + commands.size(), 0, CRC32::Begin(), true, fields);
        BoundFieldTable* made = MakeTable(klass, TypeOf<ScriptBehaviour>(), fields);
        m_ScriptTables.push_back(made);
        table = made;
    }
    // The address lies in the script object, while the behaviour is recorded as the target to be
    // told about writes.
    return BindField(table, binding, reinterpret_cast<char*>(instance.Get()), behaviour, reference, out);
}

float GetBoundFloatValue(const BoundCurve& bound)
{
    switch (bound.bindType)
    {
        case kUnbound: return 0.f;
        case kBindFloat: return *static_cast<const float*>(bound.address);
        case kBindBool: return *static_cast<const uint8_t*>(bound.address) != 0 ? 1.f : 0.f;
        case kBindGameObjectActive:
        {
            const GameObject* go = static_cast<const GameObject*>(bound.targetObject);
            return go != nullptr && go->IsSelfActive() ? 1.f : 0.f;
        }
        // Also reached by kinds without a direct float, such as an object reference bound to a
        // field: that has no custom binding and reads as 0.
        default: return bound.customBinding ? bound.customBinding->GetFloatValue(bound) : 0.f;
    }
}

// Returns true only when a value in memory was really changed, which tells the caller that the
// target still has to hear of it. The other kinds return false even if their setter did something.
bool SetBoundFloatValue(const BoundCurve& bound, float value)
{
    // Anything clearly away from zero switches on, negative values included: 0.002 and -0.5 are
    // on, 0.0005 is off. NaN fails both comparisons and is off.
    const bool on = value < -0.001f || value > 0.001f;
    switch (bound.bindType)
    {
        case kUnbound: return false;
        case kBindGameObjectActive:
            if (GameObject* go = static_cast<GameObject*>(bound.targetObject))
                go->SetActive(on);
            return false;
        case kBindBool:
        {
            uint8_t& stored = *static_cast<uint8_t*>(bound.address);
            const uint8_t next = on ? 1 : 0;
            // The stored byte is normalized to 0 or 1, so a byte holding 2 becomes 1 and counts as
            // a change.
            const bool changed = stored != next;
            stored = next;
            return changed;
        }
        case kBindFloat:
        {
            float& stored = *static_cast<float*>(bound.address);
            // An exact comparison without tolerance, so even the smallest difference counts as a
            // change.
            const bool changed = stored != value;
            stored = value;
            return changed;
        }
        default:
            if (bound.customBinding)
                bound.customBinding->SetFloatValue(bound, value);
            return false;
    }
}

int32_t GetBoundObjectReference(const BoundCurve& bound)
{
    if (bound.bindType == kBindObjectReference)
    {
        SR::Object* held = *static_cast<SR::Object* const*>(bound.address);
        // The field holds a script object, so its instance ID has to be looked up; an empty field
        // reads as 0.
        return held ? Scripting::GetInstanceIDFromScriptObject(ScriptingObjectPtr(held)) : 0;
    }
    return bound.bindType != kUnbound && bound.customBinding ? bound.customBinding->GetObjectReferenceValue(bound) : 0;
}

bool SetBoundObjectReference(const BoundCurve& bound, int32_t instanceID)
{
    if (bound.bindType == kBindObjectReference)
    {
        // An object of another class would reach script code through a field
        // typed for something else: such a reference stores none.
        Object* object = Object::IDToPointer(instanceID);
        // With no referencedType recorded, the class check is skipped and any object is accepted.
        if (object != nullptr && bound.referencedType != nullptr && !object->IsDerivedFrom(bound.referencedType))
            object = nullptr;
        // An ID that resolves to no object stores null, which clears the field.
        SR::Object* next = object ? Scripting::GetOrCreateScriptObject(object).Get() : nullptr;
        SR::Object*& stored = *static_cast<SR::Object**>(bound.address);
        const bool changed = stored != next;
        stored = next;
        return changed;
    }
    // The custom binding gets the ID as it came, without the class check above, and has to resolve
    // it itself.
    if (bound.bindType != kUnbound && bound.customBinding)
        bound.customBinding->SetObjectReferenceValue(bound, instanceID);
    return false;
}

GenericAnimationBindingCache* GetGenericAnimationBindingCache()
{
    // Null until a cache has been set.
    return s_Cache;
}

void SetGenericAnimationBindingCache(GenericAnimationBindingCache* cache)
{
    s_Cache = cache;
}
