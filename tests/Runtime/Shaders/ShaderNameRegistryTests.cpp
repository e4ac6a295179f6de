/*
 * Checks how shader names map to instance IDs, including old names that redirect to new ones. A
 * small table of live objects stands behind the resolver that the registry calls during a search,
 * so a registered ID counts only while that table still holds it.
 */
#include <gtest/gtest.h>
#include <map>
#include "Runtime/Shaders/ShaderNameRegistry.h"

namespace
{
// Instance ID -> hidden flag; absent IDs do not resolve.
struct World
{
    std::map<int32_t, bool> objects;
    // The callback keeps a pointer to this World, so the World must outlive it and later changes
    // to objects are seen. A missing ID leaves hidden unwritten.
    ShaderNameRegistry::Resolver Resolver()
    {
        return [this](int32_t id, bool& hidden) {
            auto it = objects.find(id);
            if (it == objects.end())
                return false;
            hidden = it->second;
            return true;
        };
    }
};
} // namespace

TEST(ShaderNameRegistry, AliasesAreExact)
{
    // Case and leading spaces matter: " Glossy" has an alias while "Glossy" has none. An alias
    // target such as "Legacy Shaders/Diffuse" has no alias of its own.
    const struct { const char* name; const char* alias; } cases[] = {
        { "Diffuse", "Legacy Shaders/Diffuse" },
        { " Diffuse", "Legacy Shaders/Diffuse" },
        { " Glossy", "Legacy Shaders/Specular" },
        { "Glossy", nullptr },
        { "diffuse", nullptr },
        { "Legacy Shaders/Diffuse", nullptr },
        { "Hidden/TerrainEngine/Splatmap/Lightmap-AddPass", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass" },
    };
    for (const auto& c : cases)
    {
        const char* got = GetAliasedShaderName(c.name);
        if (c.alias)
            EXPECT_STREQ(got, c.alias) << c.name;
        else
            EXPECT_EQ(got, nullptr) << c.name;
    }
}

TEST(ShaderNameRegistry, FindThroughTheAliasOnlyWhenTheNameMisses)
{
    World world;
    world.objects = { { 10, false }, { 20, false } };
    ShaderNameRegistry r;
    r.Add(10, "Legacy Shaders/Diffuse");
    r.Add(20, "Diffuse");
    EXPECT_EQ(r.Find("Legacy Shaders/Diffuse", world.Resolver()), 10);
    EXPECT_EQ(r.Find("Diffuse", world.Resolver()), 20);
    EXPECT_EQ(r.Find(" Diffuse", world.Resolver()), 10);
    EXPECT_EQ(r.Find("diffuse", world.Resolver()), 0);
    // The only "Diffuse" no longer resolves: the alias is tried.
    world.objects.erase(20);
    EXPECT_EQ(r.Find("Diffuse", world.Resolver()), 10);
}

TEST(ShaderNameRegistry, SharedNamesPreferTheLastOrdinaryShader)
{
    // The later of two ordinary shaders wins, a hidden one loses to an ordinary one, and if both
    // are hidden the first is returned.
    const struct { bool firstHidden, secondHidden; int32_t expected; } cases[] = {
        { false, false, 2 }, { false, true, 1 }, { true, false, 2 }, { true, true, 1 } };
    for (const auto& c : cases)
    {
        World world;
        world.objects = { { 1, c.firstHidden }, { 2, c.secondHidden } };
        ShaderNameRegistry r;
        // Added in reverse, so the expected results depend on the rebuild sorting equal names by
        // ID.
        r.Add(2, "S");
        r.Add(1, "S");
        r.RebuildNameIndex(); // equal names in instance-ID order, as after a read
        EXPECT_EQ(r.FindInMap("S", world.Resolver()), c.expected);
    }
}

TEST(ShaderNameRegistry, ASecondNameForTheSameShaderIsDropped)
{
    World world;
    world.objects = { { 5, false } };
    ShaderNameRegistry r;
    r.Add(5, "First");
    r.Add(5, "Second");
    EXPECT_EQ(r.FindInMap("First", world.Resolver()), 5);
    // Zero is the result for a name that isn't found.
    EXPECT_EQ(r.FindInMap("Second", world.Resolver()), 0);
}
