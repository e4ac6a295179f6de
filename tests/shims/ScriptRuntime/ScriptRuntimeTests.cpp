/*
 * Checks the runtime through the API that host code calls: memory layouts, exceptions, internal
 * calls, metadata, generic instances, class constructors, delegates and threads. Many tests go
 * through CallProbe, which looks up a Test.Probe method by name and invokes it with an array of
 * argument pointers and an exception slot. ClassOf and MessageOf then turn that slot into text, so
 * tables can hold expected outcomes as plain strings. Counters and lists such as g_Cleanups,
 * g_Recorded and g_ClassConstructorRuns are shared with the script methods and record what ran. In
 * several tests the order of calls is itself under test, above all where internal calls are
 * registered, bound and registered again.
 */
#include "tests/shims/ScriptRuntime/TestModule.h"

#include "shims/ScriptRuntime/ScriptClassBuilder.h"

#include <cstddef>
#include <cstring>
#include <functional>
#include <thread>

using namespace ScriptRuntime;
using namespace RuntimeTests;

namespace
{
// Arguments follow the Invoke convention: a value type is passed as the address of its value, a
// reference as the object pointer itself. The receiver is null, so the probe methods must be
// callable without an instance.
Object* CallProbe(const char* name, void** args, ExceptionObject** exception)
{
    // Other lookups give a parameter count here; -1 lets one helper find methods with no, one or
    // several parameters by name alone.
    const Method* m = FindMethod(ClassNamed("Test.Probe"), name, -1);
    // ASSERT_NE returns without a value and so cannot be used in a function that returns Object*;
    // EXPECT_NE records the failure and control goes on.
    EXPECT_NE(m, nullptr) << name;
    return Invoke(m, nullptr, args, exception);
}

std::string ClassOf(const ExceptionObject* e) { return e ? GetClassFullName(GetObjectClass(e)) : "<none>"; }
std::string MessageOf(const ExceptionObject* e) { return e ? StringToUtf8(e->message) : "<none>"; }

// ---- layouts -------------------------------------------------------------------

static_assert(sizeof(Object) == 16 && offsetof(Object, klass) == 0 && offsetof(Object, monitor) == 8);
// Elements begin at the first byte after the struct, so its size and the header constant must stay
// equal.
static_assert(sizeof(Array) == kArrayHeaderSize);

// Casting to char pointers makes the subtraction count bytes, whatever the types of the two
// arguments.
ptrdiff_t Distance(const void* from, const void* to) { return static_cast<const char*>(to) - static_cast<const char*>(from); }

TEST_F(ScriptRuntimeTest, ObjectLayoutsAreTheOnesEngineCodeReadsDirectly)
{
    // Boxed value right after the two-word header.
    const int32_t v = 0x12345678;
    Object* boxed = Box(FindCorlibClass("System", "Int32"), &v);
    EXPECT_EQ(GetObjectClass(boxed), FindCorlibClass("System", "Int32"));
    // The value starts at byte 16, after two 8-byte pointers. Reading it by raw offset checks the
    // layout without relying on Unbox, which the next line compares with the same address.
    EXPECT_EQ(*reinterpret_cast<int32_t*>(reinterpret_cast<char*>(boxed) + 16), v);
    EXPECT_EQ(Unbox(boxed), reinterpret_cast<char*>(boxed) + 2 * sizeof(void*));

    // Four-word array header, then elements of the element class's size.
    Array* a = NewArray(FindCorlibClass("System", "Int16"), 3);
    EXPECT_EQ(GetArrayLength(a), 3);
    EXPECT_EQ(Distance(a, &a->bounds), 16);
    EXPECT_EQ(Distance(a, &a->length), 24);
    // Length is read as a whole 8-byte word, so its upper half must be zero too; writing just the
    // low 32 bits over old data would fail here.
    EXPECT_EQ(*reinterpret_cast<uintptr_t*>(reinterpret_cast<char*>(a) + 24), 3u);
    ArrayAt<int16_t>(a, 2) = -5;
    // Element 2 of a two-byte type lies at 32 + 2 * 2 = 36. The value was written through ArrayAt,
    // so both ways of addressing must agree.
    EXPECT_EQ(*reinterpret_cast<int16_t*>(reinterpret_cast<char*>(a) + 32 + 2 * 2), -5);
    Array* refs = NewArray(ClassNamed("Test.Node"), 2);
    // A reference array stores pointers, so its element size is 8 however large a Node is.
    EXPECT_EQ(GetClassElementSize(GetObjectClass(refs)), 8);
    // Element 1 is at 32 + 1 * 8 = 40.
    EXPECT_EQ(ArrayElementAddress(refs, 1), reinterpret_cast<char*>(refs) + 40);

    // UTF-16 string: 32-bit length then characters.
    String* s = NewString("h\xC3\xA9llo \xF0\x9F\x98\x80"); // é and an astral character
    EXPECT_EQ(Distance(s, &s->length), 16);
    // Length counts UTF-16 units, not characters or UTF-8 bytes: five letters, a space and two
    // surrogates for the last character make 8.
    EXPECT_EQ(*reinterpret_cast<int32_t*>(reinterpret_cast<char*>(s) + 16), 8);
    // Characters follow the 4-byte length directly, at 16 + 4 = 20, with no padding in between.
    const char16_t* chars = reinterpret_cast<const char16_t*>(reinterpret_cast<char*>(s) + 20);
    EXPECT_EQ(chars[1], u'\u00E9');
    // U+1F600 takes two units, and index 6 holds the high one: 0xD800 + ((0x1F600 - 0x10000) >>
    // 10) = 0xD83D.
    EXPECT_EQ(chars[6], char16_t(0xD83D));
    EXPECT_EQ(StringToUtf8(s), "h\xC3\xA9llo \xF0\x9F\x98\x80");

    // Engine objects: fields of a script struct sit where C++ put them.
    const Class* node = ClassNamed("Test.Node");
    auto* n = static_cast<Node*>(NewObject(ClassNamed("Test.Node")));
    // Reported field offsets count from the start of the object, header included, which is why
    // they can be compared with a distance from n itself.
    EXPECT_EQ(GetFieldOffset(GetFieldByName(node, "id")), Distance(n, &n->id));
    EXPECT_EQ(GetFieldOffset(GetFieldByName(node, "next")), 16);
    EXPECT_EQ(GetClassInstanceSize(node), int32_t(sizeof(Node)));
}

TEST_F(ScriptRuntimeTest, StringsKeepEmbeddedZerosAndReplaceMalformedInput)
{
    // The explicit length is what keeps the zero byte; a plain C string would end after "a".
    String* zero = NewStringWithLength("a\0b", 3);
    EXPECT_EQ(GetStringLength(zero), 3);
    EXPECT_EQ(StringToUtf8(zero), std::string("a\0b", 3));
    // One malformed byte becomes one U+FFFD, and decoding goes on with the next byte, so the x
    // survives.
    EXPECT_EQ(StringView(NewString("\xFF" "x")), u"\uFFFDx");
    EXPECT_EQ(StringToUtf8(nullptr), "");
    // The comparison is of pointers: interning equal text twice must give the same String object.
    EXPECT_EQ(InternString("lit"), InternString("lit"));
}

// ---- exceptions --------------------------------------------------------------------

TEST_F(ScriptRuntimeTest, ThrowingMethodReturnsItsExceptionThroughTheSlotAfterCleanups)
{
    struct Case
    {
        const char* method;
        int cleanups;
    };
    for (const Case& c : {Case{"ThrowWithCleanup", 1}, Case{"RethrowThroughTwoFrames", 2}})
    {
        // The counter adds up over calls, so it is reset for each case; otherwise the second case
        // would see 1 + 2 = 3.
        g_Cleanups = 0;
        ExceptionObject* exception = reinterpret_cast<ExceptionObject*>(1); // overwritten
        // A method that raised returns null, but null alone does not prove a failure; callers have
        // to look at the slot.
        EXPECT_EQ(CallProbe(c.method, nullptr, &exception), nullptr);
        EXPECT_EQ(ClassOf(exception), "System.InvalidOperationException") << c.method;
        EXPECT_EQ(MessageOf(exception), "boom");
        EXPECT_EQ(g_Cleanups, c.cleanups) << c.method;
    }
    // A later successful call clears the slot.
    ExceptionObject* exception = nullptr;
    int32_t length = 1;
    void* args[] = {&length};
    EXPECT_NE(CallProbe("MakeInts", args, &exception), nullptr);
    EXPECT_EQ(exception, nullptr);
}

TEST_F(ScriptRuntimeTest, InstanceCallOnNullReceiverRaisesNullReference)
{
    ExceptionObject* exception = nullptr;
    // The method takes no arguments, so a null argument array is valid and the missing receiver is
    // the one thing to object to. The exception must arrive through the slot and not leave Invoke
    // as a C++ throw.
    Invoke(FindMethod(ClassNamed("Test.Animal"), "Legs", 0), nullptr, nullptr, &exception);
    EXPECT_EQ(ClassOf(exception), "System.NullReferenceException");
}

TEST_F(ScriptRuntimeTest, ArrayChecksRaiseTheirExceptions)
{
    Class* object = FindCorlibClass("System", "Object");
    Array* nodes = NewArray(ClassNamed("Test.Node"), 2);
    Object* node = NewObject(ClassNamed("Test.Node"));
    Object* animal = NewObject(ClassNamed("Test.Animal"));
    struct Case
    {
        const char* what;
        Array* array;
        int32_t index;
        Object* value;
        const char* exception;
    };
    // With two elements, indices 0 and 1 are valid and 2 is the first one outside. The rows share
    // the nodes array and run in order, and the check after the loop relies on the first row being
    // the one that stores at index 1.
    const Case cases[] = {
        {"store of the element class", nodes, 1, node, "<none>"},
        {"store of null", nodes, 0, nullptr, "<none>"},
        {"store of an unrelated class", nodes, 0, animal, "System.ArrayTypeMismatchException"},
        {"index past the end", nodes, 2, node, "System.IndexOutOfRangeException"},
        {"negative index", nodes, -1, node, "System.IndexOutOfRangeException"},
        {"null array", nullptr, 0, node, "System.NullReferenceException"},
        {"covariant object array", NewArray(object, 1), 0, animal, "<none>"},
    };
    for (const Case& c : cases)
    {
        // The index is passed by address and the two references by value. The const_cast is needed
        // because the argument array holds plain void pointers while the table is const.
        void* args[] = {c.array, const_cast<int32_t*>(&c.index), c.value};
        ExceptionObject* exception = nullptr;
        CallProbe("StoreAt", args, &exception);
        EXPECT_EQ(ClassOf(exception), c.exception) << c.what;
    }
    // The refused stores must leave the array as it was, so element 1 still holds the node from
    // the first row.
    EXPECT_EQ(ArrayGetRef(nodes, 1), node);
}

TEST_F(ScriptRuntimeTest, NewArrayWithNegativeLengthRaisesOverflow)
{
    // The smallest 32-bit integer is written as a subtraction because 2147483648 does not fit an
    // int, and the minus sign would be applied to it only afterwards.
    for (int32_t length : {-1, -2147483647 - 1})
    {
        void* args[] = {&length};
        ExceptionObject* exception = nullptr;
        EXPECT_EQ(CallProbe("MakeInts", args, &exception), nullptr);
        EXPECT_EQ(ClassOf(exception), "System.OverflowException") << length;
    }
    int32_t zero = 0;
    void* args[] = {&zero};
    ExceptionObject* exception = nullptr;
    auto* empty = static_cast<Array*>(CallProbe("MakeInts", args, &exception));
    // Zero is a valid length and gives an empty array object, not null. ASSERT stops the test here
    // because the next line reads through the pointer.
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(GetArrayLength(empty), 0);
}

TEST_F(ScriptRuntimeTest, FailedCastNamesBothClasses)
{
    Object* dog = NewObject(ClassNamed("Test.Dog"));
    struct Case
    {
        Object* value;
        Class* target;
        const char* exception;
    };
    // Casts to a base class and to Object pass, and null passes for a class unrelated to the dog.
    // A base instance cast to its derived class fails, since the object's own class decides.
    const Case cases[] = {
        {dog, ClassNamed("Test.Animal"), "<none>"},
        {dog, FindCorlibClass("System", "Object"), "<none>"},
        {nullptr, ClassNamed("Test.Node"), "<none>"},
        {dog, ClassNamed("Test.Node"), "System.InvalidCastException"},
        {NewObject(ClassNamed("Test.Animal")), ClassNamed("Test.Dog"), "System.InvalidCastException"},
    };
    for (const Case& c : cases)
    {
        // The target travels as a System.Type object, which is a reference, so it goes into the
        // array directly.
        void* args[] = {c.value, SystemTypeFromClass(c.target)};
        ExceptionObject* exception = nullptr;
        Object* result = CallProbe("CastTo", args, &exception);
        EXPECT_EQ(ClassOf(exception), c.exception) << GetClassFullName(c.target);
        if (!exception)
        {
            // A cast that succeeds hands back the same object, not a copy; for the null row this
            // means null.
            EXPECT_EQ(result, c.value);
        }
    }
    void* args[] = {dog, SystemTypeFromClass(ClassNamed("Test.Node"))};
    ExceptionObject* exception = nullptr;
    CallProbe("CastTo", args, &exception);
    EXPECT_EQ(MessageOf(exception), "Unable to cast object of type 'Test.Dog' to type 'Test.Node'.");
    EXPECT_TRUE(IsInstance(dog, ClassNamed("Test.Animal")));
    // As answers a mismatch with null, where the cast above raises.
    EXPECT_EQ(As(dog, ClassNamed("Test.Node")), nullptr);
}

// ---- internal calls -------------------------------------------------------------------

int32_t AddBinding(int32_t a, int32_t b) { return a + b; }
// Returns a value that no sum in these tests gives, so a call that reached this binding would show
// up at once.
int32_t OtherBinding(int32_t, int32_t) { return -1; }
// This function and the next two are compared by address and are not called, so their empty bodies
// do not matter.
void PrefixBinding() {}
void ExactBinding() {}
void ReplacedBinding() {}

TEST_F(ScriptRuntimeTest, InternalCallsResolveExactTextThenNameBeforeParenthesis)
{
    // Both forms of the same name are registered, so the table can show which one wins. For
    // "Res.A::B(System.Boolean)" no exact entry exists, the text is cut at '(' and "Res.A::B" is
    // found; for "Res.A::B(System.Int32)" the exact entry is found first.
    AddInternalCall("Res.A::B", &PrefixBinding);
    AddInternalCall("Res.A::B(System.Int32)", &ExactBinding);
    struct Case
    {
        const char* signature;
        void (*expected)();
    };
    const Case cases[] = {
        {"Res.A::B(System.Boolean)", &PrefixBinding},
        {"Res.A::B()", &PrefixBinding},
        {"Res.A::B(System.Int32)", &ExactBinding},
        {"Res.A::B", &PrefixBinding},
        {"Res.A::C(System.Int32)", nullptr},
        {"Res.A::B ", nullptr}, // no '(' and not registered as it stands
        {"Res.A::", nullptr},
    };
    for (const Case& c : cases) EXPECT_EQ(ResolveInternalCall(c.signature).function, c.expected) << c.signature;
    // Registering a name again replaces the earlier function for later lookups. A wrapper that has
    // already bound behaves differently, as InternalCallBindsOnceRegisteredAndKeepsItsBinding
    // shows.
    AddInternalCall("Res.A::B", &ReplacedBinding);
    EXPECT_EQ(ResolveInternalCall("Res.A::B(System.Boolean)").function, &ReplacedBinding);
}

TEST_F(ScriptRuntimeTest, UnresolvedInternalCallRaisesMissingMethodEveryTime)
{
    bool flag = true;
    void* args[] = {&flag};
    // Repeating the call shows that a failed lookup leaves nothing behind that a later call could
    // mistake for a binding.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        ExceptionObject* exception = nullptr;
        CallProbe("CallUnregistered", args, &exception);
        EXPECT_EQ(ClassOf(exception), "System.MissingMethodException") << attempt;
        // The message is the full signature with its parameter list, not the shortened name that
        // the fallback lookup uses.
        EXPECT_EQ(MessageOf(exception), "Test.Engine::Unregistered(System.Boolean)") << attempt;
    }
}

TEST_F(ScriptRuntimeTest, InternalCallBindsOnceRegisteredAndKeepsItsBinding)
{
    int32_t a = 2, b = 3;
    void* args[] = {&a, &b};
    ExceptionObject* exception = nullptr;
    // This call must come before the registration. It also shows that an early failure does not
    // stop the same wrapper from binding later.
    CallProbe("CallAdd", args, &exception);
    EXPECT_EQ(ClassOf(exception), "System.MissingMethodException") << "not yet registered";

    AddInternalCall("Test.Engine::Add", &AddBinding);
    Object* sum = CallProbe("CallAdd", args, &exception);
    // The slot still held the exception of the first call, so null here shows that a successful
    // Invoke clears it.
    ASSERT_EQ(exception, nullptr);
    EXPECT_EQ(*static_cast<int32_t*>(Unbox(sum)), 5);
    // The wrapper's slot keeps the first resolved binding.
    AddInternalCall("Test.Engine::Add", &OtherBinding);
    // A fresh lookup would now find OtherBinding and give -1; 5 means the wrapper did not look
    // again.
    EXPECT_EQ(*static_cast<int32_t*>(Unbox(CallProbe("CallAdd", args, &exception))), 5);
}

// What a direct call of a C++ method raised ("" when nothing).
template <class Call> std::string DirectCallRaised(Call call)
{
    // Direct calls raise as a C++ exception instead of filling a slot. Only ScriptThrow is caught,
    // and DescribeException gives the class and message that the expected texts are compared with.
    try
    {
        call();
    }
    catch (const ScriptThrow& thrown)
    {
        return DescribeException(thrown.exception);
    }
    return "";
}

TEST_F(ScriptRuntimeTest, DirectCallOfAnotherKindOfTypeIsRefusedAndAKindredOnePasses)
{
    // The entry's function type has a leading void* for the receiver even where null is passed for
    // it, so the expected texts list one parameter more than the call has arguments.
    Class* probe = ClassNamed("Test.Probe");
    const Method* compare = FindMethod(probe, "CompareReversed", 2); // int32_t(int32_t, int32_t)
    const Method* makeInts = FindMethod(probe, "MakeInts", 1);       // Array*(int32_t)
    ASSERT_NE(compare, nullptr);
    ASSERT_NE(makeInts, nullptr);
    const struct
    {
        // Each lambda has its own type; std::function lets them share one array, and its void
        // signature drops their different results.
        std::function<void()> call;
        const char* raised;
    } refused[] = {
        {[&] { CallDirect<float>(compare, nullptr, 1, 2); },
         "System.MissingMethodException: Test.Probe::CompareReversed: entry is int (void*, int, int), called as float (void*, int, int)"},
        {[&] { CallDirect<int32_t>(compare, nullptr, 1.0f, 2); },
         "System.MissingMethodException: Test.Probe::CompareReversed: entry is int (void*, int, int), called as int (void*, float, int)"},
        {[&] { CallDirect<int32_t>(compare, nullptr, int64_t(1), 2); },
         "System.MissingMethodException: Test.Probe::CompareReversed: entry is int (void*, int, int), called as int (void*, long, int)"},
        {[&] { CallDirect<int32_t>(compare, nullptr, 1); },
         "System.MissingMethodException: Test.Probe::CompareReversed: entry is int (void*, int, int), called as int (void*, int)"},
        // An enum crosses as its integer: this one is a byte, not an Int32.
        {[&] { CallDirect<Array*>(makeInts, nullptr, Color::Red); },
         "System.MissingMethodException: Test.Probe::MakeInts: entry is ScriptRuntime::Object* (void*, int), called as "
         "ScriptRuntime::Object* (void*, unsigned char)"},
    };
    // A call through a mismatched function type would be undefined behaviour in C++, so the
    // refusal has to come before the entry is reached. Result, argument type, argument width and
    // argument count are each varied.
    for (const auto& c : refused) EXPECT_EQ(DirectCallRaised(c.call), c.raised);

    // A result named by its base or its own class, and plain arguments of the entry's types.
    EXPECT_EQ(CallDirect<int32_t>(compare, nullptr, 1, 5), 4);
    // Both spellings of the result pass because object pointers are compared as Object*, as the
    // last refused text shows: it names Object* although that call asked for Array*.
    Object* asObject = CallDirect<Object*>(makeInts, nullptr, 3);
    Array* asArray = CallDirect<Array*>(makeInts, nullptr, 2);
    EXPECT_EQ(GetArrayLength(static_cast<Array*>(asObject)), 3);
    EXPECT_EQ(GetArrayLength(asArray), 2);
}

// ---- metadata -----------------------------------------------------------------------------

TEST_F(ScriptRuntimeTest, ClassQueriesAnswerFromTheMetadata)
{
    Class* shape = ClassNamed("Test.Shape");
    Class* ishape = ClassNamed("Test.IShape");
    Class* color = ClassNamed("Test.Color");
    Class* box = ClassNamed("Test.Box`1");
    EXPECT_TRUE(IsClassAbstract(shape));
    EXPECT_FALSE(IsClassInterface(shape));
    EXPECT_TRUE(IsClassInterface(ishape));
    // The test reaches IShape through another interface, so the search must follow the interfaces
    // of interfaces. IsDerivedFromClass on the next line walks base classes alone.
    EXPECT_TRUE(IsSubclassOf(shape, ishape)) << "through ISolid";
    EXPECT_FALSE(IsDerivedFromClass(shape, ishape)) << "interfaces are not base classes";
    EXPECT_TRUE(IsClassEnum(color));
    EXPECT_TRUE(IsClassValueType(color));
    // The enum is stored as an unsigned byte, which gives the element size of 1 and the unsigned
    // char in the refused direct call.
    EXPECT_EQ(GetTypeKind(GetEnumBaseType(color)), kTypeU1);
    EXPECT_EQ(GetClassElementSize(color), 1);
    EXPECT_EQ(GetFieldByName(color, "Green")->constant, 2);
    EXPECT_TRUE(IsClassGenericDefinition(box));
    EXPECT_FALSE(IsClassGenericInstance(box));
    EXPECT_EQ(GetParentClass(FindCorlibClass("System", "Object")), nullptr);
    EXPECT_EQ(GetClassFullName(GetParentClass(ClassNamed("Test.Dog"))), "Test.Animal");
    EXPECT_EQ(FindClass(image, "Test", "node"), nullptr) << "names are case-sensitive";
    EXPECT_EQ(FindClass(image, "Test", "Node/Inner"), nullptr);
    EXPECT_EQ(OpenAssembly(domain, "Missing.dll"), nullptr);
    EXPECT_EQ(OpenAssembly(domain, "/data/Managed/RuntimeTests.dll"), image) << "modules by file name only";

    // Field types, including typed arrays and enums.
    Class* holder = ClassNamed("Test.Holder");
    EXPECT_EQ(GetTypeName(GetFieldType(GetFieldByName(holder, "values"))), "System.Int32[]");
    EXPECT_EQ(GetTypeKind(GetFieldType(GetFieldByName(holder, "values"))), kTypeSZArray);
    // Classes are compared by pointer, so going from a field's type back to a class must give the
    // same Class object as a lookup by name.
    EXPECT_EQ(ClassFromType(GetFieldType(GetFieldByName(holder, "color"))), color);
    EXPECT_EQ(GetClassFullName(GetArrayClass(ClassNamed("Test.Node"), 1)), "Test.Node[]");
}

TEST_F(ScriptRuntimeTest, MethodsCarryParametersAttributesAndOverrides)
{
    Class* animal = ClassNamed("Test.Animal");
    Class* dog = ClassNamed("Test.Dog");
    Class* mark = ClassNamed("Test.MarkAttribute");
    const Method* cast = FindMethod(ClassNamed("Test.Probe"), "CastTo", 2);
    ASSERT_NE(cast, nullptr);
    EXPECT_FALSE(IsMethodInstance(cast));
    EXPECT_STREQ(GetMethodParamName(cast, 1), "type");
    EXPECT_EQ(GetTypeName(GetMethodParamType(cast, 1)), "System.Type");
    // Valid parameter indices are 0 and 1; the first index past them gives null.
    EXPECT_EQ(GetMethodParamType(cast, 2), nullptr);
    EXPECT_EQ(FindMethod(ClassNamed("Test.Probe"), "CastTo", 1), nullptr);

    const Method* speak = FindMethod(animal, "Speak", 0);
    const Method* dogSpeak = FindMethod(dog, "Speak", 0);
    EXPECT_TRUE(MethodHasAttribute(speak, mark));
    EXPECT_TRUE(ClassHasAttribute(animal, mark));
    EXPECT_TRUE(FieldHasAttribute(GetFieldByName(animal, "legs"), mark));
    // The outer list has one entry for each use of the attribute and the inner list holds that
    // use's arguments. Here the attribute is applied twice, once without arguments and once with
    // two.
    const std::vector<std::vector<std::string>> marks = {{}, {"paws", "feet"}};
    EXPECT_EQ(GetFieldAttributeArguments(GetFieldByName(animal, "legs"), mark), marks);
    // An attribute that is not applied gives an empty outer list, which differs from one use
    // without arguments, {{}}.
    EXPECT_TRUE(GetFieldAttributeArguments(GetFieldByName(animal, "legs"), dog).empty());
    EXPECT_EQ(GetMethodAttributeArguments(speak, mark), (std::vector<std::vector<std::string>>{{}, {"bark"}}));
    EXPECT_TRUE(GetMethodAttributeArguments(dogSpeak, mark).empty()) << "an override lists its own attributes";
    EXPECT_EQ(GetOverriddenMethod(dogSpeak), speak);
    EXPECT_EQ(FindMethod(dog, "Legs", 0, false), nullptr) << "own methods only";
    EXPECT_NE(FindMethod(dog, "Legs", 0), nullptr) << "inherited";

    Object* d = NewObject(dog);
    // The lookup starts from the base method but goes by the object's own class, so a Dog yields
    // its override.
    EXPECT_EQ(GetVirtualMethod(d, speak), dogSpeak);
    EXPECT_EQ(CallVirtual<int32_t>(d, speak), 2);
    EXPECT_EQ(CallVirtual<int32_t>(NewObject(animal), speak), 1);
    ExceptionObject* exception = nullptr;
    EXPECT_EQ(*static_cast<int32_t*>(Unbox(Invoke(GetVirtualMethod(d, speak), d, nullptr, &exception))), 2);
    // The field is written through the C++ struct and read back by the inherited method, so both
    // must agree on where it lies.
    static_cast<Dog*>(d)->legs = 4;
    EXPECT_EQ(*static_cast<int32_t*>(Unbox(Invoke(FindMethod(dog, "Legs", 0), d, nullptr, &exception))), 4) << "const method";
}

TEST_F(ScriptRuntimeTest, GenericInstancesSubstituteTheirArgumentsAndLayOutAnew)
{
    Class* listDef = FindCorlibClass("System.Collections.Generic", "List`1");
    Class* int32 = FindCorlibClass("System", "Int32");
    Class* node = ClassNamed("Test.Node");
    // The arguments are passed as an array with a count; the address of one Class pointer serves
    // as an array of one.
    Class* ints = GetGenericInstance(listDef, &int32, 1);
    ASSERT_NE(ints, nullptr);
    // Instances are compared by pointer throughout, which works because the same definition and
    // arguments give back the same Class.
    EXPECT_EQ(GetGenericInstance(listDef, &int32, 1), ints) << "made once";
    EXPECT_TRUE(IsClassGenericInstance(ints));
    EXPECT_EQ(GetGenericDefinition(ints), listDef);
    EXPECT_EQ(GetGenericArgument(ints, 0), int32);
    EXPECT_STREQ(GetClassName(ints), "List`1");
    EXPECT_EQ(GetClassFullName(ints), "System.Collections.Generic.List`1[System.Int32]");
    EXPECT_EQ(GetTypeKind(GetClassType(ints)), kTypeGenericInst);
    // The item array is the second declared field, laid out as ListObject.
    Field* items = GetClassField(ints, 1);
    EXPECT_STREQ(GetFieldName(items), "_items");
    EXPECT_EQ(GetTypeName(GetFieldType(items)), "System.Int32[]");
    // The list is of Node while the offsets come from the list of Int32. They can be compared
    // because the items field is an 8-byte array reference in both.
    auto* list = static_cast<ListObject*>(NewObject(GetGenericInstance(listDef, &node, 1)));
    EXPECT_EQ(GetFieldOffset(items), reinterpret_cast<char*>(&list->items) - reinterpret_cast<char*>(list));
    EXPECT_EQ(GetFieldOffset(GetFieldByName(ints, "_version")), reinterpret_cast<char*>(&list->version) - reinterpret_cast<char*>(list));

    // A list keeps its items alive through the substituted field types.
    list->items = NewArray(node, 4);
    // Only the last of four slots is filled, so the collector has to pass over null elements and
    // still reach the end.
    ArrayAt<Node*>(list->items, 3) = static_cast<Node*>(NewObject(node));
    ArrayAt<Node*>(list->items, 3)->id = 9;
    list->size = 4;
    const uint32_t keep = NewGCHandle(list, kHandleStrong);
    // The count is taken after the handle exists and just before collecting, so a drop means that
    // something the list should keep alive was lost.
    const size_t before = GetHeapStats().liveObjects;
    CollectGarbage();
    EXPECT_EQ(GetHeapStats().liveObjects, before);
    EXPECT_EQ(ArrayAt<Node*>(list->items, 3)->id, 9);
    FreeGCHandle(keep);

    // A value-type argument changes the layout of fields of the parameter's type.
    Class* boxDef = ClassNamed("Test.Box`1");
    Class* color = ClassNamed("Test.Color");
    // Fields start at 16. A Node argument makes the first field an 8-byte reference and puts count
    // at 16 + 8 = 24. A Color takes one byte and ends at 17, so count moves up to the next
    // multiple of four, 20.
    EXPECT_EQ(GetFieldOffset(GetFieldByName(GetGenericInstance(boxDef, &node, 1), "count")), 24);
    EXPECT_EQ(GetFieldOffset(GetFieldByName(GetGenericInstance(boxDef, &color, 1), "count")), 20);
    EXPECT_EQ(GetGenericInstance(ints, &int32, 1), nullptr) << "not a definition";
    // Named by text in a script's field.
    EXPECT_EQ(ClassFromType(GetFieldType(GetFieldByName(ClassNamed("Test.Holder"), "nodes"))),
              GetGenericInstance(listDef, &node, 1));
}

// ---- class constructors, delegates, threads ----------------------------------------------------

TEST_F(ScriptRuntimeTest, ClassConstructorRunsOnceAndAFailureSticks)
{
    // The value is read three times, but the counter after the loop must be 1: the first access
    // runs the constructor and later ones find it done.
    for (int i = 0; i < 3; ++i)
    {
        ExceptionObject* exception = nullptr;
        Object* value = CallProbe("ReadConfigured", nullptr, &exception);
        ASSERT_EQ(exception, nullptr);
        EXPECT_EQ(*static_cast<int32_t*>(Unbox(value)), 42);
    }
    EXPECT_EQ(g_ClassConstructorRuns, 1);
    // The second attempt must fail in the same way and still carry the original exception as the
    // inner one.
    for (int i = 0; i < 2; ++i)
    {
        ExceptionObject* exception = nullptr;
        CallProbe("ReadBroken", nullptr, &exception);
        EXPECT_EQ(ClassOf(exception), "System.TypeInitializationException");
        ASSERT_NE(exception, nullptr);
        EXPECT_EQ(MessageOf(exception->innerException), "no config");
    }
}

TEST_F(ScriptRuntimeTest, DelegateChainsInvokeInOrderOfAddition)
{
    Class* callback = ClassNamed("Test.Callback");
    const Method* record = FindMethod(ClassNamed("Test.Recorder"), "Record", 1);
    DelegateObject* d[3];
    for (int i = 0; i < 3; ++i)
    {
        auto* r = static_cast<Recorder*>(NewObject(ClassNamed("Test.Recorder")));
        r->tag = i + 1;
        // Each delegate gets its own receiver with its own tag, so the recorded numbers show which
        // delegate ran and in what order.
        d[i] = NewDelegate(callback, r, record);
    }
    DelegateObject* chain = CombineDelegates(CombineDelegates(d[0], d[1]), d[2]);
    EXPECT_EQ(GetDelegateCount(chain), 3);
    int32_t value = 7;
    void* args[] = {&value};
    ExceptionObject* exception = nullptr;
    InvokeDelegate(chain, args, &exception);
    // The recorded number is the tag times 100 plus the argument: tag 2 with 7 gives 207.
    EXPECT_EQ(g_Recorded, (std::vector<int32_t>{107, 207, 307}));

    g_Recorded.clear();
    const uint32_t keep = NewGCHandle(chain, kHandleStrong);
    CollectGarbage(); // the chain keeps its delegates and their targets
    DelegateObject* without = RemoveDelegate(chain, d[1]);
    CallDelegate<void, int32_t>(without, 8);
    // Taking out the middle delegate leaves tags 1 and 3, in their old order, called with 8.
    EXPECT_EQ(g_Recorded, (std::vector<int32_t>{108, 308}));
    // Removing the last remaining delegate gives null, not an empty chain, so callers must be
    // ready for null.
    EXPECT_EQ(RemoveDelegate(d[0], d[0]), nullptr);
    EXPECT_EQ(CombineDelegates(nullptr, d[2]), d[2]);
    FreeGCHandle(keep);
}

TEST_F(ScriptRuntimeTest, ThreadsAttachAndCollectionsWaitForScriptCodeOnOtherThreads)
{
    EXPECT_TRUE(IsCurrentThreadAttached());
    EXPECT_TRUE(IsMainThread());
    std::atomic<bool> stop{false};
    std::atomic<int> calls{0};
    std::thread worker([&] {
        EXPECT_FALSE(IsCurrentThreadAttached());
        ThreadInfo* self = AttachCurrentThread(GetDomain());
        EXPECT_EQ(GetCurrentThread(), self);
        int32_t count = 2000;
        void* args[] = {&count};
        // Both conditions have to be met before the loop ends: the main thread has finished
        // collecting, and at least 20 calls were made. A worker that starts late therefore still
        // does its share.
        while (!stop.load() || calls.load() < 20)
        {
            ExceptionObject* exception = nullptr;
            CallProbe("NewAllocationsAndCheck", args, &exception);
            EXPECT_EQ(exception, nullptr);
            ++calls;
        }
        EXPECT_FALSE(CollectGarbage()) << "only the main thread collects";
        // Detaching comes last on this thread, after every call that needs it attached.
        DetachThread(self);
        EXPECT_FALSE(IsCurrentThreadAttached());
    });
    // Each collection must succeed while the worker may be in the middle of allocating, so it has
    // to wait for that thread and not give up.
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(CollectGarbage());
    stop = true;
    // The lambda uses stop and calls by reference, so the thread must end before these locals do.
    worker.join();
    EXPECT_TRUE(CollectGarbage());

    // An unattached thread is attached for the length of a call.
    std::thread once([&] {
        int32_t count = 10;
        void* args[] = {&count};
        ExceptionObject* exception = nullptr;
        CallProbe("NewAllocationsAndCheck", args, &exception);
        EXPECT_EQ(exception, nullptr);
        // Invoke attached the thread for the call and must detach it again, so nothing remains
        // registered for a thread that is about to end.
        EXPECT_FALSE(IsCurrentThreadAttached());
    });
    once.join();
}
} // namespace
