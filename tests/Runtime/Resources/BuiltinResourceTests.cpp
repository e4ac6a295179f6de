/*
 * Checks how built-in resources are found by name and class, and what a failed request reports.
 * The fixture starts the classes and an empty persistent manager but does not build the resource
 * table, so a test that needs the table calls InitializeResources itself. No path redirect is set
 * here; the one object that is fetched successfully is produced by its test under the ID the table
 * gives.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "Runtime/BaseClasses/ClassStandIns.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"
#include "tests/Runtime/GameCode/PlayerTestSupport.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
const TypeRecord* Type(const char* name)
{
    return TypeRegistry::FindTypeByName(name);
}

struct Builtin : ::testing::Test
{
    BuiltinResourceManager manager;
    void SetUp() override
    {
        StartPlayerClasses();
        CreatePersistentManager();
    }
    void TearDown() override
    {
        manager.DestroyAllResources();
        DestroyPersistentManager();
    }
};

TEST_F(Builtin, RequestsBeforeTheTableIsBuiltAreSilentExceptSoftPsd)
{
    // One capture covers both requests, so the empty check has to come before the request that
    // logs.
    ConsoleCapture console;
    EXPECT_EQ(nullptr, manager.GetResource(Type("Font"), "Arial.ttf"));
    EXPECT_EQ("", console.Get());
    EXPECT_EQ(nullptr, manager.GetResource(Type("Texture2D"), "Soft.psd"));
    EXPECT_EQ(1u, console.Count("The resource Soft.psd could not be loaded from the resource file!"));
}

TEST_F(Builtin, TableIsSortedAndClassesTellSharedNamesApart)
{
    manager.InitializeResources();
    EXPECT_EQ("Library/voror default resources", std::string(manager.GetResourcePath().c_str()));
    const auto& all = manager.GetResources();
    // Equal neighbours are allowed, because one name can appear once for each of several classes.
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_LE(std::strcmp(all[i - 1].name, all[i].name), 0);

    const struct { const char* name; const char* type; bool found; } cases[] = {
        { "Arial.ttf", "Font", true },
        { "Arial.ttf", "Texture2D", true },
        { "Arial.ttf", "Material", true },
        { "Arial.ttf", "Mesh", false },
        { "Arial.ttf", "NamedObject", false }, // classes compare exactly
        { "GameSkin/slidert humb hover.png", "Texture2D", true },
        { "arial.ttf", "Font", false },
        { "VororSplash-cube.png", "Sprite", true },
    };
    std::vector<int32_t> ids;
    for (const auto& c : cases)
    {
        const int32_t id = manager.GetResourceInstanceID(Type(c.type), c.name);
        EXPECT_EQ(c.found, id != 0) << c.name << " as " << c.type;
        // Zero means not found; several misses would look like duplicate IDs below.
        if (id)
            ids.push_back(id);
    }
    // std::unique only drops equal neighbours, so the IDs are sorted first. The three Arial.ttf
    // entries must each have their own.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids.end(), std::unique(ids.begin(), ids.end()));
    EXPECT_EQ(0, manager.GetResourceInstanceID(nullptr, "Arial.ttf"));
    // The ID is the persistent manager's for (path, local ID).
    EXPECT_EQ(GetPersistentManager().GetInstanceIDForPath("Library/voror default resources", 10102),
              manager.GetResourceInstanceID(Type("Font"), "Arial.ttf"));
}

TEST_F(Builtin, LoadedObjectIsReturnedAndAMissingOneLogsTheError)
{
    manager.InitializeResources();
    const int32_t id = manager.GetResourceInstanceID(Type("Mesh"), "Cube.fbx");
    // With an object already living under the table's ID, GetResource has to hand back that very
    // pointer.
    Object* cube = Object::Produce(Type("Mesh"), id, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(nullptr, cube);
    EXPECT_EQ(cube, manager.GetResource(Type("Mesh"), "Cube.fbx"));

    ConsoleCapture console;
    // The name is in the table, but not for this class, so the request fails like one for an
    // unknown name.
    EXPECT_EQ(nullptr, manager.GetResource(Type("Mesh"), "Arial.ttf"));
    EXPECT_EQ(1u, console.Count("The resource Arial.ttf could not be loaded from the resource file!"));

    // This must destroy the objects as well as empty the table. TearDown calls it again, so a
    // second call on an empty table has to work.
    manager.DestroyAllResources();
    EXPECT_EQ(nullptr, Object::IDToPointer(id));
    EXPECT_TRUE(manager.GetResources().empty());
}
} // namespace
