// Hashtable, ArrayList and DateTime of the class library.
#include "tests/shims/ScriptRuntime/TestModule.h"

#include <cstdlib>
#include <string>

#include "shims/ScriptRuntime/ScriptClassicCollections.h"
#include "tests/scripts/engine/ScriptExceptionText.h"
#include "tests/support/ScopedEnvironment.h"

using namespace ScriptRuntime;
using namespace RuntimeTests;

namespace
{
// The name and T must describe the same type: Box gets just the class and the address of the
// value, so Boxed<int64_t>("Int32", 5) would read the wrong width.
template<class T> Object* Boxed(const char* name, T value) { return Box(FindCorlibClass("System", name), &value); }
// Goes through the object's runtime class and a method looked up by name, as a script caller
// would, not through the C++ type. An exception fails the test with its text, and r is returned
// either way.
Object* CallOn(Object* self, const char* name, int params, void** args = nullptr)
{
    ExceptionObject* e = nullptr;
    Object* r = Invoke(FindMethod(GetObjectClass(self), name, params), self, args, &e);
    EXPECT_EQ(e, nullptr) << (e ? DescribeException(e) : "");
    return r;
}
} // namespace

TEST_F(ScriptRuntimeTest, HashtableKeysCompareByTextAndValueAndKeepTheirOrder)
{
    HashtableObject* t = NewHashtable();
    // Gives "k0" to "k99" the values 0 to 99; the boxed Int32 5 then becomes entry 101, a key of
    // another type in the same table.
    for (int i = 0; i < 100; ++i)
        t->Add(NewString(("k" + std::to_string(i)).c_str()), Boxed<int32_t>("Int32", i));
    t->Add(Boxed<int32_t>("Int32", 5), NewString("five"));
    EXPECT_EQ(t->get_Count(), 101);
    // A key equal in text or value finds the entry; a boxed Int64 5 is another key than an Int32 5.
    EXPECT_EQ(*static_cast<int32_t*>(Unbox(t->get_Item(NewString("k42")))), 42);
    EXPECT_EQ(StringToUtf8(static_cast<String*>(t->get_Item(Boxed<int32_t>("Int32", 5)))), "five");
    EXPECT_EQ(t->get_Item(Boxed<int64_t>("Int64", 5)), nullptr);
    EXPECT_EQ(RaisedBy([&] { t->Add(NewString("k1"), nullptr); }), "System.ArgumentException: An item with the same key has already been added.");
    EXPECT_EQ(RaisedBy([&] { t->get_Item(nullptr); }), "System.ArgumentNullException: Value cannot be null.");
    // Overwriting with null must keep the entry. get_Item also answers null for an absent key, so
    // ContainsKey is what tells the two apart.
    t->set_Item(NewString("k1"), nullptr);
    EXPECT_TRUE(t->ContainsKey(NewString("k1")));

    // Enumerated through its methods, as any IDictionary is, in insertion order.
    Object* e = CallOn(t, "GetEnumerator", 0);
    int seen = 0;
    while (*static_cast<bool*>(Unbox(CallOn(e, "MoveNext", 0))))
    {
        Object* key = CallOn(e, "get_Key", 0);
        // The entry at position 100 has the boxed Int32 key, which must not be cast to String.
        if (seen < 100)
        {
            EXPECT_EQ(StringToUtf8(static_cast<String*>(key)), "k" + std::to_string(seen));
        }
        ++seen;
    }
    EXPECT_EQ(seen, 101);
    EXPECT_TRUE(IsInstance(t, FindCorlibClass("System.Collections", "IDictionary")));
    // The enumerator has already reached its end, yet a later change to the table must still make
    // MoveNext raise. The call is made directly inside RaisedBy because CallOn would count the
    // exception as a failure.
    t->Add(NewString("late"), nullptr);
    EXPECT_EQ(RaisedBy([&] { static_cast<HashtableEnumeratorObject*>(e)->MoveNext(); }),
              "System.InvalidOperationException: Collection was modified; enumeration operation may not execute.");
}

TEST_F(ScriptRuntimeTest, ArrayListGrowsAndChecksItsIndex)
{
    ArrayListObject* list = NewArrayList();
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(list->Add(Boxed<int32_t>("Int32", i)), i);
    EXPECT_EQ(list->get_Count(), 50);
    EXPECT_EQ(*static_cast<int32_t*>(Unbox(list->get_Item(49))), 49);
    // With 50 elements the last valid index is 49, so 50 is the first one refused.
    EXPECT_EQ(RaisedBy([&] { list->get_Item(50); }), "System.ArgumentOutOfRangeException: Index was out of range.");
    EXPECT_TRUE(IsInstance(list, FindCorlibClass("System.Collections", "IList")));
    Object* e = CallOn(list, "GetEnumerator", 0);
    int32_t sum = 0;
    while (*static_cast<bool*>(Unbox(CallOn(e, "MoveNext", 0))))
        sum += *static_cast<int32_t*>(Unbox(CallOn(e, "get_Current", 0)));
    EXPECT_EQ(sum, 49 * 50 / 2);
}

TEST_F(ScriptRuntimeTest, DateTimeKeepsTicksAndKindAndTurnsLocalTimeIntoUniversal)
{
    testsupport::ScopedEnvironment zone("TZ", "UTC-3"); // three hours east of UTC, no daylight saving
    // The C library works from its own copy of the zone settings, so a change of TZ takes effect
    // once tzset has run.
    tzset();
    const int64_t noon = 631139040000000000 + 12 * 3600 * kTicksPerSecond;
    DateTime local{};
    local.ConstructWithKind(noon, kDateLocal);
    // Local clocks run three hours ahead, so the universal time is 3 * 3600 seconds earlier.
    EXPECT_EQ(local.ToUniversalTime().get_Ticks(), noon - 3 * 3600 * kTicksPerSecond);
    EXPECT_EQ(local.ToUniversalTime().get_Kind(), kDateUtc);
    DateTime unspecified{};
    unspecified.Construct(noon);
    EXPECT_EQ(unspecified.get_Kind(), kDateUnspecified);
    // A time of unspecified kind is converted as if it were local, so it loses the same three
    // hours.
    EXPECT_EQ(unspecified.ToUniversalTime().get_Ticks(), noon - 3 * 3600 * kTicksPerSecond);
    const DateTime utc = DateTime::FromTicks(noon, kDateUtc);
    EXPECT_EQ(utc.ToUniversalTime().get_Ticks(), noon);
    EXPECT_EQ(utc.ToLocalTime().get_Ticks(), noon + 3 * 3600 * kTicksPerSecond);
    // The fraction must survive: 1.5 seconds is 15000000 ticks, at ten million ticks a second.
    EXPECT_EQ(utc.AddSeconds(1.5).get_Ticks(), noon + 15000000);
    EXPECT_EQ(RaisedBy([] { DateTime::FromTicks(-1); }),
              "System.ArgumentOutOfRangeException: Ticks must be between DateTime.MinValue.Ticks and DateTime.MaxValue.Ticks.");
    // The old TZ has to be back before tzset runs, or tests later in the same process would keep
    // the shifted zone.
    zone.Restore();
    tzset();
}
