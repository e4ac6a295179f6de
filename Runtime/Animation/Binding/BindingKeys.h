#pragma once

// The keys that identify an animated property while the curves of a set of
// clips are bound to a hierarchy, their hashing, equality and order, the
// tables that find equal keys across clips, and the classification of a
// stored property's type.

#include <algorithm>
#include <cstdint>
#include <memory>

class TypeTreeIterator;

namespace animation
{
// Transform attributes of a generic key. A rotation and an Euler rotation
// address one transform value: wherever keys are hashed, compared or ordered,
// the Euler attribute counts as the rotation.
enum TransformAttribute : uint32_t
{
    kPositionAttribute = 1,
    kRotationAttribute = 2,
    kScaleAttribute = 3,
    kEulerAttribute = 4,
};

struct GenericBindingKey
{
    uint32_t path = 0;      // hash of the transform path from the root
    uint32_t attribute = 0; // property hash, or a TransformAttribute for transforms
    int32_t script = 0;     // instance ID of the script asset for script components, else 0
    int32_t classID = 0;    // stored class ID of the animated component
    uint8_t customType = 0; // the binding's special kind; no part of equality
    uint8_t isObjectReference = 0;
};

uint32_t HashGenericBindingKey(const GenericBindingKey& key);
// Equal scripts: the same instance ID, or two script assets of one script class.
bool GenericBindingKeysEqual(const GenericBindingKey& a, const GenericBindingKey& b);
// Transforms first (by attribute, then path); the others by class, object
// reference, custom type, path, script and attribute.
bool GenericBindingKeyLess(const GenericBindingKey& a, const GenericBindingKey& b);

// Sorts binding entries (records with a `key`) by the kind of their value,
// larger kinds first, then by key.
template<class Entry, class KindOf>
void SortGenericBindings(Entry* begin, Entry* end, KindOf kindOf)
{
    std::sort(begin, end, [&](const Entry& a, const Entry& b) {
        const int ka = kindOf(a), kb = kindOf(b);
        return ka != kb ? ka > kb : GenericBindingKeyLess(a.key, b.key);
    });
}

// Equal generic keys mapped to one binding index (an open-addressing table).
class GenericBindingKeyTable
{
public:
    explicit GenericBindingKeyTable(size_t expectedCount = 0);
    ~GenericBindingKeyTable();
    GenericBindingKeyTable(const GenericBindingKeyTable&) = delete;
    GenericBindingKeyTable& operator=(const GenericBindingKeyTable&) = delete;

    // The index of an equal key already present, else `index` (now stored);
    // -1 for a key with a negative class ID, which names no class.
    int32_t Insert(const GenericBindingKey& key, int32_t index);
    // -1 when absent.
    int32_t Find(const GenericBindingKey& key) const;
    size_t Size() const;

private:
    struct Map;
    std::unique_ptr<Map> m_Map;
};

// A key of the legacy animation's curves. The texts are not copied: they
// live as long as the table. `hash` is computed by the binder and is at least
// 2 (0 and 1 mark the table's empty and deleted slots).
struct LegacyCurveKey
{
    const char* path = "";
    uint64_t classValue = 0; // the target class, as the binder names it
    const char* attribute = "";
    uint32_t scriptValue = 0; // the script, as the binder names it; 0 for none
    uint32_t hash = 2;
};

bool LegacyCurveKeysEqual(const LegacyCurveKey& a, const LegacyCurveKey& b);

// Legacy curve keys mapped to binding indices; probed from the key's hash.
class LegacyCurveKeyTable
{
public:
    explicit LegacyCurveKeyTable(size_t bucketCount = 1024);
    ~LegacyCurveKeyTable();
    LegacyCurveKeyTable(const LegacyCurveKeyTable&) = delete;
    LegacyCurveKeyTable& operator=(const LegacyCurveKeyTable&) = delete;

    // As GenericBindingKeyTable::Insert; -1 for a hash below 2.
    int32_t Insert(const LegacyCurveKey& key, int32_t index);
    int32_t Find(const LegacyCurveKey& key) const;
    size_t Size() const;

private:
    struct Map;
    std::unique_ptr<Map> m_Map;
};

// How a stored property can be animated.
enum PropertyValueKind
{
    kNotAnimatable = 0,
    kFloatProperty = 5,
    kBoolProperty = 6,
    kMaterialReferenceProperty = 8,
    kSpriteReferenceProperty = 9,
};

// From a type-tree node's type name and meta flags: "float", "bool" (or
// "UInt8" carrying the boolean flag 0x100), "PPtr<Material>", "PPtr<Sprite>".
PropertyValueKind ClassifyPropertyType(const char* typeName, uint32_t metaFlags);
PropertyValueKind ClassifyPropertyType(const TypeTreeIterator& node);
} // namespace animation
