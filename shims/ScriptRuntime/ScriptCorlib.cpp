// The corlib image ("mscorlib.dll"): the classes the runtime and every script
// module build on.
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "shims/ScriptRuntime/ScriptInternal.h"

namespace ScriptRuntime::Internal
{
namespace
{
// Builds the core image in one pass: DefineCorlib declares classes on the ModuleBuilder it is
// given, gathers the Class pointers the runtime needs in a local CorlibClasses, and hands them
// over at the end. Primitives come from a table and the exception tree from DefineExceptions.
// Helpers such as DefineEncoding add further classes to the same image, so the lookups by name
// come after them. Parents and many field types are given as strings such as System.ValueType or
// !0[], while classes with a C++ layout bind their fields to member pointers.
struct PrimitiveDef
{
    const std::type_info* cppType;
    size_t size;
    const char* name;
    TypeKind kind;
};

// Size and type id come from the one T, so a row cannot pair them wrongly: int16_t gives size 2
// with its own typeid.
#define VR_PRIMITIVE(T, name, kind) {&typeid(T), sizeof(T), name, kind}
const PrimitiveDef kPrimitives[] = {
    VR_PRIMITIVE(bool, "Boolean", kTypeBoolean), VR_PRIMITIVE(char16_t, "Char", kTypeChar),
    VR_PRIMITIVE(int8_t, "SByte", kTypeI1),      VR_PRIMITIVE(uint8_t, "Byte", kTypeU1),
    VR_PRIMITIVE(int16_t, "Int16", kTypeI2),     VR_PRIMITIVE(uint16_t, "UInt16", kTypeU2),
    VR_PRIMITIVE(int32_t, "Int32", kTypeI4),     VR_PRIMITIVE(uint32_t, "UInt32", kTypeU4),
    VR_PRIMITIVE(int64_t, "Int64", kTypeI8),     VR_PRIMITIVE(uint64_t, "UInt64", kTypeU8),
    VR_PRIMITIVE(float, "Single", kTypeR4),      VR_PRIMITIVE(double, "Double", kTypeR8),
    VR_PRIMITIVE(void*, "IntPtr", kTypeI),
    // uintptr_t is uint64_t's C++ type: UIntPtr gets no C++ type of its own.
    {nullptr, sizeof(uintptr_t), "UIntPtr", kTypeU},
};
#undef VR_PRIMITIVE

// Declares the exception tree with each parent ahead of its children. Other code asks for these
// classes by name, as Invoke does for MissingMethodException and OutOfMemoryException, so a
// spelling changed here no longer matches there.
void DefineExceptions(ModuleBuilder& m)
{
    // The collector finds references only through field metadata: without the _innerException
    // entry, a live exception would not keep its inner one alive.
    m.DefineClass<ExceptionObject>("System", "Exception")
        .Field("_message", &ExceptionObject::message, kFieldPrivate)
        .Field("_stackTraceString", &ExceptionObject::stackTrace, kFieldPrivate)
        .Field("_innerException", &ExceptionObject::innerException, kFieldPrivate);
    struct Derived
    {
        const char* name;
        const char* parent;
    };
    // Only exceptions that add no field belong here, since the loop gives each the plain
    // ExceptionObject layout. ObjectDisposedException, for example, ends up under
    // InvalidOperationException, then SystemException, then Exception.
    static constexpr Derived kPlain[] = {
        {"SystemException", "System.Exception"},
        {"NullReferenceException", "System.SystemException"},
        {"IndexOutOfRangeException", "System.SystemException"},
        {"InvalidOperationException", "System.SystemException"},
        {"ObjectDisposedException", "System.InvalidOperationException"},
        {"InvalidCastException", "System.SystemException"},
        {"ArithmeticException", "System.SystemException"},
        {"OverflowException", "System.ArithmeticException"},
        {"ArrayTypeMismatchException", "System.SystemException"},
        {"MemberAccessException", "System.SystemException"},
        {"MissingMemberException", "System.MemberAccessException"},
        {"MissingMethodException", "System.MissingMemberException"},
        {"NotSupportedException", "System.SystemException"},
        {"OutOfMemoryException", "System.SystemException"},
        {"TypeInitializationException", "System.SystemException"},
        {"FormatException", "System.SystemException"},
    };
    for (const Derived& d : kPlain) m.DefineClass<ExceptionObject>("System", d.name).Parent(d.parent);
    // Kept out of the table because it needs a C++ type with room for paramName. The two classes
    // derived from it use the same type, as they inherit _paramName and its place in the object.
    m.DefineClass<ArgumentExceptionObject>("System", "ArgumentException")
        .Parent("System.SystemException")
        .Field("_paramName", &ArgumentExceptionObject::paramName, kFieldPrivate);
    m.DefineClass<ArgumentExceptionObject>("System", "ArgumentNullException").Parent("System.ArgumentException");
    m.DefineClass<ArgumentExceptionObject>("System", "ArgumentOutOfRangeException").Parent("System.ArgumentException");
    m.DefineClass<ExceptionObject>("System", "UnauthorizedAccessException").Parent("System.SystemException");
    m.DefineClass<ExceptionObject>("System.IO", "IOException").Parent("System.SystemException");
    m.DefineClass<ExceptionObject>("System.IO", "FileNotFoundException").Parent("System.IO.IOException");
    m.DefineClass<ExceptionObject>("System.IO", "DirectoryNotFoundException").Parent("System.IO.IOException");
    // What a reflective call throws, with the callee's exception inside.
    m.DefineClass<ExceptionObject>("System.Reflection", "TargetInvocationException").Parent("System.Exception");
}
} // namespace

void DefineCorlib(ModuleBuilder& m)
{
    CorlibClasses c;
    c.object = m.DefineClass<Object>("System", "Object").Get();
    // Both descriptors of the class, by value and by reference, get the same kind; the primitives
    // and String below follow the same rule.
    c.object->byval.kind = c.object->byref.kind = kTypeObject;
    c.valueType = m.DefineRuntimeClass("System", "ValueType").Abstract().Get();
    c.enumClass = m.DefineRuntimeClass("System", "Enum").Parent("System.ValueType").Abstract().Get();

    for (const PrimitiveDef& p : kPrimitives)
    {
        // Goes to NewClass directly because the C++ type is known only as a table entry here, not
        // as a template argument. There is no builder to chain on, so the parent and the kinds are
        // set by hand on the next lines.
        Class* k = m.NewClass("System", p.name, p.cppType, p.size, p.size, true);
        k->parentSpec = Detail::ParseTypeSpec("System.ValueType");
        k->byval.kind = k->byref.kind = p.kind;
    }
    Class* voidClass = m.DefineRuntimeClass("System", "Void").Parent("System.ValueType").Get();
    // Void has no C++ type to take its nature from, so it is marked as a value type by hand, in
    // keeping with its ValueType parent.
    voidClass->valueType = true;
    // Replaces the whole by-value descriptor, pointing it back at the class; the by-reference one
    // is left as the builder made it.
    voidClass->byval = {kTypeVoid, false, voidClass};

    c.string = m.DefineClass<String>("System", "String").Flags(kTypeSealed).Get();
    c.string->byval.kind = c.string->byref.kind = kTypeString;
    c.array = m.DefineClass<Array>("System", "Array").Abstract().Get();

    // Comes before DefineRuntimeType, and RuntimeType is looked up by name near the end, once the
    // helpers have run.
    m.DefineRuntimeClass("System", "Type").Abstract();
    DefineRuntimeType(m);

    m.DefineRuntimeClass("System", "Attribute").Abstract();
    m.DefineRuntimeClass("System", "SerializableAttribute").Parent("System.Attribute");
    m.DefineRuntimeClass("System", "NonSerializedAttribute").Parent("System.Attribute");
    m.DefineRuntimeClass("System", "ObsoleteAttribute").Parent("System.Attribute");

    // The element class of _invocationList cannot be told from a C++ array pointer, so it is
    // spelled out as a string. The delegate classes below reuse DelegateObject and inherit these
    // three fields.
    c.delegate = m.DefineClass<DelegateObject>("System", "Delegate")
                     .Abstract()
                     .Field("_target", &DelegateObject::target, kFieldPrivate)
                     .Field("_method", &DelegateObject::method, kFieldPrivate)
                     .Field("_invocationList", &DelegateObject::invocationList, "System.Delegate[]", kFieldPrivate)
                     .Get();
    m.DefineClass<DelegateObject>("System", "MulticastDelegate").Parent("System.Delegate").Abstract();
    m.DefineClass<DelegateObject>("System", "Action").Parent("System.MulticastDelegate");
    // The number after the backtick and the argument of GenericDefinition have to agree: Action`2
    // takes two type parameters, Func`1 one.
    m.DefineClass<DelegateObject>("System", "Action`1").Parent("System.MulticastDelegate").GenericDefinition(1);
    m.DefineClass<DelegateObject>("System", "Action`2").Parent("System.MulticastDelegate").GenericDefinition(2);
    m.DefineClass<DelegateObject>("System", "Func`1").Parent("System.MulticastDelegate").GenericDefinition(1);
    m.DefineClass<DelegateObject>("System", "UnhandledExceptionEventHandler").Parent("System.MulticastDelegate");
    m.DefineClass<UnhandledExceptionEventArgsObject>("System", "UnhandledExceptionEventArgs")
        .Field("_exception", &UnhandledExceptionEventArgsObject::exceptionObject, kFieldPrivate)
        .Field("_isTerminating", &UnhandledExceptionEventArgsObject::isTerminating, kFieldPrivate);

    m.DefineInterface("System", "IDisposable").AbstractMethod("Dispose", "System.Void");
    m.DefineInterface("System.Collections", "IEnumerator")
        .AbstractMethod("MoveNext", "System.Boolean")
        .AbstractMethod("get_Current", "System.Object")
        .AbstractMethod("Reset", "System.Void");
    // Base of coroutine enumerators written in C++; subclasses override MoveNext.
    m.DefineClass<IteratorObject>("System.Runtime.CompilerServices", "IteratorBase")
        .Abstract()
        .Implements("System.Collections.IEnumerator")
        .Implements("System.IDisposable")
        .Field("$current", &IteratorObject::current, kFieldPrivate)
        .Field("$PC", &IteratorObject::state, kFieldPrivate)
        .AbstractMethod("MoveNext", "System.Boolean")
        .Method<&IteratorObject::get_Current>("get_Current")
        .Method<&IteratorObject::Reset>("Reset")
        .Method<&IteratorObject::Dispose>("Dispose");

    // List`1 has no C++ layout here, so its fields are declared by type name; !0 stands for the
    // first type parameter, making _items a string array in a list of strings. _defaultCapacity is
    // a static literal and takes no room in the instances.
    m.DefineRuntimeClass("System.Collections.Generic", "List`1")
        .GenericDefinition(1)
        .Flags(kTypeSerializable)
        .RuntimeField("System.Int32", "_defaultCapacity", kFieldPrivate | kFieldStatic | kFieldLiteral)
        .RuntimeField("!0[]", "_items", kFieldPrivate)
        .RuntimeField("System.Int32", "_size", kFieldPrivate)
        .RuntimeField("System.Int32", "_version", kFieldPrivate);
    m.DefineRuntimeClass("System.Collections.Generic", "Stack`1")
        .GenericDefinition(1)
        .Flags(kTypeSerializable)
        .RuntimeField("!0[]", "_array", kFieldPrivate)
        .RuntimeField("System.Int32", "_size", kFieldPrivate)
        .RuntimeField("System.Int32", "_version", kFieldPrivate);
    struct Hashed
    {
        const char* name;
        int arity;
        // Type of the _values field, the one field whose type differs between the two classes.
        const char* values;
    };
    // Both hashed collections get the same field names in the same order, so a field added or
    // moved here changes both. Dictionary`2 stores its values as !1[], the second type parameter;
    // HashSet`1 has just one parameter, so its _values is declared as a plain System.Object.
    for (const Hashed& h : {Hashed{"Dictionary`2", 2, "!1[]"}, Hashed{"HashSet`1", 1, "System.Object"}})
        m.DefineRuntimeClass("System.Collections.Generic", h.name)
            .GenericDefinition(h.arity)
            .Flags(kTypeSerializable)
            .RuntimeField("System.Int32[]", "_buckets", kFieldPrivate)
            .RuntimeField("System.Int32[]", "_next", kFieldPrivate)
            .RuntimeField("System.Int32[]", "_hashes", kFieldPrivate)
            .RuntimeField("!0[]", "_keys", kFieldPrivate)
            .RuntimeField(h.values, "_values", kFieldPrivate)
            .RuntimeField("System.Int32", "_count", kFieldPrivate)
            .RuntimeField("System.Int32", "_freeList", kFieldPrivate)
            .RuntimeField("System.Int32", "_freeCount", kFieldPrivate)
            .RuntimeField("System.Int32", "_version", kFieldPrivate);
    m.DefineRuntimeClass("System", "Comparison`1").GenericDefinition(1).Parent("System.MulticastDelegate");

    DefineExceptions(m);
    DefineClassLibrary(m);
    DefineEncoding(m);
    DefineMemoryStream(m);
    DefineUri(m);
    DefineRegex(m);
    DefineClassicCollections(m);

    // These classes were declared by helpers that hand back no pointer, or in a chain whose result
    // was not kept, so they are fetched by name; the lookup has to follow the declarations.
    c.exception = FindClass(m.GetImage(), "System", "Exception");
    c.runtimeType = FindClass(m.GetImage(), "System", "RuntimeType");
    c.dictionary = FindClass(m.GetImage(), "System.Collections.Generic", "Dictionary`2");
    c.hashSet = FindClass(m.GetImage(), "System.Collections.Generic", "HashSet`1");
    // Handed over once, after the last pointer has been filled in.
    SetCorlibClasses(c);
}
} // namespace ScriptRuntime::Internal
