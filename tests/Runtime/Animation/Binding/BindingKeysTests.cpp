/*
 * Checks how keys for animated properties are compared, hashed, stored in tables and sorted, and
 * how a property's type name decides what kind of value it holds. Generic keys are compared by
 * meaning rather than field by field: two attributes or two script assets can stand for one
 * property. The legacy keys hold texts and carry a hash given by the caller. Both tables return
 * the value already held when an equal key is inserted, so the tests see merging in the returned
 * numbers. Equality, hash and order have to agree, since the tables and the sort rely on them
 * separately.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Animation/Binding/BindingKeys.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Scripting/ScriptAsset.h"
#include "Runtime/Serialize/TypeTree.h"
#include "tests/Runtime/Scripting/ScriptingHarness.h"

using namespace animation;

namespace
{
GenericBindingKey Key(int32_t classID, uint32_t path, uint32_t attribute, int32_t script = 0)
{
    GenericBindingKey key;
    key.classID = classID;
    key.path = path;
    key.attribute = attribute;
    key.script = script;
    return key;
}

int32_t TransformID()
{
    // Scripting is started here, so a test that takes its class ID from this helper needs no start
    // of its own.
    StartScripting();
    return TypeOf<Transform>()->GetClassID();
}

TEST(BindingKeys, ARotationAndAnEulerCurveOnOnePathAreOneKey)
{
    const GenericBindingKey rotation = Key(TransformID(), 0x1234, kRotationAttribute);
    const GenericBindingKey euler = Key(TransformID(), 0x1234, kEulerAttribute);
    EXPECT_TRUE(GenericBindingKeysEqual(rotation, euler));
    EXPECT_EQ(HashGenericBindingKey(rotation), HashGenericBindingKey(euler));
    // The hash is the path xor the attribute times 65537. Rotation gives 2 * 65537 = 0x20002, so
    // the result is 0x21236; scale below gives 0x30003 and so 0x31237. The Euler key has to hash
    // with rotation's number, or a lookup with it would start probing at another place.
    EXPECT_EQ(HashGenericBindingKey(rotation), 0x1234u ^ 0x20002u);
    EXPECT_EQ(HashGenericBindingKey(Key(TransformID(), 0x1234, kScaleAttribute)), 0x1234u ^ (3u * 65537u));
    // Neither key comes before the other, so the order treats them as equivalent, just as equality
    // does.
    EXPECT_FALSE(GenericBindingKeyLess(rotation, euler) || GenericBindingKeyLess(euler, rotation));

    GenericBindingKeyTable table;
    EXPECT_EQ(table.Insert(rotation, 0), 0);
    // The equal key is already held with 0, so 1 is dropped and 0 comes back. Three inserts
    // therefore leave two entries.
    EXPECT_EQ(table.Insert(euler, 1), 0);
    EXPECT_EQ(table.Insert(Key(TransformID(), 0x1234, kPositionAttribute), 2), 2);
    EXPECT_EQ(table.Size(), 2u);
    EXPECT_EQ(table.Find(euler), 0);
    EXPECT_EQ(table.Find(Key(TransformID(), 0x9999, kRotationAttribute)), -1);
    // The custom type takes no part; the object-reference flag does.
    GenericBindingKey custom = rotation;
    custom.customType = 7;
    EXPECT_EQ(table.Find(custom), 0);
    custom.isObjectReference = 1;
    EXPECT_EQ(table.Find(custom), -1);
    // A class ID of -1 is refused with the same -1 that a failed Find gives.
    EXPECT_EQ(table.Insert(Key(-1, 0, 0), 5), -1);
}

TEST(BindingKeys, ScriptCurvesOfTwoAssetsOfOneClassAreEqual)
{
    StartScripting();
    ScriptAsset* first = CreateScriptAssetForClass(TestClass("Recorder"));
    ScriptAsset* second = CreateScriptAssetForClass(TestClass("Recorder"));
    ScriptAsset* other = CreateScriptAssetForClass(TestClass("Misdeclared"));
    ASSERT_TRUE(first && second && other);
    // The IDs must differ, or the equality below would hold just because the script fields match.
    ASSERT_NE(first->GetInstanceID(), second->GetInstanceID());
    const int32_t kScriptClassID = 114;
    const GenericBindingKey a = Key(kScriptClassID, 5, 0xABCD, first->GetInstanceID());
    const GenericBindingKey b = Key(kScriptClassID, 5, 0xABCD, second->GetInstanceID());
    const GenericBindingKey c = Key(kScriptClassID, 5, 0xABCD, other->GetInstanceID());
    EXPECT_TRUE(GenericBindingKeysEqual(a, b));
    EXPECT_FALSE(GenericBindingKeysEqual(a, c));
    // A key with script 0 names no asset and does not match one that does, though all its other
    // fields agree.
    EXPECT_FALSE(GenericBindingKeysEqual(a, Key(kScriptClassID, 5, 0xABCD, 0)));
    GenericBindingKeyTable table;
    EXPECT_EQ(table.Insert(a, 3), 3);
    // The second asset's key finds the first one's entry and returns its 3. The key of the other
    // class gets an entry of its own.
    EXPECT_EQ(table.Insert(b, 4), 3);
    EXPECT_EQ(table.Insert(c, 5), 5);
    for (ScriptAsset* asset : {first, second, other})
        Object::DestroySingle(asset);
}

TEST(BindingKeys, SortingPutsTransformsFirstByAttributeThenPath)
{
    struct Entry
    {
        GenericBindingKey key;
        int kind;
    };
    const int32_t t = TransformID();
    std::vector<Entry> entries = {
        {Key(23, 1, 9), 2},
        {Key(t, 9, kScaleAttribute), 2},
        {Key(t, 5, kEulerAttribute), 2},
        {Key(t, 7, kPositionAttribute), 2},
        {Key(t, 2, kScaleAttribute), 2},
        {Key(8, 1, 9), 2},
        {Key(t, 1, kPositionAttribute), 2},
        {Key(8, 0, 9), 3},
    };
    // The callback supplies the first sort criterion, the kind, in falling order. Within kind 2
    // the transforms go ahead of classes 8 and 23: position at paths 1 and 7, then Euler at 5,
    // then scale at 2 and 9. Attribute outranks path, which is why path 5 comes before path 2.
    SortGenericBindings(entries.data(), entries.data() + entries.size(), [](const Entry& e) { return e.kind; });
    const std::vector<std::pair<int32_t, uint32_t>> expected = {
        {8, 0}, // the larger kind first
        {t, 1}, {t, 7}, {t, 5}, {t, 2}, {t, 9}, {8, 1}, {23, 1},
    };
    ASSERT_EQ(entries.size(), expected.size());
    for (size_t i = 0; i < entries.size(); ++i)
    {
        EXPECT_EQ(entries[i].key.classID, expected[i].first) << i;
        EXPECT_EQ(entries[i].key.path, expected[i].second) << i;
    }
}

TEST(BindingKeys, LegacyKeysCompareTheirTextsAndProbeFromTheirHash)
{
    // The same characters at another address: a comparison of pointers would find the keys
    // different.
    std::string pathCopy = "Body/Arm";
    LegacyCurveKey a{"Body/Arm", 77, "m_LocalPosition", 0, 1000};
    LegacyCurveKey b{pathCopy.c_str(), 77, "m_LocalPosition", 0, 1000};
    LegacyCurveKey c{"Body/Arm", 77, "m_LocalScale", 0, 1000};
    EXPECT_TRUE(LegacyCurveKeysEqual(a, b));
    EXPECT_FALSE(LegacyCurveKeysEqual(a, c));
    LegacyCurveKeyTable table;
    EXPECT_EQ(table.Insert(a, 0), 0);
    // This key shares hash 1000 with the first, so the table must compare the texts and go on past
    // the occupied entry.
    EXPECT_EQ(table.Insert(c, 1), 1);
    EXPECT_EQ(table.Find(b), 0);
    LegacyCurveKey otherClass = a;
    otherClass.classValue = 78;
    EXPECT_EQ(table.Find(otherClass), -1);
    LegacyCurveKey marker = a;
    // A hash of 1 is refused even though the texts equal those of a stored key, so the result is
    // -1 and not the stored 0.
    marker.hash = 1;
    EXPECT_EQ(table.Insert(marker, 9), -1);
}

TEST(BindingKeys, PropertyTypesClassifyByNameAndBooleanFlag)
{
    // The flag turns only UInt8 into a boolean here: a plain UInt8 cannot be animated, and an int
    // stays so even with the flag. A null type name is valid input and gives the same answer as an
    // unsupported type.
    const struct
    {
        const char* type;
        uint32_t flags;
        PropertyValueKind kind;
    } cases[] = {
        {"float", 0, kFloatProperty},
        {"bool", 0, kBoolProperty},
        {"UInt8", 0, kNotAnimatable},
        {"UInt8", kTreatIntegerValueAsBoolean, kBoolProperty},
        {"PPtr<Material>", 0, kMaterialReferenceProperty},
        {"PPtr<Sprite>", 0, kSpriteReferenceProperty},
        {"int", kTreatIntegerValueAsBoolean, kNotAnimatable},
        {"Vector3f", 0, kNotAnimatable},
        {nullptr, 0, kNotAnimatable},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyPropertyType(c.type, c.flags), c.kind) << (c.type ? c.type : "(null)");

    // The overload for type trees takes both inputs from the node, its type name and its meta
    // flags, and must agree with the table above.
    TypeTree tree;
    TypeTreeIterator root = tree.Root();
    tree.SetType(root, "UInt8");
    tree.Node(root).metaFlag = kTreatIntegerValueAsBoolean;
    EXPECT_EQ(ClassifyPropertyType(root), kBoolProperty);
}
} // namespace
