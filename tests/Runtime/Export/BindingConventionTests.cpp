/*
 * Checks the rules by which script objects are resolved to engine memory: what a null or destroyed
 * receiver raises, and how engine objects and tracked references compare. A small script module
 * defines classes whose instances hold a raw engine address, and the tests point that address at
 * plain structs on the stack, so no live engine object is needed. The fixture registers the
 * module, lets the base class start scripting, then opens the module and creates instances from
 * it. An instance with a null address stands for a destroyed object.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Export/BindingConventions.h"
#include "scripts/engine/EngineObjects.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "tests/scripts/engine/EngineApiFixture.h"

namespace
{
// An engine script object as script code sees it: the engine address first.
struct EngineObjectStandIn : ScriptRuntime::Object
{
    void* m_CachedPtr;
};

// Has no engine parent class, so it serves as the argument that is no engine object.
struct Plain : ScriptRuntime::Object
{
    int32_t value;
};

// Engine memory laid out as the engine's objects: type table, then the instance ID.
struct FakeEngineObject
{
    // Stays null in these tests; it is here to keep instanceID at the offset from which the
    // engine's layout is read.
    void* typeTable;
    int32_t instanceID;
};

// Thing adds no field of its own and inherits m_CachedPtr from Object. Plain gets no parent, which
// is what sets it apart in the ObjectEquals check.
void DefineBindingTests(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineClass<EngineObjectStandIn>("VororEngine", "Object").Field("m_CachedPtr", &EngineObjectStandIn::m_CachedPtr);
    m.DefineClass<EngineObjectStandIn>("Test", "Thing").Parent<EngineObjectStandIn>();
    m.DefineClass<Plain>("Test", "Plain").Field("value", &Plain::value);
}

class BindingConventionTest : public EngineApiTest
{
protected:
    void SetUp() override
    {
        // The module is registered before the base set-up and opened by name only after it, when
        // there is a domain to open it in.
        ScriptRuntime::RegisterModule("BindingTests.dll", &DefineBindingTests);
        EngineApiTest::SetUp();
        m_Tests = ScriptRuntime::OpenAssembly(ScriptRuntime::GetDomain(), "BindingTests.dll");
        ASSERT_NE(m_Tests, nullptr);
    }

    // The address is stored as it is, so the engine struct must outlive the use of the script
    // object. Passing null makes a destroyed object.
    EngineObjectStandIn* NewThing(void* engineObject)
    {
        auto* o = static_cast<EngineObjectStandIn*>(ScriptRuntime::NewObject(ScriptRuntime::FindClass(m_Tests, "Test", "Thing")));
        o->m_CachedPtr = engineObject;
        return o;
    }

    ScriptRuntime::Image* m_Tests = nullptr;
};
} // namespace

TEST_F(BindingConventionTest, NullAndDestroyedReceiversRaiseTheSameEmptyNullReference)
{
    FakeEngineObject engine{nullptr, -42};
    EngineObjectStandIn* live = NewThing(&engine);
    // The result is the very address stored in the script object, not a copy of what it points to.
    EXPECT_EQ(&Binding::EngineObjectOrRaise<FakeEngineObject>(live), &engine);

    EngineObjectStandIn* destroyed = NewThing(nullptr);
    // The message is empty, but the colon and the space after the type name remain part of the
    // expected text.
    EXPECT_EQ(RaisedBy([&] { Binding::EngineObjectOrRaise<FakeEngineObject>(destroyed); }), "System.NullReferenceException: ");
    EXPECT_EQ(RaisedBy([&] { Binding::EngineObjectOrRaise<FakeEngineObject>(nullptr); }), "System.NullReferenceException: ");
}

TEST_F(BindingConventionTest, RecordWrappersAndRequiredArgumentsRaiseTheirTexts)
{
    // A new script object starts zeroed, so this wrapper has no record yet. It raises the same
    // text as a missing wrapper, and resolves only once m_Ptr is set below.
    auto* wrapper = static_cast<VororEngine::TrackedReference*>(ScriptRuntime::NewObject(EngineClass("TrackedReference")));
    EXPECT_EQ(RaisedBy([&] { Binding::RecordOrRaise<int>(wrapper); }), "System.NullReferenceException: GetRef");
    EXPECT_EQ(RaisedBy([&] { Binding::RecordOrRaise<int>(nullptr); }), "System.NullReferenceException: GetRef");
    EXPECT_EQ(RaisedBy([] { Binding::RaiseIfNull(nullptr); }), "System.NullReferenceException: (null)");
    int record = 0;
    wrapper->m_Ptr = &record;
    EXPECT_EQ(&Binding::RecordOrRaise<int>(wrapper), &record);
}

TEST_F(BindingConventionTest, DestroyedObjectsCompareEqualToNullAndToNothingElse)
{
    FakeEngineObject a{nullptr, -10}, b{nullptr, -12};
    EngineObjectStandIn* liveA = NewThing(&a);
    EngineObjectStandIn* liveB = NewThing(&b);
    // Starts out on the same engine object as liveA, so the later inequality shows that the
    // address held now decides, not the one held before.
    EngineObjectStandIn* destroyed = NewThing(&a);
    destroyed->m_CachedPtr = nullptr; // what destruction does to the script object
    auto* plain = ScriptRuntime::NewObject(ScriptRuntime::FindClass(m_Tests, "Test", "Plain"));

    using VororEngine::CompareBaseObjects;
    EXPECT_TRUE(CompareBaseObjects(nullptr, nullptr));
    // Both orders are checked, since a destroyed object must count as null on either side.
    EXPECT_TRUE(CompareBaseObjects(destroyed, nullptr));
    EXPECT_TRUE(CompareBaseObjects(nullptr, destroyed));
    EXPECT_TRUE(CompareBaseObjects(destroyed, destroyed));
    EXPECT_TRUE(CompareBaseObjects(liveA, liveA));
    EXPECT_FALSE(CompareBaseObjects(liveA, liveB));
    EXPECT_FALSE(CompareBaseObjects(liveA, nullptr));
    EXPECT_FALSE(CompareBaseObjects(destroyed, liveA));

    EXPECT_FALSE(VororEngine::ObjectIsAlive(destroyed));
    EXPECT_FALSE(VororEngine::ObjectIsAlive(nullptr));
    EXPECT_TRUE(VororEngine::ObjectIsAlive(liveA));

    // Equals: an argument that is no engine object is never equal, even to a destroyed object.
    EXPECT_FALSE(VororEngine::ObjectEquals(destroyed, plain));
    // A null argument still follows the comparison rules, unlike the plain object above, which is
    // refused for its class.
    EXPECT_TRUE(VororEngine::ObjectEquals(destroyed, nullptr));
    EXPECT_FALSE(VororEngine::ObjectEquals(liveA, liveB));
    EXPECT_TRUE(VororEngine::ObjectEquals(liveA, liveA));

    EXPECT_EQ(VororEngine::ObjectGetInstanceID(liveB), -12);
    // A destroyed object answers 0 without raising. Only a null receiver raises, here with the
    // full standard text and not the empty one of EngineObjectOrRaise.
    EXPECT_EQ(VororEngine::ObjectGetInstanceID(destroyed), 0);
    EXPECT_EQ(RaisedBy([] { VororEngine::ObjectGetInstanceID(nullptr); }), "System.NullReferenceException: Object reference not set to an instance of an object.");
}

TEST_F(BindingConventionTest, TrackedReferencesCompareByRecordAddress)
{
    using VororEngine::TrackedReference;
    // Each call creates a separate wrapper, so two wrappers can share one record and be equal
    // without being the same object.
    auto make = [&](void* record) {
        auto* t = static_cast<TrackedReference*>(ScriptRuntime::NewObject(EngineClass("TrackedReference")));
        t->m_Ptr = record;
        return t;
    };
    int r1 = 0, r2 = 0;
    TrackedReference* a = make(&r1);
    TrackedReference* sameRecord = make(&r1);
    TrackedReference* other = make(&r2);
    TrackedReference* gone = make(nullptr);

    EXPECT_TRUE(TrackedReference::op_Equality(a, sameRecord));
    EXPECT_FALSE(TrackedReference::op_Equality(a, other));
    // A wrapper without a record equals null in either order, as a destroyed engine object does.
    EXPECT_TRUE(TrackedReference::op_Equality(gone, nullptr));
    EXPECT_TRUE(TrackedReference::op_Equality(nullptr, gone));
    EXPECT_TRUE(TrackedReference::op_Equality(nullptr, nullptr));
    EXPECT_FALSE(TrackedReference::op_Equality(a, nullptr));
    EXPECT_TRUE(a->Equals(sameRecord));
    EXPECT_TRUE(gone->Equals(ScriptRuntime::NewString("not tracked"))); // taken as null
    // The string is again taken as null, but `a` has a record, so the two differ.
    EXPECT_FALSE(a->Equals(ScriptRuntime::NewString("not tracked")));
    // Objects that are equal must hash alike, so the hash has to come from the record and not from
    // the wrapper.
    EXPECT_EQ(a->GetHashCode(), sameRecord->GetHashCode());
}
