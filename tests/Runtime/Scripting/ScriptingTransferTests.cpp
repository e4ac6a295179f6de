/*
 * Writes script assets and script components to bytes, reads them back, and checks both the byte
 * offsets and the rebuilt objects. Each test starts scripting first, then makes its objects
 * through the two factory helpers. An asset needs AwakeOnLoadingThread after the read before its
 * class can be asked for, while a component has its script instance straight after the read. The
 * last test feeds altered asset bytes to both kinds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Scripting/ScriptAsset.h"
#include "Runtime/Scripting/ScriptingMessages.h"
#include "Runtime/Serialize/Utility/SerializeUtility.h"
#include "tests/Runtime/Scripting/ScriptingHarness.h"

namespace
{
ScriptAsset* MakeAsset()
{
    return ScriptAsset::FromObject(Object::Produce(TypeOf<ScriptAsset>(), 0, kMemBaseObject, kCreateObjectDefault));
}

ScriptBehaviour* MakeBehaviour()
{
    return ScriptBehaviour::FromObject(Object::Produce(TypeOf<ScriptBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
}

// Copies four bytes in the machine's own order, and memcpy allows any offset, aligned or not.
// There is no bounds check, so `at + 4` must not go past the end of the bytes.
int32_t ReadInt(const dynamic_array<uint8_t>& bytes, size_t at)
{
    int32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

TEST(ScriptingTransfer, ScriptAssetKeepsItsNamesOrderAndAlignment)
{
    StartScripting();
    ScriptAsset* asset = MakeAsset();
    asset->SetName("Rec");
    asset->Init("", "Recorder", "ScriptingTests", "ScriptingTests.dll", false);
    asset->SetExecutionOrder(-100);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    SerializeObjectToBytes(*asset, bytes, 0);
    // "m_Name" (3 bytes + 1 of padding), the order, 16 hash bytes, then the class name.
    EXPECT_EQ(ReadInt(bytes, 0), 3);
    // The name's length takes bytes 0 to 3, "Rec" and its padding 4 to 7, the order 8 to 11 and
    // the hash 12 to 27. That puts the class name's length at 28 and its text at 32.
    EXPECT_EQ(ReadInt(bytes, 8), -100);
    EXPECT_EQ(ReadInt(bytes, 28), 8);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + 32, 8), "Recorder");

    ScriptAsset* copy = MakeAsset();
    DeserializeObjectFromBytes(*copy, bytes, 0);
    copy->AwakeOnLoadingThread(); // where loading builds the cache
    EXPECT_EQ(copy->GetScriptFullClassName(), core::string("ScriptingTests.Recorder"));
    EXPECT_EQ(copy->GetAssemblyName(), core::string("ScriptingTests.dll"));
    EXPECT_EQ(copy->GetExecutionOrder(), -100);
    EXPECT_EQ(copy->GetClass(), TestClass("Recorder"));
    Object::DestroySingle(copy);
    Object::DestroySingle(asset);
}

TEST(ScriptingTransfer, ScriptComponentReadsItsScriptReferenceAndMakesTheInstance)
{
    StartScripting();
    GameObject& go = CreateGameObjectWithHideFlags("saved", true, 0, "Transform", nullptr);
    ScriptBehaviour* original = Scripting::AddScriptComponent(go, TestClass("Greeter"));
    ASSERT_NE(original, nullptr);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    SerializeObjectToBytes(*original, bytes, kSkipOwnerLinks);
    // m_Enabled (1 byte + 3 of padding), then the reference: instance ID and a zero path ID.
    EXPECT_EQ(bytes[0], 1);
    // The owner links were skipped, so the reference starts right after the padded flag. Its path
    // ID is 64 bits wide and is checked as two halves, at 8 and 12.
    EXPECT_EQ(ReadInt(bytes, 4), original->GetScriptInstanceID());
    EXPECT_EQ(ReadInt(bytes, 8), 0);
    EXPECT_EQ(ReadInt(bytes, 12), 0);

    ScriptBehaviour* loaded = MakeBehaviour();
    DeserializeObjectFromBytes(*loaded, bytes, kSkipOwnerLinks);
    EXPECT_EQ(loaded->GetScriptInstanceID(), original->GetScriptInstanceID());
    EXPECT_EQ(loaded->GetScriptClass(), TestClass("Greeter"));
    EXPECT_FALSE(Scripting::IsNullOrDestroyed(loaded->GetInstance()));

    TypeTree tree;
    BuildObjectTypeTree(*loaded, tree, kSkipOwnerLinks);
    // The root has level 0, so level 1 gives the object's direct members in stored order, without
    // the parts of the reference or the string.
    std::vector<std::string> names;
    for (const TypeTreeField& f : tree.Nodes())
        if (f.level == 1)
            names.push_back(tree.GetString(f.nameStrOffset));
    EXPECT_EQ(names, (std::vector<std::string>{"m_Enabled", "m_Script", "m_Name"}));
    // This component was never added to a game object, so it is destroyed by itself. The first one
    // goes with `go`.
    Object::DestroySingle(loaded);
    DestroyObjectChecked(&go);
}
// Stored bytes of any shape, cut short or mutated from good data: reading them
// never crashes and leaves an object that can be destroyed.
TEST(ScriptingTransfer, DamagedStoredDataIsReadWithoutHarm)
{
    StartScripting();
    ScriptAsset* asset = MakeAsset();
    asset->Init("", "Recorder", "ScriptingTests", "ScriptingTests.dll", false);
    dynamic_array<uint8_t> good(kMemTempAlloc);
    SerializeObjectToBytes(*asset, good, 0);
    Object::DestroySingle(asset);

    int runs = 300;
    // The variable replaces the 300 runs; zero or text that is no number gives one run.
    if (const char* text = std::getenv("VR_SCRIPTING_FUZZ_RUNS"))
        runs = std::max(1, std::atoi(text));
    // A fixed seed makes each run of the test see the same inputs, so a failure can be repeated.
    std::mt19937 random(20261216);
    for (int run = 0; run < runs; ++run)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        // Lengths run from 0 to 15 bytes past the good data, which covers empty, cut and overlong
        // input. About one byte in four is random, and so is everything past the good end.
        const size_t length = random() % (good.size() + 16);
        for (size_t i = 0; i < length; ++i)
            bytes.push_back(i < good.size() && random() % 4 != 0 ? good[i] : uint8_t(random()));
        // Odd runs read the asset's bytes as a component, so even unchanged bytes do not fit the
        // layout.
        const bool behaviour = run % 2 == 1;
        Object* object = behaviour ? static_cast<Object*>(MakeBehaviour()) : static_cast<Object*>(MakeAsset());
        DeserializeObjectFromBytes(*object, bytes, kSkipOwnerLinks);
        if (!behaviour)
            object->AwakeOnLoadingThread();
        Object::DestroySingle(object);
    }
}
} // namespace
