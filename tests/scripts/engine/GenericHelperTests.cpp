// The generic bodies that need no live engine objects: array conversion,
// argument and event-data checks, and the attribute look-up.
#include <string>
#include <vector>

#include "scripts/engine/EngineEvents.h"
#include "scripts/engine/EngineGenerics.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "tests/scripts/engine/EngineApiFixture.h"

using namespace VororEngine;

namespace
{
// Has no fields, because the tests tell instances apart by script class alone: Derived converts to
// Base, and the class registered as "Other" does not.
struct Base : ScriptRuntime::Object
{
};
struct Derived : Base
{
};
struct OtherGeneric : ScriptRuntime::Object
{
};
// An attribute whose single number shows that the look-up returned a fully constructed instance,
// not just one of the right class.
struct Order : ScriptRuntime::Object
{
    int32_t order;
    // Registered below as ".ctor", so the text argument "5" on Marked arrives here as the integer
    // 5.
    void Construct(int32_t value) { order = value; }
};
struct Marked : ScriptRuntime::Object
{
};
struct MarkedChild : Marked
{
};

// Builder callback for the module. SetUp hands it to RegisterModule, and every name given here is
// the name that Test and New must use, not the C++ struct name: OtherGeneric is "Other" to
// scripts.
void DefineGenericTests(ScriptRuntime::ModuleBuilder& m)
{
    // Marked carries VororEngine.RequireComponent, which lives in this assembly.
    m.Reference("VororEngine.dll");
    m.DefineClass<Base>("GenericTests", "Base");
    m.DefineClass<Derived>("GenericTests", "Derived").Parent<Base>();
    m.DefineClass<OtherGeneric>("GenericTests", "Other");
    m.DefineClass<Order>("GenericTests", "Order").Parent("System.Attribute").Field("order", &Order::order).Method<&Order::Construct>(".ctor", {"order"});
    // Attribute arguments are written as text and converted to the parameter type: "5" becomes an
    // int32, and "GenericTests.Other" becomes the type object for that class.
    m.DefineClass<Marked>("GenericTests", "Marked").Attribute("GenericTests.Order", {"5"}).Attribute("VororEngine.RequireComponent", {"GenericTests.Other"});
    // Declares no attribute itself, so whatever the look-up finds on it must come from Marked.
    m.DefineClass<MarkedChild>("GenericTests", "MarkedChild").Parent<Marked>();
}

class GenericHelperTest : public EngineApiTest
{
protected:
    void SetUp() override
    {
        // The module is registered ahead of the base set-up, and its assembly is opened through
        // the domain after it. Keep that order when adding steps.
        ScriptRuntime::RegisterModule("GenericTests.dll", &DefineGenericTests);
        EngineApiTest::SetUp();
        m_Tests = ScriptRuntime::OpenAssembly(ScriptRuntime::GetDomain(), "GenericTests.dll");
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with a
        // null m_Tests.
        ASSERT_NE(m_Tests, nullptr);
    }
    ScriptRuntime::Class* Test(const char* name) { return ScriptRuntime::FindClass(m_Tests, "GenericTests", name); }
    ScriptRuntime::Object* New(const char* name) { return ScriptRuntime::NewObject(Test(name)); }

    ScriptRuntime::Image* m_Tests = nullptr;
};
} // namespace

TEST_F(GenericHelperTest, ConvertObjectsCopiesIntoATypedArrayOrGivesNull)
{
    ScriptRuntime::Class* base = Test("Base");
    EXPECT_EQ(ResourcesGenerics::ConvertObjects(nullptr, base), nullptr);
    // The source element type is the engine's Object, which is unrelated to Base, yet nothing
    // fails because there is no element to cast. The result takes its class from the requested
    // type, not from the source array.
    ScriptRuntime::Array* empty = ResourcesGenerics::ConvertObjects(ScriptRuntime::NewArray(EngineClass("Object"), 0), base);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(ScriptRuntime::GetArrayLength(empty), 0);
    EXPECT_EQ(ScriptRuntime::GetObjectClass(empty), ScriptRuntime::GetArrayClass(base, 1));

    // A System.Object array can hold all the instances used here, including the mismatching one
    // stored further down.
    ScriptRuntime::Array* raw = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Object"), 3);
    // The null in the middle must be copied as null and not treated as a failed cast.
    ScriptRuntime::Object* items[] = {New("Base"), nullptr, New("Derived")};
    for (int i = 0; i < 3; ++i)
        ScriptRuntime::ArraySetRef(raw, i, items[i]);
    ScriptRuntime::Array* typed = ResourcesGenerics::ConvertObjects(raw, base);
    ASSERT_EQ(ScriptRuntime::GetArrayLength(typed), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ScriptRuntime::ArrayGetRef(typed, i), items[i]) << i;
    // Replaces the null at index 1. The elements on either side still convert, so the exception
    // can only come from this one.
    ScriptRuntime::ArraySetRef(raw, 1, New("Other"));
    EXPECT_EQ(RaisedBy([&] { ResourcesGenerics::ConvertObjects(raw, base); }),
              "System.InvalidCastException: Unable to cast object of type 'GenericTests.Other' to type 'GenericTests.Base'.");
}

TEST_F(GenericHelperTest, ArgumentAndEventDataChecksNameBothTypes)
{
    ScriptRuntime::Class* base = Test("Base");
    const struct
    {
        ScriptRuntime::Object* argument;
        std::string argumentCheck;
        std::string eventDataCheck;
    } cases[] = {
        {nullptr, "", "System.NullReferenceException: Object reference not set to an instance of an object."},
        {New("Base"), "", ""},
        {New("Derived"), "", ""},
        {New("Other"), "System.ArgumentException: Passed argument 'args[0]' is of the wrong type. Type:GenericTests.Other Expected:GenericTests.Base",
         "System.ArgumentException: Invalid type: GenericTests.Other passed to event expecting GenericTests.Base"},
    };
    // Each row goes through both checks, and an empty expected text means that nothing was raised.
    // The checks disagree on null: the argument check lets it pass, while the event-data check
    // raises a null reference.
    for (const auto& c : cases)
    {
        EXPECT_EQ(RaisedBy([&] { BaseInvokableCall::ThrowOnInvalidArg(c.argument, base); }), c.argumentCheck);
        ScriptRuntime::Object* validated = nullptr;
        EXPECT_EQ(RaisedBy([&] { validated = ValidateEventData(c.argument, base); }), c.eventDataCheck);
        // Where no exception is expected, the check must hand back the very object it was given.
        if (c.eventDataCheck.empty())
        {
            EXPECT_EQ(validated, c.argument);
        }
    }
}

TEST_F(GenericHelperTest, TypedEventsCheckReferenceArgumentsAgainstTheirType)
{
    ScriptRuntime::Class* base = Test("Base");
    // The event takes its parameter types as a pointer and a count, so this is an event with one
    // Base parameter.
    VororEventTyped* e = VororEventTyped::New(&base, 1);
    // Both arguments are cast to plain Object*, so the check has to rest on the runtime class of
    // the object and not on the C++ type.
    EXPECT_EQ(RaisedBy([&] { e->Invoke(static_cast<ScriptRuntime::Object*>(New("Derived"))); }), "");
    EXPECT_EQ(RaisedBy([&] { e->Invoke(static_cast<ScriptRuntime::Object*>(New("Other"))); }),
              "System.ArgumentException: Passed argument 'args[0]' is of the wrong type. Type:GenericTests.Other Expected:GenericTests.Base");
}

TEST_F(GenericHelperTest, TheFirstAttributeOfTheTypeIncludingInheritedOnes)
{
    auto* own = static_cast<Order*>(GetCustomAttributeOfType(ScriptRuntime::SystemTypeFromClass(Test("Marked")), Test("Order")));
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->order, 5);
    // The value 5 was set on Marked only, so reading it through MarkedChild proves that parent
    // classes are searched.
    auto* inherited = static_cast<Order*>(GetCustomAttributeOfType(ScriptRuntime::SystemTypeFromClass(Test("MarkedChild")), Test("Order")));
    ASSERT_NE(inherited, nullptr);
    EXPECT_EQ(inherited->order, 5);
    // A class without the attribute gives null and raises nothing, unlike the null type at the end
    // of this test.
    EXPECT_EQ(GetCustomAttributeOfType(ScriptRuntime::SystemTypeFromClass(Test("Base")), Test("Order")), nullptr);
    // The engine's own attribute keeps its required type.
    ScriptRuntime::Object* required = GetCustomAttributeOfType(ScriptRuntime::SystemTypeFromClass(Test("Marked")), EngineClass("RequireComponent"));
    ASSERT_NE(required, nullptr);
    // Reads the first field by its raw offset, just past the object header. The pointers are
    // compared directly, so this also relies on SystemTypeFromClass returning the same type object
    // each time for a class.
    EXPECT_EQ(*reinterpret_cast<ScriptRuntime::Object**>(reinterpret_cast<char*>(required) + ScriptRuntime::kObjectHeaderSize),
              ScriptRuntime::SystemTypeFromClass(Test("Other")));
    EXPECT_EQ(RaisedBy([&] { GetCustomAttributeOfType(nullptr, Test("Order")); }),
              "System.NullReferenceException: Object reference not set to an instance of an object.");
}
