/*
 * Checks how the fields of script objects are chosen, stored and restored through binary streams,
 * serialized files, type trees, JSON, ID remapping and cloning. The round-trip tests fill an
 * object, write it, read the result into a new one and compare the two. The command lists built
 * from a script class decide which fields take part, and several tests examine those lists
 * directly. The fixture keeps the game objects that filled references point at alive until the
 * test ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/GameCode/Cloning/CloneObject.h"
#include "Runtime/Scripting/ScriptInstanceTransferHooks.h"
#include "Runtime/Scripting/ScriptingMessages.h"
#include "Runtime/Scripting/Serialization/JsonSerialization.h"
#include "Runtime/Scripting/Serialization/ScriptInstanceTransfer.h"
#include "Runtime/Serialize/SerializedFileWriter.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "tests/Runtime/Scripting/ScriptingHarness.h"
#include "tests/Runtime/Scripting/Serialization/SerializationScripts.h"
#include "tests/support/ConsoleCapture.h"

using namespace ManagedSerialization;
using SerializationScripts::Everything;
using SerializationScripts::Example;
using SerializationScripts::Hooked;
using SerializationScripts::Inner;
using SerializationScripts::Masks;
using SerializationScripts::OldHolder;
using SerializationScripts::RenamedHolder;
using SerializationScripts::StartSerializationScripting;
namespace SR = ScriptRuntime;

namespace
{
ScriptingClassPtr Class(const char* name) { return Scripting::FindClass("SerializationTests.dll", "SerTests", name); }

// The cast is not checked, so T must mirror the field layout of the script class called `name`. A
// field added on one side only would shift all those behind it.
template<class T>
T* New(const char* name)
{
    return reinterpret_cast<T*>(SR::NewObject(Class(name)));
}

// Makes a script array of exactly as many elements as the list has, so an empty list gives an
// array of length zero and not null.
SR::Array* Ints(std::initializer_list<int32_t> values)
{
    SR::Array* a = SR::NewArray(SR::FindCorlibClass("System", "Int32"), intptr_t(values.size()));
    int i = 0;
    for (int32_t v : values)
        SR::ArrayAt<int32_t>(a, i++) = v;
    return a;
}

// Turns a command list into readable names. A command without a name is a hook marker, shown as
// "<before>" or "<after>" so that tests can check where hooks sit between fields.
std::vector<std::string> Names(const TransferCommandList& list)
{
    std::vector<std::string> names;
    for (const TransferCommand& c : list.commands)
        names.push_back(c.name ? c.name : (c.beforeSerialize ? "<before>" : "<after>"));
    return names;
}

class ScriptFieldSerialization : public ::testing::Test
{
protected:
    void SetUp() override { StartSerializationScripting(); }
    // Runs even when an ASSERT ends the test early, so game objects do not leak into the next
    // test. Their script components go with them.
    void TearDown() override
    {
        for (GameObject* go : m_Objects)
            DestroyObjectChecked(go);
    }

    // The new object has a Transform as its first component, so script components added later
    // start at index 1. The object is noted for TearDown, and tests must not destroy it
    // themselves.
    GameObject& NewGameObject(const char* name)
    {
        GameObject& go = CreateGameObjectWithHideFlags(name, true, 0, "Transform", nullptr);
        m_Objects.push_back(&go);
        return go;
    }

    // A filled object with every field kind; references point at `go` and `component`.
    template<class Component>
    Everything* Filled(GameObject& go, Component& component)
    {
        // The numbers are chosen to need the full width and the right sign of their fields: 200
        // does not fit a signed byte, 60000 not a signed short, 3000000000 not a signed int. A
        // value stored too narrow or with the wrong sign comes back different.
        auto* e = New<Everything>("Everything");
        e->flag = true;
        e->byteValue = 200;
        e->sbyteValue = -5;
        e->shortValue = -1234;
        e->ushortValue = 60000;
        e->charValue = u'\u00e9';
        e->intValue = -70000;
        e->uintValue = 3000000000u;
        // Needs more than 32 bits and is negative, so it catches both a lost upper half and a lost
        // sign.
        e->longValue = -(int64_t(1) << 40);
        // This is 18446744073709551608. A double cannot hold it exactly, so a JSON path that went
        // through double would return another number.
        e->ulongValue = ~uint64_t(0) - 7;
        // A tenth has no exact binary form, so the text written for it needs enough digits to lead
        // back to the same float.
        e->floatValue = 0.1f;
        e->doubleValue = 1e300;
        // The umlauts test the way through UTF-8; the quotes and the line break test the escaping
        // in JSON.
        e->text = SR::NewString("Grüße, \"quoted\"\n");
        e->position = {1.5f, -2.25f, 3e-7f};
        e->tint = {0.25f, 0.5f, 0.75f, 1};
        e->tint32 = {0x10, 0x20, 0x30, 0x40};
        e->box = {{1, 2, 3}, {4, 5, 6}};
        for (int i = 0; i < 16; ++i)
            e->matrix.m[i] = float(i) * 0.5f;
        e->pair = {42, {7, 8, 9}};
        e->inner = New<Inner>("Inner");
        e->inner->x = 99;
        e->numbers = Ints({3, 1, 4, 1, 5});
        // Only the middle flag is set, so a shift by one element would show at the next one, which
        // must stay false.
        e->flags = SR::NewArray(SR::FindCorlibClass("System", "Boolean"), 3);
        SR::ArrayAt<bool>(e->flags, 1) = true;
        e->names = SR::NewArray(SR::FindCorlibClass("System", "String"), 2);
        SR::ArraySetRef(e->names, 0, SR::NewString("first"));
        SR::ArraySetRef(e->names, 1, SR::NewString("zweite ü"));
        e->inners = SR::NewArray(Class("Inner"), 2);
        for (int i = 0; i < 2; ++i)
        {
            auto* in = New<Inner>("Inner");
            in->x = 10 + i;
            SR::ArraySetRef(e->inners, i, in);
        }
        e->points = SR::NewArray(Scripting::FindClass("VororEngine.dll", "VororEngine", "Vector3"), 2);
        SR::ArrayAt<SerializationScripts::Vector3>(e->points, 1) = {-1, -2, -3};
        e->hooked = New<Hooked>("Hooked");
        e->hooked->value = 5;
        // The three elements stay null. Writing has to cope with them, and the readers are
        // expected to make three objects, each with its hook run.
        e->hookedArray = SR::NewArray(Class("Hooked"), 3);
        // Both references lead to script objects of live engine objects: the game object's own
        // wrapper and the instance held by the component. They can be found again only while `go`
        // exists.
        e->target = reinterpret_cast<VororEngine::Object*>(Scripting::GetOrCreateScriptObject(&go).Get());
        e->behaviour = reinterpret_cast<VororEngine::ScriptBehaviour*>(component.GetInstance().Get());
        // Three fields that differ in whether they are stored: the first must come back as 17,
        // while the 18 and 19 must not travel, so a reader's object keeps its zeros there.
        e->privateKept = 17;
        e->privateDropped = 18;
        e->skipped = 19;
        return e;
    }

    // Everything but the list fields and hook counters, which the tests check themselves.
    void ExpectSame(const Everything& a, const Everything& b)
    {
        // Plain fields are compared between `a` and `b`, but the arrays below partly against the
        // literals of Filled, so `a` has to come from Filled.
        EXPECT_EQ(a.flag, b.flag);
        EXPECT_EQ(a.byteValue, b.byteValue);
        EXPECT_EQ(a.sbyteValue, b.sbyteValue);
        EXPECT_EQ(a.shortValue, b.shortValue);
        EXPECT_EQ(a.ushortValue, b.ushortValue);
        EXPECT_EQ(a.charValue, b.charValue);
        EXPECT_EQ(a.intValue, b.intValue);
        EXPECT_EQ(a.uintValue, b.uintValue);
        EXPECT_EQ(a.longValue, b.longValue);
        EXPECT_EQ(a.ulongValue, b.ulongValue);
        EXPECT_EQ(a.floatValue, b.floatValue);
        EXPECT_EQ(a.doubleValue, b.doubleValue);
        EXPECT_EQ(SR::StringToUtf8(a.text), SR::StringToUtf8(b.text));
        // The structures are compared byte by byte, so each float must match in all its bits;
        // close is not enough.
        EXPECT_EQ(0, std::memcmp(&a.position, &b.position, sizeof(a.position)));
        EXPECT_EQ(0, std::memcmp(&a.tint, &b.tint, sizeof(a.tint)));
        EXPECT_EQ(0, std::memcmp(&a.tint32, &b.tint32, sizeof(a.tint32)));
        EXPECT_EQ(0, std::memcmp(&a.box, &b.box, sizeof(a.box)));
        EXPECT_EQ(0, std::memcmp(&a.matrix, &b.matrix, sizeof(a.matrix)));
        EXPECT_EQ(a.pair.first, b.pair.first);
        EXPECT_EQ(0, std::memcmp(&a.pair.position, &b.pair.position, sizeof(a.pair.position)));
        // The nested object must be there before its field is read. A failed ASSERT ends this
        // helper only, and the calling test carries on behind it.
        ASSERT_NE(b.inner, nullptr);
        EXPECT_EQ(a.inner->x, b.inner->x);
        ASSERT_EQ(SR::GetArrayLength(b.numbers), SR::GetArrayLength(a.numbers));
        for (int i = 0; i < SR::GetArrayLength(a.numbers); ++i)
            EXPECT_EQ(SR::ArrayAt<int32_t>(a.numbers, i), SR::ArrayAt<int32_t>(b.numbers, i));
        ASSERT_EQ(SR::GetArrayLength(b.flags), 3);
        EXPECT_TRUE(SR::ArrayAt<bool>(b.flags, 1));
        EXPECT_FALSE(SR::ArrayAt<bool>(b.flags, 2));
        ASSERT_EQ(SR::GetArrayLength(b.names), 2);
        EXPECT_EQ(SR::StringToUtf8(static_cast<SR::String*>(SR::ArrayGetRef(b.names, 1))), "zweite ü");
        ASSERT_EQ(SR::GetArrayLength(b.inners), 2);
        EXPECT_EQ(reinterpret_cast<Inner*>(SR::ArrayGetRef(b.inners, 1))->x, 11);
        ASSERT_EQ(SR::GetArrayLength(b.points), 2);
        EXPECT_EQ(SR::ArrayAt<SerializationScripts::Vector3>(b.points, 1).z, -3);
        ASSERT_NE(b.hooked, nullptr);
        EXPECT_EQ(b.hooked->value, 5);
        // The pointers themselves are compared: looking a reference up again has to give the one
        // script object that already stands for the engine object, not a second wrapper.
        EXPECT_EQ(b.target, a.target);
        EXPECT_EQ(b.behaviour, a.behaviour);
        EXPECT_EQ(b.privateKept, 17);
        // Zero is what a new object holds. An 18 or 19 here would mean that a field left out of
        // the commands was stored after all.
        EXPECT_EQ(b.privateDropped, 0);
        EXPECT_EQ(b.skipped, 0);
    }

    std::vector<GameObject*> m_Objects;
};

// This program's engine assembly is a stand-in with only what the serializer
// reads. It lacks the attribute helpers the engine calls when it sets up a
// script class or adds a component, and the script manager names each as it
// opens the assemblies.
TEST_F(ScriptFieldSerialization, AnEngineAssemblyWithoutTheAttributeHelpersIsReportedAtItsLoad)
{
    // The messages come out while the script manager opens its assemblies, before this test's body
    // runs. A capture started here would miss them, so the log kept from that start is searched.
    for (const char* method : {"GetDefaultExecutionOrderFor", "GetParentTypeDisallowingMultipleInclusion", "GetRequiredComponents"})
        EXPECT_NE(SerializationScripts::ScriptManagerStartLog().find(std::string("Unable to find method ") + method +
                                                                     " in [VororEngine.dll]VororEngine.AttributeHelperEngine\n"),
                  std::string::npos)
            << method << "\n" << SerializationScripts::ScriptManagerStartLog();
}

TEST_F(ScriptFieldSerialization, ExampleClassGivesTheFlatCommandList)
{
    TransferCommandList list;
    BuildTransferCommands(Class("Example"), kBinaryStreamReader, list);
    // The fields of a nested object follow its own command in the same flat list. "b" has a nested
    // count of 1, which covers "x"; "c" is then the next field of the outer class.
    ASSERT_EQ(Names(list), (std::vector<std::string>{"a", "b", "x", "c"}));
    EXPECT_EQ(list.commands[0].type, kCommandValue);
    EXPECT_EQ(list.commands[0].value, kValueInt32);
    EXPECT_EQ(list.commands[1].type, kCommandNested);
    EXPECT_EQ(list.commands[1].nestedCount, 1);
    EXPECT_EQ(list.commands[2].value, kValueInt32);
    EXPECT_EQ(list.commands[3].type, kCommandArray);
    EXPECT_EQ(list.commands[3].value, kValueInt32);
}

TEST_F(ScriptFieldSerialization, FieldSelection)
{
    struct Case
    {
        const char* className;
        std::vector<std::string> names;
    } cases[] = {
        // Init-only, not-serialized, private without the attribute, its own type, dictionaries and delegates are left out.
        {"Filters", {"visible", "marked"}},
        // The base class's attribute reaches its own private fields only.
        {"PrivateDerived", {"secret"}},
        // The hooks wrap the fields; the counters are not serialised.
        {"Hooked", {"<before>", "value", "<after>"}},
    };
    for (const Case& c : cases)
    {
        TransferCommandList list;
        // The hook markers are part of the list and stand in order with the fields, so a change
        // that moves a hook fails here as well.
        BuildTransferCommands(Class(c.className), kBinaryStreamWriter, list);
        EXPECT_EQ(Names(list), c.names) << c.className;
    }
    // The references-only list keeps the engine references, and nested groups that still have hooks to run.
    TransferCommandList references;
    // "inner" and "inners" hold neither references nor hooks, so they drop out with everything
    // below them. A remap pass that uses this list does not visit them.
    BuildTransferCommands(Class("Everything"), kReferencesOnlyKey, references);
    EXPECT_EQ(Names(references), (std::vector<std::string>{"hooked", "<before>", "<after>", "hookedArray", "<before>", "<after>", "target", "behaviour"}));
}

TEST_F(ScriptFieldSerialization, DepthWarningIsLoggedOnceAtDepthEight)
{
    // The classes Left and Right each hold a field of the other, so following the fields would
    // never end without the limit.
    ConsoleCapture console;
    ScriptAssetCache cache;
    // The class has to be set before the first request, as the lists are built from it.
    cache.klass = Class("Left");
    const std::vector<TransferCommand>* commands = GetTransferCommands(&cache, kBinaryStreamReader);
    ASSERT_NE(commands, nullptr);
    EXPECT_EQ(console.Count("Serialization depth limit 7 exceeded at 'SerTests::Left.right'"), 1u) << console.Get();
    // The trace names the deepest field first and ends at depth 0, the field of the class the
    // lists were asked for.
    EXPECT_NE(console.Get().find("8: SerTests::Left.right\n7: SerTests::Right.left\n"), std::string::npos) << console.Get();
    EXPECT_NE(console.Get().find("1: SerTests::Right.left\n0: SerTests::Left.right\n"), std::string::npos) << console.Get();
    // Headers for depths 0 to 7, nothing below.
    EXPECT_EQ(commands->size(), 8u);
    // Every other list of the cache was built without a second report.
    EXPECT_NE(GetTransferCommands(&cache, kJsonDocumentWriter), nullptr);
    EXPECT_EQ(console.Count("Serialization depth limit"), 1u);
    // `commands` points to a list kept by the cache and must not be used after this.
    DestroyTransferCommandCache(&cache);
}

TEST_F(ScriptFieldSerialization, StreamLayoutOfTheExample)
{
    auto* e = New<Example>("Example");
    // Only `a` and `c` are set; `b` stays null until the first write. In the second round of the
    // loop it is there already.
    e->a = 7;
    e->c = Ints({1, 2, 3});
    for (bool swapped : {false, true})
    {
        ScriptInstanceData data{e, Class("Example"), nullptr};
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        ASSERT_TRUE(WriteValueToBytes(data, bytes, swapped ? uint32_t(kSwapEndianess) : 0u));
        // A null nested object is written as a new default one, and stored.
        ASSERT_NE(e->b, nullptr);
        // The layout is `a` at 0, `b.x` at 4, the length of `c` at 8 and its elements at 12, 16
        // and 20, 24 bytes in all. Swapping moves the low byte of each number to its end, so the 7
        // goes from 0 to 3 and the length 3 from 8 to 11.
        ASSERT_EQ(bytes.size(), 24u);
        EXPECT_EQ(bytes[swapped ? 3 : 0], 7);
        EXPECT_EQ(bytes[swapped ? 11 : 8], 3);

        auto* back = New<Example>("Example");
        // The array has the stored length but other contents, so the checks can tell reuse of the
        // array from a read that did nothing.
        back->c = Ints({9, 9, 9});
        SR::Array* kept = back->c;
        ScriptInstanceData target{back, Class("Example"), nullptr};
        ASSERT_TRUE(ReadValueFromBytes(target, bytes, swapped ? uint32_t(kSwapEndianess) : 0u));
        EXPECT_EQ(back->a, 7);
        EXPECT_EQ(back->c, kept) << "an array of the same length is reused";
        EXPECT_EQ(SR::ArrayAt<int32_t>(back->c, 2), 3);
    }
}

TEST_F(ScriptFieldSerialization, NullStringsAndArraysAndTheReuseOfNestedElements)
{
    GameObject& go = NewGameObject("holder");
    auto* component = Scripting::AddScriptComponent(go, Class("Everything"));
    ASSERT_NE(component, nullptr);
    Everything* source = Filled(go, *component);
    // The two fields are cleared after filling, so that null meets a writer that has all the other
    // fields to write as well.
    source->text = nullptr;
    source->numbers = nullptr;
    ScriptInstanceData data{source, Class("Everything"), nullptr};
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteValueToBytes(data, bytes, 0));
    // The writer never stores a missing array or string.
    EXPECT_EQ(source->numbers, nullptr);
    EXPECT_EQ(source->text, nullptr);

    auto* back = New<Everything>("Everything");
    // "inners" has the stored length of 2, while "hookedArray" has 5 against 3 stored. The first
    // must be filled in place, the second replaced. Only slot 0 of "inners" holds an object, so
    // slot 1 needs a new one.
    back->inners = SR::NewArray(Class("Inner"), 2);
    auto* kept = New<Inner>("Inner");
    SR::ArraySetRef(back->inners, 0, kept);
    back->hookedArray = SR::NewArray(Class("Hooked"), 5);
    SR::Array* replaced = back->hookedArray;
    ScriptInstanceData target{back, Class("Everything"), nullptr};
    ASSERT_TRUE(ReadValueFromBytes(target, bytes, 0));
    // A null string or array is stored with length zero, so it comes back empty and not null. A
    // round trip through the stream does not keep the difference.
    ASSERT_NE(back->text, nullptr);
    EXPECT_EQ(SR::GetStringLength(back->text), 0);
    ASSERT_NE(back->numbers, nullptr);
    EXPECT_EQ(SR::GetArrayLength(back->numbers), 0);
    // Same length: the instances stay and are overwritten; another length: a new array.
    EXPECT_EQ(SR::ArrayGetRef(back->inners, 0), kept);
    // The kept object now holds 10, the value Filled gives to its first inner element.
    EXPECT_EQ(kept->x, 10);
    EXPECT_NE(back->hookedArray, replaced);
    EXPECT_EQ(SR::GetArrayLength(back->hookedArray), 3);
}

TEST_F(ScriptFieldSerialization, AThrowingHookIsLoggedAndTheFieldsStillMove)
{
    ConsoleCapture console;
    auto* f = reinterpret_cast<SerializationScripts::Failing*>(SR::NewObject(Class("Failing")));
    const char* text = "{\"first\": 1, \"second\": 2}";
    // The call still returns true: an exception from a script hook is logged and does not make the
    // read a failure.
    EXPECT_TRUE(FromJsonOverwrite(text, std::strlen(text), f, Class("Failing"), nullptr));
    EXPECT_EQ(f->first, 1);
    EXPECT_EQ(f->second, 2);
    EXPECT_NE(console.Get().find("failing hook"), std::string::npos) << console.Get();
}

TEST_F(ScriptFieldSerialization, ConcurrentFirstUseSharesOneCache)
{
    // The race can happen only at the first request of a cache, so each round starts with a new
    // one.
    for (int round = 0; round < 20; ++round)
    {
        ScriptAssetCache cache;
        cache.klass = Class("Example");
        // Each thread writes its own slot and both are joined before the slots are read, so the
        // array needs no lock.
        const std::vector<TransferCommand>* seen[2] = {};
        std::thread a([&] { seen[0] = GetTransferCommands(&cache, kBinaryStreamWriter); });
        std::thread b([&] { seen[1] = GetTransferCommands(&cache, kBinaryStreamWriter); });
        a.join();
        b.join();
        ASSERT_NE(seen[0], nullptr);
        // Equal pointers mean that both threads got the same list. Two lists with equal contents,
        // one for each thread, would fail here.
        EXPECT_EQ(seen[0], seen[1]);
        // Comes after both joins, as no thread may still be using the lists when they are
        // destroyed.
        DestroyTransferCommandCache(&cache);
    }
}

TEST_F(ScriptFieldSerialization, EveryFieldKindRoundTripsThroughASerializedFile)
{
    GameObject& go = NewGameObject("holder");
    auto* component = Scripting::AddScriptComponent(go, Class("Everything"));
    ASSERT_NE(component, nullptr);
    Everything* source = Filled(go, *component);
    for (bool bigEndian : {false, true})
    {
        SerializedFileWriter::Options options;
        options.bigEndian = bigEndian;
        // Without type trees in the file the object is read by one of the two plain stream
        // readers, chosen by byte order. That is why the target below leaves its type-tree methods
        // empty.
        options.writeTypeTrees = false;
        SerializedFileWriter writer(options);
        // Turns instance IDs into IDs local to the file: the game object becomes 1 and the
        // component 2, while the script object is stored as 3. The reader uses the same mapping to
        // find its way back to the live objects.
        InstanceIDFileMapping mapping(&writer);
        mapping.AddLocalObject(go.GetInstanceID(), 1);
        mapping.AddLocalObject(component->GetInstanceID(), 2);
        // The writer uses the component's cached commands while the target below passes no cache.
        // Both ways have to arrive at the same layout.
        ScriptInstanceData data{source, Class("Everything"), const_cast<ScriptAssetCache*>(component->GetCache())};
        dynamic_array<uint8_t> objectBytes(kMemTempAlloc);
        // The flags come from the file writer, so the object's bytes have the byte order that the
        // file will declare.
        ASSERT_TRUE(WriteValueToBytes(data, objectBytes, writer.GetObjectTransferFlags(), &mapping));
        // The hook runs once for each write. The counter is set back because the same source is
        // written again in the second round.
        EXPECT_EQ(source->hooked->before, 1);
        source->hooked->before = 0;
        const int type = writer.AddType(114, nullptr, -1);
        ASSERT_TRUE(writer.AddObject(3, type, objectBytes));
        dynamic_array<uint8_t> file(kMemTempAlloc);
        ASSERT_TRUE(writer.WriteToBytes(file));

        auto* back = New<Everything>("Everything");
        // Lets the file hand its stream reader on to the script instance. Both overloads do the
        // same; the reader's type carries the byte order.
        struct Target : SerializedObjectTarget
        {
            ScriptInstanceData data;
            void GenerateTypeTree(TypeTree&, uint32_t) override {}
            void TransferCheckedRead(TypeTreeReader&) override {}
            void TransferRead(BinaryStreamReader& t) override { data.Transfer(t); }
            void TransferReadSwapped(SwappedBinaryStreamReader& t) override { data.Transfer(t); }
            void SetIsPersistent(bool) override {}
            void SetHideFlags(uint32_t) override {}
            MemLabel GetMemoryLabel() const override { return kMemTempAlloc; }
            bool IsScriptBehaviour() const override { return true; }
            const char* GetClassName() const override { return "ScriptBehaviour"; }
        } target;
        target.data = ScriptInstanceData{back, Class("Everything"), nullptr};
        SerializedFile* stored = new SerializedFile();
        ASSERT_EQ(stored->InitializeRead(new MemoryCacheReader(file), 0), SerializedFile::kReady);
        // Must be set before ReadObject, since references are resolved while the fields are read.
        stored->SetReferenceMapper(&mapping);
        stored->ReadObject(3, target, false, nullptr, nullptr);
        stored->Release();
        ExpectSame(*source, *back);
        EXPECT_EQ(back->hooked->after, 1);
        // All three elements were null when written. They were stored as default objects, so the
        // reader makes three, and each must have had its hook run exactly once.
        ASSERT_EQ(SR::GetArrayLength(back->hookedArray), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(reinterpret_cast<Hooked*>(SR::ArrayGetRef(back->hookedArray, i))->after, 1);
        // A List that was null is created with exactly its read size.
        ASSERT_NE(back->list, nullptr);
        EXPECT_EQ(back->list->size, 0);
        EXPECT_EQ(SR::GetArrayLength(back->list->items), 0);
    }
}

TEST_F(ScriptFieldSerialization, ReferencesOfTheWrongClassReadAsNull)
{
    GameObject& go = NewGameObject("holder");
    auto* source = New<Everything>("Everything");
    // A game object in a ScriptBehaviour field: stored as its ID, refused when read.
    source->behaviour = reinterpret_cast<VororEngine::ScriptBehaviour*>(Scripting::GetOrCreateScriptObject(&go).Get());
    ScriptInstanceData data{source, Class("Everything"), nullptr};
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteValueToBytes(data, bytes, 0));
    // No mapper is used, so the data holds the plain instance ID, and `go` is still alive. The
    // null can therefore only come from the check against the field's class, not from a lost
    // object.
    auto* back = New<Everything>("Everything");
    ScriptInstanceData target{back, Class("Everything"), nullptr};
    ASSERT_TRUE(ReadValueFromBytes(target, bytes, 0));
    EXPECT_EQ(back->behaviour, nullptr);
}

TEST_F(ScriptFieldSerialization, EveryFieldKindRoundTripsThroughJson)
{
    GameObject& go = NewGameObject("holder");
    auto* component = Scripting::AddScriptComponent(go, Class("Everything"));
    ASSERT_NE(component, nullptr);
    Everything* source = Filled(go, *component);
    // The class of the list is taken from the declared type of the field, which makes sure that
    // the object fits the field it is put into.
    source->list = reinterpret_cast<SR::ListObject*>(SR::NewObject(Scripting::FindClass("SerializationTests.dll", "SerTests", "Everything") ? SR::ClassFromType(SR::GetFieldType(SR::GetFieldByName(Class("Everything"), "list"))) : nullptr));
    // A list is as long as its size field says, so the items array and the size have to be set
    // together.
    source->list->items = Ints({8, 6});
    source->list->size = 2;
    for (bool pretty : {false, true})
    {
        std::string json;
        ASSERT_TRUE(ToJson(source, Class("Everything"), nullptr, pretty, json));
        // The indented form puts each member on its own line with four spaces and a space after
        // the colon. The compact form never has this text, so finding it must agree with `pretty`.
        EXPECT_EQ(json.find("\n    \"flag\": true,\n") != std::string::npos, pretty) << json;
        EXPECT_NE(json.find("\"floatValue\":") , std::string::npos);
        auto* back = New<Everything>("Everything");
        ASSERT_TRUE(FromJsonOverwrite(json.data(), json.size(), back, Class("Everything"), nullptr)) << json;
        ExpectSame(*source, *back);
        ASSERT_NE(back->list, nullptr);
        // Lists are left out of ExpectSame, so the length and the last element are checked here.
        ASSERT_EQ(back->list->size, 2);
        EXPECT_EQ(SR::ArrayAt<int32_t>(back->list->items, 1), 6);
        EXPECT_EQ(back->hooked->after, 1);
    }
}

// The stored type tree and bytes of a script instance, read back through the
// type-tree reader into an instance of another (or the same) class.
void WriteWithTypeTree(ScriptingObjectPtr object, ScriptingClassPtr klass, TypeTree& tree, dynamic_array<uint8_t>& bytes,
                       PersistentReferenceMapper* mapper = nullptr)
{
    // Tree and bytes are made from the same object and class, so the one describes the other. With
    // a mapper the references are stored as file references, and the same mapper has to be given
    // to ReadWithTypeTree; without one they are stored as instance IDs.
    ScriptInstanceData data{object, klass, nullptr};
    GenerateTypeTreeOf(data, tree, 0);
    ASSERT_TRUE(WriteValueToBytes(data, bytes, mapper ? uint32_t(kSerializeFileReferences) : 0u, mapper));
}

// False when the reads ran past the bytes (what was missing read as zeros).
bool ReadWithTypeTree(ScriptingObjectPtr object, ScriptingClassPtr klass, const TypeTree& tree, const dynamic_array<uint8_t>& bytes,
                      PersistentReferenceMapper* mapper = nullptr)
{
    MemoryCacheReader cache(bytes);
    // The flag has to match the one used for writing, because it decides how a stored reference is
    // understood.
    TypeTreeReader reader(tree.Root(), &cache, 0, bytes.size(), mapper ? uint32_t(kSerializeFileReferences) : 0u, kMemTempAlloc);
    reader.SetReferenceMapper(mapper);
    ScriptInstanceData data{object, klass, nullptr};
    TransferRoot(data, reader);
    return reader.GetEndPosition() <= bytes.size();
}

// An enum field is stored as its integer; one over a 64-bit integer cannot be
// stored and is told once, however many lists and stores meet it.
TEST_F(ScriptFieldSerialization, EnumFieldsKeepTheirValuesUpTo32BitsAndWiderOnesAreToldOnce)
{
    // Has to start before anything touches the Enums class: each message comes only once, so a
    // later capture would miss it.
    ConsoleCapture console;
    auto* source = New<SerializationScripts::Enums>("Enums");
    // Each value lies at the far side of its type: negative where the type is signed, above the
    // signed range where it is not, such as 250 for 8 bits and 4000000000 for 32.
    source->tiny = SerializationScripts::Tiny(-7);
    source->utiny = SerializationScripts::UTiny(250);
    source->small = SerializationScripts::Small(-30000);
    source->usmall = SerializationScripts::USmall(65000);
    source->plain = SerializationScripts::Plain(-2000000000);
    source->uplain = SerializationScripts::UPlain(4000000000u);
    source->wide = SerializationScripts::Wide(int64_t(1) << 40);
    source->uwide = SerializationScripts::UWide(~uint64_t(0));
    // This field shows that leaving out the wide ones does not shift what comes after them: it has
    // to stay 42 in JSON and in the bytes.
    source->after = 42;

    std::string json;
    ASSERT_TRUE(ToJson(source, Class("Enums"), nullptr, false, json));
    auto* fromJson = New<SerializationScripts::Enums>("Enums");
    ASSERT_TRUE(FromJsonOverwrite(json.data(), json.size(), fromJson, Class("Enums"), nullptr)) << json;
    TypeTree tree;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteWithTypeTree(source, Class("Enums"), tree, bytes);
    auto* fromStore = New<SerializationScripts::Enums>("Enums");
    ASSERT_TRUE(ReadWithTypeTree(fromStore, Class("Enums"), tree, bytes));
    // A new cache builds its lists from the start, which meets the unsupported fields again and
    // must not repeat their messages.
    ScriptAssetCache cache;
    cache.klass = Class("Enums");
    ASSERT_NE(GetTransferCommands(&cache, kBinaryStreamReader), nullptr);
    ASSERT_NE(GetTransferCommands(&cache, kBinaryStreamWriter), nullptr);

    struct Row
    {
        const char* field;
        const char* type;
        int64_t stored; // as JSON writes it
        bool kept;
    };
    // The last three rows have a 64-bit type underneath. "wides" is reported under the type of its
    // elements, so "Wide" appears in two messages that differ in the field name.
    const Row rows[] = {
        {"tiny", "Tiny", -7, true},
        {"utiny", "UTiny", 250, true},
        {"small", "Small", -30000, true},
        {"usmall", "USmall", 65000, true},
        {"plain", "Plain", -2000000000, true},
        {"uplain", "UPlain", 4000000000, true},
        {"wide", "Wide", 0, false},
        {"uwide", "UWide", 0, false},
        {"wides", "Wide", 0, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.field);
        const std::string key = std::string("\"") + row.field + "\":";
        const std::string message =
            std::string("Unsupported enum type '") + row.type + "' used for field '" + row.field + "' in class 'Enums'";
        if (row.kept)
        {
            EXPECT_NE(json.find(key + std::to_string(row.stored)), std::string::npos) << json;
            EXPECT_EQ(console.Count(message), 0u);
        }
        else
        {
            EXPECT_EQ(json.find(key), std::string::npos) << json;
            EXPECT_EQ(console.Count(message), 1u) << console.Get();
        }
    }
    for (const SerializationScripts::Enums* back : {fromJson, fromStore})
    {
        EXPECT_EQ(int(back->tiny), -7);
        EXPECT_EQ(int(back->utiny), 250);
        EXPECT_EQ(int(back->small), -30000);
        EXPECT_EQ(int(back->usmall), 65000);
        EXPECT_EQ(int32_t(back->plain), -2000000000);
        EXPECT_EQ(uint32_t(back->uplain), 4000000000u);
        // The fields were not stored, so the new objects keep their zeros and not the values of
        // the source.
        EXPECT_EQ(int64_t(back->wide), 0);
        EXPECT_EQ(uint64_t(back->uwide), 0u);
        EXPECT_EQ(back->after, 42);
    }
    // One message each for "wide", "uwide" and "wides", although the JSON write and read, the type
    // tree, the byte streams and the separate cache all dealt with the class.
    EXPECT_EQ(console.Count("Unsupported enum type"), 3u) << console.Get();
    DestroyTransferCommandCache(&cache);
}

// The generated tree describes exactly the writer's bytes: every field kind
// comes back through the type-tree reader, references through the file's table.
TEST_F(ScriptFieldSerialization, EveryFieldKindRoundTripsThroughTheTypeTreeReader)
{
    GameObject& go = NewGameObject("holder");
    auto* component = Scripting::AddScriptComponent(go, Class("Everything"));
    ASSERT_NE(component, nullptr);
    Everything* source = Filled(go, *component);
    // Made without a file writer, since it only has to translate between live objects and local
    // IDs. Writing and reading share it, or the IDs 1 and 2 would mean nothing to the reader.
    InstanceIDFileMapping mapping;
    mapping.AddLocalObject(go.GetInstanceID(), 1);
    mapping.AddLocalObject(component->GetInstanceID(), 2);
    TypeTree tree(kMemTypeTree);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteWithTypeTree(source, Class("Everything"), tree, bytes, &mapping);
    auto* back = New<Everything>("Everything");
    // True means that the reader ended within the bytes. A tree that described more than was
    // written would make it run past the end.
    EXPECT_TRUE(ReadWithTypeTree(back, Class("Everything"), tree, bytes, &mapping));
    ExpectSame(*source, *back);
    EXPECT_EQ(back->hooked->after, 1);
}

// The remap pass visits the references of a script instance; only a pass that
// writes its answers back changes them.
TEST_F(ScriptFieldSerialization, RemapRewritesReferencesOnlyWhenAskedTo)
{
    GameObject& go = NewGameObject("holder");
    GameObject& other = NewGameObject("other");
    auto* component = Scripting::AddScriptComponent(go, Class("Everything"));
    ASSERT_NE(component, nullptr);
    Everything* source = Filled(go, *component);
    // Notes each ID it is asked about and exchanges just one of them, `from`. All others are
    // answered unchanged, so the second reference must come through as it was.
    struct Map : GenerateIDFunctor
    {
        int32_t from = 0, to = 0;
        std::vector<int32_t> seen;
        int32_t MapInstanceID(int32_t id, uint32_t) override
        {
            seen.push_back(id);
            return id == from ? to : id;
        }
    } map;
    map.from = go.GetInstanceID();
    map.to = other.GetInstanceID();
    // The round without write-back has to come first. Afterwards the target refers to `other`, and
    // a pass that still expects to meet `go` would fail.
    for (bool readBack : {false, true})
    {
        map.seen.clear();
        ReferenceRemapTransfer remap(0, readBack);
        remap.SetGenerateIDFunctor(&map);
        TransferScriptInstance(remap, source, Class("Everything"), nullptr);
        // The game object is referred to by "target" and the component by "behaviour", one field
        // each, so each ID must be seen exactly once.
        EXPECT_EQ(std::count(map.seen.begin(), map.seen.end(), go.GetInstanceID()), 1);
        EXPECT_EQ(std::count(map.seen.begin(), map.seen.end(), component->GetInstanceID()), 1);
        ASSERT_NE(source->target, nullptr);
        EXPECT_EQ(Scripting::GetInstanceIDFromScriptObject(source->target), readBack ? other.GetInstanceID() : go.GetInstanceID());
    }
}

// Stored data of an older layout: renamed fields are found under their former
// names, at the top and in nested objects; a field that is gone is skipped.
TEST_F(ScriptFieldSerialization, TypeTreeReaderFindsRenamedFields)
{
    auto* old = New<OldHolder>("OldHolder");
    // A text of varying length with no field to go to. Stepping over it by the wrong amount would
    // spoil any value stored behind it.
    old->dropped = SR::NewString("no longer read");
    old->oldTotal = 31;
    old->part = reinterpret_cast<SerializationScripts::OldPart*>(SR::NewObject(Class("OldPart")));
    old->part->number = 9;
    TypeTree tree(kMemTypeTree);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteWithTypeTree(old, Class("OldHolder"), tree, bytes);
    // The renames are known once the current class's commands are built.
    std::string json;
    ASSERT_TRUE(ToJson(New<RenamedHolder>("RenamedHolder"), Class("RenamedHolder"), nullptr, false, json));
    auto* holder = New<RenamedHolder>("RenamedHolder");
    // The two classes share no names for the total and the count: 31 is stored as "oldTotal" and 9
    // as "number" inside the part. Only the former names noted on the current class link them.
    EXPECT_TRUE(ReadWithTypeTree(holder, Class("RenamedHolder"), tree, bytes));
    EXPECT_EQ(holder->total, 31);
    ASSERT_NE(holder->part, nullptr);
    EXPECT_EQ(holder->part->count, 9);
}

// A nested object's field is found under its former name; the script
// object's own fields are read under their current names only.
TEST_F(ScriptFieldSerialization, JsonReadsRenamedFieldsOfNestedObjects)
{
    // In the first row the former name "number" supplies the count. In the second both names are
    // there and the current one wins, giving 8. In the third "oldTotal" belongs to the script
    // object itself, so it is ignored and the total stays 0.
    struct Case
    {
        const char* text;
        int32_t total, count;
    } cases[] = {
        {R"({"total":1,"part":{"number":7}})", 1, 7},
        {R"({"total":1,"part":{"count":8,"number":7}})", 1, 8},
        {R"({"oldTotal":5,"part":{"count":2}})", 0, 2},
    };
    for (const Case& c : cases)
    {
        auto* holder = New<RenamedHolder>("RenamedHolder");
        ASSERT_TRUE(FromJsonOverwrite(c.text, std::strlen(c.text), holder, Class("RenamedHolder"), nullptr)) << c.text;
        EXPECT_EQ(holder->total, c.total) << c.text;
        ASSERT_NE(holder->part, nullptr) << c.text;
        EXPECT_EQ(holder->part->count, c.count) << c.text;
    }
}

// Rects and layer masks carry their layout version; a mask without one (or
// with version 1) and bit 5 set reads with bits 16 to 31 set.
TEST_F(ScriptFieldSerialization, JsonVersionsOfRectsAndLayerMasks)
{
    auto* masks = New<Masks>("Masks");
    // The number 32 is bit 5 alone, the bit that decides whether an unversioned mask is widened
    // when read.
    masks->mask.bits = 32;
    masks->area = {1, 2, 3, 4};
    std::string json;
    ASSERT_TRUE(ToJson(masks, Class("Masks"), nullptr, false, json));
    // The whole text is compared, so the member order and the version written as a string are
    // fixed here. The array of masks was null and is written as an empty array.
    EXPECT_EQ(json, R"({"mask":{"serializedVersion":"2","m_Bits":32},"area":{"serializedVersion":"2","x":1.0,"y":2.0,"width":3.0,"height":4.0},)"
                    R"("masks":[]})");
    // Setting bits 16 to 31 adds 4294901760, so 32 becomes 4294901792 and 33 becomes 4294901793. A
    // mask of 1 lacks bit 5 and stays 1. The version may be a string or a number. In an array the
    // first element's version counts for all: a versioned first element keeps both at 32, an
    // unversioned one widens both.
    struct Case
    {
        const char* text;
        uint32_t mask;
        std::vector<uint32_t> masks;
    } cases[] = {
        {R"({"mask":{"m_Bits":32}})", 4294901792u, {}},
        {R"({"mask":{"serializedVersion":"2","m_Bits":32}})", 32, {}},
        {R"({"mask":{"serializedVersion":2,"m_Bits":32}})", 32, {}},
        {R"({"mask":{"serializedVersion":1,"m_Bits":33}})", 4294901793u, {}},
        {R"({"mask":{"m_Bits":1}})", 1, {}},
        {R"({"masks":[{"serializedVersion":2,"m_Bits":32},{"m_Bits":32}]})", 0, {32, 32}},
        {R"({"masks":[{"m_Bits":32},{"serializedVersion":2,"m_Bits":32}]})", 0, {4294901792u, 4294901792u}},
    };
    for (const Case& c : cases)
    {
        auto* back = New<Masks>("Masks");
        ASSERT_TRUE(FromJsonOverwrite(c.text, std::strlen(c.text), back, Class("Masks"), nullptr)) << c.text;
        EXPECT_EQ(back->mask.bits, c.mask) << c.text;
        // An empty list marks a row that is only about the single mask.
        if (c.masks.empty())
            continue;
        ASSERT_EQ(SR::GetArrayLength(back->masks), int(c.masks.size())) << c.text;
        for (size_t i = 0; i < c.masks.size(); ++i)
            EXPECT_EQ(SR::ArrayAt<uint32_t>(back->masks, int(i)), c.masks[i]) << c.text;
    }
}

// References are written as a file and path ID pair, the instance ID and 0;
// that pair, and the "instanceID" object that older text holds, read back to
// the object; a member that is there but names nothing clears the field.
TEST_F(ScriptFieldSerialization, JsonReferencesAsFileAndPathIDs)
{
    GameObject& go = NewGameObject("target");
    auto* component = Scripting::AddScriptComponent(go, Class("Everything"));
    ASSERT_NE(component, nullptr);
    const std::string id = std::to_string(go.GetInstanceID());
    std::string json;
    ASSERT_TRUE(ToJson(Filled(go, *component), Class("Everything"), nullptr, false, json));
    EXPECT_NE(json.find("\"target\":{\"m_FileID\":" + id + ",\"m_PathID\":0}"), std::string::npos) << json;
    std::string nullJson;
    ASSERT_TRUE(ToJson(New<Everything>("Everything"), Class("Everything"), nullptr, false, nullJson));
    EXPECT_NE(nullJson.find(R"("target":{"m_FileID":0,"m_PathID":0})"), std::string::npos) << nullJson;
    // Target means the field leads to `go`, Null that it was cleared, and Untouched that it still
    // holds `other`, the reference each case starts with.
    enum Expect { Target, Null, Untouched };
    // The file ID alone is enough, and it wins over an "instanceID" next to it. A path ID alone,
    // an ID that belongs to no object, a bare number and null all clear the field. Only text
    // without the member leaves it as it was.
    const struct Case
    {
        std::string text;
        Expect expect;
    } cases[] = {
        {R"({"target":{"m_FileID":)" + id + R"(,"m_PathID":0}})", Target},
        {R"({"target":{"m_FileID":)" + id + "}}", Target},
        {R"({"target":{"instanceID":)" + id + "}}", Target},
        {R"({"target":{"m_FileID":)" + id + R"(,"instanceID":1}})", Target},
        {R"({"target":{"m_FileID":0,"m_PathID":0}})", Null},
        {R"({"target":{"m_PathID":5}})", Null},
        {R"({"target":{"m_FileID":2147483647}})", Null},
        {R"({"target":7})", Null},
        {R"({"target":null})", Null},
        {R"({"intValue":3})", Untouched},
    };
    GameObject& other = NewGameObject("other");
    for (const Case& c : cases)
    {
        auto* back = New<Everything>("Everything");
        // Starting from a second live object keeps the three outcomes apart; with an empty field,
        // cleared and untouched would look the same.
        back->target = reinterpret_cast<VororEngine::Object*>(Scripting::GetOrCreateScriptObject(&other).Get());
        ASSERT_TRUE(FromJsonOverwrite(c.text.data(), c.text.size(), back, Class("Everything"), nullptr)) << c.text;
        // Zero stands for no object, as in the text written for a null reference.
        const int got = back->target ? Scripting::GetInstanceIDFromScriptObject(back->target) : 0;
        const int want = c.expect == Target ? go.GetInstanceID() : c.expect == Untouched ? other.GetInstanceID() : 0;
        EXPECT_EQ(got, want) << c.text;
    }
}

TEST_F(ScriptFieldSerialization, JsonFormsOfNumbers)
{
    auto* e = New<Everything>("Everything");
    const double nan = std::numeric_limits<double>::quiet_NaN(), infinity = std::numeric_limits<double>::infinity();
    // Numbers are written with the fewest digits that give the same double again. Plain digits are
    // used from 0.000001 up to below 1e21, an exponent outside that range. A whole number gets
    // ".0" in plain form but not before an exponent, so 1e20 ends in ".0" and 1e21 does not.
    // Negative zero loses its sign, and the values that are no finite numbers are written as bare
    // words.
    struct Case
    {
        bool single; // a float field, widened to double for its text
        double value;
        const char* text;
    } cases[] = {
        {true, 0.1, "0.10000000149011612"},
        {true, 1, "1.0"},
        {true, -0.1, "-0.10000000149011612"},
        {true, 0.5, "0.5"},
        {true, 1e21, "1.0000000200408773e21"},
        {false, 0.1, "0.1"},
        {false, 1, "1.0"},
        {false, 100, "100.0"},
        {false, 123.456, "123.456"},
        {false, -2.5, "-2.5"},
        {false, 1e20, "100000000000000000000.0"},
        {false, 1e21, "1e21"},
        {false, 1.5e21, "1.5e21"},
        {false, 1.5e-7, "1.5e-7"},
        {false, 1e-5, "0.00001"},
        {false, 1e-6, "0.000001"},
        {false, 1e-7, "1e-7"},
        {false, 0.000123, "0.000123"},
        {false, 0.0, "0.0"},
        {false, -0.0, "0.0"},
        {false, 1.7976931348623157e308, "1.7976931348623157e308"},
        {false, 5e-324, "5e-324"},
        {false, nan, "NaN"},
        {false, infinity, "Infinity"},
        {false, -infinity, "-Infinity"},
    };
    for (const Case& c : cases)
    {
        // Both fields go back to zero, so the case before cannot leave its value in the text.
        e->floatValue = 0;
        e->doubleValue = 0;
        if (c.single)
            e->floatValue = float(c.value);
        else
            e->doubleValue = c.value;
        std::string json;
        ASSERT_TRUE(ToJson(e, Class("Everything"), nullptr, false, json));
        // The comma at the end makes the whole number count. Without it "1.0" would also be found
        // at the start of "1.0000000200408773e21".
        const std::string member = std::string(c.single ? "\"floatValue\":" : "\"doubleValue\":") + c.text + ",";
        EXPECT_NE(json.find(member), std::string::npos) << member << " in " << json;
    }
}

TEST_F(ScriptFieldSerialization, JsonWritesAMatrixRowByRow)
{
    auto* e = New<Everything>("Everything");
    // Memory holds the matrix column by column, while the text names its members row first. The
    // value 1 of row 0, column 1 lies at index 4 of the array but is written second, as "e01".
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            e->matrix.m[column * 4 + row] = float(row * 10 + column); // the element in row R, column C holds RC
    std::string json;
    ASSERT_TRUE(ToJson(e, Class("Everything"), nullptr, false, json));
    EXPECT_NE(json.find("\"matrix\":{\"e00\":0.0,\"e01\":1.0,\"e02\":2.0,\"e03\":3.0,\"e10\":10.0,\"e11\":11.0,\"e12\":12.0,"
                        "\"e13\":13.0,\"e20\":20.0,\"e21\":21.0,\"e22\":22.0,\"e23\":23.0,\"e30\":30.0,\"e31\":31.0,"
                        "\"e32\":32.0,\"e33\":33.0}"),
              std::string::npos)
        << json;
    auto* back = New<Everything>("Everything");
    ASSERT_TRUE(FromJsonOverwrite(json.data(), json.size(), back, Class("Everything"), nullptr)) << json;
    // The read has to undo the change of order, so the array must match in memory and not just
    // hold the same sixteen numbers.
    EXPECT_EQ(0, std::memcmp(&e->matrix, &back->matrix, sizeof(e->matrix)));
}

// A copy of a game object takes each script component's script, by asset or
// by class alone, before the fields are read, so its fields come along and a
// reference to another script component of the copy points at that copy.
TEST_F(ScriptFieldSerialization, CopiesOfScriptComponentsKeepTheirClassAndFields)
{
    // As the player sets them up: copies carry script fields, and script components their scripts.
    const ScriptInstanceTransferHooks* previous = GetScriptInstanceTransferHooks();
    // The hooks and the preparer are shared by the whole program, so both are set back at the end;
    // other tests would otherwise clone with them in place.
    InstallScriptInstanceTransfers();
    SetCloneCopyPreparer(&ScriptBehaviour::PrepareClonedCopy);
    for (bool byClassOnly : {true, false})
    {
        GameObject& go = NewGameObject("holder");
        // Added before the source, so the partner is component 1 and the source component 2, after
        // the Transform at 0. The copy is read by these same indices.
        ScriptBehaviour* partner = Scripting::AddScriptComponent(go, Class("Everything"));
        ScriptBehaviour* source = nullptr;
        if (byClassOnly)
        {
            // Makes a component that knows its class but has no script asset, which the script
            // instance ID of 0 confirms. The copy can then learn its class only from the component
            // itself.
            source = ScriptBehaviour::FromObject(AddComponent(go, TypeOf<ScriptBehaviour>()));
            ASSERT_NE(source, nullptr);
            source->RebuildScriptInstance(Class("Everything"), nullptr);
            ASSERT_EQ(source->GetScriptInstanceID(), 0);
        }
        else
            source = Scripting::AddScriptComponent(go, Class("Everything"));
        ASSERT_NE(source, nullptr);
        auto* fields = reinterpret_cast<Everything*>(source->GetInstance().Get());
        fields->intValue = 41;
        fields->behaviour = reinterpret_cast<VororEngine::ScriptBehaviour*>(partner->GetInstance().Get());

        auto* copy = dynamic_object_cast<GameObject>(CloneObject(go));
        ASSERT_NE(copy, nullptr);
        // The copy is noted for TearDown as well, since it was not made by NewGameObject.
        m_Objects.push_back(copy);
        ASSERT_EQ(copy->GetComponentCount(), 3);
        ScriptBehaviour* copiedPartner = ScriptBehaviour::FromObject(&copy->GetComponentAtIndex(1));
        ScriptBehaviour* copied = ScriptBehaviour::FromObject(&copy->GetComponentAtIndex(2));
        ASSERT_NE(copied, nullptr);
        ASSERT_NE(copiedPartner, nullptr);
        EXPECT_EQ(copied->GetScriptClass(), Class("Everything")) << byClassOnly;
        ASSERT_NE(copied->GetInstance().Get(), nullptr) << byClassOnly;
        auto* copiedFields = reinterpret_cast<Everything*>(copied->GetInstance().Get());
        EXPECT_EQ(copiedFields->intValue, 41) << byClassOnly;
        // The source's field points at the partner on the first game object. In the copy it has to
        // lead to the partner's copy, so the reference was mapped along with the objects and not
        // just carried over.
        EXPECT_EQ(static_cast<SR::Object*>(copiedFields->behaviour), copiedPartner->GetInstance().Get()) << byClassOnly;
    }
    SetCloneCopyPreparer(nullptr);
    SetScriptInstanceTransferHooks(previous);
}

TEST_F(ScriptFieldSerialization, BadJsonIsReportedAndLeavesTheObjectUnchanged)
{
    struct Case
    {
        const char* text;
        const char* message;
    } cases[] = {
        {"[1, 2]", "JSON must represent an object type."},
        {"42", "JSON must represent an object type."},
        {"{\"intValue\": 5} {}", "JSON parse error: The document root must not follow by other values."},
        {"   ", "JSON parse error: The document is empty."},
        {"{\"intValue\": 5,}", "JSON parse error: Missing a name for object member."},
        {"{\"numbers\": [1, 2,]}", "JSON parse error: Invalid value."},
    };
    for (const Case& c : cases)
    {
        // A new capture for each case, so a message left by an earlier text cannot satisfy the
        // check.
        ConsoleCapture console;
        auto* e = New<Everything>("Everything");
        e->intValue = 3;
        EXPECT_FALSE(FromJsonOverwrite(c.text, std::strlen(c.text), e, Class("Everything"), nullptr)) << c.text;
        // In several rows a valid "intValue" of 5 stands before the mistake. The 3 must remain, so
        // the whole text has to be parsed before the first field is written.
        EXPECT_EQ(e->intValue, 3);
        EXPECT_EQ(e->numbers, nullptr);
        EXPECT_NE(console.Get().find(c.message), std::string::npos) << c.text << ": " << console.Get();
    }
    // Nesting beyond the cap is refused before parsing.
    std::string deep = "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
    auto* e = New<Everything>("Everything");
    // The text is well formed, with 100000 arrays inside each other. A parser that called itself
    // for each level could run out of stack, so the depth is checked first.
    EXPECT_FALSE(FromJsonOverwrite(deep.data(), deep.size(), e, Class("Everything"), nullptr));
}

// Gives 300 cases unless the environment variable says otherwise; zero or text that is no number
// gives one.
int FuzzCases()
{
    const char* env = std::getenv("VR_SCRIPT_FIELDS_FUZZ_RUNS");
    return env ? std::max(1, std::atoi(env)) : 300;
}

TEST_F(ScriptFieldSerialization, MutatedJsonAndStreamsNeverFault)
{
    GameObject& go = NewGameObject("holder");
    auto* component = Scripting::AddScriptComponent(go, Class("Everything"));
    ASSERT_NE(component, nullptr);
    Everything* source = Filled(go, *component);
    std::string json;
    ASSERT_TRUE(ToJson(source, Class("Everything"), nullptr, false, json));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    TypeTree tree(kMemTypeTree);
    // The tree is kept unharmed for the whole test and serves the damaged bytes of each case.
    WriteWithTypeTree(source, Class("Everything"), tree, bytes);

    // Holds the many reports that damaged input causes; nothing looks at them.
    ConsoleCapture quiet;
    std::mt19937 random(1234);
    const int cases = FuzzCases();
    for (int i = 0; i < cases; ++i)
    {
        // Text and stream are copied from the good data for each case, so at most eight edits
        // separate a case from valid input.
        std::string text = json;
        dynamic_array<uint8_t> stream(bytes);
        const int edits = 1 + int(random() % 8);
        for (int k = 0; k < edits; ++k)
        {
            // The text is never empty here: it starts full and is refilled below, so the modulo
            // has a size to divide by.
            const size_t at = random() % text.size();
            // Picks one of four edits: any byte at all, a gap of up to 16 characters, one JSON
            // character inserted up to four times, or a cut that may leave nothing.
            switch (random() % 4)
            {
                case 0: text[at] = char(random()); break;
                case 1: text.erase(at, 1 + random() % 16); break;
                case 2: text.insert(text.begin() + std::ptrdiff_t(at), size_t(1 + random() % 4), "{}[]\",:0-e"[random() % 10]); break;
                default: text.resize(at); break;
            }
            // Puts an opening brace into a text that has run empty, so that the next edit has a
            // position to choose.
            if (text.empty())
                text.push_back(char(0x7b));
            // Once the stream is cut to nothing it stays so, but the text still gets its remaining
            // edits.
            if (stream.empty())
                continue;
            const size_t byte = random() % stream.size();
            // One time in four the stream ends at the chosen byte; otherwise that byte gets a
            // random value. Changed bytes may belong to lengths and counts as well as to plain
            // values.
            if (random() % 4 == 0)
                stream.resize_uninitialized(byte);
            else
                stream[byte] = uint8_t(random());
        }
        auto* target = New<Everything>("Everything");
        // Results are not checked, since an edited text may still be valid. The test passes if
        // each read returns.
        FromJsonOverwrite(text.data(), text.size(), target, Class("Everything"), nullptr);
        auto* read = New<Everything>("Everything");
        ScriptInstanceData into{read, Class("Everything"), nullptr};
        // Odd cases read with the wrong byte order, so a stored array length of 3 is taken for
        // 50331648, far more than the data can hold.
        ReadValueFromBytes(into, stream, (i & 1) ? uint32_t(kSwapEndianess) : 0u);
        // The same damaged bytes under their stored type tree.
        ReadWithTypeTree(New<Everything>("Everything"), Class("Everything"), tree, stream);
        // Each case leaves three objects and whatever they refer to behind. Collecting after every
        // 64th also lets the collector walk objects that were filled from damaged data.
        if (i % 64 == 63)
            SR::CollectGarbage();
    }
}
} // namespace
