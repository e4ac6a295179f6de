/*
 * Exercises the table that maps resource paths to object references, the folder test, dependency
 * preloading and the table's stored form. The fixture fills one manager with a small set of paths,
 * and its tests look paths up, add entries or send the table through bytes and back. Path lookups
 * go through Ids, which turns a range of the table into plain instance IDs. The last test stands
 * outside the fixture and inspects the type tree instead of the data.
 */
#include "Runtime/Serialize/Utility/SerializeUtility.h"
#include <gtest/gtest.h>

#include <string>
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Resources/ResourceManager.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "tests/Runtime/GameCode/PlayerTestSupport.h"
#include "tests/support/DamagedBytes.h"

namespace
{
struct Resources : ::testing::Test
{
    ResourceManager* rm = nullptr;
    void SetUp() override
    {
        StartPlayerClasses();
        rm = dynamic_cast<ResourceManager*>(Object::Produce(TypeOf<ResourceManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(nullptr, rm);
        // The entries go straight into the container, so keys keep their capitals. The repeated
        // textures/wall relies on the container holding equal keys, and its 10 must be inserted
        // before its 11 for the order checked below.
        for (auto [path, id] : std::initializer_list<std::pair<const char*, int>>{
                 { "textures/wall", 10 }, { "textures/wall", 11 }, { "textures/wall2", 12 }, { "Upper/case", 13 }, { "sounds/wall", 14 }, { "textures", 15 } })
            rm->m_Container.emplace(path, ResourceReference(id));
    }
    void TearDown() override { Object::DestroySingle(rm); }

    std::vector<int> Ids(const core::string& path) const
    {
        std::vector<int> ids;
        // The range is half open, so a path that is not found gives equal ends and an empty list.
        for (auto r = rm->GetPathRange(path); r.first != r.second; ++r.first)
            ids.push_back(r.first->second.GetInstanceID());
        return ids;
    }
};

TEST_F(Resources, PathRangeLowersTheRequestOnly)
{
    // Only whole keys match: textures/wal is a prefix of three entries and finds none, and the
    // empty path does not mean everything here, unlike in the folder test.
    const struct { const char* path; std::vector<int> ids; } cases[] = {
        { "textures/wall", { 10, 11 } }, // equal keys in stored order
        { "Textures/WALL", { 10, 11 } },
        { "textures/wal", {} },
        { "Upper/case", {} }, // a stored key with capitals is never found
        { "upper/case", {} },
        { "", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.ids, Ids(c.path)) << c.path;
}

TEST_F(Resources, KeysOrderByUnsignedBytesShorterPrefixFirst)
{
    // The byte 0xc3 is 195 unsigned and sorts after t, which is 116. Compared as a signed char it
    // would be -61 and come first.
    rm->m_Container.emplace("\xc3\xa9t\xc3\xa9", ResourceReference(20));
    std::vector<std::string> keys;
    for (const auto& [key, ref] : rm->GetAllResources())
        keys.push_back(key.c_str());
    const std::vector<std::string> expected{ "Upper/case", "sounds/wall", "textures", "textures/wall", "textures/wall", "textures/wall2", "\xc3\xa9t\xc3\xa9" };
    EXPECT_EQ(expected, keys);
}

TEST(ResourceFolders, LoadAllMembership)
{
    // The folder may differ in case and may end in a slash. A match has to end at a path separator
    // or at the end of the key, and the empty folder holds everything.
    const struct { const char* key; const char* folder; bool in; } cases[] = {
        { "textures/wall", "", true },
        { "textures/wall", "Textures", true },
        { "textures/wall", "textures/", true },
        { "textures/wall", "textures/wall", true },
        { "textures2/wall", "textures", false }, // a prefix that is not a folder
        { "textures", "textures/wall", false },
        { "sounds/wall", "textures", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.in, ResourcePathInFolder(c.key, c.folder)) << c.key << " in " << c.folder;
}

TEST_F(Resources, PreloadLoadsScriptsFirstAndSurvivesCycles)
{
    // 1 -> 2 -> 3 (a script), 3 -> 1 closes a cycle; 4 has no entry.
    auto dep = [](int object, std::vector<int> deps) {
        ResourceManager_Dependency d;
        d.m_Object = ResourceReference(object);
        for (int x : deps)
            d.m_Dependencies.emplace_back(x);
        return d;
    };
    rm->m_DependentAssets = { dep(1, { 2, 4 }), dep(2, { 3 }), dep(3, { 1 }) };
    std::vector<int> loads;
    // The first callback tells whether an ID is a script, the second records each load in order.
    ResourceDependencyLoader loader{ [](int32_t id) { return id == 3; }, [&](int32_t id) { loads.push_back(id); } };
    rm->PreloadDependencies(1, &loader);
    // The script walk from 1 finds only 3. The second walk loads each dependency before going into
    // its own: 2, then 3, then 1, where the cycle stops, and last 4. So 3 is loaded twice, and 1
    // only because 3 depends on it.
    EXPECT_EQ((std::vector<int>{ 3, 2, 3, 1, 4 }), loads); // the script walk, then depth first
    loads.clear();
    // An object without an entry loads nothing, not even itself.
    rm->PreloadDependencies(4, &loader);
    EXPECT_TRUE(loads.empty());
}

// The stored form in memory, written and read as the utilities do for any object.
dynamic_array<uint8_t> Write(Object& object)
{
    dynamic_array<uint8_t> bytes;
    SerializeObjectToBytes(object, bytes, 0);
    return bytes;
}

void Read(Object& object, const dynamic_array<uint8_t>& bytes)
{
    DeserializeObjectFromBytes(object, bytes, 0);
}

TEST_F(Resources, StoredTableRoundTripsAndDamagedBytesDoNoHarm)
{
    rm->m_DependentAssets.resize(2);
    rm->m_DependentAssets[0].m_Object = ResourceReference(0);
    const dynamic_array<uint8_t> bytes = Write(*rm);

    ResourceManager* copy = dynamic_cast<ResourceManager*>(Object::Produce(TypeOf<ResourceManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    // Reading must replace the container, not add to it. The count of 6 below shows that this
    // entry is gone; the front key would not, as Upper/case sorts before it anyway.
    copy->m_Container.emplace("stale", ResourceReference());
    Read(*copy, bytes);
    std::vector<std::string> keys;
    for (const auto& [key, ref] : copy->GetAllResources())
        keys.push_back(key.c_str());
    EXPECT_EQ(6u, keys.size());
    EXPECT_EQ("Upper/case", keys.front());
    EXPECT_EQ(2u, copy->m_DependentAssets.size());

    testsupport::ForEachDamagedCopy(bytes, "VR_RESOURCES_FUZZ_RUNS", 300, 147, [&](const dynamic_array<uint8_t>& damaged) {
        // The same copy takes every damaged input, so each read starts from whatever the one
        // before left behind.
        Read(*copy, damaged); // must neither crash nor run away with memory
    });
    Object::DestroySingle(copy);
}
} // namespace

// The stored table names its references as every stored reference is named,
// so that readers of the type tree (the text transfer among them) see them as references.
TEST(ResourceManagerStoredForm, ReferencesAreStoredAsObjectReferences)
{
    StartPlayerClasses();
    auto* rm = dynamic_cast<ResourceManager*>(Object::Produce(TypeOf<ResourceManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(nullptr, rm);
    TypeTree tree;
    GenerateObjectTypeTree(*rm, tree, 0);
    std::vector<std::string> references; // every field that holds an object reference, with its type
    for (size_t i = 0; i < tree.Nodes().size(); ++i)
    {
        const TypeTreeIterator it(&tree, i);
        const std::string name = it.Name(), type = it.Type();
        // The two names are collected whatever their type, so a wrong type shows up in the
        // comparison. rfind with position 0 matches only at the start of the type, and the search
        // for Reference catches a class name stored in place of PPtr.
        if (name == "second" || name == "m_Object" || type.find("Reference") != std::string::npos || type.rfind("PPtr<", 0) == 0)
            references.push_back(name + " " + type);
    }
    // The container's values, each dependency's object and its dependencies' elements.
    EXPECT_EQ(references, (std::vector<std::string>{"second PPtr<Object>", "m_Object PPtr<Object>", "data PPtr<Object>"}));
    Object::DestroySingle(rm);
}
