/*
 * Turns live objects into serialized files and archives, loads those as bundles, and follows them
 * through the registry, the preload walk and unloading. The Bundles fixture gives every test its
 * own temporary folder and persistent manager, and its BundleFile, Archive and Load lead from
 * objects to bytes to an archive to a loaded bundle. Other tests fill a bundle's preload table and
 * container by hand, and there RebuildAssetIndex has to run before lookups by ID. The registry,
 * preload queue and caching manager are reached through global accessors, so a test takes back
 * what it put there.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include "Runtime/AssetBundles/AssetBundleLoad.h"
#include "Runtime/AssetBundles/AssetBundleManager.h"
#include "Runtime/AssetBundles/AssetBundleStreamLoad.h"
#include "Runtime/Misc/CachingManager/CachingManager.h"
#include "Runtime/BaseClasses/AssetBundle.h"
#include "Runtime/BaseClasses/ClassStandIns.h"
#include "Runtime/Core/StaticInitializer.h"
#include "Runtime/Files/Archive/AssetBundleFileSystem.h"
#include "Runtime/Serialize/PersistentManager/ObjectSerialization.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"
#include "Runtime/Serialize/SerializedFileWriter.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "tests/Runtime/BaseClasses/ObjectModelStartup.h"
#include "tests/Runtime/Files/Archive/ArchiveTestSupport.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/Files.h"

namespace
{
// The caller owns the result and ends it with Object::DestroySingle, or with UnloadAssetBundle
// once it has an archive.
AssetBundle* NewBundle()
{
    return static_cast<AssetBundle*>(Object::Produce(TypeOf<AssetBundle>(), 0, kMemBaseObject, kCreateObjectDefault));
}

Object* NewAsset(const char* name)
{
    Object* object = Object::Produce(TypeOf<TextAsset>(), 0, kMemBaseObject, kCreateObjectDefault);
    object->SetName(name);
    return object;
}

// The index and size select a range of the bundle's preload table and are stored unchecked, which
// lets tests pass ranges that run outside it. The lookup by asset ID is not updated here.
void Add(AssetBundle& bundle, const char* path, int32_t preloadIndex, int32_t preloadSize, int32_t id)
{
    AssetInfo info;
    info.preloadIndex = preloadIndex;
    info.preloadSize = preloadSize;
    info.asset.instanceID = id;
    bundle.m_Container.emplace(core::string(path), info);
}

void SetPreloadTable(AssetBundle& bundle, std::initializer_list<int32_t> ids)
{
    bundle.m_PreloadTable.clear();
    for (int32_t id : ids)
        bundle.m_PreloadTable.push_back(AssetReference{ id });
}

// Returns the IDs in table order. `found` tells an asset with an empty range from an ID the bundle
// doesn't know, since both give an empty list.
std::vector<int32_t> Preload(const AssetBundle& bundle, int32_t id, bool* found = nullptr)
{
    dynamic_array<int32_t> out(kMemTempAlloc);
    bool ok = bundle.AppendPreloadData(id, out);
    if (found)
        *found = ok;
    return std::vector<int32_t>(out.begin(), out.end());
}

// Its type string names a reference, so the generated type tree describes the stored value as one
// and not as a plain integer.
struct LegacyReference
{
    int32_t instanceID = 0;
    static const char* GetTypeString() { return "PPtr<Object>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { TransferInstanceIDReference(instanceID, transfer); }
};

// The oldest stored layout: paths to plain references.
struct LegacyBundle
{
    struct Pairs
    {
        // A vector of pairs stored under the type name "map", which gives the stored form of a map
        // without needing one.
        std::vector<std::pair<core::string, LegacyReference>> pairs;
        static const char* GetTypeString() { return "map"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer) { transfer.TransferSTLStyleArray(pairs); }
    };
    core::string name;
    Pairs container;
    LegacyReference mainAsset;

    static const char* GetTypeString() { return "AssetBundle"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version is set ahead of the fields and ends up in the type tree, which is how a
        // reader can tell this layout from the current one.
        transfer.SetVersion(1);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(container, "m_Container");
        transfer.Transfer(mainAsset, "m_MainAsset");
    }
};

// A serialized file holding one bundle in the oldest layout at local ID 1.
dynamic_array<uint8_t> LegacyBundleFile()
{
    LegacyBundle legacy;
    legacy.name = "old";
    legacy.container.pairs.push_back({ core::string("p"), LegacyReference{ 0 } });
    SerializedFileWriter writer;
    TypeTree tree;
    // The tree comes from the legacy struct. Stored with the file, it lets the current class read
    // fields that are laid out differently from its own.
    GenerateTypeTreeOf(legacy, tree, 0);
    dynamic_array<uint8_t> data;
    EXPECT_TRUE(WriteValueToBytes(legacy, data, writer.GetObjectTransferFlags()));
    EXPECT_TRUE(writer.AddObject(1, writer.AddType(142, &tree), data));
    dynamic_array<uint8_t> file;
    EXPECT_TRUE(writer.WriteToBytes(file));
    return file;
}

struct Bundles : ::testing::Test
{
    // GoogleTest makes a new fixture object for each test, so the folder is new each time as well.
    testsupport::TempFolder folder{ "bundles" };

    // Runs once for the whole suite, while the persistent manager is made and destroyed around
    // each test.
    static void SetUpTestSuite()
    {
        StartObjectModel();
        RunStaticInitializers();
    }
    void SetUp() override { CreatePersistentManager(); }
    void TearDown() override
    {
        dynamic_array<Object*> objects(kMemTempAlloc);
        // The objects are collected first and destroyed afterwards, so the search isn't disturbed
        // by the removals. Those with an ID of 0 or below are left alone, and the persistent
        // manager goes last, while no collected object still needs it.
        Object::FindObjectsOfType(TypeOf<Object>(), objects);
        for (Object* object : objects)
            if (object->GetInstanceID() > 0)
                Object::DestroySingle(object);
        DestroyPersistentManager();
    }

    // A serialized file: the bundle at local ID 1 (unless `withBundle` is
    // false), text assets at 2, 3 and 4. Asset a.txt needs 2 and 4, b.txt needs 3.
    static std::vector<uint8_t> BundleFile(const char* bundleName, bool withBundle, std::vector<const char*> dependencies = {})
    {
        SerializedFileWriter writer;
        // Turns the instance IDs of live objects into local IDs of this file when references are
        // written.
        InstanceIDFileMapping mapping(&writer);
        std::vector<std::pair<int64_t, Object*>> objects;
        for (int i = 0; i < 3; ++i)
        {
            char name[8];
            std::snprintf(name, sizeof(name), "t%d", i + 2);
            objects.emplace_back(i + 2, NewAsset(name));
        }
        if (withBundle)
        {
            AssetBundle* bundle = NewBundle();
            bundle->SetName(bundleName);
            bundle->m_AssetBundleName.Assign(bundleName, kMemString);
            for (const char* d : dependencies)
                bundle->m_Dependencies.emplace_back(d, kMemString);
            // The table holds t2, t4, t3. The range (0, 2) of a.txt therefore gives t2 and t4, and
            // the range (2, 1) of b.txt gives t3.
            SetPreloadTable(*bundle, { objects[0].second->GetInstanceID(), objects[2].second->GetInstanceID(), objects[1].second->GetInstanceID() });
            Add(*bundle, "assets/a.txt", 0, 2, objects[0].second->GetInstanceID());
            Add(*bundle, "assets/b.txt", 2, 1, objects[1].second->GetInstanceID());
            // Goes to the front, so the bundle is written first even though it was made last,
            // because it needs the assets' instance IDs.
            objects.emplace(objects.begin(), 1, bundle);
        }
        // All objects are entered before the first one is written. The bundle comes first and
        // refers to the assets behind it, whose local IDs must be known by then.
        for (auto& [local, object] : objects)
            mapping.AddLocalObject(object->GetInstanceID(), local);
        std::map<int32_t, int> types;
        for (auto& [local, object] : objects)
        {
            int32_t classID = object->GetTypeRecord()->classID;
            // One type entry per class: the three text assets share a single tree.
            if (!types.count(classID))
            {
                TypeTree tree;
                GenerateObjectTypeTree(*object, tree, 0);
                types[classID] = writer.AddType(classID, &tree);
            }
            dynamic_array<uint8_t> data;
            EXPECT_TRUE(WriteObjectToBytes(*object, data, writer.GetObjectTransferFlags(), &mapping));
            EXPECT_TRUE(writer.AddObject(local, types[classID], data));
        }
        // Waits until everything is written, because the references are resolved through the live
        // objects' IDs.
        for (auto& entry : objects)
            Object::DestroySingle(entry.second);
        dynamic_array<uint8_t> bytes;
        writer.WriteToBytes(bytes);
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }

    std::string Archive(const char* fileName, const char* cab, const std::vector<uint8_t>& file)
    {
        std::string path = folder.path(fileName);
        // A single entry spans the whole file. Its name decides the mount folder, so "CAB-1a2b" is
        // found at archive:/CAB-1a2b/CAB-1a2b.
        EXPECT_TRUE(archivetest::WriteArchive(path, file, { { cab, 0, int64_t(file.size()), 4 } }, { 2, false, false, 4096 }));
        return path;
    }

    // Loads the archive as a bundle; null with the error in `error`.
    static AssetBundle* Load(const std::string& path, std::string* error = nullptr, bool checks = true)
    {
        // The path doubles as the name of the load, which is why the expected error texts contain
        // it.
        AssetBundleLoadFromAsyncOperation load(path.c_str());
        if (!checks)
            load.DisableCompatibilityChecks();
        // The conversion is tried only on an archive that opened; either failure leaves its text
        // in the operation.
        if (load.OpenArchive(path.c_str(), 0) != 0 || !load.ConvertArchiveToAssetBundle())
        {
            if (error)
                *error = load.GetErrorMessage().c_str();
            return nullptr;
        }
        // The operation ends with this function but the bundle does not, so it is looked up by its
        // ID. The caller has to unload it.
        return dynamic_object_cast<AssetBundle>(Object::IDToPointer(load.GetAssetBundleInstanceID()));
    }
};
}

TEST_F(Bundles, ANewBundleIsCompatibleAndHidden)
{
    AssetBundle* bundle = NewBundle();
    EXPECT_EQ(1u, bundle->m_RuntimeCompatibility);
    EXPECT_EQ(61u, bundle->GetHideFlags());
    EXPECT_TRUE(bundle->IgnoreInDependencyTracking());
    Object::DestroySingle(bundle);
}

TEST_F(Bundles, TheIndexAndPreloadRanges)
{
    AssetBundle* bundle = NewBundle();
    SetPreloadTable(*bundle, { 10, 12, 14, 16 });
    // Two paths name asset 20: the one that sorts first owns the index entry.
    Add(*bundle, "b/second", 2, 2, 20);
    Add(*bundle, "a/first", 0, 1, 20);
    // Asks for positions 3 to 7 of a table that ends at 3, so one ID remains.
    Add(*bundle, "c/beyond", 3, 5, 22);
    // Covers positions -3 to 0, of which only position 0 exists.
    Add(*bundle, "d/negative", -3, 4, 24);
    Add(*bundle, "e/scene.voror", 0, 0, 26);
    // Add fills the container alone, so the index has to be rebuilt after the last entry and
    // before the first lookup.
    bundle->RebuildAssetIndex();
    struct Case
    {
        int32_t id;
        bool found;
        std::vector<int32_t> ids;
    };
    const Case cases[] = {
        { 20, true, { 10 } },
        { 22, true, { 16 } },     // the range is cut at the table's end
        { 24, true, { 10 } },     // and at its start
        { 26, true, { } },
        { 28, false, { } },
        { 0, false, { } },
    };
    for (const Case& c : cases)
    {
        bool found = false;
        EXPECT_EQ(c.ids, Preload(*bundle, c.id, &found)) << c.id;
        EXPECT_EQ(c.found, found) << c.id;
    }
    std::vector<core::string> scenes;
    bundle->CollectScenePaths(scenes);
    EXPECT_TRUE(scenes.empty());
    // The flag decides, not the extension: with it set, all five paths are returned in sorted
    // order, although just one ends in .voror.
    bundle->m_IsStreamedSceneAssetBundle = true;
    bundle->CollectScenePaths(scenes);
    ASSERT_EQ(5u, scenes.size());
    EXPECT_STREQ("a/first", scenes[0].c_str());
    Object::DestroySingle(bundle);
}

TEST_F(Bundles, StoredFormsRoundTripAndOldOnesAreIncompatible)
{
    AssetBundle* bundle = NewBundle();
    bundle->SetName("named");
    bundle->m_AssetBundleName.Assign("levels", kMemString);
    bundle->m_Dependencies.emplace_back("shared", kMemString);
    bundle->m_IsStreamedSceneAssetBundle = true;
    SetPreloadTable(*bundle, { 2, 4 });
    Add(*bundle, "x", 0, 2, 2);
    // One pass in native byte order and one swapped, so both readers are held to the same
    // expectations.
    for (uint32_t flags : { 0u, uint32_t(kSwapEndianess) })
    {
        dynamic_array<uint8_t> bytes;
        // Without a mapping the IDs are stored as they are, so 2 and 4 come back unchanged and
        // need not belong to real objects.
        ASSERT_TRUE(WriteObjectToBytes(*bundle, bytes, flags, nullptr));
        AssetBundle* copy = NewBundle();
        // A new bundle already has 1 here. Starting from 7 proves that the 1 checked below was set
        // by the read.
        copy->m_RuntimeCompatibility = 7;
        MemoryCacheReader cache(bytes);
        if (flags)
        {
            SwappedBinaryStreamReader reader(flags, kMemTempAlloc);
            reader.GetCachedReader().Open(&cache, 0, bytes.size());
            copy->TransferReadSwapped(reader);
            // Close reports how far the reader got. Equality with the size means that every byte
            // was consumed and none beyond the end.
            EXPECT_EQ(bytes.size(), reader.GetCachedReader().Close());
        }
        else
        {
            BinaryStreamReader reader(flags, kMemTempAlloc);
            reader.GetCachedReader().Open(&cache, 0, bytes.size());
            copy->TransferRead(reader);
            EXPECT_EQ(bytes.size(), reader.GetCachedReader().Close());
        }
        EXPECT_STREQ("named", copy->GetName());
        EXPECT_STREQ("levels", copy->m_AssetBundleName.c_str());
        ASSERT_EQ(1u, copy->m_Dependencies.size());
        EXPECT_STREQ("shared", copy->m_Dependencies[0].c_str());
        EXPECT_TRUE(copy->m_IsStreamedSceneAssetBundle);
        EXPECT_EQ(1u, copy->m_RuntimeCompatibility);
        // No RebuildAssetIndex was called on the copy, so this works only because reading a bundle
        // rebuilds its index.
        EXPECT_EQ((std::vector<int32_t>{ 2, 4 }), Preload(*copy, 2));
        Object::DestroySingle(copy);
    }
    Object::DestroySingle(bundle);

    // Version 1 through a stored type tree: empty ranges, no compatibility mark.
    dynamic_array<uint8_t> file = LegacyBundleFile();
    SerializedFile* serialized = new SerializedFile();
    ASSERT_EQ(SerializedFile::kReady, serialized->InitializeRead(new MemoryCacheReader(file), 0));
    AssetBundle* old = NewBundle();
    SetPreloadTable(*old, { 8 });
    ObjectReadTarget target(*old);
    bool usedTypeTreeReader = false;
    serialized->ReadObject(1, target, true, nullptr, &usedTypeTreeReader);
    serialized->Release();
    // Shows that the object went through the stored tree and not through the direct reader, which
    // expects the current layout.
    EXPECT_TRUE(usedTypeTreeReader);
    EXPECT_STREQ("old", old->GetName());
    EXPECT_EQ(0u, old->m_RuntimeCompatibility);
    ASSERT_EQ(1u, old->m_Container.size());
    EXPECT_STREQ("p", old->m_Container.begin()->first.c_str());
    EXPECT_EQ(0, old->m_Container.begin()->second.preloadSize);
    Object::DestroySingle(old);
}

TEST_F(Bundles, MountsAtItsFolderItsObjectsLoadAndUnloadingReleasesThem)
{
    std::string path = Archive("bundle", "CAB-1a2b", BundleFile("textures", true));
    AssetBundle* bundle = Load(path);
    ASSERT_NE(nullptr, bundle);
    EXPECT_TRUE(AssetBundleFileSystem::Get().IsMounted());
    PersistentManager& pm = GetPersistentManager();
    EXPECT_TRUE(pm.IsFileOpen("archive:/CAB-1a2b/CAB-1a2b"));
    {
        // Lookups by name are made under the registry's read lock.
        ReadWriteLock::AutoReadLock lock(GetAssetBundleManager().GetLock());
        EXPECT_EQ(bundle, GetAssetBundleManager().FindAssetBundleByName("textures"));
    }
    // The assets load through the bundle's references.
    int32_t a = pm.GetInstanceIDForPath("archive:/CAB-1a2b/CAB-1a2b", 2);
    int32_t b = pm.GetInstanceIDForPath("archive:/CAB-1a2b/CAB-1a2b", 3);
    int32_t c = pm.GetInstanceIDForPath("archive:/CAB-1a2b/CAB-1a2b", 4);
    // The preload table was stored with local IDs 2 and 4 for this asset and now yields the
    // instance IDs they were given on loading.
    EXPECT_EQ((std::vector<int32_t>{ a, c }), Preload(*bundle, a));
    // Asking for the pointer loads the object from the mounted file.
    Object* asset = Object::IDToPointer(b);
    ASSERT_NE(nullptr, asset);
    EXPECT_STREQ("t3", asset->GetName());

    // A loaded object's range is not followed.
    dynamic_array<int32_t> ids(kMemTempAlloc);
    ids.push_back(b);
    GetAssetBundleManager().CollectPreloadData(bundle, {}, ids);
    EXPECT_EQ((std::vector<int32_t>{ b }), std::vector<int32_t>(ids.begin(), ids.end()));

    // A second load of the same files is refused before anything is mounted.
    std::string again = folder.path("again");
    // Another file name but the same archive folder inside, and it is the folder that counts as
    // already loaded.
    std::filesystem::copy_file(path, again);
    std::string error;
    EXPECT_EQ(nullptr, Load(again, &error));
    EXPECT_EQ("The AssetBundle '" + again + "' can't be loaded because another AssetBundle with the same files is already loaded.", error);

    // Taken before unloading, because the bundle pointer is no longer valid afterwards.
    int32_t bundleID = bundle->GetInstanceID();
    UnloadAssetBundle(bundle, true);
    EXPECT_EQ(nullptr, Object::IDToPointer(bundleID));
    EXPECT_FALSE(Object::IsObjectAvailable(b));
    EXPECT_FALSE(pm.IsFileOpen("archive:/CAB-1a2b/CAB-1a2b"));
    EXPECT_FALSE(AssetBundleFileSystem::Get().IsMounted());
    {
        ReadWriteLock::AutoReadLock lock(GetAssetBundleManager().GetLock());
        EXPECT_EQ(nullptr, GetAssetBundleManager().FindAssetBundleByName("textures"));
    }

    // Without unloading its objects, what was loaded stays, without a file.
    bundle = Load(path);
    ASSERT_NE(nullptr, bundle);
    int32_t kept = pm.GetInstanceIDForPath("archive:/CAB-1a2b/CAB-1a2b", 2);
    Object* keptObject = Object::IDToPointer(kept);
    ASSERT_NE(nullptr, keptObject);
    UnloadAssetBundle(bundle, false);
    EXPECT_EQ(keptObject, Object::IDToPointer(kept));
    EXPECT_FALSE(pm.IsFileOpen("archive:/CAB-1a2b/CAB-1a2b"));
    // The bundle that brought this object in is gone, so the test removes it itself.
    Object::DestroySingle(keptObject);
}

TEST_F(Bundles, AFileWithoutABundleObjectIsIncompatibleUnlessChecksAreOff)
{
    std::string path = Archive("plain", "CAB-77", BundleFile("", false));
    std::string error;
    EXPECT_EQ(nullptr, Load(path, &error));
    EXPECT_EQ("The AssetBundle '" + path +
            "' could not be loaded because it is not compatible with this newer version of the Voror runtime. Rebuild the AssetBundle to fix this "
            "error.",
        error);
    // The refused load has to close the file it had opened, or the second attempt would meet it as
    // already loaded.
    EXPECT_FALSE(GetPersistentManager().IsFileOpen("archive:/CAB-77/CAB-77"));
    // With checks off, a bundle object is made although the file has none. Its mark of 0 records
    // that it would have been refused.
    AssetBundle* bundle = Load(path, nullptr, false);
    ASSERT_NE(nullptr, bundle);
    EXPECT_EQ(0u, bundle->m_RuntimeCompatibility);
    UnloadAssetBundle(bundle, true);
    ConsoleCapture console;
    // This bundle never had an archive, so unloading it logs a message and leaves the object alive
    // for the test to destroy.
    UnloadAssetBundle(bundle = NewBundle(), false);
    EXPECT_EQ(1u, console.Count("Resource file has already been unloaded."));
    Object::DestroySingle(bundle);
}

TEST_F(Bundles, NamesAndScenesOfTheRegistry)
{
    AssetBundleManager& manager = GetAssetBundleManager();
    AssetBundle* first = NewBundle();
    AssetBundle* second = NewBundle();
    for (AssetBundle* b : { first, second })
        b->m_AssetBundleName.Assign("same", kMemString);
    manager.RegisterAssetBundle(*first);
    manager.RegisterAssetBundle(*second);
    auto find = [&](const char* name) {
        ReadWriteLock::AutoReadLock lock(manager.GetLock());
        return manager.FindAssetBundleByName(name);
    };
    // Of two bundles with one name, the one registered later is found.
    EXPECT_EQ(second, find("same"));
    // Unregistering the earlier one removes the entry although it names the later one.
    manager.UnregisterAssetBundle(first);
    EXPECT_EQ(nullptr, find("same"));
    manager.UnregisterAssetBundle(second);
    manager.UnregisterAssetBundle(nullptr);

    // The walk follows ranges through the dependency names; IDs no file
    // knows come first, loaded ones stay without their ranges.
    AssetBundle* x = NewBundle();
    AssetBundle* y = NewBundle();
    x->m_AssetBundleName.Assign("x", kMemString);
    y->m_AssetBundleName.Assign("y", kMemString);
    x->m_Dependencies.emplace_back("y", kMemString);
    SetPreloadTable(*x, { 1000, 1002 });
    Add(*x, "x/a", 0, 2, 1000);
    SetPreloadTable(*y, { 1004, first->GetInstanceID() });
    Add(*y, "y/b", 0, 2, 1002);
    Add(*y, "y/loaded", 0, 1, first->GetInstanceID());
    for (AssetBundle* b : { x, y })
    {
        // The walk finds assets by ID, so both indexes have to be built before it starts.
        b->RebuildAssetIndex();
        manager.RegisterAssetBundle(*b);
    }
    dynamic_array<int32_t> ids(kMemTempAlloc);
    for (int32_t id : { first->GetInstanceID(), 1000, 1006 })
        ids.push_back(id);
    std::vector<ConstantString> names;
    // Only x is named. Bundle y is reached because x lists it as a dependency.
    names.emplace_back("x", kMemString);
    // ID 1000 brings in 1002 through x, and 1002 brings in 1004 and the loaded bundle through y.
    // ID 1006 is in neither bundle and stays as it is. Each ID appears once, even the loaded one,
    // which was both given and reached.
    manager.CollectPreloadData(nullptr, names, ids);
    std::vector<int32_t> expected{ 1000, 1002, 1004, 1006, first->GetInstanceID() };
    // Where the loaded bundle's ID falls among the others isn't known beforehand, so the expected
    // list is sorted too.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, std::vector<int32_t>(ids.begin(), ids.end()));
    for (AssetBundle* b : { x, y })
    {
        manager.UnregisterAssetBundle(b);
        Object::DestroySingle(b);
    }

    // Two scene bundles with scenes of one name: the first keeps the name.
    first->SetName("first");
    second->SetName("second");
    for (AssetBundle* b : { first, second })
        b->m_IsStreamedSceneAssetBundle = true;
    Add(*first, "Assets/A/Level.voror", 0, 0, 0);
    Add(*second, "Assets/B/Level.voror", 0, 0, 0);
    // Repeats a full path that the first bundle has, and this alone causes the message.
    // Assets/B/Level.voror shares just the file name and passes without one.
    Add(*second, "Assets/A/Level.voror", 0, 0, 0);
    ConsoleCapture console;
    manager.RegisterAssetBundle(*first);
    manager.RegisterAssetBundle(*second);
    EXPECT_EQ(1u, console.Count("Scene 'Assets/A/Level.voror' from AssetBundle 'second' is already registered with another AssetBundle 'first'."));
    // The bundles have no archive, so no serialized file can be named for them.
    core::string container, file;
    EXPECT_FALSE(manager.GetStreamedScenePath("Level", container, file));
    EXPECT_FALSE(manager.GetStreamedScenePath("level", container, file));
    // Both leave the registry before they are destroyed, so it is never left with a pointer to a
    // dead bundle.
    manager.UnregisterAssetBundle(first);
    manager.UnregisterAssetBundle(second);
    Object::DestroySingle(first);
    Object::DestroySingle(second);
}

TEST_F(Bundles, DamagedStoredBundlesAreReadWithoutHarm)
{
    // One seed has the current layout and one the oldest, and the runs alternate between them, so
    // damage reaches both ways of reading.
    std::vector<std::vector<uint8_t>> seeds;
    seeds.push_back(BundleFile("fuzz", true, { "dep" }));
    dynamic_array<uint8_t> legacy = LegacyBundleFile();
    seeds.emplace_back(legacy.begin(), legacy.end());
    const char* runs = std::getenv("VR_ASSETBUNDLE_FUZZ_RUNS");
    // The environment variable allows longer runs. Text that isn't a number gives 0 with atoi, and
    // then the loop does nothing.
    const int count = runs ? std::atoi(runs) : 300;
    // A fixed seed makes run n damage the same bytes each time, so a failing run can be repeated.
    std::mt19937 random(24);
    for (int run = 0; run < count; ++run)
    {
        const std::vector<uint8_t>& seed = seeds[run % seeds.size()];
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        // Every run starts from a fresh copy, so damage doesn't add up from run to run.
        bytes.assign(seed.data(), seed.data() + seed.size());
        int changes = 1 + int(random() % 8);
        for (int i = 0; i < changes; ++i)
            bytes[random() % bytes.size()] = uint8_t(random());
        // About one run in four is also cut short, to anything from 0 bytes up to one less than
        // the full size.
        if (random() % 4 == 0)
            bytes.resize_uninitialized(random() % bytes.size());
        SerializedFile* serialized = new SerializedFile();
        // Refusing the file is a valid outcome. What counts is that reading, whatever it makes of
        // the data, ends without a crash.
        if (serialized->InitializeRead(new MemoryCacheReader(bytes), 0) == SerializedFile::kReady && serialized->IsAvailable(1))
        {
            AssetBundle* bundle = NewBundle();
            ObjectReadTarget target(*bundle);
            serialized->ReadObject(1, target, true, nullptr, nullptr);
            dynamic_array<int32_t> out(kMemTempAlloc);
            // Sends damaged ranges through the same cutting that TheIndexAndPreloadRanges checks
            // with known numbers.
            for (const auto& entry : bundle->m_Container)
                bundle->AppendPreloadData(entry.second.asset.instanceID, out);
            Object::DestroySingle(bundle);
        }
        serialized->Release();
    }
}

TEST_F(Bundles, TheLoadingQueueMakesTheBundleOnTheMainThread)
{
    std::string path = Archive("queued", "CAB-90", BundleFile("queued", true));
    // Held by a shared pointer because the queue works on the operation while the test keeps it to
    // read the result.
    auto load = std::make_shared<AssetBundleLoadFromAsyncOperation>(path.c_str());
    // Opening is done by the caller before queueing. The operation isn't done yet at this point,
    // since the bundle is made by the queue.
    ASSERT_EQ(0, load->OpenArchive(path.c_str(), 0));
    EXPECT_FALSE(load->IsDone());
    GetPreloadManager().AddToQueue(load);
    GetPreloadManager().WaitForAllOperations();
    ASSERT_TRUE(load->IsDone());
    AssetBundle* bundle = dynamic_object_cast<AssetBundle>(Object::IDToPointer(load->GetAssetBundleInstanceID()));
    ASSERT_NE(nullptr, bundle);
    EXPECT_STREQ("queued", bundle->GetName());

    // The same files again: the error ends the operation, and the finish logs it.
    auto again = std::make_shared<AssetBundleLoadFromAsyncOperation>("again");
    // Opening the same archive again succeeds; the clash is found later, when the queue tries to
    // make the bundle.
    ASSERT_EQ(0, again->OpenArchive(path.c_str(), 0));
    ConsoleCapture console;
    GetPreloadManager().AddToQueue(again);
    GetPreloadManager().WaitForAllOperations();
    EXPECT_TRUE(again->IsDone());
    EXPECT_EQ(kAssetBundleAlreadyLoaded, again->GetErrorCode());
    EXPECT_EQ(1u, console.Count("The AssetBundle 'again' can't be loaded because another AssetBundle with the same files is already loaded."));
    UnloadAssetBundle(bundle, true);
}

TEST_F(Bundles, ACachedBundleIsFoundOffTheMainThreadAndMadeThroughTheQueue)
{
    SetCachingLibraryFolder(core::string(folder.root().string().c_str()));
    GetCachingManager().SetCurrentCache("Shared", INT64_MAX);
    GetCachingManager().GetCurrentCache()->WaitForIndex();
    std::string path = Archive("download", "CAB-c4", BundleFile("cached", true));
    std::vector<uint8_t> bytes = testsupport::readFile(path);
    Hash128 version;
    version.u64[0] = 3;
    core::string entryName = Cache::GetFolderNameForURL("https://host/cached", version);
    {
        // Fills the cache in a block of its own, so this operation is gone before the lookups
        // begin.
        AssetBundleLoadFromStreamAsyncOperation download("https://host/cached");
        download.SetCachePath(entryName);
        ASSERT_TRUE(download.FeedStream(bytes.data(), bytes.size()));
        ASSERT_TRUE(download.FinishStream()) << download.GetErrorMessage().c_str();
    }
    auto cached = std::make_shared<AssetBundleLoadFromCacheAsyncOperation>("https://host/cached", version);
    auto miss = std::make_shared<AssetBundleLoadFromCacheAsyncOperation>("https://host/missing", version);
    AssetBundleLoadFromCacheAsyncOperation::BeginLoadFromCache(cached);
    AssetBundleLoadFromCacheAsyncOperation::BeginLoadFromCache(miss);
    // Waits for both lookups and for making the bundle, so the results below can be read without
    // further waiting.
    GetPreloadManager().WaitForAllOperations();
    EXPECT_TRUE(miss->IsDone());
    EXPECT_EQ(0, miss->GetErrorCode());
    // A miss ends as a finished operation with no error and no bundle, so callers have to check
    // the ID as well as the error code.
    EXPECT_EQ(0, miss->GetAssetBundleInstanceID());
    ASSERT_TRUE(cached->IsDone());
    EXPECT_FLOAT_EQ(1.f, cached->GetProgress());
    AssetBundle* bundle = dynamic_object_cast<AssetBundle>(Object::IDToPointer(cached->GetAssetBundleInstanceID()));
    ASSERT_NE(nullptr, bundle);
    // The entry folder now belongs to the bundle: the operation gives nothing back when it goes.
    EXPECT_TRUE(bundle->m_DataPathIsCacheEntry);
    std::string entry = folder.path("VororCache/Shared/") + entryName.c_str();
    EXPECT_STREQ(entry.c_str(), bundle->m_DataPath.c_str());
    // Drops the test's hold on the operation while the bundle is still loaded, and the cached data
    // must survive that.
    cached.reset();
    EXPECT_TRUE(std::filesystem::exists(entry + "/__data"));
    UnloadAssetBundle(bundle, true);
    // Unloading the bundle closes the entry but doesn't delete it, so a later load can use the
    // cache again.
    EXPECT_TRUE(std::filesystem::exists(entry + "/__data"));
    SetCachingLibraryFolder(core::string());
}
