/*
 * Decides when two animated curves address the same property and maps such keys to one binding
 * index. Hash, equality and order of generic keys all fold the Euler attribute the same way;
 * changing one alone would split keys that belong together. Both tables share one dense_hash_map
 * wrapper, and since that map reserves two keys as markers, the tables turn away keys in the
 * marker range before touching it. The last functions sort stored property types into animatable
 * kinds.
 */
#include "Runtime/Animation/Binding/BindingKeys.h"

#include <cstring>
#include <sparsehash/dense_hash_map>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Scripting/ScriptAsset.h"
#include "Runtime/Serialize/TypeTree.h"

namespace animation
{
namespace
{
uint32_t FoldEuler(uint32_t attribute)
{
    return attribute == kEulerAttribute ? uint32_t(kRotationAttribute) : attribute;
}

// Two different script assets of one script class are the same script.
[[gnu::noinline]] bool SameScriptClass(int32_t a, int32_t b)
{
    // ID 0 means no script. It matches another 0 through the plain ID comparison in Equal, but
    // must not match a real script here.
    if (a == 0 || b == 0)
        return false;
    const ScriptAsset* left = PPtr<ScriptAsset>(a).Resolve();
    const ScriptAsset* right = PPtr<ScriptAsset>(b).Resolve();
    return left && right && left->GetClass() && left->GetClass() == right->GetClass();
}

// The table's probes run these for every slot they pass.
inline uint32_t Hash(const GenericBindingKey& key)
{
    const uint32_t attribute = FoldEuler(key.attribute);
    // Multiplying by 65537 repeats the low 16 bits in the upper half: position 1 gives 0x10001,
    // and rotation 2 gives 0x20002, the constant used here. Script is left out because two
    // different script IDs can still be equal by class, and equal keys must hash alike.
    return key.path ^ (attribute == kRotationAttribute ? 0x20002u : attribute * 65537u);
}

inline bool Equal(const GenericBindingKey& a, const GenericBindingKey& b)
{
    // The script class comparison comes last because it resolves two assets; the plain integer
    // checks reject most probes before it. customType is left out, so keys that differ only there
    // share one binding.
    return a.path == b.path && a.classID == b.classID && FoldEuler(a.attribute) == FoldEuler(b.attribute) &&
        a.isObjectReference == b.isObjectReference && (a.script == b.script || SameScriptClass(a.script, b.script));
}

int32_t TransformClassID()
{
    static const int32_t id = TypeOf<Transform>()->GetClassID();
    return id;
}

struct GenericHash
{
    size_t operator()(const GenericBindingKey& key) const { return Hash(key); }
};
struct GenericEqual
{
    bool operator()(const GenericBindingKey& a, const GenericBindingKey& b) const { return Equal(a, b); }
};
struct LegacyHash
{
    // Nothing is hashed here, so the binder has to give equal keys equal hashes or the table will
    // not find them.
    size_t operator()(const LegacyCurveKey& key) const { return key.hash; }
};
struct LegacyEqual
{
    bool operator()(const LegacyCurveKey& a, const LegacyCurveKey& b) const { return LegacyCurveKeysEqual(a, b); }
};

// Class IDs are never negative: these two keys stand for empty and deleted slots.
GenericBindingKey MarkerKey(int32_t classID)
{
    GenericBindingKey key;
    key.classID = classID;
    return key;
}

LegacyCurveKey LegacyMarker(uint32_t hash)
{
    LegacyCurveKey key;
    key.hash = hash;
    return key;
}

// Keys to binding indices; `empty` and `deleted` mark free slots and are
// never stored.
template<class Key, class KeyHash, class KeyEqual>
struct KeyIndexMap
{
    KeyIndexMap(const Key& empty, const Key& deleted, size_t buckets)
    {
        // dense_hash_map needs its empty key before any other use, including the resize below, and
        // the deleted key must differ from it.
        map.set_empty_key(empty);
        map.set_deleted_key(deleted);
        if (buckets)
            map.resize(buckets);
    }
    // insert leaves an existing entry alone and returns it. If an equal key is stored with 3,
    // inserting it with 7 returns 3 and the map keeps 3.
    int32_t Insert(const Key& key, int32_t index) { return map.insert(std::make_pair(key, index)).first->second; }
    int32_t Find(const Key& key) const
    {
        auto found = map.find(key);
        return found == map.end() ? -1 : found->second;
    }
    google::dense_hash_map<Key, int32_t, KeyHash, KeyEqual> map;
};
} // namespace

uint32_t HashGenericBindingKey(const GenericBindingKey& key)
{
    return Hash(key);
}

bool GenericBindingKeysEqual(const GenericBindingKey& a, const GenericBindingKey& b)
{
    return Equal(a, b);
}

// This order is finer than equality for components: keys that differ in custom type, or in script
// ID with the same script class, are equal yet sort apart. A rotation and an Euler rotation on one
// path tie, so std::sort may leave them either way round.
bool GenericBindingKeyLess(const GenericBindingKey& a, const GenericBindingKey& b)
{
    const bool aTransform = a.classID == TransformClassID();
    const bool bTransform = b.classID == TransformClassID();
    if (aTransform != bTransform)
        return aTransform;
    const uint32_t aAttribute = FoldEuler(a.attribute), bAttribute = FoldEuler(b.attribute);
    // Both keys are transforms here. Attribute goes first, so a position on path 9 sorts before a
    // rotation on path 1.
    if (aTransform)
        return aAttribute != bAttribute ? aAttribute < bAttribute : a.path < b.path;
    if (a.classID != b.classID)
        return a.classID < b.classID;
    if (a.isObjectReference != b.isObjectReference)
        return a.isObjectReference < b.isObjectReference;
    if (a.customType != b.customType)
        return a.customType < b.customType;
    if (a.path != b.path)
        return a.path < b.path;
    if (a.script != b.script)
        return a.script < b.script;
    return aAttribute < bAttribute;
}

struct GenericBindingKeyTable::Map : KeyIndexMap<GenericBindingKey, GenericHash, GenericEqual>
{
    using KeyIndexMap::KeyIndexMap;
};

GenericBindingKeyTable::GenericBindingKeyTable(size_t expectedCount) : m_Map(new Map(MarkerKey(-1), MarkerKey(-2), expectedCount)) {}

// Defined where Map is complete, which unique_ptr needs in order to delete it.
GenericBindingKeyTable::~GenericBindingKeyTable() = default;

int32_t GenericBindingKeyTable::Insert(const GenericBindingKey& key, int32_t index)
{
    // A class ID of -1 or -2 could equal a marker key, which the map must not be asked to store or
    // find.
    return key.classID < 0 ? -1 : m_Map->Insert(key, index);
}

int32_t GenericBindingKeyTable::Find(const GenericBindingKey& key) const
{
    return key.classID < 0 ? -1 : m_Map->Find(key);
}

size_t GenericBindingKeyTable::Size() const
{
    return m_Map->map.size();
}

bool LegacyCurveKeysEqual(const LegacyCurveKey& a, const LegacyCurveKey& b)
{
    // The integers are compared before the texts, so strcmp runs only for keys that already agree
    // on hash and class.
    return a.hash == b.hash && a.classValue == b.classValue && std::strcmp(a.path, b.path) == 0 &&
        std::strcmp(a.attribute, b.attribute) == 0 && a.scriptValue == b.scriptValue;
}

struct LegacyCurveKeyTable::Map : KeyIndexMap<LegacyCurveKey, LegacyHash, LegacyEqual>
{
    using KeyIndexMap::KeyIndexMap;
};

LegacyCurveKeyTable::LegacyCurveKeyTable(size_t bucketCount) : m_Map(new Map(LegacyMarker(0), LegacyMarker(1), bucketCount)) {}

LegacyCurveKeyTable::~LegacyCurveKeyTable() = default;

int32_t LegacyCurveKeyTable::Insert(const LegacyCurveKey& key, int32_t index)
{
    return key.hash < 2 ? -1 : m_Map->Insert(key, index);
}

int32_t LegacyCurveKeyTable::Find(const LegacyCurveKey& key) const
{
    return key.hash < 2 ? -1 : m_Map->Find(key);
}

size_t LegacyCurveKeyTable::Size() const
{
    return m_Map->map.size();
}

PropertyValueKind ClassifyPropertyType(const char* typeName, uint32_t metaFlags)
{
    if (typeName == nullptr)
        return kNotAnimatable;
    if (std::strcmp(typeName, "float") == 0)
        return kFloatProperty;
    if (std::strcmp(typeName, "bool") == 0)
        return kBoolProperty;
    // A byte counts as a boolean only when its flag says so; without the flag it may hold any
    // small integer and is not animated.
    if (std::strcmp(typeName, "UInt8") == 0)
        return (metaFlags & kTreatIntegerValueAsBoolean) ? kBoolProperty : kNotAnimatable;
    if (std::strcmp(typeName, "PPtr<Material>") == 0)
        return kMaterialReferenceProperty;
    if (std::strcmp(typeName, "PPtr<Sprite>") == 0)
        return kSpriteReferenceProperty;
    return kNotAnimatable;
}

PropertyValueKind ClassifyPropertyType(const TypeTreeIterator& node)
{
    return node.IsNull() ? kNotAnimatable : ClassifyPropertyType(node.Type(), node.GetNode().metaFlag);
}
} // namespace animation
