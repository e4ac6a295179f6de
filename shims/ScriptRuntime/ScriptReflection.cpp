// The class library's reflection pieces the script API builds on: method
// objects, stack traces over the invoke stack, delegates made from reflected
// methods, attributes as objects, System.Guid, the date-time and time-span
// values; also registers the non-generic System.Collections.Stack.
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "shims/ScriptRuntime/ScriptDateTime.h"
#include "shims/ScriptRuntime/ScriptInternal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ScriptRuntime
{
namespace
{
Class* CorlibClass(const char* nameSpace, const char* name) { return FindCorlibClass(nameSpace, name); }

[[noreturn]] void ThrowArgument(const char* message) { ThrowSystemException("ArgumentException", message); }
} // namespace

// ---- method objects ---------------------------------------------------------------------------

Object* MethodInfoFromMethod(const Method* method)
{
    if (!method) return nullptr;
    // Held over both the test and the store, so two threads asking at once cannot make two
    // objects. Each method keeps one object, and scripts can compare method objects by reference.
    std::lock_guard lock(Internal::MetadataMutex());
    // The cached object lives in the Method itself, so constness is cast away to fill it on first
    // use.
    Method* m = const_cast<Method*>(method);
    if (!m->infoObject)
    {
        auto* info = static_cast<MethodInfoObject*>(NewObject(CorlibClass("System.Reflection", "RuntimeMethodInfo")));
        info->impl = method;
        NewGCHandle(info, kHandleStrong); // lives as long as the domain, like a type object
        m->infoObject = info;
    }
    return m->infoObject;
}

const Method* MethodFromMethodInfo(const Object* info)
{
    // The class must match exactly, as this test is what makes the cast below valid. Any other
    // object, or null, gives null, which CreateDelegate reports as an argument error.
    if (!info || info->klass != CorlibClass("System.Reflection", "RuntimeMethodInfo")) return nullptr;
    return static_cast<const MethodInfoObject*>(info)->impl;
}

namespace
{
// Adds script-visible getters to MethodInfoObject but no fields, so the objects allocated by
// MethodInfoFromMethod can be used through it unchanged.
struct MethodInfoMembers : MethodInfoObject
{
    String* get_Name() const { return NewString(impl->name.c_str()); }
    Object* get_DeclaringType() const { return SystemTypeFromClass(impl->klass); }
    bool get_IsStatic() const { return (impl->flags & kMethodStatic) != 0; }
};
} // namespace

// ---- stack traces ------------------------------------------------------------------------------

StackTraceObject* NewStackTrace(int32_t skipFrames, bool needFileInfo)
{
    (void)needFileInfo; // there is none to give
    std::vector<const Method*> methods;
    Internal::CollectInvokeFrames(methods);
    // Negative counts skip nothing, and larger ones stop at the number of frames, so the
    // subtraction below cannot wrap. With 5 frames, skipping 2 stores methods 2 to 4 at indexes 0
    // to 2; skipping 9 gives an empty array.
    const size_t skip = skipFrames > 0 ? std::min(size_t(skipFrames), methods.size()) : 0;
    Class* frameClass = CorlibClass("System.Diagnostics", "StackFrame");
    auto* trace = static_cast<StackTraceObject*>(NewObject(CorlibClass("System.Diagnostics", "StackTrace")));
    trace->frames = NewArray(frameClass, intptr_t(methods.size() - skip));
    for (size_t i = skip; i < methods.size(); ++i)
    {
        auto* frame = static_cast<StackFrameObject*>(NewObject(frameClass));
        // Only the method is filled in; the file name and line number are left as NewObject made
        // them.
        frame->method = MethodInfoFromMethod(methods[i]);
        ArraySetRef(trace->frames, intptr_t(i - skip), frame);
    }
    return trace;
}

int32_t StackTraceObject::get_FrameCount() const { return GetArrayLength(frames); }

StackFrameObject* StackTraceObject::GetFrame(int32_t index)
{
    // An index out of range gives null instead of an exception. A trace whose frames were never
    // set has length 0, so it ends here too.
    if (index < 0 || index >= GetArrayLength(frames)) return nullptr;
    return static_cast<StackFrameObject*>(ArrayGetRef(frames, index));
}

// ---- delegates from reflected methods ----------------------------------------------------------

DelegateObject* CreateDelegate(Object* delegateType, Object* target, Object* methodInfo)
{
    // The null checks come first, in parameter order, so that a missing argument is named before
    // its content is judged.
    if (!delegateType) Throw(NewArgumentNullException("type"));
    if (!methodInfo) Throw(NewArgumentNullException("method"));
    Class* klass = ClassFromSystemType(delegateType);
    Class* multicast = CorlibClass("System", "MulticastDelegate");
    // MulticastDelegate itself is refused along with abstract classes, since only a concrete
    // delegate type derived from it can be instantiated.
    if (!klass || klass == multicast || !IsDerivedFromClass(klass, multicast) || IsClassAbstract(klass))
        ThrowArgument("Type must derive from Delegate.");
    const Method* method = MethodFromMethodInfo(methodInfo);
    if (!method) ThrowArgument("MethodInfo must be a runtime MethodInfo object.");
    // An instance method needs a target of its declaring class or a derived one. For a static
    // method any target passed in is dropped, so delegates to the same static method have equal
    // targets and RemoveDelegate can match them.
    if (IsMethodInstance(method))
    {
        if (!target || !IsInstance(target, method->klass))
            ThrowArgument("Cannot bind to the target method because its signature is not compatible with that of the delegate type.");
    }
    else
        target = nullptr;
    return NewDelegate(klass, target, method);
}

Object* GetDelegateMethodInfo(const DelegateObject* d)
{
    if (!d) ThrowNullReference();
    // For a combined delegate the last entry speaks for the whole; for a single one the index is 0
    // and the delegate itself is returned.
    const DelegateObject* last = GetDelegateAt(d, GetDelegateCount(d) - 1);
    return MethodInfoFromMethod(last->method);
}

// ---- attributes as objects ----------------------------------------------------------------------

namespace
{
// The value of one text argument for a constructor parameter; false when the
// parameter's type takes no text.
bool ArgumentValue(const Class* context, const Type* type, const std::string& text, uint64_t& value, Object*& reference)
{
    // Both outputs are cleared first, so each case sets only the one it uses and a refused type
    // leaves zero and null.
    reference = nullptr;
    value = 0;
    switch (type->kind)
    {
    case kTypeString:
        reference = NewString(text.c_str());
        return true;
    case kTypeBoolean:
        // Just these two spellings count as true; other text, even "1" or "TRUE", reads as false.
        value = text == "true" || text == "True" ? 1 : 0;
        return true;
    case kTypeI4:
    case kTypeU4:
    case kTypeI8:
    case kTypeU8:
        // Base 0 lets the prefix choose the base: "16" and "0x10" both give 16, while "010" gives
        // 8. Text that does not start with a number gives 0.
        value = uint64_t(std::strtoll(text.c_str(), nullptr, 0));
        return true;
    case kTypeR4:
    {
        const float f = std::strtof(text.c_str(), nullptr);
        // Copies the bit pattern instead of converting the number, so that the address of value
        // can be handed on as the address of a float. 1.5 is stored as 0x3FC00000.
        std::memcpy(&value, &f, sizeof f);
        return true;
    }
    case kTypeValueType:
        // Enum arguments arrive as numbers, not as member names. Other structures cannot be
        // written as text.
        if (type->klass && type->klass->isEnum)
        {
            value = uint64_t(std::strtoll(text.c_str(), nullptr, 0));
            return true;
        }
        return false;
    case kTypeClass:
        // System.Type is the only class taken here: its text is a type name, looked up from the
        // context class. A name that is not found passes null and still counts as converted.
        if (type->klass && type->klass == CorlibClass("System", "Type"))
        {
            Class* named = FindClassByTypeName(context, text.c_str());
            reference = named ? SystemTypeFromClass(named) : nullptr;
            return true;
        }
        return false;
    default:
        return false;
    }
}

Object* MakeAttribute(const Class* carrier, Class* attribute, const std::vector<std::string>& arguments)
{
    Object* made = NewObject(attribute);
    // The constructor is chosen by the number of arguments, not by their types. If there is none,
    // or an argument cannot be converted, the object is returned without its constructor having
    // run.
    const Method* ctor = FindMethod(attribute, ".ctor", int(arguments.size()), false);
    if (!ctor) return made;
    // Sized in full before the loop because pointers keeps addresses of its elements; growing it
    // later would leave them dangling.
    std::vector<uint64_t> values(arguments.size());
    std::vector<void*> pointers(arguments.size());
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        Object* reference = nullptr;
        if (!ArgumentValue(carrier, ctor->params[i].type, arguments[i], values[i], reference)) return made;
        const TypeKind kind = ctor->params[i].type->kind;
        // References are passed as the pointer itself, while value types are passed as the address
        // of their slot in values.
        pointers[i] = kind == kTypeString || kind == kTypeClass ? static_cast<void*>(reference) : &values[i];
    }
    ExceptionObject* failure = nullptr;
    Invoke(ctor, made, pointers.data(), &failure);
    // A failure inside the constructor is caught by Invoke and raised again here, so it reaches
    // the caller of GetCustomAttributes as a script exception.
    if (failure) Throw(failure);
    return made;
}
} // namespace

Array* GetCustomAttributes(Class* klass, Class* attributeClass, bool inherit)
{
    if (!klass) ThrowNullReference();
    if (!attributeClass) Throw(NewArgumentNullException("attributeType"));
    std::vector<Object*> found;
    // Goes from the class up to its bases, so its own attributes come before inherited ones;
    // without inherit it stops after one step. Each class is passed on as the carrier, so type
    // names in arguments are looked up from where the attribute stands. Attributes with no stored
    // arguments get an empty list.
    for (const Class* k = klass; k; k = inherit ? k->parent : nullptr)
        for (size_t i = 0; i < k->attributes.size(); ++i)
            if (k->attributes[i] && IsSubclassOf(k->attributes[i], attributeClass))
                found.push_back(MakeAttribute(k, k->attributes[i], i < k->attributeArguments.size() ? k->attributeArguments[i]
                                                                                                   : std::vector<std::string>()));
    // The array has the requested attribute type, and the filter above has admitted only matching
    // classes, so the checked stores succeed. With no match the result is an empty array, not
    // null. The attribute objects are made anew on each call.
    Array* out = NewArray(attributeClass, intptr_t(found.size()));
    for (size_t i = 0; i < found.size(); ++i) ArraySetRef(out, intptr_t(i), found[i]);
    return out;
}

// ---- System.Guid -----------------------------------------------------------------------------------

bool operator==(const Guid& x, const Guid& y) { return std::memcmp(&x, &y, sizeof(Guid)) == 0; }

namespace
{
// Returns -1 for anything but an ASCII hex digit, including misplaced hyphens, which is how
// TryParseGuid finds bad text.
int HexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f'; }
} // namespace

// Accepts 32 hex digits, or 36 characters with hyphens, the latter also inside braces or
// parentheses, with white space around the whole. out is written only after every byte has parsed,
// so a failed call leaves it as it was.
bool TryParseGuid(std::u16string_view text, Guid& out)
{
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    // Brackets must be a matching pair and are recognised only around the hyphenated form: 36
    // characters plus 2. Bracketed text without hyphens has 34 characters and fails the length
    // test below.
    if (text.size() == 38 && ((text.front() == u'{' && text.back() == u'}') || (text.front() == u'(' && text.back() == u')')))
        text = text.substr(1, 36);
    const bool hyphens = text.size() == 36;
    if (!hyphens && text.size() != 32) return false;
    uint8_t bytes[16];
    // Needs no bounds check in the loop: 16 bytes take 32 digits, and the 4 hyphens are consumed
    // only when the text has 36 characters, so at ends exactly at the text's length.
    size_t at = 0;
    for (int n = 0; n < 16; ++n)
    {
        // Hyphens stand after the 4th, 6th, 8th and 10th byte of the "D" form.
        if (hyphens && (n == 4 || n == 6 || n == 8 || n == 10))
        {
            if (text[at] != u'-') return false;
            ++at;
        }
        const int hi = HexValue(text[at]), lo = HexValue(text[at + 1]);
        if (hi < 0 || lo < 0) return false;
        // Joins two digits into one byte: "7f" gives 7 * 16 + 15 = 127.
        bytes[n] = uint8_t(hi * 16 + lo);
        at += 2;
    }
    // The first three parts are built by value, most significant byte first, so the text
    // "00112233" gives 0x00112233 whatever the machine's byte order. Widening to uint32_t first
    // keeps a byte of 0x80 or more from being shifted into the sign of an int.
    out.a = int32_t(uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3]);
    out.b = int16_t(bytes[4] << 8 | bytes[5]);
    out.c = int16_t(bytes[6] << 8 | bytes[7]);
    // Fills d to k in one copy, which needs these eight byte fields to stay adjacent and in this
    // order.
    std::memcpy(&out.d, bytes + 8, 8);
    return true;
}

Guid ParseGuid(const String* text)
{
    if (!text) Throw(NewArgumentNullException("input"));
    Guid g{};
    if (!TryParseGuid(StringView(text), g)) ThrowSystemException("FormatException", "Unrecognized Guid format.");
    return g;
}

std::string GuidToString(const Guid& g)
{
    // The text takes 36 characters and a terminating zero, so 40 is enough.
    char buffer[40];
    // b and c are signed, so they pass through uint16_t first. Without that, -1 would be
    // sign-extended and printed as ffffffff instead of ffff.
    std::snprintf(buffer, sizeof buffer, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", uint32_t(g.a), uint32_t(uint16_t(g.b)),
                  uint32_t(uint16_t(g.c)), g.d, g.e, g.f, g.g, g.h, g.i, g.j, g.k);
    return buffer;
}

String* Guid::ToString() const { return NewString(GuidToString(*this).c_str()); }

// ---- registration ------------------------------------------------------------------------------------

void Internal::DefineClassLibrary(ModuleBuilder& m)
{
    // These bases have no native layout of their own here; they give RuntimeMethodInfo the parent
    // chain that scripts expect, and each is defined before the class that names it as parent.
    m.DefineRuntimeClass("System.Reflection", "MemberInfo").Abstract();
    m.DefineRuntimeClass("System.Reflection", "MethodBase").Parent("System.Reflection.MemberInfo").Abstract();
    m.DefineRuntimeClass("System.Reflection", "MethodInfo").Parent("System.Reflection.MethodBase").Abstract();
    // MethodInfoFromMethod and MethodFromMethodInfo look this class up by name, so the strings
    // must stay in step. The cast on _impl is needed because a pointer to an inherited member has
    // the base class in its type.
    m.DefineClass<MethodInfoMembers>("System.Reflection", "RuntimeMethodInfo")
        .Parent("System.Reflection.MethodInfo")
        .Flags(kTypeSealed)
        .Field("_impl", static_cast<const Method* MethodInfoMembers::*>(&MethodInfoMembers::impl), kFieldPrivate)
        .Method<&MethodInfoMembers::get_Name>("get_Name")
        .Method<&MethodInfoMembers::get_DeclaringType>("get_DeclaringType")
        .Method<&MethodInfoMembers::get_IsStatic>("get_IsStatic");

    // The method field holds a plain object reference, so its script type is given by name. The
    // same is done for the frames array of StackTrace, whose C++ type does not tell its element
    // type.
    m.DefineClass<StackFrameObject>("System.Diagnostics", "StackFrame")
        .Field("_method", &StackFrameObject::method, "System.Reflection.MethodBase", kFieldPrivate)
        .Field("_fileName", &StackFrameObject::fileName, kFieldPrivate)
        .Field("_lineNumber", &StackFrameObject::lineNumber, kFieldPrivate)
        .Method<&StackFrameObject::GetMethod>("GetMethod")
        .Method<&StackFrameObject::GetFileName>("GetFileName")
        .Method<&StackFrameObject::GetFileLineNumber>("GetFileLineNumber");
    m.DefineClass<StackTraceObject>("System.Diagnostics", "StackTrace")
        .Field("_frames", &StackTraceObject::frames, "System.Diagnostics.StackFrame[]", kFieldPrivate)
        .Method<&StackTraceObject::get_FrameCount>("get_FrameCount")
        .Method<&StackTraceObject::GetFrame>("GetFrame", {"index"});

    // The private fields make up the 16 bytes: one of four bytes, two of two bytes and eight
    // single ones. Equality compares all of them as raw memory.
    m.DefineValueType<Guid>("System", "Guid")
        .Field("_a", &Guid::a, kFieldPrivate).Field("_b", &Guid::b, kFieldPrivate).Field("_c", &Guid::c, kFieldPrivate)
        .Field("_d", &Guid::d, kFieldPrivate).Field("_e", &Guid::e, kFieldPrivate).Field("_f", &Guid::f, kFieldPrivate)
        .Field("_g", &Guid::g, kFieldPrivate).Field("_h", &Guid::h, kFieldPrivate).Field("_i", &Guid::i, kFieldPrivate)
        .Field("_j", &Guid::j, kFieldPrivate).Field("_k", &Guid::k, kFieldPrivate)
        .Method<&Guid::Construct>(".ctor", {"g"})
        .Method<&Guid::Parse>("Parse", {"input"})
        .Method<&Guid::ToString>("ToString")
        .Method<&Guid::Equals>("Equals", {"g"})
        .Method<&Guid::op_Equality>("op_Equality", {"a", "b"})
        .Method<&Guid::op_Inequality>("op_Inequality", {"a", "b"});

    // The tick count is the only member registered here, giving scripts the type and its layout
    // but no methods.
    m.DefineValueType<TimeSpan>("System", "TimeSpan").Field("_ticks", &TimeSpan::ticks, kFieldPrivate);

    // The element type of _array is spelled out as System.Object[], since a native Array pointer
    // says nothing about what it holds.
    m.DefineClass<ObjectStackBase>("System.Collections", "Stack")
        .Flags(kTypeSerializable)
        .Field("_array", static_cast<Array* ObjectStackBase::*>(&ObjectStackBase::array), "System.Object[]", kFieldPrivate)
        .Field("_size", static_cast<int32_t ObjectStackBase::*>(&ObjectStackBase::size), kFieldPrivate)
        .Field("_version", static_cast<int32_t ObjectStackBase::*>(&ObjectStackBase::version), kFieldPrivate)
        .Method<&ObjectStackBase::Construct>(".ctor")
        .Method<&ObjectStackBase::Push>("Push", {"obj"})
        .Method<&ObjectStackBase::Pop>("Pop")
        .Method<&ObjectStackBase::Peek>("Peek")
        .Method<&ObjectStackBase::get_Count>("get_Count")
        .Method<&ObjectStackBase::Clear>("Clear");

    // Adds to the existing Delegate class instead of defining one, so that class must already be
    // in the image when this runs. CreateDelegate takes plain Object pointers, so parameters 0 and
    // 2 are given their script types by name; parameter 1, the target, stays an object.
    ClassBuilder<DelegateObject>(m, FindClass(m.GetImage(), "System", "Delegate"))
        .Method<&CreateDelegate>("CreateDelegate", {"type", "firstArgument", "method"})
        .ParamType(0, "System.Type")
        .ParamType(2, "System.Reflection.MethodInfo");
}
} // namespace ScriptRuntime
