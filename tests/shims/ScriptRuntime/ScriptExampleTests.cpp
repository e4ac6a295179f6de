// The example script module used the way the engine uses compiled scripts:
// found by name, its fields serialised through the metadata, its messages
// called by name through invocations.
#include "tests/shims/ScriptRuntime/DemoScripts.h"

#include "shims/ScriptRuntime/ScriptRuntime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

using namespace ScriptRuntime;

namespace
{
// Gives each test a fresh root domain with the demo module loaded. Write and Read play the
// engine's serialiser, and Call plays its message dispatch. Class pointers belong to the current
// domain and must be looked up again after a restart.
class ScriptExample : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Has to come before OpenAssembly, which asks for the demo modules by name.
        RegisterDemoScriptModules();
        domain = CreateRootDomain("Example");
        ASSERT_NE(domain, nullptr);
        Image* img = OpenAssembly(domain, "DemoScripts.dll");
        ASSERT_NE(img, nullptr);
        spinner = FindClass(img, "Demo", "Spinner");
        ASSERT_NE(spinner, nullptr);
        serializeField = FindClass(OpenAssembly(domain, "VororEngine.dll"), "VororEngine", "SerializeField");
        ASSERT_NE(serializeField, nullptr);
    }
    void TearDown() override { Shutdown(); }

    // What the engine's serialiser does: every instance field of the class and
    // its bases that is public and not [NonSerialized], or carries
    // [SerializeField]; value types by their own fields.
    bool IsSerialised(const Field* f) const
    {
        const uint32_t flags = GetFieldFlags(f);
        // Tested first, so a static or [NonSerialized] field stays out even if it is public or
        // carries [SerializeField].
        if (flags & (kFieldStatic | kFieldNotSerialized)) return false;
        // The low three bits hold the access level as one number, so they are compared whole and
        // not tested as separate flags.
        return (flags & 0x7) == kFieldPublic || FieldHasAttribute(f, serializeField);
    }

    // Flattens an object into text entries, going from the class up through its bases. The address
    // base stands for the object's start, header included. Fields of a nested value get the outer
    // name as a prefix, so the z of axis is stored as "axis.z".
    void Write(const char* base, const Class* k, const std::string& prefix, std::map<std::string, std::string>& out) const
    {
        for (const Class* c = k; c; c = GetParentClass(c))
            for (size_t i = 0; const Field* f = GetClassField(c, i); ++i)
            {
                if (!IsSerialised(f)) continue;
                const char* at = base + GetFieldOffset(f);
                const std::string key = prefix + GetFieldName(f);
                switch (GetTypeKind(GetFieldType(f)))
                {
                case kTypeI4: out[key] = std::to_string(*reinterpret_cast<const int32_t*>(at)); break;
                case kTypeR4: out[key] = std::to_string(*reinterpret_cast<const float*>(at)); break;
                case kTypeString: out[key] = StringToUtf8(*reinterpret_cast<String* const*>(at)); break;
                case kTypeValueType:
                    // Inline value: its fields' offsets count the boxed header.
                    Write(at - kObjectHeaderSize, ClassFromType(GetFieldType(f)), key + ".", out);
                    break;
                default: break; // references to other objects are the engine's PPtr business
                }
            }
    }

    // Mirrors Write: the same walk and the same keys, with the text turned back into values. The
    // map must hold an entry for each serialised int, float and string field, as one filled by
    // Write for the same class does.
    void Read(char* base, const Class* k, const std::string& prefix, const std::map<std::string, std::string>& in) const
    {
        for (const Class* c = k; c; c = GetParentClass(c))
            for (size_t i = 0; const Field* f = GetClassField(c, i); ++i)
            {
                if (!IsSerialised(f)) continue;
                char* at = base + GetFieldOffset(f);
                const std::string key = prefix + GetFieldName(f);
                // For a value type this finds nothing and is not used: the map holds "axis.x" and
                // the like, not "axis".
                auto it = in.find(key);
                switch (GetTypeKind(GetFieldType(f)))
                {
                case kTypeI4: *reinterpret_cast<int32_t*>(at) = std::stoi(it->second); break;
                case kTypeR4: *reinterpret_cast<float*>(at) = std::stof(it->second); break;
                case kTypeString: *reinterpret_cast<String**>(at) = NewString(it->second.c_str()); break;
                // The nested offsets count a header that an inline value lacks. A field with
                // offset kObjectHeaderSize is read at at - kObjectHeaderSize + kObjectHeaderSize,
                // which is the start of the value.
                case kTypeValueType: Read(at - kObjectHeaderSize, ClassFromType(GetFieldType(f)), key + ".", in); break;
                default: break;
                }
            }
    }

    // Finds the message by name alone, with -1 standing for any number of parameters. An exception
    // goes to the caller's slot if one is given and is otherwise dropped, so tests that care about
    // it must pass one.
    Object* Call(Object* target, const char* message, void** args = nullptr, ExceptionObject** exception = nullptr)
    {
        const Method* m = FindMethod(GetObjectClass(target), message, -1);
        EXPECT_NE(m, nullptr) << message;
        ExceptionObject* local = nullptr;
        return Invoke(m, target, args, exception ? exception : &local);
    }

    Domain* domain = nullptr;
    Class* spinner = nullptr;
    Class* serializeField = nullptr;
};

TEST_F(ScriptExample, EngineFindsTheScriptByNameWithItsBasesAndCachedPointer)
{
    Class* behaviour = FindClass(FindLoadedImage("VororEngine.dll"), "VororEngine", "ScriptBehaviour");
    EXPECT_TRUE(IsSubclassOf(spinner, behaviour));
    EXPECT_EQ(GetClassFullName(GetParentClass(spinner)), "VororEngine.ScriptBehaviour");
    // The engine's cached native pointer is the first field after the header.
    Field* cached = GetFieldByName(FindClass(FindLoadedImage("VororEngine.dll"), "VororEngine", "Object"), "m_CachedPtr");
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(GetFieldOffset(cached), int32_t(kObjectHeaderSize));
    // The test code casts script objects to the C++ struct, so its size has to agree with the
    // metadata.
    EXPECT_EQ(GetClassInstanceSize(spinner), int32_t(sizeof(Demo::Spinner)));
    // A nested class is looked up by its outer class's name, a slash and its own name.
    EXPECT_EQ(GetDeclaringClass(FindClass(FindLoadedImage("DemoScripts.dll"), "Demo", "Spinner/<Blink>c__Iterator0")), spinner);
}

TEST_F(ScriptExample, SerialisedFieldsRoundTripThroughTheMetadata)
{
    auto* a = static_cast<Demo::Spinner*>(NewObject(spinner));
    a->speed = 2.5f;
    a->turns = 7;
    // Three different components, so that a mixed-up offset would show after the round trip.
    a->axis = {0.f, 1.f, -1.f};
    a->label = NewString("wheel");
    // Not zero, so that the 0 found in the copy shows the field was left out and not merely equal.
    a->updates = 99;
    std::map<std::string, std::string> stored;
    Write(reinterpret_cast<const char*>(a), spinner, "", stored);
    EXPECT_EQ(stored.count("updates"), 0u) << "NonSerialized";
    EXPECT_EQ(stored.count("awoken"), 0u) << "private without SerializeField";
    EXPECT_EQ(stored.count("m_CachedPtr"), 0u);
    EXPECT_EQ(stored.at("turns"), "7") << "private with SerializeField";
    EXPECT_EQ(stored.at("axis.z"), std::to_string(-1.f));

    auto* b = static_cast<Demo::Spinner*>(NewObject(spinner));
    Read(reinterpret_cast<char*>(b), spinner, "", stored);
    EXPECT_EQ(b->speed, 2.5f);
    EXPECT_EQ(b->turns, 7);
    EXPECT_EQ(b->axis.y, 1.f);
    EXPECT_EQ(b->axis.z, -1.f);
    EXPECT_EQ(StringToUtf8(b->label), "wheel");
    EXPECT_EQ(b->updates, 0);
}

TEST_F(ScriptExample, MessagesRunByNameAndExceptionsComeBackToTheEngine)
{
    auto* s = static_cast<Demo::Spinner*>(NewObject(spinner));
    s->speed = 3.f;
    Call(s, "Awake");
    EXPECT_TRUE(s->awoken);
    EXPECT_EQ(StringToUtf8(s->label), "spinner");
    for (int frame = 0; frame < 3; ++frame) Call(s, "Update");
    EXPECT_EQ(s->updates, 3);
    // Three updates at speed 3 bring turns to 9; the hit of 4 below takes it down to 5.
    EXPECT_EQ(s->turns, 9);

    int32_t damage = 4;
    void* args[] = {&damage};
    ExceptionObject* exception = nullptr;
    Call(s, "OnHit", args, &exception);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(s->turns, 5);

    // The args array holds the address of damage, so the new value reaches the next call without
    // rebuilding the array.
    damage = -1;
    Call(s, "OnHit", args, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(DescribeException(exception), "System.ArgumentException: damage must not be negative");
    EXPECT_EQ(StringToUtf8(exception->stackTrace), "Demo.Spinner:OnHit(System.Int32)\n");
    EXPECT_EQ(CaptureStackTrace(), "") << "outside script code";
    // Still 5: the refused hit must leave the script's state untouched.
    EXPECT_EQ(s->turns, 5);
}

TEST_F(ScriptExample, CoroutineEnumeratorStepsLikeTheEngineDrivesIt)
{
    auto* s = static_cast<Demo::Spinner*>(NewObject(spinner));
    // The spinner and the routine each get a handle, because the loop below collects between steps
    // and the C++ pointers alone would not keep them.
    const uint32_t keep = NewGCHandle(s, kHandleStrong);
    int32_t times = 2;
    void* args[] = {&times};
    Object* routine = Call(s, "Blink", args);
    ASSERT_NE(routine, nullptr);
    Class* enumerator = FindCorlibClass("System.Collections", "IEnumerator");
    EXPECT_TRUE(IsInstance(routine, enumerator));
    const uint32_t keepRoutine = NewGCHandle(routine, kHandleStrong);

    std::vector<int32_t> yielded;
    for (;;)
    {
        Object* more = Call(routine, "MoveNext");
        ASSERT_NE(more, nullptr);
        // get_Current is read just after MoveNext has answered true. With times at 2 the loop
        // takes 1 and 2, and the third MoveNext ends it.
        if (!*static_cast<bool*>(Unbox(more))) break;
        Object* current = Call(routine, "get_Current");
        yielded.push_back(*static_cast<int32_t*>(Unbox(current)));
        CollectGarbage(); // a frame boundary: the routine and its owner stay alive through their handles
    }
    EXPECT_EQ(yielded, (std::vector<int32_t>{1, 2}));
    // The routine must have worked on the very spinner it was started from.
    EXPECT_EQ(s->turns, 200);
    FreeGCHandle(keepRoutine);
    FreeGCHandle(keep);
}
TEST_F(ScriptExample, MethodMetadataIsResolvedAgainInANewDomain)
{
    // Awake's string literal is resolved once per domain: after a restart it
    // must be the new domain's string, not the freed one of the old domain.
    for (int run = 0; run < 2; ++run)
    {
        auto* s = static_cast<Demo::Spinner*>(NewObject(spinner));
        const uint32_t keep = NewGCHandle(s, kHandleStrong);
        Call(s, "Awake");
        // Collects before the label is read, so a string that was not properly kept alive through
        // s would be caught here.
        CollectGarbage();
        EXPECT_EQ(StringToUtf8(s->label), "spinner") << run;
        FreeGCHandle(keep);
        // Restarts once, between the two runs; TearDown then shuts down the second domain. The
        // modules are not registered again, but the class is looked up anew, because the old
        // pointer went with the first domain.
        if (run == 0)
        {
            Shutdown();
            domain = CreateRootDomain("Restarted");
            spinner = FindClass(OpenAssembly(domain, "DemoScripts.dll"), "Demo", "Spinner");
            ASSERT_NE(spinner, nullptr);
        }
    }
}
} // namespace
