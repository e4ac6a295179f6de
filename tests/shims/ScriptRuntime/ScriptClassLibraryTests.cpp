// The class library's reflection pieces: Guid texts, stack traces over the
// invoke stack, delegates from method objects, attributes as objects and the
// non-generic stack.
#include "tests/shims/ScriptRuntime/TestModule.h"

#include "shims/ScriptRuntime/ScriptClassBuilder.h"

#include <functional>
#include <string>
#include <vector>

using namespace ScriptRuntime;

namespace
{
// Returns an empty string when nothing is raised, so comparing with an expected message also fails
// if the call wrongly succeeds.
std::string Raised(const std::function<void()>& code)
{
    try
    {
        code();
    }
    catch (const ScriptThrow& thrown)
    {
        return DescribeException(thrown.exception);
    }
    return "";
}

// ---- a small module: methods that look at the stack, attributes with arguments ----

struct Frames : Object
{
    static std::vector<std::string> s_Seen; // the innermost-first method names a call saw
    // Set by the test before the call, since Outer takes no argument that could carry it to Inner.
    static int32_t s_Skip;

    static void Inner(int32_t)
    {
        // Cleared on each call, so a trace that skips every frame leaves an empty list and not the
        // names of the previous case.
        s_Seen.clear();
        StackTraceObject* trace = NewStackTrace(s_Skip, true);
        for (int32_t i = 0; i < trace->get_FrameCount(); ++i)
        {
            StackFrameObject* frame = trace->GetFrame(i);
            EXPECT_EQ(frame->GetFileName(), nullptr) << "compiled scripts keep no source positions";
            s_Seen.push_back(GetMethodName(MethodFromMethodInfo(frame->GetMethod())));
        }
    }
    static void Outer()
    {
        int32_t value = 1;
        // Holds the address of the argument and not its value, so value has to stay alive until
        // Invoke returns.
        void* args[] = {&value};
        // Goes through the runtime because traces list invoked methods; a plain C++ call to Inner
        // would leave no frame of its own.
        Invoke(FindMethod(FindClass(FindLoadedImage("ClassLibraryTests.dll"), "Lib", "Frames"), "Inner", 1), nullptr, args, nullptr);
    }
    int32_t id;
    int32_t Id() { return id; }
    static int32_t Seven() { return 7; }
};
std::vector<std::string> Frames::s_Seen;
int32_t Frames::s_Skip = 0;

// An attribute with two constructors. The test reads the fields to see which one ran and how the
// argument texts were converted.
struct Tag : Object
{
    String* text;
    int32_t number;
    Object* type;
    void Construct(String* t, int32_t n) { text = t, number = n; }
    void ConstructType(Object* t) { type = t; }
};

struct Tagged : Object
{
};
struct TaggedChild : Tagged
{
};

// Tag's constructors share the name .ctor and differ in their parameters. The second needs
// ParamType because its C++ parameter is a plain Object pointer, which does not say that a
// System.Type is meant.
void DefineLibraryTests(ModuleBuilder& m)
{
    m.DefineClass<Frames>("Lib", "Frames")
        .Field("id", &Frames::id)
        .Method<&Frames::Inner>("Inner", {"value"})
        .Method<&Frames::Outer>("Outer")
        .Method<&Frames::Id>("Id")
        .Method<&Frames::Seven>("Seven");
    m.DefineClass<DelegateObject>("Lib", "IntGetter").Parent("System.MulticastDelegate").Flags(kTypeSealed);
    m.DefineClass<Tag>("Lib", "Tag")
        .Parent("System.Attribute")
        .Field("text", &Tag::text)
        .Field("number", &Tag::number)
        .Field("type", &Tag::type, "System.Type")
        .Method<&Tag::Construct>(".ctor", {"text", "number"})
        .Method<&Tag::ConstructType>(".ctor", {"type"})
        .ParamType(0, "System.Type");
    // The arguments are given as texts; the number constructor receives "3" as the integer 3.
    m.DefineClass<Tagged>("Lib", "Tagged").Attribute("Lib.Tag", {"parent", "3"});
    // A single argument selects the type constructor, which receives the type object of
    // Lib.Frames. The second attribute is there for the lookup by base class, which has to find
    // two.
    m.DefineClass<TaggedChild>("Lib", "TaggedChild").Parent<Tagged>().Attribute("Lib.Tag", {"Lib.Frames"}).Attribute("System.SerializableAttribute");
}

class ClassLibraryTest : public ScriptRuntimeTest
{
protected:
    // The module is registered before the base set-up and opened after it, since opening takes the
    // inherited domain.
    void SetUp() override
    {
        RegisterModule("ClassLibraryTests.dll", &DefineLibraryTests);
        ScriptRuntimeTest::SetUp();
        lib = OpenAssembly(domain, "ClassLibraryTests.dll");
        ASSERT_NE(lib, nullptr);
    }
    Class* LibClass(const char* name) { return FindClass(lib, "Lib", name); }
    Image* lib = nullptr;
};
} // namespace

TEST_F(ClassLibraryTest, GuidTextsInEveryFormParseToTheSameValue)
{
    // Covers dashes, capitals, bare digits, braces, parentheses and surrounding blanks; each must
    // print back in the lower-case dashed form.
    const char* const same[] = {
        "0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d", "0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D", "0a1b2c3d4e5f6a7b8c9d0e1f2a3b4c5d",
        "{0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d}", "(0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d)", "  0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d\t",
    };
    for (const char* text : same)
    {
        const Guid g = ParseGuid(NewString(text));
        EXPECT_EQ(GuidToString(g), "0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d") << text;
        // The first and last fields are checked directly, so that a parser and a printer making
        // the same mistake cannot cancel out.
        EXPECT_EQ(g.a, 0x0a1b2c3d) << text;
        EXPECT_EQ(g.k, 0x5d) << text;
    }
    // Each text breaks one rule: nothing at all, no hex, a digit short, dashes out of place at the
    // normal length of 36, unlike brackets, a letter past f, wrong separators, two digits too
    // many.
    const char* const bad[] = {
        "", "not a guid", "0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5",  "0a1b2c3d4e5f-6a7b-8c9d-0e1f2a3b4c5d-", "{0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d)",
        "0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5g", "0a1b2c3d_4e5f_6a7b_8c9d_0e1f2a3b4c5d", "0a1b2c3d4e5f6a7b8c9d0e1f2a3b4c5d00",
    };
    for (const char* text : bad)
        EXPECT_EQ(Raised([&] { ParseGuid(NewString(text)); }), "System.FormatException: Unrecognized Guid format.") << text;
    // Null is told apart from the empty text, which is a format error.
    EXPECT_EQ(Raised([] { ParseGuid(nullptr); }), "System.ArgumentNullException: Value cannot be null.");
    // Differs only in the last digit, so the comparison must reach the final byte.
    EXPECT_FALSE(ParseGuid(NewString(same[0])) == ParseGuid(NewString("0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5e")));
}

TEST_F(ClassLibraryTest, StackTracesListTheInvokedMethodsInnermostFirst)
{
    // Two methods are on the stack, and skip removes frames from the innermost end: 1 leaves
    // Outer, 2 leaves none, 5 is past the end and also gives none, and -1 counts as 0.
    const struct
    {
        int32_t skip;
        std::vector<std::string> seen;
    } cases[] = {{0, {"Inner", "Outer"}}, {1, {"Outer"}}, {2, {}}, {5, {}}, {-1, {"Inner", "Outer"}}};
    for (const auto& c : cases)
    {
        Frames::s_Skip = c.skip;
        Invoke(FindMethod(LibClass("Frames"), "Outer", 0), nullptr, nullptr, nullptr);
        EXPECT_EQ(Frames::s_Seen, c.seen) << c.skip;
    }
    EXPECT_EQ(NewStackTrace(0, true)->get_FrameCount(), 0) << "outside script code";
    // Asking an empty trace for a frame gives null and raises nothing.
    EXPECT_EQ(NewStackTrace(0, false)->GetFrame(0), nullptr);
}

TEST_F(ClassLibraryTest, DelegatesFromMethodObjectsBindStaticAndInstanceMethods)
{
    Object* getter = SystemTypeFromClass(LibClass("IntGetter"));
    Object* seven = MethodInfoFromMethod(FindMethod(LibClass("Frames"), "Seven", 0));
    Object* id = MethodInfoFromMethod(FindMethod(LibClass("Frames"), "Id", 0));
    EXPECT_EQ(MethodInfoFromMethod(FindMethod(LibClass("Frames"), "Seven", 0)), seven) << "one method object per method";

    auto* frames = static_cast<Frames*>(NewObject(LibClass("Frames")));
    frames->id = 42;
    // The target is passed along with a static method on purpose; the result is Seven's 7 and not
    // the 42 held by the target.
    EXPECT_EQ(CallDelegate<int32_t>(CreateDelegate(getter, frames, seven)), 7) << "a static method ignores the target";
    DelegateObject* bound = CreateDelegate(getter, frames, id);
    EXPECT_EQ(CallDelegate<int32_t>(bound), 42);
    // Can compare by pointer because a method has a single method object, as checked above.
    EXPECT_EQ(GetDelegateMethodInfo(bound), id);

    // In order: no delegate type, no method, a type that is not a delegate, an instance method
    // without a target, the same method with a string where a Frames is needed, and a null
    // delegate. The calls capture locals by reference, so they must run inside this test.
    const struct
    {
        std::function<void()> call;
        std::string raised;
    } refusals[] = {
        {[&] { CreateDelegate(nullptr, nullptr, seven); }, "System.ArgumentNullException: Value cannot be null."},
        {[&] { CreateDelegate(getter, nullptr, nullptr); }, "System.ArgumentNullException: Value cannot be null."},
        {[&] { CreateDelegate(SystemTypeFromClass(LibClass("Frames")), nullptr, seven); }, "System.ArgumentException: Type must derive from Delegate."},
        {[&] { CreateDelegate(getter, nullptr, id); },
         "System.ArgumentException: Cannot bind to the target method because its signature is not compatible with that of the delegate type."},
        {[&] { CreateDelegate(getter, NewString("x"), id); },
         "System.ArgumentException: Cannot bind to the target method because its signature is not compatible with that of the delegate type."},
        {[&] { GetDelegateMethodInfo(nullptr); }, "System.NullReferenceException: Object reference not set to an instance of an object."},
    };
    for (const auto& r : refusals)
        EXPECT_EQ(Raised(r.call), r.raised);
}

TEST_F(ClassLibraryTest, AttributesAreMadeByTheirConstructorsOwnFirstThenInherited)
{
    Class* tag = LibClass("Tag");
    // Without inheritance only the child's own Tag is found, and its other attribute is filtered
    // out by class.
    Array* own = GetCustomAttributes(LibClass("TaggedChild"), tag, false);
    ASSERT_EQ(GetArrayLength(own), 1);
    EXPECT_EQ(static_cast<Tag*>(ArrayGetRef(own, 0))->type, SystemTypeFromClass(LibClass("Frames")));

    Array* all = GetCustomAttributes(LibClass("TaggedChild"), tag, true);
    ASSERT_EQ(GetArrayLength(all), 2);
    // Index 0 is the child's own attribute, so the parent's follows at index 1.
    auto* inherited = static_cast<Tag*>(ArrayGetRef(all, 1));
    EXPECT_EQ(StringToUtf8(inherited->text), "parent");
    EXPECT_EQ(inherited->number, 3);
    // The result is an array of the requested attribute class, not of plain objects.
    EXPECT_EQ(GetObjectClass(all), GetArrayClass(tag, 1));

    // A class with no attributes gives an empty array, not null.
    EXPECT_EQ(GetArrayLength(GetCustomAttributes(LibClass("Frames"), tag, true)), 0);
    EXPECT_EQ(GetArrayLength(GetCustomAttributes(LibClass("TaggedChild"), FindCorlibClass("System", "Attribute"), false)), 2)
        << "every attribute derives from System.Attribute";
}

TEST_F(ClassLibraryTest, TheNonGenericStackHoldsAnyReferenceLastInFirstOut)
{
    auto* stack = static_cast<ObjectStackBase*>(NewObject(FindCorlibClass("System.Collections", "Stack")));
    stack->Construct();
    EXPECT_EQ(GetArrayLength(stack->array), 16);
    std::vector<Object*> pushed;
    // Twenty pushes go past the starting room of 16, so the order checked below must survive the
    // array's growth. Strings and Frames objects alternate to mix the types.
    for (int i = 0; i < 20; ++i)
    {
        Object* o = i % 2 ? static_cast<Object*>(NewString("s")) : NewObject(LibClass("Frames"));
        stack->Push(o);
        pushed.push_back(o);
    }
    // Null is an element like the others: it raises the count to 21 and comes back from Pop.
    stack->Push(nullptr);
    EXPECT_EQ(stack->get_Count(), 21);
    EXPECT_EQ(stack->Pop(), nullptr);
    // Peek must leave the element in place, since the loop below expects to pop it first.
    EXPECT_EQ(stack->Peek(), pushed.back());
    for (int i = 19; i >= 0; --i)
        EXPECT_EQ(stack->Pop(), pushed[size_t(i)]);
    EXPECT_EQ(Raised([&] { stack->Pop(); }), "System.InvalidOperationException: Stack empty.");
    // The stack was emptied and has refused a Pop; it must still take a new element before Clear
    // is tried.
    stack->Push(pushed[0]);
    stack->Clear();
    EXPECT_EQ(stack->get_Count(), 0);
}
