// Objects, boxing, casts, strings, arrays, exceptions and delegates.
#include "shims/ScriptRuntime/ScriptInternal.h"

#include <climits>
#include <cstring>

namespace ScriptRuntime
{
using Internal::Corlib;

// ---- objects ----------------------------------------------------------------------

Object* NewObject(Class* klass)
{
    // A null class gives a null object instead of an error, so a failed class lookup can be passed
    // straight in. Callers that go on to write fields need a class they know exists.
    if (!klass) return nullptr;
    return Internal::Allocate(klass, size_t(klass->instanceSize));
}

Class* GetObjectClass(const Object* obj) { return obj ? obj->klass : nullptr; }

// Copies valueSize bytes from value into the payload of a fresh object, so later changes to the
// source do not reach the box. Neither pointer is checked: the class must exist and value must
// point at a full value of it.
Object* Box(Class* valueClass, const void* value)
{
    Object* o = NewObject(valueClass);
    std::memcpy(Unbox(o), value, size_t(valueClass->valueSize));
    return o;
}

// Null is an instance of nothing, so As gives null for it, while CastClass lets null through as a
// valid reference of any type.
bool IsInstance(const Object* obj, const Class* klass) { return obj && IsAssignableFrom(klass, obj->klass); }

Object* As(Object* obj, const Class* klass) { return IsInstance(obj, klass) ? obj : nullptr; }

Object* CastClass(Object* obj, const Class* klass)
{
    if (!obj || IsAssignableFrom(klass, obj->klass)) return obj;
    // Throw is [[noreturn]], which is why no return follows. The order in the test above matters
    // too: obj->klass is read here only because null has already left.
    Throw(NewInvalidCastException(obj->klass, klass));
}

Object* CompareExchangeReference(Object** field, Object* value, Object* comparand)
{
    std::atomic_ref<Object*> ref(*field);
    // On failure compare_exchange_strong writes the field's current value into comparand; on
    // success comparand already equals the old value. Returning comparand therefore yields what
    // the field held before the call in both cases, and the caller detects a successful swap by
    // comparing the result with what it passed.
    ref.compare_exchange_strong(comparand, value, std::memory_order_seq_cst);
    return comparand;
}

// ---- strings ------------------------------------------------------------------------

// The standard's practice: the longest well-formed start of a bad sequence
// becomes one U+FFFD, and decoding goes on after it.
std::u16string Internal::Utf8ToUtf16(const char* s, size_t n)
{
    const auto* p = reinterpret_cast<const uint8_t*>(s);
    std::u16string out;
    // The byte count is an upper bound for the result: one to three bytes give one unit, four
    // bytes give two, and a bad sequence gives one unit for at least one byte.
    out.reserve(n);
    size_t i = 0;
    while (i < n)
    {
        const uint8_t b = p[i];
        if (b < 0x80)
        {
            out += char16_t(b);
            ++i;
            continue;
        }
        int need = 0;
        uint32_t c = 0;
        // Bounds for the next continuation byte. Only the second byte of a sequence can have
        // narrower ones: after E0 it starts at A0 and after F0 at 90, to refuse overlong forms;
        // after ED it ends at 9F, to refuse surrogates; after F4 it ends at 8F, to stay within
        // U+10FFFF.
        uint8_t lo = 0x80, hi = 0xBF;
        // C0 and C1 could only begin overlong forms of ASCII, so they fall to the last branch,
        // together with stray continuation bytes and F5 to FF.
        if (b >= 0xC2 && b <= 0xDF) need = 1, c = b & 0x1F;
        else if (b >= 0xE0 && b <= 0xEF) need = 2, c = b & 0x0F, lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
        else if (b >= 0xF0 && b <= 0xF4) need = 3, c = b & 0x07, lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
        else
        {
            out += u'\xFFFD';
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < need; ++k, ++j)
        {
            if (j >= n || p[j] < lo || p[j] > hi)
            {
                ok = false;
                break;
            }
            c = (c << 6) | (p[j] & 0x3F);
            // From the third byte on the full continuation range holds again, whatever the lead
            // byte was.
            lo = 0x80;
            hi = 0xBF;
        }
        // On failure j stands on the offending byte, which is not consumed and gets decoded
        // afresh. E2 82 41 accepts 82, stops at 41, emits one U+FFFD and then reads 41 as the
        // letter A.
        i = j;
        if (!ok)
            out += u'\xFFFD';
        else if (c >= 0x10000)
        {
            // Splits the code point into a surrogate pair. U+1F600 leaves 0xF600; its top bits are
            // 0x3D and its low ten bits 0x200, giving D83D DE00.
            c -= 0x10000;
            out += char16_t(0xD800 + (c >> 10));
            out += char16_t(0xDC00 + (c & 0x3FF));
        }
        else
            out += char16_t(c);
    }
    return out;
}

namespace
{
// A zeroed string of `length` characters (and the terminating zero).
String* AllocateString(size_t length)
{
    // Checked before any arithmetic on the length, so the doubled size cannot wrap and the
    // narrowing to int32_t below keeps the value. Too long a text raises the C++ std::bad_alloc,
    // not a script exception.
    if (length > size_t(INT32_MAX) / 2 - 16) throw std::bad_alloc();
    auto* s = static_cast<String*>(Internal::Allocate(Corlib().string, kStringCharsOffset + 2 * (length + 1)));
    s->length = int32_t(length);
    return s;
}
} // namespace

String* NewStringUtf16(const char16_t* chars, size_t length)
{
    String* s = AllocateString(length);
    // chars may be null when length is 0, and memcpy must not be given a null pointer even for
    // zero bytes.
    if (length) std::memcpy(Chars(s), chars, 2 * length);
    return s;
}

String* NewStringWithLength(const char* utf8, size_t byteLength)
{
    // ASCII (most texts native code hands over) widens in place, without the
    // intermediate copy.
    size_t ascii = 0;
    while (ascii < byteLength && static_cast<unsigned char>(utf8[ascii]) < 0x80) ++ascii;
    // True only if no byte of 0x80 or above was met, which includes empty input. Otherwise the
    // decoder starts again from the first byte, not from where the scan stopped.
    if (ascii == byteLength)
    {
        String* s = AllocateString(byteLength);
        char16_t* chars = Chars(s);
        for (size_t i = 0; i < byteLength; ++i) chars[i] = char16_t(static_cast<unsigned char>(utf8[i]));
        return s;
    }
    // The string's length must be known before it is allocated, and with multi-byte sequences it
    // differs from the byte count, so the text is decoded in full first.
    const std::u16string u = Internal::Utf8ToUtf16(utf8, byteLength);
    return NewStringUtf16(u.data(), u.size());
}

// Null text stays a null string, not an empty one. This form ends at the first zero byte; the
// std::string form below passes the size on and so keeps zeros inside the text.
String* NewString(const char* utf8) { return utf8 ? NewStringWithLength(utf8, std::strlen(utf8)) : nullptr; }
String* NewString(const std::string& utf8) { return NewStringWithLength(utf8.data(), utf8.size()); }

// Reads the code point at i, which must be below v.size(). For a pair, i is moved to the second
// unit, not past it, so the caller's own ++i completes the step. D83D DE00 gives 0x10000 + (0x3D
// << 10) + 0x200 = 0x1F600.
uint32_t Internal::NextCodePoint(std::u16string_view v, size_t& i)
{
    const uint32_t c = v[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < v.size() && v[i + 1] >= 0xDC00 && v[i + 1] <= 0xDFFF)
        return 0x10000 + ((c - 0xD800) << 10) + (v[++i] - 0xDC00);
    return c >= 0xD800 && c <= 0xDFFF ? 0xFFFD : c; // a lone surrogate
}

std::string StringToUtf8(const String* s) { return s ? Internal::Utf16ToUtf8(StringView(s)) : std::string(); }

std::string Internal::Utf16ToUtf8(std::u16string_view v)
{
    std::string out;
    out.reserve(v.size());
    for (size_t i = 0; i < v.size(); ++i)
    {
        const uint32_t cp = Internal::NextCodePoint(v, i);
        // The length of the output follows from the size of the code point: U+20AC is below
        // 0x10000 and becomes E2 82 AC. NextCodePoint has already turned lone surrogates into
        // U+FFFD, so no surrogate is ever encoded here.
        if (cp < 0x80) out.push_back(char(cp));
        else if (cp < 0x800)
        {
            out.push_back(char(0xC0 | (cp >> 6)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        }
        else if (cp < 0x10000)
        {
            out.push_back(char(0xE0 | (cp >> 12)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        }
        else
        {
            out.push_back(char(0xF0 | (cp >> 18)));
            out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

int32_t GetStringLength(const String* s) { return s ? s->length : 0; }

std::u16string_view StringView(const String* s)
{
    if (!s) return {};
    // The view points into the string object itself without copying, so it must not be used after
    // the string is gone.
    return {Chars(const_cast<String*>(s)), size_t(s->length)};
}

// ---- arrays ----------------------------------------------------------------------------

Array* NewArray(Class* elementClass, intptr_t length)
{
    // Must come before the length is cast to size_t, where a negative number would turn into a
    // huge one.
    if (length < 0) ThrowSystemException("OverflowException", "Arithmetic operation resulted in an overflow.");
    Class* k = GetArrayClass(elementClass, 1);
    if (!k) ThrowNullReference();
    const size_t elementSize = size_t(k->elementSize);
    // Dividing the limit instead of multiplying the length keeps the test itself from overflowing,
    // and the further halving leaves a wide margin. The elementSize test in front prevents a
    // division by zero.
    if (elementSize && size_t(length) > (SIZE_MAX - kArrayHeaderSize) / elementSize / 2) throw std::bad_alloc();
    auto* a = static_cast<Array*>(Internal::Allocate(k, kArrayHeaderSize + size_t(length) * elementSize));
    a->length = uintptr_t(length);
    return a;
}

int32_t GetArrayLength(const Array* a) { return a ? int32_t(a->length) : 0; }

void* ArrayElementAddress(Array* a, intptr_t index)
{
    if (!a) ThrowNullReference();
    // The unsigned cast folds both bounds into one comparison: index -1 becomes the largest
    // uintptr_t and fails like any index past the end.
    if (uintptr_t(index) >= a->length) ThrowSystemException("IndexOutOfRangeException", "Index was outside the bounds of the array.");
    return static_cast<char*>(ArrayData(a)) + size_t(index) * size_t(a->klass->elementSize);
}

// Reads the slot as an object reference without looking at the element type, so it is meant for
// arrays whose elements are references.
Object* ArrayGetRef(Array* a, intptr_t index) { return *static_cast<Object**>(ArrayElementAddress(a, index)); }

void ArraySetRef(Array* a, intptr_t index, Object* value)
{
    // Taken first so that a null array or a bad index is reported before a type mismatch.
    void* slot = ArrayElementAddress(a, index);
    const Class* element = a->klass->elementClass;
    // An array may be reached through a more general type than it was made with, so the check uses
    // its real element class. Null fits any reference array, but value type elements are refused
    // even for null.
    if (element->valueType || (value && !IsAssignableFrom(element, value->klass)))
        ThrowSystemException("ArrayTypeMismatchException", "Attempted to access an element as a type incompatible with the array.");
    *static_cast<Object**>(slot) = value;
}

// ---- exceptions ---------------------------------------------------------------------------

[[noreturn]] void Throw(ExceptionObject* exception)
{
    // Throwing null raises a NullReferenceException instead, through a second pass of this
    // function.
    if (!exception) ThrowNullReference();
    // The trace is taken on the first throw only, so an exception thrown again still shows where
    // it began. An empty trace is not stored, which leaves a later throw free to try again.
    if (!exception->stackTrace)
    {
        const std::string trace = CaptureStackTrace();
        if (!trace.empty()) exception->stackTrace = NewString(trace.c_str());
    }
    throw ScriptThrow{exception};
}

[[noreturn]] void ThrowNullReference()
{
    Throw(NewSystemException("NullReferenceException", "Object reference not set to an instance of an object."));
}

[[noreturn]] void ThrowSystemException(const char* name, const char* message) { Throw(NewSystemException(name, message)); }

ExceptionObject* NewException(const Image* image, const char* nameSpace, const char* name, const char* message)
{
    Class* k = FindClass(image ? image : GetCorlibImage(), nameSpace, name);
    // Unknown names and classes that are not exceptions both give null, which NewSystemException
    // uses to choose its fallback. The cast below also depends on this test. No script constructor
    // is run; the message is stored directly.
    if (!k || !IsSubclassOf(k, Corlib().exception)) return nullptr;
    auto* e = static_cast<ExceptionObject*>(NewObject(k));
    e->message = NewString(message);
    return e;
}

ExceptionObject* NewSystemException(const char* name, const char* message)
{
    ExceptionObject* e = NewException(nullptr, "System", name, message);
    if (!e) e = NewException(nullptr, "System", "Exception", message); // an unknown name still reports its text
    return e;
}

ExceptionObject* NewMissingMethodException(const char* signature) { return NewSystemException("MissingMethodException", signature); }

ExceptionObject* NewArgumentNullException(const char* paramName)
{
    // The cast requires the core library to define ArgumentNullException with the layout of
    // ArgumentExceptionObject, since paramName is written right after it.
    auto* e = static_cast<ArgumentExceptionObject*>(NewSystemException("ArgumentNullException", "Value cannot be null."));
    e->paramName = NewString(paramName);
    return e;
}

ExceptionObject* NewInvalidCastException(const Class* from, const Class* to)
{
    const std::string text =
        "Unable to cast object of type '" + GetClassFullName(from) + "' to type '" + GetClassFullName(to) + "'.";
    return NewSystemException("InvalidCastException", text.c_str());
}

std::string DescribeException(const ExceptionObject* e)
{
    if (!e) return "<none>";
    std::string text = GetClassFullName(e->klass);
    if (e->message) text += ": " + StringToUtf8(e->message);
    return text;
}

void IteratorObject::Reset() { ThrowSystemException("NotSupportedException", "Specified method is not supported."); }

// ---- delegates ------------------------------------------------------------------------------

DelegateObject* NewDelegate(Class* delegateClass, Object* target, const Method* method)
{
    if (!delegateClass || !method) ThrowNullReference();
    auto* d = static_cast<DelegateObject*>(NewObject(delegateClass));
    // invocationList is not set here: a delegate without a list counts as a single call. A null
    // target is accepted, as CreateDelegate passes one for static methods.
    d->target = target;
    d->method = method;
    return d;
}

int GetDelegateCount(const DelegateObject* d)
{
    if (!d) return 0;
    return d->invocationList ? int(d->invocationList->length) : 1;
}

// A delegate without a list is its own only entry, and index is then ignored. d must not be null;
// loops bounded by GetDelegateCount keep to that, because null counts as 0.
DelegateObject* GetDelegateAt(const DelegateObject* d, int index)
{
    if (!d->invocationList) return const_cast<DelegateObject*>(d);
    return static_cast<DelegateObject*>(ArrayGetRef(d->invocationList, index));
}

namespace
{
DelegateObject* FromChain(Class* klass, const std::vector<DelegateObject*>& chain)
{
    // An empty chain is represented by null and a chain of one by the existing delegate, so a list
    // is only ever built for two or more entries.
    if (chain.empty()) return nullptr;
    if (chain.size() == 1) return chain[0];
    // Only the new objects' own references keep the chain alive; no collection can
    // run here (safe points are outside script code), so building it in steps is fine.
    Array* list = NewArray(Corlib().delegate, intptr_t(chain.size()));
    for (size_t i = 0; i < chain.size(); ++i) ArrayAt<Object*>(list, intptr_t(i)) = chain[i];
    auto* d = static_cast<DelegateObject*>(NewObject(klass));
    // The combined delegate shows the target and method of its last entry, matching
    // InvokeDelegate, which returns the last result.
    d->target = chain.back()->target;
    d->method = chain.back()->method;
    d->invocationList = list;
    return d;
}

// Adds the single entries of d rather than d itself, so combined delegates stay flat. Null adds
// nothing.
void AppendChain(std::vector<DelegateObject*>& out, const DelegateObject* d)
{
    for (int i = 0, n = GetDelegateCount(d); i < n; ++i) out.push_back(GetDelegateAt(d, i));
}
} // namespace

DelegateObject* CombineDelegates(DelegateObject* a, DelegateObject* b)
{
    if (!a) return b;
    if (!b) return a;
    // The classes must be identical; a common base is not enough.
    if (a->klass != b->klass) ThrowSystemException("ArgumentException", "Delegates must be of the same type.");
    std::vector<DelegateObject*> chain;
    AppendChain(chain, a);
    AppendChain(chain, b);
    return FromChain(a->klass, chain);
}

DelegateObject* RemoveDelegate(DelegateObject* a, DelegateObject* b)
{
    if (!a || !b) return a;
    std::vector<DelegateObject*> chain, remove;
    AppendChain(chain, a);
    AppendChain(remove, b);
    // Also protects the unsigned subtraction below, which would wrap if remove were the longer
    // one.
    if (remove.size() > chain.size()) return a;
    // Tries the last possible position first, so the latest matching run is the one removed. With
    // chain x, y, x and remove x, start takes 2 first and matches, leaving x, y. The decrement
    // inside the test lets start reach 0 without wrapping.
    for (size_t start = chain.size() - remove.size() + 1; start-- > 0;)
    {
        bool match = true;
        // Entries are equal when target and method are the same pointers, so separately made
        // delegates for one method still match. The whole of remove must appear as one unbroken
        // run.
        for (size_t i = 0; match && i < remove.size(); ++i)
            match = chain[start + i]->target == remove[i]->target && chain[start + i]->method == remove[i]->method;
        if (!match) continue;
        chain.erase(chain.begin() + ptrdiff_t(start), chain.begin() + ptrdiff_t(start + remove.size()));
        return FromChain(a->klass, chain);
    }
    return a;
}

Object* InvokeDelegate(DelegateObject* d, void** args, ExceptionObject** exception)
{
    Object* result = nullptr;
    for (int i = 0, n = GetDelegateCount(d); i < n; ++i)
    {
        DelegateObject* one = GetDelegateAt(d, i);
        // Every entry receives the same args array, and each result replaces the one before. The
        // first reported exception ends the loop, so later entries are not called.
        result = Invoke(one->method, one->target, args, exception);
        if (exception && *exception) return nullptr;
    }
    return result;
}
} // namespace ScriptRuntime
